// Rendering a frame's framebuffer pairs into the memory image on the graphics thread, and the
// per-pair texture loads that precede drawing: the game (and the next frame's texture loads)
// see what the GPU drew.
#include <xxhash.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "framebuffers/framebuffer_renderer.h"
#include "framebuffers/pair_targets.h"
#include "framebuffers/vertex_processor.h"
#include "framebuffers/workload.h"
#include "gbi/pair_recorder.h"
#include "gbi/renderer_state.h"
#include "gpu/buffer_uploader.h"
#include "gpu/render_worker.h"
#include "shaders/shader_library.h"
#include "texture_cache/texture_cache.h"

namespace Prism {

namespace {

// The key of a reinterpreted tile copy, hashed whole.
struct ReinterpretationKey {
    // Both hashes name textures: the framebuffer texture the tile reads, and the palette bytes in
    // texture memory. The palette hash stays zero for a tile that uses no palette.
    uint64_t textureHash;
    uint64_t paletteHash;
    uint8_t framebufferSiz;
    uint8_t framebufferFmt;
    uint8_t fixULS;
    uint8_t one;
    // Column and row adjustment for the copy. A shift of 0 with a mask of -1, which has every bit
    // set, is the neutral setting; loadFramebufferPairTextures changes only the column entry,
    // index 0.
    int32_t texelShift[2];
    int32_t texelMask[2];
};
// The fields are hashed without the record's trailing padding.
constexpr size_t reinterpretationKeyBytes = 36;
// The two hashes take 16 bytes, the four small fields 4 and the two arrays 8 each, so the last
// array ends at 36. A field added or widened without updating the constant fails here instead of
// silently falling out of the hash.
static_assert(offsetof(ReinterpretationKey, texelMask) + sizeof(int32_t[2]) == reinterpretationKeyBytes);

// A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4. The first
// test rejects 1, zero and negative steps.
bool isPowerOfTwoAbove1(int32_t n) { return n > 1 && (n & (n - 1)) == 0; }

}  // namespace

void FramebufferRendererRecorder::prepareDummyTargets(RenderWorker* worker, float ditherNoiseStrength,
                                                      const rhi::RenderMultisampling& multisampling) {
    renderer.prepareDummyTargets(worker, false, ditherNoiseStrength, multisampling);
}

// Native and target width are both the request's width, so the pair is recorded at the
// framebuffer's own resolution.
void FramebufferRendererRecorder::recordFramebuffer(const PairRecordRequest& request) {
    RecordFramebufferParams params;
    params.worker = request.worker;
    params.targets = request.targets;
    params.workload = request.workload;
    params.pairIndex = request.pairIndex;
    params.nativeWidth = int32_t(request.width);
    params.targetWidth = request.width;
    params.targetHeight = request.height;
    params.shaderCache = &pipelines;
    params.submissionFrame = request.submissionFrame;
    params.fixNoiseDither = request.fixNoiseDither;
    params.fixNoiseDitherSinglePass = request.fixNoiseDitherSinglePass;
    // updateTextureDescriptors passes this frame number on, so a pair has to be recorded before
    // the descriptors of its frame are written.
    frame = request.submissionFrame;
    renderer.recordFramebuffer(params);
}

void FramebufferRendererRecorder::updateTextureCache() { renderer.updateTextureCache(textures); }

// A tile and its GPU entry share one index, so both arrays are offset by the same amount and must
// each hold at least first + count entries.
void FramebufferRendererRecorder::updateTextureDescriptors(Workload& w, uint32_t first, uint32_t count) {
    renderer.updateTextureDescriptors(w.drawCallTiles.data() + first, count, w.gpuTiles.data() + first, manager, textures, frame);
}

void FramebufferRendererRecorder::submitUploads(RenderWorker* worker, Workload& w) {
    renderer.submitUploads(worker, w.drawBuffers, w.outputBuffers);
}

// Vertex processing is requested for a frame's first batch only; otherwise the renderer is handed
// a null processor. The processor is set up before recordSetup, which receives it together with
// the output buffers.
void FramebufferRendererRecorder::recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& uploaders,
                                              bool vertexProcessing, Workload& w) {
    VertexProcessor* processor = vertexProcessing ? vertexProcessor : nullptr;
    if (processor != nullptr) processor->setup(w, w.drawBuffers, w.outputBuffers, 0.0f, 1.0f);
    renderer.recordSetup(worker, uploaders, processor, nullptr, w.outputBuffers);
}

