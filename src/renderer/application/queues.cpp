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

void WorkloadQueue::waitForProcessed(uint64_t) {}

void WorkloadQueue::waitWhileProcessing() {}

int32_t WorkloadQueue::lastWrittenIndex() const { return 0; }

void WorkloadQueue::repeatLast() {}

}  // namespace Prism
