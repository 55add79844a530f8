// Sphere tests against the pieces of a collision triangle (its face, an edge, a corner) and
// against a point. Each writes only its output parameters. The vector sums and products
// here are the element-wise vector routines' own operations, in their order.
#include "objects/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

// The swept-face tests share their shape: from the start height d0 of `base` and the end
// height d1 of the sphere's leading point, the crossing base + D * t, tested against the
// triangle. `in_front_only` is the segment casts' form, which needs the leading point to
// start in front of the plane; the body form lets the centre start up to r behind it.
uint32_t sweep(uint8_t* rdram, recomp_context* ctx, bool in_front_only) {
    const uint32_t p_addr = abi::arg(rdram, ctx, 0), d_addr = abi::arg(rdram, ctx, 1), tri = abi::arg(rdram, ctx, 3);
    const float r = arg_f(rdram, ctx, 2);
    const uint32_t end_out = abi::arg(rdram, ctx, 4), hit_out = abi::arg(rdram, ctx, 5);
    const FaceSweep s = sweep_face(rdram, load3(rdram, p_addr), load3(rdram, d_addr), r, tri, in_front_only);
    st(rdram, end_out, s.d1);
    if (!s.reaches_plane) return 0;
    store3(rdram, hit_out, s.crossing);
    return call_game(rdram, ctx, TrianglePointInside, {hit_out, tri});
}

// The gap from the body's origin to a point, less r, along the (ground-plane when `flat`)
// direction to it; the contact point lies that gap along the direction.
uint32_t touch_point(uint8_t* rdram, recomp_context* ctx, bool flat) {
    const uint32_t body = abi::arg(rdram, ctx, 0), point = abi::arg(rdram, ctx, 2);
    const float limit = arg_f(rdram, ctx, 1), r = arg_f(rdram, ctx, 3);
    const uint32_t gap_out = abi::arg(rdram, ctx, 4), dir_out = abi::arg(rdram, ctx, 5), point_out = abi::arg(rdram, ctx, 6);
    const V3 origin = load3(rdram, body + mem::collision_body::position);
    store3(rdram, dir_out, sub3(load3(rdram, point), origin));
    if (flat) st(rdram, dir_out + 4, 0.0f);
    const float gap = call_f(rdram, ctx, Vec3Normalize, {dir_out}) - r;
    st(rdram, gap_out, gap);
    if (gap > limit) return 0;
    const V3 dir = load3(rdram, dir_out);
    store3(rdram, point_out, {origin.x + dir.x * gap, origin.y + dir.y * gap, origin.z + dir.z * gap});
    return 1;
}

}  // namespace

GAME_FUNC(TrianglePointInside) {
    abi::ret(ctx, point_in_triangle(rdram, load3(rdram, abi::arg(rdram, ctx, 0)), abi::arg(rdram, ctx, 1)) ? 1 : 0);
}

GAME_FUNC(BodySweepTriangle) { abi::ret(ctx, sweep(rdram, ctx, false)); }
GAME_FUNC(SphereSweepTriangle) { abi::ret(ctx, sweep(rdram, ctx, true)); }

// The body's heading (a segment of length r from its origin along its velocity) against
// the segment AB. The edge point is taken at the heading's parameter, as the game does.
GAME_FUNC(SphereSweepEdge) {
    const uint32_t body = abi::arg(rdram, ctx, 0), a_addr = abi::arg(rdram, ctx, 2), b_addr = abi::arg(rdram, ctx, 3);
    const uint32_t r_bits = abi::arg(rdram, ctx, 1);
    const float r = word_float(r_bits);
    const uint32_t dist_out = abi::arg(rdram, ctx, 4), dir_out = abi::arg(rdram, ctx, 5);
    const V3 origin = load3(rdram, body + mem::collision_body::position);

    StackFrame frame(ctx, 16);
    const uint32_t heading = frame.base();
    call_game(rdram, ctx, Vec3Copy, {body + mem::collision_body::velocity, heading});
    call_game(rdram, ctx, Vec3Normalize, {heading});
    call_game(rdram, ctx, Vec3Scale, {heading, r_bits});
    const V3 h = load3(rdram, heading);
    const V3 v = sub3({h.x + origin.x, h.y + origin.y, h.z + origin.z}, origin);
    const V3 a = load3(rdram, a_addr);
    const V3 w = sub3(a, origin), e = sub3(load3(rdram, b_addr), a);

    const float ve = dot3(v, e), vv = dot3(v, v), ee = dot3(e, e);
    const float det = ee * vv - ve * ve;
    if (det < 0.0f) {
        if (ld(rdram, mem::edge_det_negative) > flip_sign(det)) return abi::ret(ctx, 0);
    } else if (ld(rdram, mem::edge_det_positive) > det) {
        return abi::ret(ctx, 0);
    }
    const float wv = dot3(w, v), we = dot3(w, e);
    const float u = (wv * ve - we * vv) / det;
    const float t = (ve * u + wv) / vv;
    const float limit = ld(rdram, mem::edge_param_limit);
    if (u < 0.0f || u > limit || t < 0.0f || t > limit) return abi::ret(ctx, 0);

    const V3 point{a.x + e.x * t, a.y + e.y * t, a.z + e.z * t};
    store3(rdram, dir_out, sub3(point, origin));
    const float len = call_f(rdram, ctx, Vec3Normalize, {dir_out});
    st(rdram, dist_out, len);
    abi::ret(ctx, len < r ? 1 : 0);
}

GAME_FUNC(SphereTouchPoint) { abi::ret(ctx, touch_point(rdram, ctx, false)); }
GAME_FUNC(SphereTouchPointFlat) { abi::ret(ctx, touch_point(rdram, ctx, true)); }

}  // namespace game
