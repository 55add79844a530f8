// The candidate list of an AI decision: adding, the real random-pivot sort with the two score
// comparators, the cut to the best run, freeing.
#include <algorithm>

#include "ai_fixture.h"

namespace combattest {
namespace {

using CandidateListTest = AiTest;

// The cut counts entries from the front while their score equals the first one and stops at the
// first that differs; it neither sorts nor looks for the best. In {5, 5, 3, 5} the last 5 is lost,
// and {2, 2, 2, 2, 3} keeps the four 2s and drops the 3. The list must therefore be sorted with
// order 0 first if the best scores are to survive.
TEST_F(CandidateListTest, KeepTopCandidatesCutsToTheRunOfTheFirstScore) {
    struct Case {
        std::vector<uint32_t> scores;
        uint32_t kept;
    };
    const Case cases[] = {{{7, 7, 7}, 3}, {{9, 7, 7}, 1}, {{5, 5, 3, 5}, 2}, {{4}, 1}, {{}, 0}, {{2, 2, 2, 2, 3}, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.scores));
        kit::call(game::InitCandidateList, 8);
        for (uint32_t s : k.scores) add(s);
        kit::call(game::KeepTopCandidates);
        EXPECT_EQ(count(), k.kept);
        // Only the count shrinks; the room for 8 entries stays.
        EXPECT_EQ(capacity(), 8u);
    }
}

TEST_F(CandidateListTest, SortOrdersByScoreAndEachEntryKeepsItsOtherBytes) {
    for (uint32_t order : {0u, 1u}) {
        SCOPED_TRACE(order);
        kit::call(game::InitCandidateList, 4);
        const uint32_t scores[] = {3, 9, 9, 1};
        // Each field carries the index i at its own offset, so a sorted entry can be traced back
        // to where it was added: x 12 means i = 2 and score 9.
        for (uint32_t i = 0; i < 4; i++) add(scores[i], 10 + i, 20 + i, 30 + i, 0x90000000u + i);
        kit::call(game::SortCandidateList, order);
        ASSERT_EQ(count(), 4u);
        std::vector<uint32_t> got;
        for (const Entry& e : entries()) {
            got.push_back(e.score);
            // Whatever the order of ties, an entry moves whole.
            const uint32_t i = e.x - 10;
            EXPECT_EQ(scores[i], e.score);
            EXPECT_EQ(e.y, 20 + i);
            EXPECT_EQ(e.action, 30 + i);
            EXPECT_EQ(e.combatant, 0x90000000u + i);
        }
        EXPECT_EQ(got, order == 0 ? std::vector<uint32_t>({9, 9, 3, 1}) : std::vector<uint32_t>({1, 3, 9, 9}));
        if (order == 0) {
            kit::call(game::KeepTopCandidates);
            EXPECT_EQ(count(), 2u);
            // The two 9s were added with x 11 and 12. Their order after a random-pivot sort is
            // open, so sets are compared.
            EXPECT_EQ(std::set<uint32_t>({entry(0).x, entry(1).x}), std::set<uint32_t>({11, 12}));
        }
    }
}

// Scores above 127 compare as unsigned bytes.
TEST_F(CandidateListTest, SortTakesScoresAsUnsignedBytes) {
    kit::call(game::InitCandidateList, 5);
    // Read as signed bytes, 0x80 and 0xFF would be negative and end up behind 0x00 instead of
    // ahead of 0x7F.
    for (uint32_t s : {0x7Fu, 0x80u, 0xFFu, 0x00u, 0x01u}) add(s);
    kit::call(game::SortCandidateList, 0);
    std::vector<uint32_t> got;
    for (const Entry& e : entries()) got.push_back(e.score);
    EXPECT_EQ(got, std::vector<uint32_t>({0xFF, 0x80, 0x7F, 0x01, 0x00}));
}

TEST_F(CandidateListTest, ComparatorsReadTheScoreByteOnly) {
    struct Case {
        uint8_t a, b;
        int32_t descending, ascending;
    };
    // The comparators return a sign, not the difference of the scores: 0 against 255 gives 1 and
    // -1.
    const Case cases[] = {{5, 5, 0, 0}, {4, 6, 1, -1}, {6, 4, -1, 1}, {0x80, 0x7F, -1, 1}, {0, 255, 1, -1}};
    const uint32_t p = kit::alloc(8), q = kit::alloc(8);
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << int(k.a) << " vs " << int(k.b));
        // Every other byte differs, the other way round from the scores.
        const uint8_t pa[8] = {k.a, 1, 1, 1, 0, 0, 0, 1}, qb[8] = {k.b, 200, 200, 200, 0xFF, 0xFF, 0xFF, 0xFF};
        for (uint32_t i = 0; i < 8; i++) kit::w8(p + i, pa[i]), kit::w8(q + i, qb[i]);
        EXPECT_EQ(kit::call(ai::kDescending, p, q).s32(), k.descending);
        EXPECT_EQ(kit::call(ai::kAscending, p, q).s32(), k.ascending);
    }
}

