/*
 * Collects one frame's draws on the CPU and prepares the buffers the GPU reads and writes for
 * them. addEntry opens a framebuffer pair, which files draw calls under projections, while the
 * vertex and state arrays grow beside it. Pairs and projections are recycled: their counts say how
 * many are live, and the vectors may hold more. Uploading is incremental: updateRangeEnds closes
 * the ranges, uploadDrawData hands them over, and beginNextRanges moves their starts up for the
 * next batch. A reset returns the counts and ranges to zero but keeps the storage.
 */
#include "framebuffers/workload.h"
#include "records/inspector_records.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace Prism {

// ---------------------------------------------------------------- framebuffer pairs

void FramebufferPair::reset() {
    // The projections vector is left alone, since only the first projectionCount elements count.
    // The image addresses and formats are also left; addEntry writes them right after calling
    // this.
    pairFlags = 0;
    endReason = 0;
    tag = 0;
    tagHash = 0;
    projectionCount = 0;
    drawCallCount = 0;
    depthTested = 0;
    depthWritten = 0;
    needsFlush = 0;
    for (int32_t& c : ditherCounts) c = 0;
    // Starts true because addDrawCall can only clear it: one draw that is not a fill rectangle
    // settles the answer until the next reset.
    fillOnly = 1;
    drawRect.reset();
    colorRect.reset();
    depthRect.reset();
    discardAddresses.clear();
    framebufferOperations.clear();
}

// A projection without draw calls does not count as content, so addEntry may reuse a pair that has
// one.
bool FramebufferPair::isEmpty() const { return drawCallCount == 0 && framebufferOperations.empty(); }

uint32_t FramebufferPair::addProjection(uint32_t projectionIndex, uint32_t projectionType) {
    projectionCount++;
    // Capacity grows to twice the count: opening a third projection with room for two reserves
    // six. Growth moves the elements, so a reference to an earlier projection must not be held
    // across this call.
    if (projections.capacity() < projectionCount) projections.reserve(projectionCount * 2);
    if (projections.size() < projectionCount) projections.resize(projectionCount);
    Projection& p = projections[projectionCount - 1];
    // Reused storage: the projection starts afresh on the vectors it already has.
    p.reset();
    p.type = projectionType;
    p.index = projectionIndex;
    return projectionCount - 1;
}

namespace {

uint32_t otherModeLow(const DrawCall& d) { return static_cast<uint32_t>(d.otherMode); }
uint32_t otherModeHigh(const DrawCall& d) { return static_cast<uint32_t>(d.otherMode >> 32); }
// Two bits of the high word: 0 is one-cycle, 1 two-cycle, 2 copy and 3 fill mode.
uint32_t cycleType(const DrawCall& d) { return (otherModeHigh(d) >> 20) & 3u; }

}  // namespace

void FramebufferPair::addDrawCall(const DrawCall& drawCall) {
    // Geometry always opens a projection first; a draw call without one still lands.
    if (projectionCount == 0) addProjection(0, Projection::TypeNone);
    // Taken after the possible addProjection above, which can reallocate the vector.
    Projection& last = projections[projectionCount - 1];
    last.addDrawCall(drawCall);
    // These flags are sticky: once one draw call compares or writes depth, the whole pair counts
    // as doing so.
    depthTested |= (otherModeLow(drawCall) >> 4) & 1u;
    depthWritten |= (otherModeLow(drawCall) >> 5) & 1u;
    fillOnly = fillOnly && last.type == Projection::TypeRectangle && cycleType(drawCall) == 3;
    drawCallCount++;
    // A histogram of the two-bit dither field, one count per draw call, so the four entries add up
    // to drawCallCount.
    ditherCounts[(otherModeHigh(drawCall) >> 6) & 3u]++;
}

