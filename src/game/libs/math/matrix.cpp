// Matrix builders, products, point transform and the float <-> fixed-point conversions.
#include <cstring>

#include "memory/prelude.h"
#include "memory/libs.h"
#include "libs/math/math.h"
#include "recomp/float_conv.h"

namespace game {
namespace {

using recomp::load_f32;
using recomp::mem_u32;
using recomp::store_f32;

// Reaches the four argument registers only, i from 0 to 3; a fifth argument lies on the stack and
// needs arg_word.
inline uint32_t a(recomp_context* ctx, int i) { return static_cast<uint32_t>(ctx->gpr[reg::a0 + i]); }
inline float af(recomp_context* ctx, int i) { return word_float(a(ctx, i)); }
// Writes directly without a console call, so the argument registers survive it, unlike a call of
// guMtxIdentF.
void identity(uint8_t* rdram, uint32_t mf) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) store_f32(rdram, mf_element(mf, i, j), i == j ? 1.0f : 0.0f);
}

// Builds into a 64-byte temporary on the console stack with `build`, then converts.
template <typename Build>
void build_fixed(uint8_t* rdram, recomp_context* ctx, uint32_t m, Build build) {
    // 64 bytes for the matrix and 32 below it as the argument area of the functions called. The
    // frame moves the stack pointer, so stack arguments must be read before build_fixed is
    // entered.
    StackFrame frame(ctx, 64 + 32);
    const uint32_t tmp = frame.base() + 32;
    build(tmp);
    call_game(rdram, ctx, guMtxF2L, {tmp, m});
}

}  // namespace

GAME_FUNC(guNormalize) {
    const uint32_t px = a(ctx, 0), py = a(ctx, 1), pz = a(ctx, 2);
    const float x = load_f32(rdram, px), y = load_f32(rdram, py), z = load_f32(rdram, pz);
    const float len = call_sqrtf(rdram, ctx, (x * x + y * y) + z * z);
    // For (3, 0, 4) the length is 5 and the factor 0.2, giving (0.6, 0, 0.8). A zero vector gives
    // an infinite factor, and 0 times infinity stores NaN in all three.
    const float f = 1.0f / len;
    store_f32(rdram, px, x * f);
    store_f32(rdram, py, y * f);
    store_f32(rdram, pz, z * f);
}

GAME_FUNC(guMtxIdentF) { identity(rdram, a(ctx, 0)); }

GAME_FUNC(guMtxIdent) {
    const uint32_t m = a(ctx, 0);
    build_fixed(rdram, ctx, m, [&](uint32_t tmp) { call_game(rdram, ctx, guMtxIdentF, {tmp}); });
}

GAME_FUNC(guMtxCatF) {
    const uint32_t ma = a(ctx, 0), mb = a(ctx, 1), mr = a(ctx, 2);
    // The product is gathered here and stored only when complete, so the result may be the same
    // matrix as either operand. With points as row vectors, the first operand is the transform
    // applied first.
    float t[4][4];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float s = 0.0f;
            for (int k = 0; k < 4; k++) s = s + load_f32(rdram, mf_element(ma, i, k)) * load_f32(rdram, mf_element(mb, k, j));
            t[i][j] = s;
        }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) store_f32(rdram, mf_element(mr, i, j), t[i][j]);
}

GAME_FUNC(guMtxXFMF) {
    const uint32_t mf = a(ctx, 0);
    const float x = af(ctx, 1), y = af(ctx, 2), z = af(ctx, 3);
    // The fourth column is ignored and nothing is divided by w, so this suits affine matrices. Row
    // 3 is the translation: with (10, 0, 0) there and no rotation, (1, 2, 3) becomes (11, 2, 3).
    // Each component is stored before the next is computed, so an output inside the matrix would
    // affect those that follow.
    for (int c = 0; c < 3; c++) {
        const float v = ((x * load_f32(rdram, mf_element(mf, 0, c)) + y * load_f32(rdram, mf_element(mf, 1, c))) +
                         z * load_f32(rdram, mf_element(mf, 2, c))) +
                        load_f32(rdram, mf_element(mf, 3, c));
        store_f32(rdram, arg_word(rdram, ctx, 4 + c), v);
    }
}

