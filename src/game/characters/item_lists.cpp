// A list of item records: an array of `capacity` record pointers (0 an empty slot), the count
// of occupied slots and the capacity. The list owns its records; only ItemListFree frees the
// array.
#include "characters/local.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

uint32_t array_of(uint8_t* rdram, uint32_t list) { return mem_u32(rdram, list + mem::item_list_record::array); }
uint32_t count_of(uint8_t* rdram, uint32_t list) { return mem_u8(rdram, list + mem::item_list_record::count); }
uint32_t capacity_of(uint8_t* rdram, uint32_t list) { return mem_u8(rdram, list + mem::item_list_record::capacity); }
// A negative n works through unsigned wrap: 3 plus -1 is cut to the byte 2.
void add_count(uint8_t* rdram, uint32_t list, int32_t n) {
    mem_u8(rdram, list + mem::item_list_record::count) = static_cast<uint8_t>(count_of(rdram, list) + static_cast<uint32_t>(n));
}

// Destroys and frees the record a slot holds and empties the slot.
void free_record(uint8_t* rdram, recomp_context* ctx, uint32_t slot) {
    const uint32_t r = mem_u32(rdram, slot);
    // Destroying comes before the release because DestroyItem reads the record to find the blocks
    // it owns; it does not free the record itself.
    abi::call(DestroyItem, rdram, ctx, r);
    release(rdram, ctx, r, mem::item_tag);
    // Zero makes the slot free for ItemListFirstFree and keeps the record from being freed a
    // second time.
    mem_u32(rdram, slot) = 0;
}

}  // namespace

// The capacity is fixed here and kept in a byte, so a list has at most 255 slots. An array the
// list already held is not freed.
GAME_FUNC(ItemListInit) {
    const uint32_t list = abi::a0(ctx), capacity = abi::a1(ctx) & 0xFFu;
    mem_u8(rdram, list + mem::item_list_record::count) = 0;
    mem_u8(rdram, list + mem::item_list_record::capacity) = static_cast<uint8_t>(capacity);
    const uint32_t array = alloc(rdram, ctx, 4 * capacity, mem::item_tag);
    mem_u32(rdram, list + mem::item_list_record::array) = array;
    // The scans take any nonzero word for a record, so each slot has to start at 0.
    clear_words(rdram, array, 4 * capacity);
}

GAME_FUNC(ItemListFree) {
    const uint32_t list = abi::a0(ctx), array = array_of(rdram, list);
    // Makes a second call harmless, since the array word is cleared at the end.
    if (array == 0) return;
    // Goes by capacity, not count: removals leave gaps, so records can lie beyond the first count
    // slots.
    for (uint32_t j = 0; j < capacity_of(rdram, list); j++)
        if (mem_u32(rdram, array + 4 * j) != 0) free_record(rdram, ctx, array + 4 * j);
    release(rdram, ctx, array, mem::item_tag);
    mem_u32(rdram, list + mem::item_list_record::array) = 0;
}

GAME_FUNC(ItemListAdd) {
    const uint32_t list = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    if (abi::call(ItemListHasRoom, rdram, ctx, list) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    // Cannot be -1 here, as ItemListHasRoom has just found a free slot.
    const uint32_t slot = abi::call(ItemListFirstFree, rdram, ctx, list);
    const uint32_t r = alloc(rdram, ctx, mem::item_record::size, mem::item_tag);
    mem_u32(rdram, array_of(rdram, list) + 4 * slot) = r;
    abi::call(InitItem, rdram, ctx, r, id);
    add_count(rdram, list, 1);
    abi::ret(ctx, 1);
}

GAME_FUNC(ItemListHasRoom) {
    const uint32_t list = abi::a0(ctx);
    // The array is tested first because ItemListFirstFree reads it without a test of its own.
    const bool room = array_of(rdram, list) != 0 && count_of(rdram, list) != capacity_of(rdram, list) &&
                      static_cast<int32_t>(abi::call(ItemListFirstFree, rdram, ctx, list)) != -1;
    abi::ret(ctx, room ? 1 : 0);
}

// Gives the lowest empty slot, so gaps left by removals are filled before later slots; all bits
// set, read as -1 by ItemListHasRoom, means none.
GAME_FUNC(ItemListFirstFree) {
    const uint32_t list = abi::a0(ctx), array = array_of(rdram, list);
    for (uint32_t j = 0; j < capacity_of(rdram, list); j++)
        if (mem_u32(rdram, array + 4 * j) == 0) {
            abi::ret(ctx, j);
            return;
        }
    abi::ret(ctx, 0xFFFFFFFFu);
}

// n counts from 1: the n-th record of the kind in slot order; n = 0 matches none.
GAME_FUNC(ItemListNthOfKind) {
    const uint32_t list = abi::a0(ctx), kind = abi::a1(ctx) & 0xFFu;
    int32_t n = static_cast<int32_t>(abi::a2(ctx) & 0xFFu);
    const uint32_t array = array_of(rdram, list);
    if (count_of(rdram, list) != 0)
        for (uint32_t j = 0; j < capacity_of(rdram, list); j++) {
            const uint32_t r = mem_u32(rdram, array + 4 * j);
            if (r == 0 || ((mem_u16(rdram, r + mem::item_base::id) >> 8) & 0xFFu) != kind) continue;
            // With n = 2 the first match brings n to 1 and is passed over, and the second brings
            // it to 0 and is returned. Starting from 0, n only goes further below zero.
            if (--n == 0) {
                abi::ret(ctx, mem_u16(rdram, r + mem::item_base::id));
                return;
            }
        }
    // The result is an item id, not a slot, and 0 stands for no such record.
    abi::ret(ctx, 0);
}

// The slot is not compared with the capacity: callers pass slots of the list.
GAME_FUNC(ItemListRemoveAt) {
    const uint32_t list = abi::a0(ctx), array = array_of(rdram, list);
    const uint32_t slot = array + 4 * (abi::a1(ctx) & 0xFFu);
    if (array == 0 || mem_u32(rdram, slot) == 0) return;
    free_record(rdram, ctx, slot);
    // Only the count changes; the other records stay where they are, so slot indexes held
    // elsewhere remain valid.
    add_count(rdram, list, -1);
}

// With duplicates the lowest slot is given; a list without an array gives not_listed, as does an
// id that is not found.
GAME_FUNC(ItemListIndexOf) {
    const uint32_t list = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, array = array_of(rdram, list);
    if (array != 0)
        for (uint32_t j = 0; j < capacity_of(rdram, list); j++) {
            const uint32_t r = mem_u32(rdram, array + 4 * j);
            if (r != 0 && mem_u16(rdram, r + mem::item_base::id) == id) {
                abi::ret(ctx, j);
                return;
            }
        }
    abi::ret(ctx, not_listed);
}

}  // namespace game
