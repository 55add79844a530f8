// One frame of 100 model instances, each of a 40-node model with two linked animation records
// that turn every node: the animation step and blend, the node matrices under the instance's
// placement and their fixed-point form (PrepareModelInstance, ConvertNodeMatrices), as game
// functions on console memory. The anchor is a plain C++ loop doing the same float work on
// host arrays with libm's sinf and cosf. The ratio (game / plain loop) and the game's time per
// frame are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "memory/prelude.h"
#include "heap/heap.h"
#include "kit.h"
#include "libs/math/math.h"
#include "models/models.h"
#include "models_world.h"
#include "objects/objects.h"
#include "ratio_reporter.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"

namespace {

// Times the same animated frame two ways: as game functions on console memory and as a plain host
// loop. scene() builds the inputs of both sides on first use and keeps them for the whole run, so
// either benchmark may come first. The host tracks also persist between iterations, so successive
// frames walk through the 60-step cycle instead of repeating one pose. On the host side data goes
// from track step to weighted blend, world matrix and fixed point.
constexpr int kInstances = 100;
using namespace benchmodels;

struct Scene {
    std::vector<uint32_t> instances;
    // Degrees, rebuilt by host_frame every frame; the other host arrays stay as scene() filled
    // them.
    float angles[kInstances][kNodes][3];
    float translation[kInstances][kNodes][3];
    float scale[kInstances][kNodes][3];
    float placement[kInstances][16];
    float weight[kRecords] = {kWeights[0], kWeights[1]};
};

Scene& scene() {
    static Scene* s = [] {
        auto* sc = new Scene;
        // Has to come before make_instances, which already calls game functions to link and reset
        // each instance.
        plant_constants();
        std::mt19937 rng(40);
        std::vector<HostValues> values;
        sc->instances = make_instances(kInstances, rng, kit_alloc(), &values);
        for (int i = 0; i < kInstances; i++) {
            for (int e = 0; e < 16; e++) sc->placement[i][e] = values[i].placement[e];
            for (int n = 0; n < kNodes; n++)
                for (int c = 0; c < 3; c++) {
                    sc->angles[i][n][c] = 0.0f;
                    sc->translation[i][n][c] = values[i].translation[n][c];
                    sc->scale[i][n][c] = values[i].scale[n][c];
                }
        }
        return sc;
    }();
    return *s;
}

recomp_context context() {
    recomp_context ctx;
    recomp::init_context(&ctx);
    // The cast through int32_t sign-extends the address, as a 64-bit MIPS register holds it:
    // 0x80001000 would become 0xFFFFFFFF80001000.
    ctx.gpr[reg::sp] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kit::stack_top - 0x400)));
    return ctx;
}

void BM_GamePrepareFrame(benchmark::State& state) {
    Scene& s = scene();
    uint8_t* rdram = mem();
    recomp_context ctx = context();
    for (auto _ : state) {
        for (uint32_t inst : s.instances) {
            // Cleared before each call so that the flag left by the previous frame does not carry
            // over into this one.
            recomp::mem_u8(rdram, inst + game::mem::model_instance::ready) = 0;
            game::abi::call(game::PrepareModelInstance, rdram, &ctx, inst);
            game::abi::call(game::ConvertNodeMatrices, rdram, &ctx, inst);
        }
        benchmark::ClobberMemory();
    }
}

// The same work on host arrays.
struct HostTrack {
    // A value followed by its first, second and third differences.
    float v[4];
    int key;
    int counter;
};
struct Host {
    HostTrack tracks[kInstances][kRecords][kNodes][kTracks];
    // Entries 6-8 take the blended first differences and 9-11 the second; 0-5 are only cleared.
    float accum[kInstances][kNodes][12];
    float world[kInstances][kNodes][16];
    int32_t fixed[kInstances][kNodes][16];
};

void restart(HostTrack& t) {
    t.key = 0;
    t.counter = 1;
    for (int b = 0; b < 4; b++) t.v[b] = kKeys[0].values[b];
}

