#pragma once
// The main thread: its start, its one-time set-up, the frame loop and each frame's work.
//   main_thread.cpp   StartMainThread, InitMainThread, HandlePreNmi
//   loop.cpp          MainThreadLoop, the frame header, task-done bookkeeping
//   logic.cpp         RunFrameLogic (queues and the app-mode handlers), RunBootScreen
#include <cstdint>

#include "recomp/context.h"
#include "memory/memory.h"

namespace game {

namespace frame {
// Main-thread globals.
inline constexpr uint32_t stack_size = 24648;

// Game state block.
inline constexpr uint32_t state_size = 8832;

// Game data.
inline constexpr uint32_t boot_image_id = 0x37C3;

// Console addresses of the routines the frame calls in other areas.
inline constexpr uint32_t mode_handlers[6] = {fn::TitleModeStep, fn::InGameModeStep, fn::GetScreenGlobal, fn::func_80082280, fn::func_80083290, fn::RunBootScreen};
inline constexpr uint32_t fixed_seed = 0x03DBB6CD;
}  // namespace frame

GAME_FUNC(StartMainThread);  // (scheduler, u8 priority, u8 id)
GAME_FUNC(InitMainThread);
GAME_FUNC(MainThreadLoop);   // thread entry
GAME_FUNC(func_80005A34);    // -> display-list cursor after the frame header
GAME_FUNC(func_80006880);    // (task-done message)
GAME_FUNC(RunFrameLogic);    // (cursor) -> cursor
GAME_FUNC(RunBootScreen);    // (cursor*) -> next app mode
GAME_FUNC(HandlePreNmi);

}  // namespace game
