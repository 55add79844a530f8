#pragma once
// The framebuffer renderer: turns a workload's framebuffer pairs into GPU commands. Per frame,
// in this order (the workload thread drives it, and so does rendering straight into RDRAM):
//   updateTextureCache         snapshot of the texture cache's descriptors (its one lock)
//   prepareDummyTargets        starts the frame; 4 x 4 placeholder targets
//   recordFramebuffer          per pair: constant buffer, descriptor sets and instructions
//   updateTextureDescriptors   GPU tiles of the frame (cache textures and framebuffer copies)
//   submitUploads              render indices and frame constants; descriptor sets written
//   recordSetup                uploads, vertex processing and texture barriers
//   recordTargetBarriers       per recorded pair: barriers, framebuffer, its instructions
//   waitForUploaders           before the command list runs
//   advanceFrame               after the frame
// Files: framebuffer_renderer.cpp (frame resources), framebuffer_instructions.cpp
// (instruction building, convertScissor), framebuffer_commands.cpp (command recording).
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "application/buffer_uploader.h"
#include "common/fixed_rect.h"
#include "common/vector_types.h"
#include "gbi/draw_call.h"
#include "rhi/rhi.h"
#include "shaders/raster_interfaces.h"
#include "shaders/shader_interfaces.h"

namespace Prism {

class FramebufferManager;
class RenderWorker;
class ShaderCache;
class ShaderLibrary;
class VertexProcessor;
class FramebufferRendererDescriptorSet;
class TextureArrayDescriptorSet;
class FramebufferDescriptorSet;
class RSPVertexTestZDescriptorSet;
struct OutputBuffer;
struct RenderTarget;
struct TargetFramebuffer;
struct Workload;

// ---------------------------------------------------------------- neighbours

// One texture slot of the texture cache: its decoded texture, or the second texture it keeps
// when it has no decoded one.
struct TextureSlot {
    rhi::RenderTexture* texture = nullptr;
    rhi::RenderTexture* secondTexture = nullptr;
};

// What the texture cache says of one texture hash in a frame.
struct TextureUse {
    uint32_t index = 0;       // descriptor index
    float2 tcScale{1.0f, 1.0f};
    float3 dimensions{1.0f, 1.0f, 1.0f};
    bool decoded = false;     // the descriptor holds a decoded image (else raw TMEM)
    bool mipmaps = false;     // the image brings its own mip maps
    bool halfShift = false;   // a replacement made for half the tile's shift
};

// The descriptor state of the texture cache as the renderer copies it once per frame.
struct TextureCacheSnapshot {
    std::vector<uint32_t> textureIds;
    std::vector<TextureSlot> textures;
    std::vector<rhi::RenderTexture*> replacementTextures;  // null where none
    std::vector<uint32_t> freeTextureIndices;
    uint32_t version = 0;          // the cache's change counter
    uint32_t replacementMode = 0;  // 1: draw with replacements
};

// The texture cache as the frame renderer sees it.
class FrameTextureSource {
public:
    virtual ~FrameTextureSource() = default;
    // Copies the descriptor state under the cache's own lock.
    virtual void snapshot(TextureCacheSnapshot& out) = 0;
    // Finds or schedules the texture of a hash and marks it used in the frame.
    virtual TextureUse useTexture(uint64_t textureHash, uint64_t frame) = 0;
};

// A texture cache with nothing in it: frames drawn while no cache serves the frame renderer.
class NoFrameTextures : public FrameTextureSource {
public:
    void snapshot(TextureCacheSnapshot& out) override { out = TextureCacheSnapshot{}; }
    TextureUse useTexture(uint64_t, uint64_t) override { return {}; }
};

// Where a pair's raster pipelines come from: the specialised pipeline of a description (null
// while none is built), the ubershader's pipeline for a depth and coverage state, the three
// post-blend passes and the pipeline layout all of them share.
class RasterPipelineSource {
public:
    virtual ~RasterPipelineSource() = default;
    virtual const rhi::RenderPipelineLayout* pipelineLayout() = 0;
    virtual const rhi::RenderPipeline* specializedPipeline(const ShaderDescription& description) = 0;
    virtual const rhi::RenderPipeline* uberPipeline(bool zCmp, bool zUpd, bool cvgAdd) = 0;
    virtual std::array<const rhi::RenderPipeline*, 3> postBlendPipelines() = 0;
};

// The shader cache as a pipeline source: its specialised pipelines, and its ubershader's
// (whose creation threads are joined on first use).
class ShaderCachePipelines : public RasterPipelineSource {
public:
    explicit ShaderCachePipelines(ShaderCache* cache) : cache(cache) {}
    const rhi::RenderPipelineLayout* pipelineLayout() override;
    const rhi::RenderPipeline* specializedPipeline(const ShaderDescription& description) override;
    const rhi::RenderPipeline* uberPipeline(bool zCmp, bool zUpd, bool cvgAdd) override;
    std::array<const rhi::RenderPipeline*, 3> postBlendPipelines() override;

