#pragma once
// The texture cache as the frame renderers see it: the descriptor snapshot a frame binds, the
// texture of a hash for one draw tile, and the palette copy of texture memory that a
// reinterpreted framebuffer reads. Every call takes the cache's texture-map lock once.
#include <cstdint>

#include "framebuffers/framebuffer_manager.h"
#include "framebuffers/framebuffer_renderer.h"

namespace Prism {

class TextureCache;

class TextureCacheFrameSource : public FrameTextureSource, public PaletteTextureSource {
public:
    explicit TextureCacheFrameSource(TextureCache& cache) : cache(cache) {}

    void snapshot(TextureCacheSnapshot& out) override;
    TextureUse useTexture(uint64_t textureHash, uint64_t frame) override;
    // The raw texture-memory copy uploaded under the hash (the whole 4096 bytes: the shader
    // finds the palette in its upper half), or null while the cache holds none.
    const rhi::RenderTexture* paletteTexture(uint64_t hash, uint64_t frame) override;

private:
    // Replacements are drawn unless the cache's map has them off or the developer switch
    // hides them.
    bool replacementsShown() const;

    TextureCache& cache;
};

}  // namespace Prism