void FramebufferRendererRecorder::recordTargetBarriers(RenderWorker* worker, uint32_t recordIndex) {
    renderer.recordTargetBarriers(worker, recordIndex);
}

void FramebufferRendererRecorder::waitForUploaders() { renderer.waitForUploaders(); }

void FramebufferRendererRecorder::advanceFrame() { renderer.advanceFrame(); }

// Submits a minimal frame, one filled rectangle over a 320 pixel wide image at the given address,
// and returns what the CPU profiler measured around the submission.
double RendererState::renderDummyWorkload(uint32_t address) {
    startCpuProfiler();
    rdp->setColorImage(0, 2, 320, address);
    rdp->setOtherMode(0x00382C30, 0);
    // A fill rectangle includes its lower-right edge: without a scissor of the image's size it
    // would write a 241st row past the image.
    rdp->setScissor(0, 0, 0, 1280, 960);
    // Rectangle coordinates are in quarter pixels: 1280 / 4 is 320 columns and 960 / 4 is 240
    // rows.
    rdp->fillRect(0, 0, 1280, 960);
    submitWorkload();
    return endCpuProfiler();
}

// Walks the pair's draw calls in order, replaying the texture loads each call depends on before
// hashing its tiles, so that texture memory holds what the call would have seen. The load and tile
// cursors live in ramFrame and only move forward here, so pairs must be passed in ascending order.
// Reinterpretations are queued on the pair and carried out later by renderFramebufferPairs.
void RendererState::loadFramebufferPairTextures(Workload& w, uint32_t pairIndex) {
    FramebufferPair& pair = w.fbPairs[pairIndex];
    // Without an enhancement configuration the fix is on.
    const bool fixULS = ext.enhancementConfig == nullptr || ext.enhancementConfig->framebuffer.reinterpretationFixULS;
    TextureUploadTarget* cache = ext.textureCache;
    TextureDumpView view;
    view.rdram = rdram;
    view.rdramSize = rdramSize;
    view.tmem = rdp->tmem;
    view.loadOperations = rdp->loadMap;
    view.dumpFolder = textureDumpPath;
    view.dynamicReplacementCallback = dynamicReplacementCallback;
    for (uint32_t p = 0; p < pair.projectionCount; p++) {
        Projection& projection = pair.projections[p];
        for (uint32_t c = 0; c < projection.drawCallCount; c++) {
            const DrawCall& call = projection.drawCalls[c];
            // The sum is taken in 64 bits so that index plus count cannot wrap. A call with index
            // 5 and count 3 gives 8, so loads up to number 7 are replayed; a call whose loads were
            // all replayed for an earlier call replays nothing.
            const uint64_t loadEnd = uint64_t(call.loadOperationIndex) + call.loadOperationCount;
            while (ramFrame.loadCursor < loadEnd && ramFrame.loadCursor < w.loadOperations.size()) {
                const LoadOperation& load = w.loadOperations[ramFrame.loadCursor];
                // The mask keeps the slot within 0 to 511. A later load to the same texture memory
                // address replaces the earlier one, so the map describes the latest load at each
                // address.
                rdp->loadMap[load.tile.tmem & 511u] = load;
                rdp->replayLoad(load);
                ramFrame.loadCursor++;
            }
            const uint64_t tileEnd = uint64_t(call.tileIndex) + call.tileCount;
            // The cursor advances in the loop header, so each continue below still moves on to the
            // next tile.
            for (; ramFrame.tileCursor < tileEnd && ramFrame.tileCursor < w.drawCallTiles.size(); ramFrame.tileCursor++) {
                DrawCallTile& tile = w.drawCallTiles[ramFrame.tileCursor];
                if (!tile.valid) continue;
                if (!tile.fromFramebuffer) {
                    // The texture-memory image the tile samples goes to the texture cache once;
                    // a tile whose hash was given (an override) asks for that texture.
                    if (cache == nullptr) continue;
                    if (tile.textureHash != 0) {
                        textureHashes.reuseTexture(*cache, frameIndex, tile.sampledWidth, tile.sampledHeight, tile.textureHash);
                    } else if (tile.exceedsTMEM) {
                        // A tile reaching beyond texture memory cannot be addressed as a normal
                        // tile, so the raw range of all 4096 bytes is loaded under one hash
                        // instead.
                        tile.textureHash = textureHashes.loadRawTexture(view, tile.tile, *cache, frameIndex, 0, 4096, tile.sampledWidth,
                                                                        tile.sampledHeight, tile.tlutMode);
                    } else {
                        tile.textureHash = textureHashes.loadTexture(view, tile.tile, *cache, frameIndex, tile.sampledWidth,
                                                                     tile.sampledHeight, tile.tlutMode);
                    }
                    continue;
                }
                // A framebuffer tile that needs no copy keeps the texture hash it arrived with.
                if (!tile.needsTileCopy) continue;
                // The tile reads a framebuffer with another texel size or format, or through a
                // palette: it samples a reinterpreted copy.
                ReinterpretationKey key{};
                // The key was zeroed on creation, so fields not set below, such as the shifts and
                // the palette hash, hash the same way each time.
                key.textureHash = tile.textureHash;
                key.framebufferSiz = tile.framebufferSiz;
                key.framebufferFmt = tile.framebufferFmt;
                key.fixULS = 1;
                key.one = 1;
                key.texelMask[0] = -1;
                key.texelMask[1] = -1;
                // The step has ten fraction bits: 2048 >> 10 is 2 texels per pixel. The cast to 16
                // bits keeps the sign, so a mirrored rectangle gives a negative n and fails the
                // power-of-two test below.
                const int32_t n = int16_t(call.rectStepS) >> 10;
                // The column adjustment applies only when the tile's texels are smaller than the
                // framebuffer's, the step is a whole power of two and the tile starts on a whole
                // texel. Otherwise the neutral shift and mask remain.
                if (tile.tile.siz < tile.framebufferSiz && (call.rectStepS & 0x3FFu) == 0 && isPowerOfTwoAbove1(n) &&
                    (tile.tile.uls & 3u) == 0) {
                    const int32_t column = tile.tile.uls >> 2;
                    // Negating a power of two gives a mask that clears the low bits. With n = 2
                    // and uls = 4, the column is 1, the mask is -2 and the shift is 1 % 2 = 1.
                    key.texelMask[0] = -n;
                    key.texelShift[0] = column % n;
                    // With a 16-bit framebuffer (siz 2) read as 8-bit (siz 1), the limit is 1 << 1
                    // = 2, so a tile starting at column 0, 1 or 2 clears the flag.
                    if (fixULS && column <= (1 << (tile.framebufferSiz - tile.tile.siz))) key.fixULS = 0;
                }
                if (tile.tlutMode != 0) {
                    const bool fourBit = tile.tile.siz == 0;
                    // Palettes occupy the upper half of texture memory. A 4-bit tile picks one of
                    // sixteen positions 128 bytes apart, so palette 3 starts at 2048 + 3 * 128 =
                    // 2432; other sizes start at 2048 and cover the whole half.
                    const uint32_t start = 2048u + (fourBit ? uint32_t(tile.tile.palette & 15u) * 128u : 0u);
                    const uint32_t length = fourBit ? 256u : 2048u;
                    // The palette goes to the texture cache under the hash the reinterpretation
                    // looks its texture up by.
                    key.paletteHash = cache != nullptr
                                          ? textureHashes.loadRawTexture(view, tile.tile, *cache, frameIndex, start, length, 0, 0, 0)
                                          : TextureDumper::hashRawRange(rdp->tmem, start, length);
                }
                const uint64_t hash = XXH3_64bits(&key, reinterpretationKeyBytes);
                auto found = framebufferManager.reinterpretationKeys.find(hash);
                // An equal key means the same conversion was already queued, so the tile takes
                // that copy and no second operation is added.
                if (found != framebufferManager.reinterpretationKeys.end()) {
                    tile.textureHash = found->second;
                    continue;
                }
                const uint64_t copy = framebufferManager.acquireTileCopy(tile.framebufferWidth, tile.framebufferHeight);
                const uint32_t shift[2] = {uint32_t(key.texelShift[0]), uint32_t(key.texelShift[1])};
                const uint32_t mask[2] = {uint32_t(key.texelMask[0]), uint32_t(key.texelMask[1])};
                // The operation must take the tile's current hash as its source; only afterwards
                // does the tile's hash become the copy's. The swapped order would make the copy
                // its own source.
                pair.framebufferOperations.push_back(FramebufferManager::makeReinterpretOperation(
                    tile.textureHash, tile.framebufferSiz, tile.framebufferFmt, copy, tile.tile.siz, tile.tile.fmt, key.fixULS, 1,
                    shift, mask, key.paletteHash, tile.tlutMode));
                framebufferManager.reinterpretationKeys[hash] = copy;
                tile.textureHash = copy;
            }
        }
    }
}

