// Instruction building for one framebuffer pair. The console's picture, laid out nativeWidth
// pixels wide, is mapped onto the scaled and possibly wider render target here: horizontal
// edges pass through the aspect stretch and the extended-origin anchors.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "application/render_worker.h"
#include "framebuffers/framebuffer_renderer.h"
#include "framebuffers/pixel_conversions.h"
#include "framebuffers/render_target_manager.h"
#include "framebuffers/workload.h"
#include "shaders/descriptor_sets.h"

namespace Prism {

namespace {

// Origins below this value anchor an edge, with 512 at the centre and 1024 at the right border of
// the picture. From 2048 on the edge has no origin and is placed relative to the centre.
constexpr uint16_t noOrigin = 2048;

// Where an edge with extended origin `o` is anchored, in console pixels (floats).
float floatAnchor(uint16_t o, int32_t width, float g) {
    if (o >= noOrigin) return float(width) * 0.5f;
    // Blends between the origin's own position and the centre by g. With width 320 and origin
    // 1024, g = 1 gives 320, g = 0 gives 160 and g = 0.5 gives 240. The product is divided as
    // integers, so fractions of a pixel are dropped.
    return float((width * int32_t(o)) / 1024) * g + float(width / 2) * (1.0f - g);
}

// The same anchor as a whole pixel.
int32_t intAnchor(uint16_t o, int32_t width, float g) {
    // Integer halving: a width of 321 gives 160 here, where floatAnchor gives 160.5.
    if (o >= noOrigin) return width / 2;
    return int32_t(std::lround(floatAnchor(o, width, g)));
}

// Compares horizontal edges alone, and equal edges count as covered. The vertical extent plays no
// part.
bool coversHorizontally(const FixedRect& r, const FixedRect& area) { return r.ulx <= area.ulx && r.lrx >= area.lrx; }

// Two bits from bit 20 on: 0x300000 gives 3, which is built as a clear, and 0x200000 gives 2,
// which turns depth compare and update off.
uint32_t cycleType(uint32_t omH) { return (omH >> 20) & 3u; }

// Edge snapping of anchored edges: whole multiples of the vertical scale (never a modulus of
// zero, which a vertical scale below one half would round to), then the shift.
int32_t snapEdge(int32_t edge, int32_t verticalScale, int32_t shift) { return edge - (edge % verticalScale + shift); }

}  // namespace

// Maps a console rectangle to target pixels by stretching each horizontal edge about its own
// anchor and then scaling. With width 320, no origins, stretch 0.75 and scale 2, the edges 0 and
// 320 move to 40 and 280 and end at 80 and 560. A null rectangle yields a default RenderRect.
rhi::RenderRect convertScissor(const FixedRect& rect, const float2& scale, int32_t nativeWidth, float stretch, float originFactor,
                               int32_t shift, uint16_t originLeft, uint16_t originRight) {
    rhi::RenderRect out;
    if (rect.isNull()) return out;
    const int32_t anchorLeft = intAnchor(originLeft, nativeWidth, originFactor);
    const int32_t anchorRight = intAnchor(originRight, nativeWidth, originFactor);
    // The left edge rounds down and the right edge up, so a column that is partly covered stays
    // inside.
    out.left = saturateToInt32(std::floor((float(rect.left(true) - anchorLeft) * stretch + float(anchorLeft)) * scale.x));
    out.right = saturateToInt32(std::ceil((float(rect.right(true) - anchorRight) * stretch + float(anchorRight)) * scale.x));
    out.top = int32_t(std::lround(float(rect.top(true)) * scale.y));
    out.bottom = int32_t(std::lround(float(rect.bottom(true)) * scale.y));
    const int32_t verticalScale = std::max<int32_t>(1, int32_t(std::lround(scale.y)));
    // Only edges with an origin of their own are snapped. With a vertical scale of 3 and shift 1,
    // edge 82 has remainder 1 and becomes 82 - (1 + 1) = 80.
    if (originLeft < noOrigin) out.left = snapEdge(out.left, verticalScale, shift);
    if (originRight < noOrigin) out.right = snapEdge(out.right, verticalScale, shift);
    return out;
}

// Builds one pair for later recording. It takes the next record, fills its constants and
// descriptor sets, and appends one instruction and one renderIndices entry for each draw call it
// handles to arrays shared by the records. The record itself keeps only indices into them, which
// recordTargetBarriers replays.
void FramebufferRenderer::recordFramebuffer(const RecordFramebufferParams& params) {
    Workload& workload = *params.workload;
    const FramebufferPair& pair = workload.fbPairs[params.pairIndex];
    const TargetFramebuffer& targets = *params.targets;

    // 1. The record.
    recordCount++;
    // Records are kept and reused, so buffers and descriptor sets are created only when more pairs
    // are recorded than before. The constants must fit into the 256 bytes reserved here.
    while (framebufferRecords.size() < recordCount) {
        FramebufferRecord record;
        record.paramsBuffer = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(256, rhi::RenderBufferFlag::CONSTANT));
        record.depthReadSet = std::make_unique<FramebufferDescriptorSet>(device);
        record.depthWriteSet = std::make_unique<FramebufferDescriptorSet>(device);
        framebufferRecords.push_back(std::move(record));
    }
    // Taken after the loop, because growing the vector may move its records and leave an earlier
    // reference dangling.
    FramebufferRecord& record = framebufferRecords[recordCount - 1];

