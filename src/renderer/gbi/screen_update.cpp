// Screen updates: the video interface's registers and the picture they show, turned into
// entries of the present queue; and the rebuild after a change of the sample count.
#include <algorithm>
#include <cstring>

#include <xxhash.h>

#include "framebuffers/render_target_manager.h"
#include "framebuffers/workload.h"
#include "gbi/renderer_state.h"
#include "gpu/render_worker.h"
#include "queues/present_queue.h"
#include "queues/queue_shared_state.h"
#include "queues/workload_queue.h"
#include "shaders/shader_library.h"

namespace Prism {

namespace {

using Mode = EnhancementConfiguration::PresentationMode;

// Copies `size` bytes of the memory image from `address` into `out`; what lies outside the
// usable image reads as zero.
void copyInsideImage(const RendererState& state, uint32_t address, uint8_t* out, uint32_t size) {
    uint32_t inside = 0;
    if (address < state.rdramSize) inside = std::min(size, state.rdramSize - address);
    if (inside != 0) std::memcpy(out, state.rdram + address, inside);
    if (inside < size) std::memset(out + inside, 0, size - inside);
}

// The next present id, the last workload, and the debugger's framebuffer choice.
void stampPresentEntry(RendererState& state, PresentEntry& entry, bool paused) {
    state.presentCounter++;
    entry.presentId = state.presentCounter;
    entry.workloadId = state.workloadCounter;
    entry.paused = paused;
    entry.overrideAddress = state.debuggerState.highlightedFramebufferAddress;
    entry.overrideSet = state.debuggerState.hasSelection();
}

}  // namespace

void RendererState::updateScreen(const VI& vi, bool fromPresentEarly) {
    PresentQueue* presentQueue = ext.presentQueue;
    if (presentQueue == nullptr) return;
    WorkloadQueue* workloadQueue = ext.workloadQueue;

    if (!fromPresentEarly && debuggerState.paused) {
        if (workloadQueue != nullptr) workloadQueue->waitForProcessed(workloadCounter);
        presentQueue->waitForPresented(presentCounter);
        if (workloadQueue != nullptr) workloadQueue->waitWhileProcessing();
        presentQueue->waitWhilePresenting();
        const int32_t presentIndex = presentQueue->lastWrittenIndex();
        // The last workload runs again under a new id, and the last present entry shows it.
        workloadCounter++;
        if (workloadQueue != nullptr) {
            Workload& repeated = workloadQueue->workloads[workloadQueue->lastWrittenIndex()];
            repeated.id = workloadCounter;
            repeated.presentId = presentCounter;
            repeated.paused = true;
            stampDebuggerView(debuggerState, repeated.debuggerView);
            repeated.pausedInterpolationWeight = debuggerState.interpolationWeight;
            repeated.interpolationReset = frameOverrides.frameFlag != 0;
        }
        frameOverrides.frameFlag = 0;
        stampPresentEntry(*this, presentQueue->entries[presentIndex], true);
        if (workloadQueue != nullptr) workloadQueue->repeatLast();
        presentQueue->repeatLast();
        if (ext.userConfig != nullptr && ext.userConfig->developerMode) drawGameEditor();
        if (debuggerState.paused) return;
    }

    PresentEntry& entry = presentQueue->entries[presentQueue->writeCursor];
    entry.framebufferOperations.clear();
    entry.ramImage.clear();
    Mode mode = Mode::SkipBuffering;
    if (ext.enhancementConfig != nullptr) mode = ext.enhancementConfig->presentation.mode;
    const bool presentEarly = !presentQueue->rawFramebufferView && mode == Mode::PresentEarly;
    const uint32_t address = vi.framebufferAddress();
    const VI::Size size = vi.viewRectangle();
    const uint32_t siz = vi.framebufferSiz();
    const bool visible = vi.visible();

    bool changed = false;
    if (!fromPresentEarly) {
        changed = vi.differs(lastVI);
        lastVI = vi;
        if (visible && changed) {
            viChangeProfiler.log();
            viHistory.push(vi, size.width);
            viHistory.pushCount(viRepeatCount + 1);
            viRepeatCount = 0;
        } else if (visible) {
            viRepeatCount++;
        }
        // Present-early shows what the frames drew as each is submitted; a picture no frame
        // drew (the CPU wrote it) is still shown from here, or it would never appear.
        if (presentEarly && framebufferManager.get(address) != nullptr) return;
    }

    screenUpdateProfiler.start();
    bool pictureChanged = false;
    if (visible) {
        QueueSharedState* shared = ext.sharedQueueResources;
        if (shared != nullptr && ext.framebufferGraphicsWorker != nullptr && ext.shaderLibrary != nullptr) {
            std::lock_guard uploadLock(presentQueue->framebufferUploadMutex);
            std::lock_guard managerLock(shared->managerMutex);
            Framebuffer* framebuffer = shared->framebufferManager.get(address);
            if (framebuffer != nullptr && framebuffer->width == vi.width && framebuffer->siz == siz) {
                const uint8_t* bytes = rdramBytes(framebuffer->addressStart, framebuffer->ramHashBytes);
                const uint64_t hash = bytes != nullptr ? XXH3_64bits(bytes, framebuffer->ramHashBytes) : framebuffer->ramHash;
                if (hash != framebuffer->ramHash) {
                    // The CPU wrote into the picture: its bytes go into the framebuffer's target.
                    std::vector<uint32_t> discards;
                    {
                        RenderWorkerExecution execution(ext.framebufferGraphicsWorker);
                        const MemorySpan span{rdram, 0, rdramSize};
                        shared->framebufferManager.uploadChangedFramebuffers(ext.framebufferGraphicsWorker, {framebuffer}, span,
                                                                             false, entry.framebufferOperations, discards,
                                                                             *ext.shaderLibrary);
                    }
                    if (!entry.framebufferOperations.empty() && entry.framebufferOperations.front().kind == 1) {
                        framebuffer->ramHash = hash;
                        changed = true;
                    } else {
                        entry.framebufferOperations.clear();
                    }
                }
            }
        }
        if (siz >= 2) {
            const uint64_t bytes = (uint64_t(size.width) * size.height) << (siz - 1);
            entry.ramImage.resize(bytes);
            copyInsideImage(*this, address, entry.ramImage.data(), uint32_t(bytes));
            const uint64_t hash = XXH3_64bits(entry.ramImage.data(), entry.ramImage.size());
            pictureChanged = hash != lastScreenHash;
            lastScreenHash = hash;
        }
    }

    if (fromPresentEarly || changed || pictureChanged) {
        entry.vi = vi;
        stampPresentEntry(*this, entry, false);
        presentQueue->advanceWrite();
        if (!fromPresentEarly && !changed) {
            viHistory.pushCount(viRepeatCount);
            viRepeatCount = 0;
        }
    }
    screenUpdateProfiler.elapsedMilliseconds();
}

void RendererState::updateMultisampling() {
    uint32_t sampleCount = 1;
    bool locations = false;
    if (ext.device != nullptr && ext.userConfig != nullptr) {
        locations = ext.device->getCapabilities().sampleLocations;
        if (locations) sampleCount = ext.userConfig->msaaSampleCount();
    }
    // The state keeps no targets of its own yet: what depends on the count is the shift.
    const rhi::RenderMultisampling description = makeMultisampling(sampleCount, locations);
    multisampleShift = multisampleShiftFor(description.sampleCount, multisampleShift);
}

}  // namespace Prism
