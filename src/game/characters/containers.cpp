// Item containers: stacks (an item header and a quantity, 0 for a free entry) in a game
// object whose virtual slots every caller goes through. Two classes share the operations:
// the 64-entry bag of chests, spoils and other collections, and the party's 252-entry
// inventory (its regions, flags and save form are in mem::party::inventory.cpp). A freed entry
// keeps its id and bytes; only its two header blocks are freed.
#include "characters/local.h"
#include "heap/heap.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

// What differs between the two classes here.
struct Shape {
    uint32_t capacity, counter, vtable, base_vtable;
};
constexpr Shape kBag{mem::item_container::bag_capacity, mem::item_container::bag_count, mem::bag_vtable, mem::bag_base_vtable};
constexpr Shape kInventory{mem::item_container::inventory_capacity, mem::item_container::inventory_count, mem::inventory_vtable, mem::inventory_base_vtable};

uint32_t counter_of(uint32_t container, const Shape& s) { return container + s.counter; }

void zero_entries(uint8_t* rdram, uint32_t container, const Shape& s) {
    clear_words(rdram, entry_of(container, 0), mem::item_stack::size * s.capacity);
    recomp::mem_s32(rdram, counter_of(container, s)) = 0;
}

// Empties every entry in use (its blocks freed).
void empty_entries(uint8_t* rdram, recomp_context* ctx, uint32_t container, const Shape& s) {
    for (uint32_t i = 0; i < s.capacity; i++) {
        const uint32_t e = entry_of(container, i);
        if (quantity_of(rdram, e) == 0) continue;
        quantity_of(rdram, e) = 0;
        if (mem_u16(rdram, e + mem::item_base::id) != 0) abi::call(FreeItemBuffers, rdram, ctx, e);
    }
}

// Adds a signed amount to the stack at an index (in use): never above 99; at 0 or below the
// entry is freed (the inventory's regions told first) and 0 returned.
void add_at_index(uint8_t* rdram, recomp_context* ctx, const Shape& s, bool regions) {
    const uint32_t container = abi::a0(ctx), index = abi::a1(ctx);
    const int32_t amount = static_cast<int32_t>(abi::a2(ctx));
    if (index == 0xFFFFFFFFu) return abi::ret(ctx, 0);
    const uint32_t e = entry_of(container, index);
    if (quantity_of(rdram, e) <= 0) return abi::ret(ctx, 0);
    const uint32_t sum = static_cast<uint32_t>(quantity_of(rdram, e)) + static_cast<uint32_t>(amount);
    const int32_t now = static_cast<int32_t>(sum);
    quantity_of(rdram, e) = now;
    if (now > stack_limit - 1) {
        quantity_of(rdram, e) = stack_limit;
        return abi::ret(ctx, static_cast<uint32_t>(stack_limit));
    }
    if (now > 0) return abi::ret(ctx, static_cast<uint32_t>(now));
    const uint32_t id = mem_u16(rdram, e + mem::item_base::id);
    if (regions)
        for (GameFunction emptied : {CountedRegionEmptied, FlaggedRegionEmptied, UniqueRegionEmptied})
            abi::call(emptied, rdram, ctx, container, id, index);
    quantity_of(rdram, e) = 0;
    if (id != 0) abi::call(FreeItemBuffers, rdram, ctx, e);
    add_to_count(rdram, counter_of(container, s), -1);
    abi::ret(ctx, 0);
}

// Slot 1: the class's table, clear, then the base class's destructor.
void destruct(uint8_t* rdram, recomp_context* ctx, const Shape& s, GameFunction clear, GameFunction base) {
    const uint32_t container = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, container) = s.vtable;
    abi::call(clear, rdram, ctx, container);
    abi::call(base, rdram, ctx, container, flags);
}

void base_destruct(uint8_t* rdram, recomp_context* ctx, const Shape& s) {
    const uint32_t container = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, container) = s.base_vtable;
    if (flags & 1u) abi::call(operator_delete, rdram, ctx, container);
}

void construct(uint8_t* rdram, recomp_context* ctx, const Shape& s) {
    const uint32_t container = abi::a0(ctx);
    mem_u32(rdram, container) = s.vtable;
    vcall(rdram, ctx, container, slot::init);
    abi::ret(ctx, container);
}

}  // namespace

GAME_FUNC(HasId) {
    const uint32_t found = vcall(rdram, ctx, abi::a0(ctx), slot::find, {abi::a1(ctx) & 0xFFFFu});
    abi::ret(ctx, found != 0xFFFFFFFFu ? 1u : 0u);
}

GAME_FUNC(HoldsNoListedItem) {
    const uint32_t container = abi::a0(ctx);
    for (uint32_t i = 0; i < listed_count; i++)
        if (vcall(rdram, ctx, container, slot::find, {mem_u16(rdram, mem::listed_ids + 2 * i)}) != 0xFFFFFFFFu)
            return abi::ret(ctx, 0);
    abi::ret(ctx, 1);
}

