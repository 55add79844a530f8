// FindGridPath on a 100x100 arena with scattered walls (raised blocks a mover cannot climb)
// and holes, its terrain rebuild put back from the heights kept at the grid's set-up, against
// a plain A* on host arrays (8 neighbours, the same blocking and climb rule) plus 10,000 host
// ray-triangle tests on the same floor (one search's worth of terrain); and the full terrain
// rebuild, 10,000 casts of the real RayCastCollision, against those 10,000 host tests. The
// ratios are printed at the end; the goal for a search is 3x the two anchors' sum.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <queue>
#include <random>
#include <vector>

#include "game/objects/collision_fixture.h"
#include "combat/combat.h"
#include "field_fixture.h"
#include "console_context.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace {

namespace cb = game::combat;
namespace o = game::objects;
using objtest::HostGrid;
using objtest::HostTriangle;
using objtest::V3f;

constexpr int kSide = 100, kPairs = 32;
constexpr float kFloor = 0.5f, kWall = 5.0f;  // terrain bytes 1 and 10
constexpr uint32_t kRecord = 0x80400000;
using combattest::kCastOffset;

struct Arena {
    uint32_t grid = 0, path = 0;
    HostGrid world{kSide, kSide};
    std::vector<int> first_triangle;       // by cell (x * 100 + y), -1 for a hole
    std::array<uint8_t, 100 * 100> terrain{};  // the grid's terrain after the set-up
    std::vector<std::array<int, 4>> pairs;  // start x, y, target x, y
    uint8_t diagonal = 0;
};

uint8_t* mem() { return kit::rdram(); }

Arena& arena() {
    static Arena a = [] {
        Arena s;
        kit::reset();
        kit::load_game_functions();
        combattest::plant_field_constants();
        std::mt19937 rng(83);
        // Walls: short straight runs of raised cells; holes: single cells without ground.
        std::vector<float> height(kSide * kSide, kFloor);
        for (int w = 0; w < 220; w++) {
            const int x0 = static_cast<int>(rng() % kSide), y0 = static_cast<int>(rng() % kSide);
            const int length = 3 + static_cast<int>(rng() % 10);
            const bool across = rng() % 2 == 0;
            for (int k = 0; k < length; k++) {
                const int x = across ? x0 + k : x0, y = across ? y0 : y0 + k;
                if (x < kSide && y < kSide) height[x * kSide + y] = kWall;
            }
        }
        for (int h = 0; h < 150; h++) height[rng() % (kSide * kSide)] = -1.0f;
        s.first_triangle.assign(kSide * kSide, -1);
        for (int x = 0; x < kSide; x++)
            for (int y = 0; y < kSide; y++) {
                const float h = height[x * kSide + y];
                if (h < 0.0f) continue;
                const float x0 = static_cast<float>(x), z0 = static_cast<float>(y);
                const auto quad = objtest::quad({x0, h, z0}, {x0 + 1, h, z0}, {x0 + 1, h, z0 + 1}, {x0, h, z0 + 1}, {0, 1, 0});
                s.first_triangle[x * kSide + y] = s.world.add(quad[0]);
                s.world.list(x, y, static_cast<uint16_t>(s.first_triangle[x * kSide + y]));
                s.world.list(x, y, s.world.add(quad[1]));
            }
        // The terrain record: the collision owner's record inline at +8, the size factors.
        const uint32_t owner = s.world.build(), terrain = kit::alloc(0x60);
        for (uint32_t i = 0; i < 0x50; i += 4) recomp::mem_u32(mem(), terrain + 8 + i) = recomp::mem_u32(mem(), owner + i);
        recomp::mem_u32(mem(), game::mem::terrain_record) = terrain;
        // The combat record with no fighters, its encounter naming the arena.
        for (uint32_t i = 0; i < game::mem::combat_state::size; i += 4) recomp::mem_u32(mem(), kRecord + i) = 0;
        recomp::mem_u32(mem(), game::mem::combat_record) = kRecord;
        const uint32_t encounter = kit::alloc(0x40);
        recomp::mem_u32(mem(), kRecord + game::mem::combat_state::encounter) = encounter;
        s.grid = kRecord + game::mem::combat_state::grid;
        s.path = kit::alloc(2 * 256);

        recomp_context ctx = bench::console_context();
        recomp::set_gpr32(&ctx, reg::a0, s.grid);
        recomp::set_gpr32(&ctx, reg::a1, 0);
        game::InitCombatGrid(mem(), &ctx);
        s.diagonal = recomp::mem_u8(mem(), s.grid + game::mem::combat_grid::diagonal);
        for (int x = 0; x < kSide; x++)
            for (int y = 0; y < kSide; y++) s.terrain[x * 100 + y] = recomp::mem_u8(mem(), s.grid + 100 * x + y);

        // Far-apart pairs of floor cells.
        while (static_cast<int>(s.pairs.size()) < kPairs) {
            std::array<int, 4> p{};
            for (int& v : p) v = static_cast<int>(rng() % kSide);
            const bool floors = s.terrain[p[0] * 100 + p[1]] == 1 && s.terrain[p[2] * 100 + p[3]] == 1;
            if (floors && std::abs(p[0] - p[2]) + std::abs(p[1] - p[3]) > 60) s.pairs.push_back(p);
        }
        return s;
    }();
    return a;
}