// Looks up the framebuffers and render targets of a pair and the size they need. Returns false
// when the framebuffers cannot be prepared, and callers then skip the pair. A null depth means the
// pair has no depth framebuffer.
bool RendererState::preparePairTargets(uint32_t pairIndex, PairTargets& out) {
    out = PairTargets();
    if (!prepareFramebufferPair(pairIndex, out.framebuffers)) return false;
    const FramebufferPair& pair = workload->fbPairs[pairIndex];
    out.description.color = RenderTargetKey(pair.colorAddress, pair.colorWidth, pair.colorSiz, RenderTarget::Color);
    out.color = renderTargetManager.get(out.description.color);
    if (const Framebuffer* depth = out.framebuffers.depth) {
        out.description.depth = RenderTargetKey(depth->addressStart, depth->width, depth->siz, RenderTarget::Depth);
        out.depth = renderTargetManager.get(out.description.depth);
    }
    // Taking the maximum with the current target size means a target grows but does not shrink: a
    // 320 wide framebuffer on a 400 wide target still asks for 400. Colour and depth are given the
    // same size for the same reason they are drawn together.
    out.neededWidth = std::max(out.framebuffers.color->width, out.color->width);
    out.neededHeight = std::max(out.framebuffers.colorRowEnd, out.color->height);
    if (out.depth != nullptr) {
        out.neededWidth = std::max(out.neededWidth, out.depth->width);
        out.neededHeight = std::max(out.neededHeight, out.depth->height);
    }
    return true;
}

