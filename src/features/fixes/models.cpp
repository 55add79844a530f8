// Model drawing and animation loops: damaged model instances are skipped, model matrices are
// tagged for the renderer's frame interpolation, and the stop the game's animation makes at
// each loop is smoothed away (with the first frame's sound keys still played).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "fixes/fixes.h"
#include "fixes/local.h"
#include "platform/env.h"
#include "memory/memory.h"
#include "memory/records/models.h"
#include "memory/records/world.h"

namespace morva {
namespace {

using namespace fixes;

// Writes marker words into the display list around model drawing while interpolation is on, and
// evens out the motion of looping animations. Both jobs share g_models, which reset_models
// empties. For motion, morva_anim_branch measures one loop per model instance and applies the
// resulting factor to the steps of the next. For sound, morva_anim_branch_frame remembers the
// frame reached at a loop, morva_anim_frame_one turns that frame into 1 and marks the actor, and
// morva_anim_sound_keys uses up the mark, so these three depend on running in that order.
struct LoopRecord {
    float previous[3] = {0, 0, 0};
    float m = 1.0f;
    // D is the distance moved in x and z since the last branch, T the part of it from the first
    // two steps, N the number of steps.
    float D = 0, T = 0;
    int N = 0;
};
struct ModelState {
    std::set<uint32_t> reported;
    std::unordered_map<uint32_t, LoopRecord> loops;
    std::unordered_map<uint32_t, uint16_t> branch_frames;
    uint32_t marked_actor = 0;
};
ModelState g_models;

bool anim_log() {
    static const bool on = platform::env_switch("MORVA_ANIM_LOG").has_value();
    return on;
}
bool smooth_loops() { return fixes_settings().smooth_animation_loops; }

// Writes the whole group or nothing: if the cursor is misaligned or the group would leave console
// memory, `at` stays where it was and no partial command is left.
void put_words(uint8_t* rdram, uint32_t& at, std::initializer_list<uint32_t> words) {
    if (!words_at(at, 4u * words.size())) return;
    for (uint32_t w : words) {
        game::mem_u32(rdram, at) = w;
        at += 4;
    }
}

}  // namespace

namespace fixes {
void reset_models() { g_models = {}; }
}  // namespace fixes

bool interpolation_on() {
    const int fps = fixes_settings().fps_limit;
    return fps == 0 || fps > 60;
}

bool morva_model_is_sound(uint8_t* rdram, uint32_t instance) {
    const uint32_t data = game::mem::valid_game_pointer(instance) ? game::mem_u32(rdram, instance) : 0;
    if (game::mem::valid_game_pointer(instance) && game::mem::valid_game_pointer(data)) return true;
    // insert gives true just the first time an address is seen, so a damaged prop met again and
    // again prints one line until reset_models.
    if (g_models.reported.insert(instance).second) {
        std::printf("Skipped a damaged prop model at %08x (its Bundle5 pointer %08x)\n", instance, data);
        std::fflush(stdout);
    }
    return false;
}
bool model_is_sound(uint8_t* rdram, uint32_t model) { return morva_model_is_sound(rdram, model); }

bool morva_model_check(uint8_t* rdram, recomp_context*, uint32_t instance, uint32_t& gfx) {
    if (!morva_model_is_sound(rdram, instance)) return false;
    if (interpolation_on()) put_words(rdram, gfx, {0xE0525464, 0x10000064});
    return true;
}

void morva_model_matrix_mark(uint8_t* rdram, recomp_context*, uint32_t, uint32_t, uint32_t& gfx) {
    if (!interpolation_on()) return;
    // The odd multiplier maps different instances to different products, so a node shared by two
    // instances still gets two ids, and the id repeats as long as both words stay the same.
    uint32_t id = game::mem_u32(rdram, game::mem::emit_node) ^ (game::mem_u32(rdram, game::mem::emit_instance) * 0x9E3779B1u);
    // All ones is what morva_model_marks_end writes in the id's place, so a real matrix must not
    // carry it.
    if (id == 0 || id == 0xFFFFFFFFu) id = 1;
    put_words(rdram, gfx, {0x6400000C, id, 0x020100AC, 0});
}

void morva_model_marks_end(uint8_t* rdram, recomp_context*, uint32_t, uint32_t& gfx) {
    if (interpolation_on()) put_words(rdram, gfx, {0x6400000C, 0xFFFFFFFF, 0x02031554, 0});
}

bool morva_anim_keep_motion(uint8_t* rdram, recomp_context*, uint32_t instance, bool branched) {
    if (!branched || !smooth_loops() || !game::mem::valid_game_pointer(instance)) return false;
    recomp::mem_s16(rdram, instance + game::mem::animated_model::countdown) = 0;
    return true;
}

void morva_anim_branch(uint8_t* rdram, recomp_context*, uint32_t instance, bool branched) {
    if (!game::mem::valid_game_pointer(instance)) return;
    if (smooth_loops()) {
        LoopRecord& r = g_models.loops[instance];
        float v[3];
        bool first;
        if (branched) {
            // With two steps or fewer T equals D and the factor would fall to its 0.7 floor, and a
            // tiny D would make the division meaningless; such loops keep the old factor. Ten
            // steps with D 10 and T 1 give 9 / 11 * 10 / 10, about 0.82.
            if (r.N >= 3 && r.D > 0.05f)
                r.m = std::clamp((r.D - r.T) / static_cast<float>(r.N + 1) * static_cast<float>(r.N) / r.D, 0.7f, 1.0f);
            // The step at the loop repeats the last motion in place of the game's own, and counts
            // as step one of the new loop.
            std::copy(r.previous, r.previous + 3, v);
            r.D = r.T = 0;
            r.N = 0;
            first = true;
        } else {
            for (uint32_t c = 0; c < 3; c++) v[c] = game::ld(rdram, instance + game::mem::animated_model::motion + 4 * c);
            first = r.N < 2;
        }
        const float len = std::sqrt(v[0] * v[0] + v[2] * v[2]);
        r.D += len;
        if (first) r.T += len;
        r.N++;
        for (uint32_t c = 0; c < 3; c++) {
            // The unscaled vector is kept, so the factor is not applied twice when a branch
            // repeats it.
            r.previous[c] = v[c];
            game::st(rdram, instance + game::mem::animated_model::motion + 4 * c, v[c] * r.m);
        }
    }
    if (anim_log())
        std::printf("anim %08X branch %d countdown %d motion z %.4f\n", instance, branched ? 1 : 0,
                    recomp::mem_s16(rdram, instance + game::mem::animated_model::countdown), game::ld(rdram, instance + game::mem::animated_model::motion + 8));
}

void morva_anim_branch_frame(uint8_t* rdram, recomp_context* ctx, uint32_t instance) {
    if (!smooth_loops() || !game::mem::valid_game_pointer(instance)) return;
    const uint32_t animation = game::mem_u32(rdram, instance + game::mem::animated_model::instance);
    if (!game::mem::valid_game_pointer(animation)) return;
    call_saved(rdram, ctx, game::fn::UpdateModelAnimation, {animation});
    g_models.branch_frames[instance] = recomp::mem_u16(rdram, animation + game::mem::model_instance::frame);
}

uint32_t morva_anim_frame_one(uint8_t* rdram, uint32_t actor, uint32_t frame) {
    if (!game::mem::valid_game_pointer(actor)) return frame;
    const auto it = g_models.branch_frames.find(game::mem_u32(rdram, actor + game::mem::actor::model));
    if (it == g_models.branch_frames.end()) return frame;
    const uint16_t remembered = it->second;
    // Erased before the comparison, so a remembered frame serves one lookup even when it does not
    // match.
    g_models.branch_frames.erase(it);
    if (remembered != frame) return frame;
    g_models.marked_actor = actor;
    return 1;
}

// a0..a3 as the game prepared them for its own PlayAnimationSoundKeys call of `frame`.
void morva_anim_sound_keys(uint8_t* rdram, recomp_context* ctx, uint32_t actor, uint32_t frame) {
    const uint32_t marked = g_models.marked_actor;
    if (marked == 0) return;
    g_models.marked_actor = 0;
    if (marked != actor || frame <= 1) return;
    const recomp_context saved = *ctx;
    // a1, a3 and the stack stay as the game prepared them; just the actor and the frame are set
    // for this extra call.
    recomp::set_gpr32(ctx, reg::a0, actor);
    recomp::set_gpr32(ctx, reg::a2, 1);
    recomp::get_function(game::fn::PlayAnimationSoundKeys)(rdram, ctx);
    *ctx = saved;
}

}  // namespace morva
