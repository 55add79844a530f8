// Spell casting, resistance and effects. The caster A is party member 0 in slot 0 with
// statistic 0 = 5 and base statistic 6 = 4, so the cast chance is 6 x rank + 24 with every
// factor 1; B stands in slot 1 with statistics 1 = 10, 3 = 7 and base 6 = 3: resistance
// value 3 x 10 + 7 + 3 = 40 (every factor 1, no slot bonus).
#include <string>
#include <vector>

#include "action_fixture.h"
#include "combat/combat.h"

namespace combattest {
namespace {

using Lines = std::vector<std::string>;

// Runs CastSpell and the steps under it on one caster and one target, both rebuilt by SetUp for
// each test. A test scripts the dice in dice_.rolls and the success level in success_, enters
// either through cast() for the whole path or directly at one step, then checks the recorded
// calls, the message lines and the bytes left in memory. Rolls are used up in the order the game
// asks for them, so their order in a script matters. A second cast in the same test rolls again
// only if the stored level or the acted bit was put back first.
class SpellTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        a_ = member(0, 0);
        stat(a_, 0, 5);
        stat(a_, 6, 4);
        b_ = fighter_with(1, 6, 5, {0, 10, 0, 7, 0, 9, 3}, 0x0012);
        // Source kind 1 is a readied spell, kind 3 a readied item. Level 0xFE stands for "nothing
        // rolled yet": a cancel returns to it, a failed cast roll leaves 0xFF, and a success
        // stores its level there.
        source_kind(a_, 1);
        level(a_, 0xFE);
    }
    // Returns the damage, or 0xFFFE when the cast was cancelled or its roll failed. A nonzero
    // as_is leaves out the component, the cost and the effective rank, and turns the d100 straight
    // into a level.
    uint32_t cast(uint32_t s, uint32_t as_is = 0) { return kit::call(game::CastSpell, a_, b_, s, as_is).u32(); }
    // Enters at the effect step, so rank and power come from the test and no cast roll is made.
    // The result is signed because a spell that heals or leaves a status answers -1 instead of
    // damage.
    int32_t call_game_effect(uint32_t s, uint32_t rank, uint32_t power) {
        return kit::call(game::ApplySpellEffect, a_, s, b_, rank, power).s32();
    }
    uint32_t a_ = 0, b_ = 0;
};

TEST_F(SpellTest, SpellNotForCombat) {
    for (const uint32_t quiet : {0u, 1u}) {
        SCOPED_TRACE(quiet);
        lines_.clear();
        // A stored level of 3 makes the reset visible: the cancel has to bring it back to 0xFE in
        // both passes, while the as_is pass drops only the message lines.
        level(a_, 3);
        EXPECT_EQ(cast(spell(3, 2, 4, 0), quiet), 0xFFFEu);
        EXPECT_EQ(lines_, quiet ? Lines{} : (Lines{"M:t22", "P:t22"}));
        EXPECT_EQ(level_of(a_), 0xFEu);
    }
}

TEST_F(SpellTest, MissingComponent) {
    // Component number 6 becomes item 0x1106, and stock_ holds none of it, so the removal fails
    // and the cast is cancelled.
    const uint32_t s = spell(3, 2, 4, 1, 6);
    effective_rank_ = 2;
    EXPECT_EQ(cast(s), 0xFFFEu);
    EXPECT_EQ(lines_, (Lines{"M:t23 %s", "P:t23 %s"}));
    EXPECT_EQ(level_of(a_), 0xFEu);
    EXPECT_EQ(kit::r8(character_of(a_) + 0x3D), 0u);
    ASSERT_EQ(count("InventoryRemove"), 1u);
    EXPECT_EQ(rec().calls_of("InventoryRemove")[0].args, (std::vector<uint32_t>{inventory_, 0x1106, 1}));
    EXPECT_EQ(rec().calls_of("ClearReachMap").at(0).args[0], record_ + 0x4F0C);
    // The component comes before the cost: a cast stopped for want of it must not have paid
    // anything.
    EXPECT_EQ(count("PayCost"), 0u);

    // A creature casts it without one: the roll (1 < 36) succeeds, level 3, B resists nothing.
    lines_.clear();
    rec().clear();
    kit::w16(a_ + 0x2C, kit::r16(a_ + 0x2C) | 0x20);
    source_kind(a_, 1);  // the cancel forgot the readied spell
    success_ = 3;
    // In order: the cast roll 1 against 6 x 2 + 24 = 36, the improvement roll 100, which fails,
    // and the damage 7. A resistance roll would have used up the 7.
    dice_.rolls = {1, 100, 7};
    EXPECT_EQ(cast(s), 7u);
    EXPECT_EQ(count("InventoryRemove"), 0u);
    EXPECT_EQ(rec().calls_of("RollDice").back().args, (std::vector<uint32_t>{7, 6}));  // dice 4 + power 3
}

