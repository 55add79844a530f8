/*
 * Turns the renderer's API-neutral descriptions into Vulkan shader modules, descriptor sets,
 * pipeline layouts and pipelines. Descriptor sets and pipeline layouts both build their set
 * layouts through createSetLayout, so equal descriptions give compatible layouts. A descriptor set
 * is addressed by one flat index, which locate turns into a binding and array element before a
 * setter writes it. Pipeline creation gathers its state in local structs that point at one
 * another, so they must all live until the Vulkan call returns. Creation functions return null on
 * failure, and the half-built object's destructor releases what had been made.
 */
#include <algorithm>
#include <cstdio>
#include "vk_internal.h"

namespace rhi::vk {

// ---------------------------------------------------------------- shaders

std::unique_ptr<RenderShader> VulkanDevice::createShader(const void* data, uint64_t size, const char* entryPointName, RenderShaderFormat format) {
  // SPIR-V is a stream of 32-bit words, so a byte size that is not a multiple of 4 can't be a
  // module.
  if (format != RenderShaderFormat::SPIRV || size == 0 || size % 4 != 0) {
    std::fprintf(stderr, "Vulkan: shader \"%s\" is not a SPIR-V module (format %u, %llu bytes)\n", entryPointName ? entryPointName : "",
                 uint32_t(format), (unsigned long long)size);
    return nullptr;
  }
  auto s = std::make_unique<VulkanShader>();
  s->device = device_;
  s->entryPoint = entryPointName ? entryPointName : "main";
  VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  info.codeSize = size_t(size);
  info.pCode = static_cast<const uint32_t*>(data);
  VkResult r = vkCreateShaderModule(device_, &info, nullptr, &s->module);
  if (r != VK_SUCCESS) {
    logResult("vkCreateShaderModule", r);
    return nullptr;
  }
  return s;
}

VulkanShader::~VulkanShader() { vkDestroyShaderModule(device, module, nullptr); }

// ---------------------------------------------------------------- descriptor-set layouts

static bool updateAfterBindAllowed(VkDescriptorType t) { return t == VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE; }

// Builds one binding per supported range. It runs once for a descriptor set and again for a
// pipeline layout that uses the same description; Vulkan accepts the set with that pipeline layout
// only if both results are defined identically, so the outcome must depend on nothing but desc and
// the device.
VkResult createSetLayout(VulkanDevice& device, const RenderDescriptorSetDesc& desc, VkDescriptorSetLayout* out) {
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  std::vector<VkDescriptorBindingFlags> flags;
  // The bindings hold raw pointers into these lists, so they have to outlive the
  // vkCreateDescriptorSetLayout call at the end.
  std::vector<std::vector<VkSampler>> samplers;
  samplers.reserve(desc.descriptorRangesCount);
  bool updateAfterBind = false;
  for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
    const RenderDescriptorRange& range = desc.descriptorRanges[i];
    VkDescriptorType type = toVk(range.type);
    if (type == VK_DESCRIPTOR_TYPE_MAX_ENUM) {
      std::fprintf(stderr, "Vulkan: descriptor range type %u is not supported\n", uint32_t(range.type));
      // The range gets no binding, but createDescriptorSet still counts its slots, so the flat
      // indices of later ranges don't shift.
      continue;
    }
    bool boundless = desc.lastRangeIsBoundless && i + 1 == desc.descriptorRangesCount;
    VkDescriptorSetLayoutBinding b{};
    b.binding = range.binding;
    b.descriptorType = type;
    // A boundless range is declared at its largest possible size; the real size is chosen when the
    // set is allocated. With a count of 1 and an upper bound of 1000, the layout says 1000.
    b.descriptorCount = boundless ? std::max(range.count, device.boundlessUpperBound()) : range.count;
    b.stageFlags = VK_SHADER_STAGE_ALL;
    if (range.immutableSampler && type == VK_DESCRIPTOR_TYPE_SAMPLER) {
      auto& list = samplers.emplace_back();
      for (uint32_t s = 0; s < range.count; s++) {
        // A sampler the device refused earlier: the layout can't be made without it.
        if (!range.immutableSampler[s]) {
          std::fprintf(stderr, "Vulkan: immutable sampler %u of binding %u is missing\n", s, range.binding);
          return VK_ERROR_INITIALIZATION_FAILED;
        }
        list.push_back(static_cast<const VulkanSampler*>(range.immutableSampler[s])->sampler);
      }
      // Taken once the list is full, since growing it could move its storage.
      b.pImmutableSamplers = list.data();
    }
    VkDescriptorBindingFlags f = 0;
    if (boundless) {
      // Partially bound lets slots that shaders don't use stay unwritten. The variable count is
      // what allows a set to be allocated smaller than the layout declares, and Vulkan permits it
      // only on the binding with the highest number, so the boundless range must have that one.
      f = VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT | VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT;
      if (updateAfterBindAllowed(type)) {
        f |= VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT;
        updateAfterBind = true;
      }
    }
    bindings.push_back(b);
    // Pushed even when zero, because Vulkan matches flags to bindings by position.
    flags.push_back(f);
  }
  VkDescriptorSetLayoutBindingFlagsCreateInfo flagInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO};
  flagInfo.bindingCount = uint32_t(flags.size());
  flagInfo.pBindingFlags = flags.data();
  VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO, &flagInfo};
  // Vulkan demands this flag on a layout with any update-after-bind binding, and sets of such a
  // layout must come from a pool created with the matching flag, as createDescriptorSet does.
  if (updateAfterBind) info.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
  info.bindingCount = uint32_t(bindings.size());
  info.pBindings = bindings.data();
  return vkCreateDescriptorSetLayout(device.device(), &info, nullptr, out);
}

