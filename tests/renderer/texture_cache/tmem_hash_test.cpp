// The texture hash against byte streams assembled by hand: which TMEM ranges each tile feeds,
// in which order, for every hash version.
#include "texture_cache/tmem_hash.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using Prism::hashTMEM;

struct Range {
    uint32_t address;
    uint32_t count;
};

std::array<uint8_t, 4096> makeTMEM() {
    std::array<uint8_t, 4096> tmem{};
    uint32_t x = 0x12345678;
    for (uint8_t& b : tmem) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return tmem;
}

// XXH3-64 of the given TMEM ranges followed by the tile's parameters, as one buffer.
uint64_t expectedHash(const uint8_t* tmem, const std::vector<Range>& ranges, uint16_t width, uint16_t height, uint32_t tlut,
                      const TileDescriptor& tile) {
    std::vector<uint8_t> stream;
    for (const Range& r : ranges) {
        stream.insert(stream.end(), tmem + r.address, tmem + r.address + r.count);
    }
    const uint8_t parameters[] = {uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
                                  uint8_t(tlut), uint8_t(tlut >> 8), uint8_t(tlut >> 16), uint8_t(tlut >> 24),
                                  uint8_t(tile.line), uint8_t(tile.line >> 8), tile.siz, tile.fmt};
    stream.insert(stream.end(), parameters, parameters + sizeof(parameters));
    return XXH3_64bits(stream.data(), stream.size());
}

TileDescriptor tileOf(uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemWords, uint8_t palette = 0) {
    TileDescriptor t;
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmemWords;
    t.palette = palette;
    return t;
}

struct HashCase {
    std::string name;
    TileDescriptor tile;
    uint16_t width, height;
    uint32_t tlut;
    uint32_t version;
    std::vector<std::pair<uint32_t, uint8_t>> texels;   // bytes planted before hashing
    std::vector<Range> fed;
};

constexpr uint32_t TlutRGBA16 = 0x8000;

