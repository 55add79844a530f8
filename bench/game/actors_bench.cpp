// One frame of UpdateActors with 40 actors walking in one section on a floor grid: their
// bodies' step against the grid, root motion along their facing, the section clamp and the
// actor-against-actor pass with its restart, as game functions on console memory. The
// neighbours the update calls (the control step, the camera's points, sounds, the animator)
// are small natives that do what the walk needs: a frame counter and a fixed step of root
// motion. The anchor is a plain C++ loop on host arrays doing the same moves and the same
// sphere-pair tests with the same restart. The ratio (game / plain loop) and the game's time
// per frame are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "memory/prelude.h"
#include "actors_world.h"
#include "events/events.h"
#include "heap/heap.h"
#include "kit.h"
#include "models/models.h"
#include "objects/objects.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "world/world.h"
#include "memory/memory.h"

namespace {

using namespace benchactors;

void BM_UpdateActors40(benchmark::State& state) {
    set_up();
    reset_actors();
    recomp_context ctx{};
    kit::call(game::UpdateActors, game::mem::world_actor_table, 1);  // a first frame settles the bodies
    recomp::set_gpr32(&ctx, reg::sp, kit::stack_top - 0x400);
    int frames = 0;
    for (auto _ : state) {
        if (++frames == 600) {
            state.PauseTiming();
            reset_actors();
            frames = 0;
            state.ResumeTiming();
        }
        recomp::set_gpr32(&ctx, reg::a0, game::mem::world_actor_table);
        recomp::set_gpr32(&ctx, reg::a1, 1);
        game::UpdateActors(mem(), &ctx);
    }
}
BENCHMARK(BM_UpdateActors40);

// The same frame on host arrays: gravity and damping, the floor, root motion, the clamp and
// the sphere pairs in the ground plane with the game's restart and put-back.
struct HostActor {
    float p[3], v[3], f[2];
};
void host_frame(std::vector<HostActor>& as) {
    for (std::size_t i = 0; i < as.size(); i++) {
        HostActor& a = as[i];
        const float start[3] = {a.p[0], a.p[1], a.p[2]};
        a.v[1] = (a.v[1] - 0.25f) * 0.9f;
        a.v[0] *= 0.9f;
        a.v[2] *= 0.9f;
        for (int k = 0; k < 3; k++) a.p[k] += a.v[k];
        if (a.p[1] < kRadius) a.p[1] = kRadius, a.v[1] = 0.0f;
        a.p[0] += a.f[0] * kStep;
        a.p[2] += a.f[1] * kStep;
        const float lo = 0.5f, hi = kSection - 0.5f;
        a.p[0] = a.p[0] < lo ? lo : a.p[0] > hi ? hi : a.p[0];
        a.p[2] = a.p[2] < lo ? lo : a.p[2] > hi ? hi : a.p[2];
        bool pushed = false;
        for (std::size_t j = 0; j < as.size();) {
            bool restart = false;
            if (j != i && std::fabs(a.p[1] - as[j].p[1]) <= 2.0f) {
                const float dx = a.p[0] - as[j].p[0], dz = a.p[2] - as[j].p[2];
                const float d = std::sqrt(dx * dx + dz * dz), reach = 2.0f * kRadius;
                if (d < reach && d > 0.0f) {
                    if (pushed) {
                        for (int k = 0; k < 3; k++) a.p[k] = start[k];
                    } else {
                        a.p[0] += dx / d * (reach - d);
                        a.p[2] += dz / d * (reach - d);
                        pushed = restart = true;
                    }
                }
            }
            j = restart ? 0 : j + 1;
        }
    }
}

void BM_HostActors40(benchmark::State& state) {
    const auto s = starts();
    std::vector<HostActor> as(kActors);
    auto reset = [&] {
        for (int i = 0; i < kActors; i++) as[i] = {{s[i].x, kRadius, s[i].z}, {0, 0, 0}, {s[i].fx, s[i].fz}};
    };
    reset();
    int frames = 0;
    for (auto _ : state) {
        if (++frames == 600) {
            reset();
            frames = 0;
        }
        host_frame(as);
        benchmark::DoNotOptimize(as.data());
    }
}
BENCHMARK(BM_HostActors40);

}  // namespace

int main(int argc, char** argv) {
    const int r = bench::run_with_ratios(argc, argv, {{"UpdateActors, 40 walking, vs a host loop:", "BM_UpdateActors40", "BM_HostActors40"}});
    return r;
}
