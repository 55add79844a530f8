// Debug text and stretched rectangle command words, and the performance meter's list decoded
// to rectangles.
#include <map>

#include "game/engine_fixture.h"
#include "debugdraw/debugdraw.h"
#include "recomp/sections.h"
#include "video/video.h"
#include "memory/memory.h"

namespace {
using namespace enginetest;
namespace gfx = game::gfx;

class DrawTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        kit::w16(game::mem::gfx_width, 320);
        kit::w16(game::mem::gfx_height, 240);
        kit::w8(game::mem::gfx_depth, 32);
        kit::wf32(game::mem::text_w0, 320.0f);
        kit::wf32(game::mem::text_h0, 240.0f);
        kit::wf32(game::mem::gfx_fill_rgba_w0, 320.0f);
        kit::wf32(game::mem::gfx_fill_rgba_h0, 240.0f);
        kit::w32(game::mem::gfx_font, 0x80500000);
    }
};

TEST_F(DrawTest, DebugTextLetterLineFeedLetter) {
    const uint32_t dl = kit::alloc(512);
    const uint32_t end = kit::call(game::func_80007598, dl, kit::alloc_string("A\nB"), 18, 212, 1, 2, 3, 4).u32();
    EXPECT_EQ(end, dl + 8 * (16 + 20));
    const Commands setup{{0xE7000000, 0},          {0xE3000A01, 0},          {0xE3000800, 0x00800000},
                         {0xE3001801, 0},          {0xE3000C00, 0},          {0xE3000F00, 0},
                         {0xE3001201, 0x00002000}, {0xE3001402, 0x00000C00}, {0xE3000D01, 0},
                         {0xE3001700, 0},          {0xD9000000, 0},          {0xD7000000, 0},
                         {0xE200001C, 0x00504240}, {0xFC119623, 0xFF2FFFFF}, {0xFA000000, 0x01020304},
                         {0xE3001001, 0}};
    EXPECT_EQ(commands(dl, 16), setup);
    auto glyph = [](uint32_t g, uint32_t x, uint32_t y) {
        return Commands{{0xFD680003, 0x80500000 + 32 * g},
                        {0xF5680400, 0x07080200},
                        {0xE6000000, 0},
                        {0xF4000000, 0x07038070},
                        {0xE7000000, 0},
                        {0xF5600400, 0x00080200},
                        {0xF2000000, 0x00070070},
                        {0xE4000000 | (((x + 8) * 4) << 12) | ((y + 8) * 4), (x << 14) | (y * 4)},
                        {0xE1000000, 0},
                        {0xF1000000, 0x04000400}};
    };
    EXPECT_EQ(commands(dl + 128, 10), glyph(33, 18, 212));
    EXPECT_EQ(commands(dl + 208, 10), glyph(34, 18, 222));
}

// The stretched rectangle's floats in the game's data: its design width and height and the
// texture span its steps spread.
constexpr uint32_t kRectW0 = 0x800CD2E4, kRectH0 = 0x800CD2E8, kRectSpan = 0x800CD2F0;

