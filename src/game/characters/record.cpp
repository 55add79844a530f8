// The character record: built from the character's row by NewCharacter and one of three
// set-up routines, used in place, and emptied by DeleteCharacter (the owner frees the 72
// bytes). The record owns every sub-record it points to.
#include "memory/prelude.h"
#include "characters/local.h"
#include "gfx/gfx.h"
#include "libs/memory/memory.h"
#include "queues/queues.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

uint32_t id_of(uint8_t* rdram, uint32_t c) { return mem_u16(rdram, c + mem::character::id); }
uint32_t row_word(uint8_t* rdram, uint32_t row, uint32_t at) { return mem_u16(rdram, row + at); }

uint32_t add_weapon(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t id) {
    return abi::call_at(rdram, ctx, fn::CharacterAddWeapon, {c, id, 0});
}
bool wields(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, c + mem::character::weapon) != 0; }

// A zeroed block of the module held at a field of the record.
uint32_t new_zeroed(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t field, uint32_t size) {
    const uint32_t block = alloc(rdram, ctx, size, mem::characters_tag);
    clear_words(rdram, block, size);
    mem_u32(rdram, c + field) = block;
    return block;
}

// Adds `count` of an item to the party's inventory (its virtual slot 6).
void add_to_party(uint8_t* rdram, recomp_context* ctx, uint32_t id, uint32_t count) {
    const uint32_t inventory = mem_u32(rdram, mem_u32(rdram, mem::party_record) + mem::party::inventory);
    vcall(rdram, ctx, inventory, inventory_add_slot, {id, count});
}

// Runs `step` on the block a field holds, if any, then frees it and clears the field.
template <typename Step>
void release_field(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t field, Step step) {
    const uint32_t block = mem_u32(rdram, c + field);
    if (block == 0) return;
    step(block);
    release(rdram, ctx, block, mem::characters_tag);
    mem_u32(rdram, c + field) = 0;
}
void release_item(uint8_t* rdram, recomp_context* ctx, uint32_t holder) {
    const uint32_t item = mem_u32(rdram, holder);
    if (item == 0) return;
    abi::call(ReleaseItem, rdram, ctx, item);
    release(rdram, ctx, item, mem::characters_tag);
    mem_u32(rdram, holder) = 0;
}

}  // namespace

GAME_FUNC(NewCharacter) {
    const uint32_t c = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, kind = abi::a2(ctx) & 0xFFu;
    abi::call(memset, rdram, ctx, c, 0, mem::character::size);
    const uint32_t row = character_row(rdram, ctx, id);
    mem_u16(rdram, c + mem::character::id) = static_cast<uint16_t>(id);
    mem_u32(rdram, c + mem::character::name) = row + mem::character_row::name;
    abi::call(strlen, rdram, ctx, row + mem::character_row::name);  // the name is measured, not copied

    abi::call(InitStats, rdram, ctx, new_zeroed(rdram, ctx, c, mem::character::stats, mem::stats_record::size), id);
    abi::call(InitExperienceRecord, rdram, ctx, new_zeroed(rdram, ctx, c, mem::character::experience, mem::experience_record::size), id);
    abi::call(InitSkills, rdram, ctx, new_zeroed(rdram, ctx, c, mem::character::skills, mem::skill_record::size), id);
    new_zeroed(rdram, ctx, c, mem::character::armour, mem::armour_pair::size);
    if (row_word(rdram, row, mem::character_row::armour) != no_id)
        abi::call_at(rdram, ctx, fn::CharacterAddArmour, {c, row_word(rdram, row, mem::character_row::armour), 0});
    // A character without the Shield skill is refused its shield.
    if (row_word(rdram, row, mem::character_row::shield) != no_id)
        abi::call_at(rdram, ctx, fn::CharacterAddShield, {c, row_word(rdram, row, mem::character_row::shield), 0});
    abi::call(ItemListInit, rdram, ctx, new_zeroed(rdram, ctx, c, mem::character::worn, mem::item_list_record::size), worn_capacity);

    // The spells keep the row's positions: a position without a spell stays empty. The count
    // reaches the last spell's position, not just the number of spells: the list's lookups and
    // its release go no further than the count, so a spell after an empty position would be
    // neither found nor freed (36 bytes of the heap lost with every such creature).
    const uint32_t spells = new_zeroed(rdram, ctx, c, mem::character::spells, mem::spell_list::size);
    abi::call_at(rdram, ctx, fn::AllocSpellList, {spells, spell_slots});
    for (uint32_t i = 0; i < spell_slots; i++) {
        const uint32_t spell = row_word(rdram, row, mem::character_row::spells + 2 * i);
        if (spell == no_id) continue;
        const uint32_t e = alloc(rdram, ctx, mem::spell_record::size, mem::characters_tag);
        mem_u32(rdram, mem_u32(rdram, spells + mem::spell_list::array) + 4 * i) = e;
        abi::call_at(rdram, ctx, fn::InitSpell, {e, spell, mem_u8(rdram, row + mem::character_row::spell_ranks + i)});
        mem_u8(rdram, spells + mem::spell_list::count) = static_cast<uint8_t>(i + 1);
    }
    new_zeroed(rdram, ctx, c, mem::character::effects, 4 * effect_slots);

    // The set-up routine of the kind: its address comes from the game data.
    {
        StackFrame routines(ctx, 4 * setup_kinds);
        for (uint32_t k = 0; k < setup_kinds; k++)
            mem_u32(rdram, routines.base() + 4 * k) = mem_u32(rdram, mem::setup_routines + 4 * k);
        const uint32_t routine = mem_u32(rdram, routines.base() + 4 * kind);
        abi::call(recomp::get_function(routine), rdram, ctx, c, row);
    }
    mem_u8(rdram, c + mem::character::spell_source) = 0;
    mem_u8(rdram, c + mem::character::pending_level) = fresh_mark;
}

