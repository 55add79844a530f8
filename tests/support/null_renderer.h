#pragma once
// A renderer context that draws nothing, for tests that start the runtime's event threads.
#include <memory>

#include "consoleos/renderer_context.h"

namespace kit {

class NullRenderer final : public consoleos::renderer::RendererContext {
public:
    bool valid() override { return true; }
    int32_t setup_result() override { return 0; }
    int32_t chosen_api() override { return 0; }
    bool update_config(const consoleos::renderer::GraphicsConfig&, const consoleos::renderer::GraphicsConfig&) override {
        return false;
    }
    void switch_presentation_mode() override {}
    void send_dl(const consoleos::renderer::OSTask*) override {}
    double run_dummy_workload(uint32_t) override { return 0.0; }
    void update_screen() override {}
    void shutdown() override {}
    uint32_t display_refresh_rate() override { return 60; }
    float resolution_scale() override { return 1.0f; }
};

// A render-context factory for the start record.
inline std::unique_ptr<consoleos::renderer::RendererContext> null_renderer(uint8_t*, consoleos::renderer::WindowHandle,
                                                                           bool) {
    return std::make_unique<NullRenderer>();
}

}  // namespace kit
