// Routines the vertex passes share.
#ifndef RSP_COMMON_HLSL
#define RSP_COMMON_HLSL

// A value moved back along its motion: `vel` is the change since the previous frame, so weight
// 1 gives the current value and weight 0 the previous one.
float3 Interpolate(float3 value, float3 vel, float weight) { return value - vel * (1.0 - weight); }
float2 Interpolate(float2 value, float2 vel, float weight) { return value - vel * (1.0 - weight); }

// normalize() that leaves a zero vector as it is instead of dividing by its zero length: game
// data holds zero normals and zero directions, and a NaN would spread to every sum it joins.
float3 NormalizeNonZero(float3 v) {
    float l = length(v);
    return l > 0.0 ? v / l : v;
}

// Matrices are stored a column per 16 bytes and multiply column vectors; mul(v, M) is the
// transposed product, which brings a direction back into model space.
float3 TransformPoint(float4x4 m, float3 p) { return mul(m, float4(p, 1.0)).xyz; }
float3 TransposedDirection(float4x4 m, float3 d) { return mul(float4(d, 0.0), m).xyz; }

#endif
