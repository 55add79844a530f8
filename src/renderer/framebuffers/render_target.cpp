/*
 * Owns the textures of one colour or depth render target and records the GPU passes that clear,
 * fill, resolve, gap-fill and shrink it. Passes that draw into the main texture set resolveNeeded,
 * and resolve later brings a multisampled image into resolvedTexture and clears the flag.
 * Framebuffers and descriptor sets are made on first use and dropped whenever the textures are
 * replaced. Commands go to the worker's command list, each pass recording its layout barriers
 * before it draws, dispatches or copies.
 */
#include "framebuffers/render_target.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "framebuffers/framebuffer_texture_pool.h"
#include "gpu/render_worker.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_interfaces.h"
#include "shaders/shader_library.h"

namespace Prism {

namespace {

namespace RenderBarrierStage = rhi::RenderBarrierStage;
using rhi::RenderTextureBarrier;
using rhi::RenderTextureLayout;

// Barriers of one pass, gathered in the recording thread's list (kept between passes).
thread_local std::vector<RenderTextureBarrier> targetBarrierScratch;

// Hands out the same vector each time, emptied. A pass must therefore record its barriers before
// anything calls this again on the same thread, or they are lost.
std::vector<RenderTextureBarrier>& barriers() {
    targetBarrierScratch.clear();
    return targetBarrierScratch;
}

void record(rhi::RenderCommandList* list, uint32_t stages, const std::vector<RenderTextureBarrier>& list_) {
    list->barriers(stages, nullptr, 0, list_.data(), uint32_t(list_.size()));
}

// A null colour gives a framebuffer with no colour attachment. The description points at the local
// array, so it has to be used before this function returns.
std::unique_ptr<rhi::RenderFramebuffer> makeFramebuffer(rhi::RenderDevice* device, const rhi::RenderTexture* color,
                                                        const rhi::RenderTexture* depth) {
    const rhi::RenderTexture* colors[] = {color};
    rhi::RenderFramebufferDesc desc;
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = color != nullptr ? 1 : 0;
    desc.depthAttachment = depth;
    return device->createFramebuffer(desc);
}

// No vertex buffer is set for this draw; the viewport and scissor set beforehand decide which
// pixels it can reach.
void fullScreenTriangle(rhi::RenderCommandList* list) { list->drawInstanced(3, 1, 0, 0); }

// Incremented before use, so the first target gets 1 and no two targets share a serial, even when
// one is later allocated where another was.
std::atomic<uint64_t> targetSerials{0};

// Gap fill sets kept past their use, so that a list recorded with them stays valid.
constexpr size_t RetiredGapFillSetsKept = 8;

}  // namespace

// Creates no textures; resize or one of the setup functions does that.
RenderTarget::RenderTarget(uint32_t address, uint32_t type, const rhi::RenderMultisampling& multisampling, bool usesHDR)
    : multisampling(multisampling), addressForName(address), serial(++targetSerials), type(type), usesHDR(usesHDR) {}

RenderTarget::~RenderTarget() { releaseTextures(); }

rhi::RenderFormat RenderTarget::colorBufferFormat(bool usesHDR) { return ShaderLibrary::targetFormat(usesHDR); }

// Drops the textures with the framebuffers, views and descriptor sets built on them, retired gap
// fill sets included, so command lists that use them must be finished first. gapFillTexture is
// kept, because gapFill checks its size itself. The remembered gap fill source is forgotten as
// well.
void RenderTarget::releaseTextures() {
    gapFillSource = nullptr;
    // What refers to the textures goes first.
    targetCopyDescriptorSet.reset();
    tileCopyDescriptorSet.reset();
    resolveDescriptorSet.reset();
    downsampleDescriptorSet.reset();
    writeInputDescriptorSet.reset();
    gapFillDescriptorSet.reset();
    retiredGapFillSets.clear();
    targetFramebuffer.reset();
    resolveFramebuffer.reset();
    textureView.reset();
    resolvedTextureView.reset();
    texture.reset();
    resolvedTexture.reset();
    downsampledTexture.reset();
    dummyTexture.reset();
}

// Grows but never shrinks, each dimension on its own: a 320x240 target asked for 256x480 becomes
// 320x480. True means that the textures were replaced, so the former contents are gone and
// pointers to the old textures and sets are no longer valid.
bool RenderTarget::resize(RenderWorker* worker, uint32_t w, uint32_t h) {
    if (w <= width && h <= height) return false;
    const uint32_t newWidth = std::max(w, width), newHeight = std::max(h, height);
    if (type == Depth) {
        setupDepth(worker, newWidth, newHeight);
    } else {
        setupColor(worker, newWidth, newHeight);
    }
    return true;
}

void RenderTarget::setupDepth(RenderWorker* worker, uint32_t w, uint32_t h) {
    releaseTextures();
    width = w;
    height = h;
    // The downsampled texture has just been released; zero matches no multiplier that downsample
    // uses, since it works with at least 1.
    downsampledMultiplier = 0;
    format = depthBufferFormat();
    rhi::RenderTextureDesc desc = rhi::RenderTextureDesc::DepthTarget(w, h, format, multisampling);
    // The same depth that clearDepthTarget clears to, as a clear is fastest when it matches the
    // optimized value.
    desc.optimizedClearValue = rhi::RenderClearValue::Depth(1.0f, format);
    texture = worker->device->createTexture(desc);
    if (texture) {
        textureView = texture->createTextureView({});
        texture->setName("Render Target Depth #" + std::to_string(addressForName));
    }
    // Lets a gap fill set that binds this texture, here or in another target, notice that it has
    // been replaced.
    textureRevision++;
}

void RenderTarget::setupColor(RenderWorker* worker, uint32_t w, uint32_t h) {
    releaseTextures();
    width = w;
    height = h;
    downsampledMultiplier = 0;
    format = colorBufferFormat(usesHDR);
    const rhi::RenderClearValue clear = rhi::RenderClearValue::Color({0.0f, 0.0f, 0.0f, 1.0f}, format);
    rhi::RenderTextureDesc desc = rhi::RenderTextureDesc::ColorTarget(w, h, format, multisampling);
    desc.optimizedClearValue = clear;
    texture = worker->device->createTexture(desc);
    if (texture) {
        textureView = texture->createTextureView({});
        texture->setName("Render Target Color #" + std::to_string(addressForName));
    }
    textureRevision++;
    // A single-sampled target gets no resolved texture: resolve then returns at once, and
    // drawResolve draws into the main texture instead.
    if (multisampling.sampleCount >= 2) {
        rhi::RenderTextureDesc resolvedDesc = rhi::RenderTextureDesc::ColorTarget(w, h, format);
        resolvedDesc.optimizedClearValue = clear;
        resolvedTexture = worker->device->createTexture(resolvedDesc);
        if (resolvedTexture) {
            resolvedTextureView = resolvedTexture->createTextureView({});
            resolvedTexture->setName("Render Target Color Resolved #" + std::to_string(addressForName));
        }
    }
}

// Makes the colour attachment that accompanies a depth texture in its framebuffer. Size and sample
// count follow the target, because attachments used together have to agree in both. It is made
// once and lasts until releaseTextures.
void RenderTarget::setupDummy(RenderWorker* worker) {
    if (dummyTexture) return;
    dummyTexture = worker->device->createTexture(
        rhi::RenderTextureDesc::ColorTarget(width, height, colorBufferFormat(usesHDR), multisampling));
    if (dummyTexture) dummyTexture->setName("Render Target Dummy");
}

// The framebuffer is kept between passes and built again after releaseTextures has dropped it. A
// depth target also gets its dummy colour attachment here, so callers that put the dummy in a
// barrier can rely on this step having asked for it.
void RenderTarget::ensureTargetFramebuffer(RenderWorker* worker) {
    if (targetFramebuffer) return;
    if (type == Depth) {
        setupDummy(worker);
        targetFramebuffer = makeFramebuffer(worker->device, dummyTexture.get(), texture.get());
    } else {
        targetFramebuffer = makeFramebuffer(worker->device, texture.get(), nullptr);
    }
}

void RenderTarget::clearColorTarget(RenderWorker* worker) {
    rhi::RenderCommandList* list = worker->commandList.get();
    ensureTargetFramebuffer(worker);
    list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{texture.get(), RenderTextureLayout::COLOR_WRITE});
    list->setFramebuffer(targetFramebuffer.get());
    // Equal to the optimized clear value given in setupColor: black with alpha 1.
    list->clearColor(0, rhi::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    resolveNeeded = true;
}

void RenderTarget::clearDepthTarget(RenderWorker* worker) {
    rhi::RenderCommandList* list = worker->commandList.get();
    setupDummy(worker);
    ensureTargetFramebuffer(worker);
    auto& b = barriers();
    b.push_back({texture.get(), RenderTextureLayout::DEPTH_WRITE});
    // The dummy is bound as a colour attachment beside the depth, so it needs its write layout
    // although nothing is cleared in it.
    b.push_back({dummyTexture.get(), RenderTextureLayout::COLOR_WRITE});
    record(list, RenderBarrierStage::GRAPHICS, b);
    list->setFramebuffer(targetFramebuffer.get());
    // Clears depth but not stencil, to 1, the far end of the 0 to 1 depth range used by the
    // viewports here.
    list->clearDepth(true, false, 1.0f);
    resolveNeeded = true;
}

// Draws a framebuffer texture into this target, starting rowOffset unscaled rows down. The
// pipeline follows the target's format; with a format that is neither colour nor depth it returns
// before recording anything. The entry must already have its sampledSet, which is bound without a
// check, whereas its texture and mask get a barrier only if present.
void RenderTarget::copyFromTexture(RenderWorker* worker, const FramebufferTexture& entry, uint32_t w, uint32_t h, uint32_t rowOffset,
                                   const ShaderLibrary& library) {
    rhi::RenderCommandList* list = worker->commandList.get();
    const PipelineEntry* pipeline = nullptr;
    auto& b = barriers();
    if (isColorFormat()) {
        ensureTargetFramebuffer(worker);
        pipeline = &library.fbChangesDrawColor;
        b.push_back({texture.get(), RenderTextureLayout::COLOR_WRITE});
    } else if (format == depthBufferFormat()) {
        setupDummy(worker);
        ensureTargetFramebuffer(worker);
        pipeline = &library.fbChangesDrawDepth;
        b.push_back({texture.get(), RenderTextureLayout::DEPTH_WRITE});
    } else {
        return;
    }
    if (entry.texture) b.push_back({entry.texture.get(), RenderTextureLayout::SHADER_READ});
    if (entry.maskTexture) b.push_back({entry.maskTexture.get(), RenderTextureLayout::SHADER_READ});
    if (format == depthBufferFormat()) b.push_back({dummyTexture.get(), RenderTextureLayout::COLOR_WRITE});
    record(list, RenderBarrierStage::GRAPHICS, b);
    list->setFramebuffer(targetFramebuffer.get());

    const float sx = resolutionScale.x, sy = resolutionScale.y;
    const float fw = float(w), fh = float(h);
    rhi::RenderViewport viewport;
    // The image is scaled by the smaller of the two factors, so its pixels stay square, and
    // centred along the other axis. With scales 4 and 2 and a width of 320 the viewport is 640
    // wide and starts at x = (1280 - 640) / 2 = 320.
    if (sx > sy) {
        viewport.x = (sx * fw - sy * fw) / 2.0f;
        viewport.y = float(rowOffset) * sy;
        viewport.width = sy * fw;
        viewport.height = sy * fh;
    } else {
        viewport.x = 0.0f;
        // Here the spare room is vertical: with scales 2 and 3 and a height of 240, the viewport
        // is 480 high and shifted down by (720 - 480) / 2 = 120. Equal scales give a shift of 0.
        viewport.y = float(rowOffset) * sy + (sy * fh - sx * fh) / 2.0f;
        viewport.width = sx * fw;
        viewport.height = sx * fh;
    }
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;
    list->setViewports(viewport);
    // The rectangle holds edges, not a size. Rounding outwards keeps partly covered border pixels:
    // a viewport from 0.5 to 639.5 gives a scissor from 0 to 640.
    list->setScissors(rhi::RenderRect{int32_t(std::floor(viewport.x)), int32_t(std::floor(viewport.y)),
                                      int32_t(std::ceil(viewport.x + viewport.width)),
                                      int32_t(std::ceil(viewport.y + viewport.height))});
    list->setPipeline(pipeline->pipeline.get());
    list->setGraphicsPipelineLayout(pipeline->layout.get());
    // The shader receives the size before scaling; the viewport alone carries the resolution
    // scale.
    const interop::FbChangesDrawCommonCB constants{{w, h}};
    list->setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
    list->setGraphicsDescriptorSet(entry.sampledSet->descriptorSet.get(), 0);
    fullScreenTriangle(list);
    resolveNeeded = true;
}

// Converts between the kinds of target, depth to colour or colour to depth, over the given
// rectangle in target pixels. Two targets of the same kind match neither branch, and nothing is
// recorded. The resolution scale is not applied, so the caller passes scaled coordinates.
void RenderTarget::copyFromTarget(RenderWorker* worker, RenderTarget* src, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                  const ShaderLibrary& library) {
    rhi::RenderCommandList* list = worker->commandList.get();
    const bool multisampledSource = src->multisampling.sampleCount >= 2;
    const PipelineEntry* pipeline = nullptr;
    auto& b = barriers();
    if (isColorFormat() && src->format == depthBufferFormat()) {
        pipeline = multisampledSource ? &library.renderTargetDepthToColorMS : &library.renderTargetDepthToColor;
        ensureTargetFramebuffer(worker);
        b.push_back({texture.get(), RenderTextureLayout::COLOR_WRITE});
    } else if (format == depthBufferFormat() && src->format == colorBufferFormat(usesHDR)) {
        setupDummy(worker);
        pipeline = multisampledSource ? &library.renderTargetColorToDepthMS : &library.renderTargetColorToDepth;
        ensureTargetFramebuffer(worker);
        b.push_back({texture.get(), RenderTextureLayout::DEPTH_WRITE});
    } else {
        return;
    }
    // The set is cached in the source because it binds the source's texture. It serves copies into
    // other targets too, and the source's releaseTextures drops it together with that texture.
    if (!src->targetCopyDescriptorSet) {
        src->targetCopyDescriptorSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
        src->targetCopyDescriptorSet->descriptorSet->setTexture(src->targetCopyDescriptorSet->gInput, src->texture.get(),
                                                                RenderTextureLayout::SHADER_READ, src->textureView.get());
    }
    b.push_back({src->texture.get(), RenderTextureLayout::SHADER_READ});
    if (format == depthBufferFormat()) b.push_back({dummyTexture.get(), RenderTextureLayout::COLOR_WRITE});
    record(list, RenderBarrierStage::GRAPHICS, b);
    list->setFramebuffer(targetFramebuffer.get());
    list->setViewports(rhi::RenderViewport{float(x), float(y), float(w), float(h), 0.0f, 1.0f});
    list->setScissors(rhi::RenderRect{int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)});
    list->setPipeline(pipeline->pipeline.get());
    list->setGraphicsPipelineLayout(pipeline->layout.get());
    list->setGraphicsDescriptorSet(src->targetCopyDescriptorSet->descriptorSet.get(), 0);
    const interop::RenderTargetCopyCB constants{usesHDR ? 1u : 0u};
    list->setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
    fullScreenTriangle(list);
    resolveNeeded = true;
}

