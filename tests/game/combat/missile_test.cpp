// The missile attack: its hit chance (range, a target that has not moved, the sky's gloom and
// the other factors), the shot with the critical rule, damage without the attacker's dice,
// the messages and the learning.
//
// The two fighters every case starts from (all factors 1, distance 1):
//   A: statistics 0 = 10, 2 = 12, 5 = 8, 6 = 5; a weapon of second-group skill 2 (level 4),
//      hit bonus 7, one damage die; skill 10 level 3.
//   B: statistic 2 = 6, 5 = 9, 6 = 4; a hand item of defence 3 and protection 6; third-group
//      skill level 2, skill 10 level 1; it has not moved (+0x22 = 0).
//   Chance: 6 x 4 + 7 + 2 x 3 + (10 + 12 + 5) = 64; minus 4, 2 x 6 and the defence 7: 41.
#include <functional>
#include <limits>

#include "attack_fixture.h"
#include "combat/combat.h"

namespace combattest {
namespace {

class MissileTest : public AttackTest {
public:
    void SetUp() override {
        AttackTest::SetUp();
        a_ = fighter_with(0, 5, 5, {10, 0, 12, 0, 0, 8, 5});
        weapon_ = weapon(a_, 2, 7, 1, 0);
        skill_b(a_, 2, 4);
        skill_level(a_, 10, 3);
        skill_level(a_, 8, 2);  // read, but no part of a missile's chance
        b_ = fighter_with(1, 6, 5, {0, 0, 6, 0, 0, 9, 4});
        wear(b_, 1, 3, 6);
        skill_c(b_, 2);
        skill_level(b_, 10, 1);
        success_ = 3;
    }
    int32_t chance(uint32_t behind = 0) { return kit::call(game::ComputeMissileHitChance, a_, b_, 6, 5, behind).s32(); }

