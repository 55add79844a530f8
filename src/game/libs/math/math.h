#pragma once
// The console's single-precision maths library.
//   trig.cpp         sinf, cosf, sqrtf
//   matrix.cpp       guNormalize, identity, product, point transform, float <-> fixed point,
//                    rotation (roll, pitch, heading), alignment, scale, translation
//   view.cpp         guLookAtReflectF/guLookAtReflect, guPerspectiveF/guPerspective
// Float matrices: 16 floats, [row][column] at +16*row + 4*column, points as row vectors.
// Fixed-point matrices: signed 16.16, integer halves in the first 32 bytes, fractions after.
#include "recomp/context.h"
#include "recomp/mod_patches.h"

namespace game {

GAME_FUNC(sinf);   // f12 -> f0
GAME_FUNC(cosf);   // f12 -> f0
GAME_FUNC(sqrtf);  // f12 -> f0

GAME_FUNC(guNormalize);    // (float* x, float* y, float* z)
GAME_FUNC(guMtxIdentF);    // (mf)
GAME_FUNC(guMtxIdent);     // (m)
GAME_FUNC(guMtxCatF);      // (a, b, result)
GAME_FUNC(guMtxXFMF);      // (mf, x, y, z, ox*, oy*, oz*)
GAME_FUNC(guMtxF2L);       // (mf, m)
GAME_FUNC(guMtxL2F);       // (mf, m)
GAME_FUNC(guRotateRPYF);   // (mf, r, p, h) degrees
GAME_FUNC(guRotateRPY);    // (m, r, p, h)
GAME_FUNC(guAlignF);       // (mf, a, x, y, z)
GAME_FUNC(guAlign);        // (m, a, x, y, z)
GAME_FUNC(guScaleF);       // (mf, x, y, z)
GAME_FUNC(guScale);        // (m, x, y, z)
GAME_FUNC(guTranslateF);   // (mf, x, y, z)
GAME_FUNC(guTranslate);    // (m, x, y, z)

GAME_FUNC(guLookAtReflectF);  // (mf, lookat, eye xyz, at xyz, up xyz)
GAME_FUNC(guLookAtReflect);   // (m, lookat, eye xyz, at xyz, up xyz)
GAME_FUNC(guPerspectiveF);    // (mf, u16* norm or 0, fovy, aspect, near, far, scale)
GAME_FUNC(guPerspective);     // (m, u16* norm or 0, fovy, aspect, near, far, scale)

// The address of a float matrix's element at [row][col].
inline uint32_t mf_element(uint32_t mf, int row, int col) { return mf + 16u * row + 4u * col; }

// Native helpers for game code: one float through the game function in f12, result f0.
inline float call_float_fn(uint8_t* rdram, recomp_context* ctx, GameFunction f, float x) {
    recomp::set_fpr_float(ctx, 12, x);
    f(rdram, ctx);
    return recomp::fpr_float(ctx, 0);
}
// sqrtf, the one most called, computed in place (the same registers left behind) while nothing
// (a mod's jump, a test double) is patched in its place, else called.
inline float call_sqrtf(uint8_t* rdram, recomp_context* ctx, float x) {
    if (recomp::mods::has_jump_patch(reinterpret_cast<const void*>(sqrtf))) return call_float_fn(rdram, ctx, sqrtf, x);
    recomp::set_fpr_float(ctx, 12, x);
    const float r = __builtin_sqrtf(x);
    recomp::set_fpr_float(ctx, 0, r);
    return r;
}

}  // namespace game
