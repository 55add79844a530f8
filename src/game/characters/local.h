#pragma once
// What the character files share: record fields, the character row of an id, heap blocks
// under the module's tags, and calls by console address.
#include <cstdint>
#include <initializer_list>

#include "memory/prelude.h"
#include "characters/characters.h"
#include "databases/databases.h"
#include "flags/flags.h"
#include "heap/heap.h"
#include "random/random.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace game::characters {

using recomp::mem_s8;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;


// Adds n to a byte (8-bit wrap).
inline void add_byte(uint8_t* rdram, uint32_t at, uint32_t n) {
    mem_u8(rdram, at) = static_cast<uint8_t>(mem_u8(rdram, at) + n);
}



// The world clock and the fight in play.
inline uint32_t the_clock(uint8_t* rdram) { return mem_u32(rdram, mem::clock_record); }
inline uint32_t the_fight(uint8_t* rdram) { return mem_u32(rdram, mem::combat_record); }

// The status-effect record in slot `j` of a character (0 when free), and the potion one.
inline uint32_t effect_at(uint8_t* rdram, uint32_t c, uint32_t j) {
    return mem_u32(rdram, mem_u32(rdram, c + mem::character::effects) + 4 * j);
}
inline uint32_t potion_at(uint8_t* rdram, uint32_t c, uint32_t j) {
    return mem_u32(rdram, mem_u32(rdram, c + mem::character::potions) + 4 * j);
}
// A character made without potion slots (the weapons-only set-up) holds seven empty ones.
inline bool has_potion_slots(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, c + mem::character::potions) != 0; }

// Virtual slot `slot` of a game object (its table at +0): the entry's adjustment added to the
// object, the function through the game's function table. Gives back v0.
inline uint32_t vcall(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint32_t slot,
                      std::initializer_list<uint32_t> args = {}) {
    const uint32_t entry = mem_u32(rdram, object) + mem::virtual_entry::size * slot;
    const uint32_t self = object + static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, entry + mem::virtual_entry::delta)));
    recomp::set_gpr32(ctx, reg::a0, self);
    int r = reg::a1;
    for (uint32_t a : args) recomp::set_gpr32(ctx, r++, a);
    recomp::get_function(mem_u32(rdram, entry + mem::virtual_entry::function))(rdram, ctx);
    return abi::v0(ctx);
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

// Row `index` of a database table: the rows start at word `rows_at` of the table record the
// global points to.
inline uint32_t table_row(uint8_t* rdram, uint32_t global, uint32_t rows_at, uint32_t size, uint32_t index) {
    return mem_u32(rdram, mem_u32(rdram, global) + rows_at) + size * index;
}

// The record index of a game id in its type's table.
inline uint32_t lookup(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    return abi::call(LookupDatabaseIndex, rdram, ctx, id & 0xFFFFu, 0, 0);
}
// The character table's row of a character id (row 0 for an id the table lacks).
inline uint32_t character_row(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    const uint32_t rows = mem_u32(rdram, mem_u32(rdram, mem::entity_table) + mem::character_header::rows);
    return rows + mem::character_row::size * lookup(rdram, ctx, id);
}

// The statistics and skill records of a character.
inline uint32_t stats_of(uint8_t* rdram, uint32_t character) { return mem_u32(rdram, character + mem::character::stats); }
inline uint32_t skills_of(uint8_t* rdram, uint32_t character) { return mem_u32(rdram, character + mem::character::skills); }

// A statistic's value within 0..cap of its table (ClampToCapTable; signed comparisons, so a
// cap word above 0x7FFFFFFF reads as negative).
inline int32_t clamp_to_cap(uint8_t* rdram, uint32_t i, int32_t value, uint32_t caps) {
    const int32_t cap = static_cast<int32_t>(mem_u32(rdram, caps + 4 * i));
    const int32_t capped = value > cap ? cap : value;
    return value < 0 ? 0 : capped;
}
// What GetStat and GetBaseStat read, for the reads the edition makes every frame.
inline int32_t current_value(uint8_t* rdram, uint32_t stats, uint32_t i) {
    return clamp_to_cap(rdram, i, mem_s8(rdram, stats + mem::stats_record::current + i), mem::current_caps);
}
inline int32_t base_value(uint8_t* rdram, uint32_t stats, uint32_t i) {
    return clamp_to_cap(rdram, i, mem_u8(rdram, stats + mem::stats_record::base + i), mem::trained_caps);
}

