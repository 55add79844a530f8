/*
 * Builds a small world in console memory in which spell and potion effects can be started, stepped
 * frame by frame and inspected. Setup readies the heap, plants the constants, puts the doubles in
 * place and only then starts the effect system, so a test begins with empty call records. Tests
 * drive the game code through the start and frame helpers, then look at the pool records in memory
 * and at the calls the doubles recorded. Some doubles answer from fixture fields at the moment
 * they are called, so a test can change those answers midway. The planting functions stand outside
 * the class so that other fixtures can use them.
 */
#pragma once
// Fixture for the spell and potion effects: the game heap and the deferred free queue real,
// the model, actor, sky and clock routines as recording doubles at their console addresses.
// A loaded model is a small planted animated model (its instance, and the animation it plays
// with a frame count); animating it moves its frame on by one. Actors are planted records.
#include <cstdint>
#include <string>
#include <vector>

#include "memory/prelude.h"
#include "combat_screens/combat_screens.h"
#include "heap/heap.h"
#include "kit.h"
#include "recorder.h"
#include "memory/memory.h"

namespace fxtest {

namespace cs = game::combat_screens;

inline uint32_t fbits(float f) { return game::abi::float_bits(f); }

// Console addresses of the doubles.
namespace at {
inline constexpr uint32_t load_model = 0x800960E0, create_model = 0x80095EA0, select_animation = 0x80096530;
inline constexpr uint32_t animate = 0x80096570, draw_model = 0x80097244, draw_model_at = 0x80096AE4;
inline constexpr uint32_t set_colour = 0x8009E71C, slot_position = 0x8009ECD0;
inline constexpr uint32_t owned_by = 0x800AA210, release_owned = 0x800AA17C;
inline constexpr uint32_t visual_height = 0x8006C634;
inline constexpr uint32_t set_model = 0x800147E8, start_tint = 0x8001371C, end_tint = 0x80013774;
inline constexpr uint32_t sky_blend = 0x8001DE88, time_target = 0x8007C450, time_reset = 0x8007C5B8;
}  // namespace at

// Game data the effects read, with plain values.
inline constexpr float kSkyTarget = 0.75f, kSkySteps = 20.0f, kRestoreTarget = 0.0f, kRestoreSteps = 40.0f;
// These values, like the others in this group, are exact in binary floating point, so storing them
// as console floats loses nothing.
inline constexpr float kFlashK1 = 60.0f, kFlashK2 = 3.0f, kGrey = 0.5f, kColourScale = 255.0f;
inline constexpr float kMarkerPhase = 3.0f, kLight = 0.5f, kHeight = 2.5f;
inline constexpr uint32_t kClock = 0x80600000u;

// The game data the effects read (heap tag, sky, flash, tint and marker constants, the clock).
inline void plant_effect_data() {
    kit::write_string(game::mem::combat_screens_heap_tag, "effects");
    kit::wf32(game::mem::flash_sky_target, kSkyTarget);
    kit::wf32(game::mem::flash_sky_steps, kSkySteps);
    kit::wf32(game::mem::restore_sky_target, kRestoreTarget);
    kit::wf32(game::mem::restore_sky_steps, kRestoreSteps);
    kit::wf32(game::mem::flash_k1, kFlashK1);
    kit::wf32(game::mem::flash_k2, kFlashK2);
    kit::wf32(game::mem::tint_grey, kGrey);
    kit::wf32(game::mem::combat_screens_colour_scale, kColourScale);
    kit::wf32(game::mem::marker_phase, kMarkerPhase);
    kit::wf32(game::mem::fade_level, kLight);
    kit::w32(game::mem::clock_record, kClock);
}

// A planted animated model: its instance and the animation it plays with its frame count.
inline uint32_t planted_animated(uint32_t frames) {
    // The frame count sits at the end of a chain of pointers: animated + 0x1C to holder, + 0x04 to
    // record, + 0x20 to playing, + 0x0C to the count. The instance hangs off animated + 0x08 and
    // must be large enough for the frame halfword at 0x1F8 that the animate double moves on.
    const uint32_t animated = kit::alloc(0x60), instance = kit::alloc(0x2B8);
    const uint32_t holder = kit::alloc(8), record = kit::alloc(0x24), playing = kit::alloc(0x10);
    kit::w32(animated + 0x08, instance);
    kit::w32(animated + 0x1C, holder);
    kit::w32(holder + 0x04, record);
    kit::w32(record + 0x20, playing);
    kit::w32(playing + 0x0C, frames);
    return animated;
}

class EffectsTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        kit::write_string(game::mem::failure_format, "%d");
        kit::call(game::HeapInit, 0x80200000u, 0x100000u);
        plant_effect_data();
        install_doubles();
        // Runs after the heap, data and doubles are ready, so that anything it reads or calls is
        // already in place. The pool accessors below follow pointers held in the effect state, so
        // they are for use after this point.
        kit::call(game::EffectSystemInit);
        // Drops calls recorded during start-up, so a test counts only those it caused itself.
        rec_.clear();
    }

    uint32_t fake_animated(uint32_t frames) { return planted_animated(frames); }
    static uint32_t instance_of(uint32_t animated) { return kit::r32(animated + 0x08); }

    // An actor with its model at a position.
    uint32_t actor(float x, float y, float z, uint16_t game_id = 0x0201, bool with_model = true) {
        const uint32_t a = kit::alloc(game::mem::actor::size);
        kit::wf32(a + game::mem::actor::position, x);
        kit::wf32(a + game::mem::actor::position + 4, y);
        kit::wf32(a + game::mem::actor::position + 8, z);
        kit::wf32(a + game::mem::actor::height, 0.5f);
        kit::w16(a + game::mem::actor::timing_id, game_id);
        kit::w32(a + game::mem::actor::asset, 77);
        // Without a model the field is not written at all, which lets a test cover an actor that
        // has none.
        if (with_model) kit::w32(a + game::mem::actor::model, fake_animated(1));
        return a;
    }

    void install_doubles() {
        // The frame count is read at each load, so changing frames_ affects models loaded later
        // and not those already planted.
        rec_.at(at::load_model, "LoadModelInstance", 2,
                [this](uint8_t*, recomp_context*) { return fake_animated(frames_); });
        rec_.at(at::create_model, "CreateModelInstance", 1, [](uint8_t*, recomp_context*) { return kit::alloc(0x2B8); });
        rec_.at(at::select_animation, "SelectAnimation", 2);
        // Adds one to the instance's frame and never compares it with the frame count, so deciding
        // that an animation has ended stays with the code under test. A 3-frame model reaches
        // frame 3 after three calls from 0.
        rec_.at(at::animate, "AnimateModelWithMotion", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t instance = kit::r32(kit::arg_u32(ctx, 0) + 0x08);
            kit::w16(instance + 0x1F8, static_cast<uint16_t>(kit::r16(instance + 0x1F8) + 1));
            return 0u;
        });
        // Returns the list pointer moved on by 8 bytes, the size of one display list command,
        // without writing one. Two draws from 0x80700000 alone would give 0x80700010, so the
        // pointer shows whether each result was passed on.
        rec_.at(at::draw_model, "DrawModelInstance", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        rec_.at(at::draw_model_at, "DrawModelInstanceAt", 2,
                [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        rec_.at(at::set_colour, "ModelSetColour", 5);
        // Writes a fixed position with three different components through the second argument, so
        // swapped axes would show.
        rec_.at(at::slot_position, "ModelGetSlotPosition", 3, [](uint8_t*, recomp_context* ctx) {
            const uint32_t out = kit::arg_u32(ctx, 1);
            kit::wf32(out, 1.0f);
            kit::wf32(out + 4, 2.0f);
            kit::wf32(out + 8, 3.0f);
            return 1u;
        });
        rec_.at(at::owned_by, "EmittersOwnedBy", 2, [this](uint8_t*, recomp_context*) { return sprites_left_; });
        rec_.at(at::release_owned, "EmittersReleaseOwned", 2);
        // A float result travels in floating-point register 0, so the height is set there and the
        // returned 0 carries no meaning.
        rec_.at(at::visual_height, "GetIdHeight", 2, [](uint8_t*, recomp_context* ctx) {
            recomp::set_fpr_float(ctx, 0, kHeight);
            return 0u;
        });
        // Plants a new model on each call, so the actor's model pointer changes and an instance
        // address read earlier no longer belongs to it.
        rec_.at(at::set_model, "ActorSetModel", 2, [this](uint8_t*, recomp_context* ctx) {
            kit::w32(kit::arg_u32(ctx, 0) + game::mem::actor::model, fake_animated(1));
            return 0u;
        });
        rec_.at(at::start_tint, "ActorStartTint", 5);
        rec_.at(at::end_tint, "ActorEndTint", 2);
        // Both arguments are floats and arrive in registers 12 and 14, not in the integer argument
        // words, so they are kept in sky_ in call order.
        rec_.at(at::sky_blend, "SetSkyBlend", 0, [this](uint8_t*, recomp_context* ctx) {
            sky_.push_back({recomp::fpr_float(ctx, 12), recomp::fpr_float(ctx, 14)});
            return 0u;
        });
        rec_.at(at::time_target, "SetTimeOffsetTarget", 4);
        rec_.at(at::time_reset, "ResetTimeOffset", 2);
    }

    // Records of the pools.
    static uint32_t effect(int32_t i) { return kit::r32(game::mem::effect_state + game::mem::effect_state_record::effects) + game::mem::effect_record::size * i; }
    static uint32_t model(int32_t i) { return kit::r32(game::mem::effect_state + game::mem::effect_state_record::models) + game::mem::effect_model::size * i; }
    static uint32_t ref(int32_t i) { return kit::r32(game::mem::effect_state + game::mem::effect_state_record::refs) + game::mem::effect_actor_ref::size * i; }
    static uint16_t used(uint32_t field) { return kit::r16(game::mem::effect_state + field); }
    // Tests only the in-use bit, so other flags set on a record don't make it count as live.
    static bool effect_live(int32_t i) { return (kit::r32(effect(i) + game::mem::effect_record::flags) & game::mem::effect_record::in_use) != 0; }
    // Read as signed, so a stored 0xFFFF comes back as -1 and not 65535.
    static int16_t part(int32_t e, uint32_t field) { return kit::rs16(effect(e) + field); }

    uint32_t start_spell(uint32_t caster, uint32_t target, uint32_t row, int32_t outcome = 0) {
        return kit::call(game::StartSpellEffect, caster, target, row, outcome).u32();
    }
    uint32_t start_potion(uint32_t a, uint32_t kind) { return kit::call(game::StartPotionEffect, a, kind).u32(); }
    uint32_t frame(int16_t ticks = 1, uint32_t gfx = 0x80700000u) {
        // Widening from 16 bits keeps the sign in the argument word. The result is the word the
        // update returns, to be compared with the list pointer passed in.
        return kit::call(game::EffectsFrame, gfx, static_cast<int32_t>(ticks)).u32();
    }
    // The calls of one name's first argument words.
    std::vector<uint32_t> firsts(const std::string& name) const {
        std::vector<uint32_t> out;
        // A call recorded without argument words gives 0, so the result still has one entry per
        // call and its size is the call count.
        for (const kit::Call& c : rec_.calls_of(name)) out.push_back(c.args.empty() ? 0 : c.args[0]);
        return out;
    }

    kit::Recorder rec_;
    uint32_t frames_ = 3;        // frame count of the animations loaded models play
    uint32_t sprites_left_ = 0;  // what EmittersOwnedBy answers
    struct Sky {
        float target, steps;
    };
    std::vector<Sky> sky_;
};

}  // namespace fxtest
