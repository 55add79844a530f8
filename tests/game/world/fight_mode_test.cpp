// The fight mode's frame: a frame of memory work returns undrawn without running the state;
// the frame counter of states 12, 14, 15, 27 and 28; a held combat message shown again every
// 60 ticks while neither the state nor the tear-down runs; the handler reached through the
// game's table; the scene step's order; the one-frame animation requests cleared; the target
// areas of states 10, 11 and 18.
#include "fight_fixture.h"
#include "memory/memory.h"

namespace fighttest {
namespace {

// Runs the fight mode's per-frame code against recorded stubs and checks which routines it calls,
// in what order and with what it leaves in memory. The fixture fills the game's handler table with
// one test handler per state, so a frame goes set-up, heap check, field input, handler, tear-down,
// and each test cuts or varies that path. Two words carry state between the calls: the draw
// cursor, which drawing stubs move forward, and the fight state byte, which selects the handler.
// The later tests call the scene step, the trigger reset and the target area directly.
constexpr uint32_t kHandlers = 0x80F20000;  // test handlers, one per state, 16 bytes apart
// The field input stub returns this, and the frame takes it as its elapsed ticks: it reaches the
// handler, the global tick value and the held-message counter.
constexpr uint32_t kTicks = 4;
// Returned by GetClockRegion and expected back unchanged as the second argument of SetClockRegion.
constexpr uint8_t kRegion = 9;

// Gives each test a fight whose acting combatant is in slot 1, with every outside routine the
// frame reaches replaced by a recording stub. Tests steer the stubs through the members below,
// which the lambdas read at call time, so a value set after SetUp still takes effect.
class FightModeTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        stub(0x80022D1C, "SetUpFight", 0);
        stub(0x80023060, "TearDownFight", 0);
        rec().at(0x80009940, "CheckFightHeap", 0, [this](uint8_t*, recomp_context*) { return heap_work_; });
        stub(0x80083B00, "HandleCombatFieldInput", 0, kTicks);
        stub(0x80087A00, "MessageBox", 1);
        stub(0x8005E6D8, "RedrawCombatMessage", 1);
        // Routines registered with draws advance the cursor by 8 bytes per call here, while those
        // registered with stub leave it alone. The cursor sums expected below count only the
        // former.
        draws(0x80006224, "FillRect", 5);
        stub(0x80089830, "UpdateTargetHighlights", 2);
        draws(0x80026FB4, "HudDrawPortraits");
        stub(0x8000E784, "UpdateFieldView", 3);
        draws(0x80021300, "DrawFightProjectile");
        draws(0x80085848, "DrawMoveRing", 2);
        draws(0x8008C754, "EffectsFrame", 2);
        draws(0x80089CD8, "UpdateActorEffects", 2);
        draws(0x8008A630, "DrawFloatingNumbers", 2);
        draws(0x8008ABD8, "DrawCursorMarker", 4);
        draws(0x80085F64, "DrawTurnOrder", 2);
        rec().at(0x80070CB4, "GetSourceRecord", 1, [this](uint8_t*, recomp_context*) { return source_; });
        rec().at(0x80070E68, "GetEffectiveRank", 2, [this](uint8_t*, recomp_context*) { return rank_; });
        stub(0x8007B89C, "GetClockRegion", 1, kRegion);
        stub(0x8007B828, "SetClockRegion", 2);
        stub(0x80023884, "CheckMarkedContact", 0);
        for (uint32_t s = 0; s < fg::states; s++) {
            const uint32_t address = kHandlers + 16 * s;
            kit::w32(game::mem::fight_handlers + 4 * s, address);
            // Each handler returns 100 plus its state, so the frame's return value alone tells
            // which table entry was followed.
            rec().at(address, "Handler" + std::to_string(s), 2, [s](uint8_t*, recomp_context*) { return 100 + s; });
        }
        acting_ = combatant(1);
        kit::w32(cs_ + game::mem::combat_state::current, acting_);
    }
    // RunFightMode gets the address of the word holding the cursor, not the cursor itself, so
    // drawing shows up as a change in that word.
    uint32_t run_frame() { return kit::call(game::RunFightMode, cursor_word_).u32(); }
    uint32_t heap_work_ = 0, source_ = 0, rank_ = 0, acting_ = 0;
};

