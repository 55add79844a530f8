// PageStack on the real timed effects: pushing, showing at a remembered page, turning with two
// 60-frame slides that end exactly on their goals, the turn test, drawing only while shown,
// clearing in the middle of a turn, and turns asked for while one runs (rapid R presses), which
// must neither orphan a leaving page nor fill the effect list.
#include "game/hud/window_kit_fixture.h"

namespace kittest {
namespace {

constexpr int16_t kLeft = 40, kRight = 280, kTop = 30, kBottom = 200;

class PageStackTest : public WindowKitTest {
protected:
    void SetUp() override {
        WindowKitTest::SetUp();
        page_class_ = recording_class({8, 25, 26}, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 8; });
        // A page's tick keeps its clip rectangle on its x while it slides.
        plant_vtable(page_class_, {{2, fn::group_kind}, {27, 0x8002B830}});
        rec().clear();
        heap_start_ = heap_used();
    }
    uint32_t stack() {
        return kit::call(game::func_8002B86C, kit::call(game::operator_new, 0xA4).u32(), kLeft, kTop, kRight, kBottom).u32();
    }
    uint32_t page(int16_t y = 50) {
        const uint32_t p = kit::call(game::func_8002C068, kit::call(game::operator_new, 0x84).u32()).u32();
        kit::w32(p + game::mem::widget::vtable, page_class_);
        kit::w16(p + game::mem::widget::y, static_cast<uint16_t>(y));
        // A page one window wide: resting at the clip's left edge its clip reaches the right.
        kit::w16(p + game::mem::widget::clip_left, 0);
        kit::w16(p + game::mem::widget::clip_right, kRight - kLeft);
        return p;
    }
    // A stack holding n pages, shown at `index`.
    std::vector<uint32_t> fill(uint32_t s, uint32_t n, uint32_t index) {
        std::vector<uint32_t> pages;
        for (uint32_t i = 0; i < n; i++) {
            pages.push_back(page());
            EXPECT_EQ(kit::call(game::PageStackPush, s, pages.back()).u32(), i);
        }
        kit::call(game::func_8002BFE8, s, index);
        kit::call(game::PageStackShow, s);
        return pages;
    }
    static void update(uint32_t s, int frames = 1) {
        for (int i = 0; i < frames; i++) kit::call(kfn::stack_update, s);
    }
    static uint32_t current(uint32_t s) { return kit::call(game::GetScreenChild80, s).u32(); }
    static uint32_t turning(uint32_t s) { return kit::call(game::func_8002BED0, s).u32(); }
    static uint32_t effects(uint32_t s) { return kit::r32(s + 0x90); }
    std::vector<uint32_t> calls_of_slot(uint32_t slot) const {
        std::vector<uint32_t> out;
        for (const auto& c : rec_->calls_of("slot " + std::to_string(slot))) out.push_back(c.args[0]);
        return out;
    }
    void destroy(uint32_t s) {
        kit::call(kfn::stack_destroy, s, 3);
        EXPECT_EQ(leaked_after_drain(), 0u) << "the stack, its pages, effects and slot array all go";
    }
    uint32_t page_class_ = 0;
};

// A null page answers 0 and is not counted; the first push makes the page current, a child
// and active; later pushes only link the page at the end of the chain.
TEST_F(PageStackTest, PushLinksPagesAndOnlyTheFirstBecomesCurrent) {
    const uint32_t s = stack();
    EXPECT_EQ(kit::r16(s + game::mem::widget::clip_bottom), kBottom);
    EXPECT_EQ(kit::call(game::PageStackPush, s, 0).u32(), 0u);
    EXPECT_EQ(kit::r32(s + 0x9C), 0u);
    const uint32_t a = page(), b = page(), c = page();
    EXPECT_EQ(kit::call(game::PageStackPush, s, a).u32(), 0u);
    EXPECT_EQ(kit::call(game::PageStackPush, s, b).u32(), 1u);
    EXPECT_EQ(kit::call(game::PageStackPush, s, c).u32(), 2u);
    EXPECT_EQ(current(s), a);
    EXPECT_EQ(kit::widget_children(s), std::vector<uint32_t>{a});
    EXPECT_EQ(calls_of_slot(25), std::vector<uint32_t>{a});
    EXPECT_EQ(kit::r32(a + 0x80), b);
    EXPECT_EQ(kit::r32(b + 0x7C), a);
    EXPECT_EQ(kit::r32(b + 0x80), c);
    EXPECT_EQ(kit::r32(c + 0x80), 0u);
    destroy(s);
}

// Showing lays the chain out around the window: earlier pages parked one width left of it
// (2L - R), the shown one on its left edge, later ones on its right edge; an index past the
// chain shows the last page and is stored as its index.
TEST_F(PageStackTest, ShowPlacesTheChainAroundTheRememberedPage) {
    const struct {
        uint32_t index, shown;
    } cases[] = {{0, 0}, {2, 2}, {9, 3}};
    for (const auto& c : cases) {
        const uint32_t s = stack();
        const std::vector<uint32_t> pages = fill(s, 4, c.index);
        EXPECT_EQ(current(s), pages[c.shown]) << "index " << c.index;
        EXPECT_EQ(kit::r32(s + 0x98), c.shown);
        EXPECT_EQ(kit::r32(s + 0xA0), 1u);
        EXPECT_EQ(kit::widget_children(s), std::vector<uint32_t>{pages[c.shown]});
        for (uint32_t i = 0; i < 4; i++) {
            const int expected = i < c.shown ? 2 * kLeft - kRight : i == c.shown ? kLeft : kRight;
            EXPECT_EQ(kit::rs16(pages[i] + game::mem::widget::x), expected) << "index " << c.index << ", page " << i;
            EXPECT_EQ(kit::rs16(pages[i] + game::mem::widget::y), 50);
        }
        destroy(s);
    }
}

// Next: the shown page slides left by its width and the next one in from the right edge; after
// 60 frames both stand exactly on their goals; the turn test answers 1 until the update that
// ends both effects, which also takes the leaving page out of the children. Prev slides back
// and never takes the index below 0; Next on the last page and Prev on the first do nothing.
TEST_F(PageStackTest, TurnsSlideSixtyFramesAndEndExactlyOnTheClip) {
    const uint32_t s = stack();
    const std::vector<uint32_t> pages = fill(s, 3, 0);
    kit::call(game::PageStackNext, s);
    EXPECT_EQ(current(s), pages[1]);
    EXPECT_EQ(kit::r32(s + 0x84), pages[0]);
    EXPECT_EQ(kit::r32(s + 0x98), 1u);
    EXPECT_EQ(kit::widget_children(s), (std::vector<uint32_t>{pages[0], pages[1]}));
    EXPECT_EQ(kit::rs16(pages[1] + game::mem::widget::x), kRight);
    EXPECT_EQ(effects(s), 2u);
    update(s, 30);
    const int16_t half = kit::rs16(pages[1] + game::mem::widget::x);
    EXPECT_GT(half, kLeft);
    EXPECT_LT(half, kRight);
    update(s, 30);
    // The eased value at the last step may miss the goal by the float rounding of the curve;
    // the effect's end writes the goal itself in the next update.
    EXPECT_NEAR(kit::rs16(pages[1] + game::mem::widget::x), kLeft, 1);
    EXPECT_NEAR(kit::rs16(pages[0] + game::mem::widget::x), kLeft - (kRight - kLeft), 1);
    EXPECT_EQ(turning(s), 1u) << "the effects end in the next update";
    update(s);
    EXPECT_EQ(kit::rs16(pages[1] + game::mem::widget::x), kLeft) << "the entering page exactly on the clip's left edge";
    EXPECT_EQ(kit::rs16(pages[0] + game::mem::widget::x), kLeft - (kRight - kLeft)) << "the leaving page exactly a width to the left";
    EXPECT_EQ(turning(s), 0u);
    EXPECT_EQ(effects(s), 0u);
    EXPECT_EQ(kit::widget_children(s), std::vector<uint32_t>{pages[1]});
    EXPECT_EQ(calls_of_slot(26).back(), pages[0]) << "the leaving page deactivated";
    // Prev: back to page 0, which enters from a width left of where page 1 stood.
    kit::call(game::PageStackPrev, s);
    EXPECT_EQ(current(s), pages[0]);
    EXPECT_EQ(kit::rs16(pages[0] + game::mem::widget::x), 2 * kLeft - kRight);
    update(s, 61);
    EXPECT_EQ(kit::rs16(pages[0] + game::mem::widget::x), kLeft);
    EXPECT_EQ(kit::rs16(pages[1] + game::mem::widget::x), kRight);
    EXPECT_EQ(kit::r32(s + 0x98), 0u);
    kit::call(game::PageStackPrev, s);
    EXPECT_EQ(current(s), pages[0]) << "no page before the first";
    EXPECT_EQ(turning(s), 0u);
    // The pages ticked every frame while current or leaving: their clips followed them.
    EXPECT_EQ(kit::rs16(pages[0] + game::mem::widget::clip_left), kLeft);
    EXPECT_EQ(kit::rs16(pages[1] + game::mem::widget::clip_left), kRight);
    destroy(s);
}

// The stack draws only while shown, through its children, inside the window narrowed to its
// clip rectangle.
TEST_F(PageStackTest, DrawsOnlyWhileShownInsideItsClip) {
    const uint32_t s = stack();
    const uint32_t a = page();
    kit::call(game::PageStackPush, s, a);
    rec().clear();
    EXPECT_EQ(kit::call(kfn::stack_render, s, kGfx, 0, 0, 320, 240).u32(), kGfx);
    EXPECT_TRUE(calls_of_slot(8).empty()) << "a stack not shown draws nothing";
    kit::call(game::PageStackShow, s);
    EXPECT_EQ(kit::call(kfn::stack_render, s, kGfx, 0, 50, 300, 240).u32(), kGfx + 8);
    const auto drawn = rec().calls_of("slot 8");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].args[2], uint32_t(kLeft));
    EXPECT_EQ(drawn[0].args[3], 50u);
    EXPECT_EQ(drawn[0].args[4], uint32_t(kRight));
    EXPECT_EQ(drawn[0].args[5], uint32_t(kBottom));
    destroy(s);
}

