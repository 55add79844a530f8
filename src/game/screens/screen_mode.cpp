// The screen mode: the frame step that runs the menu screens over a frozen picture of the world
// (input to the top window, the window list, the backdrop and windows drawn, the screen-kind
// state machine), the input step, the system menu's choices, and leaving the mode.
#include "audio/audio.h"
#include "memory/prelude.h"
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
#include "memory/memory.h"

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

// Draws the backdrop first and the window list over it. Each call returns the advanced
// display-list cursor, which must be handed to the next one or commands would be overwritten.
uint32_t draw_windows(uint8_t* rdram, recomp_context* ctx, uint32_t gfx, uint32_t passes) {
    gfx = abi::call_at(rdram, ctx, fn::func_800484CC, {gfx, passes});
    gfx = abi::call(BeginImageDrawing, rdram, ctx, gfx, 6, abi::call(GetScreenWidth, rdram, ctx),
                    abi::call(GetScreenHeight, rdram, ctx));
    // The renderer's fifth and sixth arguments, right and bottom, go on the stack at +16 and +20;
    // the MIPS calling convention reserves the first 16 bytes for the register arguments.
    StackFrame frame(ctx, 24);
    mem_u32(rdram, frame.base() + 16) = 320;
    mem_u32(rdram, frame.base() + 20) = 240;
    return abi::call(WidgetListRender, rdram, ctx, mem_u32(rdram, mem::window_list), gfx, 0, 0);
}

// Only starts the closing. Screen kind 12 then waits until the window has left the top of the
// list.
void close_menu(uint8_t* rdram, recomp_context* ctx) {
    abi::call(ScreenPlayAnimSound, rdram, ctx, mem_u32(rdram, mem::smode_main_window));
}

}  // namespace

