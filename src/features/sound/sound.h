#pragma once
// The edition's sound hooks in the game's audio manager and sequencer.
//   hooks.cpp   morva_voice_play_begin / _end, morva_music_log_event / _stop, the sound hook
//               of DcmAddSound and morva_intro_music; for now they leave the game's work
//               as it is (no restored samples, no music or sound log, no intro skip)
#include "recomp/context.h"

namespace game {
GAME_FUNC(morva_voice_play_begin);  // VoicePlay's arguments in place
GAME_FUNC(morva_sound_hook);        // DcmAddSound's arguments in place -> 0 lets the sound play
GAME_FUNC(morva_intro_music);       // SoundSeqTick's entry
}  // namespace game

namespace morva {
// Puts the hooks in the audio manager's hook points.
void install_sound_hooks();
}  // namespace morva
