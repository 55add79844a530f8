// Loading and unloading replacement packs, and replacing a texture with a file of the folder
// loaded as the only pack.
#include <algorithm>
#include <cstdio>
#include <exception>

#include "gpu/render_worker.h"
#include "texture_cache/pack_loading.h"
#include "texture_cache/texture.h"
#include "texture_cache/texture_cache.h"

namespace Prism {

// Empties the stages in the order work passes through them: stream threads first, so that they
// deliver nothing more, then the delivered results, then the map. It takes each mutex itself, so
// the caller must hold none of them.
void TextureCache::clearReplacements() {
    waitForAllStreamThreads(true);
    {
        std::lock_guard lock(streamPerformanceMutex);
        streamLoadMicroseconds = 0;
        streamLoadCount = 0;
    }
    {
        // Delivered but not yet taken: nobody else will free them.
        std::lock_guard lock(uploadQueueMutex);
        for (StreamResult& result : streamResults) {
            delete result.texture;
        }
        streamResults.clear();
        pendingReplacements.clear();
    }
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    map.streamedPaths.clear();
    map.waitingReplacements.clear();
    for (uint32_t slot = 0; slot < textureMap.textureReplacements.size(); slot++) {
        // Only slots that have a replacement are unbound and get a new version; the others keep
        // theirs.
        if (textureMap.textureReplacements[slot] != nullptr) {
            textureMap.unbindReplacement(slot);
            textureMap.versions[slot]++;
        }
    }
    textureMap.globalVersion++;
    // The textures go to evictedTextures instead of being deleted here, because frames under way
    // may still use them. decrementLock frees them once the lock count is back at 0.
    map.clear(textureMap.evictedTextures);
    // What is still in flight belongs to the packs that were: it is dropped where it arrives.
    map.packGeneration++;
    // Taken while textureMapMutex is held, the same nesting as in publishPackFileSystems and
    // loadReplacementPacks. Taking the two in the opposite order elsewhere could deadlock.
    std::lock_guard streamLock(streamDescriptionMutex);
    streamFileSystems.clear();
    streamPackNames.clear();
    streamPackGeneration = map.packGeneration;
}

// Must be called with textureMapMutex held. The stream side gets its own copies of the shared
// pointers, names and generation, so it can read them under streamDescriptionMutex alone. A load
// raises the generation twice: from 4, clearing makes it 5 and publishing 6.
void TextureCache::publishPackFileSystems() {
    ReplacementMap& map = textureMap.replacementMap;
    map.packGeneration++;
    std::lock_guard lock(streamDescriptionMutex);
    streamFileSystems = map.fileSystems;
    streamPackNames = map.packNames;
    streamPackGeneration = map.packGeneration;
}

bool TextureCache::loadReplacementPack(const ReplacementPack& pack) { return loadReplacementPacks({pack}); }

bool TextureCache::loadReplacementPacks(const std::vector<ReplacementPack>& packs) {
    // Runs before the lock below, since it locks textureMapMutex itself.
    clearReplacements();
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    map.packs = packs;

    LoadedPackSet set;
    // A pack that cannot be opened is left out; the others load.
    const bool allOpened = openReplacementPacks(packs, set);
    loaderCommandList->begin();
    try {
        readReplacementPacks(set, *copyWorker->device, *loaderCommandList, map.lowMipTextures);
    } catch (const std::exception& error) {
        // The list has to be closed on this path too, or the next load could not begin it again.
        loaderCommandList->end();
        fprintf(stderr, "Failed to read the texture packs: %s\n", error.what());
        return false;
    }
    loaderCommandList->end();
    // Without low-mip uploads there is nothing to submit. Otherwise the fence is awaited while set
    // still holds the upload buffers, as the copy reads from them.
    if (!set.lowMipUploadBuffers.empty()) {
        copyWorker->commandQueue->executeCommandLists(loaderCommandList.get(), loaderCommandFence.get());
        copyWorker->commandQueue->waitForCommandFence(loaderCommandFence.get());
    }
    installReplacementPacks(map, std::move(set));
    set.lowMipUploadBuffers.clear();
    publishPackFileSystems();

    bool preloading = false;
    {
        std::lock_guard streamLock(streamDescriptionMutex);
        // The comparison keeps the unsigned difference from wrapping when more is used than
        // allowed. With a limit of 512 MiB, 100 used and a preload limit of 256, the pool has 412
        // left, the budget is 256 and the flag says the preload limit decided; with a preload
        // limit of 1024 the budget is 412 and the flag is false.
        const uint64_t poolLeft = map.limitBytes > map.usedBytes ? map.limitBytes - map.usedBytes : 0;
        preloadBudgetIsLimit = preloadLimitBytes < poolLeft;
        preloadBudgetBytes = std::min(poolLeft, preloadLimitBytes);
        for (uint32_t pack = 0; pack < map.streamedPaths.size(); pack++) {
            for (const std::string& path : map.streamedPaths[pack]) {
                // The requests carry the generation that publishPackFileSystems has just set, so
                // they must be queued after it.
                streamDescriptionQueue.push_back({pack, path, true, map.packGeneration});
                preloading = true;
            }
        }
    }
    if (preloading) {
        streamDescriptionChanged.notify_all();
        waitForAllStreamThreads(false);
    }
    refreshReplacements(true, 0);
    return allOpened;
}

// Nothing in the database or the resolved map changes until the file has been read and its texture
// exists, so each early false leaves both as they were.
bool TextureCache::addReplacement(uint64_t hash, const std::string& relativePath, uint32_t shift) {
    waitForAllStreamThreads(false);
    waitForUploads();
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.singleDirectory || map.fileSystems.empty() || map.resolvedMaps.empty() || map.waitingReplacements.empty()) {
        return false;
    }
    std::string path = relativePath;
    // Paths are part of the loaded-texture key, so both spellings of ui/logo.png must end up as
    // one.
    std::replace(path.begin(), path.end(), '\\', '/');
    std::vector<uint8_t> bytes;
    const std::string packName = map.packNames.empty() ? std::string() : map.packNames[0];
    // Read even if the texture turns out to be loaded already: 0 means the file is absent,
    // unreadable or above a limit, and then no entry is made for it.
    if (readReplacementImage(copyWorker->device, *map.fileSystems[0], path, bytes, maximumReplacementFileBytes,
                             replacementImageLimitBytes, packName) == 0) {
        return false;
    }

