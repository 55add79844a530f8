// A combatant's turn on the map besides its strikes: the walk to a new cell (ended when the
// actor arrives or makes no headway), the turn to face a target before a strike or before a
// move, an area action resolved one target at a time, a fallen actor taken out of the fight,
// the computer's step, the command menu and the pause before a turn ends. The combat rules
// decide; these handlers wait for the actors and hand the turn back.
#include "characters/characters.h"
#include "combat/combat.h"
#include "combat_screens/combat_screens.h"
#include "world/hooks.h"
#include "objects/objects.h"
#include "world/fights.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::fight;

// Handlers run once a frame with the display-list cursor in a0 and the elapsed ticks in a1; they
// test whether the actor has finished, then draw the frame and return kTurnStays. What comes next
// travels through shared memory: fight_state picks the state, fight_follow_up holds the state a
// walk or a turn leads to, and the combat record holds the acting combatant, the current target
// and the timers. EndCombatantTurn is the usual way out. An area action loops between
// AreaEffectState, which counts time, and StepAreaTargets, which drops the finished target and
// turns the caster to the next.
constexpr uint32_t kTurnStays = 2;

bool actor_has(uint8_t* rdram, uint32_t actor, uint16_t flag) { return (mem_u16(rdram, actor + mem::actor::flags) & flag) != 0; }

// The walk is over: the follow-up state, where 8 turns the actor to its facing and goes to 6.
void finish_walk(uint8_t* rdram, recomp_context* ctx, uint32_t a) {
    // State 8 is in force only while PushFacingToActor runs; the state left behind is 6. For
    // another follow-up the state is stored before EndCombatantTurn, so whatever that call writes
    // to it stands.
    const uint8_t next = mem_u8(rdram, mem::fight_follow_up);
    if (next == st_decide) {
        mem_u8(rdram, mem::fight_state) = st_decide;
        abi::call(PushFacingToActor, rdram, ctx, a);
        mem_u8(rdram, mem::fight_state) = st_walked;
    } else {
        mem_u8(rdram, mem::fight_state) = next;
        abi::call(EndCombatantTurn, rdram, ctx, a);
    }
}

// The walk's distance byte after the edition's hook, which sees it in v0 and the ticks in s7.
uint32_t hooked_step(uint8_t* rdram, recomp_context* ctx, uint32_t step, uint32_t t) {
    SavedRegister ticks(ctx, reg::s7, t & 0xFFFF);
    abi::ret(ctx, step);
    hooks::world::morva_combat_close_count(rdram, ctx);
    return abi::v0(ctx) & 0xFF;
}

// The smallest combatant index below the count with a non-zero entry in the hit list, or -1.
int32_t first_listed(uint8_t* rdram, uint32_t cs, uint32_t list) {
    // The list holds one 4-byte word per combatant slot, so the index found also serves for the
    // combatant and actor tables.
    const uint32_t count = mem_u8(rdram, cs + mem::combat_state::slot_count);
    for (uint32_t i = 0; i < count; i++)
        if (mem_u32(rdram, cs + list + 4 * i) != 0) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

GAME_FUNC(WalkState) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    const uint32_t cs = combat_state(rdram);
    const uint32_t a = mem_u32(rdram, cs + mem::combat_state::current);
    const uint32_t aa = acting_actor(rdram);
    if (aa == 0) {
        // No actor walks for this combatant: the walk counts as over.
        finish_walk(rdram, ctx, a);
        draw_fight_frame(rdram, ctx, cursor, t);
        abi::ret(ctx, kTurnStays);
        return;
    }
    copy_words(rdram, aa + mem::actor::position, mem::fight_walk_position, 12);
    // Headway is the distance covered since the last frame, scaled and cut to a byte; below
    // least_headway (3) the frame counts as stalled.
    const float moved = call_f(rdram, ctx, Vec3Distance, {mem::fight_walk_position, mem::fight_walk_previous});
    uint32_t step = to_unsigned(moved * ld(rdram, mem::fight_walk_scale)) & 0xFF;
    const uint32_t record = mem_u32(rdram, aa + mem::actor::model);
    // Leaving here keeps the older previous position and the wait as they were, so the next
    // measured frame covers the whole distance since then.
    if (record == 0) {
        draw_fight_frame(rdram, ctx, cursor, t);
        abi::ret(ctx, kTurnStays);
        return;
    }
    step = hooked_step(rdram, ctx, step, t);
    // Only stalled frames use up the wait, and nothing here refills it, so stalls add up over the
    // walk: a wait of 30 at 2 ticks a frame lasts 15 stalled frames, in a row or not.
    if (step < least_headway || ld(rdram, record + mem::animated_model::root_motion) < ld(rdram, mem::fight_walk_threshold))
        mem_u32(rdram, cs + mem::combat_state::walk_wait) -= t;
    // Arrival is tested before the timeout, so an actor that stops on the frame its wait runs out
    // still gets its follow-up state. The wait is compared as signed because the subtraction may
    // pass zero: 1 - 2 is stored as 0xFFFFFFFF and reads as -1.
    if (!actor_has(rdram, aa, mem::actor::flag_moving)) {
        finish_walk(rdram, ctx, a);
    } else if (static_cast<int32_t>(mem_u32(rdram, cs + mem::combat_state::walk_wait)) <= 0) {
        // Out of time, a combatant with a control record goes on through ContinueFlight; one
        // without loses the rest of its turn.
        const uint32_t control = mem_u32(rdram, a + mem::combatant::ai);
        if (control != 0)
            abi::call_at(rdram, ctx, fn::ContinueFlight, {control});
        else
            abi::call(EndCombatantTurn, rdram, ctx, a);
    }
    copy_words(rdram, mem::fight_walk_position, mem::fight_walk_previous, 12);
    draw_fight_frame(rdram, ctx, cursor, t);
    abi::ret(ctx, kTurnStays);
}

