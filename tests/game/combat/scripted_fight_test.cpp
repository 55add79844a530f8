// A whole fight with scripted dice: two party members against two creatures (the first of the
// kind whose victory sets game flag 154) and one reserve. Every RandomInRange draw of a range
// takes the range's values in turn from its least, so each round's turn list is the standing
// fighters in slot order; the strikes' d6 come from a script, the morale dice always pass. The
// turn log, the reserve's entry with its mark and text, the victory's flags, rewards and
// teardown are worked out below by hand.
#include <gtest/gtest.h>

#include <map>

#include "whole_fight.h"

namespace combattest {
namespace {

inline constexpr uint16_t kFlagged = 0x200 | 168, kBeast = 0x200 | 100, kLate = 0x200 | 101;

class ScriptedFightTest : public WholeFightTest {
protected:
    void SetUp() override {
        WholeFightTest::SetUp();
        rec().at(kRandomInRange, "RandomInRange", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t a = kit::arg_u32(ctx, 0), b = kit::arg_u32(ctx, 1);
            const uint32_t k = drawn_[{a, b}]++;
            return b >= a ? a + k % (b - a + 1) : a;
        });
        // The d100s come in pairs: the attack's roll from the script, then the learning roll
        // of 100 (the skill never improves). The damage dice give the script's sums; the
        // morale dice (2d6) always pass with the lowest roll.
        rec().at(kRollDice, "RollDice", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t n = kit::arg_u32(ctx, 0), sides = kit::arg_u32(ctx, 1);
            if (n == 2 && sides == 6) return 2u;
            std::vector<uint32_t>& script = sides == 100 ? rolls_ : damage_;
            if (sides == 100 && d100s_++ % 2 == 1) return 100u;
            if (script.empty()) {
                ADD_FAILURE() << "a " << n << "d" << sides << " past the script";
                return 1u;
            }
            const uint32_t r = script.front();
            script.erase(script.begin());
            if (sides == 100) d100_.push_back(r);
            return r;
        });
        for (uint16_t id : {kFlagged, kBeast, kLate}) {
            creatures_[id] = able();
            kit::w16(rows_ + 128 * (id & 0xFF) + 0x7C, static_cast<uint16_t>(10 * ((id & 0xFF) - 90)));
        }
    }
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> drawn_;
    std::vector<uint32_t> rolls_, damage_;
    uint32_t d100s_ = 0;
};

TEST_F(ScriptedFightTest, TheLogMatchesTheHandWorkedTable) {
    rec().at(0x80071528, "AddExperience", 2);
    line_up(2, {kFlagged, kBeast, 0, 0, kLate});
    const uint32_t blocks = heap_blocks_used(), bytes = heap_used();
    // A party member fells on 4 or more, a creature on 6.
    rolls_ = {90, 50, 10, 70, 30, 50, 50, 50};
    damage_ = {10, 3, 10, 10};
    const std::vector<TurnLog> log = play(7, 100);

    ASSERT_FALSE(HasFailure());
    // The set-up compacts the list to {168, 100, 101}: the reserve is entry 2. Slots 0 and 1
    // are the party (chance 10 + 70 - 2 x 10 = 60, three d6), 2 and 3 the creatures (chance
    // 10 + 50 - 20 = 40, one d6); a roll below the chance hits for the damage dice's sum
    // (no success level, protection or damage kind); everyone starts with 10 hit points.
    // Every round's list is the standing fighters in slot order.
    const std::vector<TurnLog> want = {
        // Round 1: no creature is in the party's reach yet; the creatures close in and miss.
        {0, 1, 7, 0xFF, 0, 0, 0, 0}, {1, 4, 7, 0xFF, 0, 0, 0, 0}, {2, 1, 7, 0, 90, 40, 0, 10}, {3, 4, 7, 1, 50, 40, 0, 10},
        // Round 2: slot 0 fells slot 2 (10 of 10); slot 1 misses on 70; slot 3 hits slot 1 for 3.
        {0, 1, 7, 2, 10, 60, 10, 0}, {1, 4, 7, 3, 70, 60, 0, 10}, {3, 4, 7, 1, 30, 40, 3, 7},
        // Round 3: the reserve takes fallen slot 2 before the list is drawn, out of slot 0's
        // reach; slot 1 fells slot 3; the reserve misses on 50.
        {0, 1, 7, 0xFF, 0, 0, 0, 0}, {1, 4, 7, 3, 50, 60, 10, 0}, {2, 1, 7, 0, 50, 40, 0, 10},
        // Round 4: slot 0 fells the reserve.
        {0, 1, 7, 2, 50, 60, 10, 0}};
    EXPECT_EQ(log, want);
    EXPECT_TRUE(rolls_.empty());
    EXPECT_TRUE(damage_.empty());
    EXPECT_EQ(rounds_, 4u);

    // The reserve came in marked: its first turn's text is the reinforcement's, and the mark
    // went with it.
    const std::vector<std::string> turns_shown = [&] {
        std::vector<std::string> t;
        for (const std::string& line : shown_)
            if (line.rfind("turn ", 0) == 0 || line.rfind("joins ", 0) == 0) t.push_back(line);
        return t;
    }();
    EXPECT_EQ(turns_shown, (std::vector<std::string>{"turn member1", "turn beast", "turn beast", "turn member0",
                                                     "turn member1", "turn beast", "turn member0", "turn member1",
                                                     "joins beast", "turn member0"}));
    const uint32_t reserve = kit::r32(record_ + kSlots + 8);
    EXPECT_EQ(kit::r16(kit::r32(reserve + 0x40)), kLate);
    EXPECT_EQ(kit::r16(reserve + 0x2C) & 0x400, 0);
    EXPECT_EQ(kit::r8(record_ + 0x07), 12);

    // Victory: the flag of creature 168, the experience of all three creatures for each
    // member standing, the victory text.
    EXPECT_EQ(kit::r8(fight::kCombatState), 12);
    EXPECT_EQ(kit::r16(fight::kVictoryMark), 1);
    EXPECT_EQ(flags_, (std::vector<std::pair<uint32_t, uint32_t>>{{154, 1}}));
    EXPECT_EQ(kit::r32(record_ + 0x24), 780u + 100u + 110u);
    EXPECT_EQ(kit::r32(record_ + 0x20), 0u);
    const auto given = rec().calls_of("AddExperience");
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[0].args, (std::vector<uint32_t>{kit::r32(kit::r32(kPartyWord)), 990}));
    EXPECT_EQ(given[1].args, (std::vector<uint32_t>{kit::r32(kit::r32(kPartyWord) + 4), 990}));
    EXPECT_EQ(message(), "won");

    kit::call(game::TeardownCombat, record_);
    EXPECT_EQ(heap_blocks_used(), blocks);
    EXPECT_EQ(heap_used(), bytes);
    EXPECT_TRUE(kit::heap_consistent());
}

}  // namespace
}  // namespace combattest