// Draws a resolve with the texture bound in `set` as input. The output is resolvedTexture when
// there is one, otherwise the main texture, as when resolveFrom fills a single-sampled target.
// Barriers are left to the caller, which must have put input and output in their layouts before
// this call.
void RenderTarget::drawResolve(RenderWorker* worker, TextureCopyDescriptorSet* set, float x, float y, float w, float h,
                               const ShaderLibrary& library) {
    rhi::RenderCommandList* list = worker->commandList.get();
    const rhi::RenderFramebuffer* framebuffer = nullptr;
    if (resolvedTexture) {
        if (!resolveFramebuffer) resolveFramebuffer = makeFramebuffer(worker->device, resolvedTexture.get(), nullptr);
        framebuffer = resolveFramebuffer.get();
    } else {
        ensureTargetFramebuffer(worker);
        framebuffer = targetFramebuffer.get();
    }
    list->setFramebuffer(framebuffer);
    list->setPipeline(library.textureResolve.pipeline.get());
    list->setGraphicsPipelineLayout(library.textureResolve.layout.get());
    list->setViewports(rhi::RenderViewport{x, y, w, h, 0.0f, 1.0f});
    list->setScissors(rhi::RenderRect{int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)});
    list->setGraphicsDescriptorSet(set->descriptorSet.get(), 0);
    const interop::TextureCopyCB constants{{x, y}, {w, h}};
    list->setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
    fullScreenTriangle(list);
}