TEST_F(FightModeTest, AFrameOfMemoryWorkReturnsUndrawnWithoutTheState) {
    heap_work_ = 1;
    // State 12 is one that counts frames, so a counter still at 5 proves the early return came
    // before the counting.
    kit::w8(game::mem::fight_state, 12);
    kit::w16(game::mem::fight_state_frames, 5);
    EXPECT_EQ(run_frame(), 2u);
    // The list is exact: neither field input nor the tear-down may follow the heap check on such a
    // frame.
    EXPECT_EQ(rec_->names(), (std::vector<std::string>{"SetUpFight", "CheckFightHeap"}));
    EXPECT_EQ(kit::r32(cursor_word_), kCursor);
    EXPECT_EQ(kit::r16(game::mem::fight_state_frames), 5);
}

TEST_F(FightModeTest, TheFrameCounterCountsOnlyInItsStates) {
    const std::set<uint8_t> counted = {12, 14, 15, 27, 28};
    for (uint8_t s = 0; s < fg::states; s++) {
        SCOPED_TRACE(static_cast<int>(s));
        rec().clear();
        kit::w8(game::mem::fight_state, s);
        // Starting from 5 separates the two outcomes: a counting state gives 6, any other resets
        // the counter to 0 rather than leaving it.
        kit::w16(game::mem::fight_state_frames, 5);
        EXPECT_EQ(run_frame(), 100u + s);
        EXPECT_EQ(kit::r16(game::mem::fight_state_frames), counted.count(s) ? 6 : 0);
        // The state's own handler ran, with the cursor word and the frame's ticks.
        EXPECT_EQ(args_of("Handler" + std::to_string(s)), (std::vector<uint32_t>{cursor_word_, kTicks}));
        EXPECT_EQ(kit::rf32(game::mem::ticks), static_cast<float>(kTicks));
        EXPECT_EQ(rec_->names(), (std::vector<std::string>{"SetUpFight", "CheckFightHeap", "HandleCombatFieldInput",
                                                           "Handler" + std::to_string(s), "TearDownFight"}));
    }
}

