#pragma once
// Cartridge reads through the loader thread: callers queue requests from a pool of 8, the
// loader thread copies each with one cartridge DMA and answers on the request's own queue.
//   loader.cpp   StartLoaderThread, LoaderThreadMain, LoaderInit, RomRead and the completion
//                of a request that did not wait (func_8009306C)
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace loader {
// RomLoader at 0x800E4530.
inline constexpr uint32_t record = 0x800E4530;
inline constexpr uint32_t stack = record + 0x000;
inline constexpr uint32_t request_buf = record + 0x004;
inline constexpr uint32_t requests = record + 0x008;
inline constexpr uint32_t free_requests = record + 0x00C;
inline constexpr uint32_t thread = record + 0x010;
inline constexpr uint32_t request_q = record + 0x1C0;
inline constexpr uint32_t lock_buf = record + 0x1D8;
inline constexpr uint32_t lock_q = record + 0x1DC;
inline constexpr uint32_t in_use = record + 0x1F4;  // u8

inline constexpr uint32_t pool = 8, request_size = 40, stack_size = 584;
// RomRequest offsets.
inline constexpr uint32_t r_reply_buf = 0x00, r_reply_q = 0x04, r_dst = 0x1C, r_rom = 0x20, r_count = 0x24;
// Game data: the source-file tag of the loader's blocks.
inline constexpr uint32_t tag = 0x800D52D0;
}  // namespace loader

GAME_FUNC(StartLoaderThread);  // (u8 priority, u8 thread id)
GAME_FUNC(LoaderThreadMain);   // thread entry; never returns
GAME_FUNC(LoaderInit);         // ()
// (destination, cartridge address, byte count, mode; tag and line on the stack) -> request index
GAME_FUNC(RomRead);
GAME_FUNC(func_8009306C);      // (u8 request, u8 wait) -> 1 when the reply was taken and the request freed

}  // namespace game
