// Triangle submission: the three draw-data indices go to the pending draw call, which is kept
// on the current projection and texture state, and the framebuffer pair's drawn rectangles
// grow by what the triangle covers on screen.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/fixed_rect.h"
#include "framebuffers/workload.h"
#include "gbi/renderer_state.h"
#include "gbi/rsp.h"

namespace Prism {
namespace {

// Depth update bit of the low other-mode word.
constexpr uint32_t otherModeDepthUpdate = 0x20u;

int32_t quarterRound(float v) { return roundToInt32(4.0f * v); }

// push_back into an array with room for the element: the caller has made sure of it, so the
// growth path (and the registers it would keep) is left out.
[[gnu::always_inline]] inline void pushWithin(std::vector<uint32_t>& v, uint32_t value) {
    if (v.size() == v.capacity()) __builtin_unreachable();
    v.push_back(value);
}

// A pair's six indices into an array with room for them; culling front faces winds each
// triangle the other way.
[[gnu::always_inline]] inline void pushPairWithin(std::vector<uint32_t>& v, bool swap, uint32_t p0, uint32_t q0, uint32_t r0,
                                                  uint32_t p1, uint32_t q1, uint32_t r1) {
    pushWithin(v, swap ? r0 : p0);
    pushWithin(v, q0);
    pushWithin(v, swap ? p0 : r0);
    pushWithin(v, swap ? r1 : p1);
    pushWithin(v, q1);
    pushWithin(v, swap ? p1 : r1);
}

// triangleScreenBounds corner by corner: the plain definition, and the form taken when a
// corner is not a number.
FixedRect cornerBounds(const float4& s0, const float4& s1, const float4& s2) {
    const float xs[3] = {s0.x, s1.x, s2.x}, ys[3] = {s0.y, s1.y, s2.y};
    FixedRect bounds;
    if (xs[0] == xs[0] && xs[1] == xs[1] && xs[2] == xs[2] && ys[0] == ys[0] && ys[1] == ys[1] && ys[2] == ys[2]) {
        // The conversions are monotonic: converting the extremes gives the extremes of the
        // converted corners.
        const float minX = std::min(xs[0], std::min(xs[1], xs[2])), maxX = std::max(xs[0], std::max(xs[1], xs[2]));
        const float minY = std::min(ys[0], std::min(ys[1], ys[2])), maxY = std::max(ys[0], std::max(ys[1], ys[2]));
        return FixedRect(saturateToInt32(4.0f * minX), saturateToInt32(4.0f * minY), saturateToInt32(4.0f * ceilOf(maxX)),
                         saturateToInt32(4.0f * ceilOf(maxY)));
    }
    for (uint32_t k = 0; k < 3; k++) {
        bounds.ulx = std::min(bounds.ulx, saturateToInt32(4.0f * xs[k]));
        bounds.uly = std::min(bounds.uly, saturateToInt32(4.0f * ys[k]));
        bounds.lrx = std::max(bounds.lrx, saturateToInt32(4.0f * ceilOf(xs[k])));
        bounds.lry = std::max(bounds.lry, saturateToInt32(4.0f * ceilOf(ys[k])));
    }
    return bounds;
}

#if defined(__SSE2__)
static_assert(sizeof(FixedRect) == 16);

// triangleScreenBounds as the four lanes of a register (ulx, uly, lrx, lry), inline for the
// triangles of this file: they go on to the clip and merge below without leaving it.
[[gnu::always_inline]] inline __m128i screenBoundsLanes(const float4& s0, const float4& s1, const float4& s2) {
    // The four conversions side by side, the same values as the corner-by-corner lines (a
    // zero's sign, which only they could tell apart, is gone once converted).
    const __m128 a = _mm_loadu_ps(&s0.x), b = _mm_loadu_ps(&s1.x), c = _mm_loadu_ps(&s2.x);
    if (__builtin_expect((_mm_movemask_ps(_mm_or_ps(_mm_cmpunord_ps(a, b), _mm_cmpunord_ps(c, c))) & 3) == 0, 1)) {
        const __m128 v = _mm_movelh_ps(_mm_min_ps(a, _mm_min_ps(b, c)), _mm_max_ps(a, _mm_max_ps(b, c)));
        // trunc: below 2^23 through int32, larger values are whole already; then up by one
        // where that dropped a fraction.
        const __m128 small = _mm_cmplt_ps(_mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))), _mm_set1_ps(8388608.0f));
        const __m128 t = _mm_or_ps(_mm_and_ps(small, _mm_cvtepi32_ps(_mm_cvttps_epi32(v))), _mm_andnot_ps(small, v));
        const __m128 up = _mm_add_ps(t, _mm_and_ps(_mm_cmplt_ps(t, v), _mm_set1_ps(1.0f)));
        const __m128 quarters = _mm_mul_ps(_mm_shuffle_ps(v, up, _MM_SHUFFLE(3, 2, 1, 0)), _mm_set1_ps(4.0f));
        // Out of range converts to INT32_MIN, which is right below the range; above it, the
        // mask turns that into INT32_MAX.
        const __m128i above = _mm_castps_si128(_mm_cmpge_ps(quarters, _mm_set1_ps(2147483648.0f)));
        return _mm_xor_si128(_mm_cvttps_epi32(quarters), above);
    }
    const FixedRect bounds = cornerBounds(s0, s1, s2);
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&bounds));
}
#endif

}  // namespace