// With check set, brings each depth target to the size of the colour target it was recorded with.
// Either way it then drops the cached target framebuffers that involve a resized target.
void RendererState::resizeRecordedTargets(bool check) {
    RenderWorker* worker = ext.framebufferGraphicsWorker;
    if (check) {
        for (const auto& [color, depth] : ramFrame.recorded) {
            if (depth->resize(worker, color->width, color->height)) ramFrame.resized.insert(depth);
        }
    }
    if (targetFramebufferCache) {
        for (RenderTarget* target : ramFrame.resized) targetFramebufferCache->discard(target);
    }
    // The set is emptied even when there is no framebuffer cache, so the next call sees only new
    // resizes.
    ramFrame.resized.clear();
}

// Opens the command list that renderFramebufferPairs ends and executes, so the two calls must
// alternate. Pool textures can be released here because the previous batch waited for the GPU
// before returning.
void RendererState::beginRenderToRAMBatch() {
    RenderWorker* worker = ext.framebufferGraphicsWorker;
    framebufferTexturePool.releaseAll();
    worker->commandList->begin();
    framebufferManager.resetTracking();
    if (pairRecorder != nullptr) {
        pairRecorder->prepareDummyTargets(worker, workload->ditherNoiseStrength, renderTargetManager.multisampling);
    }
    ramFrame.recordIndex = 0;
}