void RenderTarget::resolve(RenderWorker* worker, const ShaderLibrary& library) {
    // A repeated call with nothing newly drawn costs nothing. Without a resolved texture there is
    // nowhere to resolve to, and the flag stays set.
    if (!resolveNeeded || !resolvedTexture) return;
    rhi::RenderCommandList* list = worker->commandList.get();
    auto& b = barriers();
    // The hardware path is a copy-stage command with its own resolve layouts; the other path
    // samples the texture in a draw, hence the different layouts and stage.
    if (library.usesHardwareResolve) {
        b.push_back({texture.get(), RenderTextureLayout::RESOLVE_SOURCE});
        b.push_back({resolvedTexture.get(), RenderTextureLayout::RESOLVE_DEST});
        record(list, RenderBarrierStage::COPY, b);
        list->resolveTexture(resolvedTexture.get(), texture.get());
    } else {
        b.push_back({texture.get(), RenderTextureLayout::SHADER_READ});
        b.push_back({resolvedTexture.get(), RenderTextureLayout::COLOR_WRITE});
        record(list, RenderBarrierStage::GRAPHICS, b);
        if (!resolveDescriptorSet) {
            resolveDescriptorSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
            resolveDescriptorSet->descriptorSet->setTexture(resolveDescriptorSet->gInput, texture.get(), RenderTextureLayout::SHADER_READ,
                                                            textureView.get());
        }
        drawResolve(worker, resolveDescriptorSet.get(), 0.0f, 0.0f, float(width), float(height), library);
    }
    resolveNeeded = false;
    // Resolving has overwritten the pixels an earlier fill produced, so the fill is repeated. The
    // flag is cleared beforehand, and gapFill does not call resolve, so this cannot recurse.
    if (gapFillSource != nullptr) gapFill(worker, gapFillSource, library);
}