FixedRect triangleScreenBounds(const float4& s0, const float4& s1, const float4& s2) {
#if defined(__SSE2__)
    FixedRect bounds;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&bounds), screenBoundsLanes(s0, s1, s2));
    return bounds;
#else
    return cornerBounds(s0, s1, s2);
#endif
}

inline const FixedRect& RSP::viewportClipWithin(const FixedRect& scissor) {
    const RSPViewport& v = viewportStack[viewportStackSize - 1];
    if (clipKnown && std::memcmp(&v, &clipInputs.viewport, sizeof(RSPViewport)) == 0 &&
        std::memcmp(clipRatios, clipInputs.ratios, sizeof(clipRatios)) == 0 && scissor == clipInputs.scissor) {
        return clipWithinScissor;
    }
    return workOutViewportClip(scissor);
}

const FixedRect& RSP::workOutViewportClip(const FixedRect& scissor) {
    const RSPViewport& v = viewportStack[viewportStackSize - 1];
    const int32_t x0 = quarterRound(v.translate.x - clipRatios[0] * v.scale.x);
    const int32_t y0 = quarterRound(v.translate.y - clipRatios[1] * v.scale.y);
    const int32_t x1 = quarterRound(v.translate.x - clipRatios[2] * v.scale.x);
    const int32_t y1 = quarterRound(v.translate.y - clipRatios[3] * v.scale.y);
    const FixedRect clip(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
    std::memcpy(&clipInputs.viewport, &v, sizeof(RSPViewport));
    std::copy(std::begin(clipRatios), std::end(clipRatios), clipInputs.ratios);
    clipInputs.scissor = scissor;
    clipWithinScissor = clip.intersection(scissor);
    clipKnown = true;
    return clipWithinScissor;
}

void RSP::extendScreenExtent(const float4& p) {
    ScreenExtent& e = screenExtent;
    if (p.x != p.x || p.y != p.y) e.notNumber = true;
    // Not a number is flagged above, so the plain comparisons are enough.
    e.least.x = p.x < e.least.x ? p.x : e.least.x;
    e.least.y = p.y < e.least.y ? p.y : e.least.y;
    e.greatest.x = p.x > e.greatest.x ? p.x : e.greatest.x;
    e.greatest.y = p.y > e.greatest.y ? p.y : e.greatest.y;
}

bool RSP::runGrowsNoRectangle(const Workload& d, const FramebufferPair& pair) {
    ScreenExtent& e = screenExtent;
    const size_t count = d.screenPositions.size();
    if (e.workload != &d || count < e.folded) {
        e = ScreenExtent{};
        e.workload = &d;
    }
    if (e.folded == 0) {
        e.least = {INFINITY, INFINITY, 0.0f, 0.0f};
        e.greatest = {-INFINITY, -INFINITY, 0.0f, 0.0f};
    }
    const float4* p = d.screenPositions.data();
#if defined(__SSE2__)
    if (e.folded < count) {
        // x and y in the low lanes; z and w come along and are never read.
        __m128 least = _mm_loadu_ps(&e.least.x), greatest = _mm_loadu_ps(&e.greatest.x);
        __m128 unordered = _mm_setzero_ps();
        for (size_t i = e.folded; i < count; i++) {
            const __m128 v = _mm_loadu_ps(&p[i].x);
            unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(v, v));
            least = _mm_min_ps(least, v);
            greatest = _mm_max_ps(greatest, v);
        }
        _mm_storeu_ps(&e.least.x, least);
        _mm_storeu_ps(&e.greatest.x, greatest);
        if (_mm_movemask_ps(unordered) & 3) e.notNumber = true;
        e.folded = count;
    }
#else
    for (; e.folded < count; e.folded++) extendScreenExtent(p[e.folded]);
#endif
    if (e.notNumber) return false;
    const float corners[4] = {e.least.x, e.least.y, e.greatest.x, e.greatest.y};
    uint32_t extentBits[4];
    std::memcpy(extentBits, corners, sizeof(extentBits));
    const bool depthUpdate = triangleRun.depthUpdate;
    if (e.answered && std::memcmp(extentBits, e.extentBits, sizeof(extentBits)) == 0 && clipWithinScissor == e.clip &&
        pair.colorRect == e.color && depthUpdate == e.depthUpdate && (!depthUpdate || pair.depthRect == e.depth)) {
        return e.answer;
    }
    std::memcpy(e.extentBits, extentBits, sizeof(extentBits));
    e.clip = clipWithinScissor;
    e.color = pair.colorRect;
    e.depth = pair.depthRect;
    e.depthUpdate = depthUpdate;
    e.answered = true;
    e.answer = extentCovered(e, pair);
    return e.answer;
}

