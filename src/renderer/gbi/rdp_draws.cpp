// Geometry the RDP draws itself: fill and texture rectangles and raw triangles. Each makes
// sure the framebuffer pair matches the current images, opens its projection in the pair
// (rectangles type 3, raw triangles type 4), appends its vertices to the workload and grows
// the pair's drawn areas by what it covers inside the scissor.
#include <algorithm>
#include <cmath>

#include "framebuffers/workload.h"
#include "gbi/rdp.h"
#include "gbi/renderer_state.h"

namespace Prism {
namespace {

// Turns rectangles and raw triangles into workload geometry. Fill and texture rectangles both end
// in drawRect, while triangles take the parallel path drawTriangles. Both append to three vertex
// streams that must stay in step (positions, colors, texcoords) and count the triangles in the
// shared state->drawCall. Order matters: the framebuffer pair is checked before it is looked up,
// earlier geometry is flushed before the projection changes, and call fields are written only
// after flushIfChanged. Rectangles finish by widening the texel bounds of the call's tiles.
constexpr uint32_t projectionRect = 3;
constexpr uint32_t projectionRawTriangle = 4;
// Other-mode bits: cycle type copy or fill (high bit 21), the cycle type (high bits 20-21),
// perspective correction (high bit 19), depth update (low bit 5).
constexpr uint32_t copyOrFillBit = 1u << 21;
constexpr uint32_t perspectiveBit = 1u << 19;
constexpr uint32_t depthUpdateBit = 1u << 5;
// Value 2 is copy and 3 is fill, so copyOrFillBit alone catches both.
uint32_t cycleType(uint32_t otherModeH) { return (otherModeH >> 20) & 3u; }

// Clip-space corners of every rectangle: two triangles (0, 1, 2) and (3, 4, 5).
constexpr float rectCorners[6][4] = {{-1, 1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1},
                                     {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1}};

// s10.5 coordinate plus span x s5.10 step, back to s10.5 (32-bit arithmetic, as the
// console computes it), as a texel coordinate.
float texcoordAt(int16_t start, int32_t span, int16_t step) {
    // The span is in whole pixels. Both terms have 12 fraction bits, and unsigned arithmetic makes
    // the wrap well defined. Start 64 (2.0 texels), span 16 and step 1024 (1.0) give 8192 + 65536
    // = 73728.
    const uint32_t fixed = static_cast<uint32_t>(start) * 128u + static_cast<uint32_t>(span) * static_cast<uint32_t>(step) * 4u;
    // The shift is done on a signed value so that negative coordinates survive. It leaves 5
    // fraction bits: 73728 >> 7 = 576, which is texel 18.0.
    return static_cast<float>(static_cast<int32_t>(fixed) >> 7) * (1.0f / 32.0f);
}

// The defaults are static, so the returned reference stays valid when no configuration is set.
const EnhancementConfiguration& enhancementConfig(const RendererState& state) {
    static const EnhancementConfiguration defaults;
    return state.ext.enhancementConfig != nullptr ? *state.ext.enhancementConfig : defaults;
}

}  // namespace

void RDP::fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) { fillRectAligned(ulx, uly, lrx, lry, rectAlign); }

void RDP::fillRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const AlignmentRecord& align) {
    // Must come before the edges are widened: ulx 43 with lrx 40 is inverted, but rounding both to
    // pixel bounds would turn it into 40 to 43. Equal edges pass, because fill and copy modes
    // still widen them to a pixel.
    if (lrx < ulx || lry < uly) return;
    if (otherModeH & copyOrFillBit) {
        // The lower-right edge is inclusive in fill and copy modes.
        lrx |= 3;
        lry |= 3;
    }
    drawRect(ulx, uly, lrx, lry, 0, 0, 0, 0, false, align);
}

void RDP::texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t, int16_t dsdx,
                  int16_t dtdy, bool flip) {
    texRectAligned(ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip, rectAlign);
}

void RDP::texRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                         int16_t dsdx, int16_t dtdy, bool flip, const AlignmentRecord& align) {
    DrawCall& call = state->drawCall;
    // The texture attribute is flagged only on a real change, so a run of rectangles from one tile
    // does not keep marking it.
    if (call.textureOn == 0 || call.textureTile != tile || call.textureLevels != 1) {
        call.textureOn = 1;
        call.textureTile = tile;
        call.textureLevels = 1;
        state->setDrawAttribute(DrawAttributeTexture);
    }
    if (cycleType(otherModeH) == 2) {
        // Copy mode: inclusive lower-right edge, and four texels per pixel step.
        lrx |= 3;
        lry |= 3;
        // A step of 4096 (4.0) becomes 1024, one texel per pixel. The signed shift keeps mirrored
        // steps negative.
        dsdx = static_cast<int16_t>(dsdx >> 2);
    }
    drawRect(ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, align);
}

