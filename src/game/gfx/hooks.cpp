#include "gfx/gfx.h"

namespace game::gfx_hooks {
namespace {
Hooks g_hooks;
}
void install(const Hooks& hooks) { g_hooks = hooks; }
const Hooks& current() { return g_hooks; }
}  // namespace game::gfx_hooks

namespace game::gfx {

uint32_t physical(uint32_t address) {
    return (address >= 0x80000000u && address < 0xC0000000u) ? (address & 0x1FFFFFFFu) : address;
}

}  // namespace game::gfx
