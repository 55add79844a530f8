#pragma once
// Finalizing the draw calls of a submitted workload: index starts, the raster flags of
// each draw, its shader description, render parameters and material record.
#include <cstdint>

#include "config/user_configuration.h"
#include "records/draw_call.h"

namespace Prism {

namespace interop {
struct RDPTile;
}

// Bits of `ShaderDescription::flags`.
enum DrawFlag : uint32_t {
    DrawFlagRectangle = 1u << 0,
    DrawFlagNoNearClipping = 1u << 1,
    DrawFlagCulling = 1u << 2,
    DrawFlagSmoothShading = 1u << 3,
    DrawFlagLinearFiltering = 1u << 4,
    DrawFlagBlenderFastPathA = 1u << 5,
    DrawFlagBlenderFastPathB = 1u << 6,
    DrawFlagDynamicTiles = 1u << 7,
    DrawFlagExceedsTMEM = 1u << 8,
    DrawFlagReadsTexel0 = 1u << 17,
    DrawFlagReadsTexel1 = 1u << 18,
    DrawFlagUpscale = 1u << 27,
    DrawFlagTextureLOD = 1u << 28,
    DrawFlagUsesHDR = 1u << 29,
};

// The blender's fast-path class of an other mode: 0, 0x20 or 0x40. `nonStandard` is set
// for a blend that reads memory in a way no fast path gives (a developer message).
uint32_t blenderClassification(uint64_t otherMode, bool& nonStandard);

// What the flags depend on besides the draw call and its tiles.
struct DrawFlagInputs {
    uint32_t projectionType = 1;  // 1, 2 3-D; 3 rectangles; 4 raw RDP triangles
    bool threePointFiltering = true;
    UserConfiguration::Upscale2D upscale2D = UserConfiguration::Upscale2D::ScaledOnly;
    bool textureLODScale = false;
    bool usesHDR = false;
    int32_t multisampleShift = 0;
};

struct DrawFlagResult {
    uint32_t flags = 0;
    bool blenderMessage = false;  // the blender classification asks for its message
    bool framebufferNeedsFlush = false;
};

// `tiles` and `gpuTiles` hold the draw's `tileCount` records.
DrawFlagResult computeDrawFlags(const DrawCall& call, const DrawCallTile* tiles, const interop::RDPTile* gpuTiles,
                                uint32_t tileCount, const DrawFlagInputs& in);

// The material a draw starts from before presets: the defaults, the depth biases of a
// decal, and the self-light of a draw that neither tests nor writes depth.
MaterialProperties baseMaterial(const DrawCall& call, bool materialBaseEnabled, float materialBaseValue);
// Copies into `target` the fields `source.enabledAttributes` names; the target's own mask
// stays.
void applyMaterialOverrides(MaterialProperties& target, const MaterialProperties& source);

inline constexpr const char* blenderMessageText =
    "Unable to provide a fast rendering path for blender with non-standard behavior. The render mode might not be "
    "intentional.";

}  // namespace Prism
