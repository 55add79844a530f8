#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "consoleos/renderer_context.h"
#include "recomp/runtime_config.h"

// The renderer group of the start record: the render-context factory and the API names.
namespace consoleos::renderer {

void set_renderer_callbacks(const recomp::RendererCallbacks& callbacks);
// The host's new renderer context; without a registered factory the process ends with an
// error message and status 1.
std::unique_ptr<RendererContext> create_render_context(uint8_t* rdram, WindowHandle window, bool developer_mode);
// The host's name for a graphics API, else "Auto", "D3D12", "Vulkan", "Metal" or
// "[Unknown graphics API]".
std::string graphics_api_name(int32_t api);

}  // namespace consoleos::renderer
