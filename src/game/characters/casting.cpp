// Casting: the spell of the selected source (an own spell, or the spell held by armour, shield,
// weapon or a worn item) with its charges, the rank it is cast at, its Stamina cost and paying
// it (the items' Stamina reserves first, then current Stamina), the target and time-of-day
// conditions, and the Stamina tests of the combat menu's skill entries.
#include "characters/local.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

// The record in entry `j` of a list {pointer array, u8 count}; 0 at or past the count.
uint32_t listed(uint8_t* rdram, uint32_t list, uint32_t j) {
    if (list == 0 || j >= mem_u8(rdram, list + mem::item_list_record::count)) return 0;
    const uint32_t array = mem_u32(rdram, list + mem::item_list_record::array);
    return array == 0 ? 0 : mem_u32(rdram, array + 4 * j);
}

// The item the selected source of kind 2..5 names: 0 when the place is empty.
uint32_t source_item(uint8_t* rdram, uint32_t c, uint32_t kind) {
    const uint32_t pair = mem_u32(rdram, c + mem::character::armour);
    switch (kind) {
    case source_armour: return pair == 0 ? 0 : mem_u32(rdram, pair + mem::armour_pair::armour);
    case source_shield: return pair == 0 ? 0 : mem_u32(rdram, pair + mem::armour_pair::shield);
    case source_weapon: return mem_u32(rdram, c + mem::character::weapon);
    case source_worn: return listed(rdram, mem_u32(rdram, c + mem::character::worn), mem_u8(rdram, c + mem::character::source_index));
    default: return 0;
    }
}
// The spell-charge record of the selected item source; 0 when the item or its record is
// missing (a selection left over from equipment that changed answers "no spell").
uint32_t source_charge(uint8_t* rdram, uint32_t c, uint32_t kind) {
    const uint32_t item = source_item(rdram, c, kind);
    return item == 0 ? 0 : mem_u32(rdram, item + mem::item_base::charge);
}
uint32_t source_spell(uint8_t* rdram, uint32_t c) {
    const uint32_t kind = mem_u8(rdram, c + mem::character::spell_source);
    if (kind == source_own)
        return listed(rdram, mem_u32(rdram, c + mem::character::spells), mem_u8(rdram, c + mem::character::source_index));
    if (kind < source_armour || kind > source_worn) return 0;
    const uint32_t charge = source_charge(rdram, c, kind);
    return charge == 0 ? 0 : mem_u32(rdram, charge + mem::item_spell_charge::spell);
}

uint32_t spell_cost(uint8_t* rdram, uint32_t spell, uint32_t rank) {
    const int32_t cost = static_cast<int32_t>(mem_u8(rdram, spell + mem::spell_record::cost)) - static_cast<int32_t>(rank & 0xFFu);
    return cost < 1 ? 1u : static_cast<uint32_t>(cost);
}

int16_t s16(uint32_t v) { return static_cast<int16_t>(v); }

// What is left of `cost` after the item's Stamina reserve; the reserve is used when `apply`.
int16_t draw_reserve(uint8_t* rdram, uint32_t item, int16_t cost, bool apply) {
    if (cost == 0) return 0;
    if (item == 0) return cost;
    const uint32_t m = mem_u32(rdram, item + mem::item_base::modifier);
    if (m == 0 || mem_u8(rdram, m + mem::item_modifier::code) != stamina) return cost;
    const int8_t reserve = mem_s8(rdram, m + mem::item_modifier::amount);
    if (reserve == 0) return cost;
    const int16_t rest = s16(static_cast<uint32_t>(cost) - static_cast<uint32_t>(reserve));
    if (rest < 0) {
        if (apply) mem_u8(rdram, m + mem::item_modifier::amount) = static_cast<uint8_t>(reserve - cost);
        return 0;
    }
    if (apply) mem_u8(rdram, m + mem::item_modifier::amount) = 0;
    return rest;
}

// The Stamina modifiers of the caster's items in the order costs draw on them: weapon, armour,
// shield, worn entries below the count. Collected once, so that a trial and the payment that
// follows walk the records one time.
struct Reserves {
    uint32_t at[3 + 255];
    int8_t amount[3 + 255];  // as collected: what a trial reads, no write coming between
    uint32_t n = 0;
};
void collect_reserves(uint8_t* rdram, uint32_t c, Reserves& r) {
    const auto keep = [&](uint32_t item) {
        if (item == 0) return;
        const uint32_t m = mem_u32(rdram, item + mem::item_base::modifier);
        if (m == 0 || mem_u8(rdram, m + mem::item_modifier::code) != stamina) return;
        r.amount[r.n] = mem_s8(rdram, m + mem::item_modifier::amount);
        r.at[r.n++] = m;
    };
    const uint32_t pair = mem_u32(rdram, c + mem::character::armour);
    keep(mem_u32(rdram, c + mem::character::weapon));
    if (pair != 0) {
        keep(mem_u32(rdram, pair + mem::armour_pair::armour));
        keep(mem_u32(rdram, pair + mem::armour_pair::shield));
    }
    const uint32_t worn = mem_u32(rdram, c + mem::character::worn);
    if (worn == 0) return;
    const uint32_t array = mem_u32(rdram, worn + mem::item_list_record::array), count = mem_u8(rdram, worn + mem::item_list_record::count);
    for (uint32_t j = 0; j < count; j++) keep(mem_u32(rdram, array + 4 * j));
}

