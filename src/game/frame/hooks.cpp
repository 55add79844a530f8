/*
 * When no hook replaces it, the frame overlay draws nothing and just closes the display list with
 * two commands, so the cursor comes back 16 bytes further on.
 */
#include "frame/hooks.h"

#include "recomp/memory.h"

namespace game::hooks::frame {

uint32_t end_display_list(uint8_t* rdram, uint32_t cursor) {
    recomp::mem_u32(rdram, cursor) = 0xE9000000;  // full sync
    recomp::mem_u32(rdram, cursor + 4) = 0;
    recomp::mem_u32(rdram, cursor + 8) = 0xDF000000;  // end of list
    recomp::mem_u32(rdram, cursor + 12) = 0;
    return cursor + 16;
}

uint32_t own_frame_overlay(uint8_t* rdram, recomp_context*, uint32_t cursor) { return end_display_list(rdram, cursor); }

}  // namespace game::hooks::frame

#define MORVA_HOOK_AREA frame
#define MORVA_HOOK_LIST "frame/hooks.inc"
#include "hooks/define.inc"
