// The framebuffer renderer's frame resources: placeholder targets, the texture-cache snapshot
// and the descriptors of the frame's tiles, the uploads of the per-draw records and the frame
// constants, and the commands that must run before any pair is drawn.
#include "framebuffers/framebuffer_renderer.h"

#include "application/render_worker.h"
#include "framebuffers/framebuffer_manager.h"
#include "framebuffers/vertex_processor.h"
#include "framebuffers/workload.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_cache.h"
#include "shaders/shader_library.h"

#include <cstring>

namespace Prism {

namespace {

constexpr uint32_t emptySlotWidth = 4096;  // bytes of TMEM

// Each accessor below that reads the ubershader comes through here, so the first caller can block
// until its pipelines have been created. A null ubershader is passed on and each caller has to
// handle it.
RasterShaderUber* readyUberShader(ShaderCache* cache) {
    RasterShaderUber* uber = cache->getUberShader();
    if (uber != nullptr) uber->waitForPipelines();
    return uber;
}

}  // namespace

const rhi::RenderPipelineLayout* ShaderCachePipelines::pipelineLayout() {
    RasterShaderUber* uber = readyUberShader(cache);
    return uber != nullptr ? uber->pipelineLayout.get() : nullptr;
}

// Passes the lookup straight to the cache and adds no wait of its own, unlike the ubershader
// accessors around it.
const rhi::RenderPipeline* ShaderCachePipelines::specializedPipeline(const ShaderDescription& description) {
    return cache->getPipeline(description);
}

const rhi::RenderPipeline* ShaderCachePipelines::uberPipeline(bool zCmp, bool zUpd, bool cvgAdd) {
    RasterShaderUber* uber = readyUberShader(cache);
    return uber != nullptr ? uber->getPipeline(zCmp, zUpd, cvgAdd) : nullptr;
}

// Without an ubershader the empty braces value-initialise the array, so the caller gets three null
// pipelines and not an undefined result.
std::array<const rhi::RenderPipeline*, 3> ShaderCachePipelines::postBlendPipelines() {
    RasterShaderUber* uber = readyUberShader(cache);
    if (uber == nullptr) return {};
    return {uber->postBlendPipelines[0].get(), uber->postBlendPipelines[1].get(), uber->postBlendPipelines[2].get()};
}

// The special members are defaulted here and not in the header, which only forward-declares
// FramebufferDescriptorSet: a unique_ptr needs the complete type to destroy what it holds.
FramebufferRecord::FramebufferRecord() = default;
FramebufferRecord::~FramebufferRecord() = default;
FramebufferRecord::FramebufferRecord(FramebufferRecord&&) noexcept = default;
FramebufferRecord& FramebufferRecord::operator=(FramebufferRecord&&) noexcept = default;

FramebufferRenderer::FramebufferRenderer(rhi::RenderDevice* device, ShaderLibrary* shaderLibrary)
    : device(device), shaderLibrary(shaderLibrary) {
    uploader = std::make_unique<BufferUploader>(device);
    frameSet = std::make_unique<FramebufferRendererDescriptorSet>(*shaderLibrary, device->getCapabilities().raytracing, device);
}

// The explicit resets fix the order of teardown. Left to the member order, the empty slot texture
// would go before textureSet, because it is declared after it, and the set's descriptors would
// outlive the texture they name.
FramebufferRenderer::~FramebufferRenderer() {
    releaseDummyTargets();
    framebufferRecords.clear();
    depthTestSet.reset();
    textureSet.reset();
    emptySlotTexture.reset();
    emptySlotBytes.reset();
    frameSet.reset();
    uploader.reset();
}

// Each view goes before the texture it looks into. Null pointers are also what makes
// prepareDummyTargets build new targets, so this has to be called before a change of multisampling
// or target format can reach the placeholders.
void FramebufferRenderer::releaseDummyTargets() {
    colorDummyView.reset();
    colorDummy.reset();
    depthDummyView.reset();
    depthDummy.reset();
}

// Begins a frame by emptying the lists that the pairs append to. Only recordCount returns to zero;
// framebufferRecords keeps its elements, so their buffers and descriptor sets can be used again.
// The multisampling argument matters only while a placeholder is absent, since existing ones are
// kept as they are.
void FramebufferRenderer::prepareDummyTargets(RenderWorker* worker, bool viewUbershaders, float ditherNoiseStrength,
                                              const rhi::RenderMultisampling& multisampling) {
    instructions.clear();
    clearColumns.clear();
    renderIndices.clear();
    frameParams.viewUbershaders = viewUbershaders ? 1 : 0;
    frameParams.ditherNoiseStrength = ditherNoiseStrength;
    recordCount = 0;

    auto make = [&](rhi::RenderTextureDesc desc, const char* name, std::unique_ptr<rhi::RenderTexture>& texture,
                    std::unique_ptr<rhi::RenderTextureView>& view, bool& ready) {
        desc.dedicatedAllocation = true;
        texture = worker->device->createTexture(desc);
        view.reset();
        if (texture) {
            texture->setName(name);
            view = texture->createTextureView(rhi::RenderTextureViewDesc{});
        }
        // A new texture has not been moved to its read layout yet; clearing the flag makes
        // recordSetup record that barrier once. If creation failed, the texture stays null, the
        // barrier is skipped and the next frame tries again.
        ready = false;
    };
    if (!colorDummy) {
        make(rhi::RenderTextureDesc::ColorTarget(4, 4, ShaderLibrary::targetFormat(shaderLibrary->usesHDR), multisampling),
             "Framebuffer Renderer Color Dummy", colorDummy, colorDummyView, colorDummyReady);
    }
    if (!depthDummy) {
        make(rhi::RenderTextureDesc::DepthTarget(4, 4, rhi::RenderFormat::D32_FLOAT, multisampling), "Framebuffer Renderer Depth Dummy",
             depthDummy, depthDummyView, depthDummyReady);
    }
    if (!emptySlotTexture) {
        // One R8 texel holds one byte, so the width in texels equals the size of the upload buffer
        // created next. The zeros are only written to that buffer here; recordSetup copies them
        // into the texture.
        emptySlotTexture = worker->device->createTexture(rhi::RenderTextureDesc::Texture1D(emptySlotWidth, 1, rhi::RenderFormat::R8_UINT));
        emptySlotBytes = worker->device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(emptySlotWidth));
        if (emptySlotTexture && emptySlotBytes) {
            emptySlotTexture->setName("Framebuffer Renderer Empty Texture Slot");
            std::memset(emptySlotBytes->map(), 0, emptySlotWidth);
            emptySlotBytes->unmap();
        }
        emptySlotReady = false;
    }
}