void mtx_f2l(uint8_t* rdram, uint32_t mf, uint32_t m) {
    // Compared in 64 bits because an end address may pass 32: 0xFFFFFFC0 + 64 would wrap to 0 and
    // seem to lie below everything.
    if (uint64_t(m) + 64u <= mf || uint64_t(mf) + 64u <= m) {
        // Apart: two rows at a time, the same products and truncations as below. The integer
        // and fraction words of rows r and r + 1 are four consecutive words each.
        typedef uint32_t Words __attribute__((vector_size(16)));
        typedef int32_t Lanes __attribute__((vector_size(16)));
        typedef float Floats __attribute__((vector_size(16)));
        // Each row's four products truncated in the vector unit (the same indefinite value for
        // NaN and out-of-range products), held in registers rather than passed through memory.
        auto truncated_row = [&](int r) {
            Floats v;
            std::memcpy(&v, &mem_u32(rdram, mf_element(mf, r, 0)), 16);
            // 65536 is one in 16.16, so the truncated product is the fixed-point value.
            v = v * 65536.0f;
#if defined(__SSE2__)
            return (Words)__builtin_ia32_cvttps2dq(v);
#else
            float in[4];
            int32_t e[4];
            std::memcpy(in, &v, 16);
            recomp::trunc_w_s4(in, e);
            Words out;
            std::memcpy(&out, e, 16);
            return out;
#endif
        };
        for (int r = 0; r < 4; r += 2) {
            const Words low = truncated_row(r), high = truncated_row(r + 1);
            // Gathers columns 0 and 2 of both rows in one vector and columns 1 and 3 in the other,
            // as each output word joins an even column with the odd one after it.
            const Words first = __builtin_shuffle(low, high, Lanes{0, 2, 4, 6});
            const Words second = __builtin_shuffle(low, high, Lanes{1, 3, 5, 7});
            // With 1.5 (0x00018000) and -0.25 (0xFFFFC000) the integer word is 0x0001FFFF and the
            // fraction word 0x8000C000. The integer half is thus rounded down, and the fraction is
            // always added to it.
            const Words whole = (first & 0xFFFF0000u) | (second >> 16);
            const Words fraction = (first << 16) | (second & 0xFFFFu);
            std::memcpy(&mem_u32(rdram, m + 8u * r), &whole, 16);
            std::memcpy(&mem_u32(rdram, m + 32u + 8u * r), &fraction, 16);
        }
        return;
    }
    // Overlapping matrices take this path, where each pair is read and written before the next is
    // read. Later reads may see earlier writes, so the order of the steps is part of the result.
    for (int r = 0; r < 4; r++)
        for (int j = 0; j < 2; j++) {
            const uint32_t e1 =
                static_cast<uint32_t>(recomp::trunc_w_s(load_f32(rdram, mf_element(mf, r, 2 * j)) * 65536.0f));
            const uint32_t e2 =
                static_cast<uint32_t>(recomp::trunc_w_s(load_f32(rdram, mf_element(mf, r, 2 * j + 1)) * 65536.0f));
            mem_u32(rdram, m + 8u * r + 4u * j) = (e1 & 0xFFFF0000u) | (e2 >> 16);
            mem_u32(rdram, m + 32u + 8u * r + 4u * j) = (e1 << 16) | (e2 & 0xFFFFu);
        }
}

GAME_FUNC(guMtxF2L) { mtx_f2l(rdram, a(ctx, 0), a(ctx, 1)); }

