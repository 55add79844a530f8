/*
 * Audio entry points that return at once, leaving registers and memory untouched.
 */
#include "abi.h"
#include "audio/audio.h"

namespace game {
GAME_FUNC(StartAudioThread) {}
GAME_FUNC(AudioShutdown) {}
GAME_FUNC(SoundSeqInit) {}
}  // namespace game