    ShaderCache* cache;
};

// A second compute stage that runs after vertex processing (the world-space passes).
class WorldProcessor {
public:
    virtual ~WorldProcessor() = default;
    virtual void recordProcess(RenderWorker* worker, ShaderLibrary* library, OutputBuffer* outputBuffers) = 0;
};

// ---------------------------------------------------------------- records

// One GPU step of a framebuffer pair.
struct RenderInstruction {
    enum Kind : uint32_t {
        EndVertexTest = 0,  // closes a depth-tested run; records nothing
        Triangles = 2,      // indexed, from the vertex-processing output
        RDPTriangles = 3,   // raw RDP triangles
        Rectangle = 4,      // a transformed rectangle
        Clear = 5,
        VertexTest = 6,     // tests vertices against the depth buffer on the GPU
    };
    enum Flag : uint8_t { FlagTestedIndices = 1, FlagPostBlend = 2, FlagPostBlendSinglePass = 4 };

    uint32_t kind = EndVertexTest;
    // Kinds 2-4.
    ShaderDescription description;
    const rhi::RenderPipeline* pipeline = nullptr;
    // Kind 5: the rectangle in target pixels and the value (colour, or the depth in [0]); a
    // fill of two colours then clears clearColumnCount rectangles of the renderer's
    // clearColumns from clearColumnStart (its odd console columns) with clearOddValue.
    rhi::RenderRect clearRect;
    float clearValue[4] = {};
    float clearOddValue[4] = {};
    uint32_t clearColumnStart = 0;
    uint32_t clearColumnCount = 0;
    // Kind 6.
    interop::RSPVertexTestZCB vertexTest{};

    float2 screenScale{1.0f, 1.0f};
    float2 screenOffset{0.0f, 0.0f};
    rhi::RenderRect scissor;
    uint32_t start = 0;
    uint32_t triangleCount = 0;
    uint8_t flags = 0;
};

// One per recorded pair of the frame; made empty, then kept and reused frame after frame.
struct FramebufferRecord {
    FramebufferRecord();
    ~FramebufferRecord();
    FramebufferRecord(FramebufferRecord&&) noexcept;
    FramebufferRecord& operator=(FramebufferRecord&&) noexcept;

    struct ListEntry {
        uint32_t listIndex = 0;
        uint32_t flags = 0;
    };

    std::unique_ptr<rhi::RenderBuffer> paramsBuffer;  // FramebufferParams, 256 bytes, upload heap
    std::unique_ptr<FramebufferDescriptorSet> depthReadSet;
    std::unique_ptr<FramebufferDescriptorSet> depthWriteSet;
    std::set<RenderTarget*> sampledTargets;
    const TargetFramebuffer* targets = nullptr;
    std::vector<std::vector<uint32_t>> instructionLists;
    std::vector<ListEntry> listOrder;
    rhi::RenderViewport viewport;
};

struct RecordFramebufferParams {
    RenderWorker* worker = nullptr;
    // The colour target (or none), the depth target (always: callers substitute a placeholder)
    // and the two framebuffers.
    const TargetFramebuffer* targets = nullptr;
    Workload* workload = nullptr;
    uint32_t pairIndex = 0;
    int32_t nativeWidth = 0;  // console pixels the picture is laid out in
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
    RasterPipelineSource* shaderCache = nullptr;
    float resolutionScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // x, y: target pixels per console pixel
    float aspectSource = 1.0f;
    float aspectTarget = 1.0f;
    float originFactor = 0.0f;  // how far edges anchored by an extended origin follow it
    float horizontalMisalignment = 0.0f;
    uint64_t submissionFrame = 0;
    bool ubershadersOnly = false;
    bool fixNoiseDither = false;
    bool fixNoiseDitherSinglePass = false;
    uint32_t maxDrawCalls = 0xFFFFFFFFu;
};

// The scissor in target pixels: edges anchored at the extended origins (2048: none),
// stretched around them, scaled, and snapped to the vertical scale on anchored edges.
rhi::RenderRect convertScissor(const FixedRect& rect, const float2& scale, int32_t nativeWidth, float stretch, float originFactor,
                               int32_t shift, uint16_t originLeft, uint16_t originRight);

// ---------------------------------------------------------------- the renderer

class FramebufferRenderer {
public:
    struct PendingTextureWrite {
        rhi::RenderTexture* texture = nullptr;
        uint32_t index = 0;
        rhi::RenderTextureView* view = nullptr;
    };
    struct VertexView {
        const rhi::RenderBuffer* buffer = nullptr;
        uint64_t offset = 0;
        uint32_t size = 0;
    };

