#pragma once
// Host references of the collision tests, on plain floats in the game routines' order of
// operations: the point-in-triangle test and the swept sphere of the segment casts. The grid
// tests check the game's casts against them; the collision benchmark uses them as its
// brute-force anchor.
#include <array>
#include <cstdint>
#include <cstdlib>

namespace objtest {

using V3f = std::array<float, 3>;

struct HostTriangle {
    std::array<V3f, 3> v;
    V3f normal;
    uint16_t flags = 0;
    uint16_t kind = 0;
    uint32_t profile = 0;  // console address of the surface's PhysicsProfile, for bodies
};

inline float host_dot(V3f a, V3f b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }
inline float host_mag(float x) { return x > 0.0f ? x : -x; }

inline bool host_inside(V3f p, const HostTriangle& t) {
    const float ax = host_mag(t.normal[0]), ay = host_mag(t.normal[1]), az = host_mag(t.normal[2]);
    int u, w;
    if (ax > ay) u = ax > az ? 2 : 0, w = 1;
    else if (az < ay) u = 0, w = 2;
    else u = 0, w = 1;
    float x[3], y[3];
    for (int i = 0; i < 3; i++) x[i] = t.v[i][u] - p[u], y[i] = t.v[i][w] - p[w];
    const int s0 = x[0] * y[1] - x[1] * y[0] >= 0.0f ? 1 : -1;
    const int s1 = x[1] * y[2] < y[1] * x[2] ? -1 : 1;
    const int s2 = x[2] * y[0] - x[0] * y[2] >= 0.0f ? 1 : -1;
    return std::abs(s0 + s1 + s2) == 3;
}

// The sphere of radius r at p moved by d: its leading point must start on or in front of the
// plane, end on or behind it, and cross inside the triangle (the crossing in `hit`).
inline bool host_sphere_sweep(V3f p, V3f d, float r, const HostTriangle& t, V3f& hit) {
    const V3f& n = t.normal;
    const V3f q{p[0] - n[0] * r, p[1] - n[1] * r, p[2] - n[2] * r};
    const V3f e{q[0] + d[0], q[1] + d[1], q[2] + d[2]};
    const V3f& v0 = t.v[0];
    const float d0 = host_dot({q[0] - v0[0], q[1] - v0[1], q[2] - v0[2]}, n);
    const float d1 = host_dot({e[0] - v0[0], e[1] - v0[1], e[2] - v0[2]}, n);
    if (d0 < 0.0f || d1 > 0.0f) return false;
    const float s = host_mag(d1) + d0;
    const float tt = s > 0.0f ? host_mag(d0) / s : s;
    hit = {tt * d[0] + q[0], tt * d[1] + q[1], tt * d[2] + q[2]};
    return host_inside(hit, t);
}

}  // namespace objtest
