/*
 * Hands the present queue the objects it works with. Setup stores bare pointers and takes no
 * ownership, so the caller keeps them alive while the queue uses them; the application may pass a
 * null swap chain.
 */
#include "application/present_queue.h"

namespace Prism {

void PresentQueue::setup(ApplicationWindow* newWindow, rhi::RenderDevice* newDevice, rhi::RenderSwapChain* newSwapChain,
                         RenderWorker* newWorker, WorkloadQueue* newWorkloadQueue, QueueSharedState* newSharedState,
                         ShaderLibrary* newShaderLibrary, UserConfiguration::GraphicsAPI api) {
    window = newWindow;
    device = newDevice;
    swapChain = newSwapChain;
    worker = newWorker;
    workloadQueue = newWorkloadQueue;
    sharedState = newSharedState;
    shaderLibrary = newShaderLibrary;
    graphicsAPI = api;
}

}  // namespace Prism
