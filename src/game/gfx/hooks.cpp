#include "gfx/gfx.h"

#include <cmath>

namespace game::gfx_hooks {
namespace {
Hooks g_hooks;
}
void install(const Hooks& hooks) { g_hooks = hooks; }
const Hooks& current() { return g_hooks; }
}  // namespace game::gfx_hooks

namespace game::gfx {

int32_t to_int_indefinite(float f) {
    if (std::isnan(f) || f >= 2147483648.0f || f < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

uint32_t physical(uint32_t address) {
    return (address >= 0x80000000u && address < 0xC0000000u) ? (address & 0x1FFFFFFFu) : address;
}

}  // namespace game::gfx
