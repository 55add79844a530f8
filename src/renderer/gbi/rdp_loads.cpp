// Texture-memory loads: Load Tile, Load Block and Load TLUT. At command time a load only
// records which TMEM words it fills (and whether a GPU framebuffer is their source) and is
// appended to the workload; the replay writes the texels into `tmem` as the console's RDP
// does. Every replay reads only the usable memory image and writes only TMEM.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "framebuffers/workload.h"
#include "gbi/rdp.h"
#include "gbi/renderer_state.h"
#include "gbi/tmem_rows.h"

namespace Prism {
namespace {

// TMEM is 4096 bytes; an RGBA32 ("split") tile keeps red and green in the low half and blue
// and alpha at the same offsets in the high half.
constexpr uint32_t tmemHalf = 0x800;

bool isSplit(const TileDescriptor& t) { return t.siz == 3 && t.fmt == 0; }

// Bytes of one row of the texture image.
uint32_t imageRowBytes(const ImageDescriptor& image) { return (uint32_t{image.width} << (image.siz & 3u)) >> 1; }

// The console address of texel (s, t) of the image: 32-bit arithmetic, as the RDP wraps.
uint32_t imageAddress(const ImageDescriptor& image, uint32_t s, uint32_t t) {
    return image.address + t * imageRowBytes(image) + ((s << (image.siz & 3u)) >> 1);
}

// Where a rectangle load (Load Tile, Load TLUT) reads: rows of `units` (64-bit words or
// palette entries) `rowBytes` apart. Null for inverted coordinates.
struct RectSpan {
    uint32_t start = 0;
    uint32_t rows = 0;
    uint32_t units = 0;
    uint32_t rowBytes = 0;
    bool valid = false;
};

RectSpan tileSpan(const TileDescriptor& t, const ImageDescriptor& image, bool palette) {
    RectSpan span;
    const uint32_t s0 = t.uls >> 2, t0 = t.ult >> 2, s1 = t.lrs >> 2, t1 = t.lrt >> 2;
    // Inverted coordinates would wrap the row or word count to about 2^32.
    if (s1 < s0 || t1 < t0) return span;
    span.start = imageAddress(image, s0, t0);
    span.rows = t1 - t0 + 1;
    span.units = palette ? s1 - s0 + 1 : ((s1 - s0) >> (4 - (t.siz & 3u))) + 1;
    span.rowBytes = imageRowBytes(image);
    span.valid = true;
    return span;
}

// The end of a rectangle load as the framebuffer checks see it: each unit takes 8 bytes.
uint32_t spanEnd(const RectSpan& span) { return span.start + (span.rows - 1) * span.rowBytes + span.units * 8; }

// Taken once: the replay calls it for every row it copies.
const TMEMRowCopy copyRowsImplementation = bestTMEMRowCopy().copy;

// Replay into TMEM. Source bytes are console bytes of the memory image (byte a at a ^ 3).
class TmemWriter {
public:
    TmemWriter(uint8_t* tmem, const uint8_t* rdram, uint32_t rdramSize, bool split)
        : tmem_(tmem), rdram_(rdram), rdramSize_(rdramSize), split_(split) {}

    bool split() const { return split_; }
    // Byte offset mask of a TMEM address and of a row start.
    uint32_t wrap() const { return split_ ? tmemHalf - 1 : tmemBytes - 1; }
    uint32_t startMask() const { return split_ ? 0x7F8u : 0xFF8u; }
    // Bytes of TMEM one 64-bit source word fills.
    uint32_t wordStep() const { return split_ ? 4u : 8u; }

    bool readable(uint32_t source, uint64_t bytes) const {
        return uint64_t{source} + bytes <= rdramSize_;
    }

