// The cast chance, the resistance value and the throw's hit chance against their host
// reference: random casters and targets (statistics and skills as saves and mods may bring
// them, 0, 255 and negative bytes included), ranks and distances of any byte, slot entries
// and sort pairs, sky and weather bytes, stance and the floats of the game data (NaN,
// infinities and huge values among them), with the neighbours' answers scripted.
#include <cmath>
#include <limits>
#include <random>

#include "action_fixture.h"
#include "combat/combat.h"
#include "fuzz.h"
#include "fuzz_values.h"
#include "host_actions.h"

namespace combattest {
namespace {

class ActionFuzzTest : public ActionTest {
protected:
    using Rng = fuzzvalues::Rng;
    static uint32_t pick(Rng& rng, uint32_t n) { return fuzzvalues::pick(rng, n); }
    static bool chance(Rng& rng, uint32_t percent) { return fuzzvalues::chance(rng, percent); }
    static uint8_t byte(Rng& rng) { return fuzzvalues::byte(rng); }
    static float factor(Rng& rng) {
        static const float specials[] = {0.0f, -0.0f, 0.5f, 1.0f, 2.0f, -1.0f, 1e10f, -1e10f, 3e9f,
                                         std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
        if (chance(rng, 20)) return specials[pick(rng, 11)];
        return std::uniform_real_distribution<float>(0.2f, 2.0f)(rng);
    }
    uint32_t random_fighter(Rng& rng, uint32_t slot) {
        const uint32_t c = fighter_with(slot, static_cast<float>(pick(rng, 20)), static_cast<float>(pick(rng, 20)), {},
                                        static_cast<uint16_t>(pick(rng, 0x10000)));
        const uint32_t ch = character_of(c);
        for (uint32_t i = 0; i < 28; i++) kit::w8(kit::r32(ch + 0x18) + i, byte(rng));
        for (uint32_t i = 0; i < 48; i++) kit::w8(skills_of(c) + i, chance(rng, 10) ? byte(rng) : static_cast<uint8_t>(pick(rng, 16)));
        kit::w8(kit::r32(ch + 0x14) + 0x0C, byte(rng));
        kit::w8(c + 0x22, chance(rng, 50) ? 0 : byte(rng));
        if (chance(rng, 60)) wear(c, 1, byte(rng), byte(rng));
        if (chance(rng, 60)) {
            std::vector<std::pair<uint32_t, uint8_t>> s;
            for (uint32_t i = pick(rng, 16); i > 0; i--) s.emplace_back(chance(rng, 20) ? 0xFFFF : pick(rng, 12), byte(rng));
            slot_entries(c, s);
        }
        return c;
    }
    void random_world(Rng& rng) {
        namespace h = hostactions;
        for (uint32_t i = 0; i < 4; i++) kit::wf32(h::kT4 + 4 * i, factor(rng));
        for (uint32_t i = 0; i < 5; i++) kit::wf32(h::kT5 + 4 * i, factor(rng));
        for (uint32_t at : {h::kSame, h::kOther, hostattack::kStanceHostile, hostattack::kStanceFriendly,
                            hostattack::kSkyFit, hostattack::kSkyMisfit})
            kit::wf32(at, factor(rng));
        kit::wf32(hostattack::kStanceStep, chance(rng, 80) ? std::uniform_real_distribution<float>(-0.3f, 0.3f)(rng) : factor(rng));
        stance_level(static_cast<uint8_t>(chance(rng, 60) ? 0 : byte(rng)));
        // Sky bytes within their tables (the states the clock keeps), weather of any kind.
        sky(static_cast<uint8_t>(pick(rng, 5)), static_cast<uint8_t>(pick(rng, 4)));
        kit::w8(sky_ + 3, static_cast<uint8_t>(pick(rng, 4)));
        for (uint32_t p = 0; p < 5; p++) {
            kit::w8(h::kSortPairs + 2 * p, static_cast<uint8_t>(chance(rng, 15) ? 0xFF : pick(rng, 12)));
            kit::w8(h::kSortPairs + 2 * p + 1, static_cast<uint8_t>(pick(rng, 4)));
        }
        fit_ = chance(rng, 30) ? 1 : 0;
        misfit_ = chance(rng, 30) ? 1 : 0;
        behind_ = chance(rng, 40) ? 1 : 0;
    }
};

TEST_F(ActionFuzzTest, FormulasMatchTheHostReference) {
    kit::Fuzz fuzz(0xCA57F00D, 6000);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        random_world(fuzz.rng);
        const uint32_t a = random_fighter(fuzz.rng, 0), b = random_fighter(fuzz.rng, 1);
        const hostattack::Answers an = answers();
        const hostactions::Reference ref(an, behind_ != 0);

        const uint32_t rank = byte(fuzz.rng);
        ASSERT_EQ(kit::call(game::ComputeCastChance, a, rank).s32(), ref.cast_chance(a, rank));

        const uint32_t d = chance(fuzz.rng, 80) ? pick(fuzz.rng, 20) : byte(fuzz.rng);
        ASSERT_EQ(kit::call(game::ComputeThrowHitChance, a, b, byte(fuzz.rng), byte(fuzz.rng), d).s32(),
                  ref.throw_chance(a, b, d));

        // The resistance value, seen through the roll it is compared with.
        const uint32_t s = spell(3, byte(fuzz.rng), 4, 2, 0, static_cast<uint8_t>(pick(fuzz.rng, 4)));
        kit::w8(s + 0x15, static_cast<uint8_t>(pick(fuzz.rng, 4)));
        const uint32_t power = kit::alloc(4);
        const int16_t roll = static_cast<int16_t>(1 + pick(fuzz.rng, 100));
        const int16_t r = ref.resistance(a, b, s);
        dice_.rolls = {static_cast<uint32_t>(roll)};
        success_ = 1;
        level(a, 0);
        rec().clear();
        const uint32_t takes = kit::call(game::RollSpellResistance, a, s, b, power).u32();
        const auto levels = rec().calls_of("GetSuccessLevel");
        if (r < roll) {
            ASSERT_EQ(takes, 1u);
            ASSERT_TRUE(levels.empty());
        } else {
            ASSERT_EQ(levels.size(), 1u);
            ASSERT_EQ(static_cast<int16_t>(levels[0].args[0]), static_cast<int16_t>(r - roll));
        }
    }
}

}  // namespace
}  // namespace combattest
