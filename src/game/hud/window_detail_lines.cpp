// The property lines of the item details windows: a label at the left edge and a value ending at
// x 149, or a label with an indented name below it. Most add nothing for an absent property (a
// zero byte or a null pointer), so a window shows only what the item has.
#include <cstring>

#include "hud/details_local.h"
#include "memory/memory.h"

namespace game {

using namespace hud;

namespace {

uint32_t add_label(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t text) {
    return abi::call(DetailsAddLabel, rdram, ctx, window, text);
}

// A byte value under a system text, formatted into a local buffer.
void byte_row(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t text_index, uint32_t value) {
    add_label(rdram, ctx, window, system_text(rdram, text_index));
    StackFrame local(ctx, 256);
    call_game(rdram, ctx, sprintf, {local.base(), mem::hud_fmt_byte, value & 0xFFu});
    value_line(rdram, ctx, window, local.base());
}

void signed_row(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t buffer, int32_t amount) {
    call_game(rdram, ctx, sprintf, {buffer, amount <= 0 ? mem::hud_fmt_minus : mem::hud_fmt_plus, static_cast<uint32_t>(amount)});
    value_line(rdram, ctx, window, buffer);
}

// A label, and below it a name set in by 16 pixels.
void indented_name(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t label_text, uint32_t name) {
    advance(rdram, window, height_of(rdram, ctx, add_label(rdram, ctx, window, label_text)));
    const uint32_t box = add_label(rdram, ctx, window, name);
    place(rdram, ctx, box, mem_s16(rdram, window + mem::widget::x) + 16, mem_u16(rdram, window + mem::details_window::cursor));
    advance(rdram, window, height_of(rdram, ctx, box));
}

}  // namespace

GAME_FUNC(func_80033960) {
    const uint32_t window = abi::a0(ctx), text = abi::a1(ctx);
    add_label(rdram, ctx, window, system_text(rdram, 535));
    value_line(rdram, ctx, window, text);
}

// The number of hands with its picture at the right; a number without a picture in the hands
// table gets no picture widget, only its label's line.
GAME_FUNC(func_800339C8) {
    const uint32_t window = abi::a0(ctx), value = abi::a1(ctx) & 0xFFu;
    if (value == 0) return;
    const uint32_t box = add_label(rdram, ctx, window, system_text(rdram, 536));
    uint32_t picture = 0;
    {
        StackFrame local(ctx, 8);
        mem_u32(rdram, local.base()) = 0;
        abi::call(func_80044FE8, rdram, ctx, value, local.base());
        picture = mem_u32(rdram, local.base());
    }
    if (picture == 0) {
        advance(rdram, window, height_of(rdram, ctx, box));
        return;
    }
    const uint32_t w = new_picture_widget(rdram, ctx, picture);
    place(rdram, ctx, w, mem::details_window::right - static_cast<int32_t>(width_of(rdram, ctx, w)),
          static_cast<int32_t>(mem_u16(rdram, window + mem::details_window::cursor)) - 2);
    add_to_window(rdram, ctx, window, w);
    advance(rdram, window, height_of(rdram, ctx, w) + 1);
}

GAME_FUNC(func_80033AA0) {
    if ((abi::a1(ctx) & 0xFFu) != 0) byte_row(rdram, ctx, abi::a0(ctx), 537, abi::a1(ctx));
}
GAME_FUNC(func_80033B20) { byte_row(rdram, ctx, abi::a0(ctx), 538, abi::a1(ctx)); }
GAME_FUNC(func_80033B9C) { byte_row(rdram, ctx, abi::a0(ctx), 539, abi::a1(ctx)); }

GAME_FUNC(func_80033C18) {
    const uint32_t window = abi::a0(ctx), pair = abi::a1(ctx);
    if (pair == 0) return;
    const uint32_t kind = mem_u8(rdram, pair);
    StackFrame local(ctx, 256);
    abi::call(CopyString, rdram, ctx, local.base(), kind == 5 ? system_text(rdram, 540) : text_at(rdram, mem::stat_names, kind));
    add_label(rdram, ctx, window, local.base());
    signed_row(rdram, ctx, window, local.base(), static_cast<int8_t>(mem_u8(rdram, pair + mem::item_modifier::amount)));
}

GAME_FUNC(func_80033CF0) {
    const uint32_t window = abi::a0(ctx), pair = abi::a1(ctx);
    if (pair == 0) return;
    add_label(rdram, ctx, window, text_at(rdram, mem::hud_texts_271, mem_u8(rdram, pair)));
    StackFrame local(ctx, 256);
    signed_row(rdram, ctx, window, local.base(), static_cast<int8_t>(mem_u8(rdram, pair + mem::item_modifier::amount)));
}

GAME_FUNC(func_80033D98) {
    const uint32_t window = abi::a0(ctx), holder = abi::a1(ctx);
    if (holder == 0) return;
    const uint32_t rows = mem_u32(rdram, mem_u32(rdram, mem::spell_table) + mem::spell_header::rows);
    indented_name(rdram, ctx, window, system_text(rdram, 541), rows + mem::spell_row::size * mem_u8(rdram, holder) + mem::spell_row::name);
}

GAME_FUNC(func_80033E70) {
    const uint32_t window = abi::a0(ctx), holder = abi::a1(ctx);
    if (holder == 0) return;
    indented_name(rdram, ctx, window, system_text(rdram, 542), mem_u32(rdram, mem_u32(rdram, holder + mem::item_spell_charge::spell) + mem::item_base::name));
}

GAME_FUNC(func_80033F24) {
    const uint32_t window = abi::a0(ctx), record = abi::a1(ctx);
    if (record == 0) return;
    const uint32_t index = mem_u8(rdram, record);
    if (index == 0) return;
    advance(rdram, window, height_of(rdram, ctx, add_label(rdram, ctx, window, system_text(rdram, 543))));
    // The name and the value share one line.
    const uint32_t name = add_label(rdram, ctx, window, text_at(rdram, mem::element_names, index));
    place(rdram, ctx, name, mem_s16(rdram, window + mem::widget::x) + 16, mem_u16(rdram, window + mem::details_window::cursor));
    const float value = (ld(rdram, mem::hud_timed_base) - ld(rdram, record + mem::item_factor::value)) * ld(rdram, mem::hud_timed_scale);
    const double d = value;
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    StackFrame local(ctx, 256);
    call_game(rdram, ctx, sprintf, {local.base(), mem::hud_fmt_timed, static_cast<uint32_t>(u >> 32), static_cast<uint32_t>(u)});
    value_line(rdram, ctx, window, local.base());
}

}  // namespace game
