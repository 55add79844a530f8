/*
 * Checks how ROM images are recognised, stored, found in folders and chosen, using generated
 * images in place of real ones. The fixture registers the hashes of four such images as the
 * expected digests, so an image counts as variant v when it was built by make_image(v) at full
 * size. Tests write image files under exe, call into morva, then compare the console text, the
 * stored state and the settings. Calls expected to end the process go through kit::run_forked, so
 * that the exit code and error text can be compared while the test itself goes on.
 */
#include <gtest/gtest.h>
#include <xxhash.h>

#include <sys/stat.h>

#include "kit.h"
#include "recomp/games.h"
#include "settings.h"
#include "kit.h"
#include "variants.h"

namespace {
namespace fs = std::filesystem;

// A generated cartridge image: big-endian header with the internal name at 0x20, and a
// body that differs per variant.
std::vector<uint8_t> make_image(int variant, std::size_t size = 33554432) {
    std::vector<uint8_t> img(size, 0);
    // These four bytes show the byte order: swap16 turns them into 37 80 40 12 and swap32 into 40
    // 12 37 80.
    img[0] = 0x80, img[1] = 0x37, img[2] = 0x12, img[3] = 0x40;
    const char* name = "MORVA_QUENNITH";
    // The 14 letters fill 0x20 to 0x2D; the terminator is not copied, but the bytes after the name
    // are zero already.
    for (int i = 0; name[i]; i++) img[0x20 + i] = static_cast<uint8_t>(name[i]);
    // The low byte of variant * 31 + i is stored, so at 0x1000 variant 0 has 0, variant 1 has 31
    // and variant 7 has 217. That is enough to give the variants different hashes while their
    // headers stay equal.
    for (std::size_t i = 0x1000; i < img.size(); i += 4097) img[i] = static_cast<uint8_t>(variant * 31 + i);
    return img;
}

// Exchanges the bytes of each pair, as in a .v64 file; an odd last byte stays where it is.
// Applying it twice gives the input back.
std::vector<uint8_t> swap16(std::vector<uint8_t> v) {
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) std::swap(v[i], v[i + 1]);
    return v;
}
// Reverses each group of four bytes, as in a .n64 file, so 80 37 12 40 becomes 40 12 37 80; a tail
// shorter than four bytes is left alone.
std::vector<uint8_t> swap32(std::vector<uint8_t> v) {
    for (std::size_t i = 0; i + 3 < v.size(); i += 4) std::swap(v[i], v[i + 3]), std::swap(v[i + 1], v[i + 2]);
    return v;
}

// The string is built from the iterator range, so zero bytes inside the image do not cut it short.
void write_bytes(const fs::path& p, const std::vector<uint8_t>& b) {
    kit::write_file(p, std::string(b.begin(), b.end()));
}

// GoogleTest builds a new fixture object for each test, so both folders start out empty. The
// registry, the settings and the hooks live outside the object and have to be put back in SetUp.
class VariantsTest : public ::testing::Test {
protected:
    void SetUp() override {
        recomp::reset_games_for_test();
        morva::settings::reset_for_test();
        recomp::set_config_folder(data.path());
        for (int v = 0; v < 4; v++) {
            images[v] = make_image(v);
            digests[v] = XXH3_64bits(images[v].data(), images[v].size());
        }
        // The index in digests is the variant number, so this has to follow the loop that fills
        // all four.
        morva::register_variants(nullptr, digests);
        // ChoiceFallsBackOrAsksOrStops leaves its own hooks installed; clearing them here keeps
        // them out of a later test.
        morva::set_file_picker_hook(nullptr);
        morva::set_info_box_hook(nullptr);
    }
    kit::TempDir data, exe;
    std::vector<uint8_t> images[4];
    std::array<uint64_t, 4> digests{};
};

TEST_F(VariantsTest, TableAndRegistration) {
    EXPECT_STREQ(morva::variant_info(2).game_id, "morva.n64.us.1.0.morva-plus");
    // Index 9 lies outside the four variants and is expected to give the name of the original.
    EXPECT_STREQ(morva::variant_info(9).name, "the original");
    EXPECT_STREQ(morva::variant_info(3).pak_file, "vantor-edition.mpk");
    const recomp::GameEntry* e = recomp::find_game("morva.n64.us.1.0.vantor-edition");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->display_name, "Morva Quennith: Brennoth (Vantor Edition)");
    EXPECT_EQ(e->internal_name, "MORVA_QUENNITH");
    EXPECT_EQ(e->mod_game_id, "morva");
    // The entry point is held as a sign-extended 64-bit value, so 0x80000400 becomes
    // 0xFFFFFFFF80000400.
    EXPECT_EQ(e->entrypoint_address, static_cast<int64_t>(0xFFFFFFFF80000400ull));
    EXPECT_EQ(e->rom_hash, digests[3]);
    // Nothing has been stored in the new data folder, so the current choice has no image.
    EXPECT_TRUE(morva::variant_image_missing());
}

