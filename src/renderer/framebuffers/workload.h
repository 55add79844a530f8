#pragma once
// Everything the renderer gathers from one emulated frame: the draw data in flat arrays
// ready for upload, the framebuffer pairs with their projections and draw calls, and the GPU
// buffers the data goes to.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/fixed_rect.h"
#include "common/vector_types.h"
#include "framebuffers/framebuffer_operation.h"
#include "framebuffers/matrix_math.h"
#include "framebuffers/projection.h"
#include "framebuffers/ram_image_cache.h"
#include "gpu/buffer_uploader.h"
#include "records/console_records.h"
#include "records/draw_call.h"
#include "rhi/rhi.h"
#include "shaders/raster_interfaces.h"

namespace Prism {

// The allocator of the per-vertex arrays. A resize to a larger size leaves the new elements
// as the storage held them (where their type keeps no value of its own to set): a vertex load
// grows each array once and writes every new element right after, so zeroing them first would
// be work thrown away. Whoever grows one without writing every new element gives the value,
// resize(n, value).
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <typename U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}

    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        if constexpr (!std::is_trivially_copyable_v<U> || !std::is_trivially_destructible_v<U>) ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T>
using VertexArray = std::vector<T, UnfilledAllocator<T>>;

// Shader-side records (little-endian, as the GPU programs read them), shared with the HLSL.
using RDPParams = interop::RDPParams;
using RDPTile = interop::RDPTile;
using GPUTile = interop::GPUTile;

struct RSPLight {
    float3 posDir;
    float3 col;
    float3 colc;
    uint32_t kc = 0, kl = 0, kq = 0;
};
static_assert(sizeof(RSPLight) == 48);

struct RSPLookAt {
    float3 x;
    float3 y;
};
static_assert(sizeof(RSPLookAt) == 24);

// A developer message for the inspector: kind 0 a TMEM load, 1 a texture tile, 2 a
// blender; `index` the load, tile or draw it is about.
struct WorkloadMessage {
    std::string text;
    uint32_t kind = 0;
    uint32_t index = 0;
};

// The transforms recorded in a frame by the console address their matrix was loaded from
// (address, transform index), in the order of a multimap: by address, and in recording order
// among equal addresses. A flat array: recording appends, and only a look-up sorts what was
// appended since the last one.
class TransformAddressIndex {
public:
    using value_type = std::pair<uint32_t, uint32_t>;
    using const_iterator = std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    void insert(const value_type& entry) { entries_.push_back(entry); }
    void clear() {
        entries_.clear();
        sorted_ = 0;
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The entries of one address, in recording order.
    std::pair<const_iterator, const_iterator> equal_range(uint32_t address) const;
    const_iterator begin() const {
        settle();
        return entries_.begin();
    }
    const_iterator end() const {
        settle();
        return entries_.end();
    }
    friend bool operator==(const TransformAddressIndex& a, const std::multimap<uint32_t, uint32_t>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const value_type& x, const auto& y) {
                   return x.first == y.first && x.second == y.second;
               });
    }

private:
    // Sorts the entries appended since the last look-up and merges them in after the rest.
    void settle() const;
    mutable std::vector<value_type> entries_;
    mutable size_t sorted_ = 0;  // entries_[0, sorted_) are in order
};

// One colour image and one depth image that a run of draws renders into.
struct FramebufferPair {
    void reset();
    bool isEmpty() const;
    // Inline: every triangle asks.
    bool isCurrentProjection(uint32_t projectionIndex, uint32_t projectionType) const {
        if (projectionCount == 0) return false;
        const Projection& last = projections[projectionCount - 1];
        return last.type == projectionType && last.index == projectionIndex;
    }
    // Appends a projection; returns its position.
    uint32_t addProjection(uint32_t projectionIndex, uint32_t projectionType);
    // Adds the draw call to the last projection and updates the pair's flags and counts.
    void addDrawCall(const DrawCall& drawCall);
    // False only for a pair whose single draw call is a rectangle blending the blend colour
    // by the memory alpha.
    bool isNotBlendColorRect() const;

    uint32_t colorAddress = 0;
    uint8_t colorFmt = 0;
    uint8_t colorSiz = 0;
    uint16_t colorWidth = 0;
    uint8_t colorDiscard = 0;
    uint32_t depthAddress = 0;
    uint8_t depthDiscard = 0;
    uint32_t pairFlags = 0;  // bit 0: this pair fills the next pair's depth image
    uint64_t tag = 0;
    uint64_t tagHash = 0;
    std::vector<Projection> projections;
    uint32_t projectionCount = 0;
    uint32_t drawCallCount = 0;
    uint8_t depthTested = 0;
    uint8_t depthWritten = 0;
    uint8_t needsFlush = 0;
    uint8_t fillOnly = 1;
    std::vector<uint32_t> discardAddresses;
    std::vector<FramebufferOperation> framebufferOperations;  // run before the pair is drawn
    int32_t ditherCounts[4] = {};
    FixedRect drawRect;
    FixedRect colorRect;
    FixedRect depthRect;
    uint32_t endReason = 0;
};

