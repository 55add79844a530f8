// The mods folder scanned by start_runtime: what is skipped, opened and refused, with the
// lines printed; damaged and hostile mods; and a seeded fuzz of archives, manifests, mods.json
// and option files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include <nlohmann/json.hpp>

#include "fuzz.h"
#include "mods_fixture.h"

namespace {

using namespace mods_test;
using recomp::mods::ModContext;

// Builds mod folders on disk and checks what a scan makes of them, at three levels of detail. The
// first test goes through start_runtime and compares the whole printed text, then looks into the
// shared context under its mutex. The next two scan with a local ModContext and compare error
// codes instead. The fuzz test damages valid input and checks invariants, since the outcome of one
// mutation is not known ahead. Throughout, a game id has to be registered before the scan, and the
// stored configuration is read after it, once the mods are open.
class ModScanTest : public ModsTest {};

TEST_F(ModScanTest, StartRuntimeOpensArchivesAndFoldersAndReportsFailures) {
    // The scan keeps thumbnails as raw bytes, so these stubs need not be complete images.
    const kit::Bytes dds = {'D', 'D', 'S', ' ', 1}, png = {0x89, 'P', 'N', 'G'};
    // The .nrm suffix is matched with case, so this one is skipped and not reported as an error.
    kit::ModBuilder("upper").write_archive(mods(), "a.NRM");
    kit::ModBuilder("zipped").write_archive(mods(), "a.zip");
    write_text(mods() / "notes.txt", "hello");
    // Just the last suffix is dropped from the printed name, giving "a.b".
    kit::ModBuilder("dotted").write_archive(mods(), "a.b.nrm");
    fs::create_directories(mods() / ".git");
    // Entries are taken in byte order of their names, so dup1.nrm opens and dup2 is the duplicate,
    // whichever was written first.
    kit::ModBuilder("dup").write_archive(mods(), "dup1.nrm");
    kit::ModBuilder("dup").write_folder(mods(), "dup2");
    // The refused g1.nrm still claims its id: g2 is made for the right game, yet it is reported as
    // a duplicate of "lost".
    kit::ModBuilder("lost").set("game_id", "\"elsewhere\"").write_archive(mods(), "g1.nrm");
    kit::ModBuilder("lost").write_folder(mods(), "g2");
    kit::ModBuilder("caps").without_manifest().file("Mod.json", kit::ModBuilder("caps").manifest())
        .write_archive(mods(), "m.nrm");
    kit::ModBuilder("pictures").file("thumb.png", png).file("thumb.dds", dds).write_folder(mods(), "pictures");
    kit::ModBuilder("png").file("thumb.png", png).write_archive(mods(), "png.nrm");
    kit::ModBuilder("code").file("patch.bps", "p").file("mod_syms.bin", "s").write_archive(mods(), "z.nrm");

    const std::string out = start_and_quit();
    const std::string m = mods().string();
    // The error lines come after the last "Opening" line, so failures are gathered during the scan
    // and printed when it is over. A skipped entry gets no error line.
    EXPECT_EQ(out,
              "Opening mod .git\n"
              "Skipping non-mod a.NRM\n"
              "Opening mod a.b\n"
              "Skipping non-mod a.zip\n"
              "Opening mod dup1\n"
              "Opening mod dup2\n"
              "Opening mod g1\n"
              "Opening mod g2\n"
              "Opening mod m\n"
              "Skipping non-mod notes.txt\n"
              "Opening mod pictures\n"
              "Opening mod png\n"
              "Opening mod z\n"
              "Error opening mod " + m + "/.git: Mod is missing a mod.json ()\n"
              "Error opening mod " + m + "/dup2: Duplicate mod found (dup)\n"
              "Error opening mod " + m + "/g1.nrm: Mod is for a different game (elsewhere)\n"
              "Error opening mod " + m + "/g2: Duplicate mod found (lost)\n"
              "Error opening mod " + m + "/m.nrm: Mod is missing a mod.json ()\n");

    // Held to the end of the test, because the map below keeps pointers to handles inside the
    // shared context.
    std::lock_guard lock(recomp::mods::mod_context_mutex());
    ModContext& context = recomp::mods::mod_context();
    std::map<std::string, const recomp::mods::ModHandle*> opened;
    for (std::size_t i = 0; i < context.num_opened_mods(); i++)
        opened[context.get_mod_id(i)] = &context.get_opened_mod(i);
    // Ten entries were tried and five failed, which leaves a.b, dup1, pictures, png and z.
    ASSERT_EQ(opened.size(), 5u);
    EXPECT_EQ(opened.at("pictures")->thumbnail, dds) << "thumb.dds comes first";
    EXPECT_EQ(opened.at("png")->thumbnail, png);
    EXPECT_TRUE(opened.at("dotted")->thumbnail.empty());
    EXPECT_EQ(opened.at("code")->content_types, (std::vector<std::size_t>{0, 1}));
    EXPECT_FALSE(opened.at("code")->runtime_toggleable);
    EXPECT_TRUE(opened.at("png")->content_types.empty());
    EXPECT_EQ(context.get_mod_path(0), mods() / "a.b.nrm") << "the first mod opened";
}

TEST_F(ModScanTest, DamagedAndHostileModsFailWithTheirCodeWithoutHarm) {
    const std::string manifest = kit::ModBuilder("m").manifest();
    // Changes the first entry, the manifest, before the archive is built; the name serves both as
    // mod id and as file name, which is the key in the results below.
    auto archive_with = [&](const std::string& name, auto change) {
        std::vector<kit::ZipBuildEntry> entries = kit::ModBuilder(name).entries();
        kit::ZipBuildOptions options;
        change(entries[0], options);
        kit::write_bytes(mods() / (name + ".nrm"), kit::buildZip(entries, options));
    };
    kit::write_bytes(mods() / "notzip.nrm", {'h', 'e', 'l', 'l', 'o'});
    kit::write_bytes(mods() / "empty.nrm", {});
    kit::Bytes cut = kit::ModBuilder("cut").archive();
    // A zip end record without a comment is 22 bytes, so cutting 30 removes it along with the last
    // 8 bytes of the directory.
    cut.resize(cut.size() - 30);  // into the central directory
    kit::write_bytes(mods() / "cut.nrm", cut);
    // Bit 0 of a zip entry's flags marks it as encrypted.
    archive_with("encrypted", [](kit::ZipBuildEntry& e, kit::ZipBuildOptions&) { e.flags = 1; });
    archive_with("badcrc", [](kit::ZipBuildEntry& e, kit::ZipBuildOptions&) { e.declaredCrc = 0x12345678; });
    // One byte over 512 MiB, refused although the real content is tiny.
    archive_with("huge", [](kit::ZipBuildEntry& e, kit::ZipBuildOptions&) { e.declaredSize = (512ull << 20) + 1; });
    // Stays below 512 MiB, but the data is far shorter than declared, so the size claim alone must
    // not be believed.
    archive_with("liar", [](kit::ZipBuildEntry& e, kit::ZipBuildOptions&) { e.declaredSize = 400ull << 20; });
    // An empty mod.json whose local header the directory places past itself: never read.
    archive_with("far", [](kit::ZipBuildEntry& e, kit::ZipBuildOptions&) {
        e.content.clear();
        e.method = 0;
        e.centralOffset = 1u << 20;
    });
    archive_with("wide", [](kit::ZipBuildEntry& e, kit::ZipBuildOptions& o) {
        e.zip64 = true;
        o.zip64End = true;
    });
    // A link to itself can't be resolved and gives FileError, unlike the dangling link below,
    // which gives DoesNotExist.
    fs::create_symlink("loop", mods() / "loop");
    // The brackets balance, so the trouble is their depth: the scan must report a parse failure
    // and not run out of stack.
    kit::ModBuilder("deep").manifest_text(std::string(100000, '[') + std::string(100000, ']')).write_folder(mods(), "deep");
    // The bytes FF and FE do not occur in valid UTF-8, so the manifest fails to parse.
    kit::ModBuilder("utf").set("display_name", "\"\xFF\xFE\"").write_folder(mods(), "utf");
    kit::ModBuilder("lower").without_manifest().file("Mod.json", manifest).write_folder(mods(), "lower");
    fs::create_directories(mods() / "fifo");
    // Opening a FIFO for reading blocks until a writer appears, and none does here. The scan has
    // to see that it is not a regular file, or the test would hang.
    ASSERT_EQ(mkfifo((mods() / "fifo" / "mod.json").c_str(), 0600), 0);
    kit::ModBuilder("sneaky").write_folder(mods(), "sneaky");
    fs::create_symlink("/nonexistent/mod", mods() / "dangling");

    ModContext context;
    std::map<std::string, ModOpenError> codes;
    for (const auto& e : scan(context)) codes[e.mod_path.filename().string()] = e.error;
    const std::map<std::string, ModOpenError> expected = {
        {"notzip.nrm", ModOpenError::InvalidZip},       {"empty.nrm", ModOpenError::InvalidZip},
        {"cut.nrm", ModOpenError::InvalidZip},          {"encrypted.nrm", ModOpenError::NoManifest},
        {"badcrc.nrm", ModOpenError::NoManifest},       {"huge.nrm", ModOpenError::NoManifest},
        {"liar.nrm", ModOpenError::NoManifest},         {"loop", ModOpenError::FileError},
        {"far.nrm", ModOpenError::NoManifest},
        {"deep", ModOpenError::FailedToParseManifest},  {"utf", ModOpenError::FailedToParseManifest},
        {"lower", ModOpenError::NoManifest},            {"fifo", ModOpenError::NoManifest},
        {"dangling", ModOpenError::DoesNotExist},
    };
    // Comparing the whole map also catches a mod that failed unexpectedly, such as wide.nrm or
    // sneaky, since its name would be an extra key.
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(context.num_opened_mods(), 2u) << "the zip64 archive and the plain folder open";
}

TEST_F(ModScanTest, ANamelessFolderIsAScanFailure) {
    ModContext context;
    context.register_mod_game_id("morva");
    const auto errors = context.scan_mod_folder(dir_ / "no-such-folder");
    ASSERT_EQ(errors.size(), 1u);
    // The error carries the folder's own path, as there is no entry inside it to blame.
    EXPECT_EQ(errors[0].mod_path, dir_ / "no-such-folder");
    EXPECT_EQ(errors[0].error, ModOpenError::FileError);
}

// Every result a scan or parse may give.
bool listed(ModOpenError e) { return static_cast<uint32_t>(e) <= 20; }

TEST_F(ModScanTest, FuzzedArchivesManifestsListsAndOptionFilesAreHandled) {
    // One option of each of three types. "level" refers to "on", which is declared after it, so
    // the reference can't be checked while reading in order.
    const std::string options = R"({"options": [
        {"id": "level", "name": "L", "type": "Enum", "options": ["Low", "High"], "default": "High",
         "hidden_from": {"id": "on", "matches": false}},
        {"id": "speed", "name": "S", "type": "Number", "precision": 2, "default": 1.5},
        {"id": "on", "name": "O", "type": "Bool", "default": true}]})";
    kit::ModBuilder seed("fuzzed");
    seed.set("config_schema", options).set("dependencies", "[\"other:1.2.3\"]").file("thumb.png", "png");
    const kit::Bytes archive = seed.archive();
    const std::string manifest = seed.manifest();
    const std::string list = R"({"enabled_mods": ["fuzzed"], "latest_game_mode": "x", "mod_order": ["fuzzed"]})";
    // Non-default values, so that reading them matters; "low" also differs in case from the
    // declared "Low".
    const std::string stored =
        R"({"mod_id": "fuzzed", "mod_version": "1.0.0", "storage": {"level": "low", "speed": 3.25, "on": false}})";
    kit::Fuzz fuzz(97, 400);
    testing::internal::CaptureStdout();
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        auto mutated = [&](const kit::Bytes& bytes) {
            kit::Bytes b = bytes;
            // Applies 1 to 4 mutations; the count is drawn once per call, so a draw of 7 gives 1 +
            // 7 % 4 = 4.
            for (int k = 0, n = 1 + static_cast<int>(fuzz.rng() % 4); k < n; k++) kit::mutate_bytes(b, fuzz.rng);
            return b;
        };
        // The order of these draws is part of what makes a case repeatable: swapping them, or
        // adding one, changes the data of this and later cases.
        const kit::Bytes mutated_manifest = mutated(kit::Bytes(manifest.begin(), manifest.end()));
        const kit::Bytes mutated_list = mutated(kit::Bytes(list.begin(), list.end()));
        const kit::Bytes mutated_stored = mutated(kit::Bytes(stored.begin(), stored.end()));
        fs::remove_all(mods());
        kit::write_bytes(mods() / "fuzzed.nrm", mutated(archive));
        // Carries the same id as the archive, which sorts first. If the archive breaks, this
        // manifest is tried by itself; if both survive with their ids, it is a duplicate.
        kit::write_bytes(mods() / "plain" / "mod.json", mutated_manifest);
        kit::write_bytes(dir_ / "mods.json", mutated_list);
        kit::write_bytes(dir_ / "mod_config" / "fuzzed.json", mutated_stored);

        // A new context for each case, so ids and mods from the previous one do not linger.
        ModContext context;
        context.register_mod_game_id("morva");
        context.set_mods_config_path(dir_ / "mods.json");
        for (const auto& e : context.scan_mod_folder(mods())) EXPECT_TRUE(listed(e.error)) << int(e.error);
        context.load_mods_config();
        for (std::size_t m = 0; m < context.num_opened_mods(); m++) {
            const auto& config = context.get_opened_mod(m).config;
            for (const auto& option : config.schema.options) {
                const auto value = context.get_mod_config_value(m, option.id);
                // A stored value of the wrong type must not come through: whatever the damaged
                // option file says, the value's kind has to match the type the schema declares.
                EXPECT_EQ(static_cast<int>(value.kind), static_cast<int>(option.type)) << option.id;
            }
            EXPECT_TRUE(config.to_json().is_object());
        }
    }
    testing::internal::GetCapturedStdout();
}

}  // namespace
