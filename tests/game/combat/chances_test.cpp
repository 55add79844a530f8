// The chance modifiers: stance level, sky fit, weather and range, height, flat bonuses; every
// result a signed 16-bit chance.
#include <cmath>
#include <limits>

#include "attack_fixture.h"
#include "combat/combat.h"

namespace combattest {
namespace {


// Sets up one fighter per side for the modifiers that depend on who acts: the friendly one at cell
// (5, 5), whose height HeightBonus sets, and the hostile one at (8, 8). The tests write the tuning
// constants themselves, so the expected numbers follow from values seen in the test.
class ChancesTest : public AttackTest {
protected:
    void SetUp() override {
        AttackTest::SetUp();
        friendly_ = fighter_with(0, 5, 5, {});
        hostile_ = fighter_with(1, 8, 8, {}, 0x0012);
    }
    int32_t stance(uint32_t c, int32_t v) { return kit::call(game::ApplyStanceFactor, c, v).s32(); }
    uint32_t friendly_ = 0, hostile_ = 0;
};

TEST_F(ChancesTest, StanceLevelZeroLeavesTheChanceWithoutTheConstants) {
    // With NaN in all three constants, any arithmetic on them would spoil the result, so an
    // unchanged 47 shows that level 0 never uses them.
    for (uint32_t at : {hostattack::kStanceStep, hostattack::kStanceHostile, hostattack::kStanceFriendly}) kit::wf32(at, attack::kNaN);
    stance_level(0);
    EXPECT_EQ(stance(friendly_, 47), 47);
    EXPECT_EQ(stance(hostile_, -12), -12);
    // The path that skips the factor still cuts the chance to 16 bits.
    EXPECT_EQ(stance(hostile_, 0x12345), 0x2345);
}

TEST_F(ChancesTest, StanceMovesTheSidesApart) {
    kit::wf32(hostattack::kStanceStep, 0.25f);
    kit::wf32(hostattack::kStanceHostile, 1.0f);
    kit::wf32(hostattack::kStanceFriendly, 1.0f);
    struct Case {
        uint8_t level;
        int32_t v, friendly, hostile;
    };
    // The factor is the side's constant plus level times step for the friendly side, minus it for
    // the hostile one. At level 2 that is 1.5 and 0.5, so 40 becomes 60 and 20. There is no floor
    // at zero: level 6 gives the hostile side 1 - 1.5 = -0.5, hence -20.
    const Case cases[] = {{2, 40, 60, 20}, {1, 40, 50, 30}, {4, 40, 80, 0}, {6, 40, 100, -20},
                          {2, 30000, -20536, 15000},  // 45000 kept to 16 bits
                          {2, -7, -10, -3}};          // truncated toward zero
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << int{c.level} << ", chance " << c.v);
        stance_level(c.level);
        EXPECT_EQ(stance(friendly_, c.v), c.friendly);
        EXPECT_EQ(stance(hostile_, c.v), c.hostile);
    }
}

TEST_F(ChancesTest, SkyFit) {
    kit::wf32(hostattack::kSkyFit, 2.0f);
    kit::wf32(hostattack::kSkyMisfit, 0.5f);
    struct Case {
        uint32_t fit, misfit;
        int32_t v, expected;
    };
    // A fit wins over a misfit when both hold, and neither leaves the chance alone. 25 x 0.5 =
    // 12.5 loses its fraction; 20000 x 2 = 40000 wraps to -25536.
    const Case cases[] = {{1, 0, 25, 50}, {0, 1, 25, 12}, {0, 0, 25, 25}, {1, 1, 25, 50}, {1, 0, 20000, -25536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "fit " << c.fit << ", out of sky " << c.misfit << ", chance " << c.v);
        fit_ = c.fit;
        misfit_ = c.misfit;
        rec().clear();
        EXPECT_EQ(kit::call(game::ApplySkyFitFactor, friendly_, c.v).s32(), c.expected);
        // The misfit is asked about only when there is no fit.
        EXPECT_EQ(rec().calls_of("CombatantOutOfSkyState").size(), c.fit != 0 ? 0u : 1u);
    }
}

