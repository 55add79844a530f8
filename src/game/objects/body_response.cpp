// What a collision body does on a contact: its velocity turned off the surface with its
// speed kept, pushed back out, damped by both materials; the pass over the triangles of one
// cell (the face first, then the edges and corners a triangle enables) with the contact
// handlers it raises; and the pushes between two bodies.
#include <cmath>

#include "crash/crash.h"
#include "objects/local.h"
#include "objects/objects.h"
#include "recomp/mod_patches.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

void copy3(uint8_t* rdram, uint32_t from, uint32_t to) {
    for (uint32_t i = 0; i < 12; i += 4) mem_u32(rdram, to + i) = mem_u32(rdram, from + i);
}

uint16_t handler_mask(uint8_t* rdram, uint32_t body) { return half_u(rdram, material_of(rdram, body) + mem::collision_material::handler_mask); }

void raise(uint8_t* rdram, recomp_context* ctx, uint32_t kind, uint32_t body, uint32_t argument) {
    call_game(rdram, ctx, BodyCallHandler, {kind, body, argument});
}

// Kind 1 when the damping applied and the body's material asks for it.
void raise_touch(uint8_t* rdram, recomp_context* ctx, uint32_t damped, uint32_t body, uint32_t tri) {
    if (damped != 0 && (handler_mask(rdram, body) & 0x1) != 0) raise(rdram, ctx, 1, body, tri);
}

// A body that missed but stays within the near-contact distance of the surface still counts
// as touching, once it has touched something earlier in the step.
bool near_touch(uint8_t* rdram, uint32_t body, float distance, float r) {
    return static_cast<double>(std::fabs(distance - r)) < ld64(rdram, mem::near_contact) &&
           half_u(rdram, body + mem::collision_body::contacts) != 0;
}

// The bounce and push shared by edge and corner contacts and the body pushes: the velocity
// turned off `dir`, the position moved `push` along it, the damping of the surface profile.
uint32_t bounce(uint8_t* rdram, recomp_context* ctx, uint32_t body, uint32_t dir, float push, uint32_t surface) {
    call_game(rdram, ctx, Vec3Reflect, {body + mem::collision_body::velocity, dir});
    call_game(rdram, ctx, Vec3AddScaled, {body + mem::collision_body::position, dir, float_word(push)});
    return call_game(rdram, ctx, BodySurfaceResponse, {body, surface, dir});
}

// No test writes a signalling NaN, so a hit-point local still holding it was not written.
constexpr uint32_t kUnwritten = 0x7FBADBADu;

// One body against the pieces of one triangle; true when a contact was made (`done`).
struct CellPass {
    uint8_t* rdram;
    recomp_context* ctx;
    uint32_t body, slot, hit, dir;
    uint32_t touched = 0;

    bool edges(uint32_t tri, uint16_t flags, float r, uint32_t surface) {
        static constexpr uint16_t bits[3] = {0x0004, 0x0010, 0x0008};
        for (uint32_t j = 0; j < 3; j++) {
            if ((flags & bits[j]) == 0) continue;
            const uint32_t a = mem_u32(rdram, tri + 4 * j), b = mem_u32(rdram, tri + 4 * ((j + 1) % 3));
            if (call_game(rdram, ctx, SphereSweepEdge, {body, float_word(r), a, b, slot, dir}) == 0) {
                if (near_touch(rdram, body, ld(rdram, slot), r)) touched = 1;
                continue;
            }
            // The edge point found, from the origin before the push.
            const float distance = ld(rdram, slot);
            const V3 o = load3(rdram, body + mem::collision_body::position), d = load3(rdram, dir);
            const V3 edge_point{o.x + d.x * distance, o.y + d.y * distance, o.z + d.z * distance};
            const uint32_t damped = bounce(rdram, ctx, body, dir, distance - r, surface);
            // The contact point is the one a face or corner test of this pass wrote last; before
            // any has written one, the edge point.
            if (mem_u32(rdram, hit) == kUnwritten && mem_u32(rdram, hit + 4) == kUnwritten && mem_u32(rdram, hit + 8) == kUnwritten)
                store3(rdram, body + mem::collision_body::contact_point, edge_point);
            else
                copy3(rdram, hit, body + mem::collision_body::contact_point);
            copy3(rdram, dir, body + mem::collision_body::contact_normal);
            raise_touch(rdram, ctx, damped, body, tri);
            touched = 1;
            return true;
        }
        return false;
    }

