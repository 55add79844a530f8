// Window list: the window states through WidgetListUpdate, closing into the free queue,
// drawing up to a closed window, input to the top window and the list operations.
#include "game/widgets/widget_fixture.h"

#include "queues/queues.h"
#include "widgets/hooks.h"
#include "memory/memory.h"

namespace widgettest {
namespace {

// Builds small windows in game memory, runs the game's list functions on them and reads the
// outcome back. SetUp makes a free queue and an empty list, window() makes a widget in a chosen
// state and append() links it in. update() then drives the states: an opening window goes from 1
// through 2 to 3, and a closing one goes from 5 to 6, leaves the list and waits in the queue.
// Slots 5, 8 and 10 of the windows' class record their calls, so a test can tell which windows
// were updated, drawn or given input.
class WindowListTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // 0x800 bytes of 8-byte entries give room for 256 objects, and their halfword count
        // follows at 0x800. The game finds the queue through the word set below, so that must be
        // in place before a window closes.
        queue_ = kit::alloc(0x808, 8);
        kit::w32(game::mem::widgets_free_queue, queue_);
        // Two words, the first window and the last one. Reading both with one r64 shows at once
        // that the list is empty at either end.
        list_ = kit::alloc(8, 8);
        kit::call(game::WidgetListInit, list_, 0x80500000u);
        // Each slot returns its second argument plus 8, so a test can see that the list function
        // hands a slot's result back to its caller.
        table_ = recording_class({5, 8, 10}, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 8; });
    }
    uint32_t window(uint8_t state) {
        const uint32_t a = widget_of(table_);
        kit::w8(a + game::mem::widget::state, state);
        return a;
    }
    void append(std::initializer_list<uint32_t> windows) {
        for (uint32_t a : windows) EXPECT_EQ(kit::call(game::WidgetListAppend, list_, a).u32(), 1u);
    }
    uint32_t update(uint32_t passes) { return kit::call(game::WidgetListUpdate, list_, passes).u32(); }
    // Follows the forward links alone, so a wrong previous link goes unseen here and has to be
    // checked separately.
    std::vector<uint32_t> windows() const {
        std::vector<uint32_t> out;
        for (uint32_t a = kit::r32(list_); a != 0; a = kit::r32(a + game::mem::widget::next)) out.push_back(a);
        return out;
    }
    // Objects waiting in the free queue with their kinds.
    std::vector<std::pair<uint32_t, uint16_t>> queued() const {
        std::vector<std::pair<uint32_t, uint16_t>> out;
        // An entry is the object's address at +0 and its kind as a halfword at +4. Entries past
        // the count are ignored, so writing 0 to the count is enough to forget older ones.
        for (uint32_t i = 0; i < kit::r16(queue_ + 0x800); i++)
            out.emplace_back(kit::r32(queue_ + 8 * i), kit::r16(queue_ + 8 * i + 4));
        return out;
    }
    std::vector<uint32_t> callers_of(const std::string& name) {
        std::vector<uint32_t> out;
        for (const auto& c : rec().calls_of(name)) out.push_back(c.args[0]);
        return out;
    }
    // A callback at `address` that sets its widget's state to `state` on call number `on`.
    void state_callback(uint32_t address, const std::string& name, uint8_t state, int on) {
        // The counter is shared with the lambda because the lambda runs after this function has
        // returned. The state is written on exactly one call: with on = 2 the first call leaves
        // the widget waiting and the second moves it on.
        auto calls = std::make_shared<int>(0);
        rec().at(address, name, 1, [calls, state, on](uint8_t*, recomp_context* ctx) {
            if (++*calls == on) kit::w8(kit::arg_u32(ctx, 0) + game::mem::widget::state, state);
            return 0u;
        });
    }
    // A listed window in `state` whose one child, in the same state, has `callback` in the
    // callback word at `field`. Gives {window, child}.
    std::pair<uint32_t, uint32_t> window_with_child(uint8_t state, uint32_t field, uint32_t callback) {
        const uint32_t a = window(state), child = window(state);
        kit::w32(child + field, callback);
        add(a, child);
        append({a});
        return {a, child};
    }
    uint32_t queue_ = 0, list_ = 0, table_ = 0;
};

