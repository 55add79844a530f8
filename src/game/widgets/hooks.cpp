/*
 * Gives the widgets' hooks their own palette lookup, which copies a colour's three bytes to
 * addresses the caller passes.
 */
#include "widgets/hooks.h"
#include "memory/memory.h"

#include "recomp/memory.h"

namespace game::hooks::widgets {

void own_ui_palette_color(uint8_t* rdram, uint32_t index, uint32_t red, uint32_t green, uint32_t blue) {
    // Only the index's low byte counts, so 0x102 reads entry 2, at byte offset 6.
    const uint32_t entry = mem::ui_palette + 3u * (index & 0xFFu);
    recomp::mem_u8(rdram, red) = recomp::mem_u8(rdram, entry);
    recomp::mem_u8(rdram, green) = recomp::mem_u8(rdram, entry + 1);
    recomp::mem_u8(rdram, blue) = recomp::mem_u8(rdram, entry + 2);
}

}  // namespace game::hooks::widgets

#define MORVA_HOOK_AREA widgets
#define MORVA_HOOK_LIST "widgets/hooks.inc"
#include "hooks/define.inc"
