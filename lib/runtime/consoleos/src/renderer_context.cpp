/*
 * Holds the registered renderer callbacks and goes through them to create the render context and
 * to name a graphics API. Creation has no fallback, so set_renderer_callbacks must run before
 * create_render_context; naming works without a callback.
 */
#include "consoleos/renderer_callbacks.h"

#include "recomp/errors.h"

namespace consoleos::renderer {
namespace {
recomp::RendererCallbacks g_callbacks;
}

void set_renderer_callbacks(const recomp::RendererCallbacks& callbacks) { g_callbacks = callbacks; }

std::unique_ptr<RendererContext> create_render_context(uint8_t* rdram, WindowHandle window, bool developer_mode) {
    if (g_callbacks.create_render_context == nullptr) {
        recomp::show_error_message("[Error] The mandatory render callback `create_render_context` was not registered");
        recomp::exit_with_status("lib/runtime/consoleos/src/renderer_context.cpp", 17, "create_render_context", 1);
    }
    return g_callbacks.create_render_context(rdram, window, developer_mode);
}

std::string graphics_api_name(int32_t api) {
    // A registered callback replaces the table below entirely, including its answer for unknown
    // values.
    if (g_callbacks.get_graphics_api_name != nullptr) return g_callbacks.get_graphics_api_name(api);
    switch (api) {
        case 0: return "Auto";
        case 1: return "D3D12";
        case 2: return "Vulkan";
        case 3: return "Metal";
        default: return "[Unknown graphics API]";
    }
}

}  // namespace consoleos::renderer