TEST_F(ChancesTest, WeatherAndRange) {
    struct Case {
        uint8_t state, weather;
        int32_t v, kind2, kind1, storm;
        uint32_t distance;
        int32_t expected;
    };
    // The range part starts at distance 7 and is then distance - 5, so it jumps from 0 to 2 rather
    // than growing from 1. It applies only along with a weather penalty. In the halfword row
    // 0x10007 counts as 7: 50 - 10 - 2 = 38.
    const Case cases[] = {
        {0, 0, 50, 20, 10, 30, 12, 50},      // no weather: the distance is free too
        {0, 1, 50, 20, 10, 30, 12, 33},      // 10 + (12 - 5)
        {0, 2, 50, 20, 10, 30, 6, 30},       // 20, no range penalty at 6
        {0, 2, 50, 20, 10, 30, 7, 28},       // from 7 on: distance - 5
        {4, 2, 50, 20, 10, 30, 6, 0},        // the storm and the kind-2 penalty
        {4, 0, 50, 20, 10, 30, 12, 20},      // the storm alone
        {0, 3, 50, 20, 10, 30, 12, 50},      // a kind without a penalty
        {0, 1, 50, 20, 10, 30, 0x10007, 38}, // the distance is a halfword
        {0, 1, -32768, 20, 10, 30, 0, 32758},  // wraps
        {0, 1, 5, 20, -10, 0, 0, 15},        // a negative penalty adds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sky " << int{c.state} << ", weather " << int{c.weather} << ", distance "
                                          << c.distance);
        sky(c.state, c.weather);
        // The first argument is no fighter of this test, so the result must not depend on it.
        EXPECT_EQ(kit::call(game::ApplyWeatherPenalty, 0xDEAD, c.v, c.kind2, c.kind1, c.storm, c.distance).s32(), c.expected);
    }
}

TEST_F(ChancesTest, HeightBonus) {
    // The fighter's own cell has height 3; the target cells are compared with it.
    set_cell(5, 5, 3);
    set_cell(6, 5, 5);
    set_cell(6, 6, 0x81);  // height 1 (the blocked bit is no height)
    set_cell(5, 6, 3);
    struct Case {
        uint32_t x, y;
        int32_t v, up, down, expected;
    };
    // The bonus is fixed and does not grow with the difference: both a rise and a drop of 2 add
    // their whole amount, 40 + 10 and 40 - 7. Equal height adds nothing, and 32767 + 1 wraps to
    // -32768.
    const Case cases[] = {{6, 5, 40, 10, -7, 50}, {6, 6, 40, 10, -7, 33}, {5, 6, 40, 10, -7, 40},
                          {25, 5, 40, 10, -7, 50},  // off the grid counts as higher
                          {5, 250, 40, 10, -7, 50}, {6, 5, 32767, 1, 0, -32768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cell " << c.x << ", " << c.y);
        EXPECT_EQ(kit::call(game::AddHeightBonus, friendly_, c.v, c.x, c.y, c.up, c.down).s32(), c.expected);
    }
}

TEST_F(ChancesTest, FlatBonuses) {
    skill_level(friendly_, 8, 3);
    struct Case {
        int32_t v;
        uint32_t n, m;
        int32_t k, expected;
    };
    // The sum is v + n x k + m x 30, where 30 comes with the skill level of 3 set above. n is a
    // real factor, not a flag: 40 + 2 x -15 = 10. 32767 + 20 wraps to -32749, and the high half of
    // 0x10014 has no effect, leaving 40 + 20.
    const Case cases[] = {{40, 1, 1, 20, 90}, {40, 0, 1, 20, 70}, {40, 1, 0, 20, 60}, {40, 0, 0, 20, 40},
                          {40, 2, 0, -15, 10}, {32767, 1, 0, 20, -32749}, {40, 1, 0, 0x10014, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.v << " + " << c.n << " x " << c.k << " + " << c.m << " x 30");
        rec().clear();
        EXPECT_EQ(kit::call(game::AddChanceBonuses, friendly_, c.v, c.n, c.m, c.k).s32(), c.expected);
        ASSERT_EQ(rec().calls_of("GetSkillLevel").size(), 1u);  // also when m is 0
        EXPECT_EQ(rec().calls_of("GetSkillLevel")[0].args[1], 8u);
    }
}

}  // namespace
}  // namespace combattest
