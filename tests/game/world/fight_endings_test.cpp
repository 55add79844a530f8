// Fight endings: the first state by who controls the acting combatant once the fade in ends;
// the ending chosen by the scripted byte; the waits and fades out; the victory's flag set before
// its chart test and no flag without the chart; the scripted ending's next morning at 06:00:00
// on the real clock, a seventh day carried into the week; screens opened after one undrawn
// frame with the picture captured; the plain endings and their modes.
#include "characters/characters.h"
#include "fight_fixture.h"
#include "memory/memory.h"

namespace fighttest {
namespace {

// Only compared, so the value needs to be non-zero and recognisable: VictoryState must hand it to
// RewardScreen and then leave 0 in the combat state.
constexpr uint32_t kLoot = 0x80F50000;
// The clock's units in ticks (1/60 s): second, minute, hour, day, week, 56-day period.
constexpr uint32_t kSecond = 60, kMinute = 3600, kHour = 216000, kDay = 5184000, kWeek = 36288000,
                   kPeriod = 290304000;

// Shared base for the state tests: each state function is called with the address of a draw cursor
// word, returns the next mode, and shows by the cursor whether it drew a frame.
class EndingTest : public FightTest {
protected:
    // The base SetUp must run first: combatant() and the write to the combat record both need the
    // cs_ it allocates.
    void SetUp() override {
        FightTest::SetUp();
        draws(0x80021564, "StepFightScene", 2);
        // Slot 3 rather than 0, so a slot number copied from the acting combatant can be told from
        // a field left at zero.
        acting_ = combatant(3);
        kit::w32(cs_ + game::mem::combat_state::current, acting_);
    }
    // The cursor is put back before each call, so drawn() speaks only of the latest run, however
    // many frames a test plays.
    uint32_t run(GameFunction f, uint32_t ticks = 2) {
        kit::w32(cursor_word_, kCursor);
        return kit::call(f, cursor_word_, ticks).u32();
    }
    // Exactly 8 bytes of advance count as drawn; any other position, an untouched cursor included,
    // reads as false.
    bool drawn() const { return kit::r32(cursor_word_) == kCursor + 8; }
    uint32_t acting_ = 0;
};

TEST_F(EndingTest, TheFirstStateFollowsWhoControlsTheActingCombatant) {
    // Only the low byte of each word is the state.
    kit::w32(0x800CE2F8, 0x11223307);
    kit::w32(0x800CE2FC, 0x44556609);
    struct Case {
        uint16_t fade;
        uint32_t control;
        uint8_t state;
    };
    // While the fade in lasts the state stays put. Once it is 0, a zero control word takes the
    // first word's low byte (0x11223307 gives 7) and a non-zero one takes the second's (0x44556609
    // gives 9). 0x80F00000 has a zero low half, so the whole word has to be tested.
    const Case cases[] = {{wd::fade_in, 0, fg::st_fade_in}, {0, 0, 7}, {0, 0x80F00000, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fade * 10 + (c.control ? 1 : 0));
        kit::w8(game::mem::fight_state, fg::st_fade_in);
        kit::w16(game::mem::fade_state, c.fade);
        kit::w32(acting_ + game::mem::combatant::ai, c.control);
        // Mode 2 and one drawn frame are expected in all three cases, even on the frame that
        // changes the state.
        EXPECT_EQ(run(game::FadeInStartState), 2u);
        EXPECT_TRUE(drawn());
        EXPECT_EQ(kit::r8(game::mem::fight_state), c.state);
    }
}

TEST_F(EndingTest, TheEndingFadesOutOrGoesToTheScriptedState) {
    // The scripted byte is read when the ending begins: 1 picks the scripted state and leaves the
    // fade at 0, while 0 picks the fade out state and starts the fade in the same call.
    for (uint8_t scripted : {0, 1}) {
        kit::w8(game::mem::fight_scripted_end, scripted);
        kit::w8(game::mem::fight_state, 1);
        kit::w16(game::mem::fade_state, 0);
        kit::call(game::BeginFightEnding);
        EXPECT_EQ(kit::r8(game::mem::fight_state), scripted ? fg::st_scripted_end : fg::st_fade_out);
        EXPECT_EQ(kit::r16(game::mem::fade_state), scripted ? 0 : wd::fade_out);
    }
    kit::w8(game::mem::fight_state, 12);
    kit::call(game::SuspendFightState);
    EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_suspended);
    // Read as a full word, so the state byte 12 must be saved with its upper three bytes zero.
    EXPECT_EQ(kit::r32(game::mem::fight_saved_state), 12u);
}

TEST_F(EndingTest, WaitsAndFadesCountTheirFrames) {
    // 120 counted frames, then the fade out without drawing.
    for (uint16_t frames : {119, 120}) {
        kit::w8(game::mem::fight_state, 12);
        kit::w16(game::mem::fade_state, 0);
        kit::w16(game::mem::fight_state_frames, frames);
        EXPECT_EQ(run(game::WaitThenFadeState), 2u);
        // At 119 the frame is drawn and state 12 kept; at 120 the state moves on and that frame is
        // skipped.
        EXPECT_EQ(drawn(), frames < 120);
        EXPECT_EQ(kit::r8(game::mem::fight_state), frames < 120 ? 12 : fg::st_fade_out);
    }
    // The shared counter: 60 or more fades out into state 30.
    for (uint32_t counter : {58u, 59u}) {
        kit::w8(game::mem::fight_state, 29);
        kit::w16(game::mem::fade_state, 0);
        kit::w32(cs_ + game::mem::combat_state::fight_counter, counter);
        EXPECT_EQ(run(game::CountThenFadeState), 2u);
        EXPECT_TRUE(drawn());
        // The counter is raised before it is compared: 58 becomes 59 and state 29 stays, while 59
        // becomes 60, which starts the fade and puts the counter back to 0. Unlike the 120 frame
        // wait, the frame is drawn both times.
        EXPECT_EQ(kit::r32(cs_ + game::mem::combat_state::fight_counter), counter == 59 ? 0u : 59u);
        EXPECT_EQ(kit::r8(game::mem::fight_state), counter == 59 ? fg::st_count_fade : 29);
        EXPECT_EQ(kit::r16(game::mem::fade_state), counter == 59 ? wd::fade_out : 0);
    }
    // The fade out's end: walking, the field fading in, the fight taken down.
    kit::w16(game::mem::fade_state, wd::fade_out);
    // With the fade still running the mode stays 2 and the fight is not ended; only the second
    // call, with the fade at 0, may set fight_end.
    EXPECT_EQ(run(game::FadeOutEndState), 2u);
    EXPECT_EQ(kit::r32(game::mem::fight_end), 0u);
    kit::w16(game::mem::fade_state, 0);
    EXPECT_EQ(run(game::FadeOutEndState), 1u);
    EXPECT_EQ(kit::r32(game::mem::fight_end), 1u);
    EXPECT_EQ(kit::r16(game::mem::fade_state), wd::fade_in);
}

class VictoryTest : public EndingTest {
protected:
    void SetUp() override {
        EndingTest::SetUp();
        rec().at(0x8001FDA8, "SetGameFlag", 2, [this](uint8_t*, recomp_context* ctx) {
            // The id is cut to 16 bits and the value to 8, so whatever the caller leaves in the
            // upper register bits does not matter.
            flags_[kit::arg_u32(ctx, 0) & 0xFFFF] = kit::arg_u32(ctx, 1) & 0xFF;
            return 0u;
        });
        rec().at(0x8001FD5C, "GetGameFlag", 1, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t id = kit::arg_u32(ctx, 0) & 0xFFFF;
            // An unstorable flag is still recorded by SetGameFlag but reads 0 here. The count()
            // check keeps a read from adding an entry to the map.
            return storable_ && flags_.count(id) ? flags_[id] : 0u;
        });
        // Reads trigger_ at call time, so a case can change the answer after SetUp.
        rec().at(0x800116AC, "TestFlagXorBit8", 2, [this](uint8_t*, recomp_context*) { return trigger_; });
        stub(0x800567D0, "ChartMapObjects", 7);
        stub(0x80067860, "VictoryRewards", 1);
        stub(0x80048F9C, "RewardScreenReset", 0);
        stub(0x80048FF8, "RewardScreen", 3);
        kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::number, 321);
        kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::placement, 0x0456);
        // The map and both section halves carry a non-zero high byte on purpose: the chart call
        // must receive 0x07, 0x03 and 0x04, the low bytes alone, while the placement 0x0456 goes
        // through whole.
        kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::map, 0x0107);
        kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::section_x, 0x0203);
        kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::section_z, 0x0304);
        kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::trigger, 77);
        kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::trigger_flags, 0x100);
        kit::w32(cs_ + game::mem::combat_state::loot, kLoot);
        kit::w32(cs_ + game::mem::combat_state::gold, 250);
        kit::w32(cs_ + game::mem::combat_state::experience, 40);
    }
    std::map<uint32_t, uint32_t> flags_;
    uint32_t trigger_ = 1;
    bool storable_ = true;  // whether the encounter's flag can be stored
};

