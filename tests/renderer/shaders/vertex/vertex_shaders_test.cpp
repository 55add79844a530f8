// The vertex passes on the device against their C++ models: screen-space vertices (fog, texture
// generation, lights, w of zero, interpolation weights), world-space vertices, vertex edits,
// smooth normals and the vertex depth test in both sample variants.
#include <cmath>
#include <cstring>
#include <numbers>

#include "renderer/shaders/image/image_fixture.h"
#include "vertex_reference.h"

using namespace rhi;
using namespace Prism;

namespace imagetest {
namespace {

using vertexref::Vec4;
using interop::RSPLight;

using vertexref::columns;

// A rotation about z by `angle`, scaled by `s` and moved by t.
float4x4 placed(float angle, float s, float tx, float ty, float tz) {
    // The scale goes into both sine and cosine, so the matrix scales evenly on all three axes. Its
    // inverse transpose is then the same rotation with scale 1 / s, which the world-space test
    // makes use of.
    const float c = std::cos(angle) * s, n = std::sin(angle) * s;
    return columns({c, n, 0, 0}, {-n, c, 0, 0}, {0, 0, s, 0}, {tx, ty, tz, 1});
}

// A perspective projection whose w is the eye depth: w is zero on the plane z = 0.
float4x4 perspective() { return columns({1.5f, 0, 0, 0}, {0, 2.0f, 0, 0}, {0, 0, 1.01f, 1.0f}, {0, 0, -0.2f, 0}); }

// Equality is tested first, since the difference of two equal infinities is NaN and would fail. A
// NaN on either side fails both tests. The tolerance grows with the expected value: about 0.003 at
// 300, and 0.000001 at 0.
bool near(float got, float expected) { return got == expected || std::fabs(got - expected) <= 1e-6f + 1e-5f * std::fabs(expected); }

// The arguments are expanded more than once, so pass only expressions without side effects.
#define EXPECT_NEAR_REL(got, expected, what) EXPECT_TRUE(near(got, expected)) << what << ": " << (got) << ", expected " << (expected)

void expectVec(const Vec4& got, const Vec4& expected, const std::string& what) {
    EXPECT_NEAR_REL(got.x, expected.x, what + " x");
    EXPECT_NEAR_REL(got.y, expected.y, what + " y");
    EXPECT_NEAR_REL(got.z, expected.z, what + " z");
    EXPECT_NEAR_REL(got.w, expected.w, what + " w");
}

// Shared steps for the vertex passes: inputs go into typed or structured buffers, outputs start
// with known contents in writable, the test records a dispatch, and readBack submits it and
// returns the results. Every helper that submits reopens list_, so a test can always go on
// recording.
class VertexShaderTest : public ImageShaderTest {
protected:
    // Members are destroyed in reverse order, so the view goes before the buffer it looks at. size
    // is in bytes and is handed on when the buffer is bound.
    struct Formatted {
        std::unique_ptr<RenderBuffer> buffer;
        std::unique_ptr<RenderBufferFormattedView> view;
        uint64_t size = 0;
    };

    // A read-only buffer seen through a typed view, one element of `format` per value.
    template <typename T>
    Formatted formatted(const std::vector<T>& values, RenderFormat format) {
        Formatted f;
        // At least 16 bytes, so an empty vector still gets a buffer to bind: three 16-bit values
        // need 6 bytes and get 16.
        f.size = std::max<uint64_t>(values.size() * sizeof(T), 16);
        f.buffer = device_->createBuffer(RenderBufferDesc::UploadBuffer(f.size, RenderBufferFlag::FORMATTED));
        void* to = f.buffer->map();
        // Clears the padding as well, so an element past the values reads as 0. The copy is
        // skipped for an empty vector, whose data pointer may be null.
        std::memset(to, 0, f.size);
        if (!values.empty()) std::memcpy(to, values.data(), values.size() * sizeof(T));
        f.buffer->unmap();
        f.view = f.buffer->createBufferFormattedView(format);
        return f;
    }

    // Expects at least one value, since there is no minimum size here as there is in formatted.
    // The element stride is not stored and is given when the buffer is bound.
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
        // The copy runs only when the list is submitted, so staging has to live until
        // submitAndWait returns.
        auto staging = structured(initial);
        list_->copyBuffer(buffer.get(), staging.get());
        // Makes the copied contents visible to compute work before a pass writes over part of
        // them. Without this the initial values and the pass's writes would have no set order.
        list_->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{buffer.get(), RenderBufferAccess::WRITE});
        submitAndWait();
        // Callers expect an open list, as they bind and dispatch right after this.
        list_->begin();
        return buffer;
    }

