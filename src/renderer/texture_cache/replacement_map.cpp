/*
 * Keeps the books on loaded replacement textures. loadedTextures owns each texture under a key
 * made from pack and path, while loadedByTexture and lru cover just the evictable ones. A texture
 * enters lru when added, leaves it on first use and returns to the front when its last user lets
 * go; evict takes from the back. Textures given out through evict or clear belong to the caller
 * from then on. No method locks, so the caller must hold the texture-map mutex.
 */
#include "texture_cache/replacement_map.h"

#include <cassert>
#include <cstring>

#include <xxhash.h>

#include "texture_cache/texture.h"

namespace Prism {

// Defined here, where texture.h is included: the header only declares Texture, and destroying the
// low-mip unique_ptrs needs the full type.
ReplacementMap::ReplacementMap() = default;

ReplacementMap::~ReplacementMap() {
    // Whatever was not handed out for release is still ours.
    for (auto& [key, entry] : loadedTextures) {
        delete entry.texture;
    }
}

uint64_t ReplacementMap::loadedKey(uint32_t packIndex, const std::string& relativePath) {
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    // The index is hashed byte by byte, lowest first, so the key does not depend on the machine's
    // byte order: pack 258 gives 2, 1, 0, 0. Hashing it ahead of the path keeps equal paths in
    // different packs apart.
    uint8_t index[4];
    for (int i = 0; i < 4; i++) {
        index[i] = uint8_t(packIndex >> (8 * i));
    }
    XXH3_64bits_update(state, index, sizeof(index));
    XXH3_64bits_update(state, relativePath.data(), relativePath.size());
    const uint64_t key = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return key;
}

void ReplacementMap::addLoadedTexture(Texture* texture, uint32_t packIndex, const std::string& relativePath, bool evictable) {
    LoadedReplacement& entry = loadedTextures[loadedKey(packIndex, relativePath)];
    if (entry.texture != nullptr && entry.texture != texture) {
        // A second load of the same file replaces the first: forget the old one's bookkeeping
        // so the lists never point at a texture the map no longer knows.
        auto byTexture = loadedByTexture.find(entry.texture);
        if (byTexture != loadedByTexture.end()) {
            if (entry.lruPosition) {
                lru.erase(*entry.lruPosition);
            }
            // The byte counts are unsigned; taking the smaller value stops them at 0 instead of
            // wrapping round.
            cachedBytes -= std::min(cachedBytes, entry.texture->memorySize);
            loadedByTexture.erase(byTexture);
        }
        delete entry.texture;
    }
    entry = LoadedReplacement{packIndex, relativePath, texture, 0, std::nullopt};
    if (evictable) {
        lru.push_front(texture);
        entry.lruPosition = lru.begin();
        // The pointer stays valid when the table grows, since std::unordered_map does not move its
        // elements. It dies only with the entry's erasure.
        loadedByTexture[texture] = &entry;
        cachedBytes += texture->memorySize;
    }
}

Texture* ReplacementMap::findLoadedTexture(uint32_t packIndex, const std::string& relativePath) const {
    auto it = loadedTextures.find(loadedKey(packIndex, relativePath));
    return it == loadedTextures.end() ? nullptr : it->second.texture;
}

void ReplacementMap::incrementTextureUsage(Texture* texture) {
    auto it = loadedByTexture.find(texture);
    assert(it != loadedByTexture.end());
    if (it == loadedByTexture.end()) {
        return;
    }
    LoadedReplacement& entry = *it->second;
    // Only the first user moves the texture out of lru and adds its bytes: an 8 MiB texture with
    // three users counts 8 MiB in usedBytes, not 24. cachedBytes stays unchanged, as it covers
    // used and unused evictable textures alike.
    if (entry.references == 0) {
        if (entry.lruPosition) {
            lru.erase(*entry.lruPosition);
            entry.lruPosition.reset();
        }
        usedBytes += texture->memorySize;
    }
    entry.references++;
}

void ReplacementMap::decrementTextureUsage(Texture* texture) {
    auto it = loadedByTexture.find(texture);
    assert(it != loadedByTexture.end());
    if (it == loadedByTexture.end() || it->second->references == 0) {
        return;
    }
    LoadedReplacement& entry = *it->second;
    entry.references--;
    if (entry.references == 0) {
        lru.push_front(texture);
        entry.lruPosition = lru.begin();
        usedBytes -= std::min(usedBytes, texture->memorySize);
    }
}

void ReplacementMap::evict(std::vector<Texture*>& released) {
    // With a limit of 100 and 120 bytes cached, releasing the oldest texture of 30 leaves 90 and
    // ends the loop. If all the rest are in use, lru runs empty and the pool stays above its
    // limit.
    while (cachedBytes > limitBytes && !lru.empty()) {
        Texture* texture = lru.back();
        lru.pop_back();
        released.push_back(texture);
        auto byTexture = loadedByTexture.find(texture);
        if (byTexture != loadedByTexture.end()) {
            LoadedReplacement* entry = byTexture->second;
            if (entry->packIndex < streamedPaths.size()) {
                streamedPaths[entry->packIndex].erase(entry->relativePath);
            }
            // The key is worked out first because erasing from loadedTextures destroys the entry
            // it is read from.
            const uint64_t key = loadedKey(entry->packIndex, entry->relativePath);
            loadedByTexture.erase(byTexture);
            loadedTextures.erase(key);
        }
        cachedBytes -= std::min(cachedBytes, texture->memorySize);
    }
}

void ReplacementMap::clear(std::vector<Texture*>& released) {
    for (auto& [key, entry] : loadedTextures) {
        released.push_back(entry.texture);
    }
    for (auto& [path, lowMip] : lowMipTextures) {
        // release() gives up ownership; otherwise clearing lowMipTextures below would delete a
        // texture the caller now holds.
        released.push_back(lowMip.texture.release());
    }
    loadedTextures.clear();
    loadedByTexture.clear();
    lru.clear();
    hashVersionsInUse.clear();
    lowMipTextures.clear();
    packs.clear();
    packNames.clear();
    waitingReplacements.clear();
    singleDirectory = false;
    usedBytes = 0;
    cachedBytes = 0;
}

}  // namespace Prism
