#pragma once
// What the texture dumper hands new texture hashes to: the texture cache's upload queue and
// its dynamic replacements (pixels the shell supplies for a hash).
#include <cstdint>
#include <functional>
#include <vector>

#include "texture_packs/rdp_records.h"

namespace Prism {

// RGBA8 pixels, width x height x 4 bytes, rows tightly packed.
struct DynamicReplacement {
    std::vector<uint8_t> bytes;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The shell's hook, asked once per new texture hash: (hash, source address of the load in the
// emulated memory, tile width, tile height, tile fmt, tile siz, out pixels) → whether it
// supplies pixels.
using DynamicReplacementCallback =
    std::function<bool(uint64_t hash, uint32_t address, uint16_t width, uint16_t height, uint8_t fmt, uint8_t siz, DynamicReplacement& out)>;

class TextureUploadTarget {
public:
    virtual ~TextureUploadTarget() = default;
    // `bytes` is the texture memory (byteCount 4096) or null (byteCount 0) for a hash whose
    // texture is already known to the renderer by its hash alone.
    virtual void queueTMEMUpload(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, uint32_t byteCount, uint32_t width,
                                 uint32_t height, uint32_t tlut, const TileDescriptor& loadTile, bool decodeTMEM) = 0;
    virtual bool setDynamicReplacement(uint64_t hash, DynamicReplacement&& replacement) = 0;
};

}  // namespace Prism