// ---------------------------------------------------------------- descriptor sets

std::unique_ptr<RenderDescriptorSet> VulkanDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
  // From here on the object owns its layout and pool, so the early returns below need no cleanup
  // of their own.
  auto s = std::make_unique<VulkanDescriptorSet>();
  s->device = device_;
  VkResult r = createSetLayout(*this, desc, &s->layout);
  if (r != VK_SUCCESS) {
    logResult("vkCreateDescriptorSetLayout", r);
    return nullptr;
  }
  std::vector<VkDescriptorPoolSize> sizes;
  uint32_t first = 0, variableCount = 0;
  bool updateAfterBind = false;
  for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
    const RenderDescriptorRange& range = desc.descriptorRanges[i];
    VkDescriptorType type = toVk(range.type);
    bool boundless = desc.lastRangeIsBoundless && i + 1 == desc.descriptorRangesCount;
    uint32_t count = range.count;
    if (boundless) {
      // The requested size, cut to what createSetLayout declared for this binding. With a declared
      // 1000, a request for 500 gives 500 and one for 2000 gives 1000. Both places must compute
      // the same upper bound, or the allocation could exceed the layout.
      variableCount = std::min(desc.boundlessRangeSize, std::max(range.count, boundlessUpperBound_));
      count = variableCount;
      updateAfterBind = updateAfterBindAllowed(type);
    }
    if (type != VK_DESCRIPTOR_TYPE_MAX_ENUM) {
      // Slots past the allocated size of a boundless range are refused, not written.
      s->ranges.push_back({first, boundless ? variableCount : range.count, range.binding, type});
      // Vulkan does not accept a pool size with a count of zero, so empty ranges are left out of
      // the pool.
      if (count > 0) sizes.push_back({type, count});
    }
    // Flat indices advance by the described count, not by the boundless size; that is enough
    // because the boundless range is the last. With counts 2, 1 and a boundless 1, the ranges
    // start at 0, 2 and 3, and index 10 is element 7 of the last.
    first += range.count;
  }
  // A set without descriptors still goes through the same path, so the pool gets one token entry
  // instead of an empty list.
  if (sizes.empty()) sizes.push_back({VK_DESCRIPTOR_TYPE_SAMPLER, 1});
  VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  if (updateAfterBind) poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
  // Each set has a pool to itself, sized exactly for it. Destroying the pool frees the set, which
  // is why the destructor never frees the set separately.
  poolInfo.maxSets = 1;
  poolInfo.poolSizeCount = uint32_t(sizes.size());
  poolInfo.pPoolSizes = sizes.data();
  r = vkCreateDescriptorPool(device_, &poolInfo, nullptr, &s->pool);
  if (r != VK_SUCCESS) {
    logResult("vkCreateDescriptorPool", r);
    return nullptr;
  }
  VkDescriptorSetVariableDescriptorCountAllocateInfo variable{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO};
  variable.descriptorSetCount = 1;
  variable.pDescriptorCounts = &variableCount;
  VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  // Without this count Vulkan would take the variable-sized binding as having zero descriptors. It
  // is chained only for boundless sets, as the others have no such binding.
  if (desc.lastRangeIsBoundless) alloc.pNext = &variable;
  alloc.descriptorPool = s->pool;
  alloc.descriptorSetCount = 1;
  alloc.pSetLayouts = &s->layout;
  r = vkAllocateDescriptorSets(device_, &alloc, &s->set);
  if (r != VK_SUCCESS) {
    logResult("vkAllocateDescriptorSets", r);
    return nullptr;
  }
  return s;
}

