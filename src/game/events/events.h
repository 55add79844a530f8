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
//
// Map events and conversations: a conversation's script is walked by the dialogue engine
// (widgets/dialogue.h), which calls back here through three words for what touches the world.
//   text_prep.cpp       the leader's name over the '#' runs and the backslash escapes
//   object_chart.cpp    the short memory of map objects that changed: adding, ageing, queries
//   scene_record.cpp    StartMapEvent, the scene record and its text item, the kind's
//                       operations, the outcome of a scene and the fight it starts
//   scene_frame.cpp     the per-frame pass of mode 12: input, ticks, closing phase, windows
//   dialogue_staging.cpp  the staging and condition callbacks, speaker slots, camera shots,
//                       the party checks a scene keeps
//   dialogue_actions.cpp  the action callback with the dialogue box, pauses and gestures
//   scene_trade.cpp     what actions hand to other screens: shop, spell trainer, fight,
//                       joining the party
//   local.h             the helpers these files share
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

// ---- Map events and conversations ----
namespace events {
// Dialogue text preparation: a run of twenty '#' takes the first party member's name.
inline constexpr uint32_t name_run = 20;
inline constexpr uint8_t name_mark = '#';

// The party (Party record, its address in the word at 0x800D9684).
inline constexpr uint32_t party_record = 0x800D9684;
inline constexpr uint32_t p_members = 0x00;     // 4 words
inline constexpr uint32_t p_inventory = 0x10;   // word: an object whose first word is its method table
inline constexpr uint32_t p_money = 0x14;       // u32
inline constexpr uint32_t p_value16 = 0x16;     // u16 the condition 31 answers
inline constexpr uint32_t p_member_count = 0x24;  // u8
inline constexpr uint32_t member_limit = 4;
inline constexpr uint32_t c_id = 0x00, c_name = 0x04;  // character record: u16 game id, name text
// The inventory's methods: add (id, count), find (id) -> index or -1, the entry at an index.
inline constexpr uint32_t inventory_add = 6, inventory_find = 10, inventory_entry = 11;
inline constexpr uint32_t inventory_size = 1544;
inline constexpr uint32_t item_price = 0x0A;  // u16

// Map object chart (globals).
inline constexpr uint32_t chart_count = 0x800E0A70;  // u8: entries in use
inline constexpr uint32_t chart_full = 0x800E0A72;   // u16: adds in a row that found it full
inline constexpr uint32_t chart_slots = 0x800E0A74;  // 19 ChartEntry
inline constexpr uint32_t chart_free = 0x800E0B58;   // u8[19]: free slots from the count up
inline constexpr uint32_t chart_limit = 19, chart_entry_size = 12;
// ChartEntry.
inline constexpr uint32_t ce_object = 0x0;    // u16
inline constexpr uint32_t ce_in_use = 0x2;    // u8
inline constexpr uint32_t ce_lifetime = 0x3;  // u8: agings left
inline constexpr uint32_t ce_map = 0x4, ce_x = 0x5, ce_y = 0x6, ce_kind = 0x7;  // u8
inline constexpr uint32_t ce_value = 0x8;     // word: what the dialogue code keeps for the place
// A direction code moves the cell by (code >> 4) - 1 in x and (code & 3) - 1 in y.
inline constexpr uint8_t chart_in_place = 0x11;
inline constexpr uint8_t chart_kind_group = 5, chart_kind_event = 9;
inline constexpr uint8_t chart_check_kinds = 73;  // + the party check's index
inline constexpr uint8_t chart_keep = 10;          // lifetime of the dialogue's entries

// Scene record (460 bytes, its address in the word at 0x800DFE00).
inline constexpr uint32_t scene = 0x800DFE00;
inline constexpr uint32_t scene_size = 460;
inline constexpr uint32_t scene_tag = 0x800D1E8C;
inline constexpr uint32_t sc_ops = 0x00;           // u32[30]: operation k of kind j at 0x14 k + 4 j
inline constexpr uint32_t sc_object = 0x78;        // word: the map object talked to (+0 its actor)
inline constexpr uint32_t sc_key = 0x7C;           // u16: object key of the place, 0x7FFF none
inline constexpr uint32_t sc_checks = 0x80;        // word: 12 party-check results, 255 not yet drawn
inline constexpr uint32_t sc_record = 0x84;        // word: the dialogue record
inline constexpr uint32_t sc_gesture_actor = 0x88; // word
inline constexpr uint32_t sc_text_id = 0x8C;       // u32
inline constexpr uint32_t sc_outcome = 0x90;       // u32
inline constexpr uint32_t sc_entry = 0x94;         // u16
inline constexpr uint32_t sc_map = 0x96, sc_row = 0x98, sc_column = 0x9A;  // s16: the place
inline constexpr uint32_t sc_pause_ticks = 0x9C;   // u16
inline constexpr uint32_t sc_box_hidden = 0xA0;    // u32
inline constexpr uint32_t sc_paused = 0xA4;        // u32
inline constexpr uint32_t sc_joined = 0xA8;        // u8
inline constexpr uint32_t sc_kind = 0xAA;          // u8
inline constexpr uint32_t sc_phase = 0xAB;         // u8: 0 new, 1 running, 2 closing, 3 done
inline constexpr uint32_t sc_gesture = 0xAC;       // u8: a gesture runs
inline constexpr uint32_t sc_gesture_new = 0xAD;   // u8: started this pass
inline constexpr uint32_t sc_rested = 0xB0;        // u32
inline constexpr uint32_t sc_state = 0xB4;         // the dialogue state
inline constexpr uint32_t check_count = 12, no_check = 0xFF;
inline constexpr uint16_t no_key = 0x7FFF;
inline constexpr uint32_t kind_count = 5, op_count = 6;
enum SceneOp : uint32_t { op_start = 0, op_step = 1, op_choice = 2, op_end = 3, op_enter = 4, op_leave = 5 };
enum Phase : uint8_t { phase_new = 0, phase_running = 1, phase_closing = 2, phase_done = 3 };

// The operations of each kind (0 talk on the map, 1 staged scene, 2 and 4 box scenes, 3
// narration), by operation then kind.
inline constexpr uint32_t scene_ops[op_count][kind_count] = {
    {0x80051B64, 0x80051E04, 0x80051FD4, 0x80052014, 0x80051FD4},
    {0x80051BD8, 0x80051E2C, 0x80051FE4, 0x80052058, 0x80051FE4},
    {0x80051C4C, 0x80051ED4, 0x80051FEC, 0x80052060, 0x80051FEC},
    {0x80051CCC, 0x80051F4C, 0x80051F4C, 0x80052088, 0x80051F4C},
    {0x800515A8, 0x800515A8, 0x80051904, 0x800515A8, 0x80051904},
    {0x8005169C, 0x8005169C, 0x80051950, 0x8005169C, 0x80051950},
};

// Dialogue record (the text item's data): fields the game side reads.
inline constexpr uint32_t r_end_flag = 0x0E;   // u16 game flag
inline constexpr uint32_t r_strings = 0x12;    // u8
inline constexpr uint32_t r_speakers = 0x13;   // u8
inline constexpr uint32_t r_kind = 0x14;       // u8 scene kind
inline constexpr uint32_t text_item_data = 0x10;  // text item: word, its dialogue record
// Dialogue state: the current speaker's id, and the speaker slots {u32 actor, u16 id}.
inline constexpr uint32_t st_speaker_id = 0x04;
inline constexpr uint32_t st_speakers = 0x70, speaker_size = 8, sp_actor = 0x0, sp_id = 0x4;
inline constexpr uint32_t speaker_limit = 16;  // the state holds sixteen
inline constexpr uint32_t st_ids = 0xF0, id_list_length = 12;
inline constexpr uint32_t st_shot_mode = 0x108;  // u16
inline constexpr uint32_t st_focus = 0x10A;      // u16: the speaker in focus
inline constexpr uint32_t st_flag_a = 0x112, st_flag_c = 0x113, st_flag_b = 0x114;  // u8

// Scene runner's game-state words.
inline constexpr uint32_t text_item = 0x800DFE04;      // word: the loaded text item
inline constexpr uint32_t show_box_request = 0x800DFE08;
inline constexpr uint32_t next_mode = 0x800DFE10;
inline constexpr uint32_t scene_running = 0x800DFE14;
inline constexpr uint32_t after_shop = 0x800DFE18;
inline constexpr uint32_t after_actions = 0x800DFE1C;  // 6 x {u32 text id, u16, u16 value}, id -1 ends
inline constexpr uint32_t after_action_count = 6;
inline constexpr uint32_t after_action = 0x800DFE4C;   // u16
inline constexpr uint32_t box_toggle = 0x800DFE50;     // u32: toggled by B
inline constexpr uint32_t choice_callback = 0x800DE9A0;
inline constexpr uint32_t frame_ticks = 0x800D8094;    // f32
inline constexpr uint32_t mode_request = 0x800D8164;   // u8: 2 fight, 5 trainer, 7 shop
inline constexpr uint32_t game_mode = 0x800D80C8;      // u8
inline constexpr uint8_t scene_mode = 12, field_mode = 1;
inline constexpr uint32_t event_values = 0x800D1E80;   // game data: {u16 text id, u16 value}, 0xFFFF ends
inline constexpr uint32_t event_value_count = 3;
inline constexpr uint32_t encounter_value = 0x800D9472;  // u16
inline constexpr uint32_t fade_level = 0x800DA0C8, fade_position = 0x800DA0CC, fade_speed = 0x800DA0D0;  // f32
inline constexpr uint32_t fade_state = 0x800DA0D4;     // u16: 0 no fade
inline constexpr uint32_t clock_record = 0x800E303C;   // word
inline constexpr uint32_t screen_width = 320, screen_height = 240;
inline constexpr uint32_t max_ticks = 6;
inline constexpr uint32_t button_b = 0x4000;
inline constexpr uint32_t ev_pressed = 0x08;           // controller event: newly pressed buttons
inline constexpr uint32_t free_kind_text = 5;
inline constexpr uint32_t image_mode_full = 6;

// Windows and the dialogue box.
inline constexpr uint32_t window_list = 0x800D9690;    // word
inline constexpr uint32_t dialogue_box = 0x800D964C;   // word
inline constexpr uint32_t box_widget = 0x04, box_shown = 0x0C;

// Camera shots: the pool and its counters.
inline constexpr uint32_t shot_pool = 0x800D9694;
inline constexpr uint32_t camera_busy = 0x800D96AC;    // u16
inline constexpr uint32_t shots_running = 0x800D96AE;  // u16
inline constexpr uint32_t cs_state = 0x06, cs_target = 0x08, cs_height = 0x0C, cs_point = 0x38, cs_flags = 0x3A;
inline constexpr uint16_t shot_aimed = 2;

// Actors (1920-byte records) and the world's words.
inline constexpr uint32_t party_actor = 0x800D8130;    // word
inline constexpr uint32_t current_map = 0x800D8288;    // word
inline constexpr uint32_t a_instance = 0x04, a_gesture = 0x14, a_flags = 0x1E, a_facing = 0x20;
inline constexpr uint32_t a_scale = 0x30, a_size = 0x34, a_base_size = 0x64, a_position = 0x68;
inline constexpr uint32_t a_camera_target = 0xA4, a_map_code = 0x70D, a_game_id = 0x756;
inline constexpr uint16_t actor_behind = 0x2000, actor_figure = 0x1400;
inline constexpr uint32_t entity_table = 0x800E2830;   // word: the entity table's header
// The byte lists of the staging codes (game data, 255 ends): before LISTA's codes every
// actor loses flag 0x2000; LISTB's codes aim the camera behind the speaker.
inline constexpr uint32_t stage_clear_codes = 0x800D1D70, stage_behind_codes = 0x800D1D78;
inline constexpr uint32_t stage_list_length = 6;
inline constexpr float behind_scale = -0.15f;

// Actions.
inline constexpr uint32_t sound_ids = 0x800DFD60;      // u32[]
inline constexpr uint32_t sound_money_in = 1837, sound_money_out = 1838, sound_experience = 1511;
inline constexpr uint32_t sound_life = 300;
inline constexpr uint32_t fade_in_speed = 0x800D1E58, fade_in_position = 0x800D1E5C;  // f32
inline constexpr uint32_t rest_fade_speed = 0x800D1E54;  // f32
inline constexpr uint32_t line_span = 0x800D1E68;        // f32
inline constexpr uint32_t price_factors = 0x800D1E94;    // 7 f32
inline constexpr uint32_t trader_id = 0x800D8166;        // u16
inline constexpr uint32_t leader_entity = 153;           // database index of the party's own speaker
// Shop rows (108 bytes, the shop table's header: u8 count, word +4 the rows).
inline constexpr uint32_t shop_row_ids = 0x02, shop_row_factors = 0x44, shop_row_counts = 0x58;
inline constexpr uint32_t shop_goods = 20, shop_extras = 3;
// Spell trainer: the entity row's five spell ids and ranks.
inline constexpr uint32_t trainer_spells = 0x46, trainer_ranks = 0x50, trainer_spell_count = 5;
inline constexpr uint32_t trainer_size = 48, spell_list_size = 8, spell_size = 36;
// Encounter request (the combat state record at 0x800D9454).
inline constexpr uint32_t combat_state = 0x800D9454;
inline constexpr uint32_t en_request = 0x02, en_ids = 0x04, en_flag_a = 0x2A, en_flag_b = 0x2B, en_flag_c = 0x2C,
                          en_not_staged = 0x2D;
inline constexpr uint32_t encounter_size = 24;
inline constexpr uint8_t flag_b_limit = 27;
// Fight start from a talk: the talked-to slot's u16 +0x50 names the block's fight object.
inline constexpr uint32_t talk_fight_index = 0x50, fight_object_id = 0x20;
inline constexpr uint32_t fight_side_a = 0x800D947E, fight_side_b = 0x800D9480;  // u8

// Outcomes and the main modes they ask for.
inline constexpr uint32_t outcome_plain = 1, outcome_fight = 2, outcome_trainer = 5, outcome_shop = 7;
inline constexpr uint8_t request_fight = 2;

// Routines of the world, characters and screens at their console addresses.
namespace calls {
inline constexpr uint32_t clear_behind_flags = 0x80014DFC;   // ()
inline constexpr uint32_t find_ref_point = 0x8000B6F0;       // (map record, u16 id) -> point or 0
inline constexpr uint32_t take_camera_shot = 0x800168F8;     // (pool, s16 mode) -> shot
inline constexpr uint32_t set_current_actor = 0x80015E30;    // (actor)
inline constexpr uint32_t actor_set_facing = 0x80015910;     // (actor, f32 x, f32 z)
inline constexpr uint32_t spawn_actor = 0x80014598;          // (f12 scale, f14 x, y, z; model) -> actor
inline constexpr uint32_t place_actor = 0x80011A64;          // (actor, 0, 0, 0)
inline constexpr uint32_t despawn_actor = 0x800146E0;        // (actor)
inline constexpr uint32_t actor_move_to = 0x80015724;        // (actor, f32 x, f32 z, f32 speed; u16 flag)
inline constexpr uint32_t actor_set_slot = 0x80014BA0;       // (actor, slot, model)
inline constexpr uint32_t actor_release_slot = 0x80014C2C;   // (actor, slot)
inline constexpr uint32_t get_game_flag = 0x8001FD5C;        // (u16 flag) -> value
inline constexpr uint32_t set_game_flag = 0x8001FDA8;        // (u16 flag, u8 value)
inline constexpr uint32_t random_in_range = 0x800085B0;      // (a, b) -> between them
inline constexpr uint32_t update_camera = 0x8000E784;        // (cursor address, s16 ticks, 0)
inline constexpr uint32_t reset_sky = 0x8001DFE4;            // ()
inline constexpr uint32_t map_table_entry = 0x8000A1F8;      // (u8 code) -> block record
inline constexpr uint32_t start_map_fight = 0x800094B4;      // (fight object, u16 id, index)
// Characters and the party.
inline constexpr uint32_t party_has_member = 0x80074EA0;     // (party, u16 id) -> 1/0
inline constexpr uint32_t party_has_id = 0x80079BCC;         // (party, u16 id) -> 1/0
inline constexpr uint32_t party_highest = 0x80078FA8;        // (party, u8 stat)
inline constexpr uint32_t party_lowest = 0x8007905C;         // (party, u8 stat)
inline constexpr uint32_t member_stat = 0x80079110;          // (party, u16 id, u8 stat)
inline constexpr uint32_t party_check = 0x80078E88;          // (party, u8 check) -> result byte
inline constexpr uint32_t party_take_item = 0x80079AD4;      // (party, u16 id)
inline constexpr uint32_t party_leave = 0x80074D84;          // (party, u16 id)
inline constexpr uint32_t party_join = 0x80074AC4;           // (party, u16 id) -> not 0 on success
inline constexpr uint32_t party_rest = 0x80078BA4;           // (party, 0)
inline constexpr uint32_t party_member = 0x80074C5C;         // (party, u16 id) -> member or 0
inline constexpr uint32_t add_experience = 0x80071528;       // (character, amount)
inline constexpr uint32_t new_inventory = 0x80072E60;        // (object) -> object
inline constexpr uint32_t init_trainer = 0x80079EEC;         // (48-byte record, u16 id)
inline constexpr uint32_t alloc_spell_list = 0x8007AD0C;     // (list, u8 count)
inline constexpr uint32_t init_spell = 0x8007A910;           // (spell, u16 id, u8 rank)
inline constexpr uint32_t stat_summary = 0x8007C098;         // (clock record)
// Message boxes, shops and trainers.
inline constexpr uint32_t box_hide_step = 0x8004785C;        // (box)
inline constexpr uint32_t box_choice = 0x80047868;           // (box)
inline constexpr uint32_t box_rebind = 0x8004805C;           // (box, record)
inline constexpr uint32_t open_trainer = 0x80048FB8;         // (trainer, spell list or 0)
inline constexpr uint32_t open_shop = 0x80048FF8;            // (inventory, 0, u16 trader)
}  // namespace calls

// Prepares every string of a conversation as StartMapEvent does: the leader's name, then the
// escapes.
void prepare_texts(uint8_t* rdram, recomp_context* ctx, uint32_t record);
}  // namespace events