TEST_F(VictoryTest, TheEncounterFlagIsSetBeforeTheChartTest) {
    struct Case {
        uint8_t chart;
        uint32_t trigger;
        bool storable, charted;
    };
    const Case cases[] = {
        {0, 1, false, false},  // no chart: no flag at all
        {1, 1, true, false},   // the flag just set reads 1: no chart
        {1, 1, false, true},   // a number beyond the table reads 0: charted
        {1, 0, false, false},  // the trigger condition fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chart * 100 + c.trigger * 10 + c.storable);
        rec().clear();
        flags_.clear();
        trigger_ = c.trigger;
        storable_ = c.storable;
        kit::w8(game::mem::fight_setup + game::mem::fight_setup_record::chart, c.chart);
        // Planted again for each case, because VictoryState clears the loot word once it has
        // passed it on.
        kit::w32(cs_ + game::mem::combat_state::loot, kLoot);
        kit::w16(game::mem::fade_state, 0);
        kit::w32(game::mem::fight_end, 0);
        EXPECT_EQ(run(game::VictoryState), 6u);
        EXPECT_FALSE(drawn());
        EXPECT_EQ(count_of("SetGameFlag"), c.chart ? 1u : 0u);
        if (c.chart) {
            EXPECT_EQ(args_of("SetGameFlag"), (std::vector<uint32_t>{321, 1}));
            const auto order = names_in({"SetGameFlag", "TestFlagXorBit8", "GetGameFlag"});
            // The order decides the result: the flag is written first, so a stored one reads back
            // 1 and blocks the chart. Reading before writing would chart in the second case as
            // well.
            EXPECT_EQ(order.front(), "SetGameFlag");
            EXPECT_EQ(args_of("TestFlagXorBit8"), (std::vector<uint32_t>{77, 0x100}));
        }
        EXPECT_EQ(args_of("ChartMapObjects"),
                  c.charted ? (std::vector<uint32_t>{0x0456, 0x07, 0x03, 0x04, 17, 5, 3}) : std::vector<uint32_t>{});
        EXPECT_EQ(kit::r32(game::mem::fight_end), 1u);
        // The rewards, the loot screen and the end of the fight do not depend on the chart or the
        // trigger, so these checks hold for all four cases.
        EXPECT_EQ(args_of("VictoryRewards"), (std::vector<uint32_t>{cs_}));
        EXPECT_EQ(args_of("RewardScreen"), (std::vector<uint32_t>{kLoot, 250, 0xFFFF}));
        EXPECT_EQ(kit::r32(cs_ + game::mem::combat_state::loot), 0u);
        EXPECT_EQ(kit::r8(game::mem::fight_follow_up), fg::follow_reward);
        // The 40 experience planted in SetUp.
        EXPECT_EQ(kit::r32(game::mem::fight_reward), 40u);
        EXPECT_EQ(kit::r16(game::mem::fade_state), wd::fade_in);
        EXPECT_EQ(kit::r16(game::mem::fight_state_frames), 0);
    }
    // While the fade lasts: the frames hidden, drawn, nothing decided.
    rec().clear();
    kit::w32(game::mem::fight_end, 0);
    kit::w16(game::mem::fade_state, wd::fade_out);
    EXPECT_EQ(run(game::VictoryState), 2u);
    EXPECT_TRUE(drawn());
    EXPECT_EQ(kit::r32(game::mem::fight_frames_hidden), 1u);
    EXPECT_EQ(kit::r32(game::mem::fight_end), 0u);
    EXPECT_EQ(count_of("RewardScreen"), 0u);
}

