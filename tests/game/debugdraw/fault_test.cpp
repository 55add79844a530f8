// The fault picture: drawn into console memory, checked on its pixels and written as
// fault_screen.png beside the test binary so that a person can look at it.
#include <filesystem>

#define STB_EASY_FONT_IMPLEMENTATION
#include <stb/stb_easy_font.h>
#include "picture.h"

#include "game/engine_fixture.h"
#include "crash/crash.h"
#include "debugdraw/debugdraw.h"
#include "memory/memory.h"

namespace {
using namespace enginetest;

// Draws the game's fault report into a 400 x 300 picture of 16-bit pixels in console memory and
// checks it by counting coloured pixels in bands where text should or should not be. SetUp plants
// what the drawing reads: a font, the format strings, a table of cause texts and a made-up faulted
// thread. The tests then change one input, such as the cause or the form flag, and draw again.
// Text wrapping, centring, filling and the start of the crash thread are also tested on their own.
constexpr uint32_t kPicture = 0x800F0EC0;
constexpr uint16_t kBackground = 0x0843;
// Five bits each of red, green and blue above a set bit 0: yellow has red and green full, green
// only the middle five bits.
constexpr uint16_t kYellow = 0xFFC1, kGreen = 0x07C1;

// Plants an 8 x 8 font at the game's font address: each printable character rasterised from
// stb_easy_font's strokes into rows of bits 7..1 (bit 8 - column; column 0 stays empty).
void plant_font() {
    for (int ch = 32; ch < 127; ch++) {
        char text[2] = {static_cast<char>(ch), 0};
        static char buffer[4096];
        const int quads = stb_easy_font_print(1, 0, text, nullptr, buffer, sizeof buffer);
        uint8_t rows[8] = {};
        for (int q = 0; q < quads; q++) {
            // A quad is four vertices of 16 bytes, 64 in all. Floats 0 and 1 are the first corner,
            // 8 and 9 the third vertex, which lies diagonally opposite.
            const float* v = reinterpret_cast<const float*>(buffer + q * 64);
            const int x0 = static_cast<int>(v[0]), y0 = static_cast<int>(v[1]);
            const int x1 = static_cast<int>(v[8]), y1 = static_cast<int>(v[9]);
            // Clips to the 8 x 8 cell. Column 1 sets bit 7 and column 7 sets bit 1; column 0 would
            // need bit 8, which a byte lacks, so it is skipped.
            for (int y = y0; y < y1 && y < 8; y++)
                for (int x = x0; x < x1 && x < 8; x++)
                    if (y >= 0 && x >= 1) rows[y] |= static_cast<uint8_t>(1u << (8 - x));
        }
        // The font begins at the space character: 8 x 32 - 256 = 0, and 'A' (65) lies at 264.
        for (int r = 0; r < 8; r++) kit::w8(game::mem::fault_font + 8 * ch - 256 + r, rows[r]);
    }
}

class FaultTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        plant_font();
        fake_sprintf();
        kit::write_string(game::mem::fmt_title, "FAULT REPORT");
        kit::write_string(game::mem::fmt_notice, "THE GAME STOPPED ITSELF");
        kit::write_string(game::mem::fmt_label_thread, "THREAD:");
        kit::write_string(game::mem::fmt_thread, "%d");
        kit::write_string(game::mem::fmt_label_pc, "PC:");
        kit::write_string(game::mem::fmt_address, "%08X");
        kit::write_string(game::mem::fmt_label_ra, "RA:");
        kit::write_string(game::mem::fmt_label_cause, "CAUSE:");
        kit::write_string(game::mem::fmt_cause, "%s");
        kit::write_string(game::mem::fmt_label_phase, "PHASE:");
        kit::write_string(game::mem::text_buffer, "frame logic");
        const uint32_t text = kit::alloc_string("ADDRESS ERROR ON LOAD");
        const uint32_t other = kit::alloc_string("BREAKPOINT");
        // {mask, value, text}: cause code 4 matches the first, not the second.
        const uint32_t table[] = {0x7C, 0x10, text, 0x7C, 0x24, other, 0, 0, 0};
        for (uint32_t i = 0; i < 9; i++) kit::w32(game::mem::status_table + 4 * i, table[i]);
        thread_ = kit::alloc(0x130);
        // Fills just the thread fields the report prints: the id at 0x14, the program counter at
        // 0x11C, the low word of the return address at 0x104 and the cause at 0x120.
        kit::w32(thread_ + 0x14, 2);
        kit::w32(thread_ + 0x11C, 0x8001A9F0);
        kit::w32(thread_ + 0x104, 0x8001AE60);
        kit::w32(thread_ + 0x120, 0x10);
        // A local copy lets the double capture the address by value.
        const uint32_t t = thread_;
        rec().at(game::fn::__osGetCurrFaultedThread, "faulted_thread", 0, [t](uint8_t*, recomp_context*) { return t; });
        info_ = kit::alloc(0x108);
    }
    // A row is 400 pixels of two bytes, hence 800.
    static uint16_t px(uint32_t x, uint32_t y) { return kit::r16(kPicture + 800 * y + 2 * x); }
    // Pixels of `colour` inside a band of rows.
    static int count(uint16_t colour, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        // The end column and row are not included, so adjoining bands never count a pixel twice.
        int n = 0;
        for (uint32_t y = y0; y < y1; y++)
            for (uint32_t x = x0; x < x1; x++) n += px(x, y) == colour;
        return n;
    }
    static void write_png(const std::string& name) {
        std::vector<uint32_t> rgb(400 * 300);
        for (uint32_t y = 0; y < 300; y++)
            for (uint32_t x = 0; x < 400; x++) {
                const uint16_t p = px(x, y);
                // Scales 0 to 31 up to 0 to 255, so that full channels come out fully bright in
                // the written picture; red goes into the lowest byte.
                const auto channel = [p](int shift) { return uint32_t(((p >> shift) & 31) * 255 / 31); };
                rgb[400 * y + x] = channel(11) | channel(6) << 8 | channel(1) << 16;
            }
        ASSERT_TRUE(testkit::writePicture(name, rgb.data(), 400, 300, 1, true));
        std::printf("Fault picture: %s\n", std::filesystem::absolute(name).c_str());
    }
    uint32_t thread_ = 0, info_ = 0;
};