TEST_F(CandidateListTest, AFullOrZeroCapacityListDropsAdds) {
    kit::call(game::InitCandidateList, 0);
    EXPECT_EQ(capacity(), 0u);
    for (uint32_t i = 0; i < 3; i++) add(9, 1, 1, 1, 0x90000000u);
    EXPECT_EQ(count(), 0u);

    kit::call(game::InitCandidateList, 2);
    add(4, 1, 2, 3, 0x90000010u);
    add(5, 4, 5, 6, 0x90000020u);
    // 24 bytes are three entries of 8, one more than the capacity, so a write just past the array
    // would show as well as one over a kept entry.
    const std::vector<uint8_t> before = bytes(array(), 24);
    add(6, 7, 8, 9, 0x90000030u);
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(bytes(array(), 24), before);
    EXPECT_EQ(entry(1), (Entry{5, 4, 5, 6, 0x90000020u}));
}

TEST_F(CandidateListTest, SortCallsTheArraySortOnlyFromTwoEntriesWithTheOrdersComparator) {
    rec().at(ai::kSortArray, "SortArray", 4);
    kit::call(game::InitCandidateList, 4);
    kit::call(game::SortCandidateList, 0);
    add(1);
    kit::call(game::SortCandidateList, 1);
    EXPECT_TRUE(rec().calls_of("SortArray").empty());
    add(2);
    kit::call(game::SortCandidateList, 0);
    // Ascending is not tied to the value 1: order 7 picks the same comparator.
    kit::call(game::SortCandidateList, 7);
    const auto calls = rec().calls_of("SortArray");
    ASSERT_EQ(calls.size(), 2u);
    // The arguments are the array, the number of entries, the size of an entry in bytes and the
    // comparator.
    EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{array(), 2, 8, ai::kDescending}));
    EXPECT_EQ(calls[1].args, (std::vector<uint32_t>{array(), 2, 8, ai::kAscending}));
}

TEST_F(CandidateListTest, InitFreesTheOldArrayAndASecondFreeFreesNothing) {
    const uint32_t blocks = heap_blocks_used();
    kit::call(game::InitCandidateList, 6);
    add(3);
    EXPECT_EQ(heap_blocks_used(), blocks + 1);
    kit::call(game::InitCandidateList, 3);
    // Still one block above the start: the old array went back to the heap when the new one was
    // made.
    EXPECT_EQ(heap_blocks_used(), blocks + 1);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(capacity(), 3u);
    EXPECT_EQ(bytes(array(), 24), std::vector<uint8_t>(24, 0));
    add(3);
    add(4);
    kit::call(game::FreeCandidateList);
    EXPECT_EQ(heap_blocks_used(), blocks);
    EXPECT_EQ(array(), 0u);
    // Freeing clears the array address but leaves count and capacity, so a count of 2 does not
    // prove that there are entries to read. The second free finds address 0 and leaves the heap as
    // it is.
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(capacity(), 3u);
    const uint32_t used = heap_used();
    kit::call(game::FreeCandidateList);
    EXPECT_EQ(heap_blocks_used(), blocks);
    EXPECT_EQ(heap_used(), used);
}

}  // namespace
}  // namespace combattest
