// The combat field's modes: free move, attack target by stepping or by the cursor, spell or
// item target, area aim, the moving actor, the chosen self, the stance; and the three
// confirmations that hand a chosen target to the fight.
#include "combat/combat.h"
#include "combat_screens/local.h"
#include "combat_screens/hooks.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;

namespace {

// Turns events into target choices for the acting combatant. Attacks work on the reach map of
// reach_a, spells and items on that of reach_b. A handler first lets the cancel or pause keys take
// the event, then treats A as the confirmation, and otherwise moves the selection or the cursor. A
// confirmation reads the marked index from its map, stores it as ai_target and hands it over,
// either by turning the combatant to the target or by entering the self mode.
constexpr uint32_t no_mark = 0xFFFFFFFFu;

uint32_t pressed_of(uint8_t* rdram, uint32_t event) { return mem_u32(rdram, event + mem::input_event::pressed); }

// True means the event is used up and the mode may already have changed, so callers return without
// reading the buttons.
bool cancelled(uint8_t* rdram, recomp_context* ctx, uint32_t event) {
    return abi::call(HandleCancelKeys, rdram, ctx, event) != 0;
}

// The last marked combatant index of a reach record, written as the chosen target; no_mark
// when none is marked.
uint32_t take_last_mark(uint8_t* rdram, uint32_t state, uint32_t reach) {
    uint32_t chosen = no_mark;
    const uint32_t count = mem_u8(rdram, state + mem::combat_state::slot_count);
    // The loop does not stop at the first mark: with marks on 1 and 4 among six slots, 4 is
    // chosen.
    for (uint32_t i = 0; i < count; i++)
        if (mem_u32(rdram, reach + mem::reach_map::selected + 4 * i) != 0) chosen = i;
    // With no mark the earlier ai_target stays as it was.
    if (chosen != no_mark) mem_u8(rdram, state + mem::combat_state::ai_target) = static_cast<uint8_t>(chosen);
    return chosen;
}

// The chosen target goes to the fight, or, when it is the acting combatant itself, the field
// waits for what the player does with it.
void hand_over(uint8_t* rdram, recomp_context* ctx, uint32_t state, uint32_t cur, uint32_t chosen) {
    // A combatant's index and its actor_slot share one numbering, so equality means the target is
    // itself and there is nobody to turn to.
    if (chosen == mem_u8(rdram, cur + mem::combatant::actor_slot)) {
        mem_u8(rdram, mem::fight_state) = mode_self;
        return;
    }
    at(rdram, ctx, fn::FaceCombatantToward, {cur, combatant_at(rdram, state, chosen)});
}

void focus_current(uint8_t* rdram, recomp_context* ctx, uint32_t cur) {
    const uint32_t actor = actor_of(rdram, cur);
    if (actor != 0) at(rdram, ctx, fn::SetCurrentActor, {actor});
}

}  // namespace

// Serves both attack modes, stepping and aiming.
GAME_FUNC(ConfirmAttackTarget) {
    const uint32_t state = record(rdram), cur = current_of(rdram, state);
    const uint32_t chosen = take_last_mark(rdram, state, reach_a(state));
    // With nothing marked the maps and the mode stay as they are, so the player can go on
    // choosing.
    if (chosen == no_mark) return;
    at(rdram, ctx, fn::ClearReachMap, {reach_b(state)});
    at(rdram, ctx, fn::ClearSlotWords, {reach_a(state)});
    focus_current(rdram, ctx, cur);
    hand_over(rdram, ctx, state, cur, chosen);
}

