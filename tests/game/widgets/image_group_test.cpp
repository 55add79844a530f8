// ImageWidget and WidgetGroup: construction, the clipped and stretched drawing of the
// image with its tint, the edition's hook in front of it, and the children.
#include <limits>

#include "game/widgets/widget_fixture.h"
#include "widgets/hooks.h"
#include "memory/memory.h"

namespace widgettest {
namespace {

// These tests build widgets in emulated console memory, call the game's functions on them and
// compare the stored fields, the recorded draws and the address that each render returns. That
// address is the write position for graphics commands: it goes in as kGfx, moves forward with what
// is drawn and comes back as the result, so its final value shows who drew. Children are doubles
// whose slot 8 adds 0x40 to the position. The recorder keeps its calls until cleared, so cases
// that share a test clear it before rendering.
class ImageWidgetTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        record_draws();
        child_table_ = recording_class({8}, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 0x40; });
    }
    // The bounds are signed 16-bit, in the order left, top, right, bottom. WidgetSetClip takes its
    // four in another order: top, left, right, bottom.
    uint32_t render(uint32_t widget, int16_t left, int16_t top, int16_t right, int16_t bottom) {
        return kit::call(fn::image_render, widget, kGfx, left, top, right, bottom).u32();
    }
    static constexpr uint32_t kGfx = 0x80400000u;
    uint32_t child_table_ = 0;
};

TEST_F(ImageWidgetTest, ANewImageWidgetIsCentredAtTheImageSize) {
    struct Case {
        uint16_t iw, ih;  // 0: no image
        uint16_t w, h;
        int16_t x, y;
    };
    // The position is half the difference between the 320 x 240 screen and the size, so an odd
    // size rounds once: (320 - 33) / 2 = 143, where 160 - 33 / 2 would give 144. An image wider
    // than the screen gets a negative x, (320 - 400) / 2 = -40. Without an image the size falls
    // back to 32 x 32.
    const Case cases[] = {{0, 0, 32, 32, 144, 104}, {64, 32, 64, 32, 128, 104}, {33, 15, 33, 15, 143, 112},
                          {400, 8, 400, 8, -40, 116}};
    for (const Case& c : cases) {
        const uint32_t image = c.iw ? image_item(1, c.iw, c.ih) : 0;
        const uint32_t a = kit::alloc(game::mem::widget::size, 8);
        EXPECT_EQ(kit::call(game::ImageWidgetInit, a, image).u32(), a);
        EXPECT_EQ(kit::r32(a + game::mem::widget::vtable), game::mem::image_vtable);
        EXPECT_EQ(kit::r32(a + game::mem::widget::image), image);
        EXPECT_EQ(kit::r16(a + game::mem::widget::width), c.w);
        EXPECT_EQ(kit::r16(a + game::mem::widget::height), c.h);
        EXPECT_EQ(kit::rs16(a + game::mem::widget::x), c.x) << c.iw;
        EXPECT_EQ(kit::rs16(a + game::mem::widget::y), c.y) << c.iw;
        EXPECT_EQ(kit::r8(a + game::mem::widget::state), 1);
        EXPECT_EQ(kit::call(fn::image_kind, a).u32(), 4u);
    }
}

// A 16 x 16 image stretched to 32 x 32 (scale 2), cut by the rectangle given
// (left 20, top 0, right 320, bottom 240) and the widget's own clip (the whole screen).
TEST_F(ImageWidgetTest, TheImageIsCutToTheVisibleBoundsInSourcePixels) {
    struct Case {
        const char* what;
        int16_t x, y;
        bool drawn;
        float dx, dy;
        uint32_t c0, r0, c1, r1;
        // Rows that leave this out keep the stretched height of 32; the last row sets it to 0.
        uint16_t height = 32;
    };
    // Cuts are measured on screen and divided by the scale of 2. At x 14 the left bound of 20
    // hides 6 pixels, so drawing starts at 20 from source column 3. At x 300 the widget ends at
    // 332, 12 past the bound, so 6 columns go and the right end is 10. At x -12 it ends exactly at
    // 20, and touching the bound does not count as visible.
    const Case cases[] = {
        {"inside", 100, 50, true, 100, 50, 0, 0, 16, 16},
        {"6 pixels left of the bound", 14, 50, true, 20, 50, 3, 0, 16, 16},
        {"over the right edge", 300, 50, true, 300, 50, 0, 0, 10, 16},
        {"over the top", 100, -4, true, 100, 0, 0, 2, 16, 16},
        {"over the bottom", 100, 220, true, 100, 220, 0, 0, 16, 10},
        {"right edge on the left bound", -12, 50, false, 0, 0, 0, 0, 0, 0},
        {"wholly left", -100, 50, false, 0, 0, 0, 0, 0, 0},
        {"wholly below", 100, 241, false, 0, 0, 0, 0, 0, 0},
        // No rows high (a scale of 0) and a row below the bound: only the test of its top
        // against the bound hides it, since cutting its bottom would leave every row.
        {"no rows high, below only by its top", 100, 241, false, 0, 0, 0, 0, 0, 0, 0},
    };
    const uint32_t image = image_item(2, 16, 16);
    for (const Case& c : cases) {
        const uint32_t a = kit::alloc(game::mem::widget::size, 8);
        kit::call(game::ImageWidgetInit, a, image);
        // The size is set after construction because the constructor takes it from the image, 16 x
        // 16 here; doubling it gives the scale of 2.
        kit::call(game::WidgetSetWidth, a, 32);
        kit::call(game::WidgetSetHeight, a, c.height);
        kit::call(game::WidgetSetPosition, a, c.x, c.y);
        rec().clear();
        const uint32_t end = render(a, 20, 0, 320, 240);
        const auto d = draws();
        if (!c.drawn) {
            EXPECT_TRUE(d.empty()) << c.what;
            // A hidden image must return the position untouched, since no command was written.
            EXPECT_EQ(end, kGfx) << c.what;
            continue;
        }
        ASSERT_EQ(d.size(), 1u) << c.what;
        EXPECT_EQ(end, kGfx + 8);
        EXPECT_EQ(d[0].image, image);
        EXPECT_EQ(d[0].x, c.dx) << c.what;
        EXPECT_EQ(d[0].y, c.dy) << c.what;
        EXPECT_EQ(d[0].left, c.c0) << c.what;
        EXPECT_EQ(d[0].top, c.r0) << c.what;
        EXPECT_EQ(d[0].right, c.c1) << c.what;
        EXPECT_EQ(d[0].bottom, c.r1) << c.what;
        // The scale stays widget size over image size, 32 / 16, even when part of the image is cut
        // away.
        EXPECT_EQ(d[0].xs, 2.0f);
        EXPECT_EQ(d[0].ys, 2.0f);
    }
}