    bool corners(uint32_t tri, uint16_t flags, float r, uint32_t surface) {
        static constexpr uint16_t bits[3] = {0x0020, 0x0040, 0x0080};
        for (uint32_t j = 0; j < 3; j++) {
            if ((flags & bits[j]) == 0) continue;
            const uint32_t corner = mem_u32(rdram, tri + 4 * j);
            if (call_game(rdram, ctx, SphereTouchPoint, {body, float_word(r), corner, 0, slot, dir, hit}) == 0) {
                if (near_touch(rdram, body, ld(rdram, slot), r)) touched = 1;
                continue;
            }
            const uint32_t damped = bounce(rdram, ctx, body, dir, ld(rdram, slot) - r, surface);
            copy3(rdram, hit, body + mem::collision_body::contact_point);
            copy3(rdram, tri + mem::collision_triangle::normal, body + mem::collision_body::contact_normal);
            raise_touch(rdram, ctx, damped, body, tri);
            touched = 1;
            return true;
        }
        return false;
    }

    // The triangle's face, then its edges and corners; gives whether a contact was made.
    bool triangle(uint32_t tri) {
        const uint16_t flags = half_u(rdram, tri + mem::collision_triangle::flags);
        const bool solid = (flags & mem::collision_triangle::not_solid) == 0;
        if ((flags & mem::collision_triangle::renormal) != 0)
            call_game(rdram, ctx, TriangleNormal,
                      {tri + mem::collision_triangle::normal, mem_u32(rdram, tri + mem::collision_triangle::v0), mem_u32(rdram, tri + mem::collision_triangle::v1), mem_u32(rdram, tri + mem::collision_triangle::v2)});
        const float r = ld(rdram, body + mem::collision_body::radius);
        const uint32_t surface = mem_u32(rdram, tri + mem::collision_triangle::profile);
        const float margin =
            (flags & mem::collision_triangle::no_margin) != 0
                ? 0.0f
                : ld(rdram, material_of(rdram, body) + mem::collision_material::margin) +
                      ld(rdram, profile_material_of(rdram, surface) + mem::collision_material::margin);
        const uint32_t face = call_game(rdram, ctx, BodySweepTriangle,
                                        {body + mem::collision_body::position, body + mem::collision_body::velocity, float_word(r + margin), tri, slot, hit});
        const float d1 = ld(rdram, slot);
        if (face != 0) {
            if (margin > 0.0f && margin > flip_sign(d1)) crash_from(rdram, ctx, fn::BodyCollideCell);
            if (!solid) {
                if (touched != 0 && (handler_mask(rdram, body) & 0x1) != 0) raise(rdram, ctx, 1, body, tri);
                return true;
            }
            const float depth = d1 + margin;
            st(rdram, slot, depth);
            call_game(rdram, ctx, Vec3Reflect, {body + mem::collision_body::velocity, tri + mem::collision_triangle::normal});
            call_game(rdram, ctx, Vec3AddScaled, {body + mem::collision_body::position, tri + mem::collision_triangle::normal, float_word(flip_sign(depth))});
            const uint32_t damped = call_game(rdram, ctx, BodySurfaceResponse, {body, surface, tri + mem::collision_triangle::normal});
            copy3(rdram, hit, body + mem::collision_body::contact_point);
            copy3(rdram, tri + mem::collision_triangle::normal, body + mem::collision_body::contact_normal);
            raise_touch(rdram, ctx, damped, body, tri);
            touched = 1;
            return true;
        }
        if (!solid) return false;
        if (near_touch(rdram, body, d1, r)) touched = 1;
        if ((flags & mem::collision_triangle::edges) != 0 && edges(tri, flags, r, surface)) return true;
        return (flags & mem::collision_triangle::corners) != 0 && corners(tri, flags, r, surface);
    }
};

