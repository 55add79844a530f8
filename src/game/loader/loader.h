#pragma once
// Cartridge reads through the loader thread: callers queue requests from a pool of 8, the
// loader thread copies each with one cartridge DMA and answers on the request's own queue.
//   loader.cpp   StartLoaderThread, LoaderThreadMain, LoaderInit, RomRead and the completion
//                of a request that did not wait (func_8009306C)
#include <cstdint>

#include "recomp/context.h"
#include "memory/memory.h"

namespace game {

namespace loader {

inline constexpr uint32_t pool = 8, request_size = 40, stack_size = 584;
// RomRequest offsets.
inline constexpr uint32_t r_reply_buf = 0x00, r_reply_q = 0x04, r_dst = 0x1C, r_rom = 0x20, r_count = 0x24;
}  // namespace loader

GAME_FUNC(StartLoaderThread);  // (u8 priority, u8 thread id)
GAME_FUNC(LoaderThreadMain);   // thread entry; never returns
GAME_FUNC(LoaderInit);         // ()
// (destination, cartridge address, byte count, mode; tag and line on the stack) -> request index
GAME_FUNC(RomRead);
GAME_FUNC(func_8009306C);      // (u8 request, u8 wait) -> 1 when the reply was taken and the request freed

}  // namespace game
