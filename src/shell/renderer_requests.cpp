#include "renderer_requests.h"

#include <atomic>

namespace morva {
namespace {
std::atomic<bool> g_config_requested{false};
std::atomic<bool> g_art_toggle{false};
}

void toggle_redrawn_art() { g_art_toggle.store(!g_art_toggle.load()); }
bool take_redrawn_art_toggle() { return g_art_toggle.exchange(false); }

void request_renderer_config() { g_config_requested.store(true); }
bool take_renderer_config_request() { return g_config_requested.exchange(false); }

}  // namespace morva