    // One 64-bit source word at TMEM byte w, the row's 32-bit halves swapped when
    // rowXor is 4. False (nothing written) when the word leaves the memory image.
    bool word(uint32_t w, uint32_t s, uint32_t rowXor) {
        if (!readable(s, 8)) return false;
        if (split_) {
            uint8_t b[8];
            for (uint32_t k = 0; k < 8; k++) b[k] = rdram_[(s + k) ^ 3u];
            // R1 G1 B1 A1 R2 G2 B2 A2: red and green below, blue and alpha above.
            put(w, rowXor, b[0], b[2]);
            put(w + 1, rowXor, b[1], b[3]);
            put(w + 2, rowXor, b[4], b[6]);
            put(w + 3, rowXor, b[5], b[7]);
            return true;
        }
        if ((s & 3u) == 0) {
            copyRowsImplementation(tmem_, w, rdram_ + s, 1, 1, 0, 0, rowXor);
            return true;
        }
        for (uint32_t k = 0; k < 8; k++) tmem_[(w + k) ^ rowXor] = rdram_[(s + k) ^ 3u];
        return true;
    }

    // `words` 64-bit words from s into TMEM from byte w on (wrapping), as `word` writes
    // them. False when the row leaves the memory image (the words before are written).
    bool row(uint32_t w, uint32_t s, uint32_t words, uint32_t rowXor) {
        if (!split_ && (s & 3u) == 0 && readable(s, uint64_t{words} * 8)) {
            // The common case: whole host words, contiguous runs up to the TMEM end.
            copyRowsImplementation(tmem_, w, rdram_ + s, words, 1, 0, 0, rowXor);
            return true;
        }
        for (uint32_t k = 0; k < words; k++) {
            if (!word(w, s, rowXor)) return false;
            w = (w + wordStep()) & wrap();
            s += 8;
        }
        return true;
    }

    // Rows of `words` words, `rowBytes` apart in memory and `lineBytes` apart in TMEM, the
    // first with `rowXor` and alternating. Stops at the first row that leaves the image.
    void rows(uint32_t d, uint32_t s, uint32_t words, uint32_t count, uint32_t rowBytes, uint32_t lineBytes,
              uint32_t rowXor) {
        const uint64_t span = uint64_t{count - 1} * rowBytes + uint64_t{words} * 8;
        if (!split_ && ((s | rowBytes) & 3u) == 0 && count > 0 && readable(s, span)) {
            // The whole span is readable and word-aligned: no further checks.
            copyRowsImplementation(tmem_, d, rdram_ + s, words, count, rowBytes, lineBytes, rowXor);
            return;
        }
        for (uint32_t row = 0; row < count; row++) {
            if (!this->row(d, s, words, rowXor)) return;
            d = (d + lineBytes) & wrap();
            s += rowBytes;
            rowXor ^= 4u;
        }
    }

    // One 16-bit palette entry at TMEM byte w, written four times (twice in each half when
    // split).
    bool entry(uint32_t w, uint32_t s, uint32_t rowXor) {
        if (!readable(s, 2)) return false;
        const uint8_t e0 = rdram_[s ^ 3u];
        const uint8_t e1 = rdram_[(s + 1) ^ 3u];
        if (split_) {
            for (uint32_t k = 0; k < 4; k++) put(w + k, rowXor, (k & 1u) ? e1 : e0, (k & 1u) ? e1 : e0);
            return true;
        }
        for (uint32_t k = 0; k < 8; k++) tmem_[(w + k) ^ rowXor] = (k & 1u) ? e1 : e0;
        return true;
    }

private:
    void put(uint32_t w, uint32_t rowXor, uint8_t low, uint8_t high) {
        const uint32_t a = (w ^ rowXor) & (tmemHalf - 1);
        tmem_[a] = low;
        tmem_[a | tmemHalf] = high;
    }