bool FramebufferPair::isNotBlendColorRect() const {
    // With exactly one draw call in the pair, the loop below need only find the projection that
    // holds it, and that call is its drawCalls[0].
    if (drawCallCount != 1 || projectionCount == 0) return true;
    for (uint32_t i = 0; i < projectionCount; i++) {
        const Projection& p = projections[i];
        if (p.drawCallCount == 0 || p.type != Projection::TypeRectangle) continue;
        const DrawCall& d = p.drawCalls[0];
        // n is how many blender cycles take effect. One-cycle mode starts with 1, two-cycle with
        // 2, copy and fill with 0. Without the force-blend bit (14) the last cycle does not count,
        // so a two-cycle draw drops to 1 and a one-cycle draw to 0, which leaves nothing to test.
        int32_t n = cycleType(d) == 0 ? 1 : cycleType(d) == 1 ? 2 : 0;
        if ((otherModeLow(d) & (1u << 14)) == 0) n = n > 0 ? n - 1 : 0;
        if (n == 0) continue;
        // The mask picks the first cycle's two-bit fields at bits 26, 22 and 18, which must be 3,
        // 2 and 1. The second cycle has the same fields two bits lower, hence the shifted
        // constants in the next test. The field at bit 30 is not compared, so any value there
        // matches.
        if ((otherModeLow(d) & 0x0CCC0000u) == 0x0C840000u) return false;
        if (n != 1 && (otherModeLow(d) & 0x03330000u) == 0x03210000u) return false;
    }
    return true;
}

// ---------------------------------------------------------------- transforms by address

void TransformAddressIndex::settle() const {
    // Makes repeated look-ups cheap, and lets begin() and end() each call this and still refer to
    // the same order. Although const, the first look-up after an insert rearranges entries_, so
    // threads sharing the index must not make that look-up at the same time.
    if (sorted_ == entries_.size()) return;
    const auto byAddress = [](const value_type& a, const value_type& b) { return a.first < b.first; };
    // Both steps are stable: equal addresses keep their recording order, the earlier entries
    // ahead of the ones just sorted.
    const auto middle = entries_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    std::stable_sort(middle, entries_.end(), byAddress);
    std::inplace_merge(entries_.begin(), middle, entries_.end(), byAddress);
    sorted_ = entries_.size();
}

std::pair<TransformAddressIndex::const_iterator, TransformAddressIndex::const_iterator> TransformAddressIndex::equal_range(
    uint32_t address) const {
    settle();
    // Only the address is compared, so the 0 in the probe has no influence. An address never
    // recorded gives an empty range, with both iterators equal.
    return std::equal_range(entries_.cbegin(), entries_.cend(), value_type{address, 0},
                            [](const value_type& a, const value_type& b) { return a.first < b.first; });
}

// ---------------------------------------------------------------- workload

Workload::Workload() { reset(); }

void Workload::resetDrawData() {
    // Clearing keeps each array's capacity, so a frame of similar size fills them without
    // allocating. The upload ranges are not touched here; reset() zeroes them separately, since
    // they would otherwise point past the emptied arrays.
    positions.clear();
    positionDeltas.clear();
    texcoords.clear();
    texcoordDeltas.clear();
    normColors.clear();
    viewProjIndices.clear();
    worldIndices.clear();
    fogIndices.clear();
    lightIndices.clear();
    lightCounts.clear();
    lookAtIndices.clear();
    faceIndices.clear();
    modifyPositions.clear();
    transformedPositions.clear();
    screenPositions.clear();
    rdpParams.clear();
    materials.clear();
    shaderDescriptions.clear();
    // Index 0 is a ready identity entry, so an index of zero is valid before any matrix is
    // recorded, and the first one appended gets index 1. The view, projection and combined lists
    // start at the same length so that one index can serve all three.
    viewTransforms.assign(1, float4x4::identity());
    projTransforms.assign(1, float4x4::identity());
    viewProjTransforms.assign(1, float4x4::identity());
    worldGroupIndices.clear();
    worldSegmentedAddresses.clear();
    worldPhysicalAddresses.clear();
    worldVertexStarts.clear();
    viewProjGroupIndices.clear();
    worldTransforms.assign(1, float4x4::identity());
    rdpTiles.clear();
    gpuTiles.clear();
    drawCallTiles.clear();
    RSPViewport viewport;
    viewport.scale = {1.0f, 1.0f, 1.0f};
    viewports.assign(1, viewport);
    // Four values, the set belonging to the initial view-projection at index 0.
    viewportClipRatios.assign({1, 1, 0xFFFF, 0xFFFF});
    viewportOrigins.assign(1, 0);
    fogs.clear();
    lights.clear();
    lookAts.clear();
    loadOperations.clear();
    rdpPositions.clear();
    rdpTexcoords.clear();
    rdpColors.clear();
    matrixGroups.assign(1, MatrixGroup());
    sceneLights.clear();
    lookAtSlots.clear();
    stateLookAtIndices.clear();
}

