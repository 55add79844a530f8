// The party's skill checks. Each check works out a chance from the acting member's (or the
// party's) statistics and skill levels, rolls a d100 against it and answers the success level
// of the margin, 0 on failure. Some checks cost the acting member Stamina, paid only after a
// roll that succeeded and only when the member has it: a success the member cannot pay for
// is a failure.
#include <algorithm>

#include "characters/local.h"
#include "libs/printf/printf.h"
#include "util/util.h"
#include "memory/memory.h"
#include "memory/records/text.h"

namespace game {

using namespace characters;

namespace {

// A check's chance as the checks keep it: the low 16 bits, unsigned.
int32_t chance_u16(int32_t chance) { return static_cast<uint16_t>(chance); }

// The dice rule with an optional Stamina cost (cost < 0: none).
uint32_t member_roll(uint8_t* rdram, recomp_context* ctx, uint32_t member, int32_t chance, int32_t cost) {
    const uint32_t level = roll_against(rdram, ctx, chance_u16(chance));
    // A failed roll leaves before Stamina is looked at, so it costs nothing. A negative cost
    // leaves here as well, with the rolled level intact.
    if (level == 0 || cost < 0) return level;
    // Having exactly the cost is enough: 5 Stamina pays a cost of 5, while 4 turns the success
    // into a 0.
    if (stat_of(rdram, ctx, member, stamina) < cost) return 0;
    abi::call(TakeDamageRest, rdram, ctx, member, static_cast<uint32_t>(cost));
    return level & 0xFFu;
}

// The member-in-a-slot checks: an empty slot fails at once.
template <typename Chance, typename Cost>
void slot_check(uint8_t* rdram, recomp_context* ctx, Chance chance, Cost cost) {
    const uint32_t m = member_in(rdram, abi::a0(ctx), abi::a1(ctx) & 0xFFu);
    if (m == 0) {
        abi::ret(ctx, 0);
        return;
    }
    // Chance and price are both worked out before the roll, so a chance that counts Stamina sees
    // the value from before any payment.
    const int32_t c = chance(m), price = cost(m);
    abi::ret(ctx, member_roll(rdram, ctx, m, c, price));
}
// Any negative price means free. A price of 0 would still go through the Stamina test and the
// damage call in member_roll.
constexpr auto kFree = [](uint32_t) { return -1; };

// Over the living members: the highest Intelligence and the sum of a skill's levels (8 bits).
struct PartySums {
    int32_t best_int = 0;
    uint32_t sum = 0;
};
// The best Intelligence and the skill levels may come from different members. Empty slots and the
// dead add nothing, so a party with nobody living gives 0 and 0.
PartySums living_sums(uint8_t* rdram, recomp_context* ctx, uint32_t party, uint32_t skill) {
    PartySums s;
    for (uint32_t n = 0; n < mem::party::member_slots; n++) {
        const uint32_t m = member_in(rdram, party, n);
        if (m == 0 || is_dead_now(rdram, m)) continue;
        const int32_t i = stat_of(rdram, ctx, m, intelligence);
        if (i > s.best_int) s.best_int = i;
        // The sum is cut to 8 bits after each addition, so it wraps at 256: 250 plus 10 leaves 4.
        s.sum = (s.sum + static_cast<uint32_t>(skill_of(rdram, ctx, m, skill))) & 0xFFu;
    }
    return s;
}

// The best score (signed 16 bits, from 0) of the occupied slots, rolled against.
template <typename Score>
uint32_t best_score_roll(uint8_t* rdram, recomp_context* ctx, uint32_t party, Score score) {
    // Starting from 0 means negative scores never count, and a party without a positive score
    // still rolls, against 0. Unlike living_sums, this loop skips only empty slots and does not
    // test for the dead.
    int32_t best = 0;
    for (uint32_t n = 0; n < mem::party::member_slots; n++) {
        const uint32_t m = member_in(rdram, party, n);
        if (m == 0) continue;
        const int32_t s = static_cast<int16_t>(score(m));
        if (s > best) best = s;
    }
    return roll_against(rdram, ctx, best);
}

// The occupied slot with the highest level of a skill: `later` keeps the later slot on ties.
// 255 when no level is above 0.
uint32_t highest_level_slot(uint8_t* rdram, recomp_context* ctx, uint32_t party, uint32_t skill, bool later) {
    int32_t best = 0;
    uint32_t slot = no_slot;
    for (uint32_t n = 0; n < mem::party::member_slots; n++) {
        const uint32_t m = member_in(rdram, party, n);
        if (m == 0) continue;
        const int32_t l = skill_of(rdram, ctx, m, skill);
        // The test for best above 0 keeps a level of 0 from tying with the starting value. With
        // levels 3, 5, 5 in slots 0 to 2, the answer is slot 1, or slot 2 when `later` is set.
        if (l > best || (later && l == best && best > 0)) {
            best = l;
            slot = n;
        }
    }
    return slot;
}

uint32_t best_able(uint8_t* rdram, recomp_context* ctx, uint32_t party, uint32_t skill, uint32_t base) {
    return abi::call(PartyBestAbleInSkill, rdram, ctx, party, skill, base);
}
uint32_t best_in(uint8_t* rdram, recomp_context* ctx, uint32_t party, uint32_t skill) {
    return abi::call(PartyBestInSkill, rdram, ctx, party, skill);
}

// The Ranger chance of a member: 10 per level and 3 per point of Intelligence.
int32_t ranger_chance(uint8_t* rdram, recomp_context* ctx, uint32_t m) {
    // Level 4 with Intelligence 15 gives 40 + 45 = 85.
    return 10 * skill_of(rdram, ctx, m, skill::ranger) + 3 * stat_of(rdram, ctx, m, intelligence);
}
int32_t mechanic_chance(uint8_t* rdram, recomp_context* ctx, uint32_t m) {
    // This comes to 10 per level and 2 per point of each statistic: Intelligence 15, Dexterity 12
    // and level 3 give 2 * (15 + 12 + 15) = 84.
    return 2 * (stat_of(rdram, ctx, m, intelligence) + stat_of(rdram, ctx, m, dexterity) +
                5 * skill_of(rdram, ctx, m, skill::mechanic));
}

}  // namespace

// Unlike highest_level_slot, a level of 0 qualifies, because the comparison accepts equality with
// the starting 0. An occupied slot is therefore found even when nobody has the skill, and callers
// can't take a slot as proof of it. On ties the later slot wins.
GAME_FUNC(PartyBestInSkill) {
    const uint32_t party = abi::a0(ctx), skill = abi::a1(ctx) & 0xFFu;
    int32_t best = 0;
    uint32_t slot = no_slot;
    for (uint32_t n = 0; n < mem::party::member_slots; n++) {
        const uint32_t m = member_in(rdram, party, n);
        if (m == 0) continue;
        const int32_t l = skill_of(rdram, ctx, m, skill);
        if (l >= best) {
            best = l;
            slot = n;
        }
    }
    abi::ret(ctx, slot);
}

// Picks the highest level among those whose Stamina covers the cost of using it, so a less skilled
// but rested member can be chosen over a tired expert. The level must be above 0 and the earlier
// slot wins ties. Nothing is paid here; that is left to the caller.
GAME_FUNC(PartyBestAbleInSkill) {
    const uint32_t party = abi::a0(ctx), skill = abi::a1(ctx) & 0xFFu;
    const int32_t base = static_cast<int32_t>(abi::a2(ctx));
    int32_t best = 0;
    uint32_t slot = no_slot;
    for (uint32_t n = 0; n < mem::party::member_slots; n++) {
        const uint32_t m = member_in(rdram, party, n);
        if (m == 0) continue;
        const int32_t l = skill_of(rdram, ctx, m, skill);
        const int32_t cost = cost_above_one(base, l) & 0xFF;
        if (l > best && stat_of(rdram, ctx, m, stamina) >= cost) {
            best = l;
            slot = n;
        }
    }
    abi::ret(ctx, slot);
}

GAME_FUNC(PartyDiplomatCheck) {
    const PartySums s = living_sums(rdram, ctx, abi::a0(ctx), skill::diplomat);
    // The flat 50 gives even an unskilled party a fair chance. Best Intelligence 14 and a level
    // sum of 4 make 42 + 40 + 50 = 132.
    abi::ret(ctx, roll_against(rdram, ctx, chance_u16(3 * s.best_int + 10 * static_cast<int32_t>(s.sum) + 50)));
}

GAME_FUNC(PartyLoremasterCheck) {
    const PartySums s = living_sums(rdram, ctx, abi::a0(ctx), skill::loremaster);
    // No flat bonus here: best Intelligence 14 and a level sum of 5 make 42 + 30 = 72.
    abi::ret(ctx, roll_against(rdram, ctx, chance_u16(3 * s.best_int + 6 * static_cast<int32_t>(s.sum))));
}

GAME_FUNC(LoremasterCheck) {
    // Since PartyBestInSkill accepts level 0, a party without the skill still rolls, on twice the
    // Intelligence of the member found. Level 4 with Intelligence 15 gives 2 * (12 + 15) = 54.
    const uint32_t party = abi::a0(ctx), slot = best_in(rdram, ctx, party, skill::loremaster);
    if (slot == no_slot) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t m = member_in(rdram, party, slot);
    const int32_t chance = 2 * (3 * skill_of(rdram, ctx, m, skill::loremaster) + stat_of(rdram, ctx, m, intelligence));
    abi::ret(ctx, roll_against(rdram, ctx, chance_u16(chance)));
}

// The price falls with skill but never below 1: level 2 pays 3 Stamina, level 4 and above pay 1.
GAME_FUNC(MechanicCheck) {
    slot_check(rdram, ctx, [&](uint32_t m) { return mechanic_chance(rdram, ctx, m); },
               [&](uint32_t m) { return std::max(1, 5 - skill_of(rdram, ctx, m, skill::mechanic)); });
}

// Same chance as MechanicCheck at a higher price, and without the floor of 1: level 6 pays 9,
// level 15 pays 0, and a level above that gives a negative price, which member_roll treats as
// free.
GAME_FUNC(MechanicCheckHard) {
    slot_check(rdram, ctx, [&](uint32_t m) { return mechanic_chance(rdram, ctx, m); },
               [&](uint32_t m) { return 15 - skill_of(rdram, ctx, m, skill::mechanic); });
}

GAME_FUNC(MechanicCheckMedium) {
    slot_check(rdram, ctx,
               [&](uint32_t m) {
                   // Dexterity plays no part: level 3 with Intelligence 12 gives 30 + 48 = 78.
                   return 10 * skill_of(rdram, ctx, m, skill::mechanic) + 4 * stat_of(rdram, ctx, m, intelligence);
               },
               [&](uint32_t m) { return std::max(1, 10 - skill_of(rdram, ctx, m, skill::mechanic)); });
}

GAME_FUNC(MechanicStrengthCheck) {
    slot_check(rdram, ctx,
               [&](uint32_t m) {
                   // Level 3, Strength 14 and Dexterity 12 give 18 + 28 + 24 + 10 = 80, at a price
                   // of 25 - 6 = 19 Stamina. The price reaches its floor of 1 at level 12.
                   return 6 * skill_of(rdram, ctx, m, skill::mechanic) + 2 * stat_of(rdram, ctx, m, strength) +
                          2 * stat_of(rdram, ctx, m, dexterity) + 10;
               },
               [&](uint32_t m) { return std::max(1, 25 - 2 * skill_of(rdram, ctx, m, skill::mechanic)); });
}

// Current Stamina raises the chance point for point but is not spent, so a tired member does
// worse.
GAME_FUNC(MemberRangerCheck) {
    slot_check(rdram, ctx,
               [&](uint32_t m) { return ranger_chance(rdram, ctx, m) + stat_of(rdram, ctx, m, stamina); }, kFree);
}

GAME_FUNC(MemberWarriorCheck) {
    slot_check(rdram, ctx,
               [&](uint32_t m) {
                   // Level 3, Intelligence 12 and Stamina 20 give 21 + 12 + 20 = 53.
                   return 7 * skill_of(rdram, ctx, m, skill::warrior) + stat_of(rdram, ctx, m, intelligence) +
                          stat_of(rdram, ctx, m, stamina);
               },
               kFree);
}

// Nobody able answers 2, the game's own value for it.
GAME_FUNC(RangerCheckPaid) {
    // The base of 5 matches the cost formula below. Change both together, or the search will judge
    // members by a price other than the one they are charged.
    const uint32_t party = abi::a0(ctx), slot = best_able(rdram, ctx, party, skill::ranger, 5);
    if (slot == no_slot) {
        abi::ret(ctx, 2);
        return;
    }
    const uint32_t m = member_in(rdram, party, slot);
    const int32_t cost = std::max(1, 5 - skill_of(rdram, ctx, m, skill::ranger));
    abi::ret(ctx, member_roll(rdram, ctx, m, ranger_chance(rdram, ctx, m), cost));
}

// Takes the most skilled Ranger whatever its Stamina, the earlier slot on ties, and charges
// nothing.
GAME_FUNC(RangerCheck) {
    const uint32_t party = abi::a0(ctx), slot = highest_level_slot(rdram, ctx, party, skill::ranger, false);
    if (slot == no_slot) {
        abi::ret(ctx, 0);
        return;
    }
    abi::ret(ctx, roll_against(rdram, ctx, chance_u16(ranger_chance(rdram, ctx, member_in(rdram, party, slot)))));
}

// The member must be able to afford the cost, but is not charged it: the roll goes straight to the
// dice without member_roll.
GAME_FUNC(RangerCheckAble) {
    const uint32_t party = abi::a0(ctx), slot = best_able(rdram, ctx, party, skill::ranger, 5);
    if (slot == no_slot) {
        abi::ret(ctx, 0);
        return;
    }
    abi::ret(ctx, roll_against(rdram, ctx, chance_u16(ranger_chance(rdram, ctx, member_in(rdram, party, slot)))));
}

GAME_FUNC(PartyMechanicCheck) {
    abi::ret(ctx, best_score_roll(rdram, ctx, abi::a0(ctx), [&](uint32_t m) {
                 // Intelligence 15 with level 4 scores 30 + 20 = 50. The best combined score
                 // counts, so a clever member can outdo one with a higher level.
                 return 2 * stat_of(rdram, ctx, m, intelligence) + 5 * skill_of(rdram, ctx, m, skill::mechanic);
             }));
}

GAME_FUNC(PartyThiefCheck) {
    abi::ret(ctx, best_score_roll(rdram, ctx, abi::a0(ctx), [&](uint32_t m) {
                 // Intelligence 15 with level 4 scores 45 + 40 = 85.
                 return 3 * stat_of(rdram, ctx, m, intelligence) + 10 * skill_of(rdram, ctx, m, skill::thief);
             }));
}

GAME_FUNC(TroubadourCheck) {
    const uint32_t party = abi::a0(ctx), slot = highest_level_slot(rdram, ctx, party, skill::troubadour, true);
    if (slot == no_slot) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t m = member_in(rdram, party, slot);
    // The level decides who performs, but Dexterity makes up most of the chance: Dexterity 15 with
    // level 4 gives 49.
    const int32_t chance = 3 * stat_of(rdram, ctx, m, dexterity) + skill_of(rdram, ctx, m, skill::troubadour);
    abi::ret(ctx, roll_against(rdram, ctx, chance_u16(chance)));
}

// With a required level of 0 any able Mechanic passes, after the check has rolled (and
// perhaps been paid for).
GAME_FUNC(MechanicCheckAtLeast) {
    const uint32_t party = abi::a0(ctx), required = abi::a1(ctx) & 0xFFu;
    // The base of 10 is the one MechanicCheckMedium prices with, so the slot handed to it belongs
    // to a member judged by the same cost.
    const uint32_t slot = best_able(rdram, ctx, party, skill::mechanic, 10);
    if (slot == no_slot) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t r = abi::call(MechanicCheckMedium, rdram, ctx, party, slot);
    // A 0 from the check may be a failed roll or an unpaid success; both fail here unless nothing
    // is required. With 2 required, a success level of 1 answers 0 and a level of 3 answers 1.
    abi::ret(ctx, required == 0 || (r != 0 && r >= required) ? 1 : 0);
}

GAME_FUNC(RangerCheckFraction) {
    const uint32_t r = abi::call(RangerCheckAble, rdram, ctx, abi::a0(ctx));
    // A failed or impossible check gives 0.0; otherwise the success level is scaled down by a
    // divisor kept in game memory.
    abi::ret_float(ctx, static_cast<float>(static_cast<int32_t>(r)) / ld(rdram, mem::ranger_fraction));
}

GAME_FUNC(ThiefCheckAtLeast) {
    // The required level is compared in full, not cut to 8 bits as in MechanicCheckAtLeast. With 0
    // required the answer is 1, though the dice are still rolled.
    const uint32_t party = abi::a0(ctx), required = abi::a1(ctx);
    abi::ret(ctx, abi::call(PartyThiefCheck, rdram, ctx, party) >= required ? 1 : 0);
}

// No dice: the best living Merchant trades at a better factor when it can pay the Stamina.
GAME_FUNC(MerchantPriceFactor) {
    const uint32_t party = abi::a0(ctx);
    const int32_t base = static_cast<int32_t>(abi::a2(ctx) & 0xFFu);
    int32_t best = 0;
    uint32_t trader = 0;
    for (uint32_t n = 0; n < mem::party::member_slots; n++) {
        const uint32_t m = member_in(rdram, party, n);
        if (m == 0 || is_dead_now(rdram, m)) continue;
        const int32_t l = skill_of(rdram, ctx, m, skill::merchant);
        // Level 0 does not make a trader; among equal levels the later slot wins.
        if (l != 0 && l >= best) {
            best = l;
            trader = m;
        }
    }
    // Worked out first because it is the answer both without a trader and with one too tired to
    // pay.
    const float plain = static_cast<float>(base) * ld(rdram, mem::price_factor_plain);
    if (trader == 0) {
        abi::ret_float(ctx, plain);
        return;
    }
    const int32_t cost = static_cast<int16_t>(15 - best);
    // Only the chosen trader is tested: if it can't pay, a less skilled Merchant with Stamina to
    // spare is not tried.
    if (stat_of(rdram, ctx, trader, stamina) < cost) {
        abi::ret_float(ctx, plain);
        return;
    }
    // Asking for the factor is what spends the Stamina, whether or not a trade follows, so a
    // caller should keep the answer instead of asking again. Level 6 pays 15 - 6 = 9.
    abi::call(TakeDamageRest, rdram, ctx, trader, static_cast<uint32_t>(cost));
    // Each level takes one off the base before scaling: base 20 with level 5 scales 15.
    abi::ret_float(ctx, static_cast<float>(base - best) * ld(rdram, mem::price_factor_skilled));
}

GAME_FUNC(AppraiseItemText) {
    const uint32_t party = abi::a0(ctx), item = abi::a1(ctx);
    const int32_t divisor = static_cast<int32_t>(abi::a2(ctx));
    int32_t b = 0;
    for (uint32_t n = 0; n < mem::party::member_slots; n++) {
        const uint32_t m = member_in(rdram, party, n);
        if (m == 0) continue;
        // Level 4 with Intelligence 15 scores 24 + 15 = 39. One member's score counts, not the
        // party's sum.
        const int32_t v = static_cast<int16_t>(6 * skill_of(rdram, ctx, m, skill::merchant) +
                                               stat_of(rdram, ctx, m, intelligence));
        if (v > b) b = v;
    }
    // Quality is a quadratic in the best score, divided down and then held between 0 and the cap.
    // The separate float steps fix the order of rounding; regrouping them could shift a borderline
    // item to another text.
    float q = ld(rdram, mem::appraise_square) * static_cast<float>(b * b);
    q = q + ld(rdram, mem::appraise_linear) * static_cast<float>(b);
    q = q + ld(rdram, mem::appraise_constant);
    q = q / ld(rdram, mem::appraise_divisor);
    const float cap = ld(rdram, mem::appraise_cap);
    if (q < 0.0f) q = 0.0f;
    if (q > cap) q = cap;
    const uint32_t price = abi::call(GetItemPrice, rdram, ctx, item);
    float v = static_cast<float>(static_cast<int32_t>(price)) * q;
    v = v * ld(rdram, mem::appraise_scale);
    v = v / static_cast<float>(divisor);
    // Truncation goes towards zero, so a value that isn't positive is negated, truncated and
    // negated back to round the same way as a positive one.
    const int32_t n = v > 0.0f ? recomp::trunc_w_d(static_cast<double>(v) + recomp::load_f64(rdram, mem::appraise_round_up))
                               : -recomp::trunc_w_d(recomp::load_f64(rdram, mem::appraise_round_down) - static_cast<double>(v));
    uint32_t k = static_cast<uint32_t>(n) & 0xFFu;
    // Capping after the cut to 8 bits keeps the index within the table; a small negative number
    // becomes a large one and picks the last text.
    if (k > appraise_last_text) k = appraise_last_text;
    abi::ret(ctx, mem_u32(rdram, mem_u32(rdram, mem::appraise_texts) + 4 * k));
}

// Lock picking: no dice. The best Thief opens a lock below its level (at most 10), paying
// Stamina straight off its statistics; the outcome is written into the caller's buffer.
GAME_FUNC(ThiefLockCheck) {
    const uint32_t party = abi::a0(ctx), d = abi::a1(ctx) & 0xFFu, buffer = abi::a2(ctx);
    const uint32_t slot = best_in(rdram, ctx, party, skill::thief);
    // This is reached only when no occupied slot qualifies at all. A party whose members have
    // Thief level 0 still gets a slot and is refused further down, since no lock is below 0.
    if (slot == no_slot) {
        abi::call(CopyString, rdram, ctx, buffer, game_text(rdram, mem::main_texts::no_thief));
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t m = member_in(rdram, party, slot), name = name_of(rdram, m);
    const auto refuse = [&](uint32_t phrase) {
        call_game(rdram, ctx, sprintf, {buffer, game_text(rdram, mem::main_texts::lock_refused), game_text(rdram, phrase), name});
        abi::ret(ctx, 0);
    };
    // Level is capped at 10, so such a lock would be refused below anyway; testing it here fixes
    // the phrase. Lock 10 against level 10 has a gap of 0 and would otherwise read as near.
    if (d >= 10) return refuse(mem::main_texts::lock_far);
    const uint32_t g = static_cast<uint32_t>(std::min(skill_of(rdram, ctx, m, skill::thief), 10));
    // Level 6 opens lock 5 but not lock 6. Against level 3, lock 5 (gap 2) is near, lock 8 (gap 5)
    // middling and lock 9 (gap 6) far.
    if (d >= g) {
        const uint32_t gap = d - g;
        return refuse(gap < 3 ? mem::main_texts::lock_near : gap < 6 ? mem::main_texts::lock_middling : mem::main_texts::lock_far);
    }
    // The capped level sets the price, so levels above 10 pay the same as level 10.
    const int32_t cost = cost_above_one(10, static_cast<int32_t>(g));
    if (stat_of(rdram, ctx, m, stamina) < cost) {
        call_game(rdram, ctx, sprintf, {buffer, game_text(rdram, mem::main_texts::lock_tired), name});
        abi::ret(ctx, 0);
        return;
    }
    // Payment comes after every refusal, so an attempt that doesn't open the lock costs nothing.
    add_delta(rdram, ctx, stats_of(rdram, m), stamina, negated(cost));
    call_game(rdram, ctx, sprintf, {buffer, game_text(rdram, mem::main_texts::lock_opened), name});
    abi::ret(ctx, 1);
}

GAME_FUNC(RangerRollFactor) {
    const uint32_t party = abi::a0(ctx), slot = best_in(rdram, ctx, party, skill::ranger);
    const uint32_t m = slot == no_slot ? 0 : member_in(rdram, party, slot);
    if (m == 0) {
        abi::ret_float(ctx, 0.0f);
        return;
    }
    // The roll is a multiplier here, not something to stay under: a higher roll gives a larger
    // factor. No die is rolled when there is no member to use.
    const float roll = static_cast<float>(roll_d100(rdram, ctx));
    // Level 4 with Intelligence 15 gives 28 + 15 = 43. A member with level 0 still counts, on
    // Intelligence alone.
    const int32_t skill = 7 * skill_of(rdram, ctx, m, skill::ranger) + stat_of(rdram, ctx, m, intelligence);
    const float g = (roll / ld(rdram, mem::ranger_divisor)) * static_cast<float>(skill);
    const float cap = ld(rdram, mem::ranger_cap);
    abi::ret_float(ctx, g > cap ? cap : g < 0.0f ? 0.0f : g);
}

}  // namespace game
