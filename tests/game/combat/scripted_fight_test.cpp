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
        rec().at(kRollDice, "RollDice", 2, [this](uint8_t*, recomp_context* ctx) {
            if (kit::arg_u32(ctx, 0) != 1) return 2u;  // the morale dice: the lowest roll
            if (strikes_.empty()) {
                ADD_FAILURE() << "a strike past the script";
                return 1u;
            }
            const uint32_t r = strikes_.front();
            strikes_.erase(strikes_.begin());
            return r;
        });
        for (uint16_t id : {kFlagged, kBeast, kLate}) {
            creatures_[id] = able();
            kit::w16(rows_ + 128 * (id & 0xFF) + 0x7C, static_cast<uint16_t>(10 * ((id & 0xFF) - 90)));
        }
    }
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> drawn_;
    std::vector<uint32_t> strikes_;
};

TEST_F(ScriptedFightTest, TheLogMatchesTheHandWorkedTable) {
    rec().at(0x80071528, "AddExperience", 2);
    line_up(2, {kFlagged, kBeast, 0, 0, kLate});
    const uint32_t blocks = heap_blocks_used(), bytes = heap_used();
    // A party member fells on 4 or more, a creature on 6.
    strikes_ = {4, 1, 2, 1, 3, 6, 5, 4, 1, 6};
    const std::vector<TurnLog> log = play(7, 100);
    ASSERT_FALSE(HasFailure());
    // The set-up compacts the list to {168, 100, 101}: the reserve is entry 2. Slots 0 and 1
    // are the party, 2 and 3 the creatures; every round's list is the standing fighters in
    // slot order.
    const std::vector<TurnLog> want = {
        // Round 1: slot 0 fells slot 2; slot 1 misses slot 3; slot 2 is skipped; slot 3
        // misses the last party member.
        {0, 2, 4}, {1, 3, 1}, {3, 1, 2},
        // Round 2: the reserve takes fallen slot 2 before the list is drawn; both party
        // members miss it; on its first turn it fells slot 1; slot 3 misses slot 0.
        {0, 2, 1}, {1, 2, 3}, {2, 1, 6}, {3, 0, 5},
        // Round 3 (no reserve left): slot 0 fells the reserve; slot 3 misses.
        {0, 2, 4}, {3, 0, 1},
        // Round 4: slot 0 fells the last creature.
        {0, 3, 6}};
    EXPECT_EQ(log, want);
    EXPECT_TRUE(strikes_.empty());
    EXPECT_EQ(rounds_, 4u);

    // The reserve came in marked: its first turn's text is the reinforcement's, and the mark
    // went with it.
    const std::vector<std::string> turns_shown = [&] {
        std::vector<std::string> t;
        for (const std::string& line : shown_)
            if (line.rfind("turn ", 0) == 0 || line.rfind("joins ", 0) == 0) t.push_back(line);
        return t;
    }();
    EXPECT_EQ(turns_shown, (std::vector<std::string>{"turn member1", "turn beast", "turn member0", "turn member1",
                                                     "joins beast", "turn beast", "turn member0", "turn beast",
                                                     "turn member0"}));
    const uint32_t reserve = kit::r32(record_ + kSlots + 8);
    EXPECT_EQ(kit::r16(kit::r32(reserve + 0x40)), kLate);
    EXPECT_EQ(kit::r16(reserve + 0x2C) & 0x400, 0);
    EXPECT_EQ(kit::r8(record_ + 0x07), 12);

    // Victory: the flag of creature 168, the experience of all three creatures for the one
    // member standing, the victory text.
    EXPECT_EQ(kit::r8(fight::kCombatState), 12);
    EXPECT_EQ(kit::r16(fight::kVictoryMark), 1);
    EXPECT_EQ(flags_, (std::vector<std::pair<uint32_t, uint32_t>>{{154, 1}}));
    EXPECT_EQ(kit::r32(record_ + 0x24), 780u + 100u + 110u);
    EXPECT_EQ(kit::r32(record_ + 0x20), 0u);
    const auto given = rec().calls_of("AddExperience");
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].args, (std::vector<uint32_t>{kit::r32(kit::r32(kPartyWord)), 990}));
    EXPECT_EQ(message(), "won");

    kit::call(game::TeardownCombat, record_);
    EXPECT_EQ(heap_blocks_used(), blocks);
    EXPECT_EQ(heap_used(), bytes);
    EXPECT_TRUE(kit::heap_consistent());
}

}  // namespace
}  // namespace combattest
