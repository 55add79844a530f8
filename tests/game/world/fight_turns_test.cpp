// Walks, turns and turn states: the walk's step through the edition's close-count rule (a step
// of 1 at one tick counts as 3 and stops draining the countdown, at three ticks it is the
// game's own), the walk's end by arrival or by the countdown, follow-up 8 giving state 6 after
// the facing is pushed; a combatant without an actor finishes its walk or is sent on its move;
// the strike chosen after a turn; area targets at least 60 ticks apart, the caster as its own
// next target, a fallen target's actor taken out with its mark; the turn pause.
#include "fight_fixture.h"
#include "world/hooks.h"
#include "memory/memory.h"

namespace fighttest {
namespace {

// Checks the states in which a combatant walks, turns, works through its targets or waits, by
// running one frame or step and reading back the state byte, countdowns and recorded calls.
// TurnTest supplies the acting combatant with its actor and model; AreaTest adds three targets and
// a working target list. Stubs do not carry out a turn's end or a strike, so the state seen after
// a frame is what the state function itself wrote. A frame usually draws the scene and then acts,
// and run() resets the cursor so that drawn() speaks for the latest frame.
constexpr uint32_t kControl = 0x80F40000;
// What the hook found in the two registers on its last run: the walk's step in v0 and the ticks in
// s7, with a count of its runs.
struct HookSeen {
    uint32_t v0 = 0, s7 = 0;
    int calls = 0;
};
// Global because the hook is a plain function with no access to the test object; it is reset for
// each test and each walk case so that calls counts one frame.
HookSeen g_close_seen;

// The edition's rule for the walk's step: below 3 at fewer than 3 ticks, the step is tripled
// and divided by the ticks (at least 1), in 8 bits.
void close_count_rule(uint8_t*, recomp_context* ctx) {
    const uint32_t v0 = static_cast<uint32_t>(ctx->gpr[reg::v0]), s7 = static_cast<uint32_t>(ctx->gpr[reg::s7]);
    // Saved before v0 is changed, so the test sees the step as the game computed it.
    g_close_seen = {v0, s7, g_close_seen.calls + 1};
    // A step of 1 at one tick gives 3, 2 at two ticks gives 6 / 2 = 3, and 1 at two ticks gives 3
    // / 2 = 1 in whole numbers. Zero ticks divide by 1 instead of 0, and a step of 0 stays 0.
    if (v0 < 3 && s7 < 3) recomp::set_gpr32(ctx, reg::v0, ((3 * v0) & 0xFF) / (s7 == 0 ? 1 : s7));
}

// Fixture with one acting combatant in slot 0. A test steers it through the actor's flags, the
// follow-up state and the combatant's ai word, where 0 means no computer control.
class TurnTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        g_close_seen = {};
        draws(0x80021564, "StepFightScene", 2);
        stub(0x80061300, "EndCombatantTurn", 1);
        // Notes the state at the moment of the push, because the walk's end writes the state once
        // before this call and again after it.
        rec().at(0x8005FC98, "PushFacingToActor", 1, [this](uint8_t*, recomp_context*) {
            state_at_push_ = kit::r8(game::mem::fight_state);
            return 0u;
        });
        stub(0x8005B434, "ComputerDecides", 1);
        stub(0x8005FE64, "CopyFacingToActor", 1);
        stub(0x8005FC38, "WalkActorToCombatant", 1);
        stub(0x80065F6C, "StartStrike", 5);
        acting_ = combatant(0);
        kit::w32(cs_ + game::mem::combat_state::current, acting_);
        actor_ = actor_of(0);
        record_ = kit::alloc(0x40);
        kit::w32(actor_ + game::mem::actor::model, record_);
        // With a scale of 1 the distance moved is cut down to the step directly, 1.5 to 1 and 0.5
        // to 0. Root motion below the threshold of 0.5 counts as not walking.
        kit::wf32(game::mem::fight_walk_scale, 1.0f);
        kit::wf32(game::mem::fight_walk_threshold, 0.5f);
        // A recognisable word that has to come through as the fifth argument of StartStrike.
        kit::w32(game::mem::fight_strike_word, 0xC0FFEE);
    }
    uint32_t run(GameFunction f, uint32_t ticks) {
        kit::w32(cursor_word_, kCursor);
        return kit::call(f, cursor_word_, ticks).u32();
    }
    bool drawn() const { return kit::r32(cursor_word_) == kCursor + 8; }
    uint32_t acting_ = 0, actor_ = 0, record_ = 0;
    uint8_t state_at_push_ = 0;
};

