#pragma once
// One image the game renders into its memory image, as the renderer tracks it, and the moves
// of its pixels between the memory image and the GPU.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "common/fixed_rect.h"
#include "framebuffers/console_bytes.h"
#include "framebuffers/framebuffer_ram_mirror.h"

namespace Prism {

class FramebufferTexturePool;
class RenderWorker;
class ShaderLibrary;
struct FramebufferTexture;
struct RAMImageCache;
struct RenderTarget;

struct Framebuffer {
    enum Kind : uint32_t { NotModified = 0, ColorKind = 1, DepthKind = 2 };

    // Bytes of n pixels of this framebuffer's texel size.
    uint32_t imageRowBytes(uint32_t n) const { return (n << siz) >> 1; }
    // Ranges that only touch do not overlap.
    bool overlaps(uint32_t start, uint32_t end) const { return start < addressEnd && addressStart < end; }
    void clearChanges() {
        modifiedKind = NotModified;
        modifiedRect.reset();
    }
    // The image was last drawn in the other role.
    bool changedSince(uint32_t kind) const { return modifiedKind != NotModified && modifiedKind != kind; }
    void clearChangeFlags() { widthChanged = sizChanged = overlapped = 0; }
    void addDitherCounts(int32_t magicSquare, int32_t bayer, int32_t noise, int32_t none);
    // The dither mode drawn most often (unsigned comparison; the first of equal counts).
    uint32_t dominantDitherMode() const;

    // Converts rows [firstRow, firstRow + rowCount) of the image, as `ram` holds them, into the
    // pool texture; the transfer's count of converted texels, 0 when nothing was converted.
    uint32_t uploadRAMImage(RenderWorker* worker, FramebufferTexture& texture, const MemorySpan& ram, uint32_t firstRow,
                            uint32_t rowCount, uint32_t fmt, bool full, const ShaderLibrary& library);
    // A pool texture (depth for kind 2) of width x rowCount with those rows converted into it,
    // or null when nothing was converted.
    FramebufferTexture* uploadRAMToNewTexture(RenderWorker* worker, FramebufferTexturePool& pool, uint32_t kind, uint32_t fmt,
                                              const MemorySpan& ram, uint32_t firstRow, uint32_t rowCount,
                                              const ShaderLibrary& library);
    // The same from the copy of the rows taken for `cacheKey`; null when the cache has none.
    FramebufferTexture* copyRAMToTexture(RenderWorker* worker, const RAMImageCache& cache, FramebufferTexturePool& pool,
                                         uint32_t kind, uint32_t fmt, uint32_t cacheKey, uint32_t firstRow, uint32_t rowCount,
                                         const ShaderLibrary& library);
    // Records the encoding of rows [rowStart, rowEnd) of `target` (width pixels a row) into
    // this framebuffer's pixel format, dithered with its dominant dither mode.
    void queueReadback(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart, uint32_t rowEnd,
                       uint32_t fmt, uint32_t readbackIndex, const ShaderLibrary& library);
    // Writes the read-back rows [first, end) (width pixels a row) into the memory image from
    // this framebuffer's address on, one console byte at a time; only whole rows inside `ram`.
    void writeReadbackToRAM(const MutableMemorySpan& ram, uint32_t width, uint32_t first, uint32_t end);

    uint32_t addressStart = 0;
    uint32_t addressEnd = 0;
    uint8_t siz = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxHeight = 0;
    uint32_t syncedRows = 0;
    FramebufferImageTransfer transfer;
    std::vector<uint8_t> ramImage;  // scratch: console bytes of the latest conversion
    FixedRect modifiedRect;
    uint8_t lastWriteFmt = 0;  // 5: last written as a depth image
    uint32_t modifiedKind = 0;
    uint64_t lastWriteTimestamp = 0;
    int32_t cpuChangedBytes = 0;
    uint32_t ramHashBytes = 0;
    uint64_t ramHash = 0;
    int32_t ditherCounts[4] = {};
    uint8_t widthChanged = 0;
    uint8_t sizChanged = 0;
    uint8_t overlapped = 0;
    uint8_t presented = 0;
    uint8_t usedAsDepth = 0;
    // Tile copies made from this framebuffer's contents: key of the copied bytes -> tile-copy
    // id, valid for the generation and write timestamp they were made at.
    std::unordered_map<uint64_t, uint64_t> tileCopyKeys;
    uint64_t tileCopyKeysGeneration = 0;
    uint64_t tileCopyKeysTimestamp = 0;
};

// A range record (a, b, c, d) covers something: a < c and b < d.
struct AreaRecord {
    uint32_t a = 0, b = 0, c = 0, d = 0;
};
inline bool isNonEmptyArea(const AreaRecord& area) { return area.a < area.c && area.b < area.d; }

}  // namespace Prism