const std::vector<HashCase>& hashCases() {
    static const std::vector<HashCase> cases = {
        // 4 texels of 32-bit RGBA: 8 bytes a row in each half; line of 16 bytes, row by row.
        {"Rgba32RowsInBothHalves", tileOf(0, 3, 2, 0), 4, 2, 0, 5, {},
         {{0, 8}, {16, 8}, {0x800, 8}, {0x810, 8}}},
        {"Rgba32OneRunInBothHalves", tileOf(0, 3, 2, 0), 4, 2, 0, 1, {}, {{0, 24}, {0x800, 24}}},
        // The region is 0x800 bytes even without a palette: a run from 0x7F8 wraps to 0.
        {"Rgba32WrapsInsideHalfRegion", tileOf(0, 3, 2, 255), 4, 2, 0, 1, {},
         {{0x7F8, 8}, {0, 16}, {0xFF8, 8}, {0x800, 16}}},
        // CI4 using entries 0 and 3 of palette 2: only those two 8-byte entries are fed.
        {"Ci4SparsePaletteVersion5", tileOf(2, 0, 1, 0, 2), 8, 1, TlutRGBA16, 5,
         {{0, 0x03}, {1, 0x30}, {2, 0x00}, {3, 0x33}},
         {{0, 4}, {0x900, 8}, {0x918, 8}}},
        {"Ci4WholePaletteVersion4", tileOf(2, 0, 1, 0, 2), 8, 1, TlutRGBA16, 4,
         {{0, 0x03}, {1, 0x30}, {2, 0x00}, {3, 0x33}},
         {{0, 4}, {0x900, 0x80}}},
        // Version 3 confines palette textures to the lower half; version 2 does not.
        {"Ci8PaletteRegionVersion3", tileOf(2, 1, 2, 250), 16, 1, TlutRGBA16, 3, {},
         {{0x7D0, 16}, {0x800, 0x800}}},
        {"Ci8PaletteRegionVersion2", tileOf(2, 1, 2, 250), 16, 1, TlutRGBA16, 2, {},
         {{0x7D0, 16}, {0x800, 0x800}}},
        {"Ci8RunWrapsAtHalfVersion3", tileOf(2, 1, 2, 254), 24, 1, TlutRGBA16, 3, {},
         {{0x7F0, 16}, {0, 8}, {0x800, 0x800}}},
        {"Ci8RunCrossesHalfVersion2", tileOf(2, 1, 2, 254), 24, 1, TlutRGBA16, 2, {},
         {{0x7F0, 24}, {0x800, 0x800}}},
        // CI8 in version 5: entries by group, a full group in one piece.
        {"Ci8SparseEntriesVersion5", tileOf(2, 1, 1, 0), 8, 1, TlutRGBA16, 5,
         {{0, 5}, {1, 200}, {2, 5}, {3, 64}, {4, 5}, {5, 5}, {6, 5}, {7, 5}},
         {{0, 8}, {0x800 + 5 * 8, 8}, {0x800 + 64 * 8, 8}, {0x800 + 200 * 8, 8}}},
        // 16 bytes before the end of the region, 40 long: 16 at the end then 24 from the start.
        {"RunWrapsAtRegionEnd", tileOf(4, 1, 5, 510), 40, 1, 0, 5, {}, {{0xFF0, 16}, {0, 24}}},
        // A wrap from start 8 feeds at most 8 bytes after the wrap.
        {"WrapNeverRefeedsBytes", tileOf(4, 1, 1, 1), 4100, 1, 0, 5, {}, {{8, 0xFF8}, {0, 8}}},
        // Odd rows of 6 bytes: version 4 reads 2 bytes from the row start, then 4 from start + 4.
        {"OddShortRowVersion4", tileOf(4, 1, 1, 0), 6, 2, 0, 4, {}, {{0, 6}, {8, 2}, {12, 4}}},
        {"OddShortRowVersion3", tileOf(4, 1, 1, 0), 6, 2, 0, 3, {}, {{0, 6}, {8, 6}}},
        {"OddRowOfFourVersion4", tileOf(4, 1, 1, 0), 4, 2, 0, 4, {}, {{0, 4}, {12, 4}}},
        {"OddLongRowVersion5", tileOf(4, 1, 2, 0), 13, 2, 0, 5, {}, {{0, 13}, {16, 8}, {24, 1}, {28, 4}}},
        // Line equal to the row size: one run in every version, odd rows included.
        {"LineEqualsRowVersion0", tileOf(0, 2, 1, 3), 4, 3, 0, 0, {}, {{24, 24}}},
        {"LineEqualsRowVersion5", tileOf(0, 2, 1, 3), 4, 3, 0, 5, {}, {{24, 24}}},
        // Versions 0 and 1 read a strided tile as one run; version 2 row by row.
        {"StridedVersion0", tileOf(0, 2, 4, 0), 4, 2, 0, 0, {}, {{0, 40}}},
        {"StridedVersion1", tileOf(0, 2, 4, 0), 4, 2, 0, 1, {}, {{0, 40}}},
        {"StridedVersion2", tileOf(0, 2, 4, 0), 4, 2, 0, 2, {}, {{0, 8}, {32, 8}}},
        // A 4-bit row of one texel still feeds one byte.
        {"RowAtLeastOneByte", tileOf(0, 0, 1, 0), 1, 1, 0, 5, {}, {{0, 1}}},
    };
    return cases;
}

class TMEMHashTable : public ::testing::TestWithParam<HashCase> {};

TEST_P(TMEMHashTable, FeedsTheExpectedRanges) {
    const HashCase& c = GetParam();
    auto tmem = makeTMEM();
    for (auto [address, value] : c.texels) {
        tmem[address] = value;
    }
    EXPECT_EQ(hashTMEM(tmem.data(), c.tile, c.width, c.height, c.tlut, c.version),
              expectedHash(tmem.data(), c.fed, c.width, c.height, c.tlut, c.tile));
}

INSTANTIATE_TEST_SUITE_P(Cases, TMEMHashTable, ::testing::ValuesIn(hashCases()),
                         [](const auto& info) { return info.param.name; });

TEST(TMEMHash, VersionsZeroAndOneAgreeAndTwoDiffersOnStridedTiles) {
    const auto tmem = makeTMEM();
    const TileDescriptor tile = tileOf(0, 2, 4, 0);
    const uint64_t v0 = hashTMEM(tmem.data(), tile, 4, 8, 0, 0);
    EXPECT_EQ(v0, hashTMEM(tmem.data(), tile, 4, 8, 0, 1));
    EXPECT_NE(v0, hashTMEM(tmem.data(), tile, 4, 8, 0, 2));
}