TEST_F(ImageWidgetTest, TheTintIsTheColourTimesTheFadeFactor) {
    const uint32_t a = kit::alloc(game::mem::widget::size, 8);
    kit::call(game::ImageWidgetInit, a, image_item(1, 8, 8));
    kit::call(game::WidgetSetColour, a, 200, 100, 51, 255);
    // The fade is a global factor that multiplies all four channels, alpha included.
    kit::wf32(game::mem::fade, 0.5f);
    kit::wf32(game::mem::image_thresholds, 64.0f);  // red at or above 64 goes through the bound
    render(a, 0, 0, 320, 240);
    ASSERT_EQ(draws().size(), 1u);
    const Draw d = draws()[0];
    EXPECT_EQ(d.r, 36u);  // (100 - 64) with bit 31 set, low byte kept
    // Below the bound the product is truncated, not rounded: 51 * 0.5 = 25.5 gives 25, and 255 *
    // 0.5 = 127.5 gives 127.
    EXPECT_EQ(d.g, 50u);
    EXPECT_EQ(d.b, 25u);
    EXPECT_EQ(d.a, 127u);
}

// The four channels are faded together: each against its own bound as the one-channel
// conversion takes it (products at and past 2^31 and past 2^32, bounds below zero and NaN).
TEST_F(ImageWidgetTest, EachTintChannelIsConvertedAgainstItsOwnBound) {
    struct Case {
        const char* what;
        float fade;
        float bounds[4];
    };
    const float big = 2147483648.0f, nan = std::numeric_limits<float>::quiet_NaN();
    // With colour 200, 97, 51, 255 each large fade puts channels on both sides of a limit. At
    // 1.2e7 red is 2.4e9, past 2^31, while green stays below at 1.164e9. At 3e7 red is 6e9, past
    // 2^32, green 2.91e9 lies between the two limits and blue 1.53e9 is under both.
    const Case cases[] = {
        {"the game's bounds", 0.75f, {big, big, big, big}},
        {"low bounds", 0.75f, {64.0f, big, 10.0f, big}},
        {"past 2^31", 1.2e7f, {big, big, big, big}},
        {"past 2^32", 3e7f, {big, big, big, big}},
        {"a bound below zero and a NaN bound", 1.5f, {-5.0f, nan, big, 0.0f}},
    };
    const uint8_t colour[4] = {200, 97, 51, 255};
    for (const Case& c : cases) {
        const uint32_t a = kit::alloc(game::mem::widget::size, 8);
        kit::call(game::ImageWidgetInit, a, image_item(1, 8, 8));
        kit::call(game::WidgetSetColour, a, colour[0], colour[1], colour[2], colour[3]);
        kit::wf32(game::mem::fade, c.fade);
        // The bounds are four consecutive floats in the order red, green, blue, alpha.
        for (uint32_t i = 0; i < 4; i++) kit::wf32(game::mem::image_thresholds + 4 * i, c.bounds[i]);
        rec().clear();
        render(a, 0, 0, 320, 240);
        ASSERT_EQ(draws().size(), 1u) << c.what;
        const Draw d = draws()[0];
        const uint32_t got[4] = {d.r, d.g, d.b, d.a};
        // The expected value comes from the one-channel conversion, cut to its low byte as the
        // drawn tint is.
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(got[i], game::to_unsigned(static_cast<float>(colour[i]) * c.fade, c.bounds[i]) & 0xFFu)
                << c.what << ", channel " << i;
    }
}

