// The combat field's input: once a frame every queued controller event is offered to the
// combat menus and then dispatched by the field mode; the number of events is the frame's tick
// count. Also the key handling several modes share, and the changes of mode that the menus
// ask for.
#include "combat/combat.h"
#include "combat_screens/local.h"
#include "controller/controller.h"
#include "combat_screens/hooks.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;

namespace {

// Drains the controller queue each frame, passes each event through the fade check and the menus,
// and sends what is left to the handler of the current mode. Handlers report back whether later
// events of the frame should still be dispatched. A dispatched event also raises the shared
// reach_refresh word, which a later frame without events uses up by computing both reach maps
// again. The remaining functions are the pause, cancel and mode changes that the handlers call.
constexpr uint32_t most_ticks = 6;
constexpr uint32_t closing = 5;

// Both callers set the counter to 0 after a yes, so the next start press is refused until the
// counter check passes again.
bool start_allowed(uint8_t* rdram, recomp_context* ctx, uint32_t event, uint32_t state) {
    return (mem_u32(rdram, event + mem::input_event::pressed) & mem::button::start) != 0 &&
           abi::call(CombatCounterAboveThree, rdram, ctx, state) != 0;
}

}  // namespace

GAME_FUNC(HandleCombatFieldInput) {
    hooks::combat_screens::morva_combat_pace(rdram, ctx);
    StackFrame frame(ctx, 8);
    const uint32_t slot = frame.base();
    uint8_t n = 0;
    uint32_t done = 0;
    while (abi::call(GetControllerEvent, rdram, ctx, slot, 0) != 0) {
        const uint32_t event = mem_u32(rdram, slot);
        // Counted before the filters, so events swallowed by a fade or a menu still make up the
        // tick count. The number also goes to the handlers, some of which move the cursor for
        // event 1 alone; if a menu takes that one, the cursor rests for the frame.
        n = static_cast<uint8_t>(n + 1);
        // Events are still taken off the queue during a fade, so none of them acts after it.
        if (mem_u16(rdram, mem::fade_state) != 0) continue;
        if (at(rdram, ctx, fn::can_Combat_C_vert, {event}) != 0) continue;
        // After a nonzero answer the remaining events are counted and offered to the menus but no
        // longer dispatched.
        if (done == 0) done = abi::call(DispatchCombatFieldEvent, rdram, ctx, event, n);
    }
    if (n >= 1) {
        // Three events give 3 ticks and nine give 6. Returning here leaves the reach maps for a
        // frame without events.
        abi::ret(ctx, n < most_ticks ? n : most_ticks);
        return;
    }
    if (mem_u32(rdram, mem::reach_refresh) != 0) {
        // Cleared first, so one request leads to one computation.
        mem_u32(rdram, mem::reach_refresh) = 0;
        const uint32_t state = record(rdram), cur = current_of(rdram, state);
        const uint8_t m = mode(rdram);
        const bool choosing = m == mode_attack_target || m == mode_spell_target || m == mode_attack_aim;
        // While the player is choosing a target the maps stay as they are, since the confirmations
        // read the chosen mark from them. Area aim is not among these modes.
        if (!(mem_u32(rdram, cur + mem::combatant::ai) == 0 && choosing)) {
            at(rdram, ctx, fn::ComputeCombatantReach, {reach_a(state), cur});
            at(rdram, ctx, fn::ComputeCombatantReach, {reach_b(state), cur});
        }
    }
    // A frame without events still counts as one tick.
    abi::ret(ctx, 1);
}

GAME_FUNC(DispatchCombatFieldEvent) {
    const uint32_t event = abi::a0(ctx), n = abi::a1(ctx);
    // Raised before the early return, so an event that goes no further asks for the refresh too.
    mem_u32(rdram, mem::reach_refresh) = 1;
    const uint32_t state = record(rdram);
    // A refused reserve is tested first, so it also keeps the notice from being dismissed. The
    // press that dismisses a notice is used up and does not reach the mode.
    if (mem_u32(rdram, state + mem::combat_state::reserve_refused) != 0 || abi::call(DismissCombatNotice, rdram, ctx, event) != 0) {
        abi::ret(ctx, 0);
        return;
    }
    uint32_t result = 0;
    switch (mode(rdram)) {
        // Free move is the one mode whose answer is passed on; the others leave 0, so the frame's
        // next event is dispatched as well.
        case 1: result = abi::call(HandleFreeMoveMode, rdram, ctx, event); break;
        case 2: case 3: case 4: case 7: case 8: case 24: case 26:
            abi::call(HandlePauseKey, rdram, ctx, event);
            break;
        case 5: abi::call(func_80084F98, rdram, ctx, event, n); break;
        case 6: abi::call(func_80085018, rdram, ctx, event, n); break;
        case 9: abi::call(HandleAttackTargetMode, rdram, ctx, event); break;
        case 10: abi::call(HandleSpellTargetMode, rdram, ctx, event); break;
        case 11: abi::call(HandleAreaAimMode, rdram, ctx, event, n); break;
        case 18: abi::call(HandleAttackAimMode, rdram, ctx, event, n); break;
        case 22: at(rdram, ctx, fn::func_80087CE8, {event}); break;
        case 23: at(rdram, ctx, fn::func_80087D48, {event}); break;
        case 25: abi::call(func_8008508C, rdram, ctx, event); break;
        default: break;  // the pauses (14, 27), modes of other screens and 32 and above
    }
    abi::ret(ctx, result);
}