TEST_F(WindowListTest, InitKeepsTheFontForTheTextWidgets) {
    EXPECT_EQ(kit::r32(game::mem::widget_font), 0x80500000u);
    EXPECT_EQ(kit::r32(game::mem::list_font_copy), 0x80500000u);
    EXPECT_EQ(kit::r64(list_), 0u);
    // An empty list has no window whose state could be reported, so the code is 0.
    EXPECT_EQ(update(1), 0u);
}

TEST_F(WindowListTest, AWindowWithoutCallbacksOpensAndRunsItsUpdateInOneCall) {
    const uint32_t a = window(1);
    const uint32_t child = window(1);
    add(a, child);
    append({a});
    // No passes means no step: the code is 0 and the window stays in state 1.
    EXPECT_EQ(update(0), 0u);
    EXPECT_EQ(kit::r8(a + game::mem::widget::state), 1);
    // With no callback to wait for, one pass takes window and child from 1 through 2 to 3 and runs
    // the update too, so the code is already 3.
    EXPECT_EQ(update(1), 3u);
    EXPECT_EQ(kit::r8(a + game::mem::widget::state), 3);
    EXPECT_EQ(kit::r8(child + game::mem::widget::state), 3);
    // The child has the same recording class, yet the list calls slot 5 on the window alone.
    EXPECT_EQ(callers_of("slot 5"), std::vector<uint32_t>{a});
}

TEST_F(WindowListTest, AnOpenCallbackHoldsTheWindowUntilItSetsState2) {
    state_callback(0x80F80000u, "open", 2, 2);
    const uint32_t a = window(1);
    kit::w32(a + game::mem::widget::open_callback, 0x80F80000u);
    append({a});
    EXPECT_EQ(update(1), 1u);
    EXPECT_EQ(kit::r8(a + game::mem::widget::state), 1);
    EXPECT_EQ(update(1), 3u);
    EXPECT_EQ(rec().calls_of("open").size(), 2u);

    // With two passes the same window opens within one call.
    state_callback(0x80F80100u, "open2", 2, 2);
    const uint32_t b = window(1);
    kit::w32(b + game::mem::widget::open_callback, 0x80F80100u);
    // The first window is still active, so it is taken out to make sure the next code comes from
    // b.
    EXPECT_EQ(kit::call(game::WidgetListPopLast, list_).u32(), a);
    append({b});
    // The first pass makes the callback's first call and leaves b in state 1. The second pass
    // makes the call that sets state 2 and goes straight on to 3.
    EXPECT_EQ(update(2), 3u);
    EXPECT_EQ(kit::r8(b + game::mem::widget::state), 3);
}

TEST_F(WindowListTest, AChildStillOpeningKeepsTheWindowInState2) {
    // Three updates never reach call 1000, so the child stays in state 1 throughout.
    state_callback(0x80F80000u, "child open", 2, 1000);
    const auto [a, child] = window_with_child(1, game::mem::widget::open_callback, 0x80F80000u);
    // The code is the state the window had before the step.
    for (uint32_t code : {1u, 2u, 2u}) EXPECT_EQ(update(1), code);
    EXPECT_EQ(kit::r8(a + game::mem::widget::state), 2);
    EXPECT_EQ(rec().calls_of("child open").size(), 3u);
    EXPECT_TRUE(rec().calls_of("slot 5").empty());
}

