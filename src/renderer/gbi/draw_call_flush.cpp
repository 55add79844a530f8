// Closing the pending draw call into the current framebuffer pair, and the intake of
// framebuffer changes before a list is walked.
#include <algorithm>

#include "framebuffers/workload.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"

namespace Prism {

// Records pending triangles as a draw call, and turns a finished framebuffer pair into discard
// decisions, kept memory images and registered writes. The mask drawAttributeChanges links the
// first steps: flush stores it with the outgoing draw, then updateDrawAttributes copies the marked
// RSP and RDP state into drawCall and clears it. The flush has to come first, or the pending
// triangles would be recorded with the new attributes. submitFramebufferPair works on the newest
// pair and moves the pending operations and discards into it. beginProcessing takes in outside
// framebuffer changes while their pending flag is set.
void RendererState::flush() {
    // Nothing is reset here either, so load operations counted so far stay with the draw call
    // until it has triangles.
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
            // The first flush of an active capture fixes its position; later ones just raise the
            // count.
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
            const uint32_t count = rsp->directionalLightCount();
            for (uint32_t i = 0; i < count; i++) projection.addLightSample(*rsp, i, skipPointLights);
            // The ambient light sits right after the directional ones: with two directional
            // lights, samples 0 and 1 are theirs and 2 is the ambient.
            projection.addAmbientSample(*rsp, count);
        }

        // State 2 stops the counting and state 1 starts it, and neither adds its own triangles.
        // Other draws add three indices per triangle while counting is on, so 10 triangles add 30.
        if (drawCall.vertexTestState == 2) {
            frameOverrides.vertexTestCounting = 0;
        } else if (drawCall.vertexTestState == 1) {
            frameOverrides.vertexTestCounting = 1;
        } else if (frameOverrides.vertexTestCounting) {
            workload->testZIndexCount += 3 * drawCall.triangleCount;
        }
    }

    // The reset also runs without a workload, which drops those triangles. Colours, modes and the
    // other attributes carry over to the next draw, since updateDrawAttributes rewrites just the
    // marked ones.
    drawCall.rectStepS = 0;
    drawCall.rectStepT = 0;
    drawCall.loadOperationIndex = 0;
    drawCall.loadOperationCount = 0;
    // A minimum above the maximum is an empty range, so the first matrix index included sets both
    // ends.
    drawCall.minWorldMatrix = 0xFFFF;
    drawCall.maxWorldMatrix = 0;
    drawCall.triangleCount = 0;
}

// The result tells whether attributes are marked, not whether a draw was recorded: it is true even
// with no triangles pending. The mask stays set for updateDrawAttributes to consume.
bool RendererState::flushIfChanged() {
    if (drawAttributeChanges == 0) return false;
    flush();
    return true;
}

void RendererState::updateDrawAttributes() {
    const uint32_t changes = drawAttributeChanges;
    auto marked = [changes](uint32_t bit) { return ((changes >> bit) & 1u) != 0; };
    const RDP& r = *rdp;
    if (marked(DrawAttributeCombine)) drawCall.combine = r.topCombine();
    // The high word fills bits 32 to 63, and has to be widened before the shift, as a 32-bit shift
    // by 32 is undefined.
    if (marked(DrawAttributeOtherMode)) drawCall.otherMode = uint64_t{r.otherModeL} | uint64_t{r.otherModeH} << 32;
    if (marked(DrawAttributeGeometryMode)) drawCall.geometryMode = rsp->geometryMode();
    if (marked(DrawAttributePrimColor)) {
        drawCall.primColor = r.topPrimColor();
        drawCall.primLOD = {r.topPrimLOD().x, r.topPrimLOD().y};
    }
    if (marked(DrawAttributePrimDepth)) drawCall.primDepth = {r.topPrimDepth().x, r.topPrimDepth().y};
    if (marked(DrawAttributeEnvColor)) drawCall.envColor = r.topEnvColor();
    if (marked(DrawAttributeFogColor)) drawCall.fogColor = r.topFogColor();
    if (marked(DrawAttributeFillColor)) drawCall.fillColor = r.topFillColor();
    if (marked(DrawAttributeBlendColor)) drawCall.blendColor = r.topBlendColor();
    if (marked(DrawAttributeConvert)) std::copy(std::begin(r.convertK), std::end(r.convertK), drawCall.convert);
    if (marked(DrawAttributeKey)) {
        drawCall.keyCenter = {r.keyCenter.x, r.keyCenter.y, r.keyCenter.z};
        drawCall.keyScale = {r.keyScale.x, r.keyScale.y, r.keyScale.z};
    }
    if (marked(DrawAttributeScissor)) {
        // The four scissor values come from the same stack level, which needs at least one entry.
        const int32_t top = r.scissorStackSize - 1;
        drawCall.scissor = r.scissor[top];
        drawCall.scissorOriginLeft = r.scissorOriginLeft[top];
        drawCall.scissorOriginRight = r.scissorOriginRight[top];
        drawCall.scissorMode = r.scissorMode[top];
    }
    if (marked(DrawAttributeLights)) lightsActive = rsp->numLights > 0 ? 1 : 0;
    if (marked(DrawAttributeExtendedDrawValue)) drawCall.extendedDrawValue = rsp->objRenderMode;
    if (marked(DrawAttributeVertexTest)) {
        drawCall.vertexTestState = rsp->vertexTestState;
        drawCall.vertexTestIndex = rsp->vertexTestIndex;
    }
    if (marked(DrawAttributeExtended)) drawCall.extendedFlags = r.extendedFlags;
    // This comes after the copies above because the tile setup reads the combine and other mode
    // from drawCall, not from the RDP.
    if (marked(DrawAttributeCombine) || marked(DrawAttributeTexture) || marked(DrawAttributeOtherMode)) {
        setupDrawCallTiles();
    }
    drawAttributeChanges = 0;
}

