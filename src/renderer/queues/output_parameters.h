#pragma once
// What the workload thread draws a workload at: the render-target scale, the aspect ratios and
// the output frame rate, derived from the user's configuration, the swap chain and the game's
// picture.
#include <cstdint>

#include "config/user_configuration.h"

namespace Prism {

struct WorkloadOutputParameters {
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t downsampleMultiplier = 1;
    float gameAspect = 1.0f;
    float targetAspect = 1.0f;
    float aspectScale = 1.0f;
    float extendedAspectPercentage = 1.0f;
    uint32_t targetRate = 0;  // 0: the game's own rate
    bool postBlendNoise = false;
    bool postBlendNoiseNegative = false;
};

// What the output depends on besides the configurations; 0 for a size or rate not known.
struct OutputSurface {
    uint32_t pictureWidth = 0;
    uint32_t pictureHeight = 0;
    uint32_t swapChainWidth = 0;
    uint32_t swapChainHeight = 0;
    uint32_t displayRefreshRate = 0;
};

// Swap chains taller than this count as this tall when the picture is scaled to the window.
inline constexpr uint32_t integerScaleHeightLimit = 2160;

WorkloadOutputParameters computeOutputParameters(const OutputSurface& surface, const UserConfiguration& user,
                                                 const EmulatorConfiguration& emulator);

// The scale a framebuffer pair is drawn at: the output's, except that a pair at least half as
// tall again as the picture (a tall off-screen image) is drawn at half of a vertical scale of 2
// or more, never below 1, and with half the downsampling, never below 1.
struct PairScale {
    float x = 1.0f;
    float y = 1.0f;
    uint32_t downsampleMultiplier = 1;
};
PairScale pairScaleFor(const WorkloadOutputParameters& output, uint32_t pairHeight, uint32_t pictureHeight);

}  // namespace Prism
