#pragma once
// Plain vectors and matrices of consecutive floats (no SIMD alignment), laid out as the GPU
// programs read them.

namespace Prism {

struct float2 {
    float x = 0.0f, y = 0.0f;
};
struct float3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct float4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

// Row-major, row vectors: a point p transforms as p x M.
struct float4x4 {
    float m[4][4] = {};

    static float4x4 identity() {
        float4x4 r;
        for (int i = 0; i < 4; i++) r.m[i][i] = 1.0f;
        return r;
    }
};

}  // namespace Prism
