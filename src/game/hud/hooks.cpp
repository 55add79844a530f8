/*
 * Sets a screen record's wipe edges to 0 and 320, whatever they held before.
 */
#include "hud/hooks.h"

#include "memory/records/screens.h"
#include "recomp/memory.h"

namespace game::hooks::hud {

void own_wide_span(uint8_t* rdram, recomp_context*, uint32_t record) {
    recomp::mem_u16(rdram, record + mem::screen_state::wipe_left) = 0;
    recomp::mem_u16(rdram, record + mem::screen_state::wipe_right) = 320;
}

}  // namespace game::hooks::hud

// Kept identical to hooks.h, since a macro that is still defined may only be redefined with the
// same text.
#define MORVA_HOOK_AREA hud
#define MORVA_HOOK_LIST "hud/hooks.inc"
#include "hooks/define.inc"
