#include "vi/video_interface_pass.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "shaders/descriptor_sets.h"
#include "shaders/shader_library.h"

namespace Prism {

namespace {

bool finitePositive(float v) { return std::isfinite(v) && v > 0.0f; }

// The source size in render-target texels the video interface's picture covers.
bool sourceSize(const VI::Size& view, const float4& scale, uint32_t downsample, float& width, float& height) {
    if (downsample == 0) return false;
    width = static_cast<float>(view.width) * scale.x / static_cast<float>(downsample);
    height = static_cast<float>(view.height) * scale.y / static_cast<float>(downsample);
    return finitePositive(width) && finitePositive(height);
}

// Rounds halves away from zero and clamps into 0 .. limit: the fit keeps the picture inside
// the target, and the clamp only guards against rounding pushing an edge a pixel outside (or
// a target wider than a scissor can describe), which the device does not accept.
int32_t scissorEdge(float v, uint32_t limit) {
    const int64_t top = std::min<int64_t>(limit, std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(std::clamp<int64_t>(std::llround(v), 0, top));
}

}  // namespace

VideoInterfacePass::VideoInterfacePass() = default;
VideoInterfacePass::~VideoInterfacePass() = default;

VideoInterfacePlacement VideoInterfacePass::computeViewport(uint32_t outputWidth, uint32_t outputHeight, const VI& videoInterface,
                                                            const float4& resolutionScale, uint32_t downsample, bool fitToView) {
    VideoInterfacePlacement placement;
    const VI::Size view = fitToView ? videoInterface.viewRectangle() : VI::Size{320, 240};
    float sw = 0.0f, sh = 0.0f;
    if (!sourceSize(view, resolutionScale, downsample, sw, sh) || outputWidth == 0 || outputHeight == 0) return placement;
    const float tw = static_cast<float>(outputWidth), th = static_cast<float>(outputHeight);
    // Fit the whole picture: by height when it is narrower than the target, else by width.
    const float f = sw / sh < tw / th ? th / sh : tw / sw;
    // The crop rectangle's corners as fractions of the picture (today always the whole of it).
    const VI::Crop crop = videoInterface.cropRectangle();
    const float x0 = (crop.x0 * sw - sw / 2.0f) * f + tw / 2.0f;
    const float y0 = (crop.y0 * sh - sh / 2.0f) * f + th / 2.0f;
    const float x1 = (crop.x1 * sw - sw / 2.0f) * f + tw / 2.0f;
    const float y1 = (crop.y1 * sh - sh / 2.0f) * f + th / 2.0f;
    const float w = x1 - x0, h = y1 - y0;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !finitePositive(w) || !finitePositive(h)) return placement;
    const rhi::RenderRect scissor{scissorEdge(x0, outputWidth), scissorEdge(y0, outputHeight), scissorEdge(x1, outputWidth),
                                  scissorEdge(y1, outputHeight)};
    if (scissor.right <= scissor.left || scissor.bottom <= scissor.top) return placement;
    placement.viewport = {x0, y0, w, h, 0.0f, 1.0f};
    placement.scissor = scissor;
    placement.drawable = true;
    return placement;
}

bool VideoInterfacePass::computeConstants(const VideoInterfacePassParams& params, interop::VideoInterfaceCB& constants) {
    // The shader's picture size always follows the registers, whatever fitToView says.
    float vw = 0.0f, vh = 0.0f;
    if (!sourceSize(params.videoInterface->viewRectangle(), params.resolutionScale, params.downsample, vw, vh)) return false;
    if (params.textureWidth == 0 || params.textureHeight == 0) return false;
    constants.videoResolution = {vw, vh};
    constants.textureResolution = {static_cast<float>(params.textureWidth), static_cast<float>(params.textureHeight)};
    constants.gamma = params.videoInterface->gamma();
    return true;
}

void VideoInterfacePass::draw(const VideoInterfacePassParams& params) {
    const ShaderLibrary& library = *params.shaderLibrary;
    const PipelineEntry* entry = &library.videoInterfaceLinear;
    const rhi::RenderSampler* chosen = library.linearSamplers.borderBorder.get();
    if (params.upscaleFilter == 0) {
        entry = &library.videoInterfaceNearest;
        chosen = library.nearestSamplers.borderBorder.get();
    } else if (params.upscaleFilter == 2) {
        entry = &library.videoInterfacePixelScaling;
    }

    if (!descriptorSet || sampler != chosen) {
        descriptorSet.reset();
        descriptorSet = std::make_unique<VideoInterfaceDescriptorSet>(chosen, params.device);
        sampler = chosen;
    }

    const VideoInterfacePlacement placement = computeViewport(*params.outputTarget, *params.videoInterface, params.resolutionScale,
                                                              params.downsample, params.fitToView);
    interop::VideoInterfaceCB constants{};
    if (!placement.drawable || !computeConstants(params, constants)) return;
    if (!entry->pipeline || !entry->layout || !descriptorSet->descriptorSet || !params.texture) return;

    descriptorSet->descriptorSet->setTexture(descriptorSet->gInput, params.texture, rhi::RenderTextureLayout::SHADER_READ);
    rhi::RenderCommandList* list = params.commandList;
    list->setViewports(&placement.viewport, 1);
    list->setScissors(&placement.scissor, 1);
    list->setPipeline(entry->pipeline.get());
    list->setGraphicsPipelineLayout(entry->layout.get());
    list->setGraphicsDescriptorSet(descriptorSet->descriptorSet.get(), 0);
    list->setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    list->drawInstanced(3, 1, 0, 0);
}

}  // namespace Prism