void RDP::drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx, int16_t dtdy,
                   bool flip, const AlignmentRecord& a) {
    // Coordinates are in quarter pixels, so 42 drops to 40. With the lower-right edges already
    // widened by the callers, whole pixels are covered.
    if (otherModeH & copyOrFillBit) {
        ulx &= ~3;
        uly &= ~3;
    }
    // Wide arithmetic: hostile offsets must not overflow; edges saturate.
    auto edge = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    int32_t left = edge(int64_t{ulx} + a.offsetLeft);
    const int32_t top = edge(int64_t{uly} + a.offsetTop);
    int32_t right = edge(int64_t{lrx} + a.offsetRight);
    int32_t bottom = edge(int64_t{lry} + a.offsetBottom);

    const FixedRect scissor = topScissor();
    // Done before the origins move the edges. A difference of 4 still snaps, from either side:
    // with the scissor at 1280, 1276 becomes 1280 and 1275 stays. The second test of each line
    // keeps the snap from inverting the rectangle.
    if (!scissor.isNull() && enhancementConfig(*state).rect.fixRectLR) {
        // Lower-right edges within one pixel of the scissor's are snapped to it.
        if (std::llabs(int64_t{scissor.lrx} - right) < 5 && scissor.lrx > left) right = scissor.lrx;
        if (std::llabs(int64_t{scissor.lry} - bottom) < 5 && scissor.lry > top) bottom = scissor.lry;
    }
    // An origin of 2048 or more means none is set, and the edge stays where the offsets put it.
    if (a.originRight < 2048) right = movedFromOrigin(right, a.originRight);
    if (a.originLeft < 2048) left = movedFromOrigin(left, a.originLeft);
    const FixedRect rect(left, top, right, bottom);
    if (rect.isEmpty()) return;

    checkFramebufferPair();
    // Unconditional, unlike in drawTriangles: the rect, steps and origins written below hold one
    // value per draw call, so earlier geometry cannot share them.
    state->flush();
    Workload* w = state->currentWorkload();
    if (w == nullptr) return;
    FramebufferPair& pair = w->fbPairs[w->currentIndex()];
    if (!pair.isCurrentProjection(0, projectionRect)) pair.addProjection(0, projectionRect);

    FixedRect clipped;
    if (!scissor.isNull()) {
        // The draw area grows by the whole scissor, the color and depth areas only by the part the
        // rectangle covers. With a null scissor none of them grow, yet the vertices are still
        // appended.
        pair.drawRect.merge(scissor);
        clipped = scissor.intersection(rect);
        if (!clipped.isNull()) {
            pair.colorRect.merge(clipped);
            if (otherModeL & depthUpdateBit) pair.depthRect.merge(clipped);
        }
    }

    DrawCall& call = state->drawCall;
    // The result is kept because the attribute update has to wait until the rectangle's fields are
    // in the call.
    const bool changed = state->flushIfChanged();
    call.minWorldMatrix = 0;
    call.maxWorldMatrix = 0;
    call.rect = rect;
    // Stores the bit pattern of the signed step: -1024 becomes 64512.
    call.rectStepS = static_cast<uint16_t>(dsdx);
    call.rectStepT = static_cast<uint16_t>(dtdy);
    call.rectOriginLeft = a.originLeft;
    call.rectOriginRight = a.originRight;
    call.extendedMode = extendedMode;
    if (changed) state->updateDrawAttributes();

    // The positions are the same for every rectangle; its actual place is carried by call.rect.
    for (const auto& corner : rectCorners) {
        w->rdpPositions.insert(w->rdpPositions.end(), corner, corner + 4);
    }
    w->rdpColors.insert(w->rdpColors.end(), 6 * 4, 0.0f);

    const int32_t width = rect.width(true, true);
    const int32_t height = rect.height(true, true);
    // A flipped rectangle runs s down its height and t across its width.
    const int32_t spanS = flip ? height : width;
    const int32_t spanT = flip ? width : height;
    // When the top edge is not on a whole pixel, t moves on by one pixel's step. The shift by 5
    // takes the step from 10 to 5 fraction bits: top 42 with dtdy 1024 gives 32 / 32 = 1.0 texel.
    const float tOffset = (top & 3) != 0 ? static_cast<float>(dtdy >> 5) * (1.0f / 32.0f) : 0.0f;
    const float s0 = s * (1.0f / 32.0f);
    const float t0 = t * (1.0f / 32.0f) + tOffset;
    const float s1 = texcoordAt(s, spanS, dsdx);
    const float t1 = texcoordAt(t, spanT, dtdy) + tOffset;
    const float2 v1 = flip ? float2{s0, t1} : float2{s1, t0};
    const float2 v2 = flip ? float2{s1, t0} : float2{s0, t1};
    // Same order as rectCorners: v1 is the upper right and v2 the lower left, each shared by both
    // triangles.
    const float2 corners[6] = {{s0, t0}, v1, v2, {s1, t1}, v1, v2};
    for (const float2& c : corners) {
        w->rdpTexcoords.push_back(c.x);
        w->rdpTexcoords.push_back(c.y);
    }
    call.triangleCount += 2;

    // Without tiles there are no bounds to widen; the geometry is already counted.
    if (call.tileCount == 0) return;
    if (!scissor.isNull() && !scissor.fullyContains(rect)) {
        if (clipped.isNull()) return;
        // The texture coordinates at the corners of the part inside the scissor.
        const int32_t offLeft = clipped.left(true) - rect.left(true);
        const int32_t offTop = clipped.top(true) - rect.top(true);
        // Right and bottom are also measured from the rectangle's left and top, since texcoordAt
        // always walks from the start coordinate there.
        const int32_t offRight = clipped.right(true) - rect.left(true);
        const int32_t offBottom = clipped.bottom(true) - rect.top(true);
        const float a0 = texcoordAt(s, flip ? offTop : offLeft, dsdx);
        const float b0 = texcoordAt(t, flip ? offLeft : offTop, dtdy) + tOffset;
        const float a1 = texcoordAt(s, flip ? offBottom : offRight, dsdx);
        const float b1 = texcoordAt(t, flip ? offRight : offBottom, dtdy) + tOffset;
        // Both corners are passed because a negative step makes the second one the lower.
        extendTileBounds(a0, b0);
        extendTileBounds(a1, b1);
        return;
    }
    extendTileBounds(s0, t0);
    extendTileBounds(s1, t1);
}