// Each case is one frame from a countdown of 100. A step of 3 or more after the rule leaves it at
// 100; a smaller one takes the frame's ticks off, as does root motion under the threshold whatever
// the step.
TEST_F(TurnTest, TheWalkStepCountsThroughTheCloseCountRule) {
    struct Case {
        float moved;
        uint32_t ticks;
        float root_motion;
        bool hooked;
        int32_t countdown_after;  // from 100
        uint32_t hook_v0;         // the step the hook was given
    };
    const Case cases[] = {
        {1.5f, 1, 1.0f, true, 100, 1},   // 1 at one tick counts as 3
        {1.5f, 1, 1.0f, false, 99, 1},   // the game's own: 1 drains
        {1.5f, 3, 1.0f, true, 97, 1},    // at three ticks the step is unchanged
        {2.0f, 2, 1.0f, true, 100, 2},   // 2 at two ticks: 6 / 2
        {1.0f, 2, 1.0f, true, 98, 1},    // 1 at two ticks: 3 / 2 = 1
        {0.5f, 1, 1.0f, true, 99, 0},    // no headway at all stays 0
        {1.5f, 1, 0.25f, true, 99, 1},   // the root motion below its threshold drains anyway
        {5.0f, 1, 1.0f, true, 100, 5},   // a step of 5 is the game's own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moved * 100 + c.ticks * 10 + (c.hooked ? 1 : 0));
        // The second case needs the game's own behaviour, so the hook of the case before it has to
        // be removed.
        game::hooks::reset();
        if (c.hooked) {
            game::hooks::set(game::hooks::world::morva_combat_close_count, close_count_rule);
        }
        g_close_seen = {};
        rec().clear();
        kit::w8(game::mem::fight_state, fg::st_moving);
        kit::w16(actor_ + game::mem::actor::flags, game::mem::actor::flag_moving);
        put3(game::mem::fight_walk_previous, {10.0f, 0.0f, 4.0f});
        // The actor has moved along the third coordinate only, so the distance from the previous
        // position is exactly c.moved.
        put3(actor_ + game::mem::actor::position, {10.0f, 0.0f, 4.0f + c.moved});
        kit::wf32(record_ + game::mem::animated_model::root_motion, c.root_motion);
        kit::w32(cs_ + game::mem::combat_state::walk_wait, 100);
        EXPECT_EQ(run(game::WalkState, c.ticks), 2u);
        EXPECT_TRUE(drawn());
        EXPECT_EQ(kit::rs32(cs_ + game::mem::combat_state::walk_wait), c.countdown_after);
        if (c.hooked) {
            EXPECT_EQ(g_close_seen.calls, 1);
            EXPECT_EQ(g_close_seen.v0, c.hook_v0);
            EXPECT_EQ(g_close_seen.s7, c.ticks);
        }
        // Still walking: the state stays, the position is kept for the next frame.
        EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_moving);
        EXPECT_EQ(get3(game::mem::fight_walk_previous), (std::array<float, 3>{10.0f, 0.0f, 4.0f + c.moved}));
        EXPECT_EQ(count_of("EndCombatantTurn"), 0u);
    }
}

