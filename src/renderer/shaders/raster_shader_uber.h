#pragma once
// The raster ubershader: the shader pair that reads a draw's five words at run time, the
// pipeline layout every raster pipeline shares, eight pipelines covering the fixed-function
// states a draw may need (index = zCmp + 2 zUpd + 4 cvgAdd; all blend with memory, none culls,
// none clips at the near plane) and the three post-blend pipelines.
//
// The eight pipelines are made on up to eight threads started by the constructor, so set-up
// does not wait for the driver: request i goes to thread i mod n. Index 0 is made first (it is
// the first request of thread 0); the other threads start only once it exists. Readers call
// waitForPipelines, which joins the threads, before they read `pipelines`.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "rhi/rhi.h"
#include "rhi/shader_table.h"
#include "shaders/raster_shader.h"

namespace Prism {

class ShaderLibrary;

// The layout every raster pipeline uses: set 0 the raster frame set (with the acceleration
// structure when the device has ray tracing), sets 1 and 2 the boundless texture set, set 3
// the framebuffer set; 32 bytes of push constants (RasterParams) for the vertex and pixel stages.
std::unique_ptr<rhi::RenderPipelineLayout> createRasterPipelineLayout(rhi::RenderDevice* device, const ShaderLibrary& library);

class RasterShaderUber {
public:
    static constexpr uint32_t PipelineCount = 8;
    static constexpr uint32_t MaxThreadCount = 8;
    // postBlendPipelines: destination + source, destination - source (second pass of two),
    // destination - source (single pass).
    enum PostBlend : uint32_t { PostBlendAdd = 0, PostBlendSubtract = 1, PostBlendSinglePass = 2 };

    // An empty ubershader: no shaders, no layout, no pipelines (shader formats other than SPIR-V).
    RasterShaderUber() = default;
    // Makes the shaders (from `shaders`, by name), the layout and the post-blend pipelines,
    // and starts min(threadCount, 8) creation threads (at least one). A shader format other
    // than SPIR-V leaves the object empty.
    RasterShaderUber(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat, const rhi::RenderMultisampling& multisampling,
                     const ShaderLibrary* shaderLibrary, uint32_t threadCount);
    RasterShaderUber(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat, const rhi::RenderMultisampling& multisampling,
                     const ShaderLibrary* shaderLibrary, uint32_t threadCount, const rhi::EmbeddedShaderTable& shaders);
    virtual ~RasterShaderUber();
    RasterShaderUber(const RasterShaderUber&) = delete;
    RasterShaderUber& operator=(const RasterShaderUber&) = delete;

    static uint32_t pipelineIndex(bool zCmp, bool zUpd, bool cvgAdd) { return (zCmp ? 1u : 0u) + (zUpd ? 2u : 0u) + (cvgAdd ? 4u : 0u); }
    // pipelines[pipelineIndex(...)]; call waitForPipelines first.
    rhi::RenderPipeline* getPipeline(bool zCmp, bool zUpd, bool cvgAdd) const { return pipelines[pipelineIndex(zCmp, zUpd, cvgAdd)].get(); }
    // Joins the creation threads once, then drops the request lists and the two shaders. A
    // second call does nothing. Throws std::system_error (resource deadlock) when called from a
    // creation thread.
    void waitForPipelines();

    std::array<std::unique_ptr<rhi::RenderPipeline>, PipelineCount> pipelines;
    std::array<std::unique_ptr<rhi::RenderPipeline>, 3> postBlendPipelines;
    std::mutex pipelineMutex;                 // guards the making of pipelines[0]
    std::condition_variable pipelineCondition;  // pipelines[0] was made (or refused)
    std::unique_ptr<rhi::RenderPipelineLayout> pipelineLayout;
    std::vector<std::vector<RasterPipelineRequest>> threadRequests;
    std::vector<std::thread> threads;
    std::unique_ptr<rhi::RenderShader> vertexShader, pixelShader;
    bool joined = false;

private:
    void createPipelines(uint32_t thread);
    bool firstPipelineDone = false;  // under pipelineMutex
};

}  // namespace Prism