// A party member: portrait, potion slots, the experience of its level, and the first weapon
// of the row wielded with any further one handed to the party.
GAME_FUNC(CharacterSetupFull) {
    const uint32_t c = abi::a0(ctx), row = abi::a1(ctx);
    const uint32_t picture =
        abi::call(GetIdImage, rdram, ctx, mem_u32(rdram, mem::entity_table), id_of(rdram, c));
    mem_u32(rdram, c + mem::character::portrait) = abi::call(LoadBundleImage, rdram, ctx, picture & 0xFFFFu);
    new_zeroed(rdram, ctx, c, mem::character::potions, 4 * potion_slots);
    const uint32_t lv = static_cast<uint32_t>(base_stat(rdram, ctx, stats_of(rdram, c), level));
    mem_u32(rdram, mem_u32(rdram, c + mem::character::experience) + mem::experience_record::total) = mem_u32(rdram, mem::level_thresholds + 4 * lv);
    mem_u32(rdram, c + mem::character::weapon) = 0;
    if (row_word(rdram, row, mem::character_row::weapons) != no_id) add_weapon(rdram, ctx, c, row_word(rdram, row, mem::character_row::weapons));
    for (uint32_t at : {mem::character_row::weapons + 2, mem::character_row::weapons + 4}) {
        const uint32_t id = row_word(rdram, row, at);
        if (id == no_id) continue;
        if (wields(rdram, c))
            add_to_party(rdram, ctx, id, 1);
        else
            add_weapon(rdram, ctx, c, id);
    }
}

// Potion slots and one weapon: the third of the row, else the first; never the second.
GAME_FUNC(CharacterSetupPotionSlots) {
    const uint32_t c = abi::a0(ctx), row = abi::a1(ctx);
    new_zeroed(rdram, ctx, c, mem::character::potions, 4 * potion_slots);
    mem_u32(rdram, c + mem::character::weapon) = 0;
    if (row_word(rdram, row, mem::character_row::weapons + 4) != no_id) add_weapon(rdram, ctx, c, row_word(rdram, row, mem::character_row::weapons + 4));
    if (row_word(rdram, row, mem::character_row::weapons) != no_id && !wields(rdram, c))
        add_weapon(rdram, ctx, c, row_word(rdram, row, mem::character_row::weapons));
}

// The first weapon of the row the character may use; no portrait, no potion slots.
GAME_FUNC(CharacterSetupWeapons) {
    const uint32_t c = abi::a0(ctx), row = abi::a1(ctx);
    mem_u32(rdram, c + mem::character::weapon) = 0;
    for (uint32_t at : {mem::character_row::weapons, mem::character_row::weapons + 2, mem::character_row::weapons + 4}) {
        const uint32_t id = row_word(rdram, row, at);
        if (id != no_id && !wields(rdram, c)) add_weapon(rdram, ctx, c, id);
    }
}

// Every field is released only when set and then cleared, so a second call does nothing.
// Equipment is destroyed without undoing what it gave the statistics and skills.
GAME_FUNC(DeleteCharacter) {
    const uint32_t c = abi::a0(ctx);
    release_field(rdram, ctx, c, mem::character::experience, [](uint32_t) {});
    release_field(rdram, ctx, c, mem::character::armour, [&](uint32_t pair) {
        release_item(rdram, ctx, pair);
        release_item(rdram, ctx, pair + 4);
    });
    release_item(rdram, ctx, c + mem::character::weapon);
    release_field(rdram, ctx, c, mem::character::worn, [&](uint32_t list) { abi::call(ItemListFree, rdram, ctx, list); });
    release_field(rdram, ctx, c, mem::character::spells,
                  [&](uint32_t list) { abi::call_at(rdram, ctx, fn::FreeSpellEntries, {list}); });
    release_field(rdram, ctx, c, mem::character::effects, [&](uint32_t) { abi::call_at(rdram, ctx, fn::FreeAllEffects, {c}); });
    release_field(rdram, ctx, c, mem::character::potions,
                  [&](uint32_t) { abi::call_at(rdram, ctx, fn::RemoveAllPotionEffects, {c}); });
    if (mem_u32(rdram, c + mem::character::portrait) != 0)
        abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, c + mem::character::portrait, free_picture, 0);
    release_field(rdram, ctx, c, mem::character::stats, [](uint32_t) {});
    release_field(rdram, ctx, c, mem::character::skills, [](uint32_t) {});
}

GAME_FUNC(IsSpecialCharacter) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu;
    uint32_t special = 0;
    if ((id >> 8) == 2) {
        const uint32_t index = lookup(rdram, ctx, id);
        for (uint32_t s : special_indexes) special |= index == s ? 1u : 0u;
    }
    abi::ret(ctx, special);
}

}  // namespace game
