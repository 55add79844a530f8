/*
 * Recomputes in plain integers what each console check returns, so that results, Stamina and
 * generator state can be compared after a call. check() picks the acting member and the chance,
 * then rule() rolls, grades the margin and takes the cost; dialogue() reuses some of these checks
 * and rolls by itself for the other skills. A roll moves state and a paid success lowers
 * stat[Sta], so later checks depend on earlier ones and both sides must run them in the same
 * order. Fill the members, thresholds and state first, then call set_bases() before the first
 * check.
 */
#pragma once
// A host model of the party's skill checks, written from their rules: who acts, the chance
// of each check, the d100 from the game's generator (state × 1664525 + 1013904223, the roll
// 1 + the high word of state × 100), the success level from 21 thresholds, and the Stamina
// a success costs; a member is dead when its hit points (the current pool of End, Sta and
// level, at most the bases' pool) are 0. Used by the differential test and the benchmark.
#include <array>
#include <cstdint>

namespace checkmodel {

// The checks change only stat[Sta]. max_hp keeps the total from before any cost was paid, so it
// must not be recomputed between checks.
struct Member {
    bool present = false;
    std::array<int32_t, 7> stat{};    // Int, Wil, Dex, End, Str, Sta, level (current = base)
    std::array<int32_t, 12> skill{};  // levels 0..15
    int32_t max_hp = 0;               // End + Sta + level of the bases, in 8 bits
};
// Positions in Member::stat. 1 has no name because no check here reads it.
enum : uint32_t { Int = 0, Dex = 2, End = 3, Str = 4, Sta = 5, Lvl = 6 };
// Positions in Member::skill. 7 has no name, and dialogue() answers 0 for it without a roll.
enum : uint32_t { Alch = 0, Dipl = 1, Heal = 2, Lore = 3, Mech = 4, Merc = 5, Rang = 6, Thief = 8, Trou = 9, Warr = 10, Wiz = 11 };
// Lies outside the slots 0..3, so it must be tested for before it indexes m.
constexpr uint32_t kNone = 255;

struct Model {
    std::array<Member, 4> m{};
    uint32_t state = 0;
    std::array<uint16_t, 21> thresholds{};

    // The state must wrap at 32 bits while the scaling needs 64. From state 0 the next state is
    // 1013904223; times 100 its high word is 23, so the roll is 24. Results run from 1 to 100.
    int32_t d100() {
        state = state * 1664525u + 1013904223u;
        return 1 + static_cast<int32_t>((static_cast<uint64_t>(state) * 100u) >> 32);
    }
    // The highest threshold reached decides. With thresholds 0, 5, 10 and so on, margin 12 stops
    // at index 2 and gives level 3. A margin below all of them still gives 1, so 0 is left to mean
    // failure in rule(). The margin is cut to a signed 16-bit value first.
    uint32_t level_of(int32_t margin) const {
        const int32_t s = static_cast<int16_t>(margin);
        for (int i = 20; i >= 0; i--)
            if (s >= thresholds[static_cast<size_t>(i)]) return static_cast<uint32_t>(i + 1);
        return 1;
    }
    // Hit points: the current pool, at most the bases' pool (both in 8 bits).
    void set_bases() {
        for (Member& x : m) x.max_hp = (x.stat[End] + x.stat[Sta] + x.stat[Lvl]) & 0xFF;
    }
    // Both totals wrap at 256: End 127, Sta 127 and level 2 make 256, which counts as 0, so the
    // member is dead. It stays dead after paying Stamina, because max_hp is still 0.
    bool dead(uint32_t n) const {
        const Member& x = m[n];
        const int32_t hp = (x.stat[End] + x.stat[Sta] + x.stat[Lvl]) & 0xFF;
        return (hp < x.max_hp ? hp : x.max_hp) == 0;
    }
    bool living(uint32_t n) const { return m[n].present && !dead(n); }
    // The dice rule: chance already kept to its 16 bits; cost < 0 for none.
    uint32_t rule(uint32_t who, int32_t chance, int32_t cost) {
        // The roll comes before the Stamina test, so the generator moves on even when the member
        // cannot pay.
        const int32_t roll = d100();
        // A roll equal to the chance fails: chance 1 never succeeds, and chance 101 succeeds on
        // every roll.
        if (roll >= chance) return 0;
        // Chance 65 with roll 40 leaves margin 25, which is level 6 under thresholds in steps of
        // 5.
        const uint32_t level = level_of(chance - roll);
        if (cost < 0) return level;
        // Too little Stamina turns the success into 0 and takes nothing.
        if (m[who].stat[Sta] < cost) return 0;
        m[who].stat[Sta] -= cost;
        return level;
    }
    static int32_t u16(int32_t v) { return static_cast<uint16_t>(v); }

