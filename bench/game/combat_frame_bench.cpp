// A whole combat frame of a 4 + 12 fight: the field input with six stick events (the
// movement ring placed again for each), the ring drawn, the target highlights, 16 floating
// numbers and 8 actor effects; EffectsFrame over 64 potion effects (128 model records: 64
// played models and 64 markers taking turns); the HUD (frames, portraits, radar of 64 actors,
// hit-point bars); CombatCameraUpdate over the 16 actors. The drawing, model, ray and
// follow-camera callees are counting doubles. Against a plain C++ reference of the same
// per-frame arithmetic on host arrays; the frame time is printed beside the 16.67 ms retrace.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "combat_field_world.h"
#include "combat_hud_world.h"
#include "combat_screens/combat_screens.h"
#include "console_context.h"
#include "effects_fixture.h"
#include "heap/heap.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace cs = game::combat_screens;

constexpr int kActors = 16, kEffects = 64;
constexpr uint32_t kGfx = 0x80700000u;

uint64_t g_callee_calls = 0;

uint32_t a1_of(recomp_context* ctx) { return static_cast<uint32_t>(ctx->gpr[reg::a1]); }
void give(recomp_context* ctx, uint32_t v) { recomp::set_gpr32(ctx, reg::v0, v); }

// A played model whose animation never ends (so every frame animates it).
uint32_t new_animated() { return fxtest::planted_animated(0x7FFFFFFF); }
std::array<uint32_t, 8> g_marker_instances{};
uint32_t g_next_marker = 0;

void counted(uint8_t*, recomp_context* ctx) {
    g_callee_calls++;
    give(ctx, 0);
}
void create_model(uint8_t*, recomp_context* ctx) {
    g_callee_calls++;
    give(ctx, g_marker_instances[g_next_marker++ % g_marker_instances.size()]);
}
void slot_position(uint8_t* rdram, recomp_context* ctx) {
    g_callee_calls++;
    const uint32_t out = a1_of(ctx);
    recomp::store_f32(rdram, out, 1.0f);
    recomp::store_f32(rdram, out + 4, 2.0f);
    recomp::store_f32(rdram, out + 8, 3.0f);
    give(ctx, 1);
}
void height(uint8_t*, recomp_context* ctx) {
    g_callee_calls++;
    recomp::set_fpr_float(ctx, 0, 2.5f);
}

float actor_x(int i) { return static_cast<float>(i % 4) * 9.0f - 12.0f; }
float actor_z(int i) { return static_cast<float>(i / 4) * 7.0f - 10.0f; }

// The fight in console memory: the field's, the HUD's and the effects' and camera's parts of
// one combat record and one set of 16 actors.
struct Fight {
    kit::Doubles doubles;
    recomp_context ctx;
    fieldbench::Field field;
    hudbench::Hud hud;
    uint32_t table = 0, camera = 0, actors = 0;
    Fight() {
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        ctx = bench::console_context();
        kit::write_string(game::mem::failure_format, "%d");
        kit::call(game::HeapInit, 0x80200000u, 0x200000u);
        fieldbench::install_field_doubles(doubles);
        hudbench::install_hud_doubles(doubles);
        // The effects' and camera's own callees (the rest are the field's).
        const std::pair<uint32_t, GameFunction> fakes[] = {
            {0x80095EA0, create_model}, {0x8009ECD0, slot_position}, {0x800AA17C, counted},
            {0x8006C748, height},       {0x8001DE88, counted},       {0x800A69D8, counted},
        };
        for (const auto& [address, f] : fakes) doubles.at(address, f);

        actors = kit::alloc(kActors * game::mem::actor::size);
        const uint32_t record = kit::alloc(0x5450);
        field.ctx = &ctx;
        fieldbench::build_field(field, record, kActors, actors);
        hud.ctx = &ctx;
        hudbench::build_hud(hud, record);

        const std::pair<uint32_t, float> data[] = {
            {game::mem::flash_sky_target, 0.75f}, {game::mem::flash_sky_steps, 20.0f}, {game::mem::restore_sky_target, 0.0f},
            {game::mem::restore_sky_steps, 40.0f}, {game::mem::flash_k1, 60.0f},      {game::mem::flash_k2, 3.0f},
            {game::mem::tint_grey, 0.5f},          {game::mem::combat_screens_colour_scale, 255.0f}, {game::mem::marker_phase, 3.14159f},
            {game::mem::fade_level, 0.75f},       {0x800D5710, 0.001f},       {0x800D5714, 0.001f},
            {game::mem::cam_ray_half, 10.0f},      {game::mem::cam_clearance, 2.0f},  {game::mem::cam_nearest_radius, 20.0f},
            {game::mem::cam_behind, 5.0f},         {game::mem::cam_hold_distance, 4.0f}, {game::mem::ticks, 1.0f},
        };
        for (const auto& [a, v] : data) kit::wf32(a, v);
        for (uint32_t& m : g_marker_instances) m = kit::alloc(0x2B8);

        camera = kit::alloc(0x60);
        table = kit::alloc(16);
        kit::w16(table + game::mem::actor_table::capacity, kActors);
        kit::w32(table + game::mem::actor_table::rig, camera);
        kit::w16(table + game::mem::actor_table::current, 0);
        kit::w32(table + game::mem::actor_table::array, actors);
        for (int i = 0; i < kActors; i++) {
            const uint32_t a = actors + game::mem::actor::size * static_cast<uint32_t>(i);
            kit::w16(a + game::mem::actor::index, static_cast<uint16_t>(i));
            kit::w16(a + game::mem::actor::in_use, 1);
            kit::w8(a + game::mem::actor::keep_code, i < 4 ? 1 : 0);
            kit::wf32(a + game::mem::actor::position, actor_x(i));
            kit::wf32(a + game::mem::actor::position + 8, actor_z(i));
            kit::w32(a + game::mem::actor::model, new_animated());
        }
        kit::call(game::EffectSystemInit);
        for (int e = 0; e < kEffects; e++)
            kit::call(game::StartPotionEffect, actors + game::mem::actor::size * static_cast<uint32_t>(e % kActors), 3);
    }
};
Fight& fight() {
    static Fight f;
    return f;
}

