// PanelWidget: the scrolling column of rows of the shop and character screens. Its rows live
// in an array of its own (not in the widget tree); one of them is the current row, coloured
// with a pulsing highlight and kept inside the clip rectangle by scrolling.
#include <atomic>
#include <cstdio>

#include "widgets/hooks.h"
#include "hud/local.h"
#include "widgets/list_data.h"
#include "memory/memory.h"

namespace game {

using namespace hud;
using namespace widgets;

namespace {

struct Rows {
    uint8_t* rdram;
    uint32_t data;
    uint32_t array() const { return mem_u32(rdram, data + mem::list_data::entries); }
    uint32_t capacity() const { return mem_u16(rdram, data + mem::list_data::capacity); }
    uint32_t count() const { return mem_u16(rdram, data + mem::list_data::count); }
    uint32_t current() const { return mem_u16(rdram, data + mem::list_data::highlight); }
    uint32_t at(uint32_t i) const { return mem_u32(rdram, array() + 4 * i); }
    // The current row, 0 when the index lies past the array (no row there to read).
    uint32_t current_row() const { return current() < capacity() ? at(current()) : 0; }
    bool any() const { return array() != 0 && count() != 0; }
};
Rows rows_of(uint8_t* rdram, uint32_t panel) { return {rdram, data_of(rdram, panel)}; }

uint32_t height_of(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    return call_virtual(rdram, ctx, w, slot_get_height) & 0xFFFFu;
}

// A row brought onto the panel's x and left clip edge, then updated.
void realign_row(uint8_t* rdram, recomp_context* ctx, uint32_t panel, uint32_t row) {
    mem_s16(rdram, row + mem::widget::x) = mem_s16(rdram, panel + mem::widget::x);
    mem_s16(rdram, row + mem::widget::clip_left) = mem_s16(rdram, panel + mem::widget::clip_left);
    call_virtual(rdram, ctx, row, slot_update);
}

void lay_out(uint8_t* rdram, recomp_context* ctx, uint32_t panel) {
    Rows rows = rows_of(rdram, panel);
    if (!rows.any()) return;
    // An index a screen left past the rows measures nothing: it moves to the last row first.
    if (rows.current() >= rows.count()) mem_u16(rdram, rows.data + mem::list_data::highlight) = static_cast<uint16_t>(rows.count() - 1);
    const int32_t h = static_cast<int32_t>(height_of(rdram, ctx, rows.at(rows.current())));
    int16_t scroll = mem_s16(rdram, rows.data + mem::list_data::scroll);
    const int32_t y = mem_s16(rdram, panel + mem::widget::y);
    const int32_t top = y + scroll + h * static_cast<int32_t>(rows.current()), bottom = top + h;
    const int32_t clip_top = mem_s16(rdram, panel + mem::widget::clip_top), clip_bottom = mem_s16(rdram, panel + mem::widget::clip_bottom);
    if (bottom > clip_bottom) scroll = static_cast<int16_t>(scroll + (clip_bottom - bottom));
    const int32_t moved_top = y + scroll + h * static_cast<int32_t>(rows.current());
    if (moved_top < clip_top) scroll = static_cast<int16_t>(scroll + (clip_top - moved_top));
    mem_s16(rdram, rows.data + mem::list_data::scroll) = scroll;
    int32_t offset = 0;
    for (uint32_t i = 0; i < rows.count(); i++) {
        const uint32_t row = rows.at(i);
        copy_clip(rdram, panel, row);
        abi::call(WidgetSetPosition, rdram, ctx, row, s16_word(mem_s16(rdram, panel + mem::widget::x)),
                  s16_word(static_cast<int16_t>(y + scroll + offset)));
        set_entry_colour(rdram, ctx, row, i == rows.current() ? rows.data + mem::list_data::highlight_colour : panel + mem::widget::red);
        offset += h;
        call_virtual(rdram, ctx, row, slot_update);
    }
}

// Up and Down: the current row one up or down, wrapping at both ends; the panel laid out again.
void step_current(uint8_t* rdram, recomp_context* ctx, uint32_t panel, bool down) {
    const Rows rows = rows_of(rdram, panel);
    const uint32_t count = rows.array() != 0 ? rows.count() : 0;
    if (count == 0) return;
    if (rows.current_row() != 0) {
        const uint32_t i = rows.current();
        const uint32_t next = down ? (i + 1 >= count ? 0 : i + 1) : (i == 0 ? count - 1 : i - 1);
        mem_u16(rdram, rows.data + mem::list_data::highlight) = static_cast<uint16_t>(next);
    }
    lay_out(rdram, ctx, panel);
}

}  // namespace

GAME_FUNC(NewPanelWidget) {
    const uint32_t self = abi::a0(ctx);
    const uint16_t capacity = static_cast<uint16_t>(abi::a1(ctx));
    abi::call(WidgetInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::hud_hud_panel_vtable;
    const uint32_t data = new_object(rdram, ctx, mem::list_data::size);
    // The pulse is set by the screens before the first update; it starts cleared (period 0
    // holds it) rather than with whatever the heap block held.
    for (uint32_t i = 0; i < mem::list_data::size; i++) mem_u8(rdram, data + i) = 0;
    mem_u8(rdram, data + mem::list_data::pulse_step) = 1;
    mem_u16(rdram, data + mem::list_data::capacity) = capacity;
    mem_u32(rdram, data + mem::list_data::entries) = new_entry_array(rdram, ctx, capacity, mem::hud_panel_tag);
    mem_u32(rdram, self + mem::widget::class_data) = data;
    abi::ret(ctx, self);
}

// The panel owns its rows: they go with it.
GAME_FUNC(func_800288E4) { destroy_entry_owner(rdram, ctx, mem::hud_hud_panel_vtable, list_entries, mem::hud_panel_tag, false); }

GAME_FUNC(func_800289C8) {
    const uint32_t self = abi::a0(ctx);
    uint32_t gfx = abi::a1(ctx);
    const Rect r = render_rect(rdram, ctx);
    if (hooks::widgets::morva_list_entry_in_tab(rdram, ctx) != 0) {
        abi::ret(ctx, gfx);
        return;
    }
    const Rows rows = rows_of(rdram, self);
    RenderCalls calls(rdram, ctx, r);
    for (uint32_t i = 0; rows.array() != 0 && i < rows.count(); i++) {
        const uint32_t row = rows.at(i);
        const uint8_t a = mem_u8(rdram, self + alpha);
        if (a != 255) {
            mem_u8(rdram, row + alpha) = a;
            call_virtual(rdram, ctx, row, slot_update);
        }
        gfx = calls.render(row, gfx);
    }
    abi::ret(ctx, calls.call(WidgetRenderChildren, self, gfx));
}

GAME_FUNC(func_80028B00) {
    const uint32_t self = abi::a0(ctx);
    const Rows rows = rows_of(rdram, self);
    if (rows.any()) {
        if (rows.current() >= rows.count())
            mem_u16(rdram, rows.data + mem::list_data::highlight) = static_cast<uint16_t>(rows.count() - 1);
        uint32_t row = rows.at(rows.current());
        if (mem_s16(rdram, self + mem::widget::x) != mem_s16(rdram, row + mem::widget::x)) abi::call(func_80028D80, rdram, ctx, self);
        const int16_t y = mem_s16(rdram, row + mem::widget::y);
        if (y < mem_s16(rdram, self + mem::widget::clip_top) || y >= mem_s16(rdram, self + mem::widget::clip_bottom))
            lay_out(rdram, ctx, self);
        advance_highlight_pulse(rdram, self, rows.data, recomp::load_f32(rdram, mem::hud_panel_alpha_scale), 2147483648.0f);
        row = rows.at(rows.current());
        set_entry_colour(rdram, ctx, row, rows.data + mem::list_data::highlight_colour);
        call_virtual(rdram, ctx, row, slot_update);
    }
    abi::ret(ctx, abi::call(WidgetUpdateChildren, rdram, ctx, self));
}

// The rows in view follow the panel sideways: from the current row up while they reach below
// the clip top, then down while they start above the clip bottom.
GAME_FUNC(func_80028D80) {
    const uint32_t self = abi::a0(ctx);
    const Rows rows = rows_of(rdram, self);
    if (!rows.any()) return;
    const int32_t h = static_cast<int32_t>(height_of(rdram, ctx, rows.at(0)));
    const int32_t clip_top = mem_s16(rdram, self + mem::widget::clip_top), clip_bottom = mem_s16(rdram, self + mem::widget::clip_bottom);
    const uint32_t current = rows.current() < rows.count() ? rows.current() : rows.count() - 1;
    bool reached_first = true;
    for (uint32_t i = current; i >= 1; i--) {
        const uint32_t row = rows.at(i);
        if (mem_s16(rdram, row + mem::widget::y) + h < clip_top) {
            reached_first = false;
            break;
        }
        realign_row(rdram, ctx, self, row);
    }
    if (reached_first) realign_row(rdram, ctx, self, rows.at(0));
    for (uint32_t i = current + 1; i < rows.count(); i++) {
        const uint32_t row = rows.at(i);
        if (clip_bottom < mem_s16(rdram, row + mem::widget::y)) break;
        realign_row(rdram, ctx, self, row);
    }
}

GAME_FUNC(PanelLayoutEntries) { lay_out(rdram, ctx, abi::a0(ctx)); }

// A row past the capacity is refused (it would be written past the row array).
GAME_FUNC(PanelAppendEntry) {
    const uint32_t self = abi::a0(ctx), row = abi::a1(ctx);
    const Rows rows = rows_of(rdram, self);
    if (rows.array() == 0 || rows.count() >= rows.capacity()) {
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            std::printf("Widgets: a panel row past the panel's %u rows was refused\n", rows.capacity());
        abi::ret(ctx, 0);
        return;
    }
    mem_u32(rdram, rows.array() + 4 * rows.count()) = row;
    mem_u16(rdram, rows.data + mem::list_data::count) = static_cast<uint16_t>(rows.count() + 1);
    abi::ret(ctx, 1);
}

GAME_FUNC(func_8002911C) {
    step_current(rdram, ctx, abi::a0(ctx), false);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8002917C) {
    step_current(rdram, ctx, abi::a0(ctx), true);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_800291E0) {
    const Rows rows = rows_of(rdram, abi::a0(ctx));
    abi::ret(ctx, rows.any() && rows.current() < rows.count() ? rows.at(rows.current()) : 0);
}

GAME_FUNC(func_8002920C) {
    const Rows rows = rows_of(rdram, abi::a0(ctx));
    abi::ret(ctx, rows.any() ? (rows.count() * height_of(rdram, ctx, rows.at(0))) & 0xFFFFu : 0);
}

GAME_FUNC(PanelSetHighlight) { set_highlight_pulse(rdram, data_of(rdram, abi::a0(ctx)), pulse_args(rdram, ctx)); }

}  // namespace game
