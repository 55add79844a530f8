/*
 * Reduces the texture memory a tile covers to one 64-bit XXH3 hash. hashTMEM fills a context that
 * the helpers share, then feeds texel bytes through hashTMEMRows, palette entries through
 * feedPalette and finally twelve bytes of tile parameters. That order is part of the result, and
 * in version 5 the texel pass must come first because it records which palette entries get hashed.
 * Changing the bytes fed for a version changes the hashes that packs made with it rely on.
 */
#include "texture_cache/tmem_hash.h"

#include <algorithm>
#include <cstring>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace Prism {

namespace {

constexpr uint32_t TMEMSize = 0x1000;
constexpr uint32_t HalfTMEM = 0x800;
constexpr uint32_t PaletteEntryBytes = 8;

// Marks entries in a byte table rather than straight in the masks: independent stores keep
// the loop free of a chain through one mask word.
void markPaletteEntries(TMEMHashContext& context, const uint8_t* bytes, uint32_t count) {
    uint8_t* seen = context.seenEntries;
    if (context.siz == 0) {
        for (uint32_t i = 0; i < count; i++) {
            // Each byte holds two 4-bit indices: 0x3A marks entries 3 and 10.
            seen[bytes[i] >> 4] = 1;
            seen[bytes[i] & 0xF] = 1;
        }
    }
    else {
        for (uint32_t i = 0; i < count; i++) {
            seen[bytes[i]] = 1;
        }
    }
}

// Runs once all texels are fed. Entry 65 becomes bit 1 of word 1.
void collectPaletteMask(TMEMHashContext& context) {
    for (uint32_t entry = 0; entry < 256; entry++) {
        if (context.seenEntries[entry]) {
            context.usedPalette[entry >> 6] |= uint64_t(1) << (entry & 63);
        }
    }
}

void feed(TMEMHashContext& context, uint32_t position, uint32_t offset, uint32_t count) {
    if (count == 0) {
        return;
    }
    // Position stays below 0x800 whenever offset is 0x800, so the OR acts as an addition.
    const uint8_t* bytes = context.tmem + (offset | position);
    XXH3_64bits_update(context.state, bytes, count);
    if (context.usesPalette && context.version >= 5) {
        markPaletteEntries(context, bytes, count);
    }
}

// The used entries are gathered and fed in one update: many 8-byte updates cost more than
// the copy.
void feedPalette(TMEMHashContext& context, uint32_t version, uint8_t siz, uint8_t palette) {
    XXH3_state_t* state = context.state;
    const uint8_t* tmem = context.tmem;
    uint8_t gathered[256 * PaletteEntryBytes];
    uint32_t gatheredBytes = 0;
    const auto gather = [&](uint32_t from, uint32_t count) {
        std::memcpy(gathered + gatheredBytes, tmem + from, count);
        gatheredBytes += count;
    };
    if (siz == 0) {
        // The palette number is a 4-bit field; higher bits would point past TMEM.
        const uint32_t base = HalfTMEM + (palette & 0xFu) * 0x80u;
        const uint64_t used = context.usedPalette[0];
        // A full mask would gather these same 128 bytes, so the shortcut leaves the hash
        // unchanged. Before version 5 all 16 entries count, used or not.
        if (version < 5 || used == 0xFFFF) {
            XXH3_64bits_update(state, tmem + base, 0x80);
            return;
        }
        for (uint64_t rest = used & 0xFFFF; rest != 0; rest &= rest - 1) {
            gather(base + uint32_t(__builtin_ctzll(rest)) * PaletteEntryBytes, PaletteEntryBytes);
        }
        XXH3_64bits_update(state, gathered, gatheredBytes);
        return;
    }
    if (version < 5) {
        XXH3_64bits_update(state, tmem + HalfTMEM, HalfTMEM);
        return;
    }
    for (uint32_t group = 0; group < 4; group++) {
        const uint64_t used = context.usedPalette[group];
        // A group is 64 entries, or 512 bytes: entry 65 is read from 0x800 + 0x200 + 8 = 0xA08.
        const uint32_t base = HalfTMEM + group * 64 * PaletteEntryBytes;
        if (used == ~uint64_t(0)) {
            gather(base, 64 * PaletteEntryBytes);
            continue;
        }
        for (uint64_t rest = used; rest != 0; rest &= rest - 1) {
            gather(base + uint32_t(__builtin_ctzll(rest)) * PaletteEntryBytes, PaletteEntryBytes);
        }
    }
    XXH3_64bits_update(state, gathered, gatheredBytes);
}

}  // namespace

