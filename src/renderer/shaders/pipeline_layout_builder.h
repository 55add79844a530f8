#pragma once
// Assembles push-constant ranges and descriptor-set descriptions into one pipeline-layout
// description. Every added description is copied (ranges and immutable-sampler arrays), so
// the holders that described the sets may be destroyed before the layout is made.
#include <cstdint>
#include <list>
#include <memory>
#include <vector>
#include "rhi/rhi.h"

namespace Prism {

class DescriptorSetHolder;

class PipelineLayoutBuilder {
public:
    PipelineLayoutBuilder() = default;
    PipelineLayoutBuilder(const PipelineLayoutBuilder&) = delete;
    PipelineLayoutBuilder& operator=(const PipelineLayoutBuilder&) = delete;

    // Empties the builder and keeps the two flags (the shader library passes false, false).
    void begin(bool isLocal = false, bool allowInputLayout = false);
    void addPushConstant(const rhi::RenderPushConstantRange& range);
    // Copies the description; returns the new set's index (sets count in the order added).
    uint32_t addDescriptorSet(const rhi::RenderDescriptorSetDesc& description);
    uint32_t addDescriptorSet(const DescriptorSetHolder& holder);
    // Completes `description`, valid until the builder is begun again or destroyed.
    void end();
    // The device's layout for the finished description.
    std::unique_ptr<rhi::RenderPipelineLayout> create(rhi::RenderDevice* device) const;

    std::vector<rhi::RenderPushConstantRange> pushConstantRanges;
    std::vector<rhi::RenderDescriptorSetDesc> descriptorSetDescs;
    std::vector<std::vector<rhi::RenderDescriptorRange>> descriptorRanges;   // one copy per set
    std::list<std::vector<const rhi::RenderSampler*>> samplerArrays;        // copied, never moved
    bool isLocal = false;
    bool allowInputLayout = false;
    bool open = false;
    rhi::RenderPipelineLayoutDesc description;
};

}  // namespace Prism
