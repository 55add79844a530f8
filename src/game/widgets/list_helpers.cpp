// List helpers by widget kind: the spacing, scroll step and cursor of whichever list-like
// widget (list, grid, scroll pane) a plain Widget pointer holds, the highlight pulse of a
// list, and taking entries out of a list. Other kinds are left alone (the getters answer 0).
#include "widgets/entries.h"
#include "memory/records/widgets.h"
#include "widgets/list_data.h"
#include "widgets/widgets.h"

namespace game {

using namespace widgets;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// A grid keeps all 16 bits of the gap; a list and a pane keep the low 8.
GAME_FUNC(WidgetSetEntrySpacing) {
    const uint32_t w = abi::a0(ctx), gap = abi::a1(ctx);
    switch (kind_of(rdram, ctx, w)) {
    case kind_grid:
        mem_u16(rdram, data_of(rdram, w) + mem::grid_data::row_gap) = static_cast<uint16_t>(gap);
        break;
    case kind_pane:
        mem_u8(rdram, data_of(rdram, w) + mem::pane_data::gap) = static_cast<uint8_t>(gap);
        break;
    case kind_list:
        mem_u8(rdram, data_of(rdram, w) + mem::list_data::gap) = static_cast<uint8_t>(gap);
        break;
    default:
        break;
    }
}

// The first byte of a list's or a pane's data; only the pane reads it.
GAME_FUNC(WidgetSetScrollStep) {
    const uint32_t w = abi::a0(ctx), step = abi::a1(ctx);
    const uint8_t kind = kind_of(rdram, ctx, w);
    if (kind == kind_list || kind == kind_pane) mem_u8(rdram, data_of(rdram, w) + mem::pane_data::step) = static_cast<uint8_t>(step);
}

// The entry under the cursor; 0 for other kinds, and for a cursor at or past the count (the
// slots there are empty) or a widget made without an entries array.
GAME_FUNC(WidgetGetSelectedEntry) {
    const uint32_t w = abi::a0(ctx);
    const EntryLayout* layout = entry_layout_of(kind_of(rdram, ctx, w));
    if (layout == nullptr) {
        abi::ret(ctx, 0);
        return;
    }
    const Entries entries(rdram, w, *layout);
    abi::ret(ctx, entries.entry_or_0(entries.cursor()));
}

GAME_FUNC(WidgetGetSelectedIndex) {
    const uint32_t w = abi::a0(ctx);
    const EntryLayout* layout = entry_layout_of(kind_of(rdram, ctx, w));
    abi::ret(ctx, layout != nullptr ? Entries(rdram, w, *layout).cursor() : 0);
}

PulseArgs widgets::pulse_args(uint8_t* rdram, recomp_context* ctx) {
    PulseArgs p;
    for (int i = 0; i < 9; i++) p.v[i] = static_cast<uint8_t>(abi::arg(rdram, ctx, 1 + i));
    return p;
}

void widgets::set_highlight_pulse(uint8_t* rdram, uint32_t data, const PulseArgs& p) {
    for (uint32_t i = 0; i < 4; i++) {
        mem_u8(rdram, data + mem::list_data::pulse_colours + 2 * i) = p.v[i];
        mem_u8(rdram, data + mem::list_data::pulse_colours + 2 * i + 1) = p.v[4 + i];
        mem_u8(rdram, data + mem::list_data::highlight_colour + i) = p.v[i];
    }
    mem_u8(rdram, data + mem::list_data::pulse_period) = p.v[8];
    mem_u8(rdram, data + mem::list_data::pulse_counter) = 0;
    mem_u8(rdram, data + mem::list_data::pulse_step) = 1;
}

// (w, red, green, blue from; alpha from, red, green, blue, alpha to, period): the pulse
// restarts from the first colour toward the second.
GAME_FUNC(ListSetHighlightPulse) {
    const uint32_t w = abi::a0(ctx);
    const PulseArgs p = pulse_args(rdram, ctx);  // before the kind query takes the registers
    if (kind_of(rdram, ctx, w) != kind_list) return;
    set_highlight_pulse(rdram, data_of(rdram, w), p);
}

// The highlight is kept on an entry: at most the new last one, 0 when none is left. The
// removed entry stays the caller's.
GAME_FUNC(ListRemoveEntry) {
    const uint32_t w = abi::a0(ctx), index = abi::a1(ctx) & 0xFFFF;
    if (kind_of(rdram, ctx, w) != kind_list) return;
    Entries entries(rdram, w, list_entries);
    if (index >= entries.count()) return;
    remove_entry_at(entries, index);
    const uint32_t count = entries.count();
    if (entries.cursor() >= count) entries.set_cursor(count == 0 ? 0 : count - 1);
}

// The slots are emptied; the entry widgets are left alone. `w` must be a list.
GAME_FUNC(ListClearEntries) {
    Entries entries(rdram, abi::a0(ctx), list_entries);
    for (uint32_t i = 0; i < entries.count(); i++) entries.set(i, 0);
    entries.set_count(0);
    entries.set_cursor(0);
}

// Every entry is destroyed and freed. `w` must be a list.
GAME_FUNC(ListDestroyEntries) {
    Entries entries(rdram, abi::a0(ctx), list_entries);
    destroy_entries(rdram, ctx, entries, false);
    entries.set_count(0);
    entries.set_cursor(0);
}

}  // namespace game
