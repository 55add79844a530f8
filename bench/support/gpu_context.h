#pragma once
// The machine's Vulkan device with one direct queue, command list and fence, for the
// benchmarks that run work on the device.
#include <memory>
#include "rhi/rhi.h"
#include "rhi/vulkan.h"

namespace bench {

struct GpuContext {
    std::unique_ptr<rhi::RenderInterface> interface;
    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<rhi::RenderCommandQueue> queue;
    std::unique_ptr<rhi::RenderCommandList> list;
    std::unique_ptr<rhi::RenderCommandFence> fence;

    // False when the machine has no Vulkan device.
    bool open() {
        interface = rhi::CreateVulkanInterface({});
        if (interface) device = interface->createDevice();
        if (!device) return false;
        queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
        list = queue->createCommandList();
        fence = device->createCommandFence();
        return true;
    }
    // Ends the list, submits it and waits for it.
    void submitAndWait() {
        list->end();
        queue->executeCommandLists(list.get(), fence.get());
        queue->waitForCommandFence(fence.get());
    }
};

}  // namespace bench
