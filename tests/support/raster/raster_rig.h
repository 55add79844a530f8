#pragma once
// Everything a raster draw needs on a real device, for tests and benchmarks: the pipeline
// layout of the raster shaders (sets 0-3 and the 32-byte push constants), the per-draw
// buffers, a texture set holding raw TMEM and decoded images, colour and depth targets, and
// pipelines of a chosen state made by the renderer's raster pipeline builder.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "raster_model.h"
#include "rhi/rhi.h"
#include "shaders/descriptor_sets.h"
#include "shaders/raster_shader.h"
#include "shaders/shader_library.h"

namespace rastermodel {

// The raster pipelines' vertex streams: positions (float4), texture coordinates (float2) and
// colours (float4), one slot each.
using Prism::rasterInputElements;
using Prism::rasterInputSlots;

struct Vertex {
    float position[4];
    float uv[2];
    float color[4];
};

class RasterRig {
public:
    RasterRig(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device, uint32_t width, uint32_t height);
    ~RasterRig();

    // Shaders of the renderer's table by name; null when missing.
    std::unique_ptr<rhi::RenderShader> shader(const char* name, const char* entry) const;
    // A raster pipeline (createRasterPipeline's state) for a chosen state and shaders. blend,
    // when given, replaces the state's blending; sampleCount other than 1 makes a pipeline for
    // multisampled targets.
    std::unique_ptr<rhi::RenderPipeline> pipeline(const rhi::RenderShader* vs, const rhi::RenderShader* ps, const PipelineState& state,
                                                  const rhi::RenderSpecConstant* constants = nullptr, uint32_t constantCount = 0,
                                                  const rhi::RenderBlendDesc* blend = nullptr, uint32_t sampleCount = 1) const;

    // Per-draw data: one entry per draw call (index = instanceIndex = renderIndex).
    void setDraws(const std::vector<Draw>& draws);
    void setVertices(const std::vector<Vertex>& vertices);
    // Uploads the textures of a draw (see Draw::images) into the texture set; records the
    // copies on the list.
    void uploadTextures(rhi::RenderCommandList* list, const Draw& draw);
    // Records: background colour (one u32 per pixel) and depth into the targets.
    void recordBackground(rhi::RenderCommandList* list, const std::vector<uint32_t>& colors, float depth);
    // Binds everything and draws vertices [first, first + count) with the given pipeline.
    void recordDraw(rhi::RenderCommandList* list, const rhi::RenderPipeline* pipeline, uint32_t renderIndex, uint32_t first, uint32_t count,
                    float scaleX = 1, float scaleY = 1, float offsetX = 0, float offsetY = 0);

    rhi::RenderDevice* device;
    uint32_t width, height;
    Prism::ShaderLibrary library;
    std::unique_ptr<Prism::FramebufferRendererDescriptorSet> frameSet;
    std::unique_ptr<Prism::TextureArrayDescriptorSet> textureSet;
    std::unique_ptr<Prism::FramebufferDescriptorSet> fbSet;
    std::unique_ptr<rhi::RenderPipelineLayout> layout;
    std::unique_ptr<rhi::RenderTexture> color, depth;
    std::unique_ptr<rhi::RenderFramebuffer> framebuffer, writableFramebuffer;
    std::unique_ptr<rhi::RenderBuffer> frameParams, fbParams, rdpParams, rdpTiles, gpuTiles, renderIndices, renderParams;
    std::unique_ptr<rhi::RenderBuffer> positions, uvs, colors, background;
    std::vector<std::unique_ptr<rhi::RenderTexture>> textures;
    std::vector<std::unique_ptr<rhi::RenderBuffer>> staging;

private:
    std::unique_ptr<rhi::RenderBuffer> upload(const void* data, size_t size, uint32_t flags);
};

}  // namespace rastermodel