bool RSP::extentCovered(const ScreenExtent& e, const FramebufferPair& pair) const {
    // The conversions are monotonic: the bounds of the extremes are the merge of the bounds
    // of every position, and hold the bounds of any triangle of them.
    FixedRect extent;
#if defined(__SSE2__)
    if (e.folded != 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(&extent), screenBoundsLanes(e.least, e.greatest, e.greatest));
#else
    if (e.folded != 0) extent = triangleScreenBounds(e.least, e.greatest, e.greatest);
#endif
    // Each triangle's covered rectangle lies within this, edge by edge, and is null when this is.
    const FixedRect within = extent.intersection(clipWithinScissor);
    if (within.isNull()) return true;
    // Merging a rectangle each of whose edges is on the inner side leaves one as it is.
    auto holds = [&within](const FixedRect& r) {
        return within.ulx >= r.ulx && within.uly >= r.uly && within.lrx <= r.lrx && within.lry <= r.lry;
    };
    return holds(pair.colorRect) && (!triangleRun.depthUpdate || holds(pair.depthRect));
}

[[gnu::always_inline]] inline void RSP::drawCheckedTriangle(Workload& d, uint32_t g, uint32_t (&corners)[3], uint32_t a,
                                                            uint32_t b, uint32_t c, bool raw) {
    DrawCall& drawCall = state->drawCall;
    if ((g & cullBothMask) == cullFrontValue) std::swap(corners[0], corners[2]);
    if (!raw) {
        vertexUsed.set(a);
        vertexUsed.set(b);
        vertexUsed.set(c);
    }
    if (drawCall.tileCount != 0) {
        // The corners' bounds together: one pass over the tiles instead of one per corner
        // (each tile edge is a least or a greatest, which takes the corners in any grouping).
        int32_t lowS = INT32_MAX, lowT = INT32_MAX, highS = INT32_MIN, highT = INT32_MIN;
        bool any = false;
        for (uint32_t n : corners) {
            if (size_t{2} * n + 1 < d.texcoords.size()) {
                const float s = d.texcoords[2 * size_t{n}], t = d.texcoords[2 * size_t{n} + 1];
                lowS = std::min(lowS, saturateToInt32(s));
                lowT = std::min(lowT, saturateToInt32(t));
                highS = std::max(highS, saturateToInt32(ceilOf(s)));
                highT = std::max(highT, saturateToInt32(ceilOf(t)));
                any = true;
            }
        }
        if (any) state->rdp->extendTileBoundsTo(lowS, lowT, highS, highT);
    }
    const uint16_t* world = d.worldIndices.data();
    const uint16_t w0 = world[corners[0]], w1 = world[corners[1]], w2 = world[corners[2]];
    drawCall.minWorldMatrix = std::min(std::min(std::min(drawCall.minWorldMatrix, w0), w1), w2);
    drawCall.maxWorldMatrix = std::max(std::max(std::max(drawCall.maxWorldMatrix, w0), w1), w2);
    d.faceIndices.push_back(corners[0]);
    d.faceIndices.push_back(corners[1]);
    d.faceIndices.push_back(corners[2]);

    drawCall.triangleCount++;
    // The rectangles only grow within a run: covered at its start, covered to its end.
    if (triangleRun.clipReady && triangleRun.coveredAlready) return;

    const float4& s0 = d.screenPositions[corners[0]];
    const float4& s1 = d.screenPositions[corners[1]];
    const float4& s2 = d.screenPositions[corners[2]];
    // Facing away (or not a number): counted, nothing drawn on screen.
    bool facing = true;
    if (g & cullBothMask) {
        const float e1x = s1.x - s0.x, e1y = s1.y - s0.y;
        const float e2x = s2.x - s0.x, e2y = s2.y - s0.y;
        const float z = e1y * e2x - e2y * e1x;
        facing = z >= 0.0f;
    }

    if (!triangleRun.clipReady) {
        if (!facing) return;
        const FixedRect& scissor = state->rdp->topScissor();
        if (scissor.isNull()) return;
        // Merged once for the whole run: merging the same rectangle again changes nothing.
        triangleRun.pair = &d.fbPairs[d.currentIndex()];
        triangleRun.pair->drawRect.merge(scissor);
        // The covered rectangle is the triangle's bounds within the scissor within the
        // viewport's clip rectangle; the last two are taken together first (the common part
        // of all three is the same either way, and null whenever any two have none).
        viewportClipWithin(scissor);
        triangleRun.depthUpdate = (otherModeStack[otherModeStackSize - 1].low & otherModeDepthUpdate) != 0;
        triangleRun.coveredAlready = runGrowsNoRectangle(d, *triangleRun.pair);
        triangleRun.clipReady = true;
        if (triangleRun.coveredAlready) return;
    }
    FramebufferPair& pair = *triangleRun.pair;
    const FixedRect& clip = clipWithinScissor;
#if defined(__SSE2__)
    // The same rectangles four lanes at a time, the right and bottom edges inverted (~x falls
    // as x rises, and has no overflow) so that every intersection is one greatest and every
    // merge one least of four lanes. The greatest and least of the edges are the intersection
    // whether or not either rectangle is null, and null when either is.
    //
    // Whether a triangle faces away and whether what it covers is null follow the geometry,
    // not a pattern a branch predictor learns: a triangle that draws nothing merges the least's
    // identity (the greatest int32 in every lane) instead of skipping the merge.
    const __m128i flip = _mm_set_epi32(-1, -1, 0, 0);
    const __m128i bounds = _mm_xor_si128(screenBoundsLanes(s0, s1, s2), flip);
    const __m128i within = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&clip)), flip);
    const __m128i greater = _mm_cmpgt_epi32(bounds, within);
    const __m128i covered = _mm_or_si128(_mm_and_si128(greater, bounds), _mm_andnot_si128(greater, within));
    // Null: the left edge past the right (lane 0) or the top past the bottom (lane 1).
    const __m128i plain = _mm_xor_si128(covered, flip);
    const __m128i past = _mm_cmpgt_epi32(plain, _mm_shuffle_epi32(plain, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128i skip = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi32(past, _MM_SHUFFLE(0, 0, 0, 0)),
                                                   _mm_shuffle_epi32(past, _MM_SHUFFLE(1, 1, 1, 1))),
                                      _mm_set1_epi32(facing ? 0 : -1));
    const __m128i merged = _mm_or_si128(_mm_andnot_si128(skip, covered), _mm_and_si128(skip, _mm_set1_epi32(INT32_MAX)));
    auto mergeInto = [&](FixedRect& r) {
        __m128i* at = reinterpret_cast<__m128i*>(&r);
        const __m128i old = _mm_xor_si128(_mm_loadu_si128(at), flip);
        const __m128i less = _mm_cmpgt_epi32(old, merged);
        const __m128i least = _mm_or_si128(_mm_and_si128(less, merged), _mm_andnot_si128(less, old));
        _mm_storeu_si128(at, _mm_xor_si128(least, flip));
    };
    mergeInto(pair.colorRect);
    if (triangleRun.depthUpdate) mergeInto(pair.depthRect);