    FramebufferRenderer(rhi::RenderDevice* device, ShaderLibrary* shaderLibrary);
    ~FramebufferRenderer();
    FramebufferRenderer(const FramebufferRenderer&) = delete;
    FramebufferRenderer& operator=(const FramebufferRenderer&) = delete;

    // ---- frame resources
    void releaseDummyTargets();
    void prepareDummyTargets(RenderWorker* worker, bool viewUbershaders, float ditherNoiseStrength,
                             const rhi::RenderMultisampling& multisampling);
    void updateTextureCache(FrameTextureSource& cache);
    void updateTextureDescriptors(const DrawCallTile* tiles, uint32_t count, interop::GPUTile* gpuTiles, FramebufferManager& manager,
                                  FrameTextureSource& cache, uint64_t frame);
    void submitUploads(RenderWorker* worker, UploadTarget* drawBuffers, OutputBuffer* outputBuffers);
    void recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& uploaders, VertexProcessor* vertexProcessor,
                     WorldProcessor* worldProcessor, OutputBuffer* outputBuffers);
    void waitForUploaders();
    void advanceFrame() { frameParams.frameCount++; }

    // ---- one pair
    void recordFramebuffer(const RecordFramebufferParams& params);
    void recordTargetBarriers(RenderWorker* worker, uint32_t recordIndex);
    void recordInstructions(RenderWorker* worker, FramebufferRecord& record, const TargetFramebuffer& targets,
                            const std::vector<uint32_t>& list, bool& depthReadMode);

    // ---- state
    rhi::RenderDevice* device = nullptr;
    TextureCacheSnapshot textureSnapshot;
    uint32_t textureCount = 0;
    std::vector<RenderInstruction> instructions;
    std::vector<rhi::RenderRect> clearColumns;  // of two-colour fills (RenderInstruction kind 5)
    std::vector<interop::RenderIndices> renderIndices;
    std::vector<PendingTextureWrite> pendingTextureWrites;
    std::vector<rhi::RenderTextureBarrier> pendingTextureBarriers;
    std::unique_ptr<BufferUploader> uploader;
    static constexpr rhi::RenderInputSlot vertexInputSlots[3] = {
        {0, 16, rhi::RenderInputSlotClassification::PER_VERTEX_DATA},
        {1, 8, rhi::RenderInputSlotClassification::PER_VERTEX_DATA},
        {2, 16, rhi::RenderInputSlotClassification::PER_VERTEX_DATA},
    };
    std::array<rhi::RenderCommandList::VertexBufferView, 3> triangleVertexViews{};
    std::array<rhi::RenderCommandList::VertexBufferView, 3> rdpVertexViews{};
    rhi::RenderCommandList::IndexBufferView triangleIndexView{};
    rhi::RenderBuffer* testedIndexBuffer = nullptr;
    rhi::RenderCommandList::IndexBufferView testedIndexView{};
    UploadTarget renderIndicesBuffer;
    UploadTarget frameParamsBuffer;
    const rhi::RenderPipelineLayout* rasterPipelineLayout = nullptr;
    std::array<const rhi::RenderPipeline*, 3> postBlendPipelines{};
    std::unique_ptr<FramebufferRendererDescriptorSet> frameSet;
    std::unique_ptr<TextureArrayDescriptorSet> textureSet;
    std::unique_ptr<rhi::RenderTexture> colorDummy, depthDummy;
    std::unique_ptr<rhi::RenderTextureView> colorDummyView, depthDummyView;
    bool colorDummyReady = false;
    bool depthDummyReady = false;
    // Every slot of the texture array that holds no texture of the frame holds this: 4 KB of
    // zero TMEM. A draw whose tile names an empty slot (no texture cache, a texture released,
    // an invalid tile) then reads zeros instead of an unwritten descriptor, which the device
    // may not survive.
    std::unique_ptr<rhi::RenderTexture> emptySlotTexture;
    std::unique_ptr<rhi::RenderBuffer> emptySlotBytes;
    bool emptySlotReady = false;
    std::vector<uint32_t> appliedTextureIds;
    uint32_t appliedCacheVersion = 0;
    bool appliedCacheVersionValid = false;
    uint32_t appliedReplacementMode = 0;
    std::unique_ptr<RSPVertexTestZDescriptorSet> depthTestSet;
    interop::FrameParams frameParams{0, 0, 1.0f};
    ShaderLibrary* shaderLibrary = nullptr;
    std::vector<FramebufferRecord> framebufferRecords;
    std::vector<BufferUploader*> recordedUploaders;
    uint32_t recordCount = 0;

private:
    void forgetAppliedTextures();
};

}  // namespace Prism