void FramebufferRenderer::updateTextureCache(FrameTextureSource& cache) {
    cache.snapshot(textureSnapshot);
    // Indices from here upwards are free for the frame's framebuffer copies, and
    // updateTextureDescriptors raises the count as it hands them out. The snapshot must therefore
    // be taken before that call, and submitUploads must follow it to see the final count.
    textureCount = uint32_t(textureSnapshot.textures.size());
    pendingTextureWrites.clear();
    pendingTextureBarriers.clear();
}

// Fills the GPU tile that has the same index as each draw tile. A tile sampling a framebuffer
// takes its layout from the manager's copy and gets a descriptor index for this frame; any other
// tile takes both from the texture cache. Invalid tiles, and those whose copy is not found, leave
// their GPU tile as the caller passed it.
void FramebufferRenderer::updateTextureDescriptors(const DrawCallTile* tiles, uint32_t count, interop::GPUTile* gpuTiles,
                                                   FramebufferManager& manager, FrameTextureSource& cache, uint64_t frame) {
    for (uint32_t i = 0; i < count; i++) {
        const DrawCallTile& tile = tiles[i];
        if (!tile.valid) continue;
        interop::GPUTile& g = gpuTiles[i];
        if (tile.fromFramebuffer) {
            auto found = manager.tileCopies.find(tile.textureHash);
            if (found == manager.tileCopies.end()) continue;
            TileCopy& copy = found->second;
            // Converts console pixels to texels of the copy: a copy 640 wide of a framebuffer 320
            // wide gives 2.0. The framebuffer sizes in the tile must not be zero.
            const float scaleX = float(copy.width) / float(tile.framebufferWidth);
            const float scaleY = float(copy.height) / float(tile.framebufferHeight);
            g.tcScale = {scaleX, scaleY};
            g.ulScale = {copy.ulScaleFlag ? scaleX : 1.0f, scaleY};
            g.texelShift = {copy.texelShift[0], copy.texelShift[1]};
            g.texelMask = {copy.texelMask[0], copy.texelMask[1]};
            uint32_t index;
            // Gaps in the cache's array are used up before the array grows. Only the snapshot's
            // list is popped, not the cache's own. With 100 textures and no gap, the first copy
            // gets index 100 and the next 101.
            if (!textureSnapshot.freeTextureIndices.empty()) {
                index = textureSnapshot.freeTextureIndices.back();
                textureSnapshot.freeTextureIndices.pop_back();
            } else {
                index = textureCount++;
            }
            // The descriptor write and the barrier are only queued: submitUploads performs the
            // first, recordSetup records the second.
            pendingTextureWrites.push_back({copy.texture.get(), index, nullptr});
            pendingTextureBarriers.push_back({copy.texture.get(), rhi::RenderTextureLayout::SHADER_READ});
            g.textureIndex = index;
            g.textureDimensions = {float(copy.textureWidth), float(copy.textureHeight), 1.0f};
            // Replaces the low five bits and keeps the rest, bit 5 included. The exclusive or
            // inverts the lowest three bits of needsTileCopy: 0 gives 7, 1 gives 6.
            g.flags = (g.flags & ~0x1Fu) | ((tile.needsTileCopy ^ 7u) & 0x1Fu);
        } else {
            const TextureUse use = cache.useTexture(tile.textureHash, frame);
            g.ulScale = use.tcScale;
            g.tcScale = use.tcScale;
            g.texelShift = {0, 0};
            g.texelMask = {0xFFFFFFFFu, 0xFFFFFFFFu};
            g.textureIndex = use.index;
            g.textureDimensions = use.dimensions;
            // Clears the low six bits first, so that no flag among them survives from the tile's
            // earlier contents; the lines below set again only what this use calls for.
            uint32_t flags = g.flags & ~0x3Fu;
            if (use.decoded) flags |= GPU_TILE_FLAG_DECODED;
            // A decoded image carries what lies beyond TMEM; only raw TMEM reads need the flag.
            if (!use.decoded && tile.exceedsTMEM) flags |= GPU_TILE_FLAG_EXCEEDS_TMEM;
            if (use.mipmaps) flags |= GPU_TILE_FLAG_MIPMAPS;
            if (use.halfShift) flags |= GPU_TILE_FLAG_HALF_SHIFT;
            g.flags = flags;
        }
    }
}