// Runs one frame: input, window update, an action by screen kind, sound, and last the tear-down if
// a kind asked to leave. The display-list cursor is read from the caller's word at the start and
// written back at the end, and the answer is the next game mode.
GAME_FUNC(ScreenModeStep) {
    const uint32_t dl = abi::a0(ctx);
    // Kinds that set no result of their own keep the current game mode.
    uint32_t result = mem_u8(rdram, mem::game_mode);
    uint32_t gfx = mem_u32(rdram, dl);
    // Once the closing fade reports its end, the play screen is restored a single time; leaving
    // the mode arms this flag again.
    if (mem_u8(rdram, mem::smode_reopen) != 0 && abi::call_at(rdram, ctx, fn::func_8004847C, {}) != 0) {
        abi::call_at(rdram, ctx, fn::func_800483B0, {});
        mem_u8(rdram, mem::smode_reopen) = 0;
    }
    // Input comes before the switch because it can change the screen kind, and the new kind is
    // then acted on in this same frame.
    const uint32_t n = abi::call(ScreenModeInput, rdram, ctx) & 0xFFu;
    gfx = call_game(rdram, ctx, FillRect, {gfx, 0, 0, 320, 240});
    const uint32_t u = abi::call(WidgetListUpdate, rdram, ctx, mem_u32(rdram, mem::window_list), n) & 0xFFu;
    // Only marks the wish to leave; the tear-down waits until drawing and sound below are done.
    auto leave = [&] { mem_u8(rdram, mem::smode_leaving) = 1; };
    switch (mem_u8(rdram, mem::screen_kind)) {
    case 0: leave(); result = 0; break;
    case 1: case 2: break;
    case 3: case 4: case 5: case 6: case 7: gfx = draw_windows(rdram, ctx, gfx, u); break;
    case 8: case 11: leave(); result = 1; break;
    case 9:
        leave();
        mem_u8(rdram, mem::fight_state) = mem_u8(rdram, mem::fight_follow_up);
        // The follow-up state stands when it is 20 or when pause_word is 0; otherwise the other
        // world state replaces it. ScreenModeLeave clears pause_word later in this frame, so it
        // has to be read here.
        if (mem_u32(rdram, mem::pause_word) != 0 && mem_u8(rdram, mem::fight_state) != 20)
            mem_u8(rdram, mem::fight_state) = mem_u8(rdram, mem::smode_world_state_other);
        result = 2;
        break;
    case 10: leave(); mem_u8(rdram, mem::fight_state) = 1; result = 1; break;
    case 12: {
        const uint32_t top = mem_u32(rdram, mem_u32(rdram, mem::window_list) + mem::widget_list::last);
        const uint32_t menu = mem_u32(rdram, mem::smode_main_window);
        // While the closing menu is still the last window, it goes on being drawn. The zero test
        // matters: with no menu and a last word of 0 the two would match, and the wait would never
        // end.
        if (menu != 0 && menu == top) {
            gfx = draw_windows(rdram, ctx, gfx, u);
            break;
        }
        mem_u32(rdram, mem::smode_main_window) = 0;
        mem_u8(rdram, mem::game_mode) = 7;
        // Kind and page were stored when the closing began and take effect only now, with the menu
        // gone. A kind such as 8 or 10 is acted on in the next frame.
        const uint8_t next = mem_u8(rdram, mem::smode_next_kind);
        mem_u8(rdram, mem::screen_kind) = next;
        mem_u8(rdram, mem::field_action) = mem_u8(rdram, mem::smode_next_page);
        if (next == 6) {
            result = 6;
            mem_u32(rdram, mem::smode_main_window) = abi::call(PagedMenuInit, rdram, ctx,
                                                        abi::call(operator_new, rdram, ctx, 0x84),
                                                        mem_u32(rdram, mem::window_list), 1);
            // This frame's list update ran before the new menu existed, so it gets one pass of its
            // own before it is drawn.
            abi::call(WidgetListUpdate, rdram, ctx, mem_u32(rdram, mem::window_list), 1);
            gfx = draw_windows(rdram, ctx, gfx, u);
        }
        break;
    }
    case 13: leave(); result = 14; break;
    case 14: gfx = abi::call_at(rdram, ctx, fn::func_800484CC, {gfx, u}); break;
    default: break;
    }
    gfx = abi::call(ReturnArg0, rdram, ctx, gfx, n);
    {
        StackFrame listener(ctx, 16);
        const uint32_t object = mem_u32(rdram, mem::field_state);
        // Copies the position as raw words, or three zeros without a field object, so the sound
        // update gets a defined listener either way.
        for (uint32_t i = 0; i < 3; i++)
            mem_u32(rdram, listener.base() + 4 * i) = object != 0 ? mem_u32(rdram, object + mem::actor::position + 4 * i) : 0;
        if (mem_u32(rdram, mem::entry_ambient) != 0) {
            // Worked out each frame, so a changed ambient volume is heard while the menu is still
            // open. The product must stay below 256, as the byte mask would turn 256 into 0.
            const float v = load_f32(rdram, mem::ambient_volume) * load_f32(rdram, mem::smode_volume_scale);
            const uint32_t volume = to_unsigned(v, 2147483648.0f) & 0xFFu;
            abi::call(SetSoundVolume, rdram, ctx, mem_u8(rdram, mem::world_slot), mem_u32(rdram, mem::world_id), volume);
        }
        abi::call(UpdateSoundSources, rdram, ctx, mem::sound_manager, listener.base(), 1);
    }
    if (mem_u8(rdram, mem::smode_leaving) != 0) {
        const uint32_t backdrop = mem_u32(rdram, mem::field_picture);
        if (backdrop != 0) {
            // Both calls pass the address of a word holding a pointer, not the pointer. The texels
            // go first because their word lies inside the picture item queued next.
            abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, backdrop + mem::image_item::texels, 7, 0);
            abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, mem::field_picture, 7, 0);
        }
        abi::call(FreeSavePicture, rdram, ctx);
        abi::call(ScreenModeLeave, rdram, ctx);
        mem_u8(rdram, mem::smode_reopen) = 1;
        // Cleared so that the next frame run in this mode does not tear it down again.
        mem_u8(rdram, mem::smode_leaving) = 0;
    }
    mem_u32(rdram, dl) = gfx;
    abi::ret(ctx, result & 0xFFu);
}