TEST_F(ImageWidgetTest, WithoutImageOrAtZeroAlphaOnlyTheChildrenAreDrawnWithTheRectangleGiven) {
    struct Case {
        const char* what;
        bool image;
        float fade;
        uint8_t alpha;
    };
    const Case cases[] = {{"no image", false, 1.0f, 255}, {"fade 0", true, 0.0f, 255}, {"alpha 0", true, 1.0f, 0}};
    for (const Case& c : cases) {
        const uint32_t a = kit::alloc(game::mem::widget::size, 8);
        kit::call(game::ImageWidgetInit, a, c.image ? image_item(1, 8, 8) : 0);
        kit::w8(a + game::mem::widget::alpha, c.alpha);
        // The clip is narrower than the rectangle rendered with, so a child receiving cut bounds
        // would show up below.
        kit::call(game::WidgetSetClip, a, 10, 10, 100, 100);
        kit::wf32(game::mem::fade, c.fade);
        add(a, widget_of(child_table_));
        rec().clear();
        // One child adds 0x40, so this sum proves that the child was drawn once and that the image
        // added nothing.
        EXPECT_EQ(render(a, 0, -3, 320, 240), kGfx + 0x40) << c.what;
        EXPECT_TRUE(draws().empty()) << c.what;
        const auto children = rec().calls_of("slot 8");
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(children[0].args[2], 0u);
        // The top of -3 reaches the child sign-extended to 32 bits. Arguments 0 and 1 are the
        // widget and the write position, so the rectangle starts at argument 2.
        EXPECT_EQ(children[0].args[3], 0xFFFFFFFDu);
        EXPECT_EQ(children[0].args[4], 320u);
    }
}

TEST_F(ImageWidgetTest, WhenTheHookDrawsTheWidgetTheGameDrawsNothing) {
    // A hook that answers 1 has taken over the drawing, and the position it leaves in v0 becomes
    // the result of the render.
    game::hooks::set(game::hooks::widgets::morva_image_widget_draw, [](uint8_t*, recomp_context* ctx) -> uint32_t {
        recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a1]) + 0x18);
        return 1;
    });
    const uint32_t a = kit::alloc(game::mem::widget::size, 8);
    kit::call(game::ImageWidgetInit, a, image_item(1, 8, 8));
    add(a, widget_of(child_table_));
    EXPECT_EQ(render(a, 0, 0, 320, 240), kGfx + 0x18);
    // The child is skipped along with the image, so a hook that answers 1 must draw the children
    // itself if they are to appear.
    EXPECT_TRUE(rec().calls().empty());

    // Answering 0 after changing the colour lets the game draw in that colour.
    game::hooks::set(game::hooks::widgets::morva_image_widget_draw, [](uint8_t* rdram, recomp_context* ctx) -> uint32_t {
        recomp::mem_u8(rdram, static_cast<uint32_t>(ctx->gpr[reg::a0]) + game::mem::widget::green) = 7;
        return 0;
    });
    // No clear is needed before this render, because the first one recorded nothing.
    render(a, 0, 0, 320, 240);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].g, 7u);
    EXPECT_EQ(rec().calls_of("slot 8").size(), 1u);
}

TEST_F(ImageWidgetTest, AGroupIsAnEmptyContainerThatDrawsAndUpdatesItsChildren) {
    const uint32_t a = kit::alloc(game::mem::widget::size, 8);
    // The block is filled with junk first, so the zeros checked below must have been written by
    // the constructor.
    for (uint32_t i = 0; i < game::mem::widget::size; i += 4) kit::w32(a + i, 0x5A5A5A5A);
    EXPECT_EQ(kit::call(game::WidgetGroupInit, a).u32(), a);
    EXPECT_EQ(kit::r32(a + game::mem::widget::vtable), game::mem::group_vtable);
    // This 32-bit read covers x and the 16 bits after it.
    EXPECT_EQ(kit::r32(a + game::mem::widget::x), 0u);
    EXPECT_EQ(kit::r16(a + game::mem::widget::height), 0u);
    EXPECT_EQ(kit::r16(a + game::mem::widget::width), 0u);
    EXPECT_EQ(kit::r8(a + game::mem::widget::state), 1);
    EXPECT_EQ(kit::call(fn::group_kind, a).u32(), 3u);
    const uint32_t table = recording_class({5, 8}, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 4; });
    add(a, widget_of(table));
    add(a, widget_of(table));
    // The position is threaded through the children: the second starts where the first ended, 4 +
    // 4 = 8.
    EXPECT_EQ(kit::call(fn::group_render, a, kGfx, 1, 2, 3, 4).u32(), kGfx + 8);
    EXPECT_EQ(kit::call(fn::group_update, a).u32(), 0u);
    EXPECT_EQ(kit::call(fn::image_update, a).u32(), 0u);
    // Two children times two updates, the group's and the image widget's, which both walk the same
    // child list. The recorder was not cleared, so the count also shows that adding a child does
    // not update it.
    EXPECT_EQ(rec().calls_of("slot 5").size(), 4u);
}

}  // namespace
}  // namespace widgettest
