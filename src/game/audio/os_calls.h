#pragma once
// Calls from the audio manager and the loader to the runtime's replacements of the console's
// operating-system calls and to the scheduler, by console address (the function map holds
// whichever body is registered there).
#include <cstdint>
#include <initializer_list>

#include "call.h"
#include "os/os.h"
#include "recomp/sections.h"

namespace game::os {

// Beside the calls os/os.h names: the audio interface, cartridge DMA and the scheduler.
inline constexpr uint32_t ai_get_length = 0x800B41F0;
inline constexpr uint32_t ai_set_frequency = 0x800B4200;
inline constexpr uint32_t ai_set_next_buffer = 0x800B4320;
inline constexpr uint32_t pi_start_dma = 0x800BD860;
inline constexpr uint32_t sc_add_client = 0x800C1BA8;
inline constexpr uint32_t sc_get_cmd_q = 0x800C1C90;

inline constexpr uint32_t no_block = 0, block = 1;

inline uint32_t call(uint8_t* rdram, recomp_context* ctx, uint32_t address, std::initializer_list<uint32_t> words) {
    return call_game(rdram, ctx, recomp::get_function(address), words);
}

}  // namespace game::os