    // Ties go to the later slot, and level 0 qualifies because best starts at 0 and the test is
    // >=. kNone therefore means that no member is present. Dead members count.
    uint32_t best_in(uint32_t skill) const {
        uint32_t slot = kNone;
        int32_t best = 0;
        for (uint32_t n = 0; n < 4; n++)
            if (m[n].present && m[n].skill[skill] >= best) best = m[n].skill[skill], slot = n;
        return slot;
    }
    // Ties keep the earlier slot and level 0 never qualifies. A skilled member who cannot pay is
    // passed over for a weaker one who can. With base 5, level 3 costs 2 and level 4 or more costs
    // 1.
    uint32_t best_able(uint32_t skill, int32_t base) const {
        uint32_t slot = kNone;
        int32_t best = 0;
        for (uint32_t n = 0; n < 4; n++) {
            if (!m[n].present) continue;
            const int32_t l = m[n].skill[skill], cost = base - l >= 2 ? base - l : 1;
            if (l > best && m[n].stat[Sta] >= cost) best = l, slot = n;
        }
        return slot;
    }
    // Highest level, strictly greater; `later` keeps the later slot on ties; kNone for level 0.
    uint32_t highest(uint32_t skill, bool later) const {
        uint32_t slot = kNone;
        int32_t best = 0;
        for (uint32_t n = 0; n < 4; n++) {
            if (!m[n].present) continue;
            const int32_t l = m[n].skill[skill];
            if (l > best || (later && l == best && l > 0)) best = l, slot = n;
        }
        return slot;
    }
    int32_t I(uint32_t n) const { return m[n].stat[Int]; }
    int32_t L(uint32_t n, uint32_t s) const { return m[n].skill[s]; }

    // Only living members add to the sum or offer their Int. For Lore, Int 12 and 8 with levels 3
    // and 2 give 3 * 12 + 6 * 5 = 66. The roll is made even when nobody lives, and slot 0 is only
    // a placeholder because no cost is charged.
    uint32_t party_sums(uint32_t skill, int32_t per_level, int32_t extra) {
        int32_t b = 0, s = 0;
        for (uint32_t n = 0; n < 4; n++)
            if (living(n)) b = m[n].stat[Int] > b ? m[n].stat[Int] : b, s = (s + m[n].skill[skill]) & 0xFF;
        return rule(0, u16(3 * b + per_level * s + extra), -1);
    }
    // An empty slot answers 0 without a roll, so the generator stays where it was.
    uint32_t member(uint32_t n, int32_t chance, int32_t cost) {
        return m[n].present ? rule(n, u16(chance), cost) : 0;
    }
    static int32_t at_least_one(int32_t v) { return v < 1 ? 1 : v; }
    int32_t mech(uint32_t n) const { return 2 * (I(n) + m[n].stat[Dex] + 5 * L(n, Mech)); }
    int32_t ranger(uint32_t n) const { return 10 * L(n, Rang) + 3 * I(n); }
    // The best single score counts, not a sum, and dead members take part. An empty party still
    // rolls, against chance 0, and fails.
    uint32_t score(int32_t per_int, uint32_t skill, int32_t per_level) {
        int32_t best = 0;
        for (uint32_t n = 0; n < 4; n++)
            if (m[n].present) {
                const int32_t s = static_cast<int16_t>(per_int * I(n) + per_level * L(n, skill));
                best = s > best ? s : best;
            }
        return rule(0, best, -1);
    }

    // The fifteen checks by their console address (slot for the member checks).
    uint32_t check(uint32_t address, uint32_t n) {
        switch (address) {
            case 0x800766A0: return party_sums(Dipl, 10, 50);
            case 0x8007679C: return party_sums(Lore, 6, 0);
            case 0x80076894: {
                const uint32_t s = best_in(Lore);
                return s == kNone ? 0 : rule(s, u16(2 * (3 * L(s, Lore) + I(s))), -1);
            }
            case 0x8007693C: return member(n, mech(n), at_least_one(5 - L(n, Mech)));
            // At level 15 the cost is 0, which any member can pay; at_least_one is not applied
            // here.
            case 0x80076A3C: return member(n, mech(n), 15 - L(n, Mech));
            case 0x80076C60: {
                const uint32_t s = best_able(Rang, 5);
                // With no able member the answer is 2, not 0, and no roll is made.
                return s == kNone ? 2 : rule(s, u16(ranger(s)), at_least_one(5 - L(s, Rang)));
            }
            case 0x80076DF0: {
                const uint32_t s = highest(Rang, false);
                return s == kNone ? 0 : rule(s, u16(ranger(s)), -1);
            }
            case 0x80076EFC: {
                // The member must be able to pay the cost of the check above, yet nothing is
                // charged.
                const uint32_t s = best_able(Rang, 5);
                return s == kNone ? 0 : rule(s, u16(ranger(s)), -1);
            }
            case 0x80077058: return member(n, ranger(n) + m[n].stat[Sta], -1);
            case 0x80077114: return score(2, Mech, 5);
            case 0x800771F4:
            case 0x800772E4: return member(n, 10 * L(n, Mech) + 4 * I(n), at_least_one(10 - L(n, Mech)));
            case 0x800773D4: return score(3, Thief, 10);
            case 0x800774B4: {
                const uint32_t s = highest(Trou, true);
                return s == kNone ? 0 : rule(s, u16(3 * m[s].stat[Dex] + L(s, Trou)), -1);
            }
            case 0x800775BC: return member(n, 7 * L(n, Warr) + I(n) + m[n].stat[Sta], -1);
            // rule() is called without the presence test of member(), so the caller must name a
            // filled slot. Level 10 costs 5 Stamina, level 12 or more costs 1.
            case 0x800782BC:
                return rule(n, u16(6 * L(n, Mech) + 2 * m[n].stat[Str] + 2 * m[n].stat[Dex] + 10),
                            at_least_one(25 - 2 * L(n, Mech)));
        }
        return 0xDEAD;
    }
    // With no able member the answer is 0 even when required is 0. Otherwise a required level of 0
    // passes whatever the roll, but the check still runs and can cost Stamina, as it does when the
    // level falls short.
    uint32_t mechanic_at_least(uint32_t required) {
        const uint32_t s = best_able(Mech, 10);
        if (s == kNone) return 0;
        const uint32_t r = check(0x800771F4, s);
        return required == 0 || (r != 0 && r >= required) ? 1 : 0;
    }
    // A required level of 0 always passes, though the roll is still made.
    uint32_t thief_at_least(uint32_t required) { return check(0x800773D4, 0) >= required ? 1 : 0; }

