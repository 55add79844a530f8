/*
 * Translates the renderer's own enums and flags into their Vulkan counterparts, and prints failed
 * Vulkan results. The functions keep no state, so they can be called from any thread. They don't
 * report a bad value: a switch default or a range check picks a fallback, which for formats,
 * layouts and descriptor types is a value the caller can recognise. Some results are usable only
 * if device creation enabled the matching feature.
 */
#include <cstdio>
#include "vk_internal.h"

namespace rhi::vk {

VkFormat toVk(RenderFormat format) {
  // Typeless formats take the unsigned-integer (or float) Vulkan format of the same layout.
  static const VkFormat table[] = {
      VK_FORMAT_UNDEFINED,
      VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R32G32B32A32_SINT,
      VK_FORMAT_R32G32B32_UINT, VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32_UINT, VK_FORMAT_R32G32B32_SINT,
      VK_FORMAT_R16G16B16A16_UINT, VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16G16B16A16_UNORM, VK_FORMAT_R16G16B16A16_UINT,
      VK_FORMAT_R16G16B16A16_SNORM, VK_FORMAT_R16G16B16A16_SINT,
      VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32_SINT,
      VK_FORMAT_R8G8B8A8_UINT, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UINT, VK_FORMAT_R8G8B8A8_SNORM, VK_FORMAT_R8G8B8A8_SINT,
      VK_FORMAT_B8G8R8A8_UNORM,
      VK_FORMAT_R16G16_UINT, VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_R16G16_UNORM, VK_FORMAT_R16G16_UINT, VK_FORMAT_R16G16_SNORM, VK_FORMAT_R16G16_SINT,
      VK_FORMAT_R32_UINT, VK_FORMAT_D32_SFLOAT,
      VK_FORMAT_UNDEFINED,
      VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32_UINT, VK_FORMAT_R32_SINT,
      VK_FORMAT_R8G8_UINT, VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8_UINT, VK_FORMAT_R8G8_SNORM, VK_FORMAT_R8G8_SINT,
      VK_FORMAT_R16_UINT, VK_FORMAT_R16_SFLOAT, VK_FORMAT_D16_UNORM, VK_FORMAT_R16_UNORM, VK_FORMAT_R16_UINT, VK_FORMAT_R16_SNORM, VK_FORMAT_R16_SINT,
      VK_FORMAT_R8_UINT, VK_FORMAT_R8_UNORM, VK_FORMAT_R8_UINT, VK_FORMAT_R8_SNORM, VK_FORMAT_R8_SINT,
      VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_SRGB_BLOCK,
      VK_FORMAT_BC2_UNORM_BLOCK, VK_FORMAT_BC2_UNORM_BLOCK, VK_FORMAT_BC2_SRGB_BLOCK,
      VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC3_SRGB_BLOCK,
      VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_BC4_SNORM_BLOCK,
      VK_FORMAT_BC5_UNORM_BLOCK, VK_FORMAT_BC5_UNORM_BLOCK, VK_FORMAT_BC5_SNORM_BLOCK,
      VK_FORMAT_BC6H_UFLOAT_BLOCK, VK_FORMAT_BC6H_UFLOAT_BLOCK, VK_FORMAT_BC6H_SFLOAT_BLOCK,
      VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_BC7_SRGB_BLOCK,
  };
  // The format's numeric value is the index into the table, so value 0 gives VK_FORMAT_UNDEFINED
  // and value 2 gives VK_FORMAT_R32G32B32A32_SFLOAT. The assertion catches a missing or extra
  // entry when the enum changes, but not two entries in the wrong order, so a new format must go
  // in at the same position in both.
  static_assert(sizeof(table) / sizeof(table[0]) == size_t(RenderFormat::COUNT));
  uint32_t v = uint32_t(format);
  return v < uint32_t(RenderFormat::COUNT) ? table[v] : VK_FORMAT_UNDEFINED;
}

// Decides whether an image is used as a depth or a colour attachment, for example in
// getSampleCountsSupported. A new depth format has to be added here as well as to the table above.
bool isDepthFormat(RenderFormat format) { return format == RenderFormat::D32_FLOAT || format == RenderFormat::D16_UNORM; }

// Copies and resolves share the transfer layouts, because Vulkan treats a resolve command as a
// transfer. The depth layouts are the combined depth-stencil ones, which are also valid for images
// without stencil. Anything else becomes UNDEFINED, which is only good as the old layout of a
// barrier and lets the driver discard the image's contents.
VkImageLayout toVk(RenderTextureLayout layout) {
  switch (layout) {
    case RenderTextureLayout::GENERAL: return VK_IMAGE_LAYOUT_GENERAL;
    case RenderTextureLayout::SHADER_READ: return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    case RenderTextureLayout::COLOR_WRITE: return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    case RenderTextureLayout::DEPTH_WRITE: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    case RenderTextureLayout::DEPTH_READ: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    case RenderTextureLayout::COPY_SOURCE:
    case RenderTextureLayout::RESOLVE_SOURCE: return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    case RenderTextureLayout::COPY_DEST:
    case RenderTextureLayout::RESOLVE_DEST: return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    case RenderTextureLayout::PRESENT: return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    default: return VK_IMAGE_LAYOUT_UNDEFINED;
  }
}

// ALWAYS is also the answer for a value outside the enum, so such a test lets everything pass.
VkCompareOp toVk(RenderComparisonFunction f) {
  switch (f) {
    case RenderComparisonFunction::NEVER: return VK_COMPARE_OP_NEVER;
    case RenderComparisonFunction::LESS: return VK_COMPARE_OP_LESS;
    case RenderComparisonFunction::EQUAL: return VK_COMPARE_OP_EQUAL;
    case RenderComparisonFunction::LESS_EQUAL: return VK_COMPARE_OP_LESS_OR_EQUAL;
    case RenderComparisonFunction::GREATER: return VK_COMPARE_OP_GREATER;
    case RenderComparisonFunction::NOT_EQUAL: return VK_COMPARE_OP_NOT_EQUAL;
    case RenderComparisonFunction::GREATER_EQUAL: return VK_COMPARE_OP_GREATER_OR_EQUAL;
    default: return VK_COMPARE_OP_ALWAYS;
  }
}

// Indexes by the enum's numeric value, so the order here must follow the enum; no assertion checks
// it. Value 5 gives SRC_ALPHA, while 0 and 1 both give ZERO, as does a value past the end. The
// SRC1 factors need the dualSrcBlend feature, which init reports as caps_.dualSourceBlending.
VkBlendFactor toVk(RenderBlend b) {
  static const VkBlendFactor table[] = {
      VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_SRC_COLOR,
      VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
      VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA, VK_BLEND_FACTOR_DST_COLOR,
      VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR, VK_BLEND_FACTOR_SRC_ALPHA_SATURATE, VK_BLEND_FACTOR_CONSTANT_COLOR,
      VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR, VK_BLEND_FACTOR_SRC1_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR,
      VK_BLEND_FACTOR_SRC1_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA};
  uint32_t v = uint32_t(b);
  return v < sizeof(table) / sizeof(table[0]) ? table[v] : VK_BLEND_FACTOR_ZERO;
}

VkBlendOp toVk(RenderBlendOperation op) {
  switch (op) {
    case RenderBlendOperation::SUBTRACT: return VK_BLEND_OP_SUBTRACT;
    case RenderBlendOperation::REV_SUBTRACT: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case RenderBlendOperation::MIN: return VK_BLEND_OP_MIN;
    case RenderBlendOperation::MAX: return VK_BLEND_OP_MAX;
    default: return VK_BLEND_OP_ADD;
  }
}

// Relies on the enum listing the operations in Vulkan's order, but starting at 1 where
// VK_STENCIL_OP_KEEP is 0. Value 3 thus becomes 2, VK_STENCIL_OP_REPLACE. Zero and values above 8
// fall back to KEEP, which leaves the stencil buffer alone.
VkStencilOp toVk(RenderStencilOp op) {
  uint32_t v = uint32_t(op);
  return v >= 1 && v <= 8 ? VkStencilOp(v - 1) : VK_STENCIL_OP_KEEP;
}

VkSamplerAddressMode toVk(RenderTextureAddressMode m) {
  switch (m) {
    case RenderTextureAddressMode::MIRROR: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case RenderTextureAddressMode::CLAMP: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case RenderTextureAddressMode::BORDER: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    // Needs the samplerMirrorClampToEdge feature, which init enables only where the device has it
    // and reports in caps_.
    case RenderTextureAddressMode::MIRROR_ONCE: return VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;
    default: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
  }
}

VkPrimitiveTopology toVk(RenderPrimitiveTopology t) {
  switch (t) {
    case RenderPrimitiveTopology::POINT_LIST: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case RenderPrimitiveTopology::LINE_LIST: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case RenderPrimitiveTopology::LINE_STRIP: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case RenderPrimitiveTopology::TRIANGLE_STRIP: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    default: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  }
}

// Builds the mask bit by bit because the two sets of flags need not share values. VERTEX with
// PIXEL gives the vertex and fragment bits; unknown bits are dropped, and 0 stays 0, which is no
// stage at all.
VkShaderStageFlags toVkStages(uint32_t s) {
  VkShaderStageFlags f = 0;
  if (s & RenderShaderStage::VERTEX) f |= VK_SHADER_STAGE_VERTEX_BIT;
  if (s & RenderShaderStage::GEOMETRY) f |= VK_SHADER_STAGE_GEOMETRY_BIT;
  if (s & RenderShaderStage::PIXEL) f |= VK_SHADER_STAGE_FRAGMENT_BIT;
  if (s & RenderShaderStage::COMPUTE) f |= VK_SHADER_STAGE_COMPUTE_BIT;
  return f;
}

VkDescriptorType toVk(RenderDescriptorRangeType t) {
  switch (t) {
    case RenderDescriptorRangeType::CONSTANT_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case RenderDescriptorRangeType::FORMATTED_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    case RenderDescriptorRangeType::TEXTURE: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case RenderDescriptorRangeType::READ_WRITE_TEXTURE: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case RenderDescriptorRangeType::SAMPLER: return VK_DESCRIPTOR_TYPE_SAMPLER;
    case RenderDescriptorRangeType::STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER:
    // Structured and byte-address buffers, read-only or writable, are all storage buffers in
    // Vulkan.
    case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    // Marks a range type with no descriptor equivalent here. It is not a real descriptor type, so
    // it must not reach a Vulkan call.
    default: return VK_DESCRIPTOR_TYPE_MAX_ENUM;
  }
}

// Counts other than 2, 4, 8 and 16 become one sample, including 0, 3 and 32.
VkSampleCountFlagBits toVkSamples(uint32_t count) {
  switch (count) {
    case 2: return VK_SAMPLE_COUNT_2_BIT;
    case 4: return VK_SAMPLE_COUNT_4_BIT;
    case 8: return VK_SAMPLE_COUNT_8_BIT;
    case 16: return VK_SAMPLE_COUNT_16_BIT;
    default: return VK_SAMPLE_COUNT_1_BIT;
  }
}

// Error codes in Vulkan are negative, so the cast prints them as two's complement:
// VK_ERROR_OUT_OF_DEVICE_MEMORY, which is -2, shows as 0xFFFFFFFE.
void logResult(const char* what, VkResult r) {
  std::fprintf(stderr, "%s failed with error code 0x%X\n", what, uint32_t(r));
}

} // namespace rhi::vk
