#include "session.h"

#include <atomic>

namespace morva {
namespace {
std::atomic<bool> g_session_ended{false};
}

bool end_session() { return g_session_ended.exchange(true); }

}  // namespace morva
