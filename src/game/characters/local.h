#pragma once
// What the character files share: record fields, the character row of an id, heap blocks
// under the module's tags, and calls by console address.
#include <cstdint>
#include <initializer_list>

#include "abi.h"
#include "characters/characters.h"
#include "combat/combat.h"
#include "heap/heap.h"
#include "recomp/memory.h"

namespace game::characters {

using recomp::mem_s8;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// A routine at its console address (another area's, or one of this area's later parts).
inline uint32_t call_at(uint8_t* rdram, recomp_context* ctx, uint32_t address, std::initializer_list<uint32_t> args) {
    return abi::call_at(rdram, ctx, address, args);
}

// A heap block of this area (line 0 in every call).
inline uint32_t alloc(uint8_t* rdram, recomp_context* ctx, uint32_t size, uint32_t block_tag) {
    return heap_alloc(rdram, ctx, size, block_tag, 0);
}
inline void release(uint8_t* rdram, recomp_context* ctx, uint32_t block, uint32_t block_tag) {
    heap_free(rdram, ctx, block, block_tag, 0);
}
// Clears `size` bytes (a multiple of 4) from a word-aligned address.
inline void clear_words(uint8_t* rdram, uint32_t at, uint32_t size) {
    for (uint32_t i = 0; i < size; i += 4) mem_u32(rdram, at + i) = 0;
}

// The record index of a game id in its type's table.
inline uint32_t lookup(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    return abi::call(LookupDatabaseIndex, rdram, ctx, id & 0xFFFFu, 0, 0);
}
// The character table's row of a character id (row 0 for an id the table lacks).
inline uint32_t character_row(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    const uint32_t rows = mem_u32(rdram, mem_u32(rdram, combat::entity_table) + rows_at);
    return rows + row_size * lookup(rdram, ctx, id);
}

// The statistics and skill records of a character.
inline uint32_t stats_of(uint8_t* rdram, uint32_t character) { return mem_u32(rdram, character + c_stats); }
inline uint32_t skills_of(uint8_t* rdram, uint32_t character) { return mem_u32(rdram, character + c_skills); }

// A statistic's value within 0..cap of its table (ClampToCapTable; signed comparisons, so a
// cap word above 0x7FFFFFFF reads as negative).
inline int32_t clamp_to_cap(uint8_t* rdram, uint32_t i, int32_t value, uint32_t caps) {
    const int32_t cap = static_cast<int32_t>(mem_u32(rdram, caps + 4 * i));
    const int32_t capped = value > cap ? cap : value;
    return value < 0 ? 0 : capped;
}
// What GetStat and GetBaseStat read, for the reads the edition makes every frame.
inline int32_t current_value(uint8_t* rdram, uint32_t stats, uint32_t i) {
    return clamp_to_cap(rdram, i, mem_s8(rdram, stats + s_current + i), current_caps);
}
inline int32_t base_value(uint8_t* rdram, uint32_t stats, uint32_t i) {
    return clamp_to_cap(rdram, i, mem_u8(rdram, stats + s_base + i), trained_caps);
}

// GetStat / GetBaseStat of a statistics record.
inline int32_t stat(uint8_t* rdram, recomp_context* ctx, uint32_t stats, uint32_t i) {
    return static_cast<int32_t>(abi::call(GetStat, rdram, ctx, stats, i));
}
inline int32_t base_stat(uint8_t* rdram, recomp_context* ctx, uint32_t stats, uint32_t i) {
    return static_cast<int32_t>(abi::call(GetBaseStat, rdram, ctx, stats, i));
}
// AddStatDelta of a statistics record, the delta as the register word.
inline void add_delta(uint8_t* rdram, recomp_context* ctx, uint32_t stats, uint32_t i, uint32_t delta) {
    abi::call(AddStatDelta, rdram, ctx, stats, i, delta);
}
// Differences and negations as the console makes them: 32 bits that wrap.
inline uint32_t minus(int32_t a, int32_t b) { return static_cast<uint32_t>(a) - static_cast<uint32_t>(b); }
inline uint32_t negated(int32_t v) { return minus(0, v); }

}  // namespace game::characters
