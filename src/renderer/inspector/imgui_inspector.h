#pragma once
// The inspector that owns Dear ImGui for the renderer: its context, the SDL2 platform back end
// and the Vulkan renderer back end, the frame in which the windows are built (graphics thread)
// and the recording of what they drew into the swap chain's framebuffer (present thread).
#include <filesystem>
#include <memory>
#include <mutex>

#include "config/user_configuration.h"
#include "queues/inspector.h"
#include "rhi/rhi.h"

struct SDL_Window;

namespace Prism {

class ImGuiInspector : public Inspector {
public:
    // A device without native handles or render passes (or an API other than Vulkan) gets an
    // inspector whose windows are built but never drawn.
    ImGuiInspector(rhi::RenderDevice* device, rhi::RenderSwapChain* swapChain, UserConfiguration::GraphicsAPI graphicsAPI,
                   SDL_Window* window);
    ~ImGuiInspector() override;

    bool handleSdlEvent(SDL_Event* event) override;
    void draw(rhi::RenderCommandList* list, const rhi::RenderFramebuffer* framebuffer) override;
    void setLayoutFile(const std::filesystem::path& path) override;
    void startFrame() override;
    void endFrame() override;

    // Whether ImGui's Vulkan back end is up (draw records something).
    bool drawsWithVulkan() const { return vulkanReady_; }

private:
    void uploadFonts();

    rhi::RenderDevice* device_;
    rhi::RenderSwapChain* swapChain_;
    UserConfiguration::GraphicsAPI graphicsAPI_;
    SDL_Window* window_;
    rhi::RenderNativeHandles native_;
    std::unique_ptr<rhi::RenderNativeRenderPass> renderPass_;
    void* descriptorPool_ = nullptr;  // VkDescriptorPool
    bool vulkanReady_ = false;
    std::mutex lock_;
    std::unique_lock<std::mutex> frameLock_{lock_, std::defer_lock};
};

class Application;
// The inspector for the application's device, swap chain, interface and window (the factory
// the host hands the application for F1).
std::unique_ptr<Inspector> makeImGuiInspector(Application& application);

// The result check handed to the Vulkan back end: a non-zero code is printed in hexadecimal.
void checkImGuiVulkanResult(int32_t code);
// The function loader handed to the Vulkan back end: the instance's entry point of that name
// (`userData` is the inspector's native handles).
void (*loadImGuiVulkanFunction(const char* name, void* userData))();

}  // namespace Prism
