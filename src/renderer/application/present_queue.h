#pragma once
// The queue of screen updates between the graphics thread and the present thread. What exists
// so far is its set-up: the objects it presents with.
#include "config/user_configuration.h"

namespace rhi {
class RenderDevice;
class RenderSwapChain;
}  // namespace rhi

namespace Prism {

class ApplicationWindow;
class RenderWorker;
class ShaderLibrary;
class WorkloadQueue;
struct QueueSharedState;

class PresentQueue {
public:
    void setup(ApplicationWindow* window, rhi::RenderDevice* device, rhi::RenderSwapChain* swapChain, RenderWorker* worker,
               WorkloadQueue* workloadQueue, QueueSharedState* sharedState, ShaderLibrary* shaderLibrary,
               UserConfiguration::GraphicsAPI graphicsAPI);

    ApplicationWindow* window = nullptr;
    rhi::RenderDevice* device = nullptr;
    rhi::RenderSwapChain* swapChain = nullptr;
    RenderWorker* worker = nullptr;
    WorkloadQueue* workloadQueue = nullptr;
    QueueSharedState* sharedState = nullptr;
    ShaderLibrary* shaderLibrary = nullptr;
    UserConfiguration::GraphicsAPI graphicsAPI = UserConfiguration::GraphicsAPI::Automatic;
    // The inspector shows framebuffers as they are in memory: nothing is presented early.
    bool rawFramebufferView = false;
};

}  // namespace Prism
