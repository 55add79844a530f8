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

// The whole number at or above v as the bounds take it: trunc(v) + 1 when trunc(v) < v.
float ceilOf(float v) {
    const float t = std::trunc(v);
    return t < v ? t + 1.0f : t;
}

int32_t quarterRound(float v) { return static_cast<int32_t>(std::lround(4.0f * v)); }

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
        for (const float4* s : {&s0, &s1, &s2}) {
            bounds.ulx = std::min(bounds.ulx, saturateToInt32(4.0f * s->x));
            bounds.uly = std::min(bounds.uly, saturateToInt32(4.0f * s->y));
            bounds.lrx = std::max(bounds.lrx, saturateToInt32(4.0f * ceilOf(s->x)));
            bounds.lry = std::max(bounds.lry, saturateToInt32(4.0f * ceilOf(s->y)));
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
