#pragma once
// What drawing a framebuffer pair into the memory image needs of the framebuffer renderer, in
// the order rendering to RAM calls it: start a frame, turn each pair's draw calls into
// instructions, upload the frame's data, record the set-up, then per pair its barriers and
// draws, wait for the uploads, and end the frame.
#include <cstdint>
#include <vector>

#include "rhi/rhi.h"

namespace Prism {

class BufferUploader;
class FrameTextureSource;
class FramebufferManager;
class FramebufferRenderer;
class RasterPipelineSource;
class RenderWorker;
class VertexProcessor;
struct TargetFramebuffer;
struct Workload;

// One pair to draw at native size (scale 1, no aspect change).
struct PairRecordRequest {
    RenderWorker* worker = nullptr;
    TargetFramebuffer* targets = nullptr;
    Workload* workload = nullptr;
    uint32_t pairIndex = 0;
    uint32_t width = 0;   // the colour image's width: native and target width
    uint32_t height = 0;  // the pair's colour height: native and target height
    uint64_t submissionFrame = 0;
    bool fixNoiseDither = false;
    bool fixNoiseDitherSinglePass = false;
};

class PairRecorder {
public:
    virtual ~PairRecorder() = default;
    virtual void prepareDummyTargets(RenderWorker* worker, float ditherNoiseStrength, const rhi::RenderMultisampling& multisampling) = 0;
    virtual void recordFramebuffer(const PairRecordRequest& request) = 0;
    virtual void updateTextureCache() = 0;
    // Descriptors of the workload's tiles [first, first + count).
    virtual void updateTextureDescriptors(Workload& workload, uint32_t first, uint32_t count) = 0;
    virtual void submitUploads(RenderWorker* worker, Workload& workload) = 0;
    // `vertexProcessing`: the frame's vertices are processed before the first pair.
    virtual void recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& uploaders, bool vertexProcessing,
                             Workload& workload) = 0;
    virtual void recordTargetBarriers(RenderWorker* worker, uint32_t recordIndex) = 0;
    virtual void waitForUploaders() = 0;
    virtual void advanceFrame() = 0;
};

// The framebuffer renderer drawing pairs at native size with the given pipelines and textures,
// and the vertex processor running before the first pair of a frame.
class FramebufferRendererRecorder : public PairRecorder {
public:
    FramebufferRendererRecorder(FramebufferRenderer& renderer, RasterPipelineSource& pipelines, FrameTextureSource& textures,
                                FramebufferManager& manager, VertexProcessor* vertexProcessor)
        : renderer(renderer), pipelines(pipelines), textures(textures), manager(manager), vertexProcessor(vertexProcessor) {}
    void prepareDummyTargets(RenderWorker* worker, float ditherNoiseStrength, const rhi::RenderMultisampling& multisampling) override;
    void recordFramebuffer(const PairRecordRequest& request) override;
    void updateTextureCache() override;
    void updateTextureDescriptors(Workload& workload, uint32_t first, uint32_t count) override;
    void submitUploads(RenderWorker* worker, Workload& workload) override;
    void recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& uploaders, bool vertexProcessing,
                     Workload& workload) override;
    void recordTargetBarriers(RenderWorker* worker, uint32_t recordIndex) override;
    void waitForUploaders() override;
    void advanceFrame() override;

    FramebufferRenderer& renderer;
    RasterPipelineSource& pipelines;
    FrameTextureSource& textures;
    FramebufferManager& manager;
    VertexProcessor* vertexProcessor;
    uint64_t frame = 0;  // the texture cache's frame the tiles are used in
};

}  // namespace Prism
