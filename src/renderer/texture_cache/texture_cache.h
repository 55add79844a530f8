#pragma once
// The cache of textures made from the console's texture memory and from replacement packs.
// What exists so far is its construction: the render workers its uploads run on, the number
// of stream workers, the shader library its decoding comes from, and the memory budget of
// loaded replacement textures.
#include <cstdint>

namespace Prism {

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

    RenderWorker* directWorker = nullptr;
    RenderWorker* copyWorker = nullptr;
    uint32_t streamWorkerCount = 0;
    ShaderLibrary* shaderLibrary = nullptr;
    uint64_t texturePoolLimit = 0;
};

}  // namespace Prism
