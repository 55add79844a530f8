/*
 * Turns configuration values and device facts into the choices set-up acts on. The functions keep
 * no state and touch no device, so the same inputs give the same answer and the caller applies it.
 */
#include "application/setup_rules.h"

#include <algorithm>

namespace Prism {

VendorRuleResult applyVendorRules(const VendorRuleInput& in) {
    using API = UserConfiguration::GraphicsAPI;
    using Resolve = UserConfiguration::HardwareResolve;
    VendorRuleResult out;
    out.useHardwareResolve = in.hardwareResolve != Resolve::Disabled;
    // The remaining rules concern D3D12 drivers; on another API only the user's resolve setting
    // counts.
    if (in.createdAPI != API::D3D12) return out;
    const bool automaticAPI = in.configuredAPI == API::Automatic;
    switch (in.vendor) {
        case 0x10DE:
            // An explicit resolve setting is kept; only Automatic depends on the driver. Packed
            // versions compare part by part, so 31.0.15.9999 is below 32.0.15.6590.
            if (in.hardwareResolve == Resolve::Automatic) out.useHardwareResolve = in.driverVersion < driverVersion(32, 0, 15, 6590);
            if (automaticAPI && in.driverVersion <= driverVersion(30, 0, 14, 7514)) out.vulkanWorkaround = true;
            break;
        case 0x8086:
            // Applies even when the user chose D3D12 explicitly, unlike the 0x10DE workaround
            // above.
            if (in.driverVersion < driverVersion(31, 0, 101, 2116)) out.vulkanWorkaround = true;
            break;
        case 0x1002:
            if (in.driverVersion < driverVersion(24, 20, 11016, 5)) {
                out.vulkanWorkaround = true;
            } else if (automaticAPI && in.internalColorFormat == UserConfiguration::InternalColorFormat::Automatic &&
                       (in.deviceName.find("AMD Radeon RX 7") != std::string::npos ||
                        in.deviceName.find("AMD Radeon(TM) RX 7") != std::string::npos) &&
                       in.prefersHDR) {
                out.vulkanWorkaround = true;
            }
            break;
        default: break;
    }
    return out;
}

bool chooseHDR(UserConfiguration::InternalColorFormat format, bool devicePrefersHDR) {
    switch (format) {
        case UserConfiguration::InternalColorFormat::High: return true;
        case UserConfiguration::InternalColorFormat::Automatic: return devicePrefersHDR;
        default: return false;
    }
}

uint32_t swapChainTextureCount(UserConfiguration::DisplayBuffering buffering) {
    return buffering == UserConfiguration::DisplayBuffering::Triple ? 3 : 2;
}

UserConfiguration::Antialiasing supportedAntialiasing(UserConfiguration::Antialiasing antialiasing, uint32_t colorSampleCounts,
                                                      uint32_t depthSampleCounts) {
    const uint32_t count = UserConfiguration::sampleCountFor(antialiasing);
    // There is no step down to a smaller count: with masks 7 and 15 and a count of 8, the result
    // is None, not 4 samples.
    return (colorSampleCounts & depthSampleCounts & count) == 0 ? UserConfiguration::Antialiasing::None : antialiasing;
}

ThreadCounts threadCountsFor(uint32_t hardwareThreads) {
    const uint32_t h = std::max(hardwareThreads, 1u);
    ThreadCounts counts;
    counts.shaderCompilers = std::max(h / 2, 1u);
    // 8 threads give 6 and 4 give 2; below 4 the result is 1, so the subtraction cannot reach zero
    // or wrap.
    counts.uberShaderBuilders = h >= 4 ? int32_t(h - 2) : 1;
    counts.textureStreamers = std::max(h / 4, 1u);
    return counts;
}

uint64_t textureMemoryBudget(uint64_t dedicatedVideoMemory) {
    constexpr uint64_t minimum = 512ull << 20;
    // 600 MiB would give 400, so the 512 MiB minimum applies.
    return std::max(dedicatedVideoMemory * 2 / 3, minimum);
}

uint64_t preloadMemoryBudget(uint64_t texturePool, bool deviceMemoryIsHostMemory, uint64_t hostMemory) {
    if (!deviceMemoryIsHostMemory || hostMemory == 0) return texturePool;
    return std::min(texturePool, hostMemory / hostMemoryShareForPreloads);
}

}  // namespace Prism
