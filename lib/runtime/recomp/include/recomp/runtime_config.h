#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "consoleos/renderer_context.h"

// The start record the shell hands to the runtime: version, window, and the callback groups
// through which the runtime reaches the outside world.
namespace recomp {

struct Version {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    std::string suffix;
};

// Native microcode: (rdram, microcode text address) -> exit reason; 1 is a normal end.
using RspUcodeFunc = int32_t(uint8_t* rdram, uint32_t ucode_address);

struct RspCallbacks {
    // The native microcode for a task, or null.
    RspUcodeFunc* (*get_rsp_microcode)(const consoleos::renderer::OSTask* task) = nullptr;
};

struct RendererCallbacks {
    std::unique_ptr<consoleos::renderer::RendererContext> (*create_render_context)(
        uint8_t* rdram, consoleos::renderer::WindowHandle window, bool developer_mode) = nullptr;
    std::string (*get_graphics_api_name)(int32_t api) = nullptr;
};

struct AudioCallbacks {
    void (*queue_samples)(int16_t* samples, uint32_t count) = nullptr;
    uint32_t (*get_frames_remaining)() = nullptr;
    void (*set_frequency)(uint32_t frequency) = nullptr;
};

struct ControllerDeviceInfo {
    uint32_t kind = 0;       // 0 none, 1 standard controller, other: another device
    uint32_t accessory = 0;  // 0 none; non-zero: an accessory is inserted (1 is the only
                             // kind rumble initialisation accepts)
};

struct InputCallbacks {
    void (*poll_input)() = nullptr;
    // Fills the buttons and stick of a controller; false when nothing is connected there.
    bool (*get_input)(int controller, uint16_t* buttons, float* x, float* y) = nullptr;
    void (*set_rumble)(int controller, bool on) = nullptr;
    ControllerDeviceInfo (*get_connected_device_info)(int controller) = nullptr;
};

struct WindowCallbacks {
    void* (*create_gfx)() = nullptr;
    consoleos::renderer::WindowHandle (*create_window)(void* gfx_data) = nullptr;
    void (*update_gfx)(void* gfx_data) = nullptr;
};

struct EventCallbacks {
    void (*vi_callback)() = nullptr;
    void (*gfx_init_callback)() = nullptr;
};

struct ErrorCallbacks {
    void (*message_box)(const char* text) = nullptr;
};

struct ThreadCallbacks {
    void (*set_thread_name)(const char* name, int32_t thread_id) = nullptr;
};

struct RuntimeConfig {
    int32_t argc = 0;
    char** argv = nullptr;
    Version version;
    consoleos::renderer::WindowHandle window_handle{nullptr, 0xFFFFFFFFu};
    RspCallbacks rsp;
    RendererCallbacks renderer;
    AudioCallbacks audio;
    InputCallbacks input;
    WindowCallbacks window;
    EventCallbacks events;
    ErrorCallbacks error;
    ThreadCallbacks threads;
    // Retry-when-full, one per message source: timer, signal-processor done, serial
    // interface, audio interface, video retrace, cartridge DMA, display-processor done.
    bool retry_when_full[7] = {};
};

}  // namespace recomp
