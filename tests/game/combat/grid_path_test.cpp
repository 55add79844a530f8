// The path finder on small arenas worked out by hand: start on the target, unreachable
// targets, a straight run, a way round a wall, the steps never past the diagonal, the grid
// left as a fresh rebuild leaves it; and its parts (the step candidates, the best step, the
// detour cuts and the turning points) on their own.
#include "field_fixture.h"

namespace combattest {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

class GridPathTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        install_callees();
        ground_from_field();
        path_ = kit::alloc(2 * 160);
    }
    // An arena of this size and field_'s ground; the grid holds the ground with the
    // footprints marked.
    void arena(int width, int height) {
        field_.width = width, field_.height = height;
        plant_field();
        kit::call(game::GridRebuildOccupancy, grid_);
    }
    uint32_t find(int sx, int sy, int tx, int ty, uint32_t size = 1) {
        for (uint32_t i = 0; i < 2 * 160; i++) kit::w8(path_ + i, 0xEE);
        return kit::call(game::FindGridPath, grid_, static_cast<uint32_t>(sx), static_cast<uint32_t>(sy),
                         static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), size, path_)
            .u32();
    }
    Pairs pairs(uint32_t n, uint32_t buffer = 0) const {
        Pairs out;
        for (uint32_t i = 0; i < n; i++) out.push_back({kit::r8((buffer ? buffer : path_) + 2 * i), kit::r8((buffer ? buffer : path_) + 2 * i + 1)});
        return out;
    }
    uint32_t path_of(const Pairs& p) {
        const uint32_t buffer = kit::alloc(2 * static_cast<uint32_t>(p.size()) + 8);
        for (uint32_t i = 0; i < p.size(); i++) {
            kit::w8(buffer + 2 * i, static_cast<uint8_t>(p[i].first));
            kit::w8(buffer + 2 * i + 1, static_cast<uint8_t>(p[i].second));
        }
        return buffer;
    }
    uint32_t path_ = 0;
};

TEST_F(GridPathTest, StartOnTheTargetWritesNothing) {
    arena(6, 6);
    EXPECT_EQ(find(2, 3, 2, 3), 0u);
    EXPECT_EQ(kit::read_bytes(path_, 8), std::vector<uint8_t>(8, 0xEE));
}

TEST_F(GridPathTest, AnUnreachableTargetGivesTheDiagonal) {
    struct Case {
        const char* what;
        uint8_t ring;
    };
    for (const Case& c : {Case{"walled", 0x80}, Case{"climbs of 3", 3}}) {
        field_ = HostField{};
        for (int x = 5; x <= 7; x++)
            for (int y = 5; y <= 7; y++)
                if (x != 6 || y != 6) field_.at(x, y) = c.ring;
        arena(9, 9);
        EXPECT_EQ(find(0, 0, 6, 6), 12u) << c.what;
        EXPECT_EQ(find(6, 6, 0, 0), 12u) << c.what << ": a climb out of the pit is a climb too";
    }
    field_ = HostField{};
    field_.at(6, 6) = 0x80;  // the target cell itself is the mover's to stand on
    arena(9, 9);
    EXPECT_LT(find(0, 0, 6, 6), 12u);
}

TEST_F(GridPathTest, AStraightRunIsOneWaypoint) {
    arena(10, 10);
    EXPECT_EQ(find(0, 0, 3, 0), 1u);
    EXPECT_EQ(pairs(1), (Pairs{{3, 0}}));
    EXPECT_EQ(find(9, 9, 4, 4), 1u);
    EXPECT_EQ(pairs(1), (Pairs{{4, 4}}));
}

