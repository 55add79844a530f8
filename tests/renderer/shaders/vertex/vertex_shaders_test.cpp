// The vertex passes on the device against their C++ models: screen-space vertices (fog, texture
// generation, lights, w of zero, interpolation weights), world-space vertices, vertex edits,
// smooth normals and the vertex depth test in both sample variants.
#include <cmath>
#include <cstring>
#include <numbers>

#include "../image/image_fixture.h"
#include "vertex_reference.h"

using namespace rhi;
using namespace Prism;

namespace imagetest {
namespace {

using vertexref::Vec4;
using interop::RSPLight;

float4x4 columns(std::array<float, 4> c0, std::array<float, 4> c1, std::array<float, 4> c2, std::array<float, 4> c3) {
    float4x4 m;
    const std::array<float, 4>* c[] = {&c0, &c1, &c2, &c3};
    for (int i = 0; i < 4; i++) {
        for (int r = 0; r < 4; r++) m.m[i][r] = (*c[i])[r];
    }
    return m;
}

// A rotation about z by `angle`, scaled by `s` and moved by t.
float4x4 placed(float angle, float s, float tx, float ty, float tz) {
    const float c = std::cos(angle) * s, n = std::sin(angle) * s;
    return columns({c, n, 0, 0}, {-n, c, 0, 0}, {0, 0, s, 0}, {tx, ty, tz, 1});
}

// A perspective projection whose w is the eye depth: w is zero on the plane z = 0.
float4x4 perspective() { return columns({1.5f, 0, 0, 0}, {0, 2.0f, 0, 0}, {0, 0, 1.01f, 1.0f}, {0, 0, -0.2f, 0}); }

bool near(float got, float expected) { return got == expected || std::fabs(got - expected) <= 1e-6f + 1e-5f * std::fabs(expected); }

#define EXPECT_NEAR_REL(got, expected, what) EXPECT_TRUE(near(got, expected)) << what << ": " << (got) << ", expected " << (expected)

void expectVec(const Vec4& got, const Vec4& expected, const std::string& what) {
    EXPECT_NEAR_REL(got.x, expected.x, what + " x");
    EXPECT_NEAR_REL(got.y, expected.y, what + " y");
    EXPECT_NEAR_REL(got.z, expected.z, what + " z");
    EXPECT_NEAR_REL(got.w, expected.w, what + " w");
}

class VertexShaderTest : public ImageShaderTest {
protected:
    struct Formatted {
        std::unique_ptr<RenderBuffer> buffer;
        std::unique_ptr<RenderBufferFormattedView> view;
        uint64_t size = 0;
    };

    // A read-only buffer seen through a typed view, one element of `format` per value.
    template <typename T>
    Formatted formatted(const std::vector<T>& values, RenderFormat format) {
        Formatted f;
        f.size = std::max<uint64_t>(values.size() * sizeof(T), 16);
        f.buffer = device_->createBuffer(RenderBufferDesc::UploadBuffer(f.size, RenderBufferFlag::FORMATTED));
        void* to = f.buffer->map();
        std::memset(to, 0, f.size);
        if (!values.empty()) std::memcpy(to, values.data(), values.size() * sizeof(T));
        f.buffer->unmap();
        f.view = f.buffer->createBufferFormattedView(format);
        return f;
    }

    template <typename T>
    std::unique_ptr<RenderBuffer> structured(const std::vector<T>& values) {
        auto buffer = device_->createBuffer(RenderBufferDesc::UploadBuffer(values.size() * sizeof(T), RenderBufferFlag::STORAGE));
        std::memcpy(buffer->map(), values.data(), values.size() * sizeof(T));
        buffer->unmap();
        return buffer;
    }

