// The projection's light samples, read from the light records of the geometry state.
#include "framebuffers/projection.h"
#include "gbi/console_memory.h"
#include "gbi/rsp.h"

namespace Prism {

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

}  // namespace Prism
