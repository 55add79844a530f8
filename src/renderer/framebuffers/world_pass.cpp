/*
 * Records one compute dispatch that fills three parallel outputs for a range of a workload's
 * vertices. prepare works out the range, leaves it in the object's first four members and points
 * the descriptor set at the workload's buffers; record then pushes those members as constants.
 * Since one object holds a single range and set of bindings, record has to follow its prepare with
 * the same workload. Without a descriptor set, prepare still sets the range but binds nothing, and
 * record returns.
 */
#include "framebuffers/world_pass.h"

#include <cstddef>

#include "framebuffers/workload.h"
#include "gpu/render_worker.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_interfaces.h"
#include "shaders/shader_library.h"

namespace Prism {

// record passes the address of vertexStart as the start of the whole constant block, so a member
// moved or inserted among these four would reach the shader as the wrong value.
static_assert(offsetof(WorldPass, vertexStart) == 0 && offsetof(WorldPass, vertexCount) == 4 &&
                  offsetof(WorldPass, prevFrameWeight) == 8 && offsetof(WorldPass, curFrameWeight) == 12,
              "the first four members are the pass's push constants");

namespace {

// The workload's three world outputs: positions, normals, motion.
constexpr uint32_t kFirstOutput = 3;
constexpr uint32_t kOutputStride = 16;
constexpr uint32_t kMatrixStride = 64;
constexpr uint32_t kNormalSlot = 4;    // normals share their bytes with the colours
constexpr uint32_t kPositionSlot = 0, kIndexSlot = 6;

// A formatted input through its `view`-th view; left unbound when the buffer has no such view.
void bindFormatted(rhi::RenderDescriptorSet* set, uint32_t binding, const UploadTarget& target, size_t view) {
    const rhi::RenderBufferFormattedView* formatted = view < target.views.size() ? target.views[view].get() : nullptr;
    if (target.buffer && formatted) set->setBuffer(binding, target.buffer.get(), 0, 0, formatted);
}

}  // namespace

WorldPass::WorldPass() = default;
WorldPass::~WorldPass() = default;

void WorldPass::resetDescriptorSet(rhi::RenderDevice* device) { descriptorSet = std::make_unique<RSPWorldDescriptorSet>(device); }

void WorldPass::releaseDescriptorSet() { descriptorSet.reset(); }

void WorldPass::prepare(Workload& workload, float weight, float previousWeight) {
    OutputBuffer* outputs = &workload.outputBuffers[kFirstOutput];
    const uint64_t vertices = workload.worldIndices.size();
    // The first output speaks for all three. With 1600 bytes used at 16 a vertex, the start is
    // 100; 130 world indices then give a count of 30, and every output's used size grows by 480.
    vertexStart = uint32_t(outputs[0].used / kOutputStride);
    // Offsets past the vertex count (a workload that lost vertices without a reset) give no work
    // rather than a count that wraps around.
    vertexCount = vertices > vertexStart ? uint32_t(vertices - vertexStart) : 0;
    prevFrameWeight = previousWeight;
    curFrameWeight = weight;
    // The range is claimed here, not when it is recorded, so a second prepare without new vertices
    // finds a count of zero.
    for (uint32_t i = 0; i < 3; i++) outputs[i].used += uint64_t(vertexCount) * kOutputStride;
    if (!descriptorSet) return;

    RSPWorldDescriptorSet& s = *descriptorSet;
    rhi::RenderDescriptorSet* set = s.descriptorSet.get();
    const UploadTarget* buffers = workload.drawBuffers;
    bindFormatted(set, s.srcPos, buffers[kPositionSlot], 0);
    bindFormatted(set, s.srcVel, buffers[Workload::SlotPositionDeltas], 0);
    // The signed view: the unsigned one would turn negative components into large positive ones.
    bindFormatted(set, s.srcNorm, buffers[kNormalSlot], 1);
    bindFormatted(set, s.srcIndices, buffers[kIndexSlot], 0);
    const std::pair<uint32_t, uint32_t> matrices[] = {{s.worldMats, Workload::SlotWorldTransforms},
                                                      {s.invTWorldMats, Workload::SlotNormalTransforms},
                                                      {s.prevWorldMats, Workload::SlotPrevWorldTransforms}};
    for (const auto& [binding, slot] : matrices) {
        if (buffers[slot].buffer) set->setBuffer(binding, buffers[slot].buffer.get(), 0, kMatrixStride);
    }
    const uint32_t written[] = {s.dstPos, s.dstNorm, s.dstVel};
    for (uint32_t i = 0; i < 3; i++) {
        if (outputs[i].buffer) set->setBuffer(written[i], outputs[i].buffer.get(), 0, kOutputStride);
    }
}

void WorldPass::record(RenderWorker* worker, const ShaderLibrary& library, Workload& workload) {
    if (vertexCount == 0 || !descriptorSet || !library.rspWorld.pipeline) return;
    // All three outputs are checked before the first command goes into the list, because the
    // barriers on both sides of the dispatch name all three.
    for (uint32_t i = 0; i < 3; i++) {
        if (!workload.outputBuffers[kFirstOutput + i].buffer) return;
    }
    rhi::RenderCommandList* list = worker->commandList.get();
    rhi::RenderBufferBarrier barriers[3];
    const auto setBarriers = [&](uint32_t access) {
        for (uint32_t i = 0; i < 3; i++) barriers[i] = {workload.outputBuffers[kFirstOutput + i].buffer.get(), access};
        list->barriers(rhi::RenderBarrierStage::COMPUTE, barriers, 3, nullptr, 0);
    };
    setBarriers(rhi::RenderBufferAccess::WRITE);
    list->setPipeline(library.rspWorld.pipeline.get());
    list->setComputePipelineLayout(library.rspWorld.layout.get());
    list->setComputePushConstants(0, &vertexStart, 0, sizeof(interop::RSPWorldCB));
    list->setComputeDescriptorSet(descriptorSet->descriptorSet.get(), 0);
    // One group for each 64 vertices, rounded up: 64 vertices take one group and 65 take (65 + 63)
    // / 64 = 2.
    list->dispatch((vertexCount + 63) / 64, 1, 1);
    setBarriers(rhi::RenderBufferAccess::READ);
}

}  // namespace Prism