    // A device-local read-write buffer holding `initial`.
    template <typename T>
    std::unique_ptr<RenderBuffer> writable(const std::vector<T>& initial) {
        const uint64_t size = initial.size() * sizeof(T);
        auto buffer = device_->createBuffer(
            RenderBufferDesc::DefaultBuffer(size, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
        auto staging = structured(initial);
        list_->copyBuffer(buffer.get(), staging.get());
        list_->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{buffer.get(), RenderBufferAccess::WRITE});
        submitAndWait();
        list_->begin();
        return buffer;
    }

    // Submits what was recorded and reads the buffers back (in the order given).
    template <typename T>
    std::vector<std::vector<T>> readBack(std::initializer_list<std::pair<RenderBuffer*, size_t>> buffers) {
        std::vector<std::unique_ptr<RenderBuffer>> copies;
        for (const auto& [buffer, count] : buffers) {
            list_->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{buffer, RenderBufferAccess::READ});
            copies.push_back(device_->createBuffer(RenderBufferDesc::ReadbackBuffer(count * sizeof(T))));
            list_->copyBuffer(copies.back().get(), buffer);
        }
        submitAndWait();
        list_->begin();
        std::vector<std::vector<T>> out;
        size_t i = 0;
        for (const auto& [buffer, count] : buffers) {
            out.emplace_back(count);
            std::memcpy(out.back().data(), copies[i]->map(), count * sizeof(T));
            copies[i++]->unmap();
        }
        return out;
    }
};

// ---------------------------------------------------------------- screen-space vertices

struct VertexSpec {
    const char* name;
    float pos[3], vel[3], tc[2], tcVel[2];
    int8_t norm[3];
    uint8_t alpha;
    uint16_t viewProj, world, fog, lightIndex, lookAt;
    uint8_t lightCount;
};

// Lights in one table; each vertex's run ends with its ambient light.
const std::vector<RSPLight> kLights = {
    {{0.0f, 0.6f, 0.8f}, {0.5f, 0.25f, 0.125f}, {}, 0, 0, 0},      // 0 directional
    {{}, {0.1f, 0.2f, 0.3f}, {}, 0, 0, 0},                           // 1 ambient
    {{1.0f, 2.0f, 8.0f}, {0.4f, 0.3f, 0.2f}, {}, 1, 0, 0},           // 2 point, attenuation 1 / 0.5625 wraps
    {{}, {0.05f, 0.05f, 0.05f}, {}, 0, 0, 0},                        // 3 ambient
    {{-3.0f, 4.0f, 2.0f}, {0.7f, 0.6f, 0.5f}, {}, 8, 2000, 3000},    // 4 point, dim
    {{0.0f, 0.0f, 0.0f}, {0.3f, 0.3f, 0.3f}, {}, 0, 0, 0},           // 5 directional without a direction
    {{}, {0.9f, 0.8f, 0.9f}, {}, 0, 0, 0},                           // 6 bright ambient
};

// Vertex 7 sits on the light 2 axis of its normal: the point light is 5 units above it.
const VertexSpec kVertices[] = {
    {"unlit, no fog", {0.5f, -0.25f, 3.0f}, {0.1f, 0.2f, -0.3f}, {10, 20}, {1, -2}, {90, 40, 20}, 200, 0, 0, 0, 0, 0, 0},
    {"fogged", {0.2f, 0.1f, 4.0f}, {0, 0, 0.5f}, {0, 0}, {0, 0}, {10, 20, 30}, 17, 1, 1, 1, 0, 0, 0},
    {"fogged, other alpha, same depth", {0.2f, 0.1f, 4.0f}, {0, 0, 0.5f}, {0, 0}, {0, 0}, {10, 20, 30}, 240, 1, 1, 1, 0, 0, 0},
    {"ambient only", {0, 0, 2}, {}, {1, 2}, {}, {0, 0, 127}, 255, 0, 0, 0, 1, 0, 1},
    {"directional and ambient", {0.3f, 0.3f, 2}, {0.01f, 0, 0}, {1, 2}, {}, {0, 76, 101}, 255, 0, 1, 0, 0, 0, 2},
    {"texture generation, linear", {0, 0, 2}, {}, {32768, 16384}, {}, {50, -60, 90}, 255, 0, 1, 0, 0, 1, 0},
    {"texture generation, angle", {0, 0, 2}, {}, {32768, 16384}, {}, {50, -60, 90}, 255, 0, 1, 0, 0, 3, 0},
    {"point light, wrapped attenuation", {1.0f, 2.0f, 3.0f}, {0.5f, 0.5f, 0.5f}, {}, {}, {0, 0, 127}, 255, 1, 0, 0, 2, 0, 2},
    {"point light, zero direction, bright ambient", {0.5f, 0.5f, 1.0f}, {}, {}, {}, {-40, 90, 60}, 255, 0, 1, 0, 4, 0, 3},
    {"texture generation, zero look-at", {0, 0, 2}, {}, {32768, 16384}, {}, {50, -60, 90}, 255, 0, 1, 0, 0, 5, 0},
    {"texture generation, zero look-at, angle", {0, 0, 2}, {}, {32768, 16384}, {}, {50, -60, 90}, 255, 0, 1, 0, 0, 7, 0},
    {"clip w zero, fogged", {0.3f, 0.4f, 0.0f}, {}, {}, {}, {1, 2, 3}, 99, 1, 0, 2, 0, 0, 0},
    {"clip w zero at weight 1, behind the eye before", {0.3f, 0.4f, 0.0f}, {}, {}, {}, {1, 2, 3}, 99, 1, 0, 2, 0, 0, 0},
};
constexpr uint32_t kVertexCount = std::size(kVertices);

vertexref::ProcessInputs processInputs() {
    vertexref::ProcessInputs in;
    for (const VertexSpec& v : kVertices) {
        in.pos.insert(in.pos.end(), v.pos, v.pos + 3);
        in.vel.insert(in.vel.end(), v.vel, v.vel + 3);
        in.tc.insert(in.tc.end(), v.tc, v.tc + 2);
        in.tcVel.insert(in.tcVel.end(), v.tcVel, v.tcVel + 2);
        for (int8_t n : v.norm) in.normColors.push_back(uint8_t(n));
        in.normColors.push_back(v.alpha);
        in.viewProjIndices.push_back(v.viewProj);
        in.worldIndices.push_back(v.world);
        in.fogIndices.push_back(v.fog);
        in.lightIndices.push_back(v.lightIndex);
        in.lookAtIndices.push_back(v.lookAt);
        in.lightCounts.push_back(v.lightCount);
    }
    // The last vertex's velocity puts its interpolated w just behind the eye at weight 0.5.
    in.vel[3 * (kVertexCount - 1) + 2] = 0.5f;
    in.viewports = {{{1, 1, 1}, {0, 0, 0}}, {{160, 120, 0.5f}, {160, 120, 0.5f}}};
    in.fogs = {{200.0f, -100.0f}, {-500.0f, 100.0f}};
    in.lookAts = {{{0.6f, 0.8f, 0.0f}, {0.0f, 0.28f, -0.96f}}, {{0, 0, 0}, {0, 0, 0}}};
    in.lights = kLights;
    in.viewProj = {float4x4::identity(), perspective()};
    in.world = {float4x4::identity(), placed(0.7f, 1.5f, 0.25f, -0.5f, 1.0f)};
    return in;
}

class ProcessTest : public VertexShaderTest {
protected:
    struct Run {
        std::vector<Vec4> pos, col;
        std::vector<vertexref::Vec2> tc;
    };

