// The arena: its size from the terrain record, the ground heights through a recording
// RayCastCollision with planted hits and through the real one on floors built from host
// triangles, the grid's set-up, and the heights a fight keeps against a full rebuild.
#include <cmath>
#include <limits>
#include <map>

#include "game/objects/collision_fixture.h"
#include "field_fixture.h"

namespace combattest {
namespace {

using objtest::HostGrid;
using objtest::HostTriangle;

// Gives the tests two sources of ground: plant_world puts a host collision grid under the real
// RayCastCollision, while planted_casts swaps that function for a recording double answering from
// `hits_`. Tests then build the grid and read its cells back.
class ArenaTest : public FieldTest {
protected:
    // The terrain record's collision owner: the collision grid's own record, copied in.
    void plant_world(const HostGrid& g) {
        // Only the 0x50 bytes of the record itself are copied, to terrain_ + 8. That range covers
        // the size fields plant_size writes at +0x14 to +0x27, so a plant_size that is meant to
        // hold must come after this call.
        const uint32_t built = g.build();
        for (uint32_t i = 0; i < 0x50; i += 4) kit::w32(terrain_ + 8 + i, kit::r32(built + i));
    }
    // Each side is a float factor times a signed halfword count: the width from +0x14 and +0x24,
    // the height from +0x18 and +0x26.
    void plant_size(float width_factor, int16_t columns, float height_factor, int16_t rows) {
        kit::wf32(terrain_ + 0x14, width_factor);
        kit::w16(terrain_ + 0x24, static_cast<uint16_t>(columns));
        kit::wf32(terrain_ + 0x18, height_factor);
        kit::w16(terrain_ + 0x26, static_cast<uint16_t>(rows));
    }