void Workload::reset() {
    submissionFrame = 0;
    fbPairCount = 0;
    fbPairSubmitted = 0;
    drawCallCount = 0;
    testZIndexCount = 0;
    ditherNoiseStrength = 1.0f;
    framePosition = {};
    id = 0;
    presentId = 0;
    gameFrameRate = 0;
    viewWidth = viewHeight = 0;
    paused = false;
    pausedInterpolationWeight = 1.0f;
    interpolationReset = false;
    messages.clear();
    s2dCommands.clear();
    ramImageCache.clear();
    transformsByAddress.clear();
    groupIdMap.clear();
    ungroupedTransforms.clear();
    cameraOverride = false;
    // At least one pair exists even while fbPairCount is 0, so currentIndex(), which then returns
    // 0, names a real and freshly reset element. The first addEntry takes this same element.
    if (fbPairs.capacity() == 0) fbPairs.reserve(2);
    if (fbPairs.empty()) fbPairs.resize(1);
    fbPairs[0].reset();
    resetDrawData();
    // The arrays are empty again, so the next upload has to begin at element 0.
    for (DrawRange& r : drawRanges) r = {};
    resetOutputUsage();
    resetWorldOutputUsage();
}

void Workload::resetWithId(uint64_t frame) {
    reset();
    // Must follow reset(), which sets submissionFrame to zero.
    submissionFrame = frame;
}

bool Workload::addEntry(uint32_t colorAddress, uint8_t fmt, uint8_t siz, uint16_t width, uint32_t depthAddress) {
    uint32_t index;
    bool appended = false;
    // A pair that received neither draws nor framebuffer operations is overwritten in place. If a
    // game sets its colour image twice before drawing, only the second setting remains, and the
    // second call returns false.
    if (fbPairCount != 0 && fbPairs[fbPairCount - 1].isEmpty()) {
        index = fbPairCount - 1;
    } else {
        fbPairCount++;
        // Doubling spares repeated moves of the pairs, but a growth invalidates references to all
        // earlier ones. Elements left from a busier frame are reused without resizing.
        if (fbPairs.capacity() < fbPairCount) fbPairs.reserve(fbPairCount * 2);
        if (fbPairs.size() < fbPairCount) fbPairs.resize(fbPairCount);
        index = fbPairCount - 1;
        appended = true;
    }
    FramebufferPair& pair = fbPairs[index];
    // Reset comes before the fields are set, because a recycled element still holds its previous
    // frame's draws and flags.
    pair.reset();
    pair.colorAddress = colorAddress;
    pair.colorFmt = fmt;
    pair.colorSiz = siz;
    pair.colorWidth = width;
    pair.depthAddress = depthAddress;
    return appended;
}

