#pragma once
// The queue of recorded frames between the graphics thread and the workload thread: a ring of
// four workloads the graphics thread fills and publishes one at a time, and the thread that
// takes them, decides how many frames to draw for each (several interpolated ones when the
// output runs faster than the game), draws them and hands them to the present thread. A second
// thread keeps the GPU awake with a tiny dispatch while the user asks for it.
//
// Lock order: cursorMutex, then the shared state's mutexes; processedMutex and idleMutex are
// held alone.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "queues/frame_schedule.h"
#include "queues/output_parameters.h"
#include "common/profiling_timer.h"
#include "config/user_configuration.h"
#include "framebuffers/frame_interpolation.h"
#include "framebuffers/game_frame.h"
#include "framebuffers/game_frame_pass.h"
#include "framebuffers/framebuffer_texture_pool.h"
#include "framebuffers/render_target.h"
#include "framebuffers/render_target_manager.h"
#include "framebuffers/workload.h"

namespace rhi {
class RenderDevice;
}

namespace Prism {

class BufferUploader;
class FrameTextureSource;
class FramebufferRenderer;
class PaletteTextureSource;
class PresentQueue;
class RasterPipelineSource;
class RenderWorker;
class VertexProcessor;
class ShaderCache;
class ShaderLibrary;
class TextureCache;
struct QueueSharedState;

// The framebuffer the video interface shows, as the workload's pairs draw it.
struct VIFramebuffer {
    uint32_t address = 0;
    uint8_t siz = 0;
    uint32_t width = 0;
    bool found = false;
};

// One frame the workload thread draws.
struct WorkloadFrame {
    uint32_t workloadIndex = 0;  // slot of the ring
    uint32_t frameNumber = 0;    // R: 0 .. frames - 1
    FrameWeights weights;
    float frameTime = 1.0f / 30.0f;
    VIFramebuffer viFramebuffer;
    int32_t viPairIndex = -1;
    RenderTarget* interpolationTarget = nullptr;  // null: the VI framebuffer's own target
    uint32_t interpolationTargetNumber = 0;       // its index + 1; 0 without one
    FrameMatchResult match;
};

// A capture's region of a target scaled by (sx, sy): left, top, right, bottom in target pixels,
// each clamped to the target; empty when left >= right or top >= bottom.
struct CaptureRegion {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
    uint32_t width() const { return empty() ? 0u : uint32_t(right - left); }
    uint32_t height() const { return empty() ? 0u : uint32_t(bottom - top); }
};
CaptureRegion captureRegion(const float rect[4], float sx, float sy, uint32_t targetWidth, uint32_t targetHeight);
// Converts `width` x `height` pixels read back from a colour target (rows `rowPitch` bytes
// apart, 8 or 16 bits per channel) into tightly packed RGBA8 with alpha 255: 16-bit channels
// give their high byte.
std::vector<uint8_t> captureToRGBA8(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t rowPitch,
                                    bool sixteenBitChannels);

class WorkloadQueue {
public:
    static constexpr uint32_t slotCount = 4;

    // Draws one frame of a workload. The framebuffer renderer's drawing is plugged in here;
    // without one the frames are scheduled and handed over but nothing is drawn.
    using FrameDrawer = std::function<void(WorkloadQueue& queue, const WorkloadFrame& frame)>;
    // Blocks until the present thread has taken the screen update of that id.
    using PresentWait = std::function<void(uint64_t presentId)>;
    // Reads a colour target's region for a capture: the RGBA8 pixels, or none.
    using CaptureReader = std::function<std::vector<uint8_t>(RenderTarget& target, const CaptureRegion& region)>;

    WorkloadQueue();
    WorkloadQueue(const WorkloadQueue&) = delete;
    WorkloadQueue& operator=(const WorkloadQueue&) = delete;
    ~WorkloadQueue();

    // Records the objects the queue renders with and starts the workload thread, then the idle
    // thread (std::system_error when either cannot start).
    void setup(rhi::RenderDevice* device, RenderWorker* worker, BufferUploader* uploaders[3], PresentQueue* presentQueue,
               QueueSharedState* sharedState, ShaderCache* shaderCache, TextureCache* textureCache, ShaderLibrary* shaderLibrary,
               UserConfiguration::GraphicsAPI graphicsAPI);
    // Stops and joins both threads; a stopped queue publishes nothing more. Idempotent.
    void stop();

    // Producer side (the graphics thread).
    // The workload being filled.
    Workload& writeWorkload() { return workloads[writeIndex()]; }
    uint32_t writeIndex() const;
    // Publishes the write slot and moves to the next one, waiting while all slots are in use.
    void advanceWrite();
    uint32_t lastWrittenIndex() const;
    // Renders the last published workload again (a paused screen).
    void repeatLast();

