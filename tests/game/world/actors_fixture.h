#pragma once
// Fixture for the actors: the actor table made by the game's own InitActorTable over a heap,
// a floor grid (built from host values) as the collision record of the centre section and of
// its west neighbour, an animated model in a generated cartridge as the actors' asset, the
// game constants the actor code reads planted, and recording doubles for what the actors call
// of areas not built here (the control step and the camera rig's points, the combat screens,
// combat timing, dialogue, sounds).
#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "game/models/models_fixture.h"
#include "game/objects/collision_fixture.h"
#include "assets/assets.h"
#include "audio/audio.h"
#include "events/events.h"
#include "hooks/hooks.h"
#include "queues/queues.h"
#include "random/random.h"
#include "world/world.h"
#include "memory/memory.h"

namespace actortest {

namespace wd = game::world;
namespace ac = game::world::actor;
namespace gr = game::world::grid;
namespace q = game::queues;

// Section extents and the floor's height.
inline constexpr float kW = 16.0f, kD = 16.0f;
inline constexpr float kLift = 0.125f;  // the double put on a placed actor's height
inline constexpr uint32_t kSoundKeys = 0x80700100;  // what the sound-key table loader gives
inline constexpr int32_t kFrames = 4;               // frames of the actors' animation

// The planted game data, by role.
struct Constants {
    float unit = 1.0f, distance = 20.0f;
    float ray_top = 50.0f, ray_bottom = -50.0f, scatter_k = 2.0f, scatter_m = 0.5f;
    double hint_span = 1.0;
    float c255 = 255.0f, tint_most = 1.0f, fade_divisor = 60.0f, keep_factor = 2.0f, trail_spacing = 1.0f;
    double colour_factor = 1.0, probe_depth = 0.5, slow_down = 0.25;
    float anim_distance = 10.0f;
    double fall_threshold = -1.0, fall_reset = -4.0, section_margin = 0.5;
    float low_x = 0.75f, low_z = 0.75f, nearest_start = 1000.0f, push_height = 2.0f;
    float move_start = 1000.0f;
    double least_progress = 0.01, tint_rise = 0.5, tint_fall = 0.25;
};

// Exposes the collision fixture's constants to a fixture built on the model one.
struct CollisionConstants : objtest::CollisionTest {
    using objtest::CollisionTest::plant_collision_constants;
};

class ActorsTest : public modeltest::ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        game::hooks::reset();
        rec_ = std::make_unique<kit::Recorder>();
        CollisionConstants::plant_collision_constants();
        plant(Constants{});
        kit::wf32(game::mem::section_grid_extent_x, kW);
        kit::wf32(game::mem::section_grid_extent_z, kD);
        kit::w8(game::mem::first_character, 0x31);
        kit::call(game::InitFreeQueue, game::mem::far_cells_free_queue);
        // Room on the heap for every load kind.
        for (uint32_t k = 0; k < 5; k++) {
            kit::w32(game::mem::section_grid_free_minima + 4 * k, 0);
            kit::w32(game::mem::section_grid_block_minima + 4 * k, 0);
        }
        plant_doubles();
        plant_floor();
        build_assets();
    }
    void TearDown() override {
        game::hooks::reset();
        rec_.reset();
        ModelsTest::TearDown();
    }
    kit::Recorder& rec() { return *rec_; }

    static void plant(const Constants& c) {
        kit::wf32(game::mem::actor_unit, c.unit);
        kit::wf32(game::mem::actor_motion_value, 0.0f);  // no fall of their own: bodies stay where a test puts them
        kit::wf32(game::mem::actor_companion_value, 0.25f);
        kit::wf32(game::mem::actor_distance_default, c.distance);
        kit::wf32(game::mem::actor_ray_top, c.ray_top);
        kit::wf32(game::mem::actor_ray_bottom, c.ray_bottom);
        kit::wf64(game::mem::actor_hint_span, c.hint_span);
        kit::wf64(game::mem::actor_rest_lift, kLift);
        kit::wf32(game::mem::actor_scatter_k, c.scatter_k);
        kit::wf32(game::mem::actor_scatter_m, c.scatter_m);
        kit::wf32(game::mem::actor_frame_parameter, 1.0f);
        kit::wf32(game::mem::actor_frame_least, 4.0f);
        kit::wf32(game::mem::actor_c255, c.c255);
        kit::wf64(game::mem::actor_colour_factor, c.colour_factor);
        kit::wf32(game::mem::actor_tint_most, c.tint_most);
        kit::wf32(game::mem::actor_fade_divisor, c.fade_divisor);
        kit::wf32(game::mem::actor_keep_factor, c.keep_factor);
        kit::wf32(game::mem::actor_trail_spacing, c.trail_spacing);
        kit::wf64(game::mem::actor_probe_depth, c.probe_depth);
        kit::wf64(game::mem::actor_slow_down, c.slow_down);
        kit::wf32(game::mem::actor_anim_distance, c.anim_distance);
        kit::wf64(game::mem::actor_fall_threshold, c.fall_threshold);
        kit::wf64(game::mem::actor_fall_reset, c.fall_reset);
        kit::wf64(game::mem::actor_section_margin, c.section_margin);
        kit::wf32(game::mem::actor_low_x, c.low_x);
        kit::wf32(game::mem::actor_low_z, c.low_z);
        kit::wf32(game::mem::actor_nearest_start, c.nearest_start);
        kit::wf32(game::mem::actor_push_height, c.push_height);
        kit::wf32(game::mem::actor_move_start, c.move_start);
        kit::wf64(game::mem::actor_least_progress, c.least_progress);
        kit::wf64(game::mem::actor_tint_rise, c.tint_rise);
        kit::wf64(game::mem::actor_tint_fall, c.tint_fall);
    }

    // Recording doubles for what the actors call of other areas. The movement doubles do what
    // their routines do as far as the movement relies on it.
    void plant_doubles() {
        rec().at(game::fn::ClearMoveRecord, "ClearMoveRecord", 1, [](uint8_t*, recomp_context* ctx) {
            for (uint32_t i = 0; i < game::mem::actor::control_size; i += 4) kit::w32(kit::arg_u32(ctx, 0) + i, 0);
            return 0u;
        });
        rec().at(game::fn::ActorStopMotion, "ActorStopMotion", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t a = kit::arg_u32(ctx, 0);
            if ((kit::r16(a + game::mem::actor::flags) & game::mem::actor::flag_control) == 0) {
                for (uint32_t off : {game::mem::actor::stick_x, game::mem::actor::stick_y, game::mem::actor::pressed, game::mem::actor::held, game::mem::actor::held_before}) kit::w32(a + off, 0);
            }
            return 0u;
        });
        // The stick along the way: twice its length with the first speed, once with the second.
        for (auto [address, name, k] : {std::tuple{game::fn::CameraRelativeVelocityA, "VelocityA", 2.0f}, std::tuple{game::fn::CameraRelativeVelocityB, "VelocityB", 1.0f}})
            rec().at(address, name, 2, [k = k](uint8_t*, recomp_context* ctx) {
                const uint32_t out = kit::arg_u32(ctx, 0), in = kit::arg_u32(ctx, 1);
                kit::wf32(out, kit::rf32(in) * k);
                kit::wf32(out + 4, kit::rf32(in + 4) * k);
                return 0u;
            });
        rec().at(game::fn::ControlActor, "ControlActor", 2);
        rec().at(game::fn::CameraRigAddPoint, "CameraRigAddPoint", 1, [](uint8_t*, recomp_context* ctx) {
            const uint16_t n = kit::r16(game::mem::actor_camera_point_count);
            if (n < 16) {
                kit::w32(game::mem::actor_camera_points + 4 * n, kit::arg_u32(ctx, 0));
                kit::w16(game::mem::actor_camera_point_count, static_cast<uint16_t>(n + 1));
            }
            return 0u;
        });
        rec().at(game::fn::ShowChoiceWhenReady, "ConversationChoice", 0);
        for (auto [address, name] : {std::pair{game::fn::GetIdVisualField0C, "KeyFraction"}, std::pair{game::fn::GetIdDefaultFloat, "LateKeyFraction"}})
            rec().at(address, name, 2, [this](uint8_t*, recomp_context* ctx) {
                recomp::set_fpr_float(ctx, 0, key_fraction_);
                return 0u;
            });
        rec().at(game::fn::DetachActorEffects, "DropScreenRefs", 1);
        rec().at(game::fn::CombatCameraUpdate, "FightCamera", 1);
        rec().at(0x80053000, "LoadAnimSoundTable", 0, [](uint8_t*, recomp_context*) { return kSoundKeys; });
        rec().at(0x800530B4, "FreeAnimSoundTable", 1);
        rec().at(0x80053560, "PlayAnimationSoundKeys", 4);
        rec().at(0x80090B18, "StopSoundSlot", 2);
        rec().at(0x8009D914, "LoadBundleItemPlain", 1, [](uint8_t*, recomp_context* ctx) { return 0x80710000u + 16 * kit::arg_u32(ctx, 0); });
        rec().at(0x800AA17C, "EffectSlotsRelease", 2);
        rec().at(game::fn::EmitterSpawnFromDesc, "StartAnimationEffect", 3);
        doubles_.replace(game::RandomBetween, [](uint8_t*, recomp_context* ctx) { ctx->gpr[reg::v0] = 0; });
    }

    // A flat floor at y = 0 over kW x kD, in cells of 4, as the record of the centre section
    // (0x11) and of the one west of it (0x01).
    void plant_floor() {
        // The floor's surface: no motion of its own, a material that does not bounce.
        const uint32_t material = kit::alloc(0x28);
        kit::wf32(material + game::mem::collision_material::retention, 1.0f);
        const uint32_t surface = kit::alloc_words({0, material});
        objtest::HostGrid g(4, 4, 4.0f);
        for (auto t : objtest::quad({0, 0, 0}, {kW, 0, 0}, {kW, 0, kD}, {0, 0, kD}, {0, 1, 0})) {
            t.profile = surface;
            g.list_everywhere(g.add(t));
        }
        floor_ = g.build();
        for (auto [x, z] : {std::pair{1u, 1u}, std::pair{0u, 1u}}) kit::w32(game::mem::section_grid_slots + 96 * x + 32 * z + game::mem::map_section_slot::item, floor_ - 8);
    }

    // The actors' animated model: one slot that loops an animation of kFrames steps, and the
    // companion's model.
    void build_assets() {
        modeltest::ModelDesc desc;
        desc.nodes = {modeltest::NodeDesc{}, modeltest::NodeDesc{}};
        const int32_t model = add_model(desc);
        const int32_t animation = add_animation({model, kFrames, {}});
        asset_ = add_animator({{animation, {{255, 100, 0, 0}}}}, 1);
        other_asset_ = add_animator({{animation, {{255, 100, 0, 0}}}}, 1);
        companion_model_ = add_model(desc);
        kit::w32(game::mem::actor_companion_item, static_cast<uint32_t>(companion_model_));
        open();
    }

    // The table over `capacity` records, measured against a rig at the origin.
    void make_table(int16_t capacity = 8) {
        rig_ = kit::alloc(0x100);
        kit::call(game::InitActorTable, rig_, capacity, 0);
    }
    static uint32_t spawn(float x, float y, float z, int32_t asset, float size = 0.5f) {
        return kit::call(game::SpawnActor, size, x, y, z, asset).u32();
    }
    static uint32_t record(uint32_t i) { return kit::r32(game::mem::world_actor_table + game::mem::actor_table::array) + game::mem::actor::size * i; }
    static int16_t count() { return kit::rs16(game::mem::world_actor_table + game::mem::actor_table::count); }
    static void update(int16_t ticks = 1) { kit::call(game::UpdateActors, game::mem::world_actor_table, ticks); }
    static std::array<float, 3> position(uint32_t a) { return objtest::get<3>(a + game::mem::actor::position); }
    static void put_position(uint32_t a, std::array<float, 3> p) { objtest::put(a + game::mem::actor::position, p); }
    static uint32_t flags(uint32_t a) { return kit::r16(a + game::mem::actor::flags); }
    static uint32_t instance(uint32_t a) { return kit::r32(kit::r32(a + game::mem::actor::model) + 0x08); }
    static uint32_t frame(uint32_t a) { return kit::r16(instance(a) + 0x1F8); }
    // The objects handed to the free queue: {object, kind}.
    static std::vector<std::pair<uint32_t, uint16_t>> freed() {
        std::vector<std::pair<uint32_t, uint16_t>> out;
        for (uint32_t i = 0, n = kit::r16(game::mem::far_cells_free_queue + game::mem::free_queue::count); i < n; i++)
            out.push_back({kit::r32(game::mem::far_cells_free_queue + 8 * i), kit::r16(game::mem::far_cells_free_queue + 8 * i + 4)});
        return out;
    }
    std::size_t calls(const std::string& name) const { return rec_->calls_of(name).size(); }

    std::unique_ptr<kit::Recorder> rec_;
    uint32_t floor_ = 0, rig_ = 0;
    int32_t asset_ = 0, other_asset_ = 0, companion_model_ = 0;
    float key_fraction_ = 0.5f;
};

}  // namespace actortest
