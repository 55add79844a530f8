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
#include "save/save.h"
#include "widgets/widgets.h"
#include "world/local.h"

namespace game {
namespace {

using namespace world;
using namespace world::field;

uint8_t& action_byte(uint8_t* rdram) { return byte(rdram, action); }
bool fade_running(uint8_t* rdram) { return half(rdram, fade_state) != fade_none; }
bool action_requested(uint8_t* rdram) { return half(rdram, request) != no_request; }
bool message_shown(uint8_t* rdram) {
    const uint32_t record = word(rdram, message_record);
    return record != 0 && word(rdram, record + 4) != 0;
}
void stop_party(uint8_t* rdram) {
    const uint32_t leader = word(rdram, field_state);
    if (leader != 0) shalf(rdram, leader + camera::a_state) = camera::st_idle;
}

// Drains controller 0's events of this frame, handing each to `each` (when given), and sets
// the tick count: one event per console frame, 1 to 6 of them.
template <typename Each>
uint32_t drain_events(uint8_t* rdram, recomp_context* ctx, Each each) {
    StackFrame frame(ctx, 8);
    uint32_t count = 0;
    while (abi::call(GetControllerEvent, rdram, ctx, frame.base(), 0) == 1) {
        count++;
        each(word(rdram, frame.base()));
    }
    uint32_t ticks = count < 1 ? 1 : count > 6 ? 6 : count;
    st(rdram, world::ticks, static_cast<float>(ticks));
    return ticks;
}

uint32_t field_step(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t ticks) {
    return abi::call(FieldStep, rdram, ctx, cursor, ticks);
}

// Actions 5 to 8: the screen opens once the map memory is flushed and the loader is idle.
uint32_t open_screen(uint8_t* rdram, recomp_context* ctx, uint8_t act, uint32_t result) {
    if (word(rdram, screen_prepared) == 0) {
        abi::call(FlushMapMemory, rdram, ctx);
        word(rdram, screen_prepared) = 1;
    }
    if (half(rdram, loader_busy) != 0) return result;
    abi::call(CaptureFieldPicture, rdram, ctx);
    half(rdram, sky_kind_copy) = half(rdram, grid::sky_kind);
    word(rdram, frames) = 0;
    word(rdram, screen_prepared) = 0;
    return act;
}

}  // namespace

GAME_FUNC(WalkingModeStep) {
    const uint32_t cursor_word = abi::a0(ctx);
    hooks::world::morva_save_check(rdram, ctx);
    uint32_t result = mode_walking;
    uint32_t cursor = word(rdram, cursor_word);

    if (byte(rdram, entry_pending) != 0) {
        word(rdram, frames) = 0;
        const uint32_t picture = word(rdram, field_picture);
        if (picture != 0) {
            queue_free(rdram, ctx, picture + picture_pixels, 7, 0);
            queue_free(rdram, ctx, field_picture, 7, 0);
        }
        if (byte(rdram, reload_request) != 0) {
            byte(rdram, reload_request) = 0;
            call(rdram, ctx, snapshot_out, {});
            call(rdram, ctx, snapshot_in, {});
        }
        abi::call(EnterMap, rdram, ctx);
        byte(rdram, entry_pending) = 0;
        half(rdram, request) = no_request;
        abi::call(ApplySavedWeather, rdram, ctx);
    }

    if (action_byte(rdram) == act_walk && !action_requested(rdram) && !fade_running(rdram) &&
        abi::call(CheckMapHeap, rdram, ctx) != 0)
        action_byte(rdram) = act_reload;

    const uint8_t in_mode = byte(rdram, mode);
    if (in_mode == mode_quiet_walk) {
        if (word(rdram, quiet_fade) != 0) {
            st(rdram, fade_level, 0.0f);
            word(rdram, quiet_fade) = 0;
            half(rdram, fade_state) = fade_in;
            word(rdram, fade_speed) = word(rdram, quiet_speed);
            abi::call(SetUpSky, rdram, ctx, s16_word(shalf(rdram, sky_kind_copy)), half(rdram, grid::sky_picture), 0);
        }
        if (fade_running(rdram)) {
            result = mode_quiet_walk;
            action_byte(rdram) = act_walk;
        } else {
            action_byte(rdram) = act_menu;
            word(rdram, quiet_fade) = 1;
        }
    }

    const uint8_t act = action_byte(rdram);
    const auto leave = [rdram] { byte(rdram, leave_request) = 1; };
    switch (act) {
        case 0: leave(); result = mode_ended; break;
        case 2: leave(); result = mode_fight; break;
        case act_walk: {
            half(rdram, event_count) = 0;
            const uint32_t ticks = drain_events(rdram, ctx, [&](uint32_t event) {
                half(rdram, event_count) = static_cast<uint16_t>(half(rdram, event_count) + 1);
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
            half(rdram, field_state + fs_from_black) = 0;
            half(rdram, field_state + fs_entered) = 1;
            leave();
            byte(rdram, reload_request) = 1;
            break;
        case 16: leave(); result = 17; break;
        case act_relocate: abi::call(CheckPartyRelocation, rdram, ctx); break;
        case act_event: call_game(rdram, ctx, StartMapEvent, {event_map, 0, 0, 0, 0, 0x7FFF}); break;
        case act_quiet_step: {
            const uint32_t ticks = drain_events(rdram, ctx, [](uint32_t) {});
            cursor = field_step(rdram, ctx, cursor, ticks);
            action_byte(rdram) = 7;
            break;
        }
        case act_wait: {
            word(rdram, cursor_word) = cursor;
            const uint32_t done = abi::call(FieldWaitStep, rdram, ctx, cursor_word);
            cursor = word(rdram, cursor_word);
            if (done == 0) action_byte(rdram) = act_after_wait;
            break;
        }
        case act_after_wait: leave(); result = 14; break;
        case 25: result = mode_choice; break;
        default: break;  // 1, 20, 21, 24 and 26 on do nothing
    }

    if (action_requested(rdram) && !fade_running(rdram)) {
        action_byte(rdram) = static_cast<uint8_t>(half(rdram, request) & 0xFF);
        half(rdram, request) = no_request;
    }
    if (byte(rdram, leave_request) != 0) {
        abi::call(ProcessAssetLoadQueue, rdram, ctx, grid::load_queue, 1);
        abi::call(LeaveMap, rdram, ctx, 0);
        byte(rdram, entry_pending) = 1;
        byte(rdram, leave_request) = 0;
    }
    word(rdram, cursor_word) = cursor;
    word(rdram, frames) = word(rdram, frames) + 1;
    abi::ret(ctx, result);
}

GAME_FUNC(RequestFieldAction) {
    if (action_requested(rdram)) return;
    half(rdram, request) = static_cast<uint16_t>(abi::a0(ctx));
    half(rdram, fade_state) = fade_out;
    word(rdram, fade_speed) = word(rdram, request_speed);
}

GAME_FUNC(IsFieldActionPending) { abi::ret(ctx, action_requested(rdram) ? 1 : 0); }

GAME_FUNC(IsFieldBusy) {
    bool busy = false;
    for (uint32_t off = fs_busy_first; off <= fs_busy_last && !busy; off += 4) busy = word(rdram, field_state + off) != 0;
    busy = busy || message_shown(rdram) || word(rdram, field_state + fs_message) != 0 ||
           word(rdram, busy_extra) != 0 || word(rdram, input_handler) != 0;
    abi::ret(ctx, busy ? 1 : 0);
}

GAME_FUNC(FieldHandleInput) {
    const uint32_t event = abi::a0(ctx);
    if (fade_running(rdram) || action_requested(rdram)) return;
    const bool before = abi::call(IsFieldBusy, rdram, ctx) != 0;
    const uint32_t answer = abi::call(WidgetListSendInput, rdram, ctx, word(rdram, window_list), event);
    const bool after = abi::call(IsFieldBusy, rdram, ctx) != 0;
    if (!before && !after) {
        abi::call(FieldWalkInput, rdram, ctx, event);
        return;
    }
    if (answer == 0) {
        if (!message_shown(rdram)) stop_party(rdram);
        return;
    }
    const uint32_t handler = word(rdram, input_handler);
    if (handler != 0)
        call(rdram, ctx, handler, {answer});
    else if (message_shown(rdram))
        call(rdram, ctx, message_input, {answer});
}

GAME_FUNC(FieldWalkInput) {
    const uint32_t event = abi::a0(ctx);
    if (action_byte(rdram) != act_walk || fade_running(rdram)) return;
    const uint32_t leader = word(rdram, field_state);
    if (leader != 0) abi::call(ControlActor, rdram, ctx, leader, event);
    const uint32_t buttons = word(rdram, event + e_buttons);
    if ((buttons & button_start) != 0 && word(rdram, field_state + fs_busy_first) == 0) {
        stop_party(rdram);
        if (word(rdram, frames) > 1) action_byte(rdram) = act_menu;
    } else if ((buttons & button_a) != 0) {
        abi::call(SelectInteractionTarget, rdram, ctx);
    }
}

GAME_FUNC(FieldWaitStep) {
    const uint32_t cursor_word = abi::a0(ctx);
    half(rdram, wait_counter) = static_cast<uint16_t>(half(rdram, wait_counter) + 1);
    const uint32_t ticks = drain_events(rdram, ctx, [](uint32_t) {});
    word(rdram, cursor_word) = field_step(rdram, ctx, word(rdram, cursor_word), ticks);
    if (half(rdram, wait_counter) > 9) {
        abi::ret(ctx, 1);
        return;
    }
    half(rdram, wait_counter) = 0;
    abi::ret(ctx, 0);
}

GAME_FUNC(FieldStepNoInput) {
    const uint32_t cursor = abi::a0(ctx);
    const uint32_t ticks = drain_events(rdram, ctx, [](uint32_t) {});
    abi::ret(ctx, field_step(rdram, ctx, cursor, ticks));
}

}  // namespace game
