// The collision grid: which cells a position or a square falls in, the clamped and checked
// cell lookups, and the two swept-sphere casts on a 4x4 grid with a floor and walls; then a
// differential run of random grids and segments (NaN and infinite ends among them) against a
// host cast written in the same order of operations, and casts over pieces of a grid laid at
// the very end of console memory.
#include <algorithm>
#include <functional>

#include "game/objects/collision_fixture.h"
#include "recomp/float_conv.h"

namespace {

using namespace objtest;

class GridTest : public CollisionTest {
protected:
    // Hit point and normal buffers filled with junk, to see what the casts write.
    uint32_t hit_ = 0, normal_ = 0;
    void SetUp() override {
        CollisionTest::SetUp();
        hit_ = floats(V3f{7, 7, 7});
        normal_ = floats(V3f{7, 7, 7});
    }
    kit::CallResult ray(uint32_t grid, V3f from, V3f to, float radius, uint32_t skip) {
        return kit::call(game::RayCastCollision, grid, floats(from), floats(to), radius, hit_, normal_, skip);
    }
    kit::CallResult segment(uint32_t grid, V3f from, V3f to, float radius) {
        return kit::call(game::SegmentHitsGrid, grid, floats(from), floats(to), radius, hit_, normal_);
    }
    void random_casts_match_a_host_cast();
};

// A 4x4 grid of unit cells with a floor everywhere and a wall at x = 2 facing -x, listed in
// columns 1 and 2.
HostGrid floor_and_wall(uint16_t wall_flags = 0) {
    HostGrid g(4, 4);
    for (const HostTriangle& t : floor_y0(4.0f)) g.list_everywhere(g.add(t));
    for (const HostTriangle& t : wall_x(2.0f, -1.0f, 0.0f, 4.0f, wall_flags)) {
        const uint16_t i = g.add(t);
        for (int row = 0; row < 4; row++) g.list(1, row, i), g.list(2, row, i);
    }
    return g;
}

TEST_F(GridTest, CastsAreBlockedByAWallsFrontFaceOnly) {
    const uint32_t grid = floor_and_wall().build();
    const V3f west{1.0f, 1.0f, 1.5f}, east{3.0f, 1.0f, 1.5f};

    ASSERT_EQ(ray(grid, west, east, 0.25f, 0).u32(), 1u);
    EXPECT_TRUE(same_bits(get<3>(hit_), V3f{2.0f, 1.0f, 1.5f})) << "the sphere's leading point meets the plane";
    EXPECT_TRUE(same_bits(get<3>(normal_), V3f{-1.0f, 0.0f, 0.0f}));
    ASSERT_EQ(segment(grid, west, east, 0.25f).u32(), 1u);
    EXPECT_TRUE(same_bits(get<3>(hit_), V3f{2.0f, 1.0f, 1.5f}));

    // From behind: the ray skips the wall by its facing, the segment tests it and finds the
    // start behind the plane. Both leave the zeroed outputs.
    EXPECT_EQ(ray(grid, east, west, 0.25f, 0).u32(), 0u);
    EXPECT_TRUE(same_bits(get<3>(hit_), V3f{0, 0, 0}));
    EXPECT_TRUE(same_bits(get<3>(normal_), V3f{0, 0, 0}));
    EXPECT_EQ(segment(grid, east, west, 0.25f).u32(), 0u);
    EXPECT_TRUE(same_bits(get<3>(hit_), V3f{0, 0, 0}));

    // A segment that stops short of the wall is not blocked (the floor runs along it).
    EXPECT_EQ(ray(grid, west, {1.5f, 1.0f, 1.5f}, 0.25f, 0).u32(), 0u);
    // A wider sphere is blocked sooner: its leading point reaches the wall.
    EXPECT_EQ(ray(grid, west, {1.5f, 1.0f, 1.5f}, 0.6f, 0).u32(), 1u);
}

TEST_F(GridTest, TheSkipArgumentIsASixteenBitFlagForTheRayOnly) {
    const uint32_t grid = floor_and_wall(0x0200).build();
    const V3f west{1.0f, 1.0f, 1.5f}, east{3.0f, 1.0f, 1.5f};
    struct Case {
        uint32_t skip;
        uint32_t blocked;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{0xFFFF, 0}, Case{0x10000, 1}})
        EXPECT_EQ(ray(grid, west, east, 0.25f, c.skip).u32(), c.blocked) << std::hex << c.skip;
    EXPECT_EQ(segment(grid, west, east, 0.25f).u32(), 1u) << "the segment cast has no flag test";
}