GAME_FUNC(FaceTargetState) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    const uint32_t cs = combat_state(rdram);
    const uint32_t a = mem_u32(rdram, cs + mem::combat_state::current);
    // Set here for the early exit below; the other paths set it again, because the calls in
    // between may change v0.
    abi::ret(ctx, kTurnStays);
    if (a == 0) return;
    const uint32_t aa = acting_actor(rdram);
    if (aa == 0) {
        abi::call(EndCombatantTurn, rdram, ctx, a);
        abi::ret(ctx, kTurnStays);
        return;
    }
    // While the turning flag is set the handler only draws, so the strike cannot start before the
    // actor has finished its turn.
    if (!actor_has(rdram, aa, mem::actor::flag_turning)) {
        abi::call(CopyFacingToActor, rdram, ctx, a);
        const uint8_t next = mem_u8(rdram, mem::fight_follow_up);
        if (next == st_decide) {
            mem_u8(rdram, mem::fight_state) = st_decide;
            abi::call_at(rdram, ctx, fn::ContinueFlight, {mem_u32(rdram, a + mem::combatant::ai)});
        } else {
            // The follow-up state goes in before the action is resolved, so a state chosen by
            // ResolveCombatAction or EndCombatantTurn is not overwritten.
            mem_u8(rdram, mem::fight_state) = next;
            const uint32_t ti = mem_u8(rdram, cs + mem::combat_state::ai_target);
            const uint32_t target = mem_u32(rdram, cs + mem::combat_state::combatants + 4 * ti);
            const bool in_a = mem_u32(rdram, cs + (mem::combat_state::weapon_reach + mem::reach_map::selected) + 4 * ti) != 0;
            const bool in_b = mem_u32(rdram, cs + (mem::combat_state::spell_reach + mem::reach_map::selected) + 4 * ti) != 0;
            const uint32_t character = mem_u32(rdram, a + mem::combatant::character);
            uint32_t mode = 0, set = 0;
            // The first match wins: a target selected in the weapon list gives mode 1 with 1021;
            // otherwise a clear 0x80 bit gives 1026; otherwise a computer combatant whose target
            // is in the spell list gives 1030. With the bit set and no control record, set stays 0
            // and the turn ends without an action.
            if (in_a) {
                mode = 1;
                set = set_friendly;
            } else if ((mem_u8(rdram, character + mem::character::pending_level) & 0x80) == 0) {
                set = set_plain;
            } else if (mem_u32(rdram, a + mem::combatant::ai) != 0 && in_b) {
                set = set_computer;
            }
            if (set != 0)
                abi::call_at(rdram, ctx, fn::ResolveCombatAction, {a, target, mode, set, mem_u32(rdram, mem::fight_strike_word)});
            else
                abi::call(EndCombatantTurn, rdram, ctx, a);
        }
    }
    draw_fight_frame(rdram, ctx, cursor, t);
    abi::ret(ctx, kTurnStays);
}

GAME_FUNC(TurnThenMoveState) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    const uint32_t a = acting_combatant(rdram);
    const uint32_t aa = acting_actor(rdram);
    // A combatant without an actor has nothing to turn: it is sent on its move at once.
    if (aa == 0 || !actor_has(rdram, aa, mem::actor::flag_turning)) {
        abi::call(CopyFacingToActor, rdram, ctx, a);
        abi::call(WalkActorToCombatant, rdram, ctx, a);
        // Written after both calls, so state 5 holds whatever they do to the state byte.
        mem_u8(rdram, mem::fight_state) = st_moving;
    }
    draw_fight_frame(rdram, ctx, cursor, t);
    abi::ret(ctx, kTurnStays);
}

