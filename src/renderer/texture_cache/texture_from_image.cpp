// Textures from image files: DDS (every mip level, uncompressed or block-compressed) and PNG
// (decoded to RGBA8), each copied from one staging buffer with rows padded to 256 bytes.
#include <cstring>

#include <stb/stb_image.h>

#include "texture_cache/dds.h"
#include "texture_cache/texture.h"
#include "texture_cache/texture_cache.h"

namespace Prism {

namespace {

constexpr uint32_t PNGMagic = 0x474E5089;   // 0x89 'P' 'N' 'G'
// Direct3D 12 requires this row alignment for copies between buffers and textures.
constexpr uint32_t RowAlignment = 256;

uint32_t deviceTextureLimit(rhi::RenderDevice* device) { return device->getCapabilities().maxTextureSize; }

// Staging rows start 256 bytes apart.
uint64_t stagingRowPitch(uint32_t rowBytes) { return (uint64_t(rowBytes) + RowAlignment - 1) / RowAlignment * RowAlignment; }

// Copies `rows` rows of `rowBytes` to the staging memory `rowPitch` apart, in one piece when
// the source rows are already that far apart.
void copyRows(uint8_t* destination, const uint8_t* source, uint32_t rows, uint32_t rowBytes, uint32_t rowPitch) {
    // A row of 64 RGBA8 texels is exactly 256 bytes and takes this path; 65 texels make 260 bytes
    // in a pitch of 512 and go row by row.
    if (rowBytes == rowPitch) {
        std::memcpy(destination, source, size_t(rows) * rowBytes);
        return;
    }
    for (uint32_t y = 0; y < rows; y++) {
        // Source rows are tightly packed and only the destination is padded. Offsets are widened
        // to size_t before multiplying so large pictures do not wrap at 32 bits.
        std::memcpy(destination + size_t(y) * rowPitch, source + size_t(y) * rowBytes, rowBytes);
    }
}

}  // namespace

// Creates the texture and records its copy without submitting it. The pixels are copied into
// staging before this returns, so the caller may free them at once, but staging must outlive the
// GPU copy.
void Texture::setRGBA32(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* pixels, uint32_t width,
                        uint32_t height, uint32_t rowBytes, std::unique_ptr<rhi::RenderBuffer>& staging) {
    const auto rgba8 = rhi::RenderFormat::R8G8B8A8_UNORM;
    format = uint32_t(rgba8);
    this->width = width;
    this->height = height;
    mipmaps = 1;
    texture = device->createTexture(rhi::RenderTextureDesc::Texture2D(width, height, 1, rgba8));

    const uint32_t rowPitch = uint32_t(stagingRowPitch(rowBytes));
    const uint64_t size = uint64_t(height) * rowPitch;
    staging = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(size));
    copyRows(static_cast<uint8_t*>(staging->map()), pixels, height, rowBytes, rowPitch);
    staging->unmap();

    // The texture has to be in the copy layout before the copy is recorded, and it stays in that
    // layout afterwards.
    commandList->barriers(rhi::RenderBarrierStage::COPY,
                          rhi::RenderTextureBarrier{texture.get(), rhi::RenderTextureLayout::COPY_DEST});
    // The footprint's row width is in texels, hence the division by 4 bytes: a picture 100 wide
    // has 400-byte rows, a pitch of 512 and a row width of 128.
    commandList->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(texture.get(), 0),
                                   rhi::RenderTextureCopyLocation::PlacedFootprint(staging.get(), rgba8, width, height, 1,
                                                                                   rowPitch / 4));
    // The staging size, padding included, is what textureBytesOfImage predicts from the header, so
    // both give the same figure for one file.
    memorySize = size;
}

