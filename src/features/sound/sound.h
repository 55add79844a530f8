#pragma once
// The edition's sound hooks in the game's audio manager and sequencer.
//   samples.cpp  restored samples: the sample pack, the swap of a wave record to a restored
//                buffer and back, the wave fields the game set, the record a free forgets
//   music.cpp    the music log, the intro log and the title music's read-ahead when the
//                intro is skipped (morva_intro_music, morva_music_voice_start / _started)
//   hooks.cpp    the installer, and the sound-effect hooks: the distance clamp, the sound log
//                and the sound test
//   services.cpp what the shell hands to the sound at start
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/services.h"
#include "recomp/context.h"
#include "memory/memory.h"

namespace game {
GAME_FUNC(morva_music_voice_start);  // VoicePlay's entry, its arguments in place
GAME_FUNC(morva_sfx_dcm_add);       // DcmAddSound's arguments in place -> 0 lets the sound play, 1 refuses it
GAME_FUNC(morva_intro_music);       // SoundSeqTick's entry
GAME_FUNC(morva_sfx_play_log);          // PlaySoundEffect's entry
GAME_FUNC(morva_sound_distance_clamp);  // ComputeSoundVolumePan: the gain in f0 -> f0
GAME_FUNC(morva_sfx_key_log);           // PlayAnimationSoundKeys once the volume is known
GAME_FUNC(morva_sfx_attack_log);        // PlayAttackSoundKeys once its volume is known
GAME_FUNC(morva_sfx_attack_match_log);  // PlayAttackSoundKeys: a key's sound chosen
}  // namespace game

namespace morva {
// What the sound takes from the shell: filled once at start; tests put doubles in it.
struct SoundServices {
    host::SettingsServices settings;   // the restored samples and where their pack lies
};
void set_sound_services(const SoundServices& services);
const SoundServices& sound_services();
}  // namespace morva

namespace morva {
// Puts the hooks in the audio manager's hook points.
void install_sound_hooks();
// MORVA_SOUND_TEST read once (decimal, 0x hexadecimal or leading-0 octal); -1 when unset or
// empty. Negative: the test is off.
int64_t sound_test_id();
// The title theme's id -> the id to play.
uint32_t morva_sound_test(uint32_t theme);

// Restored samples.
// The most samples a wave record can be given: its 16-bit buffer must fit the game's memory.
inline constexpr uint64_t largest_sample_count = (game::mem::game_end - game::fn::GameBootEntry) / 2;
// The samples of a mono 16-bit WAV file, or nothing when the file is not one.
std::optional<std::vector<int16_t>> parse_wav(const uint8_t* data, std::size_t size);
// sample-packs/velmaran-samples in the settings folder, else beside the executable.
std::filesystem::path restored_samples_folder();
// Whether the samples folder holds a .wav file (the options page shows the switch then).
bool has_restored_samples();
// "<count>-<flags>-<digest>" of a wave record; false when its data lies outside console memory.
bool sample_name(uint8_t* rdram, uint32_t record, std::string& out);
// At a voice start with the wave record in a2: swaps it to its restored sample or back.
void restore_sample(uint8_t* rdram, recomp_context* ctx);
// The record's flags, length and data address as the game set them.
struct WaveFields {
    uint32_t flags, length, data;
};
WaveFields game_wave_fields(uint8_t* rdram, uint32_t record);
// The game frees the block at `record`: its replacement is forgotten, and its buffer freed
// while the record still points there.
void forget_sample_record(uint8_t* rdram, recomp_context* ctx, uint32_t record);
// Forgets the pack and every replacement, as at the start of a run (tests).
void reset_restored_samples();

// Music.
// The title music is to be moved on to where the skipped intro would have left it.
void request_intro_read_ahead();
// The music ticks counted since the start.
uint64_t music_ticks();
// The music log's hooks (lines only while MORVA_MUSIC_LOG names a file): the end of a voice
// start, the pitch, pan and volume setters (the value's low 16 bits), a voice stop.
void music_voice_started(uint8_t* rdram, uint32_t slot, uint32_t id, uint32_t result);
void music_log_event(uint8_t* rdram, const char* word, uint32_t slot, uint32_t id, uint32_t value);
void music_log_stop(uint8_t* rdram, uint32_t slot, uint32_t id);
}  // namespace morva
