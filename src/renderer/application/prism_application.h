#pragma once
// The renderer as a whole: one per process, made by the host with what it hands over (its
// window, the emulated memory and registers), configured, then set up in a fixed order: the
// display-list interpreter and renderer state, the window, the graphics interface and device,
// the GPU submission workers and buffer uploaders, the swap chain, the shader library and
// caches, the texture cache, and the two queues with the state their threads share.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/profiling_timer.h"
#include "config/configuration_file.h"
#include "config/user_configuration.h"
#include "queues/application_window.h"
#include "rhi/rhi.h"

namespace Prism {

class BufferUploader;
class GBIDatabase;
class Inspector;
class Interpreter;
class PresentQueue;
class RenderWorker;
class ShaderCache;
class ShaderLibrary;
class TextureCache;
class WorkloadQueue;
struct QueueSharedState;
struct RendererState;

// What the host hands over; the pointers stay valid for the application's life.
struct ApplicationCore {
    SDL_Window* window = nullptr;  // null: the application opens its own
    void* header = nullptr;
    uint8_t* rdram = nullptr;
    uint8_t* dmem = nullptr;
    uint8_t* imem = nullptr;
    uint32_t* miInterruptRegister = nullptr;  // DP interrupt 0x20, SP interrupt 0x01
    uint32_t* DPC_START = nullptr;
    uint32_t* DPC_END = nullptr;
    uint32_t* DPC_CURRENT = nullptr;
    uint32_t* DPC_STATUS = nullptr;
    uint32_t* DPC_CLOCK = nullptr;
    uint32_t* DPC_BUFBUSY = nullptr;
    uint32_t* DPC_PIPEBUSY = nullptr;
    uint32_t* DPC_TMEM = nullptr;
    uint32_t* viRegisters[14] = {};
    void (*checkInterrupts)() = nullptr;  // called after an interrupt bit was raised
    uint32_t rdramSize = 0;               // usable bytes of rdram; 0: the runtime's usable size
};

// Where the application keeps its files, if anywhere.
struct ApplicationConfiguration {
    std::filesystem::path appId = "prism";
    std::filesystem::path dataPath;
    bool useUserDataFolder = true;
    bool useConfigurationFile = true;
};

// What set-up chose from the configuration and the device.
struct SetupChoices {
    bool useHardwareResolve = true;
    bool usesHDR = false;
    uint32_t swapChainTextureCount = 2;
    rhi::RenderMultisampling multisampling;
    uint32_t shaderCompilerThreads = 0;
    int32_t uberShaderThreads = 0;
    uint32_t textureStreamWorkers = 0;
    uint64_t textureMemoryBudget = 0;
    uint64_t preloadMemoryBudget = 0;
};

class Application : public ApplicationWindow::Listener {
public:
    enum class SetupResult : uint32_t {
        Success = 0,
        LibrariesNotLoaded = 1,
        GraphicsApiUnsupported = 2,
        GraphicsApiInitFailed = 3,
        NoCompatibleDevice = 4,
    };

    // Makes the render interface of an API; null when this platform has none (only Vulkan is
    // built: Direct3D 12 has no interface here).
    using InterfaceFactory = std::function<std::unique_ptr<rhi::RenderInterface>(UserConfiguration::GraphicsAPI)>;
    static std::unique_ptr<rhi::RenderInterface> createInterface(UserConfiguration::GraphicsAPI api);

    // Records the host's objects and, when the configuration asks for one, makes the data
    // folder; std::filesystem::filesystem_error when that folder cannot be made.
    Application(const ApplicationCore& core, const ApplicationConfiguration& appConfig);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application() override;

    // Brings the renderer up; every failure prints its line on standard error. threadId is the
    // host thread whose window events the application may watch.
    SetupResult setup(uint32_t threadId);
    // Shuts the renderer down: the renderer state, the queues, the uploaders, the shared state,
    // the caches, the workers, the swap chain, the library, the device and the interface.
    void end();

