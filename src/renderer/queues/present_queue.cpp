/*
 * Runs the thread that shows queued pictures on the swap chain. A producer fills a slot of a ring
 * and publishes it with advanceWrite; threadMain takes the slot, waits until its workload is
 * processed, has presentEntry draw it or passes over it, and then frees the slot. Three cursors
 * under cursorMutex mark where the producer writes, what is presented next and what is still in
 * use. Progress goes back through presentedId and through the shared interpolation record, each
 * with its own mutex and condition. setup must run first, as it starts the thread that the
 * destructor joins.
 */
#include "queues/present_queue.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "common/precise_sleep.h"
#include "common/thread_naming.h"
#include "common/timer.h"
#include "framebuffers/ram_image_cache.h"
#include "framebuffers/render_target_manager.h"
#include "gpu/render_worker.h"
#include "queues/application_window.h"
#include "queues/inspector.h"
#include "queues/queue_shared_state.h"
#include "queues/workload_queue.h"
#include "shaders/shader_library.h"
#include "vi/video_interface_pass.h"

namespace Prism {

namespace {

using Mode = EnhancementConfiguration::PresentationMode;

uint64_t steadyNow() { return uint64_t(Timer::current()); }

}  // namespace

// Gives the time before which the next picture should not be shown: one target period after the
// last one, in nanoseconds. At 60 Hz that is lastPresentTime + 16666666. There is no sleep before
// the first present (time 0), without a target rate, or when the target does not exceed the game's
// rate.
PresentPacing presentPacing(uint64_t lastPresentTime, uint32_t targetRate, uint32_t gameFrameRate) {
    PresentPacing pacing;
    if (lastPresentTime == 0 || targetRate == 0 || targetRate <= gameFrameRate) return pacing;
    pacing.sleep = true;
    pacing.until = lastPresentTime + 1000000000ull / targetRate;
    return pacing;
}

PresentQueue::PresentQueue() = default;

PresentQueue::~PresentQueue() {
    running = false;
    {
        // Taking the mutex after clearing running closes a gap: a waiter that had already tested
        // the old value is asleep by the time the lock is granted, so it gets this notification.
        std::lock_guard lock(cursorMutex);
        cursorCondition.notify_all();
    }
    // The thread uses the inspector and the swap-chain framebuffers, so it has to be finished
    // before they are destroyed below.
    if (thread.joinable()) thread.join();
    {
        std::lock_guard lock(presentedIdMutex);
        presentedIdCondition.notify_all();
    }
    {
        std::lock_guard lock(inspectorMutex);
        inspector.reset();
    }
    swapChainFramebuffers.clear();
}

void PresentQueue::setup(ApplicationWindow* window, rhi::RenderDevice* device, rhi::RenderSwapChain* swapChain,
                         RenderWorker* worker, WorkloadQueue* workloadQueue, QueueSharedState* sharedState,
                         ShaderLibrary* shaderLibrary, UserConfiguration::GraphicsAPI graphicsAPI) {
    External external;
    external.window = window;
    external.device = device;
    external.swapChain = swapChain;
    external.worker = worker;
    external.workloadQueue = workloadQueue;
    external.sharedState = sharedState;
    external.shaderLibrary = shaderLibrary;
    external.graphicsAPI = graphicsAPI;
    setup(external);
}

void PresentQueue::setup(const External& external) {
    ext = external;
    // The renderer and the running flag are set before the thread starts, because its loop reads
    // both; with running still false it would leave at once.
    viRenderer = std::make_unique<VideoInterfacePass>();
    running = true;
    thread = std::thread(&PresentQueue::threadMain, this);
}

// Publishes the slot at writeCursor. The present thread reads equal write and present cursors as
// an empty queue, so writeCursor may not catch up with freeCursor and one slot stays unused: with
// freeCursor at 0 and writeCursor at Slots - 1, the producer waits.
void PresentQueue::advanceWrite() {
    const int32_t next = (writeCursor + 1) % Slots;
    std::unique_lock lock(cursorMutex);
    // Full: the slot after the one just filled is still in use. Sleep until the present thread
    // frees it rather than spin: on a machine without a core to spare the spin held back the
    // present thread it waited for. A stopped queue frees nothing: the entry stays unpublished.
    cursorCondition.wait(lock, [&] { return next != freeCursor || !running; });
    if (next == freeCursor) return;
    writeCursor = next;
    cursorCondition.notify_all();
}

int32_t PresentQueue::lastWrittenIndex() {
    std::lock_guard lock(cursorMutex);
    // Adding Slots before subtracting keeps the remainder from going negative: writeCursor 0 gives
    // Slots - 1.
    return (writeCursor + Slots - 1) % Slots;
}

// Steps presentCursor back to the last published slot, which makes threadMain see it as pending
// again. threadMain frees no slot for an entry marked paused; a repeat without that mark would
// move freeCursor a second time for the same slot.
void PresentQueue::repeatLast() {
    std::lock_guard lock(cursorMutex);
    presentCursor = (writeCursor + Slots - 1) % Slots;
    cursorCondition.notify_all();
}

// Returns when the id is reached or the queue has stopped, so a return during shutdown does not
// prove that the picture was presented. Entries passed over publish their id as well.
void PresentQueue::waitForPresented(uint64_t id) {
    std::unique_lock lock(presentedIdMutex);
    presentedIdCondition.wait(lock, [&] { return presentedId >= id || !running; });
}

// threadMain holds presentMutex while it works on an entry, so acquiring it once waits for that
// work to end. It is let go at once and does not keep the next entry from starting.
void PresentQueue::waitWhilePresenting() { std::lock_guard lock(presentMutex); }

uint64_t PresentQueue::presented() {
    std::lock_guard lock(presentedIdMutex);
    return presentedId;
}

void PresentQueue::publishPresented(uint64_t id) {
    std::lock_guard lock(presentedIdMutex);
    presentedId = id;
    presentedIdCondition.notify_all();
}

// Counts all of the record's frames as presented although none was shown, so that a thread waiting
// on the condition for that count is not held up by an entry that was passed over.
void PresentQueue::finishInterpolationRecord() {
    QueueSharedState* shared = ext.sharedState;
    if (shared == nullptr) return;
    std::lock_guard lock(shared->interpolationMutex);
    QueueSharedState::InterpolationRecord& record = shared->interpolationRecords[shared->interpolationIndex & 1];
    record.presentedFrames = record.frameCount;
    shared->interpolationCondition.notify_all();
}

void PresentQueue::resizeSwapChain(bool& valid) {
    RenderWorker* worker = ext.worker;
    {
        // Nothing recorded may still use the old images.
        RenderWorkerExecution flush(worker);
    }
    valid = ext.swapChain->resize();
    // These framebuffers refer to the images from before the resize. presentEntry builds new ones
    // when it finds the list empty and the swap chain valid. After a failed resize the list stays
    // empty and threadMain tries again at the next entry.
    swapChainFramebuffers.clear();
    if (!valid) return;
    if (ext.sharedState != nullptr) {
        std::lock_guard lock(ext.sharedState->configMutex);
        const uint32_t width = ext.swapChain->getWidth();
        const uint32_t height = ext.swapChain->getHeight();
        // The size and its changed flag are written under one lock and only on a real difference,
        // so a resize that ends at the same size does not raise the flag.
        if (width != ext.sharedState->swapChainWidth || height != ext.sharedState->swapChainHeight) {
            ext.sharedState->swapChainWidth = width;
            ext.sharedState->swapChainHeight = height;
            ext.sharedState->swapChainSizeChanged = true;
        }
    }
    // Each image has its own release semaphore, looked up by image index. The list grows when the
    // swap chain has more images and keeps the extra ones when it has fewer.
    while (releaseSemaphores.size() < ext.swapChain->getTextureCount()) {
        releaseSemaphores.push_back(ext.device->createCommandSemaphore());
    }
}

// Handles one entry per pass: claim it, bring the swap chain and display rate up to date, wait for
// its workload, show or pass over it, then release its textures and its slot. The swap chain is
// handled before the wait, so a new size is published even while the workload is unfinished.
void PresentQueue::threadMain() {
    setCurrentThreadName("Prism Present");
    rhi::RenderSwapChain* swapChain = ext.swapChain;
    bool displayTiming = false;
    if (swapChain != nullptr) {
        acquireSemaphore = ext.device->createCommandSemaphore();
        while (releaseSemaphores.size() < swapChain->getTextureCount()) {
            releaseSemaphores.push_back(ext.device->createCommandSemaphore());
        }
        const rhi::RenderDeviceCapabilities& caps = ext.device->getCapabilities();
        presentWaitSupported = caps.presentWait;
        displayTiming = caps.displayTiming;
        swapChainValid_ = !swapChain->needsResize();
    }
    // The largest value stands for no rate reported by the swap chain, so the minimum with a
    // window rate of 60 is still 60.
    swapChainRate_ = 0xFFFFFFFFu;

    while (running) {
        int32_t index = 0;
        bool newerPending = false;
        {
            std::unique_lock lock(cursorMutex);
            cursorCondition.wait(lock, [&] { return writeCursor != presentCursor || !running; });
            // Stopping takes precedence over pending entries; what is still queued is not
            // presented.
            if (!running) break;
            index = presentCursor;
            presentCursor = (index + 1) % Slots;
            // Compared after presentCursor has moved on and under the same lock, so it tells
            // whether another entry was published behind this one.
            newerPending = writeCursor != presentCursor;
        }
        PresentEntry& entry = entries[index];
        std::unique_lock presentLock(presentMutex);

        if (swapChain != nullptr) {
            bool refresh = false;
            if (swapChain->needsResize() || !swapChainValid_) {
                resizeSwapChain(swapChainValid_);
                refresh = swapChainValid_;
            } else if (ext.window != nullptr) {
                // A moved window may be on a display with another refresh rate. The first call
                // also reports a move, which gets the rate measured for the first entry when no
                // resize is needed.
                refresh = ext.window->detectWindowMoved();
            }
            QueueSharedState* shared = ext.sharedState;
            if (refresh && ext.window != nullptr && shared != nullptr) {
                // The display is queried before configMutex is taken, so threads reading the
                // configuration do not wait for it.
                ext.window->detectRefreshRate();
                std::lock_guard lock(shared->configMutex);
                shared->displayRefreshRate = std::min(ext.window->getRefreshRate(), swapChainRate_);
            }
            if (displayTiming && shared != nullptr) {
                uint32_t rate = swapChain->getRefreshRate();
                if (rate == 0) rate = 0xFFFFFFFFu;
                // The shared rate is rewritten only when the swap chain reports a different one.
                // The lower of the two rates counts: a 120 Hz window with a swap chain at 60 gives
                // 60.
                if (rate != swapChainRate_) {
                    std::lock_guard lock(shared->configMutex);
                    const uint32_t windowRate = ext.window != nullptr ? ext.window->getRefreshRate() : rate;
                    shared->displayRefreshRate = std::min(windowRate, rate);
                    swapChainRate_ = rate;
                }
            }
        }

        const bool skip = newerPending || swapChain == nullptr || swapChain->isEmpty();
        // Entries that will be passed over wait here too, since their textures are released and
        // their slot is handed back below.
        if (ext.workloadQueue != nullptr) ext.workloadQueue->waitForProcessed(entry.workloadId);
        // The queue may have been stopped during the wait, so running is tested again before
        // anything is drawn.
        if (!running) break;

        PresentReport report;
        report.presentId = entry.presentId;
        if (skip) {
            // Only the newest queued picture is shown; older ones are consumed without drawing.
            report.skipped = newerPending;
            finishInterpolationRecord();
            publishPresented(entry.presentId);
        } else {
            presentEntry(entry, report);
        }

        // A paused entry keeps its slot and textures, as freeCursor must move once per published
        // slot and not once per showing.
        if (!entry.paused) {
            if (!entry.framebufferOperations.empty() && ext.sharedState != nullptr) {
                std::lock_guard lock(framebufferUploadMutex);
                std::lock_guard managerLock(ext.sharedState->managerMutex);
                for (const FramebufferOperation& op : entry.framebufferOperations) {
                    uint64_t id = 0;
                    std::memcpy(&id, op.fields + 8, sizeof(id));
                    ext.sharedState->framebufferManager.texturePool.release(id);
                }
                // Clearing the list keeps a repeat of this slot from performing the operations
                // again or releasing the same texture ids twice.
                entry.framebufferOperations.clear();
            }
            {
                std::lock_guard lock(cursorMutex);
                freeCursor = (freeCursor + 1) % Slots;
            }
            cursorCondition.notify_all();  // a producer may wait for the slot
        }
        // The observer runs after the lock is released, so it can call waitWhilePresenting without
        // blocking on its own thread's lock.
        presentLock.unlock();
        if (observer) observer(report);
    }
    shutdownSwapChain();
}

// Runs on the present thread after its loop has ended. It gives up quietly when there is no usable
// image. The submission waits for the acquire semaphore and signals none, because no present
// follows.
void PresentQueue::shutdownSwapChain() {
    rhi::RenderSwapChain* swapChain = ext.swapChain;
    if (swapChain == nullptr || swapChain->isEmpty() || !swapChainValid_) return;
    uint32_t index = 0;
    if (!swapChain->acquireTexture(acquireSemaphore.get(), &index)) return;
    // Leaves the acquired image in a known layout so the swap chain can go.
    RenderWorker* worker = ext.worker;
    rhi::RenderCommandList* list = worker->commandList.get();
    list->begin();
    list->barriers(rhi::RenderBarrierStage::GRAPHICS, rhi::RenderTextureBarrier{swapChain->getTexture(index), rhi::RenderTextureLayout::COLOR_WRITE});
    list->end();
    const rhi::RenderCommandList* lists[] = {list};
    rhi::RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
    worker->commandQueue->executeCommandLists(lists, 1, waits, 1, nullptr, 0, worker->commandFence.get());
    worker->wait();
}

// Picks the picture for an entry, then draws and presents it once, or once per interpolated frame.
// The source is a framebuffer's render target when one exists at the shown address, and otherwise
// the bytes carried in the entry. Failing to get a swap-chain image does not end the loop: ids and
// frame counts are still published, so waiting threads go on.
void PresentQueue::presentEntry(PresentEntry& entry, PresentReport& report) {
    QueueSharedState& shared = *ext.sharedState;
    const ShaderLibrary& library = *ext.shaderLibrary;
    RenderWorker* worker = ext.worker;
    rhi::RenderSwapChain* swapChain = ext.swapChain;

    TargetScale resolutionScale;
    Mode mode;
    bool removeBlackBorders;
    UserConfiguration::Filtering filtering;
    uint32_t gameFrameRate, targetRate, sampleCount;
    uint32_t recordIndex;
    {
        // The settings are copied so that the lock is not held through drawing and sleeping; a
        // change made meanwhile applies from the next entry.
        std::lock_guard lock(shared.configMutex);
        resolutionScale.x = shared.resolutionScale[0];
        resolutionScale.y = shared.resolutionScale[1];
        mode = shared.enhancementConfig.presentation.mode;
        removeBlackBorders = shared.enhancementConfig.presentation.removeBlackBorders;
        filtering = shared.userConfig.filtering;
        gameFrameRate = shared.gameFrameRate;
        targetRate = shared.targetRate;
        sampleCount = shared.renderTargetManager.multisampling.sampleCount;
    }
    {
        std::lock_guard lock(shared.interpolationMutex);
        // The record is chosen once, so all frames of this entry are counted in the same one even
        // if interpolationIndex moves on meanwhile.
        recordIndex = shared.interpolationIndex & 1;
    }
    QueueSharedState::InterpolationRecord& record = shared.interpolationRecords[recordIndex];

    if (!entry.framebufferOperations.empty()) {
        // threadMain takes these two mutexes in the same order when it releases the textures;
        // reversing them in one place could deadlock against another thread.
        std::lock_guard lock(framebufferUploadMutex);
        std::lock_guard managerLock(shared.managerMutex);
        RenderWorkerExecution execution(worker);
        std::set<RenderTarget*> resized;
        RAMImageCache cache;
        shared.framebufferManager.performAndRecord(worker, entry.framebufferOperations, resolutionScale, shared.renderTargetManager,
                                                   resized, cache, library, nullptr, 0, 0);
    }

    // The picture: a rendered framebuffer's target, or the entry's bytes from memory.
    RenderTarget* target = nullptr;
    bool recording = false;  // the worker's list is begun and holds the memory picture's work
    uint32_t frames = 1;
    // Left unlocked here and taken just where the workload thread could be drawing the picture. It
    // must be locked before managerMutex.
    std::unique_lock<std::mutex> renderLock(shared.renderMutex, std::defer_lock);
    const VI& vi = entry.vi;
    if (vi.visible()) {
        Framebuffer* primary = nullptr;
        Framebuffer* chosen = nullptr;
        if (!rawFramebufferView) {
            std::unique_lock managerLock(shared.managerMutex);
            primary = shared.framebufferManager.get(vi.framebufferAddress());
            chosen = primary;
            if (entry.overrideSet) {
                if (Framebuffer* overridden = shared.framebufferManager.get(entry.overrideAddress)) chosen = overridden;
            }
            // Without a framebuffer at the shown address the picture comes from memory.
            if (primary == nullptr) chosen = nullptr;
            if (chosen != nullptr) {
                // Walks the used framebuffers from the back, clearing their presented mark until
                // the one to show is found. In SkipBuffering mode that may be a different one from
                // the address on display: a framebuffer whose address, width, format and view
                // match an earlier entry of the history is shown now, without waiting for the game
                // to switch to it.
                for (auto it = shared.usedFramebuffers.rbegin(); it != shared.usedFramebuffers.rend(); ++it) {
                    Framebuffer* used = shared.framebufferManager.get(*it);
                    if (used == nullptr) continue;
                    used->presented = 0;
                    if (mode == Mode::SkipBuffering && !entry.overrideSet) {
                        bool matches = false;
                        for (const VIHistoryEntry& shown : viHistory.entries) {
                            if (used->addressStart == shown.vi.framebufferAddress() && used->width == shown.width &&
                                used->siz == shown.vi.framebufferSiz() && shown.vi.sameView(vi)) {
                                matches = true;
                            }
                        }
                        if (matches) {
                            chosen = used;
                            chosen->presented = 1;
                            break;
                        }
                    }
                    if (used == chosen) {
                        chosen->presented = 1;
                        break;
                    }
                }
                // The mark means that the framebuffer is among those used, so the interpolation
                // record's frames belong to it: a frameCount of 3 runs the draw loop three times.
                // A frameCount of 0 still shows one picture.
                if (chosen->presented) {
                    frames = std::max<uint32_t>(record.frameCount, 1);
                } else {
                    // The workload thread takes the render lock before the managers' lock: taken
                    // here under the managers' lock, each thread could hold what the other waits
                    // for. The managers' lock is let go and taken again after the render lock, and
                    // the framebuffer looked up again, as the workload may have changed the list.
                    const uint32_t address = chosen->addressStart;
                    managerLock.unlock();
                    renderLock.lock();
                    managerLock.lock();
                    chosen = shared.framebufferManager.get(address);
                    frames = 1;
                }
            }
            if (chosen != nullptr) {
                RenderTarget* colour = shared.renderTargetManager.get({chosen->addressStart, chosen->width, chosen->siz, RenderTarget::Color});
                target = colour->isEmpty() ? nullptr : colour;
                // The depth target at the same address may hold newer contents than the colour
                // target; the modified part is then copied over before showing. Negative edges are
                // raised to 0 before the cast, as -3 would turn into 4294967293.
                if (target != nullptr && chosen->changedSince(Framebuffer::ColorKind)) {
                    RenderTarget* other = shared.renderTargetManager.get({chosen->addressStart, chosen->width, chosen->siz, RenderTarget::Depth});
                    if (!other->isEmpty()) {
                        RenderWorkerExecution execution(worker);
                        const FixedRect& rect = chosen->modifiedRect;
                        target->copyFromTarget(worker, other, uint32_t(std::max(rect.left(false), 0)),
                                               uint32_t(std::max(rect.top(false), 0)), uint32_t(std::max(rect.width(false, true), 0)),
                                               uint32_t(std::max(rect.height(false, true), 0)), library);
                    }
                }
                // Repeats of the same view are not pushed, so they do not push different views out
                // of the history that SkipBuffering compares with.
                if (!entry.paused && VI::historyEntry(viHistory).vi.differs(vi)) viHistory.push(vi, vi.width);
            }
        }
        // Reached without a framebuffer at the address, in the raw view, or when the second lookup
        // above found nothing. In that last case the render lock is already held, which is why
        // ownership is tested before locking.
        if (chosen == nullptr) {
            const VI::Size size = vi.viewRectangle();
            ramFramebuffer.addressStart = vi.framebufferAddress();
            ramFramebuffer.width = size.width;
            ramFramebuffer.height = size.height;
            ramFramebuffer.siz = uint8_t(vi.framebufferSiz());
            ramFramebuffer.addressEnd = ramFramebuffer.addressStart + ramFramebuffer.imageRowBytes(size.width) * size.height;
            if (!renderLock.owns_lock()) renderLock.lock();
            std::lock_guard managerLock(shared.managerMutex);
            RenderTarget* colour = shared.renderTargetManager.get({ramFramebuffer.addressStart, size.width, ramFramebuffer.siz, RenderTarget::Color});
            ramFramebuffer.transfer.reset();
            // Recorded into the list the window's draw continues: one submission and one wait
            // for the whole present. The pool's textures are used again only by the next entry.
            worker->commandList->begin();
            recording = true;
            colour->resize(worker, size.width, size.height);
            colour->resolutionScale = TargetScale{};
            // A multiplier of 1 sends this target through the resolve branch of the draw loop, at
            // its full size.
            colour->downsampleMultiplier = 1;
            // If the upload yields no texture, the target shows this cleared colour and not what
            // was left from earlier use.
            colour->clearColorTarget(worker);
            const MemorySpan span{entry.ramImage.data(), ramFramebuffer.addressStart, uint32_t(entry.ramImage.size())};
            if (FramebufferTexture* texture = ramFramebuffer.uploadRAMToNewTexture(worker, ramUploadPool, Framebuffer::ColorKind, 0,
                                                                                 span, 0, size.height, library)) {
                colour->copyFromTexture(worker, *texture, size.width, size.height, 0, library);
            }
            ramUploadPool.releaseAll();
            target = colour->isEmpty() ? nullptr : colour;
            report.fromRAM = target != nullptr;
            if (!entry.paused && VI::historyEntry(viHistory).vi.differs(vi)) viHistory.push(vi, vi.width);
            frames = 1;
        }
    }

    // Built on first use and again after a resize, one per image in index order, so textureIndex
    // selects the matching framebuffer.
    if (swapChainFramebuffers.empty() && swapChainValid_) {
        for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
            const rhi::RenderTexture* colours[] = {swapChain->getTexture(i)};
            swapChainFramebuffers.push_back(ext.device->createFramebuffer(rhi::RenderFramebufferDesc{colours, 1, nullptr, false}));
        }
    }