void game_frame(Fight& f) {
    benchmark::DoNotOptimize(fieldbench::field_frame(f.field));
    kit::call(game::EffectsFrame, kGfx, 1);
    benchmark::DoNotOptimize(hudbench::hud_frame(f.hud));
    kit::call(game::CombatCameraUpdate, f.table);
    kit::w16(game::mem::far_cells_free_queue + 0x800, 0);  // the frame loop's drain of the free queue
}

void BM_GameCombatFrame(benchmark::State& state) {
    Fight& f = fight();
    for (auto _ : state) game_frame(f);
    benchmark::DoNotOptimize(g_callee_calls);
}
BENCHMARK(BM_GameCombatFrame);

// The same per-frame arithmetic on host arrays: each model follows its actor (position less
// the sink plus the raise, the attach point), a played model steps its frame and is placed
// and coloured (four divisions), the shown marker's alpha follows a sine, tint timers, the
// three part checks of each record, the flash factor, the draws; the camera's ground ray end
// points, its ground memory and the two eases.
struct HostModel {
    float base[3], attach[3], raise, matrix[3], colour[4];
    uint32_t flags;
    int16_t ref;
    uint16_t frame;
    int32_t frames;
    bool marker;
};
struct HostFight {
    std::array<HostModel, 2 * kEffects> models{};
    std::array<float, 4 * kActors> actors{};  // x, y, z, sink
    std::array<int16_t, kActors> tint{};
    std::array<uint32_t, kActors> ref_flags{};
    std::array<int16_t, 3 * kEffects> parts{};
    int32_t elapsed = 0, level = 0, shown = 1, hold = 0;
    uint16_t ground_count = 0;
    float factor = 1, light = 0.75f, scale = 255.0f, ground = 0;
    float camera[6] = {0, 5, -20, 0, 0, 0}, goal[6] = {0, 5, -20, 0, 0, 0};
    HostFight() {
        for (int i = 0; i < kActors; i++) {
            actors[4 * i] = actor_x(i);
            actors[4 * i + 2] = actor_z(i);
            ref_flags[i] = 0x3;
            tint[i] = 150;
        }
        for (int b = 0; b < 2 * kEffects; b++) {
            models[b].marker = (b & 1) != 0;
            models[b].flags = 0x1;
            models[b].ref = static_cast<int16_t>((b / 2) % kActors);
            models[b].frames = 0x7FFFFFFF;
        }
        for (int e = 0; e < kEffects; e++) {
            parts[3 * e] = -1;
            parts[3 * e + 1] = static_cast<int16_t>(2 * e);
            parts[3 * e + 2] = static_cast<int16_t>(2 * e + 1);
        }
    }
};