// A* over the terrain bytes: 8 neighbours, a neighbour enterable when its byte has no 0x80
// and it rises less than 3 above the cell; steps cost 1 straight and 1.4142 diagonal.
bool host_astar(const std::array<uint8_t, 100 * 100>& t, int sx, int sy, int tx, int ty, int* length) {
    static std::vector<float> cost(kSide * kSide);
    static std::vector<uint8_t> closed(kSide * kSide);
    std::fill(cost.begin(), cost.end(), 1e30f);
    std::fill(closed.begin(), closed.end(), 0);
    using Node = std::pair<float, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> open;
    const auto heuristic = [&](int x, int y) {
        const int dx = std::abs(x - tx), dy = std::abs(y - ty);
        return static_cast<float>(std::max(dx, dy)) + 0.41421356f * static_cast<float>(std::min(dx, dy));
    };
    cost[sx * kSide + sy] = 0;
    open.push({heuristic(sx, sy), sx * kSide + sy});
    const int dxs[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dys[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    while (!open.empty()) {
        const int at = open.top().second;
        open.pop();
        if (closed[at]) continue;
        closed[at] = 1;
        const int x = at / kSide, y = at % kSide;
        if (x == tx && y == ty) {
            *length = static_cast<int>(cost[at]);
            return true;
        }
        for (int d = 0; d < 8; d++) {
            const int nx = x + dxs[d], ny = y + dys[d];
            if (nx < 0 || ny < 0 || nx >= kSide || ny >= kSide) continue;
            const uint8_t b = t[nx * 100 + ny];
            if ((b & 0x80) != 0 || (b & 0x7F) - (t[x * 100 + y] & 0x7F) >= 3) continue;
            const float c = cost[at] + ((d & 1) != 0 ? 1.41421356f : 1.0f);
            if (c < cost[nx * kSide + ny]) {
                cost[nx * kSide + ny] = c;
                open.push({c + heuristic(nx, ny), nx * kSide + ny});
            }
        }
    }
    return false;
}

// One vertical ray per cell against the cell's first floor triangle (for a hole, another
// cell's).
int host_rays(const Arena& a) {
    int hits = 0;
    for (int x = 0; x < kSide; x++)
        for (int y = 0; y < kSide; y++) {
            const int t = std::max(a.first_triangle[x * kSide + y], 0);  // a hole: a triangle it misses
            V3f hit;
            const V3f from{x + kCastOffset, 100.0f, y + kCastOffset}, move{0.0f, -200.0f, 0.0f};
            hits += objtest::host_sphere_sweep(from, move, kCastOffset, a.world.triangles[static_cast<std::size_t>(t)], hit);
        }
    return hits;
}

uint32_t find_path(recomp_context& ctx, const Arena& a, const std::array<int, 4>& p) {
    const uint32_t sp = static_cast<uint32_t>(ctx.gpr[reg::sp]);
    recomp::set_gpr32(&ctx, reg::a0, a.grid);
    recomp::set_gpr32(&ctx, reg::a1, static_cast<uint32_t>(p[0]));
    recomp::set_gpr32(&ctx, reg::a2, static_cast<uint32_t>(p[1]));
    recomp::set_gpr32(&ctx, reg::a3, static_cast<uint32_t>(p[2]));
    recomp::mem_u32(mem(), sp + 0x10) = static_cast<uint32_t>(p[3]);
    recomp::mem_u32(mem(), sp + 0x14) = 1;
    recomp::mem_u32(mem(), sp + 0x18) = a.path;
    game::FindGridPath(mem(), &ctx);
    return static_cast<uint32_t>(ctx.gpr[reg::v0]);
}

void BM_FindGridPath(benchmark::State& state) {
    const Arena& a = arena();
    recomp_context ctx = bench::console_context();
    std::size_t i = 0;
    int found = 0, searches = 0;
    for (auto _ : state) {
        const uint32_t n = find_path(ctx, a, a.pairs[i++ % a.pairs.size()]);
        found += n != a.diagonal;
        searches++;
    }
    state.counters["found %"] = 100.0 * found / std::max(searches, 1);
}

void BM_HostAStar(benchmark::State& state) {
    const Arena& a = arena();
    std::size_t i = 0;
    int found = 0, searches = 0, length = 0;
    for (auto _ : state) {
        const auto& p = a.pairs[i++ % a.pairs.size()];
        found += host_astar(a.terrain, p[0], p[1], p[2], p[3], &length);
        searches++;
    }
    state.counters["found %"] = 100.0 * found / std::max(searches, 1);
}

void BM_HostRayTriangle(benchmark::State& state) {
    const Arena& a = arena();
    for (auto _ : state) benchmark::DoNotOptimize(host_rays(a));
}

// The two anchors of one search: an A* and a terrain's worth of host ray tests.
void BM_Anchors(benchmark::State& state) {
    const Arena& a = arena();
    std::size_t i = 0;
    int length = 0;
    for (auto _ : state) {
        const auto& p = a.pairs[i++ % a.pairs.size()];
        benchmark::DoNotOptimize(host_astar(a.terrain, p[0], p[1], p[2], p[3], &length));
        benchmark::DoNotOptimize(host_rays(a));
    }
}

// The full rebuild: the kept heights dropped (the grid's mark cleared) before each.
void BM_TerrainRebuildCast(benchmark::State& state) {
    const Arena& a = arena();
    recomp_context ctx = bench::console_context();
    for (auto _ : state) {
        recomp::mem_u8(mem(), a.grid + game::mem::combat_grid::spare) = 0;
        recomp::set_gpr32(&ctx, reg::a0, a.grid);
        game::GridRebuildTerrain(mem(), &ctx);
    }
    // Leave the grid with its kept heights for the searches.
    recomp::set_gpr32(&ctx, reg::a0, a.grid);
    recomp::set_gpr32(&ctx, reg::a1, 0);
    game::InitCombatGrid(mem(), &ctx);
}

BENCHMARK(BM_FindGridPath)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostAStar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostRayTriangle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Anchors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerrainRebuildCast)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(
        argc, argv,
        {{"FindGridPath / (A* + 10,000 host ray tests):", "BM_FindGridPath", "BM_Anchors", 3},
         {"FindGridPath / A*:", "BM_FindGridPath", "BM_HostAStar"},
         {"Full terrain rebuild / 10,000 host ray tests:", "BM_TerrainRebuildCast", "BM_HostRayTriangle"}});
}
