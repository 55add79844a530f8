// Frame capture at 4, 8, 16 and 32 bits from 16- and 32-bit frame buffers.
#include "game/engine_fixture.h"
#include "debugdraw/debugdraw.h"
#include "video/video.h"
#include "memory/memory.h"

namespace {
using namespace enginetest;
namespace gfx = game::gfx;

// Checks the routine that copies a rectangle of the current frame buffer into a picture of another
// size and pixel depth. Each test plants a few pixels at kFb with the screen's size and depth,
// calls capture() and compares the returned picture with values worked out by hand. Colour depths
// repack the channels, while 8 and 4 bits give greys stretched over the picture's own range. The
// last tests cover refused arguments and the wrapper that captures the whole screen.
constexpr uint32_t kFb = 0x80600000;

class CaptureTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Index 1 selects the second address. The first points at memory the tests never fill, so
        // reading the wrong buffer would show in the pixels.
        kit::w32(game::mem::gfx_frame_buffer, 0x80500000);
        kit::w32(game::mem::gfx_frame_buffer + 4, kFb);
        kit::w8(game::mem::gfx_frame_index, 1);
        kit::wf32(game::mem::grey_scale, 255.0f);
    }
    // A 4 x 2 screen of 16-bit pixels.
    static void screen16(std::initializer_list<uint16_t> pixels) {
        kit::w16(game::mem::gfx_width, 4);
        kit::w16(game::mem::gfx_height, 2);
        kit::w8(game::mem::gfx_depth, 16);
        uint32_t i = 0;
        for (uint16_t p : pixels) kit::w16(kFb + 2 * i++, p);
    }
    // Width and height are those of the result; x1 and y1 end the source rectangle that begins at
    // 0, 0. The 64 bytes hold the largest picture used, 4 x 2 x 4 = 32 bytes.
    static uint32_t capture(uint32_t w, uint32_t h, uint32_t bits, uint32_t x1 = 4, uint32_t y1 = 2) {
        const uint32_t dst = kit::alloc(64);
        kit::call(game::func_80006984, dst, w, h, bits, 0, 0, x1, y1);
        return dst;
    }
};

TEST_F(CaptureTest, SixteenAndThirtyTwoBitsFromA16BitScreen) {
    // Red, green, blue, white / black and three greys.
    screen16({0xF800, 0x07C0, 0x003E, 0xFFFE, 0x0000, 0x0842, 0x1084, 0x2108});
    const uint32_t d16 = capture(4, 2, 16);
    // The colour bits pass unchanged and only bit 0, the alpha bit, is set.
    const uint16_t expect16[] = {0xF801, 0x07C1, 0x003F, 0xFFFF, 0x0001, 0x0843, 0x1085, 0x2109};
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(kit::r16(d16 + 2 * i), expect16[i]) << i;
    const uint32_t d32 = capture(4, 2, 32);
    // ((p & 0xF800) << 16) | (((p >> 6) & 0x1F) << 19) | ((p & 0x3E) << 10) | 0xFF
    const uint32_t expect32[] = {0xF80000FF, 0x00F800FF, 0x0000F8FF, 0xF8F8F8FF,
                                 0x000000FF, 0x080808FF, 0x101010FF, 0x202020FF};
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(kit::r32(d32 + 4 * i), expect32[i]) << i;
}

TEST_F(CaptureTest, FromA32BitScreen) {
    kit::w16(game::mem::gfx_width, 2);
    kit::w16(game::mem::gfx_height, 1);
    kit::w8(game::mem::gfx_depth, 32);
    kit::w32(kFb, 0xFF804000);
    kit::w32(kFb + 4, 0x12345678);
    const uint32_t d32 = capture(2, 1, 32, 2, 1);
    // The source's lowest byte, 0x00 here and 0x78 in the next pixel, is replaced by full alpha.
    EXPECT_EQ(kit::r32(d32), 0xFF8040FFu);
    EXPECT_EQ(kit::r32(d32 + 4), 0x123456FFu);
    const uint32_t d16 = capture(2, 1, 16, 2, 1);
    // ((p >> 16) & 0xF800) | ((p >> 13) & 0x7C0) | ((p >> 10) & 0x3E) | 1
    EXPECT_EQ(kit::r16(d16), 0xFC11);
    // 0x12, 0x34 and 0x56 lose three bits each and become 2, 6 and 10: 0x1000 + 0x180 + 0x14 + 1 =
    // 0x1195.
    EXPECT_EQ(kit::r16(d16 + 2), 0x1195);
}

