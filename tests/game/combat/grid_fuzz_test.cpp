// The grid against its host reference on random terrains (lines, distances, rises and the
// footprint tests), paths found on random arenas walked cell by cell, and every grid
// operation fed any signed-byte coordinates and sizes 0..255: answers as the reference gives
// them and no byte outside the grid changed.
#include <random>

#include "field_fixture.h"
#include "fuzz.h"

namespace combattest {
namespace {

// Checks the game's grid routines through a host copy of the terrain. Each test fills `field_`,
// has plant_field put it into the game's grid, then calls the game code and compares its answers
// with HostField's, or walks the path it returns. The two copies must stay in step, so a change to
// `field_` counts only after another plant_field. The guard checks come after batches of calls,
// and catch stray writes that no returned value would show.
class GridFuzzTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        install_callees();
        ground_from_field();
    }
};

TEST_F(GridFuzzTest, LinesDistancesRisesAndFootprintsMatchTheReference) {
    kit::Fuzz fuzz(8301, 10000);
    std::uniform_int_distribution<int> byte(0, 255), percent(0, 99);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        // One terrain serves a hundred queries. The guards are checked before it is replaced, so a
        // stray write is pinned to the terrain it happened on.
        if (i % 100 == 0) {
            if (i > 0) {
                ASSERT_TRUE(guards_intact());
            }
            field_ = HostField{};
            // The remainder is 0 to 99, so sides run from 1 to 100. 100 is also the grid's stride:
            // cell (x, y) lies at byte 100 * x + y.
            field_.width = 1 + byte(fuzz.rng) % 100;
            field_.height = 1 + byte(fuzz.rng) % 100;
            for (int x = 0; x < field_.width; x++)
                for (int y = 0; y < field_.height; y++) {
                    const int p = percent(fuzz.rng);
                    // Six cells in ten get heights 0 to 2, two in ten 0 to 7, and the rest 0 to
                    // 127, the full range of the seven height bits.
                    uint8_t v = static_cast<uint8_t>(p < 60 ? byte(fuzz.rng) % 3 : p < 80 ? byte(fuzz.rng) % 8 : byte(fuzz.rng) % 128);
                    // Bit 7 marks a cell as blocked and leaves its height in the low bits: height
                    // 5 becomes 0x85.
                    if (percent(fuzz.rng) < 12) v |= 0x80;
                    field_.at(x, y) = v;
                }
            plant_field();
        }
        // Mostly cells on or next to the grid, some anywhere.
        const auto coordinate = [&](int side) {
            // For a side of 10 the usual draw is 0 to 11, so it reaches two cells past the last
            // one, 9. The other draws cover the whole byte, where 128 and up are negative as
            // signed bytes.
            return percent(fuzz.rng) < 85 ? byte(fuzz.rng) % (side + 2) : byte(fuzz.rng);
        };
        const int x1 = coordinate(field_.width), y1 = coordinate(field_.height);
        const int x2 = coordinate(field_.width), y2 = coordinate(field_.height);
        const auto u = [](int v) { return static_cast<uint32_t>(v); };
        ASSERT_EQ(kit::call(game::GridLineClear, grid_, u(x1), u(y1), u(x2), u(y2)).u32(),
                  field_.line_clear(x1, y1, x2, y2) ? 1u : 0u)
            << x1 << "," << y1 << " -> " << x2 << "," << y2;
        ASSERT_EQ(kit::call(game::GridDistance, u(x1), u(y1), u(x2), u(y2)).u32(), HostField::distance(x1, y1, x2, y2));
        ASSERT_EQ(kit::call(game::GridHeightRise, grid_, u(x1), u(y1), u(x2), u(y2)).s32(), field_.rise(x1, y1, x2, y2));
        const int size = percent(fuzz.rng) < 80 ? byte(fuzz.rng) % 5 : byte(fuzz.rng);
        // The off-grid and is-free references take signed coordinates, while the blocked, line and
        // rise references take the plain byte. A draw of 200 is therefore -56 for the first two
        // and stays 200 for the others; mixing them up gives false mismatches.
        const int sx = static_cast<int8_t>(x1), sy = static_cast<int8_t>(y1);
        ASSERT_EQ(kit::call(game::GridAreaOffGrid, grid_, u(x1), u(y1), u(size)).u32(), field_.area_off(sx, sy, size) ? 1u : 0u);
        ASSERT_EQ(kit::call(game::GridAreaHasBlocked, grid_, u(x1), u(y1), u(size)).u32(),
                  field_.area_blocked(x1, y1, size) ? 1u : 0u);
        ASSERT_EQ(kit::call(game::GridAreaIsFree, grid_, u(x1), u(y1), u(size)).u32(), field_.area_free(sx, sy, size) ? 1u : 0u);
    }
    EXPECT_TRUE(guards_intact());
}

