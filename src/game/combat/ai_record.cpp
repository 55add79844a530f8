// The AI record of a combatant the game steers: its target, attack preference and behaviour
// code, the database indexes of the actions its character has (spells, the magic its two
// equipment items and its weapon carry), its flight state, and the natural weapon made from
// its creature's row, which the record owns.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "heap/heap.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// Behaviour codes by the weapon's kind and whether the character has an action.
enum : uint8_t {
    hand_plain = 0, hand_plain_big = 1, ranged_plain = 2, ranged_plain_big = 3, ranged_plain_checked = 4,
    no_weapon = 5, hand_with_action = 6, ranged_with_action = 7, ranged_with_action_checked = 8,
    hand_with_action_special = 9, ranged_with_action_special = 10,
};
// Attack preferences.
enum : uint8_t { prefer_hand = 0, prefer_missile = 1, prefer_actions = 2 };

// The base statistic 0 from which a creature counts as big.
constexpr int32_t big_from = 15;

// The database index of the spell an item carries (its source record's first word points to
// the spell), 0xFF when the item has no source record.
uint8_t carried_spell(uint8_t* rdram, recomp_context* ctx, uint32_t item) {
    const uint32_t source = mem_u32(rdram, item + mem::item_base::charge);
    if (source == 0) return no_index;
    return static_cast<uint8_t>(lookup(rdram, ctx, mem_u16(rdram, mem_u32(rdram, source))));
}

bool special_kind(uint32_t index) {
    switch (index) {
        case 87: case 88: case 89: case 94: case 95: case 122: case 167: case 168: case 169: case 171: case 173:
        case 186: case 188:
            return true;
        default: return false;
    }
}

}  // namespace

GAME_FUNC(IsSpecialCreatureKind) { abi::ret(ctx, special_kind(abi::a0(ctx) & 0xFFu) ? 1 : 0); }

GAME_FUNC(InitCombatAI) {
    const uint32_t ai = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, combatant = abi::a2(ctx);
    const uint32_t n = lookup(rdram, ctx, id);
    const uint32_t row = record_at(rdram, entity, n);
    mem_u32(rdram, ai + mem::ai_record::flight) = 0;
    mem_u32(rdram, ai + mem::ai_record::weapon) = 0;
    if (recomp::mem_s16(rdram, row + mem::character_row::weapons + 4) != -1 && recomp::mem_s16(rdram, row + mem::character_row::weapons) != -1) {
        const uint32_t item = heap_alloc(rdram, ctx, mem::weapon_record::size, mem::ai_item_tag, 0);
        mem_u32(rdram, ai + mem::ai_record::weapon) = item;
        abi::call_at(rdram, ctx, fn::NewItemFromDatabase, {item, mem_u16(rdram, row + mem::character_row::weapons)});
    }
    mem_u8(rdram, ai + mem::ai_record::target) = no_index;
    mem_u8(rdram, ai + mem::ai_record::row_byte) = mem_u8(rdram, row + mem::character_row::morale);

    const uint32_t character = mem_u32(rdram, combatant + mem::combatant::character);
    bool found = false;
    // The five entries of the spell list the record points to (none without a list or an
    // entry array).
    const uint32_t list = mem_u32(rdram, character + mem::character::spells);
    const uint32_t spells = list != 0 ? mem_u32(rdram, list) : 0;
    for (uint32_t k = 0; k < mem::ai_record::spell_count; k++) {
        const uint32_t entry = spells != 0 ? mem_u32(rdram, spells + 4 * k) : 0;
        uint8_t index = no_index;
        if (entry != 0) {
            index = static_cast<uint8_t>(lookup(rdram, ctx, mem_u16(rdram, entry)));
            found = true;
        }
        mem_u8(rdram, ai + mem::ai_record::spells + k) = index;
    }
    // The magic of the two equipment items.
    const uint32_t equipment = mem_u32(rdram, character + mem::character::armour);
    for (uint32_t s = 0; s < mem::ai_record::item_count; s++) {
        const uint32_t item = equipment != 0 ? mem_u32(rdram, equipment + 4 * s) : 0;
        uint8_t index = no_index;
        if (item != 0 && mem_u32(rdram, item + mem::item_base::charge) != 0) {
            index = carried_spell(rdram, ctx, item);
            found = true;
        }
        mem_u8(rdram, ai + mem::ai_record::item_spells + s) = index;
    }

    const uint32_t stats = mem_u32(rdram, character + mem::character::stats);
    const bool big = static_cast<int32_t>(abi::call(GetBaseStat, rdram, ctx, stats, 0)) >= big_from;
    const uint32_t weapon = mem_u32(rdram, character + mem::character::weapon);
    uint8_t code = no_weapon, preference = prefer_actions;
    if (weapon == 0) {
        mem_u8(rdram, ai + mem::ai_record::weapon_spell) = no_index;
    } else {
        if (mem_u32(rdram, weapon + mem::item_base::charge) != 0) found = true;
        mem_u8(rdram, ai + mem::ai_record::weapon_spell) = carried_spell(rdram, ctx, weapon);
        const bool ranged = mem_u8(rdram, weapon + mem::weapon_record::range) != 0;
        const auto special = [&] { return abi::call(IsSpecialCreatureKind, rdram, ctx, n) != 0; };
        const auto checked = [&] { return abi::call_at(rdram, ctx, fn::CheckItemRow, {weapon}) != 0; };
        if (ranged && found) {
            code = special() ? ranged_with_action_special : checked() ? ranged_with_action_checked : ranged_with_action;
            preference = prefer_actions;
        } else if (ranged) {
            code = checked() ? ranged_plain_checked : big ? ranged_plain_big : ranged_plain;
            preference = prefer_missile;
        } else if (found) {
            code = special() ? hand_with_action_special : hand_with_action;
            preference = prefer_actions;
        } else {
            code = big ? hand_plain_big : hand_plain;
            preference = prefer_hand;
        }
    }
    mem_u8(rdram, ai + mem::ai_record::behaviour) = code;
    mem_u8(rdram, ai + mem::ai_record::preference) = preference;
    mem_u32(rdram, ai + mem::ai_record::owner) = combatant;
    mem_u8(rdram, ai + mem::ai_record::flags) = ai_drives_turns;
    mem_u8(rdram, ai + mem::ai_record::waypoint) = no_index;
    mem_u8(rdram, ai + mem::ai_record::waypoints) = 0;
    mem_u8(rdram, ai + mem::ai_record::weapon_preference) = preference;
}

GAME_FUNC(FreeCombatAIItem) {
    const uint32_t ai = abi::a0(ctx);
    const uint32_t item = mem_u32(rdram, ai + mem::ai_record::weapon);
    if (item == 0) return;
    abi::call(ReleaseItem, rdram, ctx, item);
    heap_free(rdram, ctx, item, mem::ai_item_tag, 0);
    mem_u32(rdram, ai + mem::ai_record::weapon) = 0;
}

}  // namespace game
