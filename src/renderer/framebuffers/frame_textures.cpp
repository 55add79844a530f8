/*
 * Answers texture questions for the frame renderers out of the cache's texture map, with the map's
 * mutex held for the whole of each public call. The snapshot copies the per-slot tables in one go,
 * so the slot index a later lookup returns can be used against its arrays. Lookups go from hash to
 * slot through the map, and a miss gives a default result or null. The texture pointers handed out
 * are borrowed.
 */
#include "framebuffers/frame_textures.h"

#include <mutex>

#include "texture_cache/texture.h"
#include "texture_cache/texture_cache.h"

namespace Prism {

// Takes no lock itself: both callers already hold textureMapMutex when they ask.
bool TextureCacheFrameSource::replacementsShown() const {
    return cache.textureMap.replacementsEnabled && cache.developerToggle == 0;
}

void TextureCacheFrameSource::snapshot(TextureCacheSnapshot& out) {
    std::lock_guard lock(cache.textureMapMutex);
    const TextureMap& map = cache.textureMap;
    const size_t slots = map.textures.size();
    out.textureIds.assign(map.versions.begin(), map.versions.end());
    // Keeps the id array as long as the texture array; a slot without a version gets 0.
    out.textureIds.resize(slots, 0);
    out.textures.resize(slots);
    out.replacementTextures.resize(slots);
    for (size_t i = 0; i < slots; i++) {
        const Texture* texture = map.textures[i];
        out.textures[i] = texture != nullptr ? TextureSlot{texture->texture.get(), texture->tmemTexture.get()} : TextureSlot{};
        // The replacement list may be shorter than the slot list, so the index is checked first.
        const Texture* replacement = i < map.textureReplacements.size() ? map.textureReplacements[i] : nullptr;
        out.replacementTextures[i] = replacement != nullptr ? replacement->texture.get() : nullptr;
    }
    out.freeTextureIndices = map.freeSpaces;
    out.version = map.globalVersion;
    out.replacementMode = replacementsShown() ? 1 : 0;
}

TextureUse TextureCacheFrameSource::useTexture(uint64_t textureHash, uint64_t frame) {
    std::lock_guard lock(cache.textureMapMutex);
    TextureMap& map = cache.textureMap;
    TextureUse use;
    TextureLookup lookup;
    if (!map.get(textureHash, frame, lookup)) return use;
    use.index = lookup.slot;
    const Texture* texture = map.textures[lookup.slot];
    // A replacement that exists but is hidden falls through, so the size reported belongs to the
    // texture really drawn.
    if (lookup.replaced && replacementsShown()) {
        use.tcScale = {lookup.scale[0], lookup.scale[1]};
        use.dimensions = {lookup.dimensions[0], lookup.dimensions[1], lookup.dimensions[2]};
        use.decoded = true;
        use.mipmaps = lookup.hasMipmaps;
        use.halfShift = lookup.shiftedByHalf;
        return use;
    }
    // The texture made from texture memory: its decoded image when it has one, else the raw
    // bytes the shader decodes itself.
    const auto& dimensions = map.cachedTextureDimensions[lookup.slot];
    use.dimensions = {dimensions[0], dimensions[1], dimensions[2]};
    use.decoded = texture != nullptr && texture->texture != nullptr;
    return use;
}

const rhi::RenderTexture* TextureCacheFrameSource::paletteTexture(uint64_t hash, uint64_t frame) {
    std::lock_guard lock(cache.textureMapMutex);
    TextureLookup lookup;
    if (!cache.textureMap.get(hash, frame, lookup)) return nullptr;
    const Texture* texture = cache.textureMap.textures[lookup.slot];
    return texture != nullptr ? texture->tmemTexture.get() : nullptr;
}

}  // namespace Prism