TEST_F(SpellTest, FailedCastRoll) {
    const uint32_t s = spell(3, 0, 4, 2, 6);
    stock_[0x1106] = 1;
    // chance 24 at rank 0; roll 24 fails; the improvement chance is 25 / 2 = 12.
    dice_.rolls = {24, 12};
    EXPECT_EQ(cast(s), 0xFFFEu);
    EXPECT_EQ(level_of(a_), 0xFFu);
    EXPECT_EQ(rec().calls_of("InventoryFailedCast").at(0).args, (std::vector<uint32_t>{inventory_, 0x1106, 1}));
    EXPECT_EQ(lines_, (Lines{"M:t25 n0", "P:t25 n0"}));
    // Byte 0x14 of the spell is its rank. The improvement roll of 12 is within the chance of 12,
    // so even a failed cast raises rank 0 to 1.
    EXPECT_EQ(kit::r8(s + 0x14), 1u);
    stock_[0x1106] = 1;
    dice_.rolls = {24, 13};
    EXPECT_EQ(cast(s), 0xFFFEu);
    EXPECT_EQ(kit::r8(s + 0x14), 1u);
}

// A readied item (not a spell) spends a charge and takes a plain d100 for its level; without
// charges the action is cancelled.
TEST_F(SpellTest, ReadiedItemCharges) {
    const uint32_t s = spell(3, 2, 4, 1, 6);
    source_kind(a_, 3);
    charges_ = 2;
    success_ = 6;
    // For an item the 77 goes to GetSuccessLevel unchanged, whereas a spell's roll is first
    // compared with a cast chance.
    dice_.rolls = {77};
    EXPECT_EQ(kit::call(game::BeginReadiedAction, a_, b_, s, 0).u32(), 1u);
    EXPECT_EQ(count("UseCharge"), 1u);
    EXPECT_EQ(rec().calls_of("GetSuccessLevel").at(0).args[0], 77u);
    EXPECT_EQ(level_of(a_), 6u);
    EXPECT_EQ(count("InventoryRemove") + count("PayCost"), 0u);
    // Clears bit 0, the "has acted" mark left by the first action, so that the second begins as a
    // fresh one.
    kit::w16(a_ + 0x2C, 0x0002);
    rec().clear();
    charges_ = 0;
    EXPECT_EQ(kit::call(game::BeginReadiedAction, a_, b_, s, 0).u32(), 0u);
    EXPECT_EQ(count("UseCharge"), 0u);
    EXPECT_EQ(lines_, (Lines{"M:t25 n0", "P:t25 n0"}));
    EXPECT_EQ(level_of(a_), 0xFEu);
    EXPECT_EQ(kit::r8(character_of(a_) + 0x3D), 0u);
    EXPECT_EQ(rec().calls_of("ClearReachMap").at(0).args[0], record_ + 0x4F0C);
    // A cancelled action must not count as the fighter's action, so bit 0 stays clear.
    EXPECT_EQ(kit::r16(a_ + 0x2C) & 1, 0);
}