// Works in two passes. The first sizes the targets of all pairs before the command list is opened;
// the second loads textures pair by pair and renders a batch whenever a pair needs the earlier
// results in memory.
void RendererState::renderFrameToRAM() {
    RenderWorker* worker = ext.framebufferGraphicsWorker;
    if (worker == nullptr || ext.shaderLibrary == nullptr || workload == nullptr) return;
    Workload& w = *workload;
    const bool copyWithGPU = ext.emulatorConfig == nullptr || ext.emulatorConfig->framebuffer.copyWithGPU;
    ramFrame.renderedPairs = 0;
    ramFrame.recorded.clear();
    ramFrame.firstRender = true;

    for (uint32_t i = 0; i < w.fbPairCount; i++) {
        PairTargets targets;
        if (!preparePairTargets(i, targets)) continue;
        targets.framebuffers.color->transfer.reset();
        if (targets.framebuffers.depth != nullptr) targets.framebuffers.depth->transfer.reset();
        if (targets.color->resize(worker, targets.neededWidth, targets.neededHeight)) {
            ramFrame.resized.insert(targets.color);
            // A resized target has lost its picture, so zero synced rows makes syncRowsFromRAM
            // load the framebuffer again from its first row.
            targets.framebuffers.color->syncedRows = 0;
        }
        // A pair without depth is drawn with a shared dummy depth target, created on first use and
        // grown as later pairs require.
        if (targets.depth == nullptr) {
            if (!dummyDepthTarget) {
                dummyDepthTarget = std::make_unique<RenderTarget>(0, RenderTarget::Depth, renderTargetManager.multisampling,
                                                                  renderTargetManager.usesHDR);
                dummyDepthTarget->setupDepth(worker, targets.neededWidth, targets.neededHeight);
                ramFrame.resized.insert(dummyDepthTarget.get());
            }
            if (dummyDepthTarget->resize(worker, targets.neededWidth, targets.neededHeight)) {
                ramFrame.resized.insert(dummyDepthTarget.get());
            }
            // The pairing is remembered so that resizeRecordedTargets can match the depth size to
            // the colour size once every target has been seen.
            ramFrame.recorded.emplace_back(targets.color, dummyDepthTarget.get());
        } else {
            ramFrame.recorded.emplace_back(targets.color, targets.depth);
            if (targets.depth->resize(worker, targets.neededWidth, targets.neededHeight)) {
                ramFrame.resized.insert(targets.depth);
                targets.framebuffers.depth->syncedRows = 0;
            }
        }
    }

    resizeRecordedTargets(true);
    // Textures the frame binds stay alive until the frame submission has waited for it.
    if (ext.textureCache != nullptr) {
        ext.textureCache->incrementLock();
        ramFrame.textureCacheLocked = true;
    }
    beginRenderToRAMBatch();
    for (uint32_t i = 0; i < w.fbPairCount; i++) {
        FramebufferPair& pair = w.fbPairs[i];
        // Without copies on the GPU every pair boundary renders what came before, so that the
        // pair reads its framebuffers from memory as the game left them.
        if (i == 0) {
            // Nothing precedes the first pair, so it has nothing to flush.
            if (!copyWithGPU) pair.needsFlush = 0;
        } else if (!copyWithGPU) {
            pair.needsFlush = 1;
        }
        // With five pairs and a flush needed at pair 3, pairs 0 to 2 render here and pairs 3 and 4
        // in the final call. The flush comes before the pair's texture loads so that they are
        // replayed after the earlier pairs' pixels have reached memory.
        if (pair.needsFlush && i > 0) {
            renderFramebufferPairs(i);
            beginRenderToRAMBatch();
        }
        loadFramebufferPairTextures(w, i);
    }
    // Also runs for a frame without pairs, which closes the command list opened above.
    renderFramebufferPairs(w.fbPairCount);
}

