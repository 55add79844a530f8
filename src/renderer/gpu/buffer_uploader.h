#pragma once
// Copies of CPU-side arrays into GPU buffers. The uploader grows each target buffer when it is
// too small, copies the changed element range into the target's CPU-visible upload buffer on a
// thread of its own, and lets the caller record the barriers and copies that move the range
// into the GPU-side buffer. Entries that allow it are written straight into GPU buffers the
// processor can map, with nothing to record.
//
// One submission: fill the list, submit, later waitForUploads, then on the command list
// commandListBeforeBarriers, commandListCopyCommands, commandListAfterBarriers, and the work
// that reads the buffers. The copy is cut into pieces; a caller that waits for it copies the
// pieces the thread has not taken yet, so it never idles behind a thread that was slow to wake.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "rhi/rhi.h"

namespace Prism {

class RenderWorker;

// One GPU buffer that receives uploads, owned by whoever owns the data.
struct UploadTarget {
    std::unique_ptr<rhi::RenderBuffer> uploadBuffer;  // upload heap; null when in place
    std::unique_ptr<rhi::RenderBuffer> buffer;        // default heap; null until the first upload
    std::vector<std::unique_ptr<rhi::RenderBufferFormattedView>> views;
    uint64_t capacity = 0;
    // The processor writes `buffer` itself (a device whose GPU memory it can map, such as a
    // software or unified-memory device): no upload buffer, no copy on the command list.
    bool inPlace = false;
};

// One entry of an upload list: elements [begin, end) of `data` go to the same offsets of the
// target. Null data uploads nothing.
struct BufferUpload {
    const void* data = nullptr;
    uint64_t begin = 0;
    uint64_t end = 0;
    uint64_t stride = 0;
    uint32_t bufferFlags = 0;
    std::vector<uint32_t> formats;  // one formatted view of the target per format
    UploadTarget* target = nullptr;
    // The caller has no GPU work reading the target pending while it uploads (it waits for its
    // work before the next upload): a target whose GPU buffer the processor can map is then
    // written in place. Without it the bytes always travel through the upload buffer.
    bool inPlace = false;

    // Elements [0, count) of `data`, `stride` bytes each, into a buffer of the usage flags.
    static BufferUpload whole(const void* data, uint64_t count, uint64_t stride, uint32_t bufferFlags, UploadTarget* target) {
        BufferUpload u;
        u.data = data;
        u.end = count;
        u.stride = stride;
        u.bufferFlags = bufferFlags;
        u.target = target;
        return u;
    }
};

class BufferUploader {
public:
    // Starts the upload thread ("Prism Buffer"); std::system_error when it cannot.
    explicit BufferUploader(rhi::RenderDevice* device);
    BufferUploader(const BufferUploader&) = delete;
    BufferUploader& operator=(const BufferUploader&) = delete;
    // Stops and joins the thread.
    virtual ~BufferUploader();

    // Takes a copy of the list, sizes the targets' buffers on the worker's device and hands the
    // copy to the upload thread. A submission made while a copy runs waits for it.
    virtual void submit(RenderWorker* worker, const std::vector<BufferUpload>& uploads);
    // Blocks until the last submission's ranges are in the upload buffers, copying pieces
    // itself meanwhile; returns at once when nothing is pending.
    void waitForUploads();

    // For every entry with data and a non-empty range, after waitForUploads: the GPU buffers
    // made ready for the copy, the copies of the ranges, and the buffers made ready for reading
    // by graphics, compute and copy work.
    void commandListBeforeBarriers(RenderWorker* worker);
    void commandListCopyCommands(RenderWorker* worker);
    void commandListAfterBarriers(RenderWorker* worker);
    // Whether the last submission has an entry that the command list must copy (false when
    // every range was written in place or nothing had a range).
    bool copiesOnGPU() const;

    // Bytes given to a target that needs `needed` bytes: 1.5 times the need (256 for small
    // needs) rounded up to a multiple of 256. Buffers never shrink.
    static uint64_t capacityFor(uint64_t needed);

    // The largest piece of one entry's range that one thread copies at a time.
    static constexpr uint64_t pieceBytes = 256 * 1024;

protected:
    // No thread: for doubles that take the lists themselves.
    BufferUploader() = default;

private:
    // Bytes [first, last) of entry `upload` of the list.
    struct Piece {
        size_t upload;
        uint64_t first, last;
    };

    void threadLoop();
    // Copies pieces not yet taken until none is left; whoever finishes the last one ends the
    // upload.
    void copyPieces();
    void recordBarriers(RenderWorker* worker, uint32_t stages, uint32_t access);

    rhi::RenderDevice* device_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_{false};
    bool uploading_ = false;  // under doneMutex_
    uint64_t submitted_ = 0;  // submissions made and taken up by the thread, under uploadMutex_
    uint64_t taken_ = 0;
    // The thread copies under uploadMutex_; a waiter under helpMutex_. A submission holds both
    // while it changes the list and its pieces.
    std::mutex uploadMutex_;
    std::mutex helpMutex_;
    std::mutex doneMutex_;
    std::condition_variable uploadCondition_;
    std::condition_variable doneCondition_;
    std::vector<BufferUpload> uploads_;
    std::vector<Piece> pieces_;
    std::atomic<size_t> nextPiece_{0};
    std::atomic<size_t> piecesLeft_{0};
};

}  // namespace Prism
