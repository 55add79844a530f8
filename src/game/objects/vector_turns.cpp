// Ground-plane turns: a direction turned toward another by at most an angle, rotations by an
// angle or by a given sine and cosine, and the angle between two directions from a point.
// Vectors handed to other game routines lie on the console stack, where those routines read
// them.
#include "objects/local.h"
#include "objects/objects.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

// (x, y) turned: (s*y + c*x, c*y - s*x).
void rotate(uint8_t* rdram, uint32_t v, float s, float c) {
    // Both components are read before either store, because v is turned in place. A positive sine
    // turns +x toward -y: (1, 0) with s = 1, c = 0 becomes (0, -1).
    const float x = ld(rdram, v), y = ld(rdram, v + 4);
    const float nx = s * y + c * x;
    const float ny = c * y - s * x;
    st(rdram, v, nx);
    st(rdram, v + 4, ny);
}

// u = p1 - p0 and w = p2 - p0, both normalised.
void directions_from(uint8_t* rdram, recomp_context* ctx, uint32_t p0, uint32_t p1, uint32_t p2, uint32_t u,
                     uint32_t w) {
    call_game(rdram, ctx, Vec2Sub, {u, p1, p0});
    call_game(rdram, ctx, Vec2Sub, {w, p2, p0});
    call_game(rdram, ctx, Vec2Normalize, {u});
    call_game(rdram, ctx, Vec2Normalize, {w});
}

// The square root of k - c*c, negated first when it is not above zero.
float root_of_rest(uint8_t* rdram, recomp_context* ctx, float k, float c) {
    // When c*c exceeds k, the result is the root of the excess rather than of a negative number:
    // for k = 1 and c = 1.25, x goes from -0.5625 to 0.5625 and the root is 0.75.
    float x = k - c * c;
    if (!(x > 0.0f)) x = flip_sign(x);
    return sqrt_f(rdram, ctx, x);
}

}  // namespace

// Turns v in place and keeps its length. Returns 1 when v has taken the target's direction and 0
// when it was only turned by the angle. The target is normalised in place for the comparisons and
// scaled back at the end, so it has to be writable.
GAME_FUNC(Vec2ComputeA) {
    const uint32_t v = abi::arg(rdram, ctx, 0), target = abi::arg(rdram, ctx, 1);
    const float angle = arg_f(rdram, ctx, 2);
    StackFrame frame(ctx, 16);
    const uint32_t r1 = frame.base(), r2 = r1 + 8;

    const float lv = call_f(rdram, ctx, Vec2Normalize, {v});
    const float lt = call_f(rdram, ctx, Vec2Normalize, {target});
    const float d = call_f(rdram, ctx, Vec2Distance, {v, target});
    const float s1 = sin_f(rdram, ctx, angle);
    uint32_t result;
    // d is the chord between two unit vectors, 2 sin(half the angle between them), and is compared
    // with the sine of the step. For a step of 30 degrees the limit is 0.5, which a gap of about
    // 28.96 degrees reaches.
    if (d <= s1) {
        call_game(rdram, ctx, Vec2Copy, {target, v});
        call_game(rdram, ctx, Vec2Scale, {v, float_word(lv)});
        result = 1;
    } else {
        // The direction of the turn is not known yet, so both are tried: r1 is v turned by the
        // angle, r2 by turn_full_angle less the angle. The one nearer the target wins.
        const float a2 = ld(rdram, mem::turn_full_angle) - angle;
        const float s2 = sin_f(rdram, ctx, a2);
        const float c1 = cos_f(rdram, ctx, angle);
        const float c2 = cos_f(rdram, ctx, a2);
        const float ux = ld(rdram, v), uy = ld(rdram, v + 4);
        st(rdram, r1, ux * c1 + uy * s1);
        st(rdram, r1 + 4, uy * c1 - ux * s1);
        st(rdram, r2, ux * c2 + uy * s2);
        st(rdram, r2 + 4, uy * c2 - ux * s2);
        const float e1 = call_f(rdram, ctx, Vec2Distance, {r1, target});
        const float e2 = call_f(rdram, ctx, Vec2Distance, {r2, target});
        const uint32_t chosen = e2 > e1 ? r1 : r2;  // ties and NaN take the second
        st(rdram, v, ld(rdram, chosen) * lv);
        st(rdram, v + 4, ld(rdram, chosen + 4) * lv);
        result = 0;
    }
    // Both branches measure against the unit target, so its length comes back only here.
    call_game(rdram, ctx, Vec2Scale, {target, float_word(lt)});
    abi::ret(ctx, result);
}

// Packs x and z into two-float vectors on the stack for Vec2ComputeA. The target is a copy, so the
// caller's stays untouched, and v's y is neither read nor written. The length kept is that of the
// x, z part.
GAME_FUNC(Vec3TurnTowardXZ) {
    const uint32_t v = abi::arg(rdram, ctx, 0), target = abi::arg(rdram, ctx, 1), angle = abi::arg(rdram, ctx, 2);
    StackFrame frame(ctx, 16);
    const uint32_t tv = frame.base(), tt = tv + 8;
    call_game(rdram, ctx, memset, {tv, 0, 8});
    call_game(rdram, ctx, memset, {tt, 0, 8});
    mem_u32(rdram, tv) = mem_u32(rdram, v);
    mem_u32(rdram, tv + 4) = mem_u32(rdram, v + 8);
    mem_u32(rdram, tt) = mem_u32(rdram, target);
    mem_u32(rdram, tt + 4) = mem_u32(rdram, target + 8);
    const uint32_t result = call_game(rdram, ctx, Vec2ComputeA, {tv, tt, angle});
    mem_u32(rdram, v) = mem_u32(rdram, tv);
    mem_u32(rdram, v + 8) = mem_u32(rdram, tv + 4);
    abi::ret(ctx, result);
}

