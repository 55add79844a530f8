// Dear ImGui for the renderer: set-up and shut-down of its context and back ends in the order
// they need, the frame the windows are built in, and the recording of the draw data.
#include "inspector/imgui_inspector.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>
#include <backends/imgui_impl_vulkan.h>

#include <cstdio>
#include <string>

#include "application/prism_application.h"

namespace Prism {

namespace {

// ImGui keeps a pointer to its layout file's name; the name lives as long as the process.
std::string& layoutFileName() {
    static std::string name;
    return name;
}

// Looks the entry point up through the same loader the back end uses. The const_cast only
// satisfies the loader's void* parameter, which it reads back as const. F has to be the PFN type
// that belongs to the name, because the cast checks nothing.
template <class F>
F deviceFunction(const rhi::RenderNativeHandles& native, const char* name) {
    return reinterpret_cast<F>(loadImGuiVulkanFunction(name, const_cast<rhi::RenderNativeHandles*>(&native)));
}

}  // namespace

// The inspector receives bare pointers, so the device, swap chain and window stay the
// application's and have to outlive it; the destructor still calls the device. A missing window
// becomes null, which the constructor accepts.
std::unique_ptr<Inspector> makeImGuiInspector(Application& application) {
    SDL_Window* window = application.appWindow ? application.appWindow->sdlWindow : nullptr;
    return std::make_unique<ImGuiInspector>(application.device.get(), application.swapChain.get(), application.createdGraphicsAPI,
                                            window);
}

// Reports only, so the caller carries on after an error. Negative Vulkan codes appear in two's
// complement: VK_ERROR_DEVICE_LOST, which is -4, prints as 0xFFFFFFFC.
void checkImGuiVulkanResult(int32_t code) {
    if (code != 0) std::fprintf(stderr, "ImGui Vulkan Backend failed with error code 0x%X.\n", uint32_t(code));
}

void (*loadImGuiVulkanFunction(const char* name, void* userData))() {
    const auto* native = static_cast<const rhi::RenderNativeHandles*>(userData);
    // A null result makes ImGui_ImplVulkan_LoadFunctions report failure, and the constructor then
    // stops before creating any Vulkan object.
    if (native == nullptr || native->getInstanceProcAddr == nullptr) return nullptr;
    auto getProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(native->getInstanceProcAddr);
    return getProc(static_cast<VkInstance>(native->instance), name);
}

// Builds up in stages: context, SDL2 back end, function table, render pass, descriptor pool,
// Vulkan back end, fonts. Each early return leaves vulkanReady_ false, and the destructor releases
// only the stages that were reached.
ImGuiInspector::ImGuiInspector(rhi::RenderDevice* device, rhi::RenderSwapChain* swapChain,
                               UserConfiguration::GraphicsAPI graphicsAPI, SDL_Window* window)
    : device_(device), swapChain_(swapChain), graphicsAPI_(graphicsAPI), window_(window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::StyleColorsDark();
    // Comes before the Vulkan checks, so windows still get input and frame timing when nothing can
    // be drawn.
    if (window_ != nullptr) ImGui_ImplSDL2_InitForVulkan(window_);

    if (graphicsAPI_ != UserConfiguration::GraphicsAPI::Vulkan || device_ == nullptr || swapChain_ == nullptr) return;
    native_ = device_->getNativeHandles();
    if (native_.device == nullptr || swapChain_->getTextureCount() == 0) return;
    // The lambda captures nothing, as it has to convert to a plain function pointer; the handles
    // travel as user data instead.
    if (!ImGui_ImplVulkan_LoadFunctions(
            [](const char* name, void* user) -> PFN_vkVoidFunction { return loadImGuiVulkanFunction(name, user); }, &native_)) {
        return;
    }
    // The format comes from the first swap chain texture, hence the texture count check above. The
    // back end builds its pipeline for this render pass, and draw begins the same one.
    renderPass_ = device_->createNativeRenderPass(swapChain_->getTexture(0)->getDesc().format);
    if (!renderPass_) return;

    // One set with one image sampler is enough for the font atlas. Showing further textures
    // through ImGui would need both descriptorCount and maxSets raised.
    VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &size;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    const VkResult made = deviceFunction<PFN_vkCreateDescriptorPool>(native_, "vkCreateDescriptorPool")(
        static_cast<VkDevice>(native_.device), &poolInfo, nullptr, &pool);
    checkImGuiVulkanResult(made);
    if (made != VK_SUCCESS) return;
    // Stored before the back end starts, so the destructor frees the pool even if
    // ImGui_ImplVulkan_Init fails.
    descriptorPool_ = pool;

    const rhi::RenderNativeQueue queue = swapChain_->getNativeQueue();
    ImGui_ImplVulkan_InitInfo info{};
    info.Instance = static_cast<VkInstance>(native_.instance);
    info.PhysicalDevice = static_cast<VkPhysicalDevice>(native_.physicalDevice);
    info.Device = static_cast<VkDevice>(native_.device);
    info.QueueFamily = queue.family;
    info.Queue = static_cast<VkQueue>(queue.queue);
    info.DescriptorPool = pool;
    // 2 is the smallest value the back end accepts for either count.
    info.MinImageCount = 2;
    info.ImageCount = 2;
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.CheckVkResultFn = [](VkResult result) { checkImGuiVulkanResult(int32_t(result)); };
    if (!ImGui_ImplVulkan_Init(&info, static_cast<VkRenderPass>(renderPass_->handle()))) return;
    // Set only after a successful start, since this flag lets startFrame, draw and the destructor
    // call the Vulkan back end.
    vulkanReady_ = true;
    uploadFonts();
}

// Uploads the font atlas once, on a queue, list and fence that live only for this call, and blocks
// until the GPU has finished.
void ImGuiInspector::uploadFonts() {
    std::unique_ptr<rhi::RenderCommandQueue> queue = device_->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    std::unique_ptr<rhi::RenderCommandList> list = queue->createCommandList();
    std::unique_ptr<rhi::RenderCommandFence> fence = device_->createCommandFence();
    list->begin();
    ImGui_ImplVulkan_CreateFontsTexture(static_cast<VkCommandBuffer>(list->nativeCommandBuffer()));
    list->end();
    queue->executeCommandLists(list.get(), fence.get());
    // The copy reads from the upload buffer, so that buffer may be destroyed only after the fence
    // has signalled.
    queue->waitForCommandFence(fence.get());
    ImGui_ImplVulkan_DestroyFontUploadObjects();
}

// Tears down in reverse order of set-up. Taking the lock waits for a frame or a draw on another
// thread to finish; the thread that called startFrame must call endFrame before destroying the
// inspector.
ImGuiInspector::~ImGuiInspector() {
    std::lock_guard guard(lock_);
    if (vulkanReady_) {
        // The last frames drawn may still be reading ImGui's buffers.
        device_->waitIdle();
        ImGui_ImplVulkan_Shutdown();
    }
    renderPass_.reset();
    // The back end allocates its descriptor set from this pool, so the pool goes after the back
    // end's shutdown.
    if (descriptorPool_ != nullptr) {
        deviceFunction<PFN_vkDestroyDescriptorPool>(native_, "vkDestroyDescriptorPool")(
            static_cast<VkDevice>(native_.device), static_cast<VkDescriptorPool>(descriptorPool_), nullptr);
    }
    if (window_ != nullptr) ImGui_ImplSDL2_Shutdown();
    // Last, because both back ends' shutdowns still use the context.
    ImGui::DestroyContext();
}

void ImGuiInspector::setLayoutFile(const std::filesystem::path& path) {
    layoutFileName() = path.string();
    // Assigning the string can move its characters, so ImGui's pointer is refreshed on every call.
    ImGui::GetIO().IniFilename = layoutFileName().c_str();
}

// Takes the lock and keeps it until endFrame, so draw can't see a half-built frame. Each call
// needs its endFrame before the next one; locking frameLock_ twice throws.
void ImGuiInspector::startFrame() {
    frameLock_.lock();
    if (window_ != nullptr) {
        ImGui_ImplSDL2_NewFrame();
    } else {
        // No window to ask: a fixed display, so a frame can still be built.
        ImGuiIO& io = ImGui::GetIO();
        if (io.DisplaySize.x <= 0.0f && swapChain_ != nullptr) {
            io.DisplaySize = ImVec2(float(swapChain_->getWidth()), float(swapChain_->getHeight()));
        }
        // Catches a missing swap chain and one whose width is still 0: ImGui's initial size of -1
        // becomes 0 from the swap chain, then 640 by 480 here.
        if (io.DisplaySize.x <= 0.0f) io.DisplaySize = ImVec2(640.0f, 480.0f);
        io.DeltaTime = 1.0f / 60.0f;
    }
    if (vulkanReady_) ImGui_ImplVulkan_NewFrame();
    ImGui::NewFrame();
}

// Render turns the windows into draw data, which stays valid until the next NewFrame; only then is
// the lock released for draw.
void ImGuiInspector::endFrame() {
    ImGui::Render();
    if (frameLock_.owns_lock()) frameLock_.unlock();
}

void ImGuiInspector::draw(rhi::RenderCommandList* list, const rhi::RenderFramebuffer* framebuffer) {
    std::lock_guard guard(lock_);
    ImDrawData* data = ImGui::GetDrawData();
    // The draw data is null until a first frame has been rendered.
    if (data == nullptr || !vulkanReady_ || list == nullptr) return;
    void* commandBuffer = list->beginNativeRenderPass(renderPass_.get(), framebuffer);
    // No native pass was begun in this case, so there is none to end.
    if (commandBuffer == nullptr) return;
    ImGui_ImplVulkan_RenderDrawData(data, static_cast<VkCommandBuffer>(commandBuffer));
    list->endNativeRenderPass();
}

// ImGui sees the event first; true then tells the caller that ImGui wants it. A key press while an
// ImGui text field is active returns true, and the same key with no ImGui focus returns false.
bool ImGuiInspector::handleSdlEvent(SDL_Event* event) {
    if (window_ == nullptr || !ImGui_ImplSDL2_ProcessEvent(event)) return false;
    const ImGuiIO& io = ImGui::GetIO();
    switch (event->type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL: return io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return io.WantCaptureKeyboard;
        default: return false;
    }
}

}  // namespace Prism
