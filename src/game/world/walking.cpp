// The walking mode: each frame it finishes a pending map entry, checks the map's memory, turns
// the frame's controller events into input and into the tick count, and carries out the field
// action, a one-byte order for what the field does next. Requests for another action wait for
// the fade-out they start; a leave tears the map down at the end of the frame and the next
// walking frame enters it again.
#include "controller/controller.h"
#include "events/events.h"
#include "world/hooks.h"
#include "interaction/interaction.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "save/save.h"
#include "widgets/widgets.h"
#include "world/local.h"
#include "memory/memory.h"
#include "memory/records/screens.h"

namespace game {
namespace {

using namespace world;
using namespace world::field;
namespace fr = mem::field_record;

// This hands back a reference into game memory, so an event handler that writes the action changes
// what the next reader sees within the same frame.
uint8_t& action_byte(uint8_t* rdram) { return mem_u8(rdram, mem::field_action); }
bool fade_running(uint8_t* rdram) { return mem_u16(rdram, mem::fade_state) != fade_none; }
bool action_requested(uint8_t* rdram) { return mem_u16(rdram, mem::field_request) != no_request; }
bool message_shown(uint8_t* rdram) {
    const uint32_t record = mem_u32(rdram, mem::message_box_word);
    return record != 0 && mem_u32(rdram, record + mem::menu_builder::window) != 0;
}
// The first word of field_state is the leader's address; it is 0 when there is no leader, and then
// nothing is written.
void stop_party(uint8_t* rdram) {
    const uint32_t leader = mem_u32(rdram, mem::field_state);
    if (leader != 0) mem_s16(rdram, leader + mem::actor::anim) = camera::st_idle;
}

// Drains controller 0's events of this frame, handing each to `each` (when given), and sets
// the tick count: one event per console frame, 1 to 6 of them.
template <typename Each>
uint32_t drain_events(uint8_t* rdram, recomp_context* ctx, Each each) {
    // GetControllerEvent puts the address of the next event into this stack word; an answer other
    // than 1 ends the loop.
    StackFrame frame(ctx, 8);
    uint32_t count = 0;
    while (abi::call(GetControllerEvent, rdram, ctx, frame.base(), 0) == 1) {
        count++;
        each(mem_u32(rdram, frame.base()));
    }
    // Only the tick count is clamped, not the events: with 9 queued, `each` runs 9 times and the
    // field advances by 6 ticks, and with none it still advances by 1. mem::ticks is written after
    // the loop, so the handlers still see its earlier value.
    uint32_t ticks = count < 1 ? 1 : count > 6 ? 6 : count;
    st(rdram, mem::ticks, static_cast<float>(ticks));
    return ticks;
}

// The answer is the new cursor, which the caller has to store, or the next step starts from the
// old one.
uint32_t field_step(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t ticks) {
    return abi::call(FieldStep, rdram, ctx, cursor, ticks);
}

// Actions 5 to 8: the screen opens once the map memory is flushed and the loader is idle.
uint32_t open_screen(uint8_t* rdram, recomp_context* ctx, uint8_t act, uint32_t result) {
    // The flush runs once per opening. While cinematic_hold makes the screen wait, the flag stays
    // set and the action byte is left alone, so the next frame comes back here and goes straight
    // to the test.
    if (mem_u32(rdram, mem::field_screen_prepared) == 0) {
        abi::call(FlushMapMemory, rdram, ctx);
        mem_u32(rdram, mem::field_screen_prepared) = 1;
    }
    if (mem_u16(rdram, mem::cinematic_hold) != 0) return result;
    abi::call(CaptureFieldPicture, rdram, ctx);
    mem_u16(rdram, mem::field_sky_kind_copy) = mem_u16(rdram, mem::sky_state);
    mem_u32(rdram, mem::field_frames) = 0;
    mem_u32(rdram, mem::field_screen_prepared) = 0;
    // The action number doubles as the mode number, so action 6 answers mode 6. During the hold
    // the caller's own result is passed back instead.
    return act;
}

}  // namespace

GAME_FUNC(WalkingModeStep) {
    const uint32_t cursor_word = abi::a0(ctx);
    hooks::world::morva_save_check(rdram, ctx);
    uint32_t result = mode_walking;
    uint32_t cursor = mem_u32(rdram, cursor_word);

    if (mem_u8(rdram, mem::field_entry_pending) != 0) {
        mem_u32(rdram, mem::field_frames) = 0;
        const uint32_t picture = mem_u32(rdram, mem::field_picture);
        if (picture != 0) {
            // The texel pointer lies inside the picture record, so it is released before the
            // record itself.
            queue_free(rdram, ctx, picture + mem::image_item::texels, 7, 0);
            queue_free(rdram, ctx, mem::field_picture, 7, 0);
        }
        if (mem_u8(rdram, mem::field_reload_request) != 0) {
            mem_u8(rdram, mem::field_reload_request) = 0;
            abi::call_at(rdram, ctx, fn::SuspendWorld, {});
            abi::call_at(rdram, ctx, fn::ResumeWorld, {});
        }
        abi::call(EnterMap, rdram, ctx);
        mem_u8(rdram, mem::field_entry_pending) = 0;
        // A request left over from before the entry is dropped here; otherwise the end of this
        // frame could carry it over to the new map.
        mem_u16(rdram, mem::field_request) = no_request;
        abi::call(ApplySavedWeather, rdram, ctx);
    }

    // The heap is checked only in undisturbed walking, so a reload cannot cut into a fade or a
    // waiting request. Outside the quiet walk the new action is read into `act` below and starts
    // in this same frame.
    if (action_byte(rdram) == act_walk && !action_requested(rdram) && !fade_running(rdram) &&
        abi::call(CheckMapHeap, rdram, ctx) != 0)
        action_byte(rdram) = act_reload;

    const uint8_t in_mode = mem_u8(rdram, mem::game_mode);
    if (in_mode == mode_quiet_walk) {
        // Non-zero marks the first frame of a quiet walk, which starts the fade-in from level 0.
        // Clearing it keeps the fade from starting over each frame; it is set again once the fade
        // has ended, ready for the next quiet walk.
        if (mem_u32(rdram, mem::field_quiet_fade) != 0) {
            st(rdram, mem::fade_level, 0.0f);
            mem_u32(rdram, mem::field_quiet_fade) = 0;
            mem_u16(rdram, mem::fade_state) = fade_in;
            mem_u32(rdram, mem::fade_speed) = mem_u32(rdram, mem::field_quiet_speed);
            abi::call(SetUpSky, rdram, ctx, s16_word(mem_s16(rdram, mem::field_sky_kind_copy)), mem_u16(rdram, mem::hud_area_kind), 0);
        }
        // During the fade the field is stepped but gets no input, because the event handler below
        // asks for mode_walking. When the fade is over, the result stays mode_walking and act_menu
        // goes into the switch in this same frame.
        if (fade_running(rdram)) {
            result = mode_quiet_walk;
            action_byte(rdram) = act_walk;
        } else {
            action_byte(rdram) = act_menu;
            mem_u32(rdram, mem::field_quiet_fade) = 1;
        }
    }

    // The action is copied once, so a handler that changes the byte during the switch takes effect
    // in the next frame and the current field step is still completed.
    const uint8_t act = action_byte(rdram);
    const auto leave = [rdram] { mem_u8(rdram, mem::field_leave_request) = 1; };
    switch (act) {
        case 0: leave(); result = mode_ended; break;
        case 2: leave(); result = mode_fight; break;
        case act_walk: {
            mem_u16(rdram, mem::field_event_count) = 0;
            const uint32_t ticks = drain_events(rdram, ctx, [&](uint32_t event) {
                mem_u16(rdram, mem::field_event_count) = static_cast<uint16_t>(mem_u16(rdram, mem::field_event_count) + 1);
                if (in_mode == mode_walking) abi::call(FieldHandleInput, rdram, ctx, event);
            });
            cursor = field_step(rdram, ctx, cursor, ticks);
            break;
        }
        case act_reenter: leave(); break;
        case 5: case 6: case 7: case 8: result = open_screen(rdram, ctx, act, result); break;
        case 9: leave(); result = 10; break;
        case 10: leave(); result = 11; break;
        case 11: leave(); result = 12; break;
        case 12: result = 13; break;
        case 13: leave(); result = 13; break;
        case 14: action_byte(rdram) = act_walk; break;
        case act_reload:
            mem_u16(rdram, mem::field_state + fr::from_black) = 0;
            mem_u16(rdram, mem::field_state + fr::entered) = 1;
            leave();
            mem_u8(rdram, mem::field_reload_request) = 1;
            break;
        case 16: leave(); result = 17; break;
        case act_relocate: abi::call(CheckPartyRelocation, rdram, ctx); break;
        case act_event: call_game(rdram, ctx, StartMapEvent, {event_map, 0, 0, 0, 0, 0x7FFF}); break;
        case act_quiet_step: {
            // The events are drained unused because their number still gives the tick count.
            const uint32_t ticks = drain_events(rdram, ctx, [](uint32_t) {});
            cursor = field_step(rdram, ctx, cursor, ticks);
            // Action 7 opens its screen from the next frame on, unless a request whose fade has
            // ended replaces the byte below.
            action_byte(rdram) = 7;
            break;
        }
        case act_wait: {
            // FieldWaitStep steps the cursor in memory, so the local copy is written out first and
            // read back after. Without the read, the store at the end of the frame would undo the
            // step.
            mem_u32(rdram, cursor_word) = cursor;
            const uint32_t done = abi::call(FieldWaitStep, rdram, ctx, cursor_word);
            cursor = mem_u32(rdram, cursor_word);
            if (done == 0) action_byte(rdram) = act_after_wait;
            break;
        }
        case act_after_wait: leave(); result = 14; break;
        case 25: result = mode_choice; break;
        default: break;  // 1, 20, 21, 24 and 26 on do nothing
    }

    // This comes after the switch, so the new action is carried out in the next frame. Only the
    // low byte is kept: a request of 0x0105 becomes action 5.
    if (action_requested(rdram) && !fade_running(rdram)) {
        action_byte(rdram) = static_cast<uint8_t>(mem_u16(rdram, mem::field_request) & 0xFF);
        mem_u16(rdram, mem::field_request) = no_request;
    }
    if (mem_u8(rdram, mem::field_leave_request) != 0) {
        // The load queue is processed while the map is still there, before LeaveMap takes it down.
        abi::call(ProcessAssetLoadQueue, rdram, ctx, mem::load_queue, 1);
        abi::call(LeaveMap, rdram, ctx, 0);
        mem_u8(rdram, mem::field_entry_pending) = 1;
        mem_u8(rdram, mem::field_leave_request) = 0;
    }
    mem_u32(rdram, cursor_word) = cursor;
    mem_u32(rdram, mem::field_frames) = mem_u32(rdram, mem::field_frames) + 1;
    abi::ret(ctx, result);
}

GAME_FUNC(RequestFieldAction) {
    // The first request wins: later ones are ignored until the step has taken it over, so they can
    // neither change the action nor restart the fade.
    if (action_requested(rdram)) return;
    mem_u16(rdram, mem::field_request) = static_cast<uint16_t>(abi::a0(ctx));
    // The fade state is set together with the request; without a running fade the step would take
    // the action over at once.
    mem_u16(rdram, mem::fade_state) = fade_out;
    mem_u32(rdram, mem::fade_speed) = mem_u32(rdram, mem::field_request_speed);
}

GAME_FUNC(IsFieldActionPending) { abi::ret(ctx, action_requested(rdram) ? 1 : 0); }

GAME_FUNC(IsFieldBusy) {
    bool busy = false;
    for (uint32_t off = fr::busy_first; off <= fr::busy_last && !busy; off += 4) busy = mem_u32(rdram, mem::field_state + off) != 0;
    busy = busy || message_shown(rdram) || mem_u32(rdram, mem::field_state + fr::message) != 0 ||
           mem_u32(rdram, mem::field_busy_extra) != 0 || mem_u32(rdram, mem::close_handler) != 0;
    abi::ret(ctx, busy ? 1 : 0);
}

GAME_FUNC(FieldHandleInput) {
    const uint32_t event = abi::a0(ctx);
    if (fade_running(rdram) || action_requested(rdram)) return;
    // Busy is asked before and after the widgets get the event, since the event itself can open or
    // close something. If an A press closes the last message, `before` is true and `after` false,
    // so the same press does not go on to FieldWalkInput and pick an interaction target.
    const bool before = abi::call(IsFieldBusy, rdram, ctx) != 0;
    const uint32_t answer = abi::call(WidgetListSendInput, rdram, ctx, mem_u32(rdram, mem::window_list), event);
    const bool after = abi::call(IsFieldBusy, rdram, ctx) != 0;
    if (!before && !after) {
        abi::call(FieldWalkInput, rdram, ctx, event);
        return;
    }
    if (answer == 0) {
        if (!message_shown(rdram)) stop_party(rdram);
        return;
    }
    // The handler is read after the widgets ran, so one they have just set or cleared counts. It
    // goes before the scene choice.
    const uint32_t handler = mem_u32(rdram, mem::close_handler);
    if (handler != 0)
        abi::call_at(rdram, ctx, handler, {answer});
    else if (message_shown(rdram))
        abi::call_at(rdram, ctx, fn::CallSceneChoice, {answer});
}

GAME_FUNC(FieldWalkInput) {
    const uint32_t event = abi::a0(ctx);
    // The events of a frame arrive one by one: once Start has set act_menu, the rest of them stop
    // here.
    if (action_byte(rdram) != act_walk || fade_running(rdram)) return;
    const uint32_t leader = mem_u32(rdram, mem::field_state);
    if (leader != 0) abi::call(ControlActor, rdram, ctx, leader, event);
    const uint32_t buttons = mem_u32(rdram, event + mem::input_event::pressed);
    // Start goes before A when both are pressed, but while busy_first is set it is passed over and
    // A is still looked at.
    if ((buttons & mem::button::start) != 0 && mem_u32(rdram, mem::field_state + fr::busy_first) == 0) {
        stop_party(rdram);
        // The frame count is 0 in the entry frame and 1 in the one after it, so Start can open the
        // menu from the third frame on.
        if (mem_u32(rdram, mem::field_frames) > 1) action_byte(rdram) = act_menu;
    } else if ((buttons & mem::button::a) != 0) {
        abi::call(SelectInteractionTarget, rdram, ctx);
    }
}

GAME_FUNC(FieldWaitStep) {
    const uint32_t cursor_word = abi::a0(ctx);
    mem_u16(rdram, mem::field_wait_counter) = static_cast<uint16_t>(mem_u16(rdram, mem::field_wait_counter) + 1);
    const uint32_t ticks = drain_events(rdram, ctx, [](uint32_t) {});
    mem_u32(rdram, cursor_word) = field_step(rdram, ctx, mem_u32(rdram, cursor_word), ticks);
    if (mem_u16(rdram, mem::field_wait_counter) > 9) {
        abi::ret(ctx, 1);
        return;
    }
    mem_u16(rdram, mem::field_wait_counter) = 0;
    abi::ret(ctx, 0);
}

GAME_FUNC(FieldStepNoInput) {
    const uint32_t cursor = abi::a0(ctx);
    const uint32_t ticks = drain_events(rdram, ctx, [](uint32_t) {});
    abi::ret(ctx, field_step(rdram, ctx, cursor, ticks));
}

}  // namespace game
