// The per-frame pass of main mode 12 while a scene runs: the first pass enters the scene, then
// each frame steps it, reads the controller events (one per retrace, counted as the frame's
// ticks, 1 to 6), moves the camera, sounds, gestures and pauses on, and draws the windows;
// the closing phase waits for the fade and then leaves the scene with its outcome.
#include "controller/controller.h"
#include "events/local.h"
#include "gfx/gfx.h"
#include "video/video.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {

// The game's float-to-unsigned conversion of the tick count uses 2^31 as its bound.
constexpr float kTicksBound = 2147483648.0f;

uint32_t clamp_ticks(uint32_t n) { return n < 1 ? 1 : n > max_ticks ? max_ticks : n; }

uint32_t fill_screen_rect(uint8_t* rdram, recomp_context* ctx, uint32_t list) {
    return call_game(rdram, ctx, FillRect, {list, 0, 0, screen_width, screen_height});
}

// Counts the controller events left this frame, taking each.
uint32_t count_events(uint8_t* rdram, recomp_context* ctx) {
    StackFrame frame(ctx, 8);
    uint32_t n = 0;
    while (abi::call(GetControllerEvent, rdram, ctx, frame.base(), 0) != 0) n++;
    return n;
}

}  // namespace

// With the scene already gone (an operation of its kind freed it), the field takes over.
GAME_FUNC(UpdateScene) {
    const uint32_t cursor = abi::a0(ctx);
    const uint32_t s = scene_of(rdram);
    if (s == 0) {
        mem_u32(rdram, mem::scene_running) = 0;
        return abi::ret(ctx, field_mode);
    }
    switch (mem_u8(rdram, s + mem::scene_record::phase)) {
        case phase_new:
            mem_u32(rdram, mem::scene_running) = 1;
            mem_u8(rdram, s + mem::scene_record::phase) = phase_running;
            abi::call(CallSceneEnter, rdram, ctx);
            break;
        case phase_running: {
            abi::call(CallSceneStep, rdram, ctx);
            mem_u32(rdram, cursor) = fill_screen_rect(rdram, ctx, mem_u32(rdram, cursor));
            const uint32_t ticks = abi::call(ReadSceneInput, rdram, ctx);
            st(rdram, mem::ticks, static_cast<float>(ticks));
            abi::call(SceneTick, rdram, ctx, cursor, ticks);
            mem_u32(rdram, cursor) = abi::call(DrawSceneWindows, rdram, ctx, mem_u32(rdram, cursor), ticks, 0);
            break;
        }
        case phase_closing: {
            const uint32_t ticks = clamp_ticks(count_events(rdram, ctx));
            st(rdram, mem::ticks, static_cast<float>(ticks));
            mem_u32(rdram, cursor) = abi::call(SceneFadeOutStep, rdram, ctx, mem_u32(rdram, cursor), ticks);
            break;
        }
        case phase_done: {
            mem_u32(rdram, mem::next_mode) = mem_u32(rdram, s + mem::scene_record::outcome);
            abi::call(CallSceneLeave, rdram, ctx);
            mem_u32(rdram, mem::scene_running) = 0;
            if (mem_u32(rdram, mem::next_mode) == outcome_shop) {
                mem_u32(rdram, mem::field_first_action_menu) = 1;
                mem_u32(rdram, mem::next_mode) = field_mode;
            }
            return abi::ret(ctx, mem_u32(rdram, mem::next_mode));
        }
        default: break;
    }
    abi::ret(ctx, scene_mode);
}

// While a fade runs, events are only counted. Otherwise B toggles the word 0x800DFE50, and the
// event goes to the top window unless the box is hidden, a pause runs or camera shots run;
// an answer goes to the choice callback, and a choice that starts the closing phase ends the
// reading.
GAME_FUNC(ReadSceneInput) {
    StackFrame frame(ctx, 8);
    uint32_t n = 0;
    while (abi::call(GetControllerEvent, rdram, ctx, frame.base(), 0) != 0) {
        n++;
        if (fading(rdram)) continue;
        const uint32_t event = mem_u32(rdram, frame.base());
        if (mem_u32(rdram, event + mem::input_event::pressed) & mem::button::b) mem_u32(rdram, mem::box_toggle) ^= 1;
        const uint32_t s = scene_of(rdram);
        if (s == 0 || mem_u32(rdram, s + mem::scene_record::box_hidden) != 0 || mem_u32(rdram, s + mem::scene_record::paused) != 0 ||
            mem_u16(rdram, mem::shots_running) != 0)
            continue;
        const uint32_t answer = abi::call(WidgetListSendInput, rdram, ctx, windows_of(rdram), event);
        const uint32_t callback = mem_u32(rdram, mem::close_handler);
        if (answer == 0 || callback == 0) continue;
        abi::call(recomp::get_function(callback), rdram, ctx, answer);
        const uint32_t after = scene_of(rdram);
        if (after == 0 || mem_u8(rdram, after + mem::scene_record::phase) == phase_closing) break;
    }
    abi::ret(ctx, clamp_ticks(n));
}