// Dialogue text preparation.
GAME_FUNC(FindNamePlaceholder);    // (string) -> the first run of twenty '#' not ending it, or 0
GAME_FUNC(InsertLeaderName);       // (string or 0)
GAME_FUNC(UnescapeText);           // (string or 0)

// Map object chart.
GAME_FUNC(AdjustChartCell);        // (u8* x, u8* y, u8 direction code)
GAME_FUNC(ResetChart);             // ()
GAME_FUNC(ChartMapObjects);        // (u16 object, u8 map, u8 x, u8 y; u8 code, u8 kind, u8 lifetime) -> entry
GAME_FUNC(ChartObjectAt);          // as ChartMapObjects, arguments narrowed first
GAME_FUNC(AgeChartEntries);        // ()
GAME_FUNC(ChartHasEntry);          // (u16 object, u8 map, u8 x, u8 y; u8 code, u8 kind) -> 1/0
GAME_FUNC(FindChartEntry);         // as ChartHasEntry -> entry or 0
GAME_FUNC(RemoveChartEntry);       // as ChartHasEntry -> 1 when one went
GAME_FUNC(RemoveChartKind);        // (u8 kind)

// Map events and the scene runner.
GAME_FUNC(StartMapEvent);          // (u16 text id, u16 entry, s16 map, s16 row; s16 column, u16 key)
GAME_FUNC(LoadSceneText);          // (u16 text id)
GAME_FUNC(CreateSceneRecord);      // (text id, u16 entry, s16 map, s16 row; s16 column, u16 key) -> 1
GAME_FUNC(FillSceneKindTable);     // ()
GAME_FUNC(UpdateScene);            // (cursor address) -> next main mode
GAME_FUNC(CallSceneStep);          // ()
GAME_FUNC(CallSceneChoice);        // (answer)
GAME_FUNC(CallSceneEnd);           // ()
GAME_FUNC(CallSceneEnter);         // ()
GAME_FUNC(CallSceneLeave);         // ()
GAME_FUNC(SceneTick);              // (cursor address, s16 ticks)
GAME_FUNC(ReadSceneInput);         // () -> ticks 1..6
GAME_FUNC(DrawSceneWindows);       // (list, u8 ticks, flag) -> list
GAME_FUNC(DrawWindowLayer);        // (list) -> list
GAME_FUNC(SceneFadeOutStep);       // (list, u16 ticks) -> list
GAME_FUNC(ApplySceneOutcome);      // ()
GAME_FUNC(StartSceneFight);        // ()
GAME_FUNC(ReleaseSceneText);       // ()
GAME_FUNC(FreeSceneRecord);        // ()
GAME_FUNC(IsDialogueMode);         // () -> 1/0

