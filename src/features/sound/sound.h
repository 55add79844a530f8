#pragma once
// The edition's sound hooks in the game's audio manager and sequencer.
//   hooks.cpp   morva_voice_play_begin / _end, morva_music_log_event / _stop, the sound hook
//               of DcmAddSound, morva_intro_music, and those of the sound effects in the
//               world (play, key and attack logs, the distance clamp); for now they leave
//               the game's work as it is (no restored samples, no music or sound log, no
//               intro skip, no clamp)
#include "recomp/context.h"

namespace game {
GAME_FUNC(morva_voice_play_begin);  // VoicePlay's arguments in place
GAME_FUNC(morva_sound_hook);        // DcmAddSound's arguments in place -> 0 lets the sound play
GAME_FUNC(morva_intro_music);       // SoundSeqTick's entry
GAME_FUNC(morva_sfx_play_log);          // PlaySoundEffect's entry
GAME_FUNC(morva_sound_distance_clamp);  // ComputeSoundVolumePan: the gain in f0 -> f0
GAME_FUNC(morva_sfx_key_log);           // PlayAnimationSoundKeys once the volume is known
GAME_FUNC(morva_sfx_attack_log);        // PlayAttackSoundKeys once its volume is known
GAME_FUNC(morva_sfx_attack_match_log);  // PlayAttackSoundKeys: a key's sound chosen
}  // namespace game

namespace morva {
// Puts the hooks in the audio manager's hook points.
void install_sound_hooks();
}  // namespace morva