// 6x4 with (2, 0) and (2, 1) blocked, from (0, 0) to (4, 0): the walk goes (1,0) (1,1) (2,2)
// (3,1) (4,0); the cut from the start drops (1,0); the turning points are (2,2) and (4,0).
TEST_F(GridPathTest, AWayRoundAWall) {
    for (uint8_t wall : {uint8_t{0x80}, uint8_t{7}}) {
        field_ = HostField{};
        field_.at(2, 0) = field_.at(2, 1) = wall;
        arena(6, 4);
        EXPECT_EQ(find(0, 0, 4, 0), 2u) << int{wall};
        EXPECT_EQ(pairs(2), (Pairs{{2, 2}, {4, 0}})) << int{wall};
        EXPECT_EQ(visited(1, 0) + visited(1, 1) + visited(2, 2) + visited(3, 1) + visited(4, 0), 5);
        EXPECT_EQ(visited(0, 0), 0u) << "the start is never marked";
    }
}

TEST_F(GridPathTest, FootprintsOfTheMoverAndAtTheTargetDoNotBlock) {
    arena(10, 10);
    fighter(0, 1, 1, 2);   // the mover
    fighter(1, 6, 1, 2);   // someone standing where a mover of size 2 would end
    fighter(2, 3, 0, 2);   // in the way
    kit::call(game::GridRebuildOccupancy, grid_);
    const std::vector<uint8_t> occupied = terrain(10, 10);
    const uint32_t n = find(1, 1, 5, 1, 2);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, 14u);
    EXPECT_EQ(pairs(n).back(), (std::pair{5, 1}));
    EXPECT_EQ(terrain(10, 10), occupied) << "the footprints are marked again";
    kit::call(game::GridRebuildOccupancy, grid_);
    EXPECT_EQ(terrain(10, 10), occupied) << "the same as a fresh rebuild";
}

TEST_F(GridPathTest, TheWalkNeverTakesMoreStepsThanTheDiagonal) {
    // The target walled in: the greedy walk runs along the walls until it is stuck or its
    // steps run out.
    field_ = HostField{};
    for (int i = 10; i <= 19; i++) field_.at(i, 10) = field_.at(10, i) = field_.at(i, 19) = field_.at(19, i) = 0x80;
    arena(20, 20);
    const uint32_t diagonal = 28;
    for (auto [sx, sy] : {std::pair{0, 0}, {0, 19}, {19, 0}, {12, 3}}) {
        EXPECT_EQ(find(sx, sy, 15, 15), diagonal) << sx << "," << sy;
        EXPECT_EQ(kit::read_bytes(path_ + 2 * diagonal, 16), std::vector<uint8_t>(16, 0xEE));
    }
}

TEST_F(GridPathTest, StepCandidatesAndTheBestOne) {
    field_ = HostField{};
    field_.at(3, 2) = 0x80;  // east: blocked
    field_.at(2, 1) = 3;     // north: a climb of 3
    field_.at(3, 3) = 2;     // south-east: a climb of 2
    arena(5, 5);
    kit::w8(grid_ + 0x2710 + 100 * 1 + 1, 1);  // north-west: visited
    const uint32_t entries = kit::alloc(32);
    for (uint32_t i = 0; i < 32; i++) kit::w8(entries + i, 0xCC);
    EXPECT_EQ(kit::call(game::GatherPathSteps, grid_, 2u, 2u, 4u, 4u, entries, 1u).u32(), 0u);
    // By direction: N, NE, E, SE, S, SW, W, NW; {score, direction}.
    const uint32_t want[8][2] = {{0xFFFF, 0xCCCC}, {10, 1}, {0xFFFF, 0xCCCC}, {2, 3},
                                 {5, 4},          {10, 5}, {13, 6},          {0xFFFF, 0xCCCC}};
    for (uint32_t d = 0; d < 8; d++) {
        EXPECT_EQ(kit::r16(entries + 4 * d), want[d][0]) << d;
        EXPECT_EQ(kit::r16(entries + 4 * d + 2), want[d][1]) << d;
    }
    EXPECT_EQ(kit::call(game::PickBestPathStep, 0u, entries).u32(), 3u);
    kit::w16(entries + 4 * 1, 2);
    EXPECT_EQ(kit::call(game::PickBestPathStep, 0u, entries).u32(), 1u) << "the first of equal scores";

    // Size 2 from (0, 3): the square must fit.
    EXPECT_EQ(kit::call(game::GatherPathSteps, grid_, 0u, 3u, 0u, 0u, entries, 2u).u32(), 0u);
    for (uint32_t d : {3u, 4u, 5u, 6u, 7u}) EXPECT_EQ(kit::r16(entries + 4 * d), 0xFFFFu) << d;
    EXPECT_EQ(kit::r16(entries), 4u) << "north to (0, 2)";
    // Boxed in: nothing qualifies.
    for (int x = 0; x < 5; x++)
        for (int y = 0; y < 5; y++) kit::w8(grid_ + 100 * x + y, x == 2 && y == 2 ? 0 : 0x80);
    EXPECT_EQ(kit::call(game::GatherPathSteps, grid_, 2u, 2u, 4u, 4u, entries, 1u).u32(), 1u);
    for (uint32_t d = 0; d < 8; d++) EXPECT_EQ(kit::r16(entries + 4 * d), 0xFFFFu);
}

