#pragma once
// Cartridge reads through the loader thread: callers queue requests from a pool of 8, the
// loader thread copies each with one cartridge DMA and answers on the request's own queue.
//   loader.cpp   StartLoaderThread, LoaderThreadMain, LoaderInit, RomRead and the completion
//                of a request that did not wait (func_8009306C)
#include <cstdint>

#include "recomp/context.h"
#include "memory/memory.h"
#include "memory/records/engine.h"

namespace game {

namespace loader {

// The requests are mem::rom_request records (memory/records/engine.h).
inline constexpr uint32_t pool = 8, stack_size = 584;
}  // namespace loader

GAME_FUNC(StartLoaderThread);  // (u8 priority, u8 thread id)
GAME_FUNC(LoaderThreadMain);   // thread entry; never returns
GAME_FUNC(LoaderInit);         // ()
// (destination, cartridge address, byte count, mode; tag and line on the stack) -> request index
GAME_FUNC(RomRead);
GAME_FUNC(func_8009306C);      // (u8 request, u8 wait) -> 1 when the reply was taken and the request freed

}  // namespace game
