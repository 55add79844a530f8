// The calendar page's constructor, its update (the current choice's highlight swinging between
// two colours) and the up and down callbacks that move between the two choices.
#include "memory/prelude.h"
#include "screens/hooks.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Keeps the current choice in one word of the page's class data, which the update and the two
// button callbacks share. The callbacks change only that word and the colour of the choice being
// left; the newly current one gets its pulse colour from the next update. All of them follow the
// page's class data pointer, so it has to be set before any of them runs.
void cc_colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    widgets::set_colour(rdram, ctx, w, r & 0xFFu, g & 0xFFu, b & 0xFFu, a & 0xFFu);
}

// Moves the cursor from choice `from` to choice `to` when `from` is current; `from` gets its
// resting colour back.
void cc_move(uint8_t* rdram, recomp_context* ctx, uint32_t page, uint32_t from, uint32_t to) {
    const uint32_t data = mem_u32(rdram, page + mem::widget::class_data);
    const uint32_t choice = mem_u32(rdram, data + from);
    // Up on the first choice or Down on the second ends here, so the cursor never wraps.
    if (mem_u32(rdram, data + mem::calendar::choice::selected) != choice) return;
    cc_colour(rdram, ctx, choice, 130, 80, 80, 255);
    mem_u32(rdram, data + mem::calendar::choice::selected) = mem_u32(rdram, data + to);
}

}  // namespace

GAME_FUNC(func_80040600) {
    const uint32_t page = abi::a0(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, page);
    // Set after the group's own set-up and before CalendarBuild, so virtual calls made on the page
    // while it is built use this table.
    mem_u32(rdram, page + mem::widget::vtable) = mem::calendar_vtable;
    abi::call(CalendarBuild, rdram, ctx, page);
    abi::ret(ctx, page);
}

GAME_FUNC(func_80040DC4) {
    const uint32_t page = abi::a0(ctx);
    // While this word is set the pulse stands still and the children get no update.
    if (mem_u32(rdram, mem::paged_menu_load_shown) != 0) {
        abi::ret(ctx, 3);
        return;
    }
    const int32_t step = mem_u8(rdram, page + mem::calendar::byte_88);
    uint32_t colour[4];
    for (uint32_t c = 0; c < 4; c++) {
        const int32_t a = mem_u8(rdram, page + mem::calendar::colour_a + c), b = mem_u8(rdram, page + mem::calendar::colour_b + c);
        // The division comes first and drops the remainder, so a channel can stop short of
        // colour_b: if pulse_steps were 10, going from 0 to 25 would rise by 2 a step and end at
        // 20.
        colour[c] = static_cast<uint32_t>(a + (b - a) / mem::calendar::pulse_steps * step) & 0xFFu;
        mem_u8(rdram, page + mem::widget::red + c) = static_cast<uint8_t>(colour[c]);
    }
    const int32_t next = step + static_cast<int8_t>(mem_u8(rdram, page + mem::calendar::byte_89));
    mem_u8(rdram, page + mem::calendar::byte_88) = static_cast<uint8_t>(next);
    // byte_89 is the signed direction; negating it at either end turns the step back.
    if (next == 0 || next == mem::calendar::pulse_steps)
        mem_u8(rdram, page + mem::calendar::byte_89) = static_cast<uint8_t>(-static_cast<int8_t>(mem_u8(rdram, page + mem::calendar::byte_89)));
    const uint32_t current = mem_u32(rdram, mem_u32(rdram, page + mem::widget::class_data) + mem::calendar::choice::selected);
    if (current != 0) cc_colour(rdram, ctx, current, colour[0], colour[1], colour[2], colour[3]);
    abi::ret(ctx, abi::call(WidgetUpdateChildren, rdram, ctx, page));
}

GAME_FUNC(func_80040F50) {
    const uint32_t page = abi::a1(ctx);
    // A non-zero answer from the hook uses up the press, so the cursor stays put.
    if (hooks::screens::morva_pause_menu_up(rdram, ctx) != 0) {
        abi::ret(ctx, 0);
        return;
    }
    cc_move(rdram, ctx, page, mem::calendar::choice::second, mem::calendar::choice::first);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80040FB4) {
    const uint32_t page = abi::a1(ctx);
    if (hooks::screens::morva_pause_menu_down(rdram, ctx) != 0) {
        abi::ret(ctx, 0);
        return;
    }
    cc_move(rdram, ctx, page, mem::calendar::choice::first, mem::calendar::choice::second);
    abi::ret(ctx, 0);
}

}  // namespace game