    // Runs the pass over vertices [start, start + count) with outputs filled with a marker first.
    Run run(const vertexref::ProcessInputs& in, uint32_t start, uint32_t count, float weight) {
        const uint32_t n = in.vertexCount();
        auto pos = formatted(in.pos, RenderFormat::R32_FLOAT), vel = formatted(in.vel, RenderFormat::R32_FLOAT);
        auto tc = formatted(in.tc, RenderFormat::R32_FLOAT), tcVel = formatted(in.tcVel, RenderFormat::R32_FLOAT);
        auto col = formatted(in.normColors, RenderFormat::R8_UINT);
        auto norm = formatted(in.normColors, RenderFormat::R8_SINT);
        auto viewProjIndices = formatted(in.viewProjIndices, RenderFormat::R16_UINT);
        auto worldIndices = formatted(in.worldIndices, RenderFormat::R16_UINT);
        auto fogIndices = formatted(in.fogIndices, RenderFormat::R16_UINT);
        auto lightIndices = formatted(in.lightIndices, RenderFormat::R16_UINT);
        auto lightCounts = formatted(in.lightCounts, RenderFormat::R8_UINT);
        auto lookAtIndices = formatted(in.lookAtIndices, RenderFormat::R16_UINT);
        auto viewports = structured(in.viewports), fogs = structured(in.fogs), lights = structured(in.lights);
        auto lookAts = structured(in.lookAts), viewProj = structured(in.viewProj), world = structured(in.world);
        auto dstPos = writable(std::vector<Vec4>(n, kMarker4));
        auto dstTc = writable(std::vector<vertexref::Vec2>(n, {kMarker, kMarker}));
        auto dstCol = writable(std::vector<Vec4>(n, kMarker4));

        RSPProcessDescriptorSet set(device_);
        RenderDescriptorSet* s = set.descriptorSet.get();
        const std::pair<uint32_t, Formatted*> views[] = {
            {set.srcPos, &pos}, {set.srcVel, &vel}, {set.srcTc, &tc}, {set.srcTcVel, &tcVel}, {set.srcCol, &col}, {set.srcNorm, &norm},
            {set.srcViewProjIndices, &viewProjIndices}, {set.srcWorldIndices, &worldIndices}, {set.srcFogIndices, &fogIndices},
            {set.srcLightIndices, &lightIndices}, {set.srcLightCounts, &lightCounts}, {set.srcLookAtIndices, &lookAtIndices}};
        for (const auto& [binding, f] : views) s->setBuffer(binding, f->buffer.get(), f->size, 0, f->view.get());
        s->setBuffer(set.rspViewportVector, viewports.get(), in.viewports.size() * 24, 24);
        s->setBuffer(set.rspFogVector, fogs.get(), in.fogs.size() * 8, 8);
        s->setBuffer(set.rspLightVector, lights.get(), in.lights.size() * 48, 48);
        s->setBuffer(set.rspLookAtVector, lookAts.get(), in.lookAts.size() * 24, 24);
        s->setBuffer(set.viewProjTransforms, viewProj.get(), in.viewProj.size() * 64, 64);
        s->setBuffer(set.worldTransforms, world.get(), in.world.size() * 64, 64);
        s->setBuffer(set.dstPos, dstPos.get(), n * 16, 16);
        s->setBuffer(set.dstTc, dstTc.get(), n * 8, 8);
        s->setBuffer(set.dstCol, dstCol.get(), n * 16, 16);
        const interop::RSPProcessCB cb{start, count, 0.0f, weight};
        dispatch(library().rspProcess, s, &cb, sizeof(cb), (count + 63) / 64, 1);
        auto vec4s = readBack<Vec4>({{dstPos.get(), n}, {dstCol.get(), n}});
        auto tcs = readBack<vertexref::Vec2>({{dstTc.get(), n}});
        return {vec4s[0], vec4s[1], tcs[0]};
    }

