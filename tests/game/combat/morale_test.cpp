// Morale: the threshold's terms, the reserve's refusal and the flight test with scripted dice.
#include <gtest/gtest.h>

#include <functional>

#include "ai_turn_fixture.h"

namespace combattest {
namespace {

// The line-up is chosen so that no term applies and the threshold equals the row morale, 6. A case
// then changes one or two fields, and its distance from 6 is the weight of the term it tests.
class MoraleTest : public AiTurnTest {
protected:
    // A fight of 4 party slots all standing and 6 enemy slots all standing; the enemy leader
    // L in slot 1 in the fight; the tested creature C in slot 2 (row morale 6), its target
    // (slot 0) standing fresh.
    void SetUp() override {
        AiTurnTest::SetUp();
        target_ = place(0, 1, 1, false);
        leader_ = place(1, 5, 5, true);
        c_ = place(2, 6, 6, true);
        ai_ = make_ai(c_, 3);
        leader_ai_ = make_ai(leader_, 3);
        kit::w8(ai_ + 0x06, 6);
        kit::w8(leader_ai_ + 0x06, 6);
        // The target is held as a slot number; 0xFF stands for no target and drops the target's
        // term.
        kit::w8(ai_ + 0x05, 0);
        // A null effect table at +0x34 means no running effect for any of the three.
        for (uint32_t c : {target_, leader_, c_}) kit::w32(character_of(c) + 0x34, 0);
        // Each side has a pair of counts, the full number and then those left: +0x03 and +0x04 for
        // the party, +0x05 and +0x06 for the enemies. The "half gone" terms compare the two.
        kit::w8(record_ + 0x03, 4), kit::w8(record_ + 0x04, 4);
        kit::w8(record_ + 0x05, 6), kit::w8(record_ + 0x06, 6);
        kit::w32(record_ + 0x0C, 0);
        kit::w8(record_ + 0x10, 1);
        // The leader's stored threshold. Values of 7 or less add nothing to a follower, 8 and 10
        // add 1, and 11 adds 2.
        kit::w8(record_ + 0x11, 0);
        kit::w32(record_ + turnai::kCanFlee, 1);
    }
    // With `follower` 0 the leader's terms are left out and the result is also stored at record
    // +0x11, where followers' thresholds read it.
    uint32_t threshold(uint32_t c, uint32_t follower) { return kit::call(game::ComputeMoraleThreshold, c, follower).u32(); }
    // Hangs one effect in entry 7 of a 15-pointer table. The word at +4 decides whether it counts:
    // with 0 the entry is still present but takes nothing off.
    static void effect(uint32_t c, uint32_t running) {
        const uint32_t table = kit::alloc(60), e = kit::alloc(16);
        kit::w32(e + 4, running);
        kit::w32(table + 4 * 7, e);
        kit::w32(character_of(c) + 0x34, table);
    }
    uint32_t target_ = 0, leader_ = 0, c_ = 0, ai_ = 0, leader_ai_ = 0;
};

// The sum is clamped to 2..11. Morale 0xFE is read as -2 and becomes 2; 14 plus 2 for the bold
// flag is 16 and becomes 11. A loss counts only when fewer than half are left: 2 of 6 enemies
// takes 1 off, 3 of 6 does not.
TEST_F(MoraleTest, ThresholdTermsOneByOne) {
    struct Case {
        const char* name;
        // The setters capture `this` and not the addresses, so they use whatever the members hold
        // after restart().
        std::function<void()> set;
        uint32_t follower;
        int expected;
    };
    const Case cases[] = {
        {"nothing", [] {}, 1, 6},
        {"fits the sky state", [this] { this->fits_sky_.insert(this->c_); }, 1, 5},
        {"timid flag", [this] { kit::w8(this->ai_ + 9, 0x10); }, 1, 4},
        {"exhausted", [this] { stat(this->c_, 5, 0); }, 1, 5},
        {"half the enemies gone", [this] { kit::w8(this->record_ + 0x06, 2); }, 1, 5},
        {"exactly half the enemies left is not gone", [this] { kit::w8(this->record_ + 0x06, 3); }, 1, 6},
        {"a running effect", [this] { effect(this->c_, 5); }, 1, 5},
        {"an effect that ran out", [this] { effect(this->c_, 0); }, 1, 6},
        {"half the party gone", [this] { kit::w8(this->record_ + 0x04, 1); }, 1, 8},
        {"the target exhausted", [this] { stat(this->target_, 5, 0); }, 1, 9},
        {"the target exhausted, no target", [this] { stat(this->target_, 5, 0), kit::w8(this->ai_ + 5, 0xFF); }, 1, 6},
        {"bold flag", [this] { kit::w8(this->ai_ + 9, 0x04); }, 1, 8},
        {"leader's slot emptied", [this] { kit::w32(this->record_ + 0x0C, 1); }, 1, 2},
        {"leader left the fight", [this] { kit::w16(this->leader_ + 0x2C, 0x10); }, 1, 2},
        {"leader's own threshold 8", [this] { kit::w8(this->record_ + 0x11, 8); }, 1, 7},
        {"leader's own threshold 10", [this] { kit::w8(this->record_ + 0x11, 10); }, 1, 7},
        {"leader's own threshold 11", [this] { kit::w8(this->record_ + 0x11, 11); }, 1, 8},
        {"leader's own threshold 7", [this] { kit::w8(this->record_ + 0x11, 7); }, 1, 6},
        {"the leader's own: no leader terms", [this] { kit::w32(this->record_ + 0x0C, 1), kit::w8(this->record_ + 0x11, 11); }, 0, 6},
        {"clamped below", [this] { kit::w8(this->ai_ + 6, 0xFE); }, 1, 2},
        {"clamped above", [this] { kit::w8(this->ai_ + 6, 14), kit::w8(this->ai_ + 9, 0x04); }, 1, 11},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        restart();
        k.set();
        // Bit 0x02 asks for a morale test, and computing the threshold must clear it. It is OR-ed
        // in so that the timid and bold bits set by a case survive.
        kit::w8(ai_ + 9, static_cast<uint8_t>(kit::r8(ai_ + 9) | 0x02));
        // Read after the setter has run, since some cases write this byte themselves.
        const uint8_t before = kit::r8(record_ + 0x11);
        EXPECT_EQ(static_cast<int>(threshold(c_, k.follower)), k.expected);
        EXPECT_EQ(kit::r8(ai_ + 9) & 0x02, 0u);
        // A follower's threshold must leave the leader's byte alone. The leader's own replaces it:
        // that case starts with 11 and ends with 6.
        EXPECT_EQ(kit::r8(record_ + 0x11), k.follower == 0 ? k.expected : before);
    }
}

// A creature still in reserve has no combatant, so its morale comes from its entity row, here row
// 40 of 128 bytes. It refuses when the roll is above the threshold: against 6, a 7 refuses and a 6
// does not.
TEST_F(MoraleTest, ReserveRefusal) {
    struct Case {
        const char* name;
        int8_t morale;
        uint32_t can_flee, enemies_left, roll;
        // Both 0 and -1 expect the result 0; they differ in whether a roll is scripted.
        int expected;  // -1: no roll
    };
    // Leader terms: none (leader standing, its threshold 0). Threshold = the row's morale.
    const Case cases[] = {
        {"roll above", 6, 1, 6, 7, 1},
        {"roll equal", 6, 1, 6, 6, 0},
        {"roll 2 passes a threshold clamped up", -5, 1, 6, 2, 0},
        {"roll 3 fails it", -5, 1, 6, 3, 1},
        {"roll 12 fails the highest", 11, 1, 6, 12, 1},
        {"row morale 12 never refuses", 12, 1, 6, 0, -1},
        {"no exit never refuses", 6, 0, 6, 0, -1},
        {"half the enemies left never refuses", 6, 1, 3, 0, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        restart();
        // Signed byte: -5 is stored as 0xFB and clamps up to 2, so a roll of 2 passes and 3 fails.
        kit::w8(entity_rows_ + 128 * 40 + 0x1B, static_cast<uint8_t>(k.morale));
        kit::w8(entity_rows_ + 128 * 40 + 0x1A, 1);
        kit::w32(record_ + turnai::kCanFlee, k.can_flee);
        kit::w8(record_ + 0x06, static_cast<uint8_t>(k.enemies_left));
        if (k.expected >= 0) dice_.rolls = {k.roll};
        rec().at(0x800615B4, "FitsSkyState", 1);
        EXPECT_EQ(kit::call(game::CreatureMoraleFails, 0x0200 | 40).u32(), k.expected > 0 ? 1u : 0u);
        // Shows that a scripted roll was really taken, so a 0 result came from the dice and not
        // from an early way out.
        EXPECT_TRUE(dice_.rolls.empty());
    }
}

TEST_F(MoraleTest, ReserveLeaderTerms) {
    kit::w8(entity_rows_ + 128 * 40 + 0x1B, 8);
    kit::w8(entity_rows_ + 128 * 40 + 0x1A, 2);
    // Answers 1 only for a first argument of 2, so the sky's point comes off only when that value
    // is passed.
    rec().at(0x800615B4, "FitsSkyState", 1, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) == 2 ? 1u : 0u; });
    kit::w32(record_ + 0x0C, 1);
    kit::w8(record_ + 0x11, 11);
    // 8 - 1 (sky, the second kind) - 4 (leader gone) + 2 (its threshold 11) = 5.
    dice_.rolls = {6, 5};
    // The same call twice, with rolls on either side of the threshold 5: 6 fails and 5 passes.
    // This pins the sum exactly.
    EXPECT_EQ(kit::call(game::CreatureMoraleFails, 0x0200 | 40).u32(), 1u);
    EXPECT_EQ(kit::call(game::CreatureMoraleFails, 0x0200 | 40).u32(), 0u);
}

TEST_F(MoraleTest, WhoMustTest) {
    struct Case {
        const char* name;
        uint8_t flags, stamina, enemies_left;
        uint32_t applies;
    };
    // Exactly half left (3 of 6) is enough here, unlike in the threshold's own term. A creature
    // already fleeing is not tested for that reason again, only when bit 0x02 asks or its stamina
    // is 0.
    const Case cases[] = {
        {"fresh, many enemies", 0x00, 1, 6, 0},
        {"at most half the enemies left", 0x00, 1, 3, 1},
        {"fleeing, half left", 0x01, 1, 3, 0},
        {"fleeing, asked", 0x03, 1, 6, 1},
        {"fleeing, exhausted", 0x01, 0, 6, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        restart();
        kit::w8(ai_ + 9, k.flags);
        stat(c_, 5, k.stamina);
        kit::w8(record_ + 0x06, k.enemies_left);
        EXPECT_EQ(kit::call(game::MoraleCheckApplies, c_).u32(), k.applies);
    }
}

// A failed test sets the fleeing bit and writes 4 to +0x18; a passed one clears the bit. No dice
// are thrown when the argument is 0, the row morale is 12 or nothing asks for a test.
TEST_F(MoraleTest, FlightTest) {
    struct Case {
        const char* name;
        uint32_t test_flag;
        int8_t morale;
        uint8_t flags;
        uint32_t roll;  // 0: no roll
        bool flees;
    };
    const Case cases[] = {
        {"roll 12 fails", 1, 6, 0x02, 12, true},
        {"roll 2 passes and clears the fleeing bit", 1, 6, 0x03, 2, false},
        {"roll 7 against 6 fails", 1, 6, 0x02, 7, true},
        {"flag 0 skips", 0, 6, 0x02, 0, false},
        {"row morale 12 never tests", 1, 12, 0x02, 0, false},
        {"nothing asks for a test", 1, 6, 0x00, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        restart();
        kit::w8(ai_ + 6, static_cast<uint8_t>(k.morale));
        kit::w8(ai_ + 9, k.flags);
        if (k.roll != 0) dice_.rolls = {k.roll};
        kit::call(game::CombatantMoraleCheck, c_, k.test_flag);
        EXPECT_TRUE(dice_.rolls.empty());
        // Without a roll the fleeing bit must stay as the case set it.
        EXPECT_EQ((kit::r8(ai_ + 9) & 1) != 0, k.flees || (k.roll == 0 && (k.flags & 1) != 0));
        EXPECT_EQ(kit::r32(ai_ + 0x18), k.flees ? 4u : 0u);
        // The leader's own threshold refreshed when a test ran (leader's slot occupied).
        EXPECT_EQ(kit::r8(record_ + 0x11), k.roll != 0 ? 6u : 0u);
    }
}

TEST_F(MoraleTest, EngagedCreatureNeverFlees) {
    kit::w16(c_ + 0x2C, 0x92);
    kit::w8(ai_ + 9, 0x02);
    // No threshold exceeds 11, so a 12 would fail any test; only the flags set above can keep the
    // creature from fleeing.
    dice_.rolls = {12};
    kit::call(game::CombatantMoraleCheck, c_, 1);
    EXPECT_EQ(kit::r8(ai_ + 9) & 1, 0u);
    EXPECT_EQ(kit::r32(ai_ + 0x18), 0u);
}

}  // namespace
}  // namespace combattest