VulkanDescriptorSet::~VulkanDescriptorSet() {
  if (pool) vkDestroyDescriptorPool(device, pool, nullptr);
  if (layout) vkDestroyDescriptorSetLayout(device, layout, nullptr);
}

// Maps a flat index to its binding and element, or prints a message and returns false when no
// range covers it. The lower bound is tested first so that the unsigned subtraction can't wrap. An
// index in an unsupported range fails here as well, since such ranges are not recorded.
bool VulkanDescriptorSet::locate(uint32_t index, Slot* slot) const {
  for (const Range& r : ranges) {
    if (index >= r.firstIndex && index - r.firstIndex < r.count) {
      *slot = {r.binding, index - r.firstIndex, r.type};
      return true;
    }
  }
  std::fprintf(stderr, "Vulkan: descriptor index %u is outside the set\n", index);
  return false;
}

// Points one slot at a buffer, always from offset 0. A size of 0 means the whole buffer. The
// slot's own type, not the caller, decides whether the buffer or a formatted view is written; a
// null buffer leaves the slot as it was.
void VulkanDescriptorSet::setBuffer(uint32_t index, const RenderBuffer* buffer, uint64_t bufferSize, uint32_t,
                                    const RenderBufferFormattedView* formattedView) {
  Slot slot;
  if (!buffer || !locate(index, &slot)) return;
  VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  w.dstSet = set;
  w.dstBinding = slot.binding;
  w.dstArrayElement = slot.arrayElement;
  w.descriptorCount = 1;
  w.descriptorType = slot.type;
  VkDescriptorBufferInfo info{static_cast<const VulkanBuffer*>(buffer)->buffer, 0, bufferSize ? bufferSize : VK_WHOLE_SIZE};
  // Declared outside the branch because the write keeps its address until vkUpdateDescriptorSets
  // has run.
  VkBufferView view = VK_NULL_HANDLE;
  if (slot.type == VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER || slot.type == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER) {
    // Texel buffers are read through a view that carries the format, so without one there is
    // nothing to write and the slot keeps its old content.
    if (!formattedView) return;
    view = static_cast<const VulkanBufferFormattedView*>(formattedView)->view;
    w.pTexelBufferView = &view;
  } else {
    w.pBufferInfo = &info;
  }
  // Vulkan reads the structs during this call and keeps no pointer to them, so locals are enough.
  vkUpdateDescriptorSets(device, 1, &w, 0, nullptr);
}

void VulkanDescriptorSet::setTexture(uint32_t index, const RenderTexture* texture, RenderTextureLayout layout, const RenderTextureView* view) {
  Slot slot;
  if (!texture || !locate(index, &slot)) return;
  VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  w.dstSet = set;
  w.dstBinding = slot.binding;
  w.dstArrayElement = slot.arrayElement;
  w.descriptorCount = 1;
  w.descriptorType = slot.type;
  VkDescriptorImageInfo info{};
  // Without an explicit view the slot gets the texture's own fullView.
  info.imageView = view ? static_cast<const VulkanTextureView*>(view)->view : static_cast<const VulkanTexture*>(texture)->fullView;
  // Vulkan allows storage images to be accessed in the general layout, so the caller's layout is
  // ignored for them. For other types the value must match the layout the image is in when the
  // shader reads it.
  info.imageLayout = slot.type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE ? VK_IMAGE_LAYOUT_GENERAL : toVk(layout);
  w.pImageInfo = &info;
  vkUpdateDescriptorSets(device, 1, &w, 0, nullptr);
}