TEST_F(VictoryTest, TheScriptedEndingWakesThePartyAtSixTheNextMorning) {
    stub(0x8007BF5C, "RefreshWorldClock", 1);
    stub(0x8001FDEC, "WriteFlagGroups", 4);
    stub(0x8001F860, "SendPartyToMapMarker", 0);
    const uint32_t clock = kit::r32(game::mem::clock_record);
    struct Case {
        uint32_t period, week, day, hour, minute, second;
        uint32_t expected;  // the tick count afterwards
    };
    // The day goes up by one and the time of day is replaced, whatever the hour was. Week 1, day
    // 2, 22:30:15 becomes week 1, day 3, 06:00:00, or 36288000 + 15552000 + 1296000 = 53136000
    // ticks. Days run from 0 to 6, so day 6 of week 2 becomes day 0 of week 3.
    const Case cases[] = {
        {0, 1, 2, 22, 30, 15, 1 * kWeek + 3 * kDay + 6 * kHour},
        {0, 1, 2, 5, 59, 59, 1 * kWeek + 3 * kDay + 6 * kHour},   // before six: still the next day
        {0, 0, 4, 6, 0, 0, 5 * kDay + 6 * kHour},                // already six in the morning
        {1, 2, 6, 8, 1, 1, 1 * kPeriod + 3 * kWeek + 6 * kHour},  // day 7 carries into the week
    };
    kit::w8(game::mem::fight_setup + game::mem::fight_setup_record::chart, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day * 100 + c.hour);
        rec().clear();
        flags_.clear();
        kit::w8(game::mem::fight_scripted_end, 1);
        kit::w16(game::mem::fade_state, 0);
        kit::w32(game::mem::fight_end, 0);
        kit::w32(clock + game::mem::world_clock::ticks, c.period * kPeriod + c.week * kWeek + c.day * kDay +
                                                         c.hour * kHour + c.minute * kMinute + c.second * kSecond);
        EXPECT_EQ(run(game::FadedEndingState), 1u);
        EXPECT_EQ(kit::r32(clock + game::mem::world_clock::ticks), c.expected);
        EXPECT_EQ(kit::r32(game::mem::fight_end), 1u);
        // This flag is storable and reads back 1, which would stop the chart in VictoryState; here
        // the chart is still expected once.
        EXPECT_EQ(flags_[321], 1u);
        // The chart follows the chart flag alone.
        EXPECT_EQ(count_of("ChartMapObjects"), 1u);
        EXPECT_EQ(count_of("SendPartyToMapMarker"), 0u);
    }
    // Without the scripted byte the party is sent to the map marker and the fight goes on.
    rec().clear();
    // The chart byte is still 1 from above, so the missing flag write below comes from the
    // scripted byte alone.
    kit::w8(game::mem::fight_scripted_end, 0);
    kit::w32(game::mem::fight_end, 0);
    EXPECT_EQ(run(game::FadedEndingState), 2u);
    EXPECT_EQ(count_of("SendPartyToMapMarker"), 1u);
    EXPECT_EQ(kit::r32(game::mem::fight_end), 0u);
    EXPECT_EQ(count_of("SetGameFlag"), 0u);
    // While the fade lasts it only draws.
    rec().clear();
    kit::w16(game::mem::fade_state, wd::fade_out);
    EXPECT_EQ(run(game::FadedEndingState), 2u);
    // Comparing the whole call list also rules out a flag, a chart, a clock refresh or a move to
    // the marker during the fade.
    EXPECT_EQ(rec_->names(), (std::vector<std::string>{"StepFightScene"}));
}