TEST_F(GridTest, SegmentCastPassesOverSurfaceKindsOneAndTwo) {
    for (uint16_t kind : {0, 1, 2, 3, 0x21, 0x22}) {
        kit::reset();
        plant_constants();
        plant_collision_constants();
        HostGrid g(4, 4);
        for (HostTriangle t : wall_x(2.0f, -1.0f)) {
            t.kind = kind;
            g.list_everywhere(g.add(t));
        }
        const uint32_t grid = g.build();
        hit_ = floats(V3f{}), normal_ = floats(V3f{});
        const bool skipped = (kind & 0x1F) == 1 || (kind & 0x1F) == 2;
        EXPECT_EQ(segment(grid, {1, 1, 1.5f}, {3, 1, 1.5f}, 0.25f).u32(), skipped ? 0u : 1u) << kind;
        EXPECT_EQ(ray(grid, {1, 1, 1.5f}, {3, 1, 1.5f}, 0.25f, 0).u32(), 1u) << "the ray ignores the kind";
    }
}

// Of two blockers the one met first in column, row and list order wins, even the farther.
TEST_F(GridTest, TheFirstBlockerInCellOrderWinsNotTheNearest) {
    struct Case {
        const char* what;
        int far_col, far_row, near_col, near_row;
    };
    const Case cases[] = {{"column order", 0, 3, 3, 0}, {"row order", 2, 0, 2, 3}, {"list order", 1, 1, 1, 1}};
    for (const Case& c : cases) {
        kit::reset();
        plant_constants();
        plant_collision_constants();
        // Walls facing +x at x = 1.5 (far from a start at x = 3.5) and x = 2.5 (near).
        HostGrid g(4, 4);
        for (const HostTriangle& t : wall_x(1.5f, 1.0f)) g.list(c.far_col, c.far_row, g.add(t));
        for (const HostTriangle& t : wall_x(2.5f, 1.0f)) g.list(c.near_col, c.near_row, g.add(t));
        const uint32_t grid = g.build();
        hit_ = floats(V3f{}), normal_ = floats(V3f{});
        ASSERT_EQ(ray(grid, {3.5f, 1, 1.5f}, {-0.5f, 1, 1.5f}, 0.0f, 0).u32(), 1u) << c.what;
        EXPECT_EQ(kit::rf32(hit_), 1.5f) << c.what;
    }
}

TEST_F(GridTest, RayWithoutAGridIsClearAndZeroesItsOutputs) {
    const auto r = ray(0, {0, 0, 0}, {1, 1, 1}, 0.25f, 0);
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_TRUE(same_bits(get<3>(hit_), V3f{0, 0, 0}));
    EXPECT_TRUE(same_bits(get<3>(normal_), V3f{0, 0, 0}));
    // Null output addresses are left alone.
    EXPECT_EQ(kit::call(game::RayCastCollision, 0, floats(V3f{}), floats(V3f{1, 1, 1}), 0.25f, 0, 0, 0).u32(), 0u);
}

TEST_F(GridTest, CellOfAPosition) {
    HostGrid g(4, 3, 2.0f);
    g.origin_x = -1.0f;
    g.origin_z = 10.0f;
    const uint32_t grid = g.build();
    struct Case {
        float x, z;
        int16_t col, row;  // the computed cell
        bool inside;
    };
    const Case cases[] = {
        {0.0f, 11.0f, 0, 0, true},     {6.9f, 15.9f, 3, 2, true},
        {-2.5f, 9.5f, 0, 0, true},     // less than a cell before the origin: still column and row 0
        {-3.0f, 11.0f, -1, 0, false},  // a full cell before
        {7.0f, 11.0f, 4, 0, false},    {1.0f, 16.0f, 1, 3, false},
        {kNaN, 11.0f, 0, 0, true},     // NaN converts to 0x80000000, whose low half is column 0
    };
    const uint32_t col = kit::alloc(4), row = kit::alloc(4);
    for (const Case& c : cases) {
        const uint32_t pos = floats(V3f{c.x, 123.0f, c.z});
        kit::w16(col, 0x5555), kit::w16(row, 0x5555);
        EXPECT_EQ(kit::call(game::GridCellAtChecked, grid, pos, col, row).u32(), c.inside ? 1u : 0u) << c.x;
        EXPECT_EQ(kit::rs16(col), c.col) << c.x;
        EXPECT_EQ(kit::rs16(row), c.row) << c.x;
        kit::call(game::GridCellAt, grid, pos, col, row);
        EXPECT_EQ(kit::rs16(col), c.inside ? c.col : 0) << c.x;
        EXPECT_EQ(kit::rs16(row), c.inside ? c.row : 0) << c.x;
    }
}