    // Control side.
    void waitForProcessed(uint64_t id);
    void waitWhileProcessing();
    void resetTargets();

    // The output parameters of a workload whose picture is width x height; applies a changed
    // size or configuration to the shared state.
    WorkloadOutputParameters updateOutputParameters(uint32_t width, uint32_t height);
    // Serves and empties the host's capture requests.
    void serveCaptureRequests();
    // One idle dispatch when the command list is free; false when it was busy.
    bool idleDispatch();
    // Draws one frame of a workload (the frame drawer of a queue set up with a shader cache).
    void renderWorkload(const WorkloadFrame& frame);
    // The game-frame passes the frame runs, prepared; what they add to the frame's set-up.
    GameFrameRecording prepareGameFramePasses(const WorkloadFrame& frame);

    rhi::RenderDevice* device = nullptr;
    RenderWorker* worker = nullptr;
    BufferUploader* uploaders[3] = {};
    PresentQueue* presentQueue = nullptr;
    QueueSharedState* sharedState = nullptr;
    ShaderCache* shaderCache = nullptr;
    TextureCache* textureCache = nullptr;
    ShaderLibrary* shaderLibrary = nullptr;
    UserConfiguration::GraphicsAPI graphicsAPI = UserConfiguration::GraphicsAPI::Automatic;

    std::array<Workload, slotCount> workloads;
    int32_t readCursor = 0;
    int32_t writeCursor = 0;
    int32_t freeCursor = slotCount - 1;
    mutable std::mutex cursorMutex;
    std::condition_variable cursorCondition;
    uint64_t processedId = 0;
    uint64_t lastPresentId = 0;
    std::mutex processedMutex;
    std::condition_variable processedCondition;
    bool idleWorkActive = false;
    std::mutex idleMutex;
    std::condition_variable idleCondition;
    std::mutex gpuMutex;
    std::mutex processingMutex;
    std::atomic<bool> running{false};
    std::atomic<bool> ubershadersOnly{false};
    std::atomic<bool> ubershadersVisible{false};
    std::unique_ptr<RenderTarget> dummyDepthTarget;
    ProfilingTimer renderProfiler{120};
    ProfilingTimer gpuProfiler{120};
    ProfilingTimer interpolationProfiler{120};
    ProfilingTimer workloadProfiler{120};
    GameFrame gameFrames[2];
    uint32_t previousGameFrame = 1;
    uint32_t currentGameFrame = 0;
    // Upload lists of the interpolated data: tiles, look-at records, world transforms and
    // view-projections.
    UploadBatch uploadBatches[4];
    WorldPass worldPass;
    // Tiles, look-at records, world transforms and cameras (GameFramePass::Index), over the
    // upload lists above; a test may put doubles in their place.
    GameFramePasses gameFramePasses;
    FrameScheduler scheduler;

    // The frame renderer the workload thread draws with (made by `setup` when the queue has a
    // device, a worker and a shader library), and the output of the workload being drawn.
    std::unique_ptr<FramebufferRenderer> framebufferRenderer;
    std::unique_ptr<TargetFramebufferCache> targetFramebufferCache;
    std::unique_ptr<VertexProcessor> vertexProcessor;
    std::unique_ptr<RasterPipelineSource> pipelines;
    std::unique_ptr<FrameTextureSource> frameTextures;
    // The texture cache's palette copies for reinterpreted framebuffers; none without a cache.
    PaletteTextureSource* paletteTextures = nullptr;
    FramebufferTexturePool operationPool;
    // Two GPU timestamps around each drawn frame; their difference feeds gpuProfiler.
    std::unique_ptr<rhi::RenderQueryPool> timestampQueries;
    WorkloadOutputParameters currentOutput;

    FrameDrawer frameDrawer;
    PresentWait presentWait;
    CaptureReader captureReader;
    // The workload thread's clock (steady nanoseconds); none: the steady clock. Frames are
    // skipped against it when drawing falls behind the game's frame time.
    std::function<int64_t()> clock;
    // Idle dispatches made, and those left out because the command list was in use.
    std::atomic<uint64_t> idleDispatches{0};
    std::atomic<uint64_t> idleSkips{0};

private:
    void startThreads();
    void setupFrameRenderer();
    void workloadLoop();
    void idleLoop();
    void processWorkload(uint32_t index);
    // The VI pair of the workload and the framebuffers it uses (into the shared state).
    int32_t findUsedFramebuffers(const Workload& workload, VIFramebuffer& vi);

    std::thread workloadThread;
    std::thread idleThread;
};

}  // namespace Prism