    uint8_t* tmem_;
    const uint8_t* rdram_;
    uint32_t rdramSize_;
    bool split_;
};

// Rows that TMEM can hold at once: the earlier rows of a longer load would be overwritten by
// the wrap, so they are skipped.
struct RowSkip {
    uint32_t skip = 0;
    uint32_t rows = 0;
};

RowSkip rowsToWrite(uint32_t line, uint32_t rows, uint32_t rowSize, uint32_t lineBytes, bool split) {
    RowSkip r{0, rows};
    if (line == 0 || rowSize > lineBytes) return r;
    const uint32_t capacity = split ? tmemHalf : tmemBytes;
    const uint32_t maxRows = (lineBytes + capacity - 1) / lineBytes;
    if (rows > maxRows) {
        r.skip = rows - maxRows;
        r.rows = maxRows;
    }
    return r;
}

const EmulatorConfiguration& emulatorConfig(const RendererState& state) {
    static const EmulatorConfiguration defaults;
    return state.ext.emulatorConfig != nullptr ? *state.ext.emulatorConfig : defaults;
}

bool developerMode(const RendererState& state) {
    return state.ext.userConfig != nullptr && state.ext.userConfig->developerMode;
}

}  // namespace

bool RDP::copyWithGPU() const { return emulatorConfig(*state).framebuffer.copyWithGPU; }

// ---------------------------------------------------------------- commands

bool RDP::storeTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    if (tile >= 8) return false;
    TileDescriptor& t = tiles[tile];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    return true;
}

void RDP::recordLoad(int32_t type, uint8_t tile) {
    Workload* w = state->currentWorkload();
    if (w == nullptr) return;
    const TileDescriptor& t = tiles[tile];
    const uint32_t index = static_cast<uint32_t>(w->loadOperations.size());
    auto message = [&](std::string text) { w->messages.push_back({std::move(text), 0, index}); };
    if (developerMode(*state)) {
        // Pixel-size mismatches are not errors: the load goes ahead.
        if (type != 2 && t.siz != texture.siz) {
            message(formatString("Load Operation #%u: RDP::%s called with texture image siz %u and tile descriptor #%u "
                                 "with siz %u. Pixel size mismatch might not work correctly.",
                                 index, type == 0 ? "loadTile" : "loadBlock", texture.siz, tile, t.siz));
        }
        if (type == 2 && texture.siz != 2) {
            message(formatString("Load Operation #%u: RDP::loadTLUT called with incorrect texture image siz %u. "
                                 "Loading TLUTs that don't use 16-bit formats might not work correctly.",
                                 index, texture.siz));
        }
        if (type == 2 && t.siz != 0) {
            message(formatString("Load Operation #%u: RDP::loadTLUT called with incorrect tile descriptor #%u with siz "
                                 "%u. Loading TLUTs that don't use 4-bit formats as their tile size might not work "
                                 "correctly.",
                                 index, tile, t.siz));
        }
    }
    const LoadOperation load{type, t, texture, tile, t.uls, t.ult, t.lrs, t.lrt};
    switch (type) {
    case 0: loadTileOperation(load.tile, load.texture, true); break;
    case 1: loadBlockOperation(load.tile, load.texture, true); break;
    default: loadTLUTOperation(load.tile, load.texture, true); break;
    }
    w->loadOperations.push_back(load);
    state->setDrawAttribute(DrawAttributeTexture);
}

void RDP::loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    // Inverted loads are dropped after the size fields are set; an inverted t would make
    // the row count wrap.
    if (storeTileSize(tile, uls, ult, lrs, lrt) && lrs >= uls && lrt >= ult) recordLoad(0, tile);
}

void RDP::loadBlock(uint8_t tile, uint16_t sl, uint16_t tl, uint16_t sh, uint16_t dxt) {
    if (storeTileSize(tile, sl, tl, sh, dxt) && sh >= sl && sh < 2048) recordLoad(1, tile);
}

void RDP::loadTLUT(uint8_t tile, uint16_t sl, uint16_t tl, uint16_t sh, uint16_t th) {
    // Inverted palettes would make the entry or row count wrap, as inverted tiles do.
    if (storeTileSize(tile, sl, tl, sh, th) && sh >= sl && th >= tl) recordLoad(2, tile);
}