// Dialogue staging and conditions.
GAME_FUNC(DialogStageCallback);    // (state, record, u8 code, u16 argument)
GAME_FUNC(DialogEvalCallback);     // (state, record, u8 code, u16 argument) -> value
GAME_FUNC(StartSpeakerCameraShot); // (s16 mode, u16 point id, actor, u16 flags; f32 height)
GAME_FUNC(FindDialogueSpeakerSlot);  // (state, record, u16 id) -> slot or 0
GAME_FUNC(DespawnDialogueSpeakers);  // (state, record)
GAME_FUNC(FindPartyMemberById);    // (u16 id) -> member or 0
GAME_FUNC(GetSceneCheckResult);    // (u8 index) -> result

// Dialogue actions.
GAME_FUNC(DialogActionCallback);   // (state, record, u16 code, u16 argument)
GAME_FUNC(EndSceneWithOutcome);    // (outcome)
GAME_FUNC(SetSceneOutcome);        // (outcome)
GAME_FUNC(HideDialogueBox);        // ()
GAME_FUNC(ShowChoiceWhenReady);    // ()
GAME_FUNC(PauseDialogue);          // (u16 ticks)
GAME_FUNC(TickDialoguePause);      // (u16 elapsed)
GAME_FUNC(HideBoxUntilCameraIdle); // ()
GAME_FUNC(StartActorGesture);      // (actor or 0, u16 gesture)
GAME_FUNC(WaitForGesture);         // ()
GAME_FUNC(PlaySpeakerGesture);     // (u16 gesture)
GAME_FUNC(GetSpeakerActor);        // () -> actor or 0
GAME_FUNC(FindSpeakerActor);       // () -> actor or 0
GAME_FUNC(JoinPartyFromScene);     // (u16 id)
GAME_FUNC(GetSceneTraderId);       // () -> u16 id
GAME_FUNC(OpenSceneSpellTrainer);  // ()
GAME_FUNC(OpenSceneShop);          // ()
GAME_FUNC(PrepareSceneEncounter);  // ()
GAME_FUNC(SwitchSceneText);        // (text id)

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
inline constexpr auto& StoreWalkState = StartMapEvent;
inline constexpr auto& ShowChartContainerCheck = FindChartEntry;

}  // namespace game
