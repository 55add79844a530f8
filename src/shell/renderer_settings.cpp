// The edition's graphics settings and the runtime's graphics configuration, translated into
// the renderer's user configuration.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "application/prism_application.h"
#include "prism_context.h"
#include "settings.h"

namespace morva {

namespace {
using User = Prism::UserConfiguration;
// Set by the frame work while a full-screen menu holds the 4:3 picture. Changing it alters nothing
// on screen by itself: the settings have to be applied again afterwards.
std::atomic<bool> g_menus_override{false};
}  // namespace

bool menus_4_3_override() { return g_menus_override.load(); }
void set_menus_4_3_override(bool on) { g_menus_override.store(on); }

// Reads from two sources: resolution, supersampling and aspect come from the edition's own
// settings, the rest from the runtime's configuration. Fields not chosen by a case keep their
// earlier values.
void apply_renderer_settings(User& user, const consoleos::renderer::GraphicsConfig& config) {
    const settings::GraphicsSettings& graphics = settings::graphics();
    if (graphics.render_height != 0) {
        user.resolution = User::Resolution::Manual;
        // The scale counts from the console's 240 lines and includes the supersampling: height
        // 1440 with supersampling 2 gives 2 * 1440 / 240 = 12.
        user.resolutionMultiplier = double(graphics.supersampling) * double(graphics.render_height) / 240.0;
    } else {
        user.resolution = User::Resolution::WindowIntegerScale;
    }
    user.downsampleMultiplier = graphics.supersampling;
    switch (config.extended_aspect_option) {
        case 1:
            user.extAspectRatio = User::AspectRatio::Manual;
            // The target is written only for the manual mode; the other two cases leave the
            // previous number in place.
            user.extAspectTarget = 16.0 / 9.0;
            break;
        case 2: user.extAspectRatio = User::AspectRatio::Expand; break;
        default: user.extAspectRatio = User::AspectRatio::Original; break;
    }
    // Tested before the aspect mode, so an open menu wins over both wide modes without changing
    // the player's stored choice.
    if (menus_4_3_override()) {
        user.aspectRatio = User::AspectRatio::Original;
    } else if (graphics.aspect_mode == 2) {
        user.aspectRatio = User::AspectRatio::Expand;
    } else if (graphics.aspect_mode == 1) {
        user.aspectRatio = User::AspectRatio::Manual;
        user.aspectTarget = graphics.aspect_ratio;
    } else {
        user.aspectRatio = User::AspectRatio::Original;
    }
    user.antialiasing = User::Antialiasing(config.msaa_option);
    user.refreshRate = User::RefreshRate(config.refresh_rate_option);
    user.refreshRateTarget = config.manual_refresh_rate;
    // Swaps options 0 and 2 and keeps 1 and 3, because the two sides number the formats
    // differently. The range check guards the array index; a number outside 0 to 3 is passed
    // through unchanged.
    static constexpr int32_t colorTable[4] = {2, 1, 0, 3};
    const int32_t precision = config.color_precision_option;
    user.internalColorFormat = User::InternalColorFormat(precision >= 0 && precision < 4 ? colorTable[precision] : precision);
    user.displayBuffering = User::DisplayBuffering::Triple;
}

// Writes only the stored user configuration; it calls nothing on the application to make the new
// values take effect.
void apply_renderer_settings(Prism::Application& application, const consoleos::renderer::GraphicsConfig& config) {
    apply_renderer_settings(application.userConfig, config);
}

User::GraphicsAPI graphics_api_for_option(int32_t option) {
    switch (option) {
        case 1: return User::GraphicsAPI::D3D12;
        case 2: return User::GraphicsAPI::Vulkan;
        case 3: return User::GraphicsAPI::Metal;
        // Option 0 and every unknown number leave the choice to the renderer.
        default: return User::GraphicsAPI::Automatic;
    }
}

// Shifts the numbers round by one: 0, 1 and 2 become 1, 2 and 3, and 3 becomes 0. Anything else
// ends the process, since there is no number to return.
int32_t runtime_api_number(int32_t api) {
    switch (api) {
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        case 3: return 0;
        default:
            std::fprintf(stderr, "Unhandled `Prism::UserConfiguration::GraphicsAPI` ?\n");
            std::exit(1);
    }
}

// Checks only that the number is one of the five known results. Whether the setup succeeded is for
// the caller to decide.
void check_setup_result(int32_t result) {
    if (result >= 0 && result <= 4) return;
    std::fprintf(stderr, "Unhandled `Prism::Application::SetupResult` ?\n");
    std::exit(1);
}

// Repeats the renderer's scale as a number. In manual mode the multiplier already contains the
// supersampling, so it is not applied again.
float resolution_scale(const User& user, uint32_t window_height) {
    if (user.resolution == User::Resolution::Manual) return float(user.resolutionMultiplier);
    if (user.resolution != User::Resolution::WindowIntegerScale) return 1.0f;
    // A window with no height yet has no meaningful scale, so 1 is reported.
    if (window_height == 0) return 1.0f;
    // The height is capped at 2160, which limits this factor to 9. A 1080-line window gives 4.5,
    // or 9 with a downsample multiplier of 2; a window under 240 lines counts as 1.
    const float lines = float(std::min<uint32_t>(window_height, 2160)) / 240.0f;
    return float(std::max(1, user.downsampleMultiplier)) * std::max(1.0f, lines);
}

// Each bit stands for its own sample count, and a count is usable only if colour and depth both
// have it. The steps must be unbroken: colour 15 and depth 7 share 7, which gives option 2, but a
// shared 11 lacks the 4 and stops at option 1.
int32_t highest_msaa_option(bool multisampling, uint32_t color_counts, uint32_t depth_counts) {
    if (!multisampling) return 0;
    const uint32_t both = color_counts & depth_counts;
    if ((both & 2) == 0) return 0;
    if ((both & 4) == 0) return 1;
    if ((both & 8) == 0) return 2;
    return 3;
}

// Options 1 and 2 give 2 and 4 samples; the ends are clamped, so a negative option is 1 sample and
// anything from 3 up is 8.
uint32_t msaa_samples(int32_t option) { return option <= 0 ? 1u : option >= 3 ? 8u : 1u << option; }

}  // namespace morva