// Renders the pairs from renderedPairs up to, but not including, upTo. Pairs are first handed to
// the recorder, then uploads are set up, then each pair's target contents, drawing and readback go
// into the command list in order. The call blocks until the GPU is done and the pixels are in
// memory. The command list must already be open.
void RendererState::renderFramebufferPairs(uint32_t upTo) {
    RenderWorker* worker = ext.framebufferGraphicsWorker;
    const ShaderLibrary& library = *ext.shaderLibrary;
    Workload& w = *workload;
    const uint32_t from = ramFrame.renderedPairs;
    const TargetScale nativeScale;

    for (uint32_t i = from; i < upTo; i++) {
        framebufferManager.performOperations(worker, w.fbPairs[i].framebufferOperations, nativeScale, renderTargetManager,
                                             ramFrame.resized);
    }
    // The operations may have resized targets. Stale cached framebuffers must go before the loop
    // below fetches entries from that cache.
    resizeRecordedTargets(!ramFrame.resized.empty());

    // The inner minimum keeps the unsigned subtraction from wrapping should upTo lie below from;
    // the vector is then empty.
    std::vector<PairTargets> prepared(upTo - std::min(from, upTo));
    // Pairs that cannot be prepared keep their slot but stay false, so the later loops can index
    // by i - from and skip them.
    std::vector<bool> drawn(prepared.size(), false);
    for (uint32_t i = from; i < upTo; i++) {
        PairTargets& targets = prepared[i - from];
        if (!preparePairTargets(i, targets)) continue;
        drawn[i - from] = true;
        if (pairRecorder != nullptr && targetFramebufferCache) {
            // The dummy target exists by now, since the sizing pass in renderFrameToRAM creates it
            // for pairs without depth.
            RenderTarget* depth = targets.depth != nullptr ? targets.depth : dummyDepthTarget.get();
            TargetFramebuffer& entry = targetFramebufferCache->get(targets.description, targets.color, depth);
            PairRecordRequest request;
            request.worker = worker;
            request.targets = &entry;
            request.workload = &w;
            request.pairIndex = i;
            request.width = w.fbPairs[i].colorWidth;
            request.height = targets.framebuffers.colorRowEnd;
            request.submissionFrame = w.submissionFrame;
            if (ext.emulatorConfig != nullptr) {
                request.fixNoiseDither = ext.emulatorConfig->dither.postBlendNoise;
                request.fixNoiseDitherSinglePass = ext.emulatorConfig->dither.postBlendNoiseNegative;
            }
            pairRecorder->recordFramebuffer(request);
        }
    }

    std::vector<BufferUploader*> uploaders;
    if (pairRecorder != nullptr) {
        // The textures the pairs' tiles were handed over as are in the cache's map.
        if (ext.textureCache != nullptr) ext.textureCache->waitForUploads();
        // The cache map is refreshed before descriptors are written, because those look up the
        // tiles' textures.
        pairRecorder->updateTextureCache();
        const uint32_t tiles = uint32_t(w.drawCallTiles.size());
        // The frame binds the tile buffer whether or not a draw samples it: it holds one entry
        // at least.
        if (w.gpuTiles.empty()) w.gpuTiles.resize(1);
        if (tiles > ramFrame.tilesUploaded || !w.drawBuffers[Workload::SlotGPUTiles].buffer) {
            if (tiles > ramFrame.tilesUploaded) {
                pairRecorder->updateTextureDescriptors(w, ramFrame.tilesUploaded, tiles - ramFrame.tilesUploaded);
            }
            if (ext.tileParamsUploader != nullptr) {
                BufferUpload upload;
                upload.data = w.gpuTiles.data();
                // With no tiles the array was given one entry, so begin is min(0, 0) = 0 and end
                // is max(0, 1) = 1, and that single entry is uploaded to create the buffer.
                upload.begin = std::min<uint64_t>(ramFrame.tilesUploaded, w.gpuTiles.size() - 1);
                upload.end = std::max<uint64_t>(tiles, 1);
                upload.stride = sizeof(GPUTile);
                upload.bufferFlags = rhi::RenderBufferFlag::STORAGE;
                upload.target = &w.drawBuffers[Workload::SlotGPUTiles];
                ext.tileParamsUploader->submit(worker, {upload});
                uploaders.push_back(ext.tileParamsUploader);
            }
            ramFrame.tilesUploaded = std::max(tiles, ramFrame.tilesUploaded);
        }
    }
    // The value is copied because the flag is cleared just below, while recordSetup still needs it
    // to decide on vertex processing. Draw data and transforms belong to the whole frame, so only
    // its first batch uploads them.
    const bool first = ramFrame.firstRender;
    if (first) {
        if (ext.drawDataUploader != nullptr) uploaders.push_back(ext.drawDataUploader);
        if (ext.transformsUploader != nullptr) uploaders.push_back(ext.transformsUploader);
        ramFrame.firstRender = false;
    }
    if (pairRecorder != nullptr) {
        pairRecorder->submitUploads(worker, w);
        pairRecorder->recordSetup(worker, uploaders, first, w);
    } else {
        // Each stage finishes for all uploaders before the next begins, so the barriers ahead of
        // the copies are all in place before any copy is recorded.
        for (BufferUploader* u : uploaders) u->commandListBeforeBarriers(worker);
        for (BufferUploader* u : uploaders) u->commandListCopyCommands(worker);
        for (BufferUploader* u : uploaders) u->commandListAfterBarriers(worker);
    }

    for (uint32_t i = from; i < upTo; i++) {
        FramebufferPair& pair = w.fbPairs[i];
        // Runs for skipped pairs as well, because their operations and memory changes can matter
        // to pairs that follow.
        framebufferManager.uploadRAMChanges(worker, w.ramImageCache, library, paletteTextures, pair.framebufferOperations,
                                            renderTargetManager, i, frameIndex);
        if (!drawn[i - from]) continue;
        PairTargets& targets = prepared[i - from];
        Framebuffer& color = *targets.framebuffers.color;
        // syncTarget calls this when it needs rows from memory; the pair index captured here keys
        // the stored memory image.
        const RowLoader loadRows = [&](Framebuffer& framebuffer, RenderTarget& target, uint32_t kind, uint32_t fmt) {
            return syncRowsFromRAM(w, framebuffer, target, kind, fmt, i);
        };
        syncTarget(worker, library, renderTargetManager, color, *targets.color, Framebuffer::ColorKind, pair.colorDiscard != 0,
                   pair.colorFmt, loadRows);
        bool depthDrawn = false;
        if (Framebuffer* depth = targets.framebuffers.depth) {
            const TargetSync sync = syncTarget(worker, library, renderTargetManager, *depth, *targets.depth, Framebuffer::DepthKind,
                                               pair.depthDiscard != 0, 5, loadRows);
            // Depth counts as changed when the sync itself filled the target, even if the pair's
            // draws write no depth.
            depthDrawn = sync.copiedFromOtherKind || sync.rowsLoaded;
        }

        if (pairRecorder != nullptr) pairRecorder->recordTargetBarriers(worker, ramFrame.recordIndex);
        // Counts drawn pairs in this batch, not pair numbers: if pair 5 of 4 to 6 is skipped,
        // pairs 4 and 6 use indices 0 and 1.
        ramFrame.recordIndex++;
        const uint64_t timestamp = framebufferManager.nextWriteTimestamp();
        // Colour and depth of one pair share a timestamp, so neither appears newer than the other.
        color.lastWriteTimestamp = timestamp;
        color.modifiedRect.merge(pair.colorRect);
        color.modifiedKind = Framebuffer::ColorKind;
        color.lastWriteFmt = pair.colorFmt;
        if (Framebuffer* depth = targets.framebuffers.depth; depth != nullptr && (depthDrawn || pair.depthWritten)) {
            depth->lastWriteTimestamp = timestamp;
            depth->modifiedRect.merge(pair.depthRect);
            depth->modifiedKind = Framebuffer::DepthKind;
        }
        // Queued after the pair's drawing in the same command list, so the readback captures this
        // pair's result before a later pair draws over the target.
        color.queueReadback(worker, targets.color, color.width, 0, targets.framebuffers.colorRowEnd, pair.colorFmt,
                            readbackCounter++, library);
        if (Framebuffer* depth = targets.framebuffers.depth) {
            depth->queueReadback(worker, targets.depth, depth->width, 0, targets.framebuffers.colorRowEnd, 5, readbackCounter++,
                                 library);
        }
    }

    // The order matters: the list is closed, the uploads it copies from are complete, and only
    // then is it executed. Waiting for the GPU afterwards is required because the loop below reads
    // the readback data on the CPU.
    worker->commandList->end();
    if (pairRecorder != nullptr) {
        pairRecorder->waitForUploaders();
    } else {
        for (BufferUploader* u : uploaders) u->waitForUploads();
    }
    worker->execute();
    worker->wait();
    renderToRAMBatches++;

    const MutableMemorySpan ram{rdram, 0, rdramSize};
    for (uint32_t i = from; i < upTo; i++) {
        if (!drawn[i - from]) continue;
        PairTargets& targets = prepared[i - from];
        Framebuffer& color = *targets.framebuffers.color;
        // The needed height may come from a taller target, for example 480 rows for a 240 row
        // framebuffer. The framebuffer's own height limits what is written to memory.
        const uint32_t rows = std::min(color.height, targets.neededHeight);
        color.writeReadbackToRAM(ram, color.width, 0, rows);
        if (Framebuffer* depth = targets.framebuffers.depth) {
            depth->writeReadbackToRAM(ram, depth->width, 0, std::min(depth->height, targets.neededHeight));
        }
    }
    // The next batch starts from here.
    ramFrame.renderedPairs = upTo;
}

