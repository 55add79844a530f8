// The attributes page: the statistic row (name, raw value and the difference of the current
// value), its layout, the page's rebuild with the three experience figures, and the price of
// raising the highlighted statistic.
#include <algorithm>

#include "memory/prelude.h"
#include "characters/characters.h"
#include "crash/crash.h"
#include "hud/hud.h"
#include "screens/rows_local.h"
#include "screens/screens.h"
#include "widgets/list_data.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Turns one character's statistics into a panel of rows and prices the highlighted one.
// func_8003A200 picks the character from shown_member, replaces the old panel, has func_80039B60
// build each row, and then rewrites the three experience texts in place. func_80039E28 later
// spreads a row's parts around the row's own position. The rows and the price are tied together by
// two stored bytes: the statistic index in each row and the member number in the page, both of
// which func_8003A874 reads back.
constexpr uint32_t last_level_text = 509, shown_stats = 6, panel_capacity = 7;

// The part takes over the row's clip edges, so it is cut off where the row is. Coordinates wrap to
// 16 bits before the call.
void place_part(uint8_t* rdram, recomp_context* ctx, uint32_t row, uint32_t part, int32_t x, int32_t y) {
    abi::call(WidgetSetPosition, rdram, ctx, part, s16_word(static_cast<int16_t>(x)), s16_word(static_cast<int16_t>(y)));
    call_game(rdram, ctx, WidgetSetClip,
              {part, s16_word(mem_s16(rdram, row + mem::widget::clip_top)), s16_word(mem_s16(rdram, row + mem::widget::clip_left)),
               s16_word(mem_s16(rdram, row + mem::widget::clip_right)), s16_word(mem_s16(rdram, row + mem::widget::clip_bottom))});
}

// Prints straight into the buffer the text widget already has, so no widget is replaced. A missing
// widget or buffer is skipped quietly.
void write_figure(uint8_t* rdram, recomp_context* ctx, uint32_t text_widget, uint32_t value) {
    if (text_widget == 0) return;
    const uint32_t buffer = abi::call(WidgetGetText, rdram, ctx, text_widget);
    if (buffer != 0) call_game(rdram, ctx, sprintf, {buffer, mem::figure_format, value});
}

}  // namespace

