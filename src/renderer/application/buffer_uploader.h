#pragma once
// Copies of CPU-side arrays into GPU buffers: the records of one upload list and the
// uploader they are handed to.
#include <cstdint>
#include <memory>
#include <vector>

#include "rhi/rhi.h"

namespace Prism {

class RenderWorker;

// One GPU buffer that receives uploads, owned by whoever owns the data.
struct UploadTarget {
    std::unique_ptr<rhi::RenderBuffer> uploadBuffer;  // upload heap
    std::unique_ptr<rhi::RenderBuffer> buffer;        // default heap; null until the first upload
    std::vector<std::unique_ptr<rhi::RenderBufferFormattedView>> views;
    uint64_t capacity = 0;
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
};

// Takes upload lists. The upload thread, the sizing of the targets and the copy commands
// belong to the implementation; callers only hand lists over.
class BufferUploader {
public:
    virtual ~BufferUploader() = default;
    virtual void submit(RenderWorker* worker, const std::vector<BufferUpload>& uploads) = 0;
};

}  // namespace Prism
