#pragma once
// The low-mip cache of a texture pack (prism-low-mip-cache.bin at its root): small versions of
// the pack's streamed replacement images, already in GPU layout, that stand in for them until
// the full images are loaded. The file is written by an external pack tool and read here only.
//
// A record, all integers little-endian u32: magic "LOMC", version (0..3), width, height,
// DXGI format, mip count n, path length p, n level sizes, n row pitches, the path (UTF-8,
// '\' read as '/'), then per level: padding to the next multiple of 512 of the FILE offset
// (the whole file is one upload buffer) and the level's bytes. The next record follows the
// last level without padding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Prism {

constexpr uint32_t LowMipCacheMagic = 0x434D4F4C;   // "LOMC"
constexpr uint32_t LowMipCacheMaxVersion = 3;
constexpr uint32_t LowMipCacheDataAlignment = 512;

struct LowMipLevel {
    uint32_t width = 0, height = 0;   // at least 1
    uint32_t rowWidth = 0;            // texels of one buffer row for the copy
    uint64_t offset = 0;              // absolute file offset, a multiple of 512
    uint32_t size = 0;
};

struct LowMipRecord {
    std::string path;
    uint32_t width = 0, height = 0;
    uint32_t dxgiFormat = 0;
    uint32_t renderFormat = 0;        // 0: not supported
    uint32_t mipCount = 0;
    std::vector<LowMipLevel> levels;
    uint64_t memorySize = 0;          // the sum of the level sizes
    // False for a record that cannot become a texture (unsupported format, no levels, an
    // empty size or more levels than its size has); such a record is passed over.
    bool usable = false;
};

// Every record of the file, in file order. False for a bad file: a wrong magic or version,
// or a record whose header, arrays, path or data reach past the end, or whose rows (at the
// stored pitch) do not fit in the bytes stored for their level. Reads nothing outside
// [bytes, bytes + size).
bool readLowMipRecords(const uint8_t* bytes, size_t size, std::vector<LowMipRecord>& records);

// DXGI format helpers shared with the DDS reader.
bool isSrgbFormat(uint32_t dxgiFormat);

}  // namespace Prism
