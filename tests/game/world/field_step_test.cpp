// The field step: nothing drawn in actions 2, 5 and 7; the world, HUD and windows in order; a
// shown message hiding the HUD only; an open conversation pausing the groups and the party's
// time while scripts run; every busy word; the field timer firing once on its third step; the
// high-flag notice waiting for an idle walking frame.
#include "walking_fixture.h"
#include "memory/memory.h"
#include "memory/records/hud.h"

namespace walktest {
namespace {

constexpr uint32_t kTimerFunction = 0x80F00030;

// Every step that FieldStep calls is replaced by a recorder, so the tests see which steps ran, in
// what order and with which arguments. The drawing steps also move the display cursor on, which
// lets the returned cursor prove that each one's result was handed to the next.
class FieldStepTest : public WalkTest {
protected:
    void SetUp() override {
        WalkTest::SetUp();
        kit::w32(game::mem::field_state, leader_);
        // The coordinates differ so that the map screen's three float arguments can be told apart.
        put3(leader_ + game::mem::actor::position, {1.0f, 2.0f, 3.0f});
        draws(0x80006224, "FillRect", 5);
        stub(0x8000E784, "UpdateFieldView", 3);
        draws(game::fn::DrawLensFlare, "HudDrawPortraits");
        draws(game::fn::DrawHudPanel, "HudLayerA");
        draws(game::fn::DrawRosterBar, "HudLayerB", 2);
        stub(game::fn::func_8004A5A8, "MapScreenUpdate", 4);
        // This step takes the cursor as its second argument, so it needs its own recorder to
        // return that argument moved on by 8.
        rec().at(game::fn::func_8004AD14, "MapScreenDraw", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 8; });
        draws(game::fn::DrawCompass, "HudOverlay", 2);
        draws(game::fn::ReturnArg0_8007F94C, "PassThrough", 1, 0);
        draws(0x8004FEB0, "DrawFadePicture");
        stub(game::fn::UpdateRoamingGroups, "UpdateRoamingGroups", 2);
        stub(0x80050548, "CallSceneStep", 0);
        stub(game::fn::AdvanceClockSteps, "AdvanceClock", 2);
        stub(game::fn::UpdateStatusEffects, "UpdateStatusEffects", 3);
        stub(game::fn::AdvanceCycleTimers, "PartyTicks", 2);
        stub(game::fn::ShowFieldMessage, "ShowFieldMessage", 1);
        stub(kTimerFunction, "TimerFunction", 1);
        party_ = kit::alloc(game::mem::party::size);
        kit::w32(game::mem::party_record, party_);
        // The party's first and third member words are set and the second is not, so a frame must
        // skip the gap: the second status call is expected to get the member from offset 8.
        kit::w32(party_ + 0, 0x80350000);
        kit::w32(party_ + 8, 0x80351000);
        kit::w32(game::mem::clock_record, 0x80360000);
        // Flags count from 0, so 5601 of them are needed for flag 5600, used by the notice test,
        // to exist.
        plant_flags(5601);
    }
    uint32_t field_step(uint32_t ticks = 2) { return kit::call(game::FieldStep, kCursor, ticks).u32(); }
    uint32_t party_ = 0;
};

// In these actions the step returns before its first call: the cursor comes back unchanged and
// nothing is recorded.
TEST_F(FieldStepTest, ActionsTwoFiveAndSevenDrawNothing) {
    for (uint8_t a : {2, 5, 7}) {
        SCOPED_TRACE(static_cast<int>(a));
        kit::w8(game::mem::field_action, a);
        EXPECT_EQ(field_step(), kCursor);
        EXPECT_TRUE(rec_->names().empty());
    }
}

TEST_F(FieldStepTest, AFrameRunsItsStepsInOrder) {
    kit::wf32(game::mem::fade_level, 0.75f);
    // The open sky is needed for HudOverlay to appear; with another sky state the frame leaves it
    // out.
    kit::w16(game::mem::sky_state, gr::sky_open);
    // Six drawing steps add 8 bytes each: FillRect, the portraits, the two HUD layers, the overlay
    // and the fade picture. PassThrough is recorded with an advance of 0.
    EXPECT_EQ(field_step(), kCursor + 8 * 6);
    EXPECT_EQ(rec_->names(),
              (std::vector<std::string>{"FillRect", "UpdateFieldView", "HudDrawPortraits", "HudLayerA", "HudLayerB",
                                        "HudOverlay", "PassThrough", "DrawFadePicture", "UpdateRoamingGroups",
                                        "CallSceneStep", "AdvanceClock", "UpdateStatusEffects", "UpdateStatusEffects",
                                        "PartyTicks"}));
    EXPECT_EQ(args_of("FillRect"), (std::vector<uint32_t>{kCursor, 0, 0, 320, 240}));
    EXPECT_EQ(args_of("UpdateFieldView").at(1), 2u);
    EXPECT_EQ(args_of("UpdateFieldView").at(2), leader_);
    // The step copies fade_level into the word the fade picture uses.
    EXPECT_EQ(kit::rf32(game::mem::fade), 0.75f);
    EXPECT_EQ(args_of("UpdateRoamingGroups"), (std::vector<uint32_t>{game::mem::map_object_groups, 2}));
    EXPECT_EQ(args_of("UpdateStatusEffects", 1), (std::vector<uint32_t>{0x80351000, 0, 2}));
    EXPECT_EQ(args_of("AdvanceClock"), (std::vector<uint32_t>{0x80360000, 2}));
    EXPECT_EQ(args_of("PartyTicks"), (std::vector<uint32_t>{party_, 2}));
}

TEST_F(FieldStepTest, AShownMessageHidesTheHudOnly) {
    struct Case {
        uint32_t shown, screen_on, screen_drawn;
        int16_t sky;
        std::vector<std::string> hud;
    };
    // Rows two to four show the choice between map screen and overlay: switched on and ready, the
    // screen is updated and drawn in the overlay's place; on but not ready, it is updated while
    // the overlay is still drawn; off, the ready word doesn't matter. The last row drops the
    // overlay for lack of an open sky.
    const Case cases[] = {
        {1, 1, 1, gr::sky_open, {}},
        {0, 1, 1, gr::sky_open, {"HudLayerA", "HudLayerB", "MapScreenUpdate", "MapScreenDraw"}},
        {0, 1, 0, gr::sky_open, {"HudLayerA", "HudLayerB", "MapScreenUpdate", "HudOverlay"}},
        {0, 0, 1, gr::sky_open, {"HudLayerA", "HudLayerB", "HudOverlay"}},
        {0, 0, 0, 4, {"HudLayerA", "HudLayerB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown * 100 + c.screen_on * 10 + c.screen_drawn);
        // The cases share one recorder, so without this the counts of one would run into the next.
        rec().clear();
        kit::w32(message_ + 4, c.shown);
        kit::w32(game::mem::map_screen, c.screen_on);
        kit::w32(game::mem::map_screen + game::mem::map_view::ready, c.screen_drawn);
        kit::w16(game::mem::sky_state, static_cast<uint16_t>(c.sky));
        // This value is handed to HudLayerB as its second argument, checked at the end of the
        // loop.
        kit::w16(game::mem::field_state + game::mem::field_record::hud, 1);
        field_step();
        EXPECT_EQ(names_in({"HudLayerA", "HudLayerB", "MapScreenUpdate", "MapScreenDraw", "HudOverlay"}), c.hud);
        EXPECT_EQ(count_of("UpdateFieldView"), 1u);
        EXPECT_EQ(count_of("DrawFadePicture"), 1u);
        if (c.screen_on && !c.shown) {
            EXPECT_EQ(args_of("MapScreenUpdate"), (std::vector<uint32_t>{game::mem::map_screen, bits(1.0f), bits(2.0f), bits(3.0f)}));
        }
        if (!c.shown) {
            EXPECT_EQ(args_of("HudLayerB").at(1), 1u);
        }
    }
}

// One nonzero word is enough to make the field busy, so each is set alone and cleared again before
// the next.
TEST_F(FieldStepTest, EveryBusyWordMakesTheFieldBusy) {
    std::vector<uint32_t> words;
    for (uint32_t off = game::mem::field_record::busy_first; off <= game::mem::field_record::busy_last; off += 4) words.push_back(game::mem::field_state + off);
    words.push_back(message_ + 4);
    words.push_back(game::mem::field_state + game::mem::field_record::message);
    words.push_back(game::mem::field_busy_extra);
    words.push_back(game::mem::close_handler);
    // Four words are added by name, so the run from busy_first to busy_last must give seven. This
    // fails if the range is changed without a look at the list.
    ASSERT_EQ(words.size(), 11u);
    EXPECT_EQ(kit::call(game::IsFieldBusy).u32(), 0u);
    for (uint32_t w : words) {
        SCOPED_TRACE(w);
        // A value other than 1 shows that the words are tested against zero, not for one bit or an
        // exact value.
        kit::w32(w, 0x10);
        EXPECT_EQ(kit::call(game::IsFieldBusy).u32(), 1u);
        kit::w32(w, 0);
    }
}

TEST_F(FieldStepTest, AnOpenConversationPausesGroupsAndTimeButNotScripts) {
    // This word alone stops the groups, the clock, the status effects and the party's timers. The
    // scene step must go on, since scripts drive the conversation.
    kit::w32(game::mem::field_state + 0x20, 1);
    field_step();
    EXPECT_EQ(count_of("UpdateRoamingGroups"), 0u);
    EXPECT_EQ(count_of("AdvanceClock"), 0u);
    EXPECT_EQ(count_of("UpdateStatusEffects"), 0u);
    EXPECT_EQ(count_of("PartyTicks"), 0u);
    EXPECT_EQ(count_of("CallSceneStep"), 1u);
}

// The counter starts at 3 and drops by one a step: 2, 1, then 0, where the function is called with
// its argument. The function word is cleared at that point, which keeps the fourth step silent.
TEST_F(FieldStepTest, TheFieldTimerFiresOnceOnTheThirdStep) {
    kit::call(game::SetFieldTimer, kTimerFunction, 77);
    EXPECT_EQ(kit::r8(game::mem::field_timer), 3);
    for (int i = 1; i <= 4; i++) {
        SCOPED_TRACE(i);
        field_step(5);  // counted in frames: the ticks don't matter
        EXPECT_EQ(count_of("TimerFunction"), i >= 3 ? 1u : 0u);
    }
    EXPECT_EQ(args_of("TimerFunction").at(0), 77u);
    EXPECT_EQ(kit::r32(game::mem::field_timer_function), 0u);
    EXPECT_EQ(kit::r8(game::mem::field_timer), 0);
}

// Raising the flag only sets a second flag, notice_flag, which waits until a frame is free to show
// the message. FieldCheckNoticeFlag tests that on its own, and a whole field step then shows that
// it is called from there.
TEST_F(FieldStepTest, AHighFlagRaisedDuringAFadeShowsItsNoticeOnTheFirstIdleFrame) {
    kit::w16(game::mem::fade_state, wd::fade_out);
    set_flag(5600, 1);
    ASSERT_EQ(get_flag(fd::notice_flag), 1u);
    struct Frame {
        uint16_t fade, request;
        uint8_t action;
        uint32_t busy;
    };
    // Each frame gives a different reason to wait: a fade still running, a request pending, action
    // 8, or a busy word set. The notice flag has to survive all four.
    for (const Frame f : {Frame{wd::fade_out, fd::no_request, 3, 0}, Frame{0, 4, 3, 0}, Frame{0, fd::no_request, 8, 0},
                          Frame{0, fd::no_request, 3, 1}}) {
        kit::w16(game::mem::fade_state, f.fade);
        kit::w16(game::mem::field_request, f.request);
        kit::w8(game::mem::field_action, f.action);
        kit::w32(game::mem::field_busy_extra, f.busy);
        kit::call(game::FieldCheckNoticeFlag);
    }
    EXPECT_EQ(count_of("ShowFieldMessage"), 0u);
    kit::w8(game::mem::field_action, fd::act_walk);
    kit::w32(game::mem::field_busy_extra, 0);
    kit::w16(game::mem::fade_state, 0);
    kit::w16(game::mem::field_request, fd::no_request);
    field_step();
    EXPECT_EQ(args_of("ShowFieldMessage"), (std::vector<uint32_t>{game::mem::field_notice_text}));
    EXPECT_EQ(get_flag(fd::notice_flag), 0u);
    // The flag was cleared as the message was shown, so the next idle frame must not show it
    // again.
    field_step();
    EXPECT_EQ(count_of("ShowFieldMessage"), 1u);
}

}  // namespace
}  // namespace walktest
