/*
 * Keeps one set of parallel vectors indexed by slot, with hashMap leading from a texture hash to
 * its slot. add fills a slot, reusing a free one when it can, replace binds a second texture over
 * the first, and get reports whichever of the two is in effect while moving the slot to the front
 * of accessList. evict walks that list from the back and returns idle slots to freeSpaces.
 * Textures that leave a slot go to evictedTextures instead of being deleted on the spot, so the
 * holder of the map decides when they are freed.
 */
#include "texture_cache/texture_map.h"

#include <algorithm>

#include "texture_cache/texture.h"

namespace Prism {

TextureMap::TextureMap() = default;

TextureMap::~TextureMap() {
    // Free slots hold null, which delete accepts. Replacements not marked as owned are left alone,
    // since this map doesn't own them.
    for (size_t slot = 0; slot < textures.size(); slot++) {
        delete textures[slot];
        if (textureReplacementOwned[slot]) {
            delete textureReplacements[slot];
        }
    }
    for (Texture* texture : evictedTextures) {
        delete texture;
    }
}

void TextureMap::add(uint64_t hash, uint64_t creationFrame, Texture* texture) {
    uint32_t slot;
    // A new slot must grow every per-slot vector together, because one slot number indexes them
    // all.
    if (freeSpaces.empty()) {
        slot = uint32_t(textures.size());
        textures.push_back(nullptr);
        cachedTextureDimensions.push_back({0.0f, 0.0f, 0.0f});
        textureReplacements.push_back(nullptr);
        cachedTextureReplacementDimensions.push_back({0.0f, 0.0f, 0.0f});
        textureReplacementShiftedByHalf.push_back(false);
        textureReplacementReferenceCounted.push_back(false);
        textureReplacementOwned.push_back(false);
        textureScales.push_back({1.0f, 1.0f});
        hashes.push_back(0);
        versions.push_back(0);
        creationFrames.push_back(0);
        accessIterators.push_back(accessList.end());
    }
    else {
        slot = freeSpaces.back();
        freeSpaces.pop_back();
    }

    hashMap[hash] = slot;
    textures[slot] = texture;
    cachedTextureDimensions[slot] = {float(texture->width), float(texture->height), 1.0f};
    textureReplacements[slot] = nullptr;
    textureReplacementShiftedByHalf[slot] = false;
    textureReplacementReferenceCounted[slot] = false;
    textureReplacementOwned[slot] = false;
    textureScales[slot] = {1.0f, 1.0f};
    hashes[slot] = hash;
    // The version counts on across reuse instead of restarting, so a slot that gets a new texture
    // also gets a number it didn't have before: first add gives 1, a replace 2, the next add 3.
    versions[slot]++;
    creationFrames[slot] = creationFrame;
    globalVersion++;
    accessList.emplace_front(slot, creationFrame);
    accessIterators[slot] = accessList.begin();
}

void TextureMap::releaseReplacement(uint32_t slot) {
    Texture* old = textureReplacements[slot];
    if (old == nullptr) {
        return;
    }
    // The use is given back before the pointer is cleared, as the replacement map is told which
    // texture lost it.
    if (textureReplacementReferenceCounted[slot]) {
        replacementMap.decrementTextureUsage(old);
    }
    if (textureReplacementOwned[slot]) {
        evictedTextures.push_back(old);
    }
    textureReplacements[slot] = nullptr;
    textureReplacementShiftedByHalf[slot] = false;
    textureReplacementReferenceCounted[slot] = false;
    textureReplacementOwned[slot] = false;
}

void TextureMap::replace(uint64_t hash, Texture* replacement, bool shiftedByHalf, bool referenceCounted, bool owned) {
    auto it = hashMap.find(hash);
    if (it == hashMap.end()) {
        if (owned) {
            // Nobody else will ever free it: it waits for the next release like any unbound one.
            evictedTextures.push_back(replacement);
        }
        return;
    }
    const uint32_t slot = it->second;
    // Binding the same texture again must not reach releaseReplacement, which would queue an owned
    // texture for release while it is still bound.
    if (textureReplacements[slot] == replacement) {
        textureReplacementShiftedByHalf[slot] = shiftedByHalf;
        return;
    }
    releaseReplacement(slot);

    const Texture* base = textures[slot];
    textureReplacements[slot] = replacement;
    textureReplacementShiftedByHalf[slot] = shiftedByHalf;
    textureReplacementReferenceCounted[slot] = referenceCounted;
    textureReplacementOwned[slot] = owned;
    // Replacement size over original size: a 128x64 replacement of a 32x32 texture gives 4 and 2.
    textureScales[slot] = {float(replacement->width) / float(base->width), float(replacement->height) / float(base->height)};
    cachedTextureReplacementDimensions[slot] = {float(replacement->width), float(replacement->height), float(replacement->mipmaps)};
    versions[slot]++;
    globalVersion++;
    if (referenceCounted) {
        replacementMap.incrementTextureUsage(replacement);
    }
}

void TextureMap::unbindReplacement(uint32_t slot) {
    releaseReplacement(slot);
    textureScales[slot] = {1.0f, 1.0f};
}

bool TextureMap::get(uint64_t hash, uint64_t frame, TextureLookup& lookup) {
    lookup.scale = {1.0f, 1.0f};
    lookup.hasMipmaps = false;
    lookup.shiftedByHalf = false;
    auto it = hashMap.find(hash);
    if (it == hashMap.end()) {
        // Slot 0 is also a real slot, so callers must go by the return value to recognise a miss.
        lookup.slot = 0;
        return false;
    }
    const uint32_t slot = it->second;
    lookup.slot = slot;
    // With replacements switched off the binding stays in the slot, and the lookup reports the
    // original texture instead.
    const Texture* replacement = replacementsEnabled ? textureReplacements[slot] : nullptr;
    lookup.replaced = replacement != nullptr;
    if (replacement != nullptr) {
        lookup.scale = textureScales[slot];
        lookup.dimensions = cachedTextureReplacementDimensions[slot];
        lookup.hasMipmaps = replacement->mipmaps > 1;
        lookup.shiftedByHalf = textureReplacementShiftedByHalf[slot];
    }
    else {
        lookup.dimensions = cachedTextureDimensions[slot];
    }

    if (accessIterators[slot] != accessList.end()) {
        // Moved to the front in place: a lookup allocates nothing.
        accessList.splice(accessList.begin(), accessList, accessIterators[slot]);
        accessList.front().second = frame;
    }
    else {
        accessList.emplace_front(slot, frame);
    }
    accessIterators[slot] = accessList.begin();
    return true;
}

bool TextureMap::evict(uint64_t frame, std::vector<uint64_t>& evictedHashes) {
    evictedHashes.clear();
    if (accessList.empty()) {
        return false;
    }
    auto it = accessList.end();
    while (it != accessList.begin()) {
        --it;
        // Copied out of the node, because slot is still needed after the node is erased below.
        const auto [slot, lastUse] = *it;
        const uint64_t lifetime = lastUse > creationFrames[slot] ? lastUse - creationFrames[slot] : 0;
        // Created at frame 10 and last used at 50, a slot has a window of 40 and goes at frame 90.
        // Last used at 12, its lifetime of 2 is raised to 8 and it goes at frame 20.
        const uint64_t window = std::clamp(lifetime, MinimumKeepAliveFrames, MaximumKeepAliveFrames);
        // The first test keeps the unsigned subtraction from wrapping. A slot that is still within
        // its window doesn't end the walk, since a more recently used one may have a shorter
        // window.
        if (frame >= lastUse && frame - lastUse >= window) {
            const uint64_t hash = hashes[slot];
            evictedTextures.push_back(textures[slot]);
            textures[slot] = nullptr;
            textureScales[slot] = {1.0f, 1.0f};
            hashes[slot] = 0;
            creationFrames[slot] = 0;
            freeSpaces.push_back(slot);
            accessIterators[slot] = accessList.end();
            hashMap.erase(hash);
            evictedHashes.push_back(hash);
            // erase returns the following node, so the decrement at the top of the loop lands on
            // the next older-to-newer neighbour.
            it = accessList.erase(it);
            releaseReplacement(slot);
        }
        else if (lastUse == frame) {
            break;
        }
    }
    return !evictedHashes.empty();
}

}  // namespace Prism
