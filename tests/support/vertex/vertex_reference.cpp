/*
 * Computes on the CPU, in plain floats, the values that the vertex passes should give for the same
 * input buffers. The screen-space and world-space models each take one vertex index and return a
 * finished record, and both step positions back along their velocity before transforming them. The
 * other three work on whole arrays in the caller's vectors: position edits in place, smoothed
 * normals, and an index range chosen by a depth comparison. Nothing is kept between calls, and
 * apart from edit targets, indices are used unchecked, so the buffers must agree with one another.
 */
#include "vertex_reference.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vertexref {

namespace {

Vec3 xyz(const Vec4& v) { return {v.x, v.y, v.z}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 mulv(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 vec(const Prism::float3& v) { return {v.x, v.y, v.z}; }
float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

Vec3 read3(const std::vector<float>& b, uint32_t v) { return {b[3 * v], b[3 * v + 1], b[3 * v + 2]}; }
Vec2 read2(const std::vector<float>& b, uint32_t v) { return {b[2 * v], b[2 * v + 1]}; }
// The stored value belongs to weight 1, and smaller weights step back along the velocity: value 10
// with velocity 4 at weight 0.25 gives 10 - 4 * 0.75 = 7.
Vec3 interpolate(const Vec3& value, const Vec3& vel, float weight) { return sub(value, scale(vel, 1.0f - weight)); }

}  // namespace

// Each argument is a column, not a row, so a translation goes into the first three entries of c3.
float4x4 columns(const float (&c0)[4], const float (&c1)[4], const float (&c2)[4], const float (&c3)[4]) {
    float4x4 m;
    const float* c[] = {c0, c1, c2, c3};
    for (int i = 0; i < 4; i++) {
        for (int r = 0; r < 4; r++) m.m[i][r] = c[i][r];
    }
    return m;
}

Vec4 transform(const float4x4& m, const Vec4& v) {
    const float in[4] = {v.x, v.y, v.z, v.w};
    float out[4] = {};
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) out[r] += m.m[c][r] * in[c];
    }
    return {out[0], out[1], out[2], out[3]};
}

// Uses only the upper 3 x 3 part, so translation has no effect. The transpose undoes a rotation
// but keeps any scale, so the result need not have unit length.
Vec3 transposedDirection(const float4x4& m, const Vec3& d) {
    const float in[3] = {d.x, d.y, d.z};
    float out[3] = {};
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) out[c] += m.m[c][r] * in[r];
    }
    return {out[0], out[1], out[2]};
}

Vec3 normalizeNonZero(const Vec3& v) {
    const float l = std::sqrt(dot(v, v));
    return l > 0.0f ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}

