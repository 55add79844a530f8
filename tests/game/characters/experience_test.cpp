// Experience and levels: the level a total reaches on the 41 thresholds, the next threshold,
// awards scaled and truncated into both counts with statistic 6 following, and additions to
// the total alone; checked against a host search over seeded totals.
#include <algorithm>
#include <random>

#include "effects_fixture.h"
#include "memory/memory.h"

namespace chartest {
namespace {

// The fixture plants its own threshold table, factors and level cap in game memory, then calls the
// game's functions on one character, c_. The host copy in thresholds_ must stay equal to the
// planted table, since the seeded test works out its expected values from it.
class ExperienceTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        // T[i] = 100 i^2 + 50.
        for (uint32_t i = 0; i <= 40; i++) {
            // T[0] is 50 rather than 0, so totals 0 to 49 reach no level and that case can be
            // tested; T[1] is 150, T[2] 450 and T[40] 160050.
            thresholds_[i] = 100 * i * i + 50;
            kit::w32(game::mem::level_thresholds + 4 * i, thresholds_[i]);
        }
        // The two factors differ, so an addition scaled by the wrong one shows up in the total.
        kit::wf32(game::mem::award_factor, 0.1f);
        kit::wf32(game::mem::total_factor, 0.5f);
        c_ = hero(even(0));
        kit::w32(game::mem::trained_caps + 4 * ch::level, 40);
    }
    // Writes the total straight through the character's experience pointer; the spendable count
    // and the statistics are left as they were.
    void set_total(uint32_t t) { kit::w32(kit::r32(c_ + game::mem::character::experience) + game::mem::experience_record::total, t); }
    uint32_t total() const { return kit::r32(kit::r32(c_ + game::mem::character::experience) + game::mem::experience_record::total); }
    uint32_t spendable() const { return kit::r32(kit::r32(c_ + game::mem::character::experience) + game::mem::experience_record::spendable); }
    std::array<uint32_t, 41> thresholds_{};
    uint32_t c_ = 0;
};

TEST_F(ExperienceTest, LevelAndNextThresholdAtTheEdges) {
    struct Case {
        uint32_t total, level, next;
    };
    // Totals sit just below and exactly on a threshold: 49 has no level (0xFFFF) and 50 has level
    // 0. At level 40 no threshold is left, so the next one reads 0xFFFFFFFF.
    const Case cases[] = {
        {0, 0xFFFF, 50},          {49, 0xFFFF, 50},         {50, 0, 150},
        {149, 0, 150},            {150, 1, 450},            {152149, 38, 152150},
        {160049, 39, 160050},     {160050, 40, 0xFFFFFFFF}, {0xFFFFFFFF, 40, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        set_total(c.total);
        EXPECT_EQ(kit::call(game::GetLevel, c_).u32(), c.level) << c.total;
        EXPECT_EQ(kit::call(game::GetNextLevelThreshold, c_).u32(), c.next) << c.total;
    }
}

TEST_F(ExperienceTest, AwardsTruncateAndLevelFollows) {
    set_total(50);
    // set_total leaves the statistics alone, so the trained level is put by hand at 0, the level a
    // total of 50 reaches.
    kit::w8(kit::r32(c_ + game::mem::character::stats) + game::mem::stats_record::trained + ch::level, 0);
    kit::call(game::AddExperience, c_, 29);  // 2.9 -> 2
    EXPECT_EQ(total(), 52u);
    EXPECT_EQ(spendable(), 2u);
    // Truncation is toward zero. Rounding down would take 3, leaving a total of 49, below T[0],
    // and wrapping the spendable count below 0.
    kit::call(game::AddExperience, c_, -29);  // -2.9 -> -2
    EXPECT_EQ(total(), 50u);
    EXPECT_EQ(spendable(), 0u);
    // 8700 x 0.1 = 870: 920 passes T[1] and T[2] at once, level 2.
    kit::call(game::AddExperience, c_, 8700);
    EXPECT_EQ(total(), 920u);
    const uint32_t s = kit::r32(c_ + game::mem::character::stats);
    EXPECT_EQ(kit::r8(s + game::mem::stats_record::base + ch::level), 2u);
    EXPECT_EQ(kit::r8(s + game::mem::stats_record::current + ch::level), 2u);
    EXPECT_EQ(kit::r8(s + game::mem::stats_record::trained + ch::level), 2u);
    // The total alone: 1000 x 0.5; statistic 6 waits for the next award.
    kit::call(game::AddTotalExperience, c_, 1000);
    // 920 + 500 = 1420 lies between T[3] = 950 and T[4] = 1650, so the total is already worth
    // level 3 while the statistic still says 2.
    EXPECT_EQ(total(), 1420u);
    EXPECT_EQ(spendable(), 870u);
    EXPECT_EQ(kit::r8(s + game::mem::stats_record::base + ch::level), 2u);
    // An award of 0 adds nothing but still brings the level up to date.
    kit::call(game::AddExperience, c_, 0);
    EXPECT_EQ(kit::r8(s + game::mem::stats_record::base + ch::level), 3u);
}

TEST_F(ExperienceTest, LevelMatchesAHostSearchOverSeededTotals) {
    std::mt19937 rng(1608);
    // The near range runs a little past T[40] = 160050, so totals fall on all levels; the other
    // covers the full 32 bits.
    std::uniform_int_distribution<uint32_t> near(0, 170000), any(0, 0xFFFFFFFFu);
    for (int n = 0; n < 5000; n++) {
        const uint32_t t = n % 5 == 0 ? any(rng) : near(rng);
        set_total(t);
        // upper_bound finds the first threshold strictly above t, so a total equal to a threshold
        // has reached it: 150 gives index 2, hence level 1.
        const auto above = std::upper_bound(thresholds_.begin(), thresholds_.end(), t);
        const uint32_t want = above == thresholds_.begin() ? 0xFFFF : static_cast<uint32_t>(above - thresholds_.begin() - 1);
        ASSERT_EQ(kit::call(game::GetLevel, c_).u32(), want) << t;
        // Level 40 is handled first because thresholds_ has no entry 41; with no level yet, the
        // next threshold is T[0].
        const uint32_t next = want == 40 ? 0xFFFFFFFF : thresholds_[want == 0xFFFF ? 0 : want + 1];
        ASSERT_EQ(kit::call(game::GetNextLevelThreshold, c_).u32(), next) << t;
    }
}

}  // namespace
}  // namespace chartest