// Resolves another target's texture straight into this one's main texture, limited to the area
// both have: 1280x960 into 1280x720 resolves 1280x720. The hardware path also needs region
// support, because the two sizes may differ.
void RenderTarget::resolveFrom(RenderWorker* worker, RenderTarget* src, const ShaderLibrary& library) {
    rhi::RenderCommandList* list = worker->commandList.get();
    const uint32_t w = std::min(width, src->width), h = std::min(height, src->height);
    auto& b = barriers();
    if (library.usesHardwareResolve && worker->device->getCapabilities().textureRegionResolve) {
        b.push_back({src->texture.get(), RenderTextureLayout::RESOLVE_SOURCE});
        b.push_back({texture.get(), RenderTextureLayout::RESOLVE_DEST});
        record(list, RenderBarrierStage::COPY, b);
        const rhi::RenderRect rect{0, 0, int32_t(w), int32_t(h)};
        list->resolveTextureRegion(texture.get(), 0, 0, src->texture.get(), &rect);
    } else {
        b.push_back({src->texture.get(), RenderTextureLayout::SHADER_READ});
        b.push_back({texture.get(), RenderTextureLayout::COLOR_WRITE});
        record(list, RenderBarrierStage::GRAPHICS, b);
        // This is the set the source's own resolve uses; both bind the same texture, so whichever
        // runs first creates it.
        if (!src->resolveDescriptorSet) {
            src->resolveDescriptorSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
            src->resolveDescriptorSet->descriptorSet->setTexture(src->resolveDescriptorSet->gInput, src->texture.get(),
                                                                 RenderTextureLayout::SHADER_READ, src->textureView.get());
        }
        drawResolve(worker, src->resolveDescriptorSet.get(), 0.0f, 0.0f, float(w), float(h), library);
    }
    // The pixels arrive unscaled, so the source's scale, downsampling factor and misalignment now
    // describe this target as well.
    resolutionScale = src->resolutionScale;
    downsampleMultiplier = src->downsampleMultiplier;
    misalignX = src->misalignX;
    invMisalignX = src->invMisalignX;
}

