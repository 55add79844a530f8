// The attacks' three formulas against their host reference: random fighters (statistics and
// skills as saves and mods may bring them, 0, 255 and negative bytes included), items, effect
// and slot entries, grids, positions on and off the grid, and float constants (NaN, infinities
// and huge values among them), with the neighbouring code's answers scripted. The hit chance,
// the weapon damage (with its dice and success level asked as the rules say, and the weakness
// mark) and the missile hit chance must come out the same.
#include <cmath>
#include <limits>
#include <random>

#include "attack_fixture.h"
#include "combat/combat.h"
#include "fuzz.h"
#include "fuzz_values.h"

namespace combattest {
namespace {

// Each case plants random constants, grid cells and two fighters in memory, then scripts the
// neighbouring functions' answers. The game code and the host reference work from the same fighter
// addresses and the same answers, so a difference lies in the formulas.
class AttackFuzzTest : public AttackTest {
protected:
    using Rng = fuzzvalues::Rng;
    static uint32_t pick(Rng& rng, uint32_t n) { return fuzzvalues::pick(rng, n); }
    static bool chance(Rng& rng, uint32_t percent) { return fuzzvalues::chance(rng, percent); }
    static uint8_t byte(Rng& rng) { return fuzzvalues::byte(rng); }
    static float any_float(Rng& rng) {
        static const float specials[] = {0.0f, -0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 0.1f, -1.0f, 1e10f, -1e10f, 3e9f,
                                         std::numeric_limits<float>::infinity(),
                                         std::numeric_limits<float>::quiet_NaN()};
        // The bound 13 is the length of `specials` and must follow it when a value is added or
        // removed.
        if (chance(rng, 30)) return specials[pick(rng, 13)];
        return std::uniform_real_distribution<float>(-2.0f, 3.0f)(rng);
    }
    // A factor near 1 most of the time, so the chances stay within reach of the floor.
    static float factor(Rng& rng) { return chance(rng, 80) ? std::uniform_real_distribution<float>(0.2f, 2.0f)(rng) : any_float(rng); }

    // Randomises bytes +0x24 to +0x29 and, in 40% of cases, hangs on one effect of kind 0 to 17.
    static uint32_t item_with(Rng& rng) {
        const uint32_t it = kit::alloc(44);
        for (uint32_t i = 0x24; i < 0x2A; i++) kit::w8(it + i, byte(rng));
        if (chance(rng, 40)) item_effect(it, static_cast<uint8_t>(pick(rng, 18)), factor(rng));
        return it;
    }

