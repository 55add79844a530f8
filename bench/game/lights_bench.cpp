// ApplyWorldLights over a field: 16 point lights (8 of them testing the line of sight) on 64
// models spread over a 32 x 32-cell collision grid of small triangles, against the same work
// done directly from host code: the 512 line-of-sight casts through RayCastCollision and the
// 1,024 light-to-model distances. The ratio is printed at the end (goal: within 1.3x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "abi.h"
#include "collision_fixture.h"
#include "console_context.h"
#include "kit.h"
#include "objects/objects.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "screens/screens.h"

namespace {

namespace o = game::objects;
namespace s = game::screens;
using V3 = std::array<float, 3>;

constexpr int kCells = 32, kPerCell = 4, kLights = 16, kModels = 64;

struct Field {
    uint32_t grid = 0, table = 0;
    std::vector<uint32_t> models, points;
    std::vector<V3> light_pos, model_pos;
};

Field& field() {
    static Field f = [] {
        Field fd;
        uint8_t* rdram = kit::rdram();
        std::mt19937 rng(111);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        recomp::store_f32(rdram, o::vec3_min_divisor, 1e-6f);
        recomp::store_f32(rdram, o::cell_range_margin, 0.5f);
        for (uint32_t a : {o::light_dir_x, o::light_dir_x + 8, o::light_dir_x + 16}) recomp::store_f32(rdram, a, 127.0f);
        for (uint32_t a : {o::light_bound_x, o::light_bound_x + 8, o::light_bound_x + 16})
            recomp::store_f32(rdram, a, 2147483648.0f);
        recomp::store_f32(rdram, s::l_unit, 1.0f);
        recomp::store_f32(rdram, s::l_intensity, 255.0f);
        recomp::store_f32(rdram, s::world_light, 1.0f);

        objtest::HostGrid grid(kCells, kCells, 1.0f);
        for (int row = 0; row < kCells; row++)
            for (int col = 0; col < kCells; col++)
                for (int k = 0; k < kPerCell; k++) {
                    objtest::HostTriangle t;
                    for (auto& v : t.v) v = {col + unit(rng), unit(rng) * 0.5f, row + unit(rng)};
                    t.normal = {0, 1, 0};
                    grid.list(col, row, grid.add(t));
                }
        fd.grid = grid.build();
        recomp::mem_u32(rdram, s::world_record) = fd.grid;

        // Lights and models above the triangles (so that most sight lines are clear).
        fd.table = kit::alloc(0x764);
        for (int i = 0; i < kLights; i++) {
            const uint32_t slot = fd.table + s::light_slot_size * i, handle = kit::alloc(8);
            recomp::mem_u32(rdram, slot + s::ls_handle) = handle;
            const V3 p{1.0f + unit(rng) * 30.0f, 1.0f + unit(rng), 1.0f + unit(rng) * 30.0f};
            fd.light_pos.push_back(p);
            const uint32_t pos = objtest::floats(p);
            kit::call(game::LightAdd, fd.table, 0, pos, 48.0f, 0, 0, 0xC8A06400u + i, 0);
            if (i % 2 == 0) kit::call(game::LightSetFlags, slot, s::light_sight);
        }
        for (int m = 0; m < kModels; m++) {
            const uint32_t model = kit::alloc(0x300);
            recomp::mem_u32(rdram, model + o::inst_light_limit) = 7;
            fd.models.push_back(model);
            const V3 p{1.0f + unit(rng) * 30.0f, 0.75f + unit(rng), 1.0f + unit(rng) * 30.0f};
            fd.model_pos.push_back(p);
            fd.points.push_back(objtest::floats(p));
        }
        return fd;
    }();
    return f;
}

void BM_ApplyWorldLights(benchmark::State& state) {
    Field& f = field();
    uint8_t* rdram = kit::rdram();
    recomp_context ctx = bench::console_context();
    uint32_t frame = 1;
    for (auto _ : state) {
        recomp::mem_u32(rdram, s::frame_counter) = ++frame;
        for (int m = 0; m < kModels; m++) {
            recomp::mem_u32(rdram, f.models[m] + o::inst_lights_used) = 0;
            recomp::set_gpr32(&ctx, reg::a0, f.table);
            recomp::set_gpr32(&ctx, reg::a1, f.models[m]);
            recomp::set_gpr32(&ctx, reg::a2, f.points[m]);
            recomp::set_gpr32(&ctx, reg::a3, 1);
            game::ApplyWorldLights(rdram, &ctx);
        }
    }
    state.counters["models/s"] = benchmark::Counter(kModels, benchmark::Counter::kIsIterationInvariantRate);
}

// The anchor: the same casts through RayCastCollision and the same distances, from host code.
void BM_HostCastsAndDistances(benchmark::State& state) {
    Field& f = field();
    uint8_t* rdram = kit::rdram();
    recomp_context ctx = bench::console_context();
    const uint32_t sp = static_cast<uint32_t>(ctx.gpr[reg::sp]);
    int lit = 0;
    for (auto _ : state) {
        lit = 0;
        for (int m = 0; m < kModels; m++)
            for (int i = 0; i < kLights; i++) {
                if (i % 2 == 0) {
                    recomp::set_gpr32(&ctx, reg::a0, f.grid);
                    recomp::set_gpr32(&ctx, reg::a1, f.table + s::light_slot_size * i);
                    recomp::set_gpr32(&ctx, reg::a2, f.points[m]);
                    recomp::set_gpr32(&ctx, reg::a3, game::abi::float_bits(0.25f));
                    recomp::mem_u32(rdram, sp + 0x10) = 0;
                    recomp::mem_u32(rdram, sp + 0x14) = 0;
                    recomp::mem_u32(rdram, sp + 0x18) = 0;
                    game::RayCastCollision(rdram, &ctx);
                    lit += static_cast<int>(ctx.gpr[reg::v0]);
                }
                const V3& a = f.light_pos[i];
                const V3& b = f.model_pos[m];
                const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
                lit += std::sqrt(dx * dx + dy * dy + dz * dz) < 48.0f;
            }
        benchmark::DoNotOptimize(lit);
    }
    state.counters["models/s"] = benchmark::Counter(kModels, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_ApplyWorldLights)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostCastsAndDistances)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("ApplyWorldLights time / host casts and distances:", "BM_ApplyWorldLights",
                   "BM_HostCastsAndDistances");
    benchmark::Shutdown();
    return 0;
}