    const int32_t W = params.nativeWidth;
    const float sx = params.resolutionScale[0];
    const float sy = params.resolutionScale[1];
    const float g = params.originFactor;

    // 2. Constants of the pair.
    if (record.paramsBuffer) {
        interop::FramebufferParams fb{};
        // The target's size in console pixels: a target 1280 wide at scale 4 gives 320. Both
        // scales must be nonzero.
        fb.resolution = {float(params.targetWidth) / sx, float(params.targetHeight) / sy};
        fb.resolutionScale = {sx, sy};
        fb.horizontalMisalignment = params.horizontalMisalignment;
        if (void* mapped = record.paramsBuffer->map()) {
            std::memcpy(mapped, &fb, sizeof(fb));
            record.paramsBuffer->unmap();
        }
    }

    // 3. Descriptor sets: colour and depth as the pair samples them.
    rhi::RenderTexture* colorTexture = colorDummy.get();
    rhi::RenderTextureView* colorView = colorDummyView.get();
    // The dummies keep the colour slot of the sets filled when the pair draws into a depth image
    // and has no colour target.
    if (targets.colorTarget != nullptr) {
        colorTexture = targets.colorTarget->getResolvedTexture();
        colorView = targets.colorTarget->getResolvedTextureView();
    }
    // Depth is bound as the target's own texture, not a resolved one, which is why
    // recordInstructions picks a different vertex-test shader for multisampled targets.
    rhi::RenderTexture* depthTexture = targets.depthTarget != nullptr ? targets.depthTarget->texture.get() : depthDummy.get();
    rhi::RenderTextureView* depthView = targets.depthTarget != nullptr ? targets.depthTarget->textureView.get() : depthDummyView.get();
    auto writeSet = [&](FramebufferDescriptorSet& holder, rhi::RenderTexture* depth, rhi::RenderTextureView* view) {
        rhi::RenderDescriptorSet* set = holder.descriptorSet.get();
        if (set == nullptr) return;
        set->setBuffer(holder.FbParams, record.paramsBuffer.get(), sizeof(interop::FramebufferParams));
        set->setTexture(holder.gColor, colorTexture, rhi::RenderTextureLayout::SHADER_READ, colorView);
        set->setTexture(holder.gBackgroundDepth, depth, rhi::RenderTextureLayout::DEPTH_READ, view);
    };
    // The two sets differ in the depth they expose: the real image for read mode, a dummy while
    // the image is bound for writing.
    writeSet(*record.depthReadSet, depthTexture, depthView);
    writeSet(*record.depthWriteSet, depthDummy.get(), depthDummyView.get());

