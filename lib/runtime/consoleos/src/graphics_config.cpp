#include "consoleos/graphics_config.h"

#include <atomic>
#include <mutex>

namespace consoleos::renderer {
namespace {
std::mutex g_config_mutex;
GraphicsConfig g_config;
std::atomic<ConfigUpdateSink> g_sink{nullptr};
}  // namespace

void set_config_update_sink(ConfigUpdateSink sink) { g_sink.store(sink); }

void set_graphics_config(const GraphicsConfig& config) {
    {
        std::lock_guard lock(g_config_mutex);
        g_config = config;
    }
    if (ConfigUpdateSink sink = g_sink.load()) sink();
}

GraphicsConfig get_graphics_config() {
    std::lock_guard lock(g_config_mutex);
    return g_config;
}

}  // namespace consoleos::renderer
