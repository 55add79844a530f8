#pragma once
// Specialised raster shaders and the graphics pipelines of every raster draw.
//
// A RasterShader is the raster program made for one ShaderDescription: for SPIR-V, the
// description's vertex and pixel modules with its five words folded in as specialisation
// constants (ids 0 omL, 1 omH, 2 ccL, 3 ccH, 4 flags), and a pipeline whose fixed-function
// state (blending, culling, depth, coverage) is derived from the same words. Any other shader
// format makes no shaders and no pipeline (DXIL is not built here).
//
// createRasterPipeline makes the pipeline of a RasterPipelineRequest; the ubershader
// (raster_shader_uber.h) builds its eight pipelines with it as well.
#include <cstdint>
#include <memory>
#include <vector>

#include "rhi/rhi.h"
#include "shaders/raster_specialization.h"
#include "shaders/shader_description.h"

namespace Prism {

class ShaderCompiler;

// The vertex streams every raster pipeline reads, one slot each, per vertex: slot 0
// POSITION float4 (stride 16), slot 1 TEXCOORD float2 (stride 8), slot 2 COLOR float4
// (stride 16).
extern const rhi::RenderInputSlot rasterInputSlots[3];
extern const rhi::RenderInputElement rasterInputElements[3];

// Everything needed to make one raster graphics pipeline.
struct RasterPipelineRequest {
    rhi::RenderDevice* device = nullptr;
    const rhi::RenderPipelineLayout* pipelineLayout = nullptr;
    const rhi::RenderShader* vertexShader = nullptr;
    const rhi::RenderShader* pixelShader = nullptr;
    bool alphaBlend = false;      // dual-source blend with the colour already in the target
    bool culling = false;         // cull front faces
    bool noNearClipping = false;  // depth clipping off
    bool zCmp = false;            // depth test (less)
    bool zUpd = false;            // depth write
    bool cvgAdd = false;          // the pixel's alpha is added to the stored alpha
    bool usesHDR = false;         // colour target of 16 bits per channel
    std::vector<rhi::RenderSpecConstant> specConstants;
    rhi::RenderMultisampling multisampling;
};

// Whether the blender reads the colour in memory: the blender selectors of `omL` (P, A, M, B
// of each cycle) and FORCE_BL, for the cycle type in `omH`.
bool rasterReadsMemory(uint32_t omL, uint32_t omH);

// A request with the fixed-function state of `description` (copy mode never blends, culls or
// touches depth; Z mode 3 turns the depth test off) and the given multisampling; device,
// layout and shaders are left null for the caller.
RasterPipelineRequest rasterPipelineRequest(const ShaderDescription& description, const rhi::RenderMultisampling& multisampling);

// The graphics-pipeline description of a request. Points into `request` (its specialisation
// constants) and into the shared vertex layout: valid while the request lives.
rhi::RenderGraphicsPipelineDesc rasterPipelineDesc(const RasterPipelineRequest& request);

// The request's pipeline on its device; null when the device refuses it or a shader is missing.
std::unique_ptr<rhi::RenderPipeline> createRasterPipeline(const RasterPipelineRequest& request);

// A specialised raster shader: its description and its graphics pipeline. Owned by the shader
// cache; complete when constructed.
class RasterShader {
public:
    // A shader with no pipeline (other shader formats, and the cache's tests).
    explicit RasterShader(const ShaderDescription& description) : description(description) {}
    // Makes both shaders and the pipeline. SPIR-V: specialises the description's modules from
    // `specializers` (parsed at set-up, only read here). Throws std::runtime_error, with nothing
    // made, when a module is missing or cannot be specialised, or when the device refuses a
    // shader or the pipeline: the draw keeps the ubershader. Safe on several threads at once.
    RasterShader(rhi::RenderDevice* device, const ShaderDescription& description, const rhi::RenderPipelineLayout* pipelineLayout,
                 rhi::RenderShaderFormat shaderFormat, const rhi::RenderMultisampling& multisampling, ShaderCompiler* compiler,
                 const RasterSpirvModules* specializers);
    virtual ~RasterShader();
    RasterShader(const RasterShader&) = delete;
    RasterShader& operator=(const RasterShader&) = delete;

    ShaderDescription description;
    rhi::RenderDevice* device = nullptr;
    std::unique_ptr<rhi::RenderPipeline> pipeline;
};

}  // namespace Prism