// Makes the next submitUploads walk the cache's slots even if the version has not moved. The
// emptied list is refilled there with zeros, so every slot with a nonzero id counts as changed.
void FramebufferRenderer::forgetAppliedTextures() {
    appliedTextureIds.clear();
    appliedCacheVersionValid = false;
}

// Uploads the frame's own two buffers, then brings the descriptor sets up to date. It reads fixed
// positions of the arrays it is given: drawBuffers needs at least 19 entries and outputBuffers at
// least 7.
void FramebufferRenderer::submitUploads(RenderWorker* worker, UploadTarget* drawBuffers, OutputBuffer* outputBuffers) {
    const std::vector<BufferUpload> uploads = {
        BufferUpload::whole(renderIndices.data(), renderIndices.size(), sizeof(interop::RenderIndices), rhi::RenderBufferFlag::STORAGE,
                            &renderIndicesBuffer),
        BufferUpload::whole(&frameParams, 1, sizeof(interop::FrameParams), rhi::RenderBufferFlag::CONSTANT, &frameParamsBuffer),
    };
    uploader->submit(worker, uploads);

    // Switching replacements on or off changes which texture a slot should show but not
    // necessarily its id, so comparing ids alone would keep the former choice.
    if (textureSnapshot.replacementMode != appliedReplacementMode) {
        forgetAppliedTextures();
        appliedReplacementMode = textureSnapshot.replacementMode;
    }
    // Growing by half avoids a new set for each added texture. For a count of 100 the new size is
    // 303 / 2 = 151, which lasts up to a count of 150; for a count of 0 it is 1. A new set has
    // none of the earlier writes, hence the reset of the applied ids.
    if (!textureSet || textureSet->textureArraySize < textureCount + 1) {
        textureSet = std::make_unique<TextureArrayDescriptorSet>((3 * textureCount + 3) / 2, worker->device);
        forgetAppliedTextures();
        if (rhi::RenderDescriptorSet* fresh = textureSet->descriptorSet.get()) {
            for (uint32_t i = 0; i < textureSet->textureArraySize; i++) {
                fresh->setTexture(textureSet->gTextures + i, emptySlotTexture.get(), rhi::RenderTextureLayout::SHADER_READ);
            }
        }
    }

    rhi::RenderDescriptorSet* frame = frameSet->descriptorSet.get();
    if (frame != nullptr) {
        // A target without a buffer is bound with size 0, which avoids reading the description of
        // a null buffer.
        auto whole = [](const UploadTarget& target) { return target.buffer ? target.buffer->getDesc().size : 0; };
        frame->setBuffer(frameSet->FrParams, frameParamsBuffer.buffer.get(), sizeof(interop::FrameParams));
        frame->setBuffer(frameSet->instanceRenderIndices, renderIndicesBuffer.buffer.get(), whole(renderIndicesBuffer),
                         sizeof(interop::RenderIndices));
        frame->setBuffer(frameSet->instanceRDPParams, drawBuffers[13].buffer.get(), whole(drawBuffers[13]), 128);
        frame->setBuffer(frameSet->RDPTiles, drawBuffers[17].buffer.get(), whole(drawBuffers[17]), 64);
        frame->setBuffer(frameSet->GPUTiles, drawBuffers[18].buffer.get(), whole(drawBuffers[18]), 52);
        frame->setBuffer(frameSet->DynamicRenderParams, drawBuffers[16].buffer.get(), whole(drawBuffers[16]), 20);
    }

    // Indices added for framebuffer copies start at id 0, and entries beyond a smaller count are
    // dropped.
    appliedTextureIds.resize(textureCount, 0);
    rhi::RenderDescriptorSet* textures = textureSet->descriptorSet.get();
    // An unchanged version skips the whole walk; otherwise only slots whose id differs are
    // written. The texture is chosen in order: the replacement in mode 1, the decoded texture, the
    // second texture, the empty one.
    if (!appliedCacheVersionValid || textureSnapshot.version != appliedCacheVersion) {
        const uint32_t slots = uint32_t(std::min<size_t>(textureSnapshot.textureIds.size(), appliedTextureIds.size()));
        for (uint32_t i = 0; i < slots; i++) {
            if (textureSnapshot.textureIds[i] == appliedTextureIds[i]) continue;
            appliedTextureIds[i] = textureSnapshot.textureIds[i];
            rhi::RenderTexture* texture = nullptr;
            if (textureSnapshot.replacementMode == 1 && i < textureSnapshot.replacementTextures.size()) {
                texture = textureSnapshot.replacementTextures[i];
            }
            if (texture == nullptr && i < textureSnapshot.textures.size()) {
                const TextureSlot& slot = textureSnapshot.textures[i];
                texture = slot.texture != nullptr ? slot.texture : slot.secondTexture;
            }
            if (texture == nullptr) texture = emptySlotTexture.get();  // never the slot's former texture
            if (textures != nullptr) textures->setTexture(textureSet->gTextures + i, texture, rhi::RenderTextureLayout::SHADER_READ);
        }
        appliedCacheVersion = textureSnapshot.version;
        appliedCacheVersionValid = true;
    }
    // Runs after the walk because a copy may have taken a free index inside the cache's range, and
    // the later write must win.
    for (const PendingTextureWrite& write : pendingTextureWrites) {
        if (textures != nullptr) {
            textures->setTexture(textureSet->gTextures + write.index, write.texture, rhi::RenderTextureLayout::SHADER_READ, write.view);
        }
        // The slot now shows a framebuffer copy, not the cache's texture. Id 0 makes a later walk
        // rewrite it once the cache has a nonzero id there.
        if (write.index < appliedTextureIds.size()) appliedTextureIds[write.index] = 0;
    }

    // The set is created once, but its buffers are bound again on each call, since the targets may
    // hold other buffers by then.
    if (!depthTestSet) depthTestSet = std::make_unique<RSPVertexTestZDescriptorSet>(worker->device);
    if (rhi::RenderDescriptorSet* set = depthTestSet->descriptorSet.get()) {
        set->setBuffer(depthTestSet->screenPos, outputBuffers[0].buffer.get(), outputBuffers[0].capacity, 16);
        const UploadTarget& faces = drawBuffers[11];  // the triangles' indices
        set->setBuffer(depthTestSet->srcFaceIndices, faces.buffer.get(), faces.buffer ? faces.buffer->getDesc().size : 0, 4);
        set->setBuffer(depthTestSet->dstFaceIndices, outputBuffers[6].buffer.get(), outputBuffers[6].capacity, 4);
    }
}

