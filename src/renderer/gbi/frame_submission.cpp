// The end of a frame: the last draw call and framebuffer pair are closed, the workload's draw
// calls are finalized and its data prepared for the GPU, the frame is optionally rendered into
// the memory image, handed to the workload thread, optionally presented at once, and the
// per-frame state starts again.
#include <algorithm>
#include <tuple>
#include <unordered_set>

#include "framebuffers/workload.h"
#include "gbi/draw_call_tiles.h"
#include "gbi/pair_recorder.h"
#include "gbi/renderer_state.h"
#include "gpu/buffer_uploader.h"
#include "gpu/render_worker.h"
#include "queues/present_queue.h"
#include "queues/workload_queue.h"
#include "texture_cache/texture_cache.h"

namespace Prism {

int32_t presentEarlyHistoryIndex(const Workload& workload, const VIHistory& history) {
    // Per thread, kept across frames: the walk runs once per frame on the graphics thread.
    thread_local std::unordered_set<uint32_t> seen;
    seen.clear();
    for (uint32_t i = workload.fbPairCount; i-- > 0;) {
        const FramebufferPair& pair = workload.fbPairs[i];
        if (!seen.insert(pair.colorAddress).second || !pair.isNotBlendColorRect()) continue;
        for (int32_t e = 0; e < 3; e++) {
            const VI& vi = history.entries[e].vi;
            if (pair.colorAddress == vi.framebufferAddress() && pair.colorWidth == vi.viewRectangle().width &&
                pair.colorSiz == vi.framebufferSiz()) {
                return e;
            }
        }
    }
    return -1;
}

bool RendererState::renderToRAMEnabled() const {
    if (frameOverrides.renderToRAMOverride != 0xFF) return frameOverrides.renderToRAMOverride != 0;
    return ext.emulatorConfig != nullptr && ext.emulatorConfig->framebuffer.renderToRAM;
}

void RendererState::prepareWorkloadData(Workload& w) {
    BufferUploader* drawData = ext.drawDataUploader;
    BufferUploader* transforms = ext.transformsUploader;
    RenderWorker* worker = ext.framebufferGraphicsWorker;
    // Rendering to RAM replays the frame's loads and loads its tiles from where they begin.
    ramFrame.loadCursor = w.drawRanges[Workload::RangeLoadOperations].start;
    ramFrame.tileCursor = w.drawRanges[Workload::RangeDrawCallTiles].start;
    ramFrame.tilesUploaded = static_cast<uint32_t>(ramFrame.tileCursor);
    if (worker == nullptr || drawData == nullptr || transforms == nullptr || ext.device == nullptr) {
        w.beginNextRanges();
        return;
    }
    w.updateRangeEnds();
    w.uploadDrawData(worker, *drawData);
    // The frame renderer binds the depth-tested index buffer whether or not a draw tests
    // depth: it always exists, for one triangle at least.
    w.testZIndexCount = std::max<uint32_t>(w.testZIndexCount, 3);
    w.ensureOutputBuffers(*ext.device);
    // World and view-projection transforms, 64 bytes each, their pending ranges only. The list
    // is the thread's, kept between frames: the uploader takes a copy.
    thread_local std::vector<BufferUpload> uploads(2);
    size_t entry = 0;
    for (auto [data, range, slot] : {std::tuple{w.worldTransforms.data(), Workload::RangeWorldTransforms, Workload::SlotWorldTransforms},
                                     std::tuple{w.viewProjTransforms.data(), Workload::RangeViewProjTransforms,
                                                Workload::SlotViewProjTransforms}}) {
        BufferUpload& upload = uploads[entry++];
        upload.data = data;
        upload.begin = w.drawRanges[range].start;
        upload.end = w.drawRanges[range].end;
        upload.stride = sizeof(float4x4);
        upload.bufferFlags = rhi::RenderBufferFlag::STORAGE;
        upload.target = &w.drawBuffers[slot];
        upload.inPlace = true;
    }
    transforms->submit(worker, uploads);
    w.beginNextRanges();
}

void RendererState::recordWorkloadUploads() {
    BufferUploader* drawData = ext.drawDataUploader;
    BufferUploader* transforms = ext.transformsUploader;
    RenderWorker* worker = ext.framebufferGraphicsWorker;
    if (worker == nullptr || drawData == nullptr || transforms == nullptr) return;
    if (!drawData->copiesOnGPU() && !transforms->copiesOnGPU()) {
        // Everything was written in place: the GPU has nothing to do.
        drawData->waitForUploads();
        transforms->waitForUploads();
        return;
    }
    rhi::RenderCommandList* list = worker->commandList.get();
    list->begin();
    drawData->commandListBeforeBarriers(worker);
    transforms->commandListBeforeBarriers(worker);
    drawData->commandListCopyCommands(worker);
    transforms->commandListCopyCommands(worker);
    drawData->commandListAfterBarriers(worker);
    transforms->commandListAfterBarriers(worker);
    list->end();
    drawData->waitForUploads();
    transforms->waitForUploads();
    worker->execute();
    worker->wait();
}

void RendererState::submitWorkload() {
    flush();
    submitFramebufferPair(5);
    if (workload != nullptr) {
        Workload& w = *workload;
        if (!pendingFramebufferOperations.empty() || !pendingDiscards.empty()) {
            // Operations still pending need a pair to carry them, even in a frame that drew
            // nothing.
            if (w.fbPairCount == 0) {
                const ImageDescriptor& color = rdp->colorImage;
                w.addEntry(color.address, color.fmt, color.siz, color.width, rdp->depthImageAddress);
            }
            FramebufferPair& last = w.fbPairs[w.fbPairCount - 1];
            last.framebufferOperations.insert(last.framebufferOperations.end(), pendingFramebufferOperations.begin(),
                                              pendingFramebufferOperations.end());
            last.discardAddresses.insert(last.discardAddresses.end(), pendingDiscards.begin(), pendingDiscards.end());
            pendingFramebufferOperations.clear();
            pendingDiscards.clear();
        }
        w.ditherNoiseStrength = frameOverrides.ditherNoiseStrength;
        w.framePosition = frameOverrides.framePosition;
        const bool toRAM = renderToRAMEnabled();
        validateDrawCallTiles(w, ext.userConfig != nullptr && ext.userConfig->developerMode);
        finalizeDrawCalls();
        if (w.gpuTiles.size() < w.drawCallTiles.size()) w.gpuTiles.resize(w.drawCallTiles.size(), GPUTile{});
        prepareWorkloadData(w);
        // The enabled lights of the enabled lights presets light the whole frame (every
        // perspective projection gets them when the workload thread builds its game frame).
        for (const auto& [presetName, preset] : lightsPresets) {
            if (!preset.enabled) continue;
            for (const auto& [lightName, light] : preset.lights) {
                if (light.enabled) w.sceneLights.push_back(light.description);
            }
        }
        // The draw data is on its way into the upload buffers on the uploaders' threads; the
        // materials, which no upload and no drawing below reads, are made meanwhile.
        finalizeMaterials();

        TextureCache* textureCache = ext.textureCache;
        if (toRAM) {
            renderFrameToRAM();
        } else {
            // The workload thread draws the frame: its textures must be in the cache by then.
            for (uint32_t i = 0; i < w.fbPairCount; i++) loadFramebufferPairTextures(w, i);
            recordWorkloadUploads();
            if (textureCache != nullptr) textureCache->waitForUploads();
        }
        // Textures the cache let go of are handed over again when next used.
        if (textureCache != nullptr && textureCache->takeReleasedTextures(frameIndex, pendingTextureCacheEvents)) {
            textureHashes.forgetTextures(pendingTextureCacheEvents);
        }
        if (toRAM) {
            if (ramFrame.textureCacheLocked) {
                textureCache->decrementLock();
                ramFrame.textureCacheLocked = false;
            }
            framebufferManager.rehashUsedFramebuffers(MemorySpan{rdram, 0, rdramSize});
            if (pairRecorder != nullptr) pairRecorder->advanceFrame();
            framebufferChangesPending = 1;
        }

        w.gameFrameRate = frameOverrides.frameRateOverride != 0xFFFF ? frameOverrides.frameRateOverride : viHistory.gameFrameRate();
        const VI& newest = VI::historyEntry(viHistory).vi;
        if (newest.visible()) {
            const VI::Size view = newest.viewRectangle();
            w.viewWidth = view.width;
            w.viewHeight = view.height;
        }
        displayListProfiler.logValue(displayListProfiler.elapsedMilliseconds());
        screenUpdateProfiler.logAccumulated();
        screenUpdateProfiler.clearAccumulated();

        w.id = ++workloadCounter;
        w.presentId = presentCounter;
        w.paused = false;
        stampDebuggerView(debuggerState, w.debuggerView);
        w.interpolationReset = frameOverrides.frameFlag != 0;
        frameOverrides.frameFlag = 0;

        // The pair to show at once is chosen before the hand-over: from then on the workload
        // thread owns the workload.
        const bool presentEarly = ext.enhancementConfig != nullptr &&
                                  ext.enhancementConfig->presentation.mode == EnhancementConfiguration::PresentationMode::PresentEarly;
        int32_t earlyEntry = -1;
        if (presentEarly && earlyPresent != nullptr && w.fbPairCount > 0 &&
            (ext.presentQueue == nullptr || !ext.presentQueue->rawFramebufferView)) {
            earlyEntry = presentEarlyHistoryIndex(w, viHistory);
        }

        WorkloadQueue* queue = ext.workloadQueue;
        if (queue != nullptr) lastWorkloadIndex = queue->writeIndex();
        if (ext.userConfig != nullptr && ext.userConfig->developerMode) drawGameEditor();
        if (workloadHandOver != nullptr) workloadHandOver(this, w);
        if (queue != nullptr) {
            queue->advanceWrite();
            workload = &queue->writeWorkload();
        }
        displayListProfiler.clearAccumulated();
        displayListProfiler.start();
        if (earlyEntry >= 0) earlyPresent(this, viHistory.entries[earlyEntry].vi);
        // The hand-over leaves the next slot current; it starts empty and numbered.
        if (workload != nullptr) workload->resetWithId(frameIndex);
    }
    frameIndex++;
    framebufferImagesKept.clear();
    framebufferManager.endFrame();
    framebufferManager.resetFrameCounts();
    disableExtended();
    frameOverrides.reset();
    rsp->resetExtended();
    rdp->resetExtended();
}

}  // namespace Prism