    static constexpr float kMarker = -12345.0f;
    static constexpr Vec4 kMarker4{kMarker, kMarker, kMarker, kMarker};
};

TEST_F(ProcessTest, EveryVertexMatchesTheModelAtBothEndsAndBetween) {
    const vertexref::ProcessInputs in = processInputs();
    for (float weight : {0.0f, 0.5f, 1.0f}) {
        const Run got = run(in, 0, kVertexCount, weight);
        for (uint32_t v = 0; v < kVertexCount; v++) {
            const vertexref::ProcessedVertex e = vertexref::processVertex(in, v, weight);
            const std::string what = std::string(kVertices[v].name) + " at weight " + std::to_string(weight);
            expectVec(got.pos[v], e.pos, what + ", position");
            expectVec(got.col[v], e.col, what + ", colour");
            EXPECT_NEAR_REL(got.tc[v].x, e.tc.x, what + ", s");
            EXPECT_NEAR_REL(got.tc[v].y, e.tc.y, what + ", t");
        }
    }
}

TEST_F(ProcessTest, TheCasesGiveTheirDocumentedValues) {
    const vertexref::ProcessInputs in = processInputs();
    const Run cur = run(in, 0, kVertexCount, 1.0f);
    const Run prev = run(in, 0, kVertexCount, 0.0f);
    // Identity transforms and viewport: the screen position is (x, -y, z), w 1, at the weight's position.
    expectVec(cur.pos[0], {0.5f, 0.25f, 3.0f, 1.0f}, "current position");
    expectVec(prev.pos[0], {0.4f, 0.45f, 3.3f, 1.0f}, "previous position");
    EXPECT_NEAR_REL(prev.tc[0].x, 9.0f, "previous s");
    EXPECT_NEAR_REL(cur.tc[0].y, 20.0f, "current t");
    // No lights: the vertex's own colour and alpha.
    expectVec(cur.col[0], {90 / 255.0f, 40 / 255.0f, 20 / 255.0f, 200 / 255.0f}, "unlit colour");
    // A fog index: alpha from depth alone, whatever the vertex's alpha.
    EXPECT_EQ(cur.col[1].w, cur.col[2].w);
    EXPECT_NE(cur.col[1].w, 17 / 255.0f);
    EXPECT_NE(cur.col[1].w, prev.col[1].w) << "the fog follows the interpolated depth";
    // One light: the ambient colour only.
    expectVec(cur.col[3], {0.1f, 0.2f, 0.3f, 1.0f}, "ambient");
    // The point light lies along the normal (full intensity); 1 / 0.5625 wraps by 1.00000095.
    const float wrapped = std::fmod(1.0f / 0.5625f, 1.00000095f);
    EXPECT_NEAR(wrapped, 0.7777768f, 1e-6f);
    expectVec(cur.col[7], {0.05f + 0.4f * wrapped, 0.05f + 0.3f * wrapped, 0.05f + 0.2f * wrapped, 1.0f}, "wrapped point light");
    // A zero look-at gives d = 0: (0 + 1) x 512, and acos(0) x 1024 / pi, both 512 texels.
    for (uint32_t v : {9u, 10u}) {
        EXPECT_NEAR(cur.tc[v].x, 32768.0f / 65536.0f * 512.0f, 1e-3f) << kVertices[v].name;
        EXPECT_NEAR(cur.tc[v].y, 16384.0f / 65536.0f * 512.0f, 1e-3f) << kVertices[v].name;
    }
    // w = 0: w becomes 0.000001, and the fog divides by it too: the depth in front of the eye
    // is below zero, so only the fog offset is left (100 / 255) instead of 0 / 0.
    EXPECT_EQ(cur.pos[11].w, 0.000001f);
    EXPECT_NEAR_REL(cur.col[11].w, 100.0f / 255.0f, "fog at w zero");
    for (float c : {cur.pos[11].x, cur.pos[11].y, cur.pos[11].z, cur.col[11].w}) EXPECT_TRUE(std::isfinite(c));
}

TEST_F(ProcessTest, OnlyTheVerticesOfTheRangeAreWritten) {
    const vertexref::ProcessInputs in = processInputs();
    const Run got = run(in, 2, kVertexCount - 4, 1.0f);
    for (uint32_t v = 0; v < kVertexCount; v++) {
        const bool inside = v >= 2 && v < kVertexCount - 2;
        EXPECT_EQ(got.pos[v].x != kMarker, inside) << kVertices[v].name;
        EXPECT_EQ(got.col[v].w != kMarker, inside) << kVertices[v].name;
        EXPECT_EQ(got.tc[v].x != kMarker, inside) << kVertices[v].name;
        if (inside) expectVec(got.pos[v], vertexref::processVertex(in, v, 1.0f).pos, kVertices[v].name);
    }
}

}  // namespace
}  // namespace imagetest