TEST_F(SpellTest, RankImprovementChance) {
    struct Case {
        uint8_t rank;
        int16_t roll;  // the cast roll against chance 50
        uint32_t improvement_roll;
        uint8_t rank_after;
    };
    // The pairs sit on both sides of each limit. At rank 0 a success improves on 25 but not 26, a
    // failure on 12 but not 13; at rank 3 a success improves on 4 but not 5. Rank 10 is the
    // ceiling: 9 rises to 10, 10 stays, and stored ranks of 200 or 255 come back as 10.
    const Case cases[] = {{0, 10, 25, 1},  {0, 10, 26, 0},  {0, 60, 12, 1},  {0, 60, 13, 0},  {3, 10, 4, 4},
                          {3, 10, 5, 3},   {4, 10, 3, 5},   {4, 10, 4, 4},   {9, 10, 3, 10}, {10, 10, 3, 10},
                          {200, 10, 3, 10}, {255, 60, 1, 10}, {2, 60, 5, 2},  {2, 60, 4, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.rank) + " roll " + std::to_string(k.roll) + " then " + std::to_string(k.improvement_roll));
        const uint32_t s = spell(3, k.rank, 4, 2);
        // One scripted roll is enough, since the cast roll is handed to ResolveCastRoll as an
        // argument and only the improvement is rolled inside.
        dice_.rolls = {k.improvement_roll};
        success_ = 4;
        const uint32_t ok = kit::call(game::ResolveCastRoll, a_, s, k.roll, 50).u32();
        // The roll must be strictly below the chance. This differs from the stance, where a roll
        // equal to the chance succeeds.
        EXPECT_EQ(ok, k.roll < 50 ? 1u : 0u);
        EXPECT_EQ(level_of(a_), k.roll < 50 ? 4u : 0xFFu);
        EXPECT_EQ(kit::r8(s + 0x14), k.rank_after);
    }
}

TEST_F(SpellTest, ZeroDiceStillTakesTheSlayingFactor) {
    // Dice byte 5 rolls as many dice as the rank: rank 0 and power 0 roll no dice.
    for (const auto& [factor, expect] : std::vector<std::pair<std::optional<float>, uint32_t>>{{std::nullopt, 0}, {2.0f, 1}}) {
        // Without a factor the 0 stays 0. With factor 2 the product 0 x 2 = 0 is raised to the
        // minimum of 1.
        slaying_ = factor;
        // The previous pass left the acted bit set; with it the cast would skip the d100 and the
        // two scripted rolls would no longer line up.
        kit::w16(a_ + 0x2C, 0x0002);
        success_ = 0;
        dice_.rolls = {50, 0};
        EXPECT_EQ(cast(spell(3, 0, 5, 1), 1), expect);
        EXPECT_EQ(rec().calls_of("RollDice").back().args, (std::vector<uint32_t>{0, 6}));
        rec().clear();
    }
}

TEST_F(SpellTest, AsIsAndTheSecondCastOfATurn) {
    const uint32_t s = spell(3, 6, 4, 1, 6);
    // An effective rank of 1 that must not be asked for: the as_is cast never calls
    // GetEffectiveRank.
    effective_rank_ = 1;
    success_ = 2;
    dice_.rolls = {90, 11};
    EXPECT_EQ(cast(s, 1), 11u);
    EXPECT_EQ(rec().calls_of("RollDice").at(1).args, (std::vector<uint32_t>{6, 6}));  // dice 4 + power 2
    EXPECT_EQ(rec().calls_of("GetSuccessLevel").at(0).args[0], 90u);
    for (const char* n : {"GetEffectiveRank", "InventoryRemove", "PayCost", "CriticalRoll"}) EXPECT_EQ(count(n), 0u) << n;
    EXPECT_TRUE(lines_.size() == 2 && lines_[0] == "M:t27 n0:s3");
    EXPECT_EQ(kit::r16(a_ + 0x2C) & 1, 1);

    // Acted already: no roll at all, the stored level is the power.
    rec().clear();
    // With the acted bit still set, level 5 serves as the power: dice 4 + power 5 = 9 dice, and
    // one scripted roll covers the whole cast.
    level(a_, 5);
    dice_.rolls = {13};
    EXPECT_EQ(cast(s, 0), 13u);
    EXPECT_EQ(rec().calls_of("RollDice").size(), 1u);
    EXPECT_EQ(rec().calls_of("RollDice")[0].args, (std::vector<uint32_t>{9, 6}));
}

TEST_F(SpellTest, CastChance) {
    struct Case {
        uint8_t rank, hands_flag, sky2, sky3;
        float t4, t5;
        int32_t expect;
    };
    // Traced: (6 x 3 + 24) x 2 = 84 and 42 x 0.5 = 21. 24 x 0.1 = 2.4 is lifted to 5, but a
    // negative product stays at -24. For rank 200, 1224 x 100 = 122400 wraps in signed 16 bits to
    // 122400 - 131072 = -8672.
    const Case cases[] = {{3, 0, 0, 2, 2.0f, 1.0f, 84},   {3, 4, 1, 0, 1.0f, 0.5f, 21}, {0, 0, 0, 0, 0.1f, 1.0f, 5},
                          {0, 0, 0, 0, -1.0f, 1.0f, -24}, {200, 0, 0, 0, 100.0f, 1.0f, -8672}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.rank) + "/" + std::to_string(k.hands_flag));
        kit::w8(kit::r32(character_of(a_) + 0x14) + 0x0C, k.hands_flag);
        sky(k.sky2);
        kit::w8(sky_ + 3, k.sky3);
        kit::wf32(act::kCastT4 + 4 * k.sky3, k.t4);
        kit::wf32(act::kCastT5 + 4 * k.sky2, k.t5);
        EXPECT_EQ(kit::call(game::ComputeCastChance, a_, k.rank).s32(), k.expect);
        // Both table entries go back to 1, because later cases may read the same index and expect
        // no factor there.
        kit::wf32(act::kCastT4 + 4 * k.sky3, 1.0f);
        kit::wf32(act::kCastT5 + 4 * k.sky2, 1.0f);
    }
}

