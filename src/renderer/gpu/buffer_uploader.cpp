/*
 * Turns a list of CPU arrays into filled GPU buffers. A submission copies the list, sizes each
 * target and cuts the byte ranges into pieces, which the uploader's own thread and a waiting
 * caller claim from one shared atomic counter. The last finished piece clears the pending flag and
 * wakes the waiters. The recording methods then walk the same stored list, so they must run after
 * the wait and before the next submission replaces it. Targets written in place get no barrier or
 * copy.
 */
#include "gpu/buffer_uploader.h"

#include <algorithm>
#include <cstring>

#include "common/thread_naming.h"
#include "gpu/render_worker.h"

namespace Prism {

namespace {

bool hasRange(const BufferUpload& upload) { return upload.data != nullptr && upload.begin < upload.end; }

// The buffer the processor writes an entry's bytes into.
rhi::RenderBuffer* writtenBuffer(const UploadTarget& target) {
    return target.inPlace ? target.buffer.get() : target.uploadBuffer.get();
}

// An entry whose bytes the command list copies into the GPU buffer.
bool copiedOnGPU(const BufferUpload& upload) {
    return hasRange(upload) && upload.target != nullptr && upload.target->buffer && !upload.target->inPlace;
}

// Scratch list of the recording thread, kept between calls.
thread_local std::vector<rhi::RenderBufferBarrier> barrierScratch;

void resize(rhi::RenderDevice* device, BufferUpload& upload) {
    UploadTarget& target = *upload.target;
    // Counted from element 0, not from begin, because a range keeps its offsets in the target.
    const uint64_t needed = upload.end * upload.stride;
    if (target.inPlace && !upload.inPlace) {
        // A caller that does not keep the GPU away from the buffer: from now on its bytes
        // travel through an upload buffer. The buffer and what it holds stay.
        target.inPlace = false;
        // Sized to the existing capacity so both buffers share the same offsets; if the range
        // needs more, the code below replaces the pair.
        target.uploadBuffer = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(target.capacity));
    }
    const bool recreate = target.buffer == nullptr || (hasRange(upload) && target.capacity < needed);
    if (!recreate) return;
    // The views were made from the old buffer, so they go before it is replaced.
    target.views.clear();
    target.capacity = BufferUploader::capacityFor(needed);
    target.buffer = device->createBuffer(rhi::RenderBufferDesc::DefaultBuffer(target.capacity, upload.bufferFlags));
    target.inPlace = upload.inPlace && target.buffer && target.buffer->map() != nullptr;
    target.uploadBuffer =
        target.inPlace ? nullptr : device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(target.capacity));
    if (target.buffer) {
        for (uint32_t format : upload.formats) {
            target.views.push_back(target.buffer->createBufferFormattedView(static_cast<rhi::RenderFormat>(format)));
        }
    }
    // A new buffer receives the whole array.
    upload.begin = 0;
}

}  // namespace

uint64_t BufferUploader::capacityFor(uint64_t needed) {
    // For example, 171 bytes give 256, while 1000 give 1500, rounded up to 1536. A need of zero
    // still yields 256.
    const uint64_t grown = 3 * needed < 514 ? 256 : (3 * needed) >> 1;
    return (grown + 255) & ~uint64_t(255);
}

BufferUploader::BufferUploader(rhi::RenderDevice* device) : device_(device) {
    // Set before the thread starts, so a destructor that runs before its first step stops it.
    running_ = true;
    thread_ = std::thread(&BufferUploader::threadLoop, this);
}

BufferUploader::~BufferUploader() {
    // The protected default constructor starts no thread, so there is nothing to join.
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(uploadMutex_);
        // Changed under the mutex so the thread cannot miss the notification between testing its
        // condition and going to sleep.
        running_ = false;
    }
    uploadCondition_.notify_all();
    thread_.join();
}