TEST_F(VariantsTest, StoreImageTriesTheOriginalThenThePatchedVariants) {
    // This image matches digest 1 and not digest 0, so the file must be compared with more than
    // the original to be accepted.
    write_bytes(exe / "patch.z64", images[1]);
    testing::internal::CaptureStdout();
    morva::store_image(exe / "patch.z64");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Stored the Morva Patch ROM.\n");
    recomp::check_all_stored_roms();
    EXPECT_TRUE(morva::variant_has_image(1));
    EXPECT_FALSE(morva::variant_has_image(0));
}

TEST_F(VariantsTest, StoreImageRefusals) {
    std::vector<uint8_t> other = make_image(0, 1 << 20);
    other[0x20] = 'X';  // another game
    // Variant 7 has the right internal name, but its hash is not among the registered digests.
    std::vector<uint8_t> release = make_image(7, 1 << 20);  // this game, another release
    write_bytes(exe / "other.z64", other);
    write_bytes(exe / "release.z64", release);
    kit::write_file(exe / "zipped.zip", "PK\x03\x04 not an image");
    fs::create_directory(exe / "folder.z64");
    // Opening a fifo for reading normally waits for a writer, and none ever comes here; the case
    // ends only if store_image turns the file down without that wait.
    mkfifo((exe / "fifo.z64").c_str(), 0600);
    struct Case {
        std::string file;
        // The text up to the path; the check below appends the path and a newline.
        std::string message;
    };
    const Case cases[] = {
        {"missing.z64", "Could not open ROM: "},
        {"folder.z64", "Could not open ROM: "},
        {"fifo.z64", "Could not open ROM: "},
        {"zipped.zip", "Not an N64 ROM (a zipped ROM must be unzipped first): "},
        {"other.z64", "This is not Morva Quennith (NTSC-U 1.0): "},
        {"release.z64",
         "This is Morva Quennith, but not the NTSC-U 1.0 release (version byte 0), nor it with Morva Patch or Morva "
         "Plus applied (the patch must be applied to the 1.0 ROM, unchanged), nor the Vantor Edition ROM: "},
    };
    for (const auto& c : cases) {
        const fs::path p = exe / c.file;
        // A refusal exits with code 1, so each case gets a child process and the loop can carry on
        // with the next one.
        auto r = kit::run_forked([&] { morva::store_image(p); });
        EXPECT_EQ(r.exit_code, 1) << c.file;
        EXPECT_EQ(r.err, c.message + p.string() + "\n") << c.file;
    }
}

TEST_F(VariantsTest, FolderScanStoresEveryByteOrderAndPassesOverForeignFiles) {
    fs::create_directory(exe / "bin");
    fs::create_directory(exe / "bin" / "ROMs");
    fs::create_directory(exe / "ROMs");  // the parent's ROMs folder
    // The folder given to the scan is exe/bin, so this file lies in its own ROMs folder and b.n64
    // in the one beside it, one level up.
    write_bytes(exe / "bin" / "ROMs" / "a.v64", swap16(images[0]));
    write_bytes(exe / "ROMs" / "b.n64", swap32(images[2]));
    std::vector<uint8_t> foreign = make_image(0);
    foreign[0x20] = 'Z';
    write_bytes(exe / "bin" / "ROMs" / "foreign.z64", foreign);
    // Variant 3 is present twice, once at 16 MiB instead of 32 and once at full size in a
    // subfolder; neither may be picked up.
    write_bytes(exe / "bin" / "ROMs" / "small.z64", make_image(3, 16 << 20));
    fs::create_directory(exe / "bin" / "ROMs" / "sub");
    write_bytes(exe / "bin" / "ROMs" / "sub" / "c.z64", images[3]);
    recomp::check_all_stored_roms();
    testing::internal::CaptureStdout();
    morva::scan_rom_folders(exe / "bin");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Stored the NTSC-U 1.0 ROM from " + (exe / "bin" / "ROMs" / "a.v64").string() + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Stored the Morva Plus ROM from " + (exe / "ROMs" / "b.n64").string() + "\n"), std::string::npos)
        << out;
    // A file of another game is passed over without a word in the output.
    EXPECT_EQ(out.find("foreign"), std::string::npos);
    EXPECT_TRUE(morva::variant_has_image(0));
    EXPECT_TRUE(morva::variant_has_image(2));
    EXPECT_FALSE(morva::variant_has_image(3)) << "subfolders and wrong sizes are never looked at";
    // The stored copy is big-endian.
    EXPECT_EQ(kit::read_file(recomp::stored_rom_path("morva.n64.us.1.0.morva-plus")),
              std::string(images[2].begin(), images[2].end()));
}