struct OutputBuffer {
    std::unique_ptr<rhi::RenderBuffer> buffer;
    uint64_t capacity = 0;
    uint64_t used = 0;
};

// The debugger's view switches as one workload carries them.
struct DebuggerView {
    bool viewDepthBuffer = false;
    int32_t viewFramebuffer = -1;   // the one pair drawn; -1 every pair
    uint32_t viewedImageAddress = 0;
    int32_t viewDrawCall = -1;      // frame-wide calls 0..value drawn; -1 every call
    float interpolationWeight = 1.0f;
    bool freeCamera = false;
    float4x4 cameraView = float4x4::identity();
    float4x4 cameraInverseView;
    float4x4 cameraProjection;
    float fieldOfView = 0.75f;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;

    // Whether the view lets a pair, and a call (by its frame-wide number), be drawn.
    bool drawsPair(uint32_t pair) const { return viewFramebuffer < 0 || uint32_t(viewFramebuffer) == pair; }
    bool drawsCall(uint32_t frameCall) const { return viewDrawCall < 0 || frameCall <= uint32_t(viewDrawCall); }
    // How many calls of a pair may be drawn, its first call being the frame's `callsBefore`-th.
    uint32_t pairCallLimit(uint32_t pair, uint64_t callsBefore) const {
        if (!drawsPair(pair)) return 0;
        if (viewDrawCall < 0) return 0xFFFFFFFFu;
        const uint64_t end = uint64_t(viewDrawCall) + 1;
        return end <= callsBefore ? 0u : uint32_t(end - callsBefore);
    }
};

struct Workload {
    // Counted draw-data arrays, in the order of `drawRanges`.
    enum Range : uint32_t {
        RangePositions, RangePositionDeltas, RangeTexcoords, RangeTexcoordDeltas, RangeNormColors,
        RangeViewProjIndices, RangeWorldIndices, RangeFogIndices, RangeLightIndices, RangeLightCounts,
        RangeLookAtIndices, RangeFaceIndices, RangeModifyPositions, RangeRDPParams, RangeMaterials,
        RangeShaderDescriptions, RangeViewProjTransforms, RangeWorldTransforms, RangeRDPTiles, RangeGPUTiles,
        RangeDrawCallTiles, RangeViewports, RangeFogs, RangeLights, RangeLookAts, RangeLoadOperations,
        RangeRDPPositions, RangeRDPTexcoords, RangeRDPColors, RangeCount
    };
    static constexpr uint32_t drawBufferCount = 30;
    static constexpr uint32_t outputBufferCount = 7;

    Workload();

    void reset();
    void resetWithId(uint64_t frame);
    void resetDrawData();
    // Starts a new framebuffer pair; false when the last pair was empty and is reused.
    bool addEntry(uint32_t colorAddress, uint8_t fmt, uint8_t siz, uint16_t width, uint32_t depthAddress);
    uint32_t currentIndex() const { return fbPairCount == 0 ? 0 : fbPairCount - 1; }
    void updateRangeEnds();
    void beginNextRanges();
    // Hands the not yet uploaded ranges of the draw data to the uploader.
    void uploadDrawData(RenderWorker* worker, BufferUploader& uploader);
    // Grows the GPU-written buffers to the frame's vertex and index counts.
    void ensureOutputBuffers(rhi::RenderDevice& device);
    void resetOutputUsage();
    void resetWorldOutputUsage();

    uint64_t submissionFrame = 0;

    // The per-vertex arrays: a vertex load grows each by its vertices and writes them at once.
    VertexArray<float> positions;          // 3 per vertex
    VertexArray<float> positionDeltas;     // 3 per vertex
    VertexArray<float> texcoords;          // 2 per vertex
    VertexArray<float> texcoordDeltas;     // 2 per vertex
    VertexArray<uint8_t> normColors;       // 4 per vertex
    VertexArray<uint16_t> viewProjIndices;
    VertexArray<uint16_t> worldIndices;    // its length is the vertex count
    VertexArray<uint16_t> fogIndices;
    VertexArray<uint16_t> lightIndices;
    VertexArray<uint8_t> lightCounts;
    VertexArray<uint16_t> lookAtIndices;
    std::vector<uint32_t> faceIndices;     // three per triangle
    std::vector<uint32_t> modifyPositions; // pairs
    VertexArray<float4> transformedPositions;
    VertexArray<float4> screenPositions;
    std::vector<RDPParams> rdpParams;
    std::vector<MaterialProperties> materials;
    std::vector<ShaderDescription> shaderDescriptions;
    std::vector<float4x4> viewTransforms;
    std::vector<float4x4> projTransforms;
    std::vector<float4x4> viewProjTransforms;
    std::vector<uint32_t> worldGroupIndices;
    std::vector<uint32_t> worldSegmentedAddresses;
    std::vector<uint32_t> worldPhysicalAddresses;
    std::vector<uint32_t> worldVertexStarts;
    std::vector<uint32_t> viewProjGroupIndices;
    std::vector<float4x4> worldTransforms;
    std::vector<RDPTile> rdpTiles;
    std::vector<GPUTile> gpuTiles;
    std::vector<DrawCallTile> drawCallTiles;
    std::vector<RSPViewport> viewports;
    std::vector<uint16_t> viewportClipRatios;  // 4 per view-projection
    std::vector<uint16_t> viewportOrigins;
    std::vector<RSPFog> fogs;
    std::vector<RSPLight> lights;
    std::vector<RSPLookAt> lookAts;
    std::vector<LoadOperation> loadOperations;
    std::vector<float> rdpPositions;  // 4 per RDP vertex
    std::vector<float> rdpTexcoords;  // 2 per RDP vertex
    std::vector<float> rdpColors;     // 4 per RDP vertex
    std::vector<MatrixGroup> matrixGroups;
    std::vector<SceneLight> sceneLights;        // given to every perspective projection of the frame
    std::vector<uint16_t> lookAtSlots;          // look-at index << 2, chosen through stateLookAtIndices
    std::vector<uint32_t> stateLookAtIndices;   // per draw-call state index (DrawCall::stateIndex)

