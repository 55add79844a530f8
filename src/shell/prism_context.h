#pragma once
#include <memory>

#include "consoleos/renderer_context.h"

// The renderer glue the graphics thread drives.
namespace morva {

class PrismContext final : public consoleos::renderer::RendererContext {
public:
    PrismContext(uint8_t* rdram, consoleos::renderer::WindowHandle window, bool developer_mode);
    bool valid() override { return true; }
    int32_t setup_result() override { return 0; }
    int32_t chosen_api() override { return 2; }
    bool update_config(const consoleos::renderer::GraphicsConfig& old_config,
                       const consoleos::renderer::GraphicsConfig& new_config) override;
    void switch_presentation_mode() override {}
    void send_dl(const consoleos::renderer::OSTask* task) override;
    double run_dummy_workload(uint32_t framebuffer_origin) override { return 0.0; }
    void update_screen() override {}
    void shutdown() override {}
    uint32_t display_refresh_rate() override { return 60; }
    float resolution_scale() override { return 1.0f; }

private:
    bool first_frame_logged_ = false;
};

std::unique_ptr<consoleos::renderer::RendererContext> make_prism_context(
    uint8_t* rdram, consoleos::renderer::WindowHandle window, bool developer_mode);

}  // namespace morva
