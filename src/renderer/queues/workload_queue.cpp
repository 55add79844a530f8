// The workload ring, the workload thread's schedule of drawn frames, the idle thread and the
// host's framebuffer captures.
#include "queues/workload_queue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/thread_naming.h"
#include "common/timer.h"
#include "framebuffers/framebuffer_renderer.h"
#include "framebuffers/vertex_processor.h"
#include "gpu/render_worker.h"
#include "queues/queue_shared_state.h"
#include "shaders/shader_library.h"

namespace Prism {

namespace {

// The 64-bit FNV-1a hash of a 32-bit address, over its four bytes from the lowest.
struct AddressHash {
    // The byte is mixed in before the multiplication, which is what makes this FNV-1a rather than
    // FNV-1. Where size_t has 32 bits, the cast at the end keeps the low half.
    size_t operator()(uint32_t address) const {
        uint64_t h = 0xCBF29CE484222325ull;
        for (int i = 0; i < 4; i++) {
            h ^= (address >> (8 * i)) & 0xFFu;
            h *= 0x100000001B3ull;
        }
        return static_cast<size_t>(h);
    }
};

// std::lround ignores the current rounding mode and sends halves away from zero, so 2.5 gives 3
// and -2.5 gives -3.
int32_t roundHalfAway(float v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

CaptureRegion captureRegion(const float rect[4], float sx, float sy, uint32_t targetWidth, uint32_t targetHeight) {
    // The capture keeps the framebuffer's own proportions: its width is scaled by the vertical
    // scale about the horizontally scaled centre, so a widened target gives no stretched picture.
    const float centre = (rect[0] + rect[2]) / 2.0f * sx;
    // For a 320 x 240 rect at the origin with sx = 3 and sy = 2 on a 960 x 480 target, the centre
    // is 480 and the half width 320. The region runs from 160 to 800 by 0 to 480, which is 640 x
    // 480 and still 4:3.
    const float half = (rect[2] - rect[0]) / 2.0f * sy;
    // A rect wholly outside the target ends with both edges on the same border, so
    // CaptureRegion::empty() reports it: 1000 to 1100 on a target 960 wide becomes 960 to 960.
    auto clampTo = [](int32_t v, uint32_t limit) { return std::clamp<int32_t>(v, 0, static_cast<int32_t>(limit)); };
    CaptureRegion region;
    region.left = clampTo(roundHalfAway(centre - half), targetWidth);
    region.right = clampTo(roundHalfAway(centre + half), targetWidth);
    region.top = clampTo(roundHalfAway(rect[1] * sy), targetHeight);
    region.bottom = clampTo(roundHalfAway(rect[3] * sy), targetHeight);
    return region;
}

std::vector<uint8_t> captureToRGBA8(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t rowPitch,
                                    bool sixteenBitChannels) {
    // The size_t cast comes first so that the product is not computed in 32 bits.
    std::vector<uint8_t> out(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; y++) {
        // Source rows are rowPitch bytes apart and may carry padding, while output rows are
        // packed, so the two offsets are computed separately.
        const uint8_t* row = pixels + size_t(y) * rowPitch;
        uint8_t* dst = out.data() + size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; x++) {
            if (sixteenBitChannels) {
                // Little-endian 16-bit channels: the high byte is the second.
                for (int c = 0; c < 3; c++) dst[4 * x + c] = row[8 * x + 2 * c + 1];
            } else {
                for (int c = 0; c < 3; c++) dst[4 * x + c] = row[4 * x + c];
            }
            // The source alpha is replaced, so the picture comes out opaque whatever the target
            // held there.
            dst[4 * x + 3] = 255;
        }
    }
    return out;
}

namespace {

// Reads a colour target's region on the worker into RGBA8.
std::vector<uint8_t> readTargetRegion(RenderWorker* worker, const ShaderLibrary* library, RenderTarget& target,
                                      const CaptureRegion& region) {
    // An empty result is the failure value throughout this function; serveCaptureRequests turns it
    // into a null callback.
    if (worker == nullptr || target.isEmpty()) return {};
    const bool sixteen = target.format == rhi::RenderFormat::R16G16B16A16_UNORM;
    const uint32_t bytesPerPixel = sixteen ? 8u : 4u;
    const uint32_t width = region.width(), height = region.height();
    // Rows are rounded up to a multiple of 64 pixels, which makes the pitch a multiple of 256
    // bytes at 4 or 8 bytes per pixel, the alignment Direct3D 12 demands of a copy footprint. A
    // width of 100 becomes 128 pixels, or 512 bytes at 4 bytes each.
    const uint32_t rowWidth = (width + 63u) & ~63u;
    auto buffer = worker->device->createBuffer(rhi::RenderBufferDesc::ReadbackBuffer(uint64_t(bytesPerPixel) * rowWidth * height));
    if (!buffer) return {};
    rhi::RenderCommandList* list = worker->commandList.get();
    list->begin();
    // The resolve goes into the same list ahead of the copy, so the texture fetched next holds the
    // target's latest samples when the copy runs.
    if (library != nullptr) target.resolve(worker, *library);
    rhi::RenderTexture* texture = target.getResolvedTexture();
    list->barriers(rhi::RenderBarrierStage::COPY, rhi::RenderTextureBarrier{texture, rhi::RenderTextureLayout::COPY_SOURCE});
    rhi::RenderBox box;
    box.left = region.left;
    box.top = region.top;
    box.right = region.right;
    box.bottom = region.bottom;
    list->copyTextureRegion(rhi::RenderTextureCopyLocation::PlacedFootprint(buffer.get(), target.format, width, height, 1, rowWidth),
                            rhi::RenderTextureCopyLocation::Subresource(texture), 0, 0, 0, &box);
    // The texture goes back to the shader-read layout, since the copy left it as a copy source.
    list->barriers(rhi::RenderBarrierStage::GRAPHICS_AND_COMPUTE,
                   rhi::RenderTextureBarrier{texture, rhi::RenderTextureLayout::SHADER_READ});
    list->end();
    worker->execute();
    // The buffer may be mapped only after the GPU has finished the copy; mapping earlier could
    // read unfinished rows.
    worker->wait();
    const auto* mapped = static_cast<const uint8_t*>(buffer->map());
    if (mapped == nullptr) return {};
    // The pitch is passed in bytes, while rowWidth counts pixels. The conversion copies the pixels
    // out, so the buffer can be unmapped and freed afterwards.
    std::vector<uint8_t> pixels = captureToRGBA8(mapped, width, height, rowWidth * bytesPerPixel, sixteen);
    buffer->unmap();
    return pixels;
}

}  // namespace

WorkloadQueue::WorkloadQueue() {
    for (Workload& w : workloads) w.reset();
    gameFramePasses = makeGameFramePasses(uploadBatches, worldPass);
    // The default reader looks up worker and shaderLibrary when it is called, not here, so it can
    // be installed before setup has filled them in. Until then it finds no worker and returns no
    // pixels.
    captureReader = [this](RenderTarget& target, const CaptureRegion& region) {
        return readTargetRegion(worker, shaderLibrary, target, region);
    };
}

// The threads use this object's members and must be joined before those go; destroying a
// std::thread that is still joinable would also end the program.
WorkloadQueue::~WorkloadQueue() { stop(); }

void WorkloadQueue::setup(rhi::RenderDevice* newDevice, RenderWorker* newWorker, BufferUploader* newUploaders[3],
                          PresentQueue* newPresentQueue, QueueSharedState* newSharedState, ShaderCache* newShaderCache,
                          TextureCache* newTextureCache, ShaderLibrary* newShaderLibrary, UserConfiguration::GraphicsAPI api) {
    device = newDevice;
    worker = newWorker;
    for (int i = 0; i < 3; i++) uploaders[i] = newUploaders[i];
    presentQueue = newPresentQueue;
    sharedState = newSharedState;
    shaderCache = newShaderCache;
    textureCache = newTextureCache;
    shaderLibrary = newShaderLibrary;
    graphicsAPI = api;
    // The renderer is made before the threads start, because the workload thread uses these
    // members without a lock. Starting a thread makes everything written before it visible to that
    // thread.
    setupFrameRenderer();
    startThreads();
}

void WorkloadQueue::startThreads() {
    // The flag must be set before the threads exist: both loops test it and would return at once
    // if they saw false.
    running = true;
    workloadThread = std::thread([this] { workloadLoop(); });
    idleThread = std::thread([this] { idleLoop(); });
}

// Clears the flag that the waits on the queue's conditions test, wakes their waiters and then
// joins. Workloads published but not yet taken are dropped.
void WorkloadQueue::stop() {
    running = false;
    // Each notification is made under its mutex so that no waiter misses it between its test
    // and its wait.
    { std::lock_guard lock(cursorMutex); }
    cursorCondition.notify_all();
    { std::lock_guard lock(idleMutex); }
    idleCondition.notify_all();
    // The workload thread may be asleep waiting for frames to be shown, and the join below would
    // then not return without this wake-up. The pointer is null when setup has not run.
    if (sharedState != nullptr) {
        { std::lock_guard lock(sharedState->interpolationMutex); }
        sharedState->interpolationCondition.notify_all();
    }
    if (workloadThread.joinable()) workloadThread.join();
    if (idleThread.joinable()) idleThread.join();
    { std::lock_guard lock(processedMutex); }
    // Callers of waitForProcessed are released here even when their workload was not drawn.
    processedCondition.notify_all();
}

uint32_t WorkloadQueue::writeIndex() const {
    // Only the producer moves the write cursor, so its own read needs no lock.
    return static_cast<uint32_t>(writeCursor);
}

void WorkloadQueue::advanceWrite() {
    {
        // Only the producer moves the write cursor. While the ring is full it sleeps until the
        // workload thread frees a slot: spinning here took the processor from the very thread
        // it waited for wherever the two shared a core.
        std::unique_lock lock(cursorMutex);
        // freeCursor is the slot finished last, and the producer may not step onto it. While slot
        // i is drawn, slot i - 1 therefore stays intact, which matchPrevious needs as it reads the
        // previous frame from the ring. From the initial cursors (write 0, free 3) two calls pass,
        // and the third waits until slot 0 is finished.
        const int32_t next = (writeCursor + 1) % int32_t(slotCount);
        cursorCondition.wait(lock, [&] { return next != freeCursor || !running; });
        // Without a consumer the ring never frees a slot: the frame stays in its slot.
        if (next == freeCursor) return;
        writeCursor = next;
    }
    // A waiting producer and the workload thread share this condition, so all waiters are woken;
    // waking a single one could pick the wrong side.
    cursorCondition.notify_all();
}

uint32_t WorkloadQueue::lastWrittenIndex() const {
    std::lock_guard lock(cursorMutex);
    // Adding slotCount - 1 steps back by one without a negative operand: a write cursor of 0 gives
    // slot 3.
    return static_cast<uint32_t>((writeCursor + int32_t(slotCount) - 1) % int32_t(slotCount));
}

// Moves the read cursor one slot behind the write cursor, so that workloadLoop finds work again.
// With the write cursor at 2, slot 1 is drawn and the read cursor returns to 2. The workload must
// be marked paused by then, or processWorkload would free its slot a second time.
void WorkloadQueue::repeatLast() {
    {
        std::lock_guard lock(cursorMutex);
        readCursor = (writeCursor + int32_t(slotCount) - 1) % int32_t(slotCount);
    }
    cursorCondition.notify_all();
}

// Returns once the first frame of that workload, or of one with a higher id, has been drawn;
// further interpolated frames may still follow. It also returns when the queue is not running.
void WorkloadQueue::waitForProcessed(uint64_t id) {
    std::unique_lock lock(processedMutex);
    processedCondition.wait(lock, [&] { return processedId >= id || !running; });
}

// processWorkload holds this mutex from start to end, so taking it once waits for the workload in
// hand. A workload that is published but not yet begun is not waited for.
void WorkloadQueue::waitWhileProcessing() {
    std::lock_guard lock(processingMutex);
}

// Takes no lock itself, so the caller must keep the workload thread from drawing meanwhile. The
// null tests allow a call before the renderer has been made.
void WorkloadQueue::resetTargets() {
    if (targetFramebufferCache) targetFramebufferCache->clear();
    dummyDepthTarget.reset();
    if (framebufferRenderer) framebufferRenderer->releaseDummyTargets();
}

WorkloadOutputParameters WorkloadQueue::updateOutputParameters(uint32_t width, uint32_t height) {
    QueueSharedState& ss = *sharedState;
    std::lock_guard config(ss.configMutex);
    const bool sizeChanged = ss.swapChainSizeChanged;
    // The flag is read and cleared under one hold of configMutex, so a size change made later
    // raises it again for the next workload.
    ss.swapChainSizeChanged = false;
    const OutputSurface surface{width, height, ss.swapChainWidth, ss.swapChainHeight, ss.displayRefreshRate};
    const WorkloadOutputParameters out = computeOutputParameters(surface, ss.userConfig, ss.emulatorConfig);
    ss.resolutionScale[0] = out.resolutionScale[0];
    ss.resolutionScale[1] = out.resolutionScale[1];
    ss.targetRate = out.targetRate;

    if (sizeChanged || ss.targetsResetRequested) {
        {
            // The present thread may still be showing interpolated frames from the targets.
            std::unique_lock lock(ss.interpolationMutex);
            ss.interpolationCondition.wait(lock, [&] {
                const auto& record = ss.interpolationRecords[ss.interpolationIndex];
                return record.presentedFrames >= record.availableFrames || !running;
            });
        }
        std::lock_guard managers(ss.managerMutex);
        // Cached framebuffers, targets, tracking and interpolation targets are dropped together,
        // so that none of them outlives a target it refers to. The drawing that follows creates
        // them anew.
        if (targetFramebufferCache) targetFramebufferCache->clear();
        ss.renderTargetManager.destroyAll();
        ss.framebufferManager.resetTracking();
        ss.targetsResetRequested = false;
        ss.interpolationTargets.clear();
    }
    if (ss.userConfigChanged) {
        {
            // The idle thread tests this value under idleMutex, so changing it under the same
            // mutex keeps the wake-up from falling between its test and its wait.
            // userConfigChanged stays set here; processWorkload clears it after drawing.
            std::lock_guard lock(idleMutex);
            idleWorkActive = ss.userConfig.idleWorkActive;
        }
        idleCondition.notify_all();
    }
    return out;
}

void WorkloadQueue::serveCaptureRequests() {
    QueueSharedState& ss = *sharedState;
    std::vector<FramebufferCaptureRequest> requests;
    {
        std::lock_guard lock(ss.captureMutex);
        // Swapping empties the shared list in one short hold, so new requests can be queued while
        // these are read back. They wait for the next call.
        requests.swap(ss.captureRequests);
    }
    for (FramebufferCaptureRequest& request : requests) {
        std::vector<uint8_t> pixels;
        CaptureRegion region;
        {
            // The same order as a drawn frame takes them: render, managers, then the command list.
            std::lock_guard render(ss.renderMutex);
            RenderTarget* target = nullptr;
            {
                std::lock_guard managers(ss.managerMutex);
                if (Framebuffer* fb = ss.framebufferManager.get(request.address)) {
                    // The pointer is used after managerMutex is released, while renderMutex is
                    // still held. A framebuffer that is not known leaves it null, and the request
                    // is answered without pixels.
                    target = ss.renderTargetManager.get(RenderTargetKey(request.address, fb->width, fb->siz, RenderTarget::Color));
                }
            }
            std::lock_guard gpu(gpuMutex);
            if (target != nullptr && !target->isEmpty()) {
                region = captureRegion(request.rect, target->resolutionScale.x, target->resolutionScale.y, target->width,
                                       target->height);
                if (!region.empty() && captureReader) pixels = captureReader(*target, region);
            }
        }
        // Callbacks run after the render, manager and GPU locks are released. The pixels belong to
        // this loop pass, so a callback must copy what it wants to keep. It must not call
        // waitWhileProcessing either, since processWorkload calls this function with
        // processingMutex held.
        if (!request.callback) continue;
        if (pixels.empty()) {
            request.callback(nullptr, 0, 0);
        } else {
            request.callback(pixels.data(), region.width(), region.height());
        }
    }
}

bool WorkloadQueue::idleDispatch() {
    // Only tries the lock, so idle work does not queue up behind a frame or capture that is using
    // the command list.
    std::unique_lock gpu(gpuMutex, std::try_to_lock);
    if (!gpu.owns_lock()) {
        idleSkips++;
        return false;
    }
    if (worker != nullptr && shaderLibrary != nullptr && shaderLibrary->idle.pipeline) {
        rhi::RenderCommandList* list = worker->commandList.get();
        list->begin();
        list->setPipeline(shaderLibrary->idle.pipeline.get());
        list->setComputePipelineLayout(shaderLibrary->idle.layout.get());
        list->dispatch(1, 1, 1);
        list->end();
        worker->execute();
        // gpuMutex is held until the GPU is done, so the next user can record into the same
        // command list.
        worker->wait();
    }
    idleDispatches++;
    return true;
}

void WorkloadQueue::idleLoop() {
    setCurrentThreadName("Prism Idle");
    while (running) {
        {
            std::unique_lock lock(idleMutex);
            idleCondition.wait(lock, [&] { return idleWorkActive || !running; });
        }
        if (!running) break;
        idleDispatch();
        // The pause limits the loop to about a thousand dispatches a second and leaves gaps in
        // which others can take gpuMutex.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void WorkloadQueue::workloadLoop() {
    setCurrentThreadName("Prism Workload");
    for (;;) {
        uint32_t index;
        {
            std::unique_lock lock(cursorMutex);
            cursorCondition.wait(lock, [&] { return writeCursor != readCursor || !running; });
            if (!running) return;
            index = static_cast<uint32_t>(readCursor);
            // The read cursor moves on before the slot is drawn, so during drawing a difference
            // between the two cursors means that a newer workload is waiting. The slot stays
            // protected from the producer by freeCursor, which moves after drawing.
            readCursor = (readCursor + 1) % int32_t(slotCount);
        }
        processWorkload(index);
        if (!running) return;
    }
}

// Walks the pairs from last to first, so the returned index is that of the last non-empty pair
// drawing a framebuffer marked as presented, or -1 when there is none. The address list comes out
// in the same order, latest first.
int32_t WorkloadQueue::findUsedFramebuffers(const Workload& workload, VIFramebuffer& vi) {
    QueueSharedState& ss = *sharedState;
    std::lock_guard managers(ss.managerMutex);
    ss.usedFramebuffers.clear();
    ss.usedFramebufferSet.clear();
    std::unordered_set<uint32_t, AddressHash> seen;
    int32_t viPairIndex = -1;
    vi = {};
    // The test reads i before the decrement, so the body sees fbPairCount - 1 down to 0, and a
    // count of zero runs nothing.
    for (uint32_t i = workload.fbPairCount; i-- > 0;) {
        const FramebufferPair& pair = workload.fbPairs[i];
        if (pair.drawRect.isEmpty()) continue;
        // Of several pairs drawing to one address the last one counts; the earlier ones are passed
        // over.
        if (!seen.insert(pair.colorAddress).second) continue;
        ss.usedFramebuffers.push_back(pair.colorAddress);
        ss.usedFramebufferSet.insert(pair.colorAddress);
        if (viPairIndex < 0) {
            const Framebuffer* fb = ss.framebufferManager.get(pair.colorAddress);
            if (fb != nullptr && fb->presented) {
                vi = {pair.colorAddress, pair.colorSiz, pair.colorWidth, true};
                viPairIndex = static_cast<int32_t>(i);
            }
        }
    }
    return viPairIndex;
}

// Draws one ring slot from start to end: settings and captures first, then matching against the
// previous frame, the schedule, and the loop that draws each frame and hands it over. The slot is
// given back to the producer at the end.
void WorkloadQueue::processWorkload(uint32_t index) {
    std::unique_lock processing(processingMutex);
    QueueSharedState& ss = *sharedState;
    Workload& workload = workloads[index];
    if (presentWait) presentWait(workload.presentId);
    if (!running) return;

    const int64_t start = clock ? clock() : Timer::current();
    workloadProfiler.start();
    const WorkloadOutputParameters output = updateOutputParameters(workload.viewWidth, workload.viewHeight);
    currentOutput = output;
    serveCaptureRequests();

    // Game frames: a paused repeat of the frame already current keeps both.
    const GameFrame& current = gameFrames[currentGameFrame];
    // The two game frames swap roles by index. Without the test, a paused repeat would become its
    // own previous frame, leaving nothing to blend between.
    if (!workload.paused || (!current.workloadIds.empty() && current.workloadIds[0] != index)) {
        previousGameFrame = currentGameFrame;
        currentGameFrame ^= 1u;
    }
    gameFrames[currentGameFrame].build(workloads, &index, 1);

    VIFramebuffer vi;
    const int32_t viPairIndex = findUsedFramebuffers(workload, vi);

    const uint32_t gameRate = workload.gameFrameRate;
    FrameMatchResult match;
    FrameSchedule schedule;
    if (output.targetRate != 0) {
        if (worker != nullptr && uploaders[1] != nullptr) {
            interpolationProfiler.start();
            match = gameFrames[currentGameFrame].matchPrevious(worker, workloads, gameFrames[previousGameFrame], *uploaders[1]);
            interpolationProfiler.log();
        }
    }
    // The scheduler decides how many frames this workload gets and whether they are interpolated;
    // the steps below follow its answer.
    schedule = scheduler.begin({gameRate, output.targetRate, workload.paused, vi.found, workload.interpolationReset});
    {
        std::lock_guard config(ss.configMutex);
        ss.gameFrameRate = gameRate;
    }

    // The interpolation record the present thread reads this workload's frames from.
    uint32_t previousRecordIndex;
    bool newGameFrame = false;
    {
        std::unique_lock lock(ss.interpolationMutex);
        previousRecordIndex = ss.interpolationIndex;
        // A repeated present id reuses its record, which may have to be shown in full before its
        // counters are cleared. A new id switches to the other record, so the present thread can
        // finish the old one while this one fills.
        if (workload.presentId == lastPresentId) {
            auto& previous = ss.interpolationRecords[previousRecordIndex];
            if (schedule.interpolating && previous.presentedFrames != 0) {
                ss.interpolationCondition.wait(lock, [&] { return previous.presentedFrames >= previous.availableFrames || !running; });
            }
        } else {
            ss.interpolationIndex ^= 1u;
            lastPresentId = workload.presentId;
            newGameFrame = true;
        }
        auto& record = ss.interpolationRecords[ss.interpolationIndex];
        record.presentedFrames = 0;
        record.availableFrames = 0;
        record.stop = false;
        record.frameCount = schedule.frames;
    }

    const bool multisampled = ss.renderTargetManager.multisampling.sampleCount >= 2;
    // Without multisampling, frame 0 goes into the VI framebuffer's own target and the others need
    // one each; with it, every interpolated frame does. Three interpolated frames take 2 or 3
    // targets.
    const uint32_t neededTargets = (!multisampled || !schedule.interpolating) ? schedule.frames - 1 : schedule.frames;
    if (neededTargets > 0) {
        std::lock_guard managers(ss.managerMutex);
        // The list only grows here and is reused by later workloads until updateOutputParameters
        // clears it. It holds pointers, so growing it does not move existing targets.
        while (ss.interpolationTargets.size() < neededTargets) {
            ss.interpolationTargets.push_back(
                std::make_unique<RenderTarget>(vi.address, RenderTarget::Color, rhi::RenderMultisampling(), ss.renderTargetManager.usesHDR));
        }
    }

    const int64_t frameBudget = gameRate == 0 ? 0 : 1000000 / int64_t(gameRate);
    const int64_t loopStart = clock ? clock() : Timer::current();
    // Times here are in microseconds, while the clock counts nanoseconds. At a game rate of 30 the
    // budget is 33333; with 3333 already spent, 30000 remain, and two frames get 15000 each.
    const int64_t remaining = frameBudget - (loopStart - start) / 1000;
    const int64_t perFrame = remaining / int64_t(std::max<uint32_t>(1, schedule.frames));
    int64_t drawingTotal = 0;
    uint32_t drawnFrames = 0;
    uint32_t targetsUsed = 0;
    bool skippedAny = false;
    bool stop = false;
    auto micros = [&](int64_t since) { return ((clock ? clock() : Timer::current()) - since) / 1000; };

    for (uint32_t r = 0; r < schedule.frames && !stop && running; r++) {
        if (r > 0 && frameBudget != 0) {
            const int64_t elapsed = micros(loopStart);
            const int64_t average = drawnFrames == 0 ? 0 : drawingTotal / drawnFrames;
            // A frame is left out when its start is overdue or when an average drawing time would
            // overrun what remains. With 30000 remaining and 15000 per frame, frame 1 is drawn at
            // 14000 elapsed with a 14000 average, but skipped at 15500. Frame 0 is exempt, so
            // waitForProcessed still gets its signal.
            if (elapsed > int64_t(r) * perFrame || elapsed + average > remaining) {
                // A skipped frame does not reach nextWeights below, so the scheduler is told about
                // it here.
                scheduler.skipFrame();
                skippedAny = true;
                continue;
            }
        }
        WorkloadFrame frame;
        frame.workloadIndex = index;
        frame.frameNumber = r;
        frame.frameTime = schedule.frameTime;
        frame.viFramebuffer = vi;
        frame.viPairIndex = viPairIndex;
        frame.match = match;
        if (schedule.interpolating) {
            frame.weights = scheduler.nextWeights();
        } else if (workload.paused) {
            // The two weights add up to one: a paused weight of 0.25 gives 0.75 and 0.25.
            frame.weights = {1.0f - workload.pausedInterpolationWeight, workload.pausedInterpolationWeight};
        }
        if (schedule.interpolating && (r > 0 || multisampled) && targetsUsed < ss.interpolationTargets.size()) {
            if (newGameFrame) {
                // The target still holds a frame of the previous game frame the present thread
                // has not shown yet.
                std::unique_lock lock(ss.interpolationMutex);
                auto& previous = ss.interpolationRecords[previousRecordIndex];
                // The previous record used this target if it made more than targetsUsed frames
                // available, and has yet to show it if presentedFrames is no higher. With
                // targetsUsed = 1, 3 available and 1 presented, the wait lasts until 2 are
                // presented.
                if (previous.availableFrames > targetsUsed && previous.presentedFrames <= targetsUsed) {
                    ss.interpolationCondition.wait(lock, [&] { return previous.presentedFrames > targetsUsed || !running; });
                    scheduler.notePresentLagged();
                }
            }
            frame.interpolationTarget = ss.interpolationTargets[targetsUsed].get();
            frame.interpolationTargetNumber = targetsUsed + 1;
        }
        const int64_t drawStart = clock ? clock() : Timer::current();
        if (frameDrawer) frameDrawer(*this, frame);
        drawingTotal += micros(drawStart);
        drawnFrames++;
        // The first frame is enough to report the workload as processed, so waiters are not held
        // up by the interpolated ones.
        if (r == 0) {
            {
                std::lock_guard lock(processedMutex);
                processedId = workload.id;
            }
            processedCondition.notify_all();
        }
        if (frame.interpolationTarget != nullptr) {
            targetsUsed++;
            bool newer;
            {
                std::lock_guard lock(cursorMutex);
                newer = writeCursor != readCursor;
            }
            // When a newer workload waits, the remaining frames are given up. After the last frame
            // nothing is left to stop, so the flag stays false.
            stop = r + 1 < schedule.frames && newer;
            {
                std::lock_guard lock(ss.interpolationMutex);
                auto& record = ss.interpolationRecords[ss.interpolationIndex];
                // The flag and the count change under one lock, so a reader does not see the last
                // frame without learning that no more will follow.
                record.stop = stop;
                record.availableFrames += 1;
            }
            // With 4 frames and a stop after r = 1, 2 frames go undrawn.
            if (stop) scheduler.stopWith(schedule.frames - r - 1);
            ss.interpolationCondition.notify_all();
        }
    }
    // Skipping leaves fewer frames available than frameCount announced, so the flag marks the
    // record as complete. A stop inside the loop has already set it.
    if (skippedAny && !stop) {
        {
            std::lock_guard lock(ss.interpolationMutex);
            ss.interpolationRecords[ss.interpolationIndex].stop = true;
        }
        ss.interpolationCondition.notify_all();
    }
    {
        std::lock_guard config(ss.configMutex);
        if (ss.userConfigChanged) {
            ss.userConfigApplied = true;
            ss.userConfigChanged = false;
        }
    }
    // A paused repeat draws a slot that was freed when it was first finished. Moving freeCursor
    // again would let the producer overrun slots still waiting to be drawn.
    if (!workload.paused) {
        {
            std::lock_guard lock(cursorMutex);
            freeCursor = (freeCursor + 1) % int32_t(slotCount);
        }
        cursorCondition.notify_all();  // a producer may wait for the slot
    }
    workloadProfiler.elapsedMilliseconds();
}

}  // namespace Prism