GAME_FUNC(Vec2Rotate) {
    const uint32_t v = abi::arg(rdram, ctx, 0);
    // The angle is scaled here before the sine and cosine, whereas Vec2ComputeA takes its angle
    // unscaled.
    const float a = arg_f(rdram, ctx, 1) * ld(rdram, mem::rotate_angle_scale);
    const float s = sin_f(rdram, ctx, a);
    const float c = cos_f(rdram, ctx, a);
    rotate(rdram, v, s, c);
}

// The sine comes before the cosine. The pair is not normalised, so s = c = 1 turns (1, 0) into (1,
// -1) and lengthens it.
GAME_FUNC(Vec2RotateSinCos) { rotate(rdram, abi::arg(rdram, ctx, 0), arg_f(rdram, ctx, 1), arg_f(rdram, ctx, 2)); }

GAME_FUNC(Vec3RotateY) {
    const uint32_t v = abi::arg(rdram, ctx, 0), angle = abi::arg(rdram, ctx, 1);
    StackFrame frame(ctx, 8);
    const uint32_t t = frame.base();
    call_game(rdram, ctx, memset, {t, 0, 8});
    mem_u32(rdram, t) = mem_u32(rdram, v);
    mem_u32(rdram, t + 4) = mem_u32(rdram, v + 8);
    call_game(rdram, ctx, Vec2Rotate, {t, angle});
    call_game(rdram, ctx, Vec3Set, {v, mem_u32(rdram, t), mem_u32(rdram, v + 4), mem_u32(rdram, t + 4)});
}

// Gives a linear function of the squared chord q between the unit directions, not an angle. As q =
// 2 - 2 cos, constants c1 = 2 and c2 = 0.5 would make it the cosine.
GAME_FUNC(Vec2AngleBetween) {
    const uint32_t p0 = abi::arg(rdram, ctx, 0), p1 = abi::arg(rdram, ctx, 1), p2 = abi::arg(rdram, ctx, 2);
    StackFrame frame(ctx, 16);
    const uint32_t u = frame.base(), w = u + 8;
    directions_from(rdram, ctx, p0, p1, p2, u, w);
    const float dy = ld(rdram, u + 4) - ld(rdram, w + 4);
    const float dx = ld(rdram, u) - ld(rdram, w);
    const float q = dy * dy + dx * dx;
    abi::ret_float(ctx, ld(rdram, mem::angle_between_c2) * (ld(rdram, mem::angle_between_c1) - q));
}

// The root carries no sign, so the side on which p2 lies is lost; Vec2ComputeB recovers it.
GAME_FUNC(Vec2AngleSine) {
    const uint32_t p0 = abi::arg(rdram, ctx, 0), p1 = abi::arg(rdram, ctx, 1), p2 = abi::arg(rdram, ctx, 2);
    const float r = call_f(rdram, ctx, Vec2AngleBetween, {p0, p1, p2});
    abi::ret_float(ctx, root_of_rest(rdram, ctx, ld(rdram, mem::angle_sine_k), r));
}

// Finds the sign of the sine by trial: u is turned by +s and by -s, and the copy that lands nearer
// w decides. For u = (1, 0), w = (0, -1), s = 1, c = 0 the first copy meets w, so the result is
// +1. A tie gives -s.
GAME_FUNC(Vec2ComputeB) {
    const uint32_t p0 = abi::arg(rdram, ctx, 0), p1 = abi::arg(rdram, ctx, 1), p2 = abi::arg(rdram, ctx, 2);
    StackFrame frame(ctx, 32);
    const uint32_t u = frame.base(), w = u + 8, first = u + 16, second = u + 24;
    directions_from(rdram, ctx, p0, p1, p2, u, w);
    const float e = call_f(rdram, ctx, Vec2Distance, {u, w});
    const float c = ld(rdram, mem::turn_sign_c2) * (ld(rdram, mem::turn_sign_c1) - e * e);
    const float s = root_of_rest(rdram, ctx, ld(rdram, mem::turn_sign_k), c);
    // Read as a raw word because Vec2Scale takes the float's bits. Both vectors get the same
    // factor, so the two distances stay comparable.
    const uint32_t k = mem_u32(rdram, mem::turn_sign_scale);
    call_game(rdram, ctx, Vec2Scale, {u, k});
    call_game(rdram, ctx, Vec2Scale, {w, k});
    call_game(rdram, ctx, Vec2Copy, {u, first});
    call_game(rdram, ctx, Vec2Copy, {u, second});
    call_game(rdram, ctx, Vec2RotateSinCos, {first, float_word(s), float_word(c)});
    call_game(rdram, ctx, Vec2RotateSinCos, {second, float_word(flip_sign(s)), float_word(c)});
    const float da = call_f(rdram, ctx, Vec2Distance, {first, w});
    const float db = call_f(rdram, ctx, Vec2Distance, {second, w});
    abi::ret_float(ctx, db > da ? s : flip_sign(s));
}

}  // namespace game
