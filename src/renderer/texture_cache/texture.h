#pragma once
// The record of one cached texture: made from a texture-memory upload or from a replacement
// image (DDS, PNG or raw RGBA8 pixels). Whoever holds it in the texture map or the
// replacement map owns it.
#include <cstdint>
#include <memory>
#include <vector>

#include "rhi/rhi.h"
#include "texture_packs/rdp_records.h"

namespace Prism {

struct Texture {
    uint64_t creationFrame = 0;   // frame of the first upload of the hash; 0 for replacements
    // What the renderer samples: the decoded image of a TMEM upload, or a replacement's image.
    std::unique_ptr<rhi::RenderTexture> texture;
    // The raw TMEM copy of an upload (one R8 unsigned texel per byte); empty for replacements.
    std::unique_ptr<rhi::RenderTexture> tmemTexture;
    uint32_t format = 0;          // render format of `texture`
    uint32_t width = 0;
    uint32_t height = 0;          // DDS sizes rounded up to whole blocks
    uint32_t tlut = 0;
    TileDescriptor loadTile;
    uint32_t mipmaps = 0;         // 1 for PNG, the file's count for DDS, 0 for TMEM textures
    uint64_t memorySize = 0;      // bytes of a replacement's staging layout
    std::vector<uint8_t> bytesTMEM;
    bool decodeTMEM = false;

    // Creates `texture` as RGBA8 and records its copy from a new staging buffer (which the
    // caller keeps until the copy has run). Leaves the texture in the copy-destination layout.
    void setRGBA32(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* pixels, uint32_t width,
                   uint32_t height, uint32_t rowBytes, std::unique_ptr<rhi::RenderBuffer>& staging);
    // The same from the bytes of a DDS file, every mip level. False, with nothing created,
    // for a file that is short, malformed, too large for the device or of a kind not loaded.
    bool setDDS(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* bytes, size_t size,
                std::unique_ptr<rhi::RenderBuffer>& staging);
};

}  // namespace Prism