    // A fighter of the fight with everything the formulas read.
    uint32_t random_fighter(Rng& rng, uint32_t slot) {
        // Positions run from -3 to 24, past both edges of the 20 x 20 grid. The cast to signed
        // comes before the subtraction, since an unsigned 0 - 3 would wrap to a huge number.
        const float x = static_cast<float>(static_cast<int32_t>(pick(rng, 28)) - 3);
        const float y = static_cast<float>(static_cast<int32_t>(pick(rng, 28)) - 3);
        const uint32_t c = fighter_with(slot, x, y, {}, chance(rng, 50) ? 0x0012 : 0x0002);
        const uint32_t ch = character_of(c);
        const uint32_t stats = kit::r32(ch + 0x18), skills = kit::r32(ch + 0x1C);
        for (uint32_t i = 0; i < 28; i++) kit::w8(stats + i, byte(rng));
        // Nine skill bytes in ten lie in 0 to 15; the rest may be any byte, and 128 or more reads
        // as a negative level.
        for (uint32_t i = 0; i < 48; i++) kit::w8(skills + i, static_cast<uint8_t>(chance(rng, 10) ? byte(rng) : pick(rng, 16)));
        base_protection(c, byte(rng));
        if (chance(rng, 90)) {
            const uint32_t w = item_with(rng);
            // Replaces the byte item_with drew, which would fall below 20 only about once in 13
            // times.
            kit::w8(w + 0x24, static_cast<uint8_t>(chance(rng, 90) ? pick(rng, 20) : byte(rng)));
            if (chance(rng, 30)) {
                const uint32_t carried = kit::alloc(2);
                kit::w8(carried, static_cast<uint8_t>(pick(rng, 8)));
                kit::w8(carried + 1, byte(rng));
                kit::w32(w + 0x1C, carried);
            }
            kit::w32(ch + 0x24, w);
        }
        // Absence is tried at both levels: 30% of fighters get no table here, and within a table
        // each of the two places is filled only 60% of the time.
        if (chance(rng, 70)) {
            const uint32_t hands = kit::alloc(8);
            for (uint32_t i = 0; i < 2; i++)
                if (chance(rng, 60)) kit::w32(hands + 4 * i, item_with(rng));
            kit::w32(ch + 0x20, hands);
        }
        if (chance(rng, 50)) {
            std::vector<std::pair<uint8_t, uint8_t>> e;
            // Draws 0 to 7 entries, the most the seven-word table of `effects` can hold. Kind 3
            // stands twice in the list, so it comes up in 40% of draws and often repeats within
            // one fighter.
            for (uint32_t i = pick(rng, 8); i > 0; i--) {
                static const uint8_t kinds[] = {3, 3, 15, 0, 7};
                e.emplace_back(kinds[pick(rng, 5)], byte(rng));
            }
            effects(c, e);
        }
        if (chance(rng, 50)) {
            std::vector<std::pair<uint32_t, uint8_t>> s;
            // Ordinary values stay below 40, the same range random_answers uses for
            // `active_indexes_`, so the two can meet; one in five is 0xFFFF instead.
            for (uint32_t i = pick(rng, 16); i > 0; i--) s.emplace_back(chance(rng, 20) ? 0xFFFF : pick(rng, 40), byte(rng));
            slot_entries(c, s);
        }
        if (chance(rng, 40)) {
            // One word more than n is allocated, so the block is not empty when n is 0. The count
            // byte includes places left without an item.
            const uint32_t list = kit::alloc(8), n = pick(rng, 4), entries = kit::alloc(4 * (n + 1));
            for (uint32_t i = 0; i < n; i++)
                if (chance(rng, 70)) kit::w32(entries + 4 * i, item_with(rng));
            kit::w32(list, entries);
            kit::w8(list + 4, static_cast<uint8_t>(n));
            kit::w32(ch + 0x28, list);
        }
        for (uint32_t k = 0; k < 2; k++) innate(c, k, static_cast<uint8_t>(pick(rng, 18)), factor(rng));
        kit::w8(c + 0x22, static_cast<uint8_t>(chance(rng, 50) ? 0 : byte(rng)));
        // Half the fighters have no record at +0x44; the test checks the weakness mark only for a
        // target that has one.
        if (chance(rng, 50)) {
            const uint32_t ai = kit::alloc(28);
            kit::w8(ai + 9, byte(rng));
            kit::w32(c + 0x44, ai);
        }
        return c;
    }

    void random_world(Rng& rng) {
        namespace h = hostattack;
        // Random heights go to 30% of the cells and 0 to the others, so level ground and steep
        // steps both occur.
        for (uint32_t x = 0; x < 20; x++)
            for (uint32_t y = 0; y < 20; y++) set_cell(x, y, static_cast<uint8_t>(chance(rng, 70) ? 0 : pick(rng, 256)));
        for (uint32_t at : {h::kKindStart, h::kF1, h::kF3, h::kF4, h::kF8, h::kStanceHostile, h::kStanceFriendly,
                            h::kSkyFit, h::kSkyMisfit, h::kUnmoved, h::kTiredTarget, h::kOne, h::kTiredAttacker,
                            h::kSkySpecial, h::kMoved})
            kit::wf32(at, factor(rng));
        // These four are neutral at 0, not 1, so they are drawn around 0 and not with `factor`.
        for (uint32_t at : {h::kF2, h::kStanceStep, h::kPerHeight, h::kPerGloom})
            kit::wf32(at, chance(rng, 80) ? std::uniform_real_distribution<float>(-0.3f, 0.3f)(rng) : any_float(rng));
        kit::wf32(h::kMissileThreshold, chance(rng, 90) ? kUnsignedThreshold : any_float(rng));
        for (uint32_t i = 0; i < 8; i++) kit::w8(h::kDiceThresholds + i, byte(rng));
        // Works out to 60% level 0, 36% a level from 0 to 5, and 4% any byte.
        stance_level(static_cast<uint8_t>(chance(rng, 60) ? 0 : chance(rng, 90) ? pick(rng, 6) : byte(rng)));
        sky(static_cast<uint8_t>(pick(rng, 6)), static_cast<uint8_t>(pick(rng, 4)),
            chance(rng, 80) ? std::uniform_real_distribution<float>(0.0f, 1.0f)(rng) : any_float(rng));
    }

