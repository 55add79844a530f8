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

#include "abi.h"
#include "events/events.h"
#include "heap/heap.h"
#include "kit.h"
#include "models/models.h"
#include "objects/objects.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "world/world.h"

namespace {

namespace ac = game::world::actor;
namespace o = game::objects;
constexpr int kActors = 40;
constexpr float kSection = 16.0f, kRadius = 0.4f, kStep = 0.05f;
constexpr uint32_t kHeap = 0x80400000, kHeapSize = 0x200000;
constexpr uint32_t kModels = 0x80700000, kModelSize = 0x400;

uint8_t* mem() { return kit::rdram(); }
void w32(uint32_t a, uint32_t v) { recomp::mem_u32(mem(), a) = v; }
void wf(uint32_t a, float v) { recomp::store_f32(mem(), a, v); }
void wd(uint32_t a, double v) { recomp::store_f64(mem(), a, v); }

void nothing(uint8_t*, recomp_context*) {}
void stop_motion(uint8_t*, recomp_context*) {}
void key_fraction(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, 0.5f); }
// The animator's part of a walk: the next frame of a 30-frame loop and a fixed step forward.
void animate(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t model = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    uint16_t& frame = recomp::mem_u16(rdram, recomp::mem_u32(rdram, model + 8) + 0x1F8);
    frame = static_cast<uint16_t>(frame >= 30 ? 1 : frame + 1);
    recomp::store_f32(rdram, model + 0x34, -kStep);
    recomp::set_gpr32(ctx, reg::v0, frame == 1 ? 1 : 0);
}

struct Start {
    float x, z, fx, fz;
};
std::vector<Start> starts() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> place(1.0f, kSection - 1.0f), turn(0.0f, 6.2831855f);
    std::vector<Start> s;
    for (int i = 0; i < kActors; i++) {
        const float a = turn(rng);
        s.push_back({place(rng), place(rng), std::sin(a), std::cos(a)});
    }
    return s;
}

// A floor of two triangles over the section, in one cell, as the centre section's record.
void plant_floor() {
    const uint32_t grid = kit::alloc(0x50), tris = kit::alloc(64), cells = kit::alloc(20), list = kit::alloc(8);
    wf(grid + o::grid_origin_x, 0);
    wf(grid + o::grid_origin_z, 0);
    wf(grid + o::grid_cell_x, kSection);
    wf(grid + o::grid_cell_z, kSection);
    recomp::mem_u16(mem(), grid + o::grid_columns) = 1;
    recomp::mem_u16(mem(), grid + o::grid_rows) = 1;
    const float corners[4][3] = {{0, 0, 0}, {kSection, 0, 0}, {kSection, 0, kSection}, {0, 0, kSection}};
    uint32_t v[4];
    for (int i = 0; i < 4; i++) {
        v[i] = kit::alloc(12);
        for (int k = 0; k < 3; k++) wf(v[i] + 4 * k, corners[i][k]);
    }
    // The floor's surface: no motion of its own, a material that does not bounce.
    const uint32_t material = kit::alloc(0x28), surface = kit::alloc(8);
    wf(material + o::material_retention, 1.0f);
    w32(surface + o::profile_material, material);
    const uint32_t order[2][3] = {{v[0], v[1], v[2]}, {v[0], v[2], v[3]}};
    for (uint32_t t = 0; t < 2; t++) {
        for (uint32_t k = 0; k < 3; k++) w32(tris + 32 * t + 4 * k, order[t][k]);
        wf(tris + 32 * t + o::tri_normal + 4, 1.0f);
        w32(tris + 32 * t + o::tri_profile, surface);
        recomp::mem_u16(mem(), list + 2 * t) = static_cast<uint16_t>(t);
    }
    w32(cells + o::cell_list, list);
    recomp::mem_u16(mem(), cells + o::cell_count) = 2;
    w32(grid + o::grid_triangles, tris);
    w32(grid + o::grid_cells, cells);
    w32(game::world::grid::centre_slot + game::world::grid::sl_item, grid - 8);
}