void RDP::replayLoad(const LoadOperation& load) {
    switch (load.type) {
    case 0: loadTileOperation(load.tile, load.texture, false); break;
    case 1: loadBlockOperation(load.tile, load.texture, false); break;
    case 2: loadTLUTOperation(load.tile, load.texture, false); break;
    default: break;
    }
}

// ---------------------------------------------------------------- the three operations

void RDP::loadTileOperation(const TileDescriptor& t, const ImageDescriptor& image, bool record) {
    const RectSpan span = tileSpan(t, image, false);
    if (!span.valid) return;
    const bool split = isSplit(t);
    const uint32_t lineBytes = uint32_t{t.line} * 8;
    if (record) {
        const uint32_t end = spanEnd(span);
        checkFramebufferOverlap(span.start, end);
        const uint32_t mask = split ? 0xFFu : 0x1FFu;
        const uint32_t shift = split ? 2u : 3u;
        const uint32_t words = ((span.units << shift) + lineBytes * (span.rows - 1)) >> 3;
        state->framebufferManager.clearTMEMRange(t.tmem, words, mask);
        loadFromFramebuffer(t.tmem, words, mask, span.start, end, uint32_t{t.line} << (4 + (split ? 1 : 0) - (t.siz & 3u)),
                            span.rows, split, true);
        return;
    }

    TmemWriter out(tmem, state->rdram, state->rdramSize, split);
    const RowSkip r = rowsToWrite(t.line, span.rows, span.units * out.wordStep(), lineBytes, split);
    uint32_t d = (uint32_t{t.tmem} * 8 + r.skip * lineBytes) & out.startMask();
    uint32_t source = span.start + r.skip * span.rowBytes;
    uint32_t rowXor = (r.skip & 1u) ? 4u : 0u;
    out.rows(d, source, span.units, r.rows, span.rowBytes, lineBytes, rowXor);
}

void RDP::loadBlockOperation(const TileDescriptor& t, const ImageDescriptor& image, bool record) {
    const uint32_t sl = t.uls, tl = t.ult, sh = t.lrs, dxt = t.lrt;
    if (sh < sl || sh >= 2048) return;
    const bool split = isSplit(t);
    const uint32_t start = imageAddress(image, sl, tl);
    const uint32_t words = ((sh - sl) >> (4 - (t.siz & 3u))) + 1;
    const uint32_t lineBytes = uint32_t{t.line} * 8;
    if (record) {
        const uint32_t end = start + words * 8;
        checkFramebufferOverlap(start, end);
        const uint32_t mask = split ? 0xFFu : 0x1FFu;
        const uint32_t shift = split ? 2u : 3u;
        const uint32_t tmemWords = (words << shift) >> 3;
        state->framebufferManager.clearTMEMRange(t.tmem, tmemWords, mask);
        loadFromFramebuffer(t.tmem, tmemWords, mask, start, end, 0, 0, split, true);
        return;
    }

    TmemWriter out(tmem, state->rdram, state->rdramSize, split);
    uint32_t d = (uint32_t{t.tmem} * 8) & out.startMask();
    uint32_t rowXor = 0;
    uint32_t counter = 0;
    uint32_t s = start;
    for (uint32_t k = 0; k < words; k++) {
        if (!out.word(d, s, rowXor)) return;
        // The odd-line counter: every 2048 of dxt starts the next TMEM line.
        counter += dxt;
        while (counter >= 2048) {
            counter -= 2048;
            d += lineBytes;
            rowXor ^= 4u;
        }
        d = (d + out.wordStep()) & out.wrap();
        s += 8;
    }
}

