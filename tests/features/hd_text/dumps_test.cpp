// Picture dumps and the page log, and hostile image items through the whole hook.
#include <fstream>

#include "hd_fixture.h"

namespace {
using namespace hdtest;

// A file that is not there gives an empty list, because the first getline fails. Tests rely on
// this to count zero dumps before images.jsonl exists.
std::vector<std::string> lines_of(const std::filesystem::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}
// Eight hex digits of the pixel address, an underscore and sixteen of the hash: 25 characters,
// which fit the buffer with their terminator.
std::string hex_name(uint32_t pixels, uint64_t hash) {
    char text[32];
    std::snprintf(text, sizeof text, "%08X_%016llX", pixels, static_cast<unsigned long long>(hash));
    return text;
}

class DumpTest : public HdTest {
protected:
    std::filesystem::path folder_;
    void SetUp() override {
        HdTest::SetUp();
        // Only the path is set here. The hook makes the folder itself, parent included, when it
        // has something to dump.
        folder_ = dir_ / "dumps" / "ui";
        // The first argument is the page log, off unless a test turns it on; the second is where
        // pictures go.
        morva::set_page_log_and_dumps(false, folder_.string());
    }
    // Leaves the region at 0,0 to 0,0, so a dump depends on the image item alone and not on what
    // part of it is drawn.
    void draw(uint32_t image) {
        Draw d;
        d.image = image;
        run(d);
    }
    std::vector<std::string> dumped() { return lines_of(folder_ / "images.jsonl"); }
};

TEST_F(DumpTest, EachDistinctPictureIsDumpedOnceWithItsLine) {
    // Format 7 takes 4 bits a pixel: 16 x 8 pixels are 64 bytes, with a palette of 16 two-byte
    // colours, 32 bytes.
    const uint32_t pixels = bytes(16 * 4, 1), palette = bytes(32, 2);
    const uint32_t image = item(7, 16, 8, pixels, palette, -42);
    draw(image);
    draw(image);
    // The pixels' hash is the starting value for the palette's, so one number covers both and the
    // same pixels under another palette get another name.
    const uint64_t hash = morva::game_bytes_hash(kit::rdram(), palette, 32, morva::game_bytes_hash(kit::rdram(), pixels, 64));
    const std::string name = hex_name(pixels, hash);
    // Two draws of the same image leave one line. "bundle" is the item's first word read as a
    // signed number, hence -42.
    ASSERT_EQ(dumped(), (std::vector<std::string>{"{\"pixels\": \"" + hex_name(pixels, 0).substr(0, 8) + "\", \"file\": \"" + name +
                                                  "\", \"format\": 7, \"width\": 16, \"height\": 8, \"palette\": \"" +
                                                  hex_name(palette, 0).substr(0, 8) + "\", \"bundle\": -42}"}));
    std::string bin = kit::read_file(folder_ / (name + ".bin")), pal = kit::read_file(folder_ / (name + ".pal"));
    ASSERT_EQ(bin.size(), 64u);
    ASSERT_EQ(pal.size(), 32u);
    for (uint32_t i = 0; i < 64; i++) ASSERT_EQ(static_cast<uint8_t>(bin[i]), kit::r8(pixels + i)) << i;
    for (uint32_t i = 0; i < 32; i++) ASSERT_EQ(static_cast<uint8_t>(pal[i]), kit::r8(palette + i)) << i;
    // The same pixels copied elsewhere are dumped again under another name.
    const uint32_t copy = game_alloc(64);
    for (uint32_t i = 0; i < 64; i++) kit::w8(copy + i, kit::r8(pixels + i));
    // The bytes and so the hash are the same as before; only the address half of the name differs.
    draw(item(7, 16, 8, copy, palette));
    EXPECT_EQ(dumped().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(folder_ / (hex_name(copy, hash) + ".bin")));
}

TEST_F(DumpTest, SizesFormatsAndPalettes) {
    struct Case {
        const char* what;
        uint16_t format, width, height;
        bool palette;
        bool dumped;
        // The expected file sizes in bytes. A pal of 0 means that no palette file may be written.
        uint32_t bin, pal;
    };
    // Sizes follow from the format: 4 x 2 at 8 bits is 8 bytes, 3 x 1 at 32 bits is 12, and 1024 x
    // 1 at 16 bits is 2048. A single 4-bit pixel is half a byte, rounded down to 0, yet still
    // dumped. A side of 1024 is the largest taken.
    const Case cases[] = {
        {"1 x 1 at 4 bits: no bytes", 8, 1, 1, false, true, 0, 0},
        {"format 4 with a palette", 4, 4, 2, true, true, 8, 512},
        {"format 5 never has one", 5, 4, 2, true, true, 8, 0},
        {"format 1, 32 bits", 1, 3, 1, false, true, 12, 0},
        {"1024 wide", 2, 1024, 1, false, true, 2048, 0},
        {"1025 wide", 2, 1025, 1, false, false, 0, 0},
        {"1025 high", 2, 1, 1025, false, false, 0, 0},
        {"format 0", 0, 4, 4, false, false, 0, 0},
        {"format 10", 10, 4, 4, false, false, 0, 0},
        {"no width", 2, 0, 4, false, false, 0, 0},
    };
    std::size_t lines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The seed grows with the number of dumped lines, and 4096 bytes cover the largest picture
        // in the table.
        const uint32_t pixels = bytes(4096, lines + 20), palette = c.palette ? bytes(512, 3) : 0;
        draw(item(c.format, c.width, c.height, pixels, palette));
        if (!c.dumped) {
            EXPECT_EQ(dumped().size(), lines);
            continue;
        }
        ASSERT_EQ(dumped().size(), ++lines);
        // Hashes just the bytes the format needs, not the whole 4096, so a wrong size in the hook
        // would also change the name.
        uint64_t hash = morva::game_bytes_hash(kit::rdram(), pixels, c.bin);
        if (c.pal) hash = morva::game_bytes_hash(kit::rdram(), palette, c.pal, hash);
        const std::string name = hex_name(pixels, hash);
        EXPECT_EQ(kit::read_file(folder_ / (name + ".bin")).size(), c.bin);
        EXPECT_EQ(std::filesystem::exists(folder_ / (name + ".pal")), c.pal != 0);
        if (c.pal) { EXPECT_EQ(kit::read_file(folder_ / (name + ".pal")).size(), c.pal); }
        // With no bytes to hash, the name carries the hash's starting value. The first nine
        // characters are the address and the underscore.
        if (c.bin == 0) { EXPECT_EQ(name.substr(9), "CBF29CE484222325"); }
    }
}

