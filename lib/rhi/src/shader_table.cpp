/*
 * Hands out an embedded shader's bytes in the form a device consumes, and finds shaders by name
 * with a linear scan in which the first match wins.
 */
#include "rhi/shader_table.h"

namespace rhi {

const uint8_t* EmbeddedShader::bytes(RenderShaderFormat format) const {
  switch (format) {
    case RenderShaderFormat::SPIRV: return spirv;
    case RenderShaderFormat::DXIL: return dxil;
    default: return nullptr;
  }
}

size_t EmbeddedShader::size(RenderShaderFormat format) const {
  switch (format) {
    case RenderShaderFormat::SPIRV: return spirvSize;
    case RenderShaderFormat::DXIL: return dxilSize;
    default: return 0;
  }
}

const EmbeddedShader* EmbeddedShaderTable::find(std::string_view name) const {
  for (size_t i = 0; i < count; i++) {
    // Nameless entries are skipped, as a null pointer cannot be compared.
    if (shaders[i].name && name == shaders[i].name) return &shaders[i];
  }
  return nullptr;
}

} // namespace rhi