// Records what the frame's draws depend on: first use of the placeholders, uploads, compute
// passes, then the barriers of the framebuffer copies. The worker's command list must already be
// open.
void FramebufferRenderer::recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& uploaders,
                                      VertexProcessor* vertexProcessor, WorldProcessor* worldProcessor, OutputBuffer* outputBuffers) {
    rhi::RenderCommandList* list = worker->commandList.get();
    if (!colorDummyReady && colorDummy) {
        list->barriers(rhi::RenderBarrierStage::GRAPHICS, rhi::RenderTextureBarrier{colorDummy.get(), rhi::RenderTextureLayout::SHADER_READ});
        colorDummyReady = true;
    }
    if (!depthDummyReady && depthDummy) {
        list->barriers(rhi::RenderBarrierStage::GRAPHICS, rhi::RenderTextureBarrier{depthDummy.get(), rhi::RenderTextureLayout::DEPTH_READ});
        depthDummyReady = true;
    }
    if (!emptySlotReady && emptySlotTexture && emptySlotBytes) {
        // The texture has to be a copy destination while the zeros go in and readable by shaders
        // afterwards. The flag limits this to one time per texture.
        list->barriers(rhi::RenderBarrierStage::COPY, rhi::RenderTextureBarrier{emptySlotTexture.get(), rhi::RenderTextureLayout::COPY_DEST});
        list->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(emptySlotTexture.get(), 0),
                                rhi::RenderTextureCopyLocation::PlacedFootprint(emptySlotBytes.get(), rhi::RenderFormat::R8_UINT, emptySlotWidth,
                                                                                1, 1, emptySlotWidth));
        list->barriers(rhi::RenderBarrierStage::GRAPHICS_AND_COMPUTE,
                       rhi::RenderTextureBarrier{emptySlotTexture.get(), rhi::RenderTextureLayout::SHADER_READ});
        emptySlotReady = true;
    }
    // All uploaders go through each phase together, so barriers are grouped before and after the
    // copies.
    for (BufferUploader* u : uploaders) u->commandListBeforeBarriers(worker);
    uploader->commandListBeforeBarriers(worker);
    for (BufferUploader* u : uploaders) u->commandListCopyCommands(worker);
    uploader->commandListCopyCommands(worker);
    // These barriers must precede the compute passes, which work on the uploaded draw data. The
    // renderer's own uploader can close later: its render indices and frame constants are not
    // passed to either processor.
    for (BufferUploader* u : uploaders) u->commandListAfterBarriers(worker);
    if (vertexProcessor != nullptr) vertexProcessor->recordProcess(worker, shaderLibrary, outputBuffers);
    if (worldProcessor != nullptr) worldProcessor->recordProcess(worker, shaderLibrary, outputBuffers);
    uploader->commandListAfterBarriers(worker);
    // Keeps plain pointers for waitForUploaders, so the uploaders must live until that call.
    recordedUploaders = uploaders;
    if (!pendingTextureBarriers.empty()) {
        list->barriers(rhi::RenderBarrierStage::GRAPHICS_AND_COMPUTE, nullptr, 0, pendingTextureBarriers.data(),
                       uint32_t(pendingTextureBarriers.size()));
    }
}

// Relies on the list stored by recordSetup, so it has to come after that call in the same frame;
// earlier, it would wait for the previous frame's uploaders.
void FramebufferRenderer::waitForUploaders() {
    uploader->waitForUploads();
    for (BufferUploader* u : recordedUploaders) u->waitForUploads();
}

}  // namespace Prism
