#pragma once
// One projection of a framebuffer pair: the draw calls filed under it, its scene lights and
// the samples of its light estimate. Rebuilt every frame on the same storage: resets zero
// counts, vectors grow to twice the count and never shrink.
#include <cstdint>
#include <vector>

#include "common/fixed_rect.h"
#include "framebuffers/draw_call.h"
#include "framebuffers/matrix_math.h"
#include "texture_packs/preset_json.h"

namespace Prism {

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
    uint32_t kind = 0;            // 1, 2: 3-D (grouped by the frame workload); 3 rectangles; 4 raw RDP triangles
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

}  // namespace Prism
