// One world frame, end to end, on one core: the game's logic (40 actors walking, 100 animated
// model instances of 40 nodes, a particle system of 384 particles), its light pass (16 lights,
// 8 of them testing the line of sight through a 32 x 32-cell collision grid of 4,096
// triangles), its drawing into one display list (the model emitter's lights, node matrices and
// draws, the particles' quads), then the renderer's F3DEX2 walk of that list and the
// submission of its workload; with interpolated output also the matching of the frame with the
// previous one and one interpolated frame. It prints each stage's processor time on the
// benchmark's thread and the frame's share of the console's 16.7 ms frame, without and with
// interpolation.
//
// The density is a busy field of this game, as the benchmarks of its parts have it: every actor
// of a section walking and pushing, a hundred animated models on screen (40 of them the
// walkers', moving, 60 standing), ten draws of twenty triangles a model (20,000 triangles over
// 10,000 vertices, what the console's geometry can draw in a frame), the particle benchmark's
// system, and the light table full (16 slots) with lights of radius 8 over a 32-unit field:
// torches and fires reach a few models each, not the whole field.
#include <benchmark/benchmark.h>
#include <time.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "memory/prelude.h"
#include "actors_world.h"
#include "command_set.h"
#include "console_context.h"
#include "console_words.h"
#include "emitter_world.h"
#include "framebuffers/frame_interpolation.h"
#include "framebuffers/game_frame.h"
#include "framebuffers/workload.h"
#include "gbi/command_handlers.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"
#include "ratio_reporter.h"
#include "gpu/buffer_uploader.h"
#include "kit.h"
#include "lights_world.h"
#include "models/models.h"
#include "models_world.h"
#include "objects/objects.h"
#include "particles_world.h"
#include "prism_device.h"
#include "queues/workload_queue.h"
#include "recomp/memory.h"
#include "lights/lights.h"
#include "memory/memory.h"

