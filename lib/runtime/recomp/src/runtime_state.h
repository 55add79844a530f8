#pragma once
// The run state shared by the start sequence's files, private to the runtime.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "consoleos/renderer_context.h"
#include "recomp/context.h"

namespace recomp::detail {

extern std::atomic<int32_t> g_status;  // GameStatus; waited on with atomic wait
extern std::mutex g_selection_mutex;   // taken before the mod-context mutex
extern std::optional<std::string> g_selected_game;
extern std::string g_game_mode;

// The "Game Start Thread".
void game_start_thread_body(uint8_t* rdram, consoleos::renderer::WindowHandle window);
// One start attempt; false when the thread should wait for the next start_game.
bool run_game_once(uint8_t* rdram, recomp_context* ctx);

}  // namespace recomp::detail
