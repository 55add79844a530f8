#pragma once
// Helpers shared by the files of this folder: the swept-sphere face and point tests, the
// cells a cast visits, the bounds of usable memory, a body's material, halfwords, particles and
// emitters by index. The
// float, vector and matrix helpers the model code shares are in geometry.h.
#include <cstdint>

#include "memory/prelude.h"
#include "objects/geometry.h"
#include "objects/objects.h"
#include "recomp/memory.h"

namespace game::objects {

// The face test of the swept-sphere contacts on values: the end height d1 of the sphere's
// leading point, whether the sweep reaches the triangle's plane (the point-inside test then
// decides) and where it crosses it. `in_front_only` is the casts' form.
struct FaceSweep {
    float d1;
    bool reaches_plane;
    V3 crossing;
};
inline FaceSweep sweep_face(uint8_t* rdram, V3 p, V3 d, float r, uint32_t tri, bool in_front_only) {
    const V3 n = load3(rdram, tri + mem::collision_triangle::normal);
    const V3 v0 = load3(rdram, mem_u32(rdram, tri + mem::collision_triangle::v0));

    const V3 q{p.x - n.x * r, p.y - n.y * r, p.z - n.z * r};  // the point nearest the plane
    const V3 e{q.x + d.x, q.y + d.y, q.z + d.z};
    const V3 base = in_front_only ? q : p;
    const float d0 = dot3(sub3(base, v0), n);
    const float d1 = dot3(sub3(e, v0), n);

    float t;
    if (in_front_only) {
        if (d0 < 0.0f || d1 > 0.0f) return {d1, false, {}};
        const float s = magnitude(d1) + d0;
        t = s > 0.0f ? magnitude(d0) / s : s;
    } else {
        if (d0 < 0.0f && magnitude(d0) > r) return {d1, false, {}};
        if (d1 > 0.0f) return {d1, false, {}};
        const float s = d1 + d0;
        t = s == 0.0f ? s : d0 / s;
    }
    return {d1, true, {t * d.x + base.x, t * d.y + base.y, t * d.z + base.z}};
}

// TrianglePointInside on a point given by value. It works in the coordinate plane that drops
// the normal's largest component; a zero cross product counts as +1, so a point on the border
// is inside for one winding only. The kept coordinates are taken as values and the corners read
// one after another (pointer, then its two coordinates), so that all of them stay in registers.
inline bool point_in_triangle(uint8_t* rdram, V3 p, uint32_t tri) {
    const V3 n = load3(rdram, tri + mem::collision_triangle::normal);
    const float ax = magnitude(n.x), ay = magnitude(n.y), az = magnitude(n.z);
    uint32_t u, w;  // byte offsets of the two coordinates kept
    float pu, pw;
    if (ax > ay) {
        if (ax > az) u = 8, w = 4, pu = p.z, pw = p.y;
        else u = 0, w = 4, pu = p.x, pw = p.y;
    } else {
        if (az < ay) u = 0, w = 8, pu = p.x, pw = p.z;
        else u = 0, w = 4, pu = p.x, pw = p.y;
    }
    const uint32_t v0 = mem_u32(rdram, tri);
    const float x0 = ld(rdram, v0 + u) - pu, y0 = ld(rdram, v0 + w) - pw;
    const uint32_t v1 = mem_u32(rdram, tri + 4);
    const float x1 = ld(rdram, v1 + u) - pu, y1 = ld(rdram, v1 + w) - pw;
    const uint32_t v2 = mem_u32(rdram, tri + 8);
    const float x2 = ld(rdram, v2 + u) - pu, y2 = ld(rdram, v2 + w) - pw;
    const int s0 = x0 * y1 - x1 * y0 >= 0.0f ? 1 : -1;
    const int s1 = x1 * y2 < y1 * x2 ? -1 : 1;
    const int s2 = x2 * y0 - x0 * y2 >= 0.0f ? 1 : -1;
    const int sum = s0 + s1 + s2;
    return sum == 3 || sum == -3;
}

// The cells a cast from `from` along `move` visits, as GridCellRange gives them (col0, row0,
// col1, row1; crossed when there are none), and the cell GridGetCell gives for a column and row.
struct CellRange {
    int16_t col0, row0, col1, row1;
};
CellRange cast_cells(uint8_t* rdram, uint32_t grid, V3 from, V3 move, float radius);
uint32_t grid_cell(uint8_t* rdram, uint32_t grid, int32_t col, int32_t row);
// Whether the casts may compute their callees' answers directly: none of them is patched.
bool cast_callees_unpatched();

// Whether `size` bytes at console address `a` lie in the usable part of console memory. Code
// that reads ahead of the game's own order (a copy of what a cast reads, the next triangles of
// a cell) reads only such bytes: beyond them the read would stop the program where the game's
// order might not have reached.
inline bool readable(uint32_t a, uint32_t size) { return recomp::rdram_offset(a) <= recomp::rdram_usable_size - size; }

// The CollisionMaterial of a body (through its PhysicsProfile) and of a surface profile.
inline uint32_t profile_material_of(uint8_t* rdram, uint32_t profile) { return mem_u32(rdram, profile + mem::physics_profile::material); }
inline uint32_t material_of(uint8_t* rdram, uint32_t body) { return profile_material_of(rdram, mem_u32(rdram, body + mem::collision_body::profile)); }

// Halfwords at console addresses.
inline uint16_t& half_u(uint8_t* rdram, uint32_t a) { return recomp::mem_u16(rdram, a); }
inline int16_t& half_s(uint8_t* rdram, uint32_t a) { return recomp::mem_s16(rdram, a); }

// Particle k and emitter slot i of a ParticleSystem.
inline uint32_t particle_at(uint8_t* rdram, uint32_t system, int32_t k) {
    return mem_u32(rdram, system + mem::particle_system::particles) + mem::particle::size * static_cast<uint32_t>(k);
}
inline uint32_t emitter_at(uint8_t* rdram, uint32_t system, uint32_t i) {
    return mem_u32(rdram, system + mem::particle_system::emitters) + mem::particle_emitter::size * i;
}

}  // namespace game::objects
