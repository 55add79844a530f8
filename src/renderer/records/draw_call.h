#pragma once
// The pending draw call and the per-draw records the workload keeps.
#include <cstdint>

#include "common/fixed_rect.h"
#include "common/vector_types.h"
#include "records/console_records.h"
#include "shaders/shader_description.h"
#include "texture_packs/preset_json.h"

namespace Prism {

// Bit numbers of the renderer state's attribute-change word.
enum DrawAttribute : uint32_t {
    DrawAttributeZero = 0,
    DrawAttributeUID = 1,
    DrawAttributeTris = 2,
    DrawAttributeScissor = 5,
    DrawAttributeCombine = 7,
    DrawAttributeTexture = 8,
    DrawAttributeOtherMode = 9,
    DrawAttributeGeometryMode = 11,
    DrawAttributePrimColor = 12,
    DrawAttributeEnvColor = 13,
    DrawAttributeFogColor = 14,
    DrawAttributeFillColor = 15,
    DrawAttributeBlendColor = 16,
    DrawAttributeLights = 18,
    DrawAttributeFramebufferPair = 21,
    DrawAttributePrimDepth = 22,
    DrawAttributeConvert = 23,
    DrawAttributeKey = 24,
    DrawAttributeExtendedDrawValue = 25,
    DrawAttributeVertexTest = 26,
    DrawAttributeExtended = 27
};

// Triangles that share one set of render attributes. The pending record is copied whole into
// the workload at each flush; the fields after `attributeChanges` are filled in the workload
// copy only.
struct DrawCall {
    uint32_t reserved = 0;
    uint32_t callIndex = 0;
    uint16_t minWorldMatrix = 0xFFFF;
    uint16_t maxWorldMatrix = 0;
    uint32_t triangleCount = 0;
    FixedRect rect;
    uint16_t rectStepS = 0;  // s5.10: 1024 one texel per pixel, 0xFC00 minus one
    uint16_t rectStepT = 0;
    uint16_t rectOriginLeft = 2048;  // 2048: none
    uint16_t rectOriginRight = 2048;
    FixedRect scissor;
    uint16_t scissorOriginLeft = 2048;
    uint16_t scissorOriginRight = 2048;
    uint64_t combine = 0;    // low 32 bits the first command word
    uint64_t otherMode = 0;  // low 32 bits other mode L, high other mode H
    float4 primColor;
    float2 primLOD;
    float2 primDepth;
    float4 envColor;
    float4 fogColor;
    float4 blendColor;
    float3 keyCenter;
    float3 keyScale;
    int32_t convert[6] = {};
    uint32_t fillColor = 0;
    uint32_t tileIndex = 0;
    uint32_t tileCount = 0;
    uint32_t loadOperationIndex = 0;
    uint32_t loadOperationCount = 0;
    uint8_t extendedMode = 0;
    uint8_t scissorMode = 0;
    uint8_t textureOn = 0;
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint8_t noNearClipping = 0;
    uint32_t geometryMode = 0;
    uint32_t extendedDrawValue = 0;
    uint32_t cullMask = 0;
    uint32_t smoothShadingMask = 0;
    uint8_t vertexTestState = 0;  // 0 none, 1 testing, 2 ending
    uint32_t vertexTestIndex = 0;
    uint32_t extendedFlags = 0;
    MaterialProperties material;
    uint32_t attributeChanges = 0;

    ShaderDescription shaderDescription;
    uint32_t secondIndexStart = 0;
    uint32_t indexStart3D = 0;
    uint32_t tag = 0;  // the inspector's tint, 0xRRGGBBAA (alpha the weight); 0 none
    uint8_t interpolationEnabled = 0;
    uint32_t stateIndex = 0;  // into the workload's stateLookAtIndices

    // The reset state: every field as constructed.
    void reset() { *this = DrawCall(); }
    // The frame renderer's names for the smallest and largest world-transform index.
    uint16_t firstWorldTransform() const { return minWorldMatrix; }
    uint16_t lastWorldTransform() const { return maxWorldMatrix; }
};

// One sampled tile of a draw call.
struct DrawCallTile {
    TileDescriptor tile;
    uint64_t textureHash = 0;
    uint16_t sampledWidth = 0;
    uint16_t sampledHeight = 0;
    uint16_t lineTexels = 0;
    uint32_t tlutMode = 0;
    int32_t minS = 0x7FFFFFFF;
    int32_t minT = 0x7FFFFFFF;
    int32_t maxS = INT32_MIN;
    int32_t maxT = INT32_MIN;
    uint8_t framebufferNeedsFlush = 0;
    uint8_t fromFramebuffer = 0;
    uint16_t framebufferWidth = 0;
    uint16_t framebufferHeight = 0;
    uint8_t needsTileCopy = 0;
    uint8_t framebufferSiz = 0;
    uint8_t framebufferFmt = 0;
    uint8_t exceedsTMEM = 0;
    uint8_t valid = 0;
};
static_assert(sizeof(DrawCallTile) == 72);

// The draw calls an S2DEX background command made: where the first of them landed.
struct DrawCallCapture {
    uint32_t framebufferPair = 0;
    uint32_t projection = 0;
    uint32_t call = 0;
    uint32_t flushCount = 0;
    uint64_t active = 0;  // the command being captured; 0 none
};

}  // namespace Prism
