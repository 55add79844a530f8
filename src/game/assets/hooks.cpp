#include "assets/assets.h"

namespace game::asset_hooks {
namespace {
Hooks g_hooks;
}
void install(const Hooks& hooks) { g_hooks = hooks; }
const Hooks& current() { return g_hooks; }
}  // namespace game::asset_hooks
