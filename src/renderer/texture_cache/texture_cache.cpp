#include "texture_cache/texture_cache.h"

namespace Prism {

TextureCache::TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamWorkerCount, ShaderLibrary* shaderLibrary)
    : directWorker(directWorker), copyWorker(copyWorker), streamWorkerCount(streamWorkerCount), shaderLibrary(shaderLibrary) {}

}  // namespace Prism
