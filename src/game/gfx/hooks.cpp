#include "gfx/hooks.h"

namespace game::hooks::gfx {

// Every texture is uploaded.
bool own_texture_ok(uint8_t*, uint32_t, uint32_t) { return true; }

}  // namespace game::hooks::gfx

#define MORVA_HOOK_AREA gfx
#define MORVA_HOOK_LIST "gfx/hooks.inc"
#include "hooks/define.inc"