#else
    if (facing && !clip.isNull()) {
        const FixedRect covered = clip.intersection(cornerBounds(s0, s1, s2));
        if (!covered.isNull()) {
            pair.colorRect.merge(covered);
            if (triangleRun.depthUpdate) pair.depthRect.merge(covered);
        }
    }
#endif
}

void RSP::drawTriangle(uint32_t a, uint32_t b, uint32_t c) { drawTriangleOfCommand(a, b, c); }

namespace {

// The pair's six slots, a0 b0 c0 a1 b1 c1, as given.
struct ListedSlots {
    uint32_t slots[6];
    uint32_t operator()(uint32_t k) const { return slots[k]; }
};

// The pair's six slots read from a command's two words: bits 17-23, 9-15 and 1-7 of w0, then
// of w1. Seven bits: every slot they give is in the buffer.
struct SlotsOfWords {
    uint32_t w0, w1;
    [[gnu::always_inline]] uint32_t operator()(uint32_t k) const { return ((k < 3 ? w0 : w1) >> (17 - 8 * (k % 3))) & 127u; }
};
static_assert(RSP::vertexSlots >= 128);

uint32_t greater(uint32_t a, uint32_t b) { return a > b ? a : b; }

}  // namespace

// Within a run whose rectangles cover all it can draw, with no tiles to widen: of
// drawCheckedTriangle's steps only the used slots, the world matrix range, the indices and the
// count are left, and both triangles take them here at once. False, with nothing changed, where
// that does not hold. The slots are below vertexSlots.
template <typename Slots>
[[gnu::always_inline]] inline bool RSP::drawCoveredPair(const Slots& slot) {
    const uint64_t serial = state->commandSerial;
    DrawCall& drawCall = state->drawCall;
    if (!(state->walking && triangleRun.serial != 0 && serial - triangleRun.serial <= 1 && triangleRun.clipReady &&
          triangleRun.coveredAlready && drawCall.tileCount == 0)) {
        return false;
    }
    Workload& d = *triangleRun.workload;
    const uint32_t p0 = vertexIndices[slot(0)], q0 = vertexIndices[slot(1)], r0 = vertexIndices[slot(2)];
    const uint32_t p1 = vertexIndices[slot(3)], q1 = vertexIndices[slot(4)], r1 = vertexIndices[slot(5)];
    std::vector<uint32_t>& faces = d.faceIndices;
    if (greater(greater(greater(p0, q0), greater(r0, p1)), greater(q1, r1)) >= d.worldIndices.size() ||
        faces.capacity() - faces.size() < 6) {
        return false;
    }
    triangleRun.serial = serial;
    vertexUsed.set(slot(0));
    vertexUsed.set(slot(1));
    vertexUsed.set(slot(2));
    vertexUsed.set(slot(3));
    vertexUsed.set(slot(4));
    vertexUsed.set(slot(5));
    const uint16_t* world = d.worldIndices.data();
    const uint32_t w0 = world[p0], w1 = world[q0], w2 = world[r0], w3 = world[p1], w4 = world[q1], w5 = world[r1];
    const uint32_t most = greater(greater(greater(w0, w1), greater(w2, w3)), greater(w4, w5));
    auto lesser = [](uint32_t a, uint32_t b) { return a < b ? a : b; };
    const uint32_t least = lesser(lesser(lesser(w0, w1), lesser(w2, w3)), lesser(w4, w5));
    drawCall.minWorldMatrix = static_cast<uint16_t>(lesser(drawCall.minWorldMatrix, least));
    drawCall.maxWorldMatrix = static_cast<uint16_t>(greater(drawCall.maxWorldMatrix, most));
    // Room for all six checked above: no push grows the array.
    pushPairWithin(faces, (triangleRun.geometry & cullBothMask) == cullFrontValue, p0, q0, r0, p1, q1, r1);
    drawCall.triangleCount += 2;
    return true;
}

