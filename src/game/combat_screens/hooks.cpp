/*
 * Gives the stick scale hook its default, the caller's second argument unchanged, and defines the
 * area's listed hooks.
 */
#include "combat_screens/hooks.h"

namespace game::hooks::combat_screens {

uint32_t own_stick_scale(uint8_t*, recomp_context* ctx) { return static_cast<uint32_t>(ctx->gpr[reg::a1]); }

}  // namespace game::hooks::combat_screens

#define MORVA_HOOK_AREA combat_screens
#define MORVA_HOOK_LIST "combat_screens/hooks.inc"
#include "hooks/define.inc"
