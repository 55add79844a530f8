#pragma once
// C++ models of the vertex passes of the shader library (screen-space and world-space vertices,
// vertex edits, smooth normals, the vertex depth test), computed in 32-bit floats in the order
// the shaders compute them. Inputs are the very buffers the passes read, as plain arrays.
#include <cstdint>
#include <vector>
#include "shaders/shader_interfaces.h"

namespace vertexref {

using Prism::float4x4;
using Prism::interop::RSPFog;
using Prism::interop::RSPLight;
using Prism::interop::RSPLookAt;
using Prism::interop::RSPViewport;

struct Vec2 {
    float x = 0, y = 0;
};
struct Vec3 {
    float x = 0, y = 0, z = 0;
};
struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// Matrices as stored: m[c] is column c, and they multiply column vectors.
Vec4 transform(const float4x4& m, const Vec4& v);
// The transposed product: brings a direction back into model space.
Vec3 transposedDirection(const float4x4& m, const Vec3& d);
// Unit length, or the vector itself when its length is zero.
Vec3 normalizeNonZero(const Vec3& v);

// Everything the screen-space pass reads, indexed by vertex (streams) or by table index.
struct ProcessInputs {
    std::vector<float> pos, vel;          // 3 per vertex
    std::vector<float> tc, tcVel;         // 2 per vertex
    std::vector<uint8_t> normColors;      // 4 per vertex: red, green, blue, alpha; the first three signed are the normal
    std::vector<uint16_t> viewProjIndices, worldIndices, fogIndices, lightIndices, lookAtIndices;
    std::vector<uint8_t> lightCounts;
    std::vector<RSPViewport> viewports;
    std::vector<RSPFog> fogs;
    std::vector<RSPLight> lights;
    std::vector<RSPLookAt> lookAts;
    std::vector<float4x4> viewProj, world;
    uint32_t vertexCount() const { return uint32_t(pos.size() / 3); }
};

struct ProcessedVertex {
    Vec4 pos;   // screen x, y, z and w
    Vec2 tc;
    Vec4 col;   // red, green, blue, alpha
};

ProcessedVertex processVertex(const ProcessInputs& in, uint32_t v, float curFrameWeight);

struct WorldInputs {
    std::vector<float> pos, vel;          // 3 per vertex
    std::vector<int8_t> norm;             // 4 per vertex, three used
    std::vector<uint16_t> indices;
    std::vector<float4x4> worldMats, invTWorldMats, prevWorldMats;
};

struct WorldVertex {
    Vec4 pos, norm, vel;
};

WorldVertex worldVertex(const WorldInputs& in, uint32_t v, float prevFrameWeight, float curFrameWeight);

// Applies `count` edits (word pairs) to the screen positions; edits naming a vertex past the
// end are skipped.
void modifyPositions(std::vector<Vec4>& screenPos, const std::vector<uint32_t>& edits, uint32_t count);

// dstWorldNorm for every vertex named by the triangles of the range (the others untouched).
void smoothNormals(std::vector<Vec4>& dstWorldNorm, const std::vector<Vec4>& worldPos, const std::vector<uint32_t>& colors,
                   const std::vector<uint32_t>& faceIndices, uint32_t indexStart, uint32_t indexCount);

// The indices the depth test writes; `depthAt` is the background depth of texel (x, y), and
// width, height the size of the depth image.
struct DepthImage {
    uint32_t width = 0, height = 0;
    std::vector<float> depth;   // row-major
};
void vertexTestZ(std::vector<uint32_t>& dstFaceIndices, const std::vector<Vec4>& screenPos,
                 const std::vector<uint32_t>& srcFaceIndices, const DepthImage& background,
                 const Prism::interop::RSPVertexTestZCB& cb);

}  // namespace vertexref