void RSP::drawTrianglePair(uint32_t a0, uint32_t b0, uint32_t c0, uint32_t a1, uint32_t b1, uint32_t c1) {
    if ((a0 | b0 | c0 | a1 | b1 | c1) < vertexSlots && drawCoveredPair(ListedSlots{{a0, b0, c0, a1, b1, c1}})) return;
    drawTrianglePairChecked(a0, b0, c0, a1, b1, c1);
}

void RSP::drawTrianglePairOfWords(uint32_t w0, uint32_t w1) {
    const uint32_t command[2] = {w0, w1};
    if (drawCoveredPairs(command, 1) == 0) drawTrianglePairCheckedOfWords(w0, w1);
}

namespace {

// The slot in bits 1-7 of byte k (0 the lowest) of a command's words as the walk keeps them,
// 32-bit words in host order: SlotsOfWords's slot(0) to slot(5) are bytes 2, 1, 0, 6, 5, 4.
static_assert(std::endian::native == std::endian::little);
[[gnu::always_inline]] inline uint32_t slotOfByte(DisplayListCursor c, uint32_t k) {
    uint32_t byte = reinterpret_cast<const uint8_t*>(c)[k];
    // Kept a whole register: shifted as a byte, it would cost a further step to widen.
    asm("" : "+r"(byte));
    return byte >> 1;
}

// The least and greatest of the world matrix indices taken in, from a starting range.
#if defined(__SSE2__)
// Six at a time in the lanes of a register, each index with its top bit flipped so that the
// signed 16-bit least and greatest order them as unsigned numbers; every lane holds one of the
// six, so all eight take part.
class WorldRange {
public:
    WorldRange(uint32_t least, uint32_t most)
        : least_(_mm_set1_epi16(static_cast<int16_t>(least ^ 0x8000u))),
          most_(_mm_set1_epi16(static_cast<int16_t>(most ^ 0x8000u))) {}
    [[gnu::always_inline]] void take(const uint16_t* world, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3, uint32_t i4,
                                     uint32_t i5) {
        __m128i v = _mm_set1_epi16(static_cast<int16_t>(world[i0]));
        v = _mm_insert_epi16(v, world[i1], 1);
        v = _mm_insert_epi16(v, world[i2], 2);
        v = _mm_insert_epi16(v, world[i3], 3);
        v = _mm_insert_epi16(v, world[i4], 4);
        v = _mm_insert_epi16(v, world[i5], 5);
        v = _mm_xor_si128(v, _mm_set1_epi16(INT16_MIN));
        least_ = _mm_min_epi16(least_, v);
        most_ = _mm_max_epi16(most_, v);
    }
    // The intrinsics are wrapped: they have no out-of-line definition to take the address of,
    // which an unoptimised build would call.
    uint32_t least() const { return across(least_, [](__m128i a, __m128i b) { return _mm_min_epi16(a, b); }); }
    uint32_t most() const { return across(most_, [](__m128i a, __m128i b) { return _mm_max_epi16(a, b); }); }

private:
    template <typename Pick>
    static uint32_t across(__m128i v, Pick pick) {
        v = pick(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
        v = pick(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
        v = pick(v, _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)));
        return (static_cast<uint32_t>(_mm_cvtsi128_si32(v)) & 0xFFFFu) ^ 0x8000u;
    }
    __m128i least_, most_;
};
#else
class WorldRange {
public:
    WorldRange(uint32_t least, uint32_t most) : least_(least), most_(most) {}
    void take(const uint16_t* world, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3, uint32_t i4, uint32_t i5) {
        for (uint32_t i : {i0, i1, i2, i3, i4, i5}) {
            least_ = std::min<uint32_t>(least_, world[i]);
            most_ = std::max<uint32_t>(most_, world[i]);
        }
    }
    uint32_t least() const { return least_; }
    uint32_t most() const { return most_; }

private:
    uint32_t least_, most_;
};
#endif

// The texture coordinates' reach over the corners taken in, as drawCheckedTriangle takes it
// corner by corner (a corner past the coordinates recorded adds nothing), for one widening of
// the draw call's tiles. The conversions to whole numbers are monotonic and send a coordinate
// that is not a number to 0, so the least and greatest converted are the converted least and
// greatest of the coordinates that are numbers, widened to 0 where any is not.
#if defined(__SSE2__)
class TileReach {
public:
    [[gnu::always_inline]] void take(const float* texcoords, size_t count, uint32_t n) {
        if (size_t{2} * n + 1 >= count) return;
        double pair;
        std::memcpy(&pair, texcoords + 2 * size_t{n}, sizeof(pair));
        const __m128 v = _mm_castpd_ps(_mm_set_sd(pair));  // s, t, 0, 0
        unordered_ = _mm_or_ps(unordered_, _mm_cmpunord_ps(v, v));
        // A lane that is not a number leaves the second operand.
        least_ = _mm_min_ps(v, least_);
        most_ = _mm_max_ps(v, most_);
        any_ = true;
    }
    void widen(RDP& rdp) const {
        if (!any_) return;
        float least[4], most[4];
        _mm_storeu_ps(least, least_);
        _mm_storeu_ps(most, most_);
        const int mask = _mm_movemask_ps(unordered_);
        int32_t low[2], high[2];
        for (int k = 0; k < 2; k++) {
            low[k] = saturateToInt32(least[k]);
            high[k] = saturateToInt32(ceilOf(most[k]));
            if (mask & (1 << k)) {
                low[k] = std::min(low[k], 0);
                high[k] = std::max(high[k], 0);
            }
        }
        rdp.extendTileBoundsTo(low[0], low[1], high[0], high[1]);
    }

private:
    __m128 least_ = _mm_set1_ps(INFINITY), most_ = _mm_set1_ps(-INFINITY), unordered_ = _mm_setzero_ps();
    bool any_ = false;
};
#else
class TileReach {
public:
    void take(const float* texcoords, size_t count, uint32_t n) {
        if (size_t{2} * n + 1 >= count) return;
        const float s = texcoords[2 * size_t{n}], t = texcoords[2 * size_t{n} + 1];
        lowS_ = std::min(lowS_, saturateToInt32(s));
        lowT_ = std::min(lowT_, saturateToInt32(t));
        highS_ = std::max(highS_, saturateToInt32(ceilOf(s)));
        highT_ = std::max(highT_, saturateToInt32(ceilOf(t)));
        any_ = true;
    }
    void widen(RDP& rdp) const {
        if (any_) rdp.extendTileBoundsTo(lowS_, lowT_, highS_, highT_);
    }

private:
    int32_t lowS_ = INT32_MAX, lowT_ = INT32_MAX, highS_ = INT32_MIN, highT_ = INT32_MIN;
    bool any_ = false;
};
#endif

}  // namespace