// Arenas of low floors (heights 0 to 2), walls of one height (6) to stand on or fall from,
// and holes without ground: every path found runs in straight lines over cells the mover's
// footprint fits, climbs less than 3 at every step and ends on the target. (The walk's own
// steps never climb 3, but the cut of a detour is not tested for a climb: on sloped ground it
// can climb 3 where the walk went round. Floors and walls of one height leave no such cut.)
TEST_F(GridFuzzTest, PathsFoundOnRandomArenasAreWalkable) {
    kit::Fuzz fuzz(8302, 400);
    std::uniform_int_distribution<int> byte(0, 255), percent(0, 99);
    // Two bytes, x then y, for each waypoint. The waypoint count is bounded by a value read from
    // one byte, so 256 pairs are enough.
    const uint32_t path = kit::alloc(2 * 256);
    int found = 0, failed = 0;
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        field_ = HostField{};
        field_.width = 5 + byte(fuzz.rng) % 36;
        field_.height = 5 + byte(fuzz.rng) % 36;
        for (int x = 0; x < field_.width; x++)
            for (int y = 0; y < field_.height; y++) field_.at(x, y) = static_cast<uint8_t>(byte(fuzz.rng) % 3);
        for (int w = byte(fuzz.rng) % 6; w > 0; w--) {
            const int x0 = byte(fuzz.rng) % field_.width, y0 = byte(fuzz.rng) % field_.height;
            const int long_side = 2 + byte(fuzz.rng) % 12;
            const bool across = percent(fuzz.rng) < 50;
            for (int k = 0; k < long_side; k++) {
                const int x = across ? x0 + k : x0, y = across ? y0 : y0 + k;
                // From a floor of at most 2, a wall of 6 is a climb of at least 4, so it cannot be
                // entered from the floor, though a mover already on it can walk along it or drop
                // off. Cells of a wall running past the edge are skipped.
                if (field_.on(x, y)) field_.at(x, y) = 6;
            }
        }
        // Holes come after the walls and replace the whole byte, so one may open a gap in a wall,
        // but a blocked one.
        for (int x = 0; x < field_.width; x++)
            for (int y = 0; y < field_.height; y++)
                if (percent(fuzz.rng) < 8) field_.at(x, y) = 0x80;
        plant_field();
        const uint32_t size = percent(fuzz.rng) < 75 ? 1 : 2;
        const int sx = byte(fuzz.rng) % field_.width, sy = byte(fuzz.rng) % field_.height;
        const int tx = byte(fuzz.rng) % field_.width, ty = byte(fuzz.rng) % field_.height;
        // The ground the search sees: the mover's footprint and one at the target cleared.
        HostField seen = field_;
        // Only bit 7 is cleared, so heights still limit the climb. A square that does not fit on
        // the grid is left as it is. Without this step, a path leaving or reaching a hole would
        // fail the walk below.
        for (auto [cx, cy] : {std::pair{sx, sy}, {tx, ty}})
            if (!seen.area_off(cx, cy, static_cast<int>(size)))
                for (int x = cx; x < cx + static_cast<int>(size); x++)
                    for (int y = cy; y < cy + static_cast<int>(size); y++) seen.at(x, y) &= 0x7F;

        // The grid keeps its diagonal in whole cells here, 12 for a 9 by 9 arena. The finder
        // returns this same number when it finds no path, so it is both the upper bound and the
        // failure mark.
        const uint32_t diagonal = kit::r8(grid_ + 0x4E26);
        const uint32_t n = kit::call(game::FindGridPath, grid_, static_cast<uint32_t>(sx), static_cast<uint32_t>(sy),
                                     static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), size, path)
                               .u32();
        ASSERT_LE(n, diagonal);
        // No fighters are placed here, so after the search the grid must equal the planted ground,
        // including the holes that were open at the start and the target.
        for (int x = 0; x < field_.width; x++)
            for (int y = 0; y < field_.height; y++)
                ASSERT_EQ(cell(static_cast<uint32_t>(x), static_cast<uint32_t>(y)), field_.at(x, y)) << "rebuilt";
        if (n == diagonal) {
            failed++;
            continue;
        }
        // Zero waypoints is a success, but only for a mover already on its target.
        if (n == 0) {
            ASSERT_TRUE(sx == tx && sy == ty);
            continue;
        }
        found++;
        int ax = sx, ay = sy;
        for (uint32_t k = 0; k < n; k++) {
            const int wx = kit::r8(path + 2 * k), wy = kit::r8(path + 2 * k + 1);
            const int dx = wx - ax, dy = wy - ay;
            // A leg must have one zero difference or two of equal size: (2,2) to (5,5) passes,
            // (2,2) to (4,3) does not. This also guarantees that the loop below lands exactly on
            // the waypoint and ends.
            ASSERT_TRUE((dx != 0 || dy != 0) && (dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy)))
                << "waypoint " << k << " is not on a straight line from " << ax << "," << ay;
            const int stepx = (dx > 0) - (dx < 0), stepy = (dy > 0) - (dy < 0);
            while (ax != wx || ay != wy) {
                const int nx = ax + stepx, ny = ay + stepy;
                // Each cell entered is tested with the whole footprint, including the cells
                // between waypoints that the path does not list.
                ASSERT_TRUE(seen.area_free(nx, ny, static_cast<int>(size))) << nx << "," << ny;
                ASSERT_LT(seen.rise(ax, ay, nx, ny), 3) << ax << "," << ay << " -> " << nx << "," << ny;
                ax = nx, ay = ny;
            }
        }
        ASSERT_EQ(std::pair(ax, ay), std::pair(tx, ty));
    }
    // With 400 cases more than 100 must give a path to walk, and at least one must fail; otherwise
    // the checks above could pass having tested almost nothing.
    EXPECT_GT(found, fuzz.cases / 4);
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(guards_intact());
}

