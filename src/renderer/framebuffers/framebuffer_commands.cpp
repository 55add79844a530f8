// Command recording of a prepared framebuffer pair: the layouts of its targets and of what it
// samples, its framebuffer, and each instruction as rhi commands, with the switch to the
// read-only depth framebuffer for decal draws and the compute pass that tests vertices against
// the depth buffer.
//
// A pair without a colour target (its colour drawn into a depth image) records its clears and
// nothing else: its draws and vertex tests have no raster bindings or target to work with.
#include <vector>

#include "application/render_worker.h"
#include "framebuffers/framebuffer_renderer.h"
#include "framebuffers/render_target_manager.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_library.h"

namespace Prism {

namespace {

// Barrier scratch of the recording thread: the display-list thread and the workload thread may
// record at the same time, each with its own renderer.
thread_local std::vector<rhi::RenderTextureBarrier> barrierScratch;

// Exact match of the four edges. recordInstructions uses it to skip a scissor that is already set
// and to tell a clear of the whole target from a partial one.
bool sameRect(const rhi::RenderRect& a, const rhi::RenderRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Value of bits 10 and 11 of omL for draws that run with the depth image bound read-only, so that
// their shaders can sample it.
constexpr uint32_t depthModeDecal = 3;

}  // namespace

// Replays one record built by recordFramebuffer: one batch of layout changes, then the
// framebuffer, then the instruction lists in listOrder. The depth target must exist, as it is
// dereferenced unchecked, while the colour target may be null. The depth image may be left in the
// read layout on return, since nothing switches it back after the last list.
void FramebufferRenderer::recordTargetBarriers(RenderWorker* worker, uint32_t recordIndex) {
    using namespace rhi;
    RenderCommandList* list = worker->commandList.get();
    FramebufferRecord& record = framebufferRecords[recordIndex];
    const TargetFramebuffer& targets = *record.targets;

    // The scratch outlives the call, so entries of the previous record have to go before new ones
    // are added.
    barrierScratch.clear();
    for (RenderTarget* sampled : record.sampledTargets) {
        barrierScratch.push_back({sampled->getResolvedTexture(), RenderTextureLayout::SHADER_READ});
    }
    if (targets.colorTarget != nullptr) barrierScratch.push_back({targets.colorTarget->texture.get(), RenderTextureLayout::COLOR_WRITE});
    barrierScratch.push_back({targets.depthTarget->texture.get(), RenderTextureLayout::DEPTH_WRITE});
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barrierScratch.data(), uint32_t(barrierScratch.size()));

    bool depthReadMode = false;
    list->setFramebuffer(targets.framebuffer.get());
    for (const FramebufferRecord::ListEntry& entry : record.listOrder) {
        // Every list starts with depth writable. If the previous one ended in read mode, the
        // layout change comes first and the writable framebuffer is bound after it.
        if (depthReadMode) {
            list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{targets.depthTarget->texture.get(), RenderTextureLayout::DEPTH_WRITE});
            list->setFramebuffer(targets.framebuffer.get());
            depthReadMode = false;
        }
        recordInstructions(worker, record, targets, record.instructionLists[entry.listIndex], depthReadMode);
    }
}

