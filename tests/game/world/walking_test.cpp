// The walking mode: the frame's ticks from the controller events, Start and A on the map,
// requests dropped while one waits or during the entry frame, every field action's leave,
// result and next action, the camp check, mode 9's fade and screen, the heap check and the
// save hook before everything.
#include "memory/prelude.h"
#include "walking_fixture.h"
#include "world/hooks.h"
#include "memory/memory.h"

namespace walktest {
namespace {

constexpr uint32_t kSaveCheckProbe = 0x80F00010;  // what the planted save hook calls

// A test drives one frame through step() and then reads the returned mode, the recorder and
// console memory. The work round the mode is done by doubles that mostly just answer a fixed
// value, so an expectation about order or arguments concerns the walking mode's own decisions. A
// test that needs another answer plants a new double at the same address.
class WalkingTest : public WalkTest {
protected:
    void SetUp() override {
        WalkTest::SetUp();
        // The first word of the field state points at the party's actor. The input tests expect
        // ControlActor to receive exactly this address.
        kit::w32(game::mem::field_state, leader_);
        // Answers the cursor it was given plus 0x40, so a test can tell whether the step wrote the
        // advanced cursor back to the cursor word.
        rec().at(0x80020DAC, "FieldStep", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 0x40; });
        stub(0x80020F40, "EnterMap", 0);
        stub(0x800211A4, "LeaveMap", 1);
        // Answers 1, and with that answer the screen actions finish in the same frame that
        // captures the picture.
        stub(0x800208B4, "CaptureFieldPicture", 0, 1);
        // Zero lets the walk go on; the heap test plants 1 here to force a reload.
        stub(0x80009C20, "CheckMapHeap", 0, 0);
        stub(0x8000AE84, "FlushMapMemory", 0);
        stub(0x800CBF24, "ProcessAssetLoadQueue", 2);
        stub(0x8001A4F0, "ApplySavedWeather", 0);
        stub(0x8001DEA8, "SetUpSky", 3);
        stub(0x80014FEC, "ControlActor", 2);
        stub(0x800AD2D4, "WidgetListSendInput", 2, 0);
        stub(0x80004654, "SelectInteractionTarget", 0);
        stub(0x80078D14, "TryCamp", 1, 0);
        stub(0x80004B0C, "RelocateParty", 0);
        stub(0x8004FF80, "StartMapEvent", 6);
        stub(game::fn::SuspendWorld, "SnapshotOut", 0);
        stub(game::fn::ResumeWorld, "SnapshotIn", 0);
        // The two speeds differ on purpose: 0.125 in fade_speed shows that a request started the
        // fade, 0.25 that the return to quiet walking did.
        kit::wf32(game::mem::field_request_speed, 0.125f);
        kit::wf32(game::mem::field_quiet_speed, 0.25f);
    }
    // Passes the address of the cursor word, not the cursor itself, since the step reads the
    // cursor there and stores the advanced one. The result is the mode the step answers with, 1
    // for walking on.
    uint32_t step() { return kit::call(game::WalkingModeStep, cursor_word_).u32(); }
};

TEST_F(WalkingTest, TicksCountTheFrameEventsFromOneToSix) {
    struct Case {
        uint32_t events;
        float ticks;
    };
    // The tick count is the event count held between 1 and 6: no events still give 1 tick, so the
    // world moves on, and 10 events give 6.
    for (const Case c : {Case{0, 1.0f}, Case{1, 1.0f}, Case{4, 4.0f}, Case{6, 6.0f}, Case{10, 6.0f}}) {
        SCOPED_TRACE(c.events);
        rec().clear();
        queue_events(c.events);
        EXPECT_EQ(step(), 1u);
        EXPECT_EQ(kit::rf32(game::mem::ticks), c.ticks);
        // The stored event count is not limited: with 10 events it holds 10 while the ticks stop
        // at 6, and the whole queue is still emptied.
        EXPECT_EQ(kit::r16(game::mem::field_event_count), c.events);
        EXPECT_EQ(queued_events(), 0u);
        EXPECT_EQ(args_of("FieldStep"), (std::vector<uint32_t>{kCursor, static_cast<uint32_t>(c.ticks)}));
        EXPECT_EQ(count_of("ControlActor"), c.events);  // each event reached the party in mode 1
        EXPECT_EQ(kit::r32(cursor_word_), kCursor + 0x40);
        // The step left kCursor + 0x40 in the word. Without this reset the next case would hand
        // FieldStep the moved cursor and its argument check would fail.
        kit::w32(cursor_word_, kCursor);
    }
}

TEST_F(WalkingTest, QuietWalkingDiscardsTheEvents) {
    kit::w16(game::mem::fade_state, wd::fade_in);  // mode 9 keeps walking while its fade runs
    kit::w8(game::mem::game_mode, wd::mode_quiet_walk);
    queue_events(3);
    EXPECT_EQ(step(), wd::mode_quiet_walk);
    // The three events still set the ticks to 3, but none of them reaches the party's actor.
    EXPECT_EQ(count_of("ControlActor"), 0u);
    EXPECT_EQ(kit::rf32(game::mem::ticks), 3.0f);
}

TEST_F(WalkingTest, StartOnTheFirstFramesOnlyStopsTheParty) {
    struct Case {
        uint32_t frames, busy, buttons;
        uint8_t action;
        bool examined;
    };
    // Start opens the menu from frame count 2 on. Start comes before A: with both pressed the menu
    // opens and no target is examined, while a busy field passes over Start and lets A examine.
    const Case cases[] = {
        {0, 0, game::mem::button::start, fd::act_walk, false}, {1, 0, game::mem::button::start, fd::act_walk, false},
        {2, 0, game::mem::button::start, fd::act_menu, false}, {2, 0, game::mem::button::a, fd::act_walk, true},
        {2, 0, game::mem::button::start | game::mem::button::a, fd::act_menu, false},
        {2, 1, game::mem::button::start | game::mem::button::a, fd::act_walk, true},  // busy: Start is not taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames * 100 + c.buttons);
        rec().clear();
        kit::w8(game::mem::field_action, fd::act_walk);
        kit::w32(game::mem::field_frames, c.frames);
        kit::w32(game::mem::field_state + game::mem::field_record::busy_first, c.busy);
        // Starts the actor in the walk animation, so that a change to idle can only come from the
        // input call.
        kit::w16(leader_ + game::mem::actor::anim, cm::st_walk);
        const uint32_t event = kit::alloc(game::mem::input_event::size);
        kit::w32(event + game::mem::input_event::pressed, c.buttons);
        // Called directly with one hand-made event, so neither the queue nor the window handling
        // of FieldHandleInput takes part.
        kit::call(game::FieldWalkInput, event);
        EXPECT_EQ(args_of("ControlActor"), (std::vector<uint32_t>{leader_, event}));
        EXPECT_EQ(kit::r8(game::mem::field_action), c.action);
        // Start puts the party in idle even at frame counts 0 and 1, where the menu stays shut;
        // only the busy word prevents it.
        const bool stopped = (c.buttons & game::mem::button::start) != 0 && c.busy == 0;
        EXPECT_EQ(kit::rs16(leader_ + game::mem::actor::anim), stopped ? cm::st_idle : cm::st_walk);
        EXPECT_EQ(count_of("SelectInteractionTarget"), c.examined ? 1u : 0u);
    }
}

TEST_F(WalkingTest, ASecondRequestAndOneMadeInTheEntryFrameAreDropped) {
    kit::call(game::RequestFieldAction, 8);
    kit::call(game::RequestFieldAction, 5);
    // The first request stays: 5 came while 8 was waiting and left no trace.
    EXPECT_EQ(kit::r16(game::mem::field_request), 8);
    EXPECT_EQ(kit::r16(game::mem::fade_state), wd::fade_out);
    EXPECT_EQ(kit::rf32(game::mem::fade_speed), 0.125f);
    EXPECT_EQ(kit::call(game::IsFieldActionPending).u32(), 1u);

    // The entry (and whatever asks during it) drops the request.
    kit::w16(game::mem::fade_state, wd::fade_none);
    kit::w16(game::mem::field_request, fd::no_request);
    // Asks for action 11 from inside the entry and then ends the fade that the request began. A
    // request that survived the entry would now be ready to be taken, so finding none proves it
    // was dropped and not merely held back by the fade.
    rec().at(0x80020F40, "EnterMap", 0, [](uint8_t*, recomp_context*) {
        kit::call(game::RequestFieldAction, 11);
        kit::w16(game::mem::fade_state, wd::fade_none);
        return 0u;
    });
    kit::w8(game::mem::field_entry_pending, 1);
    step();
    EXPECT_EQ(kit::r16(game::mem::field_request), fd::no_request);
    EXPECT_EQ(kit::r8(game::mem::field_action), fd::act_walk);
    EXPECT_EQ(kit::r8(game::mem::field_entry_pending), 0);
    EXPECT_EQ(kit::call(game::IsFieldActionPending).u32(), 0u);

    // A request taken over once its fade has ended becomes the next frame's action.
    kit::call(game::RequestFieldAction, 0x0105);
    // The fade is ended by hand, because a request is not taken over while its fade still runs.
    kit::w16(game::mem::fade_state, wd::fade_none);
    step();
    // Only the low byte of the request arrives as the action: 0x0105 gives 5.
    EXPECT_EQ(kit::r8(game::mem::field_action), 5);
    EXPECT_EQ(kit::r16(game::mem::field_request), fd::no_request);
}

TEST_F(WalkingTest, EveryFieldActionLeavesOrSetsItsResult) {
    struct Case {
        uint8_t action;
        bool leave;
        uint32_t result;
        uint8_t next;
    };
    // The columns are the action, whether the map is left, the mode answered and the action
    // afterwards. Action 9 leaves the map, answers 10 and stays 9; action 14 stays on the map,
    // answers 1 and turns into 3. A number with no handling of its own, such as 200, answers 1 and
    // is left as it is.
    const Case cases[] = {
        {0, true, 0, 0},    {1, false, 1, 1},   {2, true, 2, 2},    {3, false, 1, 3},   {4, true, 1, 4},
        {5, false, 5, 5},   {6, false, 6, 6},   {7, false, 7, 7},   {8, false, 8, 8},   {9, true, 10, 9},
        {10, true, 11, 10}, {11, true, 12, 11}, {12, false, 13, 12}, {13, true, 13, 13}, {14, false, 1, 3},
        {15, true, 1, 15},  {16, true, 17, 16}, {17, false, 1, 3},  {18, false, 1, 18}, {19, false, 1, 7},
        {20, false, 1, 20}, {21, false, 1, 21}, {22, false, 1, 23}, {23, true, 14, 23}, {24, false, 1, 24},
        {25, false, 19, 25}, {26, false, 1, 26}, {200, false, 1, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        rec().clear();
        kit::w8(game::mem::field_action, c.action);
        // A leaving case sets this flag, so it is cleared here; otherwise the next case would
        // begin with a map entry.
        kit::w8(game::mem::field_entry_pending, 0);
        kit::w8(game::mem::field_reload_request, 0);
        // These two start at the opposite of what action 15 writes, so its checks below cannot
        // pass on leftover values.
        kit::w16(game::mem::field_state + game::mem::field_record::entered, 0);
        kit::w16(game::mem::field_state + game::mem::field_record::from_black, 1);
        EXPECT_EQ(step(), c.result);
        EXPECT_EQ(kit::r8(game::mem::field_action), c.next);
        EXPECT_EQ(count_of("LeaveMap"), c.leave ? 1u : 0u);
        // Leaving arms the entry, so the next step enters a map before it walks.
        EXPECT_EQ(kit::r8(game::mem::field_entry_pending), c.leave ? 1 : 0);
        EXPECT_EQ(kit::r8(game::mem::field_leave_request), 0);
        if (c.leave) {
            // The load queue has to be served before the map is let go, hence the check on order
            // and not only on counts.
            EXPECT_EQ(names_in({"ProcessAssetLoadQueue", "LeaveMap"}),
                      (std::vector<std::string>{"ProcessAssetLoadQueue", "LeaveMap"}));
            EXPECT_EQ(args_of("LeaveMap").at(0), 0u);
        }
        // Among these actions only 3, 19 and 22 still step the field; 19 and 22 then move on to 7
        // and 23.
        const bool steps = c.action == 3 || c.action == 19 || c.action == 22;
        EXPECT_EQ(count_of("FieldStep"), steps ? 1u : 0u);
        // Actions 5 to 8 capture the field's picture and answer their own number as the mode.
        const bool screen = c.action >= 5 && c.action <= 8;
        EXPECT_EQ(count_of("CaptureFieldPicture"), screen ? 1u : 0u);
        if (screen) {
            EXPECT_EQ(kit::r32(game::mem::field_frames), 1u);  // cleared, then this frame counted
        }
        EXPECT_EQ(count_of("StartMapEvent"), c.action == 18 ? 1u : 0u);
        if (c.action == 18) {
            EXPECT_EQ(args_of("StartMapEvent"), (std::vector<uint32_t>{1355, 0, 0, 0, 0, 0x7FFF}));
        }
        if (c.action == 15) {
            EXPECT_EQ(kit::r8(game::mem::field_reload_request), 1);
            EXPECT_EQ(kit::r16(game::mem::field_state + game::mem::field_record::entered), 1);
            EXPECT_EQ(kit::r16(game::mem::field_state + game::mem::field_record::from_black), 0);
        }
    }
}

TEST_F(WalkingTest, TheCampCheckAnsweringNoRelocatesAndWalksOn) {
    // The camp check is expected to receive the address held in this word, so a fresh record gives
    // the argument a recognisable value.
    kit::w32(game::mem::party_record, kit::alloc(game::mem::party::size));
    kit::w8(game::mem::field_action, fd::act_relocate);
    step();
    EXPECT_EQ(args_of("TryCamp").at(0), kit::r32(game::mem::party_record));
    EXPECT_EQ(count_of("RelocateParty"), 1u);
    EXPECT_EQ(kit::r8(game::mem::field_action), fd::act_walk);
}

TEST_F(WalkingTest, ScreensWaitForTheLoaderAndFlushOncePerRequest) {
    kit::w8(game::mem::field_action, 6);
    kit::w16(game::mem::cinematic_hold, 2);
    kit::w16(game::mem::sky_state, 4);
    // While the hold is not zero the step answers 1 and captures nothing. The flush belongs to the
    // first waiting frame and is not repeated in the second.
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(count_of("FlushMapMemory"), 1u);
    EXPECT_EQ(count_of("CaptureFieldPicture"), 0u);
    kit::w16(game::mem::cinematic_hold, 0);
    // With the hold gone the screen opens at once, without another flush, and the sky kind 4 is
    // copied aside for the way back.
    EXPECT_EQ(step(), 6u);
    EXPECT_EQ(count_of("FlushMapMemory"), 1u);
    EXPECT_EQ(kit::r16(game::mem::field_sky_kind_copy), 4);
    EXPECT_EQ(kit::r32(game::mem::field_screen_prepared), 0u);
}

TEST_F(WalkingTest, QuietModeOpensTheMenuOnceNoFadeRunsAndFadesInAfter) {
    kit::w8(game::mem::game_mode, wd::mode_quiet_walk);
    EXPECT_EQ(step(), 8u);  // the action turned to 8 and its screen opened in the same frame
    EXPECT_EQ(kit::r8(game::mem::field_action), fd::act_menu);
    // This flag carries over to the next quiet step and tells it to bring the field back with a
    // fade.
    EXPECT_EQ(kit::r32(game::mem::field_quiet_fade), 1u);
    EXPECT_EQ(count_of("CaptureFieldPicture"), 1u);

    // A full fade level and a saved sky kind of 3 are planted so that the reset to 0 and the
    // rebuilt sky can be seen.
    kit::wf32(game::mem::fade_level, 1.0f);
    kit::w16(game::mem::field_sky_kind_copy, 3);
    kit::w16(game::mem::hud_area_kind, 2);
    // The way back starts a fade-in from level 0 at the quiet speed. That running fade also keeps
    // this step from opening the menu again.
    EXPECT_EQ(step(), wd::mode_quiet_walk);
    EXPECT_EQ(kit::rf32(game::mem::fade_level), 0.0f);
    EXPECT_EQ(kit::r16(game::mem::fade_state), wd::fade_in);
    EXPECT_EQ(kit::rf32(game::mem::fade_speed), 0.25f);
    EXPECT_EQ(kit::r32(game::mem::field_quiet_fade), 0u);
    // The sky is rebuilt from the saved kind 3 and the area kind 2 planted above.
    EXPECT_EQ(args_of("SetUpSky"), (std::vector<uint32_t>{3, 2, 0}));
    EXPECT_EQ(kit::r8(game::mem::field_action), fd::act_walk);
}

TEST_F(WalkingTest, AHeapCheckAnsweringOneReloadsTheWorldUnlessARequestWaits) {
    stub(0x80009C20, "CheckMapHeap", 0, 1);
    kit::w16(game::mem::field_request, 4);
    // The running fade-out keeps request 4 waiting through this step; while it waits the heap
    // check is not even called.
    kit::w16(game::mem::fade_state, wd::fade_out);
    step();
    EXPECT_EQ(count_of("CheckMapHeap"), 0u);
    EXPECT_EQ(kit::r8(game::mem::field_action), fd::act_walk);

    kit::w16(game::mem::field_request, fd::no_request);
    kit::w16(game::mem::fade_state, wd::fade_none);
    rec().clear();
    step();
    // The reload takes effect in the frame of the check: the map is left, the reload is noted and
    // the field is not stepped.
    EXPECT_EQ(kit::r8(game::mem::field_action), fd::act_reload);
    EXPECT_EQ(count_of("LeaveMap"), 1u);
    EXPECT_EQ(kit::r8(game::mem::field_reload_request), 1);
    EXPECT_EQ(count_of("FieldStep"), 0u);

    // The next frame enters again through the reload pair (the entry walks on).
    stub(0x80009C20, "CheckMapHeap", 0, 0);
    // Sets the action back to walking as the entry must; if it stayed act_reload, the step would
    // leave the map again.
    rec().at(0x80020F40, "EnterMap", 0, [](uint8_t*, recomp_context*) {
        kit::w8(game::mem::field_action, fd::act_walk);
        return 0u;
    });
    rec().clear();
    step();
    // The world is saved and restored before the map is entered, and the saved weather is applied
    // only after that.
    EXPECT_EQ(names_in({"SnapshotOut", "SnapshotIn", "EnterMap", "ApplySavedWeather"}),
              (std::vector<std::string>{"SnapshotOut", "SnapshotIn", "EnterMap", "ApplySavedWeather"}));
    EXPECT_EQ(kit::r8(game::mem::field_reload_request), 0);
}

TEST_F(WalkingTest, TheEntryReleasesTheFieldPicture) {
    // The picture is two blocks, the item and its pixels, so its release takes two calls.
    const uint32_t picture = kit::alloc(game::mem::image_item::size), pixels = kit::alloc(16);
    kit::w32(picture + game::mem::image_item::texels, pixels);
    kit::w32(game::mem::field_picture, picture);
    kit::w8(game::mem::field_entry_pending, 1);
    kit::w32(game::mem::field_frames, 40);
    // The second argument is the address of the pointer to free, and the double clears that
    // pointer.
    rec().at(0x800CC120, "QueueFree", 4, [](uint8_t*, recomp_context* ctx) {
        kit::w32(kit::arg_u32(ctx, 1), 0);
        return 0u;
    });
    step();
    ASSERT_EQ(count_of("QueueFree"), 2u);
    // The pixels go first because their pointer lies inside the picture item; with the item gone
    // it could no longer be reached.
    EXPECT_EQ(args_of("QueueFree", 0), (std::vector<uint32_t>{game::mem::far_cells_free_queue, picture + game::mem::image_item::texels, 7, 0}));
    EXPECT_EQ(args_of("QueueFree", 1), (std::vector<uint32_t>{game::mem::far_cells_free_queue, game::mem::field_picture, 7, 0}));
    // The entry cleared the count of 40 and this frame was then counted.
    EXPECT_EQ(kit::r32(game::mem::field_frames), 1u);
}

TEST_F(WalkingTest, TheSaveHookRunsBeforeAnythingElse) {
    stub(kSaveCheckProbe, "SaveCheck", 0);
    // The hook calls a recorded address, which places it in the same ordered list as the other
    // doubles.
    game::hooks::set(game::hooks::world::morva_save_check, [](uint8_t* rdram, recomp_context* ctx) { game::abi::call_at(rdram, ctx, kSaveCheckProbe, {}); });
    // A waiting entry gives the step early work to do, so coming first in the list means
    // something.
    kit::w8(game::mem::field_entry_pending, 1);
    step();
    const auto all = rec_->names();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), "SaveCheck");
    EXPECT_EQ(names_in({"SaveCheck", "EnterMap", "FieldStep"}),
              (std::vector<std::string>{"SaveCheck", "EnterMap", "FieldStep"}));
}