// The push of body A by body B: the contact through `touch` (the sphere or the ground-plane
// test), A turned and pushed off B unless either body is not pushed. Gives the contact and
// the gap the test measured.
uint32_t push_apart(uint8_t* rdram, recomp_context* ctx, GameFunction touch, uint32_t a, float reach_a, uint32_t b,
                    float reach_b, float* gap_out) {
    StackFrame frame(ctx, 32);
    const uint32_t gap = frame.base(), dir = gap + 4, point = dir + 12;
    const uint32_t ok = call_game(rdram, ctx, touch,
                                  {a, float_word(reach_a), b + mem::collision_body::position, float_word(reach_b), gap, dir, point});
    *gap_out = ld(rdram, gap);
    if (ok == 0) return 0;
    if (((half_u(rdram, a + mem::collision_body::flags) | half_u(rdram, b + mem::collision_body::flags)) & mem::collision_body::not_pushed) != 0) return 2;
    bounce(rdram, ctx, a, dir, *gap_out - reach_a, mem_u32(rdram, b + mem::collision_body::profile));
    return 1;
}

}  // namespace

GAME_FUNC(Vec3Reflect) {
    const uint32_t v = abi::arg(rdram, ctx, 0), n_addr = abi::arg(rdram, ctx, 1);
    const float speed = call_f(rdram, ctx, Vec3Normalize, {v});
    V3 u = load3(rdram, v);
    const V3 n = load3(rdram, n_addr);
    const float d = dot3(u, n);
    if (!(d > 0.0f)) {
        store3(rdram, v, {u.x - (d * n.x + d * n.x), u.y - (d * n.y + d * n.y), u.z - (d * n.z + d * n.z)});
        call_game(rdram, ctx, Vec3Normalize, {v});
        u = load3(rdram, v);
    }
    store3(rdram, v, {u.x * speed, u.y * speed, u.z * speed});
}

GAME_FUNC(Vec3AddScaled) {
    const uint32_t p = abi::arg(rdram, ctx, 0), v = abi::arg(rdram, ctx, 1);
    const float s = arg_f(rdram, ctx, 2);
    for (uint32_t i = 0; i < 12; i += 4) st(rdram, p + i, ld(rdram, p + i) + ld(rdram, v + i) * s);
}

// The first contact of a step, or one on a surface turned away from the last contact's,
// keeps the share of the speed along the normal that both elasticities give; every contact
// scales the whole velocity by both retentions.
GAME_FUNC(BodySurfaceResponse) {
    const uint32_t body = abi::arg(rdram, ctx, 0), surface = abi::arg(rdram, ctx, 1), n_addr = abi::arg(rdram, ctx, 2);
    const V3 n = load3(rdram, n_addr);
    const float k = std::fabs(dot3(load3(rdram, body + mem::collision_body::contact_normal), n));
    const uint32_t mb = material_of(rdram, body), ms = profile_material_of(rdram, surface);
    const uint32_t velocity = body + mem::collision_body::velocity;
    uint32_t damped = 0;
    if (half_u(rdram, body + mem::collision_body::contacts) == 0 || static_cast<double>(k) < ld64(rdram, mem::surface_turn_threshold)) {
        const float cx = ld(rdram, mem::damping_base_x), cy = ld(rdram, mem::damping_base_y), cz = ld(rdram, mem::damping_base_z);
        const float f = cx - ld(rdram, ms + mem::collision_material::elasticity) * ld(rdram, mb + mem::collision_material::elasticity);
        st(rdram, velocity, ld(rdram, velocity) * (cx - std::fabs(n.x) * f));
        st(rdram, velocity + 4, ld(rdram, velocity + 4) * (cy - std::fabs(n.y) * f));
        st(rdram, velocity + 8, ld(rdram, velocity + 8) * (cz - std::fabs(n.z) * f));
        damped = 1;
    }
    const float keep = ld(rdram, ms + mem::collision_material::retention) * ld(rdram, mb + mem::collision_material::retention);
    for (uint32_t i = 0; i < 12; i += 4) st(rdram, velocity + i, ld(rdram, velocity + i) * keep);
    abi::ret(ctx, damped);
}