TEST_F(CaptureTest, GreyAtEightAndFourBitsStretchesDarkestToBrightest) {
    // Greys (as stored, 0 to 31): 0, 31, 10, 20 / 31, 0, 5, 15.
    auto grey = [](uint16_t g) { return static_cast<uint16_t>((g << 11) | (g << 6) | (g << 1)); };
    screen16({grey(0), grey(31), grey(10), grey(20), grey(31), grey(0), grey(5), grey(15)});
    const uint32_t d8 = capture(4, 2, 8);
    const uint8_t expect8[] = {0, 255, 82, 164, 255, 0, 41, 123};  // g x 255 / 31, truncated
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(kit::r8(d8 + i), expect8[i]) << i;
    // Each nibble is the top half of the 8-bit grey: 82 gives 5 and 164 gives 10, hence 0x5A.
    const uint32_t d4 = capture(4, 2, 4);
    // Two pixels a byte, the even one high: rows of 2 bytes.
    const uint8_t expect4[] = {0x0F, 0x5A, 0xF0, 0x27};
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kit::r8(d4 + i), expect4[i]) << i;
}

TEST_F(CaptureTest, FourBitOddWidthKeepsRowsApart) {
    auto grey = [](uint16_t g) { return static_cast<uint16_t>((g << 11) | (g << 6) | (g << 1)); };
    // The fourth column lies outside the 3-wide source, so its 0 and 31 must not appear in either
    // row.
    screen16({grey(31), grey(31), grey(31), grey(0), grey(0), grey(0), grey(0), grey(31)});
    const uint32_t d = capture(3, 2, 4, 3, 2);
    // Rows of 3 pixels take 2 bytes each; the third pixel of row 0 stays in row 0's bytes.
    EXPECT_EQ(kit::r8(d + 0), 0xFF);
    EXPECT_EQ(kit::r8(d + 1), 0xF0);
    EXPECT_EQ(kit::r8(d + 2), 0x00);
    EXPECT_EQ(kit::r8(d + 3), 0x00);
}

TEST_F(CaptureTest, OneGreyPictureGivesZeroAndSamplingSteps) {
    // Darkest and brightest are equal, which leaves a range of zero to divide by; the expected
    // answer is 0 for every pixel.
    screen16({0x0842, 0x0842, 0x0842, 0x0842, 0x0842, 0x0842, 0x0842, 0x0842});
    const uint32_t d = capture(4, 2, 8);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(kit::r8(d + i), 0) << i;
    // Two columns from four: every second source pixel.
    screen16({0x0002, 0x0004, 0x0006, 0x0008, 0, 0, 0, 0});
    // 4 / 2 gives a step of two, so source pixels 0 and 2 are taken: 0x0002 and 0x0006, each with
    // bit 0 set.
    const uint32_t s = capture(2, 1, 16, 4, 1);
    EXPECT_EQ(kit::r16(s), 0x0003);
    EXPECT_EQ(kit::r16(s + 2), 0x0007);
}

TEST_F(CaptureTest, BadArgumentsStopTheGame) {
    screen16({});
    for (uint32_t bits : {0u, 12u, 24u, 64u})
        EXPECT_EQ(kit::crashed([&] { kit::call(game::func_80006984, kit::alloc(8), 1, 1, bits, 0, 0, 1, 1); }),
                  0x80006984u) << bits;
    // Depth and size are valid here, so the null destination alone causes the stop.
    EXPECT_EQ(kit::crashed([] { kit::call(game::func_80006984, 0, 1, 1, 16, 0, 0, 1, 1); }), 0x80006984u);
}

TEST_F(CaptureTest, CaptureScreenTakesTheWholePicture) {
    // An empty list plants no pixels and only sets the 4 x 2 size, which must come back as the end
    // of the source rectangle, independent of the 320 x 240 asked for.
    screen16({});
    kit::Recorder r;
    r.at(0x80006984, "copy", 8);
    kit::call(game::CaptureScreen, 0x80700000u, 320, 240, 16);
    EXPECT_EQ(r.calls().at(0).args, (std::vector<uint32_t>{0x80700000, 320, 240, 16, 0, 0, 4, 2}));
}

}  // namespace
