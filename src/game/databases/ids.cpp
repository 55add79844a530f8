// Game ids: the record index of an id in its type's table, the other items' whole-id list,
// spell ids by their loaded records, names, per-type handlers and two id-keyed lists.
#include "memory/prelude.h"
#include "databases/databases.h"
#include "crash/crash.h"
#include "memory/memory.h"

namespace game {

using namespace databases;

namespace {

// The table a type's records are found in by LookupDatabaseIndex (nullptr: none).
const Table* table_of_type(uint32_t type) {
    switch (type) {
        case 2: return &entity;
        case 3: return &spell;
        case 5:
        case 6: return &armour;
        case 7: return &weapon;
        case 8: return &loot;
        case 20: return &figure;
        default: return nullptr;
    }
}

// Types searched in the other-item table: 1 and 9..19 but potions (16).
bool is_other_item_type(uint32_t type) { return type == 1 || (type >= 9 && type <= 19 && type != 16); }

uint32_t other_item_count(uint8_t* rdram) { return mem_u8(rdram, header_of(rdram, misc_item)); }

}  // namespace

// A linear search from the first byte. Every lookup of an id runs it, so whole aligned words
// are compared at once: a console word holds its first byte in its most significant one.
GAME_FUNC(FindIdNumber) {
    const uint32_t list = abi::a0(ctx), count = abi::a1(ctx) & 0xFFu, number = abi::a2(ctx) & 0xFFu;
    uint32_t i = 0;
    for (; i < count && ((list + i) & 3u) != 0; i++) {
        if (mem_u8(rdram, list + i) == number) return abi::ret(ctx, i);
    }
    const uint32_t pattern = number * 0x01010101u;
    for (; i + 4 <= count; i += 4) {
        const uint32_t x = mem_u32(rdram, list + i) ^ pattern;
        // The top bit of each byte of x that is zero, and of no other byte.
        const uint32_t zero = ~(((x & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | x | 0x7F7F7F7Fu);
        if (zero != 0) return abi::ret(ctx, i + (static_cast<uint32_t>(__builtin_clz(zero)) >> 3));
    }
    for (; i < count; i++) {
        if (mem_u8(rdram, list + i) == number) return abi::ret(ctx, i);
    }
    abi::ret(ctx, 0xFFFFFFFFu);
}

GAME_FUNC(LookupDatabaseIndex) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu;
    const uint32_t number = id & 0xFFu, type = id >> 8;
    uint32_t index = 0;
    if (type == 16 || (type >= 21 && type <= 24)) {
        index = number;
    } else if (const Table* t = table_of_type(type)) {
        const uint32_t count = mem_u8(rdram, header_of(rdram, *t) + t->count_at);
        const uint32_t found = abi::call(FindIdNumber, rdram, ctx, t->numbers, count, number);
        index = found == 0xFFFFFFFFu ? 0 : found & 0xFFu;
    }
    abi::ret(ctx, index);
}

GAME_FUNC(LookupOtherIdIndex) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu;
    uint32_t index = 0;
    if (is_other_item_type(id >> 8)) {
        const uint32_t count = other_item_count(rdram);
        for (uint32_t i = 0; i < count; i++) {
            if (mem_u16(rdram, mem::misc_item_ids + 2 * i) == id) {
                index = i;
                break;
            }
        }
    }
    abi::ret(ctx, index);
}

GAME_FUNC(FindOtherIdByNumber) {
    const uint32_t number = abi::a0(ctx) & 0xFFu;
    const uint32_t count = other_item_count(rdram);
    uint32_t id = 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint16_t entry = mem_u16(rdram, mem::misc_item_ids + 2 * i);
        if ((entry & 0xFFu) == number) {
            id = entry;
            break;
        }
    }
    abi::ret(ctx, id);
}

// Searches the loaded spell records themselves, not the id-number list: the record readers
// resolve spell references with it while the other tables load. The index is a signed byte.
GAME_FUNC(FindSpellIndex) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu;
    int32_t found = -1;
    if (id != 0) {
        const uint32_t header = header_of(rdram, spell);
        const uint32_t count = mem_u8(rdram, header), records = records_of(rdram, spell, header);
        for (uint32_t i = 0; i < count; i++) {
            if (mem_u16(rdram, records + i * spell_size) == id) {
                found = static_cast<int8_t>(i);
                break;
            }
        }
    }
    abi::ret(ctx, static_cast<uint32_t>(found));
}

GAME_FUNC(GetIdName) {
    const uint32_t entities = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    const uint32_t type = id >> 8;
    if (type != 2 && type != 20) crash_from(rdram, ctx, fn::GetIdName);
    const uint32_t index = lookup(rdram, ctx, id);
    const uint32_t record = type == 20 ? record_at(rdram, figure, index)
                                       : records_of(rdram, entity, entities) + index * entity_size;
    abi::ret(ctx, record + 2);
}

GAME_FUNC(CallIdTypeHandler) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu;
    if (id > 0x14FF) {
        abi::ret(ctx, 0xFFFFFFFFu);
        return;
    }
    // The handler table is a local array of the function: the handler gets its address.
    StackFrame locals(ctx, 0x70);
    const uint32_t copy = locals.base() + 0x18;
    copy_local(rdram, copy, mem::type_handlers, 4 * type_handler_count);
    const uint32_t type = id >> 8;
    const uint32_t handler = mem_u32(rdram, copy + 4 * type);
    if (handler == 0) {
        abi::ret(ctx, 0xFFFFFFFFu);
        return;
    }
    recomp::set_gpr32(ctx, reg::a0, id);
    recomp::set_gpr32(ctx, reg::a1, type * 4);
    recomp::set_gpr32(ctx, reg::a2, mem_u32(rdram, copy + 4 * (type_handler_count - 1)));
    recomp::set_gpr32(ctx, reg::a3, copy);
    recomp::get_function(handler)(rdram, ctx);
}

GAME_FUNC(IsListedTypeOneId) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu;
    uint32_t listed = 0;
    if ((id >> 8) == 1) {
        StackFrame locals(ctx, 0x30);
        const uint32_t copy = locals.base();
        copy_local(rdram, copy, mem::type_one_numbers, 2 * type_one_number_count);
        for (uint32_t i = 0; i < type_one_number_count; i++) {
            const uint16_t number = mem_u16(rdram, copy + 2 * i);
            if (number == 0) break;
            if (number == (id & 0xFFu)) {
                listed = 1;
                break;
            }
        }
    }
    abi::ret(ctx, listed);
}

// Only the first seven keys have a value: a key further on answers -1 as the end does.
GAME_FUNC(GetOtherIdListValue) {
    const uint32_t k = abi::call(LookupOtherIdIndex, rdram, ctx, abi::a0(ctx) & 0xFFFFu);
    StackFrame locals(ctx, 0x28);
    const uint32_t copy = locals.base() + 0x10;
    copy_local(rdram, copy, mem::other_index_values, 2 * other_index_value_count);
    uint32_t value = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < other_index_value_count; i++) {
        const uint16_t key = mem_u16(rdram, mem::other_index_keys + 2 * i);
        if (key == 0xFFFF) break;
        if (key == k) {
            value = mem_u16(rdram, copy + 2 * i);
            break;
        }
    }
    abi::ret(ctx, value);
}

}  // namespace game
