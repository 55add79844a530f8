/*
 * Checks a fixed table of device needs in order and joins the names of the absent ones into one
 * line of text.
 */
#include "vk_requirements.h"

namespace rhi::vk {

std::string missingRequirements(const DeviceSupport& s) {
  struct Need { bool have; const char* name; };
  const Need needs[] = {
      {s.vulkan12, "Vulkan 1.2"},
      {s.graphicsQueue, "a graphics queue"},
      {s.runtimeDescriptorArray, "descriptor indexing (runtimeDescriptorArray)"},
      {s.descriptorBindingPartiallyBound, "descriptor indexing (descriptorBindingPartiallyBound)"},
      {s.descriptorBindingVariableDescriptorCount, "descriptor indexing (descriptorBindingVariableDescriptorCount)"},
      {s.descriptorBindingSampledImageUpdateAfterBind, "descriptor indexing (descriptorBindingSampledImageUpdateAfterBind)"},
      {s.shaderSampledImageArrayNonUniformIndexing, "descriptor indexing (shaderSampledImageArrayNonUniformIndexing)"},
      {s.dynamicRendering, "dynamic rendering (Vulkan 1.3 or VK_KHR_dynamic_rendering)"},
  };
  std::string out;
  for (const Need& n : needs) {
    if (n.have) continue;
    // The first name gets the heading and later ones a comma: lacking only the first two needs
    // gives "missing: Vulkan 1.2, a graphics queue".
    out += out.empty() ? "missing: " : ", ";
    out += n.name;
  }
  return out;
}

} // namespace rhi::vk
