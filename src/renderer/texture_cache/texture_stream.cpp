// The stream threads: each takes the newest request, reads the file from its pack, makes the
// texture on a copy-queue worker of its own and hands it to the upload thread.
#include "application/render_worker.h"
#include "common/thread_naming.h"
#include "common/timer.h"
#include "texture_cache/texture.h"
#include "texture_cache/texture_cache.h"
#include "texture_packs/file_system.h"

namespace Prism {

TextureCache::StreamThread::StreamThread(TextureCache* textureCache) : textureCache(textureCache) {
    running = true;
    worker = makeRenderWorker(textureCache->directWorker->device, "Prism Stream Worker", rhi::RenderCommandListType::COPY);
    thread = std::make_unique<std::thread>(&StreamThread::loop, this);
}

TextureCache::StreamThread::~StreamThread() {
    {
        // Taken so the wake-up cannot fall between the thread's check and its wait.
        std::lock_guard lock(textureCache->streamDescriptionMutex);
        running = false;
    }
    textureCache->streamDescriptionChanged.notify_all();
    thread->join();
    thread.reset();
    stagingBuffer.reset();
    worker.reset();
}

void TextureCache::StreamThread::loop() {
    setCurrentThreadName("Prism Stream Worker");
    setCurrentThreadPriority(ThreadPriority::BelowNormal);
    std::vector<uint8_t> bytes;
    std::shared_ptr<FileSystem> fileSystem;
    std::string packName;
    uint64_t maximumBytes = 0;
    uint64_t imageLimit = 0;
    while (running) {
        StreamDescription request;
        {
            std::unique_lock lock(textureCache->streamDescriptionMutex);
            textureCache->streamThreadsActive--;
            textureCache->streamDescriptionChanged.wait(
                lock, [this] { return !running || !textureCache->streamDescriptionQueue.empty(); });
            textureCache->streamThreadsActive++;
            if (!textureCache->streamDescriptionQueue.empty()) {
                // Newest first: the texture a draw asked for last is the one on screen now.
                request = std::move(textureCache->streamDescriptionQueue.back());
                textureCache->streamDescriptionQueue.pop_back();
            }
            // A request of an older pack list names a pack that is gone: it is dropped.
            const auto& fileSystems = textureCache->streamFileSystems;
            fileSystem.reset();
            packName.clear();
            if (request.generation == textureCache->streamPackGeneration && request.fileSystemIndex < fileSystems.size()) {
                fileSystem = fileSystems[request.fileSystemIndex];
                if (request.fileSystemIndex < textureCache->streamPackNames.size()) {
                    packName = textureCache->streamPackNames[request.fileSystemIndex];
                }
            }
            maximumBytes = textureCache->maximumReplacementFileBytes;
            imageLimit = textureCache->replacementImageLimitBytes;
        }
        if (request.relativePath.empty()) {
            continue;
        }

        const int64_t start = Timer::current();
        // Sizes come from the file's header, before anything is decoded.
        const uint64_t textureBytes =
            fileSystem == nullptr ? 0
                                  : readReplacementImage(worker->device, *fileSystem, request.relativePath, bytes, maximumBytes,
                                                         imageLimit, packName);
        fileSystem.reset();
        const int64_t microseconds = Timer::deltaMicroseconds(start);
        {
            std::lock_guard lock(textureCache->streamPerformanceMutex);
            textureCache->streamLoadMicroseconds += uint64_t(microseconds);
            textureCache->streamLoadCount++;
        }
        if (textureBytes == 0) {
            continue;
        }
        // Preloads stay resident: together they keep within what the texture pool has left.
        if (request.fromPreload && !textureCache->takePreloadBudget(textureBytes, packName, request.relativePath)) {
            continue;
        }

        rhi::RenderCommandList* list = worker->commandList.get();
        list->begin();
        Texture* texture = loadTextureFromBytes(worker->device, list, bytes.data(), bytes.size(), stagingBuffer);
        list->end();
        if (texture == nullptr) {
            if (request.fromPreload) textureCache->returnPreloadBudget(textureBytes);
            continue;
        }
        worker->execute();
        worker->wait();
        {
            std::lock_guard lock(textureCache->uploadQueueMutex);
            textureCache->streamResults.push_back(
                {texture, request.fileSystemIndex, request.relativePath, request.fromPreload, request.generation});
        }
        textureCache->uploadQueueChanged.notify_all();
    }
}

}  // namespace Prism