    // The dialogue's degree for a skill.
    uint32_t dialogue_roll(uint32_t skill, bool anyone, int32_t chance_with_none, int32_t (*chance)(const Model&, uint32_t, int32_t)) {
        const uint32_t s = best_in(skill);
        if (s == kNone && !anyone) return 0;
        const int32_t c = u16(s == kNone ? chance_with_none : chance(*this, s, L(s, skill)));
        const int32_t roll = d100();
        // The margin is roll minus chance, the reverse of rule(): chance 60 with roll 85 gives
        // margin 25 and level 6. No Stamina is charged.
        return level_of(roll - c);
    }
    uint32_t dialogue(uint32_t skill) {
        int32_t best_int = 0;
        for (uint32_t n = 0; n < 4; n++)
            if (m[n].present && I(n) > best_int) best_int = I(n);
        switch (skill) {
            case Alch: return dialogue_roll(Alch, false, 0, [](const Model& x, uint32_t s, int32_t l) { return 3 * x.I(s) + 6 * l; });
            case Dipl: {
                const uint32_t r = check(0x800766A0, 0);
                // A failure (0) and level 1 both become 2.
                return r < 2 ? 2 : r;
            }
            case Heal: return dialogue_roll(Heal, false, 0, [](const Model& x, uint32_t s, int32_t l) { return 3 * x.I(s) + 10 * l; });
            case Lore: return check(0x8007679C, 0);
            case Mech:
                return dialogue_roll(Mech, false, 0, [](const Model& x, uint32_t s, int32_t l) {
                    return 2 * (x.I(s) + x.m[s].stat[Dex] + 5 * l);
                });
            case Merc: {
                const uint32_t s = best_in(Merc);
                // An empty party still rolls, against chance 0, so roll 37 gives level 8 with
                // thresholds in steps of 5.
                const int32_t c = u16(10 * (s == kNone ? 0 : L(s, Merc)) + 3 * best_int);
                return level_of(d100() - c);
            }
            case Rang: {
                const uint32_t s = best_in(Rang);
                const int32_t c = u16(10 * (s == kNone ? 0 : L(s, Rang)) + 80);
                return level_of(d100() - c);
            }
            case Thief: return dialogue_roll(Thief, false, 0, [](const Model& x, uint32_t s, int32_t l) { return 10 * l + 4 * x.I(s); });
            case Trou: return check(0x800774B4, 0);
            case Warr:
                return dialogue_roll(Warr, false, 0, [](const Model& x, uint32_t s, int32_t l) {
                    return 7 * l + x.I(s) + x.m[s].stat[Sta];
                });
            case Wiz: return dialogue_roll(Wiz, false, 0, [](const Model& x, uint32_t s, int32_t l) { return 10 * l + 2 * x.I(s); });
        }
        return 0;
    }
};

// The fifteen checks with the slot the member checks are given.
struct CheckAddress {
    uint32_t address;
    // True when the check uses the slot it is given; the model ignores n for the others.
    bool member;
};
inline constexpr std::array<CheckAddress, 16> kChecks{{{0x800766A0, false}, {0x8007679C, false}, {0x80076894, false},
                                                      {0x8007693C, true},  {0x80076A3C, true},  {0x80076C60, false},
                                                      {0x80076DF0, false}, {0x80076EFC, false}, {0x80077058, true},
                                                      {0x80077114, false}, {0x800771F4, true},  {0x800772E4, true},
                                                      {0x800773D4, false}, {0x800774B4, false}, {0x800775BC, true},
                                                      {0x800782BC, true}}};

}  // namespace checkmodel
