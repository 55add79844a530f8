// Which pack file replaces a cached texture, and the hook through which the shell supplies
// replacement pixels itself.
#include <array>

#include "texture_cache/texture.h"
#include "texture_cache/texture_cache.h"
#include "texture_cache/tmem_hash.h"

namespace Prism {

// Appends at most one record to out: packs are tried from last to first and the first hit ends the
// search, so a later pack wins over an earlier one. A nonzero onlyHash skips the packs whose key
// differs from it, and 0 means no filter.
void TextureCache::resolveReplacements(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut, const TileDescriptor& loadTile,
                                       const uint8_t* tmem, bool decodeTMEM, std::vector<ResolvedReplacement>& out, uint64_t onlyHash) {
    const ReplacementMap& replacements = textureMap.replacementMap;
    std::array<uint64_t, TMEMHashVersionCount> hashes{};
    // Hashes are computed once per version in use, not once per pack, as several packs may share a
    // version.
    for (uint32_t version : replacements.hashVersionsInUse) {
        if (version >= TMEMHashVersionCount) {
            continue;
        }
        // Older versions are recomputed from the texels; the cache's own hash is the latest.
        const bool rehash = decodeTMEM && tmem != nullptr && version < TMEMHashLatestVersion;
        hashes[version] = rehash ? hashTMEM(tmem, loadTile, width, height, tlut, version) : hash;
    }
    const size_t packCount = std::min(replacements.resolvedMaps.size(), replacements.packHashVersions.size());
    for (size_t i = packCount; i-- > 0;) {
        const uint32_t version = replacements.packHashVersions[i];
        const uint64_t key = version < TMEMHashVersionCount ? hashes[version] : 0;
        if (onlyHash != 0 && key != onlyHash) {
            continue;
        }
        auto it = replacements.resolvedMaps[i].find(key);
        if (it != replacements.resolvedMaps[i].end()) {
            out.push_back(it->second);
            // Stamped so that the upload thread can drop the record if the pack list changes
            // before it is handled.
            out.back().generation = replacements.packGeneration;
            return;
        }
    }
}

bool TextureCache::hasReplacement(uint64_t hash) {
    std::lock_guard lock(textureMapMutex);
    for (const ResolvedReplacementMap& resolved : textureMap.replacementMap.resolvedMaps) {
        if (resolved.count(hash) != 0) {
            return true;
        }
    }
    return false;
}

void TextureCache::refreshReplacements(bool dropPending, uint64_t onlyHash) {
    {
        std::lock_guard lock(uploadQueueMutex);
        if (dropPending) {
            pendingReplacements.clear();
        }
        for (size_t slot = 0; slot < textureMap.textures.size(); slot++) {
            const Texture* texture = textureMap.textures[slot];
            // Free slots hold null.
            if (texture == nullptr) {
                continue;
            }
            // The records land in pendingReplacements, which the upload thread takes over on its
            // next pass.
            resolveReplacements(textureMap.hashes[slot], texture->width, texture->height, texture->tlut, texture->loadTile,
                                wholeTMEM(texture->bytesTMEM),
                                texture->decodeTMEM, pendingReplacements, onlyHash);
        }
    }
    uploadQueueChanged.notify_all();
}

// Stores pixels that the upload thread takes when it next uploads this hash; a second call before
// then overwrites the first. Empty bytes are accepted and bind nothing.
bool TextureCache::setDynamicReplacement(uint64_t hash, DynamicReplacement&& replacement) {
    // The pixels are read as width x height texels: anything else would read past them.
    if (!replacement.bytes.empty() && replacement.bytes.size() != uint64_t(replacement.width) * replacement.height * 4) {
        return false;
    }
    std::lock_guard lock(uploadQueueMutex);
    dynamicReplacements[hash] = std::move(replacement);
    return true;
}

}  // namespace Prism
