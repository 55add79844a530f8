#include "framebuffers/projection.h"

#include <cmath>

#include "gbi/console_memory.h"
#include "gbi/rsp.h"

namespace Prism {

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
    if (drawCalls.size() < drawCallCount) {
        if (drawCalls.capacity() < drawCallCount) drawCalls.reserve(drawCallCount * 2);
        drawCalls.resize(drawCallCount);
    }
    drawCalls[drawCallCount - 1] = drawCall;
    if (!drawCall.scissor.isNull()) scissor.merge(drawCall.scissor);
}

void Projection::addLight(const SceneLight& light) {
    sceneLightCount++;
    if (sceneLights.capacity() < sceneLightCount) sceneLights.reserve(size_t{sceneLightCount} * 2);
    if (sceneLights.size() < sceneLightCount) sceneLights.resize(sceneLightCount);
    sceneLights[sceneLightCount - 1] = light;
}

namespace {

// Console byte k of a light record kept with 32-bit words in host order.
uint8_t lightByte(const RSP& rsp, uint32_t index, uint32_t k) { return consoleByte(rsp.lights[index], k); }

}  // namespace

void Projection::addLightSample(const RSP& rsp, uint32_t index, bool skipPointLights) {
    if (index >= 8) return;
    if (skipPointLights && lightByte(rsp, index, 3) != 0) return;
    const float r = lightByte(rsp, index, 0) / 255.0f;
    const float g = lightByte(rsp, index, 1) / 255.0f;
    const float b = lightByte(rsp, index, 2) / 255.0f;
    float4 d;
    d.x = static_cast<int8_t>(lightByte(rsp, index, 8)) / 127.0f;
    d.y = static_cast<int8_t>(lightByte(rsp, index, 9)) / 127.0f;
    d.z = static_cast<int8_t>(lightByte(rsp, index, 10)) / 127.0f;
    const float w = r * r + g * g + b * b;
    for (LightSample& s : lightSamples) {
        if (s.direction.x == d.x && s.direction.y == d.y && s.direction.z == d.z) {
            s.colorSum.x += r * w;
            s.colorSum.y += g * w;
            s.colorSum.z += b * w;
            s.weight += w;
            return;
        }
    }
    LightSample s;
    s.direction = d;
    s.colorSum = {r * w, g * w, b * w, 0.0f};
    s.weight = w;
    lightSamples.push_back(s);
}

void Projection::addAmbientSample(const RSP& rsp, uint32_t index) {
    if (index >= 8) return;
    ambientSum.x += lightByte(rsp, index, 0) / 255.0f;
    ambientSum.y += lightByte(rsp, index, 1) / 255.0f;
    ambientSum.z += lightByte(rsp, index, 2) / 255.0f;
    ambientCount++;
}

void Projection::resetLights() {
    lightSamples.clear();
    sceneLights.clear();
    sceneLightCount = 0;
    ambientSum = {};
    ambientCount = 0;
}

SceneLight estimateSceneLight(const std::vector<LightSample>& samples, float intensity, float distance) {
    const LightSample* strongest = nullptr;
    for (const LightSample& s : samples) {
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
