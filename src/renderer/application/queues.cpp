#include "application/present_queue.h"
#include "application/workload_queue.h"

namespace Prism {

void WorkloadQueue::setup(rhi::RenderDevice* newDevice, RenderWorker* newWorker, BufferUploader* newUploaders[3],
                          PresentQueue* newPresentQueue, QueueSharedState* newSharedState, ShaderCache* newShaderCache,
                          TextureCache* newTextureCache, ShaderLibrary* newShaderLibrary, UserConfiguration::GraphicsAPI api) {
    device = newDevice;
    worker = newWorker;
    for (int i = 0; i < 3; i++) uploaders[i] = newUploaders[i];
    presentQueue = newPresentQueue;
    sharedState = newSharedState;
    shaderCache = newShaderCache;
    textureCache = newTextureCache;
    shaderLibrary = newShaderLibrary;
    graphicsAPI = api;
}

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
