/*
 * Creates a queue, a command list and a fence on the device, then drives them through one cycle of
 * begin, end, submit and wait for each RenderWorkerExecution scope. Since the scope's destructor
 * blocks on the fence, the list is idle again when the next scope begins it.
 */
#include "gpu/render_worker.h"

namespace Prism {

RenderWorker::RenderWorker(rhi::RenderDevice* device, const std::string& name, rhi::RenderCommandListType queueType)
    : device(device), name(name) {
    commandQueue = device->createCommandQueue(queueType);
    // A null queue yields no list; execute and wait need both.
    if (commandQueue) commandList = commandQueue->createCommandList();
    commandFence = device->createCommandFence();
}

RenderWorker::~RenderWorker() {
    commandFence.reset();
    commandList.reset();
    commandQueue.reset();
}

void RenderWorker::execute() { commandQueue->executeCommandLists(commandList.get(), commandFence.get()); }

void RenderWorker::wait() { commandQueue->waitForCommandFence(commandFence.get()); }

std::unique_ptr<RenderWorker> makeRenderWorker(rhi::RenderDevice* device, const std::string& name,
                                               rhi::RenderCommandListType queueType) {
    return std::make_unique<RenderWorker>(device, name, queueType);
}

RenderWorkerExecution::RenderWorkerExecution(RenderWorker* worker) : worker_(worker) { worker_->commandList->begin(); }

RenderWorkerExecution::~RenderWorkerExecution() {
    // The list must be closed before it is submitted.
    worker_->commandList->end();
    worker_->execute();
    worker_->wait();
}

}  // namespace Prism
