// The framebuffer manager's operations on GPU images: the records the RDP and the renderer
// state make, the first phase that sizes tile-copy textures and grows source targets, and the
// second that records the copies, tile copies and reinterpretations on a command list.
#include <cmath>
#include <cstring>

#include "framebuffers/framebuffer_manager.h"
#include "framebuffers/ram_image_cache.h"
#include "framebuffers/render_target_manager.h"
#include "gpu/render_worker.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_interfaces.h"
#include "shaders/shader_library.h"

namespace Prism {

namespace {

using rhi::RenderTextureBarrier;
using rhi::RenderTextureLayout;
namespace RenderBarrierStage = rhi::RenderBarrierStage;

// Field offsets inside FramebufferOperation::fields (record offset - 8).
template <typename T>
T readField(const FramebufferOperation& op, size_t offset) {
    // The copy through memcpy avoids alignment and aliasing trouble with the byte array. T must be
    // trivially copyable, and offset + sizeof(T) must stay within the 64 bytes, which is not
    // checked here.
    T value;
    std::memcpy(&value, op.fields + offset, sizeof(T));
    return value;
}
template <typename T>
void writeField(FramebufferOperation& op, size_t offset, const T& value) {
    std::memcpy(op.fields + offset, &value, sizeof(T));
}

// Used by kinds 1 and 2; the region takes bytes 16 to 47 and is present in kind 2 only.
// uploadChangedFramebuffers writes the first two offsets as literals, so they must change
// together.
constexpr size_t AddressField = 0, IdField = 8, RegionField = 16;
// Kind 3 lays its own fields over the same bytes, so an operation's kind has to be tested before
// any of these is read. The last field ends at byte 60 of 64.
constexpr size_t SourceIdField = 0, SourceSizField = 8, SourceFmtField = 9, DestinationIdField = 16, DestinationSizField = 24,
                 DestinationFmtField = 25, UlScaleFlagField = 26, SecondFlagField = 27, TexelShiftField = 28,
                 TexelMaskField = 36, PaletteHashField = 48, PaletteIndexField = 56;

// A size is at least 1, because a texture cannot be empty, while a position may be 0. Both stop at
// 16384, and negative input lands on the lower bound.
uint32_t clampSize(long v) { return v < 2 ? 1u : v >= 16384 ? 16384u : uint32_t(v); }
uint32_t clampPosition(long v) { return v < 1 ? 0u : v >= 16384 ? 16384u : uint32_t(v); }
// 33 becomes 64 and 64 stays 64. acquireTileCopy rounds the same way and compares with the
// allocated size, so a different rounding here would stop copies from being reused.
uint32_t roundUp32(uint32_t v) { return (v + 31u) & ~31u; }

// A copy is drawn into as a render target by tile copies and written from compute by
// reinterpretations, so it carries the flags for both.
constexpr uint32_t TileCopyTextureFlags =
    rhi::RenderTextureFlag::RENDER_TARGET | rhi::RenderTextureFlag::STORAGE | rhi::RenderTextureFlag::UNORDERED_ACCESS;

// A copy's texture covers at least its size; otherwise a new one (rounded up to 32) is made.
void ensureTexture(RenderWorker* worker, TileCopy& copy, bool usesHDR) {
    // Releasing also drops the framebuffer built on the old texture, which is what makes
    // prepareTileCopy build a new one.
    if (copy.texture && (copy.textureWidth < copy.width || copy.textureHeight < copy.height)) copy.releaseTexture();
    if (copy.texture) return;
    copy.textureWidth = roundUp32(copy.width);
    copy.textureHeight = roundUp32(copy.height);
    copy.texture = worker->device->createTexture(rhi::RenderTextureDesc::Texture2D(
        copy.textureWidth, copy.textureHeight, 1, RenderTarget::colorBufferFormat(usesHDR), TileCopyTextureFlags));
    if (copy.texture) copy.texture->setName("Tile Copy #" + std::to_string(copy.id));
    // The second phase reads and clears this, so that the texture is discarded once before its
    // first use.
    copy.textureIsNew = true;
}

// The pointers are borrowed from the render target and the tile copy, so both must stay in place
// until uploadRAMChanges has recorded the draw.
struct TileCopyDraw {
    rhi::RenderTexture* source;
    rhi::RenderTexture* destination;
    rhi::RenderFramebuffer* framebuffer;
    rhi::RenderDescriptorSet* set;
    float left, top, width, height;
};

// The constants are held by value because the push happens later, when the run containing this
// dispatch is recorded.
struct ReinterpretDispatch {
    rhi::RenderTexture* source;
    rhi::RenderTexture* destination;
    interop::FbReinterpretCB constants;
    rhi::RenderDescriptorSet* set;
};

// Per-thread phaseScratch of the second phase, kept between calls.
struct Scratch {
    std::vector<TileCopyDraw> tileCopyDraws;
    std::set<RenderTarget*> tileCopySources;
    std::vector<ReinterpretDispatch> reinterpretDispatches;
    std::vector<rhi::RenderTexture*> newTextures;
    std::vector<RenderTextureBarrier> barriers;

