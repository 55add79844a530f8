// Spells a character knows or an item holds: 36-byte records built from the spell table,
// the list of a character's spells, the spell charge of an item, and the 24-byte status
// effects a spell or worn item leaves on a character, counted down in ticks.
#include "memory/prelude.h"
#include "characters/local.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

uint32_t spell_row(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    return table_row(rdram, mem::spell_table, mem::spell_header::rows, mem::spell_row::size, lookup(rdram, ctx, id));
}

// Rows 0..57 of the spell table whose visual the combat code hangs on the target's effect.
constexpr uint64_t kAttachedVisualRows = 0x0379C3FFEFCB743Bull;
constexpr uint32_t kLastFlaggedRow = 57;

uint32_t spell_count(uint8_t* rdram, uint32_t list) { return mem_u8(rdram, list + mem::spell_list::count); }

// A fresh record for (id, rank) in slot `slot` of the list's array.
void new_spell_in(uint8_t* rdram, recomp_context* ctx, uint32_t array, uint32_t slot, uint32_t id, uint32_t rank) {
    const uint32_t r = alloc(rdram, ctx, mem::spell_record::size, mem::spell_tag);
    mem_u32(rdram, array + 4 * slot) = r;
    abi::call(InitSpell, rdram, ctx, r, id, rank);
}

}  // namespace

// Nothing else of the record is cleared: callers pass fresh memory.
GAME_FUNC(InitSpell) {
    const uint32_t r = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, rank = abi::a2(ctx);
    const uint32_t row = spell_row(rdram, ctx, id);
    mem_u8(rdram, r + mem::spell_record::rank) = static_cast<uint8_t>(rank);
    mem_u16(rdram, r + mem::item_base::id) = static_cast<uint16_t>(id);
    mem_u32(rdram, r + mem::item_base::name) = row + mem::character_row::name;
    for (uint32_t i = 0; i < 5; i++) mem_u8(rdram, r + mem::spell_record::school + i) = mem_u8(rdram, row + mem::spell_row::school + i);
    for (uint32_t i = 0; i < 4; i++) mem_u8(rdram, r + mem::spell_record::min_rank + i) = mem_u8(rdram, row + mem::spell_row::min_rank + i);
    mem_u16(rdram, r + mem::spell_record::price) = static_cast<uint16_t>(mem_u8(rdram, row + mem::spell_row::price) * 50u);
    mem_u8(rdram, r + mem::spell_record::flags) = mem_u8(rdram, row + mem::spell_row::flags);
    mem_u32(rdram, r + mem::item_base::modifier) = 0;
    mem_u32(rdram, r + mem::item_base::charge) = 0;
}

GAME_FUNC(GetSpellTrainCost) {
    const uint32_t r = abi::a0(ctx), next = mem_u8(rdram, r + mem::spell_record::rank) + 1u;
    abi::ret(ctx, next * next * mem_u16(rdram, r + mem::spell_record::price));
}

GAME_FUNC(GetSpellRankValue) {
    const uint32_t rank = mem_u8(rdram, abi::a0(ctx) + mem::spell_record::rank);
    abi::ret(ctx, rank == 0 ? 200u : 40u * rank + 40u);
}

GAME_FUNC(IsSpellMaxed) { abi::ret(ctx, mem_u8(rdram, abi::a0(ctx) + mem::spell_record::rank) >= 10 ? 1u : 0u); }

// Kinds 2 (Herb) and 3 (Gemstone) have their own ids; every other kind reads the first.
GAME_FUNC(GetKindValue) {
    const uint32_t kind = mem_u8(rdram, abi::a0(ctx) + mem::spell_record::ingredient);
    const uint32_t at = kind == 2 || kind == 3 ? mem::ingredient_ids + 2 * (kind - 1) : mem::ingredient_ids;
    abi::ret(ctx, mem_u16(rdram, at));
}

GAME_FUNC(GetDatabaseFlag) {
    const uint32_t n = lookup(rdram, ctx, mem_u16(rdram, abi::a0(ctx) + mem::item_base::id));
    abi::ret(ctx, n <= kLastFlaggedRow ? static_cast<uint32_t>((kAttachedVisualRows >> n) & 1u) : 0u);
}

GAME_FUNC(func_8007AB0C) {
    lookup(rdram, ctx, mem_u16(rdram, abi::a0(ctx) + mem::item_base::id));
    abi::ret(ctx, 1);
}

// The slot number is not kept: the count says how many are in use.
GAME_FUNC(AllocSpellList) {
    const uint32_t list = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu;
    mem_u8(rdram, list + mem::spell_list::count) = 0;
    mem_u32(rdram, list + mem::spell_list::array) = 0;
    if (n == 0) return;
    const uint32_t array = alloc(rdram, ctx, 4 * n, mem::spell_tag);
    clear_words(rdram, array, 4 * n);
    mem_u32(rdram, list) = array;
}

