// One pack, written here, read as a folder and as zip archives made several ways: the
// listings, sizes, contents and resolved replacement maps must all agree.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "renderer/texture_packs/pack_fixture.h"
#include "texture_packs/file_system_directory.h"
#include "texture_packs/file_system_zip.h"
#include "texture_packs/replacement_database.h"
#include "platform/zip.h"

namespace fs = std::filesystem;
using namespace packs_test;
using Prism::ReplacementOperation;
using Prism::ReplacementShift;

namespace {

// The backslashes are JSON escapes, so the first path reads ui\menu and the second filter world\*;
// both still have to match names written with forward slashes. The entries cover separate rules: a
// suffix in another case, an empty path found through the hash in a file name, dot segments inside
// the pack, a path that climbs out, and a path with no file.
const char* const Database = R"({
    "configuration": {"autoPath": "prism", "configurationVersion": 3, "defaultOperation": "stream",
                      "defaultShift": "half", "hashVersion": 5},
    "textures": [
        {"path": "ui\\menu", "hashes": {"prism": "00000000000000a1", "rice": ""}},
        {"path": "ui/icons/star.PNG", "hashes": {"prism": "00000000000000a2"}, "operation": "stall"},
        {"path": "", "hashes": {"prism": "0123456789abcdef"}},
        {"path": "", "hashes": {"prism": "fedcba9876543210"}, "shift": "none"},
        {"path": "world/./deep/../rock", "hashes": {"prism": "00000000000000a3"}},
        {"path": "../outside", "hashes": {"prism": "00000000000000a4"}},
        {"path": "missing", "hashes": {"prism": "00000000000000a5"}}
    ],
    "operationFilters": [{"wildcard": "ui/*", "operation": "preload"}],
    "shiftFilters": [{"wildcard": "world\\*", "shift": "none"}],
    "extraFiles": ["notes.txt"]
})";

// The map iterates in name order, which later decides the compression method each file gets in the
// hand-built archives.
std::map<std::string, Bytes> fixtureFiles() {
    Bytes large(200000);
    // A pattern that varies yet compresses: at i = 200 it is 3 ^ 4 = 7. The cast keeps the low
    // eight bits.
    for (size_t i = 0; i < large.size(); i++) large[i] = uint8_t((i / 64) ^ (i % 7));
    return {
        {"prism.json", bytesOf(Database)},
        {"ui/menu.dds", bytesOf("DDS |menu as dds")},
        {"ui/menu.png", bytesOf("\x89PNG menu as png")},
        {"ui/icons/star.png", bytesOf("\x89PNG star")},
        {"tex/0123456789ABCDEF.hd.png", large},
        {"fedcba9876543210.png", bytesOf("\x89PNG auto")},
        {"world/rock.png", bytesOf("\x89PNG rock")},
        {"notes.txt", bytesOf("notes")},
        {"empty.png", {}},
    };
}

struct Resolved {
    // Tuple order is path, operation, original operation, shift, original shift. The originals
    // hold what the entry itself asked for, Auto when it named nothing.
    std::map<uint64_t, std::tuple<std::string, ReplacementOperation, ReplacementOperation, ReplacementShift, ReplacementShift>> map;
    std::set<std::string> preloads;
    bool operator==(const Resolved&) const = default;
};

// Reduces a resolved pack to ordered containers that compare with ==, whatever kind of file system
// it came from. The checks are EXPECT because ASSERT cannot be used in a function that returns a
// value.
Resolved resolve(const Prism::FileSystem& pack) {
    Bytes bytes(pack.fileSize(Prism::ReplacementDatabaseFilename));
    EXPECT_TRUE(pack.readFile(Prism::ReplacementDatabaseFilename, bytes.data(), bytes.size()));
    Prism::ReplacementDatabase database = Prism::parseReplacementDatabase(bytes.data(), bytes.size());
    Prism::ResolvedReplacementMap map;
    Prism::ReplacementPreloadSet preloads;
    // 7 is an arbitrary pack index; the loop below checks that it reaches each entry.
    database.resolvePaths(pack, 7, map, &preloads);
    Resolved result;
    for (const auto& [hash, entry] : map) {
        EXPECT_EQ(entry.packIndex, 7u);
        EXPECT_EQ(entry.hash, hash);
        result.map[hash] = {entry.relativePath, entry.operation, entry.originalOperation, entry.shift, entry.originalShift};
    }
    result.preloads.insert(preloads.begin(), preloads.end());
    return result;
}

