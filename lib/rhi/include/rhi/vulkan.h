#pragma once
// The Vulkan back end of the render hardware interface.
#include <functional>
#include <memory>
#include <string>
#include "rhi/rhi.h"

namespace rhi {

struct VulkanInterfaceOptions {
  // Turns on VK_LAYER_KHRONOS_validation (and the debug messenger) when installed.
  bool validation = false;
  // Receives every validation error; without one they are printed to standard error.
  std::function<void(const std::string&)> onValidationError;
};

// Null when Vulkan is not available (the reason is printed to standard error).
std::unique_ptr<RenderInterface> CreateVulkanInterface(const VulkanInterfaceOptions& options = {});

} // namespace rhi
