// The skill record: creation from the row, the 72-bit save form (18 nibbles, six weapon skills
// left out), prices, rank changes that carry the level, level adjustments and the clamped
// reads.
#include "character_fixture.h"
#include "memory/memory.h"

namespace chartest {
namespace {

// The record is 48 signed bytes. Ranks come first: twelve of the first group at 0x00, eleven
// weapon skills at 0x0C and the Shield at 0x17. The levels follow in the same order, 0x18 further
// on. A rank of -1 marks a skill the character cannot have.
class SkillsTest : public CharacterTest {
protected:
    // A skill record with these first-group ranks and levels (the other groups 0).
    static uint32_t skills(const std::vector<std::pair<int8_t, int8_t>>& first) {
        const uint32_t k = kit::alloc(game::mem::skill_record::size);
        for (std::size_t i = 0; i < first.size(); i++) {
            kit::w8(k + static_cast<uint32_t>(i), static_cast<uint8_t>(first[i].first));
            kit::w8(k + 0x18 + static_cast<uint32_t>(i), static_cast<uint8_t>(first[i].second));
        }
        return k;
    }
    // Reads signed bytes, so an unavailable skill compares as -1 and not as 255.
    static std::vector<int8_t> bytes(uint32_t at, uint32_t n) {
        std::vector<int8_t> out;
        for (uint32_t i = 0; i < n; i++) out.push_back(kit::rs8(at + i));
        return out;
    }
};

// Goes from row to record, record to save stream, stream to a second record, and ends with a copy.
// The first-group, weapon and Shield values differ enough that a swapped or skipped nibble shows
// up.
TEST_F(SkillsTest, LevelsStartAtTheRanksAndTheSaveKeepsEighteenNibbles) {
    const uint32_t rows = plant_characters({0x40, 0x41});
    // Rows are 128 bytes apart. The id 0x0241 used below has the low byte 0x41, which selects this
    // second row.
    const uint32_t row = rows + 128;
    const int8_t first[12] = {3, -1, 0, 10, 2, -1, 4, 5, 1, 7, 9, 6};
    const int8_t weapons[11] = {1, -1, 2, 3, 4, 5, 6, -1, 8, 9, 7};
    for (uint32_t i = 0; i < 12; i++) kit::w8(row + 0x22 + i, static_cast<uint8_t>(first[i]));
    for (uint32_t i = 0; i < 11; i++) kit::w8(row + 0x2E + i, static_cast<uint8_t>(weapons[i]));
    kit::w8(row + 0x62, 0xFF);
    const uint32_t k = heap_.make(game::mem::skill_record::size, 0);
    kit::call(game::InitSkills, k, 0x0241u);
    // The levels equal the ranks except where the rank is -1: there the level starts at 0.
    const std::vector<int8_t> first_levels = {3, 0, 0, 10, 2, 0, 4, 5, 1, 7, 9, 6};
    const std::vector<int8_t> weapon_levels = {1, 0, 2, 3, 4, 5, 6, 0, 8, 9, 7};
    EXPECT_EQ(bytes(k, 12), std::vector<int8_t>(first, first + 12));
    EXPECT_EQ(bytes(k + 0x0C, 11), std::vector<int8_t>(weapons, weapons + 11));
    EXPECT_EQ(bytes(k + 0x18, 12), first_levels);
    EXPECT_EQ(bytes(k + 0x24, 11), weapon_levels);
    EXPECT_EQ(kit::rs8(k + 0x17), -1);
    EXPECT_EQ(kit::rs8(k + 0x2F), 0);

    // Saved: the twelve first-group ranks, weapon skills 3, 4, 5, 8, 9, the Shield rank, four
    // low bits each.
    const uint32_t out = new_stream(12);
    kit::call(game::SaveSkills, k, out);
    Bits expected;
    // Four bits cannot hold a sign, so -1 is saved as 15. The stream alone does not tell an
    // unavailable skill from a rank of 15, which is why loading also looks at the record.
    for (int8_t r : first) expected.put(static_cast<uint8_t>(r) & 0xF, 4);
    for (uint32_t w : {3u, 4u, 5u, 8u, 9u}) expected.put(static_cast<uint8_t>(weapons[w]) & 0xF, 4);
    expected.put(0xF, 4);
    // 12 first-group ranks, 5 weapon skills and the Shield make 18 nibbles, so 72 bits or 9 bytes.
    // The word at offset 4 of the stream counts the bits.
    ASSERT_EQ(expected.n, 72u);
    EXPECT_EQ(kit::r32(out + 4), 72u);
    EXPECT_EQ(stream_bytes(out, 9), expected.bytes);

    // Loaded over a fresh record of the same character: each saved rank becomes rank and level,
    // except where the row has no such skill (Diplomat saved as 5 stays -1 at level 0); the six
    // unsaved weapon skills keep the row's.
    Bits saved;
    // In stream order: twelve first-group ranks, then 5, 6, 7, 9, 10 for weapon skills 3, 4, 5, 8,
    // 9, then 4 for the Shield.
    const uint8_t nibbles[18] = {8, 5, 1, 10, 3, 9, 4, 6, 2, 7, 0, 15, 5, 6, 7, 9, 10, 4};
    for (uint8_t v : nibbles) saved.put(v, 4);
    const uint32_t in = new_stream(12);
    fill_stream(in, saved.bytes);
    const uint32_t loaded = heap_.make(game::mem::skill_record::size, 0);
    // InitSkills must run before LoadSkills. The row's ranks decide which saved values are
    // accepted, and they supply the weapon skills that are not in the stream.
    kit::call(game::InitSkills, loaded, 0x0241u);
    kit::call(game::LoadSkills, loaded, in);
    // All 72 bits are read, including the nibbles that are not taken. Skipping one without reading
    // it would shift every skill after it.
    EXPECT_EQ(kit::r32(in + 4), 72u);
    // Skills 1 and 5 are -1 in the row, so the saved 5 and 9 are dropped. The 15 of the last skill
    // is stored as it is; loading does not cut it to 10.
    EXPECT_EQ(bytes(loaded, 12), (std::vector<int8_t>{8, -1, 1, 10, 3, -1, 4, 6, 2, 7, 0, 15}));
    EXPECT_EQ(bytes(loaded + 0x18, 12), (std::vector<int8_t>{8, 0, 1, 10, 3, 0, 4, 6, 2, 7, 0, 15}));
    EXPECT_EQ(bytes(loaded + 0x0C, 11), (std::vector<int8_t>{1, -1, 2, 5, 6, 7, 6, -1, 9, 10, 7}));
    EXPECT_EQ(bytes(loaded + 0x24, 11), (std::vector<int8_t>{1, 0, 2, 5, 6, 7, 6, 0, 9, 10, 7}));
    EXPECT_EQ(kit::rs8(loaded + 0x17), -1);  // no Shield skill: the saved 4 is not taken
    EXPECT_EQ(kit::rs8(loaded + 0x2F), 0);

    // The copy takes every rank and level.
    const uint32_t copy = kit::alloc(game::mem::skill_record::size);
    kit::call(game::CopySkills, copy, loaded);
    EXPECT_EQ(bytes(copy, 48), bytes(loaded, 48));
}

TEST_F(SkillsTest, ExperienceAndTrainingPrices) {
    // The planted prices all differ, so a cost worked out from the wrong table entry cannot match.
    for (uint32_t i = 0; i < 12; i++) kit::w32(game::mem::skill_prices + 4 * i, 10 * (i + 1));
    for (uint32_t i = 0; i < 11; i++) kit::w32(game::mem::weapon_skill_prices + 4 * i, 1000 + i);
    const uint32_t k = skills({{0, 0}, {3, 3}, {-1, 0}, {10, 12}, {9, 9}});
    kit::w8(k + 0x0C + 4, 2);        // Missile rank 2
    kit::w8(k + 0x0C + 7, 0xFF);     // Sting unavailable
    kit::w8(k + 0x17, 1);            // Shield rank 1
    struct Case {
        uint32_t i, xp, train;
    };
    // Experience costs the skill's price times (rank + 1) squared: rank 3 at price 20 gives 20 x
    // 16 = 320. Training costs 40 x (rank + 1), so 160 for rank 3, but 200 to learn a skill at
    // rank 0. Skill 3 has rank 10 and level 12, and its 121 shows that the rank counts, not the
    // level. Both costs are 0 for an unavailable skill.
    const Case first[] = {{0, 10, 200}, {1, 20 * 16, 160}, {2, 0, 0}, {3, 40 * 121, 440}, {4, 50 * 100, 400}};
    for (const Case& c : first) {
        EXPECT_EQ(kit::call(game::GetSkillXpCost, k, c.i).u32(), c.xp) << c.i;
        EXPECT_EQ(kit::call(game::GetSkillTrainCost, k, c.i).u32(), c.train) << c.i;
    }
    // Weapon skills follow the same rule with their own price table: rank 2 at price 1004 gives
    // 1004 x 9.
    EXPECT_EQ(kit::call(game::GetSkillBXpCost, k, 4).u32(), 1004u * 9);
    EXPECT_EQ(kit::call(game::GetSkillBXpCost, k, 7).u32(), 0u);
    EXPECT_EQ(kit::call(game::GetSkillBTrainCost, k, 4).u32(), 120u);
    EXPECT_EQ(kit::call(game::GetSkillBTrainCost, k, 0).u32(), 200u);
    EXPECT_EQ(kit::call(game::GetSkillCXpCost, k).u32(), 2000u);
    EXPECT_EQ(kit::call(game::GetSkillCTrainCost, k).u32(), 80u);
    // The training cost depends on the rank alone, so the three groups agree for equal ranks. Rank
    // 10 still has a price here, although a skill cannot rise above it.
    const std::pair<int32_t, uint32_t> ranks[] = {{0, 200}, {1, 80}, {9, 400}, {-1, 0}, {10, 440}};
    for (const auto& [rank, cost] : ranks) EXPECT_EQ(kit::call(game::TrainCostForRank, rank).u32(), cost) << rank;
}

TEST_F(SkillsTest, RankChangesCarryTheLevelWithinZeroToTen) {
    struct Case {
        int8_t rank, level, change, rank_after, level_after;
    };
    // The level moves by what the rank really gained, not by what was asked: 9 raised by 3 gains
    // only 1, so level 11 becomes 12. With a stored 15, either change just brings the rank to 10
    // and leaves the level alone.
    const Case cases[] = {
        {9, 11, 3, 10, 12},    // cut to reach 10
        {-1, 0, 3, -1, 0},     // unavailable: nothing
        {5, 7, -2, 3, 5},
        {10, 13, 1, 10, 13},   // at 10: nothing more
        {0, 2, -1, -1, 2},     // a rank below 0 no longer moves the level
        {15, 15, 1, 10, 15},   // a saved 15 counts as 10
        {15, 15, -1, 10, 15},
        {4, 4, 0, 4, 4},
    };
    for (const Case& c : cases) {
        // The skill under test is third in the record, so its rank is at byte 2 and its level at
        // 0x18 + 2.
        const uint32_t k = skills({{0, 0}, {0, 0}, {c.rank, c.level}});
        kit::call(game::ChangeSkill, k, 2, static_cast<int32_t>(c.change));
        // The casts to int make the message show numbers; an int8_t would print as a character.
        EXPECT_EQ(kit::rs8(k + 2), c.rank_after) << int(c.rank) << " by " << int(c.change);
        EXPECT_EQ(kit::rs8(k + 0x18 + 2), c.level_after) << int(c.rank) << " by " << int(c.change);
    }
    // The weapon skills and the Shield change the same way at their own bytes.
    const uint32_t k = skills({});
    kit::w8(k + 0x0C + 8, 9), kit::w8(k + 0x24 + 8, 9);
    kit::w8(k + 0x17, 2), kit::w8(k + 0x2F, 4);
    kit::call(game::ChangeSkillB, k, 8, 1);
    kit::call(game::ChangeSkillC, k, 3);
    EXPECT_EQ(bytes(k + 0x0C + 8, 1)[0], 10);
    EXPECT_EQ(bytes(k + 0x24 + 8, 1)[0], 10);
    EXPECT_EQ(bytes(k + 0x17, 1)[0], 5);
    EXPECT_EQ(bytes(k + 0x2F, 1)[0], 7);
    // The first group's levels are still 0, so the weapon and Shield changes wrote to none of
    // them.
    EXPECT_EQ(bytes(k + 0x18, 12), std::vector<int8_t>(12, 0));
}

TEST_F(SkillsTest, LevelAdjustmentsAndClampedReads) {
    // Skills 2 and 3 hold values outside the limits on purpose: level 20, rank 12 and level -4.
    // The record may store these, and the reads further down have to bring them into range.
    const uint32_t k = skills({{2, 2}, {-1, 0}, {0, 20}, {12, -4}, {10, 10}});
    kit::call(game::AdjustSkillLevel, k, 0, 3);
    kit::call(game::AdjustSkillLevel, k, 1, 3);  // unavailable: unchanged, no refresh
    kit::call(game::AdjustSkillLevel, k, 4, 0);  // no change, no refresh
    EXPECT_EQ(kit::rs8(k + 0x18), 5);
    EXPECT_EQ(kit::rs8(k + 0x18 + 1), 0);
    // Of the three adjustments only the first changes a level, so there is one logged call.
    EXPECT_EQ(args_of("FlagsFromPartySkill"), (std::vector<std::vector<uint32_t>>{{0}}));
    kit::call(game::AdjustSkillBLevel, k, 3, -2);
    kit::call(game::AdjustSkillCLevel, k, 1);
    // An adjustment stores the plain sum, even below 0. The weapon and Shield adjustments also log
    // no further refresh, as the count below shows.
    EXPECT_EQ(kit::rs8(k + 0x24 + 3), -2);
    EXPECT_EQ(kit::rs8(k + 0x2F), 1);
    EXPECT_EQ(rec().calls_of("FlagsFromPartySkill").size(), 1u);

    struct Read {
        uint32_t i;
        int32_t rank, level;
        uint32_t maxed;
    };
    // Ranks read as at most 10 and levels as 0 to 15, so the stored 20 reads as 15 and -4 as 0. A
    // rank above 10 counts as maxed, like 10 itself.
    const Read reads[] = {{0, 2, 5, 0}, {1, -1, 0, 0}, {2, 0, 15, 0}, {3, 10, 0, 1}, {4, 10, 10, 1}};
    for (const Read& r : reads) {
        EXPECT_EQ(kit::call(game::GetSkillRank, k, r.i).s32(), r.rank) << r.i;
        EXPECT_EQ(kit::call(game::GetSkillLevel, k, r.i).s32(), r.level) << r.i;
        EXPECT_EQ(kit::call(game::IsSkillMaxed, k, r.i).u32(), r.maxed) << r.i;
    }
    // The two clamps are independent: the rank stays -1 as unavailable while the stored level 30
    // still reads as 15.
    kit::w8(k + 0x0C + 5, 0xFF), kit::w8(k + 0x24 + 5, 30);
    EXPECT_EQ(kit::call(game::GetSkillRankB, k, 5).s32(), -1);
    EXPECT_EQ(kit::call(game::GetSkillLevelB, k, 5).s32(), 15);
    EXPECT_EQ(kit::call(game::IsSkillBMaxed, k, 5).u32(), 0u);
    // 0x80 is -128 as a signed byte, so it reads as level 0 and not as 15.
    kit::w8(k + 0x17, 11), kit::w8(k + 0x2F, 0x80);
    EXPECT_EQ(kit::call(game::GetSkillRankC, k).s32(), 10);
    EXPECT_EQ(kit::call(game::GetSkillLevelC, k).s32(), 0);
    EXPECT_EQ(kit::call(game::IsSkillCMaxed, k).u32(), 1u);
    const std::tuple<int32_t, int32_t, int32_t> clamps[] = {{20, 15, 15}, {-4, 15, 0}, {7, 15, 7}, {0x17F, 5, 5}};
    for (const auto& [v, most, out] : clamps) EXPECT_EQ(kit::call(game::ClampLevel, v, most).s32(), out) << v;
    const uint32_t bytes_at = kit::alloc(8);
    // Only the first four bytes are in the count. The fifth, 0x90, is negative too and must
    // survive, which shows that the routine stops at its count.
    kit::write_bytes(bytes_at, std::array<uint8_t, 5>{0x80, 0x7F, 0xFF, 0, 0x90}.data(), 5);
    kit::call(game::ClearNegativeLevels, bytes_at, 4);
    EXPECT_EQ(kit::read_bytes(bytes_at, 5), (std::vector<uint8_t>{0, 0x7F, 0, 0, 0x90}));
}

// Saved nibbles of 15 read as rank 10 and level 15, and a later change stays within them.
TEST_F(SkillsTest, SavedFifteensReadWithinTheLimits) {
    plant_characters({0x40});
    const uint32_t k = heap_.make(game::mem::skill_record::size, 0);
    kit::call(game::InitSkills, k, 0x0240u);  // a row of zeros: every skill at rank 0
    Bits all;
    for (int i = 0; i < 18; i++) all.put(15, 4);
    const uint32_t in = new_stream(12);
    fill_stream(in, all.bytes);
    kit::call(game::LoadSkills, k, in);
    for (uint32_t i = 0; i < 12; i++) {
        EXPECT_EQ(kit::call(game::GetSkillRank, k, i).s32(), 10) << i;
        EXPECT_EQ(kit::call(game::GetSkillLevel, k, i).s32(), 15) << i;
    }
    EXPECT_EQ(kit::call(game::GetSkillRankC, k).s32(), 10);
    // Weapon skill 0 is not among the saved ones, so it keeps the row's 0 although every bit of
    // the stream is set.
    EXPECT_EQ(kit::call(game::GetSkillRankB, k, 0).s32(), 0);  // unsaved
    // The stored rank is still 15 at this point, since reading it as 10 changed nothing. The
    // change writes the 10 into the record and leaves level 15.
    kit::call(game::ChangeSkill, k, 6, 1);
    EXPECT_EQ(kit::rs8(k + 6), 10);
    EXPECT_EQ(kit::rs8(k + 0x18 + 6), 15);
    // The first step down only takes the stored 15 to 10. The second is an ordinary change and
    // lowers both, to rank 9 and level 14.
    kit::call(game::ChangeSkill, k, 7, -1);
    kit::call(game::ChangeSkill, k, 7, -1);
    EXPECT_EQ(kit::rs8(k + 7), 9);
    EXPECT_EQ(kit::rs8(k + 0x18 + 7), 14);
}

}  // namespace
}  // namespace chartest
