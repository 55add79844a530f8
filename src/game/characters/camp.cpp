// Resting and camping. A camp may be interrupted by a fight (less likely with a good Ranger);
// otherwise the party rests eight hours: the living recover and their status effects run
// for the time, and items that store Stamina are refilled, in the packs of the living and in
// the party inventory. Beside it: the party's three cyclic timers that run with the clock
// in maps of their kind, and the size of a fight group on the map.
#include "characters/local.h"
#include "characters/hooks.h"
#include "memory/memory.h"
#include "memory/records/world.h"

namespace game {

using namespace characters;

namespace {

// Each timer's map kind, its word in the party and its period in ticks.
struct CycleTimer {
    int16_t kind;
    uint32_t at, period;
};
constexpr CycleTimer kCycleTimers[3] = {{2, mem::party::timer_b, 108000}, {3, mem::party::timer_c, 18000}, {25, mem::party::timer_a, 36000}};

// A database row's Stamina store: its amount when the code byte marks one.
uint32_t store_amount(uint8_t* rdram, uint32_t row, uint32_t code_at) {
    return mem_u8(rdram, row + code_at) == stamina_store ? mem_u8(rdram, row + code_at + 1) : 0;
}

}  // namespace

GAME_FUNC(RestParty) {
    hooks::characters::morva_fair_rest(rdram, ctx);
    const uint32_t party = abi::a0(ctx), which = abi::a1(ctx);
    const uint32_t steps = mem_u16(rdram, the_clock(rdram) + mem::world_clock::step);
    const uint32_t time = steps >= 2 ? t_eight_hours / steps : t_eight_hours;
    const uint32_t factor = mem_u32(rdram, mem::rest_factors + 4 * which);
    for (uint32_t n = 0; n < mem::party::member_slots; n++) {
        const uint32_t m = member_in(rdram, party, n);
        if (m == 0 || abi::call(IsDead, rdram, ctx, m) != 0) continue;
        abi::call_at(rdram, ctx, fn::RestCharacter, {m, factor, time});
    }
    const uint32_t inventory = mem_u32(rdram, party + mem::party::inventory);
    const uint32_t capacity = vcall(rdram, ctx, inventory, slot::capacity);
    for (uint32_t i = 0; i < capacity; i++)
        abi::call(RechargeItem, rdram, ctx, vcall(rdram, ctx, inventory, slot::entry, {i}), factor);
    mem_u8(rdram, mem::fight_pending) = 0;
}

GAME_FUNC(TryCamp) {
    const uint32_t party = abi::a0(ctx);
    if (abi::call(AmbushRoll, rdram, ctx, party) == 1) {
        abi::call(StartAmbushFight, rdram, ctx, party);
        abi::ret(ctx, 1);
        return;
    }
    abi::call(RestParty, rdram, ctx, party, 1);
    abi::ret(ctx, 0);
}

// Only while the camp flag is set; a roll equal to the chance interrupts.
GAME_FUNC(AmbushRoll) {
    const uint32_t party = abi::a0(ctx);
    if (abi::call(GetGameFlag, rdram, ctx, camp_flag) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t slot = abi::call(PartyBestInSkill, rdram, ctx, party, skill::ranger);
    const uint32_t m = slot == no_slot ? 0 : member_in(rdram, party, slot);
    int32_t level = m == 0 ? 0 : skill_of(rdram, ctx, m, skill::ranger);
    if (level < 0) level = 0;
    if (level > static_cast<int32_t>(ranger_limit)) level = static_cast<int32_t>(ranger_limit);
    const uint32_t region = abi::call(GetClockRegion, rdram, ctx, the_clock(rdram)) & 0xFFu;
    float c = ld(rdram, mem::ambush_base) - static_cast<float>(level);
    c = ld(rdram, mem::ambush_scale) * c;
    c = c * ld(rdram, mem::ambush_regions + 4 * region);
    const int32_t chance = static_cast<uint16_t>(to_unsigned(c));
    abi::ret(ctx, roll_d100(rdram, ctx) <= chance ? 1 : 0);
}

GAME_FUNC(StartAmbushFight) { abi::ret(ctx, abi::call_at(rdram, ctx, fn::StartRegionFight, {abi::a0(ctx)})); }

// Refills a Stamina store by the factor of its full amount, never above it.
GAME_FUNC(RechargeItem) {
    const uint32_t item = abi::a0(ctx);
    const float f = abi::arg_float_word(abi::a1(ctx));
    if (item == 0) return;
    const uint32_t modifier = mem_u32(rdram, item + mem::item_base::modifier);
    if (modifier == 0 || mem_u8(rdram, modifier + mem::item_modifier::code) != stamina_store) return;
    const int32_t most = static_cast<int32_t>(abi::call(func_80078A10, rdram, ctx, mem_u16(rdram, item + mem::item_base::id)) & 0xFFu);
    const int32_t add = static_cast<int8_t>(recomp::trunc_w_s(static_cast<float>(most) * f));
    const int32_t amount = mem_s8(rdram, modifier + mem::item_modifier::amount);
    mem_u8(rdram, modifier + mem::item_modifier::amount) = static_cast<uint8_t>(most < amount + add ? most : amount + add);
}

// The full amount of an item's Stamina store, from its database row.
GAME_FUNC(func_80078A10) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu, kind = id >> 8;
    uint32_t amount = 0;
    if (kind == kind_armour || kind == kind_shield) {
        amount = store_amount(rdram, table_row(rdram, mem::armour_table, mem::armour_header::rows, armour_row_size, lookup(rdram, ctx, id)), 0x24);
    } else if (kind == kind_weapon) {
        amount = store_amount(rdram, table_row(rdram, mem::weapon_table, mem::weapon_header::rows, armour_row_size, lookup(rdram, ctx, id)), 0x24);
    } else if (kind == 1 || (kind >= 9 && kind <= 15) || (kind >= 17 && kind <= 19)) {
        const uint32_t index = abi::call(LookupOtherIdIndex, rdram, ctx, id);
        amount = store_amount(rdram, table_row(rdram, mem::misc_item_table, mem::general_item_header::rows, other_row_size, index), 0x21);
    }
    abi::ret(ctx, amount);
}

GAME_FUNC(AdvanceCycleTimers) {
    const uint32_t party = abi::a0(ctx);
    const uint32_t delta = static_cast<uint32_t>(mem_u16(rdram, the_clock(rdram) + mem::world_clock::step)) * abi::a1(ctx);
    const int16_t kind = recomp::mem_s16(rdram, mem_u32(rdram, mem::field_state) + mem::actor::anim);
    for (const CycleTimer& t : kCycleTimers) {
        if (t.kind != kind) continue;
        uint32_t& timer = mem_u32(rdram, party + t.at);
        timer = (timer + delta) % t.period;
    }
}

// A fight group's size: the base scaled by a Ranger (else Warrior) check and a random factor,
// from 1 to 12.
GAME_FUNC(EncounterGroupSize) {
    const uint32_t party = abi::a0(ctx), base = abi::a1(ctx) & 0xFFu;
    uint32_t r = 0;
    uint32_t slot = abi::call(PartyBestInSkill, rdram, ctx, party, skill::ranger);
    if (slot != no_slot) {
        r = abi::call(MemberRangerCheck, rdram, ctx, party, slot);
    } else {
        slot = abi::call(PartyBestInSkill, rdram, ctx, party, skill::warrior);
        if (slot != no_slot)
            r = abi::call(MemberWarriorCheck, rdram, ctx, party, slot);
        else if (member_in(rdram, party, 0) != 0)
            r = abi::call(MemberRangerCheck, rdram, ctx, party, 0);
    }
    const uint32_t x = abi::call(RandomInRange, rdram, ctx, 0, 10);
    const float m = ld(rdram, (x & 1u) != 0 ? mem::group_odd : mem::group_even);
    const uint32_t k = (r & 0xFFu) < 4 ? (r & 0xFFu) : 3;
    const float t = ld(rdram, mem::group_factors + 4 * k);
    const float scaled = (m * t) * static_cast<float>(base);
    uint32_t n = (base + to_unsigned(scaled)) & 0xFFu;
    if (n == 0) n = 1;
    if (n > group_limit) n = group_limit;
    abi::ret(ctx, n);
}

}  // namespace game
