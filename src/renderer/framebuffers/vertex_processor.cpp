/*
 * Prepares and records the compute work that turns a workload's vertices into positions, texture
 * coordinates and colours, then applies edits to the positions. Setup works out which vertices are
 * still unprocessed, reserves room for them in the three output buffers and binds inputs and
 * outputs; recordProcess later turns the stored parameters into at most two dispatches. Setup
 * therefore has to run before recordProcess, with the same output buffers, and those must already
 * be large enough because nothing here grows them.
 */
#include "framebuffers/vertex_processor.h"

#include "framebuffers/workload.h"
#include "gpu/render_worker.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_library.h"

namespace Prism {

namespace {

// Items one compute group is taken to cover. Both dispatches divide by it, so it has to agree with
// the group size in the shaders, or the last items are missed.
constexpr uint32_t groupSize = 64;

// Zero for a target without a buffer, so an empty upload can still be passed to setBuffer.
uint64_t bufferSize(const UploadTarget& target) { return target.buffer ? target.buffer->getDesc().size : 0; }

// Null when the target has no view at that index, rather than reading past the vector.
const rhi::RenderBufferFormattedView* view(const UploadTarget& target, size_t index) {
    return index < target.views.size() ? target.views[index].get() : nullptr;
}

}  // namespace

VertexProcessor::VertexProcessor(rhi::RenderDevice* device) {
    processSet = std::make_unique<RSPProcessDescriptorSet>(device);
    modifySet = std::make_unique<RSPModifyDescriptorSet>(device);
}

VertexProcessor::~VertexProcessor() {
    modifySet.reset();
    processSet.reset();
}

void VertexProcessor::setup(const Workload& drawData, UploadTarget* drawBuffers, OutputBuffer* outputBuffers, float prevFrameWeight,
                            float curFrameWeight) {
    // The bytes used in the position buffer, at 16 per vertex, tell where the last setup stopped.
    // With 1600 bytes used and 250 world indices, the range starts at 100 and holds 150 vertices.
    const uint32_t vertexStart = uint32_t(outputBuffers[0].used / 16);
    const uint64_t vertexTotal = drawData.worldIndices.size();
    // The comparison keeps the unsigned subtraction from wrapping when nothing new was added.
    const uint32_t vertexCount = vertexTotal > vertexStart ? uint32_t(vertexTotal - vertexStart) : 0;
    processParams = {vertexStart, vertexCount, prevFrameWeight, curFrameWeight};
    // All three outputs advance by the same vertex count, so the start taken from output 0 is
    // valid for the other two.
    outputBuffers[0].used += 16 * uint64_t(vertexCount);
    outputBuffers[1].used += 8 * uint64_t(vertexCount);
    outputBuffers[2].used += 16 * uint64_t(vertexCount);

    if (rhi::RenderDescriptorSet* set = processSet->descriptorSet.get()) {
        const RSPProcessDescriptorSet& p = *processSet;
        auto formatted = [&](uint32_t binding, uint32_t slot, size_t viewIndex = 0) {
            const UploadTarget& t = drawBuffers[slot];
            set->setBuffer(binding, t.buffer.get(), bufferSize(t), 0, view(t, viewIndex));
        };
        auto structured = [&](uint32_t binding, uint32_t slot, uint32_t stride) {
            const UploadTarget& t = drawBuffers[slot];
            set->setBuffer(binding, t.buffer.get(), bufferSize(t), stride);
        };
        // Outputs are bound at full capacity, since the range to write starts at vertexStart and
        // not at zero.
        auto written = [&](uint32_t binding, uint32_t output, uint32_t stride) {
            set->setBuffer(binding, outputBuffers[output].buffer.get(), outputBuffers[output].capacity, stride);
        };
        formatted(p.srcPos, 0);
        formatted(p.srcVel, 1);
        formatted(p.srcTc, 2);
        formatted(p.srcTcVel, 3);
        formatted(p.srcCol, 4, 0);
        // The normals are the same bytes read as signed values; without that view, none.
        if (drawBuffers[4].views.size() > 1) formatted(p.srcNorm, 4, 1);
        // The order matters: entry i is fed from upload slot 5 + i.
        const uint32_t indexBindings[] = {p.srcViewProjIndices, p.srcWorldIndices, p.srcFogIndices,
                                          p.srcLightIndices,    p.srcLightCounts,  p.srcLookAtIndices};
        for (uint32_t i = 0; i < 6; i++) formatted(indexBindings[i], 5 + i);
        structured(p.rspViewportVector, 19, 24);
        structured(p.rspFogVector, 20, 8);
        structured(p.rspLightVector, 21, 48);
        structured(p.rspLookAtVector, 22, 24);
        // These two are not in slot order. Both strides are 64, so exchanging the slots would show
        // no size mismatch.
        structured(p.viewProjTransforms, 24, 64);
        structured(p.worldTransforms, 23, 64);
        written(p.dstPos, 0, 16);
        written(p.dstTc, 1, 8);
        written(p.dstCol, 2, 16);
    }

    // Each edit takes 8 bytes, two 32-bit words: 6 words give 3 edits.
    modifyParams.modifyCount = uint32_t(drawData.modifyPositions.size() * sizeof(uint32_t) / 8);
    if (rhi::RenderDescriptorSet* set = modifySet->descriptorSet.get()) {
        const UploadTarget& t = drawBuffers[12];  // the position edits
        set->setBuffer(modifySet->srcModifyPos, t.buffer.get(), bufferSize(t), 0, view(t, 0));
        set->setBuffer(modifySet->screenPos, outputBuffers[0].buffer.get(), outputBuffers[0].capacity, 16);
    }
}

void VertexProcessor::recordProcess(RenderWorker* worker, ShaderLibrary* library, OutputBuffer* outputBuffers) {
    using namespace rhi;
    RenderCommandList* list = worker->commandList.get();
    if (processParams.vertexCount != 0) {
        RenderBufferBarrier before[3], after[3];
        for (uint32_t i = 0; i < 3; i++) {
            before[i] = {outputBuffers[i].buffer.get(), RenderBufferAccess::WRITE};
            after[i] = {outputBuffers[i].buffer.get(), RenderBufferAccess::READ};
        }
        list->barriers(RenderBarrierStage::COMPUTE, before, 3, nullptr, 0);
        list->setPipeline(library->rspProcess.pipeline.get());
        list->setComputePipelineLayout(library->rspProcess.layout.get());
        list->setComputePushConstants(0, &processParams, 0, sizeof(processParams));
        list->setComputeDescriptorSet(processSet->descriptorSet.get(), 0);
        // Rounds up so a partial group still runs: 150 vertices need 3 groups, 64 need 1.
        list->dispatch((processParams.vertexCount + groupSize - 1) / groupSize, 1, 1);
        list->barriers(RenderBarrierStage::GRAPHICS, after, 3, nullptr, 0);
    }
    // Runs after the vertex pass because it writes into the positions that pass produced. It does
    // not depend on the vertex count, so edits are applied even when no vertices are new.
    if (modifyParams.modifyCount != 0) {
        list->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{outputBuffers[0].buffer.get(), RenderBufferAccess::WRITE});
        list->setPipeline(library->rspModify.pipeline.get());
        list->setComputePipelineLayout(library->rspModify.layout.get());
        list->setComputePushConstants(0, &modifyParams, 0, sizeof(modifyParams));
        list->setComputeDescriptorSet(modifySet->descriptorSet.get(), 0);
        list->dispatch((modifyParams.modifyCount + groupSize - 1) / groupSize, 1, 1);
        list->barriers(RenderBarrierStage::GRAPHICS, RenderBufferBarrier{outputBuffers[0].buffer.get(), RenderBufferAccess::READ});
    }
}

}  // namespace Prism