// drawCoveredPair's lean step for each of the `n` commands from `c` on, up to the first whose
// corners are not all recorded: the six indices of each appended to `faces` (which has room for
// all `n`), the used slots marked, the world matrix range widened. Returns how many it took. The
// slots are read from the commands where they are used (the marks may change any byte, so none
// is kept across them).
[[gnu::always_inline]] inline size_t RSP::takeCoveredPairs(bool swap, bool tiles, DisplayListCursor c, size_t n,
                                                           const Workload& d, std::vector<uint32_t>& faces,
                                                           uint32_t& least, uint32_t& most) {
    const uint16_t* world = d.worldIndices.data();
    const size_t recorded = d.worldIndices.size();
    const float* texcoords = d.texcoords.data();
    const size_t texcoordCount = d.texcoords.size();
    WorldRange range(least, most);
    TileReach reach;
    const DisplayListCursor first = c, end = c + 2 * n;
    for (; c != end; c += 2) {
        const uint32_t p0 = vertexIndices[slotOfByte(c, 2)], q0 = vertexIndices[slotOfByte(c, 1)];
        const uint32_t r0 = vertexIndices[slotOfByte(c, 0)], p1 = vertexIndices[slotOfByte(c, 6)];
        const uint32_t q1 = vertexIndices[slotOfByte(c, 5)], r1 = vertexIndices[slotOfByte(c, 4)];
        if (greater(greater(greater(p0, q0), greater(r0, p1)), greater(q1, r1)) >= recorded) break;
        pushPairWithin(faces, swap, p0, q0, r0, p1, q1, r1);
        range.take(world, p0, q0, r0, p1, q1, r1);
        if (tiles) {
            for (uint32_t corner : {p0, q0, r0, p1, q1, r1}) reach.take(texcoords, texcoordCount, corner);
        }
        vertexUsed.set(slotOfByte(c, 2));
        vertexUsed.set(slotOfByte(c, 1));
        vertexUsed.set(slotOfByte(c, 0));
        vertexUsed.set(slotOfByte(c, 6));
        vertexUsed.set(slotOfByte(c, 5));
        vertexUsed.set(slotOfByte(c, 4));
    }
    least = range.least();
    most = range.most();
    // Within a batch no step reads the tiles' reach: one widening takes every corner's.
    if (tiles) reach.widen(*state->rdp);
    return static_cast<size_t>(c - first) / 2;
}

