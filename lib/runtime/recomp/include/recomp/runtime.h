#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "recomp/runtime_config.h"

// Starting and ending the runtime.
namespace recomp {

enum class GameStatus : int32_t { Waiting = 0, Started = 1, Quit = 2 };

// Runs on the main thread until the game has ended and every runtime thread is joined.
void start_runtime(const RuntimeConfig& config);
// Selects the game to boot (called before start_runtime).
void start_game(const std::string& game_id, const std::string& game_mode = {});
// Ends the run: sets the exit flag; a game still waiting moves to quit.
void quit();
bool is_game_started();
// The exit flag every runtime thread stops on.
bool exit_requested();
Version get_runtime_version();
std::optional<Version> parse_version(const std::string& text);
std::filesystem::path get_mods_folder();

// The start record in force: the callback groups through which the operating-system layer
// reaches the host (renderer, audio, input, events, signal processor).
const RuntimeConfig& host_callbacks();

// The game's start options (--game, --game-mode); the shell passes none.
void parse_start_options(int argc, char** argv);
void list_game_modes(const std::string& mod_game_id);

GameStatus game_status();
// Back to the state before any start (exit flag clear, status waiting, nothing selected),
// so a test can run the runtime again in the same process. The program never does this.
void reset_runtime_for_test();

}  // namespace recomp
