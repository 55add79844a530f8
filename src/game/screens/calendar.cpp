// The calendar page of the in-game menu: over the world map, today's half-month with a marker on
// today's day, its name and two choices; its build, its A and its destructor.
#include "memory/prelude.h"
#include "controller/controller.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "screens/hooks.h"
#include "recomp/memory.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::load_f32;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// The marker's nudge for today's day of the half-month (0 to 27).
constexpr int8_t kNudge[28] = {-2, -1, -2, -2, -2, -1, -1, -2, -1, -1, -1, -1, -1, -1,
                               -1, -1, -2, -2, -1, -2, -1, -2, -2, -1, -2, -1, -1, -2};

// Shared by the name and the two choices; the marker and the listed pictures keep their own
// colours.
void coloured(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    widgets::set_colour(rdram, ctx, w, 130, 80, 80, 255);
}

// Makes the picture and places it, but does not attach it: the caller has to add it to the page.
// Coordinates are cut to 16 signed bits.
uint32_t picture_at(uint8_t* rdram, recomp_context* ctx, uint16_t id, int32_t x, int32_t y) {
    const uint32_t w = widgets::new_bundle_picture(rdram, ctx, id);
    abi::call(WidgetSetPosition, rdram, ctx, w, s16_word(static_cast<int16_t>(x)), s16_word(static_cast<int16_t>(y)));
    return w;
}

// Counts the bytes before the ending zero, which is not included, so the text must have one.
uint32_t text_length(uint8_t* rdram, uint32_t text) {
    uint32_t n = 0;
    while (mem_u8(rdram, text + n) != 0) n++;
    return n;
}

}  // namespace

