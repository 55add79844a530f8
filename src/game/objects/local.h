#pragma once
// Helpers shared by the files of this folder: argument words, floats at console addresses,
// and calls into other game functions that give back f0.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "call.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "recomp/memory.h"

namespace game::objects {

inline uint32_t arg(uint8_t* rdram, recomp_context* ctx, int i) { return arg_word(rdram, ctx, i); }
inline float arg_f(uint8_t* rdram, recomp_context* ctx, int i) { return word_float(arg_word(rdram, ctx, i)); }

inline float ld(uint8_t* rdram, uint32_t a) { return recomp::load_f32(rdram, a); }
inline void st(uint8_t* rdram, uint32_t a, float f) { recomp::store_f32(rdram, a, f); }
inline double ld64(uint8_t* rdram, uint32_t a) { return recomp::load_f64(rdram, a); }
inline uint32_t& word(uint8_t* rdram, uint32_t a) { return recomp::mem_u32(rdram, a); }
inline uint16_t& u16_at(uint8_t* rdram, uint32_t a) { return recomp::mem_u16(rdram, a); }

// Which of a model instance's two matrix buffers is current.
inline uint32_t parity_of(uint8_t* rdram, uint32_t instance) { return recomp::mem_u8(rdram, instance + inst_matrix_buffer) & 1u; }

// Element (row, col) of a 4x4 or 3x3 float matrix at console address m.
inline uint32_t el4(uint32_t m, int row, int col) { return m + 16u * row + 4u * col; }
inline uint32_t el3(uint32_t m, int row, int col) { return m + 12u * row + 4u * col; }
// Element (row, col) of the 4x4 float matrix at m.
inline float e4(uint8_t* rdram, uint32_t m, int r, int c) { return ld(rdram, el4(m, r, c)); }

// A signed halfword as the word the console's lh loads.
inline uint32_t sext(int16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }

inline void ret_f(recomp_context* ctx, float f) { recomp::set_fpr_float(ctx, 0, f); }
inline void ret_w(recomp_context* ctx, uint32_t w) { recomp::set_gpr32(ctx, reg::v0, w); }

// Calls a game function with word arguments and gives back its f0.
inline float call_f(uint8_t* rdram, recomp_context* ctx, GameFunction f, std::initializer_list<uint32_t> words) {
    call_game(rdram, ctx, f, words);
    return recomp::fpr_float(ctx, 0);
}
inline float sqrt_f(uint8_t* rdram, recomp_context* ctx, float x) { return call_float_fn(rdram, ctx, sqrtf, x); }
inline float sin_f(uint8_t* rdram, recomp_context* ctx, float x) { return call_float_fn(rdram, ctx, sinf, x); }
inline float cos_f(uint8_t* rdram, recomp_context* ctx, float x) { return call_float_fn(rdram, ctx, cosf, x); }

// The float with its sign bit flipped (what the console's neg.s does, NaN included).
inline float flip_sign(float f) { return word_float(float_word(f) ^ 0x80000000u); }

// |x| as the game takes it: x when above zero, otherwise x negated.
inline float magnitude(float x) { return x > 0.0f ? x : flip_sign(x); }

// A Vec3 read into host floats, with the vector routines' own operations in their order.
struct V3 {
    float x, y, z;
};
inline V3 load3(uint8_t* rdram, uint32_t a) { return {ld(rdram, a), ld(rdram, a + 4), ld(rdram, a + 8)}; }
inline void store3(uint8_t* rdram, uint32_t a, V3 v) {
    st(rdram, a, v.x);
    st(rdram, a + 4, v.y);
    st(rdram, a + 8, v.z);
}
inline V3 sub3(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float dot3(V3 a, V3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

// Four floats as one value: whole-row arithmetic does each lane's operation exactly as the
// element-by-element form would.
typedef float Float4 __attribute__((vector_size(16)));
inline Float4 load_row(uint8_t* rdram, uint32_t a) {
    Float4 v;
    std::memcpy(&v, &recomp::mem_u32(rdram, a), 16);
    return v;
}
inline void store_row(uint8_t* rdram, uint32_t a, Float4 v) { std::memcpy(&recomp::mem_u32(rdram, a), &v, 16); }

// The CollisionMaterial of a body (through its PhysicsProfile) and of a surface profile.
inline uint32_t profile_material_of(uint8_t* rdram, uint32_t profile) { return word(rdram, profile + profile_material); }
inline uint32_t material_of(uint8_t* rdram, uint32_t body) { return profile_material_of(rdram, word(rdram, body + body_profile)); }

// Halfwords at console addresses.
inline uint16_t& half_u(uint8_t* rdram, uint32_t a) { return recomp::mem_u16(rdram, a); }
inline int16_t& half_s(uint8_t* rdram, uint32_t a) { return recomp::mem_s16(rdram, a); }

// Particle k and emitter slot i of a ParticleSystem.
inline uint32_t particle_at(uint8_t* rdram, uint32_t system, int32_t k) {
    return word(rdram, system + sys_particles) + particle_size * static_cast<uint32_t>(k);
}
inline uint32_t emitter_at(uint8_t* rdram, uint32_t system, uint32_t i) {
    return word(rdram, system + sys_emitters) + emitter_size * i;
}

// Whether two byte ranges of console memory overlap.
inline bool overlaps(uint32_t a, uint32_t a_size, uint32_t b, uint32_t b_size) {
    return static_cast<uint64_t>(a) < static_cast<uint64_t>(b) + b_size &&
           static_cast<uint64_t>(b) < static_cast<uint64_t>(a) + a_size;
}

}  // namespace game::objects