uint8_t host_byte(float v) { return static_cast<uint8_t>(static_cast<uint32_t>(v)); }
void host_colour(HostModel& m, const HostFight& h, uint8_t grey, uint8_t alpha) {
    const uint8_t c[4] = {grey, grey, grey, alpha};
    for (int i = 0; i < 4; i++) m.colour[i] = static_cast<float>(c[i]) / h.scale;
}

__attribute__((noinline)) uint32_t host_frame(HostFight& h) {
    uint32_t gfx = kGfx;
    for (HostModel& m : h.models) {
        if ((m.flags & 1) == 0 || (h.ref_flags[m.ref] & 1) == 0) continue;
        const float* a = &h.actors[4 * m.ref];
        if ((h.ref_flags[m.ref] & 8) == 0) {
            m.base[0] = a[0];
            m.base[1] = a[1] - a[3];
            m.base[1] = m.base[1] + m.raise;
            m.base[2] = a[2];
            m.attach[0] = 1, m.attach[1] = 2, m.attach[2] = 3;
        }
        const uint8_t grey = host_byte(h.scale * h.light);
        if (!m.marker) {
            if (m.frame < m.frames) m.frame++;
            if (m.frame < m.frames) {
                for (int i = 0; i < 3; i++) m.matrix[i] = m.base[i];
                host_colour(m, h, grey, 255);
            }
        } else if (&m == &h.models[h.shown]) {
            if (h.hold == 0) h.elapsed++;
            if (h.elapsed < 125) {
                const float s = std::sin(3.14159f * static_cast<float>(h.elapsed) / 125.0f);
                for (int i = 0; i < 3; i++) m.matrix[i] = m.attach[i];
                host_colour(m, h, grey, host_byte(s * h.scale * h.factor));
            } else {
                h.elapsed = 0;
                h.shown = (h.shown + 2) % (2 * kEffects);
            }
        }
    }
    for (int c = 0; c < kActors; c++)
        if ((h.ref_flags[c] & 2) != 0 && h.tint[c] > 0) h.tint[c] = static_cast<int16_t>(h.tint[c] - 1);
    h.level = h.hold != 0 ? std::min(h.level + 1, 30) : std::max(h.level - 1, 0);
    h.factor = std::cos(3.0f * static_cast<float>(h.level) / 60.0f);
    uint32_t waiting = 0;
    for (int e = 0; e < kEffects; e++)
        for (int k = 0; k < 3; k++) {
            const int16_t b = h.parts[3 * e + k];
            if (b == -1) continue;
            if ((h.models[b].flags & 0x400) == 0) {
                waiting++;
                break;
            }
        }
    for (const HostModel& m : h.models)
        if (!m.marker || &m == &h.models[h.shown]) gfx += 8;
    // The camera: the ground ray's two ends, the ground memory, the two eases.
    const float upper = h.camera[1] + 10.0f, lower = h.camera[1] - 10.0f;
    if (h.ground_count != 0) h.ground_count--;
    if (upper > lower && h.ground_count != 0 && h.camera[1] - h.ground < 2.0f) h.camera[1] = h.ground + 2.0f;
    for (int i = 0; i < 6; i++) h.camera[i] -= (h.camera[i] - h.goal[i]) / (i < 3 ? 8.0f : 4.0f);
    return gfx + waiting + static_cast<uint32_t>(h.camera[1]);
}

void BM_HostCombatFrame(benchmark::State& state) {
    static HostFight h;
    static fieldbench::HostFieldWorld field;
    static hudbench::HostHud hud;
    const hudbench::Hud& radar = fight().hud;
    for (auto _ : state) {
        benchmark::DoNotOptimize(field.actors.data());
        benchmark::DoNotOptimize(fieldbench::host_field_frame(field.h, field.marked, field.actors, kActors));
        benchmark::DoNotOptimize(host_frame(h));
        benchmark::DoNotOptimize(hudbench::host_hud_frame(hud, radar));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostCombatFrame);

// The median of a few runs of many frames, in milliseconds per frame.
double frame_ms() {
    Fight& f = fight();
    std::vector<double> runs;
    for (int r = 0; r < 5; r++) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 2000; i++) game_frame(f);
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 2000);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int code = bench::run_with_ratios(
        argc, argv, {{"Combat frame of a 4 + 12 fight vs host:", "BM_GameCombatFrame", "BM_HostCombatFrame"}});
    const double ms = frame_ms();
    std::printf("%-44s %.4f ms of the 16.67 ms retrace (%.2f%%; budget 0.25 ms)\n", "Combat frame (field, effects, HUD, camera):", ms,
                100.0 * ms / 16.667);
    return code;
}
