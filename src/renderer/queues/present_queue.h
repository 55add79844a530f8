#pragma once
// The queue of screen updates between the graphics thread and the present thread ("Prism
// Present"). The graphics thread fills the entry at `writeCursor` (the slot is not in use, so
// without a lock) and calls advanceWrite; the present thread takes entries in order, skips
// every one that a newer entry already follows (its id is still published), finds the picture
// the entry's video-interface registers show and puts it on the swap chain, paced to the
// target refresh rate. A ring of four slots; the producer spins while it is full.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/profiling_timer.h"
#include "config/user_configuration.h"
#include "framebuffers/framebuffer.h"
#include "framebuffers/framebuffer_operation.h"
#include "framebuffers/framebuffer_texture_pool.h"
#include "rhi/rhi.h"
#include "vi/vi.h"

namespace Prism {

class ApplicationWindow;
class Inspector;
class RenderWorker;
class ShaderLibrary;
class VideoInterfacePass;
class WorkloadQueue;
struct QueueSharedState;

struct PresentEntry {
    VI vi;
    // The shown picture's bytes from the memory image, for a picture no rendered framebuffer
    // covers.
    std::vector<uint8_t> ramImage;
    // Memory-to-texture uploads of framebuffers the CPU changed; replayed before presenting.
    std::vector<FramebufferOperation> framebufferOperations;
    uint32_t overrideAddress = 0;  // the debugger's framebuffer, shown instead of the VI's
    bool overrideSet = false;
    // Presents the previous picture again while the debugger is paused: keeps its slot and
    // stays out of the VI history.
    bool paused = false;
    uint64_t presentId = 0;
    uint64_t workloadId = 0;  // the last workload submitted before this present
};

// Whether the present thread waits before presenting, and until when: only when the output is
// paced above the game's own rate and a present happened before.
struct PresentPacing {
    bool sleep = false;
    uint64_t until = 0;  // steady-clock nanoseconds
};
PresentPacing presentPacing(uint64_t lastPresentTime, uint32_t targetRate, uint32_t gameFrameRate);

class PresentQueue {
public:
    static constexpr int32_t Slots = 4;

    // What the queue presents with; null swap chain: entries are consumed and published
    // without drawing.
    struct External {
        ApplicationWindow* window = nullptr;
        rhi::RenderDevice* device = nullptr;
        rhi::RenderSwapChain* swapChain = nullptr;
        RenderWorker* worker = nullptr;
        WorkloadQueue* workloadQueue = nullptr;
        QueueSharedState* sharedState = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        UserConfiguration::GraphicsAPI graphicsAPI = UserConfiguration::GraphicsAPI::Automatic;
    };

    // What the thread did with one entry, for observers (tests, the inspector's statistics).
    struct PresentReport {
        uint64_t presentId = 0;
        bool skipped = false;     // consumed without drawing: a newer entry followed
        bool drawn = false;       // a swap-chain image was drawn and presented
        bool fromRAM = false;     // the picture came from the entry's memory bytes
        bool slept = false;       // waited for the pacing before presenting
        uint64_t presentTime = 0; // steady-clock nanoseconds of the present, 0 without
    };

    PresentQueue();
    PresentQueue(const PresentQueue&) = delete;
    PresentQueue& operator=(const PresentQueue&) = delete;
    // Stops and joins the thread, then wakes every waiter.
    ~PresentQueue();

    // Takes the objects, makes the video-interface pass and starts the thread.
    void setup(const External& external);
    void setup(ApplicationWindow* window, rhi::RenderDevice* device, rhi::RenderSwapChain* swapChain, RenderWorker* worker,
               WorkloadQueue* workloadQueue, QueueSharedState* sharedState, ShaderLibrary* shaderLibrary,
               UserConfiguration::GraphicsAPI graphicsAPI);

    // Producer: the slot at writeCursor is filled; spins while the ring is full.
    void advanceWrite();
    int32_t lastWrittenIndex();
    // The last entry is presented again.
    void repeatLast();
    // Blocks until presentedId reaches `id` or the thread stops.
    void waitForPresented(uint64_t id);
    // Returns when the thread is between entries.
    void waitWhilePresenting();
    uint64_t presented();

    External ext;
    PresentEntry entries[Slots];
    int32_t presentCursor = 0;
    int32_t writeCursor = 0;
    int32_t freeCursor = 0;
    std::mutex cursorMutex;
    std::condition_variable cursorCondition;
    uint64_t presentedId = 0;
    std::mutex presentedIdMutex;
    std::condition_variable presentedIdCondition;
    std::thread thread;
    std::mutex presentMutex;
    std::atomic<bool> running{false};
    std::recursive_mutex inspectorMutex;
    std::mutex framebufferUploadMutex;
    Framebuffer ramFramebuffer;
    FramebufferTexturePool ramUploadPool;
    std::atomic<bool> rawFramebufferView{false};
    std::vector<std::unique_ptr<rhi::RenderFramebuffer>> swapChainFramebuffers;
    std::unique_ptr<rhi::RenderCommandSemaphore> acquireSemaphore;
    std::vector<std::unique_ptr<rhi::RenderCommandSemaphore>> releaseSemaphores;
    std::unique_ptr<VideoInterfacePass> viRenderer;
    std::unique_ptr<Inspector> inspector;
    ProfilingTimer presentProfiler{120};
    uint64_t lastPresentTime = 0;
    VIHistory viHistory;
    bool presentWaitSupported = false;

    // Called on the present thread after each entry; set before setup.
    std::function<void(const PresentReport&)> observer;

private:
    void threadMain();
    // Draws and presents one entry; fills the report.
    void presentEntry(PresentEntry& entry, PresentReport& report);
    void publishPresented(uint64_t id);
    void finishInterpolationRecord();
    void resizeSwapChain(bool& swapChainValid);
    void shutdownSwapChain();

    bool swapChainValid_ = false;
    uint32_t swapChainRate_ = 0xFFFFFFFFu;
};

}  // namespace Prism
