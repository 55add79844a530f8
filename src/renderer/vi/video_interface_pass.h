#pragma once
// The last step of presenting a frame: draws the picture the video interface shows into the
// window's swap-chain image, scaled uniformly to fit, centred, with the console's gamma when
// the video interface asks for it. The present thread calls draw once per presented frame;
// the inspector's game window uses computeViewport to know where the picture lies.
//
// The picture's size comes from game registers, so nothing here trusts it: a placement that
// would not be finite and positive (an invisible video interface reads 0 x 0, a zero
// downsample, an empty source texture, absurd scales) draws nothing rather than hand the
// device a non-finite viewport. The caller's clear then leaves the window black.
#include <cstdint>
#include <memory>
#include "common/vector_types.h"
#include "rhi/rhi.h"
#include "shaders/shader_interfaces.h"
#include "vi/vi.h"

namespace Prism {

class ShaderLibrary;
class VideoInterfaceDescriptorSet;

struct VideoInterfacePassParams {
    rhi::RenderDevice* device = nullptr;
    rhi::RenderCommandList* commandList = nullptr;
    const rhi::RenderTexture* texture = nullptr;       // already resolved or downsampled
    const rhi::RenderFramebuffer* outputTarget = nullptr;
    const ShaderLibrary* shaderLibrary = nullptr;
    float4 resolutionScale{1.0f, 1.0f, 1.0f, 1.0f};  // lanes x and y are used
    uint32_t downsample = 1;
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    uint32_t upscaleFilter = 1;                        // 0 nearest, 2 pixel scaling, else linear
    const VI* videoInterface = nullptr;
    bool fitToView = true;                             // false: a fixed 320 x 240 frame
};

// Where the picture lands in the output. `drawable` is false when the placement is not finite
// and positive; viewport and scissor are then all zero.
struct VideoInterfacePlacement {
    rhi::RenderViewport viewport{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    rhi::RenderRect scissor;
    bool drawable = false;
};

class VideoInterfacePass {
public:
    VideoInterfacePass();
    VideoInterfacePass(const VideoInterfacePass&) = delete;
    VideoInterfacePass& operator=(const VideoInterfacePass&) = delete;
    ~VideoInterfacePass();

    // Records the pass into params.commandList, whose framebuffer is params.outputTarget.
    void draw(const VideoInterfacePassParams& params);

    static VideoInterfacePlacement computeViewport(uint32_t outputWidth, uint32_t outputHeight, const VI& videoInterface,
                                                   const float4& resolutionScale, uint32_t downsample, bool fitToView);
    static VideoInterfacePlacement computeViewport(const rhi::RenderFramebuffer& outputTarget, const VI& videoInterface,
                                                   const float4& resolutionScale, uint32_t downsample, bool fitToView) {
        return computeViewport(outputTarget.getWidth(), outputTarget.getHeight(), videoInterface, resolutionScale, downsample,
                               fitToView);
    }
    // The push constants draw sends; false (nothing to draw) when any value is not finite and
    // positive.
    static bool computeConstants(const VideoInterfacePassParams& params, interop::VideoInterfaceCB& constants);

    // Null until the first draw; rebuilt only when the filter's sampler changes.
    std::unique_ptr<VideoInterfaceDescriptorSet> descriptorSet;
    const rhi::RenderSampler* sampler = nullptr;   // the border sampler the set was made with
};

}  // namespace Prism
