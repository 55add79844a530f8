// An AI combatant's candidate builders and scorers on a 10 x 10 arena: the cells it can walk
// to, whom it strikes from each, the safe cell per target, the cell away from the enemies,
// the spacing rule and the striking cells' scores; the combatant, the grid and reach map 1 are
// left as they were found.
#include "ai_fixture.h"
#include "host_ai.h"

namespace combattest {
namespace {

class AiCellsTest : public AiTest {
protected:
    // Places the host line-up (slot = index; empty slots left 0) and makes fighter `me` the AI
    // with `moves` cells of movement; the host field is read back from the grid.
    uint32_t line_up(HostAi& h) {
        for (std::size_t i = 0; i < h.f.size(); i++) {
            const HostFighter& hf = h.f[i];
            if (!hf.present) continue;
            const uint32_t c = place(static_cast<uint32_t>(i), hf.x, hf.y, hf.hostile, static_cast<uint8_t>(hf.range),
                                     static_cast<uint8_t>(hf.size));
            if (!hf.alive) fall(c);
            if (!hf.in_fight) kit::w16(c + 0x2C, static_cast<uint16_t>(kit::r16(c + 0x2C) & ~0x0002));
            if (!hf.ranged_item && static_cast<int>(i) != h.me) kit::w8(kit::r32(kit::r32(c + 0x40) + 0x24) + 0x27, 0);
            fraction_[kit::r32(c + 0x40)] = hf.fraction;
            cs_.push_back(c);
        }
        kit::w8(record_ + 1, static_cast<uint8_t>(h.f.size()));
        read_field(h);
        const uint32_t c = kit::r32(record_ + 0x52D0 + 4 * static_cast<uint32_t>(h.me));
        return make_ai(c, static_cast<uint8_t>(h.moves));
    }
    void read_field(HostAi& h) const {
        h.field.width = 10;
        h.field.height = 10;
        for (int x = 0; x < 10; x++)
            for (int y = 0; y < 10; y++) h.field.at(x, y) = cell(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    }
    uint32_t slot(int i) const { return kit::r32(record_ + 0x52D0 + 4 * static_cast<uint32_t>(i)); }
    std::vector<uint32_t> cs_;
};

HostFighter at(int x, int y, bool hostile, int size = 1) {
    HostFighter f;
    f.x = x, f.y = y, f.hostile = hostile, f.size = size;
    return f;
}

TEST_F(AiCellsTest, LiveEnemiesAreTheOtherSidesFightersStillStanding) {
    HostAi h;
    HostFighter dead = at(7, 7, true), out = at(1, 8, true), gone;
    dead.alive = false;
    out.in_fight = false;
    gone.present = false;
    h.f = {at(4, 4, false), at(8, 4, true), dead, at(2, 2, false), out, gone, at(0, 9, true)};
    const uint32_t a = line_up(h);
    kit::call(game::ListLiveEnemies, a);
    EXPECT_EQ(capacity(), 7u);
    EXPECT_EQ(entries(), (std::vector<Entry>{{0, 8, 4, 0, slot(1)}, {0, 0, 9, 0, slot(6)}}));
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {slot(0), 0}, {slot(1), 1}, {slot(2), 0}, {slot(3), 0},
                                                   {slot(4), 0}, {slot(6), 1}};
    for (auto [t, live] : cases) EXPECT_EQ(kit::call(game::IsLiveEnemyOf, a, t).u32(), live) << std::hex << t;
}

// R = 2: 25 cells pass the distance test, 16 fit; an ally's cell is refused, the AI's own is
// not; cells off the west and north edges are refused.
TEST_F(AiCellsTest, AttackCellsKeepTheFirstCellsInScanOrder) {
    struct Case {
        const char* what;
        std::vector<HostFighter> f;
        int moves;
        std::size_t expected;
    };
    const Case cases[] = {
        {"open", {at(4, 4, false), at(8, 4, true), at(4, 8, true)}, 2, 16},
        {"ally in the way", {at(4, 4, false), at(8, 4, true), at(4, 8, true), at(3, 3, false)}, 2, 16},
        {"own footprint of 2", {at(4, 4, false, 2), at(8, 4, true), at(4, 8, true)}, 2, 16},
        {"corner", {at(1, 0, false), at(8, 4, true), at(4, 8, true)}, 2, 12},
        {"R = 1", {at(4, 4, false), at(8, 4, true), at(4, 8, true)}, 1, 4},
        {"R = 0", {at(4, 4, false), at(8, 4, true), at(4, 8, true)}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        restart();
        cs_.clear();
        HostAi h;
        h.f = k.f;
        h.moves = k.moves;
        const uint32_t a = line_up(h);
        const uint32_t c = slot(0);
        const Snapshot before = snapshot(c);
        kit::call(game::ListAttackCells, a);
        EXPECT_EQ(capacity(), static_cast<uint32_t>(4 * k.moves * k.moves));
        const auto expected = h.attack_cells(static_cast<std::size_t>(4 * k.moves * k.moves));
        ASSERT_EQ(count(), k.expected);
        ASSERT_EQ(expected.size(), k.expected);
        for (uint32_t i = 0; i < count(); i++) {
            EXPECT_EQ(entry(i), (Entry{0, static_cast<uint32_t>(expected[i].first.x), static_cast<uint32_t>(expected[i].first.y),
                                       0, slot(expected[i].second)}))
                << i;
            EXPECT_FALSE(entry(i).x == 3 && entry(i).y == 3 && h.f.size() == 4) << "the ally's cell";
        }
        EXPECT_TRUE(snapshot(c) == before);
    }
}

TEST_F(AiCellsTest, AttackCellsNameTheNearestTargetNotTheMapsFocus) {
    HostAi h;
    h.f = {at(4, 4, false), at(4, 8, true), at(4, 1, true)};
    h.moves = 1;
    const uint32_t a = line_up(h);
    kit::w32(slot(0) + 0x10, 1);  // the remembered target: the map focuses the far enemy
    kit::call(game::ComputeCombatantReach, record_ + ai::kM1, slot(0));
    ASSERT_EQ(kit::r8(record_ + ai::kM1 + 0xA6), 1u);
    kit::call(game::ClearReachMap, record_ + ai::kM1);
    kit::call(game::ListAttackCells, a);
    ASSERT_EQ(count(), 4u);
    const uint32_t cells[4][2] = {{3, 3}, {4, 3}, {5, 3}, {3, 4}};
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(entry(i), (Entry{0, cells[i][0], cells[i][1], 0, slot(2)})) << i;
}

// The safe cell per target, by a host walk of the rule: a threatened cell gives way to an
// unthreatened one wherever it is; an unthreatened one to a threatened one only when closer.
TEST_F(AiCellsTest, SafeCellsPreferUnthreatenedCells) {
    struct Case {
        int ex, ey;
        uint8_t allowance;
        uint32_t score, x, y;
    };
    // Distances truncated. The first cell tried, (2, 2), is kept unthreatened: the list is
    // empty when it is judged. Enemy south at (4, 8), 3 cells: closer cells take over, the
    // last (2, 6) at distance 2, threatened. Enemy north at (4, 0): no later cell is closer.
    // Enemy west at (0, 5), 3 cells: each closer threatened cell ((2, 3), (2, 4), (2, 5),
    // (2, 6)) is given up at once for the next unthreatened one, farther away: (3, 6) last.
    const Case cases[] = {{4, 8, 3, 1, 2, 6}, {4, 8, 0, 0, 2, 6}, {4, 0, 3, 0, 2, 2}, {0, 5, 3, 0, 3, 6},
                          {0, 5, 0, 0, 2, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "enemy (" << k.ex << ", " << k.ey << ") moves " << int(k.allowance));
        restart();
        cs_.clear();
        HostAi h;
        h.f = {at(4, 4, false), at(k.ex, k.ey, true)};
        h.moves = 2;
        const uint32_t a = line_up(h);
        allowance_[slot(1)] = k.allowance;
        const Snapshot before = snapshot(slot(0));
        kit::call(game::ListSafeCellsPerTarget, a);
        ASSERT_EQ(count(), 1u);
        EXPECT_EQ(entry(0), (Entry{k.score, k.x, k.y, 0, slot(1)}));
        EXPECT_TRUE(snapshot(slot(0)) == before);
    }
}

TEST_F(AiCellsTest, TheCellAwayFromEnemiesHasTheLargestDistanceSum) {
    HostAi h;
    h.f = {at(4, 4, false), at(8, 4, true), at(4, 8, true)};
    h.moves = 2;
    const uint32_t a = line_up(h);
    kit::call(game::ListLiveEnemies, a);
    kit::w8(array(), 0x77);
    kit::w8(array() + 3, 0x66);
    const Snapshot before = snapshot(slot(0));
    kit::call(game::PickCellAwayFromEnemies, a);
    // (2, 2): 6 + 6 cells, every other cell less.
    EXPECT_EQ(entry(0), (Entry{0x77, 2, 2, 0x66, 0}));
    EXPECT_EQ(count(), 2u);
    EXPECT_TRUE(snapshot(slot(0)) == before);
}

TEST_F(AiCellsTest, TheCellAwayFromNoEnemyIsTheOrigin) {
    HostAi h;
    h.f = {at(4, 4, false), at(5, 5, false)};
    h.moves = 2;
    const uint32_t a = line_up(h);
    kit::call(game::ListLiveEnemies, a);
    ASSERT_EQ(count(), 0u);
    for (uint32_t i = 0; i < 8; i++) kit::w8(array() + i, 0x5A);
    kit::call(game::PickCellAwayFromEnemies, a);
    EXPECT_EQ(entry(0), (Entry{0x5A, 0, 0, 0x5A, 0}));
    EXPECT_EQ(count(), 0u);
}

TEST_F(AiCellsTest, NearbyAlliesMoveAScoreByFive) {
    HostAi h;
    HostFighter fallen = at(4, 5, false);
    fallen.alive = false;
    // Allies at distances 1 and 2, a fallen ally and an enemy next to the cell, an ally at 4.
    h.f = {at(0, 0, false), at(5, 4, false), at(6, 4, false), fallen, at(3, 4, true), at(8, 4, false)};
    const uint32_t a = line_up(h);
    struct Case {
        uint32_t score, flag, radius, expected;
    };
    const Case cases[] = {
        {20, 0, 2, 10}, {7, 0, 2, 0}, {5, 0, 1, 0}, {4, 0, 1, 0}, {12, 0, 0, 12},
        {20, 1, 2, 30}, {253, 1, 1, 2}, {250, 1, 4, 9}, {20, 0, 4, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.score << " flag " << k.flag << " radius " << k.radius);
        EXPECT_EQ(kit::call(game::AdjustForNearbyAllies, a, 4, 4, k.score, k.flag, k.radius).u32(), k.expected);
        EXPECT_EQ(h.adjust(4, 4, k.score, k.flag != 0, static_cast<int>(k.radius)), k.expected);
    }
    // The AI itself does not count: standing on its own cell, radius 0 finds nobody.
    EXPECT_EQ(kit::call(game::AdjustForNearbyAllies, a, 0, 0, 9, 1, 0).u32(), 9u);
}

TEST_F(AiCellsTest, ScoreByDistanceMeasuresFromTheAisCell) {
    HostAi h;
    h.f = {at(4, 4, false), at(8, 4, true), at(4, 7, true), at(7, 7, false)};
    const uint32_t a = line_up(h);
    kit::call(game::ListLiveEnemies, a);
    kit::call(game::ScoreByDistance, a, 0);
    EXPECT_EQ(entry(0).score, 4u);
    EXPECT_EQ(entry(1).score, 3u);
    // Spacing 3: the ally at (7, 7) is within 3 of (8, 4)? sqrt(10) = 3: yes; of (4, 7): 3: yes.
    kit::w8(record_ + 0x12, 3);
    kit::call(game::ScoreByDistance, a, 1);
    EXPECT_EQ(entry(0).score, 9u);
    EXPECT_EQ(entry(1).score, 8u);
    kit::call(game::ScoreByDistance, a, 0);
    EXPECT_EQ(entry(0).score, 0u);  // 4 < 5
    EXPECT_EQ(entry(1).score, 0u);
    // Once the enemy leader's slot is emptied the spacing is off.
    kit::w32(record_ + 0x0C, 1);
    kit::call(game::ScoreByDistance, a, 1);
    EXPECT_EQ(entry(0).score, 4u);
}

// Striking cells around a target at (5, 4): the AI at (4, 4), higher ground, facing, the
// wound term (K1 = 1, K2 = 10) and a target with a ranged item.
TEST_F(AiCellsTest, AttackPositionsTakeTheBestStrikingCell) {
    struct Case {
        const char* what;
        int ai_x, ai_y;
        std::set<std::pair<int, int>> high, facing;
        float fraction;
        bool ranged;
        uint32_t score, x, y;
    };
    const Case cases[] = {
        {"own cell", 4, 4, {}, {}, 1.0f, false, 25, 4, 4},
        {"own cell beats facing", 4, 4, {}, {{4, 3}, {6, 5}}, 1.0f, false, 25, 4, 4},
        {"facing and ranged, away", 0, 0, {}, {{6, 5}}, 1.0f, true, 30, 6, 5},
        {"higher ground", 4, 4, {{6, 3}}, {}, 1.0f, false, 50, 6, 3},
        {"wounded, ties keep the first", 0, 0, {}, {}, 0.55f, false, 4, 4, 3},
        {"own cell, negative wound term", 4, 4, {}, {}, 1.25f, false, 254, 4, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        restart();
        cs_.clear();
        HostAi h;
        HostFighter t = at(5, 4, true);
        t.fraction = k.fraction;
        t.ranged_item = k.ranged;
        h.f = {at(k.ai_x, k.ai_y, false), t};
        const uint32_t a = line_up(h);
        for (auto [x, y] : k.high) set_cell(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 3);
        facing_cells_ = k.facing;
        read_field(h);
        kit::call(game::ListLiveEnemies, a);
        const Snapshot before = snapshot(slot(0));
        kit::call(game::ScoreAttackPositions, a);
        ASSERT_EQ(count(), 1u);
        EXPECT_EQ(entry(0), (Entry{k.score, k.x, k.y, 0, slot(1)}));
        const auto host = h.best_strike(1, 0, {5, 4}, 0, ai::kWoundK1, ai::kWoundK2,
                                        [&](int x, int y) { return k.facing.count({x, y}) != 0; });
        EXPECT_EQ(host.first, k.score);
        // Everything but the direction byte is as it was; that one faces the target from the
        // last cell tried, (6, 5): up and to the left, direction 7.
        Snapshot after = snapshot(slot(0));
        EXPECT_EQ(after.combatant[0x14], 7u);
        after.combatant[0x14] = before.combatant[0x14];
        EXPECT_TRUE(after == before);
    }
}

TEST_F(AiCellsTest, ScoringAnEmptyListOnlyLiftsAndRestores) {
    HostAi h;
    h.f = {at(4, 4, false, 2), at(8, 8, true)};
    const uint32_t a = line_up(h);
    kit::call(game::InitCandidateList, 4);
    kit::w8(slot(0) + 0x14, 3);
    const Snapshot before = snapshot(slot(0));
    rec().clear();
    kit::call(game::ScoreAttackPositions, a);
    kit::call(game::ScoreByDistance, a, 1);
    EXPECT_TRUE(snapshot(slot(0)) == before);
    EXPECT_TRUE(rec().calls_of("FacesPointInSector").empty());
    EXPECT_EQ(count(), 0u);
}

// The game counts cells in signed bytes: from a cell past 114 with 13 cells of movement its
// counter would wrap at 127 and never end. The walk stops there; nothing off the grid counts.
TEST_F(AiCellsTest, AScanNearTheEndOfTheByteRangeEnds) {
    HostAi h;
    h.f = {at(4, 4, false), at(8, 4, true)};
    h.moves = 13;
    const uint32_t a = line_up(h);
    kit::wf32(slot(0), 120.0f);
    kit::wf32(slot(0) + 4, 121.0f);
    kit::call(game::ListAttackCells, a);
    EXPECT_EQ(count(), 0u);
    kit::call(game::ListLiveEnemies, a);
    kit::call(game::PickCellAwayFromEnemies, a);
    EXPECT_EQ(entry(0), (Entry{0, 0, 0, 0, 0}));
    EXPECT_EQ(kit::rf32(slot(0)), 120.0f);
}

// The away cell goes into entry 0 only where the array has room for it, and an entry without
// a combatant (the away cell of an earlier call) is nobody to keep away from.
TEST_F(AiCellsTest, TheAwayCellNeedsRoomAndSkipsEntriesWithoutCombatant) {
    HostAi h;
    h.f = {at(4, 4, false), at(8, 4, true), at(4, 8, true)};
    h.moves = 2;
    const uint32_t a = line_up(h);
    kit::call(game::InitCandidateList, 0);
    kit::call(game::PickCellAwayFromEnemies, a);
    EXPECT_EQ(count(), 0u);
    kit::call(game::ListLiveEnemies, a);
    kit::call(game::PickCellAwayFromEnemies, a);
    EXPECT_EQ(entry(0), (Entry{0, 2, 2, 0, 0}));
    // Only the enemy in entry 1, at (4, 8), counts now: (2, 2) and (6, 2) are 6 away, the
    // first in scan order stays.
    kit::call(game::PickCellAwayFromEnemies, a);
    EXPECT_EQ(entry(0), (Entry{0, 2, 2, 0, 0}));
    kit::call(game::AnyCandidateCanReach, a);
}

// A target holding nothing ready gets no ranged bonus.
TEST_F(AiCellsTest, AnUnarmedTargetGetsNoRangedBonus) {
    HostAi h;
    h.f = {at(4, 4, false), at(5, 4, true)};
    const uint32_t a = line_up(h);
    kit::w32(kit::r32(slot(1) + 0x40) + 0x24, 0);
    kit::call(game::ListLiveEnemies, a);
    kit::call(game::ScoreAttackPositions, a);
    EXPECT_EQ(entry(0), (Entry{25, 4, 4, 0, slot(1)}));
}

}  // namespace
}  // namespace combattest
