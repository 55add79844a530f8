#pragma once
// The decisions the application's set-up takes from the configuration and the device, each a
// plain function of its inputs.
#include <cstdint>
#include <string>

#include "config/user_configuration.h"

namespace Prism {

// Direct3D 12 driver workarounds by graphics vendor (NVIDIA 0x10DE, Intel 0x8086, AMD 0x1002).
// Driver versions are Windows driver versions packed as four 16-bit parts, most significant
// first. Nothing applies unless the interface in use is Direct3D 12.
struct VendorRuleInput {
    UserConfiguration::GraphicsAPI configuredAPI = UserConfiguration::GraphicsAPI::Automatic;
    UserConfiguration::GraphicsAPI createdAPI = UserConfiguration::GraphicsAPI::Vulkan;
    UserConfiguration::HardwareResolve hardwareResolve = UserConfiguration::HardwareResolve::Automatic;
    UserConfiguration::InternalColorFormat internalColorFormat = UserConfiguration::InternalColorFormat::Automatic;
    uint32_t vendor = 0;
    uint64_t driverVersion = 0;
    std::string deviceName;
    bool prefersHDR = false;
};
struct VendorRuleResult {
    bool useHardwareResolve = true;
    // Start again on Vulkan ("Falling back to Vulkan due to device workaround.").
    bool vulkanWorkaround = false;
};
VendorRuleResult applyVendorRules(const VendorRuleInput& input);

// Windows driver version a.b.c.d as the packed number the rules compare.
constexpr uint64_t driverVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    return uint64_t(a) << 48 | uint64_t(b) << 32 | uint64_t(c) << 16 | d;
}

// Colour targets with 16 bits per channel: High always, Automatic when the device prefers it.
bool chooseHDR(UserConfiguration::InternalColorFormat format, bool devicePrefersHDR);
// Swap-chain textures: 3 for triple buffering, else 2.
uint32_t swapChainTextureCount(UserConfiguration::DisplayBuffering buffering);
// The configured antialiasing, or None when the colour and depth formats do not both take
// its sample count (masks of supported counts as bit values).
UserConfiguration::Antialiasing supportedAntialiasing(UserConfiguration::Antialiasing antialiasing, uint32_t colorSampleCounts,
                                                      uint32_t depthSampleCounts);

// Thread counts from the machine's hardware threads (0 counts as 1).
struct ThreadCounts {
    uint32_t shaderCompilers = 1;  // half the threads, at least 1
    int32_t uberShaderBuilders = 1;  // all but two, 1 when that leaves fewer than 2
    uint32_t textureStreamers = 1;   // a quarter, at least 1
};
ThreadCounts threadCountsFor(uint32_t hardwareThreads);
// Texture memory: two thirds of the device's dedicated video memory, at least 512 MiB.
uint64_t textureMemoryBudget(uint64_t dedicatedVideoMemory);
// What a pack's preloaded pictures may take together: the texture pool, and, on a device whose
// memory is the host's, no more than a sixteenth of the host's physical memory either (its
// pool is two thirds of the machine's memory, which preloads would keep until the packs
// unload). A host memory of 0 (not known) leaves the pool alone.
inline constexpr uint64_t hostMemoryShareForPreloads = 16;
uint64_t preloadMemoryBudget(uint64_t texturePool, bool deviceMemoryIsHostMemory, uint64_t hostMemory);

}  // namespace Prism