// Without a resolved texture the fill runs once, directly, and the source is not remembered.
// Otherwise the source is kept so that later resolves repeat the fill. It is not owned: it has to
// stay alive until releaseTextures clears the pointer or another source replaces it.
void RenderTarget::resolveWithGapFill(RenderWorker* worker, RenderTarget* src, const ShaderLibrary& library) {
    if (!resolvedTexture) {
        gapFill(worker, src, library);
        return;
    }
    gapFillSource = src;
    // Forces the resolve even if nothing was drawn since the last one, since the fill runs at the
    // end of resolve.
    resolveNeeded = true;
    resolve(worker, library);
}

// Turns distances in unscaled rows into target pixels using the vertical scale. At scale 1, a is 2
// and b is 4; at scale 4, a is 3 and b is 16. The first limit never falls below 2, nor the second
// below the first. A negative row gives -1; row 10 at scale 4 gives (10 + 3) * 4 = 52.
RenderTarget::GapFillConstants RenderTarget::gapFillConstants() const {
    const float sy = resolutionScale.y;
    const int32_t a = std::ceil(0.75f * sy) >= 3.0f ? int32_t(std::ceil(0.75f * sy)) : 2;
    const int32_t b = std::max(a, int32_t(std::ceil(4.0f * sy)));
    const int32_t c = gapFillRow < 0 ? -1 : int32_t(std::lroundf(float(gapFillRow + 3) * sy));
    return {int32_t(width), int32_t(height), a, b, c};
}