TEST_F(GridTest, CellRangeLimitsOnlyTheOuterSides) {
    const uint32_t grid = HostGrid(4, 4).build();
    const uint32_t out = kit::alloc(8);
    struct Case {
        V3f centre, extent;
        float radius;
        std::array<int16_t, 4> want;  // col0, row0, col1, row1
    };
    // Half-size h = |(extent.x, extent.z)| + radius + margin (0.5).
    const Case cases[] = {
        {{1.5f, 0, 1.5f}, {0, 9, 0}, 0.0f, {1, 1, 2, 2}},        // h = 0.5; y of the extent ignored
        {{1.5f, 0, 1.5f}, {3, 0, 4}, 0.25f, {0, 0, 3, 3}},       // h = 5.75: clamped on all sides
        {{9.0f, 0, 1.5f}, {0, 0, 0}, 0.0f, {8, 1, 3, 2}},        // beyond the last column: crossed
        {{-9.0f, 0, -9.0f}, {0, 0, 0}, 0.0f, {0, 0, -8, -8}},    // before the first: crossed
    };
    for (const Case& c : cases) {
        kit::call(game::GridCellRange, grid, floats(c.centre), floats(c.extent), c.radius, out, out + 2, out + 4,
                  out + 6);
        const std::array<int16_t, 4> got{kit::rs16(out), kit::rs16(out + 2), kit::rs16(out + 4), kit::rs16(out + 6)};
        EXPECT_EQ(got, c.want) << c.centre[0];
    }

    // A cast that starts past the last column visits no cell.
    kit::load_game_functions();
    kit::Recorder rec;
    rec.at(0x800A568C, "GridGetCell");
    EXPECT_EQ(ray(grid, {9.0f, 1, 1.5f}, {9.1f, 1, 1.5f}, 0.0f, 0).u32(), 0u);
    EXPECT_TRUE(rec.calls().empty());
}

TEST_F(GridTest, CellLookups) {
    HostGrid g(10, 8);
    const uint32_t grid = g.build();
    const uint32_t cells = kit::r32(grid + game::mem::collision_grid::cells);
    struct Case {
        int col, row;
        int want_col, want_row;
    };
    const Case cases[] = {{3, 2, 3, 2}, {-5, 1000, 0, 7}, {10, -1, 9, 0}, {0x10003, 0x20002, 3, 2}};
    for (const Case& c : cases) {
        const uint32_t cell = kit::call(game::GridGetCell, grid, c.col, c.row).u32();
        EXPECT_EQ(cell, cells + 20u * static_cast<uint32_t>(c.want_row * 10 + c.want_col)) << c.col << "," << c.row;
    }

    EXPECT_EQ(kit::call(game::GridCellIndex, grid, 9, 7).s32(), 79);
    EXPECT_EQ(kit::call(game::GridCellIndex, grid, 0, 0).s32(), 0);
    for (auto [col, row] : {std::pair{10, 0}, std::pair{0, 8}, std::pair{-1, 0}, std::pair{0, -1}})
        EXPECT_EQ(kit::crashed([&] { kit::call(game::GridCellIndex, grid, col, row); }), 0x800A5614u)
            << col << "," << row;

    // The index is kept to 16 bits, sign-extended.
    HostGrid wide(300, 200);
    const uint32_t big = wide.build();
    EXPECT_EQ(kit::call(game::GridCellIndex, big, 299, 199).s32(), static_cast<int16_t>(199 * 300 + 299));
}

// ---- Differential run against a host cast in the same order of operations ----

struct HostHit {
    uint32_t result = 0;
    V3f point{0, 0, 0}, normal{0, 0, 0};
};

int16_t host_cell(float offset, float size) { return static_cast<int16_t>(recomp::trunc_w_s(offset / size)); }

