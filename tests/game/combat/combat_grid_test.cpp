// The combat grid: distances, DivideRoundClamp and its division trap, directions and steps,
// the footprint tests and marks, height rises, the straight grid line (which cells it tests
// and the rules of blocked cells and walls), the line of fire among the fighters, and the
// rebuilds of the terrain and the footprints.
#include "field_fixture.h"

namespace combattest {
namespace {

// Wraps the grid functions that the tests call most, each on the fixture's current grid_, so a
// test shapes the grid with make_grid and set_cell first and then asks. The callees are installed
// for every test; a test that needs a certain answer from one of them puts its own hook over the
// address.
class CombatGridTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        install_callees();
    }
    // Takes signed coordinates so that a case can say -1; the cast hands them over as 32-bit
    // words, of which the function reads the low byte as signed.
    uint32_t off(int x, int y, uint32_t size) {
        return kit::call(game::GridAreaOffGrid, grid_, static_cast<uint32_t>(x), static_cast<uint32_t>(y), size).u32();
    }
    int32_t rise(uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
        return kit::call(game::GridHeightRise, grid_, x1, y1, x2, y2).s32();
    }
    uint32_t line(uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
        return kit::call(game::GridLineClear, grid_, x1, y1, x2, y2).u32();
    }
};

TEST_F(CombatGridTest, Distances) {
    struct Case {
        uint32_t x1, y1, x2, y2, squared, distance;
    };
    // The distance is the whole part of the root of the squared distance after that was cut to 16
    // bits. From corner to corner 130050 - 65536 = 64514, whose root is 253.99, so the result is
    // 253 although the cells lie about 360 apart.
    const Case cases[] = {
        {0, 0, 255, 255, 64514, 253},  // 130050 kept to 16 bits
        {3, 4, 0, 0, 25, 5},
        {0, 0, 1, 1, 2, 1},
        {7, 7, 7, 7, 0, 0},
        {200, 10, 20, 10, 32400, 180},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit::call(game::GridSquaredDistance, c.x1, c.y1, c.x2, c.y2).u32(), c.squared);
        EXPECT_EQ(kit::call(game::GridDistance, c.x1, c.y1, c.x2, c.y2).u32(), c.distance);
        // The added high bits must change nothing, since only the low byte of a coordinate counts.
        EXPECT_EQ(kit::call(game::GridSquaredDistance, c.x1 | 0x100, c.y1 | 0xFF00, c.x2, c.y2).u32(), c.squared)
            << "byte arguments";
    }
}

