#pragma once
// The cache of raster shaders specialised per draw-call description. What exists so far is
// its construction and set-up: the thread counts it is made with and the device, shader
// format, library and multisampling its shaders are built for.
#include <cstdint>

#include "rhi/rhi.h"

namespace Prism {

class ShaderLibrary;

class ShaderCache {
public:
    // threadCount compiler threads; uberThreadCount threads for building the uber shader.
    ShaderCache(uint32_t threadCount, int32_t uberThreadCount);
    ShaderCache(const ShaderCache&) = delete;
    ShaderCache& operator=(const ShaderCache&) = delete;

    void setup(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat, ShaderLibrary* shaderLibrary,
               const rhi::RenderMultisampling& multisampling);

    rhi::RenderDevice* device = nullptr;
    uint32_t threadCount = 0;
    uint32_t uberThreadCount = 0;
    rhi::RenderShaderFormat shaderFormat = rhi::RenderShaderFormat::UNKNOWN;
    ShaderLibrary* shaderLibrary = nullptr;
    rhi::RenderMultisampling multisampling;
};

}  // namespace Prism
