#pragma once
// The machine's Vulkan device with what the end of a renderer frame needs from it: the
// framebuffer graphics worker and the shader library with its common shaders and pipelines.
// Made once per process; `device` is null on a machine without Vulkan.
#include <memory>

#include "gpu/render_worker.h"
#include "rhi/rhi.h"
#include "rhi/vulkan.h"
#include "shaders/shader_library.h"

namespace bench {

struct PrismDevice {
    std::unique_ptr<rhi::RenderInterface> interface;
    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<Prism::RenderWorker> worker;
    std::unique_ptr<Prism::ShaderLibrary> library;
    static PrismDevice& get() {
        static PrismDevice d = [] {
            PrismDevice d;
            d.interface = rhi::CreateVulkanInterface({});
            if (d.interface) d.device = d.interface->createDevice();
            if (d.device) {
                d.worker = std::make_unique<Prism::RenderWorker>(d.device.get(), "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);
                d.library = std::make_unique<Prism::ShaderLibrary>(false, true);
                d.library->setupCommonShaders(d.interface.get(), d.device.get());
                d.library->createPipelines(d.interface.get(), d.device.get(), rhi::RenderMultisampling{});
            }
            return d;
        }();
        return d;
    }
};

}  // namespace bench
