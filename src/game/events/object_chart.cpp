// The map object chart: the game's short memory of map objects that changed (a container
// emptied, a group beaten, an event run), keyed by object number, map, cell moved by a
// direction code, and kind. At most 19 entries; each lives a number of agings. Entries are
// added at the free slot on top of the free list. A full chart makes room by dropping the
// groups, then the kind-9 entries, then everything.
#include "events/local.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {

uint32_t entry_at(uint32_t slot) { return mem::chart_slots + mem::chart_entry::size * slot; }

void remove_entry(uint8_t* rdram, uint32_t slot) {
    const uint32_t e = entry_at(slot);
    for (uint32_t k = 0; k < mem::chart_entry::size; k++) mem_u8(rdram, e + k) = 0;
    const uint8_t count = static_cast<uint8_t>(mem_u8(rdram, mem::chart_count) - 1);
    mem_u8(rdram, mem::chart_count) = count;
    mem_u8(rdram, mem::chart_free + count) = static_cast<uint8_t>(slot);
}

// The arguments of a query: (object, map, x, y; code, kind).
struct Key {
    uint16_t object;
    uint8_t map, x, y, code, kind;
};
Key read_key(uint8_t* rdram, recomp_context* ctx) {
    return {static_cast<uint16_t>(abi::arg(rdram, ctx, 0)), static_cast<uint8_t>(abi::arg(rdram, ctx, 1)),
            static_cast<uint8_t>(abi::arg(rdram, ctx, 2)),  static_cast<uint8_t>(abi::arg(rdram, ctx, 3)),
            static_cast<uint8_t>(abi::arg(rdram, ctx, 4)),  static_cast<uint8_t>(abi::arg(rdram, ctx, 5))};
}

// Moves the key's cell by its code through AdjustChartCell, on bytes of a frame of its own.
void adjust(uint8_t* rdram, recomp_context* ctx, uint8_t& x, uint8_t& y, uint8_t code) {
    StackFrame frame(ctx, 8);
    const uint32_t at = frame.base();
    mem_u8(rdram, at) = x;
    mem_u8(rdram, at + 1) = y;
    abi::call(AdjustChartCell, rdram, ctx, at, at + 1, code);
    x = mem_u8(rdram, at);
    y = mem_u8(rdram, at + 1);
}

// The slot of the first entry in use that the key names, or -1.
int32_t find_slot(uint8_t* rdram, recomp_context* ctx) {
    Key k = read_key(rdram, ctx);
    adjust(rdram, ctx, k.x, k.y, k.code);
    for (uint32_t slot = 0; slot < chart_limit; slot++) {
        const uint32_t e = entry_at(slot);
        if (mem_u8(rdram, e + mem::chart_entry::in_use) != 0 && mem_u16(rdram, e + mem::chart_entry::object) == k.object &&
            mem_u8(rdram, e + mem::chart_entry::map) == k.map && mem_u8(rdram, e + mem::chart_entry::x) == k.x && mem_u8(rdram, e + mem::chart_entry::y) == k.y &&
            mem_u8(rdram, e + mem::chart_entry::kind) == k.kind)
            return static_cast<int32_t>(slot);
    }
    return -1;
}

}  // namespace

GAME_FUNC(AdjustChartCell) {
    const uint32_t x = abi::a0(ctx), y = abi::a1(ctx);
    const uint8_t code = static_cast<uint8_t>(abi::a2(ctx));
    mem_u8(rdram, x) = static_cast<uint8_t>(mem_u8(rdram, x) + (code >> 4) - 1);
    mem_u8(rdram, y) = static_cast<uint8_t>(mem_u8(rdram, y) + (code & 3) - 1);
}

GAME_FUNC(ResetChart) {
    for (uint32_t k = 0; k < chart_limit * mem::chart_entry::size; k++) mem_u8(rdram, mem::chart_slots + k) = 0;
    for (uint32_t i = 0; i < chart_limit; i++) mem_u8(rdram, mem::chart_free + i) = static_cast<uint8_t>(i);
    mem_u8(rdram, mem::chart_count) = 0;
}