uint64_t Workload::rangeLength(uint32_t range) const {
    // Lengths are in array elements, not vertices: 100 vertices give 300 for positions, 200 for
    // texcoords and 100 for worldIndices. uploadDrawData's strides are bytes per such element, so
    // the two must agree.
    switch (range) {
    case RangePositions: return positions.size();
    case RangePositionDeltas: return positionDeltas.size();
    case RangeTexcoords: return texcoords.size();
    case RangeTexcoordDeltas: return texcoordDeltas.size();
    case RangeNormColors: return normColors.size();
    case RangeViewProjIndices: return viewProjIndices.size();
    case RangeWorldIndices: return worldIndices.size();
    case RangeFogIndices: return fogIndices.size();
    case RangeLightIndices: return lightIndices.size();
    case RangeLightCounts: return lightCounts.size();
    case RangeLookAtIndices: return lookAtIndices.size();
    case RangeFaceIndices: return faceIndices.size();
    case RangeModifyPositions: return modifyPositions.size();
    case RangeRDPParams: return rdpParams.size();
    case RangeMaterials: return materials.size();
    case RangeShaderDescriptions: return shaderDescriptions.size();
    case RangeViewProjTransforms: return viewProjTransforms.size();
    case RangeWorldTransforms: return worldTransforms.size();
    case RangeRDPTiles: return rdpTiles.size();
    case RangeGPUTiles: return gpuTiles.size();
    case RangeDrawCallTiles: return drawCallTiles.size();
    case RangeViewports: return viewports.size();
    case RangeFogs: return fogs.size();
    case RangeLights: return lights.size();
    case RangeLookAts: return lookAts.size();
    case RangeLoadOperations: return loadOperations.size();
    case RangeRDPPositions: return rdpPositions.size();
    case RangeRDPTexcoords: return rdpTexcoords.size();
    case RangeRDPColors: return rdpColors.size();
    default: return 0;
    }
}

void Workload::updateRangeEnds() {
    // Call once a batch is recorded and before uploading it. With 300 position floats recorded the
    // range is [0, 300); after beginNextRanges and 60 more floats, the next call makes it [300,
    // 360).
    for (uint32_t i = 0; i < RangeCount; i++) drawRanges[i].end = rangeLength(i);
}

void Workload::beginNextRanges() {
    // Marks everything up to the current ends as handled. Calling it before the upload would leave
    // the ranges empty and the batch would not be sent.
    for (DrawRange& r : drawRanges) r.start = r.end;
}