size_t RSP::drawCoveredPairs(DisplayListCursor c, size_t n) {
    const uint64_t serial = state->commandSerial;
    DrawCall& drawCall = state->drawCall;
    if (!(state->walking && triangleRun.serial != 0 && serial - triangleRun.serial <= 1 && triangleRun.clipReady &&
          triangleRun.coveredAlready)) {
        return 0;
    }
    Workload& d = *triangleRun.workload;
    std::vector<uint32_t>& faces = d.faceIndices;
    // Only pairs with room for their six indices: the array never grows here. The indices are
    // appended pair by pair, each once written: sized ahead, the array would first fill with
    // zeros every one of them.
    n = std::min(n, (faces.capacity() - faces.size()) / 6);
    if (n == 0) return 0;
    uint32_t least = drawCall.minWorldMatrix, most = drawCall.maxWorldMatrix;
    const bool swap = (triangleRun.geometry & cullBothMask) == cullFrontValue;
    size_t taken;
    if (drawCall.tileCount == 0) {
        taken = swap ? takeCoveredPairs(true, false, c, n, d, faces, least, most)
                     : takeCoveredPairs(false, false, c, n, d, faces, least, most);
    } else {
        taken = takeCoveredPairs(swap, true, c, n, d, faces, least, most);
    }
    if (taken == 0) return 0;
    drawCall.minWorldMatrix = static_cast<uint16_t>(least);
    drawCall.maxWorldMatrix = static_cast<uint16_t>(most);
    drawCall.triangleCount += static_cast<uint32_t>(2 * taken);
    state->commandSerial = serial + taken - 1;
    triangleRun.serial = serial + taken - 1;
    return taken;
}

DisplayListCursor RSP::drawTrianglePairsOfCommands(DisplayListCursor first, DisplayListCursor end) {
    const uint32_t op = opcodeOf(first);
    size_t left = 1;
    while (first + 2 * left < end && opcodeOf(first + 2 * left) == op) left++;
    DisplayListCursor c = first;
    for (;;) {
        size_t taken = drawCoveredPairs(c, left);
        if (taken == 0) {
            drawTrianglePairCheckedOfWords(c[0], c[1]);
            taken = 1;
        }
        c += 2 * taken;
        left -= taken;
        if (left == 0) return c - 2;
        state->commandSerial++;
    }
}

