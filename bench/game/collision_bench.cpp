// RayCastCollision on a 32x32-cell grid of 8,192 small triangles (8 per cell), 100,000
// segments of 1 to 4 cells with radius 0.25, against a brute-force host loop that puts each
// segment through the same facing and swept-sphere test on all 8,192 triangles, stopping at
// the first hit as the cast does; the ratios are printed at the end. Also the cost of one
// CameraFollow tick over that grid (its time per iteration).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "memory/prelude.h"
#include "game/objects/host_collision.h"
#include "console_context.h"
#include "kit.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace {

namespace o = game::objects;
using V3 = std::array<float, 3>;

// Triangle numbers run from 0 to 8191, so they fit the 16-bit entries of the cell lists; beyond
// 65,536 triangles the cast to uint16_t in scene() would wrap.
constexpr int kCells = 32, kPerCell = 8, kTriangles = kCells * kCells * kPerCell, kSegments = 100000;
constexpr float kRadius = 0.25f;
constexpr uint32_t kGrid = 0x80100000, kTris = 0x80110000, kVerts = 0x80200000, kCellArray = 0x80300000,
                   kLists = 0x80310000, kSegs = 0x80400000, kOut = 0x80600000, kCamera = 0x80610000,
                   kCamPoints = 0x80620000;

using objtest::HostTriangle;

// The same test as the cast's: facing, then the swept sphere.
bool blocks(const V3& p, const V3& d, const HostTriangle& t) {
    // A direction that runs along the normal is turned away before the sweep; one parallel to the
    // face has a dot product of 0 and still goes on to it. The hit point is dropped, since the
    // caller only counts.
    V3 hit;
    return !(objtest::host_dot(d, t.normal) > 0.0f) && objtest::host_sphere_sweep(p, d, kRadius, t, hit);
}

// The host's copy of what scene() writes to console memory: tris is in the order of the triangle
// numbers, and from[i] and to[i] are the two ends of segment i.
struct Scene {
    std::vector<HostTriangle> tris;
    std::vector<V3> from, to;
    int hits = 0;
};

// Only 12 bytes are written, so the fourth word of a 16-byte vertex or segment slot stays as it
// was.
void store(uint8_t* rdram, uint32_t a, const V3& v) {
    for (int i = 0; i < 3; i++) recomp::store_f32(rdram, a + 4 * i, v[i]);
}

// The argument arrives in floating-point register 12 and the result goes back in register 0, as in
// the MIPS calling convention.
void host_sin(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, std::sin(recomp::fpr_float(ctx, 12))); }
void host_cos(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, std::cos(recomp::fpr_float(ctx, 12))); }

