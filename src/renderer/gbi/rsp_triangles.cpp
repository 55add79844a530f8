// Triangle submission: the three draw-data indices go to the pending draw call, which is kept
// on the current projection and texture state, and the framebuffer pair's drawn rectangles
// grow by what the triangle covers on screen.
#include <algorithm>
#include <cmath>

#include "common/fixed_rect.h"
#include "framebuffers/workload.h"
#include "gbi/renderer_state.h"
#include "gbi/rsp.h"

namespace Prism {
namespace {

// Depth update bit of the low other-mode word.
constexpr uint32_t otherModeDepthUpdate = 0x20u;

int32_t quarterRound(float v) { return roundToInt32(4.0f * v); }

}  // namespace

void RSP::drawIndexedTriangle(uint32_t a, uint32_t b, uint32_t c, bool raw) {
    Workload* d = state->currentWorkload();
    if (d == nullptr) return;
    const uint32_t g = geometryMode();
    // Both faces culled: nothing is recorded or counted.
    if (((~g) & cullBothMask) == 0) return;

    // Slots past the buffer, or slots and indices naming no vertex of this workload, cannot
    // come from the command handlers' fields; the triangle is refused.
    uint32_t corners[3] = {a, b, c};
    for (uint32_t& corner : corners) {
        if (raw) {
            if (corner >= d->worldIndices.size()) return;
        } else if (recordedVertex(corner) < 0) {
            return;
        }
    }

    state->rdp->checkFramebufferPair();
    const uint8_t type = projectionType();
    if (!d->fbPairs[d->currentIndex()].isCurrentProjection(viewProjIndex, type)) {
        state->flush();
        addViewProjTransform(type);
    }

    DrawCall& drawCall = state->drawCall;
    if (drawCall.textureOn != textureOn || drawCall.textureTile != textureTile ||
        drawCall.textureLevels != textureLevels) {
        drawCall.textureOn = textureOn;
        drawCall.textureTile = textureTile;
        drawCall.textureLevels = textureLevels;
        state->setDrawAttribute(DrawAttributeTexture);
    }
    if (state->flushIfChanged()) state->updateDrawAttributes();

    if ((g & cullBothMask) == cullFrontValue) std::swap(corners[0], corners[2]);
    if (!raw) {
        for (uint32_t& corner : corners) {
            vertexUsed.set(corner);
            corner = vertexIndices[corner];
        }
    }
    for (uint32_t n : corners) {
        if (drawCall.tileCount != 0 && size_t{2} * n + 1 < d->texcoords.size()) {
            state->rdp->extendTileBounds(d->texcoords[2 * size_t{n}], d->texcoords[2 * size_t{n} + 1]);
        }
        d->faceIndices.push_back(n);
        drawCall.minWorldMatrix = std::min(drawCall.minWorldMatrix, d->worldIndices[n]);
        drawCall.maxWorldMatrix = std::max(drawCall.maxWorldMatrix, d->worldIndices[n]);
    }

    FramebufferPair& pair = d->fbPairs[d->currentIndex()];
    const float4& s0 = d->screenPositions[corners[0]];
    const float4& s1 = d->screenPositions[corners[1]];
    const float4& s2 = d->screenPositions[corners[2]];
    bool facing = true;
    if (g & cullBothMask) {
        const float e1x = s1.x - s0.x, e1y = s1.y - s0.y;
        const float e2x = s2.x - s0.x, e2y = s2.y - s0.y;
        const float z = e1y * e2x - e2y * e1x;
        facing = !(z < 0.0f || std::isnan(z));
    }

    const FixedRect& scissor = state->rdp->topScissor();
    if (facing && !scissor.isNull()) {
        pair.drawRect.merge(scissor);
        FixedRect bounds;
        const float xs[3] = {s0.x, s1.x, s2.x}, ys[3] = {s0.y, s1.y, s2.y};
        if (xs[0] == xs[0] && xs[1] == xs[1] && xs[2] == xs[2] && ys[0] == ys[0] && ys[1] == ys[1] && ys[2] == ys[2]) {
            // The conversions are monotonic: converting the extremes gives the extremes of
            // the converted corners.
            const float minX = std::min(xs[0], std::min(xs[1], xs[2])), maxX = std::max(xs[0], std::max(xs[1], xs[2]));
            const float minY = std::min(ys[0], std::min(ys[1], ys[2])), maxY = std::max(ys[0], std::max(ys[1], ys[2]));
            bounds = FixedRect(saturateToInt32(4.0f * minX), saturateToInt32(4.0f * minY),
                               saturateToInt32(4.0f * ceilOf(maxX)), saturateToInt32(4.0f * ceilOf(maxY)));
        } else {
            // A corner that is not a number converts to 0.
            for (uint32_t k = 0; k < 3; k++) {
                bounds.ulx = std::min(bounds.ulx, saturateToInt32(4.0f * xs[k]));
                bounds.uly = std::min(bounds.uly, saturateToInt32(4.0f * ys[k]));
                bounds.lrx = std::max(bounds.lrx, saturateToInt32(4.0f * ceilOf(xs[k])));
                bounds.lry = std::max(bounds.lry, saturateToInt32(4.0f * ceilOf(ys[k])));
            }
        }
        const RSPViewport& v = viewportStack[viewportStackSize - 1];
        const int32_t x0 = quarterRound(v.translate.x - clipRatios[0] * v.scale.x);
        const int32_t y0 = quarterRound(v.translate.y - clipRatios[1] * v.scale.y);
        const int32_t x1 = quarterRound(v.translate.x - clipRatios[2] * v.scale.x);
        const int32_t y1 = quarterRound(v.translate.y - clipRatios[3] * v.scale.y);
        const FixedRect clip(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
        const FixedRect covered = clip.intersection(scissor.intersection(bounds));
        if (!covered.isNull()) {
            pair.colorRect.merge(covered);
            if (otherModeStack[otherModeStackSize - 1].low & otherModeDepthUpdate) pair.depthRect.merge(covered);
        }
    }
    drawCall.triangleCount++;
}

void RSP::vertexTestZ(uint8_t slot) {
    vertexTestState = 1;
    vertexTestIndex = vertexIndices[slot];
    state->setDrawAttribute(DrawAttributeVertexTest);
    drawIndexedTriangle(slot, slot, slot, false);
    vertexTestState = 0;
    state->setDrawAttribute(DrawAttributeVertexTest);
}

void RSP::endVertexTestZ() {
    vertexTestState = 2;
    state->setDrawAttribute(DrawAttributeVertexTest);
    drawIndexedTriangle(vertexTestIndex, vertexTestIndex, vertexTestIndex, true);
    vertexTestState = 0;
    state->setDrawAttribute(DrawAttributeVertexTest);
}

}  // namespace Prism