HostHit host_cast(const HostGrid& g, V3f from, V3f to, float r, bool ray, uint32_t skip) {
    HostHit out;
    const V3f d{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const float h = (std::sqrt(d[0] * d[0] + d[2] * d[2]) + r) + kCellMargin;
    const float dx = from[0] - g.origin_x, dz = from[2] - g.origin_z;
    int c0 = host_cell(dx - h, g.cell_x), r0 = host_cell(dz - h, g.cell_z);
    int c1 = host_cell(dx + h, g.cell_x), r1 = host_cell(dz + h, g.cell_z);
    if (c0 < 0) c0 = 0;
    if (r0 < 0) r0 = 0;
    if (c1 >= g.columns) c1 = g.columns - 1;
    if (r1 >= g.rows) r1 = g.rows - 1;
    for (int c = c0; c <= c1; c++)
        for (int row = r0; row <= r1; row++)
            for (uint16_t i : g.cells[row * g.columns + c]) {
                const HostTriangle& t = g.triangles[i];
                if (ray) {
                    if (static_cast<int16_t>(skip) != 0 && (t.flags & 0x200)) continue;
                    if (host_dot(d, t.normal) > 0.0f) continue;
                } else if ((t.kind & 0x1F) == 1 || (t.kind & 0x1F) == 2) {
                    continue;
                }
                V3f hit;
                if (!host_sphere_sweep(from, d, r, t, hit)) continue;
                out.result = 1;
                out.point = hit;
                out.normal = t.normal;
                return out;
            }
    return out;
}

HostGrid random_grid(Inputs& in, std::mt19937& rng) {
    const int columns = 1 + static_cast<int>(rng() % 8), rows = 1 + static_cast<int>(rng() % 8);
    HostGrid g(columns, rows);
    g.origin_x = in.next(5.0f);
    g.origin_z = in.next(5.0f);
    g.cell_x = 0.5f + std::fabs(in.next(2.0f));
    g.cell_z = 0.5f + std::fabs(in.next(2.0f));
    const float span = std::max(g.cell_x * columns, g.cell_z * rows);
    const int count = 1 + static_cast<int>(rng() % 24);
    for (int i = 0; i < count; i++) {
        HostTriangle t;
        for (V3f& v : t.v) v = {g.origin_x + std::fabs(in.next(span)), in.next(span), g.origin_z + std::fabs(in.next(span))};
        // Mostly the true normal, sometimes an arbitrary unit vector.
        V3f a{t.v[1][0] - t.v[0][0], t.v[1][1] - t.v[0][1], t.v[1][2] - t.v[0][2]};
        V3f b{t.v[2][0] - t.v[0][0], t.v[2][1] - t.v[0][1], t.v[2][2] - t.v[0][2]};
        V3f n = rng() % 4 ? V3f{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}
                          : in.array<3>(1.0f);
        if (rng() % 2) n = {-n[0], -n[1], -n[2]};
        const float len = std::sqrt(host_dot(n, n));
        if (len > 0.0f) n = {n[0] / len, n[1] / len, n[2] / len};
        t.normal = n;
        t.flags = rng() % 3 ? 0 : 0x0200;
        t.kind = static_cast<uint16_t>(rng() % 4);
        g.add(t);
    }
    for (auto& cell : g.cells) {
        const int listed = static_cast<int>(rng() % 7);
        for (int k = 0; k < listed; k++) cell.push_back(static_cast<uint16_t>(rng() % count));
    }
    return g;
}

float random_end(Inputs& in, std::mt19937& rng, float span) {
    switch (rng() % 16) {
        case 0: return kNaN;
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        default: return in.next(span);
    }
}

// Vec3Dot as the game computes it. Standing in its place, it makes the casts call their
// callees one by one instead of computing their answers directly.
void dot_in_place(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t a = kit::arg_u32(ctx, 0), b = kit::arg_u32(ctx, 1);
    auto f = [&](uint32_t x) { return recomp::load_f32(rdram, x); };
    recomp::set_fpr_float(ctx, 0, (f(a) * f(b) + f(a + 4) * f(b + 4)) + f(a + 8) * f(b + 8));
}

// Both ways of casting: the callees' answers computed directly, and every callee called.
TEST_F(GridTest, RandomGridsAndSegmentsMatchAHostCast) {
    for (bool through_calls : {false, true}) {
        SCOPED_TRACE(through_calls ? "through the calls" : "computed directly");
        kit::Doubles doubles;
        if (through_calls) doubles.replace(game::Vec3Dot, dot_in_place);
        random_casts_match_a_host_cast();
    }
}

void GridTest::random_casts_match_a_host_cast() {
    Inputs in(29);
    std::mt19937 rng(2929);
    int hits = 0, casts = 0;
    for (int round = 0; round < 40; round++) {
        kit::reset();
        plant_constants();
        plant_collision_constants();
        const HostGrid g = random_grid(in, rng);
        const uint32_t grid = g.build();
        const uint32_t hit = kit::alloc(16), normal = kit::alloc(16), from_a = kit::alloc(16), to_a = kit::alloc(16);
        const float span = 2.0f * std::max(g.cell_x * g.columns, g.cell_z * g.rows);
        for (int k = 0; k < 60; k++) {
            const V3f from{g.origin_x + random_end(in, rng, span), random_end(in, rng, span),
                           g.origin_z + random_end(in, rng, span)};
            V3f to{g.origin_x + random_end(in, rng, span), random_end(in, rng, span),
                   g.origin_z + random_end(in, rng, span)};
            if (rng() % 2) {
                // Aimed through a point of a random triangle, to cross it now and then.
                const HostTriangle& t = g.triangles[rng() % g.triangles.size()];
                const float a = std::fabs(in.next(0.5f)), b = std::fabs(in.next(0.5f));
                for (int i = 0; i < 3; i++) {
                    const float p = t.v[0][i] + a * (t.v[1][i] - t.v[0][i]) + b * (t.v[2][i] - t.v[0][i]);
                    to[i] = from[i] + (p - from[i]) * 1.5f;
                }
            }
            const float radius = rng() % 4 ? std::fabs(in.next(1.0f)) : 0.0f;
            const uint32_t skip = std::array<uint32_t, 3>{0, 1, 0x10000}[rng() % 3];
            put(from_a, from), put(to_a, to);
            for (bool ray : {true, false}) {
                put(hit, V3f{7, 7, 7}), put(normal, V3f{7, 7, 7});
                const auto r = ray ? kit::call(game::RayCastCollision, grid, from_a, to_a, radius, hit, normal, skip)
                                   : kit::call(game::SegmentHitsGrid, grid, from_a, to_a, radius, hit, normal);
                const HostHit want = host_cast(g, from, to, radius, ray, skip);
                ASSERT_EQ(r.u32(), want.result) << "round " << round << " cast " << k << (ray ? " ray" : " segment");
                EXPECT_TRUE(same_bits(get<3>(hit), want.point)) << round << " " << k;
                EXPECT_TRUE(same_bits(get<3>(normal), want.normal)) << round << " " << k;
                hits += static_cast<int>(want.result);
                casts++;
            }
        }
    }
    EXPECT_GT(hits, casts / 20) << "the random scenes should block a fair share of the casts";
}

// The hit point keeps the sign of a zero coordinate as the game's arithmetic gives it. On a
// floor at y = 0 facing up, from x = -1 to 1, a sphere that starts touching the floor crosses
// it at once: t = -0 (the magnitude of an end height of +0), and the crossing is t times the
// move plus the start's point nearest the floor. From x = -0 moving toward +x that is
// -0 + -0 = -0; a start at y = -0 with a radius of -0 has its nearest point at y = +0.
TEST_F(GridTest, HitPointsKeepTheSignOfZero) {
    HostGrid g(4, 4);
    for (const HostTriangle& t : quad({-1, 0, 0}, {1, 0, 0}, {1, 0, 4}, {-1, 0, 4}, {0, 1, 0})) g.list_everywhere(g.add(t));
    const uint32_t grid = g.build();
    struct Case {
        V3f from, to;
        float radius;
    };
    const Case cases[] = {{{-0.0f, 0.25f, 0.5f}, {1.0f, -1.0f, 0.5f}, 0.25f}, {{0.5f, -0.0f, 0.5f}, {0.25f, -1.0f, 0.5f}, -0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from[0] << "," << c.from[1] << ", radius " << c.radius);
        for (bool as_ray : {true, false}) {
            const HostHit want = host_cast(g, c.from, c.to, c.radius, as_ray, 0);
            ASSERT_EQ(want.result, 1u);
            ASSERT_EQ((as_ray ? ray(grid, c.from, c.to, c.radius, 0) : segment(grid, c.from, c.to, c.radius)).u32(), 1u);
            EXPECT_TRUE(same_bits(get<3>(hit_), want.point)) << (as_ray ? "ray" : "segment");
            EXPECT_EQ(std::signbit(kit::rf32(hit_)), std::signbit(c.from[0])) << "x as the start's";
        }
    }
}

// A cast reads no byte its game routine would not: the triangles of a cell are screened ahead
// of the game's order, and remembered lines of sight keep a copy of what a cast read, but near
// the end of console memory both read no further than the game, where a read past the last
// byte would stop the program. The 4 x 4 grid's wall at x = 2 facing -x is laid out with one
// piece moved to the very end; every cast answers as the host cast does, and so does the
// remembered line of sight, asked three times (once cast, then remembered, then recalled).
// With the index lists moved, each list's second index lies past the end: only a cast that
// stops at the first triangle listed (a, c, d) is one the game survives.
TEST_F(GridTest, CastsReadNoFurtherThanTheGameAtTheEndOfConsoleMemory) {
    constexpr uint32_t kEnd = 0xA0000000u;
    auto copy_words = [](uint32_t to, uint32_t from, uint32_t size) {
        for (uint32_t i = 0; i < size; i += 4) kit::w32(to + i, kit::r32(from + i));
    };
    struct Case {
        const char* what;
        std::function<void(uint32_t grid)> move;
        bool segment;  // the segment cast also reads the record's kind word: not when the record ends memory
        std::size_t casts;  // of the ends below, the first ones
    };
    const Case cases[] = {
        {"the first vertex in the last 12 bytes",
         [&](uint32_t grid) {
             const uint32_t tris = kit::r32(grid + game::mem::collision_grid::triangles);
             copy_words(kEnd - 12, kit::r32(tris), 12);
             for (uint32_t t = 0; t < 2; t++) kit::w32(tris + 32 * t + game::mem::collision_triangle::v0, kEnd - 12);
         },
         true, 4},
        {"a triangle record whose normal ends memory",
         [&](uint32_t grid) {
             const uint32_t tris = kit::r32(grid + game::mem::collision_grid::triangles), moved = kEnd - 24 - 32;
             copy_words(moved, tris, 32);
             copy_words(moved + 32, tris + 32, 24);
             kit::w32(grid + game::mem::collision_grid::triangles, moved);
         },
         false, 4},
        {"the index lists in the last halfword",
         [&](uint32_t grid) {
             kit::w16(kEnd - 2, 1);
             const uint32_t cells = kit::r32(grid + game::mem::collision_grid::cells);
             for (uint32_t c = 0; c < 16; c++) kit::w32(cells + 20 * c + game::mem::collision_cell::triangles, kEnd - 2);
         },
         true, 1},
    };
    struct Ends {
        V3f from, to;
    };
    const Ends casts[] = {{{1, 1, 1.5f}, {3, 1, 1.5f}}, {{3, 1, 1.5f}, {1, 1, 1.5f}}, {{1, 1, 3.5f}, {3, 1, 0.5f}},
                          {{1, 5, 1.5f}, {3, 5, 1.5f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.casts, std::size(casts));
        kit::reset();
        plant_constants();
        plant_collision_constants();
        kit::load_game_functions();
        HostGrid g(4, 4);
        for (const HostTriangle& t : wall_x(2.0f, -1.0f)) g.list_everywhere(g.add(t));
        const uint32_t grid = g.build();
        c.move(grid);
        hit_ = floats(V3f{}), normal_ = floats(V3f{});
        for (std::size_t k = 0; k < c.casts; k++) {
            const Ends& e = casts[k];
            SCOPED_TRACE(testing::Message() << "from " << e.from[0] << "," << e.from[1] << "," << e.from[2]);
            const HostHit want = host_cast(g, e.from, e.to, 0.25f, true, 0);
            ASSERT_EQ(ray(grid, e.from, e.to, 0.25f, 0).u32(), want.result);
            EXPECT_TRUE(same_bits(get<3>(hit_), want.point));
            EXPECT_TRUE(same_bits(get<3>(normal_), want.normal));
            if (c.segment) {
                const HostHit seg = host_cast(g, e.from, e.to, 0.25f, false, 0);
                ASSERT_EQ(segment(grid, e.from, e.to, 0.25f).u32(), seg.result);
                EXPECT_TRUE(same_bits(get<3>(hit_), seg.point));
            }
            recomp_context ctx = kit::last_context();
            const uint32_t from = floats(e.from), to = floats(e.to);
            for (int ask = 0; ask < 3; ask++) {
                game::objects::begin_cast_pass();
                EXPECT_EQ(game::objects::cast_blocked(kit::rdram(), &ctx, grid, from, to, bits(0.25f)), want.result == 1) << "ask " << ask;
            }
        }
    }
}

// Remembered lines of sight serve ends asked again soon. The ends' first question casts and so
// does their second, which remembers the answer; from the third on it is recalled. Ends asked
// again only more than 2,048 passes after their last question are cast afresh, and remembered
// once they are asked again soon. A question that casts shows on the stack below the caller's
// sp, where the cast places its arguments; one answered from memory writes nothing there.
TEST_F(GridTest, EndsAskedAgainSoonAreAnsweredFromMemory) {
    struct Case {
        const char* what;
        std::vector<uint32_t> passes;  // begun before each question
        std::vector<bool> casts;       // whether each question casts
    };
    const Case cases[] = {
        {"asked every pass", {1, 1, 1, 1}, {true, true, false, false}},
        {"asked twice in one pass, then in the next", {1, 0, 1}, {true, true, false}},
        {"asked again 2,048 passes later", {1, 2048, 1}, {true, true, false}},
        {"asked again 2,049 passes later", {1, 2049, 1, 1}, {true, true, true, false}},
        {"asked 3,000 passes apart", {1, 3000, 3000, 1, 1}, {true, true, true, true, false}},
    };
    const uint32_t grid = floor_and_wall().build();
    ASSERT_EQ(ray(grid, {1, 1, 1.5f}, {3, 1, 1.5f}, 0.25f, 0).u32(), 1u);
    recomp_context ctx = kit::last_context();
    const uint32_t sp = static_cast<uint32_t>(ctx.gpr[29]);
    float z = 0.25f;  // each case its own ends, so that none finds another's
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.passes.size(), c.casts.size());
        z += 0.125f;
        const uint32_t from = floats(V3f{1, 1, z}), to = floats(V3f{3, 1, z});
        for (std::size_t q = 0; q < c.passes.size(); q++) {
            for (uint32_t a = sp - 256; a < sp; a++) kit::w8(a, 0xA5);
            for (uint32_t p = 0; p < c.passes[q]; p++) game::objects::begin_cast_pass();
            EXPECT_TRUE(game::objects::cast_blocked(kit::rdram(), &ctx, grid, from, to, bits(0.25f))) << "question " << q;
            bool cast = false;
            for (uint32_t a = sp - 256; a < sp; a++) cast |= kit::r8(a) != 0xA5;
            EXPECT_EQ(cast, c.casts[q]) << "question " << q;
        }
    }
}