// Built on the first call and shared by the three benchmarks. Each calls it before its timed loop,
// so the setup is not measured.
Scene& scene() {
    static Scene s = [] {
        Scene sc;
        uint8_t* rdram = kit::rdram();
        // Static, so the object holding the replacements outlives this lambda and is still there
        // when the timed loops run.
        static kit::Doubles trig;  // the library's sinf and cosf read tables we do not have here
        trig.replace(game::sinf, host_sin);
        trig.replace(game::cosf, host_cos);
        // The fixed seed gives the same triangles and segments on each run with the same standard
        // library, so timings can be compared.
        std::mt19937 rng(32);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        recomp::store_f32(rdram, game::mem::cell_range_margin, 0.5f);
        recomp::store_f32(rdram, game::mem::vec2_min_divisor, 1e-6f);
        recomp::store_f32(rdram, game::mem::vec3_min_divisor, 1e-6f);

        // Grid record.
        for (uint32_t i = 0; i < 0x50; i += 4) recomp::mem_u32(rdram, kGrid + i) = 0;
        // With cells of 1 by 1 the grid covers 0 to 32 in x and z, and a cell's column and row are
        // the whole parts of x and z.
        recomp::store_f32(rdram, kGrid + game::mem::collision_grid::cell_x, 1.0f);
        recomp::store_f32(rdram, kGrid + game::mem::collision_grid::cell_z, 1.0f);
        recomp::mem_u16(rdram, kGrid + game::mem::collision_grid::columns) = kCells;
        recomp::mem_u16(rdram, kGrid + game::mem::collision_grid::rows) = kCells;
        recomp::mem_u32(rdram, kGrid + game::mem::collision_grid::triangles) = kTris;
        recomp::mem_u32(rdram, kGrid + game::mem::collision_grid::cells) = kCellArray;

        // Eight small triangles inside each cell's unit box, listed in that cell.
        for (int row = 0; row < kCells; row++)
            for (int col = 0; col < kCells; col++) {
                // Cells lie row by row, 20 bytes each, and their lists 16 bytes each: row 1,
                // column 2 is cell 34, at offset 680 in the cell array and 544 in the lists.
                const uint32_t cell = kCellArray + 20u * static_cast<uint32_t>(row * kCells + col);
                const uint32_t list = kLists + 2u * kPerCell * static_cast<uint32_t>(row * kCells + col);
                recomp::mem_u32(rdram, cell + game::mem::collision_cell::triangles) = list;
                recomp::mem_u16(rdram, cell + game::mem::collision_cell::triangle_count) = kPerCell;
                for (int k = 0; k < kPerCell; k++) {
                    HostTriangle t;
                    for (V3& v : t.v) v = {col + unit(rng), unit(rng) * 2.0f, row + unit(rng)};
                    // The normal is the cross product of two edges from corner 0, so the order of
                    // the corners decides its side: edges (1,0,0) and (0,0,1) give (0,-1,0).
                    // Random corners therefore face either way.
                    const V3 a{t.v[1][0] - t.v[0][0], t.v[1][1] - t.v[0][1], t.v[1][2] - t.v[0][2]};
                    const V3 b{t.v[2][0] - t.v[0][0], t.v[2][1] - t.v[0][1], t.v[2][2] - t.v[0][2]};
                    V3 n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
                    const float len = std::sqrt(objtest::host_dot(n, n));
                    for (float& c : n) c /= len;
                    t.normal = n;
                    // Taken before the push_back below, so a triangle has the same number in tris,
                    // in console memory and in its cell's list.
                    const uint32_t index = static_cast<uint32_t>(sc.tris.size());
                    const uint32_t tri = kTris + 32u * index;
                    for (uint32_t i = 0; i < 3; i++) {
                        // Corners are not shared between triangles: corner 1 of triangle 2 is slot
                        // 7, at offset 112. The triangle record holds the corners' addresses, not
                        // their numbers.
                        const uint32_t vert = kVerts + 16u * (3u * index + i);
                        store(rdram, vert, t.v[i]);
                        recomp::mem_u32(rdram, tri + 4 * i) = vert;
                    }
                    store(rdram, tri + game::mem::collision_triangle::normal, n);
                    recomp::mem_u32(rdram, tri + game::mem::collision_triangle::flags) = 0;
                    recomp::mem_u16(rdram, list + 2u * k) = static_cast<uint16_t>(index);
                    sc.tris.push_back(t);
                }
            }

        // Segments of 1 to 4 cells, mostly level, from points inside the grid.
        for (int i = 0; i < kSegments; i++) {
            // Starting 4 to 28 along x and z and reaching at most 4 further keeps both ends within
            // the grid's 0 to 32.
            const V3 p{4.0f + unit(rng) * 24.0f, unit(rng) * 2.0f, 4.0f + unit(rng) * 24.0f};
            // len is the horizontal length and rise the slope, between -0.25 and 0.25, so a
            // segment of length 4 climbs or falls by 1 at most.
            const float heading = unit(rng) * 6.2831853f, rise = (unit(rng) - 0.5f) * 0.5f;
            const float len = 1.0f + 3.0f * unit(rng);
            const V3 q{p[0] + std::cos(heading) * len, p[1] + rise * len, p[2] + std::sin(heading) * len};
            sc.from.push_back(p);
            sc.to.push_back(q);
            store(rdram, kSegs + 32u * i, p);
            store(rdram, kSegs + 32u * i + 16, q);
        }
        return sc;
    }();
    return s;
}