void hashTMEMRows(TMEMHashContext& context, uint32_t address, uint32_t offset, uint32_t length, bool oddRow) {
    const uint32_t region = context.regionSize;
    // 64-bit sum: a run of nearly 2^32 bytes (height 0) must still count as wrapping.
    if (uint64_t(address) + length > region) {
        // With region 0x800, address 0x700 and length 0x300, the tail is 0x100 bytes and the other
        // 0x200 come from position 0. Capping at address keeps a longer run from feeding a byte
        // twice.
        const uint32_t tail = region - address;
        feed(context, address, offset, tail);
        length = std::min(address, length - tail);
        address = 0;
    }
    if (!oddRow || context.version < 4) {
        feed(context, address, offset, length);
        return;
    }
    if (length >= 8) {
        const uint32_t whole = length & ~7u;
        feed(context, address, offset, whole);
        address += whole;
        length &= 7;
    }
    // Odd rows hold the two 32-bit halves of each 64-bit word swapped.
    if (length > 4) {
        // A remainder of 6 takes 2 bytes at address and 4 at address + 4; a remainder of 3 takes
        // all 3 at address + 4. The address is a multiple of 8 here, so both stay inside the word.
        feed(context, address, offset, length - 4);
        feed(context, address + 4, offset, 4);
    }
    else {
        feed(context, address + 4, offset, length);
    }
}

uint64_t hashTMEM(const uint8_t* tmem, const TileDescriptor& loadTile, uint32_t width, uint32_t height, uint32_t tlut,
                  uint32_t version) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);

    const bool rgba32 = loadTile.siz == 3 && loadTile.fmt == 0;
    const bool usesPalette = tlut != 0;
    // Palettes are read from the upper half, so from version 3 on paletted texels wrap within the
    // lower one. An rgba32 texel has 2 bytes in each half, and the halves are walked separately.
    const bool halfRegion = rgba32 || (usesPalette && version >= 3);
    const uint32_t regionSize = halfRegion ? HalfTMEM : TMEMSize;
    const uint32_t addressMask = regionSize - 1;
    const uint32_t sizeShift = rgba32 ? 2u : (loadTile.siz & 3u);
    // A 4-bit row of width 1 would round down to 0 bytes, hence the minimum.
    const uint32_t rowBytes = std::max((width << sizeShift) >> 1, 1u);
    const uint32_t lineBytes = uint32_t(loadTile.line) * 8;
    const uint32_t start = (uint32_t(loadTile.tmem) * 8) & addressMask;

    TMEMHashContext context;
    context.state = &state;
    context.tmem = tmem;
    context.regionSize = regionSize;
    context.version = version;
    context.usesPalette = usesPalette;
    context.siz = loadTile.siz;

    const uint32_t halves = rgba32 ? 2 : 1;
    // Rows without gaps form a single run. With lines of 32 bytes and rows of 20, version 2 and
    // later go row by row and leave out the 12 bytes between rows, which versions 0 and 1 hash
    // too.
    if (version < 2 || lineBytes <= rowBytes) {
        const uint32_t length = lineBytes * (height - 1) + rowBytes;
        for (uint32_t half = 0; half < halves; half++) {
            hashTMEMRows(context, start, half * HalfTMEM, length, false);
        }
    }
    else {
        for (uint32_t half = 0; half < halves; half++) {
            for (uint32_t y = 0; y < height; y++) {
                hashTMEMRows(context, (start + y * lineBytes) & addressMask, half * HalfTMEM, rowBytes, (y & 1) != 0);
            }
        }
    }

    if (usesPalette) {
        collectPaletteMask(context);
        feedPalette(context, version, loadTile.siz, loadTile.palette);
    }

    uint8_t parameters[12];
    // Storing the low byte first keeps the hash independent of the host's byte order.
    const auto put = [&parameters](uint32_t at, uint32_t value, uint32_t bytes) {
        for (uint32_t i = 0; i < bytes; i++) {
            parameters[at + i] = uint8_t(value >> (8 * i));
        }
    };
    put(0, width, 2);
    put(2, height, 2);
    put(4, tlut, 4);
    put(8, loadTile.line, 2);
    put(10, loadTile.siz, 1);
    put(11, loadTile.fmt, 1);
    XXH3_64bits_update(&state, parameters, sizeof(parameters));
    return XXH3_64bits_digest(&state);
}

}  // namespace Prism
