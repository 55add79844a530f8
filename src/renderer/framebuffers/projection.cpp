/*
 * Gathers the draw calls and scene lights of one projection and derives a light from its light
 * samples. Draw calls and scene lights are appended behind explicit counts into vectors whose
 * storage outlives a reset, so frames of similar size cause few allocations. For draw calls the
 * count, not the vector's size, tells which slots are current. The light estimate is a free
 * function that reads a sample list and changes no projection.
 */
#include "framebuffers/projection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Prism {

namespace {

// A draw call's bytes, sixteen at a time: the compiler's own copy of a block this size is a
// string move, whose start-up takes longer than the copy, once for every draw call of a frame.
void copyDrawCall(DrawCall& to, const DrawCall& from) {
#if defined(__SSE2__)
    // The loop needs both conditions: raw bytes may stand for a copy only in a trivially copyable
    // type, and a size off a multiple of 16 would leave a tail uncopied.
    static_assert(std::is_trivially_copyable_v<DrawCall> && sizeof(DrawCall) % 16 == 0);
    auto* out = reinterpret_cast<unsigned char*>(&to);
    const auto* in = reinterpret_cast<const unsigned char*>(&from);
#pragma GCC unroll 32
    // Each step stays within the element: a step that would reach past its end is not taken.
    for (size_t i = 0; i + 16 <= sizeof(DrawCall); i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    }
#else
    to = from;
#endif
}

}  // namespace

Projection::Projection() { resetLights(); }

void Projection::reset() {
    type = 0;
    index = 0;
    drawCallCount = 0;
    reserved[0] = reserved[1] = 0;
    scissor.reset();
    resetLights();
}

void Projection::addDrawCall(const DrawCall& drawCall) {
    drawCallCount++;
    // After a reset the old slots are still there and are simply overwritten. When capacity runs
    // out, twice the count is reserved: a fifth call at capacity 4 reserves 10.
    if (drawCalls.size() < drawCallCount) {
        if (drawCalls.capacity() < drawCallCount) drawCalls.reserve(drawCallCount * 2);
        drawCalls.resize(drawCallCount);
    }
    copyDrawCall(drawCalls[drawCallCount - 1], drawCall);
    if (!drawCall.scissor.isNull()) scissor.merge(drawCall.scissor);
}

void Projection::addLight(const SceneLight& light) {
    sceneLightCount++;
    if (sceneLights.capacity() < sceneLightCount) sceneLights.reserve(size_t{sceneLightCount} * 2);
    if (sceneLights.size() < sceneLightCount) sceneLights.resize(sceneLightCount);
    sceneLights[sceneLightCount - 1] = light;
}

void Projection::resetLights() {
    lightSamples.clear();
    // Wiping the table is skipped when nothing was indexed. The memos must go too, as they hold
    // positions in lightSamples.
    if (indexedLightSamples != 0) std::fill(lightSampleSlots.begin(), lightSampleSlots.end(), 0u);
    indexedLightSamples = 0;
    std::fill(std::begin(lightSampleMemos), std::end(lightSampleMemos), LightSampleMemo{});
    sceneLights.clear();
    sceneLightCount = 0;
    ambientSum = {};
    ambientCount = 0;
}

SceneLight estimateSceneLight(const std::vector<LightSample>& samples, float intensity, float distance) {
    const LightSample* strongest = nullptr;
    for (const LightSample& s : samples) {
        // Demanding a positive weight keeps the division below defined; on a tie the earlier
        // sample wins.
        if (s.weight > 0.0f && (strongest == nullptr || s.weight > strongest->weight)) strongest = &s;
    }
    float3 d{0.5f, 1.0f, 0.0f};
    float3 c{0.8f, 0.7f, 0.6f};
    if (strongest != nullptr) {
        d = {strongest->direction.x, strongest->direction.y, strongest->direction.z};
        c = {strongest->colorSum.x / strongest->weight, strongest->colorSum.y / strongest->weight,
             strongest->colorSum.z / strongest->weight};
    }
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    SceneLight light;
    // The default direction has length 1.118, so a distance of 1000 gives about (447, 894, 0). A
    // zero direction leaves the position as constructed.
    if (length > 0.0f) light.position = {d.x / length * distance, d.y / length * distance, d.z / length * distance};
    light.direction = d;
    light.diffuseColor = {c.x * intensity, c.y * intensity, c.z * intensity};
    light.attenuationRadius = 1.0e11f;
    light.pointRadius = distance * 0.01f;
    light.spotFalloffCosine = 1.0f;
    light.spotMaxCosine = 1.0f;
    light.specularColor = {c.x * intensity * 0.5f, c.y * intensity * 0.5f, c.z * intensity * 0.5f};
    light.shadowOffset = 0.0f;
    light.attenuationExponent = 1.0f;
    light.flickerIntensity = 0.0f;
    light.groupBits = 1;
    return light;
}

}  // namespace Prism
