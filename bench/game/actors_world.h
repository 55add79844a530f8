#pragma once
// The walking actors the benchmarks share: 40 actors in one 16 x 16 section on a floor of two
// triangles, their bodies stepping against it, root motion along their facing, the section
// clamp and the actor-against-actor pass. The neighbours the update calls (the control step,
// the camera's points, sounds, the animator) are small natives that do what the walk needs: a
// frame counter and a fixed step of root motion.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "memory/prelude.h"
#include "events/events.h"
#include "heap/heap.h"
#include "kit.h"
#include "models/models.h"
#include "objects/objects.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "world/world.h"
#include "memory/memory.h"

namespace benchactors {

namespace ac = game::world::actor;
namespace o = game::objects;
constexpr int kActors = 40;
constexpr float kSection = 16.0f, kRadius = 0.4f, kStep = 0.05f;
constexpr uint32_t kHeap = 0x80400000, kHeapSize = 0x200000;
constexpr uint32_t kModels = 0x80700000, kModelSize = 0x400;

inline uint8_t* mem() { return kit::rdram(); }
inline void w32(uint32_t a, uint32_t v) { recomp::mem_u32(mem(), a) = v; }
inline void wf(uint32_t a, float v) { recomp::store_f32(mem(), a, v); }
inline void wd(uint32_t a, double v) { recomp::store_f64(mem(), a, v); }

inline void nothing(uint8_t*, recomp_context*) {}
inline void stop_motion(uint8_t*, recomp_context*) {}
inline void key_fraction(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, 0.5f); }
// The animator's part of a walk: the next frame of a 30-frame loop and a fixed step forward.
inline void animate(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t model = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    uint16_t& frame = recomp::mem_u16(rdram, recomp::mem_u32(rdram, model + 8) + 0x1F8);
    frame = static_cast<uint16_t>(frame >= 30 ? 1 : frame + 1);
    recomp::store_f32(rdram, model + 0x34, -kStep);
    recomp::set_gpr32(ctx, reg::v0, frame == 1 ? 1 : 0);
}

