// What conversations and map events ask of the party: a degree in one of the twelve skills,
// and the highest, lowest or one member's value of a statistic. The dialogue's own checks
// have no success test: the degree is the success level of the amount by which the roll
// exceeds the chance, so it is at least 1 and grows with the roll.
#include <algorithm>

#include "characters/local.h"

namespace game {

using namespace characters;

namespace {

// The best member in the skill (PartyBestInSkill) rolls with the chance of its level and
// statistics; without one the degree is 0 unless `anyone` lets the party roll with level 0.
template <typename Chance>
void dialogue_roll(uint8_t* rdram, recomp_context* ctx, uint32_t party, uint32_t skill, bool anyone, Chance chance) {
    const uint32_t slot = abi::call(PartyBestInSkill, rdram, ctx, party, skill);
    if (slot == no_slot && !anyone) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t m = slot == no_slot ? 0 : member_in(rdram, party, slot);
    const int32_t level = m == 0 ? 0 : skill_of(rdram, ctx, m, skill) & 0xFF;
    const int32_t c = static_cast<uint16_t>(chance(m, level));
    const int32_t roll = roll_d100(rdram, ctx);
    abi::ret(ctx, success_level(rdram, ctx, roll - c) & 0xFFu);
}

// A party's value of a statistic: the leader's (slot 0), replaced by a member's that `better`
// prefers. Without a leader the first member stands in; with nobody the value is 0.
template <typename Better>
uint32_t party_stat(uint8_t* rdram, recomp_context* ctx, uint32_t party, uint32_t i, Better better) {
    bool any = false;
    int32_t value = 0;
    for (uint32_t n = 0; n < mem::party::member_slots; n++) {
        const uint32_t m = member_in(rdram, party, n);
        if (m == 0) continue;
        const int32_t v = stat_of(rdram, ctx, m, i);
        if (!any || better(v, value)) value = v;
        any = true;
    }
    return static_cast<uint32_t>(value) & 0xFFu;
}

}  // namespace

GAME_FUNC(func_80078E88) {
    const uint32_t party = abi::a0(ctx), which = abi::a1(ctx) & 0xFFu;
    const auto run = [&](GameFunction f) { return abi::call(f, rdram, ctx, party); };
    uint32_t degree = 0;
    switch (which) {
        case skill::alchemist: degree = run(DialogAlchemistCheck); break;
        case skill::diplomat: degree = std::max(run(PartyDiplomatCheck) & 0xFFu, 2u); break;
        case skill::healer: degree = run(DialogHealerCheck); break;
        case skill::loremaster: degree = run(PartyLoremasterCheck); break;
        case skill::mechanic: degree = run(DialogMechanicCheck); break;
        case skill::merchant: degree = run(DialogMerchantCheck); break;
        case skill::ranger: degree = run(DialogRangerCheck); break;
        case skill::thief: degree = run(DialogThiefCheck); break;
        case skill::troubadour: degree = run(TroubadourCheck); break;
        case skill::warrior: degree = run(DialogWarriorCheck); break;
        case skill::wizard: degree = run(DialogWizardCheck); break;
        default: break;  // Stealth and anything above Wizard: 0
    }
    abi::ret(ctx, degree & 0xFFu);
}

GAME_FUNC(DialogAlchemistCheck) {
    dialogue_roll(rdram, ctx, abi::a0(ctx), skill::alchemist, false,
                  [&](uint32_t m, int32_t l) { return 3 * stat_of(rdram, ctx, m, intelligence) + 6 * l; });
}

GAME_FUNC(DialogHealerCheck) {
    dialogue_roll(rdram, ctx, abi::a0(ctx), skill::healer, false,
                  [&](uint32_t m, int32_t l) { return 3 * stat_of(rdram, ctx, m, intelligence) + 10 * l; });
}

GAME_FUNC(DialogMechanicCheck) {
    dialogue_roll(rdram, ctx, abi::a0(ctx), skill::mechanic, false, [&](uint32_t m, int32_t l) {
        return 2 * (stat_of(rdram, ctx, m, intelligence) + stat_of(rdram, ctx, m, dexterity) + 5 * l);
    });
}

// The Intelligence is the party's best, counted over every occupied slot first.
GAME_FUNC(DialogMerchantCheck) {
    const uint32_t party = abi::a0(ctx);
    int32_t best = 0;
    for (uint32_t n = 0; n < mem::party::member_slots; n++) {
        const uint32_t m = member_in(rdram, party, n);
        if (m == 0) continue;
        const int32_t v = stat_of(rdram, ctx, m, intelligence);
        if (v > best) best = v;
    }
    dialogue_roll(rdram, ctx, party, skill::merchant, true, [&](uint32_t, int32_t l) { return 10 * l + 3 * best; });
}

GAME_FUNC(DialogRangerCheck) {
    dialogue_roll(rdram, ctx, abi::a0(ctx), skill::ranger, true, [](uint32_t, int32_t l) { return 10 * l + 80; });
}

GAME_FUNC(DialogThiefCheck) {
    dialogue_roll(rdram, ctx, abi::a0(ctx), skill::thief, false,
                  [&](uint32_t m, int32_t l) { return 10 * l + 4 * stat_of(rdram, ctx, m, intelligence); });
}

GAME_FUNC(DialogWarriorCheck) {
    dialogue_roll(rdram, ctx, abi::a0(ctx), skill::warrior, false, [&](uint32_t m, int32_t l) {
        return 7 * l + stat_of(rdram, ctx, m, intelligence) + stat_of(rdram, ctx, m, stamina);
    });
}

GAME_FUNC(DialogWizardCheck) {
    dialogue_roll(rdram, ctx, abi::a0(ctx), skill::wizard, false,
                  [&](uint32_t m, int32_t l) { return 10 * l + 2 * stat_of(rdram, ctx, m, intelligence); });
}

GAME_FUNC(PartyHighestStat) {
    abi::ret(ctx, party_stat(rdram, ctx, abi::a0(ctx), abi::a1(ctx) & 0xFFu,
                             [](int32_t v, int32_t best) { return v > best; }));
}

GAME_FUNC(PartyLowestStat) {
    abi::ret(ctx, party_stat(rdram, ctx, abi::a0(ctx), abi::a1(ctx) & 0xFFu,
                             [](int32_t v, int32_t least) { return v < least; }));
}

GAME_FUNC(MemberStatById) {
    const uint32_t party = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, i = abi::a2(ctx) & 0xFFu;
    for (uint32_t n = 0; n < mem::party::member_slots; n++) {
        const uint32_t m = member_in(rdram, party, n);
        if (m == 0 || mem_u16(rdram, m + mem::character::id) != id) continue;
        abi::ret(ctx, static_cast<uint32_t>(stat_of(rdram, ctx, m, i)) & 0xFFu);
        return;
    }
    abi::ret(ctx, 0);
}

}  // namespace game
