// The combat field's input: the frame's event drain and tick count, the menus' first look,
// the dispatch by mode byte, the shared keys, free move, target confirmation and aiming.
#include <gtest/gtest.h>

#include <set>

#include "screens_fixture.h"
#include "combat_screens/hooks.h"
#include "memory/memory.h"

namespace screenstest {
namespace {

constexpr uint32_t kIsPlaceFree = 0x8005D474, kWidgetSetState = 0x800ADC40;

// Each test plants a mode byte, buttons and record fields in the console's memory, runs the game's
// routine through kit::call, then checks two things: the memory it left behind and the calls the
// recorder caught. A test that loops over cases clears the recorder each time round, since the
// counts would otherwise add up.
class FieldInputTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        acting();
        // Slot 0 belongs to the acting combatant. The others stand in a row at x = 6, 7 and 8, all
        // at z = 9, so a cursor position tells which of them was selected.
        for (uint8_t i = 1; i <= 3; i++) {
            others_[i] = combatant(i, 5.0f + i, 9.0f);
            actor(i, 5.0f + i, 0.0f, 9.0f);
        }
        set_mode(1);
        // Start needs this counter above three, so 4 lets a test press Start without further
        // set-up.
        counter(4);
        // The lambda reads place_free_ when it is called, so a test can change the answer between
        // two frames without placing the double again.
        rec().at(kIsPlaceFree, "IsPlaceFreeOfActors", 4, [this](uint8_t*, recomp_context*) { return place_free_; });
        rec().at(kWidgetSetState, "WidgetSetState", 2);
        // A walk rebuilds the ring: a table to place it in, and no ground under it.
        kit::w32(game::mem::ring_table, kit::alloc(560));
        rec().at(kRayCast, "RayCastCollision", 7);
    }
    void counter(uint32_t n) { kit::w32(record_ + 0x5448, n); }
    uint32_t frame() { return kit::call(game::HandleCombatFieldInput).u32(); }
    // Runs a whole frame for a single event, which is therefore the first of its frame; the result
    // is the frame's tick count, not the handler's answer.
    uint32_t one(uint32_t e) {
        queue_event(e);
        return frame();
    }
    uint32_t others_[4] = {}, place_free_ = 1;
};

TEST_F(FieldInputTest, TicksCountTheEventsEveryOneOfferedToTheMenusFirst) {
    set_mode(14);  // the pause: nothing acts on the events
    // An empty frame still counts as one tick, and the count stops at six: 0, 1, 3, 6 and 8 events
    // give 1, 1, 3, 6 and 6. The cap does not drop events, as all 8 still reach the menus.
    for (uint32_t events : {0u, 1u, 3u, 6u, 8u}) {
        SCOPED_TRACE(events);
        rec().clear();
        std::vector<uint32_t> queued;
        for (uint32_t i = 0; i < events; i++) queued.push_back(event(0, 0, A));
        for (uint32_t e : queued) queue_event(e);
        EXPECT_EQ(frame(), events == 0 ? 1u : std::min(events, 6u));
        const auto offered = rec().calls_of("can_Combat_C_vert");
        ASSERT_EQ(offered.size(), events);
        // The events carry the same press, so it is their addresses that show they were offered in
        // queue order.
        for (uint32_t i = 0; i < events; i++) EXPECT_EQ(offered[i].args[0], queued[i]);
    }
}

TEST_F(FieldInputTest, WhileTheHalfwordIsSetEventsAreCountedOnly) {
    kit::w16(game::mem::fade_state, 1);
    for (int i = 0; i < 3; i++) queue_event(event(1.0f, 0, START | A));
    EXPECT_EQ(frame(), 3u);
    EXPECT_EQ(count("can_Combat_C_vert"), 0u);
    // The dispatch raises this flag even for modes without a handler, so a zero here shows that no
    // event got as far as the dispatch.
    EXPECT_EQ(kit::r32(game::mem::reach_refresh), 0u);
    EXPECT_EQ(mode(), 1u);
    EXPECT_EQ(count("ControlActor"), 0u);
}

