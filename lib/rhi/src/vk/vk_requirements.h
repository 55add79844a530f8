#pragma once
// What a Vulkan device must offer for the renderer, as plain answers so the rule and its
// message can be checked without a device.
#include <string>

namespace rhi::vk {

struct DeviceSupport {
  bool vulkan12 = false;                      // API version 1.2 or later
  bool runtimeDescriptorArray = false;
  bool descriptorBindingPartiallyBound = false;
  bool descriptorBindingVariableDescriptorCount = false;
  bool descriptorBindingSampledImageUpdateAfterBind = false;
  bool shaderSampledImageArrayNonUniformIndexing = false;
  bool dynamicRendering = false;              // Vulkan 1.3 or VK_KHR_dynamic_rendering
  bool graphicsQueue = false;
};

// Empty when the device is usable; otherwise "missing: a, b, c".
std::string missingRequirements(const DeviceSupport& s);

} // namespace rhi::vk