// Loads the rows from syncedRows to the framebuffer's end into the target and returns whether
// anything was copied. A framebuffer that is already fully synced returns false at once.
bool RendererState::syncRowsFromRAM(Workload& w, Framebuffer& framebuffer, RenderTarget& target, uint32_t kind, uint32_t fmt,
                                    uint32_t pairIndex) {
    if (framebuffer.syncedRows >= framebuffer.height) return false;
    RenderWorker* worker = ext.framebufferGraphicsWorker;
    const uint32_t first = framebuffer.syncedRows;
    const uint32_t rows = framebuffer.height - first;
    const uint32_t rowBytes = framebuffer.imageRowBytes(framebuffer.width);
    // With 640 bytes per row and 200 rows synced, loading starts 128000 bytes into the image; 40
    // remaining rows then make 25600 bytes.
    const uint64_t start = uint64_t(framebuffer.addressStart) + uint64_t(first) * rowBytes;
    // Only the rows inside the usable memory image are loaded; the rest stays cleared.
    uint64_t bytes = uint64_t(rows) * rowBytes;
    // Checked first because the unsigned difference below would wrap to a huge length if the start
    // lay past the end of memory.
    if (start >= rdramSize) bytes = 0;
    else bytes = std::min<uint64_t>(bytes, rdramSize - start);
    // The bytes are stored under the pair's index before copyRAMToTexture, which takes its data
    // from this cache.
    if (bytes != 0) w.ramImageCache.store(pairIndex, int32_t(start), rdram + start, uint32_t(bytes));
    FramebufferTexture* texture = framebuffer.copyRAMToTexture(worker, w.ramImageCache, framebufferTexturePool, kind, fmt, pairIndex,
                                                               first, rows, *ext.shaderLibrary);
    if (texture != nullptr) target.copyFromTexture(worker, *texture, framebuffer.width, rows, first, *ext.shaderLibrary);
    // Set even when no texture was made, so the same rows are not tried again until something
    // lowers the count, such as a resize in renderFrameToRAM.
    framebuffer.syncedRows = framebuffer.height;
    return texture != nullptr;
}

}  // namespace Prism