// Turns the instructions named by `list`, which are indices into the shared `instructions` array,
// into commands. depthReadMode goes in and out: it says which depth framebuffer is bound, and the
// caller needs its final value before starting the next list.
void FramebufferRenderer::recordInstructions(RenderWorker* worker, FramebufferRecord& record, const TargetFramebuffer& targets,
                                             const std::vector<uint32_t>& list, bool& depthReadMode) {
    using namespace rhi;
    RenderCommandList* cl = worker->commandList.get();
    const bool hasColor = targets.colorTarget != nullptr;
    RenderTexture* depthTexture = targets.depthTarget->texture.get();

    // Reads the flag at the time of the call, so a rebind always gets the set that fits the
    // current mode. The write set holds a dummy depth texture, because an image being written as
    // depth cannot be sampled.
    auto depthSet = [&]() { return (depthReadMode ? record.depthReadSet : record.depthWriteSet)->descriptorSet.get(); };
    // Binds the raster state that does not change from draw to draw. It is a lambda because the
    // compute pass of a vertex test needs the same bindings put back afterwards.
    auto bindGraphics = [&]() {
        cl->setGraphicsPipelineLayout(rasterPipelineLayout);
        cl->setGraphicsDescriptorSet(frameSet->descriptorSet.get(), 0);
        rhi::RenderDescriptorSet* textures = textureSet ? textureSet->descriptorSet.get() : nullptr;
        cl->setGraphicsDescriptorSet(textures, 1);
        cl->setGraphicsDescriptorSet(textures, 2);
        cl->setGraphicsDescriptorSet(depthSet(), 3);
        cl->setViewports(record.viewport);
    };
    // The layout change precedes the framebuffer that relies on it. The flag and descriptor set 3
    // then follow, so that shaders see the real depth instead of the dummy.
    auto enterDepthRead = [&]() {
        cl->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{depthTexture, RenderTextureLayout::DEPTH_READ});
        cl->setFramebuffer(targets.readOnlyDepthFramebuffer.get());
        depthReadMode = true;
        cl->setGraphicsDescriptorSet(record.depthReadSet->descriptorSet.get(), 3);
    };
    if (hasColor) bindGraphics();

    uint32_t lastKind = 0;
    bool testedBound = false;
    // An all-zero rectangle can stand for "none set": empty scissors are skipped before the
    // comparison, so no draw that gets there can equal it and the first one sets its scissor.
    RenderRect lastScissor{0, 0, 0, 0};
    const RenderPipeline* lastPipeline = nullptr;
    for (uint32_t i : list) {
        const RenderInstruction& I = instructions[i];
        switch (I.kind) {
        case RenderInstruction::Triangles:
        case RenderInstruction::RDPTriangles:
        case RenderInstruction::Rectangle: {
            if (!hasColor) break;
            const bool tested = (I.flags & RenderInstruction::FlagTestedIndices) != 0;
            if (I.kind == RenderInstruction::Triangles) {
                // Triangles that follow a vertex test read the indices it wrote, the others the
                // workload's own. A change between the two needs a rebind even though the kind
                // stays the same.
                if (lastKind != RenderInstruction::Triangles || tested != testedBound) {
                    cl->setVertexBuffers(0, triangleVertexViews.data(), 3, vertexInputSlots);
                    cl->setIndexBuffer(tested ? &testedIndexView : &triangleIndexView);
                    testedBound = tested;
                }
            } else if (lastKind != I.kind) {
                // RDP triangles and rectangles share these vertex views and are drawn without
                // indices, hence the null index buffer.
                cl->setVertexBuffers(0, rdpVertexViews.data(), 3, vertexInputSlots);
                cl->setIndexBuffer(nullptr);
            }
            lastKind = I.kind;
            // An empty scissor draws nothing. Leaving here, after lastKind was updated, keeps the
            // tracked bindings true and avoids a pointless depth switch.
            if (I.scissor.left >= I.scissor.right || I.scissor.top >= I.scissor.bottom) break;

            const uint32_t omL = I.description.omL;
            const uint32_t depthMode = (omL >> 10) & 3u;
            const bool depthUpdate = (omL & (1u << 5)) != 0;
            // A draw that neither writes depth nor is a decal keeps whichever mode is bound, which
            // saves barriers. For example omL 0x20 has mode 0 and the update bit, so it needs
            // writable depth, while 0xC20 has mode 3 and needs read mode.
            if (depthMode != depthModeDecal && depthUpdate && depthReadMode) {
                cl->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{depthTexture, RenderTextureLayout::DEPTH_WRITE});
                cl->setFramebuffer(targets.framebuffer.get());
                depthReadMode = false;
                cl->setGraphicsDescriptorSet(record.depthWriteSet->descriptorSet.get(), 3);
            } else if (depthMode == depthModeDecal && !depthReadMode) {
                enterDepthRead();
            }
            if (!sameRect(I.scissor, lastScissor)) {
                cl->setScissors(I.scissor);
                lastScissor = I.scissor;
            }
            if (I.pipeline != lastPipeline) {
                cl->setPipeline(I.pipeline);
                lastPipeline = I.pipeline;
            }
            interop::RasterParams raster{};
            // recordFramebuffer appends one renderIndices entry with each instruction, so the
            // instruction's index also serves the shader as the draw's index.
            raster.renderIndex = i;
            raster.screenScale = I.screenScale;
            raster.screenOffset = I.screenOffset;
            cl->setGraphicsPushConstants(0, &raster, 0, sizeof(raster));
            auto draw = [&]() {
                if (I.kind == RenderInstruction::Triangles) {
                    cl->drawIndexedInstanced(3 * I.triangleCount, 1, I.start, 0, 0);
                } else {
                    cl->drawInstanced(3 * I.triangleCount, 1, I.start, 0);
                }
            };
            draw();
            // Post-blending draws the same geometry again with the push constants and bindings
            // already in place: once with pipeline 2, or with pipeline 0 and then 1. The
            // single-pass flag has no effect without FlagPostBlend.
            if (I.flags & RenderInstruction::FlagPostBlend) {
                if (I.flags & RenderInstruction::FlagPostBlendSinglePass) {
                    cl->setPipeline(postBlendPipelines[2]);
                    draw();
                } else {
                    cl->setPipeline(postBlendPipelines[0]);
                    draw();
                    cl->setPipeline(postBlendPipelines[1]);
                    draw();
                }
                // The bound pipeline is now a post-blend one, so the next draw must set its own
                // even if it equals this draw's.
                lastPipeline = nullptr;
            }
            break;
        }
        case RenderInstruction::Clear: {
            const RenderTarget* G = hasColor ? targets.colorTarget : targets.depthTarget;
            const RenderRect whole{0, 0, int32_t(G->width), int32_t(G->height)};
            const bool all = sameRect(I.clearRect, whole);
            const RenderRect* columns = clearColumns.data() + I.clearColumnStart;
            if (hasColor) {
                const RenderColor color{I.clearValue[0], I.clearValue[1], I.clearValue[2], I.clearValue[3]};
                // The first value fills the rectangle, and the odd columns are painted over it, so
                // the order matters. A clear of the whole target passes no rectangle at all.
                cl->clearColor(0, color, all ? nullptr : &I.clearRect, all ? 0 : 1);
                const RenderColor odd{I.clearOddValue[0], I.clearOddValue[1], I.clearOddValue[2], I.clearOddValue[3]};
                if (I.clearColumnCount != 0) cl->clearColor(0, odd, columns, I.clearColumnCount);
            } else {
                // Depth is still writable here: read mode is entered only when there is a colour
                // target, and this branch runs without one.
                cl->clearDepth(true, false, I.clearValue[0], 0, all ? nullptr : &I.clearRect, all ? 0 : 1);
                if (I.clearColumnCount != 0) cl->clearDepth(true, false, I.clearOddValue[0], 0, columns, I.clearColumnCount);
            }
            break;
        }
        case RenderInstruction::VertexTest: {
            if (!hasColor) break;
            // The compute shader samples the depth image, so it must be in the read layout before
            // the dispatch.
            if (!depthReadMode) enterDepthRead();
            cl->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{testedIndexBuffer, RenderBufferAccess::UNORDERED_ACCESS});
            const bool multisampled = targets.colorTarget->multisampling.sampleCount >= 2;
            const PipelineEntry& entry = multisampled ? shaderLibrary->rspVertexTestZMS : shaderLibrary->rspVertexTestZ;
            cl->setPipeline(entry.pipeline.get());
            cl->setComputePipelineLayout(entry.layout.get());
            cl->setComputePushConstants(0, &I.vertexTest, 0, sizeof(I.vertexTest));
            cl->setComputeDescriptorSet(depthTestSet ? depthTestSet->descriptorSet.get() : nullptr, 0);
            cl->setComputeDescriptorSet(record.depthReadSet->descriptorSet.get(), 1);
            cl->dispatch(1, 1, 1);
            // The draws that follow use this buffer as their index buffer, so the shader's writes
            // must be finished and visible before they read it.
            cl->barriers(RenderBarrierStage::GRAPHICS, RenderBufferBarrier{testedIndexBuffer, RenderBufferAccess::READ});
            bindGraphics();
            lastKind = 0;
            lastScissor = RenderRect{0, 0, 0, 0};
            break;
        }
        // EndVertexTest lands here and records nothing, as its work was done when the instructions
        // were built.
        default:
            break;
        }
    }
    // Marked even if all instructions of the list were skipped.
    if (hasColor) targets.colorTarget->markResolveNeeded();
    targets.depthTarget->markResolveNeeded();
}

}  // namespace Prism
