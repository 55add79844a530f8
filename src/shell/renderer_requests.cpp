#include "renderer_requests.h"

#include <atomic>

namespace morva {
namespace {
std::atomic<bool> g_config_requested{false};
}

void request_renderer_config() { g_config_requested.store(true); }
bool take_renderer_config_request() { return g_config_requested.exchange(false); }

}  // namespace morva