ProcessedVertex processVertex(const ProcessInputs& in, uint32_t v, float curFrameWeight) {
    const uint32_t viewProjIndex = in.viewProjIndices[v];
    const float4x4& world = in.world[in.worldIndices[v]];
    // The colour bytes are reread as signed for the normal: 0x81 is -127 and becomes -1.0, while
    // 0x80 becomes slightly less than -1.
    const auto s8 = [&](uint32_t i) { return float(int8_t(in.normColors[4 * v + i])); };
    const Vec3 normal = scale({s8(0), s8(1), s8(2)}, 1.0f / 127.0f);
    const Vec3 position = read3(in.pos, v);
    const Vec3 p = interpolate(position, read3(in.vel, v), curFrameWeight);
    const Vec4 clip = transform(in.viewProj[viewProjIndex], transform(world, {p.x, p.y, p.z, 1.0f}));
    // Keeps the divisions by w below finite; the replaced value is also what the result's w holds.
    const float w = clip.w == 0.0f ? 0.000001f : clip.w;

    ProcessedVertex out;
    // Fog index 0 means no fog, and alpha then comes from the vertex. Other indices are one-based,
    // so 1 selects fogs[0].
    if (in.fogIndices[v] == 0) {
        out.col.w = float(in.normColors[4 * v + 3]) / 255.0f;
    } else {
        const RSPFog& fog = in.fogs[in.fogIndices[v] - 1];
        // The microcode's fog: multiplier x z / w + offset over the whole depth range (the
        // console's fog positions 0 to 1000 map onto z / w from -1 to 1), clamped to 0..255.
        out.col.w = clampf((clip.z / w * fog.mul + fog.offset) / 255.0f, 0.0f, 1.0f);
    }

    // Bit 0 turns on generated coordinates, bit 1 picks the arccosine mapping, and the remaining
    // bits index lookAts: 7 means generated, arccosine, entry 1.
    const uint32_t lookAtIndex = in.lookAtIndices[v];
    if ((lookAtIndex & 1) == 0) {
        const Vec2 tc = read2(in.tc, v), vel = read2(in.tcVel, v);
        out.tc = {tc.x - vel.x * (1.0f - curFrameWeight), tc.y - vel.y * (1.0f - curFrameWeight)};
    } else {
        const RSPLookAt& lookAt = in.lookAts[lookAtIndex >> 2];
        const Vec3 x = normalizeNonZero(transposedDirection(world, vec(lookAt.x)));
        const Vec3 y = normalizeNonZero(transposedDirection(world, vec(lookAt.y)));
        // Rounding, or a normal byte of 0x80, can push the product past 1 in size, where acos
        // would return NaN.
        const float d[2] = {clampf(dot(normal, x), -1.0f, 1.0f), clampf(dot(normal, y), -1.0f, 1.0f)};
        float generated[2];
        for (int i = 0; i < 2; i++) {
            // Both mappings send -1, 0 and 1 to about 0, 512 and 1024; they differ only in
            // between.
            generated[i] = (lookAtIndex & 2) != 0 ? std::acos(-d[i]) * 325.9493f : (d[i] + 1.0f) * 512.0f;
        }
        const Vec2 tc = read2(in.tc, v);
        // Here the vertex's own coordinates act as scales in 1/65536 units, so 32768 halves the
        // generated value. Their velocity is not used.
        out.tc = {tc.x * (1.0f / 65536.0f) * generated[0], tc.y * (1.0f / 65536.0f) * generated[1]};
    }

    const uint32_t first = in.lightIndices[v], count = in.lightCounts[v];
    Vec3 color;
    if (count == 0) {
        color = {in.normColors[4 * v] / 255.0f, in.normColors[4 * v + 1] / 255.0f, in.normColors[4 * v + 2] / 255.0f};
    } else {
        // The last light of the range is the ambient one: its colour starts the sum without a
        // direction. With a count of 1 the loop below does not run.
        color = vec(in.lights[first + count - 1].col);
        for (uint32_t k = first; k < first + count - 1; k++) {
            const RSPLight& light = in.lights[k];
            // A zero kc marks a directional light, whose posDir is a direction; otherwise posDir
            // is a world-space position.
            if (light.kc == 0) {
                const Vec3 direction = normalizeNonZero(transposedDirection(world, vec(light.posDir)));
                color = add(color, scale(vec(light.col), std::max(dot(normal, direction), 0.0f)));
            } else {
                // The light distance uses the vertex's stored position, not the interpolated p.
                Vec3 e = sub(vec(light.posDir), xyz(transform(world, {position.x, position.y, position.z, 1.0f})));
                // z counts twice in the squared length, so an offset of (0, 0, 3) gives r =
                // sqrt(18), about 4.24, and dividing by r leaves e shorter than unit length.
                const float r = std::sqrt(e.x * e.x + e.y * e.y + 2.0f * e.z * e.z);
                if (r > 0.0f) e = {e.x / r, e.y / r, e.z / r};
                const float intensity = clampf(4.0f * dot(normal, transposedDirection(world, e)), 0.0f, 1.0f);
                float attenuation = 1.0f / (0.5f + float(light.kc) / 16.0f + float(light.kl) / 32768.0f * r +
                                            float(light.kq) / 524288.0f * r * r);
                // The divisor is the float just above 1 with these bits, so exactly 1.0 passes
                // unchanged while larger values wrap: kc 1 at r 0 gives 1 / 0.5625 = 1.78, which
                // becomes about 0.78.
                attenuation = std::fmod(attenuation, std::bit_cast<float>(0x3F800008u));
                color = add(color, scale(vec(light.col), intensity * attenuation));
            }
        }
        color = {std::min(color.x, 1.0f), std::min(color.y, 1.0f), std::min(color.z, 1.0f)};
    }
    out.col.x = color.x;
    out.col.y = color.y;
    out.col.z = color.z;

    const RSPViewport& viewport = in.viewports[viewProjIndex];
    // Dividing y by -w flips the vertical axis, so with a positive viewport scale a higher point
    // gets a smaller screen y.
    const Vec3 screen = add(mulv({clip.x / w, clip.y / -w, clip.z / w}, vec(viewport.scale)), vec(viewport.translate));
    out.pos = {screen.x, screen.y, screen.z, w};
    return out;
}