// A cleared moving flag is arrival and is looked at before the countdown: the third case ends the
// walk normally although its countdown is -5 and the computer has control. While still moving, 1 -
// 1 = 0 ends the wait, and 2 - 1 = 1 does not.
TEST_F(TurnTest, AWalkEndsOnArrivalOrByItsCountdown) {
    struct Case {
        uint16_t flags;
        uint8_t follow;
        int32_t countdown;
        uint32_t control;
        uint8_t state;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, 8, 50, 0, fg::st_walked, {"PushFacingToActor"}},
        {0, 4, 50, 0, 4, {"EndCombatantTurn"}},
        {0, 1, -5, kControl, 1, {"EndCombatantTurn"}},
        {game::mem::actor::flag_moving, 8, 1, 0, fg::st_moving, {"EndCombatantTurn"}},        // drained to 0
        {game::mem::actor::flag_moving, 8, 1, kControl, fg::st_moving, {"ComputerDecides"}},  // the computer decides
        {game::mem::actor::flag_moving, 8, 2, kControl, fg::st_moving, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags * 1000 + c.follow * 10 + c.countdown);
        rec().clear();
        state_at_push_ = 0;
        kit::w8(game::mem::fight_state, fg::st_moving);
        kit::w8(game::mem::fight_follow_up, c.follow);
        kit::w16(actor_ + game::mem::actor::flags, c.flags);
        kit::w32(acting_ + game::mem::combatant::ai, c.control);
        put3(game::mem::fight_walk_previous, {0, 0, 0});
        // No headway is a step of 0, which is the same with or without the close-count rule, so
        // one tick is taken off.
        put3(actor_ + game::mem::actor::position, {0, 0, 0});  // no headway: drains 1 tick
        kit::wf32(record_ + game::mem::animated_model::root_motion, 1.0f);
        kit::w32(cs_ + game::mem::combat_state::walk_wait, static_cast<uint32_t>(c.countdown));
        run(game::WalkState, 1);
        EXPECT_EQ(kit::r8(game::mem::fight_state), c.state);
        EXPECT_EQ(names_in({"PushFacingToActor", "EndCombatantTurn", "ComputerDecides"}), c.calls);
        if (!c.calls.empty()) {
            // ComputerDecides receives the control from the combatant's ai word, while the other
            // two receive the combatant.
            EXPECT_EQ(args_of(c.calls[0]), (std::vector<uint32_t>{c.calls[0] == "ComputerDecides" ? kControl : acting_}));
        }
        // Follow-up 8 is stored as the state first, the facing is pushed while it holds, and state
        // 6 replaces it afterwards.
        if (c.state == fg::st_walked) {
            EXPECT_EQ(state_at_push_, fg::st_decide);
        }
    }
}

// With no actor there is no moving flag to wait for, so the walk finishes in its first frame. The
// countdown must stay at 40, which shows that the walking step was not run.
TEST_F(TurnTest, ACombatantWithoutActorFinishesItsMoveOrIsSentOn) {
    kit::w32(game::mem::combat_actor_table, 0);
    // The walk: counted as arrived, into the follow-up state.
    struct Case {
        uint8_t follow, state;
        const char* call;
    };
    for (const Case& c : {Case{8, fg::st_walked, "PushFacingToActor"}, Case{4, 4, "EndCombatantTurn"}}) {
        SCOPED_TRACE(static_cast<int>(c.follow));
        rec().clear();
        kit::w8(game::mem::fight_state, fg::st_moving);
        kit::w8(game::mem::fight_follow_up, c.follow);
        kit::w32(cs_ + game::mem::combat_state::walk_wait, 40);
        EXPECT_EQ(run(game::WalkState, 2), 2u);
        EXPECT_EQ(kit::r8(game::mem::fight_state), c.state);
        EXPECT_EQ(args_of(c.call), (std::vector<uint32_t>{acting_}));
        EXPECT_EQ(kit::rs32(cs_ + game::mem::combat_state::walk_wait), 40);
        EXPECT_TRUE(drawn());
    }
    // The turn before a move: the move is sent on.
    rec().clear();
    kit::w8(game::mem::fight_state, 7);
    EXPECT_EQ(run(game::TurnThenMoveState, 2), 2u);
    EXPECT_EQ(names_in({"CopyFacingToActor", "WalkActorToCombatant"}),
              (std::vector<std::string>{"CopyFacingToActor", "WalkActorToCombatant"}));
    EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_moving);
    EXPECT_TRUE(drawn());
}

