#pragma once
// Records a workload files its draw calls under: the draw call itself, the projection it was
// drawn with, and the copies of emulated-memory images taken while the frame was recorded.
// They are rebuilt every frame and keep their storage: resets zero counts, vectors grow
// geometrically and never shrink, so a steady game allocates nothing per frame after warm-up.
#include <cstdint>
#include <vector>

#include "common/fixed_rect.h"
#include "framebuffers/matrix_math.h"
#include "texture_packs/preset_json.h"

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

// Where a projection's draw calls land in the frame's index lists.
struct DrawCallIndex {
    std::vector<uint32_t> indexLists[2];
    uint32_t counters[3] = {};

    // Empties both lists (keeping their storage) and zeroes the counters.
    void reset();
};

// A sampled light direction and its colour, weighted by brightness, for the scene-light
// estimate of a projection.
struct LightSample {
    Float4 direction;
    Float4 colorSum;
    float weight = 0.0f;
};

// One projection of a framebuffer pair.
struct Projection {
    uint32_t kind = 0;            // 1 and 2: 3-D projections (grouped by the frame workload), 3 rectangles, 4 raw RDP triangles
    uint32_t transformIndex = 0;  // index into the workload's projection transforms
    std::vector<DrawCall> drawCalls;  // only the first drawCallCount are valid
    int32_t drawCallCount = 0;
    DrawCallIndex drawCallIndex;
    std::vector<LightProperties> lights;  // scene lights; only the first lightCount are valid
    uint32_t lightCount = 0;
    FixedRect rect;               // union of the draw calls' scissors
    uint8_t flag = 0;
    // Scene-light estimate: light samples and the ambient accumulator.
    std::vector<LightSample> lightSamples;
    Float4 ambientColorSum;
    uint32_t ambientCount = 0;

    // Counts and rect back to the empty state; storage kept. The caller then sets kind and
    // transformIndex.
    void reset();
    void addDrawCall(const DrawCall& drawCall);
    void addLight(const LightProperties& light);
    bool isGroupedKind() const { return kind - 1u < 2u; }

    // The names the display-list side uses for the same operations.
    void addSceneLight(const LightProperties& light) { addLight(light); }
    bool isTriangleProjection() const { return isGroupedKind(); }
};

// Bytes of an image of width x height pixels of console pixel size siz (0 4-bit, 1 8-bit,
// 2 16-bit, 3 32-bit; the two-bit field is masked).
uint32_t imageBytes(uint32_t width, uint32_t height, uint32_t siz);

struct RAMImageEntry {
    uint32_t position = 0;  // ordinal of the operation after which the copy was taken
    int32_t address = 0;    // emulated-memory address of the first byte
    uint32_t offset = 0;    // start in the cache's data
    uint32_t size = 0;
};

// Copies of emulated-memory ranges taken while a frame was recorded, so a framebuffer can
// later be filled from the bytes as they were at that point of the frame.
struct RAMImageCache {
    uint32_t usedBytes = 0;
    std::vector<uint8_t> data;            // stored bytes, back to back; never shrinks
    std::vector<RAMImageEntry> entries;   // in the order added

    // Forgets the entries; data keeps its size and contents.
    void clear();
    void add(uint32_t position, int32_t address, const uint8_t* bytes, uint32_t size);
    // The last entry added for this address whose position is at most `position`, or null.
    const RAMImageEntry* find(uint32_t position, int32_t address) const;
    const uint8_t* bytes(const RAMImageEntry& entry) const { return data.data() + entry.offset; }

    // The names the framebuffer manager uses for the same operations.
    void store(uint32_t key, int32_t address, const uint8_t* source, uint32_t size) { add(key, address, source, size); }
    void reset() { clear(); }
};

}  // namespace Prism