namespace {

namespace o = game::objects;

constexpr int kModels = 100, kKinds = 10, kWalkers = benchactors::kActors, kMeshes = 10, kVertices = 10, kTriangles = 20;
constexpr float kLightRadius = 8.0f;
// Console memory the renderer reads lies in the first 8 MiB: the particles' records at
// 0x80100000, the heap at 0x80200000 (both as the particle benchmark has them), the frame's
// display list, the framebuffers, and above them everything the models' drawing points at.
constexpr uint32_t kRendererMemory = 8u << 20;
constexpr uint32_t kList = 0x80400000, kColour = 0x80440000, kDepth = 0x80468000;
constexpr uint32_t kVisibleFirst = 0x80490000, kVisibleEnd = 0x80800000;
constexpr double kConsoleFrameMs = 1000.0 / 60.0;

uint8_t* mem() { return kit::rdram(); }
uint32_t physical(uint32_t a) { return a & 0x1FFFFFFFu; }

// Records the renderer reads: a bump allocation below 8 MiB.
uint32_t g_visible = kVisibleFirst;
uint32_t visible_alloc(uint32_t size, uint32_t align) {
    const uint32_t a = (g_visible + align - 1) & ~(align - 1);
    if (a + size > kVisibleEnd) {
        std::fprintf(stderr, "world frame: the renderer's part of console memory is full\n");
        std::abort();
    }
    g_visible = a + size;
    return a;
}

// Ten vertices on a small star (its size by the model's kind) and twenty triangles over them:
// one model part.
void put_vertex(uint32_t v, int i, int kind) {
    const float angle = 0.6283185f * static_cast<float>(i), size = 2.0f + 0.25f * static_cast<float>(kind);
    benchconsole::half(mem(), physical(v), static_cast<int16_t>(std::lround(size * std::cos(angle))));
    benchconsole::half(mem(), physical(v) + 2, static_cast<int16_t>(i % 2 == 0 ? 2 : -2));
    benchconsole::half(mem(), physical(v) + 4, static_cast<int16_t>(std::lround(size * std::sin(angle))));
    for (uint32_t k = 0; k < 4; k++) recomp::mem_u8(mem(), v + 12 + k) = static_cast<uint8_t>(k == 1 ? 127 : 0);
}

benchemitter::MeshContent part_meshes(int kind) {
    return {[kind](uint32_t) {
                const uint32_t v = visible_alloc(16 * kVertices, 8);
                for (int i = 0; i < kVertices; i++) put_vertex(v + 16 * static_cast<uint32_t>(i), i, kind);
                return v;
            },
            [](uint32_t, uint32_t) {
                const uint32_t list = visible_alloc(8 * (2 + kTriangles / 2), 8);
                uint32_t at = list;
                auto put = [&](uint32_t w0, uint32_t w1) {
                    recomp::mem_u32(mem(), at) = w0;
                    recomp::mem_u32(mem(), at + 4) = w1;
                    at += 8;
                };
                put(0x01000000u | kVertices << 12 | kVertices << 1, 0x0A000000u);  // from segment 10
                for (uint32_t t = 0; t < kTriangles; t += 2) {
                    auto tri = [](uint32_t k) {
                        const uint32_t a = k % kVertices, b = (k + 1) % kVertices, c = (k + 3) % kVertices;
                        return a << 17 | b << 9 | c << 1;
                    };
                    put(0x06000000u | tri(t), tri(t + 1));
                }
                put(0xDF000000u, 0);
                return list;
            }};
}

// The camera: a perspective from above one side of the field, as one fixed-point matrix that
// the frame loads as its projection (the models load their world matrices as the modelview).
void put_camera(uint32_t at) {
    const float eye[3] = {16.0f, 28.0f, -14.0f}, target[3] = {16.0f, 0.0f, 16.0f};
    float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& c : f) c /= fl;
    float r[3] = {f[2], 0.0f, -f[0]};  // forward x up (0, 1, 0)
    const float rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    for (float& c : r) c /= rl;
    const float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const float view[4][4] = {{r[0], u[0], -f[0], 0}, {r[1], u[1], -f[1], 0}, {r[2], u[2], -f[2], 0},
                              {-dot(r, eye), -dot(u, eye), dot(f, eye), 1}};
    const float n = 1.0f, far = 200.0f, cot = 1.0f / std::tan(0.5f * 1.0471976f), aspect = 4.0f / 3.0f;
    const float proj[4][4] = {{cot / aspect, 0, 0, 0}, {0, cot, 0, 0}, {0, 0, (n + far) / (n - far), -1},
                              {0, 0, 2 * n * far / (n - far), 0}};
    float m[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) sum += view[i][k] * proj[k][j];
            m[4 * i + j] = sum / 32.0f;  // the projection's scale: coordinates of 1/32 unit
        }
    benchconsole::fixedMatrix(mem(), physical(at), m);
}

// Processor time of the calling thread.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The renderer's side: the interpreter on console memory and the end of a frame on the
// machine's Vulkan device, with the workload thread's two game frames played here.
class NullUploader : public Prism::BufferUploader {
public:
    NullUploader() : BufferUploader(nullptr) {}
    void submit(Prism::RenderWorker*, const std::vector<Prism::BufferUpload>&) override {}
};