// The sum of the three hit-point statistics read by `read`, in eight bits.
template <typename Read>
inline __attribute__((always_inline)) uint32_t pool_sum(Read read) {
    const auto word = [&](uint32_t i) { return static_cast<uint32_t>(read(i)); };
    return (word(endurance) + word(stamina) + word(level)) & 0xFFu;
}
inline __attribute__((always_inline)) uint32_t max_hp(uint8_t* rdram, uint32_t s) {
    return pool_sum([&](uint32_t i) { return base_value(rdram, s, i); });
}
// What GetHP answers for a character: the current sum, at most the maximum; 0 without
// statistics.
inline __attribute__((always_inline)) uint32_t hit_points(uint8_t* rdram, uint32_t c) {
    const uint32_t s = mem_u32(rdram, c + mem::character::stats);
    if (s == 0) return 0;
    const uint32_t hp = pool_sum([&](uint32_t i) { return current_value(rdram, s, i); });
    const uint32_t most = max_hp(rdram, s);
    return hp < most ? hp : most;
}

// What IsDead answers: statistics whose hit points are 0.
inline bool is_dead_now(uint8_t* rdram, uint32_t c) {
    return mem_u32(rdram, c + mem::character::stats) != 0 && hit_points(rdram, c) == 0;
}

// TickStatusEffect's countdown of a status record: 1 when it had already run out. A
// permanent record never counts; a count without elapsed ticks is one combat turn.
inline uint32_t tick_status(uint8_t* rdram, uint32_t e, uint32_t elapsed, uint32_t multiplier) {
    uint32_t& d = mem_u32(rdram, e + mem::status_effect::duration);
    if (d == lasting) return 0;
    if (d == 0) return 1;
    const uint32_t k = elapsed != 0 ? elapsed * multiplier : ticks_per_turn;
    d = k < d ? d - k : 0;
    return 0;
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

// Item containers: entry i (an ItemStack) and its quantity; the count word of a class.
inline uint32_t entry_of(uint32_t container, uint32_t i) { return container + mem::item_container::entries + mem::item_stack::size * i; }
inline int32_t& quantity_of(uint8_t* rdram, uint32_t entry) { return recomp::mem_s32(rdram, entry + mem::item_stack::quantity); }
inline void add_to_count(uint8_t* rdram, uint32_t counter, int32_t n) {
    uint32_t& word = mem_u32(rdram, counter);
    word += static_cast<uint32_t>(n);
}
// The first entry in use below `capacity` with the id; -1 when none.
inline uint32_t find_stack(uint8_t* rdram, uint32_t container, uint32_t capacity, uint32_t id) {
    for (uint32_t i = 0; i < capacity; i++) {
        const uint32_t e = entry_of(container, i);
        if (quantity_of(rdram, e) != 0 && mem_u16(rdram, e + mem::item_base::id) == id) return i;
    }
    return 0xFFFFFFFFu;
}
// The lowest free entry below `capacity`; -1 when none.
inline uint32_t free_stack(uint8_t* rdram, uint32_t container, uint32_t capacity) {
    for (uint32_t i = 0; i < capacity; i++)
        if (quantity_of(rdram, entry_of(container, i)) == 0) return i;
    return 0xFFFFFFFFu;
}

// Moving items between members and the party inventory.
inline uint32_t inventory_of(uint8_t* rdram, uint32_t party) { return mem_u32(rdram, party + mem::party::inventory); }
inline uint32_t member_of(uint8_t* rdram, uint32_t party, uint32_t slot) {
    return slot < mem::party::member_slots ? mem_u32(rdram, party + 4 * slot) : 0;
}
// The charges an item or stack carries as the s8 word the routines pass: -1 without a
// spell-charge record.
inline uint32_t charges_of(uint8_t* rdram, uint32_t item) {
    const uint32_t charge = mem_u32(rdram, item + mem::item_base::charge);
    return charge == 0 ? 0xFFFFFFFFu : s8_word(mem_u8(rdram, charge + mem::item_spell_charge::charges));
}
// Worn-list position `j` of a member (0 when empty).
inline uint32_t worn_at(uint8_t* rdram, uint32_t c, uint32_t j) {
    return mem_u32(rdram, mem_u32(rdram, mem_u32(rdram, c + mem::character::worn) + mem::item_list_record::array) + 4 * j);
}
// A modifier copy that found no home goes back to the heap.
inline void drop_modifier(uint8_t* rdram, recomp_context* ctx, uint32_t modifier) {
    if (modifier != 0) release(rdram, ctx, modifier, mem::modifier_copy_tag);
}
// One item taken out of the inventory by a stack: its id, a copy of its modifier and its
// charges. take_from_inventory is false when the inventory refused: the copy is freed and
// nothing was taken.
struct TakenItem {
    uint32_t id, modifier, charges;
};
inline bool take_from_inventory(uint8_t* rdram, recomp_context* ctx, uint32_t party, uint32_t stack, TakenItem& t) {
    t.id = mem_u16(rdram, stack + mem::item_base::id);
    t.modifier = abi::call(CloneItemModifier, rdram, ctx, mem_u32(rdram, stack + mem::item_base::modifier));
    t.charges = charges_of(rdram, stack);
    if (vcall(rdram, ctx, inventory_of(rdram, party), slot::remove, {t.id, 1}) != 0) return true;
    drop_modifier(rdram, ctx, t.modifier);
    return false;
}
// The game's text at byte offset `offset` of its text table.
inline uint32_t game_text(uint8_t* rdram, uint32_t offset) { return mem_u32(rdram, mem_u32(rdram, mem::text_table) + offset); }
// Party members and what the checks read of them: the member in a slot (0 for an empty one),
// a skill level and a current statistic, through GetSkillLevel and GetStat so that a mod that
// replaces either is seen by every check.
inline uint32_t member_in(uint8_t* rdram, uint32_t party, uint32_t slot) { return mem_u32(rdram, party + 4 * slot); }
inline int32_t skill_of(uint8_t* rdram, recomp_context* ctx, uint32_t member, uint32_t skill) {
    return static_cast<int32_t>(abi::call(GetSkillLevel, rdram, ctx, skills_of(rdram, member), skill));
}
inline int32_t stat_of(uint8_t* rdram, recomp_context* ctx, uint32_t member, uint32_t i) {
    return stat(rdram, ctx, stats_of(rdram, member), i);
}
// A member's name text.
inline uint32_t name_of(uint8_t* rdram, uint32_t member) { return mem_u32(rdram, member + mem::character::name); }
// The d100 of a check, and the success level of a margin (kept to 16 bits, signed).
inline int32_t roll_d100(uint8_t* rdram, recomp_context* ctx) {
    return static_cast<int32_t>(abi::call(RollDice, rdram, ctx, 1, chance_rolls));
}
inline uint32_t success_level(uint8_t* rdram, recomp_context* ctx, int32_t margin) {
    return abi::call(GetSuccessLevel, rdram, ctx, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(margin))));
}
// The dice rule of the checks: a roll below the chance succeeds with the level of the margin;
// 0 on failure (a roll equal to the chance fails).
inline uint32_t roll_against(uint8_t* rdram, recomp_context* ctx, int32_t chance) {
    const int32_t roll = roll_d100(rdram, ctx);
    return roll < chance ? success_level(rdram, ctx, chance - roll) : 0;
}
// A cost of `base` less a level when that leaves 2 or more, else 1.
inline int32_t cost_above_one(int32_t base, int32_t level) { return base - level >= 2 ? base - level : 1; }

}  // namespace game::characters