GAME_FUNC(DismissCombatNotice) {
    const uint32_t event = abi::a0(ctx), state = record(rdram), notice = mem_u32(rdram, state + mem::combat_state::notice);
    if (notice == 0 || mem_u32(rdram, event + mem::input_event::pressed) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    abi::call(WidgetSetState, rdram, ctx, notice, closing);
    // Must be cleared, or the next press would close the notice again and end another turn.
    mem_u32(rdram, state + mem::combat_state::notice) = 0;
    at(rdram, ctx, fn::EndCombatantTurn, {current_of(rdram, state)});
    abi::ret(ctx, 1);
}

// Answers 1 when the event was used, either to pause or to go back to free move; the caller must
// then leave the event alone. Start is tested first and wins over a cancel key in the same event.
GAME_FUNC(HandleCancelKeys) {
    const uint32_t event = abi::a0(ctx), state = record(rdram);
    if (start_allowed(rdram, ctx, event, state)) {
        mem_u32(rdram, state + mem::combat_state::counter) = 0;
        at(rdram, ctx, fn::StoreHalfAtDA4B0, {0});
        const uint32_t cur = current_of(rdram, state);
        if (cur != 0) at(rdram, ctx, fn::FocusSlotActor, {mem_u8(rdram, cur + mem::combatant::actor_slot)});
        set_mode(rdram, mode_pause);
        mem_u8(rdram, mem::fight_follow_up) = 1;
        mem_u32(rdram, mem::pause_word) = 0;
        abi::ret(ctx, 1);
        return;
    }
    if ((mem_u32(rdram, event + mem::input_event::pressed) & cancel_keys) != 0) {
        abi::call(EnterFreeMode, rdram, ctx);
        abi::ret(ctx, 1);
        return;
    }
    abi::ret(ctx, 0);
}

// Unlike HandleCancelKeys, this leaves the change to SuspendFightState and does not look at the
// cancel keys.
GAME_FUNC(HandlePauseKey) {
    const uint32_t event = abi::a0(ctx), state = record(rdram);
    if (!start_allowed(rdram, ctx, event, state)) {
        abi::ret(ctx, 0);
        return;
    }
    mem_u32(rdram, state + mem::combat_state::counter) = 0;
    at(rdram, ctx, fn::SuspendFightState, {});
    abi::ret(ctx, 1);
}

GAME_FUNC(EnterFreeMode) {
    // Already in free move, the look point and the reach maps are left untouched.
    if (mode(rdram) == mode_free) return;
    set_mode(rdram, mode_free);
    const uint32_t state = record(rdram), cur = current_of(rdram, state);
    abi::call(CombatantClearFlags, rdram, ctx, cur, mem::combatant::help_mode_a);
    abi::call(CombatantClearFlags, rdram, ctx, cur, mem::combatant::help_mode_b);
    // Each coordinate comes back in f0 and must be stored before the next call replaces it.
    abi::call(Vec2GetX, rdram, ctx, cur);
    store_f32(rdram, state + mem::combat_state::look_x, abi::f0(ctx));
    abi::call(Vec2GetY, rdram, ctx, cur);
    store_f32(rdram, state + mem::combat_state::look_x + 4, abi::f0(ctx));
    at(rdram, ctx, fn::ComputeCombatantReach, {reach_a(state), cur});
    at(rdram, ctx, fn::ComputeCombatantReach, {reach_b(state), cur});
    const uint32_t actor = actor_of(rdram, cur);
    if (actor != 0) at(rdram, ctx, fn::SetCurrentActor, {actor});
}

GAME_FUNC(CloseTargetChoice) {
    // Must be read first, because EnterFreeMode changes the mode.
    const bool was_attack_choice = mode(rdram) == mode_attack_target;
    abi::call(EnterFreeMode, rdram, ctx);
    if (was_attack_choice) at(rdram, ctx, fn::EndItemMode, {current_of(rdram, record(rdram))});
}

GAME_FUNC(EndPlayerTurn) {
    const uint32_t cur = current_of(rdram, record(rdram));
    if (mem_u32(rdram, cur + mem::combatant::ai) != 0) return;
    at(rdram, ctx, fn::EndCombatantTurn, {cur});
    // Takes back the request that the dispatcher made for this same event.
    mem_u32(rdram, mem::reach_refresh) = 0;
}

// Chooses between aiming at a point and stepping through targets by the source's flag. A
// computer's combatant, a missing character or a missing source leaves the mode as it was.
GAME_FUNC(BeginSourceTargeting) {
    const uint32_t state = record(rdram), cur = current_of(rdram, state);
    if (mem_u32(rdram, cur + mem::combatant::ai) != 0) return;
    const uint32_t character = mem_u32(rdram, cur + mem::combatant::character);
    if (character == 0) return;
    const uint32_t source = at(rdram, ctx, fn::GetSourceRecord, {character});
    if (source == 0) return;
    if ((mem_u8(rdram, source + mem::spell_record::flags) & mem::spell_record::aimed_at_point) != 0) {
        set_mode(rdram, mode_area_aim);
        return;
    }
    set_mode(rdram, mode_spell_target);
    at(rdram, ctx, fn::RefreshSpellTargets, {reach_b(state), cur});
}

}  // namespace game
