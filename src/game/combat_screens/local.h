#pragma once
// What the combat-screen files share: argument words, floats at console addresses, the
// records of the effect pools, and calls into routines by console address.
#include <cstdint>
#include <initializer_list>

#include "call.h"
#include "combat_screens/combat_screens.h"
#include "queues/queues.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"

namespace game::combat_screens {

using recomp::mem_s16;
using recomp::mem_s32;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// Routines of areas that are reached through their console addresses.
namespace calls {
inline constexpr uint32_t actor_set_model = 0x800147E8;        // ActorSetModel (actor, model set)
inline constexpr uint32_t actor_start_tint = 0x8001371C;       // ActorStartTint (actor, ticks; r, g, b)
inline constexpr uint32_t actor_end_tint = 0x80013774;         // ActorEndTint (actor, ticks)
inline constexpr uint32_t set_sky_blend = 0x8001DE88;          // SetSkyBlend (f12 target, f14 steps)
inline constexpr uint32_t set_time_offset_target = 0x8007C450; // (clock, time, steps, u16 mode)
inline constexpr uint32_t reset_time_offset = 0x8007C5B8;      // (clock, steps)
}  // namespace calls

inline uint32_t arg(uint8_t* rdram, recomp_context* ctx, int i) { return arg_word(rdram, ctx, i); }
inline int16_t arg_s16(uint8_t* rdram, recomp_context* ctx, int i) { return static_cast<int16_t>(arg(rdram, ctx, i)); }
inline float ld(uint8_t* rdram, uint32_t a) { return recomp::load_f32(rdram, a); }
inline void st(uint8_t* rdram, uint32_t a, float f) { recomp::store_f32(rdram, a, f); }
inline void ret_w(recomp_context* ctx, uint32_t w) { recomp::set_gpr32(ctx, reg::v0, w); }
// A signed record index as the word the console's lh loads.
inline uint32_t sext(int32_t v) { return static_cast<uint32_t>(v); }

// Up to four words travel in a0..a3 alone; more take a frame for the stack words.
inline uint32_t call(uint8_t* rdram, recomp_context* ctx, GameFunction f, std::initializer_list<uint32_t> words) {
    if (words.size() > 4) return call_game(rdram, ctx, f, words);
    int r = reg::a0;
    for (uint32_t w : words) recomp::set_gpr32(ctx, r++, w);
    f(rdram, ctx);
    return static_cast<uint32_t>(ctx->gpr[reg::v0]);
}
inline uint32_t call_at(uint8_t* rdram, recomp_context* ctx, uint32_t address, std::initializer_list<uint32_t> words) {
    return abi::call_at(rdram, ctx, address, words);
}
// A call that gives back f0.
inline float call_f(uint8_t* rdram, recomp_context* ctx, GameFunction f, std::initializer_list<uint32_t> words) {
    call_game(rdram, ctx, f, words);
    return recomp::fpr_float(ctx, 0);
}

// A float turned into a byte as the game's code does it: truncated through an unsigned word
// (at or above 2^31 the bias is taken off first and bit 31 set), the low 8 bits kept.
inline uint8_t float_byte(float v) {
    constexpr float bias = 2147483648.0f;
    if (v >= bias) return static_cast<uint8_t>(static_cast<uint32_t>(recomp::trunc_w_s(v - bias)) | 0x80000000u);
    return static_cast<uint8_t>(recomp::trunc_w_s(v));
}

// The state record's fields.
inline uint32_t state(uint32_t field) { return effect_state + field; }
inline uint32_t table(uint8_t* rdram, uint32_t field) { return mem_u32(rdram, state(field)); }

// Records of the three pools by index; an index outside the pool reads as not in use.
inline uint32_t effect_at(uint8_t* rdram, int32_t i) { return table(rdram, es_effects) + effect_size * static_cast<uint32_t>(i); }
inline uint32_t model_at(uint8_t* rdram, int32_t i) { return table(rdram, es_models) + model_size * static_cast<uint32_t>(i); }
inline uint32_t ref_at(uint8_t* rdram, int32_t i) { return table(rdram, es_refs) + ref_size * static_cast<uint32_t>(i); }
inline bool effect_in_use(uint8_t* rdram, int32_t i) {
    return i >= 0 && i < effect_count && (mem_u32(rdram, effect_at(rdram, i) + ef_flags) & ef_in_use) != 0;
}
inline bool model_in_use(uint8_t* rdram, int32_t i) {
    return i >= 0 && i < model_count && (mem_u32(rdram, model_at(rdram, i) + em_flags) & mf_in_use) != 0;
}
inline bool ref_in_use(uint8_t* rdram, int32_t i) {
    return i >= 0 && i < ref_count && (mem_u32(rdram, ref_at(rdram, i) + ar_flags) & rf_in_use) != 0;
}

// A pool: its table, record size, free stack and in-use count.
struct Pool {
    uint32_t table, size, stack, used;
    int32_t capacity;
};
inline constexpr Pool effects_pool() { return {es_effects, effect_size, es_effect_stack, es_effects_used, effect_count}; }
inline constexpr Pool models_pool() { return {es_models, model_size, es_model_stack, es_models_used, model_count}; }
inline constexpr Pool refs_pool() { return {es_refs, ref_size, es_ref_stack, es_refs_used, ref_count}; }
// Takes the index at stack[in-use count]; -1 when every record is taken.
int32_t pool_take(uint8_t* rdram, const Pool& pool);
// Zeroes the record and puts its index back on the stack.
void pool_give(uint8_t* rdram, const Pool& pool, int32_t index);

// The animated model's model instance (word +0x8), and an actor's (0 without a model).
inline uint32_t instance_of(uint8_t* rdram, uint32_t animated) { return mem_u32(rdram, animated + 0x8); }
inline uint32_t actor_instance(uint8_t* rdram, uint32_t actor) {
    const uint32_t animated = mem_u32(rdram, actor + actor_model);
    return animated == 0 ? 0 : instance_of(rdram, animated);
}

// The base position of an effect model on its actor: the actor's position, lowered by its
// sink and raised by the model's height offset; the attach point 3 of its model beside it.
void place_on_actor(uint8_t* rdram, recomp_context* ctx, uint32_t model, uint32_t actor);

// The model colour grey of the current light (both the models and the markers use it).
inline uint8_t light_grey(uint8_t* rdram) { return float_byte(ld(rdram, colour_scale) * ld(rdram, light_level)); }

// Hands a drawable to the deferred free queue with its kind (which clears the word).
inline void queue_free(uint8_t* rdram, recomp_context* ctx, uint32_t word_address, uint32_t kind) {
    call(rdram, ctx, QueueFree, {free_queue, word_address, kind, 0});
}

}  // namespace game::combat_screens
