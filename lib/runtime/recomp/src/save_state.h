#pragma once
// Between the DMA and the save memory, private to the runtime.
#include <cstdint>

namespace recomp::detail {

// Copies `size` bytes of the save buffer from `offset` into rdram, under the save mutex
// (clamped to the buffer and to usable rdram).
void save_read(uint8_t* rdram, uint32_t rdram_address, uint32_t offset, uint32_t size);

}  // namespace recomp::detail
