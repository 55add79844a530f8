// The one notice line over the game's picture: each notice replaces the last and shows until
// its own expiry; an expired notice stays stored but is not drawn.
#include <mutex>

#include "pak.h"
#include "saves.h"

namespace morva {
namespace {
std::mutex g_mutex;  // start-up, game threads and the overlay
std::string g_text;
int64_t g_expiry_ns = 0;
}  // namespace

int64_t show_toast(const char* text, uint32_t duration_ms) {
    const int64_t expiry = pak::now_ns() + static_cast<int64_t>(duration_ms) * 1'000'000;
    std::lock_guard lock(g_mutex);
    g_text = text ? text : "";
    g_expiry_ns = expiry;
    return expiry;
}

void show_startup_notice(const std::string& text) { show_toast(text.c_str(), 15000); }

std::optional<Notice> current_notice() {
    const int64_t now = pak::now_ns();
    std::lock_guard lock(g_mutex);
    if (g_text.empty() || now >= g_expiry_ns) return std::nullopt;
    return Notice{g_text, g_expiry_ns - now};
}

}  // namespace morva