TEST_F(FieldInputTest, StartIsRefusedUntilTheCounterPassesThreeThenCancelKeysAreTried) {
    // Start and Z arrive in the same event. At counter 3 Start is refused and Z backs out to mode
    // 1; at 4 Start wins, the mode becomes 14 and Z has no effect.
    for (uint8_t m : {9, 10, 11, 18, 25}) {
        for (uint32_t n : {3u, 4u}) {
            SCOPED_TRACE(testing::Message() << "mode " << int(m) << " counter " << n);
            rec().clear();
            set_mode(m);
            counter(n);
            // Both words start with values that differ from the expected 1 and 0, so the checks
            // below prove that an accepted Start writes them.
            kit::w8(game::mem::fight_follow_up, 0);
            kit::w32(game::mem::pause_word, 7);
            one(event(0, 0, START | Z));
            if (n == 3) {
                EXPECT_EQ(mode(), 1u);  // Z backed out to free move
                EXPECT_EQ(count("EndItemMode"), m == 9 ? 1u : 0u);
                EXPECT_EQ(kit::r32(record_ + 0x5448), 3u);
                // One rebuild for each of the two reach records, as on every way back to free move
                // from a targeting mode.
                EXPECT_EQ(count("ComputeCombatantReach"), 2u);
            } else {
                EXPECT_EQ(mode(), 14u);
                EXPECT_EQ(kit::r8(game::mem::fight_follow_up), 1u);
                EXPECT_EQ(kit::r32(game::mem::pause_word), 0u);
                // An accepted Start uses up the counter, so another needs it above three again.
                EXPECT_EQ(kit::r32(record_ + 0x5448), 0u);
                ASSERT_EQ(count("FocusSlotActor"), 1u);
                EXPECT_EQ(rec().calls_of("FocusSlotActor")[0].args[0], 0u);
                EXPECT_EQ(count("StoreHalfAtDA4B0"), 1u);
            }
        }
    }
    // The modes that take only Start.
    for (uint8_t m : {2, 3, 4, 5, 6, 7, 8, 24, 26}) {
        for (uint32_t n : {3u, 4u}) {
            SCOPED_TRACE(testing::Message() << "mode " << int(m) << " counter " << n);
            rec().clear();
            set_mode(m);
            counter(n);
            one(event(0, 0, START | Z));
            // These modes answer Start through SuspendFightState and keep their mode byte, and Z
            // does not back out of them even when Start is refused.
            EXPECT_EQ(count("SuspendFightState"), n == 4 ? 1u : 0u);
            EXPECT_EQ(kit::r32(record_ + 0x5448), n == 4 ? 0u : n);
            EXPECT_EQ(mode(), m);
        }
    }
}

TEST_F(FieldInputTest, FreeMoveWithRHeldLeavesOnlyTheCamera) {
    kit::w8(game::mem::fight_marked_a, 0);
    kit::w8(me_ + 0x21, 4);
    // The fourth argument holds the buttons kept down, the third those newly pressed. With R down,
    // neither the full stick nor A and Z may do anything but reach ControlActor.
    const uint32_t e = event(1.0f, 0, A | Z, R);
    one(e);
    ASSERT_EQ(count("ControlActor"), 1u);
    EXPECT_EQ(rec().calls_of("ControlActor")[0].args[0], actor_);
    EXPECT_EQ(rec().calls_of("ControlActor")[0].args[1], e);
    EXPECT_EQ(count("SyncCombatantFromActor"), 1u);
    // Counts cannot be negative, so a sum of zero means that none of the three was called.
    EXPECT_EQ(count("IsNearMarkedCombatant") + count("ComputeCombatantReach") + count("EndCombatantTurn"), 0u);

    // Without R the stick walks (and A and Z wait for a resting stick).
    rec().clear();
    one(event(1.0f, 0, A | Z));
    EXPECT_EQ(count("IsNearMarkedCombatant"), 1u);
    EXPECT_EQ(count("ActorSetTarget"), 1u);
    EXPECT_EQ(count("ComputeCombatantReach") + count("EndCombatantTurn"), 0u);
}

