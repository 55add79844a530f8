#include "models/models.h"

namespace game::model_hooks {
namespace {
Hooks g_hooks;
}
void install(const Hooks& hooks) { g_hooks = hooks; }
const Hooks& current() { return g_hooks; }
}  // namespace game::model_hooks