TEST_F(GridFuzzTest, AnyCoordinatesAndSizesStayOnTheGrid) {
    // The values sit on both sides of the signed-byte limits, of zero and of the edges of the
    // arenas below, such as 36 and 37 for a width of 37.
    const int coordinates[] = {-128, -100, -2, -1, 0, 1, 2, 22, 23, 36, 37, 98, 99, 100, 101, 126, 127};
    const int sizes[] = {0, 1, 2, 3, 50, 99, 100, 101, 127, 128, 129, 200, 254, 255};
    const uint32_t entries = kit::alloc(40), path = kit::alloc(2 * 256 + 16), xy = kit::alloc(8);
    std::mt19937 rng(8303);
    // Unequal sides show up swapped axes, 100 by 100 fills the grid's whole stride, and 1 by 1
    // leaves no neighbour to step to.
    for (auto [w, h] : {std::pair{37, 23}, {100, 100}, {1, 1}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        field_ = HostField{};
        field_.width = w, field_.height = h;
        for (int x = 0; x < w; x++)
            for (int y = 0; y < h; y++) field_.at(x, y) = static_cast<uint8_t>(rng() % 4 | (rng() % 9 == 0 ? 0x80 : 0));
        plant_field();
        const auto u = [](int v) { return static_cast<uint32_t>(v); };
        for (int x : coordinates)
            for (int y : coordinates) {
                for (int size : sizes) {
                    ASSERT_EQ(kit::call(game::GridAreaOffGrid, grid_, u(x), u(y), u(size)).u32(),
                              field_.area_off(x, y, size) ? 1u : 0u);
                    // Here -1 reaches the game as 0xFFFFFFFF, and the reference must be given 255,
                    // the same byte read without a sign.
                    ASSERT_EQ(kit::call(game::GridAreaHasBlocked, grid_, u(x), u(y), u(size)).u32(),
                              field_.area_blocked(static_cast<uint8_t>(x), static_cast<uint8_t>(y), size) ? 1u : 0u)
                        << x << "," << y << " size " << size;
                    ASSERT_EQ(kit::call(game::GridAreaIsFree, grid_, u(x), u(y), u(size)).u32(),
                              field_.area_free(x, y, size) ? 1u : 0u);
                    // The answer is not compared; the call is made for the guards alone. Eight
                    // directions of four bytes each need 32 of the 40 bytes in `entries`.
                    kit::call(game::GatherPathSteps, grid_, u(x), u(y), 3u, 3u, entries, u(size));
                }
                ASSERT_EQ(kit::call(game::GridHeightRise, grid_, u(x), u(y), 0u, 0u).s32(), field_.rise(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 0));
                for (int x2 : {0, 5, 36, 99, 200})
                    ASSERT_EQ(kit::call(game::GridLineClear, grid_, u(x), u(y), u(x2), u(x2 / 2)).u32(),
                              field_.line_clear(static_cast<uint8_t>(x), static_cast<uint8_t>(y), x2, x2 / 2) ? 1u : 0u);
                for (uint32_t d : {0u, 3u, 7u}) {
                    // Both bytes are set again for every direction, because the call is given
                    // their addresses and may move the cell.
                    kit::w8(xy, static_cast<uint8_t>(x)), kit::w8(xy + 1, static_cast<uint8_t>(y));
                    kit::call(game::GridStepInDirection, grid_, d, xy, xy + 1);
                }
            }
        for (int x : coordinates)
            for (int y : coordinates)
                for (int size : sizes) {
                    kit::call(game::GridMarkArea, grid_, u(x), u(y), u(size));
                    kit::call(game::GridUnmarkArea, grid_, u(x), u(y), u(size));
                }
        // Marking and unmarking the squares changed no height.
        for (int x = 0; x < w; x++)
            for (int y = 0; y < h; y++)
                ASSERT_EQ(cell(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 0x7F, field_.at(x, y) & 0x7F);
        ASSERT_TRUE(guards_intact());
        // The comparison above masks bit 7, which the marking may have changed, so the terrain is
        // planted afresh before the searches.
        plant_field();
        for (int x : coordinates)
            for (int y : {-1, 0, 12, 127})
                for (int size : {0, 1, 2, 100, 255}) {
                    // Refilled before every search, so bytes written by an earlier one cannot hide
                    // or imitate an overrun.
                    for (uint32_t i = 0; i < 2 * 256 + 16; i++) kit::w8(path + i, 0xEE);
                    const uint32_t n = kit::call(game::FindGridPath, grid_, u(x), u(y), 3u, 3u, u(size), path).u32();
                    ASSERT_LE(n, kit::r8(grid_ + 0x4E26));
                    // The 16 bytes after the longest allowed path must be untouched. Even a
                    // diagonal of 255 puts them at 510 to 525, inside the 528 allocated.
                    ASSERT_EQ(kit::read_bytes(path + 2 * kit::r8(grid_ + 0x4E26), 16), std::vector<uint8_t>(16, 0xEE));
                }
        ASSERT_TRUE(guards_intact());
    }
}

}  // namespace
}  // namespace combattest