TEST_F(DumpTest, AFolderThatCannotBeMadeIsReportedOnceAndNothingStops) {
    // folder_ is dumps/ui, so a plain file called dumps stops the folder from being created.
    kit::write_file(dir_ / "dumps", "a file where the folder goes");
    testing::internal::CaptureStderr();
    draw(item(2, 4, 4, bytes(32, 1)));
    // A different picture, so it is a second attempt to dump and not a repeat that would be
    // skipped anyway.
    draw(item(2, 4, 4, bytes(32, 2)));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Picture dumps: "), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(DumpTest, PageLogWritesEachDistinctPageDrawOnceAndPublishesItsRange) {
    morva::set_page_log_and_dumps(true, folder_.string());
    EXPECT_FALSE(morva::last_page_range());
    // 320 x 240 at one byte a pixel.
    const uint32_t pixels = bytes(76800, 4);
    const uint32_t image = item(4, 320, 240, pixels);
    Draw d;
    d.image = image;
    d.x = 1.5f, d.y = -2.0f, d.x0 = 0, d.y0 = 3, d.x1 = 320, d.y1 = 240, d.sx = 1.0f, d.sy = 0.5f;
    testing::internal::CaptureStdout();
    run(d);
    // The same draw again adds no line, but moving y0 from 3 to 4 below makes a new one.
    run(d);
    d.y0 = 4;  // scrolled by one pixel
    run(d);
    run(Draw{item(4, 320, 239, pixels)});   // not a page
    run(Draw{item(11, 320, 240, pixels)});  // not a format
    char first[160];
    // Addresses are logged with the segment bits masked off, so 0x806xxxxx prints as six digits.
    std::snprintf(first, sizeof first, "page draw: fmt 4 pixels %06X at 1.50,-2.00 off 0,3 to 320,240 scale 1.000,0.500\n",
                  pixels & 0x3FFFFFF);
    std::string second = first;
    second.replace(second.find("off 0,3"), 7, "off 0,4");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(first) + second);
    // The range is the first byte and the one after the last, also masked. The two later draws
    // that are not pages leave it as it was.
    const auto range = morva::last_page_range();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, pixels & 0x3FFFFFF);
    EXPECT_EQ(range->second, (pixels & 0x3FFFFFF) + 76800);
}

