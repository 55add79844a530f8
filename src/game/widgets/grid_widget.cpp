// GridWidget: entries laid out in rows and columns, with a cursor that the four directions
// move, wrapping inside its row or column. Like the list it owns its entries in an array of
// its own; unlike the list it gives every entry its own colour, never runs the entries'
// updates after appending them, and hands the entry under the cursor back from every move.
#include "heap/heap.h"
#include "widgets/entries.h"
#include "memory/records/widgets.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// The cursor's next cell for each direction (c the cursor, n the columns, count the
// entries, n and count not 0); unsigned 16-bit values.
uint32_t cell_up(uint32_t c, uint32_t n, uint32_t count) {
    if (c >= n) return c - n;
    if (c + n < count) return c + (count - 1 - c) / n * n;  // the last cell of its column
    return c;                                               // a single row
}
uint32_t cell_down(uint32_t c, uint32_t n, uint32_t count) {
    if (c + n < count) return c + n;
    if (c >= n) return c % n;  // its column's cell in the top row
    return c;
}
uint32_t cell_left(uint32_t c, uint32_t n, uint32_t count) {
    if (c % n != 0) return c - 1;
    return c + n - 1 < count ? c + n - 1 : count - 1;  // the last cell of its row
}
uint32_t cell_right(uint32_t c, uint32_t n, uint32_t count) {
    if (static_cast<int32_t>(c) < static_cast<int32_t>(count) - 1) return (c + 1) % n == 0 ? c - n + 1 : c + 1;
    return c - c % n;  // the first cell of its row
}

// A cursor callback (parent, grid, pressed): 0 for an empty grid; otherwise the cursor moves
// and the entry under it is the answer. A grid of 0 columns (never made by the game) has no
// rows to move in: its cursor stays where it is.
void move_cursor(uint8_t* rdram, recomp_context* ctx, uint32_t (*next)(uint32_t, uint32_t, uint32_t)) {
    const uint32_t grid = abi::a1(ctx);
    Entries entries(rdram, grid, grid_entries);
    const uint32_t count = entries.count();
    if (count == 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t n = mem_u16(rdram, entries.data() + mem::grid_data::columns);
    if (n != 0) entries.set_cursor(next(entries.cursor(), n, count) & 0xFFFFu);
    abi::ret(ctx, entries.entry_or_0(entries.cursor()));
}

}  // namespace

GAME_FUNC(GridCursorUp) { move_cursor(rdram, ctx, cell_up); }
GAME_FUNC(GridCursorDown) { move_cursor(rdram, ctx, cell_down); }
GAME_FUNC(GridCursorLeft) { move_cursor(rdram, ctx, cell_left); }
GAME_FUNC(GridCursorRight) { move_cursor(rdram, ctx, cell_right); }

GAME_FUNC(GridGetCursorEntry) {
    const Entries entries(rdram, abi::a1(ctx), grid_entries);
    abi::ret(ctx, entries.entry_or_0(entries.cursor()));
}

GAME_FUNC(GridWidgetInit) {
    const uint32_t self = abi::a0(ctx);
    const uint16_t capacity = static_cast<uint16_t>(abi::a1(ctx));
    abi::call(WidgetInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::grid_vtable;
    const uint32_t data = abi::call(operator_new, rdram, ctx, mem::grid_data::size);
    mem_u16(rdram, data + mem::grid_data::columns) = 2;
    mem_u16(rdram, data + mem::grid_data::row_gap) = 5;
    mem_u16(rdram, data + mem::grid_data::count) = 0;
    mem_u16(rdram, data + mem::grid_data::capacity) = capacity;
    mem_u16(rdram, data + mem::grid_data::cursor) = 0;
    mem_s16(rdram, data + mem::grid_data::row_offset) = 0;
    set_entry_callbacks(rdram, self, {fn::GridCursorUp, fn::GridCursorDown, fn::GridCursorLeft, fn::GridCursorRight, fn::GridGetCursorEntry});
    mem_s16(rdram, self + mem::widget::x) = 0;
    mem_s16(rdram, self + mem::widget::y) = 0;
    mem_u16(rdram, self + mem::widget::width) = 0;
    mem_u16(rdram, self + mem::widget::height) = 0;
    mem_u32(rdram, data + mem::grid_data::entries) = new_entry_array(rdram, ctx, capacity, mem::grid_tag);
    mem_u32(rdram, self + mem::widget::class_data) = data;
    mem_u8(rdram, self + mem::widget::state) = 1;
    abi::ret(ctx, self);
}

// Every slot of the array is looked at, not only those below the count.
GAME_FUNC(GridWidgetDestroy) { destroy_entry_owner(rdram, ctx, mem::grid_vtable, grid_entries, mem::grid_tag, true); }

GAME_FUNC(GridWidgetRender) {
    render_entries_and_children(rdram, ctx, abi::a0(ctx), abi::a1(ctx), render_rect(rdram, ctx), grid_entries);
}

// Cell i stands in row i / columns and column i % columns: columns split the clip's width
// evenly, rows are as high as entry 0 plus the gap. A grid of 0 columns places nothing.
GAME_FUNC(GridWidgetUpdate) {
    const uint32_t self = abi::a0(ctx);
    const Entries entries(rdram, self, grid_entries);
    const uint32_t data = entries.data();
    const int32_t columns = mem_u16(rdram, data + mem::grid_data::columns);
    if (columns != 0 && entries.array() != 0 && entries.count() != 0) {
        const int32_t column_width =
            (mem_s16(rdram, self + mem::widget::clip_right) - mem_s16(rdram, self + mem::widget::clip_left)) / columns;
        const int32_t row_height = static_cast<int32_t>(call_virtual(rdram, ctx, entries.at(0), slot_get_height) &
                                                        0xFFFFu) +
                                   mem_u16(rdram, data + mem::grid_data::row_gap);
        for (uint32_t i = 0; i < entries.count(); i++) {
            const uint32_t e = entries.at(i);
            copy_clip(rdram, self, e);
            set_entry_colour(rdram, ctx, e, self + mem::widget::red);
            span_text_entry(rdram, ctx, self, e);
            const int32_t row = static_cast<int32_t>(i) / columns, column = static_cast<int32_t>(i) % columns;
            const int32_t x = mem_s16(rdram, self + mem::widget::x) + column * column_width;
            const int32_t y = mem_s16(rdram, self + mem::widget::y) + mem_s16(rdram, data + mem::grid_data::row_offset) + row * row_height;
            abi::call(WidgetSetPosition, rdram, ctx, e, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        }
    }
    abi::call(WidgetUpdateChildren, rdram, ctx, self);
}

GAME_FUNC(GridAppend) {
    abi::ret(ctx, append_entry(rdram, ctx, abi::a0(ctx), grid_entries, abi::a1(ctx), Admit::update));
}

// The cursor stays where it is; the entry is neither destroyed nor changed.
GAME_FUNC(GridRemove) { abi::ret(ctx, remove_entry(rdram, abi::a0(ctx), grid_entries, abi::a1(ctx))); }

GAME_FUNC(GridWidgetGetKind) { abi::ret(ctx, kind_grid); }

}  // namespace game
