/*
 * Keeps the current graphics configuration behind a mutex and announces each change with an action
 * that carries no data.
 */
#include "consoleos/graphics_config.h"

#include <atomic>
#include <mutex>

#include "gfx_actions.h"

namespace consoleos::renderer {
namespace {
std::mutex g_config_mutex;
GraphicsConfig g_config;
std::atomic<uint64_t> g_updates_sent{0};
}  // namespace

void set_graphics_config(const GraphicsConfig& config) {
    {
        std::lock_guard lock(g_config_mutex);
        g_config = config;
    }
    // Sent after the store and outside the lock, so whoever handles the action can already read
    // the new configuration.
    detail::send_gfx_action(detail::UpdateConfigAction{});
    g_updates_sent.fetch_add(1);
}

GraphicsConfig get_graphics_config() {
    std::lock_guard lock(g_config_mutex);
    return g_config;
}

uint64_t config_updates_sent() { return g_updates_sent.load(); }

}  // namespace consoleos::renderer