TEST_F(WalkingTest, TheWaitStepEndsAfterOneStep) {
    kit::w8(game::mem::field_action, fd::act_wait);
    queue_events(2);
    step();
    EXPECT_EQ(kit::r8(game::mem::field_action), fd::act_after_wait);
    EXPECT_EQ(kit::r16(game::mem::field_wait_counter), 0);
    // Both queued events count as ticks during the wait step.
    EXPECT_EQ(args_of("FieldStep"), (std::vector<uint32_t>{kCursor, 2}));
    EXPECT_EQ(kit::r32(cursor_word_), kCursor + 0x40);
}

TEST_F(WalkingTest, BusyInputGoesToTheWindowsAndNotToTheParty) {
    struct Case {
        uint32_t answer, handler, shown;
        const char* expected;  // who took the answer, "" for no one
        bool stopped;
    };
    constexpr uint32_t kHandler = 0x80F00020;
    // An answer of 7 goes to the close handler if there is one, even with the message box shown,
    // else to a shown message box, else to no one. The party is stopped only when the answer is 0
    // and no box is shown.
    const Case cases[] = {
        {0, 0, 0, "", true},
        {0, 0, 1, "", false},
        {7, kHandler, 1, "Handler", false},
        {7, 0, 1, "MessageInput", false},
        {7, 0, 0, "", false},
    };
    stub(kHandler, "Handler", 1);
    stub(game::fn::CallSceneChoice, "MessageInput", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer * 10 + c.shown);
        rec().clear();
        stub(0x800AD2D4, "WidgetListSendInput", 2, c.answer);
        // Marks the field busy, which keeps the event from the party in all five cases.
        kit::w32(game::mem::field_busy_extra, 1);
        kit::w32(game::mem::close_handler, c.handler);
        kit::w32(message_ + 4, c.shown);
        kit::w16(leader_ + game::mem::actor::anim, cm::st_run);
        kit::call(game::FieldHandleInput, kit::alloc(game::mem::input_event::size));
        EXPECT_EQ(count_of("ControlActor"), 0u);
        EXPECT_EQ(kit::rs16(leader_ + game::mem::actor::anim), c.stopped ? cm::st_idle : cm::st_run);
        EXPECT_EQ(count_of("Handler"), std::string(c.expected) == "Handler" ? 1u : 0u);
        EXPECT_EQ(count_of("MessageInput"), std::string(c.expected) == "MessageInput" ? 1u : 0u);
        if (*c.expected) {
            EXPECT_EQ(args_of(c.expected).at(0), c.answer);
        }
    }
    // An event that opens a window (busy only after it) is the window's, not the party's.
    rec().clear();
    kit::w32(game::mem::field_busy_extra, 0);
    kit::w32(game::mem::close_handler, 0);
    kit::w32(message_ + 4, 0);
    // The field becomes busy only during the send, so this shows that busy is looked at again
    // after the windows had the event.
    rec().at(0x800AD2D4, "WidgetListSendInput", 2, [](uint8_t*, recomp_context*) {
        kit::w32(game::mem::field_busy_extra, 1);
        return 0u;
    });
    kit::w16(leader_ + game::mem::actor::anim, cm::st_run);
    kit::call(game::FieldHandleInput, kit::alloc(game::mem::input_event::size));
    EXPECT_EQ(count_of("ControlActor"), 0u);
    EXPECT_EQ(kit::rs16(leader_ + game::mem::actor::anim), cm::st_idle);
    stub(0x800AD2D4, "WidgetListSendInput", 2, 0);
    // Nothing open: the party takes it; while a fade runs no one does.
    kit::w32(game::mem::field_busy_extra, 0);
    kit::w32(game::mem::close_handler, 0);
    kit::w32(message_ + 4, 0);
    rec().clear();
    kit::call(game::FieldHandleInput, kit::alloc(game::mem::input_event::size));
    EXPECT_EQ(count_of("ControlActor"), 1u);
    kit::w16(game::mem::fade_state, wd::fade_in);
    kit::call(game::FieldHandleInput, kit::alloc(game::mem::input_event::size));
    // The one call comes from the event before the fade; the event during it did not even reach
    // the windows.
    EXPECT_EQ(count_of("WidgetListSendInput"), 1u);
}

}  // namespace
}  // namespace walktest