    // A recording RayCastCollision answering from planted hit heights by cell (no entry: no
    // hit); each call's from, to, radius and `up` vector are kept.
    struct Cast {
        float from[3], to[3], radius, up[3];
        uint32_t owner, hit_out, up_out, last;
    };
    // Must be installed before the code that casts is called. Inputs, the `up` vector included,
    // are copied before any output is written, because `up` is both read and overwritten through
    // the same address.
    void planted_casts() {
        rec().at(kRayCast, "RayCastCollision", 7, [this](uint8_t*, recomp_context* ctx) {
            Cast c{};
            c.owner = kit::arg_u32(ctx, 0);
            for (uint32_t i = 0; i < 3; i++) {
                c.from[i] = kit::rf32(kit::arg_u32(ctx, 1) + 4 * i);
                c.to[i] = kit::rf32(kit::arg_u32(ctx, 2) + 4 * i);
                c.up[i] = kit::rf32(kit::arg_u32(ctx, 5) + 4 * i);
            }
            // The radius arrives as the raw word of a float in an integer argument, so it is
            // reinterpreted, not converted.
            c.radius = game::abi::arg_float_word(kit::arg_u32(ctx, 3));
            c.hit_out = kit::arg_u32(ctx, 4);
            c.up_out = kit::arg_u32(ctx, 5);
            c.last = kit::arg_u32(ctx, 6);
            casts_.push_back(c);
            // The key is the cell under the start of the ray, from its x and z: a start at (2.5,
            // 100, 1.5) looks up {2, 1}.
            const auto cell = std::pair{static_cast<int>(std::floor(c.from[0])), static_cast<int>(std::floor(c.from[2]))};
            const auto found = hits_.find(cell);
            // The hit point is zeroed on a miss too, so only the return value tells a miss from a
            // floor at height 0.
            for (uint32_t i = 0; i < 3; i++) kit::wf32(c.hit_out + 4 * i, 0.0f);
            // Spoiling the normal makes a caller that sets `up` once, before its loop, fail the
            // {0, 1, 0} check on its second cast.
            kit::wf32(c.up_out + 4, -7.0f);  // the cast overwrites its normal output
            if (found == hits_.end()) return 0u;
            kit::wf32(c.hit_out + 4, found->second);
            return 1u;
        });
    }
    std::vector<Cast> casts_;
    std::map<std::pair<int, int>, float> hits_;
};

TEST_F(ArenaTest, SizeIsTheRoundedProductOfTheTerrainFactors) {
    // These differ from the width's rounding, so a height computed with the width's constants
    // shows: 2.5 + 0.25 cuts to 2, where the width gets 3. For -3, 1.25 + 3 = 4.25 cuts to 4 and
    // gives -4, byte 252.
    kit::wf64(0x800D2740, 0.25);  // the height's own pair
    kit::wf64(0x800D2748, 1.25);
    struct Case {
        float factor;
        int16_t count;
        uint32_t width, height;
    };
    const Case cases[] = {
        {1.0f, 40, 40, 40},      {1.25f, 2, 3, 2},   // 2.5: 3.0 and 2.75
        {2.0f, 150, 44, 44},     // 300: the low byte
        {0.0f, 5, 0, 255},       // not above 0: -trunc(h2 - p)
        {-1.0f, 3, 253, 252},    // -3.5 and -4.25
    };
    for (const Case& c : cases) {
        plant_size(c.factor, c.count, c.factor, c.count);
        EXPECT_EQ(kit::call(game::ArenaWidth, 0xFFu).u32(), c.width) << c.factor << " x " << c.count;
        EXPECT_EQ(kit::call(game::ArenaHeight, 0xFFu).u32(), c.height) << c.factor << " x " << c.count;
    }
}

TEST_F(ArenaTest, PlantedHitsGiveTwiceTheHeightInTheCellByte) {
    planted_casts();
    make_grid(4, 2);
    // Heights are doubled and cut toward zero: 10.4 gives 20, 63.9 gives 127, and -0.6 gives -1.2,
    // then -1, byte 0xFF. 64.0 gives 128, which is the same byte 0x80 that a cell without a hit
    // gets. NaN and 1e30 end as 0.
    hits_ = {{{0, 0}, 10.4f}, {{1, 0}, 63.9f}, {{2, 0}, 64.0f}, {{3, 0}, 0.0f},
             {{1, 1}, std::numeric_limits<float>::quiet_NaN()}, {{2, 1}, 1e30f}, {{3, 1}, -0.6f}};
    kit::call(game::BuildArenaHeights, 0u, grid_, 4u, 2u);
    EXPECT_EQ(terrain(4, 2), (std::vector<uint8_t>{20, 0x80, 127, 0, 0x80, 0, 0, 0xFF}))
        << "x-major: (0,0) (0,1) (1,0) (1,1) ...; no hit, NaN and huge heights as stated";
    ASSERT_EQ(casts_.size(), 8u);
    for (uint32_t i = 0; i < 8; i++) {
        const Cast& c = casts_[i];
        // Casts run along x first, although the bytes are compared column by column: cast 5 is
        // cell (1, 1), so its ray stands at x 1.5, y 1.5.
        const float x = static_cast<float>(i % 4) + 0.5f, y = static_cast<float>(i / 4) + 0.5f;  // rows outer
        SCOPED_TRACE(i);
        EXPECT_EQ(c.owner, terrain_ + 8);
        EXPECT_EQ(std::vector<float>(c.from, c.from + 3), (std::vector<float>{x, 100.0f, y}));
        EXPECT_EQ(std::vector<float>(c.to, c.to + 3), (std::vector<float>{x, -100.0f, y}));
        EXPECT_EQ(c.radius, 0.5f);
        EXPECT_EQ(std::vector<float>(c.up, c.up + 3), (std::vector<float>{0.0f, 1.0f, 0.0f})) << "set before every cast";
        EXPECT_EQ(c.last, 0u);
    }
    EXPECT_TRUE(guards_intact());
}

TEST_F(ArenaTest, AnEmptySideWritesNothing) {
    planted_casts();
    for (auto [w, h] : {std::pair{0u, 5u}, {5u, 0u}, {0u, 0u}}) {
        make_grid(5, 5, 9);
        // The whole grid record is compared, not just the 5 x 5 cells, so a changed byte anywhere
        // in it is caught.
        const std::vector<uint8_t> before = kit::read_bytes(grid_, kGridSize);
        kit::call(game::BuildArenaHeights, 0u, grid_, w, h);
        EXPECT_EQ(kit::read_bytes(grid_, kGridSize), before) << w << " x " << h;
    }
    EXPECT_TRUE(casts_.empty());
}

TEST_F(ArenaTest, GridSetUpSizesClearsAndBuilds) {
    // With the height builder replaced by a double that writes nothing, the cleared layers stay
    // visible after InitCombatGrid.
    rec().at(kBuildHeights, "BuildArenaHeights", 4);
    struct Case {
        int16_t columns, rows;
        uint16_t area;
        uint8_t half_w, half_h, diagonal;
    };
    // Halves and diagonal are cut, not rounded: 7 x 5 gives 3, 2 and sqrt(74) = 8.6, so 8. 100 x
    // 100 gives sqrt(20000) = 141.4, so 141, and a side of 0 still leaves a diagonal of 1.
    for (const Case& c : {Case{7, 5, 35, 3, 2, 8}, Case{100, 100, 10000, 50, 50, 141}, Case{1, 0, 0, 0, 0, 1}}) {
        rec().clear();
        plant_size(1.0f, c.columns, 1.0f, c.rows);
        // Every byte starts as the guard value, so a zero found later was written by the set-up.
        for (uint32_t i = 0; i < kGridSize; i++) kit::w8(grid_ + i, kGuard);
        kit::call(game::InitCombatGrid, grid_, static_cast<uint32_t>(kArena));
        EXPECT_EQ(kit::r8(grid_ + 0x4E22), static_cast<uint8_t>(c.columns));
        EXPECT_EQ(kit::r8(grid_ + 0x4E23), static_cast<uint8_t>(c.rows));
        EXPECT_EQ(kit::r16(grid_ + 0x4E20), c.area);
        EXPECT_EQ(kit::r8(grid_ + 0x4E24), c.half_w);
        EXPECT_EQ(kit::r8(grid_ + 0x4E25), c.half_h);
        EXPECT_EQ(kit::r8(grid_ + 0x4E26), c.diagonal);
        // 0x4E20 is 20000 bytes, two layers of 100 x 100, cleared whatever size the arena has.
        for (uint32_t i = 0; i < 0x4E20; i++) ASSERT_EQ(kit::r8(grid_ + i), 0u) << "both layers cleared whole: " << i;
        EXPECT_EQ(rec().calls_of("BuildArenaHeights").at(0).args,
                  (std::vector<uint32_t>{kArena, grid_, static_cast<uint32_t>(c.columns), static_cast<uint32_t>(c.rows)}));
        EXPECT_TRUE(guards_intact());
    }
}

// Floors of host triangles under the real cast: each cell a quad at its own height.
HostGrid stepped_floor(int columns, int rows, float (*height)(int, int)) {
    HostGrid g(columns, rows);
    for (int c = 0; c < columns; c++)
        for (int r = 0; r < rows; r++) {
            const float h = height(c, r), x0 = static_cast<float>(c), z0 = static_cast<float>(r);
            // Only level quads are made, each listed in its own cell alone. Where neighbours
            // differ in height there is no upright face between them.
            for (const HostTriangle& t : objtest::quad({x0, h, z0}, {x0 + 1, h, z0}, {x0 + 1, h, z0 + 1}, {x0, h, z0 + 1},
                                                       {0, 1, 0}))
                g.list(c, r, g.add(t));
        }
    return g;
}

TEST_F(ArenaTest, RealCastsOnAFlatFloorAndOnAWall) {
    // Flat: one floor under the whole arena, listed in every cell.
    HostGrid flat(8, 6);
    for (const HostTriangle& t : objtest::quad({0, 3.25f, 0}, {8, 3.25f, 0}, {8, 3.25f, 6}, {0, 3.25f, 6}, {0, 1, 0}))
        flat.list_everywhere(flat.add(t));
    plant_world(flat);
    plant_size(1.0f, 8, 1.0f, 6);
    kit::call(game::InitCombatGrid, grid_, static_cast<uint32_t>(kArena));
    // 3.25 doubled is 6.5, cut to 6, in all 48 cells.
    EXPECT_EQ(terrain(8, 6), std::vector<uint8_t>(48, 6));

    // The floor of the collision fixture at height 0, and a wall block two cells wide.
    HostGrid ground(8, 6);
    for (const HostTriangle& t : objtest::floor_y0(8.0f)) ground.list_everywhere(ground.add(t));
    // No plant_size follows here or below: the copy replaces the size fields, so the 8 x 6 arena
    // now comes from the host grid's own record.
    plant_world(ground);
    kit::call(game::InitCombatGrid, grid_, static_cast<uint32_t>(kArena));
    EXPECT_EQ(terrain(8, 6), std::vector<uint8_t>(48, 0));

    // The raised block covers columns 3 and 4 and rows 1 to 4. Its height 20 gives byte 40, the
    // floor around it 6.
    plant_world(stepped_floor(8, 6, [](int c, int r) { return c >= 3 && c < 5 && r >= 1 && r < 5 ? 20.0f : 3.25f; }));
    kit::call(game::InitCombatGrid, grid_, static_cast<uint32_t>(kArena));
    for (uint32_t x = 0; x < 8; x++)
        for (uint32_t y = 0; y < 6; y++) {
            const bool wall = x >= 3 && x < 5 && y >= 1 && y < 5;
            EXPECT_EQ(cell(x, y), wall ? 40 : 6) << x << "," << y;
        }
}

// The heights a fight keeps are put back instead of cast again, while the grid, its size,
// the terrain record and its collision owner stay; anything else casts afresh.
TEST_F(ArenaTest, KeptHeightsStandForTheCastsWhileTheGroundStays) {
    planted_casts();
    plant_size(1.0f, 5, 1.0f, 4);
    // Doubled, the height of cell (x, y) is x + 3y, so (4, 3) holds 13 and swapping x and y would
    // change the picture.
    for (int x = 0; x < 5; x++)
        for (int y = 0; y < 4; y++) hits_[{x, y}] = static_cast<float>(x + 3 * y) * 0.5f;
    kit::call(game::InitCombatGrid, grid_, static_cast<uint32_t>(kArena));
    ASSERT_EQ(casts_.size(), 20u);
    const std::vector<uint8_t> ground = terrain(5, 4);

    // Marks an area, rebuilds, checks that the ground is back as first built, and returns how many
    // casts that took: 0 when kept heights served, 20 for a full 5 x 4 build.
    const auto rebuild = [&] {
        casts_.clear();
        kit::call(game::GridMarkArea, grid_, 1u, 1u, 2u);
        kit::call(game::GridRebuildTerrain, grid_);
        EXPECT_EQ(terrain(5, 4), ground);
        return casts_.size();
    };
    EXPECT_EQ(rebuild(), 0u) << "kept";
    kit::w8(grid_ + 0x4E27, 0);  // a record cleared for a new fight
    EXPECT_EQ(rebuild(), 20u);
    // The casts just made are kept in their turn, so an immediate second rebuild needs none.
    EXPECT_EQ(rebuild(), 0u);
    // The double ignores the origin and answers the same heights, so the cast count is what shows
    // the kept ones were dropped.
    kit::wf32(terrain_ + 8, 2.0f);  // the collision owner's origin
    EXPECT_EQ(rebuild(), 20u);
    // A start 0.25 into a cell still floors to that cell, so the planted heights, and with them
    // `ground`, stay valid.
    kit::wf32(0x800D2750, 0.25f);  // the cast offset
    EXPECT_EQ(rebuild(), 20u);
    // The copy has the same contents at another address: the change of address alone must bring
    // fresh casts.
    const uint32_t other = kit::alloc(0x60);
    for (uint32_t i = 0; i < 0x60; i += 4) kit::w32(other + i, kit::r32(terrain_ + i));
    kit::w32(kTerrainWord, other);
    EXPECT_EQ(rebuild(), 20u) << "another terrain record";
    EXPECT_EQ(rebuild(), 0u);

    casts_.clear();
    kit::call(game::InitCombatGrid, grid_, static_cast<uint32_t>(kArena));
    EXPECT_EQ(casts_.size(), 20u) << "a new grid casts afresh";
    // Six full builds of 20: the first set-up, the cleared byte, the origin, the offset, the other
    // record and the last set-up. The recorder keeps counting while `casts_` is cleared on the
    // way.
    EXPECT_EQ(rec().calls_of("RayCastCollision").size(), 20u + 20 + 20 + 20 + 20 + 20);
}

TEST_F(ArenaTest, KeptHeightsEqualAFullRebuildOnARealFloor) {
    plant_world(stepped_floor(12, 9, [](int c, int r) { return static_cast<float>((c * 7 + r * 3) % 11) * 0.75f; }));
    plant_size(1.0f, 12, 1.0f, 9);
    kit::call(game::InitCombatGrid, grid_, static_cast<uint32_t>(kArena));
    kit::call(game::GridMarkArea, grid_, 2u, 3u, 3u);
    kit::call(game::GridRebuildTerrain, grid_);

    // A separate grid filled by a direct call to BuildArenaHeights gives the comparison, free of
    // the heights kept for `grid_`.
    const uint32_t fresh = kit::alloc(kGridSize);
    kit::call(game::BuildArenaHeights, 0u, fresh, 12u, 9u);
    for (uint32_t x = 0; x < 12; x++)
        for (uint32_t y = 0; y < 9; y++) {
            ASSERT_EQ(cell(x, y), kit::r8(fresh + 100 * x + y)) << x << "," << y;
            // The byte is 1.5 times the step, cut: cell (2, 3) has (14 + 9) % 11 = 1, so 1; cell
            // (0, 1) has step 3, so 4.5 and then 4.
            EXPECT_EQ(cell(x, y), static_cast<uint8_t>(2.0f * static_cast<float>((x * 7 + y * 3) % 11) * 0.75f));
        }
}

}  // namespace
}  // namespace combattest