// While the turning flag is set the frame is drawn and the state stays 7; once it is clear the
// move starts in that same frame.
TEST_F(TurnTest, TheTurnBeforeAMoveWaitsForTheActor) {
    for (uint16_t flags : {game::mem::actor::flag_turning, uint16_t{0}}) {
        SCOPED_TRACE(flags);
        rec().clear();
        kit::w8(game::mem::fight_state, 7);
        kit::w16(actor_ + game::mem::actor::flags, flags);
        run(game::TurnThenMoveState, 1);
        EXPECT_EQ(kit::r8(game::mem::fight_state), flags != 0 ? 7 : fg::st_moving);
        EXPECT_EQ(count_of("WalkActorToCombatant"), flags != 0 ? 0u : 1u);
        EXPECT_TRUE(drawn());
    }
}

TEST_F(TurnTest, AfterTurningTheStrikeIsChosenOrTheActionEnds) {
    const uint32_t target = combatant(2);
    kit::w8(cs_ + game::mem::combat_state::ai_target, 2);
    const uint32_t character = kit::r32(acting_ + game::mem::combatant::character);
    struct Case {
        bool in_a, in_b;
        uint8_t stance;
        uint32_t control;
        std::vector<uint32_t> strike;  // mode, set; empty when the action ends
    };
    // The weapon list is asked first, so a target in both lists gets mode 1 with 1021. A target in
    // the spell list alone needs computer control, and the level byte then picks the last number:
    // 0x7F gives 1026 and 0x80 gives 1030. Without control, or in neither list, the turn ends.
    const Case cases[] = {
        {true, true, 0x80, kControl, {1, 1021}},
        {false, true, 0x7F, kControl, {0, 1026}},
        {false, true, 0x80, kControl, {0, 1030}},
        {false, true, 0x80, 0, {}},
        {false, false, 0x80, kControl, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in_a * 1000 + c.in_b * 100 + c.stance + (c.control ? 1 : 0));
        rec().clear();
        kit::w8(game::mem::fight_state, 7);
        kit::w8(game::mem::fight_follow_up, fg::st_strike);
        kit::w16(actor_ + game::mem::actor::flags, 0);
        // The target is combatant 2, so its entry lies 2 x 4 = 8 bytes into each list.
        kit::w32(cs_ + (game::mem::combat_state::weapon_reach + game::mem::reach_map::selected) + 8, c.in_a ? 1 : 0);
        kit::w32(cs_ + (game::mem::combat_state::spell_reach + game::mem::reach_map::selected) + 8, c.in_b ? 1 : 0);
        kit::w8(character + game::mem::character::pending_level, c.stance);
        kit::w32(acting_ + game::mem::combatant::ai, c.control);
        EXPECT_EQ(run(game::FaceTargetState, 1), 2u);
        EXPECT_EQ(args_of("CopyFacingToActor"), (std::vector<uint32_t>{acting_}));
        // The follow-up becomes the state even when no strike starts; the EndCombatantTurn stub
        // changes nothing, so the value stays visible.
        EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_strike);
        if (c.strike.empty()) {
            EXPECT_EQ(count_of("StartStrike"), 0u);
            EXPECT_EQ(args_of("EndCombatantTurn"), (std::vector<uint32_t>{acting_}));
        } else {
            EXPECT_EQ(args_of("StartStrike"), (std::vector<uint32_t>{acting_, target, c.strike[0], c.strike[1], 0xC0FFEE}));
            EXPECT_EQ(count_of("EndCombatantTurn"), 0u);
        }
        EXPECT_TRUE(drawn());
    }
    // Follow-up 8: the computer decides again.
    rec().clear();
    kit::w8(game::mem::fight_follow_up, fg::st_decide);
    kit::w32(acting_ + game::mem::combatant::ai, kControl);
    run(game::FaceTargetState, 1);
    EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_decide);
    EXPECT_EQ(args_of("ComputerDecides"), (std::vector<uint32_t>{kControl}));
    EXPECT_EQ(count_of("StartStrike"), 0u);
    // Still turning: only drawn.
    rec().clear();
    kit::w8(game::mem::fight_state, 7);
    kit::w16(actor_ + game::mem::actor::flags, game::mem::actor::flag_turning);
    run(game::FaceTargetState, 1);
    EXPECT_EQ(kit::r8(game::mem::fight_state), 7);
    EXPECT_EQ(rec_->names(), (std::vector<std::string>{"StepFightScene"}));
    // No actor: the action ends undrawn; no acting combatant: nothing at all.
    rec().clear();
    // The two cases without data come last because they clear the table entry and the acting
    // combatant that the cases above rely on.
    kit::w32(game::mem::combat_actor_table, 0);
    run(game::FaceTargetState, 1);
    EXPECT_EQ(rec_->names(), (std::vector<std::string>{"EndCombatantTurn"}));
    EXPECT_FALSE(drawn());
    rec().clear();
    kit::w32(cs_ + game::mem::combat_state::current, 0);
    EXPECT_EQ(run(game::FaceTargetState, 1), 2u);
    EXPECT_TRUE(rec_->names().empty());
}