void RDP::loadTLUTOperation(const TileDescriptor& t, const ImageDescriptor& image, bool record) {
    const RectSpan span = tileSpan(t, image, true);
    if (!span.valid) return;
    const bool split = isSplit(t);
    const uint32_t stride = uint32_t{t.line} * 32;
    if (record) {
        const uint32_t end = spanEnd(span);
        checkFramebufferOverlap(span.start, end);
        const uint32_t mask = split ? 0xFFu : 0x1FFu;
        const uint32_t words = ((span.units << (split ? 0 : 1)) + stride * (span.rows - 1)) >> 3;
        state->framebufferManager.clearTMEMRange(t.tmem, words, mask);
        Framebuffer* f = state->framebufferManager.findFramebuffer(span.start, end);
        if (f != nullptr && copyWithGPU()) {
            const bool overlaps = f->addressStart < end &&
                                  uint64_t{f->addressStart} + uint64_t{f->imageRowBytes(f->width)} * f->maxHeight > span.start;
            state->framebufferManager.markTMEMFromFramebuffer(f->addressStart, t.tmem, std::min(words, 512u), mask, split,
                                                              overlaps, nullptr);
        }
        return;
    }

    TmemWriter out(tmem, state->rdram, state->rdramSize, split);
    const RowSkip r = rowsToWrite(t.line, span.rows, span.units * out.wordStep(), stride, split);
    uint32_t d = (uint32_t{t.tmem} * 8 + r.skip * stride) & out.startMask();
    uint32_t source = span.start + r.skip * span.rowBytes;
    uint32_t rowXor = (r.skip & 1u) ? 4u : 0u;
    for (uint32_t row = 0; row < r.rows; row++) {
        uint32_t w = d;
        uint32_t s = source;
        for (uint32_t k = 0; k < span.units; k++) {
            if (!out.entry(w, s, rowXor)) return;
            w = (w + out.wordStep()) & out.wrap();
            s += 2;
        }
        d = (d + stride) & out.wrap();
        source += span.rowBytes;
        rowXor ^= 4u;
    }
}

// ---------------------------------------------------------------- framebuffer checks

void RDP::checkFramebufferOverlap(uint32_t start, uint32_t end) {
    Workload* w = state->currentWorkload();
    if (w == nullptr || w->fbPairs.empty()) return;
    const FramebufferPair& pair = w->fbPairs[w->currentIndex()];
    if (pair.colorRect.isEmpty()) return;

    auto meets = [start, end](uint64_t rangeStart, uint64_t rangeEnd) { return start < rangeEnd && end > rangeStart; };
    const int64_t top = std::max(pair.colorRect.top(false), 0);
    const int64_t bottom = std::max<int64_t>(pair.colorRect.bottom(true), top);
    const uint64_t rowBytes = (uint64_t{pair.colorWidth} << pair.colorSiz) >> 1;
    const uint64_t colorStart = pair.colorAddress + top * rowBytes;
    if (meets(colorStart, colorStart + (bottom - top) * rowBytes)) {
        colorImageChanged = true;
    } else {
        if (!pair.depthWritten || pair.depthRect.isEmpty()) return;
        const int64_t depthTop = std::max(pair.depthRect.top(false), 0);
        const int64_t depthBottom = std::max<int64_t>(pair.depthRect.bottom(true), depthTop);
        const uint64_t depthRowBytes = uint64_t{pair.colorWidth} * 2;
        const uint64_t depthStart = pair.depthAddress + depthTop * depthRowBytes;
        if (!meets(depthStart, depthStart + (depthBottom - depthTop) * depthRowBytes)) return;
        depthImageChanged = true;
    }
    state->flush();
    state->submitFramebufferPair(colorImageChanged ? 1 : 2);
}

