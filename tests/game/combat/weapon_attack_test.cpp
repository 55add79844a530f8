// The hand-weapon attack: hit chance, critical roll, learning by use, damage dice, protection,
// damage-kind factors, the weapon's carried spell, and the whole blow with its messages.
//
// The two fighters every case starts from (all factors 1):
//   A: statistics 3 = 10, 4 = 12, 5 = 8, 6 = 5; weapon of second-group skill 2 (level 4), hit
//      bonus 7, one damage die, kind 0; skill 10 level 3, skill 8 level 2.
//   B: statistic 2 = 6, 5 = 9, 6 = 4; a hand item of defence 3 and protection 6; third-group
//      skill level 2, skill 10 level 1.
//   Hit chance: 6 x 4 + 7 + 2 x 3 + (10 + 12 + 5) = 64; minus 2 x 6, 4 and the defence
//   2 x 3 + 1 = 7: 41; plus 10 x skill 8: 61 (81 from behind).
//   Damage dice: statistic 4 of 12 passes the first threshold (10): class 1, with the weapon's
//   die two dice. Damage: 5 + success level + dice - protection 6 (0 from behind).
#include <cmath>
#include <functional>
#include <limits>

#include "attack_fixture.h"
#include "combat/combat.h"

namespace combattest {
namespace {

// Addresses of two factors that the tests set directly: the first scales the hit chance into the
// critical band, the second scales the learning value before it is cut to a byte.
constexpr uint32_t kF5 = 0x800D2974, kF6 = 0x800D2978;

// Tests each step of the hand-weapon blow on its own, starting from the same two fighters, so
// every expected number can be worked out from the header. Tests that change the fighters in a
// loop either call build again or set the changed field anew in each pass.
class WeaponTest : public AttackTest {
protected:
    void SetUp() override {
        AttackTest::SetUp();
        build();
        // The success level that damage adds is fixed at 3. It is set outside build, so making the
        // fighters again does not change it.
        success_ = 3;
    }
    // The two fighters of the header, new.
    void build() {
        // The spell answers are reset along with the fighters, since damage cases overwrite them
        // and a leftover answer would add to the next case's damage.
        cast_ = 0;
        spell_ok_ = 1;
        // The list is indexed by statistic number, starting at 0: its entry 3 is the 10 of the
        // header, entry 4 the 12, and so on.
        a_ = fighter_with(0, 5, 5, {0, 0, 0, 10, 12, 8, 5});
        weapon_ = weapon(a_, 2, 7, 1, 0);
        skill_b(a_, 2, 4);
        skill_level(a_, 10, 3);
        skill_level(a_, 8, 2);
        b_ = fighter_with(1, 6, 5, {0, 0, 6, 0, 0, 9, 4});
        hand_ = wear(b_, 1, 3, 6);
        skill_c(b_, 2);
        skill_level(b_, 10, 1);
    }
    int32_t hit_chance(uint32_t behind = 0) { return kit::call(game::ComputeHitChance, a_, b_, 6, 5, behind).s32(); }
    // A multiplier of 0 leaves out the attacker's own dice and keeps the weapon's.
    uint32_t damage(int32_t chance, int32_t eff, uint32_t mult = 1, uint32_t behind = 0) {
        return kit::call(game::ComputeWeaponDamage, a_, chance, eff, b_, mult, behind).u32();
    }
    // Gives an empty list when the function was not called, so a comparison fails cleanly. Code
    // that indexes the result must first be sure the call took place.
    std::vector<uint32_t> first_args(const std::string& name) {
        const auto calls = rec().calls_of(name);
        return calls.empty() ? std::vector<uint32_t>{} : calls.front().args;
    }
    uint32_t a_ = 0, b_ = 0, weapon_ = 0, hand_ = 0;
};

// Declared ahead because the case's setup takes the test class, while the test class takes the
// case as its parameter type.
class HitChanceTest;
struct HitCase {
    const char* what;
    std::function<void(HitChanceTest& t, uint32_t a, uint32_t b)> setup;
    uint32_t behind;
    int32_t chance;
};

// GoogleTest finds this by overload and prints the case by its description; otherwise it would
// fall back to dumping the struct's bytes.
void PrintTo(const HitCase& c, std::ostream* os) { *os << c.what; }

// The using declarations make the fixture's protected members public, because the setup lambdas in
// the case table stand outside the class.
class HitChanceTest : public WeaponTest, public ::testing::WithParamInterface<HitCase> {
public:
    using WeaponTest::active_indexes_;
    using WeaponTest::current;
    using WeaponTest::fit_;
    using WeaponTest::set_cell;
    using WeaponTest::sky;
    using WeaponTest::slot_entries;
    using WeaponTest::stance_level;
    using WeaponTest::stat;
};

TEST_P(HitChanceTest, FromTheRules) {
    GetParam().setup(*this, a_, b_);
    EXPECT_EQ(hit_chance(GetParam().behind), GetParam().chance);
}

// Factors multiply the finished 61 and the result is cut to a whole number: 61 x 0.5 = 30.5 gives
// 30. A floor of 5 is applied last, and there is no cap at 100. With statistic 2 of the target at
// 60, the subtraction grows from 12 to 120, so the chance computes to -47 and ends at 5.
const HitCase kHitCases[] = {
    {"plain", [](HitChanceTest&, uint32_t, uint32_t) {}, 0, 61},
    {"from behind", [](HitChanceTest&, uint32_t, uint32_t) {}, 1, 81},
    {"target with an active slot effect: no statistic 2, no defence",
     [](HitChanceTest& t, uint32_t, uint32_t b) {
         // The null entry is passed over and the active 9 found, which drops both subtractions: 61
         // + 12 + 7 = 80.
         HitChanceTest::slot_entries(b, {{0xFFFF, 0}, {9, 0}});
         t.active_indexes_.set(9);
     },
     0, 80},
    {"target with an inactive slot entry",
     [](HitChanceTest& t, uint32_t, uint32_t b) {
         HitChanceTest::slot_entries(b, {{8, 0}});
         t.active_indexes_.set(9);
     },
     0, 61},
    {"tired target",
     [](HitChanceTest&, uint32_t, uint32_t b) {
         // Being tired means that the current statistic 5 is 0; with 8 or 9 left, as in the other
         // cases, this factor is not applied.
         HitChanceTest::current(b, 5, 0);
         kit::wf32(hostattack::kF1, 0.5f);
     },
     0, 30},
    {"attacker two higher",
     [](HitChanceTest& t, uint32_t, uint32_t) {
         // The attacker's cell is two above the target's, giving a factor of 1 + 2 x 0.25 = 1.5:
         // 61 becomes 91.5, cut to 91.
         t.set_cell(5, 5, 2);
         kit::wf32(hostattack::kF2, 0.25f);
     },
     0, 91},
    {"attacker four lower: nothing left but the floor",
     [](HitChanceTest& t, uint32_t, uint32_t) {
         // Now the target's cell is four higher: 1 - 4 x 0.25 = 0, so the product is 0 and the
         // floor supplies the 5.
         t.set_cell(6, 5, 4);
         kit::wf32(hostattack::kF2, 0.25f);
     },
     0, 5},
    {"tired attacker",
     [](HitChanceTest&, uint32_t a, uint32_t) {
         HitChanceTest::current(a, 5, 0);
         kit::wf32(hostattack::kF3, 0.5f);
     },
     0, 30},
    {"sky state 4",
     [](HitChanceTest& t, uint32_t, uint32_t) {
         t.sky(4);
         kit::wf32(hostattack::kF4, 0.5f);
     },
     0, 30},
    {"fits the sky",
     [](HitChanceTest& t, uint32_t, uint32_t) {
         // The product of 122 stays as it is, which shows that a chance may exceed 100.
         t.fit_ = 1;
         kit::wf32(hostattack::kSkyFit, 2.0f);
     },
     0, 122},
    {"stance level 2",
     [](HitChanceTest& t, uint32_t, uint32_t) {
         // Each stance level adds one step to the factor: 1 + 2 x 0.25 = 1.5, so 61 gives 91.
         t.stance_level(2);
         kit::wf32(hostattack::kStanceStep, 0.25f);
     },
     0, 91},
    {"computes to 3",
     [](HitChanceTest&, uint32_t, uint32_t b) {
         HitChanceTest::current(b, 5, 0);
         kit::wf32(hostattack::kF1, 0.05f);
     },
     0, 5},
    {"computes below 0", [](HitChanceTest&, uint32_t, uint32_t b) { HitChanceTest::stat(b, 2, 60); }, 0, 5},
    {"a huge factor overflows to 0",
     [](HitChanceTest&, uint32_t, uint32_t b) {
         // The product, about 6.1e11, does not fit an integer. The conversion has to yield 0 and
         // not the largest value, or the chance would come out huge instead of at the floor.
         HitChanceTest::current(b, 5, 0);
         kit::wf32(hostattack::kF1, 1e10f);
     },
     0, 5},
    {"a NaN factor gives 0",
     [](HitChanceTest&, uint32_t a, uint32_t) {
         HitChanceTest::current(a, 5, 0);
         kit::wf32(hostattack::kF3, attack::kNaN);
     },
     0, 5},
    {"statistics of 255 read as 99 and 0",
     [](HitChanceTest&, uint32_t a, uint32_t) {
         // Statistic 3 loses its 10 and statistic 6 goes from 5 to 99, a gain of 94, for a chance
         // of 145.
         HitChanceTest::stat(a, 3, 255);  // current -1: 0; base 255: not read here
         HitChanceTest::stat(a, 6, 255);  // base capped at 99
     },
     0, 61 - 10 + 94},
};
INSTANTIATE_TEST_SUITE_P(Cases, HitChanceTest, ::testing::ValuesIn(kHitCases));

// The table checks the chance of 80; this checks that the values were never fetched, since reading
// and then ignoring them would give the same number.
TEST_F(WeaponTest, ActiveSlotEffectLeavesTheDefenceUnread) {
    slot_entries(b_, {{9, 0}});
    active_indexes_.set(9);
    EXPECT_EQ(hit_chance(), 80);
    EXPECT_TRUE(rec().calls_of("GetSkillLevelC").empty());
    // The attacker's statistics are still read, so only the pair of the target's own statistic
    // block and number 2 is ruled out.
    for (const kit::Call& c : rec().calls_of("GetStat"))
        EXPECT_FALSE(c.args[0] == kit::r32(character_of(b_) + 0x18) && c.args[1] == 2) << "statistic 2 of the target read";
}

// With the factor at 0.1, a chance of 50 gives a band of 5, further bounded by the skill level. A
// roll at or below the band is lowered by a d100, and any other roll comes back unchanged.
TEST_F(WeaponTest, CriticalRoll) {
    kit::wf32(kF5, 0.1f);
    struct Case {
        int32_t chance;
        uint8_t level;
        int32_t roll;
        std::vector<uint32_t> dice;
        int32_t effective;
    };
    const Case cases[] = {
        {50, 8, 5, {30}, -25},   // band min(5, 8) = 5: the roll lowered by a d100
        {50, 8, 6, {}, 6},       // outside the band: unchanged, no die
        {50, 3, 4, {}, 4},       // the skill level bounds the band
        {50, 3, 3, {100}, -97},
        {50, 8, 1, {100}, -99},
        {-40, 8, -3, {}, -3},    // a negative band: min(-4, 8)
        {-40, 8, -5, {10}, -15},
        {0x10032, 8, 5, {1}, 4}, // the chance is a halfword: 50
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "chance " << c.chance << ", level " << int{c.level} << ", roll " << c.roll);
        skill_level(a_, 7, c.level);
        dice_.rolls.assign(c.dice.begin(), c.dice.end());
        rec().clear();
        EXPECT_EQ(kit::call(game::CriticalRoll, a_, c.roll, c.chance, 7).s32(), c.effective);
        // An empty queue proves that the extra die was thrown when the roll lay inside the band.
        EXPECT_TRUE(dice_.rolls.empty());
        EXPECT_EQ(first_args("GetSkillLevel"), (std::vector<uint32_t>{kit::r32(character_of(a_) + 0x1C), 7}));
    }
}

TEST_F(WeaponTest, LearningByUse) {
    struct Case {
        uint32_t value;
        float scale;
        uint32_t roll;
        bool learns;
    };
    // A roll equal to the scaled value still learns. A factor of 1e10 or NaN converts to 0, so
    // even a roll of 1 fails, while -50 cut to a byte is 206, which no d100 can exceed.
    const Case cases[] = {{64, 0.5f, 32, true},  {64, 0.5f, 33, false}, {9, 1.0f, 9, true}, {9, 1.0f, 10, false},
                          {0x140, 1.0f, 64, true},  // the value is a byte: 64
                          {200, 2.0f, 144, true},   // 400 cut to a byte: 144
                          {200, 2.0f, 145, false}, {50, 1e10f, 1, false}, {50, attack::kNaN, 1, false}, {50, -1.0f, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "value " << c.value << " x " << c.scale << ", roll " << c.roll);
        kit::wf32(kF6, c.scale);
        dice_.rolls = {c.roll};
        rec().clear();
        // The skill number is cut to a byte as well: 0x105 must arrive at the skill change as 5,
        // with a gain of 1.
        kit::call(game::MaybeImproveSkill, a_, c.value, 0x105);
        const auto changes = rec().calls_of("ChangeSkillB");
        ASSERT_EQ(changes.size(), c.learns ? 1u : 0u);
        if (c.learns) { EXPECT_EQ(changes[0].args, (std::vector<uint32_t>{kit::r32(character_of(a_) + 0x1C), 5, 1})); }
    }
}

TEST_F(WeaponTest, DamageDiceClass) {
    // A threshold has to be exceeded, not just met: 10 stays in class 0 and 11 enters class 1, as
    // with 80 and 81. A current statistic of 255 reads as -1 and so passes none.
    const std::pair<uint8_t, uint32_t> cases[] = {{0, 0}, {10, 0}, {11, 1}, {20, 1}, {45, 4}, {80, 7}, {81, 8}, {99, 8}, {255, 0}};
    for (const auto& [s, cls] : cases) {
        current(a_, 4, s);
        EXPECT_EQ(kit::call(game::DamageDiceClass, a_).u32(), cls) << "statistic 4 of " << int{s};
    }
}

TEST_F(WeaponTest, ArmourProtectionAndDefence) {
    struct Case {
        const char* what;
        uint8_t own, body, skill10, shield;
        std::vector<std::pair<uint8_t, uint8_t>> effects;
        int hand_defence, hand_protection;  // -1: no hand item
        uint32_t armour, front, behind, defence;
    };
    // Penalties are summed in a byte before being subtracted: 200 + 100 becomes 44 and takes away
    // all of 10, while 200 + 60 becomes 4 and leaves 46 of 50. The difference stops at 0, but
    // adding the hand item may wrap: 250 + 10 gives 4. That item counts from the front only.
    // Defence is a byte too: 15 x 20 = 300 becomes 44.
    const Case cases[] = {
        {"nothing worn", 0, 0, 0, 0, {}, -1, -1, 0, 0, 0, 0},
        {"all parts", 4, 3, 12, 2, {{15, 0}, {3, 5}, {3, 2}}, 4, 6, 4 + 3 + 2 + 15 - 7, 17 + 6, 17, 2 * 4 + 12},
        {"penalty above the rest", 4, 3, 12, 0, {{3, 30}}, 4, 6, 0, 6, 0, 12},
        {"penalties add as a byte", 10, 0, 0, 0, {{3, 200}, {3, 100}}, -1, -1, 0, 0, 0, 0},
        {"penalty sum wraps", 50, 0, 0, 0, {{3, 200}, {3, 60}}, -1, -1, 46, 46, 46, 0},
        {"two bonus entries give 15 once", 1, 0, 0, 0, {{15, 0}, {15, 0}}, -1, -1, 16, 16, 16, 0},
        {"protection wraps to a byte", 250, 0, 0, 15, {}, 20, 10, 250, 4, 250, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t t = fighter_with(2, 1, 1, {});
        base_protection(t, c.own);
        if (c.body != 0) wear(t, 0, 0, c.body);
        skill_level(t, 10, c.skill10);
        skill_c(t, c.shield);
        if (!c.effects.empty()) effects(t, c.effects);
        // The item is worn only for real values; casting the -1 marker to a byte would put on an
        // item of 255.
        if (c.hand_defence >= 0) wear(t, 1, static_cast<uint8_t>(c.hand_defence), static_cast<uint8_t>(c.hand_protection));
        EXPECT_EQ(kit::call(game::CombatantArmourBase, t).u32(), c.armour);
        EXPECT_EQ(kit::call(game::CombatantProtection, t, 0).u32(), c.front);
        EXPECT_EQ(kit::call(game::CombatantProtection, t, 1).u32(), c.behind);
        EXPECT_EQ(kit::call(game::CombatantShieldDefence, t).u32(), c.defence);
    }
}

TEST_F(WeaponTest, ActiveSlotEffect) {
    active_indexes_.set(23);
    EXPECT_EQ(kit::call(game::HasActiveSlotEffect, b_).u32(), 0u);  // no slot table
    slot_entries(b_, {{0xFFFF, 0}, {22, 0}, {5, 0}});
    EXPECT_EQ(kit::call(game::HasActiveSlotEffect, b_).u32(), 0u);
    // The null word is skipped without a query, 22 is asked and refused, 23 accepted. Entry 24
    // must not be reached.
    slot_entries(b_, {{0xFFFF, 0}, {22, 0}, {23, 0}, {24, 0}});
    rec().clear();
    EXPECT_EQ(kit::call(game::HasActiveSlotEffect, b_).u32(), 1u);
    const auto asked = rec().calls_of("IsActiveEffectIndex");
    ASSERT_EQ(asked.size(), 2u);  // stops at the first active entry
    EXPECT_EQ(asked[1].args, (std::vector<uint32_t>{b_, 23}));
}

TEST_F(WeaponTest, DamageKindFactorOnAHit) {
    struct Case {
        const char* what;
        uint32_t kind;
        float factor;
        int32_t damage;
        int ai;  // -1: no AI record
        int32_t result;
        int ai_after;
    };
    // A kind that the target has no entry for returns the damage unchanged, even though the
    // entry's factor is 0. For a covered kind, a factor of exactly 0 gives 0 and any other result
    // below 1 becomes 1. The product is kept in a signed halfword: 20000 x 2 = 40000 turns
    // negative, hence 1.
    const Case cases[] = {
        {"kind not covered", 6, 0.0f, 9, -1, 9, -1},
        {"factor 0 gives nothing", 5, 0.0f, 9, -1, 0, -1},
        {"factor 0.1 keeps 1", 5, 0.1f, 1, -1, 1, -1},
        {"factor 0.1 of 30", 5, 0.1f, 30, -1, 3, -1},
        {"weakness marks a steered target", 5, 2.0f, 9, 0x08, 18, 0x1A},
        {"not steered, not marked", 5, 2.0f, 9, 0x01, 18, 0x01},
        {"at the threshold, not marked", 5, 1.5f, 10, 0x08, 15, 0x08},
        {"negative factor keeps 1", 5, -1.0f, 9, -1, 1, -1},
        {"NaN factor keeps 1", 5, attack::kNaN, 9, 0x08, 1, 0x08},
        {"wraps, then keeps 1", 5, 2.0f, 20000, -1, 1, -1},
    };
    // The factor has to exceed this threshold before a steered target is marked, so 1.5 itself
    // leaves the AI byte alone, while 2.0 adds bits 0x12 to 0x08.
    kit::wf32(hostattack::kF8, 1.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t t = fighter_with(2, 1, 1, {});
        innate(t, 1, 5, c.factor);
        uint32_t ai = 0;
        if (c.ai >= 0) {
            ai = kit::alloc(28);
            kit::w8(ai + 9, static_cast<uint8_t>(c.ai));
            kit::w32(t + 0x44, ai);
        }
        // The first argument is no fighter's address, so the expected results must not depend on
        // the attacker.
        EXPECT_EQ(kit::call(game::ApplyDamageKind, 0xDEAD, t, c.damage, c.kind).s32(), c.result);
        if (c.ai >= 0) { EXPECT_EQ(kit::r8(ai + 9), c.ai_after); }
    }
}

TEST_F(WeaponTest, DamageFromTheRules) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        int32_t chance, eff;
        uint32_t mult, behind, roll;
        std::vector<uint32_t> dice;  // RollDice's arguments
        uint32_t damage;
    };
    // Kind 5 on both the weapon and the target brings the factor into play after a negative sum.
    // The sum is raised to 1 before the factor, so factor 0 still gives 0, and factor 0.1 gives
    // 0.1, which is raised to 1 again.
    const auto kind5 = [this](float f) {
        // The factor is captured by value because the returned lambda runs long after this call
        // has ended.
        return [this, f] {
            kit::w8(weapon_ + 0x29, 5);
            stat(a_, 6, 2);
            base_protection(b_, 10);  // 2 + 3 + 4 - 16 = -7
            innate(b_, 0, 5, f);
        };
    };
    // The queued roll stands for the total of all dice, so the case without the attacker's dice
    // also gives 6; only the dice count passed to RollDice tells them apart. A weapon with 255
    // dice plus the attacker's one wraps to 0 dice. From behind, skill 8 adds 2 x 2 and the hand
    // item's 6 is not subtracted, giving 16.
    const std::vector<Case> cases = {
        {"plain", [] {}, 61, 50, 1, 0, 4, {2, 6}, 5 + 3 + 4 - 6},
        {"without the attacker's dice", [] {}, 61, 50, 0, 0, 4, {1, 6}, 6},
        {"from behind: skill 8 twice, no hand item", [] {}, 61, 50, 1, 1, 4, {2, 6}, 5 + 3 + 4 + 4},
        {"-7 becomes 1", kind5(1.0f), 61, 50, 1, 0, 4, {2, 6}, 1},
        {"-7, then factor 0", kind5(0.0f), 61, 50, 1, 0, 4, {2, 6}, 0},
        {"-7, then factor 0.1", kind5(0.1f), 61, 50, 1, 0, 4, {2, 6}, 1},
        {"the carried spell adds",
         [this] {
             kit::w32(weapon_ + 0x1C, kit::alloc(2));
             cast_ = 7;
         },
         61, 50, 1, 0, 4, {2, 6}, 13},
        {"the spell's no-damage answers add nothing",
         [this] {
             kit::w32(weapon_ + 0x1C, kit::alloc(2));
             cast_ = 0xFFFE;
         },
         61, 50, 1, 0, 4, {2, 6}, 6},
        {"the sum is a halfword",
         [this] {
             // 0xFFFC lies just below the three no-damage answers, so it counts as damage: 6 +
             // 65532 = 65538, kept as 2.
             kit::w32(weapon_ + 0x1C, kit::alloc(2));
             cast_ = 0xFFFC;
         },
         61, 50, 1, 0, 4, {2, 6}, (6 + 0xFFFC) & 0xFFFF},
        {"dice wrap to a byte",
         [this] { kit::w8(weapon_ + 0x26, 255); }, 61, 50, 1, 0, 4, {0, 6}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fighters are made first and changed by the setup afterwards, because the setups
        // write to the weapon that build has just created. This order also removes the previous
        // case's spell, kind and dice.
        build();
        rec().clear();
        c.setup();
        dice_.rolls = {c.roll};
        EXPECT_EQ(damage(c.chance, c.eff, c.mult, c.behind), c.damage);
        EXPECT_EQ(first_args("RollDice"), c.dice);
        ASSERT_FALSE(first_args("GetSuccessLevel").empty());
        // The success level is looked up from the margin, chance minus effective roll: 61 - 50 =
        // 11.
        EXPECT_EQ(static_cast<int16_t>(first_args("GetSuccessLevel")[0]), c.chance - c.eff);
    }
}

TEST_F(WeaponTest, CarriedSpell) {
    // The carried spell is two bytes. The first, 3, becomes the high byte of the spell's number
    // and also picks the table entry that supplies the low byte, giving 0x0321. The second, 4, is
    // passed on unchanged.
    const uint32_t carried = kit::alloc(2);
    kit::w8(carried, 3);
    kit::w8(carried + 1, 4);
    kit::w8(attack::kSpellNumbers + 3, 0x21);
    EXPECT_EQ(kit::call(game::CastWeaponSpell, a_, b_).u32(), 0u);  // none carried
    EXPECT_TRUE(rec().calls_of("InitSpell").empty());
    kit::w32(weapon_ + 0x1C, carried);
    struct Case {
        uint32_t can_target, cast, result;
    };
    // The three highest halfwords mean no damage and give 0, while 0xFFFC is passed through. The
    // answer is cut to a halfword, so 0x10009 gives 9. A target that is not allowed gives 0
    // whatever the cast would have answered.
    const Case cases[] = {{1, 9, 9}, {1, 0xFFFD, 0}, {1, 0xFFFE, 0}, {1, 0xFFFF, 0}, {1, 0xFFFC, 0xFFFC}, {1, 0x10009, 9}, {0, 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "can target " << c.can_target << ", cast " << c.cast);
        spell_ok_ = c.can_target;
        cast_ = c.cast;
        rec().clear();
        EXPECT_EQ(kit::call(game::CastWeaponSpell, a_, b_).u32(), c.result);
        const auto init = rec().calls_of("InitSpell");
        ASSERT_EQ(init.size(), 1u);
        // The spell's buffer is created inside the function, so its address is taken from the
        // first call and expected again in every later one.
        const uint32_t spell = init[0].args[0];
        EXPECT_EQ((std::vector<uint32_t>{init[0].args[1], init[0].args[2]}), (std::vector<uint32_t>{0x0321, 4}));
        EXPECT_EQ(first_args("SpellCanTarget"), (std::vector<uint32_t>{a_, b_, spell}));
        if (c.can_target != 0)
            EXPECT_EQ(first_args("CastSpell"), (std::vector<uint32_t>{a_, b_, spell, 1}));
        else
            EXPECT_TRUE(rec().calls_of("CastSpell").empty());
        EXPECT_EQ(first_args("FreeItemBuffers"), (std::vector<uint32_t>{spell}));
        // The buffers have to be freed last, after the cast has used them, and also when the
        // target was refused and no cast took place.
        EXPECT_EQ(rec().names().back(), "FreeItemBuffers");
    }
}

class WeaponBlowTest : public WeaponTest {
protected:
    // Rolls are queued in the order the blow takes them: the hit roll, the critical's d100 if the
    // hit roll falls in the band, the damage dice on a hit, and the learning roll. Leftover rolls
    // fail the test, so a skipped step is noticed.
    uint32_t blow(std::vector<uint32_t> rolls) {
        dice_.rolls.assign(rolls.begin(), rolls.end());
        shown_.clear();
        rec().clear();
        const uint32_t r = kit::call(game::ResolveWeaponAttack, a_, b_).u32();
        EXPECT_TRUE(dice_.rolls.empty()) << dice_.rolls.size() << " rolls left";
        return r;
    }
    size_t learned() { return rec().calls_of("ChangeSkillB").size(); }
};

TEST_F(WeaponBlowTest, WithoutAWeaponNothingHappens) {
    // The attacker's weapon pointer is cleared. The blow has to end before any roll, message or
    // check of the direction.
    kit::w32(character_of(a_) + 0x24, 0);
    EXPECT_EQ(blow({}), 0u);
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(rec().calls_of("IsAttackFromBehind").empty());
}

TEST_F(WeaponBlowTest, HitMissAndCritical) {
    // Band: min(61 x 1, skill 10 level 3) = 3. Learning at weapon level 4: 16 (8 on a miss).
    EXPECT_EQ(blow({50, 4, 16}), 6u);
    EXPECT_EQ(shown_, (std::vector<std::string>{"t9 n0>n1"}));
    EXPECT_EQ(pending_line(), "t12 n1=6");
    EXPECT_EQ(learned(), 1u);
    EXPECT_EQ(first_args("RollDice"), (std::vector<uint32_t>{1, 100}));

    // The roll of 2 lies within the band of 3, so 30 is taken off and the effective roll is -28.
    // That widens the margin to 61 + 28 = 89. The learning roll of 17 just misses the value of 16.
    EXPECT_EQ(blow({2, 30, 4, 17}), 6u);  // 2 - 30: critical
    EXPECT_EQ(shown_, (std::vector<std::string>{"t11 n0>>n1"}));
    EXPECT_EQ(static_cast<int16_t>(first_args("GetSuccessLevel")[0]), 61 + 28);
    EXPECT_EQ(learned(), 0u);

    EXPECT_EQ(blow({1, 100, 4, 99}), 6u);  // 1 - 100 = -99
    EXPECT_EQ(static_cast<int16_t>(first_args("GetSuccessLevel")[0]), 61 + 99);

    // A miss throws no damage dice, so the second roll is already the one for learning, which
    // succeeds at exactly half of 16.
    EXPECT_EQ(blow({61, 8}), 0u);  // a roll equal to the chance misses
    EXPECT_EQ(shown_, (std::vector<std::string>{"t9 n0>n1"}));
    EXPECT_EQ(pending_line(), "t8 n1");
    EXPECT_EQ(learned(), 1u);
    EXPECT_TRUE(rec().calls_of("GetSuccessLevel").empty());
}

// A factor of 0 turns the hit into no damage: the attack line is shown a second time and the
// pending line is the one a miss leaves. The learning roll is still taken, as on any hit.
TEST_F(WeaponBlowTest, HitWithoutDamageShowsTheNoDamageLines) {
    kit::w8(weapon_ + 0x29, 5);
    innate(b_, 0, 5, 0.0f);
    EXPECT_EQ(blow({50, 4, 99}), 0u);
    EXPECT_EQ(shown_, (std::vector<std::string>{"t9 n0>n1", "t9 n0>n1"}));
    EXPECT_EQ(pending_line(), "t8 n1");
}

TEST_F(WeaponBlowTest, FromBehind) {
    behind_ = 1;
    EXPECT_EQ(blow({50, 4, 99}), 16u);  // 5 + 3 + 4 + 2 x 2, the hand item's 6 ignored
    // The chance from behind is 81, so the same roll of 50 now has a margin of 31.
    EXPECT_EQ(static_cast<int16_t>(first_args("GetSuccessLevel")[0]), 81 - 50);
    EXPECT_EQ(first_args("IsAttackFromBehind"), (std::vector<uint32_t>{a_, b_}));
}

TEST_F(WeaponBlowTest, LearningValueByWeaponLevel) {
    struct Case {
        uint8_t level;
        bool hit;
        uint32_t value;
    };
    // The hit values match the square of 8 minus the level, held at 5 from level 6 on: 64, 49, 9,
    // 5. A miss halves them and rounds down, so 49 gives 24. Level 15 has no miss case, since its
    // chance lies above 100.
    const Case cases[] = {{0, true, 64}, {0, false, 32}, {1, true, 49}, {1, false, 24}, {5, true, 9},
                          {5, false, 4}, {6, true, 5},   {6, false, 2}, {15, true, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << int{c.level} << (c.hit ? ", hit" : ", miss"));
        skill_b(a_, 2, c.level);
        // A roll of 20 hits at every level used here and stays above the critical band of 3, so no
        // extra die is needed; 100 misses at the levels tested for a miss.
        const auto rolls = [&](uint32_t learn) {
            return c.hit ? std::vector<uint32_t>{20, 4, learn} : std::vector<uint32_t>{100, learn};
        };
        // Rolling the value itself and then one more pins the limit from both sides.
        blow(rolls(c.value));
        EXPECT_EQ(learned(), 1u);
        blow(rolls(c.value + 1));
        EXPECT_EQ(learned(), 0u);
    }
}

}  // namespace
}  // namespace combattest
