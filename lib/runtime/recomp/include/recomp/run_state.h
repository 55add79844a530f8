#pragma once

// The process-wide run state shared by the start sequence and the long-lived runtime
// threads (thread cleaner, event threads, save writer): the exit flag goes true once, when
// the player quits, and every such thread stops on it.
namespace recomp {

bool exit_requested();
void request_exit();
// Puts the flag back to false. Only for a new runtime in the same process (tests); the
// program itself never clears it.
void reset_exit_flag();

// The game-ended signal: given once by the shutdown; the graphics thread waits for it before
// it shuts the renderer down.
void signal_game_ended();
void wait_game_ended();
// Forgets a signal left from an earlier run (a new runtime in the same process).
void reset_game_ended();

}  // namespace recomp
