/*
 * Answers from a format's place in the enumeration how many bytes it takes and how wide its blocks
 * are. Sizes are per texel, or per 4 x 4 block for the BC formats.
 */
#include "rhi/rhi.h"

namespace rhi {

uint32_t RenderFormatSize(RenderFormat format) {
  using F = RenderFormat;
  uint32_t v = uint32_t(format);
  if (v >= uint32_t(F::R32G32B32A32_TYPELESS) && v <= uint32_t(F::R32G32B32A32_SINT)) return 16;
  if (v >= uint32_t(F::R32G32B32_TYPELESS) && v <= uint32_t(F::R32G32B32_SINT)) return 12;
  if (v >= uint32_t(F::R16G16B16A16_TYPELESS) && v <= uint32_t(F::R32G32_SINT)) return 8;
  if (v >= uint32_t(F::R8G8B8A8_TYPELESS) && v <= uint32_t(F::R32_SINT) && format != F::RESERVED_33) return 4;
  if (v >= uint32_t(F::R8G8_TYPELESS) && v <= uint32_t(F::R16_SINT)) return 2;
  if (v >= uint32_t(F::R8_TYPELESS) && v <= uint32_t(F::R8_SINT)) return 1;
  // Caught before the range below, which would answer 16 instead of 8 for BC4.
  switch (format) {
    case F::BC1_TYPELESS: case F::BC1_UNORM: case F::BC1_UNORM_SRGB:
    case F::BC4_TYPELESS: case F::BC4_UNORM: case F::BC4_SNORM:
      return 8;
    default:
      break;
  }
  if (v >= uint32_t(F::BC2_TYPELESS) && v <= uint32_t(F::BC7_UNORM_SRGB)) return 16;
  // Zero marks a format without a size, which textureDescProblem rejects.
  return 0;
}

uint32_t RenderFormatBlockWidth(RenderFormat format) {
  uint32_t v = uint32_t(format);
  return v >= uint32_t(RenderFormat::BC1_TYPELESS) && v <= uint32_t(RenderFormat::BC7_UNORM_SRGB) ? 4 : 1;
}

} // namespace rhi