    // The user configuration through the optional configuration file; false when the file is
    // off, missing or unreadable (loading validates what it read).
    bool loadConfiguration();
    bool saveConfiguration();

    void setFullScreen(bool on);

    // Per-frame entry points, on the host's graphics thread between setup and end.
    // One graphics task: display lists (isHLE) from `start`, or raw RDP commands [start, end).
    void processDisplayLists(uint8_t* memory, uint32_t start, uint32_t end, bool isHLE);
    // Takes a snapshot of the video-interface registers and hands it to the renderer state.
    void updateScreen();
    // Publishes the user configuration to the threads; with resetTargets the workload thread
    // drops its render targets once the current picture is fully presented.
    void updateUserConfig(bool resetTargets);
    // Publishes the enhancement configuration to the threads.
    void updateEnhancementConfig();
    // Rebuilds everything that depends on the sample count; nothing without programmable
    // sample locations.
    void updateMultisampling();
    // F1..F4 (0..3): inspector, nothing, the picture from memory, the texture cache's flag.
    void handleFunctionKey(uint32_t key);

    // Window-event listener.
    bool usesWindowMessageFilter() override;
    bool sdlEventFilter(SDL_Event* event) override;
    bool windowMessageFilter(uint32_t message, uint64_t wParam, int64_t lParam) override;

    ApplicationCore core;
    UserConfiguration userConfig;
    EmulatorConfiguration emulatorConfig;
    EnhancementConfiguration enhancementConfig;
    ApplicationConfiguration appConfig;
    UserConfiguration::GraphicsAPI createdGraphicsAPI = UserConfiguration::GraphicsAPI::Automatic;
    bool inspectorShown = false;
    UserPaths paths;
    std::unique_ptr<Interpreter> interpreter;
    std::unique_ptr<RendererState> rendererState;
    std::unique_ptr<ApplicationWindow> appWindow;
    // The interface outlives the device made from it.
    std::unique_ptr<rhi::RenderInterface> renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<rhi::RenderSwapChain> swapChain;
    std::unique_ptr<RenderWorker> framebufferGraphicsWorker;
    std::unique_ptr<BufferUploader> drawDataUploader, transformsUploader, tilesUploader;
    std::unique_ptr<BufferUploader> workloadUploaders[3];
    std::unique_ptr<RenderWorker> textureDirectWorker, textureCopyWorker, workloadGraphicsWorker, presentGraphicsWorker;
    std::unique_ptr<ShaderLibrary> shaderLibrary;
    std::unique_ptr<ShaderCache> shaderCache;
    std::unique_ptr<TextureCache> textureCache;
    std::unique_ptr<WorkloadQueue> workloadQueue;
    std::unique_ptr<PresentQueue> presentQueue;
    std::unique_ptr<QueueSharedState> sharedQueueState;
    uint64_t reserved = 0;
    uint32_t threadsAvailable = 1;
    ProfilingTimer displayListProfiler{120};
    ProfilingTimer screenUpdateProfiler{120};

    SetupChoices choices;
    InterfaceFactory interfaceFactory = &Application::createInterface;
    // The signature rows that identify the tasks' microcodes; null: the shipped rows. Set before
    // setup; the rows must outlive the application.
    const GBIDatabase* microcodeDatabase = nullptr;
    // Makes the inspector F1 opens in developer mode; none: F1 opens nothing.
    using InspectorFactory = std::function<std::unique_ptr<Inspector>(Application& application)>;
    InspectorFactory inspectorFactory;
    // Told about every entry the present thread handled (statistics, tests); set before setup.
    std::function<void(uint64_t presentId, bool drawn, bool slept, uint64_t presentTime)> presentObserver;
    // Whether the debugger holds the game (the inspector sets it).
    bool debuggerPaused() const;

private:
    ConfigurationFile configurationFile_;
    bool fileDialogsStarted_ = false;
};

const char* setupResultName(Application::SetupResult result);

}  // namespace Prism
