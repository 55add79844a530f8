/*
 * Defines the hooks listed for the menu screens; the status panel's own behaviour returns a1
 * unchanged.
 */
#include "screens/hooks.h"

namespace game::hooks::screens {

void own_status_panel_draw(uint8_t*, recomp_context* ctx) { ctx->gpr[reg::v0] = ctx->gpr[reg::a1]; }

}  // namespace game::hooks::screens

#define MORVA_HOOK_AREA screens
#define MORVA_HOOK_LIST "screens/hooks.inc"
#include "hooks/define.inc"
