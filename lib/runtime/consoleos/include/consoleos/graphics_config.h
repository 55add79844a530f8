#pragma once
#include <cstdint>

namespace consoleos::renderer {

// The graphics settings the shell hands to the runtime and the renderer; copied by value.
struct GraphicsConfig {
    virtual ~GraphicsConfig() = default;
    bool developer_mode = false;
    int32_t resolution_option = 0;
    int32_t window_mode = 0;              // 0 windowed, 1 fullscreen
    int32_t extended_aspect_option = 0;   // 0 game's own, 1 fixed 16:9, 2 expand to window
    int32_t graphics_api_option = 0;      // 0 automatic, 1 Direct3D 12, 2 Vulkan, 3 Metal
    int32_t aspect_option = 0;
    int32_t msaa_option = 0;              // 0 none, 1 2x, 2 4x, 3 8x
    int32_t refresh_rate_option = 0;      // 2 = the manual target below
    int32_t color_precision_option = 0;
    int32_t manual_refresh_rate = 0;
    int32_t downsample_option = 0;

    bool operator==(const GraphicsConfig& o) const {
        return developer_mode == o.developer_mode && resolution_option == o.resolution_option &&
               window_mode == o.window_mode && extended_aspect_option == o.extended_aspect_option &&
               graphics_api_option == o.graphics_api_option && aspect_option == o.aspect_option &&
               msaa_option == o.msaa_option && refresh_rate_option == o.refresh_rate_option &&
               color_precision_option == o.color_precision_option &&
               manual_refresh_rate == o.manual_refresh_rate && downsample_option == o.downsample_option;
    }
};

// Copies `config` into the current configuration under the config mutex, then tells the
// graphics thread to apply it.
void set_graphics_config(const GraphicsConfig& config);
// A copy of the current configuration (zero-filled until the shell sets one).
GraphicsConfig get_graphics_config();

// How many configuration updates set_graphics_config has sent to the graphics thread.
uint64_t config_updates_sent();

}  // namespace consoleos::renderer
