// Viewing matrices: the reflection look-at and the perspective projection.
#include "memory/prelude.h"
#include "memory/libs.h"
#include "memory/records/libs.h"
#include "libs/math/math.h"
#include "recomp/float_conv.h"

namespace game {
namespace {

using recomp::load_f32;
using recomp::load_f64;
using recomp::mem_u8;
using recomp::store_f32;

uint8_t direction_byte(float x) {
    // 1.0 would give 128, too large for a signed byte, and is held at 127, while -1.0 gives -128
    // and fits. Truncation toward zero also absorbs a unit component that rounding has left
    // slightly below -1.
    const float v = x * 128.0f;
    if (v >= 127.0f) return 127;
    return static_cast<uint8_t>(recomp::trunc_w_s(v));
}

struct Vec {
    float x, y, z;
};

Vec scaled(Vec v, float n) { return {v.x * n, v.y * n, v.z * n}; }
float dot(Vec a, Vec b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

void write_light(uint8_t* rdram, uint32_t l, uint8_t green, Vec dir) {
    const uint8_t colour[3] = {0, green, 0};
    for (int i = 0; i < 3; i++) {
        // Each colour is stored twice, in both copies that the light record holds.
        mem_u8(rdram, l + mem::gfx_light::col + i) = colour[i];
        mem_u8(rdram, l + mem::gfx_light::colc + i) = colour[i];
    }
    mem_u8(rdram, l + mem::gfx_light::pad1) = 0;
    mem_u8(rdram, l + mem::gfx_light::pad2) = 0;
    mem_u8(rdram, l + mem::gfx_light::dir + 0) = direction_byte(dir.x);
    mem_u8(rdram, l + mem::gfx_light::dir + 1) = direction_byte(dir.y);
    mem_u8(rdram, l + mem::gfx_light::dir + 2) = direction_byte(dir.z);
}

// The four doubles that differ between the float and the fixed-point perspective.
struct PerspectiveConstants {
    // These are addresses of doubles in game data, not the values, which are loaded at the point
    // of use.
    uint32_t dtor, limit, numerator, split;
};

void perspective(uint8_t* rdram, recomp_context* ctx, uint32_t mf, uint32_t norm, float fovy, float aspect,
                 float near, float far, float scale, const PerspectiveConstants& k) {
    call_game(rdram, ctx, guMtxIdentF, {mf});
    const float angle = static_cast<float>(static_cast<double>(fovy) * load_f64(rdram, k.dtor));
    const float half = angle * 0.5f;
    // A half angle of 45 degrees gives 1. Dividing by the aspect for x alone makes a wide view
    // cover more in x than in y.
    const float cot = call_float_fn(rdram, ctx, cosf, half) / call_float_fn(rdram, ctx, sinf, half);
    store_f32(rdram, mf_element(mf, 0, 0), cot / aspect);
    store_f32(rdram, mf_element(mf, 1, 1), cot);
    // Together with the -1 and the term in row 3, this maps z = -near to a depth of -1 and z =
    // -far to 1 after division by w, which is -z.
    store_f32(rdram, mf_element(mf, 2, 2), (near + far) / (near - far));
    store_f32(rdram, mf_element(mf, 2, 3), -1.0f);
    store_f32(rdram, mf_element(mf, 3, 2), (near * 2.0f * far) / (near - far));
    store_f32(rdram, mf_element(mf, 3, 3), 0.0f);
    // Scales w along with x, y and z, so the factor cancels in the division and only changes the
    // size of the stored numbers.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) store_f32(rdram, mf_element(mf, i, j), load_f32(rdram, mf_element(mf, i, j)) * scale);
    if (norm == 0) return;
    const float s = near + far;
    uint16_t value;
    // Small sums of near and far take the largest 16-bit value; beyond the limit the value falls
    // as the sum grows.
    if (load_f64(rdram, k.limit) >= static_cast<double>(s)) {
        value = 0xFFFF;
    } else {
        const double q = load_f64(rdram, k.numerator) / static_cast<double>(s);
        const double split = load_f64(rdram, k.split);
        const uint32_t u = to_unsigned(q, split);
        value = static_cast<uint16_t>(u);
        // Tested after the cut to 16 bits, so the stored value is never 0.
        if (value == 0) value = 1;
    }
    recomp::mem_u16(rdram, norm) = value;
}

}  // namespace

GAME_FUNC(guLookAtReflectF) {
    auto w = [&](int i) { return arg_word(rdram, ctx, i); };
    auto f = [&](int i) { return word_float(w(i)); };
    // The lambdas read registers and stack at the time they are used, so every argument is fetched
    // here, before the first console call changes them.
    const uint32_t mf = w(0), l = w(1);
    const Vec eye{f(2), f(3), f(4)}, at{f(5), f(6), f(7)}, up{f(8), f(9), f(10)};
    call_game(rdram, ctx, guMtxIdentF, {mf});

    // The numerator sets the length and sign of the result, and is read from game data on each
    // use. A zero vector, as when eye and target coincide, has no finite result.
    auto normalise = [&](Vec v, uint32_t numerator) {
        const float len = call_sqrtf(rdram, ctx, dot(v, v));
        const float n = static_cast<float>(load_f64(rdram, numerator) / static_cast<double>(len));
        return scaled(v, n);
    };
    const Vec look = normalise({at.x - eye.x, at.y - eye.y, at.z - eye.z}, mem::look_at_norm_look);
    // The cross product of up and look. It vanishes when the two are parallel, so up must point
    // another way.
    const Vec right =
        normalise({up.y * look.z - up.z * look.y, up.z * look.x - up.x * look.z, up.x * look.y - up.y * look.x},
                  mem::look_at_norm_axis);
    // Computed afresh from look and right, because the up given need not be at right angles to
    // look.
    const Vec up2 = normalise(
        {look.y * right.z - look.z * right.y, look.z * right.x - look.x * right.z, look.x * right.y - look.y * right.x},
        mem::look_at_norm_axis);

    write_light(rdram, l + mem::gfx_look_at::x, 0, right);
    write_light(rdram, l + mem::gfx_look_at::y, 0x80, up2);

    const Vec cols[3] = {right, up2, look};
    // The axes are stored as columns, so that a row vector times the matrix gives its dot product
    // with each. Row 3 moves the eye to the origin: an eye of (0, 0, 5) with a look column of (0,
    // 0, 1) gets -5 there, and 5 - 5 = 0.
    for (int c = 0; c < 3; c++) {
        store_f32(rdram, mf_element(mf, 0, c), cols[c].x);
        store_f32(rdram, mf_element(mf, 1, c), cols[c].y);
        store_f32(rdram, mf_element(mf, 2, c), cols[c].z);
        store_f32(rdram, mf_element(mf, 3, c), -dot(eye, cols[c]));
    }
    store_f32(rdram, mf_element(mf, 0, 3), 0.0f);
    store_f32(rdram, mf_element(mf, 1, 3), 0.0f);
    store_f32(rdram, mf_element(mf, 2, 3), 0.0f);
    store_f32(rdram, mf_element(mf, 3, 3), 1.0f);
}

GAME_FUNC(guLookAtReflect) {
    uint32_t words[11];
    // Copied before the frame moves the stack pointer, from which the words past the fourth are
    // found.
    for (int i = 0; i < 11; i++) words[i] = arg_word(rdram, ctx, i);
    // The 48 bytes under the matrix hold the 11 outgoing argument words, which take 44.
    StackFrame frame(ctx, 64 + 48);
    const uint32_t tmp = frame.base() + 48;
    call_game(rdram, ctx, guLookAtReflectF,
              {tmp, words[1], words[2], words[3], words[4], words[5], words[6], words[7], words[8], words[9],
               words[10]});
    call_game(rdram, ctx, guMtxF2L, {tmp, words[0]});
}

GAME_FUNC(guPerspectiveF) {
    auto w = [&](int i) { return arg_word(rdram, ctx, i); };
    perspective(
        rdram, ctx, w(0), w(1), word_float(w(2)), word_float(w(3)), word_float(w(4)), word_float(w(5)),
        word_float(w(6)),
        {mem::perspective_f_dtor, mem::perspective_f_limit, mem::perspective_f_numerator, mem::perspective_f_split});
}

GAME_FUNC(guPerspective) {
    uint32_t words[7];
    for (int i = 0; i < 7; i++) words[i] = arg_word(rdram, ctx, i);
    StackFrame frame(ctx, 64 + 32);
    const uint32_t tmp = frame.base() + 32;
    // Calls the shared helper and not guPerspectiveF, as this variant has its own four constants.
    // The norm value goes straight to the caller's address; only the matrix passes through the
    // temporary.
    perspective(rdram, ctx, tmp, words[1], word_float(words[2]), word_float(words[3]), word_float(words[4]),
                word_float(words[5]), word_float(words[6]),
                {mem::perspective_dtor, mem::perspective_limit, mem::perspective_numerator, mem::perspective_split});
    // The destination comes from the saved words, since the registers have been reused by now.
    call_game(rdram, ctx, guMtxF2L, {tmp, words[0]});
}

}  // namespace game
