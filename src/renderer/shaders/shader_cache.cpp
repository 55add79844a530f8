#include "shaders/shader_cache.h"

namespace Prism {

ShaderCache::ShaderCache(uint32_t threadCount, int32_t uberThreadCount)
    : threadCount(threadCount), uberThreadCount(uberThreadCount > 0 ? uint32_t(uberThreadCount) : 1) {}

void ShaderCache::setup(rhi::RenderDevice* newDevice, rhi::RenderShaderFormat format, ShaderLibrary* library,
                        const rhi::RenderMultisampling& description) {
    device = newDevice;
    shaderFormat = format;
    shaderLibrary = library;
    multisampling = description;
}

}  // namespace Prism