TEST_F(GridPathTest, DetoursAreCutByTheLowestDirection) {
    // The detour (1,1) (2,1) (2,0) from (1,0): (2,0) neighbours the start.
    uint32_t p = path_of({{1, 1}, {2, 1}, {2, 0}});
    EXPECT_EQ(kit::call(game::ShortcutPath, grid_, 1u, 0u, 3u, p).s32(), 1);
    EXPECT_EQ(pairs(1, p), (Pairs{{2, 0}}));
    p = path_of({{1, 1}, {2, 1}, {2, 0}});
    EXPECT_EQ(kit::call(game::SimplifyPath, grid_, 1u, 0u, 3u, p).s32(), 1);
    EXPECT_EQ(pairs(1, p), (Pairs{{2, 0}}));

    // From (5,5): north (5,4) at index 1 wins over east (6,5) at index 3, though that cut
    // is longer; then from (5,4), south-east (6,5) cuts (7,3).
    p = path_of({{5, 7}, {5, 4}, {7, 3}, {6, 5}, {8, 5}});
    EXPECT_EQ(kit::call(game::ShortcutPath, grid_, 5u, 5u, 5u, p).s32(), 3);
    EXPECT_EQ(pairs(3, p), (Pairs{{5, 4}, {6, 5}, {8, 5}}));
    // The latest occurrence of the neighbour is cut to.
    p = path_of({{3, 3}, {1, 0}, {4, 4}, {1, 0}});
    EXPECT_EQ(kit::call(game::ShortcutPath, grid_, 0u, 0u, 4u, p).s32(), 1);
    EXPECT_EQ(pairs(1, p), (Pairs{{1, 0}}));
}

TEST_F(GridPathTest, StraightRunsKeepTheirLastCell) {
    struct Case {
        int sx, sy;
        Pairs path, kept;
    };
    const Case cases[] = {
        {0, 0, {{1, 0}, {2, 0}, {3, 0}}, {{3, 0}}},
        {0, 0, {{1, 0}, {2, 0}, {3, 1}, {4, 2}}, {{2, 0}, {4, 2}}},
        // (3, 0) neighbours (2, 1): the detour cut comes first.
        {4, 4, {{3, 3}, {2, 2}, {2, 1}, {2, 0}, {3, 0}}, {{2, 2}, {2, 1}, {3, 0}}},
        {0, 0, {{1, 1}}, {{1, 1}}},
    };
    for (const Case& c : cases) {
        const uint32_t p = path_of(c.path);
        EXPECT_EQ(kit::call(game::SimplifyPath, grid_, static_cast<uint32_t>(c.sx), static_cast<uint32_t>(c.sy),
                            static_cast<uint32_t>(c.path.size()), p)
                      .s32(),
                  static_cast<int32_t>(c.kept.size()));
        EXPECT_EQ(pairs(static_cast<uint32_t>(c.kept.size()), p), c.kept);
    }
    EXPECT_EQ(kit::call(game::SimplifyPath, grid_, 0u, 0u, 0u, path_).s32(), 0);
}

}  // namespace
}  // namespace combattest
