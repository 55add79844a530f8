// One frame of a workload drawn on the workload thread: the pairs' framebuffers and targets at
// the output's scale, the framebuffer operations, the framebuffer renderer's recording, and one
// submission of the workload worker's command list.
#include <algorithm>
#include <set>

#include "framebuffers/frame_textures.h"
#include "framebuffers/framebuffer_renderer.h"
#include "framebuffers/pair_targets.h"
#include "framebuffers/vertex_processor.h"
#include "gpu/buffer_uploader.h"
#include "gpu/render_worker.h"
#include "queues/queue_shared_state.h"
#include "queues/workload_queue.h"
#include "shaders/shader_cache.h"
#include "shaders/shader_library.h"
#include "texture_cache/texture_cache.h"

namespace Prism {

namespace {

// One pair as the frame draws it.
struct PreparedPair {
    // Stays false for a pair that is skipped, whose pointers are then null; the later loops test
    // it before using them.
    bool drawn = false;
    Framebuffer* color = nullptr;
    // Null when the pair neither tests nor writes depth, which is how later steps tell a real
    // depth target from the dummy.
    Framebuffer* depth = nullptr;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;  // the dummy depth target when the pair has none
    PairScale scale;
    uint32_t width = 0, height = 0;              // native pixels
    uint32_t targetWidth = 0, targetHeight = 0;  // target pixels
    // Identifies the colour and depth combination in the target framebuffer cache; its depth part
    // keeps the default when the dummy is used.
    TargetFramebufferDescription key;
};

}  // namespace

// Makes nothing unless device, shader library and worker are all set. The two caches are optional:
// without a texture cache frames draw with NoFrameTextures, and without a shader cache no
// pipelines and no default drawer are installed.
void WorkloadQueue::setupFrameRenderer() {
    if (device == nullptr || shaderLibrary == nullptr || worker == nullptr) return;
    framebufferRenderer = std::make_unique<FramebufferRenderer>(device, shaderLibrary);
    targetFramebufferCache = std::make_unique<TargetFramebufferCache>(device);
    vertexProcessor = std::make_unique<VertexProcessor>(device);
    if (textureCache != nullptr) {
        auto cacheTextures = std::make_unique<TextureCacheFrameSource>(*textureCache);
        // The raw pointer is taken before the move; frameTextures owns the object, so
        // paletteTextures is valid only while that owner keeps it.
        paletteTextures = cacheTextures.get();
        frameTextures = std::move(cacheTextures);
    } else {
        frameTextures = std::make_unique<NoFrameTextures>();
    }
    timestampQueries = device->createQueryPool(2);
    for (UploadBatch& batch : uploadBatches) batch.createUploader(worker);
    worldPass.resetDescriptorSet(device);
    if (shaderCache != nullptr) {
        pipelines = std::make_unique<ShaderCachePipelines>(shaderCache);
        // A drawer set before this call is kept.
        if (!frameDrawer) {
            frameDrawer = [](WorkloadQueue& queue, const WorkloadFrame& frame) { queue.renderWorkload(frame); };
        }
    }
}

// Picks the passes this frame needs, prepares each against the current and previous game frame,
// and lets it add its uploaders and processors to the recording, which renderWorkload later hands
// to recordSetup.
GameFrameRecording WorkloadQueue::prepareGameFramePasses(const WorkloadFrame& frame) {
    GameFrameRecording recording;
    GameFrame& current = gameFrames[currentGameFrame];
    const GameFrame& previous = gameFrames[previousGameFrame];
    // The widening from the game's picture to the output: a 16:9 target with a 4:3 game gives
    // about 1.33. An unset game aspect gives 1, which also avoids dividing by zero.
    const float aspectScale = currentOutput.gameAspect > 0.0f ? currentOutput.targetAspect / currentOutput.gameAspect : 1.0f;
    const auto run = chooseGameFramePasses(aspectScale, previous.matched, projectionPassNeeded(current, workloads), frame.match);
    const InterpolationContext context{worker, workloads, current, &previous, frame.weights.w1, frame.weights.w0, aspectScale};
    constexpr GameFramePass::Index order[] = {GameFramePass::Projections, GameFramePass::World, GameFramePass::Tiles,
                                              GameFramePass::LookAts};
    for (GameFramePass::Index index : order) {
        if (!run[index] || !gameFramePasses[index]) continue;
        gameFramePasses[index]->prepare(context, frame.workloadIndex);
        gameFramePasses[index]->record(recording);
    }
    return recording;
}

// Walks the pairs in three rounds: first framebuffers and targets get their final sizes, then each
// drawn pair is recorded in the framebuffer renderer, and last the command list is filled in pair
// order. It returns after the GPU has finished, so the frame's resources can be reused by the next
// call.
void WorkloadQueue::renderWorkload(const WorkloadFrame& frame) {
    QueueSharedState& ss = *sharedState;
    Workload& w = workloads[frame.workloadIndex];
    const ShaderLibrary& library = *shaderLibrary;
    // Locks are taken in the order render, managers, GPU, and all are held until the function
    // returns, the GPU wait included. Code that needs more than one of them must keep this order
    // or it can deadlock.
    std::lock_guard render(ss.renderMutex);
    std::lock_guard managers(ss.managerMutex);
    renderProfiler.start();
    FramebufferManager& fm = ss.framebufferManager;
    RenderTargetManager& rtm = ss.renderTargetManager;

    const GameFrameRecording passes = prepareGameFramePasses(frame);

    fm.resetTracking();
    const RenderTargetKey viKey(frame.viFramebuffer.address, frame.viFramebuffer.width, frame.viFramebuffer.siz, RenderTarget::Color);
    // With a single sample the frame draws straight into the interpolation target, standing in for
    // the picture's usual one. With multisampling there is no override, and the picture is
    // resolved into that target after its pair is drawn.
    const bool overrideVI = frame.interpolationTarget != nullptr && rtm.multisampling.sampleCount < 2;
    if (overrideVI) rtm.setOverride(viKey, frame.interpolationTarget);

    std::vector<PreparedPair> pairs(w.fbPairCount);
    std::set<RenderTarget*> resized;
    for (uint32_t i = 0; i < w.fbPairCount; i++) {
        FramebufferPair& pair = w.fbPairs[i];
        PreparedPair& p = pairs[i];
        // A colour image without width (drawn before any was set) has nothing to draw into.
        if (pair.drawRect.isEmpty() || pair.colorWidth == 0) continue;
        p.width = pair.colorWidth;
        // The colour image brings a width but no height, so the height comes from the lower edge
        // of the drawn area, with at least one row.
        p.height = uint32_t(std::max(pair.drawRect.bottom(true), 1));
        p.scale = pairScaleFor(currentOutput, p.height, w.viewHeight);
        if (pair.depthTested || pair.depthWritten) {
            p.depth = fm.getOrCreate(pair.depthAddress, 2, p.width, p.height);
            p.depth->usedAsDepth = 1;
        }
        p.color = fm.getOrCreate(pair.colorAddress, pair.colorSiz, p.width, p.height);
        p.key.color = RenderTargetKey(pair.colorAddress, p.width, pair.colorSiz, RenderTarget::Color);
        p.colorTarget = rtm.get(p.key.color);
        // The address key is the same for every interpolation target, so the number keeps their
        // cached framebuffers apart.
        if (overrideVI && p.colorTarget == frame.interpolationTarget) p.key.extra = frame.interpolationTargetNumber;
        const ScaledSize size = computeScaledSize(p.width, p.height, p.scale.x, p.scale.y);
        p.targetWidth = size.width;
        p.targetHeight = size.height;
        p.colorTarget->resolutionScale = {p.scale.x, p.scale.y, 0};
        p.colorTarget->downsampleMultiplier = p.scale.downsampleMultiplier;
        p.color->transfer.reset();
        // A resized target has lost its rows, so the count of synced rows restarts at 0 and the
        // whole picture is loaded again before drawing.
        if (p.colorTarget->resize(worker, p.targetWidth, p.targetHeight)) {
            resized.insert(p.colorTarget);
            p.color->syncedRows = 0;
        }
        if (p.depth != nullptr) {
            p.key.depth = RenderTargetKey(pair.depthAddress, p.width, 2, RenderTarget::Depth);
            p.depthTarget = rtm.get(p.key.depth);
            p.depth->transfer.reset();
            // Follows the colour target's actual size rather than the computed one, because both
            // are attached to the same framebuffer.
            if (p.depthTarget->resize(worker, p.colorTarget->width, p.colorTarget->height)) {
                resized.insert(p.depthTarget);
                p.depth->syncedRows = 0;
            }
        } else {
            // Created at the first pair without depth and shared by all such pairs, so it is
            // resized to fit each one's colour target.
            if (!dummyDepthTarget) {
                dummyDepthTarget = std::make_unique<RenderTarget>(0, RenderTarget::Depth, rtm.multisampling, rtm.usesHDR);
                dummyDepthTarget->setupDepth(worker, p.targetWidth, p.targetHeight);
                resized.insert(dummyDepthTarget.get());
            }
            if (dummyDepthTarget->resize(worker, p.colorTarget->width, p.colorTarget->height)) resized.insert(dummyDepthTarget.get());
            p.depthTarget = dummyDepthTarget.get();
        }
        const TargetScale scale{p.scale.x, p.scale.y, 0};
        fm.performOperations(worker, pair.framebufferOperations, scale, rtm, resized);
        p.drawn = true;
    }
    // A later pair can resize a target that an earlier pair shares, so colour and depth sizes are
    // matched again once every pair has been seen.
    for (PreparedPair& p : pairs) {
        if (p.drawn && p.depthTarget->resize(worker, p.colorTarget->width, p.colorTarget->height)) resized.insert(p.depthTarget);
    }
    // Cached framebuffers still refer to the textures from before the resize, so they must go
    // before the recording loop asks the cache for new ones.
    for (RenderTarget* target : resized) targetFramebufferCache->discard(target);

    // Textures the frame binds are not released until it has run.
    if (textureCache != nullptr) textureCache->incrementLock();
    framebufferRenderer->updateTextureCache(*frameTextures);
    for (uint32_t i = 0; i < w.fbPairCount; i++) fm.discardFramebuffers(w.fbPairs[i].discardAddresses);
    operationPool.releaseAll();
    fm.resetTracking();

    // Held from begin to the end of the wait, since the worker has one command list and another
    // recording must not mix with this one.
    std::lock_guard gpu(gpuMutex);
    rhi::RenderCommandList* list = worker->commandList.get();
    list->begin();
    if (timestampQueries) {
        list->resetQueryPool(timestampQueries.get(), 0, 2);
        list->writeTimestamp(timestampQueries.get(), 0);
    }
    framebufferRenderer->prepareDummyTargets(worker, ubershadersVisible, w.ditherNoiseStrength, rtm.multisampling);
    uint64_t callsBefore = 0;
    for (uint32_t i = 0; i < w.fbPairCount; i++) {
        PreparedPair& p = pairs[i];
        // The debugger's view: only the viewed pair, and the frame's calls up to the chosen one.
        const uint32_t callLimit = w.debuggerView.pairCallLimit(i, callsBefore);
        // Skipped pairs count too, so call numbers run over the whole workload: pairs with 10, 0
        // and 5 calls start at 0, 10 and 10.
        callsBefore += w.fbPairs[i].drawCallCount;
        if (!p.drawn) continue;
        TargetFramebuffer& targets = targetFramebufferCache->get(p.key, p.colorTarget, p.depthTarget);
        RecordFramebufferParams params;
        params.worker = worker;
        params.targets = &targets;
        params.workload = &w;
        params.pairIndex = i;
        params.nativeWidth = int32_t(p.width);
        // Read from the target itself, as its size may have changed after this pair was prepared.
        params.targetWidth = p.colorTarget->width;
        params.targetHeight = p.colorTarget->height;
        params.shaderCache = pipelines.get();
        params.resolutionScale[0] = p.scale.x;
        params.resolutionScale[1] = p.scale.y;
        params.aspectSource = currentOutput.gameAspect;
        params.aspectTarget = currentOutput.targetAspect;
        params.submissionFrame = w.submissionFrame;
        params.ubershadersOnly = ubershadersOnly;
        params.fixNoiseDither = currentOutput.postBlendNoise;
        params.fixNoiseDitherSinglePass = currentOutput.postBlendNoiseNegative;
        params.maxDrawCalls = callLimit;
        framebufferRenderer->recordFramebuffer(params);
    }
    std::vector<BufferUploader*> frameUploaders = passes.uploaders;
    // The matching's vertex deltas, read by the vertex processing of every frame of the workload.
    if (frame.match.deltasUploaded && uploaders[1] != nullptr) frameUploaders.push_back(uploaders[1]);
    if (uploaders[2] != nullptr) {
        // At least one entry: the frame binds the tile buffer whether or not a draw samples it.
        w.gpuTiles.resize(std::max<size_t>({w.gpuTiles.size(), w.drawCallTiles.size(), 1}));
        framebufferRenderer->updateTextureDescriptors(w.drawCallTiles.data(), uint32_t(w.drawCallTiles.size()), w.gpuTiles.data(), fm,
                                                      *frameTextures, w.submissionFrame);
        BufferUpload upload;
        upload.data = w.gpuTiles.data();
        // Covers the whole vector, which the resize above never shrinks: 8 old entries with 3
        // tiles in use still upload 8.
        upload.end = w.gpuTiles.size();
        upload.stride = sizeof(GPUTile);
        upload.bufferFlags = rhi::RenderBufferFlag::STORAGE;
        upload.target = &w.drawBuffers[Workload::SlotGPUTiles];
        uploaders[2]->submit(worker, {upload});
        frameUploaders.push_back(uploaders[2]);
    }
    // Every drawn frame processes the workload's vertices again, at its own weights.
    w.resetOutputUsage();
    vertexProcessor->setup(w, w.drawBuffers, w.outputBuffers, frame.weights.w0, frame.weights.w1);
    framebufferRenderer->submitUploads(worker, w.drawBuffers, w.outputBuffers);
    framebufferRenderer->recordSetup(worker, frameUploaders, vertexProcessor.get(), passes.worldProcessor, w.outputBuffers);

    // Counts drawn pairs only, matching the order of the recordFramebuffer calls: if pairs 0 and 2
    // are drawn, they use records 0 and 1.
    uint32_t recordIndex = 0;
    const bool multisampled = rtm.multisampling.sampleCount >= 2;
    // Declared outside the loop so that it carries over from one pair's finished picture to the
    // next.
    GapFillSource gapFillSource;
    for (uint32_t i = 0; i < w.fbPairCount; i++) {
        PreparedPair& p = pairs[i];
        FramebufferPair& pair = w.fbPairs[i];
        // Runs before the drawn test, so memory changes attached to a skipped pair still reach the
        // framebuffers.
        fm.uploadRAMChanges(worker, w.ramImageCache, library, paletteTextures, pair.framebufferOperations, rtm, i, w.submissionFrame);
        if (!p.drawn) continue;
        // Loads just the rows not yet synced: with height 240 and 200 synced rows, it copies 40
        // rows starting at row 200. Returns false when there was no texture to copy from.
        const RowLoader loadRows = [&](Framebuffer& fb, RenderTarget& target, uint32_t kind, uint32_t fmt) {
            const uint32_t first = fb.syncedRows, rows = fb.height - fb.syncedRows;
            FramebufferTexture* texture =
                fb.copyRAMToTexture(worker, w.ramImageCache, operationPool, kind, fmt, i, first, rows, library);
            if (texture != nullptr) target.copyFromTexture(worker, *texture, fb.width, rows, first, library);
            return texture != nullptr;
        };
        Framebuffer& color = *p.color;
        syncTarget(worker, library, rtm, color, *p.colorTarget, Framebuffer::ColorKind, pair.colorDiscard != 0, pair.colorFmt, loadRows);
        if (p.depth != nullptr) {
            syncTarget(worker, library, rtm, *p.depth, *p.depthTarget, Framebuffer::DepthKind, pair.depthDiscard != 0, 5, loadRows);
        }
        framebufferRenderer->recordTargetBarriers(worker, recordIndex++);
        PairPicture picture;
        picture.colorAddress = pair.colorAddress;
        picture.colorTarget = p.colorTarget;
        // The dummy is left out, as it holds no depth belonging to the game.
        picture.depthTarget = p.depth != nullptr ? p.depthTarget : nullptr;
        picture.writesDepth = pair.depthWritten != 0;
        if (multisampled && frame.interpolationTarget != nullptr && int32_t(i) == frame.viPairIndex) {
            picture.resolveTarget = frame.interpolationTarget;
        }
        finishPairPicture(worker, library, picture, ss.gapFillEnabled, ss.gapFillRow, gapFillSource);
        // One timestamp serves both colour and depth, so the two writes of a pair rank as equally
        // recent.
        const uint64_t timestamp = fm.nextWriteTimestamp();
        color.lastWriteTimestamp = timestamp;
        color.modifiedRect.merge(pair.drawRect);
        color.modifiedKind = Framebuffer::ColorKind;
        // Depth that was merely tested has not changed, so it is not marked as modified.
        if (p.depth != nullptr && pair.depthWritten) {
            p.depth->lastWriteTimestamp = timestamp;
            p.depth->modifiedRect.merge(pair.depthRect);
            p.depth->modifiedKind = Framebuffer::DepthKind;
        }
    }
    if (timestampQueries) list->writeTimestamp(timestampQueries.get(), 1);
    list->end();
    // The list reads buffers the uploaders fill, so their work must be complete before it is
    // executed.
    framebufferRenderer->waitForUploaders();
    worker->execute();
    worker->wait();
    if (timestampQueries) {
        timestampQueries->queryResults();
        const uint64_t* stamps = timestampQueries->getResults();
        // Nanoseconds to milliseconds: a difference of 4,000,000 logs 4.0. The comparison keeps
        // the unsigned subtraction from wrapping when the second stamp is smaller.
        gpuProfiler.logValue(stamps[1] >= stamps[0] ? double(stamps[1] - stamps[0]) / 1e6 : 0.0);
    }
    // Balances the increment above, and comes after the wait because the GPU reads the textures
    // until then.
    if (textureCache != nullptr) textureCache->decrementLock();

    // Uses the same condition as setOverride; a leftover override would send later lookups of this
    // key to the interpolation target.
    if (overrideVI) rtm.removeOverride(viKey);
    framebufferRenderer->advanceFrame();
    renderProfiler.elapsedMilliseconds();
}

}  // namespace Prism