// Works out today's cell first, since the name and the marker are both placed from it, then adds
// the child widgets and sets the callbacks and colours before the update at the end.
GAME_FUNC(CalendarBuild) {
    const uint32_t page = abi::a0(ctx);
    // This side record holds the two choices and the selected one. CalendarOnA compares its
    // pointers, and the destructor frees it.
    const uint32_t rec = abi::call(operator_new, rdram, ctx, mem::calendar::choice::size);
    mem_u32(rdram, page + mem::widget::class_data) = rec;
    // Today: d counts the days of the month (56), a half-month shows 28 of them, its first day
    // in column 3.
    uint32_t month, week, day;
    {
        // The date is written to a temporary frame, so its three bytes are copied out before the
        // block ends and the frame is given back.
        StackFrame fields(ctx, 8);
        abi::call_at(rdram, ctx, fn::GetClockDate, {mem_u32(rdram, mem::clock_record), fields.base()});
        month = mem_u8(rdram, fields.base() + mem::clock_date::period);
        week = mem_u8(rdram, fields.base() + mem::clock_date::week);
        day = mem_u8(rdram, fields.base() + mem::clock_date::day);
    }
    // Each month has two halves. Month 2, week 5, day 3 gives d = 38 and half = 4; since 38 is
    // past the first 28 days, half becomes 5 and d becomes 10.
    uint32_t d = week * 7 + day, half = month * 2;
    if (d >= 28) {
        half++;
        d -= 28;
    }
    // The offset of 3 puts day 0 in row 0, column 3. Day 10 gives 13, which is row 1, column 6;
    // day 27 gives 30, which is row 4, column 2.
    const uint32_t v = d + 3;
    mem_u8(rdram, page + mem::calendar::row) = static_cast<uint8_t>(v / 7);
    mem_u8(rdram, page + mem::calendar::column) = static_cast<uint8_t>(v % 7);
    // The clock runs on past the sixth month: the names go round again rather than past the twelve.
    mem_u8(rdram, page + mem::calendar::half) = static_cast<uint8_t>(half % mem::calendar::names);

    // The half-month names are consecutive entries of the text table, so the wrapped half is added
    // to the index of the first.
    const uint32_t text =
        mem_u32(rdram, mem_u32(rdram, mem::text_table) + 4 * (mem::calendar::first_name + mem_u8(rdram, page + mem::calendar::half)));
    // One more than the length leaves room for the ending zero.
    const uint32_t name = abi::call(TextBoxInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), text,
                                    (text_length(rdram, text) + 1) & 0xFFFFu);
    mem_u32(rdram, page + mem::calendar::name) = name;
    abi::call(WidgetSetPosition, rdram, ctx, name, 160, 40);
    abi::call(ListAddEntryWidget, rdram, ctx, name, 160, 260);
    coloured(rdram, ctx, name);
    call_virtual(rdram, ctx, page, slot_add_child, name);

    const uint32_t marker = picture_at(rdram, ctx, mem::calendar::marker_picture, 0, 0);
    mem_u32(rdram, page + mem::calendar::marker) = marker;
    // The marker is made one unit wider and taller than its picture; the mask keeps the sum within
    // 16 bits.
    abi::call(WidgetSetWidth, rdram, ctx, marker, (abi::call(WidgetGetWidth, rdram, ctx, marker) + 1) & 0xFFFFu);
    abi::call(WidgetSetHeight, rdram, ctx, marker, (abi::call(WidgetGetHeight, rdram, ctx, marker) + 1) & 0xFFFFu);
    // Cells are 14 apart, and the nudge is looked up by day, not by column. Day 10 in row 1,
    // column 6 lands at x = 160 + 84 - 1 = 243 and y = 65 + 14 = 79.
    const int32_t mx = 160 + 14 * static_cast<int32_t>(mem_u8(rdram, page + mem::calendar::column)) + kNudge[d];
    const int32_t my = 65 + 14 * static_cast<int32_t>(mem_u8(rdram, page + mem::calendar::row));
    abi::call(WidgetSetPosition, rdram, ctx, marker, s16_word(static_cast<int16_t>(mx)), s16_word(static_cast<int16_t>(my)));
    call_virtual(rdram, ctx, page, slot_add_child, marker);

    const uint32_t first = picture_at(rdram, ctx, mem::calendar::first_picture, 215, 155);
    coloured(rdram, ctx, first);
    // The same widget is both a child of the page and remembered in the record, so that a press
    // can tell which choice is selected.
    mem_u32(rdram, rec + mem::calendar::choice::first) = first;
    call_virtual(rdram, ctx, page, slot_add_child, first);
    const uint32_t second = picture_at(rdram, ctx, mem::calendar::second_picture, 192, 174);
    coloured(rdram, ctx, second);
    mem_u32(rdram, rec + mem::calendar::choice::second) = second;
    call_virtual(rdram, ctx, page, slot_add_child, second);

    const uint32_t map = abi::call(WidgetGroupInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::world_map_screen::size));
    // The map's own table is set after the group initialiser and before MapScreenInit, so the
    // widget already has its final type when the map is built.
    mem_u32(rdram, map + mem::widget::vtable) = mem::world_map_screen_vtable;
    abi::call(MapScreenInit, rdram, ctx, map);
    mem_u32(rdram, page + mem::calendar::map) = map;
    abi::call(WidgetSetPosition, rdram, ctx, map, 0, 0);
    call_virtual(rdram, ctx, page, slot_add_child, map);
    // The first choice starts out selected, so pressing A without moving acts on it.
    mem_u32(rdram, rec + mem::calendar::choice::selected) = first;

    // The list is copied whole (seven records); a list without its ending zero stops after them.
    {
        StackFrame copy(ctx, mem::calendar::picture_bytes);
        for (uint32_t i = 0; i < mem::calendar::picture_bytes; i++) mem_u8(rdram, copy.base() + i) = mem_u8(rdram, mem::calendar_pictures + i);
        for (uint32_t i = 0; i < mem::calendar::picture_records; i++) {
            const uint32_t r = copy.base() + mem::calendar::picture::size * i;
            const uint16_t id = mem_u16(rdram, r + mem::calendar::picture::id);
            if (id == 0) break;
            const uint32_t w = widgets::new_bundle_picture(rdram, ctx, id);
            // The position is copied as raw 16-bit values straight into the widget, which keeps
            // negative coordinates intact.
            mem_u16(rdram, w + mem::widget::x) = mem_u16(rdram, r + mem::calendar::picture::x);
            mem_u16(rdram, w + mem::widget::y) = mem_u16(rdram, r + mem::calendar::picture::y);
            call_virtual(rdram, ctx, page, slot_add_child, w);
        }
    }

    // The seven handlers fill consecutive words starting at the first button's callback, so the
    // table's order decides which button gets which.
    for (uint32_t i = 0; i < 7; i++) mem_u32(rdram, page + mem::widget::first_button_callback + 4 * i) = mem::calendar::callbacks[i];
    const uint8_t colours[8] = {68, 42, 34, 255, 151, 141, 191, 255};
    // Two colours of four bytes are written in one run from colour_a, so the second must directly
    // follow the first in the page.
    for (uint32_t i = 0; i < 8; i++) mem_u8(rdram, page + mem::calendar::colour_a + i) = colours[i];
    mem_u8(rdram, page + mem::calendar::byte_88) = 0;
    mem_u8(rdram, page + mem::calendar::byte_89) = 1;
    // The update comes after the children, callbacks and colours are in place, so it sees the
    // finished page.
    call_virtual(rdram, ctx, page, slot_update);
    abi::call(FlushControllerInput, rdram, ctx, 0);
}

