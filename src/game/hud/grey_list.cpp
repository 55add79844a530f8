// GreyListWidget: a list widget whose unavailable rows are drawn grey and skipped by the
// highlight, which wraps at both ends; and the factory that builds, places and attaches one.
#include "crash/crash.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "widgets/list_data.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/hud.h"
#include "memory/records/widgets.h"

namespace game {

namespace grey_list_detail {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

using mem::grey_list::grey;
// Only the value 1 makes a row unavailable; the tests below treat any other value as selectable.
constexpr uint32_t mark = mem::widget::byte_5c;  // u8 of a row: 1 unavailable

uint32_t grey_data(uint8_t* rdram, uint32_t list) { return mem_u32(rdram, list + mem::widget::class_data); }

}  // namespace grey_list_detail

// Sets up the base list first, so that the vtable and the two callbacks written afterwards are the
// ones that stay. The grey colour comes as the address of four bytes and is copied into the list,
// so the caller's bytes are not needed later.
GAME_FUNC(GreyListInit) {
    namespace d = grey_list_detail;
    const uint32_t list = abi::a0(ctx), colour = abi::a2(ctx);
    abi::call(ListWidgetInit, rdram, ctx, list, abi::a1(ctx) & 0xFFFFu);
    recomp::mem_u32(rdram, list + mem::widget::vtable) = mem::grey_list_detail_vtable;
    for (uint32_t i = 0; i < 4; i++) recomp::mem_u8(rdram, list + d::grey + i) = recomp::mem_u8(rdram, colour + i);
    // These two callbacks step the highlight back and forward by one row, through
    // GreyListMoveHighlight.
    recomp::mem_u32(rdram, list + mem::widget::first_button_callback) = fn::func_8002866C;
    recomp::mem_u32(rdram, list + mem::widget::down_callback) = fn::func_80028690;
    abi::ret(ctx, list);
}

// The size is taken from the clip rectangle before the base update runs: clip edges 40 and 200
// give a width of 160. The grey goes on after that update, so it is the last colour an unavailable
// row receives here.
GAME_FUNC(func_8002838C) {
    namespace d = grey_list_detail;
    using namespace d;
    const uint32_t list = abi::a0(ctx);
    mem_u16(rdram, list + mem::widget::width) =
        static_cast<uint16_t>(mem_u16(rdram, list + mem::widget::clip_right) - mem_u16(rdram, list + mem::widget::clip_left));
    mem_u16(rdram, list + mem::widget::height) =
        static_cast<uint16_t>(mem_u16(rdram, list + mem::widget::clip_bottom) - mem_u16(rdram, list + mem::widget::clip_top));
    const uint32_t result = abi::call(ListWidgetUpdate, rdram, ctx, list);
    const uint32_t data = grey_data(rdram, list), rows = mem_u32(rdram, data + mem::list_data::entries);
    const uint16_t count = mem_u16(rdram, data + mem::list_data::count);
    for (uint32_t i = 0; rows != 0 && i < count; i++) {
        const uint32_t row = mem_u32(rdram, rows + 4 * i);
        // The four bytes copied by GreyListInit are read back as one word, with the first byte as
        // the highest.
        if (row != 0 && mem_u8(rdram, row + mark) == 1) hud::set_row_colour(rdram, ctx, row, mem_u32(rdram, list + grey));
    }
    abi::ret(ctx, result);
}

// Only records the mark; a row with mark 1 turns grey at the list's next update. The parameter
// hides the constant of the same name, which is why the field offset is written with its
// namespace.
GAME_FUNC(GreyListAppend) {
    const uint32_t list = abi::a0(ctx), row = abi::a1(ctx), mark = abi::a2(ctx) & 0xFFu;
    abi::call(ListAppend, rdram, ctx, list, row);
    recomp::mem_u8(rdram, row + grey_list_detail::mark) = static_cast<uint8_t>(mark);
    abi::ret(ctx, 1);
}

// Puts the highlight on the first available row, or on 0 when the list is empty or has no such
// row. Only the index changes, not the colour of a row.
GAME_FUNC(func_800284BC) {
    namespace d = grey_list_detail;
    using namespace d;
    const uint32_t data = grey_data(rdram, abi::a0(ctx)), rows = mem_u32(rdram, data + mem::list_data::entries);
    const uint16_t count = mem_u16(rdram, data + mem::list_data::count);
    uint16_t first = 0;
    for (uint32_t i = 0; rows != 0 && i < count; i++) {
        const uint32_t row = mem_u32(rdram, rows + 4 * i);
        if (row != 0 && mem_u8(rdram, row + mark) != 1) {
            first = static_cast<uint16_t>(i);
            break;
        }
    }
    mem_u16(rdram, data + mem::list_data::highlight) = first;
    abi::ret(ctx, 0);
}

// Moves the highlight by a signed step, passing over unavailable rows and wrapping at both ends.
// With 4 rows, the highlight on 3 and a step of 1, n becomes 4 and wraps to 0; if row 0 is
// unavailable, row 1 is taken.
GAME_FUNC(GreyListMoveHighlight) {
    namespace d = grey_list_detail;
    using namespace d;
    const uint32_t list = abi::a0(ctx), data = grey_data(rdram, list);
    const int32_t step = static_cast<int16_t>(abi::a1(ctx));
    const uint32_t rows = mem_u32(rdram, data + mem::list_data::entries);
    const int32_t count = mem_u16(rdram, data + mem::list_data::count);
    const int32_t s = mem_u16(rdram, data + mem::list_data::highlight);
    // The row now highlighted is recoloured below, so the index must lie within the list and name
    // a real row. Otherwise nothing changes.
    if (count == 0 || rows == 0 || s >= count || mem_u32(rdram, rows + 4u * static_cast<uint32_t>(s)) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    // The old row gets the list's plain colour before the search. If the search comes back to that
    // row and it is available, it is highlighted again.
    hud::set_row_colour(rdram, ctx, mem_u32(rdram, rows + 4u * static_cast<uint32_t>(s)), mem_u32(rdram, list + mem::widget::red));
    int32_t n = s + step;
    for (;;) {
        // Running off an end goes to the opposite end row, whatever the size of the step; the
        // distance overshot is not carried over.
        if (n < 0) n = count - 1;
        if (n >= count) n = 0;
        const uint32_t row = mem_u32(rdram, rows + 4u * static_cast<uint32_t>(n));
        // A missing row stops the program here, whereas the update and the search for the first
        // available row pass over one.
        if (row == 0) crash_from(rdram, ctx, fn::GreyListMoveHighlight);
        if (mem_u8(rdram, row + mark) != 1) {
            mem_u16(rdram, data + mem::list_data::highlight) = static_cast<uint16_t>(n);
            hud::set_row_colour(rdram, ctx, row, mem_u32(rdram, data + mem::list_data::highlight_colour));
            break;
        }
        // Back at the starting row and it is unavailable too: the index is left as it was. Steps
        // of 1 and -1, which the two callbacks use, visit each row before coming back here.
        if (n == s) break;
        n += step;
    }
    abi::ret(ctx, 0);
}

// The list comes as the callback's second argument. The step is -1 once GreyListMoveHighlight has
// cut it to 16 bits and extended the sign.
GAME_FUNC(func_8002866C) {
    abi::call(GreyListMoveHighlight, rdram, ctx, abi::a1(ctx), 0xFFFFFFFFu);
    abi::ret(ctx, 0);
}
GAME_FUNC(func_80028690) {
    abi::call(GreyListMoveHighlight, rdram, ctx, abi::a1(ctx), 1);
    abi::ret(ctx, 0);
}

// The first four arguments come in registers and the rest from the stack, numbered from 4. With a
// parent the list is attached to it; with parent 0 it is only returned, and the caller has to keep
// it.
GAME_FUNC(NewGreyList) {
    namespace d = grey_list_detail;
    using namespace d;
    const uint32_t parent = abi::a0(ctx), capacity = abi::a1(ctx) & 0xFFFFu;
    const uint32_t x = abi::a2(ctx), y = abi::a3(ctx);
    const uint32_t left = abi::arg(rdram, ctx, 4), top = abi::arg(rdram, ctx, 5), right = abi::arg(rdram, ctx, 6),
                   bottom = abi::arg(rdram, ctx, 7);
    const uint32_t r = abi::arg(rdram, ctx, 8) & 0xFFu, g = abi::arg(rdram, ctx, 9) & 0xFFu,
                   b = abi::arg(rdram, ctx, 10) & 0xFFu, a = abi::arg(rdram, ctx, 11) & 0xFFu;
    const uint32_t flag = abi::arg(rdram, ctx, 12), grey_colour = abi::arg(rdram, ctx, 13);
    const uint32_t list = abi::call(GreyListInit, rdram, ctx, abi::call(operator_new, rdram, ctx, 128), capacity, grey_colour);
    abi::call(WidgetSetPosition, rdram, ctx, list, x, y);
    mem_u16(rdram, list + mem::widget::clip_left) = static_cast<uint16_t>(left);
    mem_u16(rdram, list + mem::widget::clip_right) = static_cast<uint16_t>(right);
    mem_u16(rdram, list + mem::widget::clip_top) = static_cast<uint16_t>(top);
    mem_u16(rdram, list + mem::widget::clip_bottom) = static_cast<uint16_t>(bottom);
    // Packs the channels with red highest: 0x10, 0x20, 0x30 and 0xFF give 0x102030FF.
    hud::set_row_colour(rdram, ctx, list, r << 24 | g << 16 | b << 8 | a);
    if (parent != 0) widgets::call_virtual(rdram, ctx, parent, widgets::slot_add_child, list);
    // Each channel has two neighbouring bytes in pulse_colours. Giving both the list's own value
    // leaves no difference between them to pulse across.
    if (flag != 0) {
        const uint32_t data = grey_data(rdram, list);
        const uint32_t c[4] = {r, g, b, a};
        for (uint32_t i = 0; i < 4; i++) {
            mem_u8(rdram, data + mem::list_data::pulse_colours + 2 * i) = static_cast<uint8_t>(c[i]);
            mem_u8(rdram, data + mem::list_data::pulse_colours + 2 * i + 1) = static_cast<uint8_t>(c[i]);
        }
    }
    abi::ret(ctx, list);
}

// The grey colour lies inside the list itself, so this class has nothing of its own to free and
// the base destructor does all the work.
GAME_FUNC(func_80028814) { abi::call(ListWidgetDestroy, rdram, ctx, abi::a0(ctx), abi::a1(ctx)); }

}  // namespace game
