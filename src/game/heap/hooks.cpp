#include "heap/heap.h"
#include "heap/hooks.h"

namespace game::heap_hooks {
namespace {
Hooks g_hooks;
}
void install(const Hooks& hooks) { g_hooks = hooks; }
const Hooks& current() { return g_hooks; }
}  // namespace game::heap_hooks