// Three outcomes are covered. A roll of 41 is over the value and changes nothing. A roll of 30
// with resistance level 3 against cast level 5 lets the spell through with power 10 - 3 = 7. A
// resistance level equal to or above the cast level stops it. A nonzero byte at 0x28 of the target
// also stops a partly resisted spell and is used up by that: 9 falls to 7, and 1 falls to 0.
TEST_F(SpellTest, Resistance) {
    struct Case {
        uint32_t roll, level, cast_level, absorb;
        uint32_t takes, power_after, absorb_after;
        bool resisted_lines;
    };
    // Power starts at 10; resistance value 40.
    const Case cases[] = {{41, 0, 5, 0, 1, 10, 0, false}, {30, 3, 5, 0, 1, 7, 0, false}, {30, 3, 5, 1, 0, 10, 0, true},
                          {30, 3, 5, 9, 0, 10, 7, true},  {30, 5, 5, 0, 0, 10, 0, true},  {40, 6, 5, 0, 0, 10, 0, true}};
    const uint32_t s = spell(3, 2, 4, 2);
    // The power is passed by address and read and written as one byte, so it lives in game memory
    // and is set to 10 again for each case.
    const uint32_t power = kit::alloc(4);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.roll) + " level " + std::to_string(k.level) + " absorb " + std::to_string(k.absorb));
        lines_.clear();
        dice_.rolls = {k.roll};
        success_ = k.level;
        level(a_, static_cast<uint8_t>(k.cast_level));
        kit::w8(b_ + 0x28, static_cast<uint8_t>(k.absorb));
        kit::w8(power, 10);
        rec().clear();
        EXPECT_EQ(kit::call(game::RollSpellResistance, a_, s, b_, power).u32(), k.takes);
        EXPECT_EQ(kit::r8(power), k.power_after);
        EXPECT_EQ(kit::r8(b_ + 0x28), k.absorb_after);
        // The level comes from the margin 40 - roll, so a roll of 40 still resists, with margin 0.
        // At 41 there is no margin to convert.
        if (k.roll <= 40) { EXPECT_EQ(rec().calls_of("GetSuccessLevel").at(0).args[0], 40 - k.roll); }
        EXPECT_EQ(lines_, k.resisted_lines ? (Lines{"M:t27 n0:s3", "P:t26 n1"}) : Lines{});
    }
}

TEST_F(SpellTest, TheWorldBoundSpellFailsWhileTheStateIsSet) {
    kit::w8(act::kWorldBoundSpell, 9);
    const uint32_t s = spell(9, 2, 4, 1);
    const uint32_t power = kit::alloc(4);
    // Any focus value used here other than 0xFF counts as the state being set. The refusal comes
    // before the side is looked at, since the same side 1 spell passes once the byte is 0xFF.
    kit::w8(act::kFocus, 3);
    EXPECT_EQ(kit::call(game::RollSpellResistance, a_, s, b_, power).u32(), 0u);
    EXPECT_EQ(lines_, (Lines{"M:t25 n0", "P:t25 n0"}));
    kit::w8(act::kFocus, 0xFF);
    lines_.clear();
    EXPECT_EQ(kit::call(game::RollSpellResistance, a_, s, b_, power).u32(), 1u);  // side 1: no roll
    EXPECT_TRUE(lines_.empty());
}

TEST_F(SpellTest, HitPointDice) {
    hp_[character_of(b_)] = 23;
    // Index 15 ignores its dice byte: the result is 23, matching B's hit points, not the 7 that
    // dice 4 + power 3 would suggest.
    EXPECT_EQ(call_game_effect(spell(15, 2, 4), 2, 3), 23);
    EXPECT_EQ(lines_, (Lines{"M:t27 n0:s15", "P:t28 s15@n1", "N4:t58 n1"}));
}