// The stretched rectangle, called by its console address as a mod would: the debug text's
// modes in its colour, the white texture, and one rectangle from the corners scaled to the
// screen with steps that spread the texture span over its width and height.
TEST_F(DrawTest, StretchedRectangleWords) {
    CodeFunction record{};
    ASSERT_TRUE(recomp::find_function_record(0, 0x80006FBC - 0x80000400, &record));
    ASSERT_EQ(record.size, 0x80007000u - 0x80006FBCu) << "the function before ends where the rectangle starts";
    ASSERT_TRUE(recomp::find_function_record(0, 0x80007000 - 0x80000400, &record));
    EXPECT_EQ(record.size, 0x80007598u - 0x80007000u);
    EXPECT_EQ(recomp::get_function(0x80007000), game::func_80007000);

    kit::w16(game::mem::gfx_width, 640);
    kit::w16(game::mem::gfx_height, 480);
    kit::wf32(kRectW0, 320.0f);
    kit::wf32(kRectH0, 240.0f);
    kit::wf32(kRectSpan, 8192.0f);
    kit::wf32(game::mem::text_w0, 1.0f);  // the debug text's scale is not the rectangle's
    kit::wf32(game::mem::text_h0, 1.0f);
    kit::w32(game::mem::gfx_white, 0x80510000);
    struct Case {
        const char* what;
        uint32_t x0, y0, x1, y1;     // design units
        uint32_t X0, Y0, X1, Y1;     // screen pixels
        uint32_t dsdx, dtdy;         // the step fields
    };
    const Case cases[] = {
        {"stretched", 10, 20, 110, 70, 20, 40, 220, 140, 40, 81},
        {"from the origin", 0, 0, 160, 120, 0, 0, 320, 240, 25, 34},
        {"no width or height: no step", 50, 60, 50, 60, 100, 120, 100, 120, 0, 0},
        {"right of its end: a backward step", 110, 20, 10, 70, 220, 40, 20, 140, 0xFFD8, 81},
        {"the bottom is 16 bits", 10, 20, 110, 0x10046, 20, 40, 220, 140, 40, 81},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const uint32_t dl = kit::alloc(512);
        const uint32_t end = kit::call(0x80007000u, dl, k.x0, k.y0, k.x1, k.y1, 0x1A1, 0x2B2, 0x3C3, 0x4D4).u32();
        ASSERT_EQ(end, dl + 8 * (16 + 10));
        const Commands setup{{0xE7000000, 0},          {0xE3000A01, 0},          {0xE3000800, 0x00800000},
                             {0xE3001801, 0},          {0xE3000C00, 0},          {0xE3000F00, 0},
                             {0xE3001201, 0x00002000}, {0xE3001402, 0x00000C00}, {0xE3000D01, 0},
                             {0xE3001700, 0},          {0xD9000000, 0},          {0xD7000000, 0},
                             {0xE200001C, 0x00504240}, {0xFC119623, 0xFF2FFFFF}, {0xFA000000, 0xA1B2C3D4},
                             {0xE3001001, 0}};
        EXPECT_EQ(commands(dl, 16), setup);
        const Commands rectangle{{0xFD680007, 0x80510000},
                                 {0xF5680000, 0x07080000},
                                 {0xE6000000, 0},
                                 {0xF4000000, 0x07070000},
                                 {0xE7000000, 0},
                                 {0xF5600400, 0x00080200},
                                 {0xF2000000, 0x00070070},
                                 {0xE4000000 | (k.X1 * 4) << 12 | k.Y1 * 4, k.X0 << 14 | k.Y0 * 4},
                                 {0xE1000000, 0},
                                 {0xF1000000, k.dsdx << 16 | k.dtdy}};
        EXPECT_EQ(commands(dl + 128, 10), rectangle);
    }
}

// A screen whose size is not a whole multiple of the design size: the corners truncate.
TEST_F(DrawTest, StretchedRectangleCornersTruncate) {
    kit::w16(game::mem::gfx_width, 400);  // 1.25 a unit
    kit::w16(game::mem::gfx_height, 300);
    kit::wf32(kRectW0, 320.0f);
    kit::wf32(kRectH0, 240.0f);
    kit::wf32(kRectSpan, 1000.0f);
    const uint32_t dl = kit::alloc(512);
    kit::call(game::func_80007000, dl, 3, 5, 13, 11, 0, 0, 0, 0);
    // (3.75, 6.25) to (16.25, 13.75): (3, 6) to (16, 13); steps 1000 / 13 and 1000 / 7.
    EXPECT_EQ(commands(dl + 128 + 7 * 8, 1),
              (Commands{{0xE4000000 | (16 * 4) << 12 | 13 * 4, 3u << 14 | 6 * 4}}));
    EXPECT_EQ(commands(dl + 128 + 9 * 8, 1), (Commands{{0xF1000000, 76u << 16 | 142}}));
}

struct Rect {
    uint32_t x0, y0, x1, y1, colour;
    bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rect& r) {
    return o << "(" << r.x0 << "," << r.y0 << ")-(" << r.x1 << "," << r.y1 << ") " << std::hex << r.colour << std::dec;
}

// Fill colour then fill rectangle pairs, decoded back to screen rectangles (x1, y1 exclusive).
std::vector<Rect> rects(uint32_t from, uint32_t to) {
    std::vector<Rect> out;
    uint32_t colour = 0;
    for (uint32_t c = from; c < to; c += 8) {
        const uint32_t w0 = kit::r32(c), w1 = kit::r32(c + 4);
        if ((w0 >> 24) == 0xF7) colour = w1;
        if ((w0 >> 24) == 0xF6)
            out.push_back({(w1 >> 14) & 0x3FF, (w1 >> 2) & 0x3FF, ((w0 >> 14) & 0x3FF) + 1, ((w0 >> 2) & 0x3FF) + 1, colour});
    }
    return out;
}

class MeterTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        kit::w32(0x80000300, 1);
        kit::w32(game::mem::memory_size, 0x800000);
        kit::w32(game::mem::program_size, 0x80000);   // 17 px (17.5)
        kit::w32(game::mem::buffer_size, 0x100000);   // 35 px
        kit::w32(game::mem::heap_size, 0x200000);     // 70 px
        kit::w32(game::mem::fb_size, 0x40000);        // 8 px (truncated 8.75)
        kit::w32(game::mem::gfx_dl_buffer, 0x80300000);
        kit::w32(game::mem::gfx_dl_size, 409600);
        kit::w32(game::mem::gfx_frame_start_us, 0);
        rec().at(0x8008E974, "heap_used", 0, [this](uint8_t*, recomp_context*) { return heap_; });
        rec().at(0x800B9140, "osGetTime", 0, [this](uint8_t*, recomp_context* ctx) {
            const uint64_t count = static_cast<uint64_t>(now_us_) * 3000 / 64;
            recomp::set_gpr32(ctx, reg::v1, static_cast<uint32_t>(count));
            return static_cast<uint32_t>(count >> 32);
        });
    }
    std::vector<Rect> draw(uint32_t used) {
        const uint32_t dl = 0x80300000 + used;
        const uint32_t end = kit::call(game::DrawPerfMeter, dl).u32();
        return rects(dl, end);
    }
    uint32_t heap_ = 0x100000;  // 35 px
    uint32_t now_us_ = 50000;
};

TEST_F(MeterTest, RowsDecodeToTheirRectangles) {
    kit::w32(game::mem::gfx_task_us, 200000);  // longer than a frame: a full bar
    const std::vector<Rect> r = draw(0);
    ASSERT_EQ(r.size(), 5u + 2 + 3 + 6);
    // Memory row: program, frame buffers, heap area, heap in use (green: need below 4 MiB),
    // the last buffer word.
    EXPECT_EQ(r[0], (Rect{20, 20, 37, 22, 0x0000FFFF}));
    EXPECT_EQ(r[1], (Rect{37, 20, 72, 22, 0x0000FFFF}));
    EXPECT_EQ(r[2], (Rect{72, 20, 142, 22, 0x000000FF}));
    EXPECT_EQ(r[3], (Rect{142, 20, 177, 22, 0x00FF00FF}));
    EXPECT_EQ(r[4], (Rect{177, 20, 185, 22, 0x0000FFFF}));
    // An empty display list: a zero-width fill bar and black to x 300.
    EXPECT_EQ(r[5].x1 - r[5].x0, 0u);
    EXPECT_EQ(r[6], (Rect{20, 24, 300, 26, 0x000000FF}));
    // First call: no earlier stamp, so the meter's own row is 50,000 / 83,333 of 280 = 168.
    EXPECT_EQ(r[7], (Rect{20, 28, 188, 30, 0xFFFF00FF}));
    EXPECT_EQ(r[8], (Rect{20, 32, 300, 34, 0x00FFFFFF}));  // capped at a frame
    EXPECT_EQ(r[9], (Rect{20, 36, 188, 38, 0xFF00FFFF}));
    for (uint32_t i = 0; i <= 5; i++)
        EXPECT_EQ(r[10 + i], (Rect{20 + 56 * i, 28, 22 + 56 * i, 40, (51 * i) << 24 | (255 - 51 * i) << 16 | 0xFF}));
    EXPECT_EQ(kit::r32(game::mem::gfx_meter_us), 50000u);
}

TEST_F(MeterTest, DisplayListFillAndTheRedHeapWarning) {
    heap_ = 0x400000;
    kit::w32(game::mem::gfx_meter_us, 50000);
    now_us_ = 60000;
    const std::vector<Rect> r = draw(204800);
    EXPECT_EQ(r[3].colour, 0xFF0000FFu);
    EXPECT_EQ(r[5], (Rect{20, 24, 160, 26, 0x00FF00FF}));
    EXPECT_EQ(r[6], (Rect{160, 24, 300, 26, 0x000000FF}));
    EXPECT_EQ(r[7].x1 - r[7].x0, 33u);  // 10,000 microseconds since the last call
}

TEST_F(MeterTest, UnknownTvTypeStopsTheGame) {
    kit::w32(0x80000300, 5);
    EXPECT_EQ(kit::crashed([this] { draw(0); }), 0x80007AE8u);
}

}  // namespace