    for (uint32_t i = 0; i < frames; i++) {
        RenderTarget* picture = target;
        uint32_t presentedValue = frames == 1 ? record.frameCount : 0;
        // With single sampling the first pass shows the target itself and pass i shows
        // interpolation target i - 1; with multisampling pass i shows target i. For 3 frames that
        // means targets 0 and 1, or 0 to 2.
        if (frames >= 2 && (i > 0 || sampleCount >= 2)) {
            const uint32_t j = sampleCount < 2 ? i - 1 : i;
            picture = nullptr;
            std::unique_lock lock(shared.interpolationMutex);
            bool ready = false;
            for (;;) {
                if (record.availableFrames > j) {
                    ready = true;
                    break;
                }
                // Stopped with exactly j frames available means that frame j will not come.
                // Lowering frames makes this the last pass, and presentedValue settles the whole
                // record at once.
                if (record.availableFrames == j && record.stop) {
                    frames = std::min(i + 1, j);
                    presentedValue = record.frameCount;
                    break;
                }
                shared.interpolationCondition.wait(lock);
            }
            if (ready) {
                // The count is worked out here but stored only after the GPU wait below, so it
                // does not run ahead of the reads from that target.
                presentedValue = record.presentedFrames + 1;
                if (j < shared.interpolationTargets.size()) picture = shared.interpolationTargets[j].get();
            }
            if (i >= frames) picture = nullptr;
        }

        uint32_t textureIndex = 0;
        bool acquired = false;
        if (swapChainValid_) {
            acquired = swapChain->acquireTexture(acquireSemaphore.get(), &textureIndex);
            // A failed acquire marks the swap chain invalid. Later passes then draw nothing, and
            // threadMain resizes it at the next entry.
            swapChainValid_ = acquired;
        }
        // The memory picture's commands were recorded in expectation of a window draw. Without an
        // image they are submitted on their own, so the list is closed before it is begun again.
        if (!acquired && recording) {
            worker->commandList->end();
            worker->execute();
            worker->wait();
            recording = false;
        }
        if (acquired) {
            rhi::RenderTexture* swapTexture = swapChain->getTexture(textureIndex);
            rhi::RenderCommandList* list = worker->commandList.get();
            if (!recording) list->begin();
            recording = false;
            list->barriers(rhi::RenderBarrierStage::GRAPHICS, rhi::RenderTextureBarrier{swapTexture, rhi::RenderTextureLayout::COLOR_WRITE});
            rhi::RenderTexture* texture = nullptr;
            uint32_t width = 0, height = 0, multiplier = 1;
            if (picture != nullptr) {
                if (picture->downsampleMultiplier >= 2) {
                    picture->downsample(worker, library);
                    texture = picture->downsampledTexture.get();
                    multiplier = picture->downsampleMultiplier;
                    width = picture->width / multiplier;
                    height = picture->height / multiplier;
                } else {
                    picture->resolve(worker, library);
                    texture = picture->getResolvedTexture();
                    width = picture->width;
                    height = picture->height;
                }
            }
            rhi::RenderFramebuffer* framebuffer = swapChainFramebuffers[textureIndex].get();
            if (texture != nullptr) {
                list->barriers(rhi::RenderBarrierStage::GRAPHICS, rhi::RenderTextureBarrier{texture, rhi::RenderTextureLayout::SHADER_READ});
            }
            list->setFramebuffer(framebuffer);
            // Black remains wherever the picture does not reach, and fills the window when there
            // is no picture.
            list->clearColor(0, rhi::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
            if (texture != nullptr) {
                VideoInterfacePassParams params;
                params.device = ext.device;
                params.commandList = list;
                params.texture = texture;
                params.outputTarget = framebuffer;
                params.shaderLibrary = &library;
                params.resolutionScale = float4{picture->resolutionScale.x, picture->resolutionScale.y, 1.0f, 1.0f};
                params.downsample = multiplier;
                params.textureWidth = width;
                params.textureHeight = height;
                params.upscaleFilter = uint32_t(filtering);
                params.videoInterface = &entry.vi;
                params.fitToView = removeBlackBorders;
                viRenderer->draw(params);
                report.drawn = true;
            }
            {
                // The lock keeps the inspector from being dropped while it draws. It comes after
                // the picture in the same framebuffer and so lies on top.
                std::lock_guard lock(inspectorMutex);
                if (inspector) inspector->draw(list, framebuffer);
            }
            list->barriers(rhi::RenderBarrierStage::GRAPHICS, rhi::RenderTextureBarrier{swapTexture, rhi::RenderTextureLayout::PRESENT});
            list->end();
            const rhi::RenderCommandList* lists[] = {list};
            rhi::RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
            rhi::RenderCommandSemaphore* signals[] = {releaseSemaphores[textureIndex].get()};
            // The GPU waits for the acquired image and signals that image's release semaphore,
            // which present waits for. The CPU wait that follows lets one command list and one
            // acquire semaphore serve each pass.
            worker->commandQueue->executeCommandLists(lists, 1, waits, 1, signals, 1, worker->commandFence.get());
            worker->wait();
        }
        // The GPU has finished reading the target by now. Unlocking before the pacing sleep keeps
        // the workload thread from being held up by it.
        if (i == 0 && renderLock.owns_lock()) renderLock.unlock();
        // 0 leaves the record alone, as on the first of several single-sampled passes; a lone
        // picture stores the full frameCount.
        if (presentedValue != 0) {
            std::lock_guard lock(shared.interpolationMutex);
            record.presentedFrames = presentedValue;
            shared.interpolationCondition.notify_all();
        }
        // Published after the first picture's GPU work but before the sleep and the present call,
        // so waitForPresented can return shortly before the picture is on screen.
        if (i == 0) publishPresented(entry.presentId);
        if (acquired && swapChainValid_) {
            const PresentPacing pacing = presentPacing(lastPresentTime, targetRate, gameFrameRate);
            if (pacing.sleep) {
                preciseSleepUntil(int64_t(pacing.until));
                report.slept = true;
            }
            if (presentWaitSupported) swapChain->wait();
            // Taken after both waits, so the next period counts from when this frame really went
            // out. A late frame moves the following ones back and they are not rushed to catch up.
            lastPresentTime = steadyNow();
            report.presentTime = lastPresentTime;
            rhi::RenderCommandSemaphore* waits[] = {releaseSemaphores[textureIndex].get()};
            // A failed present also marks the swap chain invalid: the remaining passes skip
            // drawing and the next entry begins with a resize.
            swapChainValid_ = swapChain->present(textureIndex, waits, 1);
            presentProfiler.log();
        }
    }
}

}  // namespace Prism
