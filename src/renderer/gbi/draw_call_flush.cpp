// Closing the pending draw call into the current framebuffer pair, and the intake of
// framebuffer changes before a list is walked.
#include <algorithm>

#include "framebuffers/workload.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"

namespace Prism {

void RendererState::flush() {
    if (drawCall.triangleCount == 0) return;
    if (workload != nullptr) {
        FramebufferPair& pair = workload->fbPairs[workload->currentIndex()];
        drawCall.cullMask = rsp->cullBothMask;
        drawCall.smoothShadingMask = rsp->smoothShadingMask;
        drawCall.noNearClipping = rsp->noNearClipping;
        drawCall.attributeChanges = drawAttributeChanges;
        drawCall.callIndex = workload->drawCallCount++;
        pair.addDrawCall(drawCall);
        Projection& projection = pair.projections[pair.projectionCount - 1];

        if (drawCallCapture.active != 0) {
            if (drawCallCapture.flushCount == 0) {
                drawCallCapture.framebufferPair = workload->fbPairCount == 0 ? 0 : workload->fbPairCount - 1;
                drawCallCapture.projection = pair.projectionCount - 1;
                drawCallCapture.call = projection.drawCallCount - 1;
            }
            drawCallCapture.flushCount++;
        }

        if (lightsActive) {
            const GBI* gbi = ext.interpreter != nullptr ? ext.interpreter->currentGBI : nullptr;
            const uint32_t geometryMode = rsp->geometryModeStack[rsp->geometryModeStackSize - 1];
            const bool skipPointLights = gbi != nullptr && gbi->pointLighting && (geometryMode & 0x00400000u);
            // Only the eight light slots exist, the ambient light among them.
            const uint32_t count = static_cast<uint32_t>(std::clamp(rsp->numLights, 0, 7));
            for (uint32_t i = 0; i < count; i++) projection.addLightSample(*rsp, i, skipPointLights);
            projection.addAmbientSample(*rsp, count);
        }

        if (drawCall.vertexTestState == 2) {
            frameOverrides.vertexTestCounting = 0;
        } else if (drawCall.vertexTestState == 1) {
            frameOverrides.vertexTestCounting = 1;
        } else if (frameOverrides.vertexTestCounting) {
            workload->testZIndexCount += 3 * drawCall.triangleCount;
        }
    }

    drawCall.rectStepS = 0;
    drawCall.rectStepT = 0;
    drawCall.loadOperationIndex = 0;
    drawCall.loadOperationCount = 0;
    drawCall.minWorldMatrix = 0xFFFF;
    drawCall.maxWorldMatrix = 0;
    drawCall.triangleCount = 0;
}

void RendererState::beginProcessing() {
    if (!framebufferChangesPending) return;
    // Framebuffers the game's CPU overwrote are dropped before the list draws again.
    framebufferManager.discardFramebuffers(pendingDiscards);
    framebufferChangesPending = 0;
}

}  // namespace Prism