// Fixture for an action on several targets. The caster stays in slot 0 and the targets are slots 1
// to 3, and the unselect stub really edits the lists, since choosing the next target depends on
// what is left in them.
class AreaTest : public TurnTest {
protected:
    void SetUp() override {
        TurnTest::SetUp();
        // Matches on the character's address, not the combatant's, so dead_ has to be filled with
        // characters.
        rec().at(0x8006EA54, "IsDead", 1, [this](uint8_t*, recomp_context* ctx) {
            return dead_.count(kit::arg_u32(ctx, 0)) ? 1u : 0u;
        });
        // Taking a target off a list clears its entry and counts it off.
        rec().at(0x8006918C, "UnselectTarget", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t map = kit::arg_u32(ctx, 0), t = kit::arg_u32(ctx, 1) & 0xFF;
            const uint32_t list = map == cs_ + game::mem::combat_state::weapon_reach ? (game::mem::combat_state::weapon_reach + game::mem::reach_map::selected) : (game::mem::combat_state::spell_reach + game::mem::reach_map::selected);
            const uint32_t count = map == cs_ + game::mem::combat_state::weapon_reach ? (game::mem::combat_state::weapon_reach + game::mem::reach_map::selected_count) : (game::mem::combat_state::spell_reach + game::mem::reach_map::selected_count);
            // Each step asks both lists to drop the target. Returning early for a list that does
            // not hold it keeps that list's 8-bit count from going below 0 and wrapping to 255.
            if (kit::r32(cs_ + list + 4 * t) == 0) return 0u;
            kit::w32(cs_ + list + 4 * t, 0);
            kit::w8(cs_ + count, static_cast<uint8_t>(kit::r8(cs_ + count) - 1));
            return 1u;
        });
        stub(0x80014A3C, "ActorClearFlags", 2);
        stub(0x80015E30, "SetCurrentActor", 1);
        stub(0x8005F96C, "TurnCombatantTowardCell", 3);
        for (uint32_t slot = 1; slot <= 3; slot++) targets_[slot] = combatant(slot);
        kit::w8(acting_ + game::mem::combatant::actor_slot, 0);
    }
    // Marks slots in the list at one offset and stores their number at the other. The count is
    // overwritten, not added to, so a list's slots have to be given in a single call.
    void hit(uint32_t list, uint32_t count, std::initializer_list<uint32_t> slots) {
        for (uint32_t s : slots) kit::w32(cs_ + list + 4 * s, 1);
        kit::w8(cs_ + count, static_cast<uint8_t>(slots.size()));
    }
    std::set<uint32_t> dead_;
    uint32_t targets_[4] = {};
};