// Out of line: the covered step above then works out its slots where it reads them.
[[gnu::noinline]] void RSP::drawTrianglePairCheckedOfWords(uint32_t w0, uint32_t w1) {
    const SlotsOfWords slot{w0, w1};
    drawTrianglePairChecked(slot(0), slot(1), slot(2), slot(3), slot(4), slot(5));
}

[[gnu::noinline]] void RSP::drawTrianglePairChecked(uint32_t a0, uint32_t b0, uint32_t c0, uint32_t a1, uint32_t b1,
                                                    uint32_t c1) {
    const uint64_t serial = state->commandSerial;
    if (state->walking && triangleRun.serial != 0 && serial - triangleRun.serial <= 1 &&
        (a0 | b0 | c0 | a1 | b1 | c1) < vertexSlots) {
        // Within a run, with all six slots in the buffer: the checks of both triangles at once.
        // Drawing the first changes nothing the second's checks read, so when all six corners
        // name recorded vertices the second is drawn as drawTriangle would draw it.
        Workload& d = *triangleRun.workload;
        uint32_t first[3] = {vertexIndices[a0], vertexIndices[b0], vertexIndices[c0]};
        uint32_t second[3] = {vertexIndices[a1], vertexIndices[b1], vertexIndices[c1]};
        const uint32_t most = std::max(std::max(std::max(first[0], first[1]), std::max(first[2], second[0])),
                                       std::max(second[1], second[2]));
        if (most < d.worldIndices.size()) {
            triangleRun.serial = serial;
            const uint32_t g = triangleRun.geometry;
            drawCheckedTriangle(d, g, first, a0, b0, c0, false);
            drawCheckedTriangle(d, g, second, a1, b1, c1, false);
            return;
        }
    }
    drawTriangleOfCommand(a0, b0, c0);
    drawTriangleOfCommand(a1, b1, c1);
}

[[gnu::always_inline]] inline void RSP::drawTriangleOfCommand(uint32_t a, uint32_t b, uint32_t c) {
    const uint64_t serial = state->commandSerial;
    if (state->walking && triangleRun.serial != 0 && serial - triangleRun.serial <= 1) {
        // Nothing but triangles since the run's last one: the workload, the modes, the
        // framebuffer pair, the projection, the draw call's attributes, the scissor and the
        // viewport are as it left them, and every check of them would pass.
        Workload& d = *triangleRun.workload;
        if (a >= vertexSlots || b >= vertexSlots || c >= vertexSlots) return;
        uint32_t corners[3] = {vertexIndices[a], vertexIndices[b], vertexIndices[c]};
        const size_t recorded = d.worldIndices.size();
        if (corners[0] >= recorded || corners[1] >= recorded || corners[2] >= recorded) return;
        triangleRun.serial = serial;
        drawCheckedTriangle(d, triangleRun.geometry, corners, a, b, c, false);
        return;
    }
    drawIndexedTriangle(a, b, c, false);
    triangleRun.serial = state->walking && triangleRun.checked ? serial : 0;
}

void RSP::drawIndexedTriangle(uint32_t a, uint32_t b, uint32_t c, bool raw) {
    // A triangle drawn this way starts a run afresh (when drawTriangle drew it).
    triangleRun.checked = false;
    triangleRun.clipReady = false;
    Workload* d = state->currentWorkload();
    if (d == nullptr) return;
    const uint32_t g = geometryMode();
    // Both faces culled: nothing is recorded or counted.
    if (((~g) & cullBothMask) == 0) return;

    // Slots past the buffer, or slots and indices naming no vertex of this workload, cannot
    // come from the command handlers' fields; the triangle is refused.
    const size_t recorded = d->worldIndices.size();
    uint32_t corners[3] = {a, b, c};
    if (!raw) {
        if (a >= vertexSlots || b >= vertexSlots || c >= vertexSlots) return;
        corners[0] = vertexIndices[a];
        corners[1] = vertexIndices[b];
        corners[2] = vertexIndices[c];
    }
    if (corners[0] >= recorded || corners[1] >= recorded || corners[2] >= recorded) return;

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
    if (state->drawAttributeChanges != 0) {
        state->flush();
        state->updateDrawAttributes();
    }
    triangleRun.checked = true;
    triangleRun.workload = d;
    triangleRun.geometry = g;
    drawCheckedTriangle(*d, g, corners, a, b, c, raw);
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
