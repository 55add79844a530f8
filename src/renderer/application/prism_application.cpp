/*
 * Builds the renderer from the host's objects and the user configuration, and takes it apart
 * again. The constructor starts the file dialogs, counts threads and resolves paths; setup does
 * the rest in one pass, where later stages take raw pointers to what earlier ones made and the
 * renderer state finally receives them together. Application owns these objects through unique_ptr
 * members, and end frees them by hand, users before the things they use. A setup that fails
 * returns its code and leaves what it had built in place, for end or the destructor to release.
 */
#include "application/prism_application.h"

#include <cstdio>
#include <thread>

#include "application/setup_rules.h"
#include "common/compiler_libraries.h"
#include "common/file_dialog.h"
#include "framebuffers/render_target_manager.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"
#include "gpu/buffer_uploader.h"
#include "gpu/render_worker.h"
#include "platform/memory.h"
#include "queues/present_queue.h"
#include "queues/queue_shared_state.h"
#include "queues/workload_queue.h"
#include "rhi/vulkan.h"
#include "shaders/shader_cache.h"
#include "shaders/shader_library.h"
#include "texture_cache/texture_cache.h"

namespace Prism {

namespace {

using API = UserConfiguration::GraphicsAPI;
using Result = Application::SetupResult;

// The renderer state raises interrupts through the host's check.
void checkHostInterrupts(RendererState* state) {
    // The renderer state is given this callback in its constructor but the application pointer
    // only at the end of setup, so the pointer is tested as well as the host's optional function.
    Application* application = state->ext.application;
    if (application != nullptr && application->core.checkInterrupts != nullptr) application->core.checkInterrupts();
}

}  // namespace

const char* setupResultName(Application::SetupResult result) {
    switch (result) {
        case Result::Success: return "Success";
        case Result::LibrariesNotLoaded: return "LibrariesNotLoaded";
        case Result::GraphicsApiUnsupported: return "GraphicsApiUnsupported";
        case Result::GraphicsApiInitFailed: return "GraphicsApiInitFailed";
        case Result::NoCompatibleDevice: return "NoCompatibleDevice";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new result lacks its name.
    return "?";
}

std::unique_ptr<rhi::RenderInterface> Application::createInterface(UserConfiguration::GraphicsAPI api) {
    // Any other API yields null rather than an error. Setup relies on this: a null interface
    // leaves the device null, which is what starts the fallback under Automatic.
    if (api == API::Vulkan) return rhi::CreateVulkanInterface();
    return nullptr;
}

Application::Application(const ApplicationCore& hostCore, const ApplicationConfiguration& hostConfig)
    : core(hostCore),
      appConfig(hostConfig),
      configurationFile_(hostConfig.appId, hostConfig.dataPath, hostConfig.useUserDataFolder, hostConfig.useConfigurationFile) {
    FileDialog::initialize();
    // Remembered so that end finishes the dialogs once, even though the destructor calls end again
    // after the host did.
    fileDialogsStarted_ = true;
    reserved = 0;
    const unsigned threads = std::thread::hardware_concurrency();
    // The standard library returns 0 when it cannot tell the number of hardware threads; one is
    // assumed then.
    threadsAvailable = threads == 0 ? 1 : threads;
    inspectorShown = false;
    paths = configurationFile_.userPaths();
    // From here on appConfig holds the resolved user folder, not the dataPath the host passed in.
    if (appConfig.useUserDataFolder) appConfig.dataPath = paths.userPath;
}

Application::~Application() {
    // Everything made from the window, such as the swap chain, is gone once end returns, so the
    // window can follow. The interpreter was given a raw pointer to the renderer state; end leaves
    // the interpreter alive, and it goes last.
    end();
    appWindow.reset();
    rendererState.reset();
    interpreter.reset();
}

bool Application::loadConfiguration() { return configurationFile_.loadConfiguration(userConfig); }

bool Application::saveConfiguration() { return configurationFile_.saveConfiguration(userConfig); }

Application::SetupResult Application::setup(uint32_t threadId) {
    // Checked before anything is built, so this failure leaves no new objects behind.
    if (!loadCompilerLibraries()) {
        std::fprintf(stderr, "Failed to load dynamic libraries. Make sure the dependencies are next to the Plugin's DLL.\n");
        return Result::LibrariesNotLoaded;
    }
    // When loading fails, the settings in memory are written out, so that a first run can leave a
    // file to edit. The result of saving is not checked: set-up goes on with the settings in
    // memory either way.
    if (!loadConfiguration()) saveConfiguration();

    interpreter = std::make_unique<Interpreter>(microcodeDatabase != nullptr ? *microcodeDatabase : GBIDatabase::builtIn());
    rendererState = std::make_unique<RendererState>(core.rdram, core.miInterruptRegister, &checkHostInterrupts,
                                                     core.rdramSize != 0 ? core.rdramSize : recomp::rdram_usable_size);
    // The interpreter gets a bare pointer; the renderer state stays owned by the application.
    interpreter->setState(rendererState.get());

    appWindow = std::make_unique<ApplicationWindow>();
    if (core.window != nullptr) {
        appWindow->setup(core.window, this, threadId);
    } else {
        appWindow->setupOwnWindow("Prism", this);
    }
    // The rate found here is read back further down, when the shared state's display refresh rate
    // is filled in.
    appWindow->detectRefreshRate();

    // A texture cache from an earlier set-up goes first: its threads submit to the texture
    // workers and its textures live on the device, both of which may be replaced below.
    textureCache.reset();
    // The configured value stays untouched beside the resolved one. The fallback and the vendor
    // rules both need to know whether the user left the choice on Automatic, which the resolved
    // API no longer tells.
    createdGraphicsAPI = UserConfiguration::resolveGraphicsAPI(userConfig.graphicsAPI);
    // A device that is still there from an earlier set-up is kept, and no second one is made.
    if (!device) {
        // The interface of the API in use and a device from it; false for an API that cannot
        // be asked for at all.
        auto makeInterfaceAndDevice = [this]() {
            switch (createdGraphicsAPI) {
                case API::D3D12:
                case API::Vulkan: renderInterface = interfaceFactory(createdGraphicsAPI); break;
                case API::Metal:
                    std::fprintf(stderr, "Metal is not supported on this platform. Please select a different Graphics API.\n");
                    return false;
                default: std::fprintf(stderr, "Unknown Graphics API specified in configuration.\n"); return false;
            }
            // True means only that the API could be asked for. The interface or the device may
            // still be null, and the callers test for that themselves.
            if (renderInterface) device = renderInterface->createDevice("");
            return true;
        };
        if (!makeInterfaceAndDevice()) return Result::GraphicsApiUnsupported;
        // Only Automatic may switch to the other API; an explicit choice fails instead. For
        // example, Automatic resolved to D3D12 gets no interface from createInterface, so device
        // stays null, createdGraphicsAPI becomes Vulkan and the lambda runs a second time. There
        // is no third try.
        if (userConfig.graphicsAPI == API::Automatic && !device) {
            if (createdGraphicsAPI == API::D3D12) {
                std::fprintf(stderr, "Unable to initialize a D3D12 device. Falling back to Vulkan.\n");
                createdGraphicsAPI = API::Vulkan;
            } else {
                std::fprintf(stderr, "Unable to initialize a Vulkan device. Falling back to D3D12.\n");
                createdGraphicsAPI = API::D3D12;
            }
            renderInterface.reset();
            if (!makeInterfaceAndDevice()) return Result::GraphicsApiUnsupported;
        }
    }
    // Tells a missing interface from a missing device. With the default factory, an explicit D3D12
    // choice ends here, because createInterface returned null for it.
    if (!renderInterface) {
        std::fprintf(stderr, "Unable to initialize graphics API.\n");
        return Result::GraphicsApiInitFailed;
    }
    if (!device) {
        std::fprintf(stderr, "Unable to find compatible graphics device.\n");
        return Result::NoCompatibleDevice;
    }

    rhi::RenderDeviceDescription description = device->getDescription();
    std::printf("Device Name: %s\n", description.name.c_str());
    std::printf("Device Vendor: 0x%X\n", description.vendor);
    std::printf("Driver Version: 0x%llx\n", static_cast<unsigned long long>(description.driverVersion));
    std::fflush(stdout);

    VendorRuleInput vendorInput;
    vendorInput.configuredAPI = userConfig.graphicsAPI;
    vendorInput.createdAPI = createdGraphicsAPI;
    vendorInput.hardwareResolve = userConfig.hardwareResolve;
    vendorInput.internalColorFormat = userConfig.internalColorFormat;
    vendorInput.vendor = description.vendor;
    vendorInput.driverVersion = description.driverVersion;
    vendorInput.deviceName = description.name;
    vendorInput.prefersHDR = device->getCapabilities().preferHDR;
    // The rules see both the configured and the created API, since some workarounds apply only
    // when the user left the choice open.
    const VendorRuleResult vendorRules = applyVendorRules(vendorInput);
    choices.useHardwareResolve = vendorRules.useHardwareResolve;
    if (vendorRules.vulkanWorkaround) {
        std::printf("Falling back to Vulkan due to device workaround.\n");
        std::fflush(stdout);
        // The device must go before its interface, and the assignment on the next line destroys
        // the old interface.
        device.reset();
        renderInterface = interfaceFactory(API::Vulkan);
        if (!renderInterface) {
            std::fprintf(stderr, "Unable to initialize graphics API.\n");
            return Result::GraphicsApiInitFailed;
        }
        createdGraphicsAPI = API::Vulkan;
        device = renderInterface->createDevice("");
        if (!device) {
            std::fprintf(stderr, "Unable to find compatible graphics device.\n");
            return Result::NoCompatibleDevice;
        }
        // The description is a copy and still describes the old device. Its memory figures set the
        // texture budgets below, so it is read again.
        description = device->getDescription();
    }

    // This reference belongs to the current device, so it is taken only after the workaround may
    // have replaced that device.
    const rhi::RenderDeviceCapabilities& caps = device->getCapabilities();
    // This one choice decides the colour format for the sample count query, the shader library and
    // the render target manager, which have to agree on it.
    choices.usesHDR = chooseHDR(userConfig.internalColorFormat, caps.preferHDR);

    drawDataUploader = std::make_unique<BufferUploader>(device.get());
    transformsUploader = std::make_unique<BufferUploader>(device.get());
    tilesUploader = std::make_unique<BufferUploader>(device.get());
    // Three uploaders are reserved for the workload queue, apart from the ones the renderer state
    // uses on the graphics side.
    for (auto& uploader : workloadUploaders) uploader = std::make_unique<BufferUploader>(device.get());

    using QueueType = rhi::RenderCommandListType;
    framebufferGraphicsWorker = makeRenderWorker(device.get(), "Framebuffer Graphics", QueueType::DIRECT);
    textureDirectWorker = makeRenderWorker(device.get(), "Texture Direct", QueueType::DIRECT);
    textureCopyWorker = makeRenderWorker(device.get(), "Texture Copy", QueueType::COPY);
    workloadGraphicsWorker = makeRenderWorker(device.get(), "Workload Graphics", QueueType::DIRECT);
    presentGraphicsWorker = makeRenderWorker(device.get(), "Present Graphics", QueueType::DIRECT);

    choices.swapChainTextureCount = swapChainTextureCount(userConfig.displayBuffering);
    // Without present wait the latency passed is 0. With it, Vulkan gets 2 and any other API gets
    // 1.
    const uint32_t frameLatency = caps.presentWait ? (createdGraphicsAPI == API::Vulkan ? 2 : 1) : 0;
    const rhi::RenderWindow nativeWindow = appWindow->renderWindow();
    // Without a native window or a present command queue there is no swap chain. Set-up still
    // succeeds: the queues receive a null pointer and the shared size is taken as 0 by 0.
    if (nativeWindow.window != 0 && presentGraphicsWorker->commandQueue) {
        swapChain = presentGraphicsWorker->commandQueue->createSwapChain(nativeWindow, choices.swapChainTextureCount,
                                                                        rhi::RenderFormat::B8G8R8A8_UNORM, frameLatency);
    }

    const uint32_t colorSamples = device->getSampleCountsSupported(RenderTarget::colorBufferFormat(choices.usesHDR));
    const uint32_t depthSamples = device->getSampleCountsSupported(RenderTarget::depthBufferFormat());
    // Written back into userConfig before the sample count is read from it, so the multisampling
    // below and the copy given to the shared state both hold a mode the device supports.
    userConfig.antialiasing = supportedAntialiasing(userConfig.antialiasing, colorSamples, depthSamples);
    choices.multisampling = makeMultisampling(userConfig.msaaSampleCount(), caps.sampleLocations);

    {
        auto library = std::make_unique<ShaderLibrary>(choices.usesHDR, choices.useHardwareResolve);
        shaderLibrary = std::move(library);
    }
    shaderLibrary->setupCommonShaders(renderInterface.get(), device.get());
    // The pipelines are built for this multisampling; the shader cache and the render target
    // manager are given the same value further down.
    shaderLibrary->createPipelines(renderInterface.get(), device.get(), choices.multisampling);

    // With 8 hardware threads this gives 4 shader compilers, 6 uber shader builders and 2 texture
    // streamers.
    const ThreadCounts threads = threadCountsFor(threadsAvailable);
    choices.shaderCompilerThreads = threads.shaderCompilers;
    choices.uberShaderThreads = threads.uberShaderBuilders;
    shaderCache = std::make_unique<ShaderCache>(threads.shaderCompilers, threads.uberShaderBuilders,
                                                std::make_shared<DeviceRasterShaderBuilder>());
    shaderCache->setup(device.get(), renderInterface->getCapabilities().shaderFormat, shaderLibrary.get(), choices.multisampling);

    choices.textureStreamWorkers = threads.textureStreamers;
    // A device with 6 GiB of dedicated memory gets a pool of 4 GiB.
    choices.textureMemoryBudget = textureMemoryBudget(description.dedicatedVideoMemory);
    textureCache = std::make_unique<TextureCache>(textureDirectWorker.get(), textureCopyWorker.get(), threads.textureStreamers,
                                                  shaderLibrary.get());
    textureCache->setTexturePoolLimit(choices.textureMemoryBudget);
    // If that memory is the host's own and the machine has 16 GiB, preloads are held to 1 GiB of
    // the pool.
    choices.preloadMemoryBudget =
        preloadMemoryBudget(choices.textureMemoryBudget, description.memoryIsHostMemory, platform::physical_memory_bytes());
    textureCache->setPreloadLimit(choices.preloadMemoryBudget);

    // Both queues are created before either is set up, because each one's setup takes a pointer to
    // the other.
    workloadQueue = std::make_unique<WorkloadQueue>();
    presentQueue = std::make_unique<PresentQueue>();
    sharedQueueState = std::make_unique<QueueSharedState>();
    {
        // The shared state holds copies of the configurations, guarded by this mutex. The two
        // flags mark the user configuration as new and not yet applied.
        std::lock_guard lock(sharedQueueState->configMutex);
        sharedQueueState->userConfig = userConfig;
        sharedQueueState->userConfigChanged = true;
        sharedQueueState->userConfigApplied = false;
        sharedQueueState->emulatorConfig = emulatorConfig;
        sharedQueueState->enhancementConfig = enhancementConfig;
    }
    {
        std::lock_guard lock(sharedQueueState->configMutex);
        const uint32_t width = swapChain ? swapChain->getWidth() : 0;
        const uint32_t height = swapChain ? swapChain->getHeight() : 0;
        // The changed flag is raised only for a real difference, so a missing swap chain does not
        // raise it while the stored size is still zero.
        if (width != sharedQueueState->swapChainWidth || height != sharedQueueState->swapChainHeight) {
            sharedQueueState->swapChainWidth = width;
            sharedQueueState->swapChainHeight = height;
            sharedQueueState->swapChainSizeChanged = true;
        }
        sharedQueueState->displayRefreshRate = appWindow->getRefreshRate();
    }
    sharedQueueState->renderTargetManager.setMultisampling(choices.multisampling);
    sharedQueueState->renderTargetManager.setColorFormat(choices.usesHDR);

    BufferUploader* uploaders[3] = {workloadUploaders[0].get(), workloadUploaders[1].get(), workloadUploaders[2].get()};
    // A workload is drawn once the present thread has taken the screen update before it.
    workloadQueue->presentWait = [queue = presentQueue.get()](uint64_t presentId) { queue->waitForPresented(presentId); };
    workloadQueue->setup(device.get(), workloadGraphicsWorker.get(), uploaders, presentQueue.get(), sharedQueueState.get(),
                         shaderCache.get(), textureCache.get(), shaderLibrary.get(), createdGraphicsAPI);
    if (presentObserver) {
        // The closure keeps its own copy of the observer, so assigning presentObserver after this
        // point has no effect until another set-up.
        presentQueue->observer = [observer = presentObserver](const PresentQueue::PresentReport& report) {
            observer(report.presentId, report.drawn, report.slept, report.presentTime);
        };
    }
    presentQueue->setup(appWindow.get(), device.get(), swapChain.get(), presentGraphicsWorker.get(), workloadQueue.get(),
                        sharedQueueState.get(), shaderLibrary.get(), createdGraphicsAPI);

    RendererState::External services;
    services.application = this;
    services.window = appWindow.get();
    services.interpreter = interpreter.get();
    services.device = device.get();
    services.swapChain = swapChain.get();
    services.framebufferGraphicsWorker = framebufferGraphicsWorker.get();
    services.shaderLibrary = shaderLibrary.get();
    services.drawDataUploader = drawDataUploader.get();
    services.transformsUploader = transformsUploader.get();
    services.tileParamsUploader = tilesUploader.get();
    services.workloadQueue = workloadQueue.get();
    services.presentQueue = presentQueue.get();
    services.sharedQueueResources = sharedQueueState.get();
    services.shaderCache = shaderCache.get();
    services.textureCache = textureCache.get();
    // The configurations go in by address, so the renderer state sees later edits to these members
    // directly, unlike the shared state, which received copies.
    services.emulatorConfig = &emulatorConfig;
    services.enhancementConfig = &enhancementConfig;
    services.userConfig = &userConfig;
    services.displayListApplicationProfiler = &displayListProfiler;
    services.screenUpdateApplicationProfiler = &screenUpdateProfiler;
    // The API actually in use, after any fallback, not the configured one.
    services.graphicsAPI = createdGraphicsAPI;
    rendererState->setup(services);
    // In the present-early mode a submitted frame is shown at once.
    rendererState->earlyPresent = [](RendererState* state, const VI& vi) { state->updateScreen(vi, true); };

    rendererState->rdp->setCommandTable();
    return Result::Success;
}

void Application::end() {
    // The workload and idle threads submit work of their own: they stop first, then nothing
    // recorded may still run while its objects go.
    if (workloadQueue) workloadQueue->stop();
    // The present thread waits on the workload queue's processed count: it is joined (its wait
    // ends once the workload queue has stopped) before that queue is freed under it.
    presentQueue.reset();
    // Safe to call when set-up failed early or end already ran: the pointers are tested or merely
    // reset, which does nothing on null.
    if (device) device->waitIdle();
    // The renderer state holds raw pointers to the uploaders, caches and workers released below,
    // so it goes ahead of them.
    rendererState.reset();
    workloadQueue.reset();
    drawDataUploader.reset();
    transformsUploader.reset();
    tilesUploader.reset();
    for (auto& uploader : workloadUploaders) uploader.reset();
    sharedQueueState.reset();
    shaderCache.reset();
    // The texture cache submits to the two texture workers, so it goes before them.
    textureCache.reset();
    framebufferGraphicsWorker.reset();
    textureDirectWorker.reset();
    textureCopyWorker.reset();
    // The swap chain was made by the present worker's command queue and is released before that
    // worker.
    swapChain.reset();
    workloadGraphicsWorker.reset();
    presentGraphicsWorker.reset();
    shaderLibrary.reset();
    // By now the objects created from the device are gone. The interface that made the device
    // follows last.
    device.reset();
    renderInterface.reset();
    if (fileDialogsStarted_) {
        FileDialog::finish();
        fileDialogsStarted_ = false;
    }
}

void Application::setFullScreen(bool on) {
    // Before set-up has made the window the request is dropped, not remembered.
    if (appWindow) appWindow->setFullScreen(on);
}

bool Application::usesWindowMessageFilter() { return userConfig.developerMode; }

}  // namespace Prism