GAME_FUNC(guMtxL2F) {
    const uint32_t mf = a(ctx, 0), m = a(ctx, 1);
    for (int r = 0; r < 4; r++)
        for (int j = 0; j < 2; j++) {
            const uint32_t iw = mem_u32(rdram, m + 8u * r + 4u * j);
            const uint32_t fw = mem_u32(rdram, m + 32u + 8u * r + 4u * j);
            // Rejoins the halves split by mtx_f2l: 0x0001FFFF and 0x8000C000 give back 0x00018000
            // and 0xFFFFC000, that is 1.5 and -0.25. A float holds 24 significant bits, so from a
            // magnitude of 256 upward the lowest fraction bits may be rounded away.
            const int32_t e1 = static_cast<int32_t>((iw & 0xFFFF0000u) | (fw >> 16));
            const int32_t e2 = static_cast<int32_t>((iw << 16) | (fw & 0xFFFFu));
            store_f32(rdram, mf_element(mf, r, 2 * j), static_cast<float>(e1) * (1.0f / 65536.0f));
            store_f32(rdram, mf_element(mf, r, 2 * j + 1), static_cast<float>(e2) * (1.0f / 65536.0f));
        }
}

GAME_FUNC(guRotateRPYF) {
    const uint32_t mf = a(ctx, 0);
    const float dtor = load_f32(rdram, mem::rpy_degrees_to_radians);
    // All three angles are read before any call, since calls overwrite the argument registers.
    const float r = af(ctx, 1) * dtor, p = af(ctx, 2) * dtor, h = af(ctx, 3) * dtor;
    TrigRun trig(rdram, ctx);
    const float sr = trig.sin(r), cr = trig.cos(r);
    const float sp = trig.sin(p), cp = trig.cos(p);
    const float sh = trig.sin(h), ch = trig.cos(h);
    // Comes after the last sine and cosine because it writes console memory, which a TrigRun must
    // not see in between. It supplies the fourth row and column, which the stores below leave
    // alone.
    call_game(rdram, ctx, guMtxIdentF, {mf});
    // With roll and pitch 0 and a heading of 90 degrees, row 0 is about (0, 1, 0) and row 1 about
    // (-1, 0, 0), so the x axis turns onto y.
    store_f32(rdram, mf_element(mf, 0, 0), cp * ch);
    store_f32(rdram, mf_element(mf, 0, 1), cp * sh);
    store_f32(rdram, mf_element(mf, 0, 2), -sp);
    store_f32(rdram, mf_element(mf, 1, 0), ch * (sp * sr) - sh * cr);
    store_f32(rdram, mf_element(mf, 1, 1), (sp * sr) * sh + ch * cr);
    store_f32(rdram, mf_element(mf, 1, 2), cp * sr);
    store_f32(rdram, mf_element(mf, 2, 0), (cr * sp) * ch + sh * sr);
    store_f32(rdram, mf_element(mf, 2, 1), sh * (cr * sp) - sr * ch);
    store_f32(rdram, mf_element(mf, 2, 2), cp * cr);
}

GAME_FUNC(guRotateRPY) {
    const uint32_t m = a(ctx, 0), r = a(ctx, 1), p = a(ctx, 2), h = a(ctx, 3);
    // The angles are passed on as raw register words, so no bits change on the way.
    build_fixed(rdram, ctx, m, [&](uint32_t tmp) { call_game(rdram, ctx, guRotateRPYF, {tmp, r, p, h}); });
}