// Height counts rows from the top of the image down to the bottom edge, not the height of the
// rectangle. From two rows on, the full image width counts as written; below that the right edge
// limits it. In a 320-wide image, right 40 and bottom 1 give 40 by 1, while bottom 2 gives 320 by
// 2. Negative edges become 0 before the unsigned cast.
WrittenExtent writtenExtent(const FixedRect& drawn, uint32_t imageWidth) {
    WrittenExtent e;
    e.height = static_cast<uint32_t>(std::max(drawn.bottom(true), 0));
    e.width = imageWidth;
    if (e.height < 2) e.width = std::min(static_cast<uint32_t>(std::max(drawn.right(true), 0)), imageWidth);
    return e;
}

void RendererState::registerFramebufferWrite(Framebuffer& framebuffer, uint32_t writtenWidth, uint8_t fmt,
                                             uint64_t timestamp) {
    // Bounded by the memory image: a framebuffer can hold no bytes past it.
    const uint64_t start = std::min<uint64_t>(framebuffer.addressStart, rdramSize);
    // The product is formed in 64 bits so that it cannot wrap before the limit applies. Since
    // start is at most rdramSize, the subtraction cannot go below zero.
    const uint64_t bytes = std::min<uint64_t>(uint64_t{framebuffer.imageRowBytes(writtenWidth)} * framebuffer.height,
                                              rdramSize - start);
    const uint32_t written = static_cast<uint32_t>(bytes);
    framebuffer.ramHashBytes = std::max(framebuffer.ramHashBytes, written);
    // Bytes drawn over no longer count as changed by the CPU: 1000 changed and 640 written leave
    // 360, and a larger write leaves 0.
    framebuffer.cpuChangedBytes =
        static_cast<int32_t>(std::max<int64_t>(0, int64_t{framebuffer.cpuChangedBytes} - int64_t{written}));
    framebuffer.lastWriteFmt = fmt;
    framebuffer.lastWriteTimestamp = timestamp;
    framebufferManager.markOverlapped(&framebuffer, static_cast<uint32_t>(start), static_cast<uint32_t>(start + bytes));
}