TEST_F(EndingTest, AScreenOpensAfterOneUndrawnFrameWithThePictureCaptured) {
    stub(0x8000AE84, "FlushMapMemory", 0);
    stub(0x800208B4, "CaptureFieldPicture", 0, 1);
    // An unusual value, so its arrival in field_sky_kind_copy on the opening frame shows a copy of
    // all 16 bits.
    kit::w16(game::mem::sky_state, 0xFFFE);
    struct Case {
        GameFunction f;
        uint16_t hold;
        bool flushed, from_turn;
    };
    const Case cases[] = {
        {game::OpenScreenFromTurn, 0, true, true},
        {game::OpenScreenFromTurn, 1, true, true},  // this one flushes whatever the hold says
        {game::OpenScreenFromFight, 0, true, false},
        {game::OpenScreenFromFight, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hold * 10 + c.from_turn);
        rec().clear();
        kit::w16(game::mem::streaming_hold, c.hold);
        // The 9 and the zeros are markers: afterwards they show which fields each of the two
        // functions wrote and which it left alone.
        kit::w8(game::mem::fight_follow_up, 9);
        kit::w8(game::mem::shown_member, 0);
        kit::w32(game::mem::pause_word, 0);
        kit::w16(game::mem::field_sky_kind_copy, 0);
        // The suspended fight counts its frames: the first two wait, undrawn.
        for (uint16_t frames : {0, 1}) {
            kit::w16(game::mem::fight_state_frames, frames);
            EXPECT_EQ(run(c.f), 2u);
        }
        // Neither the flush nor the capture may happen during the two waiting frames.
        EXPECT_TRUE(rec_->names().empty());
        EXPECT_EQ(kit::r32(cursor_word_), kCursor);
        kit::w16(game::mem::fight_state_frames, 2);
        EXPECT_EQ(run(c.f), 3u);
        EXPECT_EQ(count_of("FlushMapMemory"), c.flushed ? 1u : 0u);
        EXPECT_EQ(count_of("CaptureFieldPicture"), 1u);
        EXPECT_EQ(kit::r16(game::mem::field_sky_kind_copy), 0xFFFE);
        // Opened from a turn, the follow up becomes 1, the shown member becomes 3, the acting
        // combatant's slot, and the pause word stays 0. Opened from the fight, both bytes keep
        // their planted values and the pause word is set to 1.
        EXPECT_EQ(kit::r8(game::mem::fight_follow_up), c.from_turn ? 1 : 9);
        EXPECT_EQ(kit::r8(game::mem::shown_member), c.from_turn ? 3 : 0);
        EXPECT_EQ(kit::r32(game::mem::pause_word), c.from_turn ? 0u : 1u);
        EXPECT_EQ(kit::r32(cursor_word_), kCursor);
    }
}

