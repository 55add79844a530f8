#pragma once
// The 64-bit identity of a texture loaded into texture memory: XXH3-64 over the TMEM bytes
// the tile can read, the palette entries it can use and the tile's parameters. Six versions
// exist (0 to 5); packs made with an older one still match because the cache re-hashes in
// every version a loaded pack uses. The cache's own hash is version 5.
#include <cstdint>

#include "texture_packs/rdp_records.h"

struct XXH3_state_s;

namespace Prism {

constexpr uint32_t TMEMHashVersionCount = 6;
constexpr uint32_t TMEMHashLatestVersion = 5;

// What one hash computation carries between the runs of texel bytes it feeds.
struct TMEMHashContext {
    XXH3_state_s* state = nullptr;
    const uint8_t* tmem = nullptr;   // 4096 bytes
    uint32_t regionSize = 0x1000;    // 0x800 when texels live in one half of TMEM
    uint32_t version = 0;
    bool usesPalette = false;
    uint8_t siz = 0;
    uint64_t usedPalette[4] = {};    // palette entries the texel bytes name (version 5)
    uint8_t seenEntries[256] = {};   // the same, one byte an entry, while texels are fed
};

// Feeds `length` texel bytes starting at `address` inside the region, each byte read at
// (offset | position). A run past the region's end continues at its start, stopping short of
// the bytes already fed. Odd rows (version 4 on) take the tail of their last 64-bit word from
// its word-swapped position.
void hashTMEMRows(TMEMHashContext& context, uint32_t address, uint32_t offset, uint32_t length, bool oddRow);

// `tmem` is 4096 bytes. Reads nothing outside them for any tile, size or version.
uint64_t hashTMEM(const uint8_t* tmem, const TileDescriptor& loadTile, uint32_t width, uint32_t height, uint32_t tlut,
                  uint32_t version);

}  // namespace Prism
