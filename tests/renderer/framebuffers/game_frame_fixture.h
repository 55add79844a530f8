#pragma once
// Synthetic game frames: workloads built by hand (transforms, groups, pairs, projections,
// draw calls, vertices) in the four workload slots, the two game frames that alternate over
// them, and an uploader that records what it is handed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "framebuffers/game_frame.h"
#include "gbi/rsp.h"
#include "gpu/buffer_uploader.h"

namespace framebuffers_test {

using namespace Prism;

// The id of an automatic matrix group, which the renderer matches with the previous frame on its own.
inline constexpr uint32_t automatic = 0xFFFFFFFFu;

class RecordingUploader : public BufferUploader {
public:
    void submit(RenderWorker*, const std::vector<BufferUpload>& uploads) override { submissions.push_back(uploads); }
    std::vector<std::vector<BufferUpload>> submissions;
};

inline float4x4 plain(const Float4x4& m) { return std::bit_cast<float4x4>(m); }

inline Float4x4 rotationY(float angle) {
    const Float3x3 r = rotationMatrixY(angle);
    Float4x4 m = identityMatrix();
    for (int i = 0; i < 3; i++) m.r[i] = r.r[i];
    return m;
}

inline Float4x4 translation(float x, float y, float z) { return translationMatrix(Float4(x, y, z, 1.0f)); }

inline Float4x4 perspective(float sx, float sy) {
    Float4x4 p = identityMatrix();
    p.m(0) = sx;
    p.m(5) = sy;
    p.m(10) = -1.0f;
    p.m(11) = -1.0f;
    p.m(14) = -2.0f;
    p.m(15) = 0.0f;
    return p;
}

inline MatrixGroup group(uint32_t id, uint8_t order = 0) {
    MatrixGroup g;
    g.id = id;
    g.order = order;
    return g;
}

// Builders on one workload. Transforms, groups and vertex starts are recorded the way the
// display-list side records them: one entry per transform appended after the reset identity.
struct WorkloadBuilder {
    Workload& w;

    uint32_t addGroup(const MatrixGroup& g) {
        w.matrixGroups.push_back(g);
        return static_cast<uint32_t>(w.matrixGroups.size() - 1);
    }

    // A world transform with `vertexCount` vertices at `positions` (3 floats each; repeated
    // from the start when shorter) and texture coordinates all (s, t).
    uint32_t addWorld(const Float4x4& m, const MatrixGroup& g, uint32_t vertexCount = 0,
                      std::vector<float> positions = {}, float s = 0.0f, float t = 0.0f) {
        const uint32_t gi = addGroup(g);
        w.worldTransforms.push_back(plain(m));
        w.worldGroupIndices.push_back(gi);
        w.worldVertexStarts.push_back(static_cast<uint32_t>(w.worldIndices.size()));
        const uint32_t index = static_cast<uint32_t>(w.worldTransforms.size() - 1);
        for (uint32_t v = 0; v < vertexCount; v++) {
            for (uint32_t k = 0; k < 3; k++) {
                w.positions.push_back(positions.empty() ? float(v) : positions[(v * 3 + k) % positions.size()]);
                w.positionDeltas.push_back(0.0f);
            }
            w.texcoords.push_back(s);
            w.texcoords.push_back(t);
            w.texcoordDeltas.push_back(0.0f);
            w.texcoordDeltas.push_back(0.0f);
            w.worldIndices.push_back(static_cast<uint16_t>(index));
        }
        return index;
    }

    // A projection transform with a full-screen 320x240 viewport.
    uint32_t addView(const Float4x4& view, const Float4x4& projection, const MatrixGroup& g = group(0xFFFFFFFFu)) {
        const uint32_t gi = addGroup(g);
        w.viewTransforms.push_back(plain(view));
        w.projTransforms.push_back(plain(projection));
        w.viewProjTransforms.push_back(plain(view * projection));
        w.viewProjGroupIndices.push_back(gi);
        RSPViewport vp;
        vp.scale = {160.0f, 120.0f, 1.0f};
        vp.translate = {160.0f, 120.0f, 0.0f};
        w.viewports.push_back(vp);
        for (int16_t r : {int16_t(-1), int16_t(1), int16_t(1), int16_t(-1)}) w.viewportClipRatios.push_back(uint16_t(r));
        w.viewportOrigins.push_back(2048);
        return static_cast<uint32_t>(w.viewTransforms.size() - 1);
    }

    // A framebuffer pair drawn over 320x240 (quarter pixels). Always a new pair, also after
    // one without draw calls.
    FramebufferPair& addPair(uint32_t colorAddress = 0x100000, uint32_t depthAddress = 0x200000, bool usesDepth = false) {
        w.fbPairCount++;
        if (w.fbPairs.size() < w.fbPairCount) w.fbPairs.resize(w.fbPairCount);
        FramebufferPair& pair = w.fbPairs[w.fbPairCount - 1];
        pair.reset();
        pair.colorAddress = colorAddress;
        pair.colorFmt = 0;
        pair.colorSiz = 2;
        pair.colorWidth = 320;
        pair.depthAddress = depthAddress;
        pair.depthTested = usesDepth ? 1 : 0;
        pair.drawRect = FixedRect(0, 0, 320 * 4, 240 * 4);
        return pair;
    }

