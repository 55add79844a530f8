/*
 * Brings a configuration's fields into range and answers questions derived from them. validate
 * corrects fields in place and reports nothing, so a caller cannot tell from it what changed. The
 * queries leave the record alone, and resolutionScaleMultiplier applies its own limits whether or
 * not validate has run.
 */
#include "config/user_configuration.h"

#include <cmath>

namespace Prism {
namespace {

// `max` is the highest enumerator value accepted. Values outside go to the nearer end: with max 3,
// 7 becomes 3 and -1 becomes 0.
template <typename E>
void clampEnum(E& value, int32_t max) {
    int32_t v = static_cast<int32_t>(value);
    if (v < 0) v = 0;
    if (v > max) v = max;
    value = static_cast<E>(v);
}

// A NaN fails both comparisons and stays as it is; resolutionScaleMultiplier tests for it
// separately.
template <typename T>
void clampRange(T& value, T low, T high) {
    if (value > high) value = high;
    if (value < low) value = low;
}

}  // namespace

void UserConfiguration::validate() {
    clampEnum(graphicsAPI, 3);
    clampEnum(resolution, 2);
    // Zero and negative values mean Double, any positive value Triple.
    displayBuffering = static_cast<int32_t>(displayBuffering) > 0 ? DisplayBuffering::Triple : DisplayBuffering::Double;
    clampEnum(antialiasing, 3);
    clampRange(resolutionMultiplier, 0.0, 32.0);
    // The result lies in 1 to 32: 0 and negative values become 1, 40 becomes 32.
    if (downsampleMultiplier < 2) downsampleMultiplier = 1;
    if (downsampleMultiplier > 32) downsampleMultiplier = 32;
    clampEnum(filtering, 2);
    clampEnum(aspectRatio, 2);
    clampRange(aspectTarget, minAspectTarget, 100.0);
    clampEnum(extAspectRatio, 2);
    clampRange(extAspectTarget, minAspectTarget, 100.0);
    clampEnum(upscale2D, 2);
    clampEnum(refreshRate, 2);
    if (refreshRateTarget < 11) refreshRateTarget = 10;
    if (refreshRateTarget > 1000) refreshRateTarget = 1000;
    clampEnum(internalColorFormat, 2);
    clampEnum(hardwareResolve, 2);
    // Comes after the clamp, so the value tested is the one that would be kept.
    if (graphicsAPI == GraphicsAPI::Metal) graphicsAPI = GraphicsAPI::Automatic;
}

uint32_t UserConfiguration::msaaSampleCount() const { return sampleCountFor(antialiasing); }

// Static, so it can be asked about a setting other than the stored one. Values not listed give 1,
// a single sample per pixel.
uint32_t UserConfiguration::sampleCountFor(Antialiasing value) {
    switch (value) {
    case Antialiasing::MSAA2X: return 2;
    case Antialiasing::MSAA4X: return 4;
    case Antialiasing::MSAA8X: return 8;
    default: return 1;
    }
}

bool UserConfiguration::isGraphicsAPISupported(GraphicsAPI api) { return api != GraphicsAPI::Metal; }

// Replaces Automatic and nothing else; whether the result is supported is a separate question for
// isGraphicsAPISupported.
UserConfiguration::GraphicsAPI UserConfiguration::resolveGraphicsAPI(GraphicsAPI api) {
    // Vulkan is the one interface this platform renders with.
    return api == GraphicsAPI::Automatic ? GraphicsAPI::Vulkan : api;
}

// The lower limit is stricter than in validate, which lets 0.5 stand: this returns 1.0 for it and
// leaves the field unchanged.
double UserConfiguration::resolutionScaleMultiplier() const {
    // Render sizes are divided by this scale (target sizing, mouse picking): below 1 a
    // zero or negative value would reach a divisor.
    if (std::isnan(resolutionMultiplier) || resolutionMultiplier < 1.0) return 1.0;
    return resolutionMultiplier > 32.0 ? 32.0 : resolutionMultiplier;
}

}  // namespace Prism