GAME_FUNC(ChartMapObjects) {
    hooks::events::morva_fair_chart(rdram, ctx);
    const Key k = read_key(rdram, ctx);
    const uint8_t lifetime = static_cast<uint8_t>(abi::arg(rdram, ctx, 6));
    const uint16_t full = static_cast<uint16_t>(mem_u16(rdram, mem::chart_full) + 1);
    mem_u16(rdram, mem::chart_full) = full;
    if (mem_u8(rdram, mem::chart_count) >= chart_limit) {
        if (full > 2) {
            abi::call(ResetChart, rdram, ctx);
        } else if (full == 1) {
            abi::call(RemoveChartKind, rdram, ctx, chart_kind_group);
        } else if (full == 2) {
            abi::call(RemoveChartKind, rdram, ctx, chart_kind_event);
        }
        // Again with the same arguments: the counter rises again, so a chart that stays full
        // goes through the next step before the entry is added.
        return abi::ret(ctx, call_game(rdram, ctx, ChartMapObjects,
                                       {k.object, k.map, k.x, k.y, k.code, k.kind, lifetime}));
    }
    uint8_t x = k.x, y = k.y;
    adjust(rdram, ctx, x, y, k.code);
    mem_u16(rdram, mem::chart_full) = 0;
    const uint8_t count = mem_u8(rdram, mem::chart_count);
    const uint32_t slot = mem_u8(rdram, mem::chart_free + count);
    mem_u8(rdram, mem::chart_count) = static_cast<uint8_t>(count + 1);
    const uint32_t e = entry_at(slot);
    mem_u16(rdram, e + mem::chart_entry::object) = k.object;
    mem_u8(rdram, e + mem::chart_entry::in_use) = 1;
    mem_u8(rdram, e + mem::chart_entry::lifetime) = lifetime;
    mem_u8(rdram, e + mem::chart_entry::map) = k.map;
    mem_u8(rdram, e + mem::chart_entry::x) = x;
    mem_u8(rdram, e + mem::chart_entry::y) = y;
    mem_u8(rdram, e + mem::chart_entry::kind) = k.kind;
    abi::ret(ctx, e);
}

GAME_FUNC(ChartObjectAt) {
    const Key k = read_key(rdram, ctx);
    const uint8_t lifetime = static_cast<uint8_t>(abi::arg(rdram, ctx, 6));
    abi::ret(ctx, call_game(rdram, ctx, ChartMapObjects, {k.object, k.map, k.x, k.y, k.code, k.kind, lifetime}));
}

// A lifetime read as a signed byte that falls to 0 or below ends the entry: 0 and 129..255
// end at the first aging.
GAME_FUNC(AgeChartEntries) {
    for (uint32_t slot = 0; slot < chart_limit; slot++) {
        const uint32_t e = entry_at(slot);
        if (mem_u8(rdram, e + mem::chart_entry::in_use) == 0) continue;
        const uint8_t left = static_cast<uint8_t>(mem_u8(rdram, e + mem::chart_entry::lifetime) - 1);
        mem_u8(rdram, e + mem::chart_entry::lifetime) = left;
        if (static_cast<int8_t>(left) <= 0) remove_entry(rdram, slot);
    }
}

GAME_FUNC(ChartHasEntry) {
    if (hooks::events::morva_fair_group_in_chart(rdram, ctx) != 0) return;
    abi::ret(ctx, find_slot(rdram, ctx) >= 0 ? 1 : 0);
}

GAME_FUNC(FindChartEntry) {
    if (hooks::events::morva_fair_container_still_empty(rdram, ctx) != 0) return;
    const int32_t slot = find_slot(rdram, ctx);
    abi::ret(ctx, slot >= 0 ? entry_at(static_cast<uint32_t>(slot)) : 0);
}

GAME_FUNC(RemoveChartEntry) {
    const int32_t slot = find_slot(rdram, ctx);
    if (slot >= 0) remove_entry(rdram, static_cast<uint32_t>(slot));
    abi::ret(ctx, slot >= 0 ? 1 : 0);
}

GAME_FUNC(RemoveChartKind) {
    const uint8_t kind = static_cast<uint8_t>(abi::a0(ctx));
    for (uint32_t slot = 0; slot < chart_limit; slot++) {
        const uint32_t e = entry_at(slot);
        if (mem_u8(rdram, e + mem::chart_entry::in_use) != 0 && mem_u8(rdram, e + mem::chart_entry::kind) == kind) remove_entry(rdram, slot);
    }
}

}  // namespace game