void plant_constants() {
    wf(o::cell_range_margin, 0.5f);
    wf(o::body_range_margin, 0.5f);
    wf(o::edge_det_negative, 1e-6f);
    wf(o::edge_det_positive, 1e-6f);
    wf(o::edge_param_limit, 1.0f);
    wf(o::material_default, 0.75f);
    wf(o::damping_default, 0.9f);
    wf(o::move_to_threshold, 0.01f);
    wf(o::world_high, 1000.0f);
    wf(o::world_low, -1000.0f);
    wd(o::rest_threshold, 0.05);
    wd(o::surface_turn_threshold, 0.9);
    for (uint32_t a : {o::damping_base_x, o::damping_base_y, o::damping_base_z}) wf(a, 1.0f);
    wd(o::near_contact, 0.01);
    wf(o::vec2_min_divisor, 0.001f);
    wf(o::vec3_min_divisor, 0.001f);
    wf(ac::unit, 1.0f);
    wf(ac::motion_value, -0.25f);
    wf(ac::distance_default, 100.0f);
    wf(ac::c255, 255.0f);
    wd(ac::colour_factor, 1.0);
    wf(ac::tint_most, 1.0f);
    wf(ac::trail_spacing, 1.0f);
    wf(ac::anim_distance, 100.0f);
    wd(ac::fall_threshold, -1.0);
    wd(ac::fall_reset, -4.0);
    wd(ac::section_margin, 0.5);
    wf(ac::low_x, 0.5f);
    wf(ac::low_z, 0.5f);
    wf(ac::nearest_start, 1000.0f);
    wf(ac::push_height, 2.0f);
    wf(game::world::grid::extent_x, kSection);
    wf(game::world::grid::extent_z, kSection);
    kit::write_string(game::heap::failure_format, "%d");
}

kit::Doubles* g_doubles = nullptr;

// The world set up once: 40 walking actors with their stand-in models.
void set_up() {
    static bool done = false;
    if (done) return;
    done = true;
    kit::reset();
    kit::install_throwing_crash_check();
    kit::load_game_functions();
    plant_constants();
    kit::call(game::HeapInit, kHeap, kHeapSize);
    plant_floor();
    g_doubles = new kit::Doubles();
    for (uint32_t a : {ac::clear_move_record, ac::control_actor, ac::rig_add_point, ac::choice_after_idle,
                       ac::drop_screen_refs, ac::fight_camera, 0x800530B4u})
        g_doubles->at(a, nothing);
    g_doubles->at(ac::stop_motion, stop_motion);
    g_doubles->at(ac::key_fraction, key_fraction);
    g_doubles->at(ac::late_key_fraction, key_fraction);
    g_doubles->at(0x80053000u, nothing);
    g_doubles->replace(game::PlayAnimationSoundKeys, nothing);
    g_doubles->replace(game::SelectAnimation, nothing);
    g_doubles->replace(game::AnimateModelWithMotion, animate);
    const uint32_t rig = kit::alloc(0x100);
    kit::call(game::InitActorTable, rig, kActors, 0);
    const auto s = starts();
    for (int i = 0; i < kActors; i++) {
        const uint32_t a = kit::call(game::SpawnActor, kRadius, s[i].x, kRadius, s[i].z, 1).u32();
        // A stand-in model record: its instance, and the animation header through its slot.
        const uint32_t m = kModels + kModelSize * static_cast<uint32_t>(i);
        w32(m + 0x08, m + 0x100);
        w32(m + 0x1C, m + 0x40);
        w32(m + 0x44, m + 0x50);
        w32(m + 0x70, m + 0x80);
        w32(m + 0x8C, 30);
        recomp::mem_u16(mem(), m + 0x100 + 0x1F8) = 1;
        w32(a + ac::model, m);
        recomp::mem_u16(mem(), a + ac::anim) = 1;  // walking
        wf(a + ac::facing, s[i].fx);
        wf(a + ac::facing + 4, s[i].fz);
    }
}

void reset_actors() {
    const auto s = starts();
    for (int i = 0; i < kActors; i++) {
        const uint32_t a = recomp::mem_u32(mem(), ac::table + ac::t_array) + ac::size * static_cast<uint32_t>(i);
        wf(a + ac::position, s[i].x);
        wf(a + ac::position + 4, kRadius);
        wf(a + ac::position + 8, s[i].z);
        for (uint32_t k = 0; k < 12; k += 4) wf(a + ac::velocity + k, 0.0f);
    }
}

void BM_UpdateActors40(benchmark::State& state) {
    set_up();
    reset_actors();
    recomp_context ctx{};
    kit::call(game::UpdateActors, ac::table, 1);  // a first frame settles the bodies
    recomp::set_gpr32(&ctx, reg::sp, kit::stack_top - 0x400);
    int frames = 0;
    for (auto _ : state) {
        if (++frames == 600) {
            state.PauseTiming();
            reset_actors();
            frames = 0;
            state.ResumeTiming();
        }
        recomp::set_gpr32(&ctx, reg::a0, ac::table);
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