TEST_F(FaultTest, FaultReportOfAThreadWithItsMatchingCause) {
    kit::call(game::func_80004E38, info_, kPicture);
    write_png("fault_screen.png");
    EXPECT_EQ(px(0, 0), kBackground);
    EXPECT_EQ(px(399, 299), kBackground);
    // Title centred at y 20: 12 glyphs start at x 200 - 48 = 152.
    EXPECT_GT(count(kYellow, 152, 20, 248, 28), 20);
    EXPECT_EQ(count(kYellow, 0, 20, 152, 28) + count(kYellow, 248, 20, 400, 28), 0);
    // Labels in yellow at x 20, values in green at x 30.
    for (uint32_t y : {38u, 65u, 92u, 119u}) EXPECT_GT(count(kYellow, 20, y, 80, y + 8), 5) << y;
    for (uint32_t y : {47u, 74u, 101u, 128u}) EXPECT_GT(count(kGreen, 30, y, 200, y + 8), 3) << y;
    // The cause line is the matching entry's text (21 glyphs, longer than the address lines).
    EXPECT_GT(count(kGreen, 30 + 8 * 15, 128, 30 + 8 * 21, 136), 5);
    EXPECT_EQ(count(kGreen, 30 + 8 * 8, 101, 400, 109), 0);
    // Phase label and the main loop's phase text below.
    EXPECT_GT(count(kYellow, 20, 146, 80, 154), 5);
    EXPECT_GT(count(kGreen, 30, 155, 130, 163), 5);
}

TEST_F(FaultTest, NoMatchingCauseRepeatsTheReturnAddressLine) {
    // 0x08 & 0x7C is 8, which equals neither 0x10 nor 0x24, so the search reaches the end of the
    // table. The value row at y 128 must then match the return address row at y 101 pixel for
    // pixel.
    kit::w32(thread_ + 0x120, 0x08);
    kit::call(game::func_80004E38, info_, kPicture);
    for (uint32_t x = 30; x < 100; x++)
        for (uint32_t r = 0; r < 8; r++) ASSERT_EQ(px(x, 128 + r), px(x, 101 + r)) << x << "," << r;
}