TEST_F(SpellTest, IndexElevenBySide) {
    const uint32_t s = spell(11, 3, 6);
    EXPECT_EQ(call_game_effect(s, 3, 2), 6);  // an enemy: its dice
    EXPECT_EQ(count("HealCharacter"), 0u);
    // Without flag 0x10 the target is on the caster's side, and the same spell heals instead of
    // hurting.
    kit::w16(b_ + 0x2C, 0x0002);
    EXPECT_EQ(call_game_effect(s, 3, 2), -1);
    EXPECT_EQ(rec().calls_of("HealCharacter").at(0).args, (std::vector<uint32_t>{character_of(b_), 11, 3, 2, 5400, 1}));
}

TEST_F(SpellTest, LastingEffects) {
    for (const uint32_t idx : {20u, 33u}) {
        SCOPED_TRACE(idx);
        rec().clear();
        // Bytes 0x29 and 0x2A start nonzero so that the clearing done by a lasting effect can be
        // seen.
        kit::w8(b_ + 0x29, 9);
        kit::w8(b_ + 0x2A, 9);
        EXPECT_EQ(call_game_effect(spell(idx, 4, 0), 4, 6), -1);
        EXPECT_EQ(kit::r8(b_ + 0x29), 0u);
        EXPECT_EQ(kit::r8(b_ + 0x2A), 0u);
        // The 7200 here belongs to rank 4 and the 5400 of index 11 to rank 3, which is 1800 per
        // rank in both cases. Index 33 also reaches the caster, through HealCharacter with power
        // 0.
        EXPECT_EQ(rec().calls_of("ApplyStatusEffect").at(0).args,
                  (std::vector<uint32_t>{character_of(b_), idx, 4, 7200, 6, b_}));
        if (idx == 33)
            EXPECT_EQ(rec().calls_of("HealCharacter").at(0).args, (std::vector<uint32_t>{character_of(a_), 33, 4, 0, 7200, 0}));
        else
            EXPECT_EQ(count("HealCharacter"), 0u);
    }
    lasting_ = 1;  // a database flag makes a dice spell lasting too
    EXPECT_EQ(call_game_effect(spell(20, 1, 7), 1, 0), -1);
    lasting_ = 0;
    EXPECT_EQ(call_game_effect(spell(20, 1, 7), 1, 0), 7);
    EXPECT_EQ(call_game_effect(spell(20, 8, 5), 8, 0), 8);  // dice byte 5: the rank
}

TEST_F(SpellTest, CreatureLimitOfListB) {
    kit::w8(act::kListB, 21);
    kit::w8(act::kListB + 1, 0xFF);
    kit::w8(record_ + 0x03, 2);
    kit::w8(record_ + 0x01, 7);
    // Slots 2..6: two of the fight's own (no flag 0x10), one held (0x10 with an active slot
    // effect), one plain hostile creature, one fallen.
    fighter_with(2, 1, 1, {}, 0x0002);
    fighter_with(3, 1, 2, {}, 0x0002);
    const uint32_t held = fighter_with(4, 1, 3, {}, 0x0012);
    // Entry 40 counts as active only because the active list below names it. That makes this
    // creature count for the caster's side in spite of flag 0x10, giving three with slots 2 and 3.
    slot_entries(held, {{40, 1}});
    fighter_with(5, 1, 4, {}, 0x0012);
    fallen_.insert(character_of(fighter_with(6, 1, 5, {}, 0x0002)));
    kit::w8(act::kActiveList, 40);
    kit::w8(act::kActiveList + 1, 0xFF);
    const uint32_t s = spell(21, 2, 6);
    kit::w8(record_ + 0x07, 3);
    // A refusal by the limit returns 0, not -1, and says so in the lines; with byte 0x07 at 12 the
    // same three creatures are no obstacle.
    EXPECT_EQ(call_game_effect(s, 2, 0), 0);
    EXPECT_EQ(lines_, (Lines{"M:t27 n0:s21", "P:t26 n1"}));
    kit::w8(record_ + 0x07, 12);
    EXPECT_EQ(call_game_effect(s, 2, 0), 6);
    kit::w8(record_ + 0x07, 3);
    kit::w16(a_ + 0x2C, 0x0012);  // a hostile caster is not limited by list B
    EXPECT_EQ(kit::call(game::CheckListBSpellLimit, a_, b_, s, 21).u32(), 1u);
    kit::w16(a_ + 0x2C, 0x0002);
    // 0x52D0 starts a table of 32-bit combatant addresses indexed by slot, so + 8 is slot 2.
    // Giving it flag 0x10 takes it out of the count.
    kit::w16(kit::r32(record_ + 0x52D0 + 8) + 0x2C, 0x0012);  // two left: allowed
    EXPECT_EQ(kit::call(game::CheckListBSpellLimit, a_, b_, s, 21).u32(), 1u);
}