// Clearing in the middle of a turn stops both slides and destroys every page.
TEST_F(PageStackTest, ClearingMidTurnDestroysEveryPage) {
    const uint32_t s = stack();
    const std::vector<uint32_t> pages = fill(s, 4, 1);
    kit::call(game::PageStackNext, s);
    update(s, 20);
    kit::call(game::PageStackClear, s);
    EXPECT_EQ(current(s), 0u);
    EXPECT_EQ(kit::r32(s + 0x7C), 0u);
    EXPECT_EQ(kit::r32(s + 0x84), 0u);
    EXPECT_EQ(effects(s), 0u);
    EXPECT_EQ(kit::r32(s + 0xA0), 0u);
    EXPECT_TRUE(kit::widget_children(s).empty());
    EXPECT_EQ(kit::r32(s + 0x98), 2u) << "the remembered index stays";
    EXPECT_EQ(kit::call(kfn::stack_render, s, kGfx, 0, 0, 320, 240).u32(), kGfx);
    destroy(s);
}

// R pressed faster than a turn: each new turn first ends the running slides at their goals
// and lets the leaving page go, so only the new leaving page and the current one are
// children, the effect list holds the two new slides, and the last page ends on the clip.
TEST_F(PageStackTest, TurnsAskedDuringATurnOrphanNothing) {
    const uint32_t s = stack();
    const std::vector<uint32_t> pages = fill(s, 6, 0);
    for (uint32_t turn = 1; turn <= 5; turn++) {
        kit::call(game::PageStackNext, s);
        update(s, 3);
        EXPECT_EQ(effects(s), 2u) << "turn " << turn;
        EXPECT_EQ(kit::widget_children(s), (std::vector<uint32_t>{pages[turn - 1], pages[turn]})) << "turn " << turn;
        if (turn > 1) {
            EXPECT_LE(kit::rs16(pages[turn - 2] + game::mem::widget::x) + (kRight - kLeft), kLeft)
                << "turn " << turn << ": the interrupted leaving page ended its slide out of the window";
        }
    }
    update(s, 60);
    EXPECT_EQ(turning(s), 0u);
    EXPECT_EQ(kit::widget_children(s), std::vector<uint32_t>{pages[5]});
    EXPECT_EQ(kit::rs16(pages[5] + game::mem::widget::x), kLeft);
    EXPECT_EQ(kit::r32(s + 0x98), 5u);
    // Back again as fast.
    for (int i = 0; i < 5; i++) {
        kit::call(game::PageStackPrev, s);
        update(s, 2);
    }
    update(s, 61);
    EXPECT_EQ(current(s), pages[0]);
    EXPECT_EQ(kit::rs16(pages[0] + game::mem::widget::x), kLeft);
    EXPECT_EQ(kit::widget_children(s), std::vector<uint32_t>{pages[0]});
    destroy(s);
}

// A user that ends the leaving page itself while its slides still run: the next turn ends those
// slides first, so that only its own two run.
TEST_F(PageStackTest, ATurnAfterTheLeavingPageWasEndedByHandEndsTheOldSlides) {
    const uint32_t s = stack();
    const std::vector<uint32_t> pages = fill(s, 3, 0);
    kit::call(game::PageStackNext, s);
    update(s, 5);
    kit::call(game::PageStackFinishLeave, s);
    EXPECT_EQ(turning(s), 0u);
    EXPECT_EQ(effects(s), 2u) << "the slides still run";
    kit::call(game::PageStackNext, s);
    EXPECT_EQ(effects(s), 2u);
    EXPECT_EQ(kit::rs16(pages[0] + game::mem::widget::x), kLeft - (kRight - kLeft)) << "the first page's slide ended at its goal";
    update(s, 61);
    EXPECT_EQ(kit::rs16(pages[2] + game::mem::widget::x), kLeft);
    EXPECT_EQ(kit::widget_children(s), std::vector<uint32_t>{pages[2]});
    destroy(s);
}

}  // namespace
}  // namespace kittest