// Fills gaps in the resolved image with a compute pass that also reads the source's texture as its
// depth input. The result goes to a separate texture and is then copied back, so the shader reads
// unfilled pixels throughout. Does nothing if a texture is missing or the two sizes differ.
void RenderTarget::gapFill(RenderWorker* worker, RenderTarget* src, const ShaderLibrary& library) {
    if (src == nullptr || !src->texture || !texture || src->width != width || src->height != height) return;
    rhi::RenderCommandList* list = worker->commandList.get();
    rhi::RenderTexture* t = getResolvedTexture();
    if (!gapFillTexture || gapFillWidth != width || gapFillHeight != height) {
        // The current set binds the old output texture, so it is set aside before that texture is
        // replaced.
        retireGapFillSet();
        gapFillTexture = worker->device->createTexture(rhi::RenderTextureDesc::Texture2D(
            width, height, 1, format, rhi::RenderTextureFlag::STORAGE | rhi::RenderTextureFlag::UNORDERED_ACCESS));
        if (gapFillTexture) gapFillTexture->setName("Render Target Gap Fill");
        gapFillWidth = width;
        gapFillHeight = height;
    }
    // The serial tells sources apart where a pointer could not, as a new target may reuse an old
    // one's address. The revisions catch textures replaced within the same target.
    const GapFillSetSources sources{src->serial, src->textureRevision, textureRevision};
    // A changed input gets a fresh set instead of new bindings in the old one, which an already
    // recorded list may still use.
    if (gapFillDescriptorSet && !(gapFillSetSources == sources)) retireGapFillSet();
    if (!gapFillDescriptorSet) {
        gapFillDescriptorSet = std::make_unique<GapFillDescriptorSet>(worker->device);
        rhi::RenderDescriptorSet* fresh = gapFillDescriptorSet->descriptorSet.get();
        fresh->setTexture(gapFillDescriptorSet->gInput, t, RenderTextureLayout::SHADER_READ, getResolvedTextureView());
        fresh->setTexture(gapFillDescriptorSet->gDepth, src->texture.get(), RenderTextureLayout::SHADER_READ, src->textureView.get());
        fresh->setTexture(gapFillDescriptorSet->gOutput, gapFillTexture.get(), RenderTextureLayout::GENERAL);
        gapFillSetSources = sources;
    }
    rhi::RenderDescriptorSet* set = gapFillDescriptorSet->descriptorSet.get();

    const GapFillConstants k = gapFillConstants();
    const interop::GapFillCB constants{{k.width, k.height}, k.maxGap, k.maxGapBelow, k.horizonY, {0, 0, 0}};
    auto& b = barriers();
    b.push_back({t, RenderTextureLayout::SHADER_READ});
    b.push_back({src->texture.get(), RenderTextureLayout::SHADER_READ});
    b.push_back({gapFillTexture.get(), RenderTextureLayout::GENERAL});
    record(list, RenderBarrierStage::COMPUTE, b);
    const PipelineEntry& pipeline = src->multisampling.sampleCount >= 2 ? library.gapFillMS : library.gapFill;
    list->setPipeline(pipeline.pipeline.get());
    list->setComputePipelineLayout(pipeline.layout.get());
    list->setComputePushConstants(0, &constants, 0, sizeof(constants));
    list->setComputeDescriptorSet(set, 0);
    // One group for each 8x8 block, rounded up so the edges are covered: a width of 1284 needs 161
    // groups, the last one partly outside the image.
    list->dispatch((width + 7) / 8, (height + 7) / 8, 1);

    // This empties the list that `b` also refers to, which is possible because the compute
    // barriers have been recorded by now.
    auto& c = barriers();
    c.push_back({gapFillTexture.get(), RenderTextureLayout::COPY_SOURCE});
    c.push_back({t, RenderTextureLayout::COPY_DEST});
    record(list, RenderBarrierStage::COPY, c);
    list->copyTexture(t, gapFillTexture.get());
    // Leaves the image readable by both graphics and compute passes, whichever comes next.
    list->barriers(RenderBarrierStage::GRAPHICS_AND_COMPUTE, RenderTextureBarrier{t, RenderTextureLayout::SHADER_READ});
}