TEST_F(FieldInputTest, AInFreeMoveChoosesByCandidatesAndAim) {
    struct Case {
        const char* what;
        uint8_t candidates, aimed;
        uint32_t pressed;
        uint8_t mode;
        bool ends_turn;
    } cases[] = {
        {"no candidates, Z too", 0, 0, A | Z, 1, true},
        {"no candidates, L too", 0, 0, A | L, 1, true},
        {"no candidates", 0, 0, A, 1, false},
        {"stepping", 2, 0, A | Z, 9, false},
        {"aimed", 2, 1, A, 18, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        set_mode(1);
        // The byte at 0xA3 is the number of candidates and 0xA6 the selected slot. With no
        // candidate, A needs Z or L beside it to end the turn; with candidates, the byte at 0x8A
        // of the combatant picks mode 18 when set and mode 9 when clear.
        kit::w8(reach_a() + 0xA3, c.candidates);
        kit::w8(reach_a() + 0xA6, 2);
        kit::w8(me_ + 0x8A, c.aimed);
        EXPECT_EQ(one(event(0, 0, c.pressed)), 1u);
        EXPECT_EQ(mode(), c.mode);
        EXPECT_EQ(count("EndCombatantTurn"), c.ends_turn ? 1u : 0u);
        if (c.ends_turn) {
            // Ending the turn leaves the rebuild flag down, although the dispatch raises it, so
            // the next empty frame does not rebuild reach on its account.
            EXPECT_EQ(kit::r32(game::mem::reach_refresh), 0u);
        }
        EXPECT_EQ(count("RefreshAttackTargets"), c.mode == 9 ? 1u : 0u);
        EXPECT_EQ(count("RefreshAttackTargetsAndLook"), c.mode == 18 ? 1u : 0u);
        if (c.mode == 9) {
            ASSERT_EQ(count("SetCurrentActor"), 1u);
            // The actor table has four bytes per slot, so offset 8 is slot 2, the one planted at
            // 0xA6.
            EXPECT_EQ(rec().calls_of("SetCurrentActor")[0].args[0], kit::r32(game::mem::combat_actor_table + 8));
        }
    }
    // A computer-controlled combatant hands the field over.
    kit::w32(me_ + 0x44, kit::alloc(8));
    set_mode(1);
    one(event(0, 0, A));
    EXPECT_EQ(mode(), 8u);
}

TEST_F(FieldInputTest, ConfirmingATargetHandsItOverOrMarksTheSelf) {
    // The mark is the slot whose word is set in the reach record's table at 0x48. Slot 0 is the
    // acting combatant itself and leads to mode 6; another slot is handed over with the mode
    // unchanged. With nothing marked, an attack stays in its mode while a spell returns to free
    // move.
    struct Case {
        const char* what;
        uint8_t mode;
        uint32_t reach_off;
        int mark;  // -1 none
        uint8_t expect_mode;
        bool handed;
    } cases[] = {
        {"attack self", 9, kReachA, 0, 6, false},
        {"attack other", 9, kReachA, 2, 9, true},
        {"attack none", 9, kReachA, -1, 9, false},
        {"aimed self", 18, kReachA, 0, 6, false},
        {"spell self", 10, kReachB, 0, 6, false},
        {"spell other", 10, kReachB, 3, 10, true},
        {"spell none", 10, kReachB, -1, 1, false},
        {"area other", 11, kReachB, 1, 11, true},
        {"area none", 11, kReachB, -1, 1, false},
    };
    source_ = kit::alloc(0x40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        set_mode(c.mode);
        // Both tables are emptied because a mark from an earlier case would be taken as a second
        // target.
        for (uint32_t i = 0; i < 4; i++) {
            kit::w32(record_ + kReachA + 0x48 + 4 * i, 0);
            kit::w32(record_ + kReachB + 0x48 + 4 * i, 0);
        }
        if (c.mark >= 0) kit::w32(record_ + c.reach_off + 0x48 + 4 * c.mark, 1);
        // 0xEE is no valid slot, so finding it afterwards shows that the chosen slot was not
        // written when nothing was marked.
        kit::w8(record_ + 0x14, 0xEE);
        const uint32_t character = kit::r32(me_ + 0x40);
        // A nonzero start value makes the clearing visible: choosing a target for a spell sets
        // this byte to 0.
        kit::w8(character + 0x3C, 9);
        one(event(0, 0, A));
        EXPECT_EQ(mode(), c.expect_mode);
        const auto handed = rec().calls_of("FaceCombatantToward");
        ASSERT_EQ(handed.size(), c.handed ? 1u : 0u);
        if (c.handed) {
            EXPECT_EQ(handed[0].args[0], me_);
            EXPECT_EQ(handed[0].args[1], others_[c.mark]);
        }
        EXPECT_EQ(kit::r8(record_ + 0x14), c.mark >= 0 ? static_cast<uint8_t>(c.mark) : 0xEEu);
        const bool attack = c.reach_off == kReachA;
        if (c.mark >= 0 && !attack) {
            EXPECT_EQ(kit::r8(character + 0x3C), 0u);
        }
        if (attack) {
            EXPECT_EQ(count("ClearReachMap"), c.mark >= 0 ? 1u : 0u);
        }
    }
}

TEST_F(FieldInputTest, AreaOfTheOnePlacedSpellNeedsAFreePlace) {
    source_ = kit::alloc(0x40);
    kit::w8(game::mem::placed_spell, 0x2A);
    // The low byte, 0x2A, matches the planted spell byte. The 0x032B used further down differs
    // only there, and that is enough to skip the place test.
    kit::w16(source_, 0x032A);
    kit::w16(kit::r32(me_ + 0x40), 0x0207);
    set_cursor(6.5f, 7.25f);
    for (uint32_t free_place : {0u, 1u}) {
        SCOPED_TRACE(free_place);
        rec().clear();
        set_mode(11);
        place_free_ = free_place;
        kit::w32(record_ + kReachB + 0x48 + 4, 1);
        one(event(0, 0, A));
        const auto tests = rec().calls_of("IsPlaceFreeOfActors");
        ASSERT_EQ(tests.size(), 1u);
        EXPECT_EQ(tests[0].args[0], record_);
        EXPECT_EQ(tests[0].args[1], 0x0207u);
        EXPECT_EQ(bits_float(tests[0].args[2]), 6.5f);
        EXPECT_EQ(bits_float(tests[0].args[3]), 7.25f);
        // The double's answer of 0 or 1 is also the expected number of hand-overs: a taken place
        // refuses the press and leaves the player aiming in mode 11.
        EXPECT_EQ(count("FaceCombatantToward"), free_place);
        EXPECT_EQ(mode(), 11u);
    }
    // Any other spell is not tested.
    rec().clear();
    kit::w16(source_, 0x032B);
    one(event(0, 0, A));
    EXPECT_EQ(count("IsPlaceFreeOfActors"), 0u);
    EXPECT_EQ(count("FaceCombatantToward"), 1u);
}

TEST_F(FieldInputTest, AreaAimMovesTheCursorOnTheFirstEventOnly) {
    source_ = kit::alloc(0x40);
    kit::w8(source_ + 0x1C, 10);
    set_mode(11);
    set_cursor(5.0f, 5.0f);
    // Three events with the stick fully up move the cursor by one step of 0.8, the same as a
    // single event would, and rebuild reach once. Moving per event would end at 7.4.
    for (int i = 0; i < 3; i++) queue_event(event(0, 1.0f, 0));
    EXPECT_EQ(frame(), 3u);
    EXPECT_FLOAT_EQ(cursor_y(), 5.8f);
    EXPECT_FLOAT_EQ(cursor_x(), 5.0f);
    const auto rebuilt = rec().calls_of("ComputeCombatantReach");
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(rebuilt[0].args[0], reach_b());
    // The radius is the source's byte times the rank, low 8 bits: 10 x 26 = 260 is 4.
    rec().clear();
    rank_ = 26;
    set_cursor(5.0f, 5.0f);
    kit::wf32(view_ + 0x34, 1.0f);
    // Eight steps of 0.8 would travel 6.4, but the wrapped radius of 4 stops the cursor at 9.0. An
    // unwrapped 260 would have let it reach 11.4.
    for (int k = 0; k < 8; k++) one(event(0, 1.0f, 0));
    EXPECT_FLOAT_EQ(cursor_y(), 5.0f + 4.0f);
}

TEST_F(FieldInputTest, AttackAimStepsWithCKeysAndTheHookAddsTheDpad) {
    set_mode(18);
    kit::w8(reach_a() + 0xA6, 3);
    kit::w8(reach_a() + 0xA5, 1);
    set_cursor(5.0f, 5.0f);
    // The game's own: the D-pad is not a C key, the stick aims.
    one(event(0, 1.0f, DPAD_LEFT));
    EXPECT_EQ(count("CycleTargetAndLook"), 0u);
    EXPECT_FLOAT_EQ(cursor_y(), 5.8f);
    // The edition's: D-pad left and right count as C-left and C-right.
    game::hooks::set(game::hooks::combat_screens::morva_flags_fix, [](uint8_t*, recomp_context* ctx) {
        const uint32_t e = static_cast<uint32_t>(ctx->gpr[4]);
        const uint32_t w = kit::r32(e + 8);
        kit::w32(e + 8, w | ((w >> 8) & 3));
    });
    rec().clear();
    one(event(0, 1.0f, DPAD_LEFT));
    const auto steps = rec().calls_of("CycleTargetAndLook");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].args[1], 1u);
    // A step takes precedence over the stick in the same event: the cursor jumps to slot 3 at (8,
    // 9) instead of moving another 0.8 up.
    EXPECT_EQ(cursor_x(), 8.0f);  // on the selected candidate's actor
    EXPECT_EQ(cursor_y(), 9.0f);
    EXPECT_EQ(count("ActorSetFacing"), 1u);
}

