// The screen mode: the frame step that runs the menu screens over a frozen picture of the world
// (input to the top window, the window list, the backdrop and windows drawn, the screen-kind
// state machine), the input step, the system menu's choices, and leaving the mode.
#include "audio/audio.h"
#include "call.h"
#include "controller/controller.h"
#include "events/events.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "queues/queues.h"
#include "recomp/float_conv.h"
#include "save/save.h"
#include "screens/screens.h"
#include "video/video.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "world/world.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::load_f32;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using recomp::store_f32;

namespace {

uint32_t draw_windows(uint8_t* rdram, recomp_context* ctx, uint32_t gfx, uint32_t passes) {
    gfx = abi::call_at(rdram, ctx, smode::draw_backdrop, {gfx, passes});
    gfx = abi::call(BeginImageDrawing, rdram, ctx, gfx, 6, abi::call(GetScreenWidth, rdram, ctx),
                    abi::call(GetScreenHeight, rdram, ctx));
    StackFrame frame(ctx, 24);
    mem_u32(rdram, frame.base() + 16) = 320;
    mem_u32(rdram, frame.base() + 20) = 240;
    return abi::call(WidgetListRender, rdram, ctx, mem_u32(rdram, window_list), gfx, 0, 0);
}

void close_menu(uint8_t* rdram, recomp_context* ctx) {
    abi::call(ScreenPlayAnimSound, rdram, ctx, mem_u32(rdram, smode::main_window));
}

}  // namespace

GAME_FUNC(ScreenModeStep) {
    const uint32_t dl = abi::a0(ctx);
    uint32_t result = mem_u8(rdram, smode::game_mode);
    uint32_t gfx = mem_u32(rdram, dl);
    if (mem_u8(rdram, smode::reopen) != 0 && abi::call_at(rdram, ctx, smode::backdrop_faded, {}) != 0) {
        abi::call_at(rdram, ctx, smode::open_screen, {});
        mem_u8(rdram, smode::reopen) = 0;
    }
    const uint32_t n = abi::call(ScreenModeInput, rdram, ctx) & 0xFFu;
    gfx = call_game(rdram, ctx, FillRect, {gfx, 0, 0, 320, 240});
    const uint32_t u = abi::call(WidgetListUpdate, rdram, ctx, mem_u32(rdram, window_list), n) & 0xFFu;
    auto leave = [&] { mem_u8(rdram, smode::leaving) = 1; };
    switch (mem_u8(rdram, smode::kind)) {
    case 0: leave(); result = 0; break;
    case 1: case 2: break;
    case 3: case 4: case 5: case 6: case 7: gfx = draw_windows(rdram, ctx, gfx, u); break;
    case 8: case 11: leave(); result = 1; break;
    case 9:
        leave();
        mem_u8(rdram, smode::world_state) = mem_u8(rdram, smode::world_state_saved);
        if (mem_u32(rdram, smode::one_page) != 0 && mem_u8(rdram, smode::world_state) != 20)
            mem_u8(rdram, smode::world_state) = mem_u8(rdram, smode::world_state_other);
        result = 2;
        break;
    case 10: leave(); mem_u8(rdram, smode::world_state) = 1; result = 1; break;
    case 12: {
        const uint32_t top = mem_u32(rdram, mem_u32(rdram, window_list) + list_last);
        const uint32_t menu = mem_u32(rdram, smode::main_window);
        if (menu != 0 && menu == top) {
            gfx = draw_windows(rdram, ctx, gfx, u);
            break;
        }
        mem_u32(rdram, smode::main_window) = 0;
        mem_u8(rdram, smode::game_mode) = 7;
        const uint8_t next = mem_u8(rdram, smode::next_kind);
        mem_u8(rdram, smode::kind) = next;
        mem_u8(rdram, smode::page_id) = mem_u8(rdram, smode::next_page);
        if (next == 6) {
            result = 6;
            mem_u32(rdram, smode::main_window) = abi::call(PagedMenuInit, rdram, ctx,
                                                        abi::call(operator_new, rdram, ctx, 0x84),
                                                        mem_u32(rdram, window_list), 1);
            abi::call(WidgetListUpdate, rdram, ctx, mem_u32(rdram, window_list), 1);
            gfx = draw_windows(rdram, ctx, gfx, u);
        }
        break;
    }
    case 13: leave(); result = 14; break;
    case 14: gfx = abi::call_at(rdram, ctx, smode::draw_backdrop, {gfx, u}); break;
    default: break;
    }
    gfx = abi::call(ReturnArg0, rdram, ctx, gfx, n);
    {
        StackFrame listener(ctx, 16);
        const uint32_t object = mem_u32(rdram, smode::listener_object);
        for (uint32_t i = 0; i < 3; i++)
            mem_u32(rdram, listener.base() + 4 * i) = object != 0 ? mem_u32(rdram, object + 0x68 + 4 * i) : 0;
        if (mem_u32(rdram, smode::music_on) != 0) {
            const float v = load_f32(rdram, op::level1) * load_f32(rdram, smode::volume_scale);
            const uint32_t volume = float_to_unsigned(v, 2147483648.0f) & 0xFFu;
            abi::call(SetSoundVolume, rdram, ctx, mem_u8(rdram, smode::music_entry), mem_u32(rdram, smode::music_id), volume);
        }
        abi::call(UpdateSoundSources, rdram, ctx, ts::sound_manager, listener.base(), 1);
    }
    if (mem_u8(rdram, smode::leaving) != 0) {
        const uint32_t backdrop = mem_u32(rdram, smode::backdrop);
        if (backdrop != 0) {
            abi::call(QueueFree, rdram, ctx, screens::free_queue, backdrop + 0x14, 7, 0);
            abi::call(QueueFree, rdram, ctx, screens::free_queue, smode::backdrop, 7, 0);
        }
        abi::call(FreeSavePicture, rdram, ctx);
        abi::call(ScreenModeLeave, rdram, ctx);
        mem_u8(rdram, smode::reopen) = 1;
        mem_u8(rdram, smode::leaving) = 0;
    }
    mem_u32(rdram, dl) = gfx;
    abi::ret(ctx, result & 0xFFu);
}