void Workload::uploadDrawData(RenderWorker* worker, BufferUploader& uploader) {
    using namespace rhi;
    constexpr uint32_t formatted = RenderBufferFlag::FORMATTED;
    constexpr uint32_t formattedStorage = RenderBufferFlag::FORMATTED | RenderBufferFlag::STORAGE;
    constexpr uint32_t storage = RenderBufferFlag::STORAGE;
    const uint32_t f32 = uint32_t(RenderFormat::R32_FLOAT);
    const uint32_t u8 = uint32_t(RenderFormat::R8_UINT);
    const uint32_t s8 = uint32_t(RenderFormat::R8_SINT);
    const uint32_t u16 = uint32_t(RenderFormat::R16_UINT);
    const uint32_t u32 = uint32_t(RenderFormat::R32_UINT);
    struct Entry {
        const void* data;
        uint32_t range;
        uint64_t stride;
        uint32_t flags;
        uint32_t formats[2];  // the first formatCount are the target's views
        uint32_t formatCount;
        uint32_t slot;
    };
    // Range and slot are separate numberings: rdpTiles is range 18 but goes to drawBuffers[17], so
    // a new row needs both. Materials, transforms, GPU tiles, draw-call tiles and load operations
    // have ranges but no row here. normColors gets two views so that the same bytes can be read as
    // unsigned or signed.
    const Entry entries[] = {
        {positions.data(), RangePositions, 4, formatted, {f32, 0}, 1, 0},
        {positionDeltas.data(), RangePositionDeltas, 4, formatted, {f32, 0}, 1, 1},
        {texcoords.data(), RangeTexcoords, 4, formatted, {f32, 0}, 1, 2},
        {texcoordDeltas.data(), RangeTexcoordDeltas, 4, formatted, {f32, 0}, 1, 3},
        {normColors.data(), RangeNormColors, 1, formattedStorage, {u8, s8}, 2, 4},
        {viewProjIndices.data(), RangeViewProjIndices, 2, formattedStorage, {u16, 0}, 1, 5},
        {worldIndices.data(), RangeWorldIndices, 2, formattedStorage, {u16, 0}, 1, 6},
        {fogIndices.data(), RangeFogIndices, 2, formattedStorage, {u16, 0}, 1, 7},
        {lightIndices.data(), RangeLightIndices, 2, formattedStorage, {u16, 0}, 1, 8},
        {lightCounts.data(), RangeLightCounts, 1, formattedStorage, {u8, 0}, 1, 9},
        {lookAtIndices.data(), RangeLookAtIndices, 2, formattedStorage, {u16, 0}, 1, 10},
        // The render interface has no acceleration-structure input usage to add here.
        {faceIndices.data(), RangeFaceIndices, 4, RenderBufferFlag::INDEX | storage, {0, 0}, 0, 11},
        {modifyPositions.data(), RangeModifyPositions, 4, formatted, {u32, 0}, 1, 12},
        {rdpParams.data(), RangeRDPParams, sizeof(RDPParams), storage, {0, 0}, 0, 13},
        {shaderDescriptions.data(), RangeShaderDescriptions, sizeof(ShaderDescription), storage, {0, 0}, 0, 16},
        {rdpTiles.data(), RangeRDPTiles, sizeof(RDPTile), storage, {0, 0}, 0, 17},
        {viewports.data(), RangeViewports, sizeof(RSPViewport), storage, {0, 0}, 0, 19},
        {fogs.data(), RangeFogs, sizeof(RSPFog), storage, {0, 0}, 0, 20},
        {lights.data(), RangeLights, sizeof(RSPLight), storage, {0, 0}, 0, 21},
        {lookAts.data(), RangeLookAts, sizeof(RSPLookAt), storage, {0, 0}, 0, 22},
        {rdpPositions.data(), RangeRDPPositions, 4, RenderBufferFlag::VERTEX, {0, 0}, 0, 27},
        {rdpTexcoords.data(), RangeRDPTexcoords, 4, RenderBufferFlag::VERTEX, {0, 0}, 0, 28},
        {rdpColors.data(), RangeRDPColors, 4, RenderBufferFlag::VERTEX, {0, 0}, 0, 29},
    };
    // A member rather than a local, so the list and the formats vectors inside it keep their
    // storage between uploads.
    uploads_.resize(std::size(entries));
    for (size_t i = 0; i < std::size(entries); i++) {
        const Entry& e = entries[i];
        BufferUpload& u = uploads_[i];
        // Points at the array's first element, not at the first new one; begin and end are element
        // indices from there. The array must not grow while this pointer is in use, as that could
        // move its data.
        u.data = e.data;
        u.begin = drawRanges[e.range].start;
        u.end = drawRanges[e.range].end;
        u.stride = e.stride;
        u.bufferFlags = e.flags;
        u.formats.assign(e.formats, e.formats + e.formatCount);
        u.target = &drawBuffers[e.slot];
        // A workload's buffers are read only by GPU work that is waited for before the slot
        // is written again.
        u.inPlace = true;
    }
    uploader.submit(worker, uploads_);
}

void Workload::ensureOutputBuffers(rhi::RenderDevice& device) {
    using namespace rhi;
    // worldIndices has one entry per vertex, so its length is the vertex count that sizes the
    // first six buffers: 16 bytes for four floats, 8 for two. The seventh holds 32-bit indices.
    const uint64_t v = worldIndices.size();
    constexpr uint32_t drawn = RenderBufferFlag::VERTEX | RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS;
    constexpr uint32_t world = RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS;
    constexpr uint32_t indices = RenderBufferFlag::INDEX | RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS;
    const struct {
        uint64_t need;
        uint32_t flags;
    } needs[outputBufferCount] = {
        {16 * v, drawn}, {8 * v, drawn}, {16 * v, drawn}, {16 * v, world}, {16 * v, world}, {16 * v, world},
        {4 * uint64_t(testZIndexCount), indices},
    };
    for (uint32_t i = 0; i < outputBufferCount; i++) {
        OutputBuffer& out = outputBuffers[i];
        // A need of zero passes too, so an empty frame creates nothing and the buffer may stay
        // null.
        if (out.capacity >= needs[i].need) continue;
        // Half again the need, rounded up to 256 bytes.
        const uint64_t size = (needs[i].need * 3 / 2 + 255) & ~uint64_t(255);
        // For 1000 vertices at 16 bytes the need is 16000 and the size 24064. Assigning destroys
        // the previous buffer, so the GPU must have finished with it.
        out.buffer = device.createBuffer(RenderBufferDesc::DefaultBuffer(size, needs[i].flags));
        out.capacity = size;
        // The old contents are not copied, so nothing in the new buffer counts as written.
        out.used = 0;
    }
}