TEST_F(EndingTest, ThePlainEndingsReturnTheirModes) {
    stub(0x800675C0, "MarkedEnding", 1);
    struct Case {
        GameFunction f;
        uint32_t mode;
    };
    const Case cases[] = {{game::EndFightReturn0, 0},  {game::EndFightReturn1, 1},  {game::EndFightReturn1B, 1},
                          {game::EndFightReturn12, 12}, {game::EndFightReturn14, 14}};
    // Planted to be recognised as the argument of MarkedEnding.
    kit::w8(game::mem::fight_marked_a, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        kit::w32(game::mem::fight_end, 0);
        // Each ending sets fight_end itself and returns its own mode without moving the cursor.
        EXPECT_EQ(run(c.f), c.mode);
        EXPECT_EQ(kit::r32(game::mem::fight_end), 1u);
        EXPECT_EQ(kit::r32(cursor_word_), kCursor);
    }
    // The recorder is not cleared between the cases, so these two checks cover the five endings
    // together and do not tell which one wrote the spare entry point or called MarkedEnding.
    EXPECT_EQ(kit::r16(game::mem::entry_point_spare), 1);
    EXPECT_EQ(args_of("MarkedEnding"), (std::vector<uint32_t>{6}));
}

}  // namespace
}  // namespace fighttest