TEST_F(SpellTest, SlayingFactor) {
    struct Case {
        std::optional<float> factor;
        int16_t dmg, expect;
    };
    // A factor of exactly 0 gives 0; with any other factor listed the result is at least 1, so 3 x
    // 0.1, -4 x 0.5 and 0 x 1 all end as 1. Without a factor the damage passes through untouched.
    const Case cases[] = {{std::nullopt, 9, 9}, {0.0f, 9, 0}, {0.0f, 300, 0}, {0.1f, 3, 1},
                          {2.5f, 4, 10},        {0.5f, -4, 1}, {-1.0f, 5, 1}, {1.0f, 0, 1}};
    const uint32_t s = spell(3, 2, 4);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.dmg) + " x " + (k.factor ? std::to_string(*k.factor) : "none"));
        slaying_ = k.factor;
        EXPECT_EQ(kit::call(game::ApplySlayingFactor, a_, b_, k.dmg, s).s32(), k.expect);
    }
    const uint32_t ai = kit::alloc(28);
    kit::w8(ai + 9, 0x08);
    kit::w32(b_ + 0x44, ai);
    slaying_ = 101.0f;
    kit::call(game::ApplySlayingFactor, a_, b_, 2, s);
    // 0x08 | 0x12 = 0x1A: the large factor adds two bits to the byte and keeps the one already
    // set.
    EXPECT_EQ(kit::r8(ai + 9), 0x1Au);
}

// Lists A and B hold five bytes at most: a sixth is never read, even without an end byte.
// The active list runs to its 0xFF.
TEST_F(SpellTest, IndexListScans) {
    const uint8_t full[] = {4, 8, 15, 16, 23, 42, 0xFF};
    for (uint32_t i = 0; i < 7; i++) {
        kit::w8(act::kListA + i, full[i]);
        kit::w8(act::kActiveList + i, full[i]);
    }
    // List B gets six bytes and no 0xFF, so the scan has to stop by its own count of five.
    for (uint32_t i = 0; i < 6; i++) kit::w8(act::kListB + i, full[i]);
    struct Case {
        uint32_t index, a, b, active;
    };
    // 42 is the sixth byte of lists A and B: past their end.
    const Case cases[] = {{4, 1, 1, 1}, {23, 1, 1, 1}, {42, 0, 0, 1}, {0xFF, 0, 0, 0}, {7, 0, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        EXPECT_EQ(kit::call(game::IsSpellInListA, k.index).u32(), k.a);
        EXPECT_EQ(kit::call(game::IsSpellInListB, 0, k.index).u32(), k.b);
        EXPECT_EQ(kit::call(game::IsActiveEffectIndex, 0, k.index).u32(), k.active);
    }
    // An end byte at position 2 shortens list A to 4 and 8.
    kit::w8(act::kListA + 2, 0xFF);
    EXPECT_EQ(kit::call(game::IsSpellInListA, 15).u32(), 0u);
    EXPECT_EQ(kit::call(game::IsSpellInListA, 8).u32(), 1u);
    // An index of list A gets no resistance roll and its status through the character code.
    const uint32_t s = spell(8, 3, 6, 2);
    EXPECT_EQ(kit::call(game::TargetMayResist, a_, s, b_).u32(), 0u);
    // With dispel_ok_ at 0 the status call is still made, and the second line becomes t57.
    dispel_ok_ = 0;
    EXPECT_EQ(call_game_effect(s, 3, 7), -1);
    EXPECT_EQ(rec().calls_of("ApplyListAStatus").at(0).args, (std::vector<uint32_t>{character_of(b_), b_, 8, 7}));
    EXPECT_EQ(lines_, (Lines{"M:t27 n0:s8", "P:t57 s8"}));
}

}  // namespace
}  // namespace combattest