TEST_F(VariantsTest, ChoiceFallsBackOrAsksOrStops) {
    write_bytes(exe / "orig.z64", images[0]);
    morva::store_image(exe / "orig.z64");
    recomp::check_all_stored_roms();

    // Saved choice 2 without its image: fall back to the original, memory only.
    morva::settings::game().rom_patch = 2;
    testing::internal::CaptureStdout();
    // With -1 no variant was asked for on the command line, so the saved choice decides and no
    // question is put to the player.
    morva::choose_variant(-1, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No ROM for Morva Plus: playing the original this time\n");
    EXPECT_EQ(morva::settings::game().rom_patch, 0u);

    // The same chosen on the command line: the box and the picker come first.
    static std::vector<std::string> seen;
    // The hooks are lambdas without captures, which can reach a static local but not an ordinary
    // one. A static keeps its contents if the test is repeated, hence the clear.
    seen.clear();
    morva::set_info_box_hook([](const char* title, const char* text) { seen.push_back(std::string(title) + "|" + text); });
    morva::set_file_picker_hook([](const char* name, const char* ext) {
        seen.push_back(std::string(name) + "|" + ext);
        return morva::PickResult{morva::PickResult::cancelled, "", ""};
    });
    // The fallback above set the choice to 0, so it is put back to 2 before the next call.
    morva::settings::game().rom_patch = 2;
    testing::internal::CaptureStdout();
    morva::choose_variant(2, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No ROM for Morva Plus: playing the original this time\n");
    // An assertion that stops the test, because the two entries are indexed right after it.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0],
              "Morva Velmaran|Choose your Morva Quennith ROM with Morva Plus applied (.z64).\n\nIt is checked and kept, "
              "so this is only asked once.");
    EXPECT_EQ(seen[1], "N64 ROM|z64,n64,v64");

    // A picked file is stored and chosen.
    static fs::path picked;
    picked = exe / "plus.z64";
    write_bytes(picked, images[2]);
    morva::set_file_picker_hook([](const char*, const char*) {
        return morva::PickResult{morva::PickResult::chosen, picked.string(), ""};
    });
    // The cancelled picker ended in the fallback as well, so the choice is set to 2 once more.
    morva::settings::game().rom_patch = 2;
    testing::internal::CaptureStdout();
    morva::choose_variant(2, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Stored the Morva Plus ROM.\n");
    EXPECT_EQ(morva::settings::game().rom_patch, 2u);
}

TEST_F(VariantsTest, NoImageAnywhere) {
    struct Case {
        int variant;
        // Passed on as the second argument of choose_variant; when true, the missing image is
        // expected to give exit code 0 and no error text.
        bool report;
        int exit_code;
        std::string err;
    };
    const Case cases[] = {
        {0, false, 1,
         "No file picker: no file dialog is available on this system\nNo ROM yet. Put your NTSC-U 1.0 Morva Quennith "
         "ROM (.z64) in the ROMs folder next to the game, or choose it when the game asks (or start it with --rom "
         "<path to the ROM>).\n"},
        {3, false, 1,
         "No file picker: no file dialog is available on this system\nNo Vantor Edition ROM yet. Put your 1.0 ROM "
         "with Vantor Edition applied in the ROMs folder next to the game, or choose it when the game asks (or start "
         "it with --rom <path to it>).\n"},
        {3, true, 0, ""},
    };
    for (const auto& c : cases) {
        auto r = kit::run_forked([&] {
            // Set inside the child, so one case's choice does not reach the next.
            morva::settings::game().rom_patch = static_cast<uint32_t>(c.variant);
            morva::choose_variant(-1, c.report);
        });
        EXPECT_EQ(r.exit_code, c.exit_code) << c.variant;
        EXPECT_EQ(r.err, c.err) << c.variant;
    }
}

}  // namespace