// Advances a track by forward differences. From a restart, {0, 0.5, 0.01, 0.0001} becomes {0.5,
// 0.51, 0.0101, 0.0001}. The call that finds the counter at 60 only reloads the first key, so a
// cycle takes 60 calls.
void step(HostTrack& t) {
    if (t.counter == kLastStep) {
        restart(t);
        return;
    }
    // The index stays within the three keys: the last key's step equals kLastStep, so the restart
    // above happens before key could reach 2.
    const KeyDesc& next = kKeys[t.key + 1];
    if (next.step == t.counter) {
        t.key++;
        const int first = __builtin_ctz(static_cast<unsigned>(next.mask));
        // Components below the lowest mask bit keep their value, and later ones missing from the
        // mask become zero. At step 30 the mask 0x6 keeps v[0], loads -0.4 and -0.02, and clears
        // v[3].
        for (int b = first, p = 0; b < 4; b++) t.v[b] = (next.mask & (1 << b)) ? next.values[p++] : 0.0f;
    }
    const int mask = kKeys[t.key].mask;
    // Lowest first, so that each sum uses the next difference as it was before this step.
    if (mask & 2) {
        t.v[0] = t.v[0] + t.v[1];
        if (mask & 4) {
            t.v[1] = t.v[1] + t.v[2];
            if (mask & 8) t.v[2] = t.v[2] + t.v[3];
        }
    }
    t.counter++;
}

Host& host() {
    static Host* h = [] {
        auto* p = new Host;
        for (auto& i : p->tracks)
            for (auto& r : i)
                for (auto& n : r)
                    for (HostTrack& t : n) restart(t);
        return p;
    }();
    return *h;
}

void host_frame(Scene& s, Host& h) {
    const float deg = 3.14159265358979f / 180.0f;
    for (int i = 0; i < kInstances; i++) {
        for (int r = 0; r < kRecords; r++)
            for (int n = 0; n < kNodes; n++)
                for (HostTrack& t : h.tracks[i][r][n]) step(t);
        for (int n = 0; n < kNodes; n++) {
            for (float& a : h.accum[i][n]) a = 0.0f;
            for (float& a : s.angles[i][n]) a = 0.0f;
        }
        for (int r = 0; r < kRecords; r++)
            for (int n = 0; n < kNodes; n++)
                for (int c = 0; c < kTracks; c++) {
                    const HostTrack& t = h.tracks[i][r][n][c];
                    const float w = s.weight[r];
                    s.angles[i][n][c] = s.angles[i][n][c] + w * t.v[0];
                    h.accum[i][n][6 + c] = h.accum[i][n][6 + c] + w * t.v[1];
                    h.accum[i][n][9 + c] = h.accum[i][n][9 + c] + w * t.v[2];
                }
        const float* p = s.placement[i];
        for (int n = 0; n < kNodes; n++) {
            const float* a = s.angles[i][n];
            const float* sc = s.scale[i][n];
            const float sy = sinf(a[1] * deg), cy = cosf(a[1] * deg), sx = sinf(a[0] * deg), cx = cosf(a[0] * deg),
                        sz = sinf(a[2] * deg), cz = cosf(a[2] * deg);
            // Scale times rotation for row vectors: a point turns about z by a[2], then about x by
            // a[1], then about y by a[0].
            const float l[3][3] = {{sc[0] * (sx * sy * sz + cx * cz), sc[0] * (sz * cy), sc[0] * (sz * sy * cx - sx * cz)},
                                   {sc[1] * (sx * sy * cz - cx * sz), sc[1] * (cy * cz), sc[1] * (sy * cx * cz + sx * sz)},
                                   {sc[2] * (sx * cy), sc[2] * -sy, sc[2] * (cx * cy)}};
            float* w = h.world[i][n];
            for (int r = 0; r < 3; r++) {
                for (int c = 0; c < 3; c++)
                    w[4 * r + c] = (l[r][0] * p[c] + l[r][1] * p[4 + c]) + l[r][2] * p[8 + c];
                w[4 * r + 3] = 0.0f;
            }
            for (int c = 0; c < 3; c++) {
                const float* t = s.translation[i][n];
                // Translation sits in the fourth row. The placement's fourth column is never read;
                // the result's is fixed at 0, 0, 0, 1.
                w[12 + c] = ((t[0] * p[c] + t[1] * p[4 + c]) + t[2] * p[8 + c]) + p[12 + c];
            }
            w[15] = 1.0f;
            // 16.16 fixed point: 1.0 becomes 65536.
            for (int e = 0; e < 16; e++) h.fixed[i][n][e] = recomp::trunc_w_s(w[e] * 65536.0f);
        }
    }
}

void BM_PlainLoopFrame(benchmark::State& state) {
    Scene& s = scene();
    Host& h = host();
    for (auto _ : state) {
        host_frame(s, h);
        benchmark::DoNotOptimize(h.fixed);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_GamePrepareFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoopFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The names must match the registered functions, since the reporter looks up their times by
    // them.
    reporter.ratio("100 instances x 40 nodes, game vs plain loop:", "BM_GamePrepareFrame", "BM_PlainLoopFrame");
    benchmark::Shutdown();
    return 0;
}
