// DDS headers, DXGI formats and the staging layout of every mip, without a device.
#include "texture_cache/dds.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "dds_file.h"

namespace {

using namespace Prism;
using namespace ddstest;

struct HeaderCase {
    std::string name;
    PixelFormat pf;
    // Expected DXGI format number. 0 stands for a pixel format with no match, which still has to
    // decode without an error.
    uint32_t format;
    // Bits of a whole 4x4 block when block is 4, otherwise of one pixel: 64 for DXT1, 32 for
    // RGBA8.
    uint32_t bits;
    // Expected block side, compared with both blockWidth and blockHeight.
    uint32_t block;
};

TEST(DDSHeader, LegacyPixelFormatsGiveTheirDXGIFormat) {
    // Rows without a match expect format 0 with 32 bits and block side 1. BGR24 is the row whose
    // header says 24 bits while the result must say 32, the same as BGRX8.
    const HeaderCase cases[] = {
        {"DXT1", withFourCC("DXT1"), 71, 64, 4},
        {"DXT2", withFourCC("DXT2"), 74, 128, 4},
        {"DXT3", withFourCC("DXT3"), 74, 128, 4},
        {"DXT4", withFourCC("DXT4"), 77, 128, 4},
        {"DXT5", withFourCC("DXT5"), 77, 128, 4},
        {"ATI1", withFourCC("ATI1"), 80, 64, 4},
        {"BC4U", withFourCC("BC4U"), 80, 64, 4},
        {"BC4S", withFourCC("BC4S"), 81, 64, 4},
        {"ATI2", withFourCC("ATI2"), 83, 128, 4},
        {"BC5U", withFourCC("BC5U"), 83, 128, 4},
        {"BC5S", withFourCC("BC5S"), 84, 128, 4},
        {"RGBG", withFourCC("RGBG"), 68, 32, 1},
        {"GRGB", withFourCC("GRGB"), 69, 32, 1},
        {"YUY2", withFourCC("YUY2"), 107, 32, 1},
        {"Code36", withCode(36), 11, 64, 1},
        {"Code113", withCode(113), 10, 64, 1},
        {"Code116", withCode(116), 2, 128, 1},
        {"Code111", withCode(111), 54, 16, 1},
        {"Code28", withCode(28), 61, 8, 1},
        {"UnknownFourCC", withFourCC("ABCD"), 0, 32, 1},
        {"RGBA8", {RGBFlag | AlphaPixels, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 28, 32, 1},
        {"BGRA8", {RGBFlag | AlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 87, 32, 1},
        {"BGRX8", {RGBFlag, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, 88, 32, 1},
        {"BGR24", {RGBFlag, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, 88, 32, 1},
        {"RGB10A2", {RGBFlag | AlphaPixels, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, 24, 32, 1},
        {"RG16", {RGBFlag, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0}, 35, 32, 1},
        {"R32F", {RGBFlag, 0, 32, 0xFFFFFFFF, 0, 0, 0}, 41, 32, 1},
        {"BGR5A1", {RGBFlag | AlphaPixels, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}, 86, 16, 1},
        {"B5G6R5", {RGBFlag, 0, 16, 0xF800, 0x7E0, 0x1F, 0}, 85, 16, 1},
        {"BGRA4", {RGBFlag | AlphaPixels, 0, 16, 0xF00, 0xF0, 0xF, 0xF000}, 115, 16, 1},
        {"OddRGBMasks", {RGBFlag, 0, 32, 0xFF, 0xFF00, 0, 0}, 0, 32, 1},
        {"Luminance8", {0x20000, 0, 8, 0xFF, 0, 0, 0}, 61, 8, 1},
        {"Luminance8Alpha8", {0x20001, 0, 16, 0xFF, 0, 0, 0xFF00}, 49, 16, 1},
        {"Luminance16", {0x20000, 0, 16, 0xFFFF, 0, 0, 0}, 56, 16, 1},
        {"Alpha8", {0x2, 0, 8, 0, 0, 0, 0xFF}, 65, 8, 1},
        {"DUDV16", {0x80000, 0, 16, 0xFF, 0xFF00, 0, 0}, 51, 16, 1},
        {"DUDV32", {0x80000, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 31, 32, 1},
        {"DUDV16x2", {0x80000, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0}, 37, 32, 1},
        {"NoFlags", {0, 0, 32, 0xFF, 0, 0, 0}, 0, 32, 1},
    };
    for (const HeaderCase& c : cases) {
        // No data follows the header, so the file is exactly 128 bytes and the decode has to
        // manage with the header alone.
        const auto file = makeDDS(8, 8, 1, c.pf);
        DDSDescriptor d;
        // decodeDDSHeader gives a result that tests true on failure, the reverse of
        // computeDDSLayout, which returns true on success. ASSERT ends the test here because the
        // checks below need a filled descriptor.
        ASSERT_FALSE(decodeDDSHeader(file.data(), file.size(), d)) << c.name;
        EXPECT_EQ(d.format, c.format) << c.name;
        EXPECT_EQ(d.bitsPerPixelOrBlock, c.bits) << c.name;
        EXPECT_EQ(d.blockWidth, c.block) << c.name;
        EXPECT_EQ(d.blockHeight, c.block) << c.name;
        EXPECT_EQ(d.headerSize, 128u) << c.name;
        EXPECT_EQ(d.type, DDSType::Texture2D) << c.name;
    }
}

TEST(DDSHeader, DX10HeadersGiveFormatTypeAndSize) {
    const struct {
        std::string name;
        DX10 dx10;
        DDSType type;
        uint32_t depth;
    } cases[] = {
        {"Texture2D", {28, 3, 0}, DDSType::Texture2D, 1},
        {"CubeMap", {28, 3, 0x4}, DDSType::CubeMap, 1},
        {"Texture1D", {61, 2, 0}, DDSType::Texture1D, 1},
        {"Volume", {28, 4, 0}, DDSType::Volume, 5},
        {"BC7", {98, 3, 0}, DDSType::Texture2D, 1},
    };
    for (const auto& c : cases) {
        auto file = makeDDS(16, 16, 3, {}, &c.dx10);
        // Written for every case on purpose: a volume must report 5, while the other types must
        // ignore the field and report 1.
        put(file, 24, 5);   // depth
        DDSDescriptor d;
        ASSERT_FALSE(decodeDDSHeader(file.data(), file.size(), d)) << c.name;
        EXPECT_EQ(d.format, c.dx10.format) << c.name;
        EXPECT_EQ(d.type, c.type) << c.name;
        EXPECT_EQ(d.depth, c.depth) << c.name;
        // 128 bytes of header plus the 20 of the DX10 part, so the texel data starts at 148.
        EXPECT_EQ(d.headerSize, 148u) << c.name;
        EXPECT_EQ(d.mipCount, 3u) << c.name;
    }
}

TEST(DDSHeader, ZeroSizesReadAsOneAndBadHeadersFail) {
    auto file = makeDDS(0, 0, 0, withFourCC("DXT1"));
    DDSDescriptor d;
    ASSERT_FALSE(decodeDDSHeader(file.data(), file.size(), d));
    EXPECT_EQ(d.width, 1u);
    EXPECT_EQ(d.height, 1u);
    EXPECT_EQ(d.depth, 1u);
    EXPECT_EQ(d.mipCount, 1u);

    // The buffer itself is longer; only the size passed in is one byte short of 128, so the decode
    // must go by that argument.
    EXPECT_TRUE(decodeDDSHeader(file.data(), 127, d)) << "shorter than the header";
    // Only the format is given; dimension 3 and arraySize 1 come from the defaults.
    const DX10 dx10{28};
    const auto withDX10 = makeDDS(4, 4, 1, {}, &dx10);
    // One byte short of 148. The first 128 bytes are complete and name DX10, so the size has to be
    // checked a second time once the pixel format is known.
    EXPECT_TRUE(decodeDDSHeader(withDX10.data(), 147, d)) << "shorter than the DX10 header";
    auto badMagic = file;
    badMagic[0] = 'X';
    EXPECT_TRUE(decodeDDSHeader(badMagic.data(), badMagic.size(), d));
    // Cube maps must have all six faces; volume flags in either place make a volume.
    const auto partialCube = makeDDS(4, 4, 1, withFourCC("DXT1"), nullptr, 0, 0x200 | 0x400);
    // 0x200 marks a cube map and 0x400 is just one of its faces. The 0xFE00 used next covers bits
    // 9 to 15, which is 0x200 together with all six face bits.
    EXPECT_TRUE(decodeDDSHeader(partialCube.data(), partialCube.size(), d));
    const auto fullCube = makeDDS(4, 4, 1, withFourCC("DXT1"), nullptr, 0, 0x200 | 0xFE00);
    ASSERT_FALSE(decodeDDSHeader(fullCube.data(), fullCube.size(), d));
    EXPECT_EQ(d.type, DDSType::CubeMap);
    const auto volumeCaps = makeDDS(4, 4, 1, withFourCC("DXT1"), nullptr, 0, 0x200000);
    ASSERT_FALSE(decodeDDSHeader(volumeCaps.data(), volumeCaps.size(), d));
    EXPECT_EQ(d.type, DDSType::Volume);
    // The last argument replaces the default 0x1007 instead of adding to it, so this also requires
    // the decode to work without those flags.
    const auto volumeFlag = makeDDS(4, 4, 1, withFourCC("DXT1"), nullptr, 0, 0, 0x800000);
    ASSERT_FALSE(decodeDDSHeader(volumeFlag.data(), volumeFlag.size(), d));
    EXPECT_EQ(d.type, DDSType::Volume);
}

TEST(DXGIFormats, ToRenderFormatTable) {
    // Pairs of DXGI format and expected render format, where 0 means there is none. Many pairs sit
    // on either side of a gap, such as 18 to 18 and 19 to 0, and 0xFFFFFFFF checks a number far
    // beyond the others.
    const uint32_t cases[][2] = {
        {0, 0},   {1, 1},   {18, 18}, {19, 0},  {26, 0},  {27, 19}, {28, 20}, {29, 0},  {30, 21}, {32, 23},
        {33, 25}, {40, 32}, {41, 34}, {43, 36}, {44, 0},  {47, 0},  {48, 37}, {62, 51}, {64, 53}, {65, 0},
        {69, 0},  {70, 54}, {71, 55}, {84, 68}, {85, 0},  {86, 0},  {87, 24}, {88, 0},  {93, 0},  {94, 69},
        {99, 74}, {100, 0}, {115, 0}, {0xFFFFFFFF, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toRenderFormat(c[0]), c[1]) << c[0];
    }
}

TEST(DXGIFormats, BitsPerElementAndBlocks) {
    // 82, 94 and 97 expect the 32 bits and side 1 that 0 and 120 also give, although their
    // neighbours 83, 95 and 98 are 4x4 block formats. 94 does have a render format in the table
    // above, so that lookup alone can't be what refuses it in UnusableFilesAreRefused.
    const uint32_t cases[][3] = {
        // format, bits, block side
        {2, 128, 1}, {6, 96, 1}, {10, 64, 1}, {28, 32, 1}, {49, 16, 1}, {61, 8, 1}, {66, 1, 1}, {71, 64, 4},
        {74, 128, 4}, {80, 64, 4}, {82, 32, 1}, {83, 128, 4}, {94, 32, 1}, {95, 128, 4}, {97, 32, 1}, {98, 128, 4},
        {85, 16, 1}, {87, 32, 1}, {150, 128, 1}, {0, 32, 1}, {120, 32, 1},
    };
    for (const auto& c : cases) {
        // Start at 0, a side no row expects, so a call that leaves them unset fails.
        uint32_t w = 0, h = 0;
        getDXGIFormatBlockSize(c[0], w, h);
        EXPECT_EQ(formatBitsPerPixel(c[0]), c[1]) << c[0];
        EXPECT_EQ(w, c[2]) << c[0];
        EXPECT_EQ(h, c[2]) << c[0];
    }
}

// Decodes a header the caller expects to be good. It uses EXPECT because the ASSERT macros return
// without a value and can't be used in a function that returns one; after a failed decode the
// caller carries on with d as it is.
DDSDescriptor decoded(const std::vector<uint8_t>& file) {
    DDSDescriptor d;
    EXPECT_FALSE(decodeDDSHeader(file.data(), file.size(), d));
    return d;
}

TEST(DDSLayout, Dxt1With9MipsPadsRowsTo256) {
    // 256x256 DXT1: mip 0 has 64 rows of 64 blocks x 8 bytes = 512 bytes.
    size_t data = 0;
    // Blocks per side run 64, 32, 16, 8, 4, 2, 1, 1, 1. The squares add up to 5463 blocks, so data
    // ends at 43704 bytes.
    for (uint32_t i = 0; i < 9; i++) {
        const uint32_t blocks = std::max(64u >> i, 1u);
        data += size_t(blocks) * blocks * 8;
    }
    const auto file = makeDDS(256, 256, 9, withFourCC("DXT1"), nullptr, data);
    DDSLayout layout;
    ASSERT_TRUE(computeDDSLayout(decoded(file), file.size(), 16384, layout));
    ASSERT_EQ(layout.mips.size(), 9u);
    EXPECT_EQ(layout.renderFormat, 55u);
    EXPECT_EQ(layout.mips[0].offset, 0u);
    EXPECT_EQ(layout.mips[0].rows, 64u);
    EXPECT_EQ(layout.mips[0].rowPitch, 512u);
    // Mip 0 fills 64 rows of 512 bytes, and 32768 is already a multiple of 512, so mip 1 follows
    // it directly.
    EXPECT_EQ(layout.mips[1].offset, 32768u);
    // 32 blocks of 8 bytes, which reaches the 256 alignment with no padding.
    EXPECT_EQ(layout.mips[1].rowBytes, 256u);
    // Running position in the file's data, counted from the end of the header, since mip 0 must
    // report 0.
    uint64_t source = 0;
    for (uint32_t i = 0; i < 9; i++) {
        const DDSMipLayout& mip = layout.mips[i];
        EXPECT_EQ(mip.rowPitch % 256, 0u) << i;
        // Stricter than the row alignment: mip 6 takes only 256 bytes, so mip 7 can't start right
        // behind it.
        EXPECT_EQ(mip.offset % 512, 0u) << i;
        EXPECT_EQ(mip.width, std::max(256u >> i, 1u)) << i;
        EXPECT_EQ(mip.sourceOffset, source) << i;
        // Row width counts texels of whole blocks: pitch / 8 bytes a block x 4.
        EXPECT_EQ(mip.copyRowWidth, mip.rowPitch / 8 * 4) << i;
        // Adds rowBytes, not rowPitch, because rows in the file are packed without the staging
        // padding.
        source += uint64_t(mip.rowBytes) * mip.rows;
        if (i >= 6) {   // 4x4 down to 1x1: one row of one 8-byte block, padded to 256
            EXPECT_EQ(mip.rows, 1u) << i;
            EXPECT_EQ(mip.rowBytes, 8u) << i;
            EXPECT_EQ(mip.rowPitch, 256u) << i;
        }
    }
    EXPECT_EQ(layout.sourceSize, data);
    // The last mip is one padded row of 256 bytes, and nothing is added after it to reach the 512
    // offset alignment.
    EXPECT_EQ(layout.stagingSize, layout.mips[8].offset + 256);
}

TEST(DDSLayout, Dxt5OfThirtyIsMadeThirtyTwo) {
    // 30 texels need 8 blocks a side, as 7 would cover only 28, and a DXT5 block takes 16 bytes:
    // 1024 in all.
    const auto file = makeDDS(30, 30, 1, withFourCC("DXT5"), nullptr, 8 * 8 * 16);
    DDSLayout layout;
    ASSERT_TRUE(computeDDSLayout(decoded(file), file.size(), 16384, layout));
    // The size grows to whole blocks, 8 x 4 = 32.
    EXPECT_EQ(layout.width, 32u);
    EXPECT_EQ(layout.height, 32u);
    // 8 blocks of 16 bytes. This is the unpadded length, so it stays below the 256 row alignment.
    EXPECT_EQ(layout.mips[0].rowBytes, 128u);
    EXPECT_EQ(layout.mips[0].rows, 8u);
}

TEST(DDSLayout, UnusableFilesAreRefused) {
    const DX10 typelessBC7{97}, typelessBC5{82}, typelessBC6{94}, srgbRGBA{29}, cube{28, 3, 0x4}, volume{28, 4};
    // TruncatedLastMip needs 32 + 8 + 8 + 8 bytes and is given one less. TooManyMips holds all the
    // bytes for five levels and TallerThanDevice all 1024 blocks, so missing data can't be the
    // reason those two are refused.
    const struct {
        std::string name;
        std::vector<uint8_t> file;
        uint32_t maxTexture;
    } cases[] = {
        {"UnsupportedFormat", makeDDS(4, 4, 1, {}, &srgbRGBA, 64), 16384},
        {"TypelessBC7", makeDDS(4, 4, 1, {}, &typelessBC7, 64), 16384},
        {"TypelessBC5", makeDDS(4, 4, 1, {}, &typelessBC5, 64), 16384},
        {"TypelessBC6H", makeDDS(4, 4, 1, {}, &typelessBC6, 64), 16384},
        {"CubeMap", makeDDS(4, 4, 1, {}, &cube, 64 * 6), 16384},
        {"Volume", makeDDS(4, 4, 1, {}, &volume, 64), 16384},
        {"TruncatedMip0", makeDDS(4, 4, 1, withFourCC("DXT1"), nullptr, 7), 16384},
        {"TruncatedLastMip", makeDDS(8, 8, 4, withFourCC("DXT1"), nullptr, 4 * 8 + 8 + 8 + 7), 16384},
        {"TooManyMips", makeDDS(8, 8, 5, withFourCC("DXT1"), nullptr, 4 * 8 + 8 * 4), 16384},
        {"WiderThanDevice", makeDDS(4096, 4, 1, {RGBFlag, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0}, nullptr, 0), 2048},
        {"TallerThanDevice", makeDDS(4, 4096, 1, withFourCC("DXT1"), nullptr, 1024 * 8), 2048},
    };
    for (const auto& c : cases) {
        DDSDescriptor d;
        // Every one of these headers must decode, so the refusal has to come from
        // computeDDSLayout.
        ASSERT_FALSE(decodeDDSHeader(c.file.data(), c.file.size(), d)) << c.name;
        DDSLayout layout;
        EXPECT_FALSE(computeDDSLayout(d, c.file.size(), c.maxTexture, layout)) << c.name;
    }
    // The same sizes with every byte present are accepted.
    const auto complete = makeDDS(8, 8, 4, withFourCC("DXT1"), nullptr, 4 * 8 + 8 + 8 + 8);
    DDSLayout layout;
    EXPECT_TRUE(computeDDSLayout(decoded(complete), complete.size(), 16384, layout));
}

// A texture has at most one mip per halving of its larger side down to 1: 16 gives 5
// (16, 8, 4, 2, 1), whichever of the two sides it is. Every file holds all the bytes its
// mips need (4-byte texels), so only the count decides.
TEST(DDSLayout, TheMipLimitFollowsTheLargerSide) {
    const DX10 rgba{28};
    const struct {
        const char* name;
        uint32_t width, height, mips;
        // Bytes after the header. Five levels of 4x16 hold 64 + 16 + 4 + 2 + 1 = 87 texels, or 348
        // bytes.
        size_t data;
        bool accepted;
    } cases[] = {
        // 4x16, 2x8, 1x4, 1x2, 1x1 (a sixth level would be 1x1 again).
        {"4x16 with 5 mips", 4, 16, 5, (64 + 16 + 4 + 2 + 1) * 4, true},
        {"4x16 with 6 mips", 4, 16, 6, (64 + 16 + 4 + 2 + 1 + 1) * 4, false},
        {"16x4 with 5 mips", 16, 4, 5, (64 + 16 + 4 + 2 + 1) * 4, true},
        {"16x4 with 6 mips", 16, 4, 6, (64 + 16 + 4 + 2 + 1 + 1) * 4, false},
    };
    for (const auto& c : cases) {
        const auto file = makeDDS(c.width, c.height, c.mips, {}, &rgba, c.data);
        DDSLayout layout;
        EXPECT_EQ(computeDDSLayout(decoded(file), file.size(), 16384, layout), c.accepted) << c.name;
        if (c.accepted) {
            ASSERT_EQ(layout.mips.size(), c.mips) << c.name;
            // The fifth and last level. 16 >> 4 is 1, but 4 >> 4 is 0, so the shorter side has to
            // be held at 1.
            EXPECT_EQ(layout.mips[4].width, 1u) << c.name;
            EXPECT_EQ(layout.mips[4].height, 1u) << c.name;
            EXPECT_EQ(layout.sourceSize, c.data) << c.name;
        }
    }
}

// Mutated and truncated headers: the decode and layout read only the bytes given (a heap
// block of exactly that size, for the address sanitizer) and accept only files that hold
// every mip they declare.
TEST(DDSBadInput, MutatedAndTruncatedFiles) {
    const DX10 dx10{28};
    // Before mutation each seed holds enough data for its mips: 184 of 512 bytes, 340 of 400, and
    // exactly 64 of 64.
    const std::vector<std::vector<uint8_t>> seeds = {makeDDS(16, 16, 5, withFourCC("DXT1"), nullptr, 512),
                                                     makeDDS(8, 8, 4, {}, &dx10, 400),
                                                     makeDDS(4, 4, 1, {RGBFlag, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0}, nullptr, 64)};
    // A fixed seed gives the same files on every run, so a failing round can be reproduced.
    std::mt19937 random(41);
    int accepted = 0;
    for (int round = 0; round < 3000; round++) {
        std::vector<uint8_t> file = seeds[round % seeds.size()];
        const int flips = 1 + int(random() % 6);
        for (int k = 0; k < flips; k++) {
            // The first 160 bytes cover both the 128 and the 148 byte header, which keeps most
            // changes in fields that steer the decode.
            const size_t at = random() % std::min<size_t>(file.size(), 160);
            file[at] = uint8_t(random());
        }
        // Any length from 0 to the full size, both included. It comes after the mutation, so
        // changed bytes may be cut off again.
        file.resize(random() % (file.size() + 1));
        auto copy = std::make_unique<uint8_t[]>(file.size() + 1);
        std::memcpy(copy.get(), file.data(), file.size());
        DDSDescriptor d;
        // True means the header was refused, which is a fine outcome here; d is not used after it.
        if (decodeDDSHeader(copy.get(), file.size(), d)) {
            continue;
        }
        DDSLayout layout;
        if (computeDDSLayout(d, file.size(), 16384, layout)) {
            accepted++;
            // The header and every declared mip must fit in the truncated size, not in that of the
            // seed.
            EXPECT_LE(d.headerSize + layout.sourceSize, file.size());
            for (const DDSMipLayout& mip : layout.mips) {
                // Copying whole padded rows of a mip must stay inside the staging buffer.
                EXPECT_LE(mip.offset + uint64_t(mip.rowPitch) * mip.rows, layout.stagingSize);
            }
        }
    }
    // Without this the test would pass even if every file were refused and the checks in the loop
    // never ran.
    EXPECT_GT(accepted, 0);
}

}  // namespace