// Writes the sampler half of the image info only; the image view and layout stay zero, which fits
// a slot of plain sampler type.
void VulkanDescriptorSet::setSampler(uint32_t index, const RenderSampler* sampler) {
  Slot slot;
  if (!sampler || !locate(index, &slot)) return;
  VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  w.dstSet = set;
  w.dstBinding = slot.binding;
  w.dstArrayElement = slot.arrayElement;
  w.descriptorCount = 1;
  w.descriptorType = slot.type;
  VkDescriptorImageInfo info{};
  info.sampler = static_cast<const VulkanSampler*>(sampler)->sampler;
  w.pImageInfo = &info;
  vkUpdateDescriptorSets(device, 1, &w, 0, nullptr);
}

// ---------------------------------------------------------------- pipeline layouts

std::unique_ptr<RenderPipelineLayout> VulkanDevice::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
  auto l = std::make_unique<VulkanPipelineLayout>();
  l->device = device_;
  for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
    VkDescriptorSetLayout sl;
    VkResult r = createSetLayout(*this, desc.descriptorSetDescs[i], &sl);
    if (r != VK_SUCCESS) {
      logResult("vkCreateDescriptorSetLayout", r);
      return nullptr;
    }
    // Stored as soon as it exists, so that if a later set layout fails, the destructor releases
    // the earlier ones. The position in this list is the set number the shaders use, so no
    // description may be skipped.
    l->setLayouts.push_back(sl);
  }
  for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
    const RenderPushConstantRange& p = desc.pushConstantRanges[i];
    l->pushConstantRanges.push_back({toVkStages(p.stageFlags), p.offset, p.size});
  }
  VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  info.setLayoutCount = uint32_t(l->setLayouts.size());
  info.pSetLayouts = l->setLayouts.data();
  info.pushConstantRangeCount = uint32_t(l->pushConstantRanges.size());
  info.pPushConstantRanges = l->pushConstantRanges.data();
  VkResult r = vkCreatePipelineLayout(device_, &info, nullptr, &l->layout);
  if (r != VK_SUCCESS) {
    logResult("vkCreatePipelineLayout", r);
    return nullptr;
  }
  return l;
}

// The layout handle is still null when creation stopped early, hence the check; the set layouts
// made up to that point are destroyed either way.
VulkanPipelineLayout::~VulkanPipelineLayout() {
  if (layout) vkDestroyPipelineLayout(device, layout, nullptr);
  for (auto sl : setLayouts) vkDestroyDescriptorSetLayout(device, sl, nullptr);
}

// ---------------------------------------------------------------- pipelines

namespace {
// Packs the constants as 4-byte values, with a map entry giving each one's ID and offset.
// Constants 7 = 3 and 2 = 9 become entries (7, offset 0) and (2, offset 4) over 8 bytes of data.
// The info struct points into the object's own vectors, so a copy would still point at the
// original; pass it by reference.
struct Specialization {
  std::vector<VkSpecializationMapEntry> entries;
  std::vector<uint32_t> values;
  VkSpecializationInfo info{};
  Specialization(const RenderSpecConstant* constants, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
      entries.push_back({constants[i].index, i * 4, 4});
      values.push_back(constants[i].value);
    }
    info.mapEntryCount = count;
    // The pointers are taken after the loop, as each push_back may move the storage.
    info.pMapEntries = entries.data();
    info.dataSize = values.size() * 4;
    info.pData = values.data();
  }
  // Null when there are no constants, which Vulkan takes as no specialization.
  const VkSpecializationInfo* get() const { return entries.empty() ? nullptr : &info; }
};

// The result borrows the entry-point string from the shader and the constants from the
// specialization, so both must stay alive until the pipeline has been created.
VkPipelineShaderStageCreateInfo stageInfo(VkShaderStageFlagBits stage, const RenderShader* shader, const Specialization& specialization) {
  auto* s = static_cast<const VulkanShader*>(shader);
  VkPipelineShaderStageCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  info.stage = stage;
  info.module = s->module;
  info.pName = s->entryPoint.c_str();
  info.pSpecializationInfo = specialization.get();
  return info;
}
} // namespace