void BufferUploader::submit(RenderWorker* worker, const std::vector<BufferUpload>& uploads) {
    {
        std::lock_guard lock(uploadMutex_);
        std::lock_guard help(helpMutex_);
        if (&uploads != &uploads_) uploads_ = uploads;
        pieces_.clear();
        for (size_t i = 0; i < uploads_.size(); i++) {
            BufferUpload& upload = uploads_[i];
            if (upload.target == nullptr) continue;
            // This may reset begin in the stored copy, so the pieces and the later GPU copy both
            // cover the whole array; the caller's list is unchanged.
            resize(worker->device, upload);
            if (!hasRange(upload) || writtenBuffer(*upload.target) == nullptr) continue;
            const uint64_t last = upload.end * upload.stride;
            // With a stride of 16 and elements 0 to 40000, the 640000 bytes become two pieces of
            // 262144 and one of 115712.
            for (uint64_t first = upload.begin * upload.stride; first < last; first += pieceBytes) {
                pieces_.push_back({i, first, std::min(last, first + pieceBytes)});
            }
        }
        nextPiece_ = 0;
        piecesLeft_ = pieces_.size();
        std::lock_guard done(doneMutex_);
        uploading_ = !pieces_.empty();
        if (!uploading_) return;
        submitted_++;
    }
    uploadCondition_.notify_all();
}

void BufferUploader::copyPieces() {
    for (;;) {
        // Each index goes to one thread only, so pieces are copied without a lock between the two
        // copiers.
        const size_t index = nextPiece_.fetch_add(1);
        if (index >= pieces_.size()) return;
        const Piece& piece = pieces_[index];
        const BufferUpload& upload = uploads_[piece.upload];
        rhi::RenderBuffer* destination = writtenBuffer(*upload.target);
        auto* mapped = static_cast<uint8_t*>(destination->map());
        if (mapped != nullptr) {
            std::memcpy(mapped + piece.first, static_cast<const uint8_t*>(upload.data) + piece.first, piece.last - piece.first);
            const rhi::RenderRange written{piece.first, piece.last};
            destination->unmap(0, &written);
        }
        // fetch_sub returns the previous value, so 1 marks the last piece finished, whichever
        // thread copied it.
        if (piecesLeft_.fetch_sub(1) == 1) {
            {
                std::lock_guard done(doneMutex_);
                uploading_ = false;
            }
            doneCondition_.notify_all();
        }
    }
}

void BufferUploader::waitForUploads() {
    {
        // The thread holds uploadMutex_ while it copies; taking that here would block instead of
        // sharing the work.
        std::lock_guard help(helpMutex_);
        copyPieces();
    }
    // No piece is left to claim, but the thread may still be copying one it took earlier.
    std::unique_lock lock(doneMutex_);
    doneCondition_.wait(lock, [this] { return !uploading_; });
}

void BufferUploader::threadLoop() {
    setCurrentThreadName("Prism Buffer");
    std::unique_lock lock(uploadMutex_);
    for (;;) {
        // Comparing counters catches a submission made before the thread first waits, when its
        // notification reaches nobody.
        uploadCondition_.wait(lock, [this] { return !running_ || taken_ != submitted_; });
        if (!running_) return;
        taken_ = submitted_;
        copyPieces();
    }
}

void BufferUploader::recordBarriers(RenderWorker* worker, uint32_t stages, uint32_t access) {
    barrierScratch.clear();
    for (const BufferUpload& upload : uploads_) {
        if (copiedOnGPU(upload)) barrierScratch.push_back({upload.target->buffer.get(), access});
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
        if (!copiedOnGPU(upload)) continue;
        // Source and destination use the same offset: elements 10 to 30 with a stride of 16 copy
        // 320 bytes at offset 160.
        const uint64_t offset = upload.begin * upload.stride;
        worker->commandList->copyBufferRegion(upload.target->buffer.get(), offset, upload.target->uploadBuffer.get(), offset,
                                              (upload.end - upload.begin) * upload.stride);
    }
}

bool BufferUploader::copiesOnGPU() const { return std::any_of(uploads_.begin(), uploads_.end(), copiedOnGPU); }

void BufferUploader::commandListAfterBarriers(RenderWorker* worker) {
    recordBarriers(worker, rhi::RenderBarrierStage::ALL, rhi::RenderBufferAccess::READ);
}

}  // namespace Prism
