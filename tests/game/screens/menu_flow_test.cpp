// The in-game menu end to end in screen kind 3 (a fight): the screen mode's frame step takes the
// controller's events from its ring and runs the real paged menu with the real system menu on
// page 0; the party page, the calendar, the model and the screen's backdrop are doubles. The
// menu opens on page 0, R slides to the party page, L back, A on the options entry (161) opens
// the options page, B goes back to the main list, B closes the menu; the mode byte and the
// screen kind are followed frame by frame, and the heap is whole again once the closed menu has
// been freed.
#include "paged_menu_fixture.h"

namespace kittest::menuflow {
namespace {

TEST_F(MenuFlowTest, OpenTurnChooseBackAndClose) {
    kit::w8(kMode, 3);
    kit::w8(kKind, 3);
    kit::w8(0x800D9455, 7);  // the world's state to return to
    const uint32_t before = heap_used();
    const uint32_t m = kit::call(game::PagedMenuInit, kit::call(game::operator_new, 132).u32(), window_list_, 0).u32();
    kit::w32(kMain, m);
    // In a fight the main list holds the options entry alone.
    const uint32_t main_list = kit::r32(kit::r32(kit::r32(data(m) + 0x0C) + game::mem::widget::class_data));
    ASSERT_EQ(kit::r16(kit::r32(main_list + game::mem::widget::class_data) + game::mem::list_data::count), 1);

    // Opening: the model's opening animation runs one frame a step until the menu is active.
    const int opening = frames_until([&] { return kit::r8(m + game::mem::widget::state) == 3; });
    EXPECT_EQ(opening, kAnimationLength + 1);  // the step tests the frame before it advances it
    EXPECT_EQ(shown(m), 0);

    // R: page 1 slides in over 32 frames. A second R in kind 3 goes no further.
    rings::queue(button::r);
    frame();
    EXPECT_EQ(rings::queued(), 0u);
    EXPECT_EQ(shown(m), 1);
    EXPECT_TRUE(sliding(m));
    EXPECT_EQ(frames_until([&] { return !sliding(m); }), 32);
    EXPECT_EQ(static_cast<int16_t>(kit::r16(kit::r32(data(m) + 0x10) + game::mem::widget::x)), 0);
    rings::queue(button::r);
    frame();
    EXPECT_EQ(shown(m), 1);

    // L: back to page 0.
    rings::queue(button::l);
    frame();
    EXPECT_EQ(shown(m), 0);
    frames_until([&] { return !sliding(m); });
    EXPECT_EQ(static_cast<int16_t>(kit::r16(kit::r32(data(m) + 0x0C) + game::mem::widget::x)), 0);

    // A on 161: the options page; B: the main list again, the menu still open.
    rings::queue(button::a);
    frame();
    EXPECT_EQ(system_page(m), 1);
    EXPECT_EQ(kit::r8(kKind), 3);
    rings::queue(button::b);
    frame();
    EXPECT_EQ(system_page(m), 0);
    EXPECT_EQ(kit::r8(kKind), 3);

    // B on the main list: the menu answers itself; the screen closes the menu (kind 12) and
    // then leaves to the world (kind 9, result 2).
    rings::queue(button::b);
    frame();
    EXPECT_EQ(kit::r8(kKind), 12);
    EXPECT_EQ(kit::r8(0x800DF030), 9);
    EXPECT_EQ(kit::r8(m + game::mem::widget::state), 5);
    const int closing = frames_until([&] { return kit::r8(kKind) != 12; });
    EXPECT_GT(closing, 0);
    EXPECT_EQ(kit::r8(kKind), 9);
    EXPECT_EQ(kit::r32(kMain), 0u);
    EXPECT_TRUE(windows().empty());
    frame();
    EXPECT_EQ(kit::r8(kMode), 2);
    EXPECT_EQ(kit::r8(0x800D9454), 7);
    EXPECT_EQ(rec().calls_of("FreeSavePicture").size(), 1u);

    // Mode and kind frame by frame: kind 3 in mode 3 throughout, kind 12 while the menu
    // closes, the kind-12 frame that finds it gone enters kind 9, whose frame answers 2.
    EXPECT_EQ(runs(), (std::vector<std::pair<int, int>>{{3, 3}, {12, 3}, {9, 3}, {9, 2}}));

    drain();
    EXPECT_EQ(rec().calls_of("ReleaseModel").size(), 1u);
    EXPECT_EQ(heap_used(), before);
}

}  // namespace
}  // namespace kittest::menuflow
