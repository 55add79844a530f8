/*
 * Works out how large, how wide and how often a workload is drawn from the settings and sizes
 * passed in, keeping no state. computeOutputParameters settles the aspect ratios first, since the
 * horizontal scale is the vertical one times their ratio, then the resolution and the frame rate.
 * pairScaleFor takes that result and reduces it for tall framebuffer pairs.
 */
#include "queues/output_parameters.h"

#include <algorithm>

namespace Prism {

WorkloadOutputParameters computeOutputParameters(const OutputSurface& surface, const UserConfiguration& user,
                                                 const EmulatorConfiguration& emulator) {
    using AspectRatio = UserConfiguration::AspectRatio;
    WorkloadOutputParameters out;

    // Pictures of fewer than 61 lines are scaled as 60-line ones: a letterboxed or tiny picture
    // must not blow the scale up.
    uint32_t lines = 240;
    out.gameAspect = 4.0f / 3.0f;
    if (surface.pictureHeight != 0) {
        lines = surface.pictureHeight >= 61 ? surface.pictureHeight : 60;
        out.gameAspect = static_cast<float>(surface.pictureWidth) / static_cast<float>(surface.pictureHeight);
    }
    const bool swapChainKnown = surface.swapChainWidth != 0 && surface.swapChainHeight != 0;
    const float swapChainAspect =
        swapChainKnown ? static_cast<float>(surface.swapChainWidth) / static_cast<float>(surface.swapChainHeight) : 0.0f;

    switch (user.aspectRatio) {
    case AspectRatio::Manual: out.targetAspect = static_cast<float>(user.aspectTarget); break;
    // The maximum keeps the target from becoming narrower than the picture: a 1080 x 1920 window
    // leaves a 4:3 picture at 4:3.
    case AspectRatio::Expand: out.targetAspect = swapChainKnown ? std::max(out.gameAspect, swapChainAspect) : out.gameAspect; break;
    default: out.targetAspect = out.gameAspect; break;
    }

    switch (user.extAspectRatio) {
    case AspectRatio::Expand: out.extendedAspectPercentage = 1.0f; break;
    case AspectRatio::Manual: {
        // The share of the added width that the extended aspect covers: a 4:3 picture with a 16:9
        // target and 1.6 wanted gives 0.267 / 0.444 = 0.6. Testing both differences for above zero
        // also rules out a division by zero.
        const float wanted = static_cast<float>(user.extAspectTarget) - out.gameAspect;
        const float available = out.targetAspect - out.gameAspect;
        out.extendedAspectPercentage =
            swapChainKnown && wanted > 0.0f && available > 0.0f ? std::min(1.0f, wanted / available) : 0.0f;
        break;
    }
    default: out.extendedAspectPercentage = 0.0f; break;
    }

    float scale = 1.0f;
    if (user.resolution == UserConfiguration::Resolution::Manual) {
        scale = static_cast<float>(user.resolutionMultiplier);
    } else if (user.resolution == UserConfiguration::Resolution::WindowIntegerScale && surface.swapChainHeight != 0) {
        // The fit is not rounded to a whole number: 1080 over 240 lines gives 4.5, and a
        // downsample multiplier of 2 makes the scale 9.
        const float height = static_cast<float>(std::min(surface.swapChainHeight, integerScaleHeightLimit));
        const float fit = std::max(1.0f, height / static_cast<float>(lines));
        scale = static_cast<float>(std::max<int32_t>(1, user.downsampleMultiplier)) * fit;
    }

    out.aspectScale = out.targetAspect / out.gameAspect;
    out.resolutionScale[0] = out.aspectScale * scale;
    out.resolutionScale[1] = scale;
    out.downsampleMultiplier = static_cast<uint32_t>(std::max<int32_t>(1, user.downsampleMultiplier));

    switch (user.refreshRate) {
    case UserConfiguration::RefreshRate::Manual: {
        // A negative target becomes 0, the game's own rate. 120 wanted on a 60 Hz display becomes
        // 60, while an unknown display rate of 0 sets no limit.
        out.targetRate = static_cast<uint32_t>(std::max<int32_t>(0, user.refreshRateTarget));
        if (surface.displayRefreshRate != 0 && surface.displayRefreshRate < out.targetRate) {
            out.targetRate = surface.displayRefreshRate;
        }
        break;
    }
    case UserConfiguration::RefreshRate::Display: out.targetRate = surface.displayRefreshRate; break;
    default: out.targetRate = 0; break;
    }

    out.postBlendNoise = emulator.dither.postBlendNoise;
    out.postBlendNoiseNegative = emulator.dither.postBlendNoiseNegative;
    return out;
}


PairScale pairScaleFor(const WorkloadOutputParameters& output, uint32_t pairHeight, uint32_t pictureHeight) {
    PairScale scale{output.resolutionScale[0], output.resolutionScale[1], output.downsampleMultiplier};
    const uint32_t tall = pictureHeight == 0 ? 360u : pictureHeight * 3 / 2;
    // With a 240-line picture the threshold is 360, so a 480-line pair at scale 4.5 is drawn at
    // 2.25. An x scale already under 2 ends at 1.
    if (pairHeight >= tall && scale.y >= 2.0f) {
        scale.x = std::max(1.0f, scale.x / 2.0f);
        scale.y = std::max(1.0f, scale.y / 2.0f);
        scale.downsampleMultiplier = std::max(1u, scale.downsampleMultiplier / 2);
    }
    return scale;
}

}  // namespace Prism