// Every cell a cast asks for lies in the grid, whatever the ends.
TEST_F(GridTest, RandomCastsVisitOnlyTheGridsCells) {
    Inputs in(31);
    std::mt19937 rng(3131);
    kit::load_game_functions();
    for (int round = 0; round < 20; round++) {
        const HostGrid g = random_grid(in, rng);
        const uint32_t grid = g.build();
        const uint32_t cells = kit::r32(grid + game::mem::collision_grid::cells);
        int outside = 0;
        kit::Recorder rec;
        rec.at(0x800A568C, "GridGetCell", 3, [&](uint8_t*, recomp_context* ctx) {
            const int col = static_cast<int16_t>(kit::arg_u32(ctx, 1)), row = static_cast<int16_t>(kit::arg_u32(ctx, 2));
            if (col < 0 || col >= g.columns || row < 0 || row >= g.rows) outside++;
            const int c = std::clamp(col, 0, g.columns - 1), r = std::clamp(row, 0, g.rows - 1);
            return cells + 20u * static_cast<uint32_t>(r * g.columns + c);
        });
        const float span = 3.0f * std::max(g.cell_x * g.columns, g.cell_z * g.rows);
        for (int k = 0; k < 40; k++) {
            const V3f from{g.origin_x + random_end(in, rng, span), 0.0f, g.origin_z + random_end(in, rng, span)};
            const V3f to{g.origin_x + random_end(in, rng, span), 0.0f, g.origin_z + random_end(in, rng, span)};
            rec.clear();
            kit::call(game::RayCastCollision, grid, floats(from), floats(to), 0.5f, 0, 0, 0);
            kit::call(game::SegmentHitsGrid, grid, floats(from), floats(to), 0.5f, 0, 0);
            EXPECT_LE(rec.calls().size(), static_cast<std::size_t>(2 * g.columns * g.rows));
        }
        EXPECT_EQ(outside, 0) << "round " << round;
    }
}

}  // namespace
