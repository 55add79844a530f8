// The statistics record: creation from the row, the 80-bit save form against a hand-built bit
// string, raising against the caps, bonuses and deltas with their flag refreshes, and the
// clamped reads and prices.
#include "character_fixture.h"
#include "memory/memory.h"

namespace chartest {
namespace {

class StatsTest : public CharacterTest {
protected:
    static uint32_t new_stats(const Stats& v) {
        const uint32_t s = kit::alloc(game::mem::stats_record::size);
        write_stats(s, v);
        return s;
    }
    std::vector<uint32_t> refreshed() const {
        std::vector<uint32_t> out;
        for (const auto& a : args_of("FlagsFromPartyEvent")) out.push_back(a[0]);
        return out;
    }
};

TEST_F(StatsTest, InitialValuesSaveFormAndLoad) {
    const uint32_t rows = plant_characters({0x10, 0x11});
    const uint32_t row = rows + 128;
    const uint8_t row_stats[6] = {11, 12, 13, 14, 15, 16};
    for (uint32_t i = 0; i < 6; i++) kit::w8(row + 0x39 + i, row_stats[i]);
    kit::w8(row + 0x1C, 17);
    const uint32_t s = heap_.make(game::mem::stats_record::size, 0);
    kit::call(game::InitStats, s, 0xFF0211u);
    const std::array<uint8_t, 7> initial = {11, 12, 13, 14, 15, 16, 17};
    EXPECT_EQ(read_stats(s), (Stats{initial, initial, initial, initial}));

    // Trained, then persistent current, each in the order 5, 3, 6, 1, 0, 4, 2 with 8, 6, 6 and
    // four times 5 bits; values wider than their field keep their low bits.
    Stats v;
    v.trained = {31, 7, 30, 63, 1, 255, 40};
    v.persistent = {0xFF, 6, 29, 62, 2, 0x80, 0xC1};  // 0xFF: a drained -1
    v.base = {99, 99, 99, 99, 99, 99, 99};
    v.current = {98, 98, 98, 98, 98, 98, 98};
    write_stats(s, v);
    Bits expected;
    const uint32_t order[7] = {5, 3, 6, 1, 0, 4, 2}, widths[7] = {8, 6, 6, 5, 5, 5, 5};
    for (const auto* array : {&v.trained, &v.persistent})
        for (uint32_t j = 0; j < 7; j++) expected.put((*array)[order[j]], widths[j]);
    ASSERT_EQ(expected.n, 80u);
    const uint32_t out = new_stream(16);
    kit::call(game::SaveStats, s, out);
    EXPECT_EQ(kit::r32(out + 4), 80u);
    EXPECT_EQ(stream_bytes(out, 10), expected.bytes);
    EXPECT_EQ(stream_bytes(out, 16)[10], 0);

    // Loaded into a record full of other bytes: the saved fields come back within their widths
    // and the effective arrays are rebuilt from them.
    const uint32_t in = new_stream(16);
    fill_stream(in, expected.bytes);
    const uint32_t t = heap_.make(game::mem::stats_record::size, 0);
    kit::call(game::LoadStats, t, in);
    EXPECT_EQ(kit::r32(in + 4), 80u);
    Stats loaded;
    loaded.trained = {31, 7, 30, 63, 1, 255, 40};
    loaded.persistent = {31, 6, 29, 62, 2, 0x80, 1};  // 0xFF in 5 bits, 0xC1 in 6 bits
    loaded.base = loaded.trained;
    loaded.current = loaded.persistent;
    EXPECT_EQ(read_stats(t), loaded);
}

TEST_F(StatsTest, RaiseStopsAtTheTrainedCap) {
    struct Case {
        uint8_t trained;
        uint32_t cap, amount;
        uint8_t after;
        int32_t accepted;  // added to base, persistent and current
    };
    const Case cases[] = {
        {10, 20, 5, 15, 5},   // within the cap
        {18, 20, 5, 20, 2},   // cut to reach it
        {20, 20, 3, 20, 0},   // at the cap: nothing, no flag refresh
        {7, 20, 0, 7, 0},     // nothing asked
        {25, 20, 1, 20, -5},  // a value above its cap (from a save) comes down to it
        {250, 300, 10, 4, 10},  // a cap above a byte: the byte wraps
    };
    for (const Case& c : cases) {
        rec().clear();
        std::array<uint32_t, 7> caps{};
        caps.fill(255);
        caps[4] = c.cap;
        set_caps(caps, caps);
        Stats v;
        v.trained = {1, 1, 1, 1, c.trained, 1, 1};
        v.persistent = {2, 2, 2, 2, 50, 2, 2};
        v.base = {3, 3, 3, 3, 60, 3, 3};
        v.current = {4, 4, 4, 4, 70, 4, 4};
        const uint32_t s = new_stats(v);
        kit::call(game::RaiseStat, s, 4, c.amount);
        Stats w = v;
        w.trained[4] = c.after;
        w.persistent[4] = static_cast<uint8_t>(50 + c.accepted);
        w.base[4] = static_cast<uint8_t>(60 + c.accepted);
        w.current[4] = static_cast<uint8_t>(70 + c.accepted);
        EXPECT_EQ(read_stats(s), w) << int(c.trained) << " + " << c.amount << " under " << c.cap;
        EXPECT_EQ(refreshed(), c.accepted != 0 ? std::vector<uint32_t>{4} : std::vector<uint32_t>{})
            << int(c.trained) << " + " << c.amount;
    }
}

TEST_F(StatsTest, BonusesAndDeltasWrapAndRefresh) {
    Stats v;
    v.trained = {10, 10, 10, 10, 10, 10, 10};
    v.persistent = {20, 20, 20, 127, 20, 20, 20};
    v.base = {30, 30, 30, 250, 30, 30, 30};
    v.current = {40, 40, 40, 127, 40, 40, 40};
    const uint32_t s = new_stats(v);
    struct Step {
        GameFunction f;
        uint32_t i;
        int32_t n;
        int32_t persistent, base, current;  // changes
        bool refresh;
    };
    const Step steps[] = {
        {game::AddStatDelta, 3, 1, 1, 0, 1, true},        // 127 + 1 wraps to -128
        {game::AddStatDelta, 2, 0, 0, 0, 0, false},       // no change, no refresh
        {game::AddStatBonus, 3, 10, 0, 10, 10, true},     // base 250 + 10 wraps to 4
        {game::RemoveStatBonus, 1, 5, 0, -5, -5, true},
        {game::AddStatBonus, 0, 0, 0, 0, 0, true},        // refreshed even for 0
        {game::AddCurrentStatBonus, 5, 7, 0, 0, 7, false},
        {game::RemoveCurrentStatBonus, 6, 9, 0, 0, -9, false},
    };
    Stats w = v;
    for (const Step& st : steps) {
        rec().clear();
        kit::call(st.f, s, st.i, st.n);
        w.persistent[st.i] = static_cast<uint8_t>(w.persistent[st.i] + st.persistent);
        w.base[st.i] = static_cast<uint8_t>(w.base[st.i] + st.base);
        w.current[st.i] = static_cast<uint8_t>(w.current[st.i] + st.current);
        EXPECT_EQ(read_stats(s), w) << "statistic " << st.i << " by " << st.n;
        EXPECT_EQ(refreshed(), st.refresh ? std::vector<uint32_t>{st.i} : std::vector<uint32_t>{})
            << "statistic " << st.i;
    }
    EXPECT_EQ(kit::rs8(s + game::mem::stats_record::current + 3), -118);

    // The copy takes all four arrays.
    const uint32_t d = heap_.make(game::mem::stats_record::size, 0);
    kit::call(game::CopyStats, d, s);
    EXPECT_EQ(read_stats(d), w);
}

TEST_F(StatsTest, ReadsClampIntoTheCapsAndPricesGrowWithTheSquare) {
    set_caps({20, 255, 150, 30, 0xFFFFFFFFu, 255, 63}, {25, 255, 100, 0x7FFFFFFFu, 40, 255, 63});
    for (uint32_t i = 0; i < 7; i++) kit::w32(game::mem::raise_prices + 4 * i, 100 * (i + 1));
    Stats v;
    v.trained = {20, 0, 200, 31, 5, 255, 0};
    v.persistent = {20, 0, 199, 200, 5, 254, 0};
    v.base = {21, 0, 200, 250, 9, 255, 0};
    v.current = {0xFD, 0, 120, 0x7F, 41, 0x80, 0};  // -3, ..., -128
    const uint32_t s = new_stats(v);
    struct Case {
        uint32_t i;
        int32_t stat, base, raw;
        uint32_t cost, at_cap;
        int32_t modifier;
        uint32_t reduced;
    };
    const Case cases[] = {
        {0, 0, 20, 20, 100 * 21 * 21, 1, -3 - 20, 0},       // -3 reads 0; base above its cap
        {2, 100, 150, 150, 300 * 201 * 201, 1, 120 - 200, 1},  // base and trained 200 read unsigned
        {3, 127, 30, 30, 400 * 32 * 32, 1, 127 - 31, 1},      // a persistent 200 is -56
        {4, 40, -1, -1, 500 * 6 * 6, 0, 41 - 5, 0},           // a cap word above 0x7FFFFFFF reads as -1
        {5, 0, 255, 255, 600 * 256 * 256, 1, -128 - 255, 1},
        {6, 0, 0, 0, 700, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit::call(game::GetStat, s, c.i).s32(), c.stat) << c.i;
        EXPECT_EQ(kit::call(game::GetBaseStat, s, c.i).s32(), c.base) << c.i;
        EXPECT_EQ(kit::call(game::GetRawStat, s, c.i).s32(), c.raw) << c.i;
        EXPECT_EQ(kit::call(game::GetStatRaiseCost, s, c.i).u32(), c.cost) << c.i;
        EXPECT_EQ(kit::call(game::IsStatAtCap, s, c.i).u32(), c.at_cap) << c.i;
        EXPECT_EQ(kit::call(game::GetStatModifier, s, c.i).s32(), c.modifier) << c.i;
        EXPECT_EQ(kit::call(game::IsStatReduced, s, c.i).u32(), c.reduced) << c.i;
    }
    // The cap tables are read at the statistic's word; only a1's low byte counts.
    EXPECT_EQ(kit::call(game::ClampToCapTable, 0, 0x102, 170, game::mem::current_caps).u32(), 100u);
    EXPECT_EQ(kit::call(game::ClampToCapTable, 0, 2, -1, game::mem::current_caps).u32(), 0u);
    EXPECT_EQ(kit::call(game::ClampToCapTable, 0, 2, 99, game::mem::current_caps).u32(), 99u);
}

}  // namespace
}  // namespace chartest