GAME_FUNC(ConfirmSpellTarget) {
    const uint32_t state = record(rdram), cur = current_of(rdram, state);
    at(rdram, ctx, fn::ClearSlotWords, {reach_b(state)});
    at(rdram, ctx, fn::ClearReachMap, {reach_a(state)});
    const uint32_t chosen = take_last_mark(rdram, state, reach_b(state));
    if (chosen == no_mark) {
        // Unlike an attack, a spell without a marked target drops back to free move.
        abi::call(EnterFreeMode, rdram, ctx);
        return;
    }
    focus_current(rdram, ctx, cur);
    // Reset once a target is certain; the return above leaves the level as it was.
    mem_u8(rdram, mem_u32(rdram, cur + mem::combatant::character) + mem::character::pending_level) = 0;
    hand_over(rdram, ctx, state, cur, chosen);
}

GAME_FUNC(ConfirmAreaTarget) {
    const uint32_t state = record(rdram), cur = current_of(rdram, state);
    at(rdram, ctx, fn::ClearReachMap, {reach_a(state)});
    at(rdram, ctx, fn::ClearSlotWords, {reach_b(state)});
    const uint32_t chosen = take_last_mark(rdram, state, reach_b(state));
    const uint32_t character = mem_u32(rdram, cur + mem::combatant::character);
    const uint32_t source = at(rdram, ctx, fn::GetSourceRecord, {character});
    // One spell needs a free place. Its id is 0x300 with the placed_spell byte as the low part, so
    // a byte of 0x12 would match id 0x312. The look point is passed as raw float words.
    if (source != 0 && mem_u16(rdram, source + mem::item_base::id) == (0x300u | mem_u8(rdram, mem::placed_spell)) &&
        call_game(rdram, ctx, IsPlaceFreeOfActors,
                  {state, mem_u16(rdram, character + mem::character::id), mem_u32(rdram, state + mem::combat_state::look_x),
                   mem_u32(rdram, state + mem::combat_state::look_x + 4)}) == 0)
        return;
    // Comes after the place check, so an occupied place keeps the player aiming even when nobody
    // is marked.
    if (chosen == no_mark) {
        abi::call(EnterFreeMode, rdram, ctx);
        return;
    }
    mem_u8(rdram, character + mem::character::pending_level) = 0;
    hand_over(rdram, ctx, state, cur, chosen);
}

// Answers 1 for the pause alone, which stops the dispatch of the frame's later events; every other
// way out answers 0. The pause is tested before the computer check, so it works during a
// computer's turn as well.
GAME_FUNC(HandleFreeMoveMode) {
    const uint32_t event = abi::a0(ctx), state = record(rdram), cur = current_of(rdram, state);
    const uint32_t pressed = pressed_of(rdram, event);
    if ((pressed & mem::button::start) != 0 && abi::call(CombatCounterAboveThree, rdram, ctx, state) != 0) {
        mem_u32(rdram, state + mem::combat_state::counter) = 0;
        at(rdram, ctx, fn::StoreHalfAtDA4B0, {0});
        mem_u8(rdram, mem::fight_state) = mode_pause;
        abi::ret(ctx, 1);
        return;
    }
    const auto done = [ctx] { abi::ret(ctx, 0); };
    // A computer's combatant takes no input; the field moves on to its own mode.
    if (mem_u32(rdram, cur + mem::combatant::ai) != 0) {
        mem_u8(rdram, mem::fight_state) = mode_computer;
        return done();
    }
    const uint32_t actor = actor_of(rdram, cur);
    if (actor != 0) at(rdram, ctx, fn::ControlActor, {actor, event});
    // Follows the control call, so the reach computed below works from the combatant as synced
    // after this event.
    at(rdram, ctx, fn::SyncCombatantFromActor, {cur});
    // With R held the event ends here: no step, no attack and no end of turn.
    if ((mem_u32(rdram, event + mem::input_event::held) & mem::button::r) != 0) return done();
    // Movement wins over the buttons: a press of A in an event where either value is nonzero is
    // not looked at.
    if (f(rdram, event) != 0.0f || f(rdram, event + 4) != 0.0f) {
        if (actor != 0) abi::call(StepCombatantMove, rdram, ctx, cur, actor);
        return done();
    }
    if ((pressed & mem::button::a) != 0) {
        const uint32_t a = reach_a(state);
        // Computed afresh because the combatant may have moved since the map was last filled.
        at(rdram, ctx, fn::ComputeCombatantReach, {a, cur});
        // With nobody in reach the mode stays, and the same press is still tested against the
        // end-turn keys.
        if (mem_u8(rdram, a + mem::reach_map::count) != 0) {
            mem_u8(rdram, mem::fight_state) = mode_attack_target;
            // Stepping is used when no pose is held or the help mode is on; otherwise the mode
            // just written is replaced by cursor aim.
            if (mem_u8(rdram, cur + mem::combatant::held_pose) == 0 || abi::call(CombatantHelpMode, rdram, ctx, cur) != 0) {
                at(rdram, ctx, fn::RefreshAttackTargets, {a, cur});
                const uint32_t selected = actor_at(rdram, mem_u8(rdram, a + mem::reach_map::focus));
                if (selected != 0) at(rdram, ctx, fn::SetCurrentActor, {selected});
            } else {
                mem_u8(rdram, mem::fight_state) = mode_attack_aim;
                at(rdram, ctx, fn::RefreshAttackTargetsAndLook, {a, cur});
            }
            return done();
        }
    }
    if ((pressed & end_turn_keys) != 0) abi::call(EndPlayerTurn, rdram, ctx);
    done();
}

