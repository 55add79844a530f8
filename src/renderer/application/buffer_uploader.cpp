/*
 * Moves changed ranges of CPU arrays into GPU buffers in two stages: a thread copies them into
 * upload buffers, and recorded commands copy those into the default buffers. submit sizes the
 * targets and wakes the thread, and waitForUploads blocks until the copying is over. The three
 * commandList methods go into a command list in the order before, copy, after, and read the same
 * stored list, so it must not be replaced while they run. The source arrays are not duplicated and
 * must stay valid until the wait returns.
 */
#include "application/buffer_uploader.h"

#include <cstring>

#include "application/render_worker.h"
#include "common/thread_naming.h"

namespace Prism {

namespace {

// Null data and an empty or reversed range both count as nothing to upload.
bool hasRange(const BufferUpload& upload) { return upload.data != nullptr && upload.begin < upload.end; }

// Scratch list of the recording thread, kept between calls.
thread_local std::vector<rhi::RenderBufferBarrier> barrierScratch;

// Makes the buffers on first use, even for an empty range, and afterwards only when a real range
// no longer fits. The old buffers are released on replacement, so the GPU must be done with them.
void resize(rhi::RenderDevice* device, BufferUpload& upload) {
    UploadTarget& target = *upload.target;
    const uint64_t needed = upload.end * upload.stride;
    const bool recreate = target.buffer == nullptr || (hasRange(upload) && target.capacity < needed);
    if (!recreate) return;
    // The views were made from the old buffer and go before it does.
    target.views.clear();
    target.capacity = BufferUploader::capacityFor(needed);
    target.uploadBuffer = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(target.capacity));
    target.buffer = device->createBuffer(rhi::RenderBufferDesc::DefaultBuffer(target.capacity, upload.bufferFlags));
    if (target.buffer) {
        for (uint32_t format : upload.formats) {
            target.views.push_back(target.buffer->createBufferFormattedView(static_cast<rhi::RenderFormat>(format)));
        }
    }
    // A new buffer receives the whole array.
    upload.begin = 0;
}

}  // namespace

// Adds half again as headroom and rounds up to a multiple of 256, with 256 as the minimum. 1000
// bytes give 1500 and then 1536; 171 give 256, while 172 give 258 and so 512.
uint64_t BufferUploader::capacityFor(uint64_t needed) {
    const uint64_t grown = 3 * needed < 514 ? 256 : (3 * needed) >> 1;
    return (grown + 255) & ~uint64_t(255);
}

BufferUploader::BufferUploader(rhi::RenderDevice* device) : device_(device) {
    // Set before the thread starts, so a destructor that runs before its first step stops it.
    running_ = true;
    thread_ = std::thread(&BufferUploader::threadLoop, this);
}

BufferUploader::~BufferUploader() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(uploadMutex_);
        running_ = false;
    }
    uploadCondition_.notify_all();
    thread_.join();
}

// Resizing happens on the calling thread under uploadMutex_, which the upload thread holds while
// it copies. Wait for one list before submitting the next, since a new list replaces the stored
// one.
void BufferUploader::submit(RenderWorker* worker, const std::vector<BufferUpload>& uploads) {
    {
        std::lock_guard lock(uploadMutex_);
        if (&uploads != &uploads_) uploads_ = uploads;
        for (BufferUpload& upload : uploads_) {
            if (upload.target != nullptr) resize(worker->device, upload);
        }
        std::lock_guard done(doneMutex_);
        uploading_ = true;
    }
    uploadCondition_.notify_all();
}

void BufferUploader::waitForUploads() {
    std::unique_lock lock(doneMutex_);
    doneCondition_.wait(lock, [this] { return !uploading_; });
}

// On shutdown the copying is skipped, but uploading_ is still cleared so that a waiting caller is
// released.
void BufferUploader::threadLoop() {
    setCurrentThreadName("Prism Buffer");
    while (running_) {
        std::unique_lock lock(uploadMutex_);
        uploadCondition_.wait(lock, [this] { return !running_ || uploading_; });
        if (running_) {
            for (const BufferUpload& upload : uploads_) {
                if (!hasRange(upload) || upload.target == nullptr || !upload.target->uploadBuffer) continue;
                const uint64_t first = upload.begin * upload.stride;
                const uint64_t last = upload.end * upload.stride;
                auto* mapped = static_cast<uint8_t*>(upload.target->uploadBuffer->map());
                if (mapped == nullptr) continue;
                // Source and destination use the same byte offset: elements 10 to 20 with a stride
                // of 16 fill bytes 160 to 320.
                std::memcpy(mapped + first, static_cast<const uint8_t*>(upload.data) + first, last - first);
                const rhi::RenderRange written{first, last};
                upload.target->uploadBuffer->unmap(0, &written);
            }
        }
        {
            std::lock_guard done(doneMutex_);
            uploading_ = false;
        }
        doneCondition_.notify_all();
    }
}

// Skips the same entries as the copy commands do, and records no barrier call when nothing is
// left.
void BufferUploader::recordBarriers(RenderWorker* worker, uint32_t stages, uint32_t access) {
    barrierScratch.clear();
    for (const BufferUpload& upload : uploads_) {
        if (hasRange(upload) && upload.target != nullptr && upload.target->buffer) {
            barrierScratch.push_back({upload.target->buffer.get(), access});
        }
    }
    if (!barrierScratch.empty()) {
        worker->commandList->barriers(stages, barrierScratch.data(), uint32_t(barrierScratch.size()), nullptr, 0);
    }
}

void BufferUploader::commandListBeforeBarriers(RenderWorker* worker) {
    recordBarriers(worker, rhi::RenderBarrierStage::COPY, rhi::RenderBufferAccess::WRITE);
}

void BufferUploader::commandListCopyCommands(RenderWorker* worker) {
    for (const BufferUpload& upload : uploads_) {
        if (!hasRange(upload) || upload.target == nullptr || !upload.target->buffer) continue;
        const uint64_t offset = upload.begin * upload.stride;
        worker->commandList->copyBufferRegion(upload.target->buffer.get(), offset, upload.target->uploadBuffer.get(), offset,
                                              (upload.end - upload.begin) * upload.stride);
    }
}

void BufferUploader::commandListAfterBarriers(RenderWorker* worker) {
    recordBarriers(worker, rhi::RenderBarrierStage::ALL, rhi::RenderBufferAccess::READ);
}

}  // namespace Prism