void RendererState::submitFramebufferPair(uint32_t reason) {
    // With every opened pair already submitted there is nothing to close, so a repeated call does
    // no harm to the counters.
    if (workload == nullptr || workload->fbPairSubmitted >= workload->fbPairCount) return;
    const uint32_t index = workload->fbPairCount - 1;
    FramebufferPair& pair = workload->fbPairs[index];
    pair.endReason = reason;
    pair.framebufferOperations.insert(pair.framebufferOperations.end(), pendingFramebufferOperations.begin(),
                                      pendingFramebufferOperations.end());
    pair.discardAddresses.insert(pair.discardAddresses.end(), pendingDiscards.begin(), pendingDiscards.end());
    pendingFramebufferOperations.clear();
    pendingDiscards.clear();

    // An empty colour rectangle touches no framebuffer, but the pair still takes the pending lists
    // and tag and counts as submitted.
    if (!pair.colorRect.isEmpty()) {
        const WrittenExtent color = writtenExtent(pair.colorRect, pair.colorWidth);
        Framebuffer* colorBuffer = framebufferManager.getOrCreate(pair.colorAddress, pair.colorSiz, color.width, color.height);
        // The change flags have to be read before clearChangeFlags. A new width or pixel size
        // forces a discard; otherwise the overlap state decides.
        pair.colorDiscard = (colorBuffer->widthChanged || colorBuffer->sizChanged) ? 1 : colorBuffer->overlapped;
        colorBuffer->clearChangeFlags();
        for (int i = 0; i < 4; i++) colorBuffer->ditherCounts[i] += pair.ditherCounts[i];

        Framebuffer* depthBuffer = nullptr;
        uint32_t depthWidth = 0;
        if (pair.depthTested || pair.depthWritten) {
            // A null depth rectangle leaves depthWidth at 0, which later keeps the depth buffer
            // from being registered as written.
            if (!pair.depthRect.isNull()) depthWidth = writtenExtent(pair.depthRect, pair.colorWidth).width;
            depthBuffer = framebufferManager.getOrCreate(pair.depthAddress, 2, color.width, color.height);
            pair.depthDiscard = (depthBuffer->widthChanged || depthBuffer->sizChanged) ? 1 : depthBuffer->overlapped;
            depthBuffer->clearChangeFlags();
            // The previous pair filled this pair's depth image as a 16-bit colour image.
            if (index > 0) {
                FramebufferPair& previous = workload->fbPairs[index - 1];
                if (previous.fillOnly && previous.colorAddress == pair.depthAddress && previous.colorSiz == 2) {
                    previous.pairFlags |= 1u;
                }
            }
        }
        pair.needsFlush = (pair.colorDiscard || pair.depthDiscard) ? 1 : 0;
        // What the pair draws over: the memory image as the frame found it.
        const uint32_t rows = std::max<uint32_t>(color.height, uint32_t(std::max(pair.drawRect.bottom(true), 0)));
        keepFramebufferImage(*colorBuffer, index, rows);
        if (depthBuffer != nullptr) keepFramebufferImage(*depthBuffer, index, rows);

        // Colour and depth share one timestamp, as the same pair writes both. A depth buffer that
        // is merely tested gets no write.
        const uint64_t timestamp = framebufferManager.nextWriteTimestamp();
        registerFramebufferWrite(*colorBuffer, color.width, pair.colorFmt, timestamp);
        if (depthBuffer != nullptr && pair.depthWritten && depthWidth != 0) {
            registerFramebufferWrite(*depthBuffer, depthWidth, 5, timestamp);
        }
        if (pair.needsFlush) framebufferManager.clearTMEMOverlaps();
    }

    pair.tag = framebufferPairTag;
    pair.tagHash = framebufferPairTagHash;
    rdp->colorImageChanged = true;
    rdp->depthImageChanged = true;
    workload->fbPairSubmitted++;
}

void RendererState::keepFramebufferImage(const Framebuffer& framebuffer, uint32_t pairIndex, uint32_t rows) {
    // Rendering to RAM loads the rows its targets lack when it draws the frame.
    if (workload == nullptr || renderToRAMEnabled()) return;
    const uint64_t bytes = std::min<uint64_t>(uint64_t{framebuffer.imageRowBytes(framebuffer.width)} * rows, rdramSize);
    // The reference updates the stored size for this address. If 64000 bytes are kept, a request
    // for 51200 returns early, while one for 76800 stores the image again with the larger size.
    uint32_t& kept = framebufferImagesKept[framebuffer.addressStart];
    if (kept >= bytes) return;
    FramebufferManager::storeRAMImage(workload->ramImageCache, MemorySpan{rdram, 0, rdramSize}, framebuffer, pairIndex,
                                      uint32_t(bytes));
    kept = uint32_t(bytes);
}

void RendererState::beginProcessing() {
    if (!framebufferChangesPending) return;
    const MemorySpan memory{rdram, 0, rdramSize};
    // The framebuffers' bytes as the list finds them, for targets that load rows from memory.
    if (workload != nullptr) framebufferManager.storeRAMImages(workload->ramImageCache, memory, workload->currentIndex());
    // The changed ones are only re-hashed: a RAM-copy operation names a texture of this
    // state's own pool, which the workload thread's manager cannot find (it would copy an
    // unrelated texture of its own pool with the same number).
    framebufferManager.findChangedFramebuffers(memory, changedFramebuffers, true);
    // Framebuffers the game's CPU overwrote are dropped before the list draws again.
    framebufferManager.discardFramebuffers(pendingDiscards);
    // Later calls return at once until the flag is raised again.
    framebufferChangesPending = 0;
}

}  // namespace Prism
