#pragma once
// One draw call as the workload keeps it.
#include <cstdint>

#include "common/fixed_rect.h"

namespace Prism {

// One draw call as the renderer state closes it and the workload keeps it. A default slot is
// all zero except its two rectangles, which start reset.
struct DrawCall {
    uint32_t reserved = 0;
    uint32_t callIndex = 0;       // index within the workload, assigned at flush
    uint16_t minWorldMatrix = 0;  // smallest and largest world-transform index of its triangles
    uint16_t maxWorldMatrix = 0;
    uint32_t triangleCount = 0;   // a rectangle counts 2
    FixedRect rect;               // bounds of a rectangle draw
    uint16_t rectStepS = 0;       // texture-rectangle steps, s5.10
    uint16_t rectStepT = 0;
    uint16_t rectOriginLeft = 0;  // alignment origins (2048 = none)
    uint16_t rectOriginRight = 0;
    FixedRect scissor;            // the scissor in force; its union is the projection's rect
    uint16_t scissorOriginLeft = 0;
    uint16_t scissorOriginRight = 0;
    uint64_t combine = 0;         // low 32 bits the first combine word, high the second
    uint64_t otherMode = 0;       // low 32 bits other mode L, high 32 bits other mode H
    float primColor[4] = {};
    float primLOD[2] = {};        // LOD fraction, minimum level
    float primDepth[2] = {};      // z, delta z
    float envColor[4] = {};
    float fogColor[4] = {};
    float blendColor[4] = {};
    float keyCenter[3] = {};
    float keyScale[3] = {};
    int32_t convert[6] = {};
    uint32_t fillColor = 0;
    uint32_t tileIndex = 0;       // range in the workload's tile lists
    uint32_t tileCount = 0;
    uint32_t loadOperationIndex = 0;  // texture-memory loads since the previous attribute update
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
    uint32_t material[27] = {};   // the 108-byte material record, filled by the material pass
    uint32_t attributeChanges = 0;
    // Filled at submission.
    uint32_t shaderDescription[5] = {};  // ccL, ccH, omL, omH, draw flags
    uint32_t secondIndexStart = 0;
    uint32_t indexStart3D = 0;
    uint32_t tag = 0;
    uint8_t interpolationEnabled = 0;
};

}  // namespace Prism