    Texture* texture = map.findLoadedTexture(0, path);
    const bool loaded = texture != nullptr;
    if (!loaded) {
        std::unique_ptr<rhi::RenderBuffer> staging;
        loaderCommandList->begin();
        texture = loadTextureFromBytes(copyWorker->device, loaderCommandList.get(), bytes.data(), bytes.size(), staging);
        loaderCommandList->end();
        if (texture == nullptr) {
            return false;
        }
        copyWorker->commandQueue->executeCommandLists(loaderCommandList.get(), loaderCommandFence.get());
        // staging goes out of scope with this block, so the GPU must have finished copying from
        // it.
        copyWorker->commandQueue->waitForCommandFence(loaderCommandFence.get());
    }

    ReplacementTexture entry;
    // The database entry names the file without its extension, while the record below keeps the
    // full path that findLoadedTexture needs.
    entry.path = ReplacementDatabase::removeKnownExtension(path);
    entry.hashes.prism = ReplacementDatabase::hashToString(hash);
    entry.operation = ReplacementOperation::Auto;
    entry.shift = ReplacementShift(shift);
    map.database.addReplacement(entry);

    ResolvedReplacement record;
    record.packIndex = 0;
    record.hash = hash;
    record.relativePath = path;
    record.operation = map.database.resolveOperation(entry.path, ReplacementOperation::Auto);
    record.originalOperation = ReplacementOperation::Auto;
    record.shift = map.database.resolveShift(entry.path, entry.shift);
    record.originalShift = entry.shift;
    record.generation = map.packGeneration;
    map.resolvedMaps[0][hash] = record;
    {
        std::lock_guard uploadLock(uploadQueueMutex);
        // A texture that is loaded already can be applied directly, so its record goes to
        // pendingReplacements. A new one takes the route of a streamed file: the result brings the
        // texture, and the record waits under the same path to be matched with it.
        if (loaded) {
            pendingReplacements.push_back(record);
        } else {
            // The queued result now owns the texture; clearReplacements deletes it if it is never
            // taken.
            streamResults.push_back({texture, 0, path, false, map.packGeneration});
            map.waitingReplacements[0].emplace(path, record);
        }
    }
    uploadQueueChanged.notify_all();
    return true;
}

}  // namespace Prism
