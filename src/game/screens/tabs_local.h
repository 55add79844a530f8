#pragma once
// What the character screens' tab panels share: a signed half as an argument word, the shown
// member's character record, a system text.
#include <cstdint>

#include "recomp/memory.h"
#include "screens/screens.h"
#include "memory/memory.h"

namespace game::screens::tabs {

inline uint32_t tab_arg(int32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

// The character record of the member a panel shows (party slot at +4 x its member byte).
inline uint32_t tab_member(uint8_t* rdram, uint32_t panel) {
    return recomp::mem_u32(rdram, recomp::mem_u32(rdram, mem::party_record) + 4u * recomp::mem_u8(rdram, panel + mem::item_list::member));
}

// System text k.
inline uint32_t tab_text(uint8_t* rdram, uint32_t k) {
    return recomp::mem_u32(rdram, recomp::mem_u32(rdram, mem::text_table) + 4 * k);
}

}  // namespace game::screens::tabs