TEST_F(WindowListTest, ALoneClosingWindowIsRemovedAndQueuedInTheSameCall) {
    const uint32_t a = window(5);
    append({a});
    // The first pass finishes the close and empties the list. The two passes left over must
    // neither turn the code into 0 nor queue the window again.
    EXPECT_EQ(update(3), 6u);
    EXPECT_EQ(kit::r8(a + game::mem::widget::state), 6);
    EXPECT_EQ(kit::r64(list_), 0u);
    EXPECT_EQ(queued(), (std::vector<std::pair<uint32_t, uint16_t>>{{a, 6}}));
    EXPECT_EQ(kit::r16(queue_ + 6), 0);
}

TEST_F(WindowListTest, ClosingBeforeAnActiveWindowReportsTheActiveOne) {
    const uint32_t a = window(5), b = window(3);
    append({a, b});
    // Removing a does not end the pass: the walk goes on to b, whose 3 is reported in place of a's
    // 6.
    EXPECT_EQ(update(1), 3u);
    EXPECT_EQ(windows(), std::vector<uint32_t>{b});
    EXPECT_EQ(kit::r32(b + game::mem::widget::previous), 0u);
    EXPECT_EQ(queued(), (std::vector<std::pair<uint32_t, uint16_t>>{{a, 6}}));
    EXPECT_EQ(callers_of("slot 5"), std::vector<uint32_t>{b});
}

TEST_F(WindowListTest, ACloseCallbackAndAClosingChildKeepTheWindowListed) {
    state_callback(0x80F80000u, "close", 6, 2);
    const auto [a, child] = window_with_child(3, game::mem::widget::close_callback, 0x80F80000u);
    // Closing reaches down to the children: the child goes from 3 to 5 in this call, before any
    // update.
    EXPECT_EQ(kit::call(game::WidgetListClose, list_, a).u32(), 1u);
    EXPECT_EQ(kit::r8(child + game::mem::widget::state), 5);
    // The child's callback has run once without setting 6, so the window has to wait. Its second
    // call sets 6 and lets the window go in the next update.
    EXPECT_EQ(update(1), 5u);
    EXPECT_EQ(windows(), std::vector<uint32_t>{a});
    EXPECT_EQ(update(1), 6u);
    EXPECT_TRUE(windows().empty());
    EXPECT_EQ(kit::call(game::WidgetListClose, list_, a).u32(), 0u);
}

TEST_F(WindowListTest, RenderStopsAtTheFirstClosedWindowAndLetsTheHookDrawFirst) {
    const uint32_t a = window(3), b = window(6), c = window(3);
    append({a, b, c});
    // Static because the hook captures nothing and still has to reach it, and cleared because it
    // would keep its entries if the test ran again.
    static std::vector<uint32_t> seen;
    seen.clear();
    game::hooks::set(game::hooks::widgets::morva_field_popups, [](uint8_t*, recomp_context* ctx) {
        seen.push_back(static_cast<uint32_t>(ctx->gpr[reg::s0]));
        // Stands for drawing done by the hook. The window's own render must start from the moved
        // pointer, which gives 0x80400000 + 0x100 + 8 = 0x80400108 as the result.
        recomp::set_gpr32(ctx, reg::a1, static_cast<uint32_t>(ctx->gpr[reg::a1]) + 0x100);
    });
    EXPECT_EQ(kit::call(game::WidgetListRender, list_, 0x80400000u, 0, 0, 320, 240).u32(), 0x80400108u);
    // The hook is not run for the closed b, and c is not reached although it is active.
    EXPECT_EQ(seen, std::vector<uint32_t>{a});
    const auto renders = rec().calls_of("slot 8");
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].args, (std::vector<uint32_t>{a, 0x80400100u, 0, 0, 320, 240}));
    EXPECT_EQ(kit::last_context().gpr[reg::s0], 0u) << "s0 is given back";
}

