#pragma once
// Helpers the diagnostics files share.
#include <cstdint>

#include "assets/assets.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace morva::diag {
// The shared item table's word and the holder byte of item `id`.
inline uint32_t item_slot(uint8_t* rdram, uint32_t id) { return recomp::mem_u32(rdram, game::mem::loaded_table) + 4u * id; }
inline uint32_t holder_slot(uint8_t* rdram, uint32_t id) { return recomp::mem_u32(rdram, game::mem::holder_table) + id; }
}  // namespace morva::diag
