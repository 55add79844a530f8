// The options page: two volume rows, the display-mode row and the rows of their own controls.
// Its constructor, its left, right, up and B callbacks, and the display-mode switch.
#include "memory/prelude.h"
#include "events/events.h"
#include "screens/screens.h"
#include "video/video.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::load_f32;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using recomp::store_f32;

namespace {

uint32_t rows_of(uint8_t* rdram, uint32_t page) { return mem_u32(rdram, page + mem::widget::class_data); }

// While a row's control is open it takes the buttons: the callback's pressed word and a3
// go on to the control's handler.
bool pass_to_control(uint8_t* rdram, recomp_context* ctx, uint32_t rows, uint32_t slot) {
    if (mem_u8(rdram, rows + mem::options_page::control_open) == 0) return false;
    abi::ret(ctx, call_virtual(rdram, ctx, mem_u32(rdram, rows + mem::options_page::control), slot, abi::a2(ctx), abi::a2(ctx),
                               abi::a3(ctx)));
    return true;
}

// The display-mode row shows the text of mode m, the mode is applied and the switch sounds.
void switch_mode(uint8_t* rdram, recomp_context* ctx, uint32_t rows, uint32_t m) {
    abi::call(WidgetSetText, rdram, ctx, mem_u32(rdram, rows + mem::options_page::rows + 8), mem_u32(rdram, mem::options_page_mode_texts + 4 * m), 1);
    abi::call(SetDisplayMode, rdram, ctx, m);
    call_game(rdram, ctx, PlaySoundEffect,
              {mem::sound_manager, mem::options_page::mode_sound, float_word(0.0f), float_word(1.0f), 30, 0});
}

}  // namespace

GAME_FUNC(OptionsPageInit) {
    const uint32_t page = abi::a0(ctx), flag = abi::a1(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, page);
    mem_u32(rdram, page + mem::widget::vtable) = mem::options_page_vtable;
    abi::call_at(rdram, ctx, fn::func_80041264, {page, flag});
    abi::ret(ctx, page);
}

GAME_FUNC(func_800421D8) {
    const uint32_t rows = rows_of(rdram, abi::a1(ctx));
    if (pass_to_control(rdram, ctx, rows, 13)) return;
    const uint8_t row = mem_u8(rdram, rows + mem::options_page::selected);
    if (row < 2) {
        const LevelRow& r = level_rows[row];
        const float level = load_f32(rdram, r.level), step = load_f32(rdram, r.down);
        store_f32(rdram, r.level, level <= step ? 0.0f : level - step);
    } else if (row == 2) {
        const uint8_t m = mem_u8(rdram, mem::options_page_mode);
        if (m != 0 && mem_u16(rdram, mem::streaming_hold) != 0) switch_mode(rdram, ctx, rows, m - 1u);
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80042330) {
    const uint32_t rows = rows_of(rdram, abi::a1(ctx));
    if (pass_to_control(rdram, ctx, rows, 14)) return;
    const uint8_t row = mem_u8(rdram, rows + mem::options_page::selected);
    if (row < 2) {
        const LevelRow& r = level_rows[row];
        const float level = load_f32(rdram, r.level);
        // At or above the limit the stored word replaces the level (no clamping to the limit).
        if (level >= load_f32(rdram, r.limit))
            mem_u32(rdram, r.level) = mem_u32(rdram, r.reset);
        else
            store_f32(rdram, r.level, level + load_f32(rdram, r.up));
    } else if (row == 2) {
        if (mem_u8(rdram, mem::options_page_mode) == 0 && mem_u16(rdram, mem::streaming_hold) != 0) switch_mode(rdram, ctx, rows, 1);
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(func_800424BC) {
    const uint32_t page = abi::a1(ctx), rows = rows_of(rdram, page);
    if (pass_to_control(rdram, ctx, rows, 11)) return;
    uint8_t row = mem_u8(rdram, rows + mem::options_page::selected);
    if (row > 0) {
        const uint32_t widget = mem_u32(rdram, rows + mem::options_page::rows + 4u * row);
        widgets::set_colour(rdram, ctx, widget, mem_u8(rdram, rows + mem::options_page::idle_red),
                            mem_u8(rdram, rows + mem::options_page::idle_green),
                            mem_u8(rdram, rows + mem::options_page::idle_blue), mem_u8(rdram, page + mem::widget::alpha));
        row = static_cast<uint8_t>(row - 1);
        if (row == 2) row = 1;  // up never selects the display-mode row
        mem_u8(rdram, rows + mem::options_page::selected) = row;
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80042678) {
    const uint32_t page = abi::a1(ctx), rows = rows_of(rdram, page);
    if (mem_u8(rdram, rows + mem::options_page::control_open) == 0) {
        mem_u16(rdram, page + mem::widget::half_5e) = 0;
        abi::ret(ctx, page);
        return;
    }
    const uint32_t answer = call_virtual(rdram, ctx, mem_u32(rdram, rows + mem::options_page::control), 16, abi::a2(ctx),
                                         abi::a2(ctx), abi::a3(ctx));
    if (answer != 0) abi::call_at(rdram, ctx, fn::func_80042118, {page});
    abi::ret(ctx, 0);
}

GAME_FUNC(SetDisplayMode) {
    const uint32_t m = abi::a0(ctx) & 0xFFu;
    if (m == mem_u8(rdram, mem::options_page_mode)) return;
    if (m != 0 && mem_u16(rdram, mem::streaming_hold) == 0) return;
    const uint32_t row = mem::options_page_modes + mem::options_page::mode_row::size * m;
    abi::call(SetScreenMode, rdram, ctx, mem_u16(rdram, row + mem::options_page::mode_row::width), mem_u16(rdram, row + mem::options_page::mode_row::height), mem_u8(rdram, row + mem::options_page::mode_row::depth));
    // Written after the video set-up, which clears this byte with every mode request: the
    // byte then holds the mode chosen.
    mem_u8(rdram, mem::options_page_mode) = static_cast<uint8_t>(m);
}

}  // namespace game