TEST_F(FieldInputTest, AfterAHandlerAnswersNoLaterEventIsDispatched) {
    const uint32_t pause = event(0, 0, START), back = event(0, 0, B);
    // The menus see the second event after Start has already been answered. Changing the mode at
    // that moment proves that the dispatch is skipped altogether, and not merely that mode 14
    // ignores B.
    menu_ = [this, back](uint32_t e) {
        if (e == back) set_mode(9);  // a mode whose handler would take B
        return 0u;
    };
    queue_event(pause);
    queue_event(back);
    EXPECT_EQ(frame(), 2u);
    EXPECT_EQ(mode(), 9u);
    EXPECT_EQ(count("EndItemMode"), 0u);
    EXPECT_EQ(count("can_Combat_C_vert"), 2u);
}

TEST_F(FieldInputTest, TheNextEmptyFrameRebuildsBothReachRecords) {
    // A player's target choice in modes 9, 10 and 18 keeps its reach records, yet the flag is
    // lowered all the same, so the rebuild is dropped rather than postponed. For a
    // computer-controlled combatant modes 9 and 18 do rebuild.
    struct Case {
        bool computer;
        uint8_t mode;
        bool rebuilds;
    } cases[] = {{false, 9, false}, {false, 10, false}, {false, 18, false}, {false, 1, true},
                 {false, 11, true}, {true, 9, true},    {true, 18, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.computer << " " << int(c.mode));
        rec().clear();
        kit::w32(me_ + 0x44, c.computer ? kit::alloc(8) : 0);
        set_mode(c.mode);
        kit::w32(game::mem::reach_refresh, 1);
        EXPECT_EQ(frame(), 1u);
        EXPECT_EQ(kit::r32(game::mem::reach_refresh), 0u);
        const auto rebuilt = rec().calls_of("ComputeCombatantReach");
        ASSERT_EQ(rebuilt.size(), c.rebuilds ? 2u : 0u);
        if (c.rebuilds) {
            EXPECT_EQ(rebuilt[0].args[0], reach_a());
            EXPECT_EQ(rebuilt[1].args[0], reach_b());
            EXPECT_EQ(rebuilt[1].args[1], me_);
        }
        // Without the flag nothing is rebuilt.
        rec().clear();
        frame();
        EXPECT_EQ(count("ComputeCombatantReach"), 0u);
    }
}

