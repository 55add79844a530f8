#pragma once
// DDS files: the header decode, the DXGI format helpers and the staging layout of every mip,
// kept apart from the device so they can be checked (and fuzzed) on their own.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Prism {

enum class DDSType : uint8_t { Texture1D = 0, Texture2D = 1, Volume = 2, CubeMap = 3 };

struct DDSDescriptor {
    uint32_t format = 0;   // DXGI format number
    DDSType type = DDSType::Texture2D;
    uint32_t width = 1, height = 1, depth = 1, mipCount = 1;
    uint32_t bitsPerPixelOrBlock = 0;   // per texel, or per 4x4 block for block formats
    uint32_t blockWidth = 1, blockHeight = 1;
    uint32_t headerSize = 128;          // magic included; 148 with the DX10 header
};

constexpr uint32_t DDSMagic = 0x20534444;   // "DDS "
constexpr uint32_t DDSHeaderSize = 128;
constexpr uint32_t DDSHeaderSizeDX10 = 148;

// True when the decode FAILED (short data, wrong magic, incomplete cube map).
bool decodeDDSHeader(const uint8_t* bytes, size_t size, DDSDescriptor& descriptor);
void getDXGIFormatBlockSize(uint32_t format, uint32_t& blockWidth, uint32_t& blockHeight);
// Bits of one texel, or of one 4x4 block of a block-compressed format.
uint32_t formatBitsPerPixel(uint32_t format);
// The render format of a DXGI format; 0 when it is not supported.
uint32_t toRenderFormat(uint32_t format);

struct DDSMipLayout {
    uint32_t width = 0, height = 0;   // of the level, at least 1
    uint32_t rowBytes = 0;            // tightly packed bytes of one row of texels or blocks
    uint32_t rowPitch = 0;            // staging bytes of a row: rowBytes rounded up to 256
    uint32_t rows = 0;                // rows of texels or blocks
    uint64_t offset = 0;              // staging offset, a multiple of 512
    uint64_t sourceOffset = 0;        // offset in the file's data after the header
    uint32_t copyRowWidth = 0;        // texels of one staging row for the copy
};

struct DDSLayout {
    uint32_t width = 0, height = 0;   // of the texture, rounded up to whole blocks
    uint32_t renderFormat = 0;
    std::vector<DDSMipLayout> mips;
    uint64_t stagingSize = 0;
    uint64_t sourceSize = 0;          // bytes of mip data the file must hold after its header
};

// The layout of a decoded header, or false when the texture must not be created: a render
// format of 0 or a typeless block format, a cube map or a volume, a size above the device's
// largest texture (maxTextureSize 0: no limit), more mips than the size allows, or a file of
// `fileSize` bytes too short for the header and every mip it declares.
bool computeDDSLayout(const DDSDescriptor& descriptor, uint64_t fileSize, uint32_t maxTextureSize, DDSLayout& layout);

}  // namespace Prism