GAME_FUNC(HandleAttackTargetMode) {
    const uint32_t event = abi::a0(ctx), state = record(rdram), cur = current_of(rdram, state);
    if (cancelled(rdram, ctx, event)) {
        // Runs after a pause as well as after a cancel, since both count as cancelled.
        at(rdram, ctx, fn::EndItemMode, {cur});
        return;
    }
    const uint32_t pressed = pressed_of(rdram, event);
    if ((pressed & mem::button::a) != 0) {
        abi::call(ConfirmAttackTarget, rdram, ctx);
        return;
    }
    abi::call(StepAttackTarget, rdram, ctx, pressed, reach_a(state), cur);
}

GAME_FUNC(HandleSpellTargetMode) {
    const uint32_t event = abi::a0(ctx), state = record(rdram), cur = current_of(rdram, state);
    if (cancelled(rdram, ctx, event)) return;
    const uint32_t pressed = pressed_of(rdram, event);
    if ((pressed & mem::button::a) != 0) {
        abi::call(ConfirmSpellTarget, rdram, ctx);
        return;
    }
    const uint32_t b = reach_b(state);
    // When one event holds both directions, both steps are made, left first, and the combatant is
    // turned once afterwards.
    if ((pressed & step_left) != 0) {
        at(rdram, ctx, fn::CycleSpellTarget, {b, 1});
        if ((pressed & step_right) != 0) at(rdram, ctx, fn::CycleSpellTarget, {b, step_back});
    } else if ((pressed & step_right) != 0) {
        at(rdram, ctx, fn::CycleSpellTarget, {b, step_back});
    } else {
        // No step was made, so the facing is left alone.
        return;
    }
    abi::call(FaceSelectedTarget, rdram, ctx, b, cur);
}

GAME_FUNC(HandleAreaAimMode) {
    const uint32_t event = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu, state = record(rdram),
                   cur = current_of(rdram, state);
    if (cancelled(rdram, ctx, event)) return;
    if ((pressed_of(rdram, event) & mem::button::a) != 0) {
        abi::call(ConfirmAreaTarget, rdram, ctx);
        return;
    }
    // Cancel and A work on every event, but the cursor moves for the first one alone, so its speed
    // does not grow with the number of events in a frame.
    if (n != 1) return;
    const uint32_t character = mem_u32(rdram, cur + mem::combatant::character);
    const uint32_t source = at(rdram, ctx, fn::GetSourceRecord, {character});
    const uint32_t rank = at(rdram, ctx, fn::GetEffectiveRank, {character, source});
    // The product is kept to 8 bits: a radius of 20 at rank 3 gives 60, while 100 at rank 3 would
    // give 300 and wrap to 44.
    const uint32_t radius = (mem_u8(rdram, source + mem::spell_record::radius) * rank) & 0xFFu;
    // The marks depend on where the cursor is, so they are computed again when it has moved.
    if (abi::call(MoveCombatCursor, rdram, ctx, event, radius) != 0) at(rdram, ctx, fn::ComputeCombatantReach, {reach_b(state), cur});
}

