#pragma once
// Sound effects in the world: the sound manager with its voices and positional sources, the
// per-frame positional update, and the sound keys of actor animations.
//   sound_manager.cpp  set-up and release of the manager, binding and freeing sources,
//                      PlaySoundEffect and its voices, stopping voices, detached voices
//   map_sounds.cpp     the sound objects of map blocks: starting them, stopping them by key or
//                      all at once, detaching an ambient sound into a voice across a map change
//   sound_levels.cpp   distance gain, pan from the listener, one-shot volume and pan bytes
//   sound_update.cpp   the per-frame pass over sources and voices, the engine slot of one
//                      source, placement on the 3 x 3 block grid, loading and releasing items
//   anim_keys.cpp      the animation sound table and the mode, attack and one-shot keys
//   local.h            the helpers these files share
//
// Every caller passes the one manager at 0x800D9380. A source is bound to an owner laid out
// as a 108-byte map object: a sound object of a map block or the emitter inside a voice.
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace events {
// SoundManager (212 bytes) at 0x800D9380.
inline constexpr uint32_t manager = 0x800D9380;
inline constexpr uint32_t manager_size = 212;
inline constexpr uint32_t m_sources = 0x00;       // word: 82 SoundSource records
inline constexpr uint32_t m_free_sources = 0x04;  // u16[82]: free indices from the count up
inline constexpr uint32_t m_source_count = 0xA8;  // u16
inline constexpr uint32_t m_voices = 0xAC;        // word: 16 SoundVoice records
inline constexpr uint32_t m_free_voices = 0xB0;   // u16[16]
inline constexpr uint32_t m_voice_count = 0xD0;   // u16
inline constexpr uint32_t m_ready = 0xD2;         // u16: 1 while set up
inline constexpr uint32_t source_limit = 82, voice_limit = 16;
inline constexpr uint32_t source_size = 36, voice_size = 120, object_size = 108;

// SoundVoice.
inline constexpr uint32_t v_index = 0x00;     // u16, never cleared
inline constexpr uint32_t v_lifetime = 0x02;  // s16 ticks
inline constexpr uint32_t v_in_use = 0x04;    // u16
inline constexpr uint32_t v_emitter = 0x08;   // 108 bytes laid out as a sound map object
inline constexpr uint32_t v_source = 0x74;    // word
inline constexpr int16_t held_lifetime = 32766;  // and above: never counted down
inline constexpr int16_t detached_lifetime = 2;

// Sound map object (108 bytes, kind 3) as the sound code reads it.
inline constexpr uint32_t o_range = 0x0C;  // f32
inline constexpr uint32_t o_flags = 0x14;  // u16
inline constexpr uint32_t o_kind = 0x16;   // u16
inline constexpr uint32_t o_emitter_mark = 0x20;  // u16: 1 in a voice's emitter
inline constexpr uint32_t o_play = 0x28;   // SoundPlayBlock
inline constexpr uint16_t kind_sound = 3;
// Map record: its objects.
inline constexpr uint32_t map_object_count = 0x28;  // u16
inline constexpr uint32_t map_objects = 0x44;       // word: 108-byte objects
inline constexpr uint16_t needs_small_memory = 0x20;  // starts only while memory_large is 0
inline constexpr uint16_t needs_large_memory = 0x40;  // starts only while it is not 0

// SoundPlayBlock, from the owner's +0x28.
inline constexpr uint32_t b_sound = 0x00;       // u32 sound item id
inline constexpr uint32_t b_sound_low = 0x02;   // u16 id detached voices are matched by
inline constexpr uint32_t b_pan0 = 0x04;        // f32 initial pan
inline constexpr uint32_t b_volume = 0x08;      // f32 base volume
inline constexpr uint32_t b_repeat_min = 0x0C;  // f32
inline constexpr uint32_t b_repeat_max = 0x10;  // f32
inline constexpr uint32_t b_flags = 0x14;       // u16
inline constexpr uint32_t b_gain = 0x18;        // f32
inline constexpr uint32_t b_pan = 0x1C;         // f32
inline constexpr uint32_t b_handle = 0x20;      // u32 engine handle
inline constexpr uint32_t b_source = 0x24;      // u16 bound source index
inline constexpr uint32_t b_slot = 0x26;        // u8 engine slot
inline constexpr uint16_t play_loop = 0x01, play_repeat = 0x02, play_ramp = 0x04, play_fixed_pan = 0x08,
                          play_ambient = 0x10;

// SoundSource (36 bytes).
inline constexpr uint32_t s_position = 0x00;  // f32[3]
inline constexpr uint32_t s_key = 0x0C;       // u32
inline constexpr uint32_t s_index = 0x10;     // u16, never cleared
inline constexpr uint32_t s_area = 0x12;      // u8: row << 4 | column
inline constexpr uint32_t s_in_use = 0x13;    // u8
inline constexpr uint32_t s_timer = 0x14;     // s16 ticks
inline constexpr uint32_t s_flags = 0x16;     // u16
inline constexpr uint32_t s_item = 0x18;      // word: loaded sound item
inline constexpr uint32_t s_owner = 0x1C;     // word
inline constexpr uint32_t s_block = 0x20;     // word: owner + 0x28
inline constexpr uint16_t start_wanted = 0x1, delayed_start = 0x2;
inline constexpr uint32_t detached_key = 0xFFFFFFFEu;
inline constexpr uint8_t centre_area = 0x11;

// Game state read here.
inline constexpr uint32_t memory_large = 0x800D7EA4;   // u16: 1 with more than 4 MB
inline constexpr uint32_t sound_quiet = 0x800D90A6;    // u16: 2 keeps ambient objects silent
inline constexpr uint32_t effect_volume = 0x800DA0E0;  // f32: the sound-effect volume setting
inline constexpr uint32_t ambient_volume = 0x800DA0E4; // f32
inline constexpr uint32_t listener = 0x800D829C;       // camera record: +0x00 eye, +0x0C target
inline constexpr uint32_t l_eye = 0x00, l_target = 0x0C;
inline constexpr uint32_t random_state = 0x800D8088;
inline constexpr uint32_t free_queue = 0x800D96B0;
inline constexpr uint16_t free_kind_sound = 8;

// Game data.
inline constexpr uint32_t heap_tag = 0x800D1D10;
inline constexpr uint32_t effect_range = 0x800D1D14;  // f32
inline constexpr uint32_t volume_scale = 0x800D1D18;  // f64
inline constexpr uint32_t pan_bias = 0x800D1D20, pan_scale = 0x800D1D24;  // f32
inline constexpr uint32_t gain_base = 0x800D1D28;     // f32: gain = base - distance / range
inline constexpr uint32_t pan_gain_base = 0x800D1D2C; // f32
inline constexpr uint32_t byte_pan_bias = 0x800D1D30, byte_pan_scale = 0x800D1D34;  // f32
inline constexpr uint32_t byte_pan_factor = 0x800D1D38, byte_volume_factor = 0x800D1D48;  // f64
inline constexpr uint32_t fade_ticks = 0x800D1D58;    // f64: ticks per full fade
inline constexpr uint32_t gain_max = 0x800D1D60;      // f32: end of a gain ramp
inline constexpr uint32_t repeat_ticks = 0x800D1D68;  // f64: ticks per unit of repeat delay

// Engine values the manager passes.
inline constexpr uint32_t engine_length = 2000;     // DcmAddSound's length for positional sounds
inline constexpr int16_t take_over_timer = 2000;
inline constexpr uint32_t unlimited_length = 0xFFFFFFFFu;

// Routines of the world at their console addresses.
namespace calls {
inline constexpr uint32_t rebase_area = 0x8000B8FC;    // (s16 row, s16 column, u8 area) -> area
inline constexpr uint32_t area_offset = 0x800118C8;    // (u8 area, f32[2] out)
inline constexpr uint32_t load_gate = 0x80009D60;      // (2) -> non-zero when items may load
inline constexpr uint32_t kind_handler = 0x800101E0;   // (map object, 0) -> non-zero lets it start
inline constexpr uint32_t actor_sound_position = 0x8001197C;  // (actor, f32[3] out)
inline constexpr uint32_t call_object_effect = 0x80012610;    // (actor, key, kind, number) -> slot
inline constexpr uint32_t actor_weapon_sound = 0x800876E8;    // (actor, 0) -> sound number
}  // namespace calls
inline constexpr uint32_t load_gate_sound = 2;

// Animation sound table: 5,120 bytes read from the cartridge; its address in the actor
// system's word at 0x800D84B4. Header words (made absolute at load): kind entries, attack
// key records, key-number lists.
inline constexpr uint32_t anim_table = 0x800D84B4;
inline constexpr uint32_t anim_table_size = 5120;
inline constexpr uint32_t anim_table_rom = 0xB1FE6780;
inline constexpr uint32_t anim_table_tag = 0x800D2040, anim_table_rom_tag = 0x800D2044;
inline constexpr uint32_t anim_table_rom_line = 72;
inline constexpr uint32_t t_kinds = 0x00, t_attack_keys = 0x04, t_key_lists = 0x08;
// Kind entry (8 bytes, numbered by the actor's sound kind).
inline constexpr uint32_t ke_mode = 0x0, ke_count = 0x2, ke_first = 0x4, kind_entry_size = 8;
// SoundKey (8 bytes).
inline constexpr uint32_t k_position = 0x0, k_anim = 0x2, k_choices = 0x3, k_sounds = 0x4, key_size = 8;

inline constexpr uint32_t mode_keys = 0x800DFE60;
inline constexpr uint32_t mode_rows_12 = 0x800DFFE8, mode_rows_3 = 0x800E0038, mode_rows_4 = 0x800E0088,
                          mode_rows_5 = 0x800E00D8;
inline constexpr uint32_t row_length = 3;
inline constexpr uint32_t mode_key_divisor = 0x800D205C, attack_key_divisor = 0x800D2068;  // f32
// The bounds (2^31) of the unsigned conversions, f32 then f64.
inline constexpr uint32_t mode_volume_bound = 0x800D2058, mode_frame_bound = 0x800D2060;
inline constexpr uint32_t attack_volume_bound = 0x800D2064, attack_frame_bound = 0x800D206C;
inline constexpr uint32_t mode1_factor = 0x800D2070, mode1_bound = 0x800D2078;  // f64
inline constexpr uint32_t mode2_factor = 0x800D2080, mode2_bound = 0x800D2088;  // f64
inline constexpr float key_range = 15.0f;

// Actor fields read by the keys.
inline constexpr uint32_t a_code = 0x100, a_last_code = 0x102;     // u16
inline constexpr uint32_t a_pending_anim = 0x72A, a_pending_sound = 0x72C;  // u16
inline constexpr uint32_t a_sound_kind = 0x758;                    // u16
// An actor's sound slot as CallObjectEffect gives it: loaded item, handle, engine slot.
inline constexpr uint32_t sl_item = 0x0, sl_handle = 0x4, sl_slot = 0x8;
inline constexpr uint32_t effect_mode = 0, effect_attack = 1, effect_one_shot = 2;

// PlayAnimationSoundKeys keeps its volume and pan bytes in its frame: the key log reads the
// volume at sp + 0x68.
inline constexpr uint32_t keys_frame_size = 0x70, keys_position = 0x58, keys_volume = 0x68, keys_pan = 0x69;

// Address of source i and voice i.
uint32_t source_at(uint8_t* rdram, uint32_t manager, uint32_t i);
uint32_t voice_at(uint8_t* rdram, uint32_t manager, uint32_t i);
}  // namespace events

