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

#include "abi.h"
#include "heap/heap.h"
#include "kit.h"
#include "libs/math/math.h"
#include "models/models.h"
#include "objects/objects.h"
#include "ratio_reporter.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"

namespace {

constexpr int kInstances = 100, kNodes = 40, kRecords = 2, kTracks = 3;
constexpr int16_t kLastStep = 60;

uint8_t* mem() { return kit::rdram(); }
void w32(uint32_t a, uint32_t v) { recomp::mem_u32(mem(), a) = v; }
void wf(uint32_t a, float v) { recomp::store_f32(mem(), a, v); }
void w16(uint32_t a, uint16_t v) { recomp::mem_u16(mem(), a) = v; }
void w8(uint32_t a, uint8_t v) { recomp::mem_u8(mem(), a) = v; }

// A track's keys: values and differences at step 1, new differences at step 30, the end at 60.
struct KeyDesc {
    int16_t step, mask;
    float values[4];
};
constexpr KeyDesc kKeys[3] = {{1, 0xF, {0.0f, 0.5f, 0.01f, 0.0001f}}, {30, 0x6, {-0.4f, -0.02f}}, {kLastStep, 0, {}}};

struct Scene {
    std::vector<uint32_t> instances;
    float angles[kInstances][kNodes][3];
    float translation[kInstances][kNodes][3];
    float scale[kInstances][kNodes][3];
    float placement[kInstances][16];
    float weight[kRecords] = {0.25f, 0.75f};
};

void plant_constants() {
    const float deg = 3.14159265358979f / 180.0f;
    const double sin_k[7] = {-1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880, 1.0 / 3.14159265358979323846,
                             3.14159265358979323846, 0.0};
    for (int i = 0; i < 7; i++) {
        recomp::store_f64(mem(), 0x800D6E28 + 8 * i, sin_k[i]);
        recomp::store_f64(mem(), 0x800D6BC8 + 8 * i, sin_k[i]);
    }
    for (uint32_t a : {0x800D6E68u, 0x800D6E70u, 0x800D6C08u, 0x800D6C10u}) recomp::store_f64(mem(), a, 0.5);
    wf(game::models::kind0_angle_scale, deg);
    wf(game::models::kind0_w, 1.0f);
    wf(game::models::row_scales_w, 1.0f);
    wf(game::models::unit_row_scale, 1.0f);
    wf(game::objects::concat_scaled_w, 1.0f);
    kit::write_string(game::heap::failure_format, "%d");
}

// The keys, track headers and channel descriptions one record of every instance reads.
uint32_t animation_data() {
    const uint32_t keys = kit::alloc(3 * 8), values = kit::alloc(3 * 16);
    for (uint32_t k = 0; k < 3; k++) {
        w16(keys + 8 * k, static_cast<uint16_t>(kKeys[k].step));
        w16(keys + 8 * k + 2, static_cast<uint16_t>(kKeys[k].mask));
        w32(keys + 8 * k + 4, values + 16 * k);
        for (uint32_t v = 0; v < 4; v++) wf(values + 16 * k + 4 * v, kKeys[k].values[v]);
    }
    const uint32_t header = kit::alloc(16);
    w16(header, static_cast<uint16_t>(kLastStep));
    w32(header + 4, keys);
    const uint32_t descriptions = kit::alloc(24 * kNodes);
    for (uint32_t n = 0; n < kNodes; n++) {
        const uint32_t d = descriptions + 24 * n;
        w32(d + 0x04, 1);
        w32(d + 0x0C, 0x7);
        w32(d + 0x10, kTracks);
        w32(d + 0x14, header);
    }
    return descriptions;
}

uint32_t record(uint32_t descriptions, float weight) {
    const uint32_t rec = kit::alloc(0x24), anim = kit::alloc(16), channels = kit::alloc(24 * kNodes);
    w32(anim + 0x04, kNodes);
    w32(anim + 0x0C, 1000);
    w32(rec + 0x14, channels);
    wf(rec + 0x1C, weight);
    w32(rec + 0x20, anim);
    for (uint32_t n = 0; n < kNodes; n++) {
        const uint32_t ch = channels + 24 * n, tracks = kit::alloc(16 * kTracks), values = kit::alloc(16 * kTracks);
        w32(ch + 0x00, descriptions + 24 * n);
        w32(ch + 0x0C, tracks);
        w32(ch + 0x10, n);
        for (uint32_t t = 0; t < kTracks; t++) {
            w32(tracks + 16 * t, recomp::mem_u32(mem(), descriptions + 24 * n + 0x14));
            w32(tracks + 16 * t + 8, values + 16 * t);
        }
    }
    return rec;
}

Scene& scene() {
    static Scene* s = [] {
        auto* sc = new Scene;
        plant_constants();
        std::mt19937 rng(40);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        const uint32_t descriptions = animation_data();
        recomp_context ctx;
        recomp::init_context(&ctx);
        ctx.gpr[reg::sp] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kit::stack_top - 0x400)));
        for (int i = 0; i < kInstances; i++) {
            const uint32_t inst = kit::alloc(game::models::inst_size, 16), model = kit::alloc(0x60);
            const uint32_t nodes = kit::alloc(64 * kNodes, 16);
            w32(inst, model);
            w32(model + 0x10, kNodes);
            w32(model + 0x14, kNodes + 1);  // every node leads
            w32(model + 0x28, nodes);
            w32(inst + 0x1F4, 0x4);
            w8(inst + 0x1FA, 1);
            for (int e = 0; e < 16; e++) sc->placement[i][e] = (e % 5 == 0 ? 1.0f : 0.0f) + 0.1f * d(rng);
            for (int e = 0; e < 16; e++) wf(inst + 0x88 + 4 * e, sc->placement[i][e]);
            for (int n = 0; n < kNodes; n++) {
                const uint32_t node = nodes + 64 * n;
                w32(node + 0x0C, kit::alloc(0x188, 16));
                for (int c = 0; c < 3; c++) {
                    sc->angles[i][n][c] = 0.0f;
                    sc->translation[i][n][c] = 10.0f * d(rng);
                    sc->scale[i][n][c] = 1.0f + 0.2f * d(rng);
                    wf(node + 0x1C + 4 * c, sc->translation[i][n][c]);
                    wf(node + 0x28 + 4 * c, sc->scale[i][n][c]);
                }
            }
            for (int r = 0; r < kRecords; r++)
                kit::call(game::LinkModelInstance, inst, record(descriptions, sc->weight[r]));
            kit::call(game::ResetModelAnimation, inst);
            sc->instances.push_back(inst);
        }
        return sc;
    }();
    return *s;
}

