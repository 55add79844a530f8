/*
 * Turns the raw bytes of a DDS file into a plan for uploading its mips. decodeDDSHeader reduces
 * either kind of header, legacy pixel masks and FourCC codes or the DX10 extension, to one DXGI
 * number with sizes; computeDDSLayout then takes that descriptor, turns down what cannot be
 * created, and places each mip in the file and in a staging buffer. The two report in opposite
 * ways: the decode returns true on failure, the layout true on success. Both fill a local result
 * and write the output argument only when they succeed, and no state is kept between calls.
 */
#include "texture_cache/dds.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "rhi/rhi.h"

namespace Prism {

namespace {

// Copies instead of casting because the address need not be aligned. There is no bounds check, so
// callers test the size first.
uint32_t readU32(const uint8_t* bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;   // files are little-endian, like every host this builds for
}

// Puts the first character in the lowest byte, the order in which readU32 loads the field: "DXT1"
// becomes 0x31545844. The casts to uint8_t keep a negative char from spreading its sign into the
// upper bytes.
constexpr uint32_t fourCC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 | uint32_t(uint8_t(s[3])) << 24;
}

// File offsets of the header fields (after the 4-byte magic).
constexpr size_t FlagsAt = 8, HeightAt = 12, WidthAt = 16, DepthAt = 24, MipCountAt = 28;
constexpr size_t PixelFlagsAt = 80, FourCCAt = 84, BitCountAt = 88, RMaskAt = 92, GMaskAt = 96, BMaskAt = 100, AMaskAt = 104;
constexpr size_t Caps2At = 112;
constexpr size_t DXGIFormatAt = 128, DimensionAt = 132, MiscFlagAt = 136;

constexpr uint32_t PixelAlphaOnly = 0x2, PixelFourCC = 0x4, PixelRGB = 0x40, PixelLuminance = 0x20000, PixelBumpDUDV = 0x80000;
constexpr uint32_t HeaderVolume = 0x800000;
// Caps2AllFaces is the cube map bit 0x200 together with the six face bits 0x400 to 0x8000.
constexpr uint32_t Caps2CubeMap = 0x200, Caps2AllFaces = 0xFE00, Caps2Volume = 0x200000;
constexpr uint32_t MiscTextureCube = 0x4;

struct Masks {
    uint32_t r, g, b, a;
    bool operator==(const Masks&) const = default;
};

// The first pixel flag found set, in the order tested here, decides the branch, and a branch
// without a match returns 0 instead of trying the next. A nonzero result does not mean the format
// can be used: 24, 85, 86, 88 and 115, for example, have no span in toRenderFormat, so such files
// decode but computeDDSLayout refuses them.
uint32_t legacyFormat(const uint8_t* bytes) {
    const uint32_t flags = readU32(bytes, PixelFlagsAt);
    const uint32_t bits = readU32(bytes, BitCountAt);
    const Masks m{readU32(bytes, RMaskAt), readU32(bytes, GMaskAt), readU32(bytes, BMaskAt), readU32(bytes, AMaskAt)};
    if (flags & PixelFourCC) {
        switch (readU32(bytes, FourCCAt)) {
            case fourCC("DXT1"): return 71;
            // DXT2 and DXT4 differ from DXT3 and DXT5 only in having premultiplied colour. The
            // DXGI number cannot carry that, so the distinction is lost here.
            case fourCC("DXT2"): case fourCC("DXT3"): return 74;
            case fourCC("DXT4"): case fourCC("DXT5"): return 77;
            case fourCC("ATI1"): case fourCC("BC4U"): return 80;
            case fourCC("BC4S"): return 81;
            case fourCC("ATI2"): case fourCC("BC5U"): return 83;
            case fourCC("BC5S"): return 84;
            case fourCC("RGBG"): return 68;
            case fourCC("GRGB"): return 69;
            case fourCC("YUY2"): return 107;
            // Direct3D 9 format codes written in the FourCC field.
            case 23: return 85;
            case 25: return 86;
            case 26: return 115;
            case 28: return 61;
            case 31: return 24;
            case 36: return 11;
            case 110: return 13;
            case 111: return 54;
            case 112: return 34;
            case 113: return 10;
            case 114: return 41;
            case 115: return 16;
            case 116: return 2;
            default: return 0;
        }
    }
    if (flags & PixelRGB) {
        if (bits == 32) {
            if (m == Masks{0xFF, 0xFF00, 0xFF0000, 0xFF000000}) return 28;
            if (m == Masks{0xFF0000, 0xFF00, 0xFF, 0xFF000000}) return 87;
            if (m == Masks{0xFF0000, 0xFF00, 0xFF, 0}) return 88;
            if (m == Masks{0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}) return 24;
            if (m == Masks{0xFFFF, 0xFFFF0000, 0, 0}) return 35;
            if (m == Masks{0xFFFFFFFF, 0, 0, 0}) return 41;
        }
        else if (bits == 24) {
            if (m == Masks{0xFF0000, 0xFF00, 0xFF, 0}) return 88;
        }
        else if (bits == 16) {
            if (m == Masks{0x7C00, 0x3E0, 0x1F, 0x8000}) return 86;
            if (m == Masks{0xF800, 0x7E0, 0x1F, 0}) return 85;
            if (m == Masks{0xF00, 0xF0, 0xF, 0xF000}) return 115;
        }
        return 0;
    }
    if (flags & PixelLuminance) {
        if (bits == 8 && m == Masks{0xFF, 0, 0, 0}) return 61;
        // The alpha mask reaches bit 15, so a texel takes 16 bits even when the header's bit count
        // says 8.
        if ((bits == 8 || bits == 16) && m == Masks{0xFF, 0, 0, 0xFF00}) return 49;
        if (bits == 16 && m == Masks{0xFFFF, 0, 0, 0}) return 56;
        return 0;
    }
    if (flags & PixelAlphaOnly) {
        return bits == 8 ? 65 : 0;
    }
    if (flags & PixelBumpDUDV) {
        if (bits == 16 && m.r == 0xFF && m.g == 0xFF00 && m.b == 0 && m.a == 0) return 51;
        if (bits == 32 && m == Masks{0xFF, 0xFF00, 0xFF0000, 0xFF000000}) return 31;
        if (bits == 32 && m.r == 0xFFFF && m.g == 0xFFFF0000 && m.b == 0 && m.a == 0) return 37;
        return 0;
    }
    return 0;
}

bool isBlockFormat(uint32_t format) {
    return (format >= 70 && format <= 81) || format == 83 || format == 84 || format == 95 || format == 96 || format == 98 ||
           format == 99;
}

// Works for any nonzero alignment, not just powers of two. A multiple stays as it is: 512 gives
// 512 and 513 gives 1024 for an alignment of 512.
uint64_t alignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

void getDXGIFormatBlockSize(uint32_t format, uint32_t& blockWidth, uint32_t& blockHeight) {
    const uint32_t side = isBlockFormat(format) ? 4 : 1;
    blockWidth = side;
    blockHeight = side;
}

// Unknown numbers, 0 included, give 32 instead of an error, so a result here says nothing about
// support; toRenderFormat is the test for that.
uint32_t formatBitsPerPixel(uint32_t format) {
    if (format >= 133 && format <= 187) return 128;   // ASTC, per block
    if (format == 82 || format == 94 || format == 97) return 32;
    if (format >= 1 && format <= 4) return 128;
    if (format >= 5 && format <= 8) return 96;
    if (format >= 9 && format <= 22) return 64;
    if (format >= 23 && format <= 47) return 32;
    if (format >= 48 && format <= 59) return 16;
    if (format >= 60 && format <= 65) return 8;
    if (format == 66) return 1;
    if (format >= 67 && format <= 69) return 32;
    if ((format >= 70 && format <= 72) || (format >= 79 && format <= 81)) return 64;
    if ((format >= 73 && format <= 78) || format == 83 || format == 84 || format == 95 || format == 96 || format == 98 ||
        format == 99)
        return 128;
    if (format == 85 || format == 86) return 16;
    if (format >= 87 && format <= 93) return 32;
    switch (format) {
        case 100: case 101: case 107: return 32;
        case 102: case 108: case 109: return 64;
        case 103: case 106: case 110: return 12;
        case 104: case 105: return 24;
        case 111: case 112: case 113: return 8;
        case 114: case 115: return 16;
        default: return 32;
    }
}

uint32_t toRenderFormat(uint32_t format) {
    struct Span {
        uint32_t first, last, renderFirst;
    };
    // Each span is a run in which both numberings rise together, so one offset serves the whole
    // run: 71 lies in the span from 70, giving 54 + 1 = 55. Callers cast the result to
    // rhi::RenderFormat, so renderFirst must be changed whenever that enum is renumbered.
    static constexpr Span spans[] = {{1, 18, 1},  {27, 28, 19}, {30, 32, 21}, {87, 87, 24}, {33, 40, 25},
                                     {41, 43, 34}, {48, 64, 37}, {70, 84, 54}, {94, 99, 69}};
    for (const Span& s : spans) {
        if (format >= s.first && format <= s.last) {
            return s.renderFirst + (format - s.first);
        }
    }
    return 0;
}

// An unknown legacy pixel format is not a failure: the decode succeeds with format 0, and
// computeDDSLayout refuses it later. The size test comes before the magic is read, and it covers
// every legacy field read below.
bool decodeDDSHeader(const uint8_t* bytes, size_t size, DDSDescriptor& descriptor) {
    if (bytes == nullptr || size < DDSHeaderSize || readU32(bytes, 0) != DDSMagic) {
        return true;
    }
    DDSDescriptor d;
    d.format = 0;
    d.type = DDSType::Texture2D;
    // Zero counts as 1 in all four fields, so a header that leaves depth or mip count empty
    // describes one slice or one level.
    d.width = std::max(readU32(bytes, WidthAt), 1u);
    d.height = std::max(readU32(bytes, HeightAt), 1u);
    d.depth = std::max(readU32(bytes, DepthAt), 1u);
    d.mipCount = std::max(readU32(bytes, MipCountAt), 1u);
    const uint32_t pixelFlags = readU32(bytes, PixelFlagsAt);
    if ((pixelFlags & PixelFourCC) && readU32(bytes, FourCCAt) == fourCC("DX10")) {
        // Only 128 bytes are known to exist so far, and the extension fields start at offset 128,
        // so the size is tested again before they are read.
        if (size < DDSHeaderSizeDX10) {
            return true;
        }
        d.format = readU32(bytes, DXGIFormatAt);
        switch (readU32(bytes, DimensionAt)) {
            case 4: d.type = DDSType::Volume; break;
            case 3:
                d.depth = 1;
                // A cube map has the same dimension value as a flat texture; only the misc flag
                // tells them apart.
                d.type = (readU32(bytes, MiscFlagAt) & MiscTextureCube) ? DDSType::CubeMap : DDSType::Texture2D;
                break;
            case 2:
                d.depth = 1;
                d.type = DDSType::Texture1D;
                break;
            default: break;
        }
        d.headerSize = DDSHeaderSizeDX10;
    }
    else {
        d.format = legacyFormat(bytes);
        const uint32_t caps2 = readU32(bytes, Caps2At);
        // Either bit is enough for a volume, and it is tested first, so a file that also has the
        // cube map bit is still a volume.
        if ((caps2 & Caps2Volume) || (readU32(bytes, FlagsAt) & HeaderVolume)) {
            d.type = DDSType::Volume;
        }
        else if (caps2 & Caps2CubeMap) {
            // All seven bits must be present. With a single face, caps2 might hold 0x600, which
            // differs from 0xFE00, and the decode fails.
            if ((caps2 & Caps2AllFaces) != Caps2AllFaces) {
                return true;
            }
            d.type = DDSType::CubeMap;
        }
        d.headerSize = DDSHeaderSize;
    }
    d.bitsPerPixelOrBlock = formatBitsPerPixel(d.format);
    getDXGIFormatBlockSize(d.format, d.blockWidth, d.blockHeight);
    descriptor = d;
    return false;
}

// Walks the mips with two running positions: end in the staging buffer, where rows and levels are
// padded, and source in the file, where they are tightly packed. For a 256x256 texture of format
// 71, level 2 has 16 blocks of 8 bytes per row: 128 bytes in the file but a pitch of 256 in
// staging, so its 16 rows take 2048 and 4096 bytes.
bool computeDDSLayout(const DDSDescriptor& d, uint64_t fileSize, uint32_t maxTextureSize, DDSLayout& layout) {
    const uint32_t renderFormat = toRenderFormat(d.format);
    // Typeless BC5, BC6H and BC7 have no block size of their own here.
    if (renderFormat == 0 || d.format == 82 || d.format == 94 || d.format == 97) return false;
    if (d.type == DDSType::CubeMap || d.type == DDSType::Volume) return false;
    if (maxTextureSize != 0 && (d.width > maxTextureSize || d.height > maxTextureSize)) return false;
    const uint32_t largest = std::max(d.width, d.height);
    // The length of a full chain down to 1: 256 allows 9 levels, 5 allows 3 (5, 2, 1). The limit
    // also keeps the shifts by i in the loop below 32, beyond which they would be undefined.
    const uint32_t levelsAllowed = uint32_t(std::bit_width(largest));
    if (d.mipCount == 0 || d.mipCount > levelsAllowed) return false;
    const uint32_t elementBytes = rhi::RenderFormatSize(rhi::RenderFormat(renderFormat));
    // copyRowWidth is found by dividing by this value.
    if (elementBytes == 0) return false;

    DDSLayout out;
    out.renderFormat = renderFormat;
    // Every level is derived from the rounded size, so a 5x5 texture in 4x4 blocks is laid out as
    // 8x8, 4x4 and 2x2.
    out.width = uint32_t(alignUp(d.width, d.blockWidth));
    out.height = uint32_t(alignUp(d.height, d.blockHeight));
    uint64_t end = 0;
    uint64_t source = 0;
    for (uint32_t i = 0; i < d.mipCount; i++) {
        DDSMipLayout mip;
        // The shorter side of a long texture reaches 0 before the last level, hence the minimum of
        // 1 for the size, the columns and the rows.
        const uint32_t w = out.width >> i, h = out.height >> i;
        mip.width = std::max(w, 1u);
        mip.height = std::max(h, 1u);
        const uint64_t columns = std::max<uint64_t>((uint64_t(w) + d.blockWidth - 1) / d.blockWidth, 1);
        const uint64_t rowBytes = (columns * d.bitsPerPixelOrBlock + 7) / 8;
        // The limit is itself a multiple of 256, so rounding the pitch up below still fits in 32
        // bits.
        if (rowBytes > 0xFFFFFF00u) return false;   // only reachable without a device limit
        mip.rowBytes = uint32_t(rowBytes);
        mip.rowPitch = uint32_t(alignUp(mip.rowBytes, 256));
        mip.rows = uint32_t(std::max<uint64_t>((uint64_t(h) + d.blockHeight - 1) / d.blockHeight, 1));
        mip.offset = alignUp(end, 512);
        mip.sourceOffset = source;
        // The pitch expressed in texels: 256 bytes of 8-byte blocks are 32 blocks, or 128 texels,
        // even if the level itself is narrower.
        mip.copyRowWidth = (mip.rowPitch + elementBytes - 1) / elementBytes * d.blockWidth;
        end = mip.offset + uint64_t(mip.rowPitch) * mip.rows;
        source += uint64_t(mip.rowBytes) * mip.rows;
        out.mips.push_back(mip);
    }
    out.stagingSize = end;
    out.sourceSize = source;
    // The header is compared first so that the subtraction cannot wrap. Extra bytes after the last
    // mip are accepted.
    if (fileSize < d.headerSize || fileSize - d.headerSize < source) return false;
    layout = std::move(out);
    return true;
}

}  // namespace Prism
