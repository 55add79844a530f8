#pragma once
// Shaders embedded in the program at build time (rhi_add_shader), listed in one table per
// target (rhi_shader_table) and looked up by name.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include "rhi/rhi.h"

namespace rhi {

struct EmbeddedShader {
  const char* name = nullptr;
  const char* entryPoint = nullptr;
  const uint8_t* spirv = nullptr;
  size_t spirvSize = 0;
  const uint8_t* dxil = nullptr;   // not built here: null with a size of 0
  size_t dxilSize = 0;

  // The form a device of this shader format consumes; none (null, 0) for any other format.
  const uint8_t* bytes(RenderShaderFormat format) const;
  size_t size(RenderShaderFormat format) const;
};

struct EmbeddedShaderTable {
  const EmbeddedShader* shaders = nullptr;
  size_t count = 0;

  // Null when no shader has that name.
  const EmbeddedShader* find(std::string_view name) const;
};

} // namespace rhi