GAME_FUNC(SceneTick) {
    const uint32_t cursor = abi::a0(ctx);
    const uint32_t ticks = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(abi::a1(ctx))));
    const uint32_t s = scene_of(rdram);
    if (s == 0) return;
    const uint8_t kind = mem_u8(rdram, s + mem::scene_record::kind);
    if (kind == 1) {
        abi::call_at(rdram, ctx, fn::UpdateFieldView, {cursor, ticks, 0});
        abi::call(UpdateSoundSources, rdram, ctx, mem::sound_manager, mem::camera_rig, ticks);
    } else if (kind >= 2 && kind <= 4) {
        mem_u16(rdram, mem::camera_busy) = 0;
        mem_u16(rdram, mem::shots_running) = 0;
        return;
    }
    abi::call(WaitForGesture, rdram, ctx);
    abi::call(TickDialoguePause, rdram, ctx, ticks & 0xFFFF);
}

GAME_FUNC(DrawSceneWindows) {
    const uint32_t list = abi::a0(ctx);
    if (fading(rdram) && abi::a2(ctx) == 0) return abi::ret(ctx, list);
    abi::ret(ctx, abi::call(DrawWindowLayer, rdram, ctx, list));
}

GAME_FUNC(DrawWindowLayer) {
    const uint32_t cursor = abi::a0(ctx);
    const uint32_t width = abi::call(GetScreenWidth, rdram, ctx), height = abi::call(GetScreenHeight, rdram, ctx);
    const uint32_t list = abi::call(BeginImageDrawing, rdram, ctx, cursor, image_mode_full, width, height);
    const uint32_t passes = to_unsigned(ld(rdram, mem::ticks), kTicksBound) & 0xFF;
    abi::call(WidgetListUpdate, rdram, ctx, windows_of(rdram), passes);
    abi::ret(ctx, call_game(rdram, ctx, WidgetListRender, {windows_of(rdram), list, 0, 0, screen_width, screen_height}));
}

// The closing phase, by the scene's kind: a staged scene keeps its camera moving and a kind-2
// box scene its windows drawn over black until the fade is over; the others are done at once.
GAME_FUNC(SceneFadeOutStep) {
    uint32_t list = abi::a0(ctx);
    const uint32_t ticks = abi::a1(ctx) & 0xFFFF;
    const uint32_t s = scene_of(rdram);
    if (s == 0) return abi::ret(ctx, list);
    const uint8_t kind = mem_u8(rdram, mem_u32(rdram, s + mem::scene_record::record) + mem::dialog_tree::replay);
    if (kind == 1) {
        StackFrame frame(ctx, 8);
        mem_u32(rdram, frame.base()) = fill_screen_rect(rdram, ctx, list);
        abi::call_at(rdram, ctx, fn::UpdateFieldView, {frame.base(), ticks, 0});
        list = mem_u32(rdram, frame.base());
        if (!fading(rdram)) mem_u8(rdram, s + mem::scene_record::phase) = phase_done;
    } else if (kind == 2) {
        abi::call_at(rdram, ctx, fn::ResetSky, {});
        list = fill_screen_rect(rdram, ctx, list);
        list = call_game(rdram, ctx, FillScreen, {list, 0, 0, screen_width, screen_height, 0, 0, 0, 0});
        list = abi::call(DrawSceneWindows, rdram, ctx, list, ticks, 1);
        if (!fading(rdram)) mem_u8(rdram, s + mem::scene_record::phase) = phase_done;
    } else {
        mem_u8(rdram, s + mem::scene_record::phase) = phase_done;
    }
    abi::ret(ctx, list);
}

}  // namespace game