    // 4. Pipelines shared by every raster draw.
    RasterPipelineSource* pipelines = params.shaderCache;
    // These are members of the renderer, not of the record, so recording uses what the latest call
    // stored. The same holds for the vertex and index views below.
    rasterPipelineLayout = pipelines->pipelineLayout();
    postBlendPipelines = pipelines->postBlendPipelines();

    // 5. Vertex and index views.
    const uint64_t V = workload.worldIndices.size();
    // Four floats, or 16 bytes, make one RDP position: 12 floats are 48 bytes and give 3 vertices.
    const uint64_t R = workload.rdpPositions.size() * sizeof(float) / 16;
    const uint32_t triangleStrides[3] = {16, 8, 16};
    // First of three consecutive slots: 27, 28 and 29 hold positions, texture coordinates and
    // colours, in the order of triangleStrides.
    constexpr uint32_t rdpVertexSlot = 27;
    constexpr uint32_t faceIndexSlot = 11;  // RDP positions, texture coordinates, colours
    for (uint32_t i = 0; i < 3; i++) {
        triangleVertexViews[i] = {workload.outputBuffers[i].buffer.get(), 0, uint32_t(triangleStrides[i] * V)};
        rdpVertexViews[i] = {workload.drawBuffers[rdpVertexSlot + i].buffer.get(), 0, uint32_t(triangleStrides[i] * R)};
    }
    triangleIndexView = {workload.drawBuffers[faceIndexSlot].buffer.get(), 0,
                         uint32_t(workload.faceIndices.size() * sizeof(uint32_t)) & ~3u, rhi::RenderFormat::R32_UINT};
    // The vertex-test shader writes this buffer and tested triangles read it as indices. The view
    // spans the whole capacity, as the number of tested indices is not known yet.
    testedIndexBuffer = workload.outputBuffers[6].buffer.get();
    testedIndexView = {testedIndexBuffer, 0, uint32_t(workload.outputBuffers[6].capacity), rhi::RenderFormat::R32_UINT};

    // 6. The record's lists and viewport.
    record.instructionLists.clear();
    record.listOrder.clear();
    // Only the pointer is kept, so the targets must stay alive until the record has been replayed.
    record.targets = params.targets;
    // The width follows the native width times the scale, not targetWidth, whereas the height is
    // that of the whole target.
    record.viewport = rhi::RenderViewport{0.0f, 0.0f, sx * float(W), float(params.targetHeight), 0.0f, 1.0f};
    const float vpW = record.viewport.width;
    const float vpH = record.viewport.height;

    // 7. Aspect stretch of the drawn area.
    const FixedRect& drawRect = pair.drawRect;
    float s = 1.0f;
    {
        const float A = float(drawRect.width(false, true));
        const float B = float(drawRect.height(false, true));
        // Stretching applies if the drawn area's aspect is within a tenth of the source's. A 320 x
        // 240 area with source 4:3 and target 16:9 gives s = 0.75, while 320 x 160 is 1.5 times
        // the source aspect and keeps 1. A height of zero makes the comparison false, so s stays 1
        // then too.
        if (std::fabs((A / B) / params.aspectSource - 1.0f) < 0.1f) s = params.aspectSource / params.aspectTarget;
    }
    // Target pixels added on each side by the wider horizontal scale: with W = 320, sx = 4 and sy
    // = 3 this is 640 - 480 = 160.
    const float extra = 0.5f * sx * float(W) - 0.5f * sy * float(W);
    const float2 scale{sx, sy};
    const int32_t misalignment = int32_t(params.horizontalMisalignment);
    std::vector<uint32_t> L;