GAME_FUNC(func_80039B60) {
    const uint32_t self = abi::a0(ctx), record = abi::a1(ctx), i = abi::a2(ctx) & 0xFFFFu;
    abi::call(WidgetInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::attributes_row_vtable;
    mem_u32(rdram, self + mem::attributes_panel::record) = record;
    // Cleared before anything is built, because func_80039E28 takes a nonzero word as a part to
    // place. The difference may never be made, and the picture is not made here at all.
    for (uint32_t f : {mem::attributes_panel::picture, mem::attributes_panel::value, mem::attributes_panel::difference, mem::attributes_panel::name}) mem_u32(rdram, self + f) = 0;
    mem_u16(rdram, self + mem::attributes_panel::span_left) = 0;
    mem_u16(rdram, self + mem::attributes_panel::span_right) = 0;
    if (record == 0) Crash::ManualCrash(rdram, ctx);
    const uint32_t name = rows::new_text(rdram, ctx, rows::group_text(rdram, mem::stat_names, i));
    mem_u32(rdram, self + mem::attributes_panel::name) = name;
    rows::set_colour(rdram, ctx, name, rows::text_colour);
    abi::call(WidgetAddChild, rdram, ctx, self, name);
    // The raw value is cut to 16 bits, and the same number is kept in the widget's half_5e beside
    // its printed form.
    const uint16_t v = static_cast<uint16_t>(abi::call(GetRawStat, rdram, ctx, record, i));
    const uint32_t value = rows::new_figure(rdram, ctx, mem::value_format, v);
    mem_u32(rdram, self + mem::attributes_panel::value) = value;
    mem_u16(rdram, value + mem::widget::half_5e) = v;
    rows::set_colour(rdram, ctx, value, rows::text_colour);
    abi::call(WidgetAddChild, rdram, ctx, self, value);
    // The modifier is read as a signed 16-bit number: 0xFFFE is -2 and takes the minus format and
    // the lower colour. At 0 no widget is made and the difference word stays 0.
    const int16_t d = static_cast<int16_t>(abi::call(GetStatModifier, rdram, ctx, record, i));
    if (d != 0) {
        const uint32_t diff = rows::new_figure(rdram, ctx, d < 0 ? mem::stat_rows_minus_format : mem::stat_rows_plus_format,
                                               static_cast<uint32_t>(static_cast<int32_t>(d)));
        mem_u32(rdram, self + mem::attributes_panel::difference) = diff;
        mem_u16(rdram, diff + mem::widget::half_5e) = static_cast<uint16_t>(d);
        rows::set_colour(rdram, ctx, diff, d < 0 ? rows::lower_colour : rows::higher_colour);
        abi::call(WidgetAddChild, rdram, ctx, self, diff);
    }
    // func_8003A874 finds the statistic of the highlighted row through this byte.
    mem_u8(rdram, self + mem::widget::byte_5c) = static_cast<uint8_t>(i);
    abi::ret(ctx, self);
}

// The whole placement depends on the name: without one only the children are updated. Otherwise
// the parts sit at fixed offsets from the row, so a row at x = 20 has its value at 99, its
// difference at 120 and a span from 20 to 160.
GAME_FUNC(func_80039E28) {
    const uint32_t self = abi::a0(ctx);
    if (const uint32_t name = mem_u32(rdram, self + mem::attributes_panel::name); name != 0) {
        const int32_t x = mem_s16(rdram, self + mem::widget::x), y = mem_s16(rdram, self + mem::widget::y);
        if (const uint32_t p = mem_u32(rdram, self + mem::attributes_panel::picture); p != 0) place_part(rdram, ctx, self, p, x, y);
        if (const uint32_t d = mem_u32(rdram, self + mem::attributes_panel::difference); d != 0) place_part(rdram, ctx, self, d, x + 100, y);
        if (const uint32_t v = mem_u32(rdram, self + mem::attributes_panel::value); v != 0) place_part(rdram, ctx, self, v, x + 79, y);
        mem_u16(rdram, self + mem::attributes_panel::span_right) = static_cast<uint16_t>(x + 140);
        mem_u16(rdram, self + mem::attributes_panel::span_left) = static_cast<uint16_t>(x);
        abi::call(WidgetSetPosition, rdram, ctx, name, s16_word(static_cast<int16_t>(x)), s16_word(static_cast<int16_t>(y)));
        abi::call(ListAddEntryWidget, rdram, ctx, name, s16_word(mem_s16(rdram, self + mem::attributes_panel::span_left)),
                  s16_word(mem_s16(rdram, self + mem::attributes_panel::span_right)));
        // The name follows the row's current colour on each update, replacing the one set at
        // construction. The value and the difference keep their own colours here.
        rows::set_colour(rdram, ctx, name,
                         {mem_u8(rdram, self + mem::widget::red), mem_u8(rdram, self + mem::widget::green), mem_u8(rdram, self + mem::widget::blue),
                          mem_u8(rdram, self + mem::widget::alpha)});
        place_part(rdram, ctx, self, name, x, y);
    }
    abi::call(WidgetUpdateChildren, rdram, ctx, self);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8003A200) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t m = mem_u8(rdram, mem::shown_member);
    // Remembered in the page so that the price is asked for the character whose rows were built,
    // even if shown_member changes afterwards.
    mem_u8(rdram, self + mem::item_list::member) = static_cast<uint8_t>(m);
    const uint32_t character = rows::member(rdram, m);
    const uint32_t record = mem_u32(rdram, character + mem::character::stats);
    // The old panel must go before the new one is made: what drop_panel returns carries the old
    // view into new_panel and into the highlight below.
    const rows::KeptView kept = rows::drop_panel(rdram, ctx, self);
    const uint32_t panel = rows::new_panel(rdram, ctx, self, panel_capacity, kept);
    for (uint32_t i = 0; i < shown_stats; i++) {
        const uint32_t row = abi::call(func_80039B60, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::attributes_panel::row_size), record, i);
        abi::call(AppendChild, rdram, ctx, panel, row);
    }
    const uint32_t data = data_of(rdram, panel);
    const uint32_t count = mem_u16(rdram, data + mem::list_data::count);
    if (count == 0) return;
    // The kept highlight is limited to the last row: 9 with six rows becomes 5. A kept 0 writes
    // nothing.
    if (kept.highlight != 0) mem_u16(rdram, data + mem::list_data::highlight) = static_cast<uint16_t>(std::min<uint32_t>(kept.highlight, count - 1));
    const uint32_t experience = mem_u32(rdram, character + mem::character::experience);
    const uint32_t total = mem_u32(rdram, experience + mem::experience_record::total);
    write_figure(rdram, ctx, mem_u32(rdram, self + mem::attributes_panel::value1), mem_u32(rdram, experience + mem::experience_record::spendable));
    write_figure(rdram, ctx, mem_u32(rdram, self + mem::attributes_panel::value2), total);
    const uint32_t next = abi::call(GetNextLevelThreshold, rdram, ctx, character);
    // All bits set means there is no further level, so a text takes the place of the third figure.
    if (next == 0xFFFFFFFFu) {
        if (const uint32_t w = mem_u32(rdram, self + mem::attributes_panel::value3); w != 0) {
            const uint32_t buffer = abi::call(WidgetGetText, rdram, ctx, w);
            const uint32_t text = mem_u32(rdram, mem_u32(rdram, mem::text_table) + 4 * last_level_text);
            if (buffer != 0 && text != 0) {
                uint32_t k = 0;
                // Copies up to the terminator, which is then written separately. The text's own
                // length is the only limit, so the buffer must have room for it.
                for (; mem_u8(rdram, text + k) != 0; k++) mem_u8(rdram, buffer + k) = mem_u8(rdram, text + k);
                mem_u8(rdram, buffer + k) = 0;
            }
        }
    } else {
        // The third figure is what is still missing: a threshold of 1000 with a total of 750 shows
        // 250.
        write_figure(rdram, ctx, mem_u32(rdram, self + mem::attributes_panel::value3), next - total);
    }
    call_virtual(rdram, ctx, self, slot_update);
    abi::call(PanelButtonUpdate, rdram, ctx, panel);
}

// Answers the price, 0 when the list has no highlighted row, or 0xFFFFFFFF when the statistic is
// at its cap. Callers have to tell these two apart from a real price.
GAME_FUNC(func_8003A874) {
    const uint32_t page = abi::a0(ctx);
    const uint32_t row = call_virtual(rdram, ctx, mem_u32(rdram, page + mem::item_list::list), 15);
    if (row == 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t i = mem_u8(rdram, row + mem::widget::byte_5c);
    const uint32_t record = mem_u32(rdram, rows::member(rdram, mem_u8(rdram, page + mem::item_list::member)) + mem::character::stats);
    if (abi::call(IsStatAtCap, rdram, ctx, record, i) != 0) {
        abi::ret(ctx, 0xFFFFFFFFu);
        return;
    }
    abi::ret(ctx, abi::call(GetStatRaiseCost, rdram, ctx, record, i));
}

}  // namespace game