TEST_F(FieldInputTest, EveryModeByteDispatchesOnlyBelow32ToItsHandler) {
    const std::set<int> handled{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 18, 22, 23, 24, 25, 26};
    const uint32_t e = event(0, 0, START);
    // Calls the dispatch directly, without the event queue or menus, for every value a byte can
    // hold. Values from 32 up must fall through like the unhandled ones below it.
    for (int m = 0; m < 256; m++) {
        SCOPED_TRACE(m);
        rec().clear();
        set_mode(static_cast<uint8_t>(m));
        // Handlers that accept Start reset the counter, so it is set again for each mode;
        // otherwise later modes would refuse the press.
        counter(4);
        kit::w32(game::mem::reach_refresh, 0);
        // Only free move answers 1 to Start, and that answer is what keeps the frame's later
        // events from being dispatched.
        EXPECT_EQ(kit::call(game::DispatchCombatFieldEvent, e, 1).u32(), m == 1 ? 1u : 0u);
        EXPECT_EQ(kit::r32(game::mem::reach_refresh), 1u);
        if (handled.count(m) != 0) {
            EXPECT_GT(rec().calls().size(), 0u);
        } else {
            EXPECT_EQ(rec().calls().size(), 0u);
            EXPECT_EQ(mode(), m);
            EXPECT_EQ(kit::r32(record_ + 0x5448), 4u);
        }
    }
}