    // 8. Every draw call of every projection.
    uint32_t built = 0;
    // Running count of indices the vertex tests of this pair will write, which places each run's
    // output behind the previous one.
    uint32_t testedIndexCount = 0;
    // Index of the VertexTest instruction whose run is open, or -1. It is not reset between
    // projections, so a run can continue into the next one.
    int64_t openRun = -1;
    for (uint32_t p = 0; p < pair.projectionCount && built < params.maxDrawCalls; p++) {
        const Projection& projection = pair.projections[p];
        if (projection.scissor.isNull()) continue;
        float2 screenScale{1.0f, 1.0f};
        // Half a target pixel right and down. Clip space spans 2 units, so with a viewport 640
        // wide one pixel is 2/640 and half of it 1/640. The vertical sign is negative because y
        // points up.
        float2 screenOffset{1.0f / vpW, -1.0f / vpH};
        float stretch = s;
        rhi::RenderRect viewportClip{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        const bool threeD = projection.isTriangleProjection();
        // A 3-D projection whose viewport the frame never recorded cannot be placed: skipped.
        if (threeD && (projection.index >= workload.viewports.size() || projection.index >= workload.viewportOrigins.size() ||
                       4 * size_t(projection.index) + 4 > workload.viewportClipRatios.size())) {
            continue;
        }
        if (threeD) {
            const RSPViewport& viewport = workload.viewports[projection.index];
            const int16_t* ratio = reinterpret_cast<const int16_t*>(&workload.viewportClipRatios[4 * size_t(projection.index)]);
            const uint16_t o = workload.viewportOrigins[projection.index];
            // Each edge is the centre minus clip ratio times half size, in quarter pixels.
            // Translate 160 and scale 160 give 0 for ratio 1 and 320, stored as 1280, for ratio
            // -1.
            const int32_t x0 = int32_t(std::lround((viewport.translate.x - float(ratio[0]) * viewport.scale.x) * 4.0f));
            const int32_t y0 = int32_t(std::lround((viewport.translate.y - float(ratio[1]) * viewport.scale.y) * 4.0f));
            const int32_t x1 = int32_t(std::lround((viewport.translate.x - float(ratio[2]) * viewport.scale.x) * 4.0f));
            const int32_t y1 = int32_t(std::lround((viewport.translate.y - float(ratio[3]) * viewport.scale.y) * 4.0f));
            // The signs of ratio and scale decide which edge comes out smaller, so both pairs are
            // put in order first.
            const FixedRect C(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
            const FixedRect X = C.intersection(projection.scissor);
            if (!X.isEmpty() && coversHorizontally(X, drawRect) && o >= noOrigin && X.width(true, true) > X.height(true, true)) {
                // A landscape view without an origin that spans the drawn width uses the whole
                // wide target. Any other view is narrowed by sy / sx below, for example 0.75 at
                // scales 4 and 3, to keep its proportions.
                stretch = 1.0f;
            } else {
                screenScale.x = sy / sx;
                if (o < noOrigin) {
                    // Moves the narrowed view towards its origin, converted from pixels to clip
                    // units. With extra = 160, g = 1 and vpW = 1280, origin 0 shifts by -160 / 640
                    // = -0.25, 512 by nothing and 1024 by +0.25. With g = 0 the view stays
                    // centred.
                    screenOffset.x = (float(o) * extra / 512.0f * g + extra * (1.0f - g) - extra) / (0.5f * vpW) + 1.0f / vpW;
                }
            }
            const float a = floatAnchor(o, W, g);
            // The stretch convertScissor applies, but rounded to whole pixels. With an origin the
            // result drops to a multiple of sy: at sy = 3, 160 becomes 159.
            auto mapX = [&](int32_t edge) {
                float x = std::roundf(((float(edge) - a) * stretch + a) * sx);
                if (o < noOrigin) x -= std::fmod(x, sy);
                return x;
            };
            viewportClip.left = saturateToInt32(std::floor(mapX(C.left(true))));
            viewportClip.top = saturateToInt32(std::floor(std::roundf(float(C.top(true)) * sy)));
            viewportClip.right = saturateToInt32(std::ceil(mapX(C.right(true))));
            viewportClip.bottom = saturateToInt32(std::ceil(std::roundf(float(C.bottom(true)) * sy)));
        }

        // The limit counts draw calls over all projections of the pair, and skipped projections
        // use none of it.
        for (uint32_t d = 0; d < projection.drawCallCount && built < params.maxDrawCalls; d++, built++) {
            const DrawCall& call = projection.drawCalls[d];
            const uint32_t omL = uint32_t(call.otherMode);
            const uint32_t omH = uint32_t(call.otherMode >> 32);
            const uint32_t highlight = call.tag;
            renderIndices.push_back({call.callIndex, call.indexStart3D, call.tileIndex, call.tileCount, highlight});

            RenderInstruction I;
            // Checked ahead of the vertex-test state, so a fill is always built as a clear and
            // neither opens nor closes a run.
            if (cycleType(omH) == 3) {
                I.kind = RenderInstruction::Clear;
                // A 16-bit fill word is two pixels: its upper half for even columns, its lower
                // half for odd ones (colour and depth images alike).
                const uint16_t evenHalf = uint16_t(call.fillColor >> 16), oddHalf = uint16_t(call.fillColor);
                Float4 value, oddValue;
                // A nonzero tag replaces the fill colour. As both columns then get the same value,
                // no odd-column rectangles are made.
                if (highlight != 0) {
                    value = oddValue = decodeRGBA32(highlight);
                } else if (targets.colorTarget != nullptr && pair.colorSiz == 3) {
                    // With 32-bit pixels the fill word is a single pixel, so even and odd columns
                    // do not differ.
                    value = oddValue = targetColorOfRGBA32(call.fillColor, targets.colorTarget->usesHDR);
                } else if (targets.colorTarget != nullptr) {
                    value = decodeRGBA16(evenHalf);
                    oddValue = decodeRGBA16(oddHalf);
                } else {
                    // Without a colour target the fill writes depth, and the recorder reads just
                    // the first component.
                    value = Float4{decodeDepth16(evenHalf), 0.0f, 0.0f, 0.0f};
                    oddValue = Float4{decodeDepth16(oddHalf), 0.0f, 0.0f, 0.0f};
                }
                const float values[2][4] = {{value.x, value.y, value.z, value.w}, {oddValue.x, oddValue.y, oddValue.z, oddValue.w}};
                std::memcpy(I.clearValue, values[0], sizeof(I.clearValue));
                // A fill as wide as the drawn area is neither stretched nor shifted, so it reaches
                // across the widened picture instead of leaving the sides uncleared.
                const bool covers = coversHorizontally(call.rect, drawRect);
                auto clearRectOf = [&](const FixedRect& r) {
                    return convertScissor(r, scale, W, covers ? 1.0f : s, g, covers ? 0 : misalignment, call.rectOriginLeft,
                                          call.rectOriginRight);
                };
                I.clearRect = clearRectOf(call.rect);
                // The odd columns of what the fill covers inside its scissor get the other colour,
                // each its own rectangle (a bounded count, whatever the list asked for).
                const FixedRect filled = call.scissor.isNull() ? call.rect : call.rect.intersection(call.scissor);
                if (std::memcmp(values[0], values[1], sizeof(values[0])) != 0 && !filled.isNull() && !filled.isEmpty()) {
                    constexpr int32_t maxColumns = 4096;
                    std::memcpy(I.clearOddValue, values[1], sizeof(I.clearOddValue));
                    I.clearColumnStart = uint32_t(clearColumns.size());
                    // Setting the lowest bit finds the first odd column: left edge 10 gives 11,
                    // and 11 stays 11.
                    const int32_t first = filled.left(false) | 1;
                    // Steps of two over at most 2 * 4096 columns bound the list, and the 64-bit
                    // sum cannot overflow near the end of the range.
                    const int32_t end = int32_t(std::min<int64_t>(filled.right(true), int64_t(first) + 2 * maxColumns));
                    for (int32_t x = first; x < end; x += 2) {
                        // One column is four quarter pixels wide, so x = 11 spans 44 to 48. The
                        // right edge is capped at the largest int32 value.
                        const int32_t right = int32_t(std::min<int64_t>(int64_t(x) * 4 + 4, INT32_MAX));
                        clearColumns.push_back(clearRectOf(FixedRect(x * 4, filled.uly, right, filled.lry)));
                    }
                    I.clearColumnCount = uint32_t(clearColumns.size()) - I.clearColumnStart;
                }
            } else if (call.vertexTestState == 2) {
                I.kind = RenderInstruction::EndVertexTest;
                openRun = -1;
            } else if (call.vertexTestState == 1) {
                I.kind = RenderInstruction::VertexTest;
                I.vertexTest.resolutionScale = {sx, sy};
                I.vertexTest.vertexIndex = call.vertexTestIndex;
                I.vertexTest.srcIndexStart = call.indexStart3D + 3;
                I.vertexTest.dstIndexStart = testedIndexCount;
                // Starts empty and grows with each tested 3-D draw that follows, until the run is
                // closed.
                I.vertexTest.indexCount = 0;
                // This instruction is appended at the end of the loop body, so the current size is
                // the index it will get. An index stays valid when the vector grows, unlike a
                // pointer.
                openRun = int64_t(instructions.size());
            } else {
                I.description = call.shaderDescription;
                const rhi::RenderPipeline* pipeline = nullptr;
                if (!params.ubershadersOnly) pipeline = pipelines->specializedPipeline(call.shaderDescription);
                // Taken when only ubershaders are wanted or when no specialized pipeline was
                // returned. The uber pipeline is then chosen by the depth and coverage bits.
                if (pipeline == nullptr) {
                    const uint32_t cycle = cycleType(omH);
                    // Depth mode 3 switches the pipeline's depth compare off: omL 0x10 compares,
                    // 0xC10 does not.
                    const bool zCmp = cycle != 2 && (omL & (1u << 4)) != 0 && ((omL >> 10) & 3u) != 3;
                    const bool zUpd = cycle != 2 && (omL & (1u << 5)) != 0;
                    const bool cvgAdd = (omL & (1u << 8)) != 0;
                    pipeline = pipelines->uberPipeline(zCmp, zUpd, cvgAdd);
                }
                I.pipeline = pipeline;
                I.triangleCount = call.triangleCount;
                const bool tested = openRun >= 0;
                if (threeD) {
                    I.kind = RenderInstruction::Triangles;
                    // Must be read before the count is raised below. If a run opens at 0 and holds
                    // draws of 2 and 3 triangles, they start at 0 and 6, and the test ends up with
                    // 15 indices.
                    I.start = tested ? testedIndexCount : call.indexStart3D;
                    I.screenScale = screenScale;
                    I.screenOffset = screenOffset;
                    I.flags = tested ? RenderInstruction::FlagTestedIndices : 0;
                    I.scissor = convertScissor(call.scissor, scale, W, stretch, g, 0, call.scissorOriginLeft, call.scissorOriginRight);
                    // Intersecting with the viewport may leave left beyond right. The recorder
                    // treats that as empty and skips the draw.
                    I.scissor.left = std::max(I.scissor.left, viewportClip.left);
                    I.scissor.top = std::max(I.scissor.top, viewportClip.top);
                    I.scissor.right = std::min(I.scissor.right, viewportClip.right);
                    I.scissor.bottom = std::min(I.scissor.bottom, viewportClip.bottom);
                    if (tested) {
                        instructions[size_t(openRun)].vertexTest.indexCount += 3 * call.triangleCount;
                        testedIndexCount += 3 * call.triangleCount;
                    }
                } else if (projection.type == Projection::TypeRectangle) {
                    I.kind = RenderInstruction::Rectangle;
                    I.start = call.secondIndexStart;
                    const FixedRect& T = call.rect;
                    const uint16_t lo = call.rectOriginLeft, ro = call.rectOriginRight;
                    // True for a rectangle without origins that spans the drawn width, or one with
                    // a tile taken from a framebuffer. Both already fit the wide picture.
                    bool F = lo >= noOrigin && ro >= noOrigin && coversHorizontally(T, drawRect);
                    for (uint32_t t = 0; t < call.tileCount && !F; t++) {
                        F = workload.drawCallTiles[call.tileIndex + t].fromFramebuffer != 0;
                    }
                    // extendedMode overrides the default: such rectangles stretch only in mode 2,
                    // all others unless the mode is 1.
                    const bool stretched = F ? call.extendedMode == 2 : call.extendedMode != 1;
                    const float rectStretch = stretched ? s : 1.0f;
                    const float shift = stretched ? params.horizontalMisalignment : 0.0f;
                    const float al = floatAnchor(lo, W, g), ar = floatAnchor(ro, W, g);
                    // Each edge has its own anchor, so a rectangle can be tied to both borders.
                    // With W = 320, g = 1 and origins 0 and 1024, the edges 0 and 320 stay where
                    // they are whatever the stretch.
                    float x0 = std::roundf(((float(T.left(true)) - al) * rectStretch + al) * sx);
                    float x1 = std::roundf(((float(T.right(true)) - ar) * rectStretch + ar) * sx);
                    if (lo < noOrigin) x0 -= std::fmod(x0, sy) + shift;
                    if (ro < noOrigin) x1 -= std::fmod(x1, sy) + shift;
                    const float y0 = std::roundf(float(T.top(true)) * sy);
                    const float y1 = std::roundf(float(T.bottom(true)) * sy);
                    // Scale is the rectangle's share of the viewport and offset its centre in clip
                    // units, plus the half pixel. For x from 0 to 320 in a viewport of 640 the
                    // scale is 0.5 and the centre (160 - 320) / 320 = -0.5.
                    I.screenScale = {(x1 - x0) / vpW, (y1 - y0) / vpH};
                    I.screenOffset = {(x0 + (x1 - x0) / 2.0f - vpW / 2.0f) / (vpW / 2.0f) + 1.0f / vpW,
                                      (vpH / 2.0f - (y0 + (y1 - y0) / 2.0f)) / (vpH / 2.0f) - 1.0f / vpH};
                    if (params.fixNoiseDither) {
                        // Noise here means the value 2 in bits 6 and 7 of omH, with depth compare
                        // and update both off in omL.
                        const bool noise = ((omH >> 6) & 3u) == 2 && (omL & 0x30u) == 0;
                        if (noise) I.flags |= RenderInstruction::FlagPostBlend;
                        if (params.fixNoiseDitherSinglePass) I.flags |= RenderInstruction::FlagPostBlendSinglePass;
                    }
                    // Uses the rectangle's own stretch and shift, so that the scissor moves along
                    // with the edges it cuts.
                    I.scissor = convertScissor(call.scissor, scale, W, rectStretch, g, int32_t(shift), call.scissorOriginLeft,
                                               call.scissorOriginRight);
                } else {
                    I.kind = RenderInstruction::RDPTriangles;
                    // Starts in the RDP vertex arrays, as for rectangles, since neither kind uses
                    // indices.
                    I.start = call.secondIndexStart;
                    I.screenOffset = screenOffset;
                    I.scissor = convertScissor(call.scissor, scale, W, s, g, 0, call.scissorOriginLeft, call.scissorOriginRight);
                }
            }
            // Stored before the append, when the size is still this instruction's index.
            L.push_back(uint32_t(instructions.size()));
            instructions.push_back(I);
        }
    }

    // 9. One list for the pair.
    if (!L.empty()) {
        // The list's number is taken before the list is added. A pair without instructions gets no
        // list, and its replay then only sets layouts and binds the framebuffer.
        record.listOrder.push_back({uint32_t(record.instructionLists.size()), 0});
        record.instructionLists.push_back(std::move(L));
    }
}

}  // namespace Prism
