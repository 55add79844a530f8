#pragma once
// Native helpers on the game's floats, vectors and matrices at console addresses, shared by
// the 3D object code of this folder and the model code built on it: matrix elements, the
// current matrix buffer of an instance, the sign and magnitude as the console computes them,
// Vec3 and whole-row arithmetic in the routines' own order, and byte-range overlap.
#include <cstdint>
#include <cstring>

#include "memory/prelude.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "recomp/memory.h"

namespace game::objects {

// Which of a model instance's two matrix buffers is current.
inline uint32_t parity_of(uint8_t* rdram, uint32_t instance) { return recomp::mem_u8(rdram, instance + mem::model_instance::matrix_buffer) & 1u; }

// Element (row, col) of a 4x4 or 3x3 float matrix at console address m.
inline uint32_t el4(uint32_t m, int row, int col) { return m + 16u * row + 4u * col; }
inline uint32_t el3(uint32_t m, int row, int col) { return m + 12u * row + 4u * col; }
// Element (row, col) of the 4x4 float matrix at m.
inline float e4(uint8_t* rdram, uint32_t m, int r, int c) { return ld(rdram, el4(m, r, c)); }

inline float sqrt_f(uint8_t* rdram, recomp_context* ctx, float x) { return call_sqrtf(rdram, ctx, x); }
inline float sin_f(uint8_t* rdram, recomp_context* ctx, float x) { return call_float_fn(rdram, ctx, sinf, x); }
inline float cos_f(uint8_t* rdram, recomp_context* ctx, float x) { return call_float_fn(rdram, ctx, cosf, x); }

// The float with its sign bit flipped (what the console's neg.s does, NaN included).
inline float flip_sign(float f) { return word_float(float_word(f) ^ (1u << 31)); }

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
// Lane I of v in all four lanes: a lane times a row, kept in the vector unit (taking v[I] out as
// a float makes the compiler move the row through integer registers).
template <int I>
inline Float4 splat(Float4 v) {
    typedef int Lanes __attribute__((vector_size(16)));
    return __builtin_shuffle(v, Lanes{I, I, I, I});
}

// A 4x4 matrix's rows held in registers (named values rather than an array: the compiler keeps
// them in registers).
struct Rows {
    Float4 r0, r1, r2, r3;
};
inline Rows load_rows(uint8_t* rdram, uint32_t m) {
    return {load_row(rdram, m), load_row(rdram, m + 16), load_row(rdram, m + 32), load_row(rdram, m + 48)};
}
inline void store_rows(uint8_t* rdram, uint32_t m, const Rows& v) {
    store_row(rdram, m, v.r0);
    store_row(rdram, m + 16, v.r1);
    store_row(rdram, m + 32, v.r2);
    store_row(rdram, m + 48, v.r3);
}

// MtxConcatScaled's product of B under A, whole rows at a time, w its [3][3]: the same
// operations per element, in the same order, as the element-by-element form in products.cpp.
inline Rows concat_scaled_rows(const Rows& a, const Rows& b, float w) {
    auto turned = [&](const Float4& br, const Float4& scale) {
        Float4 o = (splat<0>(br) * a.r0 + splat<1>(br) * a.r1) + splat<2>(br) * a.r2;
        o[3] = (scale * br)[3];
        return o;
    };
    Rows o{turned(b.r0, splat<3>(a.r0)), turned(b.r1, splat<3>(a.r1)), turned(b.r2, splat<3>(a.r2)),
           (((splat<0>(b.r3) * a.r0) * splat<3>(a.r0) + (splat<1>(b.r3) * a.r1) * splat<3>(a.r1)) +
            (splat<2>(b.r3) * a.r2) * splat<3>(a.r2)) +
               a.r3};
    o.r3[3] = w;
    return o;
}

// MtxConcatScaled(out, a, b) computed in place (products.cpp), for callers that have made
// sure it is not patched.
void concat_scaled(uint8_t* rdram, uint32_t out, uint32_t a, uint32_t b);

// Whether two byte ranges of console memory overlap.
inline bool overlaps(uint32_t a, uint32_t a_size, uint32_t b, uint32_t b_size) {
    return static_cast<uint64_t>(a) < static_cast<uint64_t>(b) + b_size &&
           static_cast<uint64_t>(b) < static_cast<uint64_t>(a) + a_size;
}

}  // namespace game::objects
