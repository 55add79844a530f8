/*
 * Starts and stops the cache's threads, feeds their queues, reads replacement files within byte
 * limits and gives locked access to the texture map. Uploads wait in uploadQueue under
 * uploadQueueMutex, and stream requests in streamDescriptionQueue under streamDescriptionMutex,
 * which also guards the preload budget; textureMapMutex covers the map and the lock count.
 * Textures taken out of the map are deleted only when the last lock is given back. The wait
 * methods take the queue mutexes themselves, so callers must not hold them.
 */
#include "texture_cache/texture_cache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <unordered_set>

#include "gpu/render_worker.h"
#include "shaders/descriptor_sets.h"
#include "texture_cache/texture.h"
#include "texture_packs/file_system.h"

namespace Prism {

namespace {

constexpr uint32_t TMEMBytes = 4096;

}  // namespace

TextureCache::TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamWorkerCount, ShaderLibrary* shaderLibrary)
    : shaderLibrary(shaderLibrary), directWorker(directWorker), copyWorker(copyWorker), streamWorkerCount(streamWorkerCount) {
    // Without both workers no GPU object or thread is made. waitForUploads still returns then,
    // because it also accepts a missing upload thread.
    if (directWorker == nullptr || copyWorker == nullptr) {
        return;
    }
    loaderCommandList = copyWorker->commandQueue->createCommandList();
    rhi::RenderDevice* device = directWorker->device;
    loaderCommandFence = device->createCommandFence();
    uploadSemaphore = device->createCommandSemaphore();
    rhi::RenderPoolDesc poolDesc;
    poolDesc.heapType = rhi::RenderHeapType::UPLOAD;
    poolDesc.useLinearAlgorithm = true;
    poolDesc.allowOnlyBuffers = true;
    uploadPool = device->createPool(poolDesc);

    uploadThreadRunning = true;
    uploadThread = std::make_unique<std::thread>(&TextureCache::uploadThreadLoop, this);
    {
        std::lock_guard lock(streamDescriptionMutex);
        // All workers are counted as active before the first one starts, so a wait made right
        // after construction does not return before they have come to rest.
        streamThreadsActive = int32_t(streamWorkerCount);
    }
    for (uint32_t i = 0; i < streamWorkerCount; i++) {
        streamThreads.push_back(std::make_unique<StreamThread>(this));
    }
}

// Threads end before the objects they may use: the stream threads, which feed results in, then the
// upload thread, and only then the descriptor sets, buffers, pool and fences.
TextureCache::~TextureCache() {
    waitForAllStreamThreads(true);
    streamThreads.clear();
    if (uploadThread) {
        {
            // Taken so the wake-up cannot fall between the thread's check and its wait.
            std::lock_guard lock(uploadQueueMutex);
            uploadThreadRunning = false;
        }
        uploadQueueChanged.notify_all();
        uploadThread->join();
        uploadThread.reset();
    }
    decodeDescriptorSets.clear();
    tmemUploadBuffers.clear();
    replacementUploadBuffers.clear();
    uploadPool.reset();
    dynamicReplacements.clear();
    uploadSemaphore.reset();
    loaderCommandFence.reset();
    loaderCommandList.reset();
    // Results no upload pass took are still owned by their records.
    for (StreamResult& result : streamResults) {
        delete result.texture;
    }
    streamResults.clear();
}

// Copies the bytes, so the caller's buffer may go once this returns. Input longer than 4096 bytes
// is cut to that size, and null or empty input queues an upload with no bytes.
void TextureCache::queueTMEMUpload(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, uint32_t byteCount, uint32_t width,
                                   uint32_t height, uint32_t tlut, const TileDescriptor& loadTile, bool decodeTMEM) {
    TextureUpload upload;
    upload.hash = hash;
    upload.creationFrame = creationFrame;
    upload.width = width;
    upload.height = height;
    upload.tlut = tlut;
    upload.loadTile = loadTile;
    upload.decodeTMEM = decodeTMEM;
    if (bytes != nullptr && byteCount > 0) {
        // The staging buffers hold one TMEM image each.
        upload.bytesTMEM.assign(bytes, bytes + std::min(byteCount, TMEMBytes));
    }
    {
        std::lock_guard lock(uploadQueueMutex);
        uploadQueue.push_back(std::move(upload));
    }
    uploadQueueChanged.notify_all();
}