// Sends the queued controller events to the windows and turns a window's result into the next kind
// and page. The answer, 1 to 6, is the number of update passes for this frame.
GAME_FUNC(ScreenModeInput) {
    // A close request acts like choice 4, storing kind 10 and page 4. It sets kind 12, so the test
    // below returns at once and no event is read.
    if (mem_u32(rdram, mem::smode_close_request) != 0) {
        abi::call(func_80048E64, rdram, ctx, 4);
        mem_u32(rdram, mem::smode_close_request) = 0;
        mem_u8(rdram, mem::screen_kind) = 12;
        mem_u32(rdram, mem::smode_result_widget) = mem_u32(rdram, mem::smode_main_window);
    }
    // Events are not fetched while the menu closes, so they stay in the queue.
    if (mem_u8(rdram, mem::screen_kind) == 12) {
        abi::ret(ctx, 1);
        return;
    }
    mem_u32(rdram, mem::action_taken) = 0;
    uint32_t count = 0;
    StackFrame slot(ctx, 8);
    while (abi::call(GetControllerEvent, rdram, ctx, slot.base(), 0) != 0) {
        // The window reads the event's buttons: it gets the event, not the word pointing at it.
        const uint32_t r = abi::call(WidgetListSendInput, rdram, ctx, mem_u32(rdram, mem::window_list),
                                     mem_u32(rdram, slot.base()));
        if (r == 0) {
            count++;
            continue;
        }
        // An installed handler takes the result alone: the screen kind stays as it is and the
        // event adds no pass.
        const uint32_t handler = mem_u32(rdram, mem::close_handler);
        if (handler != 0) {
            call_callback(rdram, ctx, handler, r);
            continue;
        }
        // The current page is the default, which kinds 3 and 5 keep; kinds 4 and 7 store their own
        // afterwards, so this has to come first.
        mem_u8(rdram, mem::smode_next_page) = mem_u8(rdram, mem::field_action);
        const uint8_t kind = mem_u8(rdram, mem::screen_kind);
        if (kind < 3 || kind > 7) continue;  // other kinds take no result
        switch (kind) {
        case 3: mem_u8(rdram, mem::smode_next_kind) = 9; close_menu(rdram, ctx); break;
        case 4:
            mem_u8(rdram, mem::smode_next_page) = 3;
            mem_u8(rdram, mem::smode_next_kind) = 10;
            close_menu(rdram, ctx);
            break;
        case 5:
            mem_u8(rdram, mem::smode_next_kind) = 6;
            close_menu(rdram, ctx);
            mem_u8(rdram, mem::fight_state) = 15;
            mem_u8(rdram, mem::game_mode) = 7;
            break;
        case 6: abi::call_at(rdram, ctx, fn::func_80048F40, {r}); break;
        // The chosen widget's tag is the choice number.
        case 7: abi::call(func_80048E64, rdram, ctx, mem_u16(rdram, r + mem::widget::half_5e)); break;
        }
        mem_u32(rdram, mem::smode_result_widget) = r;
        // Further events in this loop still reach the windows, but their results are dropped by
        // the range test above, since 12 is beyond 7.
        mem_u8(rdram, mem::screen_kind) = 12;
        count++;
    }
    // No events still give one pass, and nine give six. The same number is stored as ticks, so
    // code timed by ticks keeps pace with the window passes.
    const uint32_t n = count < 1 ? 1 : count > 6 ? 6 : count;
    store_f32(rdram, mem::ticks, static_cast<float>(n));
    abi::ret(ctx, n);
}

// Maps a choice to a kind and page, stores both and starts the closing; ScreenModeStep applies
// them later. Choice 1 gives kind 8 and page 17, and kind 8 then leaves with result 1. Any choice
// outside 1 to 5 gives kind 10 and page 3.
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
    mem_u8(rdram, mem::smode_next_kind) = next.kind;
    mem_u8(rdram, mem::smode_next_page) = next.page;
    close_menu(rdram, ctx);
}

GAME_FUNC(ScreenModeLeave) {
    // Sounds are stopped only when neither a fight nor the map field is active.
    if (mem_u32(rdram, mem::fight_active) == 0 && mem_u32(rdram, mem::field_on_map) == 0)
        abi::call(events::StopAllSounds, rdram, ctx, mem::sound_manager, 1);
    mem_u32(rdram, mem::paged_menu_load_shown) = 0;
    mem_u16(rdram, mem::trader_id) = 0;
    if (mem_u16(rdram, mem::entry_cleared_on_entry) == 0) {
        // The flush request is set before the load so that it is in place when the section is
        // read. The centre is sign-extended from 16 bits: -3 must arrive as -3, not as 65533.
        mem_u16(rdram, mem::section_grid_flush_request) = 1;
        abi::call(LoadMapSection, rdram, ctx, static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, mem::section_grid_centre_x))),
                  static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, mem::section_grid_centre_z))));
    }
    mem_u32(rdram, mem::pause_word) = 0;
    // A handler left behind would take the window results of the next screen.
    mem_u32(rdram, mem::close_handler) = 0;
}

GAME_FUNC(func_80048F9C) { abi::call(SaveGameWithPicture, rdram, ctx, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx), abi::a3(ctx)); }

GAME_FUNC(func_80048FB8) {
    // Both values are read before the call, which may change the argument registers. They are
    // stored crosswise: the second goes to the spells word, the first to the skills word.
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    abi::call(SaveGameWithPicture, rdram, ctx);
    mem_u32(rdram, mem::trainer_spells) = b;
    mem_u32(rdram, mem::trainer_skills) = a;
}

}  // namespace game