// Sets the calendar's own table, releases the choice record, then lets the group destructor finish
// with the caller's flags. A page without a record skips the release.
GAME_FUNC(func_8004063C) {
    const uint32_t page = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, page + mem::widget::vtable) = mem::calendar_vtable;
    const uint32_t rec = mem_u32(rdram, page + mem::widget::class_data);
    if (rec != 0) {
        // Only the pointers are cleared here; the choice widgets were added to the page as
        // children and are not deleted through the record.
        for (uint32_t o : {mem::calendar::choice::selected, mem::calendar::choice::second, mem::calendar::choice::first}) mem_u32(rdram, rec + o) = 0;
        abi::call(operator_delete, rdram, ctx, rec);
    }
    mem_u32(rdram, page + mem::widget::class_data) = 0;
    abi::call(WidgetGroupDestroy, rdram, ctx, page, flags);
}

// The page arrives as the second argument. Returning the page reports a result to the caller; the
// other paths return 0.
GAME_FUNC(CalendarOnA) {
    const uint32_t page = abi::a1(ctx);
    // The hook goes first, and a nonzero answer ends the press before the selection is looked at.
    if (hooks::screens::morva_pause_menu_choose(rdram, ctx) != 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t rec = mem_u32(rdram, page + mem::widget::class_data);
    // Selection is compared by widget address. Anything other than the first choice falls through
    // to the journal screen below.
    if (mem_u32(rdram, rec + mem::calendar::choice::selected) == mem_u32(rdram, rec + mem::calendar::choice::first)) {
        const uint32_t k = abi::call_at(rdram, ctx, fn::GetClockRegion, {mem_u32(rdram, mem::clock_record)}) & 0xFFu;
        // The region is cut to a byte and indexes a table of floats. A value above zero lets the
        // first choice through with result 1; zero or less shows the refusal text and leaves the
        // result untouched.
        if (load_f32(rdram, mem::ambush_regions + 4 * k) > 0.0f) {
            mem_u16(rdram, page + mem::calendar::result) = 1;
            abi::ret(ctx, page);
            return;
        }
        // The two colours are built on the stack and passed by address, the second 4 bytes after
        // the first, so the frame must last through the call.
        StackFrame colours(ctx, 8);
        const uint8_t c[8] = {225, 225, 225, 255, 50, 50, 50, 150};
        for (uint32_t i = 0; i < 8; i++) mem_u8(rdram, colours.base() + i) = c[i];
        call_game(rdram, ctx, recomp::get_function(fn::NewTextWidget),
                  {mem::calendar_refusal_text, 150, colours.base(), colours.base() + 4, 1});
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t screen = abi::call(operator_new, rdram, ctx, mem::calendar::dialogue_screen_size);
    // The highlight is sign-extended, so a negative value stays negative in the 32-bit argument.
    const uint32_t made = abi::call_at(rdram, ctx, fn::JournalScreenInit,
                                       {screen, static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, mem::journal_highlight)))});
    abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, mem::window_list), made);
    abi::ret(ctx, 0);
}

}  // namespace game
