// The party inventory's regions and save form. Entries 0-127 take any item; the items of
// three lists in the game data have fixed entries: counted items (128-207, saved as their
// quantity), flagged items (208-238, whose presence two game flags keep: flag A once held,
// flag B held now; saved as nothing and rebuilt from flag B) and unique items (239-251, saved
// as their item record). The save form is 5612 bits of the world's bit stream.
#include "characters/local.h"
#include "flags/flags.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

struct Region {
    uint32_t first, ids, count;
};
constexpr Region kCounted{counted_first, mem::counted_ids, counted_count};
constexpr Region kFlagged{flagged_first, mem::flagged_ids, flagged_count};
constexpr Region kUnique{unique_first, mem::unique_ids, unique_count};

uint32_t position_in(uint8_t* rdram, recomp_context* ctx, const Region& r, uint32_t id) {
    return abi::call(IndexInIdList, rdram, ctx, 0, r.ids, r.count, id);
}
uint32_t region_id(uint8_t* rdram, const Region& r, uint32_t position) {
    return mem_u16(rdram, r.ids + 2 * position);
}
uint32_t flag_at(uint8_t* rdram, uint32_t flags, uint32_t position) { return mem_u16(rdram, flags + 2 * position); }

// Places (id, quantity) at the region's entry for the id: 1, or 0 when the id is not listed.
void put_in_region(uint8_t* rdram, recomp_context* ctx, const Region& r) {
    const uint32_t inventory = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, quantity = abi::a2(ctx);
    const uint32_t position = position_in(rdram, ctx, r, id);
    if (position == 0xFFFFFFFFu) return abi::ret(ctx, 0);
    if (&r == &kFlagged) abi::call(SetGameFlag, rdram, ctx, flag_at(rdram, mem::flag_ever, position), 1);
    abi::call(PutEntryAt, rdram, ctx, inventory, r.first + position, id, quantity);
    if (&r == &kFlagged) abi::call(SetGameFlag, rdram, ctx, flag_at(rdram, mem::flag_held, position), 1);
    abi::ret(ctx, 1);
}

uint32_t stream_read(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t bits) {
    return abi::call(BitStreamRead, rdram, ctx, stream, bits);
}
void stream_write(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t value, uint32_t bits) {
    abi::call(BitStreamWrite, rdram, ctx, stream, value, bits);
}
void write_stack(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t entry) {
    abi::call_at(rdram, ctx, fn::WriteItem, {stream, entry});
}
void read_stack(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t entry) {
    abi::call_at(rdram, ctx, fn::ReadItem, {stream, entry});
}
// The entry for an item record: the entry itself when in use, else none (28 skipped bits).
uint32_t saved_entry(uint8_t* rdram, uint32_t e) { return quantity_of(rdram, e) != 0 ? e : 0u; }

}  // namespace

// 0x100B is kept as 0x1004. A stack of the id anywhere takes the quantity; then the lists'
// fixed entries; then the lowest free general entry.
GAME_FUNC(PartyInventoryAdd) {
    const uint32_t inventory = abi::a0(ctx);
    uint32_t id = abi::a1(ctx) & 0xFFFFu;
    const uint32_t quantity = abi::a2(ctx);
    if (id == variant_id) id = variant_as;
    const uint32_t index = vcall(rdram, ctx, inventory, slot::find, {id});
    if (index != 0xFFFFFFFFu) {
        vcall(rdram, ctx, inventory, slot::add_at, {index, quantity});
        return abi::ret(ctx, 1);
    }
    for (GameFunction put : {PutInCountedRegion, PutInFlaggedRegion, PutInUniqueRegion})
        if (abi::call(put, rdram, ctx, inventory, id, quantity) != 0) return abi::ret(ctx, 1);
    const uint32_t free_at = free_stack(rdram, inventory, general_entries);
    if (free_at == 0xFFFFFFFFu) return abi::ret(ctx, 0);
    abi::call(PutEntryAt, rdram, ctx, inventory, free_at, id, quantity);
    abi::ret(ctx, 1);
}

GAME_FUNC(PutInCountedRegion) { put_in_region(rdram, ctx, kCounted); }
GAME_FUNC(PutInFlaggedRegion) { put_in_region(rdram, ctx, kFlagged); }
GAME_FUNC(PutInUniqueRegion) { put_in_region(rdram, ctx, kUnique); }

// Only the flagged region acts when its stack empties: the party no longer holds the item.
GAME_FUNC(CountedRegionEmptied) {
    abi::ret(ctx, position_in(rdram, ctx, kCounted, abi::a1(ctx) & 0xFFFFu) != 0xFFFFFFFFu ? 1u : 0u);
}
GAME_FUNC(FlaggedRegionEmptied) {
    const uint32_t position = position_in(rdram, ctx, kFlagged, abi::a1(ctx) & 0xFFFFu);
    if (position == 0xFFFFFFFFu) return abi::ret(ctx, 0);
    abi::call(SetGameFlag, rdram, ctx, flag_at(rdram, mem::flag_held, position), 0);
    abi::ret(ctx, 1);
}
GAME_FUNC(UniqueRegionEmptied) {
    abi::ret(ctx, position_in(rdram, ctx, kUnique, abi::a1(ctx) & 0xFFFFu) != 0xFFFFFFFFu ? 1u : 0u);
}