void BM_RayCastCollision(benchmark::State& state) {
    scene();
    uint8_t* rdram = kit::rdram();
    recomp_context ctx = bench::console_context();
    const uint32_t sp = static_cast<uint32_t>(ctx.gpr[reg::sp]);
    int hits = 0;
    for (auto _ : state) {
        // Reset on each pass, so the reported counter is the hits of one pass over the segments,
        // whatever the number of iterations.
        hits = 0;
        for (uint32_t i = 0; i < kSegments; i++) {
            // The argument registers are loaded again for each cast, because a called function is
            // free to change them.
            recomp::set_gpr32(&ctx, reg::a0, kGrid);
            recomp::set_gpr32(&ctx, reg::a1, kSegs + 32 * i);
            recomp::set_gpr32(&ctx, reg::a2, kSegs + 32 * i + 16);
            // The radius travels as raw float bits in an integer register, since the earlier
            // arguments are not floats. Arguments from the fifth on go on the stack from sp +
            // 0x10, above the 16 bytes kept for the first four.
            recomp::set_gpr32(&ctx, reg::a3, game::abi::float_bits(kRadius));
            recomp::mem_u32(rdram, sp + 0x10) = kOut;
            recomp::mem_u32(rdram, sp + 0x14) = kOut + 16;
            recomp::mem_u32(rdram, sp + 0x18) = 1;
            game::RayCastCollision(rdram, &ctx);
            hits += static_cast<int>(ctx.gpr[reg::v0]);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    // The library multiplies the count by the iterations and divides by the time: a pass of 50 ms
    // shows as 2,000,000 casts per second.
    state.counters["casts/s"] = benchmark::Counter(static_cast<double>(kSegments), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BruteForceHost(benchmark::State& state) {
    const Scene& sc = scene();
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int i = 0; i < kSegments; i++) {
            const V3& p = sc.from[i];
            // The whole displacement, not a unit vector, so the sweep covers just the segment's
            // length.
            const V3 d{sc.to[i][0] - p[0], sc.to[i][1] - p[1], sc.to[i][2] - p[2]};
            for (const HostTriangle& t : sc.tris)
                if (blocks(p, d, t)) {
                    // Stops at the first blocking triangle in list order, which need not be the
                    // nearest; a segment that hits nothing costs all 8,192 tests.
                    hits++;
                    break;
                }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.counters["casts/s"] = benchmark::Counter(static_cast<double>(kSegments), benchmark::Counter::kIsIterationInvariantRate);
}

// One follow tick of a camera walking over the grid.
void BM_CameraFollowTick(benchmark::State& state) {
    scene();
    uint8_t* rdram = kit::rdram();
    const float deg = 3.14159265f / 180.0f;
    const std::pair<uint32_t, float> constants[] = {
        {game::mem::cam_init_forward, 1.0f},      {game::mem::cam_init_distance, 3.0f},    {game::mem::cam_init_height_offset, 0.5f},
        {game::mem::cam_init_least_ground, 1.0f}, {game::mem::cam_init_height, 30.0f},     {game::mem::cam_init_highest, 80.0f},
        {game::mem::eye_angle_offset, 90.0f},     {game::mem::eye_angle_factor, deg},      {game::mem::eye_goal_angle_factor, deg},
        {game::mem::eye_goal_angle_offset, 90.0f}, {game::mem::follow_look_step, 1.0f},    {game::mem::follow_far_divisor, 8.0f},
        {game::mem::follow_divisor_slope, 4.0f},  {game::mem::follow_divisor_base, 2.0f},  {game::mem::follow_settle_divisor, 3.0f},
        {game::mem::follow_eye_step, 1.0f},       {game::mem::material_default, 0.5f},     {game::mem::damping_default, 0.9f}};
    for (auto [a, v] : constants) recomp::store_f32(rdram, a, v);
    // These three are stored as 8-byte doubles, unlike the floats in the table above; a float
    // store would fill only half of each.
    recomp::store_f64(rdram, game::mem::move_share, 1.0);
    recomp::store_f64(rdram, game::mem::follow_far_reset, 50.0);
    recomp::store_f64(rdram, game::mem::follow_settle_near, 0.5);
    recomp_context ctx = bench::console_context();
    const uint32_t sp = static_cast<uint32_t>(ctx.gpr[reg::sp]);
    const uint32_t eye = kCamPoints, target = kCamPoints + 16, facing = kCamPoints + 32;
    store(rdram, eye, {10, 3, 7});
    store(rdram, facing, {0.6f, 0, -0.8f});
    recomp::set_gpr32(&ctx, reg::a0, kCamera);
    recomp::set_gpr32(&ctx, reg::a1, kGrid);
    recomp::set_gpr32(&ctx, reg::a2, eye);
    recomp::set_gpr32(&ctx, reg::a3, 0);
    // Called once: the camera record then carries its state from tick to tick, so each timed tick
    // continues from the last.
    game::CameraInit(rdram, &ctx);
    float t = 0;
    for (auto _ : state) {
        // The target circles (16, 16) at radius 8, staying between 8 and 24 on both axes. Each
        // tick moves it about 0.08, and a lap takes about 628 ticks.
        t += 0.01f;
        store(rdram, target, {16.0f + 8.0f * std::cos(t), 0.5f, 16.0f + 8.0f * std::sin(t)});
        recomp::set_gpr32(&ctx, reg::a0, kCamera);
        recomp::set_gpr32(&ctx, reg::a1, target);
        recomp::set_gpr32(&ctx, reg::a2, facing);
        recomp::set_gpr32(&ctx, reg::a3, 1);
        recomp::mem_u32(rdram, sp + 0x10) = 1;
        game::CameraFollow(rdram, &ctx);
    }
}

// The function names registered here are the strings main passes to the reporter, so a renamed
// benchmark must be renamed there too.
BENCHMARK(BM_RayCastCollision)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForceHost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraFollowTick)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    bench::RatioReporter reporter;
    // The ratios are asked for after this run, because they are worked out from the times the
    // reporter has gathered. The two are inverses: 0.025 in the first is 40 in the second.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("RayCastCollision time / brute-force host time:", "BM_RayCastCollision", "BM_BruteForceHost");
    reporter.ratio("Speed-up of RayCastCollision over brute force:", "BM_BruteForceHost", "BM_RayCastCollision");
    benchmark::Shutdown();
    return 0;
}