    // Submits what was recorded and reads the buffers back (in the order given).
    template <typename T>
    std::vector<std::vector<T>> readBack(std::initializer_list<std::pair<RenderBuffer*, size_t>> buffers) {
        // Holds the readback buffers until the submitted copies have finished and been read.
        std::vector<std::unique_ptr<RenderBuffer>> copies;
        for (const auto& [buffer, count] : buffers) {
            // Orders the copy after the pass's writes to this buffer.
            list_->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{buffer, RenderBufferAccess::READ});
            copies.push_back(device_->createBuffer(RenderBufferDesc::ReadbackBuffer(count * sizeof(T))));
            list_->copyBuffer(copies.back().get(), buffer);
        }
        // Mapping before the device has finished would read unfinished copies, so one submit and
        // wait covers all the buffers.
        submitAndWait();
        list_->begin();
        std::vector<std::vector<T>> out;
        size_t i = 0;
        // Walks the list in the same order as the first loop, so copies[i] belongs to this buffer.
        // Counts are in elements of T, not bytes.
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
    // Used only in failure messages.
    const char* name;
    // pos and tc are the values at weight 1, and the velocities lead up to them: at weight 0 the
    // position is pos - vel, so x = 0.5 with velocity 0.1 starts from 0.4.
    float pos[3], vel[3], tc[2], tcVel[2];
    // The normal and the alpha share four bytes. The pass sees them both as signed normal
    // components and as unsigned colour.
    int8_t norm[3];
    uint8_t alpha;
    // A fog of 0 means none, and n picks entry n - 1. In lookAt, bit 0 turns texture generation
    // on, bit 1 picks the angle form and the bits above pick the entry: 7 is entry 1 with the
    // angle form. lightIndex is the first light of the vertex's run.
    uint16_t viewProj, world, fog, lightIndex, lookAt;
    // Counts the ambient light too: 1 is ambient alone, and index 4 with count 3 takes lights 4, 5
    // and 6.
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
// Used for the size of every output buffer as well as for the loops, so a new row in kVertices is
// picked up without other changes.
constexpr uint32_t kVertexCount = std::size(kVertices);

// Flattens the table into the separate arrays the pass reads. Each component is its own element,
// so vertex v's position starts at element 3 * v.
vertexref::ProcessInputs processInputs() {
    vertexref::ProcessInputs in;
    for (const VertexSpec& v : kVertices) {
        in.pos.insert(in.pos.end(), v.pos, v.pos + 3);
        in.vel.insert(in.vel.end(), v.vel, v.vel + 3);
        in.tc.insert(in.tc.end(), v.tc, v.tc + 2);
        in.tcVel.insert(in.tcVel.end(), v.tcVel, v.tcVel + 2);
        // The cast keeps the bits: -60 is stored as 196, and the signed view reads it back as -60.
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
    // Entry 0 of the viewports, projections and world transforms is the identity, so the results
    // of a vertex that uses index 0 throughout can be worked out by hand. The other entries
    // exercise the real arithmetic.
    in.viewports = {{{1, 1, 1}, {0, 0, 0}}, {{160, 120, 0.5f}, {160, 120, 0.5f}}};
    in.fogs = {{200.0f, -100.0f}, {-500.0f, 100.0f}};
    // The second entry is all zeros, for the vertices whose look-at gives no direction to measure
    // against.
    in.lookAts = {{{0.6f, 0.8f, 0.0f}, {0.0f, 0.28f, -0.96f}}, {{0, 0, 0}, {0, 0, 0}}};
    in.lights = kLights;
    in.viewProj = {float4x4::identity(), perspective()};
    in.world = {float4x4::identity(), placed(0.7f, 1.5f, 0.25f, -0.5f, 1.0f)};
    return in;
}

// Runs the screen-space pass on a whole set of inputs and returns its three outputs, so each test
// picks only a range and a weight.
class ProcessTest : public VertexShaderTest {
protected:
    struct Run {
        std::vector<Vec4> pos, col;
        std::vector<vertexref::Vec2> tc;
    };

    // Runs the pass over vertices [start, start + count) with outputs filled with a marker first.
    Run run(const vertexref::ProcessInputs& in, uint32_t start, uint32_t count, float weight) {
        // The outputs always have room for every vertex, whatever the range, so writes outside it
        // can be seen.
        const uint32_t n = in.vertexCount();
        auto pos = formatted(in.pos, RenderFormat::R32_FLOAT), vel = formatted(in.vel, RenderFormat::R32_FLOAT);
        auto tc = formatted(in.tc, RenderFormat::R32_FLOAT), tcVel = formatted(in.tcVel, RenderFormat::R32_FLOAT);
        // The same bytes go into two buffers with different views: unsigned for colour and signed
        // for normals.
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
        // Holds pointers to the locals above, which stay alive until the pass has run and been
        // read back.
        const std::pair<uint32_t, Formatted*> views[] = {
            {set.srcPos, &pos}, {set.srcVel, &vel}, {set.srcTc, &tc}, {set.srcTcVel, &tcVel}, {set.srcCol, &col}, {set.srcNorm, &norm},
            {set.srcViewProjIndices, &viewProjIndices}, {set.srcWorldIndices, &worldIndices}, {set.srcFogIndices, &fogIndices},
            {set.srcLightIndices, &lightIndices}, {set.srcLightCounts, &lightCounts}, {set.srcLookAtIndices, &lookAtIndices}};
        for (const auto& [binding, f] : views) s->setBuffer(binding, f->buffer.get(), f->size, 0, f->view.get());
        // The strides are written as byte counts: 24 for six floats, 8 for two, 48 for a light and
        // 64 for a matrix. A change to one of these structs needs its number changed here too.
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
        // Rounds up to whole groups of 64 vertices: 13 vertices need one group, 64 still one, and
        // 65 two.
        dispatch(library().rspProcess, s, &cb, sizeof(cb), (count + 63) / 64, 1);
        // The dispatch is submitted by this first read. The second call only records and submits
        // its own copy, on the list the first one reopened.
        auto vec4s = readBack<Vec4>({{dstPos.get(), n}, {dstCol.get(), n}});
        auto tcs = readBack<vertexref::Vec2>({{dstTc.get(), n}});
        return {vec4s[0], vec4s[1], tcs[0]};
    }

    // A value that no vertex in the table should produce, since the range test takes any other
    // value to mean written.
    static constexpr float kMarker = -12345.0f;
    static constexpr Vec4 kMarker4{kMarker, kMarker, kMarker, kMarker};
};

// Checks the device against the C++ model for each vertex at three weights. Weight 0.5 matters
// most for the last vertex, whose w is not zero there.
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

// Expected values are worked out by hand here, so a mistake made alike in the model and in the
// shader would still show.
TEST_F(ProcessTest, TheCasesGiveTheirDocumentedValues) {
    const vertexref::ProcessInputs in = processInputs();
    const Run cur = run(in, 0, kVertexCount, 1.0f);
    const Run prev = run(in, 0, kVertexCount, 0.0f);
    // Identity transforms and viewport: the screen position is (x, -y, z), w 1, at the weight's position.
    expectVec(cur.pos[0], {0.5f, 0.25f, 3.0f, 1.0f}, "current position");
    // At weight 0 the velocity is taken off: 0.5 - 0.1 = 0.4, -(-0.25 - 0.2) = 0.45 and 3 + 0.3 =
    // 3.3.
    expectVec(prev.pos[0], {0.4f, 0.45f, 3.3f, 1.0f}, "previous position");
    EXPECT_NEAR_REL(prev.tc[0].x, 9.0f, "previous s");
    EXPECT_NEAR_REL(cur.tc[0].y, 20.0f, "current t");
    // No lights: the vertex's own colour and alpha.
    expectVec(cur.col[0], {90 / 255.0f, 40 / 255.0f, 20 / 255.0f, 200 / 255.0f}, "unlit colour");
    // A fog index: alpha from depth alone, whatever the vertex's alpha.
    EXPECT_EQ(cur.col[1].w, cur.col[2].w);
    // 17 / 255 is the first vertex's own alpha, so this shows that the fog replaced it. The
    // equality above alone would not say what the alpha came from.
    EXPECT_NE(cur.col[1].w, 17 / 255.0f);
    EXPECT_NE(cur.col[1].w, prev.col[1].w) << "the fog follows the interpolated depth";
    // One light: the ambient colour only.
    expectVec(cur.col[3], {0.1f, 0.2f, 0.3f, 1.0f}, "ambient");
    // The point light lies along the normal (full intensity); 1 / 0.5625 wraps by 1.00000095.
    const float wrapped = std::fmod(1.0f / 0.5625f, 1.00000095f);
    // 1 / 0.5625 is 1.7777778, and taking off 1.00000095 once leaves 0.7777768.
    EXPECT_NEAR(wrapped, 0.7777768f, 1e-6f);
    // Ambient plus light colour times intensity: red is 0.05 + 0.4 * 0.7777768, about 0.361.
    expectVec(cur.col[7], {0.05f + 0.4f * wrapped, 0.05f + 0.3f * wrapped, 0.05f + 0.2f * wrapped, 1.0f}, "wrapped point light");
    // A zero look-at gives d = 0: (0 + 1) x 512, and acos(0) x 1024 / pi, both 512 texels.
    for (uint32_t v : {9u, 10u}) {
        // The vertex's s scales the 512 texels as a fraction of 65536: 32768 gives 256, and the t
        // of 16384 gives 128.
        EXPECT_NEAR(cur.tc[v].x, 32768.0f / 65536.0f * 512.0f, 1e-3f) << kVertices[v].name;
        EXPECT_NEAR(cur.tc[v].y, 16384.0f / 65536.0f * 512.0f, 1e-3f) << kVertices[v].name;
    }
    // w = 0: w becomes 0.000001, and the fog divides by it too: a depth below zero over the
    // tiny w is far in front of the near half, where the multiplier -500 gives full fog
    // (clamped to 255 / 255) instead of 0 / 0.
    EXPECT_EQ(cur.pos[11].w, 0.000001f);
    EXPECT_NEAR_REL(cur.col[11].w, 1.0f, "fog at w zero");
    // Checked apart from the comparisons, because near accepts two equal infinities.
    for (float c : {cur.pos[11].x, cur.pos[11].y, cur.pos[11].z, cur.col[11].w}) EXPECT_TRUE(std::isfinite(c));
}

TEST_F(ProcessTest, OnlyTheVerticesOfTheRangeAreWritten) {
    const vertexref::ProcessInputs in = processInputs();
    // Starts at vertex 2 and takes 13 - 4 = 9 vertices, so 2 to 10 are written and two at each end
    // keep the marker.
    const Run got = run(in, 2, kVertexCount - 4, 1.0f);
    for (uint32_t v = 0; v < kVertexCount; v++) {
        const bool inside = v >= 2 && v < kVertexCount - 2;
        EXPECT_EQ(got.pos[v].x != kMarker, inside) << kVertices[v].name;
        EXPECT_EQ(got.col[v].w != kMarker, inside) << kVertices[v].name;
        EXPECT_EQ(got.tc[v].x != kMarker, inside) << kVertices[v].name;
        // Position checks use the vertex's own number v, so a pass that forgot to add the start
        // index would fail even with the right count.
        if (inside) expectVec(got.pos[v], vertexref::processVertex(in, v, 1.0f).pos, kVertices[v].name);
    }
}

// ---------------------------------------------------------------- world-space vertices

TEST_F(VertexShaderTest, WorldVerticesMatchTheModel) {
    vertexref::WorldInputs in;
    // Matrix is an index into all three transform tables, so an entry in one needs its partner in
    // the other two.
    const struct {
        const char* name;
        float pos[3], vel[3];
        int8_t norm[3];
        uint16_t matrix;
    } cases[] = {
        {"identity, no motion", {1, 2, 3}, {0, 0, 0}, {0, 0, 127}, 0},
        {"moving under a moving transform", {-1, 0.5f, 2}, {0.25f, -0.5f, 1}, {30, -40, 100}, 1},
        {"zero normal", {4, 4, 4}, {1, 1, 1}, {0, 0, 0}, 1},
        {"non-uniform normal transform", {0, 1, 0}, {0, 0, 0}, {100, 50, -20}, 2},
        {"normal flattened by a singular transform", {0, 1, 0}, {0, 0, 0}, {0, 0, 90}, 3},
        {"past the range", {9, 9, 9}, {0, 0, 0}, {1, 1, 1}, 0},
    };
    for (const auto& c : cases) {
        in.pos.insert(in.pos.end(), c.pos, c.pos + 3);
        in.vel.insert(in.vel.end(), c.vel, c.vel + 3);
        // Four bytes for each vertex; the fourth is padding and keeps the normals at a stride of
        // 4.
        in.norm.insert(in.norm.end(), {c.norm[0], c.norm[1], c.norm[2], 0});
        in.indices.push_back(c.matrix);
    }
    // Sends z to zero, so a normal along z comes out with no length and must not be divided by it.
    const float4x4 flat = columns({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1});
    in.worldMats = {float4x4::identity(), placed(0.4f, 2.0f, 1, 2, 3), columns({2, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}),
                    flat};
    // Entry 1 is the same rotation with scale 1 / 2 and no translation, and entry 2 has the
    // reciprocals of its diagonal. The flat matrix has no inverse, so it is used unchanged to wipe
    // out the z normal.
    in.invTWorldMats = {float4x4::identity(), placed(0.4f, 0.5f, 0, 0, 0), columns({0.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}),
                        flat};
    // Only entry 1 differs from its current transform, in angle and in y. A vertex on it therefore
    // moves from the transform as well as from its own velocity.
    in.prevWorldMats = {float4x4::identity(), placed(0.3f, 2.0f, 1, 1, 3), in.worldMats[2], flat};
    // Leaves out the last vertex, which must keep its marker in all three outputs.
    const uint32_t n = std::size(cases), start = 0, count = n - 1;
    const float prevWeight = 0.25f, curWeight = 0.75f;

    auto pos = formatted(in.pos, RenderFormat::R32_FLOAT), vel = formatted(in.vel, RenderFormat::R32_FLOAT);
    auto norm = formatted(in.norm, RenderFormat::R8_SINT), indices = formatted(in.indices, RenderFormat::R16_UINT);
    auto world = structured(in.worldMats), invT = structured(in.invTWorldMats), prev = structured(in.prevWorldMats);
    const Vec4 marker{-7, -7, -7, -7};
    auto dstPos = writable(std::vector<Vec4>(n, marker)), dstNorm = writable(std::vector<Vec4>(n, marker));
    auto dstVel = writable(std::vector<Vec4>(n, marker));
    RSPWorldDescriptorSet set(device_);
    RenderDescriptorSet* s = set.descriptorSet.get();
    s->setBuffer(set.srcPos, pos.buffer.get(), pos.size, 0, pos.view.get());
    s->setBuffer(set.srcVel, vel.buffer.get(), vel.size, 0, vel.view.get());
    s->setBuffer(set.srcNorm, norm.buffer.get(), norm.size, 0, norm.view.get());
    s->setBuffer(set.srcIndices, indices.buffer.get(), indices.size, 0, indices.view.get());
    s->setBuffer(set.worldMats, world.get(), in.worldMats.size() * 64, 64);
    s->setBuffer(set.invTWorldMats, invT.get(), in.invTWorldMats.size() * 64, 64);
    s->setBuffer(set.prevWorldMats, prev.get(), in.prevWorldMats.size() * 64, 64);
    s->setBuffer(set.dstPos, dstPos.get(), n * 16, 16);
    s->setBuffer(set.dstNorm, dstNorm.get(), n * 16, 16);
    s->setBuffer(set.dstVel, dstVel.get(), n * 16, 16);
    const interop::RSPWorldCB cb{start, count, prevWeight, curWeight};
    dispatch(library().rspWorld, s, &cb, sizeof(cb), 1, 1);
    // The order here sets the indices used below: got[0] is position, got[1] normal and got[2]
    // motion.
    const auto got = readBack<Vec4>({{dstPos.get(), n}, {dstNorm.get(), n}, {dstVel.get(), n}});

    for (uint32_t v = 0; v < count; v++) {
        const vertexref::WorldVertex e = vertexref::worldVertex(in, v, prevWeight, curWeight);
        expectVec(got[0][v], e.pos, std::string(cases[v].name) + ", position");
        expectVec(got[1][v], e.norm, std::string(cases[v].name) + ", normal");
        expectVec(got[2][v], e.vel, std::string(cases[v].name) + ", motion");
    }
    // A still vertex under a still transform has no motion; zero and flattened normals stay (0, 0, 0, 1).
    expectVec(got[2][0], {0, 0, 0, 0}, "still vertex motion");
    // The byte normal (0, 0, 127) is scaled to unit length, and w is set to 1.
    expectVec(got[1][0], {0, 0, 1, 1}, "identity normal");
    for (uint32_t v : {2u, 4u}) {
        EXPECT_EQ(got[1][v].x, 0.0f) << cases[v].name;
        EXPECT_EQ(got[1][v].y, 0.0f) << cases[v].name;
        EXPECT_EQ(got[1][v].z, 0.0f) << cases[v].name;
        EXPECT_EQ(got[1][v].w, 1.0f) << cases[v].name;
    }
    // The inverse-transpose diag(0.5, 2, 1) takes (100, 50, -20) to (50, 100, -20), then unit length.
    const float length = std::sqrt(50.0f * 50.0f + 100.0f * 100.0f + 20.0f * 20.0f);
    // The length is the square root of 12900, about 113.58, which gives roughly (0.440, 0.880,
    // -0.176). Using the world matrix for the normal instead would stretch x and shrink y.
    expectVec(got[1][3], {50 / length, 100 / length, -20 / length, 1}, "non-uniform normal");
    for (int i = 0; i < 3; i++) EXPECT_EQ(got[i][n - 1].x, -7.0f) << "the vertex past the range is not written";
}

// ---------------------------------------------------------------- vertex edits

TEST_F(VertexShaderTest, EditsChangeDepthOrScreenPositionOfTheNamedVertex) {
    const std::vector<Vec4> before = {{1, 2, 0.5f, 1}, {3, 4, 0.25f, 2}, {5, 6, 0.75f, 3}, {7, 8, 0.125f, 4}};
    // Pairs of key and value. The key is twice the vertex number, plus 1 for a depth edit. A depth
    // is divided by 65536: 0x8000 is 0.5. A screen value has x in the high half and y in the low
    // half, signed and in quarters: 0xFFFC is -4 / 4 = -1 and 0x0010 is 16 / 4 = 4.
    const std::vector<uint32_t> edits = {
        2 * 1 + 1, 0x8000,        // vertex 1 depth 0.5
        2 * 2, 0xFFFC0010,        // vertex 2 screen (-1, 4)
        2 * 3, 0x00058000,        // vertex 3 screen (1.25, -8192)
        2 * 100 + 1, 0x10000,     // no vertex 100: nothing changes
        2 * 40, 0x00040004,       // no vertex 40
        2 * 0, 0x00100010,        // past modifyCount: not applied
    };
    // Counts pairs, not words: five of the six. Applying the sixth would move vertex 0 to (4, 4).
    const uint32_t modifyCount = 5;
    auto src = formatted(edits, RenderFormat::R32_UINT);
    auto screen = writable(before);
    RSPModifyDescriptorSet set(device_);
    set.descriptorSet->setBuffer(set.srcModifyPos, src.buffer.get(), src.size, 0, src.view.get());
    set.descriptorSet->setBuffer(set.screenPos, screen.get(), before.size() * 16, 16);
    const interop::RSPModifyCB cb{modifyCount};
    dispatch(library().rspModify, set.descriptorSet.get(), &cb, sizeof(cb), 1, 1);
    const std::vector<Vec4> got = readBack<Vec4>({{screen.get(), before.size()}})[0];

    std::vector<Vec4> expected = before;
    vertexref::modifyPositions(expected, edits, modifyCount);
    // The same results written out by hand, beside the model's. Only the named part changes: a
    // depth edit leaves x and y alone, a screen edit leaves z, and w always stays.
    const Vec4 documented[] = {{1, 2, 0.5f, 1}, {3, 4, 0.5f, 2}, {-1, 4, 0.75f, 3}, {1.25f, -8192, 0.125f, 4}};
    for (size_t v = 0; v < before.size(); v++) {
        // The cast gives both pointers one type, which the braced list needs. Comparison is exact,
        // since these values are all exact in binary.
        for (const Vec4* e : {static_cast<const Vec4*>(&expected[v]), &documented[v]}) {
            EXPECT_EQ(got[v].x, e->x) << "vertex " << v;
            EXPECT_EQ(got[v].y, e->y) << "vertex " << v;
            EXPECT_EQ(got[v].z, e->z) << "vertex " << v;
            EXPECT_EQ(got[v].w, e->w) << "vertex " << v;
        }
    }
}

// ---------------------------------------------------------------- smooth normals

TEST_F(VertexShaderTest, SmoothNormalsSumTheFacesAtEachPositionAndColour) {
    // A roof: two slopes meeting along x = 0 (their shared corners are separate vertices at the
    // same places), a third slope at the ridge in another colour, a degenerate triangle, and the
    // range starting at index 3 with one stray index at its end.
    const std::vector<Vec4> worldPos = {
        {-9, -9, -9, 1},                                                  // 0: not in the range
        {-4, 0, 0, 1}, {0, 3, 0, 1}, {0, 3, 4, 1},                        // 1-3: left slope
        {0, 3.5f, 0, 1}, {4, 0, 0, 1}, {0, 3, 4.5f, 1},                   // 4-6: right slope, corners within 1 of 2 and 3
        {0, 3, 0, 1}, {0, 6, 2, 1}, {0, 3, 4, 1},                         // 7-9: vertical slope, other colour
        {1, 1, 1, 1}, {2, 2, 2, 1}, {3, 3, 3, 1},                         // 10-12: degenerate
    };
    // Corners merge only when their colours match, so vertices 7 and 9 stay apart from 2 and 3
    // although they lie at the same places.
    const std::vector<uint32_t> colors = {0, 5, 5, 5, 5, 5, 5, 9, 9, 9, 5, 5, 5};
    const std::vector<uint32_t> faces = {0, 0, 0, 1, 2, 3, 5, 6, 4, 7, 8, 9, 10, 11, 12, 0};
    // Thirteen indices make four triangles and one left over. The last entry of faces is that
    // stray one, and it must not start a triangle.
    const uint32_t indexStart = 3, indexCount = 13;
    // Vertex 0 has to come back with this value, so it shows any write outside the named
    // triangles.
    const std::vector<Vec4> marker(worldPos.size(), {-3, -3, -3, -3});
    auto pos = structured(worldPos), col = structured(colors), idx = structured(faces);
    auto dst = writable(marker);
    RSPSmoothNormalDescriptorSet set(device_);
    set.descriptorSet->setBuffer(set.srcWorldPos, pos.get(), worldPos.size() * 16, 16);
    set.descriptorSet->setBuffer(set.srcCol, col.get(), colors.size() * 4, 4);
    set.descriptorSet->setBuffer(set.srcFaceIndices, idx.get(), faces.size() * 4, 4);
    set.descriptorSet->setBuffer(set.dstWorldNorm, dst.get(), marker.size() * 16, 16);
    const interop::RSPSmoothNormalCB cb{indexStart, indexCount};
    dispatch(library().rspSmoothNormal, set.descriptorSet.get(), &cb, sizeof(cb), 1, 1);
    const std::vector<Vec4> got = readBack<Vec4>({{dst.get(), marker.size()}})[0];

    std::vector<Vec4> expected = marker;
    vertexref::smoothNormals(expected, worldPos, colors, faces, indexStart, indexCount);
    for (size_t v = 0; v < got.size(); v++) expectVec(got[v], expected[v], "vertex " + std::to_string(v));
    // Independently: a lone corner keeps its face normal; corners within 1 of each other with
    // one colour share the normalised sum of both slopes; the other colour keeps its own face.
    const vertexref::Vec3 left{0.6f, -0.8f, 0.0f};   // (12, -16, 0) normalised
    // The cross product of (-4, 3, 4.5) and (-4, 3.5, 0), the edges leaving vertex 5 in the order
    // 5, 6, 4.
    const vertexref::Vec3 right = vertexref::normalizeNonZero({-15.75f, -18.0f, -2.0f});
    // Unit normals are added, not the raw cross products, so both slopes count equally whatever
    // their area.
    const vertexref::Vec3 ridge = vertexref::normalizeNonZero({left.x + right.x, left.y + right.y, left.z + right.z});
    expectVec(got[1], {left.x, left.y, left.z, 1}, "left lone corner");
    expectVec(got[5], {right.x, right.y, right.z, 1}, "right lone corner");
    // Vertices 2 and 4 are 0.5 apart, as are 3 and 6, so each of the four has a corner of the
    // other slope within reach.
    for (uint32_t v : {2u, 3u, 4u, 6u}) expectVec(got[v], {ridge.x, ridge.y, ridge.z, 1}, "ridge corner " + std::to_string(v));
    // The edges (0, 3, 2) and (0, 0, 4) give (12, 0, 0), which is (1, 0, 0) at unit length.
    for (uint32_t v : {7u, 8u, 9u}) expectVec(got[v], {1, 0, 0, 1}, "other colour " + std::to_string(v));
    // The degenerate triangle's corners: no face normal anywhere, so they stay zero (not NaN).
    for (uint32_t v : {10u, 11u, 12u}) expectVec(got[v], {0, 0, 0, 1}, "degenerate corner " + std::to_string(v));
    expectVec(got[0], marker[0], "vertex 0 is named only by the stray index and by indices before the range");
}

// ---------------------------------------------------------------- vertex depth test

class VertexTestZTest : public VertexShaderTest, public ::testing::WithParamInterface<uint32_t> {};

// Runs one vertex at a time against a known background and checks the index buffer the pass
// writes: the source indices when the vertex shows, or that vertex's number repeated when it is
// hidden.
TEST_P(VertexTestZTest, TrianglesCollapseWhenTheBackgroundIsNotBehindTheVertex) {
    const uint32_t samples = GetParam();
    constexpr uint32_t w = 8, h = 6;
    Image depth(w, h);
    vertexref::DepthImage background{w, h, {}};
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            // Every texel has its own depth, since y adds at most 0.05 and a step in x adds 0.1.
            // Reading the wrong texel therefore gives the wrong depth.
            const float d = 0.1f * float(x) + 0.01f * float(y);
            depth.at(x, y) = {d, 0, 0, 1};
            // The multisampled image holds (s + 1) / samples of the value in sample s: the test reads sample 0.
            background.depth.push_back(samples > 1 ? d * (1.0f / float(samples)) : d);
        }
    }
    auto texture = samples > 1 ? multisampled(depth, RenderFormat::R32_FLOAT, samples, false) : upload(depth, RenderFormat::R32_FLOAT);
    // Takes the depth from the model's image, so the vertices lie just before or behind what the
    // pass will read with either sample count.
    const auto depthAt = [&](uint32_t x, uint32_t y) { return background.depth[y * w + x]; };
    std::vector<Vec4> screen = {
        {3.5f, 2.25f, depthAt(3, 2), 1},            // 0: equal depth
        {5.0f, 1.0f, depthAt(5, 1) - 0.001f, 1},    // 1: in front of the background
        {2.0f, 4.0f, depthAt(2, 4) + 0.001f, 1},    // 2: behind it
        {1.5f, 1.5f, depthAt(3, 3) - 0.001f, 1},    // 3: scaled by 2: texel (3, 3), not (1, 1) which is in front
        {9.0f, 2.0f, 5.0f, 1},                      // 4: right of the picture
        {-0.5f, 2.0f, 5.0f, 1},                     // 5: -0.5 truncates to column 0, inside
        {2.0f, -3.0f, 5.0f, 1},                     // 6: above it
    };
    // Equal depth counts as hidden. A vertex outside the picture is kept although its depth of 5
    // is behind every texel, so the bounds must be checked before the depth is compared.
    const struct {
        uint32_t vertex;
        float scale;
        bool hidden;
    } cases[] = {{0, 1, true}, {1, 1, false}, {2, 1, true}, {3, 2, false}, {4, 1, false}, {5, 1, true}, {6, 1, false}};
    std::vector<uint32_t> src;
    // Source indices run from 100 to 139, so they cannot be confused with a vertex number or with
    // the marker 7.
    for (uint32_t i = 0; i < 40; i++) src.push_back(100 + i);
    auto srcBuffer = structured(src), screenBuffer = structured(screen);
    FramebufferDescriptorSet depthSet(device_);
    depthSet.descriptorSet->setTexture(depthSet.gBackgroundDepth, texture.get(), RenderTextureLayout::SHADER_READ);
    for (const auto& c : cases) {
        const std::vector<uint32_t> marker(48, 7);
        // A new output for each case, so indices written by the one before cannot pass as this
        // one's.
        auto dst = writable(marker);
        RSPVertexTestZDescriptorSet set(device_);
        set.descriptorSet->setBuffer(set.screenPos, screenBuffer.get(), screen.size() * 16, 16);
        set.descriptorSet->setBuffer(set.srcFaceIndices, srcBuffer.get(), src.size() * 4, 4);
        set.descriptorSet->setBuffer(set.dstFaceIndices, dst.get(), marker.size() * 4, 4);
        // After the scale and the vertex come the source start 4, the target start 10 and the
        // count 9, which is three triangles.
        const interop::RSPVertexTestZCB cb{{c.scale, c.scale}, c.vertex, 4, 10, 9};
        const PipelineEntry& entry = samples > 1 ? library().rspVertexTestZMS : library().rspVertexTestZ;
        ASSERT_NE(entry.pipeline, nullptr);
        list_->setPipeline(entry.pipeline.get());
        // The steps are recorded one by one because this pass takes two descriptor sets: its own
        // buffers at 0 and the background depth at 1.
        list_->setComputePipelineLayout(entry.layout.get());
        list_->setComputeDescriptorSet(set.descriptorSet.get(), 0);
        list_->setComputeDescriptorSet(depthSet.descriptorSet.get(), 1);
        list_->setComputePushConstants(0, &cb, 0, sizeof(cb));
        list_->dispatch(1, 1, 1);
        const std::vector<uint32_t> got = readBack<uint32_t>({{dst.get(), marker.size()}})[0];

        std::vector<uint32_t> expected = marker;
        vertexref::vertexTestZ(expected, screen, src, background, cb);
        EXPECT_EQ(got, expected) << "vertex " << c.vertex;
        for (uint32_t k = 0; k < marker.size(); k++) {
            // Outside positions 10 to 18 the marker stays. Inside, position 12 holds 100 + 4 + 2 =
            // 106 for a visible vertex. For a hidden one all nine hold its number, so each
            // triangle has three equal corners and covers nothing.
            const uint32_t documented = k < 10 || k >= 19 ? 7 : c.hidden ? c.vertex : 100 + 4 + (k - 10);
            EXPECT_EQ(got[k], documented) << "vertex " << c.vertex << ", index " << k;
        }
    }
}

// One sample uses the plain texture and pipeline, four the multisampled ones. The names replace
// the numeric suffixes in the test names.
INSTANTIATE_TEST_SUITE_P(Samples, VertexTestZTest, ::testing::Values(1u, 4u),
                         [](const auto& info) { return info.param == 1 ? std::string("Single") : std::string("FourSamples"); });

}  // namespace
}  // namespace imagetest