GAME_FUNC(guAlignF) {
    const uint32_t mf = a(ctx, 0);
    // The axis is normalised where it lies: in the argument area (home slots of a2, a3 and
    // the stack word of z).
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
    // guNormalize wants addresses, so the two components held in registers are spilled next to z,
    // which is already at sp + 16. The caller's argument slots are overwritten by the unit axis.
    mem_u32(rdram, sp + 8) = a(ctx, 2);
    mem_u32(rdram, sp + 12) = a(ctx, 3);
    // Has to be read before the call below, which puts an address in the same register.
    const float angle = af(ctx, 1);
    call_game(rdram, ctx, guNormalize, {sp + 8, sp + 12, sp + 16});
    const float x = load_f32(rdram, sp + 8), y = load_f32(rdram, sp + 12), z = load_f32(rdram, sp + 16);
    const float an = angle * load_f32(rdram, mem::rotate_degrees_to_radians);
    const float s = call_float_fn(rdram, ctx, sinf, an);
    const float c = call_float_fn(rdram, ctx, cosf, an);
    // The length of the axis seen along y; it divides the first two rows.
    const float h = call_sqrtf(rdram, ctx, z * z + x * x);
    call_game(rdram, ctx, guMtxIdentF, {mf});
    // An axis along y has h = 0 and leaves the identity, whatever the angle. A NaN, as from a zero
    // axis, goes on into the matrix. For angle 0 and axis (0, 0, -1), h is 1 and the rows come out
    // as the identity.
    if (h != 0.0f || h != h) {
        const float i = 1.0f / h;
        const float row[3][4] = {
            {((-z) * c - x * (y * s)) * i, s * h, (c * x - (y * s) * z) * i, 0.0f},
            {(s * z - (c * y) * x) * i, h * c, ((-s) * x - (c * y) * z) * i, 0.0f},
            {-x, -y, -z, 0.0f},
        };
        for (int r = 0; r < 3; r++)
            for (int j = 0; j < 4; j++) store_f32(rdram, mf_element(mf, r, j), row[r][j]);
        for (int j = 0; j < 4; j++) store_f32(rdram, mf_element(mf, 3, j), j == 3 ? 1.0f : 0.0f);
    }
}

GAME_FUNC(guAlign) {
    const uint32_t m = a(ctx, 0), an = a(ctx, 1), x = a(ctx, 2), y = a(ctx, 3);
    // Read while the stack pointer is still the caller's; inside build_fixed the same index would
    // reach another word.
    const uint32_t z = arg_word(rdram, ctx, 4);
    build_fixed(rdram, ctx, m, [&](uint32_t tmp) { call_game(rdram, ctx, guAlignF, {tmp, an, x, y, z}); });
}

GAME_FUNC(guScaleF) {
    const uint32_t mf = a(ctx, 0);
    // The factors are still in their registers afterwards only because this is the local helper
    // and not a console call.
    identity(rdram, mf);
    store_f32(rdram, mf_element(mf, 0, 0), af(ctx, 1));
    store_f32(rdram, mf_element(mf, 1, 1), af(ctx, 2));
    store_f32(rdram, mf_element(mf, 2, 2), af(ctx, 3));
    store_f32(rdram, mf_element(mf, 3, 3), 1.0f);
}

GAME_FUNC(guScale) {
    const uint32_t m = a(ctx, 0), x = a(ctx, 1), y = a(ctx, 2), z = a(ctx, 3);
    build_fixed(rdram, ctx, m, [&](uint32_t tmp) { call_game(rdram, ctx, guScaleF, {tmp, x, y, z}); });
}

GAME_FUNC(guTranslateF) {
    const uint32_t mf = a(ctx, 0);
    identity(rdram, mf);
    // The offsets go in row 3, which is added unscaled to a row vector.
    store_f32(rdram, mf_element(mf, 3, 0), af(ctx, 1));
    store_f32(rdram, mf_element(mf, 3, 1), af(ctx, 2));
    store_f32(rdram, mf_element(mf, 3, 2), af(ctx, 3));
}

GAME_FUNC(guTranslate) {
    const uint32_t m = a(ctx, 0), x = a(ctx, 1), y = a(ctx, 2), z = a(ctx, 3);
    build_fixed(rdram, ctx, m, [&](uint32_t tmp) { call_game(rdram, ctx, guTranslateF, {tmp, x, y, z}); });
}

}  // namespace game