GAME_FUNC(PutEntryAt) {
    const uint32_t inventory = abi::a0(ctx), index = abi::a1(ctx), id = abi::a2(ctx) & 0xFFFFu;
    const uint32_t quantity = abi::a3(ctx);
    const uint32_t e = entry_of(inventory, index);
    abi::call(ItemKindSetup, rdram, ctx, e, id);
    quantity_of(rdram, e) = static_cast<int32_t>(quantity);
    add_to_count(rdram, inventory + mem::item_container::inventory_count, 1);
}

GAME_FUNC(IndexInIdList) {
    const uint32_t list = abi::a1(ctx), n = abi::a2(ctx), id = abi::a3(ctx) & 0xFFFFu;
    for (uint32_t i = 0; i < n; i++)
        if (mem_u16(rdram, list + 2 * i) == id) return abi::ret(ctx, i);
    abi::ret(ctx, 0xFFFFFFFFu);
}

GAME_FUNC(PartyInventoryLoad) {
    const uint32_t inventory = abi::a0(ctx), stream = abi::a1(ctx);
    vcall(rdram, ctx, inventory, slot::clear);
    for (uint32_t i = 0; i < general_entries; i++) {
        const uint32_t e = entry_of(inventory, i), quantity = stream_read(rdram, ctx, stream, quantity_bits);
        quantity_of(rdram, e) = static_cast<int32_t>(quantity);
        if (quantity == 0) {
            read_stack(rdram, ctx, stream, 0);
            continue;
        }
        read_stack(rdram, ctx, stream, e);
        add_to_count(rdram, inventory + mem::item_container::inventory_count, 1);
    }
    abi::call(LoadCountedRegion, rdram, ctx, inventory, stream);
    abi::call(LoadFlaggedRegion, rdram, ctx, inventory);
    abi::call(LoadUniqueRegion, rdram, ctx, inventory, stream);
    abi::call(FoldVariantItem, rdram, ctx, inventory);
}

GAME_FUNC(LoadCountedRegion) {
    const uint32_t inventory = abi::a0(ctx), stream = abi::a1(ctx);
    for (uint32_t p = 0; p < counted_count; p++) {
        const uint32_t quantity = stream_read(rdram, ctx, stream, quantity_bits);
        if (quantity != 0)
            abi::call(PutEntryAt, rdram, ctx, inventory, counted_first + p, region_id(rdram, kCounted, p), quantity);
    }
}

GAME_FUNC(LoadFlaggedRegion) {
    const uint32_t inventory = abi::a0(ctx);
    for (uint32_t p = 0; p < flagged_count; p++)
        if (abi::call(GetGameFlag, rdram, ctx, flag_at(rdram, mem::flag_held, p)) != 0)
            abi::call(PutEntryAt, rdram, ctx, inventory, flagged_first + p, region_id(rdram, kFlagged, p), 1);
}

GAME_FUNC(LoadUniqueRegion) {
    const uint32_t inventory = abi::a0(ctx), stream = abi::a1(ctx);
    for (uint32_t p = 0; p < unique_count; p++) {
        const uint32_t e = entry_of(inventory, unique_first + p);
        read_stack(rdram, ctx, stream, e);
        if (mem_u16(rdram, e + mem::item_base::id) == 0) continue;
        quantity_of(rdram, e) = 1;
        add_to_count(rdram, inventory + mem::item_container::inventory_count, 1);
    }
}

// A stack a save still holds as 0x100B joins the 0x1004 stack. When every general entry is in
// use and 0x1004 has none, the 0x100B stack is taken away first so that its entry can hold the
// 0x1004 one: adding first would fail and the removal would lose the quantity.
GAME_FUNC(FoldVariantItem) {
    const uint32_t inventory = abi::a0(ctx);
    const uint32_t index = vcall(rdram, ctx, inventory, slot::find, {variant_id});
    if (index == 0xFFFFFFFFu) return;
    const uint32_t quantity = static_cast<uint32_t>(quantity_of(rdram, entry_of(inventory, index)));
    if (vcall(rdram, ctx, inventory, slot::add, {variant_as, quantity}) != 0) {
        vcall(rdram, ctx, inventory, slot::remove, {variant_id, quantity});
        return;
    }
    vcall(rdram, ctx, inventory, slot::remove, {variant_id, quantity});
    vcall(rdram, ctx, inventory, slot::add, {variant_as, quantity});
}

GAME_FUNC(PartyInventorySave) {
    const uint32_t inventory = abi::a0(ctx), stream = abi::a1(ctx);
    for (uint32_t i = 0; i < general_entries; i++) {
        const uint32_t e = entry_of(inventory, i);
        stream_write(rdram, ctx, stream, static_cast<uint32_t>(quantity_of(rdram, e)) & 0xFFu, quantity_bits);
        write_stack(rdram, ctx, stream, saved_entry(rdram, e));
    }
    abi::call(SaveCountedRegion, rdram, ctx, inventory, stream);
    abi::call(SaveUniqueRegion, rdram, ctx, inventory, stream);
}

GAME_FUNC(SaveCountedRegion) {
    const uint32_t inventory = abi::a0(ctx), stream = abi::a1(ctx);
    for (uint32_t p = 0; p < counted_count; p++) {
        const uint32_t e = entry_of(inventory, counted_first + p);
        stream_write(rdram, ctx, stream, static_cast<uint32_t>(quantity_of(rdram, e)) & 0xFFu, quantity_bits);
    }
}

GAME_FUNC(SaveUniqueRegion) {
    const uint32_t inventory = abi::a0(ctx), stream = abi::a1(ctx);
    for (uint32_t p = 0; p < unique_count; p++)
        write_stack(rdram, ctx, stream, saved_entry(rdram, entry_of(inventory, unique_first + p)));
}

}  // namespace game
