#pragma once
// Bounds of console memory for reads and copies that outside data steers: the game's own
// pointers, and the whole of usable memory.
#include <cstdint>

#include "recomp/memory.h"
#include "memory/edition.h"
#include "memory/functions.h"

namespace game::mem {

// A 4-aligned address inside the game's own memory.
inline bool valid_game_pointer(uint32_t p) { return (p & 3u) == 0 && p >= game::fn::GameBootEntry && p < game_end; }

// [address, address + size) lies inside usable console memory.
inline bool in_console_memory(uint32_t address, uint64_t size) {
    const uint64_t start = recomp::rdram_base_address, end = start + recomp::rdram_usable_size;
    return address >= start && address <= end && size <= end - address;
}

}  // namespace game::mem
