#include "prism_context.h"

#include "session_log.h"

namespace morva {

// The display-list renderer is not part of the program yet: the context accepts the game's
// work and draws nothing, so the game runs with a blank window.
PrismContext::PrismContext(uint8_t*, consoleos::renderer::WindowHandle, bool) {
    log_start_milestone("renderer setting up");
    log_start_milestone("renderer ready");
}

bool PrismContext::update_config(const consoleos::renderer::GraphicsConfig& old_config,
                                 const consoleos::renderer::GraphicsConfig& new_config) {
    return !(old_config == new_config);
}

void PrismContext::send_dl(const consoleos::renderer::OSTask*) {
    if (!first_frame_logged_) {
        first_frame_logged_ = true;
        log_start_milestone("first game frame");
    }
}

std::unique_ptr<consoleos::renderer::RendererContext> make_prism_context(
    uint8_t* rdram, consoleos::renderer::WindowHandle window, bool developer_mode) {
    return std::make_unique<PrismContext>(rdram, window, developer_mode);
}

}  // namespace morva
