#pragma once
// The table through which the renderer finds cached textures: one slot per texture hash in
// use, holding the texture made from texture memory, the replacement bound to it, and what
// the shaders need about both. Slots unused for an adaptive number of frames are evicted and
// reused. Not thread-safe: callers hold the texture cache's texture-map mutex.
#include <array>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "texture_cache/replacement_map.h"

namespace Prism {

struct Texture;

// What `TextureMap::get` reports about a slot.
struct TextureLookup {
    uint32_t slot = 0;
    std::array<float, 2> scale = {1.0f, 1.0f};
    std::array<float, 3> dimensions = {0.0f, 0.0f, 0.0f};
    bool replaced = false;
    bool hasMipmaps = false;
    bool shiftedByHalf = false;
};

class TextureMap {
public:
    // A texture used over a long span survives a longer absence: its lifetime, clamped.
    static constexpr uint64_t MinimumKeepAliveFrames = 8;
    static constexpr uint64_t MaximumKeepAliveFrames = 128;

    TextureMap();
    ~TextureMap();
    TextureMap(const TextureMap&) = delete;
    TextureMap& operator=(const TextureMap&) = delete;

    void add(uint64_t hash, uint64_t creationFrame, Texture* texture);
    // Binds a replacement. A counted one holds a use of the replacement map's entry while bound;
    // an owned one (made from pixels the shell supplied) belongs to this map and is released
    // through `evictedTextures` once it is unbound.
    void replace(uint64_t hash, Texture* replacement, bool shiftedByHalf, bool referenceCounted, bool owned = false);
    bool get(uint64_t hash, uint64_t frame, TextureLookup& lookup);
    bool evict(uint64_t frame, std::vector<uint64_t>& evictedHashes);
    // Unbinds the slot's replacement (releasing its use or, when owned, the texture itself).
    void unbindReplacement(uint32_t slot);

    uint32_t slotCount() const { return uint32_t(textures.size()); }

    std::unordered_map<uint64_t, uint32_t> hashMap;
    std::vector<Texture*> textures;
    std::vector<std::array<float, 3>> cachedTextureDimensions;
    std::vector<Texture*> textureReplacements;
    std::vector<std::array<float, 3>> cachedTextureReplacementDimensions;
    std::vector<bool> textureReplacementShiftedByHalf;
    std::vector<bool> textureReplacementReferenceCounted;
    std::vector<bool> textureReplacementOwned;
    std::vector<std::array<float, 2>> textureScales;
    std::vector<uint64_t> hashes;
    std::vector<uint32_t> freeSpaces;
    std::vector<uint32_t> versions;
    std::vector<uint64_t> creationFrames;
    uint32_t globalVersion = 0;
    std::list<std::pair<uint32_t, uint64_t>> accessList;  // (slot, frame of last use), newest first
    std::vector<std::list<std::pair<uint32_t, uint64_t>>::iterator> accessIterators;
    std::vector<Texture*> evictedTextures;  // freed when no recorded GPU work can read them
    ReplacementMap replacementMap;
    bool replacementsEnabled = true;

private:
    void releaseReplacement(uint32_t slot);
};

}  // namespace Prism