// Every spell is rebuilt from the table: only ids and ranks survive, in a table of pairs on
// the stack. That table holds 128 pairs, so a list already that long (only a damaged save
// makes one) is left as it was rather than written past the table. A counted slot without a
// record stays empty.
GAME_FUNC(AppendSpell) {
    const uint32_t list = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, rank = abi::a2(ctx) & 0xFFu;
    const uint32_t count = spell_count(rdram, list);
    if (count >= spell_list_limit) return;
    StackFrame pairs(ctx, 4 * spell_list_limit);
    const uint32_t old = mem_u32(rdram, list);
    for (uint32_t j = 0; j < count; j++) {
        const uint32_t r = mem_u32(rdram, old + 4 * j);
        mem_u16(rdram, pairs.base() + 4 * j) = r == 0 ? 0 : mem_u16(rdram, r + mem::item_base::id);
        mem_u8(rdram, pairs.base() + 4 * j + 2) = r == 0 ? 0 : mem_u8(rdram, r + mem::spell_record::rank);
    }
    const uint32_t n = (count + 1) & 0xFFu;
    abi::call(FreeSpellEntries, rdram, ctx, list);
    abi::call(AllocSpellList, rdram, ctx, list, n);
    mem_u8(rdram, list + mem::spell_list::count) = static_cast<uint8_t>(n);
    const uint32_t array = mem_u32(rdram, list);
    for (uint32_t j = 0; j + 1 < n; j++) {
        const uint32_t kept = mem_u16(rdram, pairs.base() + 4 * j);
        if (kept != 0) new_spell_in(rdram, ctx, array, j, kept, mem_u8(rdram, pairs.base() + 4 * j + 2));
    }
    new_spell_in(rdram, ctx, array, n - 1, id, rank);
}

GAME_FUNC(FindIdInList) {
    const uint32_t list = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, out = abi::a2(ctx);
    const uint32_t array = mem_u32(rdram, list);
    for (uint32_t j = 0; j < spell_count(rdram, list); j++) {
        const uint32_t r = mem_u32(rdram, array + 4 * j);
        if (r != 0 && mem_u16(rdram, r + mem::item_base::id) == id) {
            mem_u8(rdram, out) = static_cast<uint8_t>(j);
            abi::ret(ctx, 1);
            return;
        }
    }
    abi::ret(ctx, 0);
}

// The count is left: every caller sets the list up again or frees it.
GAME_FUNC(FreeSpellEntries) {
    const uint32_t list = abi::a0(ctx), array = mem_u32(rdram, list);
    if (array == 0) return;
    for (uint32_t j = 0; j < spell_count(rdram, list); j++) {
        const uint32_t r = mem_u32(rdram, array + 4 * j);
        if (r == 0) continue;
        abi::call(FreeItemBuffers, rdram, ctx, r);
        release(rdram, ctx, r, mem::spell_tag);
        mem_u32(rdram, array + 4 * j) = 0;
    }
    release(rdram, ctx, array, mem::spell_tag);
    mem_u32(rdram, list) = 0;
}

GAME_FUNC(NewItemSpellCharge) {
    const uint32_t h = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu;
    const uint32_t charges = abi::a2(ctx), rank = abi::a3(ctx) & 0xFFu;
    const uint32_t r = alloc(rdram, ctx, mem::spell_record::size, mem::spell_tag);
    mem_u32(rdram, h + mem::item_spell_charge::spell) = r;
    abi::call(InitSpell, rdram, ctx, r, 0x300u | mem_u8(rdram, mem::spell_numbers + n), rank);
    mem_u8(rdram, h + mem::item_spell_charge::charges) = static_cast<uint8_t>(charges);
}

GAME_FUNC(FreeItemSpellCharge) {
    const uint32_t h = abi::a0(ctx), r = mem_u32(rdram, h + mem::item_spell_charge::spell);
    if (r == 0) return;
    abi::call(FreeItemBuffers, rdram, ctx, r);
    release(rdram, ctx, r, mem::spell_tag);
    mem_u32(rdram, h + mem::item_spell_charge::spell) = 0;
}

GAME_FUNC(InitStatusEffect) {
    const uint32_t e = abi::a0(ctx), id = abi::a1(ctx) & 0xFFu;
    mem_u8(rdram, e + mem::status_effect::rank) = static_cast<uint8_t>(abi::a2(ctx));
    mem_u8(rdram, e + mem::status_effect::id) = static_cast<uint8_t>(id);
    mem_u32(rdram, e + mem::status_effect::duration) = abi::a3(ctx);
    mem_u8(rdram, e + mem::status_effect::strength) = static_cast<uint8_t>(abi::arg(rdram, ctx, 4));
    mem_u32(rdram, e + mem::status_effect::word) = abi::arg(rdram, ctx, 5);
    mem_u32(rdram, e + mem::status_effect::visual) = no_visual;
    mem_u8(rdram, e + mem::status_effect::school) =
        mem_u8(rdram, table_row(rdram, mem::spell_table, mem::spell_header::rows, mem::spell_row::size, id) + mem::spell_row::school);
}

// An effect is reported expired one call after its duration reaches 0; a call without
// elapsed ticks counts one combat turn.
GAME_FUNC(TickStatusEffect) {
    abi::ret(ctx, tick_status(rdram, abi::a0(ctx), abi::a1(ctx) & 0xFFFFu, abi::a2(ctx)));
}

// Outside a fight the visual is gone already: the handle is dropped without a call.
GAME_FUNC(ReleaseStatusVisual) {
    const uint32_t handle = mem_u32(rdram, abi::a0(ctx) + mem::status_effect::visual);
    if (handle != no_visual && mem_u8(rdram, mem::game_mode) == mode_combat)
        abi::call_at(rdram, ctx, fn::EndEffect, {handle});
}

}  // namespace game
