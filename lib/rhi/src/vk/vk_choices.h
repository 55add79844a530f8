#pragma once
// Choices the Vulkan back end makes from what a device reports, as plain functions of plain
// answers so that each can be checked on a table of device descriptions without a device.
#include <cstdint>
#include <string>
#include <volk.h>
#include "rhi/rhi.h"

namespace rhi::vk {

// How buffers and textures are shared between the queue families of the direct, compute and
// copy queues. One family: exclusive, as no ownership ever changes hands. Several: concurrent
// over those families, so that what one queue writes another may read after the semaphore or
// fence that orders them, without ownership transfers.
struct QueueSharing {
  VkSharingMode mode = VK_SHARING_MODE_EXCLUSIVE;
  uint32_t familyCount = 0;   // families listed (concurrent mode only)
  uint32_t families[3] = {};
};
QueueSharing chooseSharing(uint32_t directFamily, uint32_t computeFamily, uint32_t copyFamily);

// What VK_EXT_sample_locations offers on a device.
struct SampleLocationProperties {
  bool extension = false;
  bool variableLocations = false;               // each pipeline may bring its own locations
  VkSampleCountFlags locationSampleCounts = 0;  // counts that accept custom locations
  VkSampleCountFlags targetSampleCounts = 0;    // counts colour and depth targets both support
};
struct SampleLocationSupport {
  bool supported = false;
  uint32_t sampleCounts = 0;  // multisample counts (bit values) that take custom locations
};
// Locations are set per pipeline (render passes begun with vkCmdBeginRendering cannot carry
// them), which needs variable locations.
SampleLocationSupport sampleLocationSupport(const SampleLocationProperties& p);
// True when the description's locations take effect for its sample count.
bool usesSampleLocations(const RenderMultisampling& ms, uint32_t supportedCounts);
// The description's locations in Vulkan's form (fractions of a pixel); storage holds 16.
VkSampleLocationsInfoEXT sampleLocationsInfo(const RenderMultisampling& ms, VkSampleLocationEXT* storage);

// Anisotropic filtering, unless the driver is known to get it wrong: lavapipe returns zero
// for anisotropic samples where the texture coordinates do not change across the pixel.
bool anisotropyUsable(VkDriverId driver, bool featureSupported);

// What the device allows for one format, type, usage and flags of texture.
struct FormatLimits {
  bool supported = false;
  VkExtent3D maxExtent{};
  uint32_t maxMipLevels = 0;
  uint32_t maxArrayLayers = 0;
  VkSampleCountFlags sampleCounts = 0;
};
// Empty when the description can be created; otherwise why not, in words.
std::string textureDescProblem(const RenderTextureDesc& desc, const FormatLimits& limits);

} // namespace rhi::vk
