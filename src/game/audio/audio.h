#pragma once
// The game's audio manager and sound sequencer.
//   standins.cpp   the least bodies of the routines the boot and frame code call, until
//                  this area's own code takes their place
#include "recomp/context.h"

namespace game {
GAME_FUNC(StartAudioThread);  // (scheduler, rate, u8 priority, u8 id): starts no thread yet
GAME_FUNC(AudioShutdown);  // stops nothing yet
GAME_FUNC(SoundSeqInit);  // sets up no sound slots yet
}  // namespace game
