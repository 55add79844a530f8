/*
 * Collects push-constant ranges and private copies of descriptor-set descriptions, then joins them
 * into one layout description. Calls go begin, any number of adds, end, then create, because the
 * pointers and counts that create passes on are filled in by end. A set's index is its place in
 * the order of adding.
 */
#include "shaders/pipeline_layout_builder.h"

#include "shaders/descriptor_sets.h"

namespace Prism {

void PipelineLayoutBuilder::begin(bool isLocal_, bool allowInputLayout_) {
    pushConstantRanges.clear();
    descriptorSetDescs.clear();
    descriptorRanges.clear();
    samplerArrays.clear();
    isLocal = isLocal_;
    allowInputLayout = allowInputLayout_;
    open = true;
    description = {};
}

void PipelineLayoutBuilder::addPushConstant(const rhi::RenderPushConstantRange& range) { pushConstantRanges.push_back(range); }

uint32_t PipelineLayoutBuilder::addDescriptorSet(const rhi::RenderDescriptorSetDesc& source) {
    auto& ranges = descriptorRanges.emplace_back();
    for (uint32_t i = 0; i < source.descriptorRangesCount; i++) {
        rhi::RenderDescriptorRange range = source.descriptorRanges[i];
        // The sampler pointers are copied too, and the range is repointed at that copy. Only the
        // local range changes, so the source description stays as it was.
        if (range.immutableSampler) {
            auto& copy = samplerArrays.emplace_back(range.immutableSampler, range.immutableSampler + range.count);
            range.immutableSampler = copy.data();
        }
        ranges.push_back(range);
    }
    rhi::RenderDescriptorSetDesc set = source;
    set.descriptorRanges = nullptr;   // pointed at the copy by end()
    set.descriptorRangesCount = uint32_t(ranges.size());
    descriptorSetDescs.push_back(set);
    return uint32_t(descriptorSetDescs.size() - 1);
}

uint32_t PipelineLayoutBuilder::addDescriptorSet(const DescriptorSetHolder& holder) { return addDescriptorSet(holder.description); }

void PipelineLayoutBuilder::end() {
    // Both vectors gain one entry per added set, so index i pairs them. Addresses are taken only
    // now because adding can reallocate the vectors; an add after this needs another end().
    for (size_t i = 0; i < descriptorSetDescs.size(); i++) descriptorSetDescs[i].descriptorRanges = descriptorRanges[i].data();
    description.pushConstantRanges = pushConstantRanges.data();
    description.pushConstantRangesCount = uint32_t(pushConstantRanges.size());
    description.descriptorSetDescs = descriptorSetDescs.data();
    description.descriptorSetDescsCount = uint32_t(descriptorSetDescs.size());
    description.isLocal = isLocal;
    description.allowInputLayout = allowInputLayout;
    open = false;
}

std::unique_ptr<rhi::RenderPipelineLayout> PipelineLayoutBuilder::create(rhi::RenderDevice* device) const {
    return device->createPipelineLayout(description);
}

}  // namespace Prism