std::unique_ptr<RenderPipeline> VulkanDevice::createComputePipeline(const RenderComputePipelineDesc& desc) {
  // A missing shader or layout gives null without a message; only failures of the Vulkan call are
  // logged.
  if (!desc.computeShader || !desc.pipelineLayout) return nullptr;
  Specialization specialization(desc.specConstants, desc.specConstantsCount);
  VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  info.stage = stageInfo(VK_SHADER_STAGE_COMPUTE_BIT, desc.computeShader, specialization);
  info.layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout)->layout;
  auto p = std::make_unique<VulkanPipeline>();
  p->device = device_;
  p->bindPoint = VK_PIPELINE_BIND_POINT_COMPUTE;
  // The shared pipeline cache lets the driver reuse earlier compilation work.
  VkResult r = vkCreateComputePipelines(device_, pipelineCache_, 1, &info, nullptr, &p->pipeline);
  if (r != VK_SUCCESS) {
    logResult("vkCreateComputePipelines", r);
    return nullptr;
  }
  return p;
}

std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
  if (!desc.vertexShader || !desc.pipelineLayout) return nullptr;
  // All stages share one set of constants. Vulkan ignores an ID that a module doesn't declare, so
  // a constant meant for one stage does no harm in the others.
  Specialization specialization(desc.specConstants, desc.specConstantsCount);
  std::vector<VkPipelineShaderStageCreateInfo> stages;
  stages.push_back(stageInfo(VK_SHADER_STAGE_VERTEX_BIT, desc.vertexShader, specialization));
  if (desc.geometryShader) stages.push_back(stageInfo(VK_SHADER_STAGE_GEOMETRY_BIT, desc.geometryShader, specialization));
  // The pixel shader is optional, which allows depth-only pipelines.
  if (desc.pixelShader) stages.push_back(stageInfo(VK_SHADER_STAGE_FRAGMENT_BIT, desc.pixelShader, specialization));

  std::vector<VkVertexInputBindingDescription> slots;
  for (uint32_t i = 0; i < desc.inputSlotsCount; i++) {
    const RenderInputSlot& s = desc.inputSlots[i];
    slots.push_back({s.index, s.stride,
                     s.classification == RenderInputSlotClassification::PER_INSTANCE_DATA ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
  }
  std::vector<VkVertexInputAttributeDescription> attributes;
  for (uint32_t i = 0; i < desc.inputElementsCount; i++) {
    const RenderInputElement& e = desc.inputElements[i];
    // The slot index refers to a binding number from the slots above, not to a position in that
    // list.
    attributes.push_back({e.location, e.slotIndex, toVk(e.format), e.alignedByteOffset});
  }
  VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  vertexInput.vertexBindingDescriptionCount = uint32_t(slots.size());
  vertexInput.pVertexBindingDescriptions = slots.data();
  vertexInput.vertexAttributeDescriptionCount = uint32_t(attributes.size());
  vertexInput.pVertexAttributeDescriptions = attributes.data();

  VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  assembly.topology = toVk(desc.primitiveTopology);

  VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  // The counts are needed even though the viewport and scissor values are dynamic; the pointers
  // may stay null for that reason.
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;

  VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  // In Vulkan, turning on depth clamping turns off clipping against the near and far planes, so it
  // stands in for disabled depth clip. It needs a device feature; without it, clipping stays on.
  raster.depthClampEnable = !desc.depthClipEnabled && caps_.depthClamp;
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  raster.cullMode = desc.cullMode == RenderCullMode::FRONT  ? VK_CULL_MODE_FRONT_BIT
                    : desc.cullMode == RenderCullMode::BACK ? VK_CULL_MODE_BACK_BIT
                                                            : VK_CULL_MODE_NONE;
  raster.frontFace = desc.frontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
  // There is no separate switch in the description: a non-zero constant or slope value turns the
  // bias on.
  raster.depthBiasEnable = desc.depthBias != 0 || desc.slopeScaledDepthBias != 0.0f;
  raster.depthBiasConstantFactor = float(desc.depthBias);
  raster.depthBiasSlopeFactor = desc.slopeScaledDepthBias;
  raster.lineWidth = 1.0f;

  VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  multisample.rasterizationSamples = toVkSamples(desc.multisampling.sampleCount);
  multisample.alphaToCoverageEnable = desc.alphaToCoverageEnabled;
  // Lives at function scope because the locations struct points into it until the pipeline is
  // created.
  VkSampleLocationEXT locationStorage[16];
  VkPipelineSampleLocationsStateCreateInfoEXT locations{VK_STRUCTURE_TYPE_PIPELINE_SAMPLE_LOCATIONS_STATE_CREATE_INFO_EXT};
  if (usesSampleLocations(desc.multisampling, caps_.sampleLocationSampleCounts)) {
    locations.sampleLocationsEnable = VK_TRUE;
    locations.sampleLocationsInfo = sampleLocationsInfo(desc.multisampling, locationStorage);
    // Chained only when the description uses sample locations that the device supports for this
    // sample count; otherwise the standard positions apply.
    multisample.pNext = &locations;
  }

  VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  depth.depthTestEnable = desc.depthEnabled;
  depth.depthWriteEnable = desc.depthWriteEnabled;
  depth.depthCompareOp = toVk(desc.depthFunction);
  depth.stencilTestEnable = desc.stencilEnabled;
  // The initializer follows the field order of VkStencilOpState: fail, pass, depth fail, compare.
  // Both faces then get the same state.
  VkStencilOpState stencil{toVk(desc.stencilFailOp), toVk(desc.stencilPassOp), toVk(desc.stencilDepthFailOp), toVk(desc.stencilFunction),
                           desc.stencilReadMask, desc.stencilWriteMask, 0};
  depth.front = stencil;
  depth.back = stencil;
  depth.maxDepthBounds = 1.0f;

  VkPipelineColorBlendAttachmentState blends[RenderGraphicsPipelineDesc::MaxRenderTargets]{};
  VkFormat colorFormats[RenderGraphicsPipelineDesc::MaxRenderTargets]{};
  // Clamped to the size of the two arrays, so a larger count in the description can't write past
  // them.
  uint32_t targets = std::min(desc.renderTargetCount, RenderGraphicsPipelineDesc::MaxRenderTargets);
  for (uint32_t i = 0; i < targets; i++) {
    const RenderBlendDesc& b = desc.renderTargetBlend[i];
    blends[i].blendEnable = b.blendEnabled;
    blends[i].srcColorBlendFactor = toVk(b.srcBlend);
    blends[i].dstColorBlendFactor = toVk(b.dstBlend);
    blends[i].colorBlendOp = toVk(b.blendOp);
    blends[i].srcAlphaBlendFactor = toVk(b.srcBlendAlpha);
    blends[i].dstAlphaBlendFactor = toVk(b.dstBlendAlpha);
    blends[i].alphaBlendOp = toVk(b.blendOpAlpha);
    // Passed through without conversion, so the bits of the renderer's mask must equal Vulkan's:
    // red 1, green 2, blue 4, alpha 8.
    blends[i].colorWriteMask = b.renderTargetWriteMask;
    colorFormats[i] = toVk(desc.renderTargetFormat[i]);
  }
  VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  blend.attachmentCount = targets;
  blend.pAttachments = blends;

  // These two are left out of the pipeline, so command recording must set both before a draw; in
  // return, a change of render size needs no new pipeline.
  VkDynamicState dynamics[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  dynamic.dynamicStateCount = 2;
  dynamic.pDynamicStates = dynamics;

  // Takes the place of a render pass object, which is why info.renderPass stays null. The
  // attachment formats given here must match those of the rendering scope in which the pipeline is
  // used.
  VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
  rendering.colorAttachmentCount = targets;
  rendering.pColorAttachmentFormats = colorFormats;
  rendering.depthAttachmentFormat = toVk(desc.depthTargetFormat);

  VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering};
  info.stageCount = uint32_t(stages.size());
  info.pStages = stages.data();
  info.pVertexInputState = &vertexInput;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pDepthStencilState = &depth;
  info.pColorBlendState = &blend;
  info.pDynamicState = &dynamic;
  info.layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout)->layout;
  auto p = std::make_unique<VulkanPipeline>();
  p->device = device_;
  VkResult r = vkCreateGraphicsPipelines(device_, pipelineCache_, 1, &info, nullptr, &p->pipeline);
  if (r != VK_SUCCESS) {
    logResult("vkCreateGraphicsPipelines", r);
    return nullptr;
  }
  return p;
}

// Also runs after a failed creation, where the handle is null; vkDestroyPipeline ignores null.
VulkanPipeline::~VulkanPipeline() { vkDestroyPipeline(device, pipeline, nullptr); }

} // namespace rhi::vk