    void random_answers(Rng& rng) {
        // Holds values on both sides of 7 (6.99 and 7.0), and ones that do not fit a byte or a
        // 32-bit integer. The pick below must match its length of 12.
        static const float distances[] = {0.0f, 6.0f, 6.99f, 7.0f, 9.0f, 12.5f, 255.0f, 300.0f, -3.0f, 3e9f, 1e20f,
                                          std::numeric_limits<float>::quiet_NaN()};
        fit_ = chance(rng, 30) ? 1 : 0;
        misfit_ = chance(rng, 30) ? 1 : 0;
        distance_ = chance(rng, 70) ? std::uniform_real_distribution<float>(0.0f, 20.0f)(rng) : distances[pick(rng, 12)];
        success_ = 1 + pick(rng, 21);
        spell_ok_ = chance(rng, 60) ? 1 : 0;
        // 0xFFFC to 0xFFFF are -4 to -1 as signed halfwords, and 0x12345 has a bit set above the
        // low 16.
        static const uint32_t casts[] = {0, 5, 0xFFFC, 0xFFFD, 0xFFFE, 0xFFFF, 0x12345};
        cast_ = chance(rng, 50) ? casts[pick(rng, 7)] : pick(rng, 0x10000);
        // The set outlives a case, so without the reset indexes would pile up from one case to the
        // next.
        active_indexes_.reset();
        for (uint32_t i = pick(rng, 4); i > 0; i--) active_indexes_.set(pick(rng, 40));
    }
};

TEST_F(AttackFuzzTest, FormulasMatchTheHostReference) {
    kit::Fuzz fuzz(0x87A77AC, 10000);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        random_world(fuzz.rng);
        const uint32_t a = random_fighter(fuzz.rng, 0), b = random_fighter(fuzz.rng, 1);
        random_answers(fuzz.rng);
        // Taken only after random_answers, because it copies the scripted values and would
        // otherwise hold those of the previous case.
        const hostattack::Answers an = answers();
        // Mostly 0 to 21, so the target cell can lie just past the last column or row, 19; one
        // time in ten it is any byte.
        const uint32_t x = chance(fuzz.rng, 90) ? pick(fuzz.rng, 22) : pick(fuzz.rng, 256);
        const uint32_t y = chance(fuzz.rng, 90) ? pick(fuzz.rng, 22) : pick(fuzz.rng, 256);
        const uint32_t behind = pick(fuzz.rng, 2);

        rec().clear();
        const hostattack::Reference ref(an);
        ASSERT_EQ(kit::call(game::ComputeHitChance, a, b, x, y, behind).s32(), ref.hit_chance(a, b, x, y, behind));
        ASSERT_EQ(kit::call(game::ComputeMissileHitChance, a, b, x, y, behind).s32(), ref.missile_chance(a, b, x, y, behind));

        const int16_t hit = static_cast<int16_t>(pick(fuzz.rng, 0x10000));
        // The subtraction is unsigned and wraps, and the cast to 16 bits brings it back: a pick of
        // 0 becomes 0xFFFFFF9C, then -100. The usual range is -100 to 99.
        const int16_t eff = static_cast<int16_t>(chance(fuzz.rng, 80) ? pick(fuzz.rng, 200) - 100 : pick(fuzz.rng, 0x10000));
        const uint32_t mult = pick(fuzz.rng, 2);
        hostattack::Answers rolled = an;
        rolled.damage_roll = chance(fuzz.rng, 90) ? pick(fuzz.rng, 60) : pick(fuzz.rng, 0x10000);
        // The scripted die and the reference's `damage_roll` must be the same number, or the two
        // damages could not agree.
        dice_.rolls = {rolled.damage_roll};
        const uint32_t ai = kit::r32(b + 0x44);
        // Read before the call, since ComputeWeaponDamage may set bits 0x12 in this byte: 0x01
        // would become 0x13.
        const uint32_t ai_before = ai == 0 ? 0 : kit::r8(ai + 9);
        rec().clear();
        const uint32_t damage = kit::call(game::ComputeWeaponDamage, a, hit, eff, b, mult, behind).u32();
        const hostattack::Damage expected = hostattack::Reference(rolled).weapon_damage(a, b, behind);
        ASSERT_EQ(damage, expected.value);
        const auto rolls = rec().calls_of("RollDice");
        ASSERT_EQ(rolls.size(), 1u);
        ASSERT_EQ(rolls[0].args, (std::vector<uint32_t>{ref.damage_dice(a, mult), 6}));
        // Compared as 16 bits because the difference can leave that range: 32767 - (-100) = 32867
        // wraps to -32669 on both sides.
        ASSERT_EQ(static_cast<int16_t>(rec().calls_of("GetSuccessLevel").at(0).args[0]), static_cast<int16_t>(hit - eff));
        if (ai != 0) { ASSERT_EQ(kit::r8(ai + 9), expected.marks_weak ? (ai_before | 0x12) : ai_before); }
    }
}

}  // namespace
}  // namespace combattest