// Sound manager, voices and sources.
GAME_FUNC(InitSoundManager);       // (manager)
GAME_FUNC(FreeSoundManager);       // (manager)
GAME_FUNC(AllocSoundSource);       // (manager, owner, u32 key, u8 area) -> source or 0
GAME_FUNC(FreeSoundSource);        // (manager, source)
GAME_FUNC(PlaySoundEffect);        // (manager, u32 id, f32 pan, f32 volume; s16 lifetime, s16 delay) -> voice or 0
GAME_FUNC(FreeSoundVoice);         // (manager, voice)
GAME_FUNC(StopSoundVoices);        // (manager, u16 keep)
GAME_FUNC(FindDetachedVoice);      // (manager, u16 id) -> voice or 0
GAME_FUNC(HoldDetachedVoices);     // (manager)
namespace events {
// The engine's StopAllSounds (audio) stops engine slots; this one the manager's voices and
// sources: (manager, u16 keep).
GAME_FUNC(StopAllSounds);
}  // namespace events

// Map sound objects.
GAME_FUNC(StopSoundsOfKey);        // (manager, u32 key)
GAME_FUNC(DetachSoundSource);      // (manager, source)
GAME_FUNC(StartMapSoundObjects);   // (manager, map record, u32 key, u8 area)

// Levels.
GAME_FUNC(SoundDistanceGain);      // (point, f32 range, listener) -> f0
GAME_FUNC(SoundPanFromListener);   // (point, f32 gain, listener) -> f0
GAME_FUNC(ComputeSoundVolumePan);  // (point, f32 range, listener, u8* volume; u8* pan)

