/*
 * Builds workloads in memory for the debugger tests, either call by call or at random. A builder
 * appends to the workload it was given, and each step works on the last item of the level above,
 * so a pair must come before a projection and a projection before a call. Calls store start
 * offsets into vertex and index streams shared by the whole frame, and their numbers run on across
 * pairs. The random generator uses the same builder for the structure, then fills offsets and
 * counts with values that often point outside the streams.
 */
#pragma once
// Synthetic workloads for the debugger tests: pairs, projections and calls added one by one,
// with triangles given by their screen corners.
#include <initializer_list>
#include <random>

#include "framebuffers/workload.h"

namespace debuggertest {

using Prism::DrawCall;
using Prism::FramebufferPair;
using Prism::Projection;
using Prism::Workload;

// Three corners in a row make one triangle; x and y are screen positions and z is the depth.
struct Corner {
    float x, y, z;
};

// The workload is held by reference and must outlive the builder. The references returned point
// into vectors, so finish changing a pair, projection or call before adding the next one, which
// may move them.
class FrameBuilder {
public:
    explicit FrameBuilder(Workload& w) : w_(w) {}

    FramebufferPair& pair(uint32_t colorAddress = 0x100000, uint32_t depthAddress = 0x200000) {
        // A new workload keeps a slot ready for its first pair.
        if (w_.fbPairs.size() <= w_.fbPairCount) w_.fbPairs.resize(w_.fbPairCount + 1);
        // The slot is reset because it may exist already, and the counter, not the vector's size,
        // says how many pairs are in use.
        FramebufferPair& p = w_.fbPairs[w_.fbPairCount++];
        p = FramebufferPair();
        p.colorAddress = colorAddress;
        p.depthAddress = depthAddress;
        return p;
    }
    Projection& projection(uint32_t type, uint32_t transformIndex = 0) {
        // With no pair added yet the index would wrap round, so a pair is a precondition here and
        // in the call below.
        FramebufferPair& p = w_.fbPairs[w_.fbPairCount - 1];
        p.projections.emplace_back();
        p.projections.back().type = type;
        p.projections.back().index = transformIndex;
        p.projectionCount = uint32_t(p.projections.size());
        return p.projections.back();
    }
    DrawCall& call() {
        Projection& j = w_.fbPairs[w_.fbPairCount - 1].projections.back();
        j.drawCalls.emplace_back();
        j.drawCallCount = uint32_t(j.drawCalls.size());
        DrawCall& c = j.drawCalls.back();
        // The number counts through the whole frame and doesn't restart with a pair or projection:
        // a call in pair 0 and one in pair 1 get 0 and 1.
        c.callIndex = w_.drawCallCount++;
        return c;
    }
    // A 3D call of the given triangles (screen corners), appended to the face indices.
    DrawCall& triangles3D(std::initializer_list<Corner> corners) {
        DrawCall& c = call();
        // The offset is taken before the corners are appended. After a call with two triangles the
        // next one starts at 6. Corners are never shared, so each gets its own position and an
        // index to it.
        c.indexStart3D = uint32_t(w_.faceIndices.size());
        for (const Corner& k : corners) {
            w_.faceIndices.push_back(uint32_t(w_.screenPositions.size()));
            w_.screenPositions.push_back({k.x, k.y, k.z, 1.0f});
        }
        c.triangleCount = uint32_t(corners.size() / 3);
        return c;
    }
    // A 2D call of the given triangles, appended to the raw vertex stream.
    DrawCall& triangles2D(std::initializer_list<Corner> corners) {
        DrawCall& c = call();
        // Positions take four floats per vertex, so the offset counts vertices: after one
        // triangle, 12 floats, it is 3. Texture coordinates and colours grow in step so that one
        // vertex number fits all three streams.
        c.secondIndexStart = uint32_t(w_.rdpPositions.size() / 4);
        for (const Corner& k : corners) {
            w_.rdpPositions.insert(w_.rdpPositions.end(), {k.x, k.y, k.z, 1.0f});
            w_.rdpTexcoords.insert(w_.rdpTexcoords.end(), {0.0f, 0.0f});
            w_.rdpColors.insert(w_.rdpColors.end(), {1.0f, 1.0f, 1.0f, 1.0f});
        }
        c.triangleCount = uint32_t(corners.size() / 3);
        return c;
    }
    // A rectangle call in 10.2 fixed point.
    DrawCall& rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        DrawCall& c = call();
        c.rect = Prism::FixedRect(left, top, right, bottom);
        return c;
    }

private:
    Workload& w_;
};

// Random frames: counts, indices, ranges and matrices anywhere.
inline void randomFrame(Workload& w, std::mt19937& rng) {
    // A limit of 0 returns 0, as a remainder by zero is undefined.
    const auto any = [&rng](uint32_t below) { return below == 0 ? 0u : uint32_t(rng() % below); };
    // One value in four spans the full 32 bits; the others stay below 64, where they often hit
    // real entries.
    const auto wild = [&rng, &any]() { return any(4) == 0 ? uint32_t(rng()) : any(64); };
    const auto real = [&rng]() { return std::uniform_real_distribution<float>(-50.0f, 50.0f)(rng); };
    FrameBuilder b(w);
    for (uint32_t v = any(40); v > 0; v--) w.screenPositions.push_back({real(), real(), real() / 50.0f, 1.0f});
    for (uint32_t v = any(40); v > 0; v--) w.faceIndices.push_back(wild());
    for (uint32_t v = any(160); v > 0; v--) w.rdpPositions.push_back(real());
    w.rdpTiles.resize(any(8));
    w.drawCallTiles.resize(any(8));
    w.loadOperations.resize(any(8));
    w.matrixGroups.resize(any(4));
    for (auto& g : w.matrixGroups) g.id = wild();
    for (uint32_t v = any(8); v > 0; v--) w.worldGroupIndices.push_back(wild());
    w.viewTransforms.resize(any(3));
    w.projTransforms.resize(any(3));
    for (auto& m : w.projTransforms) {
        for (auto& row : m.m) {
            // A third of the entries are exactly zero, to reach zero denominators when a camera is
            // derived from the matrix.
            for (float& e : row) e = any(3) == 0 ? 0.0f : real();
        }
    }
    for (uint32_t p = any(4); p > 0; p--) {
        b.pair(wild(), wild()).endReason = wild();
        for (uint32_t j = any(4); j > 0; j--) {
            b.projection(any(6), wild());
            for (uint32_t k = any(5); k > 0; k--) {
                DrawCall& c = b.call();
                // One call in five may claim up to 4999 triangles, far more than the streams hold
                // but few enough to keep a run short.
                c.triangleCount = any(5) == 0 ? wild() % 5000 : any(4);
                c.indexStart3D = wild();
                c.secondIndexStart = wild();
                c.rect = Prism::FixedRect(int32_t(wild()), int32_t(wild()), int32_t(wild()), int32_t(wild()));
                c.tileIndex = wild();
                c.tileCount = any(9);
                c.loadOperationIndex = wild();
                c.loadOperationCount = any(4);
                c.minWorldMatrix = uint16_t(wild());
            }
        }
    }
    // Left to the end because adding calls takes their numbers from this counter; afterwards it
    // may disagree with the calls present.
    if (any(3) == 0) w.drawCallCount = wild();
}

}  // namespace debuggertest