// At 7 ticks a frame the timer stands at 56 after eight frames and 63 after nine, so the first
// target falls at tick 63. The timer restarts from 0 and the 3 spare ticks are dropped, which puts
// the second at 126 and not at 119.
TEST_F(AreaTest, TargetsAreResolvedAtLeastSixtyTicksApart) {
    hit((game::mem::combat_state::weapon_reach + game::mem::reach_map::selected), (game::mem::combat_state::weapon_reach + game::mem::reach_map::selected_count), {1, 2});
    kit::w8(cs_ + game::mem::combat_state::ai_target, 1);
    kit::w32(cs_ + game::mem::combat_state::tick_timer, 0);
    // The cell of the next target, as the combat rules round its position.
    rec().at(0x8005EE90, "Vec2RoundX", 1, [](uint8_t*, recomp_context*) { return 3u; });
    // This is -3 as a 32-bit value; the turn call below has to receive it cut to 8 bits, as 0xFD.
    rec().at(0x8005EEE4, "Vec2RoundY", 1, [](uint8_t*, recomp_context*) { return 0xFFFFFFFDu; });
    std::vector<uint32_t> steps;  // the tick at which each target was resolved
    uint32_t tick = 0;
    // The limit of 40 frames lets the test fail instead of looping forever should the turn not
    // end.
    for (int frame = 0; frame < 40 && count_of("EndCombatantTurn") == 0; frame++) {
        const size_t before = count_of("UnselectTarget");
        tick += 7;
        EXPECT_EQ(run(game::AreaEffectState, 7), 2u);
        EXPECT_TRUE(drawn());
        if (count_of("UnselectTarget") != before) steps.push_back(tick);
    }
    EXPECT_EQ(steps, (std::vector<uint32_t>{63, 126}));
    // After the first, the caster turned towards the second's rounded cell.
    EXPECT_EQ(args_of("Vec2RoundX"), (std::vector<uint32_t>{targets_[2]}));
    EXPECT_EQ(args_of("Vec2RoundY"), (std::vector<uint32_t>{targets_[2]}));
    EXPECT_EQ(args_of("TurnCombatantTowardCell"), (std::vector<uint32_t>{acting_, 3, 0xFD}));
    EXPECT_EQ(args_of("PushFacingToActor"), (std::vector<uint32_t>{acting_}));
    // One turn for two targets: after the last one nothing is left to face, and the combatant's
    // turn ends instead.
    EXPECT_EQ(count_of("TurnCombatantTowardCell"), 1u);
    EXPECT_EQ(args_of("EndCombatantTurn"), (std::vector<uint32_t>{acting_}));
    EXPECT_EQ(args_of("SetCurrentActor"), (std::vector<uint32_t>{actor_}));
}

TEST_F(AreaTest, AStepWaitsForItsTargetAndTheTimer) {
    struct Case {
        uint32_t timer;
        uint16_t last_anim;
        bool target_actor, hits;
        bool stepped;
    };
    // One case meets all the conditions: timer at 60, the target's last animation at 0, an actor
    // present and a target still listed. Each of the others breaks one, and 59 is the value just
    // short of the limit.
    const Case cases[] = {
        {59, 0, true, true, false}, {60, 0, true, true, true}, {90, 4, true, true, false},
        {90, 0, false, true, false}, {90, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer * 10 + c.last_anim);
        rec().clear();
        // An earlier case may have emptied slot 1, so a new actor is allocated when the case wants
        // one and the slot has none.
        const uint32_t ta = c.target_actor ? actor_of(1) == 0 ? kit::alloc(game::mem::actor::size) : actor_of(1) : 0;
        kit::w32(game::mem::combat_actor_table + 4, ta);
        if (ta != 0) kit::w16(ta + game::mem::actor::anim_done, c.last_anim);
        kit::w32(cs_ + (game::mem::combat_state::weapon_reach + game::mem::reach_map::selected) + 4, c.hits ? 1 : 0);
        kit::w8(cs_ + (game::mem::combat_state::weapon_reach + game::mem::reach_map::selected_count), c.hits ? 1 : 0);
        kit::w8(cs_ + game::mem::combat_state::ai_target, 1);
        kit::w32(cs_ + game::mem::combat_state::tick_timer, c.timer);
        kit::call(game::StepAreaTargets);
        EXPECT_EQ(count_of("UnselectTarget"), c.stepped ? 2u : 0u);
        // Called directly, the step adds no ticks, so a refused step has to leave the timer
        // exactly as it was.
        EXPECT_EQ(kit::r32(cs_ + game::mem::combat_state::tick_timer), c.stepped ? 0u : c.timer);
        if (c.stepped) {
            EXPECT_EQ(args_of("ActorClearFlags"), (std::vector<uint32_t>{ta, game::mem::actor::flag_framed}));
        }
    }
}

