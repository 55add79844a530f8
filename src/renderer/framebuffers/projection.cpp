#include "framebuffers/projection.h"

namespace Prism {

void DrawCallIndex::reset() {
    indexLists[0].clear();
    indexLists[1].clear();
    counters[0] = counters[1] = counters[2] = 0;
}

void Projection::reset() {
    kind = 0;
    transformIndex = 0;
    drawCallCount = 0;
    lightCount = 0;
    flag = 0;
    rect.reset();
    drawCallIndex.reset();
    // A reused projection must not feed last frame's samples into this frame's estimate.
    lightSamples.clear();
    ambientColorSum = Float4();
    ambientCount = 0;
}

void Projection::addDrawCall(const DrawCall& drawCall) {
    drawCallCount++;
    size_t count = static_cast<size_t>(drawCallCount);
    if (drawCalls.size() < count) {
        if (drawCalls.capacity() < count) drawCalls.reserve(count * 2);
        drawCalls.resize(count);
    }
    drawCalls[count - 1] = drawCall;
    if (!drawCall.scissor.isNull()) rect.merge(drawCall.scissor);
}

void Projection::addLight(const LightProperties& light) {
    lightCount++;
    if (lights.capacity() < lightCount) lights.reserve(size_t{lightCount} * 2);
    if (lights.size() < lightCount) lights.resize(lightCount);
    lights[lightCount - 1] = light;
}

}  // namespace Prism