struct Renderer {
    explicit Renderer(bench::PrismDevice& d) : drawData(d.device.get()), transforms(d.device.get()) {
        benchconsole::installCommandSet(interpreter, state, gbi, Prism::GBIKindF3DEX2);
        emulator.framebuffer.renderToRAM = false;
        Prism::RendererState::External services;
        services.device = d.device.get();
        services.framebufferGraphicsWorker = d.worker.get();
        services.shaderLibrary = d.library.get();
        services.drawDataUploader = &drawData;
        services.transformsUploader = &transforms;
        services.workloadQueue = &queue;
        services.emulatorConfig = &emulator;
        state.setup(services);
    }
    void walk() {
        Prism::taskStartWith<Prism::F3DEX2::reset>(&state);
        interpreter.processDisplayLists(physical(kList), reinterpret_cast<Prism::DisplayListCursor>(mem() + physical(kList)));
    }
    // The workload thread's part: this frame as the current game frame, matched with the last.
    void match() {
        current ^= 1u;
        const uint32_t index = state.lastWorkloadIndex;
        frames[current].build(queue.workloads, &index, 1);
        if (built > 0) frames[current].matchPrevious(nullptr, queue.workloads, frames[current ^ 1u], nullUploader);
        built++;
    }
    // One drawn frame halfway between the two game frames.
    void interpolate() {
        const Prism::InterpolationContext context{nullptr, queue.workloads, frames[current], &frames[current ^ 1u], 0.5f, 0.0f, 1.0f};
        Prism::interpolateProjections(context);
        Prism::interpolateWorldTransforms(context);
        Prism::interpolateTiles(context);
        Prism::interpolateLookAts(context);
    }
    // The workload thread is done with the oldest slot: the ring moves on.
    void release() {
        std::lock_guard lock(queue.cursorMutex);
        queue.freeCursor = (queue.freeCursor + 1) % int32_t(Prism::WorkloadQueue::slotCount);
    }

    uint32_t mi = 0;
    Prism::RendererState state{mem(), &mi, [](Prism::RendererState*) {}, kRendererMemory};
    Prism::Interpreter interpreter;
    Prism::GBI gbi;
    Prism::EmulatorConfiguration emulator;
    Prism::WorkloadQueue queue;  // no thread: its consumer's steps are played above
    Prism::BufferUploader drawData, transforms;
    NullUploader nullUploader;
    Prism::GameFrame frames[2];
    uint32_t current = 0, built = 0;
};

struct World {
    std::vector<uint32_t> instances;
    uint32_t lights = 0, camera = 0, viewport = 0;
    recomp_context ctx{};
    uint32_t frame = 1;
    uint32_t triangles = 0;  // what the last walk drew
    Renderer* renderer = nullptr;

    uint32_t point(int m) const { return instances[static_cast<std::size_t>(m)] + game::mem::model_instance::matrix + 48; }
};

World& world() {
    static World* w = [] {
        auto* wd = new World;
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        uint8_t* rdram = mem();
        wd->ctx = bench::console_context();

        benchmodels::plant_constants();
        benchemitter::plant_constants();
        benchlights::plant_constants();
        // The emitter's shared state list ends at once; one light of each count in use.
        recomp::mem_u32(rdram, game::mem::model_setup_list) = 0xE7000000u;
        recomp::mem_u32(rdram, game::mem::model_setup_list + 8) = 0xDF000000u;
        for (uint32_t i = 0; i < 7; i++) recomp::mem_u32(rdram, game::mem::light_count_table + 4 * i) = i + 1;

        // One heap, where the particle benchmark has its own; the texture builders give pipe syncs.
        game::call_game(rdram, &wd->ctx, game::HeapInit, {benchparticles::kHeap, benchparticles::kHeapSize});
        benchparticles::game_scene({false, 0xE7000000u, 0xE7000000u});
        benchactors::set_up({false, kit::alloc(benchactors::kModelSize * kWalkers, 8)});
        benchactors::reset_actors();
        kit::call(game::UpdateActors, game::mem::world_actor_table, 1);  // a first frame settles the bodies

        std::mt19937 rng(2024);
        wd->instances = benchmodels::make_instances(kModels, rng, visible_alloc, nullptr);
        const std::vector<uint16_t> program = benchemitter::program(benchmodels::kNodes, kMeshes, 1, false);
        const uint32_t commands = benchemitter::commands(visible_alloc, program);
        // Ten kinds of model, each with its own parts in its own colour.
        uint32_t meshes[kKinds];
        for (int k = 0; k < kKinds; k++) {
            meshes[k] = benchemitter::make_meshes(kMeshes, 1, visible_alloc, part_meshes(k));
            for (uint32_t p = 0; p < kMeshes; p++) {
                const uint32_t data = recomp::mem_u32(rdram, recomp::mem_u32(rdram, meshes[k] + 4 * p) + 0x58);
                const uint32_t material = recomp::mem_u32(rdram, data + 0x40);
                for (uint32_t c = 0; c < 3; c++)
                    recomp::store_f32(rdram, material + 4 + 4 * c, 0.2f + 0.08f * static_cast<float>((k + 3 * static_cast<int>(c)) % kKinds));
            }
        }
        std::uniform_real_distribution<float> field(2.0f, 30.0f);
        for (int m = 0; m < kModels; m++) {
            const uint32_t inst = wd->instances[static_cast<std::size_t>(m)];
            benchemitter::set_program(recomp::mem_u32(rdram, inst), commands, program.size(), meshes[m % kKinds]);
            for (uint32_t c = 0; c < 4; c++) recomp::store_f32(rdram, inst + game::mem::model_instance::colour + 4 * c, 1.0f);
            // The standing models over the field; the walkers' follow their actors.
            recomp::store_f32(rdram, wd->point(m), field(rng));
            recomp::store_f32(rdram, wd->point(m) + 4, 1.0f);
            recomp::store_f32(rdram, wd->point(m) + 8, field(rng));
        }
        wd->lights = benchlights::make_field(rng, kLightRadius).table;

        // The frame's fixed part: the camera and the viewport.
        wd->camera = visible_alloc(64, 8);
        wd->viewport = visible_alloc(16, 8);
        put_camera(wd->camera);
        const int16_t vp[8] = {640, 480, 511, 0, 640, 480, 511, 0};
        for (uint32_t i = 0; i < 8; i++) benchconsole::half(rdram, physical(wd->viewport) + 2 * i, vp[i]);

        bench::PrismDevice& d = bench::PrismDevice::get();
        if (d.device) wd->renderer = new Renderer(d);
        return wd;
    }();
    return *w;
}