// Once the weapon list is empty the spell list supplies the next target, and slot 0 is taken ahead
// of 3. The caster has no need to turn towards itself, so the state goes straight to 6 with no
// turn and no push.
TEST_F(AreaTest, TheCasterAsItsOwnNextTargetGivesStateSix) {
    // Hit list A is empty once 2 is taken off; list B holds the caster (slot 0) and 3.
    hit((game::mem::combat_state::weapon_reach + game::mem::reach_map::selected), (game::mem::combat_state::weapon_reach + game::mem::reach_map::selected_count), {2});
    hit((game::mem::combat_state::spell_reach + game::mem::reach_map::selected), (game::mem::combat_state::spell_reach + game::mem::reach_map::selected_count), {0, 3});
    kit::w8(cs_ + game::mem::combat_state::ai_target, 2);
    kit::w32(cs_ + game::mem::combat_state::tick_timer, 60);
    // A starting value other than 6, so the check proves that the step wrote the state.
    kit::w8(game::mem::fight_state, 9);
    kit::call(game::StepAreaTargets);
    EXPECT_EQ(kit::r8(cs_ + game::mem::combat_state::ai_target), 0);
    EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_walked);
    EXPECT_EQ(count_of("TurnCombatantTowardCell"), 0u);
    EXPECT_EQ(count_of("PushFacingToActor"), 0u);
}