WorldVertex worldVertex(const WorldInputs& in, uint32_t v, float prevFrameWeight, float curFrameWeight) {
    const uint32_t m = in.indices[v];
    const Vec3 position = read3(in.pos, v), velocity = read3(in.vel, v);
    const Vec3 cur = interpolate(position, velocity, curFrameWeight), prev = interpolate(position, velocity, prevFrameWeight);
    WorldVertex out;
    out.pos = transform(in.worldMats[m], {cur.x, cur.y, cur.z, 1.0f});
    // The earlier position uses both the previous matrix and the previous weight, so the velocity
    // covers the object's motion as well as the vertex's own.
    const Vec4 before = transform(in.prevWorldMats[m], {prev.x, prev.y, prev.z, 1.0f});
    // The zero w keeps translation out of the normal. The bytes need no division by 127 because
    // the result is normalized next.
    const Vec4 n = transform(in.invTWorldMats[m], {float(in.norm[4 * v]), float(in.norm[4 * v + 1]), float(in.norm[4 * v + 2]), 0.0f});
    const Vec3 unit = normalizeNonZero(xyz(n));
    out.norm = {unit.x, unit.y, unit.z, 1.0f};
    out.vel = {out.pos.x - before.x, out.pos.y - before.y, out.pos.z - before.z, out.pos.w - before.w};
    return out;
}

void modifyPositions(std::vector<Vec4>& screenPos, const std::vector<uint32_t>& edits, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        // The first word holds the vertex index above a selector bit: 7 edits the z of vertex 3,
        // and 6 edits its x and y. Edits run in order, so a later one to the same component wins.
        const uint32_t a = edits[2 * i], b = edits[2 * i + 1], target = a >> 1;
        if (target >= screenPos.size()) continue;
        if (a & 1) {
            // z is unsigned 16.16 fixed point: 0x8000 becomes 0.5.
            screenPos[target].z = float(b) / 65536.0f;
        } else {
            // x and y are signed quarter pixels packed in one word: 0x00A0FFFC gives x = 40 and y
            // = -1.
            screenPos[target].x = float(int16_t(b >> 16)) * 0.25f;
            screenPos[target].y = float(int16_t(b & 0xFFFF)) * 0.25f;
        }
    }
}

void smoothNormals(std::vector<Vec4>& dstWorldNorm, const std::vector<Vec4>& worldPos, const std::vector<uint32_t>& colors,
                   const std::vector<uint32_t>& faceIndices, uint32_t indexStart, uint32_t indexCount) {
    // One or two indices left over at the end of the range are ignored.
    const uint32_t triangles = indexCount / 3;
    for (uint32_t t = 0; t < triangles; t++) {
        for (uint32_t c = 0; c < 3; c++) {
            const uint32_t u = faceIndices[indexStart + 3 * t + c];
            Vec3 sum;
            for (uint32_t f = 0; f < triangles; f++) {
                const uint32_t* j = &faceIndices[indexStart + 3 * f];
                const Vec3 p0 = xyz(worldPos[j[0]]), p1 = xyz(worldPos[j[1]]), p2 = xyz(worldPos[j[2]]);
                // Unit face normals make large and small triangles count equally, and a degenerate
                // triangle adds nothing.
                const Vec3 face = normalizeNonZero(cross(sub(p1, p0), sub(p2, p0)));
                for (uint32_t k = 0; k < 3; k++) {
                    const Vec3 e = sub(xyz(worldPos[j[k]]), xyz(worldPos[u]));
                    // Corners at most one unit apart with the same colour word are smoothed
                    // together, even under different indices. A face is added once per matching
                    // corner, so it can count more than once.
                    if (dot(e, e) <= 1.0f && colors[j[k]] == colors[u]) sum = add(sum, face);
                }
            }
            const Vec3 unit = normalizeNonZero(sum);
            dstWorldNorm[u] = {unit.x, unit.y, unit.z, 1.0f};
        }
    }
}

void vertexTestZ(std::vector<uint32_t>& dstFaceIndices, const std::vector<Vec4>& screenPos,
                 const std::vector<uint32_t>& srcFaceIndices, const DepthImage& background,
                 const Prism::interop::RSPVertexTestZCB& cb) {
    const Vec4& s = screenPos[cb.vertexIndex];
    // The conversion truncates toward zero, so -0.5 lands on texel 0 and counts as inside.
    const int32_t x = int32_t(s.x * cb.resolutionScale.x), y = int32_t(s.y * cb.resolutionScale.y);
    const bool inside = x >= 0 && y >= 0 && uint32_t(x) < background.width && uint32_t(y) < background.height;
    // The inside test must come first, as it guards the depth read. Equal depth counts as hidden,
    // and a point off the image counts as visible.
    const bool hidden = inside && background.depth[size_t(y) * background.width + uint32_t(x)] <= s.z;
    for (uint32_t k = 0; k < cb.indexCount; k++) {
        // When hidden, every index names the same vertex, so the triangles collapse and cover
        // nothing while the index count stays the same.
        dstFaceIndices[cb.dstIndexStart + k] = hidden ? cb.vertexIndex : srcFaceIndices[cb.srcIndexStart + k];
    }
}

}  // namespace vertexref