GAME_FUNC(NewGameObject) { construct(rdram, ctx, kBag); }
GAME_FUNC(NewPartyInventory) { construct(rdram, ctx, kInventory); }

GAME_FUNC(ItemBagDestruct) { destruct(rdram, ctx, kBag, ItemBagClear, ItemBagBaseDestruct); }
GAME_FUNC(PartyInventoryDestruct) {
    destruct(rdram, ctx, kInventory, PartyInventoryClear, PartyInventoryBaseDestruct);
}
GAME_FUNC(ItemBagBaseDestruct) { base_destruct(rdram, ctx, kBag); }
GAME_FUNC(PartyInventoryBaseDestruct) { base_destruct(rdram, ctx, kInventory); }

GAME_FUNC(ItemBagInit) { zero_entries(rdram, abi::a0(ctx), kBag); }
GAME_FUNC(PartyInventoryInit) { zero_entries(rdram, abi::a0(ctx), kInventory); }

GAME_FUNC(ItemBagClear) {
    const uint32_t bag = abi::a0(ctx);
    empty_entries(rdram, ctx, bag, kBag);
    recomp::mem_s32(rdram, counter_of(bag, kBag)) = 0;
}
GAME_FUNC(PartyInventoryClear) {
    const uint32_t inventory = abi::a0(ctx);
    empty_entries(rdram, ctx, inventory, kInventory);
    vcall(rdram, ctx, inventory, slot::init);
}

// A bag is never saved.
GAME_FUNC(ItemBagLoad) {}
GAME_FUNC(ItemBagSave) {}

// The weapon the game data names is refused; 0x100B is kept as 0x1004. A new stack takes the
// quantity as given.
GAME_FUNC(ItemBagAdd) {
    const uint32_t bag = abi::a0(ctx);
    uint32_t id = abi::a1(ctx) & 0xFFFFu;
    const uint32_t quantity = abi::a2(ctx);
    if (id == (0x700u | mem_u8(rdram, mem::bag_refused))) return abi::ret(ctx, 0);
    if (id == variant_id) id = variant_as;
    const uint32_t index = vcall(rdram, ctx, bag, slot::find, {id});
    if (index != 0xFFFFFFFFu) {
        vcall(rdram, ctx, bag, slot::add_at, {index, quantity});
        return abi::ret(ctx, 1);
    }
    const uint32_t free_at = free_stack(rdram, bag, mem::item_container::bag_capacity);
    if (free_at == 0xFFFFFFFFu) return abi::ret(ctx, 0);
    const uint32_t e = entry_of(bag, free_at);
    abi::call(ItemKindSetup, rdram, ctx, e, id);
    quantity_of(rdram, e) = static_cast<int32_t>(quantity);
    add_to_count(rdram, counter_of(bag, kBag), 1);
    abi::ret(ctx, 1);
}

// Ids are not folded here.
GAME_FUNC(StoreRemoveById) {
    const uint32_t container = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, quantity = abi::a2(ctx);
    const uint32_t index = vcall(rdram, ctx, container, slot::find, {id});
    if (index == 0xFFFFFFFFu) return abi::ret(ctx, 0);
    vcall(rdram, ctx, container, slot::add_at, {index, 0u - quantity});
    abi::ret(ctx, 1);
}

GAME_FUNC(ItemBagCount) { abi::ret(ctx, mem_u32(rdram, counter_of(abi::a0(ctx), kBag))); }
GAME_FUNC(PartyInventoryCount) { abi::ret(ctx, mem_u32(rdram, counter_of(abi::a0(ctx), kInventory))); }
GAME_FUNC(ItemBagCapacity) { abi::ret(ctx, mem::item_container::bag_capacity); }
GAME_FUNC(PartyInventoryCapacity) { abi::ret(ctx, mem::item_container::inventory_capacity); }

GAME_FUNC(ItemBagFind) { abi::ret(ctx, find_stack(rdram, abi::a0(ctx), mem::item_container::bag_capacity, abi::a1(ctx) & 0xFFFFu)); }
GAME_FUNC(PartyInventoryFind) {
    abi::ret(ctx, find_stack(rdram, abi::a0(ctx), mem::item_container::inventory_capacity, abi::a1(ctx) & 0xFFFFu));
}

GAME_FUNC(StoreEntryAt) {
    const uint32_t container = abi::a0(ctx), index = abi::a1(ctx);
    if (index == 0xFFFFFFFFu) return abi::ret(ctx, 0);
    const uint32_t e = entry_of(container, index);
    abi::ret(ctx, quantity_of(rdram, e) > 0 ? e : 0u);
}

GAME_FUNC(ItemBagAddQuantity) { add_at_index(rdram, ctx, kBag, false); }
GAME_FUNC(PartyInventoryAddQuantity) { add_at_index(rdram, ctx, kInventory, true); }

GAME_FUNC(StoreQuantityAt) {
    const uint32_t container = abi::a0(ctx), index = abi::a1(ctx);
    abi::ret(ctx, index == 0xFFFFFFFFu ? 0u : static_cast<uint32_t>(quantity_of(rdram, entry_of(container, index))));
}

}  // namespace game