TEST_F(FaultTest, CrashCheckFormShowsTheNoticeInstead) {
    // The byte at 0x104 of the information record selects the form: set, the notice replaces the
    // thread's registers.
    kit::w8(info_ + 0x104, 1);
    kit::call(game::func_80004E38, info_, kPicture);
    write_png("fault_screen_notice.png");
    // This form has no use for a thread and must not even ask for one.
    EXPECT_TRUE(rec().calls_of("faulted_thread").empty());
    EXPECT_GT(count(kYellow, 108, 29, 292, 37), 20);  // 23 glyphs from 200 - 88
    // The thread value would be green at y 47 in the other form. Here the phase label takes that
    // row, with its text nine rows below.
    EXPECT_EQ(count(kGreen, 0, 38, 400, 56), 0);
    EXPECT_GT(count(kYellow, 20, 47, 80, 55), 5);
    EXPECT_GT(count(kGreen, 30, 56, 130, 64), 5);
}

TEST_F(FaultTest, TextWrapsAt370AndNeverShowsColumnZero) {
    kit::w8(game::mem::fault_font + 8 * 'A' - 256, 0xFF);  // bit 7 .. 0: columns 1 .. 7 and nothing at 8
    const uint32_t s = kit::alloc_string("AAAAA");
    // The limit is tested before a glyph is drawn. The wrapped glyphs go ten rows down and start
    // again at the caller's x, so their first lit columns are 347 and 355.
    kit::call(game::func_80005270, kPicture, s, 346, 10, 255, 255, 0);
    // Three glyphs at 346, 354, 362; the fourth reached 370 and went to the next line.
    EXPECT_EQ(px(346, 10), 0u);
    EXPECT_EQ(px(347, 10), kYellow);
    EXPECT_EQ(px(369, 10), kYellow);
    // The fourth glyph would have lit this column had it stayed on the first line.
    EXPECT_EQ(px(371, 10), 0u);
    EXPECT_EQ(px(347, 20), kYellow);
    EXPECT_EQ(px(355, 20), kYellow);
}

TEST_F(FaultTest, FillAndCentring) {
    // Marker words directly before and after the 400 x 300 x 2 = 240000 bytes show whether the
    // fill runs over either end.
    kit::w32(kPicture - 4, 0x11111111);
    kit::w32(kPicture + 240000, 0x22222222);
    kit::call(game::FillFaultScreen, kPicture, 0x1234);
    EXPECT_EQ(count(0x1234, 0, 0, 400, 300), 120000);
    EXPECT_EQ(kit::r32(kPicture - 4), 0x11111111u);
    EXPECT_EQ(kit::r32(kPicture + 240000), 0x22222222u);
    // Half the length is rounded down to whole glyphs before it is taken from 200: three letters
    // give 200 - 8 = 192, not 188, and four give 200 - 16 = 184.
    for (auto [text, x] : {std::pair{"", 200u}, {"ABC", 192u}, {"ABCD", 184u}})
        EXPECT_EQ(kit::call(game::FaultTextCenterX, kit::alloc_string(text)).u32(), x) << text;
    EXPECT_EQ(kit::call(game::FaultTextWidth, kit::alloc_string("ABCDE")).u32(), 40u);
}

TEST_F(FaultTest, CrashHandlerInitStartsTheCrashThread) {
    kit::Recorder r;
    r.at(0x800B4F90, "osCreateThread", 6);
    r.at(0x800C33B0, "osStartThread", 1);
    // Starts as all ones so that the check for 0 proves the call cleared it.
    kit::w32(game::mem::crash_record + 0x10, 0xFFFFFFFF);
    kit::call(game::CrashHandlerInit, 0x80005138u, 0x1234u, 50, 6);
    EXPECT_EQ(kit::r32(game::mem::crash_record + 0x10), 0u);
    EXPECT_EQ(kit::r32(game::mem::callback), 0x80005138u);
    EXPECT_EQ(kit::r32(game::mem::info), 0x1234u);
    // The 50 arrives as the priority and the 6 as the thread id. The stack pointer equals the
    // thread record's own address, because the stack grows down from there and so stays clear of
    // the record.
    EXPECT_EQ(r.calls_of("osCreateThread").at(0).args,
              (std::vector<uint32_t>{game::mem::crash_thread, 6, 0x8008E460, 0, game::mem::crash_thread, 50}));
}

}  // namespace
