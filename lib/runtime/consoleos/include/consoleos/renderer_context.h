#pragma once
#include <cstdint>

#include "consoleos/graphics_config.h"

// The renderer interface the graphics thread drives; the shell supplies the implementation.
namespace consoleos::renderer {

// The console's 64-byte task record, as a host copy of its 16 words.
struct OSTask {
    uint32_t type;  // 1 graphics, 2 audio
    uint32_t flags;
    uint32_t ucode_boot;
    uint32_t ucode_boot_size;
    uint32_t ucode;
    uint32_t ucode_size;
    uint32_t ucode_data;
    uint32_t ucode_data_size;
    uint32_t dram_stack;
    uint32_t dram_stack_size;
    uint32_t output_buff;
    uint32_t output_buff_size;
    uint32_t data_ptr;
    uint32_t data_size;
    uint32_t yield_data_ptr;
    uint32_t yield_data_size;
};
static_assert(sizeof(OSTask) == 64);

struct WindowHandle {
    void* window = nullptr;
    uint32_t thread_id = 0;
};

class RendererContext {
public:
    virtual ~RendererContext() = default;
    virtual bool valid() = 0;
    virtual int32_t setup_result() = 0;  // 0 ok, 1 libraries, 2 API unsupported, 3 API failed, 4 no device
    virtual int32_t chosen_api() = 0;    // 0 automatic, 1 Direct3D 12, 2 Vulkan, 3 Metal
    virtual bool update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) = 0;
    virtual void switch_presentation_mode() = 0;
    virtual void send_dl(const OSTask* task) = 0;
    virtual double run_dummy_workload(uint32_t framebuffer_origin) = 0;
    virtual void update_screen() = 0;
    virtual void shutdown() = 0;
    virtual uint32_t display_refresh_rate() = 0;
    virtual float resolution_scale() = 0;
};

}  // namespace consoleos::renderer