void RDP::drawTriangles(uint32_t count, const float4* positions, const float2* texcoords, const float4* colors,
                        uint8_t tile, uint8_t levels) {
    DrawCall& call = state->drawCall;
    // A levels value of 0 stores 1, the same as a rectangle does.
    if (call.textureOn == 0 || call.textureTile != tile || call.textureLevels != levels + 1) {
        call.textureOn = 1;
        call.textureTile = tile;
        call.textureLevels = static_cast<uint8_t>(levels + 1);
        state->setDrawAttribute(DrawAttributeTexture);
    }
    checkFramebufferPair();
    Workload* w = state->currentWorkload();
    if (w == nullptr) return;
    FramebufferPair& pair = w->fbPairs[w->currentIndex()];
    // Flushes only when the projection changes, so successive batches with unchanged state can
    // share a draw call.
    if (!pair.isCurrentProjection(0, projectionRawTriangle)) {
        state->flush();
        pair.addProjection(0, projectionRawTriangle);
    }
    if (state->flushIfChanged()) state->updateDrawAttributes();
    call.minWorldMatrix = 0;
    call.maxWorldMatrix = 0;

    const uint32_t vertices = 3 * count;
    for (uint32_t i = 0; i < vertices; i++) {
        const float4& p = positions[i];
        w->rdpPositions.insert(w->rdpPositions.end(), {p.x, p.y, p.z, p.w});
        w->rdpTexcoords.insert(w->rdpTexcoords.end(), {texcoords[i].x, texcoords[i].y});
        const float4& c = colors[i];
        w->rdpColors.insert(w->rdpColors.end(), {c.x, c.y, c.z, c.w});
    }
    call.triangleCount += count;

    const FixedRect& scissor = topScissor();
    if (scissor.isNull()) return;
    pair.drawRect.merge(scissor);
    // The loop relies on a default rectangle being inverted; starting from zeros would pin the
    // minimums at 0.
    FixedRect bounds;
    for (uint32_t i = 0; i < vertices; i++) {
        const float4& p = positions[i];
        bounds.ulx = std::min(bounds.ulx, saturateToInt32(4.0f * p.x));
        bounds.uly = std::min(bounds.uly, saturateToInt32(4.0f * p.y));
        // The far edges round up to a whole pixel so that partly covered pixels count: x = 10.5
        // gives 42 as the low edge and 44 as the high one.
        bounds.lrx = std::max(bounds.lrx, saturateToInt32(4.0f * ceilOf(p.x)));
        bounds.lry = std::max(bounds.lry, saturateToInt32(4.0f * ceilOf(p.y)));
    }
    const FixedRect covered = scissor.intersection(bounds);
    if (covered.isNull()) return;
    pair.colorRect.merge(covered);
    if (otherModeL & depthUpdateBit) pair.depthRect.merge(covered);
}

void RDP::extendTileBounds(float s, float t) {
    // The high bounds round up so that a fractional coordinate includes the next texel: 2.5
    // reaches 3.
    extendTileBoundsTo(saturateToInt32(s), saturateToInt32(t), saturateToInt32(ceilOf(s)), saturateToInt32(ceilOf(t)));
}

void RDP::extendTileBoundsTo(int32_t lowS, int32_t lowT, int32_t highS, int32_t highT) {
    const DrawCall& call = state->drawCall;
    Workload* w = state->currentWorkload();
    if (call.tileCount == 0 || w == nullptr) return;
    // The sum is made in size_t so it cannot wrap, then cut to the tiles that exist.
    const size_t end = std::min<size_t>(size_t{call.tileIndex} + call.tileCount, w->drawCallTiles.size());
    for (size_t i = call.tileIndex; i < end; i++) {
        DrawCallTile& tile = w->drawCallTiles[i];
        tile.minS = std::min(tile.minS, lowS);
        tile.minT = std::min(tile.minT, lowT);
        tile.maxS = std::max(tile.maxS, highS);
        tile.maxT = std::max(tile.maxT, highT);
    }
}

}  // namespace Prism