std::set<uint16_t> methodsOf(const fs::path& archive) {
    std::ifstream stream(archive, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    Bytes bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    platform::ZipCentralDirectory directory;
    EXPECT_TRUE(platform::read_zip_central_directory(bytes.data(), bytes.size(), directory));
    std::set<uint16_t> methods;
    for (const auto& entry : directory.entries) {
        // Folder entries carry no data and are stored, so counting them would put 0 in the set
        // even if no file used it.
        if (!entry.folder) methods.insert(entry.method);
    }
    return methods;
}

TEST(PackSources, FolderAndArchivesAgree) {
    TempFolder top;
    auto files = fixtureFiles();
    for (const auto& [name, bytes] : files) writeFile(top / "pack" / name, bytes);
    // Gives "../outside" a real target beside the pack, so its absence from the map shows the path
    // was refused and not merely unmatched.
    writeFile(top / "outside.png", "outside the pack");

    // Archives from the zip tool: pictures stored, the rest deflated, no root folder; and
    // everything compressed as far as it goes under the root folder "pack".
    std::string quoted = "'" + top.path().string() + "'";
    // The archive is written one level up so that it does not become part of the folder being
    // packed.
    ASSERT_TRUE(run("cd " + quoted + "/pack && zip -q -r -n .png ../tool-flat.zip ."));
    ASSERT_TRUE(run("cd " + quoted + " && zip -q -r -9 tool-rooted.zip pack"));
    EXPECT_EQ(methodsOf(top / "tool-flat.zip"), (std::set<uint16_t>{0, 8}));
    EXPECT_EQ(methodsOf(top / "tool-rooted.zip"), (std::set<uint16_t>{0, 8}));  // the empty file is stored

    // Built by hand: every method in turn, Zstandard among them, with and without a root.
    std::vector<ZipBuildEntry> flat, rooted;
    const uint16_t methods[] = {93, 8, 0};
    int turn = 0;
    for (const auto& [name, bytes] : files) {
        // In name order empty.png gets 93, fedcba9876543210.png 8, notes.txt 0, prism.json 93 and
        // so on, so the database itself is read through Zstandard.
        uint16_t method = methods[turn++ % 3];
        flat.push_back({.name = name, .method = method, .content = bytes});
        rooted.push_back({.name = "root/" + name, .method = method, .content = bytes});
    }
    writeFile(top / "hand-flat.zip", buildZip(flat));
    writeFile(top / "hand-rooted.zip", buildZip(rooted, {.zip64End = true}));
    EXPECT_EQ(methodsOf(top / "hand-flat.zip"), (std::set<uint16_t>{0, 8, 93}));

    Prism::FileSystemDirectory folder(top / "pack");
    auto folderFiles = listAndRead(folder);
    Resolved folderResolved = resolve(folder);

    // The folder itself matches what was written, and resolves as the database says.
    ASSERT_EQ(folderFiles.size(), files.size());
    // The sizes are compared first because operator[] adds a blank entry for a name that is not
    // there. Equal counts with each written name matching leave no room for extra files.
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(folderFiles[name].read);
        EXPECT_EQ(folderFiles[name].content, bytes);
    }
    Resolved expected;
    expected.map[0xa1] = {"ui/menu.dds", ReplacementOperation::Preload, ReplacementOperation::Auto,
                          ReplacementShift::Half, ReplacementShift::Auto};
    expected.map[0xa2] = {"ui/icons/star.png", ReplacementOperation::Stall, ReplacementOperation::Stall,
                          ReplacementShift::Half, ReplacementShift::Auto};
    expected.map[0x0123456789abcdefull] = {"tex/0123456789ABCDEF.hd.png", ReplacementOperation::Stream,
                                           ReplacementOperation::Auto, ReplacementShift::Half, ReplacementShift::Auto};
    // Here the entry itself says "none", so the original shift is None too; for world/rock.png
    // below, the filter sets it and the original stays Auto.
    expected.map[0xfedcba9876543210ull] = {"fedcba9876543210.png", ReplacementOperation::Stream,
                                           ReplacementOperation::Auto, ReplacementShift::None, ReplacementShift::None};
    expected.map[0xa3] = {"world/rock.png", ReplacementOperation::Stream, ReplacementOperation::Auto,
                          ReplacementShift::None, ReplacementShift::Auto};
    expected.preloads = {"ui/menu.dds"};
    // Hashes a4 and a5 were never added to the expected map, so resolving either would fail this
    // comparison.
    EXPECT_EQ(folderResolved, expected);

    struct Archive {
        const char* file;
        const char* root;
    } archives[] = {
        {"tool-flat.zip", ""}, {"tool-rooted.zip", "pack"}, {"hand-flat.zip", ""}, {"hand-rooted.zip", "root"}};
    for (const Archive& archive : archives) {
        SCOPED_TRACE(archive.file);
        auto zip = Prism::FileSystemZip::create(top / archive.file, archive.root);
        ASSERT_NE(zip, nullptr);
        // Names must match the folder's exactly, which also proves that the root prefix was
        // stripped.
        EXPECT_EQ(listAndRead(*zip), folderFiles);
        EXPECT_EQ(resolve(*zip), folderResolved);
    }
}

}  // namespace