void Workload::resetOutputUsage() {
    // Outputs 0 to 2 are the vertex pass's results. Zeroing their counts makes the next
    // VertexProcessor setup start from the first vertex; the buffers and their capacity stay.
    for (uint32_t i = 0; i < 3; i++) outputBuffers[i].used = 0;
}

void Workload::resetWorldOutputUsage() {
    // Outputs 3 to 5 have their own reset, so the world-space results can be restarted without
    // redoing the first three. The index buffer, output 6, belongs to neither group.
    for (uint32_t i = 3; i < 6; i++) outputBuffers[i].used = 0;
}

// ---------------------------------------------------------------- helpers

const char* drawAttributeName(uint32_t bit) {
    // Expects a single bit number rather than a mask, as the literal 26 shows.
    switch (bit) {
    case DrawAttributeZero: return "Zero";
    case DrawAttributeUID: return "UID";
    case DrawAttributeTris: return "Tris";
    case DrawAttributeScissor: return "Scissor";
    case DrawAttributeCombine: return "Combine";
    case DrawAttributeTexture: return "Texture";
    case DrawAttributeOtherMode: return "OtherMode";
    case DrawAttributeGeometryMode: return "GeometryMode";
    case DrawAttributePrimColor: return "PrimColor";
    case DrawAttributeEnvColor: return "EnvColor";
    case DrawAttributeFogColor: return "FogColor";
    case DrawAttributeFillColor: return "FillColor";
    case DrawAttributeBlendColor: return "BlendColor";
    case DrawAttributeLights: return "Lights";
    case 26: return "Extended";
    default: return "Unknown";
    }
}

bool isUnitTextureScale(const DrawCall& drawCall) {
    // The steps have ten fraction bits, so 1024 is 1.0, and 0xFC00 read as a signed 16-bit value
    // is -1024, or -1.0. Each axis is tested by itself, so a rectangle mirrored in only one
    // direction still qualifies.
    auto unit = [](uint16_t step) { return step == 1024 || step == 0xFC00; };
    return unit(drawCall.rectStepS) && unit(drawCall.rectStepT);
}

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures, and works on a copy because vsnprintf consumes its argument
    // list and the second pass needs it intact. For "%d" with 42 it returns 2. An encoding error
    // gives a negative length, which yields an empty string.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        // The extra byte is the string's own terminator position, where vsnprintf writes its zero;
        // without it the last character would be cut off.
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    return text;
}

void stampDebuggerView(const DebuggerState& state, DebuggerView& view) {
    // Copied by value, so later changes in the debugger do not reach a workload already stamped.
    // Workload::reset() leaves this view alone, so it holds until the next stamp.
    view.viewDepthBuffer = state.viewDepthBuffer;
    view.viewFramebuffer = state.selectedFramebufferPair;
    view.viewedImageAddress = state.highlightedFramebufferAddress;
    view.viewDrawCall = state.selectedDrawCall;
    view.interpolationWeight = state.interpolationWeight;
    view.freeCamera = state.freeCamera;
    view.cameraView = state.camera;
    view.cameraInverseView = state.inverseCamera;
    view.cameraProjection = state.cameraProjection;
    view.fieldOfView = state.fieldOfView;
    view.nearPlane = state.nearPlane;
    view.farPlane = state.farPlane;
}

}  // namespace Prism