TEST_F(AreaTest, AFallenTargetsActorIsTakenOutWithItsMark) {
    stub(0x8006701C, "EquipCombatantSlots", 1);
    stub(0x80071754, "RemoveAllPotionEffects", 1);
    stub(0x8008C880, "EffectActorDetach", 1);
    stub(0x8008AA68, "EffectActorDetach2", 1);
    stub(0x80014AD4, "ActorStartFadeOut", 1);
    stub(0x80086208, "CombatHudLeave", 2);
    struct Case {
        uint16_t id;
        uint8_t a_after, b_after;
    };
    // The fixture's database index is the id's low byte: 172 is creature A, 153 creature B.
    const Case cases[] = {{0x02AC, 0xFF, 5}, {0x0299, 4, 0xFF}, {0x0207, 4, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        rec().clear();
        const uint32_t ta = kit::alloc(game::mem::actor::size);
        kit::w32(game::mem::combat_actor_table + 4, ta);
        kit::w16(ta + game::mem::actor::timing_id, c.id);
        // Put back for each case, because the case before may have set one of the marks to 0xFF.
        kit::w8(game::mem::fight_marked_a, 4);
        kit::w8(game::mem::fight_marked_b, 5);
        // Only target 1 counts as dead, so the removal is tied to the target just resolved.
        dead_ = {kit::r32(targets_[1] + game::mem::combatant::character)};
        hit((game::mem::combat_state::weapon_reach + game::mem::reach_map::selected), (game::mem::combat_state::weapon_reach + game::mem::reach_map::selected_count), {1});
        kit::w8(cs_ + game::mem::combat_state::ai_target, 1);
        kit::w32(cs_ + game::mem::combat_state::tick_timer, 60);
        kit::call(game::StepAreaTargets);
        EXPECT_EQ(kit::r32(game::mem::combat_actor_table + 4), 0u);
        EXPECT_EQ(kit::r8(game::mem::fight_marked_a), c.a_after);
        EXPECT_EQ(kit::r8(game::mem::fight_marked_b), c.b_after);
        EXPECT_EQ(args_of("EquipCombatantSlots"), (std::vector<uint32_t>{targets_[1]}));
        EXPECT_EQ(args_of("RemoveAllPotionEffects"), (std::vector<uint32_t>{kit::r32(targets_[1] + game::mem::combatant::character)}));
        EXPECT_EQ(args_of("ActorStartFadeOut"), (std::vector<uint32_t>{ta}));
        EXPECT_EQ(args_of("CombatHudLeave"), (std::vector<uint32_t>{c.id, 1}));
    }
    // No actor: nothing.
    rec().clear();
    kit::call(game::RemoveFallenActor, 0, 1, targets_[1]);
    EXPECT_TRUE(rec_->names().empty());
}

// Both starters set the same 120 ticks and differ in the state they enter. The countdown is a
// signed 16-bit value, which the second half tests at its edges.
TEST_F(TurnTest, ThePauseEndsOnTheFirstFrameNotPositive) {
    kit::call(game::StartTurnWait26);
    EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_pause_26);
    EXPECT_EQ(kit::r16(game::mem::fight_countdown), 120);
    kit::call(game::StartTurnWait);
    EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_pause);
    EXPECT_EQ(kit::r16(game::mem::fight_countdown), 120);
    // 7 ticks a frame: 120 - 17 x 7 = 1 still waits, the 18th frame ends the turn.
    int frames = 0;
    // The limit of 30 frames ends the loop even if the turn does not.
    while (count_of("EndCombatantTurn") == 0 && frames < 30) {
        EXPECT_EQ(run(game::CountdownState, 7), 2u);
        EXPECT_TRUE(drawn());
        frames++;
    }
    EXPECT_EQ(frames, 18);
    struct Case {
        uint16_t countdown;
        uint32_t ticks;
        bool ends;
    };
    // 4 - 4 = 0 ends the turn and 5 - 4 = 1 does not. 0xFFF0 is -16, so it ends as well, and
    // 0xFFFF ends with no ticks at all because it is already -1. 0x7FFF less 1 is still positive
    // and goes on waiting.
    const Case cases[] = {{4, 4, true}, {5, 4, false}, {3, 4, true}, {0xFFF0, 1, true}, {0xFFFF, 0, true},
                          {0x7FFF, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countdown);
        rec().clear();
        kit::w16(game::mem::fight_countdown, c.countdown);
        run(game::CountdownStep, c.ticks);
        EXPECT_EQ(count_of("EndCombatantTurn"), c.ends ? 1u : 0u);
        // The result is stored even when it drops below 0: 3 - 4 leaves 0xFFFF.
        EXPECT_EQ(kit::r16(game::mem::fight_countdown), static_cast<uint16_t>(c.countdown - c.ticks));
    }
}

TEST_F(TurnTest, TheComputerStepAndTheCommandMenuRunOnTheActingCombatant) {
    kit::w32(acting_ + game::mem::combatant::ai, kControl);
    stub(0x8005B314, "ComputerStep", 2);
    run(game::ComputerTurnState, 3);
    EXPECT_EQ(args_of("ComputerStep"), (std::vector<uint32_t>{kControl, 3}));
    EXPECT_TRUE(drawn());
    run(game::EndActionState, 3);
    EXPECT_EQ(args_of("EndCombatantTurn"), (std::vector<uint32_t>{acting_}));
    // The menu draws over the frame and reads its input with the ticks.
    draws(0x80087E30, "CommandMenuDraw", 2, 32);
    stub(0x80087DA8, "CommandMenuInput", 1);
    rec().clear();
    EXPECT_EQ(run(game::CommandMenuState, 5), 2u);
    EXPECT_EQ(args_of("CommandMenuDraw"), (std::vector<uint32_t>{kCursor + 8, 5}));
    EXPECT_EQ(args_of("CommandMenuInput"), (std::vector<uint32_t>{5}));
    EXPECT_EQ(kit::r32(cursor_word_), kCursor + 40);
    EXPECT_EQ(rec_->names(), (std::vector<std::string>{"StepFightScene", "CommandMenuDraw", "CommandMenuInput"}));
}

}  // namespace
}  // namespace fighttest