void TextureCache::waitForUploads() {
    std::unique_lock lock(uploadQueueMutex);
    // Tests the queue itself, so a wake-up for no reason just leads to another wait.
    uploadQueueFinished.wait(lock, [this] { return uploadQueue.empty() || !uploadThread; });
}

// With true, requests not yet begun are dropped, but those a thread is working on still run to
// their end. With false, the whole queue is worked off first.
void TextureCache::waitForAllStreamThreads(bool clearQueueImmediately) {
    if (clearQueueImmediately) {
        std::lock_guard lock(streamDescriptionMutex);
        streamDescriptionQueue = {};
    }
    while (true) {
        {
            // A request still queued counts as work even before a thread has woken for it.
            std::lock_guard lock(streamDescriptionMutex);
            // A queue with no threads to serve it would never empty, so it does not hold up the
            // return. The lock is let go before each sleep so that the threads can take it to make
            // progress.
            if (streamThreadsActive <= 0 && (streamDescriptionQueue.empty() || streamThreads.empty())) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

namespace {

// A size equal to the limit passes. Larger ones fail on each call, though the message is printed
// for the first only.
bool withinImageLimit(uint64_t textureBytes, uint64_t limit, const std::string& packName, const std::string& relativePath) {
    if (textureBytes <= limit) return true;
    // Once per file: a texture the game draws again asks for its replacement again.
    static std::mutex reportedMutex;
    static std::unordered_set<std::string> reported;
    {
        std::lock_guard lock(reportedMutex);
        // The line break keeps the two names apart: without it, pack a with file bc and pack ab
        // with file c would share one key.
        if (!reported.insert(packName + '\n' + relativePath).second) return false;
    }
    // The size is rounded up and the limit down, so the two figures differ even for a slight
    // excess: one byte over a 64 MiB limit reads as 65 against 64.
    fprintf(stderr, "Texture pack %s: %s would take %llu MiB, more than the %llu MiB a replacement picture may (not loaded)\n",
            packName.c_str(), relativePath.c_str(), static_cast<unsigned long long>((textureBytes + (1 << 20) - 1) >> 20),
            static_cast<unsigned long long>(limit >> 20));
    return false;
}

}  // namespace

// Returns the bytes the texture would take, or 0 if it cannot be used. There are two limits
// because a compressed file can be far smaller than its picture: 4096 x 4096 pixels in RGBA8 take
// 64 MiB, however small the PNG. A computed size of 0 passes the limit but is returned as 0, so it
// counts as a failure too.
uint64_t readReplacementImage(rhi::RenderDevice* device, const FileSystem& fileSystem, const std::string& relativePath,
                              std::vector<uint8_t>& bytes, uint64_t fileLimit, uint64_t imageLimit, const std::string& packName) {
    if (!readReplacementFile(fileSystem, relativePath, bytes, fileLimit, packName)) return 0;
    const uint64_t textureBytes = TextureCache::textureBytesOfImage(device, bytes.data(), bytes.size());
    return withinImageLimit(textureBytes, imageLimit, packName, relativePath) ? textureBytes : 0;
}

// On success bytes holds exactly the file; on each failure it is left empty, so old contents
// cannot be taken for the new file's.
bool readReplacementFile(const FileSystem& fileSystem, const std::string& relativePath, std::vector<uint8_t>& bytes,
                         uint64_t maximumBytes, const std::string& packName) {
    const uint64_t size = fileSystem.fileSize(relativePath);
    // A file size of 0 is treated as a failure. The SIZE_MAX test matters where size_t is narrower
    // than 64 bits, as the cast below would cut the size short.
    if (size == 0 || size > SIZE_MAX || !withinImageLimit(size, maximumBytes, packName, relativePath)) {
        bytes.clear();
        return false;
    }
    // The size comes from the pack, so an allocation that fails is handled as an unreadable file
    // and does not end the program.
    try {
        bytes.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return false;
    } catch (const std::length_error&) {
        bytes.clear();
        return false;
    }
    if (!fileSystem.readFile(relativePath, bytes.data(), bytes.size())) {
        bytes.clear();
        return false;
    }
    return true;
}

void TextureCache::setTexturePoolLimit(uint64_t bytes) {
    {
        // The two mutexes are taken one after the other, not nested, since each value stands on
        // its own.
        std::lock_guard lock(textureMapMutex);
        textureMap.replacementMap.limitBytes = bytes;
    }
    std::lock_guard lock(streamDescriptionMutex);
    // Holds until the next pack load, which works out the budget anew from what the pool has left
    // and the preload limit.
    preloadBudgetBytes = bytes;
}

void TextureCache::setPreloadLimit(uint64_t bytes) {
    // Taken up when packs load, where the preload budget is set.
    std::lock_guard lock(streamDescriptionMutex);
    preloadLimitBytes = bytes;
}

void TextureCache::setReplacementImageLimit(uint64_t bytes) {
    replacementImageLimitBytes = bytes;
    maximumReplacementFileBytes = bytes;
}

// Testing and subtracting happen under one lock, so two threads cannot both claim the same bytes.
// With 10 MiB left, a request for 4 leaves 6; one for 8 is then refused, with 6 in the message,
// and the budget stays at 6. Printing waits until the lock is released.
bool TextureCache::takePreloadBudget(uint64_t bytes, const std::string& packName, const std::string& relativePath) {
    uint64_t left = 0;
    bool limit = false;
    {
        std::lock_guard lock(streamDescriptionMutex);
        if (bytes <= preloadBudgetBytes) {
            preloadBudgetBytes -= bytes;
            return true;
        }
        left = preloadBudgetBytes;
        limit = preloadBudgetIsLimit;
    }
    fprintf(stderr,
            limit ? "Texture pack %s: preloading %s would take more than preloads may take together (%llu MiB left): it is loaded when first drawn\n"
                  : "Texture pack %s: preloading %s would take more of the texture pool than is left (%llu MiB): it is loaded when first drawn\n",
            packName.c_str(), relativePath.c_str(), static_cast<unsigned long long>(left >> 20));
    return false;
}

// Gives back bytes claimed through takePreloadBudget; the amount must be the one that was taken,
// or the budget drifts.
void TextureCache::returnPreloadBudget(uint64_t bytes) {
    std::lock_guard lock(streamDescriptionMutex);
    preloadBudgetBytes += bytes;
}

void TextureCache::getTexturePoolStats(uint64_t& usedBytes, uint64_t& cachedBytes, uint64_t& limitBytes) {
    std::lock_guard lock(textureMapMutex);
    const ReplacementMap& replacements = textureMap.replacementMap;
    usedBytes = replacements.usedBytes;
    cachedBytes = replacements.cachedBytes;
    limitBytes = replacements.limitBytes;
}

// The slot must lie within textureMap.textures. The mutex covers only the lookup, so a caller that
// goes on using the pointer needs the lock count raised to keep an evicted texture from being
// deleted.
Texture* TextureCache::getTexture(uint32_t slot) {
    std::lock_guard lock(textureMapMutex);
    return textureMap.textures[slot];
}

bool TextureCache::getTextureReplacement(uint64_t hash, uint64_t frame, TextureLookup& lookup) {
    std::lock_guard lock(textureMapMutex);
    return textureMap.get(hash, frame, lookup);
}

// Locks nothing itself, as the overload it calls does. The slot is copied whether or not a
// replacement was found.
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

// Each call must match an earlier incrementLock. Textures gathered in evictedTextures are deleted
// when the count reaches 0: with two holders, the first release frees nothing and the second frees
// them all.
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
    // An average in whole microseconds, rounded down, or 0 before the first load; 10 microseconds
    // over 3 loads give 3. clearReplacements starts the count afresh.
    return streamLoadCount == 0 ? 0 : streamLoadMicroseconds / streamLoadCount;
}

}  // namespace Prism