GAME_FUNC(HandleAttackAimMode) {
    const uint32_t event = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu, state = record(rdram),
                   cur = current_of(rdram, state);
    hooks::combat_screens::morva_flags_fix(rdram, ctx);
    if (cancelled(rdram, ctx, event)) return;
    const uint32_t pressed = pressed_of(rdram, event), a = reach_a(state);
    if ((pressed & mem::button::a) != 0) {
        abi::call(ConfirmAttackTarget, rdram, ctx);
        return;
    }
    // Stepping is tried before the cursor, and an event that steps does not move the cursor as
    // well.
    if (step_selection(rdram, ctx, pressed, mem::button::c_left, mem::button::c_right, fn::CycleTargetAndLook, a)) {
        abi::call(FaceSelectedTarget, rdram, ctx, a, cur);
        const uint32_t selected = actor_at(rdram, mem_u8(rdram, a + mem::reach_map::focus));
        if (selected != 0) {
            mem_u32(rdram, state + mem::combat_state::look_x) = mem_u32(rdram, selected + mem::actor::position);
            // The look point has two coordinates and the actor's position three; the words at 0
            // and 8 are taken and the one between is skipped. The cursor then goes on from the
            // chosen target.
            mem_u32(rdram, state + mem::combat_state::look_x + 4) = mem_u32(rdram, selected + mem::actor::position + 8);
        }
        return;
    }
    if (n != 1) return;
    const uint32_t radius = at(rdram, ctx, fn::CombatantAttackRange, {cur});
    // After a cursor move the selection follows it to the nearest candidate.
    if (abi::call(MoveCombatCursor, rdram, ctx, event, radius) != 0) abi::call(PickNearestCandidate, rdram, ctx, a);
}

GAME_FUNC(func_80084F98) {
    const uint32_t event = abi::a0(ctx);
    if (abi::call(HandlePauseKey, rdram, ctx, event) != 0) return;
    if ((pressed_of(rdram, event) & mem::button::a) == 0) return;
    const uint32_t actor = actor_of(rdram, current_of(rdram, record(rdram)));
    // A acts on an actor that is still moving; at any other time the press does nothing.
    if (actor != 0 && (mem_u16(rdram, actor + mem::actor::flags) & mem::actor::flag_moving) != 0) at(rdram, ctx, fn::ActorFinishMove, {actor});
}

GAME_FUNC(func_80085018) {
    const uint32_t event = abi::a0(ctx);
    if (abi::call(HandlePauseKey, rdram, ctx, event) != 0) return;
    const uint32_t cur = current_of(rdram, record(rdram)), actor = actor_of(rdram, cur);
    // No button is asked for: any event that was not a pause copies the facing while the actor is
    // turning.
    if (actor != 0 && (mem_u16(rdram, actor + mem::actor::flags) & mem::actor::flag_turning) != 0)
        at(rdram, ctx, fn::CopyFacingToActor, {cur});
}

GAME_FUNC(func_8008508C) {
    const uint32_t event = abi::a0(ctx);
    if (cancelled(rdram, ctx, event)) return;
    // The result of the attempt is not looked at, and the mode is not changed here.
    if ((pressed_of(rdram, event) & mem::button::a) != 0) at(rdram, ctx, fn::TryEnterStance, {current_of(rdram, record(rdram))});
}

}  // namespace game