// What is left of `cost` after the reserves and then current Stamina; both are used when
// `apply`.
int16_t draw_cost(uint8_t* rdram, recomp_context* ctx, uint32_t c, const Reserves& r, int16_t cost, bool apply) {
    for (uint32_t i = 0; i < r.n && cost != 0; i++) {
        // The payment reads each reserve again: two items may share a modifier block.
        const uint32_t m = r.at[i];
        const int8_t reserve = apply ? mem_s8(rdram, m + mem::item_modifier::amount) : r.amount[i];
        if (reserve == 0) continue;
        const int16_t rest = s16(static_cast<uint32_t>(cost) - static_cast<uint32_t>(reserve));
        if (rest < 0) {
            if (apply) mem_u8(rdram, m + mem::item_modifier::amount) = static_cast<uint8_t>(reserve - cost);
            cost = 0;
        } else {
            if (apply) mem_u8(rdram, m + mem::item_modifier::amount) = 0;
            cost = rest;
        }
    }
    if (cost < 1) return 0;
    const uint32_t stats = stats_of(rdram, c);
    const int32_t s = current_value(rdram, stats, stamina);  // what GetStat answers
    const int16_t rest = s16(static_cast<uint32_t>(cost) - static_cast<uint32_t>(s));
    if (rest < 0) {
        if (apply) add_delta(rdram, ctx, stats, stamina, negated(cost));
        return 0;
    }
    if (apply) add_delta(rdram, ctx, stats, stamina, negated(s));
    return rest;
}

uint32_t effective_rank(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t spell) {
    const uint32_t kind = mem_u8(rdram, c + mem::character::spell_source);
    if (spell == 0 || kind == source_none || kind > source_worn) return 0;
    if (source_spell(rdram, c) == 0) return 0;
    const uint32_t rank = mem_u8(rdram, spell + mem::spell_record::rank);
    if (kind != source_own) return rank;
    const int32_t wizard = static_cast<int8_t>(abi::call(GetSkillLevel, rdram, ctx, skills_of(rdram, c), skill_wizard));
    return static_cast<int32_t>(rank) < wizard ? rank : static_cast<uint32_t>(wizard) & 0xFFu;
}

// A skill entry of the combat menu: the skill trained (level above 0) and Stamina for
// max(1, base - level).
uint32_t skill_usable(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t skill, int32_t base, bool herb) {
    const int32_t lv = static_cast<int8_t>(abi::call(GetSkillLevel, rdram, ctx, skills_of(rdram, c), skill));
    if (lv == 0) return 0;
    if (herb) {
        const uint32_t inventory = mem_u32(rdram, mem_u32(rdram, mem::party_record) + mem::party::inventory);
        if (abi::call(HasId, rdram, ctx, inventory, mem_u16(rdram, mem::herb_id)) == 0) return 0;
    }
    const int32_t cost = base - lv < 1 ? 1 : base - lv;
    return stat(rdram, ctx, stats_of(rdram, c), stamina) >= cost ? 1u : 0u;
}

}  // namespace

GAME_FUNC(GetSourceRecord) { abi::ret(ctx, source_spell(rdram, abi::a0(ctx))); }

GAME_FUNC(GetSourceRecordChecked) {
    const uint32_t c = abi::a0(ctx);
    abi::ret(ctx, mem_u8(rdram, c + mem::character::spell_source) <= source_worn ? abi::call(GetSourceRecord, rdram, ctx, c) : 0u);
}

GAME_FUNC(GetSourceCharges) {
    const uint32_t c = abi::a0(ctx), kind = mem_u8(rdram, c + mem::character::spell_source);
    if (kind == source_own) return abi::ret(ctx, source_spell(rdram, c) != 0 ? 1u : 0u);
    if (kind < source_armour || kind > source_worn) return abi::ret(ctx, 0);
    const uint32_t charge = source_charge(rdram, c, kind);
    abi::ret(ctx, charge == 0 ? 0u : mem_u8(rdram, charge + mem::item_spell_charge::charges));
}

