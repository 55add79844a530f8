#pragma once
// The runtime's public face. Which header holds what:
//   context.h        recomp_context, GameFunction, game-function declaration macro
//   memory.h         rdram reservation and the console address rules
//   sections.h       CodeSection / CodeFunction and the function map
//   fatal.h          the process-ending exits
//   mod_patches.h    the native jump patch
//   run_state.h      the exit flag the runtime's long-lived threads stop on, the game-ended signal
//   runtime.h        start_runtime and its shutdown, start_game, quit, version, start options
//   runtime_config.h the start record and its callback groups
//   games.h          game registration, cartridge image checks and stored copies
//   pi.h             cartridge DMA, the cartridge image, save memory and the save writer
//   heap.h           the runtime heap and its two mod exports
//   exports.h        the export tables for mods and the locked mod-context queries
//   mods.h           the mod context as the runtime uses it (finds no mods yet)
//   backup_files.h   files written through ".temp" and kept as ".bak"
//   errors.h         show_error_message, exit_with_status, end_process (every fatal exit)
//   replacements.h   osGetMemSize and the shared bodies of the code table
//   float_conv.h     float-to-integer conversions of game code (one rule: 0x80000000 when invalid)
//   rsp.h            signal-processor data memory, reciprocal tables, running a task
// Sources of the start sequence: runtime.cpp (start_runtime, shutdown, selection, version),
// boot.cpp (the "Game Start Thread"), start_options.cpp; pi.cpp (DMA), saves.cpp (save
// memory), heap.cpp, exports.cpp, mods.cpp; runtime_state.h and save_state.h are private.
#include "recomp/context.h"
#include "recomp/memory.h"
#include "recomp/sections.h"
#include "recomp/fatal.h"