GAME_FUNC(AreaEffectState) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    const uint32_t cs = combat_state(rdram);
    const uint32_t a = mem_u32(rdram, cs + mem::combat_state::current);
    // The ticks are added before the step, which compares the timer with 60 and resets it when a
    // target is finished.
    mem_u32(rdram, cs + mem::combat_state::tick_timer) += t;
    abi::call(StepAreaTargets, rdram, ctx);
    // Counted again after the step, which may just have dropped a target. The turn also waits for
    // the notice word to become 0, even with no targets left.
    const uint8_t left = static_cast<uint8_t>(mem_u8(rdram, cs + (mem::combat_state::weapon_reach + mem::reach_map::selected_count)) + mem_u8(rdram, cs + (mem::combat_state::spell_reach + mem::reach_map::selected_count)));
    if (left == 0 && mem_u32(rdram, cs + mem::combat_state::notice) == 0) abi::call(EndCombatantTurn, rdram, ctx, a);
    draw_fight_frame(rdram, ctx, cursor, t);
    abi::ret(ctx, kTurnStays);
}

// Finishes the current target once its anim_done word is 0 and 60 ticks have passed, then picks
// the next and turns the caster toward it. Until then it returns without touching anything, so it
// can be called every frame.
GAME_FUNC(StepAreaTargets) {
    const uint32_t cs = combat_state(rdram);
    const uint32_t t = mem_u8(rdram, cs + mem::combat_state::ai_target);
    const uint32_t ta = actor_of_slot(rdram, t);
    const uint32_t target = mem_u32(rdram, cs + mem::combat_state::combatants + 4 * t);
    // Read before the target is unselected, so the count still includes it: 1 means this was the
    // last one.
    const uint8_t left = static_cast<uint8_t>(mem_u8(rdram, cs + (mem::combat_state::weapon_reach + mem::reach_map::selected_count)) + mem_u8(rdram, cs + (mem::combat_state::spell_reach + mem::reach_map::selected_count)));
    if (left == 0 || ta == 0 || mem_u16(rdram, ta + mem::actor::anim_done) != 0 || mem_u32(rdram, cs + mem::combat_state::tick_timer) < area_step_ticks)
        return;
    mem_u32(rdram, cs + mem::combat_state::tick_timer) = 0;
    abi::call(ActorClearFlags, rdram, ctx, ta, mem::actor::flag_framed);
    // Removing the fallen actor clears its slot in the actor table. The lookups below therefore
    // read the table again instead of reusing ta, and a caster killed by its own action yields 0.
    if (abi::call(IsDead, rdram, ctx, mem_u32(rdram, target + mem::combatant::character)) != 0)
        abi::call(RemoveFallenActor, rdram, ctx, ta, t, target);
    const uint32_t a = mem_u32(rdram, cs + mem::combat_state::current);
    const uint32_t aa = acting_actor(rdram);
    if (aa != 0) {
        abi::call(ActorClearFlags, rdram, ctx, aa, mem::actor::flag_framed);
        abi::call(SetCurrentActor, rdram, ctx, aa);
    } else if (actor_of_slot(rdram, t) != 0) {
        abi::call(SetCurrentActor, rdram, ctx, actor_of_slot(rdram, t));
    }
    // The target may stand in either list, so both are told to drop it.
    abi::call(UnselectTarget, rdram, ctx, cs + mem::combat_state::weapon_reach, t);
    abi::call(UnselectTarget, rdram, ctx, cs + mem::combat_state::spell_reach, t);
    if (left <= 1) return;
    // The weapon list is used up before the spell list: with weapon targets in slots 4 and 6 and a
    // spell target in slot 1, slot 4 comes next.
    int32_t next = first_listed(rdram, cs, (mem::combat_state::weapon_reach + mem::reach_map::selected));
    if (next < 0) next = first_listed(rdram, cs, (mem::combat_state::spell_reach + mem::reach_map::selected));
    if (next < 0) return;
    mem_u8(rdram, cs + mem::combat_state::ai_target) = static_cast<uint8_t>(next);
    if (static_cast<uint32_t>(next) == mem_u8(rdram, a + mem::combatant::actor_slot)) {
        // The caster is among its own targets.
        mem_u8(rdram, mem::fight_state) = st_walked;
        return;
    }
    const uint32_t d = mem_u32(rdram, cs + mem::combat_state::combatants + 4 * static_cast<uint32_t>(next));
    const uint32_t x = abi::call(Vec2RoundX, rdram, ctx, d) & 0xFF, y = abi::call(Vec2RoundY, rdram, ctx, d) & 0xFF;
    // The combatant is turned first, because its facing is what the next call pushes to the actor.
    abi::call(TurnCombatantTowardCell, rdram, ctx, a, x, y);
    abi::call(PushFacingToActor, rdram, ctx, a);
}

