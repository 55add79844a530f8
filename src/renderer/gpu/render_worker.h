#pragma once
// A named GPU submission context: one command queue, one command list and one fence on the
// device, used by one thread at a time to record work, submit it and wait for it.
#include <memory>
#include <string>

#include "rhi/rhi.h"

namespace Prism {

class RenderWorker {
public:
    // Queue types: 1 (direct) for graphics work, 3 for copies.
    RenderWorker(rhi::RenderDevice* device, const std::string& name, rhi::RenderCommandListType queueType);
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;
    // Fence, command list and queue are released in that order.
    ~RenderWorker();

    // Submits the command list (no semaphores), signalling the fence.
    void execute();
    // Waits for the fence, which is then ready for the next submission.
    void wait();

    rhi::RenderDevice* device = nullptr;
    std::string name;
    std::unique_ptr<rhi::RenderCommandQueue> commandQueue;
    std::unique_ptr<rhi::RenderCommandList> commandList;
    std::unique_ptr<rhi::RenderCommandFence> commandFence;
};

std::unique_ptr<RenderWorker> makeRenderWorker(rhi::RenderDevice* device, const std::string& name,
                                               rhi::RenderCommandListType queueType);

// Records one batch of work on a worker: the command list is begun here and, when the object
// goes out of scope, ended, submitted and waited for.
class RenderWorkerExecution {
public:
    explicit RenderWorkerExecution(RenderWorker* worker);
    RenderWorkerExecution(const RenderWorkerExecution&) = delete;
    RenderWorkerExecution& operator=(const RenderWorkerExecution&) = delete;
    ~RenderWorkerExecution();

private:
    RenderWorker* worker_;
};

}  // namespace Prism
