// The hit-point and statistic code against a host model written from the rules: the clamped
// reads, the prices, damage with the revive effect and healing, over ten thousand seeded
// random records, caps and price tables.
#include <random>

#include "character_fixture.h"
#include "fuzz.h"
#include "memory/memory.h"

namespace chartest {
namespace {

// A character as the rules see it.
struct Model {
    // Kept as raw bytes because the readers disagree on the sign: current is read signed, base
    // unsigned. Damage and healing move persistent and current together and never touch trained or
    // base, so base stays the ceiling that healing fills up to.
    std::array<uint8_t, 7> trained{}, persistent{}, base{}, current{};
    std::array<uint32_t, 7> trained_caps{}, current_caps{}, prices{};
    std::array<int8_t, 12> ranks{};
    std::array<uint32_t, 12> skill_prices{};
    std::array<uint8_t, 15> effect{}, strength{};  // effect id per slot, 0: empty

    // The cap is compared as a signed number, and the test for a negative value comes first. With
    // cap 0xFFFFFFFF, which reads as -1, a value of 5 gives -1 while a value of -3 gives 0, so a
    // result can be negative.
    static int32_t clamp(int32_t v, uint32_t cap) {
        const int32_t c = static_cast<int32_t>(cap);
        return v < 0 ? 0 : v > c ? c : v;
    }
    // A current byte of 200 is -56 here and reads as 0; the same byte in base reads as 200 when
    // its cap allows.
    int32_t stat(int i) const { return clamp(static_cast<int8_t>(current[i]), current_caps[i]); }
    int32_t base_stat(int i) const { return clamp(base[i], trained_caps[i]); }
    // 32-bit words that wrap, as the console adds and subtracts.
    static uint32_t w(int32_t v) { return static_cast<uint32_t>(v); }
    uint32_t max_hp() const { return (w(base_stat(3)) + w(base_stat(5)) + w(base_stat(6))) & 0xFF; }
    uint32_t hp() const {
        const uint32_t now = (w(stat(3)) + w(stat(5)) + w(stat(6))) & 0xFF;
        // Each sum is cut to a byte before the two are compared, so 100 + 100 + 100 counts as 44;
        // taking the minimum first would differ once a sum passes 255.
        return std::min(now, max_hp());
    }
    uint32_t raise_cost(int i) const { return prices[i] * (trained[i] + 1u) * (trained[i] + 1u); }
    uint32_t skill_cost(int j) const {
        // A rank of -1 makes next 0 and the skill free; the product wraps at 32 bits.
        const uint32_t next = static_cast<uint32_t>(ranks[j] + 1);
        return skill_prices[j] * next * next;
    }
    // d is added modulo 2^32, so a loss arrives as 0u - w(loss). Only the low byte counts:
    // 0xFFFFFFFD takes 3 off. The bytes wrap and no cap applies, so callers have to limit the
    // amount.
    void delta(int i, uint32_t d) {
        persistent[i] = static_cast<uint8_t>(persistent[i] + d);
        current[i] = static_cast<uint8_t>(current[i] + d);
    }
    // Takes what statistic 6 could not: first from 5, then from 3. With d = 10, 5 at 4 and 3 at 3,
    // statistic 5 loses 4, the remaining 6 is limited to 3, and the last 3 points are dropped.
    void damage_rest(int32_t d) {
        const int32_t m = stat(5);
        if (m >= d) return delta(5, 0u - w(d));
        const int32_t r = static_cast<int16_t>(w(d) - w(m));
        delta(5, 0u - w(m));
        if (r > 0) delta(3, 0u - w(std::min(r, stat(3))));
    }
    void heal(uint32_t n) {
        for (int i : {3, 5, 6}) {
            if (n == 0) break;
            const int32_t now = stat(i), most = base_stat(i);
            if (now >= most) continue;
            const uint32_t gap = (w(most) - w(now)) & 0xFF;
            if (n < gap) {
                delta(i, n);
                n = 0;
            } else {
                delta(i, gap);
                n = (n - gap) & 0xFFFF;
            }
        }
    }
    // Outside a fight; no potion slots. Counts the deaths and the revivals.
    int deaths = 0, revivals = 0;
    void damage(uint32_t a1) {
        const int32_t d = static_cast<int16_t>(a1);
        const int32_t v = stat(6);
        // When v covers the hit the method ends here, before the death test, even if the hit
        // points are then 0. With v at 0, damage 0xFFFF is -1, so statistic 6 goes up by 1.
        if (v >= d) return delta(6, 0u - w(d));
        delta(6, 0u - w(v));
        damage_rest(static_cast<int16_t>(w(d) - w(v)));
        if (hp() != 0) return;
        deaths++;
        for (int j = 0; j < 15; j++)
            if (effect[j] == 23) {
                revivals++;
                // Strength is signed, doubled and cut to 16 bits: 10 heals 20, while -1 becomes
                // 0xFFFE and is enough to fill all three statistics. The return after one revival
                // leaves further effects of this kind for a later death.
                heal((2u * static_cast<uint32_t>(static_cast<int8_t>(strength[j]))) & 0xFFFF);
                effect[j] = 0;
                return;
            }
    }
};

class DifferentialTest : public CharacterTest {
protected:
    // Mostly caps of a byte, now and then one the signed comparisons treat differently.
    static uint32_t cap(std::mt19937& rng) {
        static const uint32_t odd[] = {0, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 300, 127, 128};
        return rng() % 8 == 0 ? odd[rng() % 7] : rng() % 256;
    }
    // Plants the model: the game data tables, and a character with its statistics, skills and
    // effects.
    uint32_t plant(const Model& m) {
        for (uint32_t i = 0; i < 7; i++) {
            kit::w32(game::mem::trained_caps + 4 * i, m.trained_caps[i]);
            kit::w32(game::mem::current_caps + 4 * i, m.current_caps[i]);
            kit::w32(game::mem::raise_prices + 4 * i, m.prices[i]);
        }
        for (uint32_t j = 0; j < 12; j++) kit::w32(game::mem::skill_prices + 4 * j, m.skill_prices[j]);
        const uint32_t c = new_character(Stats{m.trained, m.persistent, m.base, m.current});
        const uint32_t k = kit::alloc(game::mem::skill_record::size);
        for (uint32_t j = 0; j < 12; j++) kit::w8(k + j, static_cast<uint8_t>(m.ranks[j]));
        kit::w32(c + game::mem::character::skills, k);
        for (uint32_t j = 0; j < 15; j++) {
            if (m.effect[j] == 0) continue;
            const uint32_t e = heap_.make(24, game::mem::characters_tag);
            kit::w8(e, m.effect[j]);
            kit::w8(e + 3, m.strength[j]);
            kit::w32(kit::r32(c + game::mem::character::effects) + 4 * j, e);
        }
        return c;
    }
    static void expect_same(uint32_t c, const Model& m, const std::string& where) {
        // All four arrays are compared, so a write to trained or base, which the model leaves
        // alone, shows up too. Slots are compared only as empty or in use.
        EXPECT_EQ(read_stats(kit::r32(c + game::mem::character::stats)), (Stats{m.trained, m.persistent, m.base, m.current})) << where;
        for (uint32_t j = 0; j < 15; j++)
            EXPECT_EQ(kit::r32(kit::r32(c + game::mem::character::effects) + 4 * j) != 0, m.effect[j] != 0) << where << " slot " << j;
    }
};

TEST_F(DifferentialTest, TenThousandRecordsAgreeWithTheRules) {
    kit::Fuzz fuzz(0x64C4A2u, 10000);
    std::mt19937& rng = fuzz.rng;
    const auto byte = [&] { return static_cast<uint8_t>(rng()); };
    int deaths = 0, revivals = 0;
    for (int n = 0; n < fuzz.cases; n++) {
        SCOPED_TRACE(fuzz.at(n));
        rec().clear();
        Model m;
        for (int i = 0; i < 7; i++) {
            m.trained[i] = byte(), m.persistent[i] = byte(), m.base[i] = byte(), m.current[i] = byte();
            m.trained_caps[i] = cap(rng), m.current_caps[i] = cap(rng), m.prices[i] = rng();
        }
        for (int j = 0; j < 12; j++) m.ranks[j] = static_cast<int8_t>(rng() % 18) - 1, m.skill_prices[j] = rng();
        // Kind 7 does nothing in the model's damage, so such an effect must still be in its slot
        // after a death.
        for (int j = 0; j < 15; j++)
            if (rng() % 6 == 0) m.effect[j] = rng() % 2 ? 23 : 7, m.strength[j] = byte();
        const uint32_t c = plant(m);
        const uint32_t s = kit::r32(c + game::mem::character::stats), k = kit::r32(c + game::mem::character::skills);

        ASSERT_EQ(kit::call(game::GetHP, c).u32(), m.hp());
        ASSERT_EQ(kit::call(game::GetMaxHP, c).u32(), m.max_hp());
        for (int i = 0; i < 7; i++) {
            ASSERT_EQ(kit::call(game::GetStat, s, i).s32(), m.stat(i)) << i;
            ASSERT_EQ(kit::call(game::GetStatRaiseCost, s, i).u32(), m.raise_cost(i)) << i;
        }
        for (int j = 0; j < 12; j++) ASSERT_EQ(kit::call(game::GetSkillXpCost, k, j).u32(), m.skill_cost(j)) << j;

        // Damage of any 16 bits (negative damage raises the level), then healing.
        const uint32_t damage = rng() % 4 == 0 ? rng() : rng() % 64;
        kit::call(game::TakeDamage, c, damage, 0u);
        m.damage(damage);
        expect_same(c, m, "after damage " + std::to_string(damage));
        const uint32_t amount = rng() % 3 == 0 ? rng() : rng() % 40;
        kit::call(game::HealHitPoints, c, amount);
        // The model's healing takes its argument uncut, so the caller narrows it: 0x10005 heals 5.
        m.heal(amount & 0xFFFF);
        expect_same(c, m, "after healing " + std::to_string(amount));
        ASSERT_EQ(kit::call(game::GetHP, c).u32(), m.hp());
        deaths += m.deaths, revivals += m.revivals;
        // expect_same reports without stopping the test, so the loop is left here at the first
        // record that disagrees.
        if (HasFailure()) break;
    }
    // The records reach the death handling often, with and without a revive effect.
    EXPECT_GT(revivals, 200);
    EXPECT_GT(deaths - revivals, 200);
}

}  // namespace
}  // namespace chartest