// Every triangle listed is visited, also after a contact. Afterwards kind 2 reports that a
// body which had touched earlier in the step touched again in this cell, kind 4 that it
// did not.
GAME_FUNC(BodyCollideCell) {
    const uint32_t body = abi::arg(rdram, ctx, 0), cell = abi::arg(rdram, ctx, 1), triangles = abi::arg(rdram, ctx, 2);
    StackFrame frame(ctx, 32);
    CellPass pass{rdram, ctx, body, frame.base(), frame.base() + 4, frame.base() + 16};
    for (uint32_t i = 0; i < 3; i++) mem_u32(rdram, pass.hit + 4 * i) = kUnwritten;

    const uint32_t list = mem_u32(rdram, cell + mem::collision_cell::triangles), count = half_u(rdram, cell + mem::collision_cell::triangle_count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t tri = triangles + mem::collision_triangle::size * half_u(rdram, list + 2 * i);
        const uint16_t flags = half_u(rdram, tri + mem::collision_triangle::flags);
        if ((half_u(rdram, body + mem::collision_body::flags) & mem::collision_body::skip_flagged) != 0 && (flags & mem::collision_triangle::cast_skip) != 0) continue;
        if (!pass.triangle(tri)) continue;
        if ((flags & mem::collision_triangle::takes_motion) != 0)
            mem_u32(rdram, mem_u32(rdram, body + mem::collision_body::profile) + mem::physics_profile::motion) =
                mem_u32(rdram, mem_u32(rdram, tri + mem::collision_triangle::profile) + mem::physics_profile::motion);
        if ((flags & mem::collision_triangle::global_handler) != 0) raise(rdram, ctx, 8, body, tri);
    }

    const bool had_contact = half_u(rdram, body + mem::collision_body::contacts) != 0;
    const uint16_t mask = handler_mask(rdram, body);
    if (pass.touched != 0) {
        if (had_contact && (mask & 0x2) != 0) raise(rdram, ctx, 2, body, 0);
    } else if (had_contact && (mask & 0x4) != 0) {
        raise(rdram, ctx, 4, body, 0);
    }
    half_u(rdram, body + mem::collision_body::contacts) = static_cast<uint16_t>(half_u(rdram, body + mem::collision_body::contacts) + pass.touched);
    abi::ret(ctx, pass.touched);
}

GAME_FUNC(BodyCollideBody) {
    const uint32_t a = abi::arg(rdram, ctx, 0), b = abi::arg(rdram, ctx, 1);
    float gap;
    const uint32_t r = push_apart(rdram, ctx, SphereTouchPoint, a, ld(rdram, a + mem::collision_body::radius), b,
                                  ld(rdram, b + mem::collision_body::radius), &gap);
    abi::ret(ctx, r != 0 ? 1 : 0);
}

// The ground-plane form with scaled radii; the distance out is the ground distance between
// the centres (not written when either body is not pushed).
// Most pairs of a crowd are out of reach: their gap is worked out here as SphereTouchPointFlat
// and Vec3Normalize work it out (in the stack temporaries only they read), while none of those
// has anything patched in its place; a pair within reach takes the calls.
GAME_FUNC(BodyCollideBodyFlat) {
    const uint32_t a = abi::arg(rdram, ctx, 0), b = abi::arg(rdram, ctx, 2), out = abi::arg(rdram, ctx, 4);
    const float reach_a = arg_f(rdram, ctx, 1) * ld(rdram, a + mem::collision_body::radius);
    const float reach_b = arg_f(rdram, ctx, 3) * ld(rdram, b + mem::collision_body::radius);
    if (abi::unpatched({SphereTouchPointFlat, Vec3Normalize, sqrtf})) {
        const V3 d = sub3(load3(rdram, b + mem::collision_body::position), load3(rdram, a + mem::collision_body::position));
        const float flat = 0.0f;
        const float sum = (flat * flat + d.x * d.x) + d.z * d.z;
        const float length = __builtin_sqrtf(sum), floor = ld(rdram, mem::vec3_min_divisor);
        const float apart = (floor > length ? floor : length) - reach_b;
        if (apart > reach_a) {
            st(rdram, out, reach_b + apart);
            abi::ret(ctx, 0);
            return;
        }
    }
    float gap;
    const uint32_t r = push_apart(rdram, ctx, SphereTouchPointFlat, a, reach_a, b, reach_b, &gap);
    if (r != 2) st(rdram, out, reach_b + gap);
    abi::ret(ctx, r != 0 ? 1 : 0);
}

}  // namespace game