// Positional update.
GAME_FUNC(UpdateSoundSources);         // (manager, listener point, s16 elapsed ticks)
GAME_FUNC(UpdateSourceVoice);          // (source)
GAME_FUNC(UpdateSoundSourcePosition);  // (source)
GAME_FUNC(ShiftSoundSourceAreas);      // (manager, s16 block row, s16 block column)
GAME_FUNC(LoadSoundSourceItem);        // (source)
GAME_FUNC(ReleaseSoundSourceItem);     // (source)

// Animation sound keys.
GAME_FUNC(LoadAnimSoundTable);      // () -> table
GAME_FUNC(FreeAnimSoundTable);      // (table or 0)
GAME_FUNC(PlayAnimationSoundKeys);  // (actor, u16 animation, u16 frame, u16 frame count)
GAME_FUNC(PlayModeSoundKeys);       // (actor, key table, u16 anim, u16 frame; u16 count, u8 volume, u8 pan, row, u8 length, u16 kind)
GAME_FUNC(PlayAttackSoundKeys);     // (actor, table, kind entry, u16 anim; u16 frame, u16 count, u8 volume, u8 pan) -> 1/0
GAME_FUNC(PlayPendingAnimSound);    // (actor, u16 anim, frame, count; u8 volume, u8 pan) -> 1/0

// Other names other code knows these addresses by.
inline constexpr auto& PlayVoiceSamples = StartMapSoundObjects;
inline constexpr auto& QueueSoundEvent = events::StopAllSounds;
inline constexpr auto& func_8004DF08 = InitSoundManager;
inline constexpr auto& func_8004E7EC = FreeSoundManager;
inline constexpr auto& func_8004E864 = StopSoundsOfKey;
inline constexpr auto& func_8004DDA8 = ShiftSoundSourceAreas;
inline constexpr auto& func_8004EB90 = ComputeSoundVolumePan;
inline constexpr auto& func_80053000 = LoadAnimSoundTable;
inline constexpr auto& func_800530B4 = FreeAnimSoundTable;
inline constexpr auto& func_800532BC = PlayAttackSoundKeys;

}  // namespace game