    void clear() {
        tileCopyDraws.clear();
        tileCopySources.clear();
        reinterpretDispatches.clear();
        newTextures.clear();
        barriers.clear();
    }
};
// The recording methods add to it and uploadRAMChanges consumes it, so one thread handles a whole
// call.
thread_local Scratch phaseScratch;

// Whether dispatch `next` touches nothing that dispatches [start, next) write, and writes
// nothing they read.
bool independentOfRun(const std::vector<ReinterpretDispatch>& dispatches, size_t start, size_t next) {
    const ReinterpretDispatch& d = dispatches[next];
    for (size_t i = start; i < next; i++) {
        const ReinterpretDispatch& earlier = dispatches[i];
        // After a dispatch A to B, B to C must wait (it reads what was written), as must C to B
        // (both write B) and C to A (it overwrites what is read). A to C may join, since two
        // dispatches can share a source.
        if (d.source == earlier.destination || d.destination == earlier.destination || d.destination == earlier.source) return false;
    }
    return true;
}

void recordBarriers(rhi::RenderCommandList* list, uint32_t stages, std::vector<RenderTextureBarrier>& barriers) {
    list->barriers(stages, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    // Emptied here so that the next group of barriers can be gathered in the same vector.
    barriers.clear();
}

}  // namespace

FramebufferOperation FramebufferManager::makeTileCopyOperation(uint64_t id, const TileCopyRegion& region) {
    FramebufferOperation op;
    op.kind = 2;
    // The address is stored apart from the region too, because the code that handles the operation
    // looks up the framebuffer through this field.
    writeField(op, AddressField, region.address);
    writeField(op, IdField, id);
    writeField(op, RegionField, region);
    return op;
}

FramebufferOperation FramebufferManager::makeReinterpretOperation(uint64_t sourceId, uint8_t sourceSiz, uint8_t sourceFmt,
                                                                  uint64_t destinationId, uint8_t destinationSiz,
                                                                  uint8_t destinationFmt, uint8_t ulScaleFlag, uint8_t secondFlag,
                                                                  const uint32_t texelShift[2], const uint32_t texelMask[2],
                                                                  uint64_t paletteHash, uint32_t paletteIndex) {
    FramebufferOperation op;
    op.kind = 3;
    writeField(op, SourceIdField, sourceId);
    writeField(op, SourceSizField, sourceSiz);
    writeField(op, SourceFmtField, sourceFmt);
    writeField(op, DestinationIdField, destinationId);
    writeField(op, DestinationSizField, destinationSiz);
    writeField(op, DestinationFmtField, destinationFmt);
    writeField(op, UlScaleFlagField, ulScaleFlag);
    writeField(op, SecondFlagField, secondFlag);
    // Both arrays must hold two 32-bit values, 8 bytes in all.
    std::memcpy(op.fields + TexelShiftField, texelShift, 8);
    std::memcpy(op.fields + TexelMaskField, texelMask, 8);
    writeField(op, PaletteHashField, paletteHash);
    writeField(op, PaletteIndexField, paletteIndex);
    return op;
}

// ---------------------------------------------------------------- phase 1

void FramebufferManager::performOperations(RenderWorker* worker, const std::vector<FramebufferOperation>& operations,
                                           const TargetScale& scale, RenderTargetManager& targets,
                                           std::set<RenderTarget*>& resized) {
    // List order matters: a reinterpretation takes its source's size and texture from the tile
    // copy prepared before it. Kind 1 needs nothing here, as its pool texture already exists and
    // its target is not resized.
    for (const FramebufferOperation& op : operations) {
        if (op.kind == 2) prepareTileCopy(worker, op, scale, targets, resized);
        else if (op.kind == 3) prepareReinterpretation(worker, op, targets.usesHDR);
    }
}

void FramebufferManager::prepareTileCopy(RenderWorker* worker, const FramebufferOperation& op, const TargetScale& scale,
                                         RenderTargetManager& targets, std::set<RenderTarget*>& resized) {
    const uint64_t id = readField<uint64_t>(op, IdField);
    const uint32_t address = readField<uint32_t>(op, AddressField);
    const TileCopyRegion region = readField<TileCopyRegion>(op, RegionField);
    // Creates the entry when the id is unknown, so an operation can name an id that has no texture
    // yet.
    TileCopy& copy = tileCopies[id];
    Framebuffer* f = get(address);
    if (f == nullptr) {
        // The framebuffer was discarded after the operation was made. The copy's old size and
        // texture, if it has them, are left alone.
        copy.invalid = true;
        return;
    }
    // Sizes and positions are scaled separately and rounded to nearest, halves away from zero: 33
    // pixels at scale 2.5 make 82.5, hence 83 texels.
    copy.width = clampSize(std::lroundf(float(region.right - region.left) * scale.x));
    copy.height = clampSize(std::lroundf(float(region.bottom - region.top) * scale.y));
    copy.left = clampPosition(std::lroundf(float(region.left) * scale.x));
    copy.top = clampPosition(std::lroundf(float(region.top) * scale.y));
    copy.id = id;
    copy.address = address;
    // A reused id may have been the destination of a reinterpretation, so its flag, shift and mask
    // go back to the plain values.
    copy.ulScaleFlag = 1;
    copy.texelShift[0] = copy.texelShift[1] = 0;
    copy.texelMask[0] = copy.texelMask[1] = 0xFFFFFFFFu;
    copy.sourceLeft = copy.left;
    copy.sourceTop = copy.top;
    copy.ditherMode = region.ditherMode;
    copy.colorTargetResized = copy.depthTargetResized = false;
    copy.invalid = false;
    ensureTexture(worker, copy, targets.usesHDR);
    // Missing on first use and after ensureTexture replaced the texture. If the texture could not
    // be created there is nothing to attach.
    if (!copy.framebuffer && copy.texture) {
        const rhi::RenderTexture* colors[] = {copy.texture.get()};
        rhi::RenderFramebufferDesc desc;
        desc.colorAttachments = colors;
        desc.colorAttachmentsCount = 1;
        copy.framebuffer = worker->device->createFramebuffer(desc);
    }

    const ScaledSize size = computeScaledSize(f->width, f->height, scale.x, scale.y);
    // recordTileCopy looks the target up with the same address, width, size and kind, so both
    // phases work on one target.
    RenderTarget* color = targets.get({f->addressStart, f->width, f->siz, RenderTarget::Color});
    if (color->resize(worker, size.width, size.height)) {
        color->resolutionScale = scale;
        resized.insert(color);
        // The flag goes to the copy whose preparation resized the target, and recordTileCopy
        // refills the target for that copy. The operations must therefore be recorded in the order
        // in which they were prepared.
        copy.colorTargetResized = true;
    }
    // The depth target follows the same size because recordTileCopy may have to bring the depth
    // image into the colour target.
    if (f->usedAsDepth) {
        RenderTarget* depth = targets.get({f->addressStart, f->width, f->siz, RenderTarget::Depth});
        if (depth->resize(worker, size.width, size.height)) {
            depth->resolutionScale = scale;
            resized.insert(depth);
            copy.depthTargetResized = true;
        }
    }
}

void FramebufferManager::prepareReinterpretation(RenderWorker* worker, const FramebufferOperation& op, bool usesHDR) {
    // A copy read as another format into itself would be read and written by one pass: it
    // stays as it is.
    if (readField<uint64_t>(op, SourceIdField) == readField<uint64_t>(op, DestinationIdField)) return;
    auto sourceIt = tileCopies.find(readField<uint64_t>(op, SourceIdField));
    // A source id that is not known leaves the destination untouched; find is used so that no
    // empty entry is added.
    if (sourceIt == tileCopies.end()) return;
    TileCopy& source = sourceIt->second;
    if (!source.texture) {
        source.invalid = true;
        return;
    }
    uint32_t w = source.width;
    const uint32_t h = source.height;
    // The step in texel size from source to destination. A 64-texel source of siz 2 read at siz 3
    // gives k = 1, width 32 and scale 2; read at siz 1 it gives k = -1, width 128 and scale 0.5.
    const int k = int(readField<uint8_t>(op, DestinationSizField)) - int(readField<uint8_t>(op, SourceSizField));
    float horizontalScale = 1.0f;
    if (k > 0) {
        // Wider texels: fewer of them over the same bytes.
        w >>= std::min(k, 31);
        horizontalScale = float(1u << std::min(k, 31));
    } else if (k < 0) {
        w <<= std::min(-k, 31);
        horizontalScale = 1.0f / float(1u << std::min(-k, 31));
    }
    const uint64_t destinationId = readField<uint64_t>(op, DestinationIdField);
    // This may insert an entry, but a std::map does not move its elements, so `source` stays
    // valid.
    TileCopy& destination = tileCopies[destinationId];
    destination.id = destinationId;
    destination.ulScaleFlag = readField<uint8_t>(op, UlScaleFlagField);
    std::memcpy(destination.texelShift, op.fields + TexelShiftField, 8);
    std::memcpy(destination.texelMask, op.fields + TexelMaskField, 8);
    // The shift can bring a narrow source down to 0 (1 >> 1), which the clamp lifts back to 1.
    destination.width = clampSize(long(w));
    destination.height = clampSize(long(h));
    destination.horizontalScale = horizontalScale;
    // The destination inherits the source's place in its render target, so the dither offset
    // passed to the shader still refers to that place, also through a chain of reinterpretations.
    destination.sourceLeft = source.sourceLeft;
    destination.sourceTop = source.sourceTop;
    destination.ditherMode = source.ditherMode;
    // A source that has a texture is used as it stands, even when its framebuffer was gone while
    // it was being prepared.
    source.invalid = false;
    ensureTexture(worker, destination, usesHDR);
}

// ---------------------------------------------------------------- phase 2

void FramebufferManager::uploadRAMChanges(RenderWorker* worker, RAMImageCache& cache, const ShaderLibrary& library,
                                          PaletteTextureSource* palettes, const std::vector<FramebufferOperation>& operations,
                                          RenderTargetManager& targets, uint32_t ramImageKey, uint64_t textureCacheFrame) {
    // The scratch still holds the last call's pointers, which may refer to textures released
    // since.
    phaseScratch.clear();
    // The loop gathers draws and dispatches in the scratch, and they are recorded below in groups.
    // The tile copies thus come before the reinterpretations whatever their order in the list, so
    // a reinterpretation sees its source filled.
    for (const FramebufferOperation& op : operations) {
        if (op.kind == 3) recordReinterpretation(worker, op, palettes, textureCacheFrame, library.usesHDR);
        else if (op.kind == 2) recordTileCopy(worker, op, cache, targets, ramImageKey, library);
        else if (op.kind == 1) recordRAMCopy(worker, op, targets, library);
    }
    rhi::RenderCommandList* list = worker->commandList.get();
    auto& barriers = phaseScratch.barriers;
    if (!phaseScratch.newTextures.empty()) {
        // Destinations of reinterpretations are here too: they pass through COLOR_WRITE for the
        // discard and move to GENERAL before their dispatch.
        for (rhi::RenderTexture* texture : phaseScratch.newTextures) barriers.push_back({texture, RenderTextureLayout::COLOR_WRITE});
        recordBarriers(list, RenderBarrierStage::GRAPHICS, barriers);
        for (rhi::RenderTexture* texture : phaseScratch.newTextures) list->discardTexture(texture);
    }
    if (!phaseScratch.tileCopyDraws.empty()) {
        for (const TileCopyDraw& draw : phaseScratch.tileCopyDraws) barriers.push_back({draw.destination, RenderTextureLayout::COLOR_WRITE});
        // Being a set, this names a target once even when several copies read from it.
        for (RenderTarget* source : phaseScratch.tileCopySources) {
            barriers.push_back({source->getResolvedTexture(), RenderTextureLayout::SHADER_READ});
        }
        recordBarriers(list, RenderBarrierStage::GRAPHICS, barriers);
        list->setPipeline(library.tileCopy.pipeline.get());
        list->setGraphicsPipelineLayout(library.tileCopy.layout.get());
        rhi::RenderDescriptorSet* bound = nullptr;
        for (const TileCopyDraw& draw : phaseScratch.tileCopyDraws) {
            list->setFramebuffer(draw.framebuffer);
            // Only the valid part at the texture's top left is drawn; the margin left by rounding
            // up to 32 is not touched.
            list->setViewports(rhi::RenderViewport{0.0f, 0.0f, draw.width, draw.height, 0.0f, 1.0f});
            list->setScissors(rhi::RenderRect{0, 0, int32_t(std::lroundf(draw.width)), int32_t(std::lroundf(draw.height))});
            // Draws from one render target share its descriptor set, so neighbouring draws often
            // need no new binding.
            if (draw.set != bound) {
                list->setGraphicsDescriptorSet(draw.set, 0);
                bound = draw.set;
            }
            // The copy's texel (x, y) is the source's (left + x, top + y).
            const interop::TextureCopyCB constants{{draw.left, draw.top}, {draw.width, draw.height}};
            list->setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
            list->drawInstanced(3, 1, 0, 0);
        }
        // Both stages are named because a copy can be sampled by draws and read by the
        // reinterpretations below.
        for (const TileCopyDraw& draw : phaseScratch.tileCopyDraws) barriers.push_back({draw.destination, RenderTextureLayout::SHADER_READ});
        recordBarriers(list, RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, barriers);
    }
    // Without the reinterpretation shader in this build there is nothing to dispatch.
    if (library.fbReinterpret.pipeline) {
        const std::vector<ReinterpretDispatch>& dispatches = phaseScratch.reinterpretDispatches;
        // Given A to B, A to C and B to D, the first run holds the first two dispatches and the
        // second run holds the last.
        for (size_t start = 0, end = 0; start < dispatches.size(); start = end) {
            // One run shares its barriers: it ends before a dispatch that reads or writes what
            // an earlier one of the run writes, or writes what it reads (a chain A to B to C
            // reads B only once it is written and ready for reading).
            end = start + 1;
            while (end < dispatches.size() && independentOfRun(dispatches, start, end)) end++;
            // The sources are read in the shader-read layout even when no copy was drawn into
            // them in this list (a copy whose source target was gone stays as it was made).
            for (size_t i = start; i < end; i++) {
                barriers.push_back({dispatches[i].destination, RenderTextureLayout::GENERAL});
                barriers.push_back({dispatches[i].source, RenderTextureLayout::SHADER_READ});
            }
            recordBarriers(list, RenderBarrierStage::COMPUTE, barriers);
            list->setPipeline(library.fbReinterpret.pipeline.get());
            list->setComputePipelineLayout(library.fbReinterpret.layout.get());
            for (size_t i = start; i < end; i++) {
                const ReinterpretDispatch& d = dispatches[i];
                list->setComputeDescriptorSet(d.set, 0);
                list->setComputePushConstants(0, &d.constants, 0, sizeof(d.constants));
                // Rounds up so that a partial block of 8 texels is still covered: 100 by 30 gives
                // 13 by 4 groups.
                list->dispatch((d.constants.resolution.x + 7) / 8, (d.constants.resolution.y + 7) / 8, 1);
            }
            // Makes the results readable both for a later run that takes them as sources and for
            // the draws that sample them.
            for (size_t i = start; i < end; i++) barriers.push_back({dispatches[i].destination, RenderTextureLayout::SHADER_READ});
            recordBarriers(list, RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, barriers);
        }
    }
}

void FramebufferManager::performAndRecord(RenderWorker* worker, const std::vector<FramebufferOperation>& operations,
                                          const TargetScale& scale, RenderTargetManager& targets,
                                          std::set<RenderTarget*>& resized, RAMImageCache& cache, const ShaderLibrary& library,
                                          PaletteTextureSource* palettes, uint32_t ramImageKey, uint64_t textureCacheFrame) {
    // Descriptor sets are handed out from slot 0 again, and those of an earlier call get
    // overwritten. A caller that runs the two phases itself has resetTracking for this.
    reinterpretDescriptorSetsUsed = 0;
    // Must come first: the second phase skips copies without a texture and relies on the resize
    // flags set here.
    performOperations(worker, operations, scale, targets, resized);
    uploadRAMChanges(worker, cache, library, palettes, operations, targets, ramImageKey, textureCacheFrame);
}

void FramebufferManager::recordRAMCopy(RenderWorker* worker, const FramebufferOperation& op, RenderTargetManager& targets,
                                       const ShaderLibrary& library) {
    Framebuffer* f = get(readField<uint32_t>(op, AddressField));
    // The operation may have outlived its framebuffer. When nothing is marked as modified, there
    // is no kind that says which target should receive the image.
    if (f == nullptr || f->modifiedKind == Framebuffer::NotModified) return;
    FramebufferTexture* texture = texturePool.find(readField<uint64_t>(op, IdField));
    // The pool hands its textures back at endFrame, so they are looked up by id rather than kept
    // as a pointer.
    if (texture == nullptr) return;
    RenderTarget* target = targets.get({f->addressStart, f->width, f->siz, f->modifiedKind});
    // An empty target is not allocated for this; the first phase does not size targets for kind 1.
    if (!target->isEmpty()) target->copyFromTexture(worker, *texture, f->width, f->height, 0, library);
}

void FramebufferManager::recordTileCopy(RenderWorker* worker, const FramebufferOperation& op, RAMImageCache& cache,
                                        RenderTargetManager& targets, uint32_t ramImageKey, const ShaderLibrary& library) {
    auto copyIt = tileCopies.find(readField<uint64_t>(op, IdField));
    if (copyIt == tileCopies.end() || copyIt->second.invalid || !copyIt->second.texture) return;
    TileCopy& copy = copyIt->second;
    Framebuffer* f = get(readField<uint32_t>(op, AddressField));
    if (f == nullptr) return;
    RenderTarget* color = targets.get({f->addressStart, f->width, f->siz, RenderTarget::Color});
    if (color->isEmpty()) return;
    // A target grown for this copy lost its contents: refill it from the memory image as it
    // was when the copy was asked for.
    auto refill = [&](RenderTarget* target, uint32_t kind) {
        FramebufferTexture* texture =
            f->copyRAMToTexture(worker, cache, texturePool, kind, f->lastWriteFmt, ramImageKey, 0, f->height, library);
        if (texture != nullptr) target->copyFromTexture(worker, *texture, f->width, f->height, 0, library);
    };
    if (copy.colorTargetResized) {
        // Cleared before the refill, so that the target has defined contents even when no texture
        // can be made from the memory image.
        color->clearColorTarget(worker);
        refill(color, Framebuffer::ColorKind);
    }
    if (f->modifiedKind == Framebuffer::DepthKind) {
        // Last drawn as depth: the colour target must show the depth image first.
        RenderTarget* depth = targets.get({f->addressStart, f->width, f->siz, RenderTarget::Depth});
        if (copy.depthTargetResized) {
            depth->clearDepthTarget(worker);
            refill(depth, Framebuffer::DepthKind);
        }
        if (!depth->isEmpty() && !f->modifiedRect.isEmpty()) {
            const int32_t x = std::max(f->modifiedRect.left(false), 0);
            const int32_t y = std::max(f->modifiedRect.top(false), 0);
            // The extent is measured from the clamped corner, which keeps the right edge in place:
            // left -8 and right 100 give x = 0 and a width of 100, not 108.
            const int32_t w = f->modifiedRect.right(true) - x;
            const int32_t h = f->modifiedRect.bottom(true) - y;
            if (w > 0 && h > 0) color->copyFromTarget(worker, depth, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h), library);
        }
        f->clearChanges();
    }
    // The draw samples the resolved texture, so this has to follow the refill and the copy from
    // depth above.
    color->resolve(worker, library);
    phaseScratch.tileCopySources.insert(color);
    // Done before the empty-size return below, so a new texture is discarded even when nothing
    // gets drawn into it.
    if (copy.textureIsNew) {
        phaseScratch.newTextures.push_back(copy.texture.get());
        copy.textureIsNew = false;
    }
    // Made once per target and shared by the copies taken from it.
    if (!color->tileCopyDescriptorSet) {
        color->tileCopyDescriptorSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
        color->tileCopyDescriptorSet->descriptorSet->setTexture(color->tileCopyDescriptorSet->gInput, color->getResolvedTexture(),
                                                                RenderTextureLayout::SHADER_READ, color->getResolvedTextureView());
    }
    // Clips the rectangle to the target: with a target 640 wide, left 600 and width 80 leave 40.
    // Limiting the left side as well gives 0 instead of an unsigned wrap when the copy starts past
    // the edge.
    const uint32_t width = std::min(color->width, copy.left + copy.width) - std::min(copy.left, color->width);
    const uint32_t height = std::min(color->height, copy.top + copy.height) - std::min(copy.top, color->height);
    if (width == 0 || height == 0) return;
    phaseScratch.tileCopyDraws.push_back({color->getResolvedTexture(), copy.texture.get(), copy.framebuffer.get(),
                                     color->tileCopyDescriptorSet->descriptorSet.get(), float(copy.left), float(copy.top),
                                     float(width), float(height)});
}

void FramebufferManager::recordReinterpretation(RenderWorker* worker, const FramebufferOperation& op, PaletteTextureSource* palettes,
                                                uint64_t textureCacheFrame, bool usesHDR) {
    auto sourceIt = tileCopies.find(readField<uint64_t>(op, SourceIdField));
    if (sourceIt == tileCopies.end() || sourceIt->second.invalid || !sourceIt->second.texture) return;
    TileCopy& source = sourceIt->second;
    auto destinationIt = tileCopies.find(readField<uint64_t>(op, DestinationIdField));
    // A destination lacks a texture when its preparation gave up or the creation failed. Source
    // and destination being one copy is refused here as it is in the first phase.
    if (destinationIt == tileCopies.end() || !destinationIt->second.texture || &destinationIt->second == &sourceIt->second) return;
    TileCopy& destination = destinationIt->second;

    const uint64_t paletteHash = readField<uint64_t>(op, PaletteHashField);
    interop::FbReinterpretCB constants{};
    constants.resolution = {destination.width, destination.height};
    // Source texels per destination texel, as worked out in prepareReinterpretation.
    constants.sampleScale = destination.horizontalScale;
    constants.srcSiz = readField<uint8_t>(op, SourceSizField);
    constants.srcFmt = readField<uint8_t>(op, SourceFmtField);
    constants.dstSiz = readField<uint8_t>(op, DestinationSizField);
    constants.dstFmt = readField<uint8_t>(op, DestinationFmtField);
    // Zero stands for "no palette", so the index is shifted by one: index 0 is sent as 1.
    constants.tlutFormat = paletteHash != 0 ? readField<uint32_t>(op, PaletteIndexField) + 1 : 0;
    constants.ditherPattern = destination.ditherMode;
    // Adding the id gives copies made at the same timestamp different seeds. The cuts to 32 bits
    // and the wrapping sum do no harm to a seed.
    constants.ditherRandomSeed = uint32_t(destination.id) + uint32_t(writeTimestamp);
    constants.ditherOffset = {destination.sourceLeft, destination.sourceTop};
    constants.usesHDR = usesHDR ? 1 : 0;
    if (destination.textureIsNew) {
        phaseScratch.newTextures.push_back(destination.texture.get());
        destination.textureIsNew = false;
    }

    // A dispatch gets a set of its own, because they are recorded together later and a shared set
    // would show them all the last bindings written.
    const uint32_t slot = reinterpretDescriptorSetsUsed++;
    // Growing the vector moves the owning pointers but not the sets, so the raw set pointers
    // already queued in the scratch stay valid.
    if (reinterpretDescriptorSets.size() <= slot) reinterpretDescriptorSets.resize(slot + 1);
    if (!reinterpretDescriptorSets[slot]) reinterpretDescriptorSets[slot] = std::make_unique<GapFillDescriptorSet>(worker->device);
    GapFillDescriptorSet& set = *reinterpretDescriptorSets[slot];
    // The layouts named here must match the barriers that uploadRAMChanges records before the run:
    // the source in SHADER_READ, the destination in GENERAL.
    set.descriptorSet->setTexture(set.gInput, source.texture.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gOutput, destination.texture.get(), RenderTextureLayout::GENERAL);
    const rhi::RenderTexture* palette =
        paletteHash != 0 && palettes != nullptr ? palettes->paletteTexture(paletteHash, textureCacheFrame) : nullptr;
    if (palette == nullptr) {
        // An unknown palette must not leave the binding to a texture a reused set held before
        // (possibly released since): the placeholder stands in.
        if (!placeholderTexture) {
            placeholderTexture = worker->device->createTexture(rhi::RenderTextureDesc::Texture1D(4, 1, rhi::RenderFormat::R8_UINT));
            if (placeholderTexture) {
                placeholderTexture->setName("Reinterpretation Placeholder Palette");
                // Recorded once, on creation; the texture is kept for later calls and stays in
                // this layout.
                const RenderTextureBarrier barrier{placeholderTexture.get(), RenderTextureLayout::SHADER_READ};
                worker->commandList->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &barrier, 1);
            }
        }
        palette = placeholderTexture.get();
    }
    // The palette travels in the set's gDepth binding.
    set.descriptorSet->setTexture(set.gDepth, palette, RenderTextureLayout::SHADER_READ);
    // Only queued: uploadRAMChanges decides which run it joins and records its barriers.
    phaseScratch.reinterpretDispatches.push_back({source.texture.get(), destination.texture.get(), constants, set.descriptorSet.get()});
}

}  // namespace Prism