TEST_F(CombatGridTest, DivideRoundClamp) {
    struct Case {
        uint32_t n, d, round_up, low, high, q;
    };
    // A bound of 0 means no bound, as 10/5 with high 0 still gives 2. Rounding up acts only on a
    // remainder: 11/5 becomes 3, while 10/5 stays 2 and 255/1 stays 255. In 50/5 the 10 is raised
    // to 12 and then cut to 4, so high wins over low. Operands are bytes: 0x1FF/0x105 is 255/5 =
    // 51.
    const Case cases[] = {
        {10, 5, 0, 0, 0, 2},   {11, 5, 0, 0, 0, 2},  {11, 5, 1, 0, 0, 3}, {10, 5, 1, 0, 0, 2},
        {1, 5, 0, 2, 0, 2},    {50, 5, 0, 0, 4, 4},  {50, 5, 0, 12, 4, 4},  // low first, then high
        {254, 255, 1, 0, 0, 1}, {255, 1, 7, 0, 0, 255}, {0x1FF, 0x105, 0, 0, 0, 51},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::call(game::DivideRoundClamp, c.n, c.d, c.round_up, c.low, c.high).u32(), c.q)
            << c.n << "/" << c.d << " up " << c.round_up << " [" << c.low << ", " << c.high << "]";

    // The low byte of 0x100 is 0, so this divides by zero. The trap ends the process, which is why
    // it runs in a forked child whose exit code and output are checked.
    const kit::ChildResult r = kit::run_forked([] { kit::call(game::DivideRoundClamp, 10u, 0x100u, 0u, 0u, 0u); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Encountered break at original vram 0x80067558\n");
}

TEST_F(CombatGridTest, DirectionsAndSteps) {
    struct Case {
        uint32_t x1, y1, x2, y2, direction;
    };
    // Directions run clockwise from 0, which is one row up (y - 1), to 7. Only the signs of the
    // differences count, so (5, 5) to (6, 9) is 3 like a true diagonal. Two equal cells also give
    // 0, so a caller has to rule that case out before stepping.
    const Case cases[] = {{5, 5, 5, 4, 0}, {5, 5, 6, 4, 1}, {5, 5, 9, 5, 2}, {5, 5, 6, 9, 3}, {5, 5, 5, 6, 4},
                          {5, 5, 0, 9, 5}, {5, 5, 4, 5, 6}, {5, 5, 4, 4, 7}, {5, 5, 5, 5, 0}, {0, 0, 255, 255, 3}};
    const uint32_t xy = kit::alloc(8);
    for (const Case& c : cases) {
        EXPECT_EQ(kit::call(game::GridDirection, 0u, c.x1, c.y1, c.x2, c.y2).u32(), c.direction)
            << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
        // For equal cells direction 0 would move one row up, not stay, so there is no step to
        // compare.
        if (c.x1 == c.x2 && c.y1 == c.y2) continue;
        // A step in that direction moves to the neighbour on the way (for neighbours, the cell).
        kit::w8(xy, 5), kit::w8(xy + 1, 5);
        kit::call(game::GridStepInDirection, 0u, c.direction, xy, xy + 1);
        const int sx = c.x2 > 5 ? 6 : c.x2 < 5 ? 4 : 5, sy = c.y2 > 5 ? 6 : c.y2 < 5 ? 4 : 5;
        // The expected neighbour is worked out around (5, 5), so only the rows that start there
        // are compared.
        if (c.x1 == 5) {
            EXPECT_EQ(std::pair(int{kit::r8(xy)}, int{kit::r8(xy + 1)}), std::pair(sx, sy));
        }
    }
    kit::w8(xy, 0), kit::w8(xy + 1, 0);
    kit::call(game::GridStepInDirection, 0u, 7u, xy, xy + 1);
    EXPECT_EQ(kit::read_bytes(xy, 2), (std::vector<uint8_t>{255, 255})) << "bytes wrap";

    struct Toward {
        uint8_t x, y, tx, ty, nx, ny;
    };
    // Unlike a direction followed by a step, this one stays put when the target is the cell
    // itself. Both coordinates are updated in place, and the return value is the new y.
    for (const Toward& t : {Toward{3, 3, 9, 0, 4, 2}, Toward{3, 3, 3, 3, 3, 3}, Toward{3, 3, 0, 3, 2, 3}}) {
        kit::w8(xy, t.x), kit::w8(xy + 1, t.y);
        EXPECT_EQ(kit::call(game::GridStepToward, 0u, xy, xy + 1, t.tx, t.ty).u32(), t.ny);
        EXPECT_EQ(kit::read_bytes(xy, 2), (std::vector<uint8_t>{t.nx, t.ny}));
    }
}

TEST_F(CombatGridTest, SizesAndOffGridSquares) {
    make_grid(12, 7);
    EXPECT_EQ(kit::call(game::GridLastColumn, grid_).u32(), 11u);
    EXPECT_EQ(kit::call(game::GridLastRow, grid_).u32(), 6u);
    // The root of 12 x 12 + 7 x 7 is 13.89, cut to 13; the last column and row, 11 and 6, would
    // give only 12.
    EXPECT_EQ(kit::call(game::GridDiagonal, grid_).u32(), 13u);
    struct Case {
        int x, y;
        uint32_t size, off;
    };
    // A square is off when any part of it leaves the grid. From (10, 5), size 2 reaches column 11
    // and row 6 and still fits, while size 3 does not. From (0, 0) the 7 rows set the limit, not
    // the 12 columns.
    const Case cases[] = {
        {-1, -1, 0, 0},  // size 0 is never off
        {12, 0, 1, 1},  {11, 6, 1, 0}, {0, 7, 1, 1},  {-1, 0, 1, 1}, {0, -128, 1, 1},
        {10, 5, 2, 0},  {10, 5, 3, 1}, {0, 0, 7, 0},  {0, 0, 8, 1},  {127, 0, 1, 1}, {5, 5, 255, 1},
        {0x105, 2, 1, 0},  // a signed byte: 0x105 is 5
    };
    for (const Case& c : cases) EXPECT_EQ(off(c.x, c.y, c.size), c.off) << c.x << "," << c.y << " size " << c.size;
    make_grid(0, 0);
    // 0 - 1 wraps to 255 in a byte, yet cell (0, 0) of an empty grid still counts as off, so the
    // last column alone is no proof that a grid has cells.
    EXPECT_EQ(kit::call(game::GridLastColumn, grid_).u32(), 255u);
    EXPECT_EQ(off(0, 0, 1), 1u);
}

TEST_F(CombatGridTest, HeightRises) {
    make_grid(6, 6);
    set_cell(1, 1, 10);
    set_cell(2, 1, 7);
    set_cell(3, 1, 0x80 | 9);  // the blocked bit is not a height
    set_cell(4, 1, 12);
    set_cell(5, 1, 127);
    struct Case {
        uint32_t x1, y1, x2, y2;
        int32_t rise;
        uint32_t below2, below3;
    };
    // The rise is the second height minus the first: 7 - 10 = -3. The two tests ask whether it is
    // below 2 or below 3, so a rise of exactly 2 passes only the second, and any descent passes
    // both. A cell off the grid gives 127 from either side, the same value as a true rise from 0
    // to 127, so the result does not tell them apart.
    const Case cases[] = {
        {1, 1, 2, 1, -3, 1, 1},   {2, 1, 1, 1, 3, 0, 0},  {1, 1, 4, 1, 2, 0, 1}, {3, 1, 1, 1, 1, 1, 1},
        {1, 1, 6, 1, 127, 0, 0},  // toward a cell off the grid
        {6, 1, 1, 1, 127, 0, 0},  {1, 1, 255, 1, 127, 0, 0}, {0, 0, 5, 1, 127, 0, 0}, {5, 1, 0, 0, -127, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
        EXPECT_EQ(rise(c.x1, c.y1, c.x2, c.y2), c.rise);
        EXPECT_EQ(kit::call(game::GridRiseBelow2, grid_, c.x1, c.y1, c.x2, c.y2).u32(), c.below2);
        EXPECT_EQ(kit::call(game::GridRiseBelow3, grid_, c.x1, c.y1, c.x2, c.y2).u32(), c.below3);
    }
}

TEST_F(CombatGridTest, FootprintsBlockedFreeMarkedAndUnmarked) {
    make_grid(8, 8, 5);
    set_cell(6, 6, 0x80 | 5);
    struct Case {
        int x, y;
        uint32_t size, blocked, free;
    };
    // Blocked and free are not opposites. Only cells on the grid can make a square blocked, but
    // free also demands that the whole square lies on the grid, so a square that sticks out can be
    // neither.
    const Case cases[] = {
        {0, 0, 3, 0, 1},   {5, 5, 2, 1, 0}, {6, 6, 1, 1, 0}, {4, 4, 2, 0, 1},
        {6, 6, 3, 1, 0},   // sticks out, and its on-grid cell is blocked
        {7, 7, 2, 0, 0},   // sticks out: not free, though no on-grid cell is blocked
        {3, 3, 0, 0, 1},   // an empty square
        {250, 6, 10, 0, 0},  // a corner past 127 for the off-grid test; columns past 255 pass over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " size " << c.size);
        EXPECT_EQ(kit::call(game::GridAreaHasBlocked, grid_, c.x, c.y, c.size).u32(), c.blocked);
        EXPECT_EQ(kit::call(game::GridAreaIsFree, grid_, c.x, c.y, c.size).u32(), c.free);
    }

    const std::vector<uint8_t> before = terrain(8, 8);
    kit::call(game::GridMarkArea, grid_, 6u, 1u, 3u);  // sticks out: no cell changes, even inside
    EXPECT_EQ(terrain(8, 8), before);
    // 0xFF is column -1, so this square sticks out on the left and cell (0, 0), which it covers,
    // stays unmarked.
    kit::call(game::GridMarkArea, grid_, 0xFFu, 0u, 2u);
    EXPECT_EQ(terrain(8, 8), before);
    kit::call(game::GridMarkArea, grid_, 1u, 2u, 2u);
    for (uint32_t x = 0; x < 8; x++)
        for (uint32_t y = 0; y < 8; y++) {
            const bool square = x >= 1 && x < 3 && y >= 2 && y < 4;
            // 0x85 is the blocked bit 0x80 over height 5: marking keeps the height. Cell (6, 6)
            // was blocked by hand at the start.
            EXPECT_EQ(cell(x, y), square || (x == 6 && y == 6) ? 0x85 : 0x05) << x << "," << y;
        }
    // Covers columns 2 to 6 and rows 3 to 7. It clears one of the four cells marked above and also
    // (6, 6), which no mark had set: a cell does not record who blocked it, so unmarking one
    // footprint also frees cells shared with another.
    kit::call(game::GridUnmarkArea, grid_, 2u, 3u, 5u);  // clears the bit, keeps the heights
    for (uint32_t x = 0; x < 8; x++)
        for (uint32_t y = 0; y < 8; y++) {
            const bool still = (x == 1 && (y == 2 || y == 3)) || (x == 2 && y == 2);
            EXPECT_EQ(cell(x, y), still ? 0x85 : 0x05) << x << "," << y;
        }
    EXPECT_TRUE(guards_intact());
}

// Which cells the line tests, in order: seen through a GridRiseBelow2 that always holds,
// asked (previous cell, cell) once per tested cell.
TEST_F(CombatGridTest, TheLineTestsTheCellsBetweenItsEnds) {
    make_grid(8, 8);
    // The line gives up at the first cell that fails. With an answer of 1 for each step it walks
    // to its end, and the recorded arguments show the whole path.
    rec().at(0x80067BBC, "GridRiseBelow2", 5, [](uint8_t*, recomp_context*) { return 1u; });
    using Cells = std::vector<std::vector<uint32_t>>;
    const auto tested = [&](uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
        rec().clear();
        EXPECT_EQ(line(x1, y1, x2, y2), 1u);
        Cells out;
        for (const kit::Call& c : rec().calls_of("GridRiseBelow2")) out.push_back({c.args[1], c.args[2], c.args[3], c.args[4]});
        return out;
    };
    // The line steps along the longer axis and cuts the other coordinate to a whole number: y is
    // 0.25, 0.5 and 0.75, so it stays 0. Neither end is tested as a cell, though the near end is
    // where the first step is measured from.
    EXPECT_EQ(tested(0, 0, 4, 1), (Cells{{0, 0, 1, 0}, {1, 0, 2, 0}, {2, 0, 3, 0}}));
    EXPECT_EQ(tested(4, 1, 0, 0), (Cells{{4, 1, 3, 0}, {3, 0, 2, 0}, {2, 0, 1, 0}}));
    EXPECT_EQ(tested(0, 0, 1, 4), (Cells{{0, 0, 0, 1}, {0, 1, 0, 2}, {0, 2, 0, 3}})) << "stepped along y";
    EXPECT_EQ(tested(2, 2, 5, 5), (Cells{{2, 2, 3, 3}, {3, 3, 4, 4}})) << "a diagonal steps along y";
    EXPECT_EQ(tested(3, 3, 4, 4), Cells{}) << "neighbours";
    EXPECT_EQ(tested(3, 3, 3, 3), Cells{});
}

TEST_F(CombatGridTest, BlockedCellsAndWallsOnTheLine) {
    struct Case {
        const char* what;
        std::vector<uint8_t> row;  // cells (0..5, 0); the line runs from (0, 0) to (5, 0)
        uint32_t clear;
    };
    // A plain cell stops the line when it rises 2 or more and the far end is level with the start;
    // a rise of 1 or any descent does not. A blocked cell is passed only when the far end is at
    // least 2 above that cell's own height: 0x82 has height 2, so a far end of 4 clears it and one
    // of 3 does not.
    const Case cases[] = {
        {"open", {0, 0, 0, 0, 0, 0}, 1},
        {"a blocked cell", {0, 0, 0x80, 0, 0, 0}, 0},
        {"a blocked end is not tested", {0x80, 0, 0, 0, 0, 0x80}, 1},
        {"a blocked cell under a far end 2 higher", {0, 0, 0x80, 0, 0, 2}, 1},
        {"a blocked cell under a far end 1 higher", {0, 0, 0x80, 0, 0, 1}, 0},
        {"a wall of 2", {0, 0, 2, 0, 0, 0}, 0},
        {"a wall of 1", {0, 0, 1, 0, 0, 0}, 1},
        {"a wall the far end overtops", {0, 0, 3, 0, 0, 2}, 1},
        {"a wall rising from the cell before it", {0, 3, 5, 0, 0, 3}, 0},
        {"a descent", {9, 9, 0, 0, 0, 0}, 1},
        {"a blocked cell is measured from its own height", {0, 0, 0x82, 0, 0, 4}, 1},
        {"a blocked cell of height 2 under a far end of 3", {0, 0, 0x82, 0, 0, 3}, 0},
    };
    make_grid(6, 3);
    for (const Case& c : cases) {
        for (uint32_t x = 0; x < 6; x++) set_cell(x, 0, c.row[x]);
        EXPECT_EQ(line(0, 0, 5, 0), c.clear) << c.what;
    }
    // A fresh grid drops the row that the last case left behind, so that only the missing cells
    // can stop the lines below.
    make_grid(6, 3);
    EXPECT_EQ(line(0, 0, 7, 0), 0u) << "a cell off the grid";
    EXPECT_EQ(line(0, 2, 0, 254), 0u) << "a far end past the last row";
}

// Sets up a line of fire from (0, 0, 0) to (10, 0, 0) with the shooter in slot 0 and the target in
// slot 1, one at each end. The ray cast against the world is replaced by world_blocks_, so a test
// chooses that answer and places further fighters to see which of them block.
class LineOfFireTest : public CombatGridTest {
protected:
    void SetUp() override {
        CombatGridTest::SetUp();
        rec().at(kRayCast, "RayCastCollision", 7, [this](uint8_t*, recomp_context*) { return world_blocks_; });
        from_ = kit::alloc(16), to_ = kit::alloc(16);
        put(from_, 0, 0, 0);
        put(to_, 10, 0, 0);
        fighter(0, 0, 0, 1, 0x0002, actor(0, 0, 0, 1));   // the shooter
        fighter(1, 10, 0, 1, 0x0032, actor(10, 0, 0, 1));  // the target
    }
    static void put(uint32_t a, float x, float y, float z) {
        kit::wf32(a, x), kit::wf32(a + 4, y), kit::wf32(a + 8, z);
    }
    uint32_t clear(uint32_t shooter = 0, uint32_t target = 1) {
        return kit::call(game::LineOfFireClear, 0u, from_, to_, shooter, target).u32();
    }
    uint32_t from_ = 0, to_ = 0, world_blocks_ = 0;
};

TEST_F(LineOfFireTest, TheWorldAndTheFightersBlock) {
    EXPECT_EQ(clear(), 1u) << "the target stands at the far end, the shooter at the near one";
    const std::vector<uint32_t> cast = rec().calls_of("RayCastCollision").at(0).args;
    // The fifth argument is compared with itself, which leaves its value open; the others are
    // fixed.
    EXPECT_EQ(cast, (std::vector<uint32_t>{terrain_ + 8, from_, to_, 0x3DCCCCCDu, cast[4], 0, 0})) << "radius 0.1";
    world_blocks_ = 1;
    EXPECT_EQ(clear(), 0u);
    world_blocks_ = 0;

    struct Case {
        const char* what;
        float x, y, z, radius;
        uint32_t clear;
    };
    // A fighter blocks when its distance from the line is at most its radius, so exactly 1 still
    // blocks. The line is not cut off at its ends: fighters at x = 15 and x = -5 block too,
    // although they stand beyond the target and behind the shooter.
    const Case cases[] = {
        {"on the line", 5, 0, 0.5f, 1, 0},
        {"beside the line", 5, 0, 2, 1, 1},
        {"at exactly its radius", 5, 0, 1, 1, 0},
        {"beyond the target", 15, 0, 0.5f, 1, 0},
        {"behind the shooter", -5, 0.5f, 0, 1, 0},
        {"level with the shooter", 0, 0, 0.5f, 1, 1},  // t is exactly 0: passed over
        {"above the line", 5, 3, 0, 1, 1},
    };
    for (const Case& c : cases) {
        // Slot 2 is filled anew for each case, so one extra fighter at a time is tested; the count
        // of 3 checked after the loop confirms that no slots pile up.
        fighter(2, 0, 0, 1, 0x0032, actor(c.x, c.y, c.z, c.radius));
        EXPECT_EQ(clear(), c.clear) << c.what;
    }
    EXPECT_EQ(kit::r8(record_ + 0x01), 3u);
}

TEST_F(LineOfFireTest, WhoIsPassedOver) {
    // The shooter and the target stand on the line; so do the others below, each passed over.
    kit::w32(record_ + 0x52D0 + 4 * 2, 0);  // an empty slot in between
    // The count still includes slot 2, whose pointer was just cleared, so the walk meets an empty
    // slot and has to go on past it.
    kit::w8(record_ + 0x01, 3);
    EXPECT_EQ(clear(), 1u);
    const uint32_t dead = fighter(3, 5, 0, 1, 0x0032, actor(5, 0, 0, 1));
    fall(dead);
    EXPECT_EQ(clear(), 1u) << "a fallen combatant";
    // 0x0072 differs from the 0x0032 of the fighters that do block only in bit 0x40.
    fighter(4, 5, 0, 1, 0x0072, actor(4, 0, 0, 1));
    EXPECT_EQ(clear(), 1u) << "off the field";
    fighter(5, 5, 0, 1, 0x0032, 0);
    EXPECT_EQ(clear(), 1u) << "a fighting slot without an actor";
    // An ordinary fighter in the last slot. The earlier ones are still in place, so a block here
    // also shows that the walk goes on after each one it passes over.
    fighter(6, 5, 0, 1, 0x0032, actor(6, 0, 0, 1));
    EXPECT_EQ(clear(), 0u);
    // Slot 0 is now just another fighter, but it stands at the start of the line, where t is 0,
    // and so does not block.
    EXPECT_EQ(clear(6, 1), 1u) << "the shooter's own slot";
}

TEST_F(LineOfFireTest, TheDirectionIsRestoredBetweenFighters) {
    // A fighter off the line first: its test scales the direction, which is put back before
    // the next one, who stands on the line.
    fighter(2, 0, 0, 1, 0x0032, actor(2, 0, 5, 1));
    fighter(3, 0, 0, 1, 0x0032, actor(7, 0, 0.5f, 1));
    EXPECT_EQ(clear(), 0u);
    // A line shorter than the least tested is clear without a cast.
    rec().clear();
    // The fighter at x = 7 is still there and the world would block as well, so the length check
    // has to come before both tests.
    put(to_, 0.005f, 0, 0);
    world_blocks_ = 1;
    EXPECT_EQ(clear(), 1u);
    EXPECT_TRUE(rec().calls_of("RayCastCollision").empty());
}

TEST_F(CombatGridTest, RebuildsTheTerrainThenTheFootprints) {
    // The replacement writes plain heights x + y, at most 14, so the blocked bit in the result can
    // only come from the footprints.
    rec().at(kBuildHeights, "BuildArenaHeights", 4, [this](uint8_t*, recomp_context*) {
        for (uint32_t x = 0; x < 9; x++)
            for (uint32_t y = 0; y < 7; y++) set_cell(x, y, static_cast<uint8_t>(x + y));
        return 0u;
    });
    // The grid starts with the blocked bit and a wrong height in each cell; anything the rebuild
    // left standing would show in the final comparison.
    make_grid(9, 7, 0xC0);
    fighter(0, 1.0f, 1.0f, 2);
    fighter(1, 6.4f, 4.6f, 1);       // rounds to (6, 5)
    fall(fighter(2, 3, 3, 1));       // fallen
    fighter(3, 5, 1, 1, 0x0042);     // off the field
    fighter(4, 7.5f, 0.0f, 3);       // sticks out: not marked
    fighter(6, 0.0f, 6.0f, 1);       // after slot 5, left empty by an excluded opening enemy
    // The heights have to be written before the footprints are marked, because writing a height
    // replaces the whole cell and would wipe its blocked bit.
    kit::call(game::GridRebuildOccupancy, grid_);
    EXPECT_EQ(rec().calls_of("BuildArenaHeights").at(0).args, (std::vector<uint32_t>{kArena, grid_, 9, 7}));
    for (uint32_t x = 0; x < 9; x++)
        for (uint32_t y = 0; y < 7; y++) {
            // Three footprints remain: slot 0 with 2 x 2 cells from (1, 1), slot 1 at its rounded
            // cell (6, 5), and slot 6 at (0, 6), which is reached only if the walk goes on past
            // the empty slot 5.
            const bool marked = (x >= 1 && x < 3 && y >= 1 && y < 3) || (x == 6 && y == 5) || (x == 0 && y == 6);
            EXPECT_EQ(cell(x, y), static_cast<uint8_t>(x + y) | (marked ? 0x80 : 0)) << x << "," << y;
        }
    EXPECT_TRUE(guards_intact());
}

}  // namespace
}  // namespace combattest