struct Stages {
    double logic = 0, lights = 0, drawing = 0, walk = 0, submission = 0, matching = 0, interpolation = 0;
};

// The game's frame: logic, lights, drawing. Gives the end of the display list.
uint32_t game_frame(World& w, Stages& t) {
    uint8_t* rdram = mem();
    recomp_context* ctx = &w.ctx;
    recomp::mem_u32(rdram, game::mem::frame_counter) = ++w.frame;
    if (w.frame % 500 == 0) {
        benchactors::reset_actors();
        benchparticles::refresh_game_lives(rdram);
    }

    double t0 = thread_seconds();
    game::abi::call(game::UpdateActors, rdram, ctx, game::mem::world_actor_table, 1);
    for (int m = 0; m < kWalkers; m++) {
        const uint32_t actor = recomp::mem_u32(rdram, game::mem::world_actor_table + game::mem::actor_table::array) +
                               game::mem::actor::size * static_cast<uint32_t>(m);
        for (uint32_t c = 0; c < 12; c += 4)
            recomp::mem_u32(rdram, w.point(m) + c) = recomp::mem_u32(rdram, actor + game::mem::actor::position + c);
    }
    for (uint32_t inst : w.instances) {
        game::abi::call(game::PrepareModelInstance, rdram, ctx, inst);
        game::abi::call(game::ConvertNodeMatrices, rdram, ctx, inst);
    }
    double t1 = thread_seconds();
    t.logic += t1 - t0;

    for (int m = 0; m < kModels; m++) {
        const uint32_t inst = w.instances[static_cast<std::size_t>(m)];
        game::abi::call(game::ModelResetLights, rdram, ctx, inst);
        game::abi::call(game::ApplyWorldLights, rdram, ctx, w.lights, inst, w.point(m), 1);
    }
    double t2 = thread_seconds();
    t.lights += t2 - t1;

    uint32_t gfx = kList;
    auto put = [&](uint32_t w0, uint32_t w1) {
        recomp::mem_u32(rdram, gfx) = w0;
        recomp::mem_u32(rdram, gfx + 4) = w1;
        gfx += 8;
    };
    put(0xFF10013Fu, physical(kColour));  // colour image, 320 wide, 16-bit
    put(0xFE000000u, physical(kDepth));
    put(0xED000000u, 0x005003C0u);  // scissor 320 x 240
    put(0xDA380007u, physical(w.camera));  // projection
    put(0xDC080008u, physical(w.viewport));
    for (uint32_t inst : w.instances) gfx = game::abi::call(game::DrawModelInstance, rdram, ctx, gfx, inst);
    const uint32_t dlp = benchparticles::kDlp;
    recomp::mem_u32(rdram, dlp) = gfx;
    for (uint32_t zpass : {1u, 0u})
        game::call_game(rdram, ctx, game::ParticlesUpdateDraw,
                        {dlp, benchparticles::kSystem, benchparticles::kView, 1, w.frame & 1, zpass});
    gfx = recomp::mem_u32(rdram, dlp);
    put(0xDF000000u, 0);  // no full sync: the submission is timed on its own
    t.drawing += thread_seconds() - t2;
    return gfx;
}

