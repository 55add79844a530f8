// The in-game frame: the main loop's step while a game is in play. It begins a game when
// asked, runs the screen fade, hands the frame to the current mode's handler, counts the
// clock's ticks and ends the game when the mode comes back as 0.
#include <cmath>

#include "memory/prelude.h"
#include "controller/controller.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "recomp/float_conv.h"
#include "util/util.h"
#include "video/video.h"
#include "widgets/dialogue.h"
#include "widgets/widgets.h"
#include "world/world.h"
#include "memory/memory.h"

namespace game {
namespace fr = mem::field_record;
namespace {

using recomp::load_f32;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using recomp::store_f32;
using namespace world;

// The handler of each mode from 1 to 19 at its console address; 0: the mode byte stays until
// other code writes it.
constexpr uint32_t kHandlers[20] = {
    0,                           // 0: the game has ended
    fn::WalkingModeStep,         // 1
    fn::RunFightMode,           // 2
    fn::ScreenModeStep,          // 3, with its own result rule
    0,                           // 4
    fn::ScreenModeStep,          // 5
    fn::ScreenModeStep,          // 6
    fn::ScreenModeStep,          // 7
    fn::ScreenModeStep,          // 8
    fn::WalkingModeStep,         // 9: input discarded
    0, 0,                        // 10, 11
    fn::UpdateScene,           // 12
    0,                           // 13
    fn::CinematicModeStep,       // 14
    fn::events::TitleModeStep,           // 15: the first mode of every game
    0,                           // 16
    fn::GetScreenGlobal,   // 17
    0,                           // 18
    fn::ChoicePanelModeStep,                  // 19: the choice panel
};

// One frame of the screen fade. The full level is the same constant as the least tick count.
void step_fade(uint8_t* rdram) {
    const float full = load_f32(rdram, mem::least_ticks);
    const float change = load_f32(rdram, mem::fade_speed) * load_f32(rdram, mem::ticks);
    uint16_t& state = mem_u16(rdram, mem::fade_state);
    float level = load_f32(rdram, mem::fade_level);
    switch (state) {
        case fade_in:
            level = level + change;
            if (level >= full) level = full, state = fade_none;
            break;
        case fade_in_from: {
            const float position = load_f32(rdram, mem::fade_position) + change;
            store_f32(rdram, mem::fade_position, position);
            level = std::fabs(position);
            if (level >= full) level = full, state = fade_none;
            break;
        }
        case fade_out:
            level = level - change;
            if (level <= 0.0f) {
                // Held at black for three frames, however short the fade was.
                level = 0.0f;
                uint8_t& held = mem_u8(rdram, mem::black_frames);
                held = static_cast<uint8_t>(held + 1);
                if (held > 2) held = 0, state = fade_none;
            }
            break;
        case fade_none:
            break;
        default:
            state = fade_none;
            break;
    }
    store_f32(rdram, mem::fade_level, level);
}

uint32_t run_handler(uint8_t* rdram, recomp_context* ctx, uint8_t m, uint32_t cursor_slot) {
    const uint32_t result = abi::call_at(rdram, ctx, kHandlers[m], {cursor_slot});
    if (m != mode_screen_fight) return result;
    // A screen opened from a fight goes back to the fight; an answer of 1 also sets its state.
    if (static_cast<uint8_t>(result) == 1) mem_u8(rdram, mem::fight_state) = fight_state_after_screen;
    if (static_cast<uint8_t>(result) == 1 || static_cast<uint8_t>(result) == 2) return mode_fight;
    return result;
}

}  // namespace

GAME_FUNC(InGameModeStep) {
    const uint32_t cursor_slot = abi::a0(ctx);
    if (mem_u8(rdram, mem::start_request) != 0) {
        abi::call(BeginGame, rdram, ctx);
        mem_u8(rdram, mem::start_request) = 0;
    }
    if (load_f32(rdram, mem::ticks) < load_f32(rdram, mem::least_ticks)) store_f32(rdram, mem::ticks, load_f32(rdram, mem::least_ticks));
    step_fade(rdram);
    const float level = load_f32(rdram, mem::fade_level);
    store_f32(rdram, mem::fade, level);
    store_f32(rdram, mem::fade_copy, level);

    const uint8_t m = mem_u8(rdram, mem::game_mode);
    if (m >= 1 && m <= mode_choice && kHandlers[m] != 0)
        mem_u8(rdram, mem::game_mode) = static_cast<uint8_t>(run_handler(rdram, ctx, m, cursor_slot));

    const uint32_t clock = mem_u32(rdram, mem::clock_record);
    if (clock != 0) {
        const uint32_t whole = static_cast<uint32_t>(recomp::trunc_w_s(load_f32(rdram, mem::ticks)));
        abi::call_at(rdram, ctx, fn::AddClockCounter, {clock, whole});
    }

    uint32_t result = 1;
    if (mem_u8(rdram, mem::game_mode) == mode_ended) {
        mem_u8(rdram, mem::end_request) = 1;
        result = 0;
    }
    if (mem_u8(rdram, mem::end_request) != 0) {
        abi::call(EndGame, rdram, ctx);
        mem_u8(rdram, mem::start_request) = 1;  // entering the game state again begins a new game
        mem_u8(rdram, mem::end_request) = 0;
    }
    abi::ret(ctx, result);
}

GAME_FUNC(BeginGame) {
    abi::call(memset, rdram, ctx, mem::field_state, 0, fr::size);
    abi::call(memset, rdram, ctx, mem::field_state + fr::size, 0, field_block_size);
    abi::call(LoadGameData, rdram, ctx);
    mem_u8(rdram, mem::game_mode) = mode_first;
    mem_u8(rdram, mem::fight_pending) = 0;
    // Fading in at speed 0: black until other code sets a speed.
    mem_u16(rdram, mem::fade_state) = fade_in;
    store_f32(rdram, mem::fade_speed, 0.0f);
    store_f32(rdram, mem::fade_level, 0.0f);
    store_f32(rdram, mem::fade_position, 0.0f);
    abi::call(DialogSetActionCallback, rdram, ctx, fn::DialogStageCallback);
    abi::call(DialogSetEvalCallback, rdram, ctx, fn::DialogEvalCallback);
    abi::call(DialogSetNodeActionCallback, rdram, ctx, fn::DialogActionCallback);
}

GAME_FUNC(EndGame) { abi::call(UnloadGameData, rdram, ctx); }

GAME_FUNC(ChoicePanelModeStep) {
    const uint32_t cursor_slot = abi::a0(ctx);
    const uint32_t list = mem_u32(rdram, mem::window_list);
    if (mem_u8(rdram, mem::choice_request) != 0) {
        // Fade the picture out first; the panel opens at black (or once a fade is running).
        if (load_f32(rdram, mem::fade_level) > 0.0f && mem_u16(rdram, mem::fade_state) == fade_none) {
            mem_u16(rdram, mem::fade_state) = fade_out;
            abi::ret(ctx, mode_choice);
            return;
        }
        mem_u16(rdram, mem::fade_state) = fade_in;
        const uint32_t block = abi::call(operator_new, rdram, ctx, panel_size);
        const uint32_t panel = abi::call_at(rdram, ctx, fn::CreditsScreenInit, {block});
        mem_u32(rdram, mem::choice_panel) = panel;
        abi::call(WidgetListAppend, rdram, ctx, list, panel);
        mem_u8(rdram, mem::choice_request) = 0;
    }
    const uint32_t panel = mem_u32(rdram, mem::choice_panel);
    if (panel == 0) {
        abi::ret(ctx, mode_choice);
        return;
    }
    {
        StackFrame locals(ctx, 8);
        uint32_t events = 0;
        while (abi::call(GetControllerEvent, rdram, ctx, locals.base(), 0) != 0) {
            abi::call(WidgetListSendInput, rdram, ctx, list, mem_u32(rdram, locals.base()));
            events++;
        }
        store_f32(rdram, mem::ticks, static_cast<float>(events < 1 ? 1 : events > 6 ? 6 : events));
    }
    uint32_t cursor = mem_u32(rdram, cursor_slot);
    cursor = call_game(rdram, ctx, DrawTintedRect, {cursor, 0, 0, 320, 240, 0, 0, 0, 0});
    cursor = call_game(rdram, ctx, FillRect, {cursor, 0, 0, 320, 240});
    cursor = abi::call_at(rdram, ctx, fn::DrawWindowLayer, {cursor});
    mem_u32(rdram, cursor_slot) = cursor;

    uint32_t next = mode_choice;
    if (mem_u8(rdram, panel + panel_state) == panel_chosen) {
        abi::call(WidgetSetState, rdram, ctx, panel, panel_closing);
        mem_u8(rdram, mem::choice_request) = 1;  // the next time asks again
        mem_u32(rdram, mem::choice_panel) = 0;
        const uint8_t c = mem_u8(rdram, mem::credits_request);
        next = c == 1 ? mode_quiet_walk : c == 0 ? mode_first : mode_ended;
    }
    abi::ret(ctx, next);
}

}  // namespace game