    struct DrawRange {
        uint64_t start = 0;
        uint64_t end = 0;
    };
    DrawRange drawRanges[RangeCount];
    UploadTarget drawBuffers[drawBufferCount];
    OutputBuffer outputBuffers[outputBufferCount];
    std::vector<FramebufferPair> fbPairs;
    std::vector<WorkloadMessage> messages;
    std::vector<DrawCallCapture> s2dCommands;
    uint32_t fbPairCount = 0;
    uint32_t fbPairSubmitted = 0;
    uint32_t drawCallCount = 0;
    RAMImageCache ramImageCache;
    TransformAddressIndex transformsByAddress;  // physical address -> transform index
    uint32_t testZIndexCount = 0;
    float ditherNoiseStrength = 1.0f;
    float4 framePosition;
    // Stamped when the frame is handed to the workload thread.
    uint64_t id = 0;         // counts submitted workloads from 1
    uint64_t presentId = 0;  // the last screen update queued before it
    uint32_t gameFrameRate = 0;  // 0: not known
    uint32_t viewWidth = 0, viewHeight = 0;  // the picture the video interface shows; 0: none
    bool paused = false;  // a repeat of the last frame while the game is paused
    float pausedInterpolationWeight = 1.0f;
    bool interpolationReset = false;  // the game asked for no interpolation into this frame
    DebuggerView debuggerView;

    // Frame interpolation. The game's settings: the wrap period of texture coordinates (S, T;
    // 0 wraps nothing) and a camera that replaces the view and projection of one perspective
    // projection group (by its position among the frame's perspective groups).
    float2 texcoordWrap;
    bool cameraOverride = false;
    uint32_t cameraOverrideGroup = 0;
    float4x4 cameraOverrideView = float4x4::identity();
    float4x4 cameraOverrideProjection = float4x4::identity();
    // Written by the matching against the previous game frame: the first world transform of
    // each game-given group id (match by id), and the transforms in no group.
    std::map<uint32_t, uint32_t> groupIdMap;
    std::vector<uint32_t> ungroupedTransforms;
    // Written for every drawn frame: the transforms at the frame's position between the two
    // game frames, and at the position of the frame drawn before it.
    std::vector<Float4x4> interpViewTransforms, interpProjTransforms, interpViewProjTransforms;
    std::vector<Float4x4> prevInterpViewTransforms, prevInterpProjTransforms, prevInterpViewProjTransforms;
    std::vector<Float4x4> prevInterpWorldTransforms, normalTransforms, interpWorldTransforms;
    std::vector<RDPTile> interpTiles;
    std::vector<RSPLookAt> interpLookAts;
    // GPU buffers of the interpolated data: the world transforms go to drawBuffers[SlotWorldTransforms],
    // the view-projections to SlotViewProjTransforms, tiles and look-ats to their draw-data slots.
    static constexpr uint32_t SlotPositionDeltas = 1, SlotTexcoordDeltas = 3, SlotRDPTiles = 17, SlotGPUTiles = 18, SlotLookAts = 22,
                              SlotWorldTransforms = 23, SlotViewProjTransforms = 24,
                              SlotPrevWorldTransforms = 25, SlotNormalTransforms = 26;

private:
    // Element count of each counted array, in `Range` order.
    uint64_t rangeLength(uint32_t range) const;
    std::vector<BufferUpload> uploads_;
};

struct DebuggerState;
// Copies the debugger's view switches and free camera into the workload's view.
void stampDebuggerView(const DebuggerState& state, DebuggerView& view);

// Display name of a draw-attribute bit ("Unknown" for bits without one).
const char* drawAttributeName(uint32_t bit);
inline uint32_t testBit(uint32_t word, uint32_t bit) { return (word >> bit) & 1u; }
inline void clearBits(uint32_t& word) { word = 0; }
// The draw call's rectangle steps are each one texel per pixel, forwards or backwards.
bool isUnitTextureScale(const DrawCall& drawCall);
// printf-style formatting into a string.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Prism