recomp_context context() {
    recomp_context ctx;
    recomp::init_context(&ctx);
    ctx.gpr[reg::sp] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kit::stack_top - 0x400)));
    return ctx;
}

void BM_GamePrepareFrame(benchmark::State& state) {
    Scene& s = scene();
    uint8_t* rdram = mem();
    recomp_context ctx = context();
    for (auto _ : state) {
        for (uint32_t inst : s.instances) {
            recomp::mem_u8(rdram, inst + game::models::inst_ready) = 0;
            game::abi::call(game::PrepareModelInstance, rdram, &ctx, inst);
            game::abi::call(game::ConvertNodeMatrices, rdram, &ctx, inst);
        }
        benchmark::ClobberMemory();
    }
}

// The same work on host arrays.
struct HostTrack {
    float v[4];
    int key;
    int counter;
};
struct Host {
    HostTrack tracks[kInstances][kRecords][kNodes][kTracks];
    float accum[kInstances][kNodes][12];
    float world[kInstances][kNodes][16];
    int32_t fixed[kInstances][kNodes][16];
};

void restart(HostTrack& t) {
    t.key = 0;
    t.counter = 1;
    for (int b = 0; b < 4; b++) t.v[b] = kKeys[0].values[b];
}

void step(HostTrack& t) {
    if (t.counter == kLastStep) {
        restart(t);
        return;
    }
    const KeyDesc& next = kKeys[t.key + 1];
    if (next.step == t.counter) {
        t.key++;
        const int first = __builtin_ctz(static_cast<unsigned>(next.mask));
        for (int b = first, p = 0; b < 4; b++) t.v[b] = (next.mask & (1 << b)) ? next.values[p++] : 0.0f;
    }
    const int mask = kKeys[t.key].mask;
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
                w[12 + c] = ((t[0] * p[c] + t[1] * p[4 + c]) + t[2] * p[8 + c]) + p[12 + c];
            }
            w[15] = 1.0f;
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
    reporter.ratio("100 instances x 40 nodes, game vs plain loop:", "BM_GamePrepareFrame", "BM_PlainLoopFrame");
    benchmark::Shutdown();
    return 0;
}