TEST_F(FightModeTest, AHeldMessageIsShownAgainEverySixtyTicksAndNothingEnds) {
    const uint32_t texts = kit::alloc(4 * 64), hold_text = kit::alloc_string("held");
    kit::w32(texts + 4 * 59, hold_text);
    kit::w32(cs_ + game::mem::combat_state::texts, texts);
    kit::w32(cs_ + game::mem::combat_state::holding, 1);
    kit::w8(game::mem::fight_state, 13);
    kit::w32(game::mem::fight_end, 1);  // an ending handler asked for the tear-down
    struct Case {
        uint32_t counter, after;
        bool shown_again;
    };
    // Each frame adds 4 ticks: 55 becomes 59 and stays, 56 reaches exactly 60 and restarts. From
    // 59 the sum is 63, yet the counter returns to 0, so the excess is dropped, not carried over.
    const Case cases[] = {{50, 54, false}, {55, 59, false}, {56, 0, true}, {59, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        rec().clear();
        kit::w32(cs_ + game::mem::combat_state::fight_counter, c.counter);
        kit::wf32(cs_ + game::mem::combat_state::reserve_refused, 3.5f);
        EXPECT_EQ(run_frame(), 2u);
        EXPECT_EQ(kit::r32(cs_ + game::mem::combat_state::fight_counter), c.after);
        EXPECT_EQ(count_of("RedrawCombatMessage"), c.shown_again ? 1u : 0u);
        EXPECT_EQ(kit::rf32(cs_ + game::mem::combat_state::reserve_refused), c.shown_again ? 0.0f : 3.5f);
        // The held text goes to MessageBox on every held frame, also on those where
        // RedrawCombatMessage isn't called.
        EXPECT_EQ(args_of("MessageBox"), (std::vector<uint32_t>{hold_text}));
        EXPECT_EQ(count_of("Handler13"), 0u);
        EXPECT_EQ(count_of("TearDownFight"), 0u);
        EXPECT_EQ(count_of("FillRect"), 1u);  // the frame is drawn
        EXPECT_NE(kit::r32(cursor_word_), kCursor);
        // Puts the cursor back to its start, since otherwise the check above would pass in the
        // next case even if nothing were drawn.
        kit::w32(cursor_word_, kCursor);
        // The tear-down did not run: the request stands, the combat state is still held.
        EXPECT_EQ(kit::r32(game::mem::fight_end), 1u);
        EXPECT_EQ(kit::r32(game::mem::combat_record), cs_);
    }
}

TEST_F(FightModeTest, TheSceneStepDrawsInOrderAndCountsItsFrame) {
    kit::w8(game::mem::fight_state, 11);
    kit::w32(cs_ + game::mem::combat_state::counter, 41);
    const std::vector<std::string> drawn = {"FillRect",           "UpdateTargetHighlights", "HudDrawPortraits",
                                            "UpdateFieldView",    "DrawFightProjectile",    "DrawMoveRing",
                                            "EffectsFrame",       "UpdateActorEffects",     "DrawFloatingNumbers",
                                            "GetSourceRecord",    "DrawTurnOrder",          "EffectsFrame",
                                            "GetClockRegion",     "SetClockRegion",         "CheckMarkedContact"};
    // Nine of the fifteen calls draw, EffectsFrame twice, hence 8 x 9 bytes. State 11 looks up a
    // source record, but source_ is 0 here, so no cursor marker is drawn or counted.
    EXPECT_EQ(kit::call(game::StepFightScene, kCursor, 3).u32(), kCursor + 8 * 9);
    EXPECT_EQ(rec_->names(), drawn);
    EXPECT_EQ(args_of("FillRect"), (std::vector<uint32_t>{kCursor, 0, 0, 320, 240}));
    EXPECT_EQ(args_of("UpdateTargetHighlights"), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(args_of("UpdateFieldView").at(1), 3u);
    EXPECT_EQ(args_of("UpdateFieldView").at(2), actor_of(1));
    EXPECT_EQ(args_of("GetSourceRecord"), (std::vector<uint32_t>{kit::r32(acting_ + game::mem::combatant::character)}));
    EXPECT_EQ(kit::r32(cs_ + game::mem::combat_state::counter), 42u);

    // Hidden combat frames leave the move ring out; other states don't tint.
    rec().clear();
    kit::w8(game::mem::fight_state, 4);
    kit::call(game::StoreWordAtDB0CC, 1);
    EXPECT_EQ(kit::call(game::StepFightScene, kCursor, 3).u32(), kCursor + 8 * 8);
    EXPECT_EQ(count_of("DrawMoveRing"), 0u);
    EXPECT_EQ(args_of("UpdateTargetHighlights"), (std::vector<uint32_t>{0, 3}));
}

TEST_F(FightModeTest, OnlyTheKeptAnimationRequestsSurviveTheFrame) {
    combatant(0);
    combatant(2, false);  // no actor: skipped
    combatant(3);
    // Slots 0 to 3 are in range; slot 1 was filled by SetUp.
    kit::w8(cs_ + game::mem::combat_state::slot_count, 4);
    const uint32_t beyond = kit::alloc(game::mem::actor::size);
    kit::w32(game::mem::combat_actor_table + 4 * 4, beyond);  // past the count: not looked at
    // 9 is not a kept request, so it would become 0 if the loop ran one slot too far.
    kit::w16(beyond + game::mem::actor::anim, 9);
    const std::set<uint16_t> kept = {0, 1, 2, 3, 20, 21, 22, 25};
    std::vector<uint16_t> requests;
    for (uint16_t r = 0; r <= 40; r++) requests.push_back(r);
    requests.push_back(0xFFFF);  // -1
    // The most negative 16-bit value; with -1 it shows that negative requests are cleared and
    // don't slip through a signed upper-bound comparison.
    requests.push_back(0x8000);
    for (uint16_t r : requests) {
        SCOPED_TRACE(r);
        rec().clear();
        for (uint32_t slot : {0u, 1u, 3u}) kit::w16(actor_of(slot) + game::mem::actor::anim, r);
        kit::call(game::ResetActorTriggers);
        for (uint32_t slot : {0u, 1u, 3u}) EXPECT_EQ(kit::r16(actor_of(slot) + game::mem::actor::anim), kept.count(r) ? r : 0);
        // The reset also sets the clock's region again and checks the marked contact, once per
        // call whatever the requests were.
        EXPECT_EQ(args_of("GetClockRegion"), (std::vector<uint32_t>{clock_}));
        EXPECT_EQ(args_of("SetClockRegion"), (std::vector<uint32_t>{clock_, kRegion}));
        EXPECT_EQ(count_of("CheckMarkedContact"), 1u);
    }
    EXPECT_EQ(kit::r16(beyond + game::mem::actor::anim), 9);
}

TEST_F(FightModeTest, TheTargetAreaOfEachAimingState) {
    // The test fills two fields of the record: the id at offset 0 and the reach byte at 0x1C.
    const uint32_t record = kit::alloc(0x20);
    struct Case {
        const char* what;
        uint8_t state;
        bool has_source;
        uint16_t id;
        uint8_t reach_byte;
        uint32_t rank;
        bool drawn;
        uint32_t reach, colour;
    };
    // In state 10, 200 x 2 = 400 wraps to 400 - 256 = 144. In state 11 the reach byte is ignored
    // and the rank is used, except that id 0x40C, whose low byte is 12, gives 1 despite a rank of
    // 5. State 18 needs no record.
    const Case cases[] = {
        {"10: reach byte times rank", 10, true, 0x405, 3, 2, true, 6, 0xFF0000FF},
        {"10: kept to eight bits", 10, true, 0x405, 200, 2, true, 144, 0xFF0000FF},
        {"10: without a record", 10, false, 0, 0, 0, false, 0, 0},
        {"11: database index 12", 11, true, 0x40C, 3, 5, true, 1, 0xFF0000FF},
        {"11: the rank", 11, true, 0x405, 3, 5, true, 5, 0xFF0000FF},
        {"11: without a record", 11, false, 0, 0, 0, false, 0, 0},
        {"18: one in green", 18, false, 0, 0, 0, true, 1, 0x00FF00FF},
        {"another state", 2, true, 0x405, 3, 2, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        kit::w8(game::mem::fight_state, c.state);
        source_ = c.has_source ? record : 0;
        kit::w16(record, c.id);
        kit::w8(record + 0x1C, c.reach_byte);
        rank_ = c.rank;
        // The second argument is wider than a byte on purpose: 0x105 must reach the marker as
        // 0x05.
        const uint32_t out = kit::call(game::DrawFightTargetArea, kCursor, 0x105, 0x80123000).u32();
        EXPECT_EQ(out, c.drawn ? kCursor + 8 : kCursor);
        if (c.drawn) {
            EXPECT_EQ(args_of("DrawCursorMarker"), (std::vector<uint32_t>{kCursor, 0x05, c.reach, c.colour}));
        } else {
            // With nothing to draw the cursor comes back unchanged, so the caller can go on from
            // the returned value either way.
            EXPECT_EQ(count_of("DrawCursorMarker"), 0u);
        }
    }
}

}  // namespace
}  // namespace fighttest