TEST_F(WindowListTest, InputGoesToTheLastWindowOnlyWhileItIsActive) {
    const uint32_t a = window(3), b = window(1);
    append({a, b});
    // The active a does not get the input in place of b, which is still opening.
    EXPECT_EQ(kit::call(game::WidgetListSendInput, list_, 0x80600000u).u32(), 0u);
    EXPECT_TRUE(rec().calls().empty());
    kit::w8(b + game::mem::widget::state, 3);
    EXPECT_EQ(kit::call(game::WidgetListSendInput, list_, 0x80600000u).u32(), 0x80600008u);
    EXPECT_EQ(callers_of("slot 10"), std::vector<uint32_t>{b});
}

TEST_F(WindowListTest, AppendingAListedWindowStopsTheGame) {
    const uint32_t a = window(1), b = window(1), c = window(1);
    append({a, b, c});
    // A null window gives the usual 1 and leaves the list as it was.
    EXPECT_EQ(kit::call(game::WidgetListAppend, list_, 0).u32(), 1u);
    EXPECT_EQ(windows(), (std::vector<uint32_t>{a, b, c}));
    // The last window has no next link and the first has no previous one, so a check of just one
    // link would miss one of them.
    for (uint32_t again : {c, a})
        EXPECT_EQ(kit::crashed([&] { kit::call(game::WidgetListAppend, list_, again); }), 0x800AD320u);
}

TEST_F(WindowListTest, PopRemoveAndGetLastKeepTheLinksConsistent) {
    const uint32_t a = window(1), b = window(1), c = window(1);
    append({a, b, c});
    EXPECT_EQ(kit::call(game::WidgetListGetLast, list_).u32(), c);
    EXPECT_EQ(kit::call(game::WidgetListRemove, list_, b).u32(), 1u);
    EXPECT_EQ(kit::r32(a + game::mem::widget::next), c);
    EXPECT_EQ(kit::r32(c + game::mem::widget::previous), a);
    EXPECT_EQ(kit::call(game::WidgetListRemove, list_, b).u32(), 0u);
    EXPECT_EQ(kit::call(game::WidgetListRemove, list_, a).u32(), 1u);
    EXPECT_EQ(kit::r32(list_), c);
    EXPECT_EQ(kit::r32(c + game::mem::widget::previous), 0u);
    EXPECT_EQ(kit::call(game::WidgetListPopLast, list_).u32(), c);
    EXPECT_EQ(kit::r64(list_), 0u);
    EXPECT_EQ(kit::call(game::WidgetListPopLast, list_).u32(), 0u);
}

// Every window goes to the free queue and the list is left empty at both ends, so nothing
// reaches a window the queue will free.
TEST_F(WindowListTest, DestroyQueuesEveryWindowAndEmptiesBothEnds) {
    // Bit 0 of the flags also frees the list's own memory. With 2 it is clear, so the list can
    // still be read and the test has to delete it.
    for (uint32_t flags : {2u, 1u}) {
        const uint32_t list = kit::call(game::operator_new, 8).u32();
        kit::call(game::WidgetListInit, list, 0);
        const uint32_t a = window(3), b = window(6);
        for (uint32_t x : {a, b}) kit::call(game::WidgetListAppend, list, x);
        // The queue is shared by both rounds, so without this the second would also see the first
        // one's entries.
        kit::w16(queue_ + 0x800, 0);
        kit::call(game::WidgetListDestroy, list, flags);
        // Both go in with kind 6, whether the window was active or already closed.
        EXPECT_EQ(queued(), (std::vector<std::pair<uint32_t, uint16_t>>{{a, 6}, {b, 6}}));
        EXPECT_EQ(kit::r32(b + game::mem::widget::previous), 0u);
        if (flags & 1) {
            EXPECT_EQ(leaked(), 0u);
            continue;
        }
        EXPECT_EQ(kit::r64(list), 0u);
        EXPECT_EQ(kit::call(game::WidgetListPopLast, list).u32(), 0u) << "no queued window comes back";
        kit::call(game::operator_delete, list);
    }
}

}  // namespace
}  // namespace widgettest
