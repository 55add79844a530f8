#pragma once
// One projection of a framebuffer pair: the draw calls drawn with it and the estimate of the
// light that shines on them.
#include <cstdint>
#include <vector>

#include "common/fixed_rect.h"
#include "common/vector_types.h"
#include "records/draw_call.h"
#include "texture_packs/preset_json.h"

namespace Prism {

struct RSP;

// The light record of the lights presets and of a projection's scene lights.
using SceneLight = LightProperties;

// One direction the game's lights came from, with the colours seen from it weighted by
// their brightness.
struct LightSample {
    float4 direction;
    float4 colorSum;
    float weight = 0.0f;
};

struct Projection {
    enum Type : uint32_t { TypeNone = 0, TypePerspective = 1, TypeOrthographic = 2, TypeRectangle = 3, TypeTriangle = 4 };

    Projection();

    // Back to the state of a new projection (type, index, counts and the two further words
    // zero, scissor reset, lights emptied) on the same storage: no vector gives up its
    // capacity, and the draw-call slots stay. The caller then sets type and index.
    void reset();
    // Appends a copy of the draw call; its scissor, when not null, grows the projection's.
    void addDrawCall(const DrawCall& drawCall);
    // Appends a scene light: sceneLightCount + 1, the vector grown (twice the count reserved,
    // new records zero) only when it is too short.
    void addLight(const SceneLight& light);
    void addSceneLight(const SceneLight& light) { addLight(light); }
    // The kinds the frame workload groups: perspective and orthographic 3-D projections.
    bool isGroupedKind() const { return type - 1u < 2u; }
    bool isTriangleProjection() const { return isGroupedKind(); }

    // Adds the colour of the directional light `index` of the RSP under its direction. With
    // `skipPointLights` a point light (non-zero kc byte) adds nothing. These two read the RSP's
    // light records and are defined with it, in gbi/projection_lights.cpp.
    void addLightSample(const RSP& rsp, uint32_t index, bool skipPointLights);
    // Adds the colour of light `index` (the ambient light) to the ambient accumulator.
    void addAmbientSample(const RSP& rsp, uint32_t index);
    // Empties the samples and the scene lights and zeroes the ambient accumulator.
    void resetLights();
    // The light-sample table below (gbi/projection_lights.cpp).
    void indexLightSamples();
    uint32_t& lightSampleSlot(const uint32_t (&bits)[3]);

    uint32_t type = 0;   // 1 and 2 3-D projections, 3 rectangles, 4 raw RDP triangles
    uint32_t index = 0;  // view-projection index of a 3-D projection
    std::vector<DrawCall> drawCalls;
    uint32_t drawCallCount = 0;
    uint32_t reserved[2] = {};
    FixedRect scissor;
    std::vector<LightSample> lightSamples;
    // Where the sample of each direction is in lightSamples, so that the lights of every draw
    // call find theirs without a scan of hundreds of samples: an open-addressed table (a power
    // of two long, at most half full) of sample positions plus one, 0 free, hashed by the bits
    // of the direction's three floats with a zero's sign dropped. Samples appended to
    // lightSamples by other hands are taken in at the next look-up; lightSamples is emptied
    // through resetLights.
    std::vector<uint32_t> lightSampleSlots;
    uint32_t indexedLightSamples = 0;
    // The sample each light slot's record last went to, with what it added: every draw call
    // adds its lights again, mostly the records the one before added. Emptied with the samples.
    struct LightSampleMemo {
        uint64_t record = 0;  // the colour and direction bytes, never 0: 0 holds nothing
        uint32_t slot = 0;    // position in lightSamples plus one
        float4 direction;     // the sample's, to tell the slot still holds it
        float red = 0.0f, green = 0.0f, blue = 0.0f, weight = 0.0f;
    };
    LightSampleMemo lightSampleMemos[8];
    float4 ambientSum;
    uint32_t ambientCount = 0;
    std::vector<SceneLight> sceneLights;
    uint32_t sceneLightCount = 0;
};

// The light to place for a projection: the strongest sample (or a default when there is
// none) scaled by `intensity`, placed `distance` away along its direction.
SceneLight estimateSceneLight(const std::vector<LightSample>& samples, float intensity, float distance);

}  // namespace Prism
