#pragma once
// The game's start: the entry, the boot routine, the idle thread that sets up every other
// game service, and the shared body of the game's many return-0 functions.
//   entry.cpp   GameBootEntry, BootMain, GetGameEntryVram, ReturnZero
//   idle.cpp    IdleThreadMain
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace boot {
inline constexpr uint32_t entry = 0x80000400;
inline constexpr uint32_t initial_sp = 0x803FFFF0;
inline constexpr uint32_t bss_start = 0x800E6620, bss_end = 0x800F0EA0;
inline constexpr uint32_t program_size = 0xF0AA0;
inline constexpr uint32_t idle_thread = 0x800DA850;
inline constexpr uint32_t idle_entry = 0x8001A588;
inline constexpr uint32_t pi_buffer = 0x800DA500;
inline constexpr uint32_t scheduler_stack = 0x800DA504;
inline constexpr uint32_t scheduler = 0x800DAA00;
inline constexpr uint32_t pi_queue = 0x800DAC88;
inline constexpr uint32_t fault_callback = 0x80005138;
inline constexpr uint32_t tag = 0x800CDE30;
inline constexpr uint32_t asset_directory = 0xB1F89C10, asset_data = 0xB00E7220;

// Console addresses of the set-up routines of other areas.
inline constexpr uint32_t crash_handler_init = 0x8008E3C0;
inline constexpr uint32_t create_scheduler = 0x800C1A60;
inline constexpr uint32_t start_audio_thread = 0x8008F680;
inline constexpr uint32_t sound_seq_init = 0x800906A0;
inline constexpr uint32_t start_controller_thread = 0x800912B0;
inline constexpr uint32_t start_loader_thread = 0x80092CB0;
inline constexpr uint32_t asset_setup = 0x80098908;
inline constexpr uint32_t seed_random = 0x80093180;
inline constexpr uint32_t start_main_thread = 0x8001A790;
inline constexpr uint32_t setup_display_lists = 0x800054C0;
inline constexpr uint32_t setup_memory = 0x800053E0;
}  // namespace boot

GAME_FUNC(GameBootEntry);
GAME_FUNC(BootMain);
GAME_FUNC(IdleThreadMain);
GAME_FUNC(ReturnZero);
// The entry's console address as the shell stores it: 0xFFFFFFFF80000400.
uint64_t GetGameEntryVram();

}  // namespace game
