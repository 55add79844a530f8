// ApplyWorldLights over a field: 16 point lights (8 of them testing the line of sight) on 64
// models spread over a 32 x 32-cell collision grid of small triangles, against the same work
// done directly from host code: the 512 line-of-sight casts through RayCastCollision and the
// 1,024 light-to-model distances. The ratio is printed at the end (goal: within 1.3x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "memory/prelude.h"
#include "game/objects/collision_fixture.h"
#include "console_context.h"
#include "kit.h"
#include "lights_world.h"
#include "objects/objects.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "lights/lights.h"
#include "memory/memory.h"

namespace {

namespace o = game::objects;
using V3 = std::array<float, 3>;

// Sets the work of one pass: 64 models by 16 lights is 1,024 pairs, and the even half of the
// lights gives the 512 casts.
constexpr int kModels = 64;
using benchlights::kLights;

// The scene both benchmarks share. grid, table, models and points hold console addresses, while
// light_pos and model_pos are host copies of the same coordinates for the anchor's distance sums.
// Index m means the same model in models, points and model_pos.
struct Field {
    uint32_t grid = 0, table = 0;
    std::vector<uint32_t> models, points;
    std::vector<V3> light_pos, model_pos;
};

// Built once, on the first call, so both benchmarks measure the same scene. The fixed seed repeats
// it from run to run, but only while the draws keep their order: make_field takes the triangles
// and lights from rng first, then the models draw x, y and z in turn.
Field& field() {
    static Field f = [] {
        Field fd;
        uint8_t* rdram = kit::rdram();
        std::mt19937 rng(111);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        benchlights::plant_constants();
        const benchlights::LightField lights = benchlights::make_field(rng, 48.0f);
        fd.grid = lights.grid;
        fd.table = lights.table;
        fd.light_pos = lights.light_pos;
        for (int m = 0; m < kModels; m++) {
            const uint32_t model = kit::alloc(0x300);
            recomp::mem_u32(rdram, model + game::mem::model_instance::light_limit) = 7;
            fd.models.push_back(model);
            // x and z lie between 1 and 31, one cell in from the border of the 32-cell grid. y
            // starts at 0.75, above the triangles, whose corners stay at or below 0.5.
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
        // Each pass over the models runs under a new frame number, the first being 2.
        recomp::mem_u32(rdram, game::mem::frame_counter) = ++frame;
        for (int m = 0; m < kModels; m++) {
            // Cleared before each call so that the count of the pass before does not weigh against
            // the limit of 7 set in field().
            recomp::mem_u32(rdram, f.models[m] + game::mem::model_instance::lights_used) = 0;
            // The argument registers are loaded afresh for each model, because a MIPS callee need
            // not preserve them.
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
                // make_field sets the sight flag on even slots only, so this test must follow the
                // same rule: 8 lights by 64 models.
                if (i % 2 == 0) {
                    recomp::set_gpr32(&ctx, reg::a0, f.grid);
                    // The slot's own address serves as the address of the light's point.
                    recomp::set_gpr32(&ctx, reg::a1, f.table + game::mem::light_slot::size * i);
                    recomp::set_gpr32(&ctx, reg::a2, f.points[m]);
                    recomp::set_gpr32(&ctx, reg::a3, game::abi::float_bits(0.25f));
                    // The fifth to seventh arguments go on the stack from sp + 0x10, above the 16
                    // bytes the calling convention keeps for a0 to a3.
                    recomp::mem_u32(rdram, sp + 0x10) = 0;
                    recomp::mem_u32(rdram, sp + 0x14) = 0;
                    recomp::mem_u32(rdram, sp + 0x18) = 0;
                    game::RayCastCollision(rdram, &ctx);
                    lit += static_cast<int>(ctx.gpr[reg::v0]);
                }
                const V3& a = f.light_pos[i];
                const V3& b = f.model_pos[m];
                const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
                // 48 is the radius given to make_field. Adding the result to lit, together with
                // the cast results, keeps the compiler from dropping the square root.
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
    // The ratio can be asked for only after the run has passed its results to the reporter, and
    // both names must match the registered functions.
    reporter.ratio("ApplyWorldLights time / host casts and distances:", "BM_ApplyWorldLights",
                   "BM_HostCastsAndDistances");
    benchmark::Shutdown();
    return 0;
}
