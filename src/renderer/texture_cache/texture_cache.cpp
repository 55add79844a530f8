#include "texture_cache/texture_cache.h"

#include "texture_cache/texture.h"

namespace Prism {

TextureCache::TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamWorkerCount, ShaderLibrary* shaderLibrary)
    : directWorker(directWorker), copyWorker(copyWorker), streamWorkerCount(streamWorkerCount), shaderLibrary(shaderLibrary) {}

void TextureCache::setTexturePoolLimit(uint64_t bytes) {
    std::lock_guard lock(textureMapMutex);
    textureMap.replacementMap.limitBytes = bytes;
}

void TextureCache::getTexturePoolStats(uint64_t& usedBytes, uint64_t& cachedBytes, uint64_t& limitBytes) {
    std::lock_guard lock(textureMapMutex);
    const ReplacementMap& replacements = textureMap.replacementMap;
    usedBytes = replacements.usedBytes;
    cachedBytes = replacements.cachedBytes;
    limitBytes = replacements.limitBytes;
}

Texture* TextureCache::getTexture(uint32_t slot) {
    std::lock_guard lock(textureMapMutex);
    return textureMap.textures[slot];
}

bool TextureCache::getTextureReplacement(uint64_t hash, uint64_t frame, TextureLookup& lookup) {
    std::lock_guard lock(textureMapMutex);
    return textureMap.get(hash, frame, lookup);
}

bool TextureCache::getTextureReplacement(uint64_t hash, uint64_t frame, uint32_t& slot) {
    TextureLookup lookup;
    const bool found = getTextureReplacement(hash, frame, lookup);
    slot = lookup.slot;
    return found;
}

bool TextureCache::evict(uint64_t frame, std::vector<uint64_t>& evictedHashes) {
    std::lock_guard lock(textureMapMutex);
    return textureMap.evict(frame, evictedHashes);
}

void TextureCache::incrementLock() {
    std::lock_guard lock(textureMapMutex);
    lockCounter++;
}

void TextureCache::decrementLock() {
    std::lock_guard lock(textureMapMutex);
    lockCounter--;
    if (lockCounter == 0) {
        for (Texture* texture : textureMap.evictedTextures) {
            delete texture;
        }
        textureMap.evictedTextures.clear();
    }
}

uint64_t TextureCache::getAverageStreamLoadTime() {
    std::lock_guard lock(streamPerformanceMutex);
    return streamLoadCount == 0 ? 0 : streamLoadMicroseconds / streamLoadCount;
}

}  // namespace Prism
