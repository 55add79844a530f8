#pragma once
// The queue of recorded frames between the graphics thread and the workload thread. What
// exists so far is its set-up: the objects it renders with.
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
};

}  // namespace Prism