struct Start {
    float x, z, fx, fz;
};
inline std::vector<Start> starts() {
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
inline void plant_floor() {
    const uint32_t grid = kit::alloc(0x50), tris = kit::alloc(64), cells = kit::alloc(20), list = kit::alloc(8);
    wf(grid + game::mem::collision_grid::origin_x, 0);
    wf(grid + game::mem::collision_grid::origin_z, 0);
    wf(grid + game::mem::collision_grid::cell_x, kSection);
    wf(grid + game::mem::collision_grid::cell_z, kSection);
    recomp::mem_u16(mem(), grid + game::mem::collision_grid::columns) = 1;
    recomp::mem_u16(mem(), grid + game::mem::collision_grid::rows) = 1;
    const float corners[4][3] = {{0, 0, 0}, {kSection, 0, 0}, {kSection, 0, kSection}, {0, 0, kSection}};
    uint32_t v[4];
    for (int i = 0; i < 4; i++) {
        v[i] = kit::alloc(12);
        for (int k = 0; k < 3; k++) wf(v[i] + 4 * k, corners[i][k]);
    }
    // The floor's surface: no motion of its own, a material that does not bounce.
    const uint32_t material = kit::alloc(0x28), surface = kit::alloc(8);
    wf(material + game::mem::collision_material::retention, 1.0f);
    w32(surface + game::mem::physics_profile::material, material);
    const uint32_t order[2][3] = {{v[0], v[1], v[2]}, {v[0], v[2], v[3]}};
    for (uint32_t t = 0; t < 2; t++) {
        for (uint32_t k = 0; k < 3; k++) w32(tris + 32 * t + 4 * k, order[t][k]);
        wf(tris + 32 * t + game::mem::collision_triangle::normal + 4, 1.0f);
        w32(tris + 32 * t + game::mem::collision_triangle::profile, surface);
        recomp::mem_u16(mem(), list + 2 * t) = static_cast<uint16_t>(t);
    }
    w32(cells + game::mem::collision_cell::triangles, list);
    recomp::mem_u16(mem(), cells + game::mem::collision_cell::triangle_count) = 2;
    w32(grid + game::mem::collision_grid::triangles, tris);
    w32(grid + game::mem::collision_grid::cells, cells);
    w32(game::mem::section_grid_centre_slot + game::mem::map_section_slot::item, grid - 8);
}

inline void plant_constants() {
    wf(game::mem::cell_range_margin, 0.5f);
    wf(game::mem::body_range_margin, 0.5f);
    wf(game::mem::edge_det_negative, 1e-6f);
    wf(game::mem::edge_det_positive, 1e-6f);
    wf(game::mem::edge_param_limit, 1.0f);
    wf(game::mem::material_default, 0.75f);
    wf(game::mem::damping_default, 0.9f);
    wf(game::mem::move_to_threshold, 0.01f);
    wf(game::mem::world_high, 1000.0f);
    wf(game::mem::world_low, -1000.0f);
    wd(game::mem::rest_threshold, 0.05);
    wd(game::mem::surface_turn_threshold, 0.9);
    for (uint32_t a : {game::mem::damping_base_x, game::mem::damping_base_y, game::mem::damping_base_z}) wf(a, 1.0f);
    wd(game::mem::near_contact, 0.01);
    wf(game::mem::vec2_min_divisor, 0.001f);
    wf(game::mem::vec3_min_divisor, 0.001f);
    wf(game::mem::actor_unit, 1.0f);
    wf(game::mem::actor_motion_value, -0.25f);
    wf(game::mem::actor_distance_default, 100.0f);
    wf(game::mem::actor_c255, 255.0f);
    wd(game::mem::actor_colour_factor, 1.0);
    wf(game::mem::actor_tint_most, 1.0f);
    wf(game::mem::actor_trail_spacing, 1.0f);
    wf(game::mem::actor_anim_distance, 100.0f);
    wd(game::mem::actor_fall_threshold, -1.0);
    wd(game::mem::actor_fall_reset, -4.0);
    wd(game::mem::actor_section_margin, 0.5);
    wf(game::mem::actor_low_x, 0.5f);
    wf(game::mem::actor_low_z, 0.5f);
    wf(game::mem::actor_nearest_start, 1000.0f);
    wf(game::mem::actor_push_height, 2.0f);
    wf(game::mem::section_grid_extent_x, kSection);
    wf(game::mem::section_grid_extent_z, kSection);
    kit::write_string(game::mem::failure_format, "%d");
}

inline kit::Doubles* g_doubles = nullptr;

// How the actors join a benchmark's world: on fresh console memory with a heap of their own (the
// actors benchmark), or into a world that has its memory, functions and heap already.
struct Options {
    bool fresh_memory = true;
    uint32_t models = kModels;  // where the 40 stand-in models go
};

// The world set up once: 40 walking actors with their stand-in models.
inline void set_up(const Options& options = {}) {
    static bool done = false;
    if (done) return;
    done = true;
    if (options.fresh_memory) {
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
    }
    plant_constants();
    if (options.fresh_memory) kit::call(game::HeapInit, kHeap, kHeapSize);
    plant_floor();
    g_doubles = new kit::Doubles();
    for (uint32_t a : {game::fn::ClearMoveRecord, game::fn::ControlActor, game::fn::CameraRigAddPoint, game::fn::ShowChoiceWhenReady,
                       game::fn::DetachActorEffects, game::fn::CombatCameraUpdate, 0x800530B4u})
        g_doubles->at(a, nothing);
    g_doubles->at(game::fn::ActorStopMotion, stop_motion);
    g_doubles->at(game::fn::GetIdVisualField0C, key_fraction);
    g_doubles->at(game::fn::GetIdDefaultFloat, key_fraction);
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
        const uint32_t m = options.models + kModelSize * static_cast<uint32_t>(i);
        w32(m + 0x08, m + 0x100);
        w32(m + 0x1C, m + 0x40);
        w32(m + 0x44, m + 0x50);
        w32(m + 0x70, m + 0x80);
        w32(m + 0x8C, 30);
        recomp::mem_u16(mem(), m + 0x100 + 0x1F8) = 1;
        w32(a + game::mem::actor::model, m);
        recomp::mem_u16(mem(), a + game::mem::actor::anim) = 1;  // walking
        wf(a + game::mem::actor::facing, s[i].fx);
        wf(a + game::mem::actor::facing + 4, s[i].fz);
    }
}

inline void reset_actors() {
    const auto s = starts();
    for (int i = 0; i < kActors; i++) {
        const uint32_t a = recomp::mem_u32(mem(), game::mem::world_actor_table + game::mem::actor_table::array) + game::mem::actor::size * static_cast<uint32_t>(i);
        wf(a + game::mem::actor::position, s[i].x);
        wf(a + game::mem::actor::position + 4, kRadius);
        wf(a + game::mem::actor::position + 8, s[i].z);
        for (uint32_t k = 0; k < 12; k += 4) wf(a + game::mem::actor::velocity + k, 0.0f);
    }
}

}  // namespace benchactors
