// Setting up the texture tiles a draw call samples, and checking them at frame submission.
#include "gbi/draw_call_tiles.h"

#include <algorithm>
#include <cmath>

#include "framebuffers/framebuffer_manager.h"
#include "framebuffers/workload.h"
#include "gbi/renderer_state.h"

namespace Prism {
namespace {

// Raw field value to canonical code, per input.
constexpr uint8_t colourAMap[16] = {0, 1, 2, 3, 4, 5, 19, 16, 20, 20, 20, 20, 20, 20, 20, 20};
// Raw 6 and 7 give 6 and 17 here but 19 and 16 for input a, so the tables cannot be shared between
// inputs.
constexpr uint8_t colourBMap[16] = {0, 1, 2, 3, 4, 5, 6, 17, 20, 20, 20, 20, 20, 20, 20, 20};
// Raw 6 to 14 move up by one. Raw 8 and 9 thus become 9 and 10, the alpha twins of texel codes 1
// and 2.
constexpr uint8_t colourCMap[32] = {0,  1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 12, 13, 14, 15, 18,
                                    20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
// No entry is 9 or 10, so input d cannot name an alpha twin and cycleReads compares it with the
// plain code alone.
constexpr uint8_t colourDMap[8] = {0, 1, 2, 3, 4, 5, 19, 20};
constexpr uint8_t alphaABDMap[8] = {0, 1, 2, 3, 4, 5, 8, 9};
// Raw 7 gives 9 in both alpha tables. In an alpha input 9 is therefore not a texel's twin, and
// testing alpha inputs against it would report false reads.
constexpr uint8_t alphaCMap[8] = {6, 1, 2, 3, 4, 5, 7, 9};

// Whether one cycle reads texel code `t` (1 or 2): colour a, b or c it or its alpha twin,
// colour d it, or any alpha input it.
bool cycleReads(const CombinerCycle& c, uint32_t t) {
    const uint32_t ta = t + 8;
    auto colour = [&](uint32_t v) { return v == t || v == ta; };
    return colour(c.a) || colour(c.b) || colour(c.c) || c.d == t || c.alphaA == t || c.alphaB == t ||
           c.alphaC == t || c.alphaD == t;
}

// Shifts up to 10 divide and 11 to 15 multiply: 2 gives 0.25, 11 gives 32 and 15 gives 2. Callers
// mask the field to four bits, which keeps 16 - shift positive.
float shiftScale(uint32_t shift) {
    if (shift <= 10) return 1.0f / static_cast<float>(1u << shift);
    return static_cast<float>(1u << (16 - shift));
}

// 0 wrap, 1 mirror, 2 clamp (also when both mirror and clamp are set).
uint32_t addressMode(uint32_t cm) { return (cm & 2u) ? 2u : (cm & 1u); }

// Tile edges are inclusive and in quarter texels, so ul 0 and lr 124 give (124 + 4) / 4 = 32
// texels. A zero mask always clamps. With both limits in play the smaller wins, and reversed edges
// still give one texel.
uint16_t sampledExtent(uint16_t ul, uint16_t lr, uint8_t mask, uint8_t cm) {
    uint32_t clampWidth = 0xFFFF;
    if (mask == 0 || (cm & 2u)) {
        const int32_t width = (static_cast<int32_t>(lr) - static_cast<int32_t>(ul) + 4) / 4;
        clampWidth = static_cast<uint32_t>(std::max(1, width));
    }
    const uint32_t maskWidth = mask == 0 ? 0xFFFFu : (1u << std::min<uint32_t>(mask, 15u));
    return static_cast<uint16_t>(std::min(clampWidth, maskWidth));
}

// True when the clamp region spans exactly one mask period, or when no clamp and mask meet. With
// ul 0 and mask 5, lr 124 gives 32 and matches, while lr 252 gives 64 and does not.
bool maskAligned(uint16_t ul, uint16_t lr, uint8_t mask, uint8_t cm) {
    if (mask == 0 || (cm & 2u) == 0) return true;
    return static_cast<int32_t>((lr + 4u) >> 2) - static_cast<int32_t>(ul >> 2) == static_cast<int32_t>(1u << std::min<uint32_t>(mask, 15u));
}

// Used extent of one axis: [lo, hi] in texels relative to the tile's upper-left.
struct UsedExtent {
    int64_t lo = 0;
    int64_t hi = 0;
};

UsedExtent usedExtent(int32_t minCoord, int32_t maxCoord, uint8_t shift, uint16_t ul, uint16_t lr, uint8_t mask,
                      uint8_t cm) {
    UsedExtent e;
    const float scale = shiftScale(shift);
    if (minCoord <= maxCoord) {
        e.lo = static_cast<int64_t>(std::trunc(static_cast<float>(minCoord) * scale)) - (ul >> 2);
        e.hi = static_cast<int64_t>(std::ceil(static_cast<float>(maxCoord) * scale)) - (ul >> 2);
    } else {
        // A minimum above the maximum means no coordinate range is known, so the widest one is
        // assumed and the limits below cut it down.
        e.lo = INT32_MIN;
        e.hi = INT32_MAX;
    }
    // Clamping confines the range to the tile: ul 0 and lr 124 cap hi at 127 >> 2 = 31.
    if (mask == 0 || (cm & 2u)) {
        e.lo = std::max<int64_t>(e.lo, 0);
        e.hi = std::min<int64_t>(e.hi, (static_cast<int32_t>(lr) - static_cast<int32_t>(ul) + 3) >> 2);
    } else {
        const int64_t maskWidth = int64_t{1} << std::min<uint32_t>(mask, 15u);
        // A wrapped range that starts below zero can reach any texel of the period, so the whole
        // mask width counts. Otherwise mask 5 turns a hi of 40 into 32.
        e.hi = e.lo < 0 ? maskWidth : std::min(maskWidth, e.hi);
    }
    return e;
}

}  // namespace

// The fields of both cycles are scattered over the two 32-bit halves. Each mask matches the size
// of the table it indexes, so any combine value stays within bounds.
CombinerCycle combinerCycle(uint64_t combine, bool second) {
    const uint32_t low = static_cast<uint32_t>(combine);
    const uint32_t high = static_cast<uint32_t>(combine >> 32);
    CombinerCycle c;
    uint32_t a, b, cc, d, aa, ab, ac, ad;
    if (!second) {
        a = (low >> 20) & 0xF, cc = (low >> 15) & 0x1F, aa = (low >> 12) & 7, ac = (low >> 9) & 7;
        b = (high >> 28) & 0xF, d = (high >> 15) & 7, ab = (high >> 12) & 7, ad = (high >> 9) & 7;
    } else {
        // Unlike in the first cycle, alpha a and c come from the high half here.
        a = (low >> 5) & 0xF, cc = low & 0x1F;
        b = (high >> 24) & 0xF, aa = (high >> 21) & 7, ac = (high >> 18) & 7, d = (high >> 6) & 7;
        ab = (high >> 3) & 7, ad = high & 7;
    }
    c.rawA = static_cast<uint8_t>(a), c.rawB = static_cast<uint8_t>(b), c.rawC = static_cast<uint8_t>(cc);
    c.rawD = static_cast<uint8_t>(d);
    c.a = colourAMap[a], c.b = colourBMap[b], c.c = colourCMap[cc], c.d = colourDMap[d];
    c.alphaA = alphaABDMap[aa], c.alphaB = alphaABDMap[ab], c.alphaC = alphaCMap[ac], c.alphaD = alphaABDMap[ad];
    return c;
}

bool combinerUsesTexel(uint64_t combine, uint64_t otherMode, uint32_t texel, bool oneCycleStrict) {
    const uint32_t cycle = cycleTypeOf(otherMode);
    return combinerUsesTexel(CombinerCycles(combine, cycle), cycle, texel, oneCycleStrict);
}

// Cycle type 2 reads texel 0 whatever the combiner says, and type 3 reads none. A one-cycle draw
// takes its inputs from the second cycle's fields.
bool combinerUsesTexel(const CombinerCycles& cycles, uint32_t cycle, uint32_t texel, bool oneCycleStrict) {
    if (cycle == 2) return texel == 0;
    if (cycle == 3) return false;
    // Without strictness a one-cycle draw has a single texture: naming either texel counts as
    // using texel 0, and texel 1 is reported unused. Inputs a and b need no test for 9 and 10, as
    // their tables do not yield them.
    if (cycle == 0 && !oneCycleStrict) {
        if (texel != 0) return false;
        const CombinerCycle& c = cycles.second;
        auto t = [](uint32_t v) { return v == 1 || v == 2; };
        return t(c.a) || t(c.b) || t(c.d) || t(c.c) || c.c == 9 || c.c == 10 || t(c.alphaA) || t(c.alphaB) ||
               t(c.alphaC) || t(c.alphaD);
    }
    const uint32_t code = texel == 0 ? 1 : 2;
    if (cycleReads(cycle == 0 ? cycles.second : cycles.first, code)) return true;
    // The second cycle of a two-cycle draw reads the next level's texels in swapped slots.
    return cycle == 1 && cycleReads(cycles.second, code == 1 ? 2 : 1);
}

uint32_t tileByteSpan(const TileDescriptor& tile, uint32_t sampledWidth, uint32_t sampledHeight) {
    return ((sampledWidth << std::min<uint32_t>(tile.siz, 2)) >> 1) + (sampledHeight * 8u - 8u) * tile.line;
}

// A span equal to the limit still fits, so 2048 bytes pass even where half of TMEM is available.
bool tileExceedsTMEM(const TileDescriptor& tile, uint32_t span, uint32_t tlutMode) {
    const bool halfTMEM = (tlutMode & 0x8000u) != 0 || (tile.fmt == 0 && tile.siz == 3);
    return span > (halfTMEM ? 2048u : 4096u);
}

// Appends a fresh run of tile records for the pending draw, which refers to them by tileIndex and
// tileCount. Both vectors grow together, so one index serves the CPU record and the GPU record of
// a tile.
void RendererState::setupDrawCallTiles() {
    if (workload == nullptr) return;
    Workload& w = *workload;
    const uint64_t otherMode = drawCall.otherMode;
    uint32_t count;
    if (textureLODOf(otherMode)) {
        count = drawCall.textureLevels;
    } else {
        const uint32_t cycle = cycleTypeOf(otherMode);
        const CombinerCycles cycles(drawCall.combine, cycle);
        // Use of texel 1 asks for two tiles even if texel 0 is unread, since the second record
        // belongs to the next tile.
        count = combinerUsesTexel(cycles, cycle, 1, false) ? 2 : combinerUsesTexel(cycles, cycle, 0, false) ? 1 : 0;
    }
    const uint32_t tileIndex = static_cast<uint32_t>(w.rdpTiles.size());
    w.rdpTiles.resize(tileIndex + count, RDPTile{});
    w.drawCallTiles.resize(tileIndex + count, DrawCallTile{});
    drawCall.tileIndex = tileIndex;
    drawCall.tileCount = count;
    const uint32_t tlutMode = rdp->otherModeH & 0xC000u;
    for (uint32_t i = 0; i < count; i++) {
        // The tile number wraps at eight: three levels starting at tile 6 use 6, 7 and 0.
        const uint32_t t = (drawCall.textureTile + i) & 7u;
        const TileDescriptor& d = rdp->tiles[t];
        DrawCallTile& call = w.drawCallTiles[tileIndex + i];
        call = DrawCallTile{};
        // A tile without a line length keeps its cleared record but also its slot, so the
        // positions of the following tiles hold.
        if (d.line == 0) continue;
        call.valid = 1;
        call.tile = d;
        call.tlutMode = tlutMode;
        // A line is counted in 64-bit words: 8 words give 32 texels at siz 2 and 128 at siz 0.
        // Format 0 with siz 3 also has four texels per word, as each half of TMEM holds 16 bits of
        // a texel.
        call.lineTexels = static_cast<uint16_t>((d.fmt == 0 && d.siz == 3) ? d.line << 2 : d.line << (4 - std::min<uint32_t>(d.siz, 4)));
        call.sampledWidth = sampledExtent(d.uls, d.lrs, d.masks, d.cms);
        call.sampledHeight = sampledExtent(d.ult, d.lrt, d.maskt, d.cmt);
        call.exceedsTMEM = tileExceedsTMEM(d, tileByteSpan(d, call.sampledWidth, call.sampledHeight), tlutMode) ? 1 : 0;

        RDPTile& gpu = w.rdpTiles[tileIndex + i];
        gpu.fmt = d.fmt;
        gpu.siz = d.siz;
        gpu.stride = uint32_t{d.line} * 8u;
        gpu.address = uint32_t{d.tmem} * 8u;
        gpu.palette = d.palette;
        gpu.masks = d.masks == 0 ? 0u : 1u << std::min<uint32_t>(d.masks, 15u);
        gpu.maskt = d.maskt == 0 ? 0u : 1u << std::min<uint32_t>(d.maskt, 15u);
        gpu.shifts = shiftScale(d.shifts & 15u);
        gpu.shiftt = shiftScale(d.shiftt & 15u);
        gpu.uls = static_cast<float>(d.uls);
        gpu.ult = static_cast<float>(d.ult);
        gpu.lrs = static_cast<float>(d.lrs);
        gpu.lrt = static_cast<float>(d.lrt);
        // A zero mask forces the clamp bit, in line with sampledExtent and with the address modes
        // chosen below.
        gpu.cms = d.cms | (d.masks == 0 ? 2u : 0u);
        gpu.cmt = d.cmt | (d.maskt == 0 ? 2u : 0u);
        // With texturing off, the GPU tile shrinks to its upper-left corner and clamps there. The
        // descriptor kept in call.tile is unchanged.
        if (drawCall.textureOn == 0) {
            gpu.lrs = gpu.uls;
            gpu.lrt = gpu.ult;
            gpu.cms |= 2u;
            gpu.cmt |= 2u;
        }
        const bool aligned = maskAligned(d.uls, d.lrs, d.masks, d.cms) && maskAligned(d.ult, d.lrt, d.maskt, d.cmt);

        // Were these TMEM words loaded from a framebuffer? Then the tile samples the GPU copy of
        // that framebuffer region instead of the bytes in memory.
        const bool tlut = tlutMode != 0;
        const bool rgba32 = d.fmt == 0 && d.siz == 3;
        // With a palette or split 32-bit texels, the address is reduced to its position within a
        // 256-word half.
        uint32_t start = (tlut || rgba32) ? (d.tmem & 0xFFu) : d.tmem;
        uint32_t end = start + ((uint32_t{call.sampledWidth} << std::min<uint32_t>(d.siz, 2)) >> 4) +
                       (std::max<uint32_t>(call.sampledHeight, 1) - 1) * d.line;
        const uint32_t tmemWords = rgba32 ? 256u : 512u;
        // A range running past the end is widened to the whole space, so the query covers wrapped
        // words too.
        if (end > tmemWords) {
            start = 0;
            end = tmemWords;
        }
        const TMEMTileCopyResult answer =
            framebufferManager.queryTMEMTileCopy(start, end, call.lineTexels, d.siz, d.fmt, tlut, d.palette);
        call.framebufferNeedsFlush = answer.needsFlush;
        if (answer.width != 0 && rdp->copyWithGPU()) {
            call.fromFramebuffer = 1;
            call.textureHash = answer.tileCopyId;
            call.framebufferWidth = static_cast<uint16_t>(answer.width);
            call.framebufferHeight = static_cast<uint16_t>(answer.height);
            call.needsTileCopy = static_cast<uint8_t>(answer.reinterpret | (tlut ? 1u : 0u));
            call.framebufferSiz = answer.siz;
            call.framebufferFmt = answer.fmt;
            gpu.nativeSampler = 0;
        } else {
            call.fromFramebuffer = 0;
            call.textureHash = rdp->tileHashOverride[t];
            if (call.framebufferNeedsFlush && w.fbPairCount != 0) w.fbPairs[w.currentIndex()].needsFlush = 1;
            const uint32_t modeS = addressMode(d.cms | (d.masks == 0 ? 2u : 0u));
            const uint32_t modeT = addressMode(d.cmt | (d.maskt == 0 ? 2u : 0u));
            // Codes 1 to 9 combine the two address modes: wrap on s with clamp on t gives 1 + 0 +
            // 2 = 3, clamp on both gives 9. Zero means no native sampler can reproduce the tile,
            // as when a clamp region differs from its mask.
            gpu.nativeSampler = aligned ? 1u + 3u * modeS + modeT : 0u;
        }
    }

    const uint32_t loads = static_cast<uint32_t>(w.loadOperations.size());
    // A load list shorter than the last count seen has been restarted, so counting begins again
    // from zero.
    if (loads < tileSetupLoadCount) tileSetupLoadCount = 0;
    // Loads since the previous setup are added to the draw, and the index makes its range end at
    // the newest. With 7 seen before and 10 now, the count is 3 from index 7; a second setup at
    // 12, before a flush, gives 5 from index 7.
    drawCall.loadOperationCount += loads - tileSetupLoadCount;
    drawCall.loadOperationIndex = loads - std::min(loads, drawCall.loadOperationCount);
    tileSetupLoadCount = loads;
}

// Runs once the coordinate ranges of the draws are known, and settles fromFramebuffer and
// exceedsTMEM from what they really use. Developer mode adds messages without changing either
// decision.
void validateDrawCallTiles(Workload& workload, bool developerMode) {
    for (size_t n = 0; n < workload.drawCallTiles.size(); n++) {
        DrawCallTile& call = workload.drawCallTiles[n];
        if (!call.valid) continue;
        const TileDescriptor& d = call.tile;
        const uint32_t index = static_cast<uint32_t>(n);
        if (developerMode) {
            if (((d.cms & 2u) || d.masks == 0) && d.uls > d.lrs) {
                workload.messages.push_back({formatString("Texture tile #%u: The tile uses horizontal clamp, but the left "
                                                          "coordinate is a higher value than the right coordinate. Only one "
                                                          "column of pixels can be used.",
                                                          index),
                                             1, index});
            }
            if (((d.cmt & 2u) || d.maskt == 0) && d.ult > d.lrt) {
                workload.messages.push_back({formatString("Texture tile #%u: The tile uses vertical clamp, but the top "
                                                          "coordinate is a higher value than the bottom coordinate. Only one "
                                                          "row of pixels can be used.",
                                                          index),
                                             1, index});
            }
        }
        // A tile read from memory that fits TMEM needs no further check.
        if (!call.fromFramebuffer && !call.exceedsTMEM) continue;
        const UsedExtent s = usedExtent(call.minS, call.maxS, d.shifts & 15u, d.uls, d.lrs, d.masks, d.cms);
        const UsedExtent t = usedExtent(call.minT, call.maxT, d.shiftt & 15u, d.ult, d.lrt, d.maskt, d.cmt);
        if (call.fromFramebuffer) {
            // A framebuffer copy that covers the used range is not bound by TMEM, so the excess
            // mark is dropped. Otherwise the tile goes back to its TMEM bytes and keeps the mark
            // from setup.
            if (s.hi <= call.framebufferWidth && t.hi <= call.framebufferHeight) {
                call.exceedsTMEM = 0;
            } else {
                call.fromFramebuffer = 0;
            }
        }
        if (!call.exceedsTMEM) continue;
        // Huge masks or clamp edges say little about real use, so the used range replaces both
        // sizes and the limit is tested again. A wrapped mask of 14 gives 16384 texels, but
        // coordinates that end at 60 reduce it to 60.
        if (call.sampledWidth > 4096 || call.sampledHeight > 4096) {
            call.sampledWidth = static_cast<uint16_t>(std::clamp<int64_t>(s.hi, 0, 0xFFFF));
            call.sampledHeight = static_cast<uint16_t>(std::clamp<int64_t>(t.hi, 0, 0xFFFF));
            call.exceedsTMEM =
                tileExceedsTMEM(d, tileByteSpan(d, call.sampledWidth, call.sampledHeight), call.tlutMode) ? 1 : 0;
        }
        // Testing after the recalculation keeps tiles that now fit from being reported.
        if (developerMode && call.exceedsTMEM) {
            workload.messages.push_back({formatString("Texture tile #%u: The tile can sample more bytes than what TMEM can "
                                                      "hold due to using a big mask or big clamp coordinates. Unable to "
                                                      "provide a fast path for texture sampling.",
                                                      index),
                                         1, index});
        }
    }
}

}  // namespace Prism