GAME_FUNC(RemoveFallenActor) {
    const uint32_t actor = abi::a0(ctx), slot = abi::a1(ctx) & 0xFF, c = abi::a2(ctx);
    if (actor == 0) return;
    abi::call(EquipCombatantSlots, rdram, ctx, c);
    abi::call(RemoveAllPotionEffects, rdram, ctx, mem_u32(rdram, c + mem::combatant::character));
    abi::call(EffectActorDetach, rdram, ctx, actor);
    abi::call(func_8008AA68, rdram, ctx, actor);
    abi::call(ActorStartFadeOut, rdram, ctx, actor);
    const uint32_t id = mem_u16(rdram, actor + mem::actor::timing_id);
    abi::call(CombatHudLeave, rdram, ctx, id, slot);
    // From here actor_of_slot gives 0 for this slot. It comes after the fade is started and the
    // HUD told, and StepAreaTargets relies on it to see that the actor is gone.
    mem_u32(rdram, mem::combat_actor_table + 4 * slot) = 0;
    // The database index, not the slot, tells whether the fallen one was a marked creature (172 or
    // 153), whose mark must then be cleared.
    const uint32_t index = abi::call(LookupDatabaseIndex, rdram, ctx, id, 0, 0) & 0xFF;
    if (index == marked_a_index) abi::call(ClearMarkedCombatantA, rdram, ctx);
    if (index == marked_b_index) abi::call(ClearMarkedCombatantB, rdram, ctx);
}

GAME_FUNC(ComputerTurnState) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    abi::call_at(rdram, ctx, fn::RunAiTurn, {mem_u32(rdram, acting_combatant(rdram) + mem::combatant::ai), t});
    draw_fight_frame(rdram, ctx, cursor, t);
    abi::ret(ctx, kTurnStays);
}

GAME_FUNC(EndActionState) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    abi::call(EndCombatantTurn, rdram, ctx, acting_combatant(rdram));
    draw_fight_frame(rdram, ctx, cursor, t);
    abi::ret(ctx, kTurnStays);
}

// The fight is drawn first and the menu continues from the display-list position it left in the
// cursor word; storing the result back keeps both in the list.
GAME_FUNC(CommandMenuStep) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    draw_fight_frame(rdram, ctx, cursor, t);
    mem_u32(rdram, cursor) = abi::call_at(rdram, ctx, fn::CombatMenuDraw, {mem_u32(rdram, cursor), t});
    abi::call_at(rdram, ctx, fn::CombatMenuTick, {t});
    abi::ret(ctx, kTurnStays);
}

GAME_FUNC(CommandMenuState) { abi::ret(ctx, abi::call(CommandMenuStep, rdram, ctx, abi::a0(ctx), abi::a1(ctx))); }

GAME_FUNC(CountdownStep) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    uint16_t& left = mem_u16(rdram, mem::fight_countdown);
    // The 16-bit count may wrap below zero, hence the signed test: 1 - 2 gives 0xFFFF, read as -1.
    // A pause of 120 at 2 ticks a frame lasts 60 frames.
    left = static_cast<uint16_t>(left - t);
    if (static_cast<int16_t>(left) <= 0) abi::call(EndCombatantTurn, rdram, ctx, acting_combatant(rdram));
    draw_fight_frame(rdram, ctx, cursor, t);
    abi::ret(ctx, kTurnStays);
}

GAME_FUNC(CountdownState) { abi::ret(ctx, abi::call(CountdownStep, rdram, ctx, abi::a0(ctx), abi::a1(ctx))); }

// The countdown is set, not added to, so calling this during a pause starts it over.
GAME_FUNC(StartTurnWait) {
    mem_u8(rdram, mem::fight_state) = st_pause;
    mem_u16(rdram, mem::fight_countdown) = pause_ticks;
}

GAME_FUNC(StartTurnWait26) {
    abi::call(StartTurnWait, rdram, ctx);
    // Must follow the shared call, which writes state 24.
    mem_u8(rdram, mem::fight_state) = st_pause_26;
}

}  // namespace game