// Wands and scrolls among the worn items spend their charges; what armour, shield and weapon
// hold is not counted down here.
GAME_FUNC(UseSourceCharge) {
    const uint32_t c = abi::a0(ctx);
    if (mem_u8(rdram, c + mem::character::spell_source) != source_worn) return;
    const uint32_t item = source_item(rdram, c, source_worn);
    if (item == 0) return;
    const uint32_t kind = mem_u16(rdram, item + mem::item_base::id) >> 8;
    if (kind != kind_wand && kind != kind_scroll) return;
    if (const uint32_t charge = mem_u32(rdram, item + mem::item_base::charge); charge != 0) add_byte(rdram, charge + mem::item_spell_charge::charges, 0xFFu);
}

GAME_FUNC(GetEffectiveRank) { abi::ret(ctx, effective_rank(rdram, ctx, abi::a0(ctx), abi::a1(ctx))); }

GAME_FUNC(GetSpellStaminaCost) { abi::ret(ctx, spell_cost(rdram, abi::a1(ctx), abi::a2(ctx))); }

GAME_FUNC(DrawFromItemReserve) {
    const int16_t rest = draw_reserve(rdram, abi::a1(ctx), s16(abi::a2(ctx)), (abi::a3(ctx) & 0xFFu) != 0);
    abi::ret(ctx, static_cast<uint32_t>(static_cast<int32_t>(rest)));
}

GAME_FUNC(DrawSpellCost) {
    const uint32_t c = abi::a0(ctx);
    Reserves r;
    collect_reserves(rdram, c, r);
    const int16_t rest = draw_cost(rdram, ctx, c, r, s16(abi::a1(ctx)), (abi::a2(ctx) & 0xFFu) != 0);
    abi::ret(ctx, static_cast<uint32_t>(static_cast<int32_t>(rest)));
}

// All or nothing: the whole cost is tried first, and only a cost that can be met is taken.
GAME_FUNC(PaySpellCost) {
    const uint32_t c = abi::a0(ctx);
    const int16_t cost = s16(abi::a1(ctx));
    Reserves r;
    collect_reserves(rdram, c, r);
    if (draw_cost(rdram, ctx, c, r, cost, false) != 0) return abi::ret(ctx, 0);
    draw_cost(rdram, ctx, c, r, cost, true);
    abi::ret(ctx, 1);
}

// Item reserves are not counted.
GAME_FUNC(CanCastFromStamina) {
    const uint32_t c = abi::a0(ctx), spell = abi::a1(ctx);
    if (spell == 0) return abi::ret(ctx, 0);
    const uint32_t cost = spell_cost(rdram, spell, effective_rank(rdram, ctx, c, spell));
    abi::ret(ctx, stat(rdram, ctx, stats_of(rdram, c), stamina) >= static_cast<int32_t>(cost) ? 1u : 0u);
}

GAME_FUNC(CheckCastTarget) {
    const uint32_t target = abi::a0(ctx), spell = abi::a1(ctx);
    const uint32_t x = mem_u32(rdram, target + mem::character::experience);
    const uint32_t flags = mem_u8(rdram, x + mem::experience_record::flags);
    switch (mem_u8(rdram, spell + mem::spell_record::condition)) {
    case 1: return abi::ret(ctx, (flags & 0x01u) != 0 ? 0u : 7u);
    case 2: return abi::ret(ctx, (flags & 0x02u) != 0 ? 0u : 8u);
    case 3: return abi::ret(ctx, abi::call(GetHandsNeeded, rdram, ctx, x) == 2 ? 0u : 9u);
    case 4: return abi::ret(ctx, abi::call(GetHandsNeeded, rdram, ctx, x) == 1 ? 0u : 10u);
    default: return abi::ret(ctx, 0);
    }
}

GAME_FUNC(CheckCastTimeOfDay) {
    const uint32_t condition = mem_u8(rdram, abi::a1(ctx) + mem::spell_record::condition);
    const bool at_night = mem_u8(rdram, the_clock(rdram) + mem::world_clock::phase) == night;
    if (condition == 5 && at_night) return abi::ret(ctx, 3);
    if (condition == 6 && !at_night) return abi::ret(ctx, 4);
    abi::ret(ctx, 0);
}

GAME_FUNC(CanUseHealing) { abi::ret(ctx, skill_usable(rdram, ctx, abi::a0(ctx), skill_healer, 11, false)); }
GAME_FUNC(CanUseHerbs) { abi::ret(ctx, skill_usable(rdram, ctx, abi::a0(ctx), skill_healer, 5, true)); }
GAME_FUNC(CanUseTroubadour) { abi::ret(ctx, skill_usable(rdram, ctx, abi::a0(ctx), skill_troubadour, 3, false)); }

}  // namespace game
