#pragma once
// What the application's threads share: the swap-chain size and refresh rates, the copies of
// the three configurations the threads work from, the framebuffers and render targets, the
// handshake between the workload and present threads, and the host's capture requests. Every
// field after a mutex is guarded by the mutex named with it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "config/user_configuration.h"
#include "framebuffers/framebuffer_manager.h"
#include "framebuffers/render_target_manager.h"

namespace Prism {

// A picture of a framebuffer the host asked for (save pictures): the framebuffer's address and
// a rectangle of it; the callback receives RGBA pixels, or none when there is nothing to show.
struct FramebufferCaptureRequest {
    uint32_t address = 0;
    float rect[4] = {};
    std::function<void(const uint8_t* pixels, uint32_t width, uint32_t height)> callback;
};

struct QueueSharedState {
    uint32_t swapChainWidth = 0;
    uint32_t swapChainHeight = 0;
    uint32_t displayRefreshRate = 0;
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t targetRate = 0;
    UserConfiguration userConfig;
    EnhancementConfiguration enhancementConfig;
    EmulatorConfiguration emulatorConfig;
    bool swapChainSizeChanged = true;
    bool userConfigChanged = true;
    bool targetsResetRequested = false;
    bool userConfigApplied = false;
    std::mutex configMutex;

    FramebufferManager framebufferManager;
    RenderTargetManager renderTargetManager;
    std::mutex managerMutex;
    uint32_t gameFrameRate = 0;
    std::vector<uint32_t> usedFramebuffers;
    std::unordered_set<uint32_t> usedFramebufferSet;
    std::vector<std::unique_ptr<RenderTarget>> interpolationTargets;

    struct InterpolationRecord {
        uint32_t presentedFrames = 0;
        uint32_t availableFrames = 0;
        uint32_t frameCount = 0;
        bool stop = false;
    };
    InterpolationRecord interpolationRecords[2];
    uint32_t interpolationIndex = 0;
    std::mutex interpolationMutex;
    std::condition_variable interpolationCondition;

    std::mutex renderMutex;

    std::vector<FramebufferCaptureRequest> captureRequests;
    std::mutex captureMutex;

    std::atomic<bool> gapFillEnabled{true};
    std::atomic<int32_t> gapFillRow{-1};
};

}  // namespace Prism
