#pragma once
// The cache of textures made from the console's texture memory and from replacement packs.
// What exists so far is its construction (the render workers its uploads run on, the number
// of stream workers, the shader library its decoding comes from, the memory budget of loaded
// replacement textures) and texture creation from image files. Where things are:
//   texture.h              the Texture record; texture_from_image.cpp fills it from files
//   dds.h                  DDS header decode, DXGI formats, staging layout of the mips
//   tmem_hash.h            the 64-bit hash of a texture-memory load
#include <cstddef>
#include <cstdint>
#include <memory>

#include "rhi/rhi.h"

namespace Prism {

struct Texture;

class RenderWorker;
class ShaderLibrary;

class TextureCache {
public:
    TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamWorkerCount, ShaderLibrary* shaderLibrary);
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Bytes the loaded replacement textures may take.
    void setTexturePoolLimit(uint64_t bytes) { texturePoolLimit = bytes; }
    void setMemoryBudget(uint64_t bytes) { setTexturePoolLimit(bytes); }

    // A new texture from the bytes of a DDS or PNG file, its copy recorded on the list the
    // caller began (the caller submits it and keeps `staging` until it has run, then moves the
    // texture to shader reading). Null, with nothing created and `staging` untouched, for any
    // other or unusable file, or one larger than the device's largest texture.
    static Texture* loadTextureFromBytes(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* bytes,
                                         size_t size, std::unique_ptr<rhi::RenderBuffer>& staging);

    RenderWorker* directWorker = nullptr;
    RenderWorker* copyWorker = nullptr;
    uint32_t streamWorkerCount = 0;
    ShaderLibrary* shaderLibrary = nullptr;
    uint64_t texturePoolLimit = 0;
    // A developer switch (F4) the framebuffer renderer copies into its per-frame state.
    uint8_t developerToggle = 0;
};

}  // namespace Prism