void RDP::loadFromFramebuffer(uint32_t tmemWord, uint32_t words, uint32_t mask, uint32_t start, uint32_t end,
                              uint32_t lineTexels, uint32_t rows, bool split, bool tryTileCopy) {
    FramebufferManager& manager = state->framebufferManager;
    Framebuffer* f = manager.findFramebuffer(start, end);
    if (f == nullptr || !copyWithGPU()) return;
    TileCopyRegion region;
    const bool tileCopy = tryTileCopy && FramebufferManager::makeTileCopyRegion(*f, start, end, lineTexels, rows, region);
    const bool overlaps =
        f->addressStart < end && uint64_t{f->addressStart} + uint64_t{f->imageRowBytes(f->width)} * f->maxHeight > start;
    const uint32_t n = std::min(words, 512u);
    if (!tileCopy) {
        manager.markTMEMFromFramebuffer(f->addressStart, tmemWord, n, mask, split, overlaps, nullptr);
        return;
    }
    manager.markTMEMFromFramebuffer(f->addressStart, tmemWord, n, mask, split, overlaps, &tileCopyTargets);
    if (f->tileCopyKeysGeneration != manager.currentTileCopyGeneration() ||
        f->tileCopyKeysTimestamp != f->lastWriteTimestamp) {
        f->tileCopyKeys.clear();
        f->tileCopyKeysGeneration = manager.currentTileCopyGeneration();
        f->tileCopyKeysTimestamp = f->lastWriteTimestamp;
    }
    const uint64_t key = XXH3_64bits(&region, sizeof(region));
    auto found = f->tileCopyKeys.find(key);
    uint64_t id;
    if (found == f->tileCopyKeys.end()) {
        id = manager.acquireTileCopy(region.right - region.left, region.bottom - region.top);
        state->pendingFramebufferOperations.push_back(FramebufferManager::makeTileCopyOperation(id, region));
        f->tileCopyKeys.emplace(key, id);
    } else {
        id = found->second;
    }
    for (TMEMRange* target : tileCopyTargets) {
        target->region = region;
        target->tileCopyId = id;
    }
    tileCopyTargets.clear();
}

// ---------------------------------------------------------------- helpers of the 2D commands

bool RDP::probeTileFramebuffer(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    if (tile >= 8 || lrs < uls || !copyWithGPU()) return false;
    TileDescriptor t = tiles[tile];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    const RectSpan span = tileSpan(t, texture, false);
    if (!span.valid) return false;
    const uint32_t end = spanEnd(span);
    checkFramebufferOverlap(span.start, end);
    Framebuffer* f = state->framebufferManager.findFramebuffer(span.start, end);
    if (f == nullptr) return false;
    TileCopyRegion scratch;
    const uint32_t split = isSplit(t) ? 1 : 0;
    return FramebufferManager::makeTileCopyRegion(*f, span.start, end, uint32_t{t.line} << (4 + split - (t.siz & 3u)),
                                                  span.rows, scratch);
}

bool RDP::hashTileLoad(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t fmt, uint8_t siz,
                       uint16_t value1, uint16_t value2, uint64_t& hashOut) {
    if (tile >= 8 || lrs < uls) return false;
    TileDescriptor t = tiles[tile];
    // Coordinates (value >> 2) & 0x3FFF: the low two bits are dropped before the span.
    t.uls = uls & 0xFFFCu;
    t.ult = ult & 0xFFFCu;
    t.lrs = lrs & 0xFFFCu;
    t.lrt = lrt & 0xFFFCu;
    const RectSpan span = tileSpan(t, texture, false);
    if (!span.valid) return false;
    const uint32_t length = spanEnd(span) - span.start;
    // Bytes past the usable image cannot be hashed: no replacement can be keyed on them.
    const uint8_t* bytes = state->rdramBytes(span.start, length);
    if (bytes == nullptr) return false;
    XXH3_state_t hashState;
    XXH3_64bits_reset(&hashState);
    XXH3_64bits_update(&hashState, bytes, length);
    const uint8_t tail[6] = {fmt, siz, static_cast<uint8_t>(value1), static_cast<uint8_t>(value1 >> 8),
                             static_cast<uint8_t>(value2), static_cast<uint8_t>(value2 >> 8)};
    XXH3_64bits_update(&hashState, tail, sizeof(tail));
    hashOut = XXH3_64bits_digest(&hashState);
    return state->hasTextureReplacement(hashOut);
}

}  // namespace Prism
