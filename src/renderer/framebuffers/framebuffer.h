#pragma once
// One image the game renders into its memory image, as the renderer tracks it.
#include <cstdint>

#include "common/fixed_rect.h"

namespace Prism {

struct Framebuffer {
    // Bytes of n pixels of this framebuffer's texel size.
    uint32_t imageRowBytes(uint32_t n) const { return (n << siz) >> 1; }
    bool overlaps(uint32_t start, uint32_t end) const { return start < addressEnd && addressStart < end; }
    void clearChangeFlags() { widthChanged = sizChanged = overlapped = 0; }

    uint32_t addressStart = 0;
    uint32_t addressEnd = 0;
    uint8_t siz = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxHeight = 0;
    uint32_t syncedRows = 0;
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
};

}  // namespace Prism