    using AttackTest::active_indexes_;
    using AttackTest::current;
    using AttackTest::distance_;
    using AttackTest::fit_;
    using AttackTest::set_cell;
    using AttackTest::sky;
    using AttackTest::slot_entries;
    using AttackTest::stance_level;
    uint32_t a_ = 0, b_ = 0, weapon_ = 0;
};

struct ShotCase {
    const char* what;
    std::function<void(MissileTest& t)> setup;
    uint32_t behind;
    int32_t chance;
};

void PrintTo(const ShotCase& c, std::ostream* os) { *os << c.what; }

class MissileChanceTest : public MissileTest, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(MissileChanceTest, FromTheRules) {
    GetParam().setup(*this);
    EXPECT_EQ(chance(GetParam().behind), GetParam().chance);
}

const auto at_distance = [](float d) { return [d](MissileTest& t) { t.distance_ = d; }; };
const auto factor = [](uint32_t at, float f) { return [at, f](MissileTest&) { kit::wf32(at, f); }; };
namespace h = hostattack;

const ShotCase kShotCases[] = {
    {"plain", [](MissileTest&) {}, 0, 41},
    {"distance 6: no range penalty", at_distance(6.0f), 0, 41},
    {"distance 6.9 is 6", at_distance(6.9f), 0, 41},
    {"distance 7 costs 2", at_distance(7.0f), 0, 39},
    {"distance 9 costs 4", at_distance(9.0f), 0, 37},
    {"distance 200", at_distance(200.0f), 0, 5},
    {"distance 260 is a byte: 4", at_distance(260.0f), 0, 41},
    {"a distance beyond 2^31 converts through the threshold", at_distance(3e9f), 0, 41},
    {"a NaN distance", at_distance(std::numeric_limits<float>::quiet_NaN()), 0, 41},
    {"from behind", [](MissileTest&) {}, 1, 61},
    {"an active slot effect keeps statistic 2 and the defence out",
     [](MissileTest& t) {
         MissileTest::slot_entries(t.b_, {{30, 0}});
         t.active_indexes_.set(30);
     },
     0, 60},
    {"an unmoved target", factor(h::kUnmoved, 2.0f), 0, 82},
    {"a moved target",
     [](MissileTest& t) {
         kit::w8(t.b_ + 0x22, 1);
         kit::wf32(h::kUnmoved, 2.0f);
         kit::wf32(h::kMoved, 0.5f);
     },
     0, 20},
    {"a tired target",
     [](MissileTest& t) {
         MissileTest::current(t.b_, 5, 0);
         kit::wf32(h::kTiredTarget, 0.5f);
     },
     0, 20},
    {"two higher",
     [](MissileTest& t) {
         t.set_cell(5, 5, 2);
         kit::wf32(h::kPerHeight, 0.25f);
     },
     0, 61},
    {"four lower",
     [](MissileTest& t) {
         t.set_cell(6, 5, 4);
         kit::wf32(h::kPerHeight, 0.25f);
     },
     0, 5},
    {"a tired attacker",
     [](MissileTest& t) {
         MissileTest::current(t.a_, 5, 0);
         kit::wf32(h::kTiredAttacker, 0.5f);
     },
     0, 20},
    {"gloom",
     [](MissileTest& t) {
         t.sky(0, 0, 0.5f);
         kit::wf32(h::kPerGloom, 1.0f);
     },
     0, 20},
    {"sky state 4",
     [](MissileTest& t) {
         t.sky(4);
         kit::wf32(h::kSkySpecial, 0.5f);
     },
     0, 20},
    {"fits the sky",
     [](MissileTest& t) {
         t.fit_ = 1;
         kit::wf32(h::kSkyFit, 2.0f);
     },
     0, 82},
    {"stance level 2",
     [](MissileTest& t) {
         t.stance_level(2);
         kit::wf32(h::kStanceStep, 0.25f);
     },
     0, 61},
    {"below 5 becomes 5", factor(h::kUnmoved, 0.05f), 0, 5},
    {"a huge factor", factor(h::kOne, 1e30f), 0, 5},
};
INSTANTIATE_TEST_SUITE_P(Cases, MissileChanceTest, ::testing::ValuesIn(kShotCases));

class ShotTest : public MissileTest {
protected:
    int32_t shoot(std::vector<uint32_t> rolls) {
        dice_.rolls.assign(rolls.begin(), rolls.end());
        shown_.clear();
        rec().clear();
        const int32_t r = kit::call(game::ResolveMissileAttack, a_, b_).s32();
        EXPECT_TRUE(dice_.rolls.empty()) << dice_.rolls.size() << " rolls left";
        return r;
    }
    size_t learned() { return rec().calls_of("ChangeSkillB").size(); }
};

// Band: min(41 x 1, skill 10 level 3) = 3. Learning at weapon level 4: 16, 8 on a miss.
TEST_F(ShotTest, HitWithoutTheAttackersDice) {
    behind_ = 1;  // counts for the chance only
    EXPECT_EQ(shoot({30, 4, 16}), 5 + 3 + 4 - 6);
    EXPECT_EQ(rec().calls_of("RollDice")[1].args, (std::vector<uint32_t>{1, 6}));
    EXPECT_EQ(static_cast<int16_t>(rec().calls_of("GetSuccessLevel")[0].args[0]), 61 - 30);
    EXPECT_EQ(shown_, (std::vector<std::string>{"t9 n0>n1"}));
    EXPECT_EQ(pending_line(), "t12 n1=6");
    EXPECT_EQ(learned(), 1u);
    EXPECT_EQ(rec().names().back(), "ChangeSkillB");  // learning comes after the messages
}

TEST_F(ShotTest, CriticalRollSelectsItsText) {
    EXPECT_EQ(shoot({3, 50, 4, 17}), 6);  // 3 would hit as well; lowered to -47
    EXPECT_EQ(shown_, (std::vector<std::string>{"t11 n0>>n1"}));
    EXPECT_EQ(static_cast<int16_t>(rec().calls_of("GetSuccessLevel")[0].args[0]), 41 + 47);
    EXPECT_EQ(learned(), 0u);
}

TEST_F(ShotTest, NoDamageShowsTheWastedShotAndGivesFullPoints) {
    kit::w8(weapon_ + 0x29, 5);
    innate(b_, 0, 5, 0.0f);
    EXPECT_EQ(shoot({30, 4, 16}), 0);
    EXPECT_EQ(shown_, (std::vector<std::string>{"t9 n0>n1", "t9 n0>n1"}));
    EXPECT_EQ(pending_line(), "t14 n0~n1");
    EXPECT_EQ(learned(), 1u);
}

TEST_F(ShotTest, MissGivesHalfThePoints) {
    EXPECT_EQ(shoot({41, 8}), 0);
    EXPECT_EQ(shown_, (std::vector<std::string>{"t9 n0>n1"}));
    EXPECT_EQ(pending_line(), "t14 n0~n1");
    EXPECT_EQ(learned(), 1u);
    EXPECT_EQ(shoot({90, 9}), 0);
    EXPECT_EQ(learned(), 0u);
    skill_b(a_, 2, 0);  // 64, 32 on a miss
    EXPECT_EQ(shoot({90, 32}), 0);
    EXPECT_EQ(learned(), 1u);
}

TEST_F(ShotTest, AChanceBelowFiveStillHitsOnLowRolls) {
    kit::wf32(h::kUnmoved, 0.05f);  // 41 x 0.05 = 2
    EXPECT_EQ(shoot({4, 4, 99}), 6);
    EXPECT_EQ(shoot({5, 99}), 0);
}

}  // namespace
}  // namespace combattest
