#pragma once
#include <cstdint>

#include "recomp/context.h"
#include "recomp/runtime_config.h"

// The audio interface: the game's sound buffers go to the host's audio callbacks, and the
// queued length the game sizes its next buffer from comes back from them.
namespace consoleos {

void set_audio_callbacks(const recomp::AudioCallbacks& callbacks);
// Sets the host's rate and the runtime sample rate to 48000 Hz (before the game's entry).
void audio_preinit();
// The audio rate last set (48000 at start).
uint32_t sample_rate();

}  // namespace consoleos

namespace game {
GAME_FUNC(osAiSetFrequency_recomp);   // rate -> rate
GAME_FUNC(osAiSetNextBuffer_recomp);  // buffer address, size in bytes -> 0
GAME_FUNC(osAiGetLength_recomp);      // -> bytes still to play
}  // namespace game