TEST_F(FieldInputTest, ANoticeOnScreenTakesTheNextPressAndEndsTheTurn) {
    const uint32_t notice = kit::alloc(0x80);
    kit::w32(record_ + 0x4FB8, notice);
    one(event(1.0f, 0, 0));  // the stick alone presses nothing
    EXPECT_EQ(kit::r32(record_ + 0x4FB8), notice);
    EXPECT_EQ(count("ControlActor"), 1u);
    rec().clear();
    one(event(0, 0, 0x40000));  // a stick direction counts as a press
    // The press is spent on the notice: its word is cleared, the widget is put in state 5 and the
    // turn ends, with no ControlActor call for that event.
    EXPECT_EQ(kit::r32(record_ + 0x4FB8), 0u);
    const auto closed = rec().calls_of("WidgetSetState");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].args[0], notice);
    EXPECT_EQ(closed[0].args[1], 5u);
    EXPECT_EQ(count("EndCombatantTurn"), 1u);
    EXPECT_EQ(count("ControlActor"), 0u);
    // While the field takes no input nothing is handled.
    rec().clear();
    // The notice is gone and the counter is still 4, so this word alone is what holds Start back.
    kit::w32(record_ + 0x543C, 1);
    one(event(0, 0, START));
    EXPECT_EQ(mode(), 1u);
    EXPECT_EQ(count("StoreHalfAtDA4B0"), 0u);
}

TEST_F(FieldInputTest, TheMovingActorTheChosenSelfAndTheStance) {
    // In mode 5, A finishes the move only while bit 0x10 of the actor's flags is set. Mode 6 waits
    // for bit 0x20 and needs no press. Mode 25 tries the stance on A, whatever the flags.
    struct Case {
        uint8_t mode;
        uint16_t actor_flags;
        uint32_t pressed;
        const char* call;
        size_t calls;
    } cases[] = {
        {5, 0x10, A, "ActorFinishMove", 1}, {5, 0x00, A, "ActorFinishMove", 0}, {5, 0x10, B, "ActorFinishMove", 0},
        {6, 0x20, 0, "CopyFacingToActor", 1}, {6, 0x10, 0, "CopyFacingToActor", 0},
        {25, 0, A, "TryEnterStance", 1},      {25, 0, B, "TryEnterStance", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.actor_flags << " " << c.pressed);
        rec().clear();
        set_mode(c.mode);
        kit::w16(actor_ + 0x1E, c.actor_flags);
        one(event(0, 0, c.pressed));
        EXPECT_EQ(count(c.call), c.calls);
    }
}

TEST_F(FieldInputTest, TheMenusChoiceOfSourceAndTheirWayBack) {
    struct Case {
        const char* what;
        bool computer, has_source;
        uint8_t source_flags, mode;
        size_t refreshes;
    } cases[] = {
        {"area", false, true, 0x10 | 0x01, 11, 0}, {"target", false, true, 0x20, 10, 1},
        {"no source", false, false, 0, 1, 0},      {"computer", true, true, 0x10, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        set_mode(1);
        kit::w32(me_ + 0x44, c.computer ? kit::alloc(8) : 0);
        source_ = c.has_source ? kit::alloc(0x40) : 0;
        // Bit 0x10 selects area aiming in mode 11, even with bit 0x01 beside it; 0x20 selects a
        // single target in mode 10, which alone refreshes the target list.
        if (source_ != 0) kit::w8(source_ + 0x20, c.source_flags);
        kit::call(game::BeginSourceTargeting);
        EXPECT_EQ(mode(), c.mode);
        const auto refreshed = rec().calls_of("RefreshSpellTargets");
        ASSERT_EQ(refreshed.size(), c.refreshes);
        if (c.refreshes != 0) {
            EXPECT_EQ(refreshed[0].args[0], reach_b());
            EXPECT_EQ(refreshed[0].args[1], me_);
        }
    }
    // The last case left the combatant computer-controlled; the way back is tested for a player.
    kit::w32(me_ + 0x44, 0);
    for (uint8_t m : {9, 10, 1}) {
        SCOPED_TRACE(int(m));
        rec().clear();
        set_mode(m);
        set_cursor(0.5f, 0.25f);
        // Of 0x0301 only the high byte is cleared, giving 0x0001. Called in free move, the routine
        // must leave flags, cursor and reach alone, which the mode 1 round checks.
        kit::w16(me_ + 0x2C, 0x0301);
        kit::call(game::CloseTargetChoice);
        EXPECT_EQ(mode(), 1u);
        // Free move starts on the acting combatant with its action flags cleared.
        EXPECT_EQ(kit::r16(me_ + 0x2C), m == 1 ? 0x0301u : 0x0001u);
        EXPECT_EQ(cursor_x(), m == 1 ? 0.5f : 5.0f);
        EXPECT_EQ(cursor_y(), m == 1 ? 0.25f : 5.0f);
        EXPECT_EQ(count("EndItemMode"), m == 9 ? 1u : 0u);
        EXPECT_EQ(count("ComputeCombatantReach"), m == 1 ? 0u : 2u);
    }
}

}  // namespace
}  // namespace screenstest
