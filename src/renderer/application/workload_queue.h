#pragma once
// The queue of recorded frames between the graphics thread and the workload thread. What
// exists so far is its set-up and the waits the present side uses; with no workload thread
// yet, every workload counts as processed at once.
#include <cstdint>

#include "config/user_configuration.h"

namespace rhi {
class RenderDevice;
}

namespace Prism {

class BufferUploader;
class PresentQueue;
class RenderWorker;
class ShaderCache;
class ShaderLibrary;
class TextureCache;
struct QueueSharedState;

class WorkloadQueue {
public:
    void setup(rhi::RenderDevice* device, RenderWorker* worker, BufferUploader* uploaders[3], PresentQueue* presentQueue,
               QueueSharedState* sharedState, ShaderCache* shaderCache, TextureCache* textureCache, ShaderLibrary* shaderLibrary,
               UserConfiguration::GraphicsAPI graphicsAPI);

    rhi::RenderDevice* device = nullptr;
    RenderWorker* worker = nullptr;
    BufferUploader* uploaders[3] = {};
    PresentQueue* presentQueue = nullptr;
    QueueSharedState* sharedState = nullptr;
    ShaderCache* shaderCache = nullptr;
    TextureCache* textureCache = nullptr;
    ShaderLibrary* shaderLibrary = nullptr;
    UserConfiguration::GraphicsAPI graphicsAPI = UserConfiguration::GraphicsAPI::Automatic;

    // Blocks until workload `id` has been processed (or the thread stops).
    void waitForProcessed(uint64_t id);
    // Returns when the thread is between workloads.
    void waitWhileProcessing();
    int32_t lastWrittenIndex() const;
    // The last workload is processed again.
    void repeatLast();
};

}  // namespace Prism