bool Texture::setDDS(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* bytes, size_t size,
                     std::unique_ptr<rhi::RenderBuffer>& staging) {
    DDSDescriptor descriptor;
    // A non-zero result means the header was refused. Both checks come before any GPU object is
    // made, so a false return leaves staging and the texture's fields untouched.
    if (decodeDDSHeader(bytes, size, descriptor)) {
        return false;
    }
    DDSLayout layout;
    if (!computeDDSLayout(descriptor, size, deviceTextureLimit(device), layout)) {
        return false;
    }

    const auto renderFormat = rhi::RenderFormat(layout.renderFormat);
    rhi::RenderTextureDesc desc = rhi::RenderTextureDesc::Texture2D(layout.width, layout.height, descriptor.mipCount, renderFormat);
    // The description starts as 2D, and a 1D file changes just its dimension.
    desc.dimension = descriptor.type == DDSType::Texture1D ? rhi::RenderTextureDimension::TEXTURE_1D
                                                           : rhi::RenderTextureDimension::TEXTURE_2D;
    texture = device->createTexture(desc);
    width = layout.width;
    height = layout.height;
    mipmaps = descriptor.mipCount;
    format = layout.renderFormat;

    staging = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(layout.stagingSize));
    auto* memory = static_cast<uint8_t*>(staging->map());
    // Row copies fill rowBytes of each pitch, so the padding between rows and levels would
    // otherwise hold undefined bytes.
    std::memset(memory, 0, layout.stagingSize);
    const uint8_t* data = bytes + descriptor.headerSize;
    for (const DDSMipLayout& mip : layout.mips) {
        // Row counts come from the layout, not from the height, because a row of a
        // block-compressed level holds blocks, not single texel lines. Source offsets count from
        // the end of the header.
        copyRows(memory + mip.offset, data + mip.sourceOffset, mip.rows, mip.rowBytes, mip.rowPitch);
    }
    staging->unmap();

    commandList->barriers(rhi::RenderBarrierStage::COPY,
                          rhi::RenderTextureBarrier{texture.get(), rhi::RenderTextureLayout::COPY_DEST});
    // With a single array slice the subresource index is the mip level, so the layout's levels
    // must be in the texture's order, largest first.
    for (uint32_t i = 0; i < layout.mips.size(); i++) {
        const DDSMipLayout& mip = layout.mips[i];
        commandList->copyTextureRegion(
            rhi::RenderTextureCopyLocation::Subresource(texture.get(), i),
            rhi::RenderTextureCopyLocation::PlacedFootprint(staging.get(), renderFormat, mip.width, mip.height, 1, mip.copyRowWidth,
                                                            mip.offset));
    }
    memorySize = layout.stagingSize;
    return true;
}

namespace {

// The width and height a PNG file declares, when it is one the loader would decode.
bool pngSize(rhi::RenderDevice* device, const uint8_t* bytes, size_t size, int& width, int& height) {
    int channels = 0;
    // stb_image takes the length as an int, so larger files are refused before the cast. Only the
    // header is parsed here; the pixels may still fail to decode later.
    if (size > size_t(INT32_MAX) || !stbi_info_from_memory(bytes, int(size), &width, &height, &channels) || width <= 0 ||
        height <= 0) {
        return false;
    }
    const uint32_t limit = deviceTextureLimit(device);
    // A limit of 0 counts as no limit. With 16384, a picture of 16385 x 1 is refused.
    return limit == 0 || (uint32_t(width) <= limit && uint32_t(height) <= limit);
}

uint32_t magicOf(const uint8_t* bytes, size_t size) {
    uint32_t magic = 0;
    // memcpy avoids an unaligned read. Null or fewer than 4 bytes leaves 0, which matches neither
    // file type.
    if (bytes != nullptr && size >= 4) std::memcpy(&magic, bytes, 4);
    return magic;
}

}  // namespace

// Has to choose and refuse files by the same checks as loadTextureFromBytes, or the size counted
// for a file would not be that of its texture.
uint64_t TextureCache::textureBytesOfImage(rhi::RenderDevice* device, const uint8_t* bytes, size_t size) {
    const uint32_t magic = magicOf(bytes, size);
    if (magic == DDSMagic) {
        DDSDescriptor descriptor;
        DDSLayout layout;
        // The order matters: the layout is computed from the descriptor that the header decode
        // fills in.
        if (decodeDDSHeader(bytes, size, descriptor) || !computeDDSLayout(descriptor, size, deviceTextureLimit(device), layout)) {
            return 0;
        }
        return layout.stagingSize;
    }
    int width = 0, height = 0;
    if (magic != PNGMagic || !pngSize(device, bytes, size, width, height)) {
        return 0;
    }
    // A 100 x 50 picture takes 50 rows of 512 bytes, 25600 in all, since its 400-byte rows are
    // padded. PNG textures have a single level.
    return uint64_t(height) * stagingRowPitch(uint32_t(width) * 4);
}

// The magic alone picks the decoder; the file name plays no part. The caller owns the returned
// texture.
Texture* TextureCache::loadTextureFromBytes(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* bytes,
                                            size_t size, std::unique_ptr<rhi::RenderBuffer>& staging) {
    const uint32_t magic = magicOf(bytes, size);
    if (magic == DDSMagic) {
        auto texture = std::make_unique<Texture>();
        // On failure the unique_ptr frees the half-made record.
        if (!texture->setDDS(device, commandList, bytes, size, staging)) {
            return nullptr;
        }
        return texture.release();
    }
    // The declared size is checked before anything is decoded.
    int width = 0, height = 0, channels = 0;
    if (magic != PNGMagic || !pngSize(device, bytes, size, width, height)) {
        return nullptr;
    }
    // The final 4 makes stb_image expand grey, palette and RGB files to four channels, which is
    // why rows below are width x 4 bytes.
    stbi_uc* pixels = stbi_load_from_memory(bytes, int(size), &width, &height, &channels, 4);
    if (pixels == nullptr) {
        return nullptr;
    }
    auto texture = std::make_unique<Texture>();
    texture->setRGBA32(device, commandList, pixels, uint32_t(width), uint32_t(height), uint32_t(width) * 4, staging);
    // Can be freed before the GPU has run anything, because the recorded copy reads from staging.
    stbi_image_free(pixels);
    return texture.release();
}

}  // namespace Prism
