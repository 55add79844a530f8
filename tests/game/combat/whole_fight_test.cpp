// Whole fights on the game's generator: two party members against two creatures and a reserve
// end in victory or defeat within 50 rounds, the side counters, grid marks and reach maps stay
// sound after every turn, a victory rewards and the teardown gives every block back, and the
// same seed replays the same fight.
#include <gtest/gtest.h>

#include <algorithm>

#include "whole_fight.h"

namespace combattest {

void SeededFightTest::three_seeds() {
    uint32_t joined = 0, won = 0;
    for (uint32_t seed : {1u, 0x2545F491u, 0xC0FFEEu}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::vector<TurnLog> logs[2];
        for (auto& log : logs) {
            reset_fight();
            // The party's characters stay after the fight: the heap is counted with them.
            seeded_line_up();
            const uint32_t blocks = heap_blocks_used(), bytes = heap_used();
            log = play(seed, 2000);
            ASSERT_FALSE(HasFailure());
            ASSERT_TRUE(over()) << "no end after " << log.size() << " turns";
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const TurnLog& l) { return l.damage > 0; }))
                << "no blow landed";
            EXPECT_LE(rounds_, 50u);
            if (std::find(shown_.begin(), shown_.end(), "joins beast") != shown_.end()) joined++;
            if (kit::r8(fight::kCombatState) == 12) {
                won++;
                EXPECT_EQ(kit::r32(record_ + 0x24), 30u + 31u + 32u) << "every creature of the encounter counts";
                EXPECT_NE(kit::r32(record_ + 0x4FB4), 0u);
            }
            kit::call(game::TeardownCombat, record_);
            EXPECT_EQ(heap_blocks_used(), blocks);
            EXPECT_EQ(heap_used(), bytes);
            EXPECT_TRUE(kit::heap_consistent());
        }
        EXPECT_EQ(logs[0], logs[1]);
    }
    // The seeds were picked so that the reserve comes in and the party wins at least once.
    EXPECT_GT(joined, 0u);
    EXPECT_GT(won, 0u);
}

namespace {

TEST_F(SeededFightTest, ThreeSeedsEndWithinFiftyRoundsAndReplay) { three_seeds(); }
TEST_F(RealSeededFightTest, ThreeSeedsEndWithinFiftyRoundsAndReplay) { three_seeds(); }

// The AI record takes its spells from the list the character record points to, as the
// character code builds it: the table index of each known spell, 0xFF for an empty position.
TEST_F(RealSeededFightTest, TheAiRecordTakesTheSpellsOfTheCharactersList) {
    creatures_[kBeastA].spells = {{0x302, 2}, {0, 0}, {0x305, 1}};
    seeded_line_up();
    const uint32_t blocks = heap_blocks_used(), bytes = heap_used();
    kit::call(game::SetupCombat, record_, encounter_);
    const uint32_t beast = combatant(2);
    ASSERT_EQ(kit::r16(kit::r32(beast + 0x40)), kBeastA);
    const uint32_t ai = kit::r32(beast + 0x44);
    ASSERT_NE(ai, 0u);
    EXPECT_EQ(kit::read_bytes(ai + 0x0A, 5), (std::vector<uint8_t>{1, 0xFF, 4, 0xFF, 0xFF}));
    // A creature without spells has a list with none.
    EXPECT_EQ(kit::read_bytes(kit::r32(combatant(3) + 0x44) + 0x0A, 5), std::vector<uint8_t>(5, 0xFF));
    kit::call(game::TeardownCombat, record_);
    EXPECT_EQ(heap_blocks_used(), blocks);
    EXPECT_EQ(heap_used(), bytes);
}

}  // namespace
}  // namespace combattest