// Hostile image items: nothing is read outside game memory, nothing is dumped or seen.
TEST_F(DumpTest, HostileImageItemsAreLeftAlone) {
    morva::set_page_log_and_dumps(true, folder_.string());
    g_keyboard = true;
    // The first address past the memory the hook will follow.
    const uint32_t end = 0x80E6A000;
        // Valid pixels for the rows that test something else, so that each row is wrong in one
        // respect only.
        const uint32_t inside = bytes(64, 1);
    struct Case {
        const char* what;
        uint32_t item_at;  // 0: a fresh one inside
        uint16_t format, width, height;
        uint32_t pixels, palette;
    };
    // The rows that cross the end do so narrowly: 76800 bytes from end - 76796 run 4 bytes over, a
    // 512-byte palette from end - 256 is half outside, and a 0x18-byte item at end - 8 runs 16
    // over.
    const Case cases[] = {
        {"format 0", 0, 0, 4, 4, inside, 0},
        {"format 10", 0, 10, 4, 4, inside, 0},
        {"65535 x 65535", 0, 1, 65535, 65535, inside, 0},
        {"width 0", 0, 2, 0, 8, inside, 0},
        {"pixels unaligned", 0, 2, 2, 2, inside + 2, 0},
        {"pixels outside", 0, 2, 2, 2, 0x80E6A000, 0},
        {"pixels in the first page", 0, 2, 2, 2, 0x80000000, 0},
        {"pixels crossing the end", 0, 5, 320, 240, end - 76796, 0},
        {"page crossing the end", 0, 4, 320, 240, end - 76796, 0},
        {"palette crossing the end", 0, 4, 4, 4, inside, end - 256},
        {"palette unaligned", 0, 7, 4, 4, inside, inside + 1},
        {"item outside", 0x80E6A000, 2, 2, 2, inside, 0},
        {"item crossing the end", end - 8, 2, 2, 2, inside, 0},
        {"item unaligned", 0x80600002, 2, 2, 2, inside, 0},
    };
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t image = c.item_at;
        if (image == 0) image = item(c.format, c.width, c.height, c.pixels, c.palette);
        Draw d;
        d.image = image;
        d.x1 = 320, d.y1 = 240;
        // Zero means that the hook did not take the draw over and the game carries on with it.
        EXPECT_EQ(run(d), 0);
    }
    // The page log reads only the item: its lines may name pages at any address.
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("FFFF"), std::string::npos) << log;
    // The file comes into being with the first dump, so its absence shows that no row was dumped.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "images.jsonl"));
    EXPECT_TRUE(morva::page_sightings().prompt_sightings.empty());
}

// A font whose records point outside game memory: the game draws its glyph.
TEST_F(DumpTest, HostileFontRecordsLeaveTheGlyphToTheGame) {
    g_keyboard = true;
    morva::overlay_pieces().draw_key_label = [](uint8_t*, uint32_t c, const char*, float, float, float, float, float, float, bool,
                                                bool) { return c + 8; };
    const uint32_t sheet = item(5, 36, 414, bytes(36 * 414, 1));
    const uint32_t font = game_alloc(0x10), table = game_alloc(24);
    // The chain the hook has to follow: this fixed address holds the font's address, the font's
    // first word the table's, and the table the sheet, the cell size and the widths' address.
    kit::w32(0x800D968C, font);
    kit::w32(font, table);
    kit::w8(font + 0x09, 1);
    kit::w32(table + 0x04, sheet);
    // Cells are 12 x 9, so the 36 x 414 sheet holds 3 columns and 46 rows.
    kit::w16(table + 0x08, 12);
    kit::w16(table + 0x0A, 9);
    kit::w8(table + 0x14, 46);
    Draw d;
    d.image = sheet;
    // The third cell of the first row, a proper glyph of this sheet, so only the bad addresses
    // below can make the hook decline.
    d.x0 = 24, d.y0 = 0, d.x1 = 36, d.y1 = 9;
    // Null, too near the end for 138 cells even at one byte each, the very start of memory, and an
    // odd address.
    for (const uint32_t widths : {0u, 0x80E6A000u - 100u, 0x80000000u, 0x80600001u}) {
        kit::w32(table + 0x10, widths);
        EXPECT_EQ(run(d), 0) << std::hex << widths;
    }
    // The first lies inside memory, but only 8 bytes before the end, too few for the 24-byte
    // record.
    for (const uint32_t bad_table : {0x80E69FF8u, 0x80000100u, 0xA0000000u}) {
        kit::w32(font, bad_table);
        EXPECT_EQ(run(d), 0) << std::hex << bad_table;
    }
    // The font's own address is now 4 bytes before the end, so its first word is inside but the
    // rest of it is not.
    kit::w32(0x800D968C, 0x80E69FFCu);
    EXPECT_EQ(run(d), 0);
}

}  // namespace