GAME_FUNC(ScreenModeInput) {
    if (mem_u32(rdram, smode::close_request) != 0) {
        abi::call(func_80048E64, rdram, ctx, 4);
        mem_u32(rdram, smode::close_request) = 0;
        mem_u8(rdram, smode::kind) = 12;
        mem_u32(rdram, smode::result_widget) = mem_u32(rdram, smode::main_window);
    }
    if (mem_u8(rdram, smode::kind) == 12) {
        abi::ret(ctx, 1);
        return;
    }
    mem_u32(rdram, smode::input_word) = 0;
    uint32_t count = 0;
    StackFrame slot(ctx, 8);
    while (abi::call(GetControllerEvent, rdram, ctx, slot.base(), 0) != 0) {
        // The window reads the event's buttons: it gets the event, not the word pointing at it.
        const uint32_t r = abi::call(WidgetListSendInput, rdram, ctx, mem_u32(rdram, window_list),
                                     mem_u32(rdram, slot.base()));
        if (r == 0) {
            count++;
            continue;
        }
        const uint32_t handler = mem_u32(rdram, close_handler);
        if (handler != 0) {
            call_callback(rdram, ctx, handler, r);
            continue;
        }
        mem_u8(rdram, smode::next_page) = mem_u8(rdram, smode::page_id);
        const uint8_t kind = mem_u8(rdram, smode::kind);
        if (kind < 3 || kind > 7) continue;  // other kinds take no result
        switch (kind) {
        case 3: mem_u8(rdram, smode::next_kind) = 9; close_menu(rdram, ctx); break;
        case 4:
            mem_u8(rdram, smode::next_page) = 3;
            mem_u8(rdram, smode::next_kind) = 10;
            close_menu(rdram, ctx);
            break;
        case 5:
            mem_u8(rdram, smode::next_kind) = 6;
            close_menu(rdram, ctx);
            mem_u8(rdram, smode::world_state) = 15;
            mem_u8(rdram, smode::game_mode) = 7;
            break;
        case 6: abi::call_at(rdram, ctx, smode::leave_handler, {r}); break;
        case 7: abi::call(func_80048E64, rdram, ctx, mem_u16(rdram, r + wf::half_5e)); break;
        }
        mem_u32(rdram, smode::result_widget) = r;
        mem_u8(rdram, smode::kind) = 12;
        count++;
    }
    const uint32_t n = count < 1 ? 1 : count > 6 ? 6 : count;
    store_f32(rdram, smode::event_count, static_cast<float>(n));
    abi::ret(ctx, n);
}

GAME_FUNC(func_80048E64) {
    struct Next {
        uint8_t kind, page;
    };
    Next next{10, 3};
    switch (abi::a0(ctx) & 0xFFFFu) {
    case 1: next = {8, 17}; break;
    case 2: next = {10, 22}; break;
    case 3: next = {11, 18}; break;
    case 4: next = {10, 4}; break;
    case 5: next = {10, 25}; break;
    default: break;
    }
    mem_u8(rdram, smode::next_kind) = next.kind;
    mem_u8(rdram, smode::next_page) = next.page;
    close_menu(rdram, ctx);
}

GAME_FUNC(ScreenModeLeave) {
    if (mem_u32(rdram, smode::sound_busy_a) == 0 && mem_u32(rdram, smode::sound_busy_b) == 0)
        abi::call(events::StopAllSounds, rdram, ctx, ts::sound_manager, 1);
    mem_u32(rdram, smode::load_shown) = 0;
    mem_u16(rdram, smode::word_8166) = 0;
    if (mem_u16(rdram, smode::no_reload) == 0) {
        mem_u16(rdram, smode::reload_flag) = 1;
        abi::call(LoadMapSection, rdram, ctx, static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, ms::party_row))),
                  static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, ms::party_column))));
    }
    mem_u32(rdram, smode::one_page) = 0;
    mem_u32(rdram, close_handler) = 0;
}

GAME_FUNC(func_80048F9C) { abi::call(SaveGameWithPicture, rdram, ctx, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx), abi::a3(ctx)); }

GAME_FUNC(func_80048FB8) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    abi::call(SaveGameWithPicture, rdram, ctx);
    mem_u32(rdram, smode::word_956c) = b;
    mem_u32(rdram, smode::word_9574) = a;
}

}  // namespace game
