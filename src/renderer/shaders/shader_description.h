#pragma once
// The key of a raster shader: the combiner and other-mode words and flags of a draw call.
#include <cstdint>
#include <string>

namespace Prism {

// What a raster shader is specialised on (its GPU view: ccL, ccH, omL, omH, flags). The
// shader cache keys its tables by hash(); renderParamsSource() gives the HLSL statements that
// declare `rp` with these values (shader_description.cpp).
struct ShaderDescription {
    uint32_t ccL = 0;
    uint32_t ccH = 0;
    uint32_t omL = 0;
    uint32_t omH = 0;
    uint32_t flags = 0;

    // XXH3 64-bit (seed 0) of the five words laid end to end, each little-endian.
    uint64_t hash() const;
    std::string renderParamsSource() const;
};
static_assert(sizeof(ShaderDescription) == 20);

}  // namespace Prism