    // A projection of the last pair, its rectangle the full screen.
    Projection& addProjection(uint32_t type, uint32_t viewIndex) {
        FramebufferPair& pair = w.fbPairs[w.fbPairCount - 1];
        const uint32_t i = pair.addProjection(viewIndex, type);
        pair.projections[i].scissor = FixedRect(0, 0, 320 * 4, 240 * 4);
        return pair.projections[i];
    }

    // A draw call of the last projection over world transforms [first, last].
    DrawCall& addDrawCall(uint32_t first, uint32_t last, uint32_t triangles = 1) {
        DrawCall d;
        d.minWorldMatrix = static_cast<uint16_t>(first);
        d.maxWorldMatrix = static_cast<uint16_t>(last);
        d.triangleCount = triangles;
        d.combine = 0x1234;
        FramebufferPair& pair = w.fbPairs[w.fbPairCount - 1];
        pair.addDrawCall(d);
        Projection& p = pair.projections[pair.projectionCount - 1];
        return p.drawCalls[p.drawCallCount - 1];
    }
};

// The four slots and the two game frames; frame n is built from slot n % 4 into game frame
// n % 2 and matched against the one before.
class GameFrames : public ::testing::Test {
protected:
    WorkloadSlots slots() { return WorkloadSlots(workloads_); }
    Workload& slot(uint32_t id) { return workloads_[id]; }
    WorkloadBuilder builder(uint32_t id) { return WorkloadBuilder{workloads_[id]}; }

    // Empties slot n % 4 for the next frame and returns its builder.
    WorkloadBuilder next() {
        Workload& w = workloads_[frameCount_ % 4];
        w.reset();
        return WorkloadBuilder{w};
    }
    uint32_t currentId() const { return (frameCount_ - 1) % 4; }
    GameFrame& current() { return frames_[(frameCount_ - 1) % 2]; }
    GameFrame& previous() { return frames_[frameCount_ % 2]; }
    Workload& currentWorkload() { return workloads_[currentId()]; }
    WorkloadInterpolation& record() { return current().workloadInterpolations[currentId()]; }

    // Builds the next game frame from the slot filled by next(); matches it against the frame
    // before when there is one. Pairs by group id need the previous workload matched too (its
    // ids are collected by its own match), so they start with the third frame.
    FrameMatchResult advance(bool match = true) {
        const uint32_t id = frameCount_ % 4;
        frameCount_++;
        current().build(slots(), &id, 1);
        if (!match || frameCount_ < 2) return {};
        return current().matchPrevious(nullptr, slots(), previous(), uploader);
    }

    RecordingUploader uploader;

private:
    std::array<Workload, 4> workloads_;
    GameFrame frames_[2];
    uint32_t frameCount_ = 0;
};

// A perspective projection for the draw calls that follow.
inline uint32_t addCamera(WorkloadBuilder& b) {
    const uint32_t x = b.addView(translation(0, 0, -5), perspective(1, 1));
    b.addPair();
    b.addProjection(Projection::TypePerspective, x);
    return x;
}

// A 32 x 32 repeating tile at upper-left S `uls` (quarter texels) with its texture's hash.
inline void addTile(WorkloadBuilder& b, float uls, uint64_t texture) {
    RDPTile tile{};
    tile.masks = 32;
    tile.maskt = 32;
    tile.uls = uls;
    tile.ult = 8;
    tile.lrs = uls + 124;
    tile.lrt = 132;
    b.w.rdpTiles.push_back(tile);
    DrawCallTile t;
    t.textureHash = texture;
    b.w.drawCallTiles.push_back(t);
}

// A draw call under a camera with one scrolling tile at upper-left S `uls`.
inline void addScrollingTileDraw(WorkloadBuilder& b, float uls) {
    addCamera(b);
    const uint32_t t = b.addWorld(identityMatrix(), group(0xFFFFFFFFu));
    DrawCall& d = b.addDrawCall(t, t);
    d.tileIndex = 0;
    d.tileCount = 1;
    addTile(b, uls, 0xAB);
}

// A lit, texture-generating draw call whose state points at look-at record 1 (`paired`);
// record 0 (`other`) is used by no draw call.
inline void addLookAtDraw(WorkloadBuilder& b, const RSPLookAt& paired, const RSPLookAt& other = RSPLookAt{}) {
    addCamera(b);
    const uint32_t t = b.addWorld(identityMatrix(), group(0xFFFFFFFFu));
    DrawCall& d = b.addDrawCall(t, t);
    d.geometryMode = RSP::geometryLighting | RSP::geometryTextureGen;
    d.stateIndex = 1;
    b.w.stateLookAtIndices = {0, 1};
    b.w.lookAtSlots = {0, 1 << 2};
    b.w.lookAts = {other, paired};
}

}  // namespace framebuffers_test