void renderer_frame(World& w, Stages& t, bool interpolated) {
    Renderer& r = *w.renderer;
    double t0 = thread_seconds();
    r.walk();
    w.triangles = static_cast<uint32_t>(r.state.currentWorkload()->faceIndices.size() / 3);
    double t1 = thread_seconds();
    r.state.submitWorkload();
    double t2 = thread_seconds();
    t.walk += t1 - t0;
    t.submission += t2 - t1;
    if (interpolated) {
        r.match();
        double t3 = thread_seconds();
        r.interpolate();
        t.matching += t3 - t2;
        t.interpolation += thread_seconds() - t3;
    }
    r.release();
}

void report(benchmark::State& state, const Stages& t, double wall) {
    const double n = static_cast<double>(state.iterations());
    const double total = t.logic + t.lights + t.drawing + t.walk + t.submission + t.matching + t.interpolation;
    auto ms = [n](double seconds) { return seconds / n * 1e3; };
    state.counters["frame_ms"] = ms(total);
    state.counters["share_of_16.7ms_pct"] = ms(total) / kConsoleFrameMs * 100.0;
    state.counters["logic_ms"] = ms(t.logic);
    state.counters["lights_ms"] = ms(t.lights);
    state.counters["drawing_ms"] = ms(t.drawing);
    state.counters["walk_ms"] = ms(t.walk);
    state.counters["submission_ms"] = ms(t.submission);
    if (t.matching > 0) {
        state.counters["matching_ms"] = ms(t.matching);
        state.counters["interpolation_ms"] = ms(t.interpolation);
    }
    state.counters["wall_ms"] = ms(wall);
}

void run(benchmark::State& state, bool interpolated) {
    World& w = world();
    if (w.renderer == nullptr) return state.SkipWithError("no Vulkan device");
    // The first frames give the ring's slots and the renderer's arrays their sizes, and the
    // light pass its remembered answers: the steady state is measured.
    for (int i = 0; i < 8; i++) {
        Stages warm;
        game_frame(w, warm);
        renderer_frame(w, warm, interpolated);
    }
    Stages t;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        game_frame(w, t);
        renderer_frame(w, t, interpolated);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (w.triangles < kModels * kMeshes * kTriangles) return state.SkipWithError("the frame did not draw its models");
    state.counters["triangles"] = w.triangles;
    report(state, t, wall);
}

void BM_WorldFrame(benchmark::State& state) { run(state, false); }
void BM_WorldFrameInterpolated(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_WorldFrame)->Unit(benchmark::kMillisecond)->MinTime(bench::minTime(2.0));
BENCHMARK(BM_WorldFrameInterpolated)->Unit(benchmark::kMillisecond)->MinTime(bench::minTime(2.0));

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_figures(
        argc, argv, {},
        {{"one world frame (logic, lights, drawing, walk, submission)", "BM_WorldFrame", 1.0, "frame_ms"},
         {"its F3DEX2 walk of 20k triangles", "BM_WorldFrame", 0.5, "walk_ms"},
         {"one world frame with interpolation", "BM_WorldFrameInterpolated", 1.5, "frame_ms"},
         {"its frame matching", "BM_WorldFrameInterpolated", 0.4, "matching_ms"}});
}
