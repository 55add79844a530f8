#include "queues/queues.h"

namespace game::queue_hooks {
namespace {
Hooks g_hooks;
}
void install(const Hooks& hooks) { g_hooks = hooks; }
const Hooks& current() { return g_hooks; }
}  // namespace game::queue_hooks