TEST(TMEMHash, FullFourBitPaletteHashesAsVersion4) {
    auto tmem = makeTMEM();
    for (uint32_t i = 0; i < 8; i++) {
        tmem[i] = uint8_t(((2 * i) << 4) | (2 * i + 1));   // entries 0 to 15
    }
    const TileDescriptor tile = tileOf(2, 0, 1, 0, 7);
    EXPECT_EQ(hashTMEM(tmem.data(), tile, 16, 1, TlutRGBA16, 5), hashTMEM(tmem.data(), tile, 16, 1, TlutRGBA16, 4));
}

TEST(TMEMHash, OnlyUsedPaletteEntriesMatterInVersion5) {
    auto tmem = makeTMEM();
    tmem[0] = 0x03;
    tmem[1] = 0x30;
    const TileDescriptor tile = tileOf(2, 0, 1, 0, 0);
    const uint64_t before5 = hashTMEM(tmem.data(), tile, 4, 1, TlutRGBA16, 5);
    const uint64_t before4 = hashTMEM(tmem.data(), tile, 4, 1, TlutRGBA16, 4);

    tmem[0x800 + 1 * 8] ^= 0xFF;   // entry 1, unused
    EXPECT_EQ(hashTMEM(tmem.data(), tile, 4, 1, TlutRGBA16, 5), before5);
    EXPECT_NE(hashTMEM(tmem.data(), tile, 4, 1, TlutRGBA16, 4), before4);

    tmem[0x800 + 3 * 8 + 7] ^= 0xFF;   // entry 3, used
    EXPECT_NE(hashTMEM(tmem.data(), tile, 4, 1, TlutRGBA16, 5), before5);
}

TEST(TMEMHash, ParametersChangeTheHash) {
    const auto tmem = makeTMEM();
    const TileDescriptor tile = tileOf(0, 2, 1, 0);
    const uint64_t base = hashTMEM(tmem.data(), tile, 4, 2, 0, 5);
    TileDescriptor otherFmt = tile;
    otherFmt.fmt = 3;
    EXPECT_NE(base, hashTMEM(tmem.data(), otherFmt, 4, 2, 0, 5));
    EXPECT_NE(base, hashTMEM(tmem.data(), tile, 4, 2, 0x4000, 5) );
    // Fields outside the hash leave it alone.
    TileDescriptor clamp = tile;
    clamp.cms = 2;
    clamp.masks = 5;
    EXPECT_EQ(base, hashTMEM(tmem.data(), clamp, 4, 2, 0, 5));
}

// Extreme tiles in every size, format and version: each hash reads only the 4096 bytes it is
// given (a heap block of exactly that size, so the address sanitizer sees any overrun).
TEST(TMEMHashBadInput, ExtremeTilesStayInsideTMEM) {
    const auto source = makeTMEM();
    auto tmem = std::make_unique<uint8_t[]>(4096);
    std::copy(source.begin(), source.end(), tmem.get());
    const uint16_t lines[] = {0, 1, 511, 0xFFFF};
    const uint16_t addresses[] = {0, 255, 256, 511, 0xFFFF};
    const uint32_t sizes[][2] = {{0, 0}, {1, 1}, {4, 7}, {0xFFFF, 3}, {3, 300}, {64, 0}};
    const uint32_t tluts[] = {0, TlutRGBA16};
    uint32_t computed = 0;
    for (uint8_t siz = 0; siz < 5; siz++)
        for (uint8_t fmt : {uint8_t(0), uint8_t(7)})
            for (uint16_t line : lines)
                for (uint16_t address : addresses)
                    for (const auto& size : sizes)
                        for (uint32_t tlut : tluts)
                            for (uint32_t version = 0; version < Prism::TMEMHashVersionCount; version++) {
                                TileDescriptor tile = tileOf(fmt, siz, line, address, 0xFF);
                                const uint64_t hash = hashTMEM(tmem.get(), tile, size[0], size[1], tlut, version);
                                computed += hash == hashTMEM(tmem.get(), tile, size[0], size[1], tlut, version);
                            }
    EXPECT_EQ(computed, 5u * 2 * 4 * 5 * 6 * 2 * 6);
}

}  // namespace
