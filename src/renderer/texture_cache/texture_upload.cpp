// The upload thread: everything queued since its last pass becomes one batch. TMEM bytes are
// copied into one-dimensional textures on the copy queue and decoded into RGBA8 on the
// graphics queue; replacements are found, read or requested for every new texture and for
// the records waiting on finished streams; the texture map sees the batch only after the GPU
// has finished it.
#include <atomic>
#include <cstring>
#include <string>

#include "common/thread_naming.h"
#include "gpu/render_worker.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_interfaces.h"
#include "shaders/shader_library.h"
#include "texture_cache/texture.h"
#include "texture_cache/texture_cache.h"
#include "texture_packs/file_system.h"

namespace Prism {

namespace {

// Size of each staging buffer in tmemUploadBuffers; one buffer serves one upload of a batch.
constexpr uint32_t UploadTMEMBytes = 4096;
constexpr auto TMEMFormat = rhi::RenderFormat::R8_UINT;
constexpr auto DecodedFormat = rhi::RenderFormat::R8G8B8A8_UNORM;

// Running numbers that only make the textures' debug names distinct.
std::atomic<uint64_t> tmemTextureNames{0};
std::atomic<uint64_t> decodedTextureNames{0};

// A reported limit of 0 is taken as no limit.
bool decodableSize(uint32_t width, uint32_t height, rhi::RenderDevice* device) {
    const uint32_t limit = device->getCapabilities().maxTextureSize;
    return width >= 1 && height >= 1 && (limit == 0 || (width <= limit && height <= limit));
}

// What one batch binds to a hash.
struct ReplacementResult {
    uint64_t hash = 0;
    Texture* texture = nullptr;
    bool shiftedByHalf = false;
    // Passed on to TextureMap::replace, which then holds a use of the texture in the replacement
    // map while it is bound.
    bool referenceCounted = false;
    bool owned = false;  // made from the shell's pixels: the texture map owns it
    uint64_t generation = 0;   // of the pack list a pack texture came from
};

}  // namespace

// Registers finished streams with the replacement map and moves the records parked on their paths
// into records. The caller's record loop then finds each texture through findLoadedTexture and
// binds it like any other loaded file. Results is left empty.
void TextureCache::takeStreamResults(std::vector<StreamResult>& results, std::vector<ResolvedReplacement>& records,
                                     std::vector<rhi::RenderTextureBarrier>& afterBarriers) {
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& replacements = textureMap.replacementMap;
    // Results read from packs that a reload or clear has since dropped are released unused.
    std::erase_if(results, [&](const StreamResult& result) {
        if (result.generation == replacements.packGeneration) return false;
        textureMap.evictedTextures.push_back(result.texture);
        return true;
    });
    for (StreamResult& result : results) {
        if (replacements.findLoadedTexture(result.fileSystemIndex, result.relativePath) != nullptr) {
            // The file was loaded meanwhile (a preload and a stream of one path, or a stall
            // read): the texture already there may be bound, so the newcomer is the one to go.
            textureMap.evictedTextures.push_back(result.texture);
            // Null marks the newcomer as dropped, but the entry stays: the loop below still needs
            // its path to wake the records waiting for it.
            result.texture = nullptr;
            continue;
        }
        replacements.addLoadedTexture(result.texture, result.fileSystemIndex, result.relativePath, !result.fromPreload);
        // Streamed textures are added with the last argument true, preloads with false, and a
        // preload's memory is added to both totals here.
        if (result.fromPreload) {
            replacements.usedBytes += result.texture->memorySize;
            replacements.cachedBytes += result.texture->memorySize;
        }
    }
    for (StreamResult& result : results) {
        // Only a texture registered just now needs the transition to a readable layout.
        if (result.texture != nullptr) {
            afterBarriers.push_back({result.texture->texture.get(), rhi::RenderTextureLayout::SHADER_READ});
        }
        if (result.fileSystemIndex < replacements.waitingReplacements.size()) {
            auto& waiting = replacements.waitingReplacements[result.fileSystemIndex];
            // Several hashes can wait for one file, so the whole range is moved out and then
            // erased.
            auto range = waiting.equal_range(result.relativePath);
            for (auto it = range.first; it != range.second; ++it) {
                records.push_back(std::move(it->second));
            }
            waiting.erase(range.first, range.second);
        }
    }
    results.clear();
}

// Each pass takes the queued work under the lock, records copies for the copy queue, records
// decoding and layout changes for the graphics queue, waits for the GPU, and then publishes to the
// texture map. The mutexes are taken one at a time and for short stretches, so file reads and the
// GPU wait hold none of them.
void TextureCache::uploadThreadLoop() {
    setCurrentThreadName("Prism Texture");

    // These containers live outside the loop so that their storage is reused from pass to pass.
    std::vector<TextureUpload> batch;
    std::vector<ResolvedReplacement> records;
    std::vector<StreamResult> finishedStreams;
    std::vector<ReplacementResult> results;
    std::vector<ReplacementResult> dynamicResults;
    std::vector<std::pair<uint64_t, Texture*>> newTextures;
    std::vector<rhi::RenderTextureBarrier> copyBarriers;
    std::vector<rhi::RenderTextureBarrier> beforeBarriers;
    std::vector<rhi::RenderTextureBarrier> afterBarriers;
    std::vector<uint8_t> fileBytes;
    // Files read for packs that a reload or clear dropped during the read: copied in this
    // batch, so freed once its GPU work is done, never published.
    std::vector<Texture*> staleTextures;
    std::vector<Texture*> released;
    rhi::RenderDevice* device = directWorker->device;

    while (uploadThreadRunning) {
        batch.clear();
        records.clear();
        results.clear();
        dynamicResults.clear();
        newTextures.clear();
        copyBarriers.clear();
        beforeBarriers.clear();
        afterBarriers.clear();

        {
            std::unique_lock lock(uploadQueueMutex);
            // A stop request also ends the wait. If work is queued at that moment, this pass still
            // completes it before the loop condition is tested again.
            uploadQueueChanged.wait(lock, [this] {
                return !uploadThreadRunning || !uploadQueue.empty() || !pendingReplacements.empty() || !streamResults.empty();
            });
            batch = uploadQueue;  // the queue keeps them until the batch is published
            records.insert(records.end(), std::make_move_iterator(pendingReplacements.begin()),
                           std::make_move_iterator(pendingReplacements.end()));
            pendingReplacements.clear();
            finishedStreams = std::move(streamResults);
            // A moved-from vector has unspecified contents, so it is emptied explicitly.
            streamResults.clear();
        }
        const size_t uploadCount = batch.size();

        if (!finishedStreams.empty()) {
            takeStreamResults(finishedStreams, records, afterBarriers);
        }
        // Stream results can all turn out stale or duplicate with no record waiting for them,
        // which leaves nothing to submit. A lone preload has no records either, but its barrier
        // still needs a pass.
        if (uploadCount == 0 && records.empty() && afterBarriers.empty()) {
            continue;
        }

        {
            std::lock_guard lock(uploadPoolMutex);
            // The pool grows to the largest batch seen, and upload i uses buffer i. The buffers
            // can be overwritten on each pass because the previous one waited for the GPU before
            // it ended.
            while (tmemUploadBuffers.size() < uploadCount) {
                tmemUploadBuffers.push_back(uploadPool->createBuffer(rhi::RenderBufferDesc::UploadBuffer(UploadTMEMBytes)));
            }
        }
        // Grown like the staging buffers, with set i belonging to upload i.
        while (decodeDescriptorSets.size() < uploadCount) {
            decodeDescriptorSets.push_back(std::make_unique<BoxFilterDescriptorSet>(device));
        }

        rhi::RenderCommandList* copyList = copyWorker->commandList.get();
        copyList->begin();
        for (size_t i = 0; i < uploadCount; i++) {
            const TextureUpload& upload = batch[i];
            auto* texture = new Texture();
            texture->creationFrame = upload.creationFrame;
            newTextures.emplace_back(upload.hash, texture);
            texture->format = uint32_t(TMEMFormat);
            texture->width = upload.width;
            texture->height = upload.height;
            // A texture can't have zero width, so an upload without bytes gets a single texel that
            // is not written here.
            const uint32_t tmemWidth = upload.bytesTMEM.empty() ? 1 : uint32_t(upload.bytesTMEM.size());
            texture->tmemTexture = device->createTexture(rhi::RenderTextureDesc::Texture1D(tmemWidth, 1, TMEMFormat));
            texture->tmemTexture->setName("Texture Cache TMEM #" + std::to_string(tmemTextureNames++));
            // The bytes stay with the texture because refreshReplacements hashes them again when
            // it looks for replacements later.
            texture->bytesTMEM = upload.bytesTMEM;
            texture->tlut = upload.tlut;
            texture->loadTile = upload.loadTile;
            texture->decodeTMEM = upload.decodeTMEM;
            if (!upload.bytesTMEM.empty()) {
                rhi::RenderBuffer* staging = tmemUploadBuffers[i].get();
                std::memcpy(staging->map(), upload.bytesTMEM.data(), upload.bytesTMEM.size());
                staging->unmap();
            }
            // Collected so that one barrier call covers the whole batch before the first copy is
            // recorded.
            copyBarriers.push_back({texture->tmemTexture.get(), rhi::RenderTextureLayout::COPY_DEST});
        }
        if (!copyBarriers.empty()) {
            copyList->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, copyBarriers.data(), uint32_t(copyBarriers.size()));
        }

        // A second loop, because the copies below need the layout that the barriers above
        // establish.
        for (size_t i = 0; i < uploadCount; i++) {
            const TextureUpload& upload = batch[i];
            Texture* texture = newTextures[i].second;
            if (!upload.bytesTMEM.empty()) {
                const uint32_t size = uint32_t(upload.bytesTMEM.size());
                // The staging buffer is read as one row of size texels, one byte each, matching
                // the one-dimensional texture.
                copyList->copyTextureRegion(
                    rhi::RenderTextureCopyLocation::Subresource(texture->tmemTexture.get(), 0),
                    rhi::RenderTextureCopyLocation::PlacedFootprint(tmemUploadBuffers[i].get(), TMEMFormat, size, 1, 1, size));
            }
            // Recorded later on the graphics list, also for a texture that received no bytes, so
            // that each one ends up readable.
            beforeBarriers.push_back({texture->tmemTexture.get(), rhi::RenderTextureLayout::SHADER_READ});
            // A tile of no texels (or more than the device can hold) gets no decoded texture:
            // the slot keeps its TMEM copy, as an upload without decoding does.
            if (upload.decodeTMEM && decodableSize(upload.width, upload.height, device)) {
                texture->texture = device->createTexture(rhi::RenderTextureDesc::Texture2D(
                    upload.width, upload.height, 1, DecodedFormat,
                    rhi::RenderTextureFlag::STORAGE | rhi::RenderTextureFlag::UNORDERED_ACCESS));
            }
            if (texture->texture) {
                // The slot's format now describes the decoded texture and no longer the raw bytes.
                texture->format = uint32_t(DecodedFormat);
                texture->texture->setName("Texture Cache RGBA32 #" + std::to_string(decodedTextureNames++));
                BoxFilterDescriptorSet& set = *decodeDescriptorSets[i];
                // The layouts given here must match those set through beforeBarriers, which take
                // effect before the dispatch.
                set.descriptorSet->setTexture(set.gInput, texture->tmemTexture.get(), rhi::RenderTextureLayout::SHADER_READ);
                set.descriptorSet->setTexture(set.gOutput, texture->texture.get(), rhi::RenderTextureLayout::GENERAL);
                beforeBarriers.push_back({texture->texture.get(), rhi::RenderTextureLayout::GENERAL});
            }
            {
                std::lock_guard lock(textureMapMutex);
                // The records join those already taken from the queue, so new and waiting textures
                // go through the same loop below.
                resolveReplacements(upload.hash, upload.width, upload.height, upload.tlut, upload.loadTile, wholeTMEM(upload.bytesTMEM),
                                    upload.decodeTMEM, records, 0);
            }
            DynamicReplacement dynamic;
            bool hasDynamic = false;
            {
                std::lock_guard lock(uploadQueueMutex);
                auto it = dynamicReplacements.find(upload.hash);
                if (it != dynamicReplacements.end()) {
                    // Taken out of the table, so the pixels serve one upload only. The lock covers
                    // just the lookup, not the texture creation that follows.
                    dynamic = std::move(it->second);
                    dynamicReplacements.erase(it);
                    hasDynamic = true;
                }
            }
            const uint32_t maximumSize = device->getCapabilities().maxTextureSize;
            // Non-empty bytes that match the size also rule out a zero width or height.
            if (hasDynamic && !dynamic.bytes.empty() && dynamic.width <= maximumSize && dynamic.height <= maximumSize &&
                dynamic.bytes.size() == uint64_t(dynamic.width) * dynamic.height * 4) {
                auto* replacement = new Texture();
                // Each replacement gets a staging buffer of its own, which must outlive the copy
                // on the GPU; the list is cleared only after the wait below.
                replacementUploadBuffers.emplace_back();
                replacement->setRGBA32(device, copyList, dynamic.bytes.data(), dynamic.width, dynamic.height, dynamic.width * 4,
                                       replacementUploadBuffers.back());
                afterBarriers.push_back({replacement->texture.get(), rhi::RenderTextureLayout::SHADER_READ});
                // Not shifted, not counted, but owned: the texture isn't in the replacement map,
                // so the texture map has to release it.
                dynamicResults.push_back({upload.hash, replacement, false, false, true});
            }
        }

        // For each record the choice is made under the lock: use a texture already loaded, read
        // the file in this pass, or ask a stream thread for it. Reading happens after the lock is
        // released, so lookups by the renderer don't wait for the disk.
        for (const ResolvedReplacement& record : records) {
            Texture* result = nullptr;
            bool counted = false;
            std::shared_ptr<FileSystem> fileSystem;
            std::string packName;
            bool streamDue = false;
            {
                std::lock_guard lock(textureMapMutex);
                ReplacementMap& replacements = textureMap.replacementMap;
                if (record.generation != replacements.packGeneration) {
                    continue;   // resolved against packs a reload or clear has dropped
                }
                result = replacements.findLoadedTexture(record.packIndex, record.relativePath);
                if (result != nullptr) {
                    // Only textures the replacement map may evict need a use count to keep them
                    // while they are bound.
                    counted = replacements.isEvictable(result);
                }
                else if (record.operation != ReplacementOperation::Stream) {
                    if (record.packIndex < replacements.fileSystems.size()) {
                        // The shared pointer keeps the pack's file system alive while the file is
                        // read without the lock, even if the pack list changes meanwhile.
                        fileSystem = replacements.fileSystems[record.packIndex];
                    }
                    if (record.packIndex < replacements.packNames.size()) {
                        packName = replacements.packNames[record.packIndex];
                    }
                    if (fileSystem == nullptr) {
                        continue;
                    }
                }
                else {
                    if (record.packIndex >= replacements.streamedPaths.size() ||
                        record.packIndex >= replacements.waitingReplacements.size()) {
                        continue;
                    }
                    auto lowMip = replacements.lowMipTextures.find(record.relativePath);
                    if (lowMip != replacements.lowMipTextures.end() && lowMip->second.texture) {
                        // The low mip stands in until the stream arrives. It isn't a loaded
                        // texture of the map, so counted stays false.
                        result = lowMip->second.texture.get();
                        // The flag lets the layout change be recorded once, however many records
                        // use this low mip.
                        if (!lowMip->second.transitioned) {
                            afterBarriers.push_back({result->texture.get(), rhi::RenderTextureLayout::SHADER_READ});
                            lowMip->second.transitioned = true;
                        }
                    }
                    // insert reports true only for a path not yet in the set, so a file is
                    // requested once. If hashes A and B share a path, A requests it and parks, and
                    // B only parks.
                    streamDue = replacements.streamedPaths[record.packIndex].insert(record.relativePath).second;
                    // One parked record per hash and path: a path whose stream never arrives
                    // would otherwise gather one for every re-upload of the texture.
                    auto& waiting = replacements.waitingReplacements[record.packIndex];
                    auto range = waiting.equal_range(record.relativePath);
                    bool parked = false;
                    for (auto it = range.first; it != range.second && !parked; ++it) {
                        parked = it->second.hash == record.hash;
                    }
                    if (!parked) {
                        // The parked copy comes back through takeStreamResults when the file is
                        // loaded, and the full texture then replaces the low mip.
                        waiting.emplace(record.relativePath, record);
                    }
                }
            }

            // Set only for a record that isn't streamed and whose file isn't loaded yet.
            if (fileSystem != nullptr) {
                // A result of 0 means there is no usable image, and the record is dropped.
                if (readReplacementImage(device, *fileSystem, record.relativePath, fileBytes, maximumReplacementFileBytes,
                                         replacementImageLimitBytes, packName) == 0) {
                    continue;
                }
                replacementUploadBuffers.emplace_back();
                result = loadTextureFromBytes(device, copyList, fileBytes.data(), fileBytes.size(), replacementUploadBuffers.back());
                if (result == nullptr) {
                    continue;
                }
                bool current = false;
                {
                    std::lock_guard lock(textureMapMutex);
                    // The lock was released during the read, so the pack list may have changed
                    // since the first check.
                    current = record.generation == textureMap.replacementMap.packGeneration;
                    if (current) {
                        // Registered at once, so a later record of this batch with the same path
                        // finds it instead of reading the file again.
                        textureMap.replacementMap.addLoadedTexture(result, record.packIndex, record.relativePath, true);
                    }
                }
                // Recorded for a stale texture too, since its copy is already in the command list;
                // it is deleted only after the wait.
                afterBarriers.push_back({result->texture.get(), rhi::RenderTextureLayout::SHADER_READ});
                if (!current) {
                    staleTextures.push_back(result);
                    continue;
                }
                // Matches the true passed to addLoadedTexture above.
                counted = true;
            }
            if (streamDue) {
                {
                    // Queued after the map's lock is released, so the two mutexes are not held
                    // together.
                    std::lock_guard lock(streamDescriptionMutex);
                    streamDescriptionQueue.push_back({record.packIndex, record.relativePath, false, record.generation});
                }
                streamDescriptionChanged.notify_all();
            }
            // Null here means a streamed file without a low mip: the original texture stays in use
            // until the stream finishes.
            if (result != nullptr) {
                results.push_back({record.hash, result, record.shift == ReplacementShift::Half, counted, false, record.generation});
            }
        }
        // Appended last, so when a pack and the shell both replace one hash, the shell's pixels
        // are bound over the pack's.
        results.insert(results.end(), dynamicResults.begin(), dynamicResults.end());

        copyList->end();
        rhi::RenderCommandSemaphore* semaphore = uploadSemaphore.get();
        // Signals the semaphore that the graphics queue waits on, so decoding doesn't start before
        // the copies are done.
        copyWorker->commandQueue->executeCommandLists(&copyList, 1, nullptr, 0, &semaphore, 1, nullptr);

        rhi::RenderCommandList* directList = directWorker->commandList.get();
        directList->begin();
        if (!beforeBarriers.empty()) {
            directList->barriers(rhi::RenderBarrierStage::GRAPHICS_AND_COMPUTE, nullptr, 0, beforeBarriers.data(),
                                 uint32_t(beforeBarriers.size()));
        }
        for (size_t i = 0; i < uploadCount; i++) {
            const TextureUpload& upload = batch[i];
            // No decoded texture was created for this upload, so there is nothing to dispatch.
            if (!newTextures[i].second->texture) {
                continue;
            }
            interop::TextureDecodeCB constants{};
            constants.Resolution = {upload.width, upload.height};
            constants.fmt = upload.loadTile.fmt;
            constants.siz = upload.loadTile.siz;
            // The tile counts its address and line in 8-byte words, while the shader receives
            // bytes: a tmem of 256 becomes 2048.
            constants.address = uint32_t(upload.loadTile.tmem) * 8;
            constants.stride = uint32_t(upload.loadTile.line) * 8;
            constants.tlut = upload.tlut;
            constants.palette = upload.loadTile.palette;
            directList->setComputePipelineLayout(shaderLibrary->textureDecode.layout.get());
            directList->setPipeline(shaderLibrary->textureDecode.pipeline.get());
            directList->setComputePushConstants(0, &constants);
            directList->setComputeDescriptorSet(decodeDescriptorSets[i]->descriptorSet.get(), 0);
            // One group for each 8x8 block, rounded up so that a partial block is covered: 33x16
            // gives 5 by 2 groups.
            directList->dispatch((upload.width + 7) / 8, (upload.height + 7) / 8, 1);
            afterBarriers.push_back({newTextures[i].second->texture.get(), rhi::RenderTextureLayout::SHADER_READ});
        }
        // Placed after the dispatches, because decoded textures must stay writable until then. The
        // same call covers replacements, finished streams and low mips.
        if (!afterBarriers.empty()) {
            directList->barriers(rhi::RenderBarrierStage::GRAPHICS_AND_COMPUTE, nullptr, 0, afterBarriers.data(),
                                 uint32_t(afterBarriers.size()));
        }
        directList->end();
        directWorker->commandQueue->executeCommandLists(&directList, 1, &semaphore, 1, nullptr, 0, directWorker->commandFence.get());
        // Since the graphics work waited for the copies, this fence covers both queues. Staging
        // buffers and stale textures may be freed from here on.
        directWorker->wait();

        replacementUploadBuffers.clear();
        for (Texture* texture : staleTextures) {
            delete texture;
        }
        staleTextures.clear();

        {
            std::lock_guard lock(textureMapMutex);
            // New textures go in before the replacements, as replace looks the hash up and binds
            // nothing when it is missing.
            for (const auto& [hash, texture] : newTextures) {
                textureMap.add(hash, texture->creationFrame, texture);
            }
            for (const ReplacementResult& result : results) {
                // Packs reloaded or cleared while the batch ran took their textures with them
                // (they wait for release with the rest): nothing of theirs is bound.
                if (!result.owned && result.generation != textureMap.replacementMap.packGeneration) {
                    continue;
                }
                textureMap.replace(result.hash, result.texture, result.shiftedByHalf, result.referenceCounted, result.owned);
            }
            released.clear();
            // Runs after the bindings, so the uses they added are already counted when textures
            // are chosen for release.
            textureMap.replacementMap.evict(released);
            // Queued and not deleted, since GPU work recorded elsewhere may still read them.
            textureMap.evictedTextures.insert(textureMap.evictedTextures.end(), released.begin(), released.end());
        }

        {
            std::lock_guard lock(uploadQueueMutex);
            // Removes exactly the entries this batch copied. This relies on new uploads being
            // appended at the back while the batch runs; those remain for the next pass.
            uploadQueue.erase(uploadQueue.begin(), uploadQueue.begin() + ptrdiff_t(uploadCount));
            batch.clear();
        }
        // Sent after the erase, so whoever waits for the queue to drain sees the entries gone and
        // their textures already in the map.
        uploadQueueFinished.notify_all();
    }
}

}  // namespace Prism
