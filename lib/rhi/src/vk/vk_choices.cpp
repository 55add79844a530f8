/*
 * Turns what a device reports into decisions, without calling Vulkan or keeping state: how
 * resources are shared between queue families, which sample counts take custom locations, whether
 * anisotropic filtering is used, and why a texture cannot be created. sampleLocationSupport yields
 * the kind of count mask that usesSampleLocations tests a description against.
 */
#include "vk_choices.h"

#include <algorithm>
#include <cstdio>

namespace rhi::vk {

QueueSharing chooseSharing(uint32_t directFamily, uint32_t computeFamily, uint32_t copyFamily) {
  QueueSharing s;
  // Lists each family once, as Vulkan wants the indices of a concurrent resource to be unique: 0,
  // 0, 2 gives {0, 2} and concurrent, while 0, 0, 0 leaves one family and stays exclusive with a
  // count of 0.
  for (uint32_t family : {directFamily, computeFamily, copyFamily}) {
    if (std::find(s.families, s.families + s.familyCount, family) == s.families + s.familyCount) s.families[s.familyCount++] = family;
  }
  if (s.familyCount > 1) {
    s.mode = VK_SHARING_MODE_CONCURRENT;
  } else {
    s.familyCount = 0;
  }
  return s;
}

SampleLocationSupport sampleLocationSupport(const SampleLocationProperties& p) {
  SampleLocationSupport s;
  if (!p.extension || !p.variableLocations) return s;
  // Bit values equal sample counts. With 1, 2 and 4 allowed for locations and 1 and 4 for targets,
  // 7 & 5 is 5, and dropping bit 1 leaves 4.
  s.sampleCounts = uint32_t(p.locationSampleCounts & p.targetSampleCounts) & ~1u;
  s.supported = s.sampleCounts != 0;
  return s;
}

bool usesSampleLocations(const RenderMultisampling& ms, uint32_t supportedCounts) {
  return ms.sampleLocationsEnabled && ms.sampleCount >= 2 && ms.sampleCount <= 16 && (supportedCounts & ms.sampleCount);
}

VkSampleLocationsInfoEXT sampleLocationsInfo(const RenderMultisampling& ms, VkSampleLocationEXT* storage) {
  uint32_t count = std::min<uint32_t>(ms.sampleCount, 16);
  for (uint32_t i = 0; i < count; i++) storage[i] = {ms.sampleLocations[i].x / 8.0f, ms.sampleLocations[i].y / 8.0f};
  VkSampleLocationsInfoEXT info{VK_STRUCTURE_TYPE_SAMPLE_LOCATIONS_INFO_EXT};
  info.sampleLocationsPerPixel = VkSampleCountFlagBits(count);
  info.sampleLocationGridSize = {1, 1};
  info.sampleLocationsCount = count;
  // Points into the caller's storage, which has to outlive the use of the returned structure.
  info.pSampleLocations = storage;
  return info;
}

bool anisotropyUsable(VkDriverId driver, bool featureSupported) { return featureSupported && driver != VK_DRIVER_ID_MESA_LLVMPIPE; }

std::string textureDescProblem(const RenderTextureDesc& desc, const FormatLimits& limits) {
  char text[160];
  const uint32_t format = uint32_t(desc.format);
  const bool oneD = desc.dimension == RenderTextureDimension::TEXTURE_1D, threeD = desc.dimension == RenderTextureDimension::TEXTURE_3D;
  // Dimensions the texture type does not have count as 1, whatever the description holds.
  const uint32_t w = desc.width, h = oneD ? 1 : desc.height, d = threeD ? desc.depth : 1;
  const uint32_t mips = std::max(desc.mipLevels, 1u), layers = std::max(desc.arraySize, 1u);
  const uint32_t samples = desc.multisampling.sampleCount;
  if (RenderFormatSize(desc.format) == 0) {
    std::snprintf(text, sizeof(text), "format %u is not a texture format", format);
    return text;
  }
  if (w == 0 || h == 0 || d == 0) {
    std::snprintf(text, sizeof(text), "its size is %u x %u x %u texels", w, h, d);
    return text;
  }
  // A full chain halves the largest side down to 1: 300, 150, 75, 37, 18, 9, 4, 2, 1 makes 9
  // levels.
  uint32_t largest = std::max({w, h, d}), mipsOfSize = 1;
  while (largest >>= 1) mipsOfSize++;
  if (mips > mipsOfSize) {
    std::snprintf(text, sizeof(text), "%u mip levels are more than a %u x %u x %u texture has (%u)", mips, w, h, d, mipsOfSize);
    return text;
  }
  if (!limits.supported) {
    std::snprintf(text, sizeof(text), "the device has no textures of format %u for this use", format);
    return text;
  }
  // The power of two test is needed because the mask alone would accept 3 when bit 1 or 2 is set.
  if (samples == 0 || (samples & (samples - 1)) != 0 || !(limits.sampleCounts & samples)) {
    std::snprintf(text, sizeof(text), "%u samples are not supported for format %u", samples, format);
    return text;
  }
  if (samples > 1 && mips > 1) return "a multisampled texture has one mip level";
  if (w > limits.maxExtent.width || h > limits.maxExtent.height || d > limits.maxExtent.depth) {
    std::snprintf(text, sizeof(text), "%u x %u x %u texels are beyond the device's %u x %u x %u", w, h, d, limits.maxExtent.width,
                  limits.maxExtent.height, limits.maxExtent.depth);
    return text;
  }
  if (mips > limits.maxMipLevels || layers > limits.maxArrayLayers) {
    std::snprintf(text, sizeof(text), "%u mip levels and %u layers are beyond the device's %u and %u", mips, layers, limits.maxMipLevels,
                  limits.maxArrayLayers);
    return text;
  }
  return "";
}

} // namespace rhi::vk