// Moves the current set into the retired list, which leaves the member empty so that gapFill
// builds another. With eight already kept, the oldest is destroyed first.
void RenderTarget::retireGapFillSet() {
    if (!gapFillDescriptorSet) return;
    if (retiredGapFillSets.size() >= RetiredGapFillSetsKept) retiredGapFillSets.erase(retiredGapFillSets.begin());
    retiredGapFillSets.push_back(std::move(gapFillDescriptorSet));
}

// Shrinks the resolved image by downsampleMultiplier with a box filter. Resolving comes first, so
// that the filter reads what was last drawn and any gap fill is in place.
void RenderTarget::downsample(RenderWorker* worker, const ShaderLibrary& library) {
    resolve(worker, library);
    rhi::RenderCommandList* list = worker->commandList.get();
    // A multiplier of 0 would divide by zero; it means no reduction.
    const uint32_t m = std::max(downsampleMultiplier, 1u);
    // The output's size depends on the multiplier, so a changed one calls for a new texture. A
    // changed target size needs no test here, as the setup functions release the texture.
    if (downsampledMultiplier != m) {
        downsampledTexture.reset();
        downsampledMultiplier = 0;
    }
    // Division truncates, but a side never reaches zero: 1283 by 4 gives 320, and 3 by 4 gives 1.
    const uint32_t dw = m > width ? 1 : width / m;
    const uint32_t dh = m > height ? 1 : height / m;
    if (!downsampledTexture) {
        downsampledTexture = worker->device->createTexture(rhi::RenderTextureDesc::Texture2D(
            dw, dh, 1, colorBufferFormat(usesHDR), rhi::RenderTextureFlag::STORAGE | rhi::RenderTextureFlag::UNORDERED_ACCESS));
        if (downsampledTexture) downsampledTexture->setName("Render Target Downsampled");
        downsampledMultiplier = m;
    }
    if (!downsampleDescriptorSet) downsampleDescriptorSet = std::make_unique<BoxFilterDescriptorSet>(worker->device);
    rhi::RenderDescriptorSet* set = downsampleDescriptorSet->descriptorSet.get();
    rhi::RenderTexture* source = getResolvedTexture();
    // Bound on each call, since the output may just have been recreated while the set was kept.
    set->setTexture(downsampleDescriptorSet->gInput, source, RenderTextureLayout::SHADER_READ, getResolvedTextureView());
    set->setTexture(downsampleDescriptorSet->gOutput, downsampledTexture.get(), RenderTextureLayout::GENERAL);

    // The misalignment correction is horizontal; its vertical part is 0.
    const interop::BoxFilterCB constants{{int32_t(width), int32_t(height)}, {int32_t(m), int32_t(m)}, {int32_t(invMisalignX), 0}};
    auto& b = barriers();
    b.push_back({source, RenderTextureLayout::SHADER_READ});
    b.push_back({downsampledTexture.get(), RenderTextureLayout::GENERAL});
    record(list, RenderBarrierStage::COMPUTE, b);
    list->setPipeline(library.boxFilter.pipeline.get());
    list->setComputePipelineLayout(library.boxFilter.layout.get());
    list->setComputePushConstants(0, &constants, 0, sizeof(constants));
    list->setComputeDescriptorSet(set, 0);
    // The groups cover the reduced size, not the source: 320x240 takes 40x30. The output is left
    // in the GENERAL layout, so a later reader has to move it to the layout it needs.
    list->dispatch((dw + 7) / 8, (dh + 7) / 8, 1);
}

// Returns a set that stays owned by this target and is valid until releaseTextures. It does not
// resolve, so the caller does that first if the latest drawing is to be seen.
FbWriteInputDescriptorSet* RenderTarget::writeInputSet(RenderWorker* worker) {
    // Bound once: the textures are only replaced through releaseTextures, which drops the set,
    // and rebinding a set that an earlier write-back in the same list uses would change it
    // under that pass.
    if (!writeInputDescriptorSet) {
        writeInputDescriptorSet = std::make_unique<FbWriteInputDescriptorSet>(worker->device);
        writeInputDescriptorSet->descriptorSet->setTexture(writeInputDescriptorSet->gInput, getResolvedTexture(),
                                                           RenderTextureLayout::SHADER_READ, getResolvedTextureView());
    }
    return writeInputDescriptorSet.get();
}

}  // namespace Prism
