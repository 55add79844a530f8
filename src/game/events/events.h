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
//   text_prep.cpp       the leader's name over the '#' runs, a record's strings prepared
//   object_chart.cpp    the short memory of map objects that changed: adding, ageing, queries
//   scene_record.cpp    StartMapEvent, the scene record and its text item, the kind's
//                       operations, the outcome of a scene and the fight it starts
//   scene_frame.cpp     the per-frame pass of mode 12: input, ticks, closing phase, windows
//   dialogue_staging.cpp  the staging and condition callbacks, speaker slots, camera shots,
//                       the party checks a scene keeps
//   dialogue_actions.cpp  the action callback with the dialogue box, pauses and gestures
//   scene_trade.cpp     what actions hand to other screens: shop, spell trainer, fight,
//                       joining the party
//   scene_kinds.cpp     the six operations of each scene kind: a talk on the map, a staged
//                       scene, box scenes and narration; entering and leaving the field around
//                       them, the after-scene cinematic or chained event, moving the map origin
//   local.h             the helpers these files share
//
// Cinematics, their layers, and two small window classes:
//   text_frame.cpp      TextFrame: a framed text label that may grow upward to fit its text
//   popups.cpp          the pop-up window class and the message box that tells its owner
//   cinematic_fade.cpp  the fade track of a cinematic: events by shot and time, the overlay
//   captions.cpp        the timed captions: their index and pages, loading one (read, unpack,
//                       unscramble), the name tokens, showing and drawing them in a text frame
//   cinematic.cpp       the cinematic player of mode 14: shots, input, drawing, finishing and
//                       the end actions
//
// The journal, the title screen and trapped objects:
//   journal.cpp         the journal window: its records read from the cartridge block, the
//                       entries whose game flags are set, fading in and out, the fade bands
//   title_screen.cpp    the title screen of mode 15: the menu's choice, the backdrop views
//                       and their fades, leaving for the cinematic or the game
//   trap_prompt.cpp     the prompt of a trapped object: disarming, the damage a sprung trap
//                       deals, the message boxes and what the object does after them
//
// Every caller passes the one manager at 0x800D9380. A source is bound to an owner laid out
// as a 108-byte map object: a sound object of a map block or the emitter inside a voice.
#include <cstdint>

#include "memory/records/camera.h"
#include "memory/records/characters.h"
#include "memory/records/combat.h"
#include "memory/records/controller.h"
#include "memory/records/dialog.h"
#include "memory/records/events.h"
#include "memory/records/items.h"
#include "memory/records/models.h"
#include "memory/records/map_objects.h"
#include "memory/records/screens.h"
#include "memory/records/sounds.h"
#include "memory/records/widgets.h"
#include "memory/records/world.h"
#include "recomp/context.h"
#include "memory/memory.h"

namespace game {

namespace events {
// The manager, its voices and sources, and the play block of a sound's owner are the map's
// (memory/records/sounds.h: mem::sound_manager_record, mem::sound_voice, mem::sound_source,
// mem::sound_play_block); an owner is laid out as a mem::map_object.
inline constexpr int16_t held_lifetime = 32766;  // a voice's lifetime from which it is never counted down
inline constexpr int16_t detached_lifetime = 2;

// Sound map objects: their kind, and the object flags that gate their start.
inline constexpr uint16_t kind_sound = 3;
inline constexpr uint16_t needs_small_memory = 0x20;  // starts only while memory_large is 0
inline constexpr uint16_t needs_large_memory = 0x40;  // starts only while it is not 0

// Play flags (mem::sound_play_block::flags).
inline constexpr uint16_t play_loop = 0x01, play_repeat = 0x02, play_ramp = 0x04, play_fixed_pan = 0x08,
                          play_ambient = 0x10;

// Source flags (mem::sound_source::flags), keys and areas.
inline constexpr uint16_t start_wanted = 0x1, delayed_start = 0x2;
inline constexpr uint32_t detached_key = 0xFFFFFFFEu;
inline constexpr uint8_t centre_area = 0x11;

// Game state read here.
inline constexpr uint16_t free_kind_sound = 8;

// Engine values the manager passes.
inline constexpr uint32_t engine_length = 2000;     // DcmAddSound's length for positional sounds
inline constexpr int16_t take_over_timer = 2000;
inline constexpr uint32_t unlimited_length = 0xFFFFFFFFu;

// Routines of the world at their console addresses.
inline constexpr uint32_t load_gate_sound = 2;

// Animation sound table (mem::anim_sound_table, its kind entries mem::anim_sound_kind and keys
// mem::sound_key): read from the cartridge.
inline constexpr uint32_t anim_table_rom = 0xB1FE6780;
inline constexpr uint32_t anim_table_rom_line = 72;

inline constexpr uint32_t row_length = 3;
// The bounds (2^31) of the unsigned conversions, f32 then f64.
inline constexpr float key_range = 15.0f;

// The actor's fields the keys read, and its sound entries (CallObjectEffect gives one), are the
// map's (memory/records/world.h: mem::actor, mem::actor_sound).
inline constexpr uint32_t effect_mode = 0, effect_attack = 1, effect_one_shot = 2;

// PlayAnimationSoundKeys keeps its volume and pan bytes in its frame (mem::anim_keys_frame).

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

// The inventory's methods: add (id, count), find (id) -> index or -1, the entry at an index.
inline constexpr uint32_t inventory_add = 6, inventory_find = 10, inventory_entry = 11;

// Map object chart (globals).
inline constexpr uint32_t chart_limit = 19;  // mem::chart_entry records
// A direction code moves the cell by (code >> 4) - 1 in x and (code & 3) - 1 in y.
inline constexpr uint8_t chart_in_place = 0x11;
inline constexpr uint8_t chart_kind_group = 5, chart_kind_event = 9;
inline constexpr uint8_t chart_check_kinds = 73;  // + the party check's index
inline constexpr uint8_t chart_keep = 10;          // lifetime of the dialogue's entries

// Scene record: mem::scene_record, its address in the word at 0x800DFE00.
inline constexpr uint32_t check_count = 12, no_check = 0xFF;
inline constexpr uint16_t no_key = 0x7FFF;
inline constexpr uint32_t kind_count = 5, op_count = 6;
enum SceneOp : uint32_t { op_start = 0, op_step = 1, op_choice = 2, op_end = 3, op_enter = 4, op_leave = 5 };
enum Phase : uint8_t { phase_new = 0, phase_running = 1, phase_closing = 2, phase_done = 3 };

// The operations of each kind (0 talk on the map, 1 staged scene, 2 and 4 box scenes, 3
// narration), by operation then kind.
inline constexpr uint32_t scene_ops[op_count][kind_count] = {
    {fn::StartNpcTalk, fn::StartCutscene, fn::StartBoxScene, fn::StartNarration, fn::StartBoxScene},
    {fn::HoldNpcTalk, fn::StepCutscene, fn::func_8000A234_80051FE4, fn::func_8000A234_80052058, fn::func_8000A234_80051FE4},
    {fn::NpcTalkChoice, fn::CutsceneChoice, fn::BoxSceneChoice, fn::BoxSceneChoice_80052060, fn::BoxSceneChoice},
    {fn::EndNpcTalk, fn::EndFadingScene, fn::EndFadingScene, fn::LeaveBoxScene_80052088, fn::EndFadingScene},
    {fn::EnterTalkScene, fn::EnterTalkScene, fn::EnterBoxScene, fn::EnterTalkScene, fn::EnterBoxScene},
    {fn::LeaveTalkScene, fn::LeaveTalkScene, fn::LeaveBoxScene, fn::LeaveTalkScene, fn::LeaveBoxScene},
};

// The dialogue state (mem::dialog_state) holds sixteen speakers and a list of twelve ids.
inline constexpr uint32_t speaker_limit = 16;
inline constexpr uint32_t id_list_length = 12;

// Scene runner's game-state words.
inline constexpr uint32_t after_action_count = 6;
inline constexpr uint8_t scene_mode = 12, field_mode = 1;
inline constexpr uint32_t event_value_count = 3;
inline constexpr uint32_t screen_width = 320, screen_height = 240;
inline constexpr uint32_t max_ticks = 6;
inline constexpr uint32_t free_kind_text = 5;
inline constexpr uint32_t image_mode_full = 6;

// Camera shots: the pool and its counters.
inline constexpr uint16_t shot_aimed = 2;

// Actors (mem::actor): the flags the staging sets.
inline constexpr uint16_t actor_behind = 0x2000, actor_figure = 0x1400;
// The byte lists of the staging codes (game data, 255 ends): before LISTA's codes every
// actor loses flag 0x2000; LISTB's codes aim the camera behind the speaker.
inline constexpr uint32_t stage_list_length = 6;
inline constexpr float behind_scale = -0.15f;

// Actions.
inline constexpr uint32_t sound_money_in = 1837, sound_money_out = 1838, sound_experience = 1511;
inline constexpr uint32_t sound_life = 300;
inline constexpr uint32_t leader_entity = 153;           // database index of the party's own speaker
// Shop rows (mem::shop_row): the goods with a count, then the extras.
inline constexpr uint32_t shop_goods = 20, shop_extras = 3;
// Spell trainer: the character row's five spell ids and ranks (mem::character_row); the
// trainer's skills are a mem::skill_record, its spells a mem::spell_list.
inline constexpr uint32_t trainer_spell_count = 5;
// Encounter request: mem::fight_pending and the enemy ids of mem::fight_setup (mem::fight_setup_record).
inline constexpr uint32_t encounter_size = 24;
inline constexpr uint8_t flag_b_limit = 27;

// Outcomes and the main modes they ask for.
inline constexpr uint32_t outcome_plain = 1, outcome_fight = 2, outcome_trainer = 5, outcome_shop = 7;
inline constexpr uint8_t request_fight = 2;

// Routines of the world, characters and screens at their console addresses.

// Prepares every string of a conversation as StartMapEvent does: the leader's name, then the
// escapes.
void prepare_texts(uint8_t* rdram, recomp_context* ctx, uint32_t record);
}  // namespace events

// ---- Scene kinds ----
namespace events {
// The world's field-view record and words the scene kinds use.
inline constexpr uint16_t place_hold_after_talk = 5;
inline constexpr uint16_t map_settle_frames = 5;
inline constexpr uint16_t gesture_idle = 0, gesture_talk = 4;
// Trigger objects: map objects of kind 9 (mem::map_object_trigger) with flag 0x2000.
inline constexpr uint16_t trigger_flag = 0x2000;
// Game data of the scene kinds (f32).
inline constexpr uint16_t fade_mode_out = 1, fade_mode_in = 2;
inline constexpr uint32_t staged_music = 11;
inline constexpr uint8_t request_box_mode = 11;
// After-scene actions and what they start.
inline constexpr uint16_t after_none_mode = 2, after_cinematic = 1, after_flagged_cinematic = 3;
inline constexpr uint32_t cinematic_flag = 3442;
inline constexpr uint8_t cinematic_mode = 14;
inline constexpr uint32_t box_kind_narration = 3;

// ---- Text frames and pop-up windows ----
// TextFrame (mem::text_frame).
inline constexpr uint32_t frame_picture = 451;
inline constexpr uint32_t frame_picture_rows = 11;  // the picture's rows above the top
inline constexpr uint32_t frame_label_inset = 5;    // the label stops this far from the right
inline constexpr uint32_t label_buffer = 256;
// The pop-up window (mem::popup_window).
inline constexpr uint32_t popup_confirm_sound = 1870;
inline constexpr uint32_t popup_sound_life = 60;
// The message box of BuildTextBox (mem::popup_box).
inline constexpr uint32_t box_max_width = 150, box_pad_x = 16, box_pad_y = 10;
inline constexpr uint32_t box_text_value = 225;
// Widget slots by their table offset / 8.
inline constexpr uint32_t slot_destroy = 1, slot_height = 4, slot_update = 5, slot_render = 8, slot_colour = 9;
inline constexpr uint32_t slot_up = 11, slot_down = 12, slot_button_b = 16, slot_set_text = 25;
inline constexpr uint8_t state_closing = 5;

// ---- Cinematics ----
// CinematicRecord (mem::cinematic_record, at mem::cinematic): its states.
inline constexpr uint16_t playing = 1, stop_requested = 0, stopped = 2;
inline constexpr uint32_t keep_sound = 0xFFFFFFFFu;
// A sound item's samples start this far into its data (mem::sound_item::data).
inline constexpr uint32_t sound_data_skip = 8;
inline constexpr uint32_t cinematic_volume = 255, cinematic_pan = 128;
inline constexpr uint32_t free_kind_instance = 1, free_kind_model = 2;
// End actions.
inline constexpr uint16_t end_default = 0, end_event = 1, end_credits = 2, end_mark = 3, end_default_b = 4;
inline constexpr uint32_t end_event_area = 4059, end_event_text = 866;
inline constexpr uint8_t credits_mode = 19, mark_mode = 1;
inline constexpr uint8_t credits_choice = 2;

// A fade event's kinds (mem::fade_event::kind).
enum FadeKind : uint8_t { fade_clear = 0, fade_black = 1, fade_white = 2, fade_red_kind = 3 };

// CaptionRecord (mem::caption_record), its index's entries (mem::caption_entry) and an unpacked
// caption (mem::unpacked_caption).
inline constexpr uint32_t caption_text_size = 256;
inline constexpr uint16_t no_caption = 0xFFFF;
inline constexpr uint32_t caption_index_rom = 0xB1FED330, caption_index_size = 528;
inline constexpr uint32_t caption_data_rom = 0xB1FEC620;
inline constexpr uint32_t caption_index_line = 287, caption_read_line = 263;
inline constexpr uint32_t caption_buffer = 512;  // each of the read and the unpacked caption
inline constexpr uint16_t caption_rect[4] = {0, 200, 300, 230};
inline constexpr uint32_t caption_margin_x = 25, caption_margin_y = 5;
inline constexpr uint8_t caption_colour[4] = {225, 225, 225, 200};
// The name of the party's first member, as a cinematic takes it.
inline constexpr uint32_t name_size = 256;

// Routines of the world, HUD and screens the scene kinds and cinematics call.
inline constexpr uint32_t sky_cinematic_mode = 2;
}  // namespace events

// Dialogue text preparation.
GAME_FUNC(FindNamePlaceholder);    // (string) -> the first run of twenty '#' not ending it, or 0
GAME_FUNC(InsertLeaderName);       // (string or 0)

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

// Scene kinds and their operations.
GAME_FUNC(StartNpcTalk);           // ()
GAME_FUNC(HoldNpcTalk);            // ()
GAME_FUNC(NpcTalkChoice);          // (answer)
GAME_FUNC(EndNpcTalk);             // ()
GAME_FUNC(StartCutscene);          // ()
GAME_FUNC(StepCutscene);           // ()
GAME_FUNC(CutsceneChoice);         // (answer)
GAME_FUNC(EndFadingScene);         // ()
GAME_FUNC(StartBoxScene);          // ()
GAME_FUNC(BoxSceneChoice);         // (answer)
GAME_FUNC(StartNarration);         // ()
GAME_FUNC(LeaveBoxScene);          // ()
GAME_FUNC(EnterBoxScene);          // ()
GAME_FUNC(EnterTalkScene);         // ()
GAME_FUNC(LeaveTalkScene);         // ()
GAME_FUNC(MoveMapOrigin);          // (s16 map, s16 row, s16 column)
GAME_FUNC(FaceConversationPartners);  // (talked-to object)

// Text frame.
GAME_FUNC(TextFrameInit);          // (this, u16[4]* rect, u16 margin x, u16 margin y; u8[4]* colour, style) -> this
GAME_FUNC(TextFrameDestroy);       // (this, flags)
GAME_FUNC(TextFrameSetText);       // (this, text)
GAME_FUNC(MakeTextLabel);          // (text, u16 size, u16 x, u16 y; u16 right, u16 bottom, r, g, b, a) -> label

// Pop-up windows and message boxes.
GAME_FUNC(PopupWindowInit);        // (this, value) -> this
GAME_FUNC(PopupWindowConfirm);     // (this) -> 0
GAME_FUNC(PopupWindowUp);          // (this, held, pressed) -> 0
GAME_FUNC(PopupWindowDown);        // (this, held, pressed) -> 0
GAME_FUNC(BuildTextBox);           // (owner, text)
GAME_FUNC(TextBoxForwardAndClose); // (parent, box) -> 0

// Cinematic fade track and captions.
GAME_FUNC(ResetCinematicFade);     // (u16 cinematic)
GAME_FUNC(CinematicCountShot);     // () -> shots started
GAME_FUNC(DrawCinematicFade);      // (list, u16 frames) -> list
GAME_FUNC(CaptionsOpen);           // (name or 0)
GAME_FUNC(CaptionsClose);          // ()
GAME_FUNC(CaptionSetText);         // (text, u16 frames)
GAME_FUNC(DrawCaption);            // (list address, frames)
GAME_FUNC(CaptionClearTime);       // ()
GAME_FUNC(MatchToken);             // (text, token) -> 1/0
GAME_FUNC(ReplaceToken);           // (destination, source, replacement, token)
GAME_FUNC(UpdateCaption);          // ()
GAME_FUNC(ResetCinematicClock);    // ()
GAME_FUNC(AdvanceCinematicClock);  // (-, frames in a1) -> clock
GAME_FUNC(LoadNextCaption);        // ()
GAME_FUNC(LoadCaptionIndex);       // ()
GAME_FUNC(FreeCaptionIndex);       // ()
GAME_FUNC(SelectCaptionPage);      // (u16 page)

// Cinematic player.
GAME_FUNC(StartCinematic);         // (u16 cinematic, u16 end action, return mode)
GAME_FUNC(CinematicModeStep);      // (list address) -> next main mode
GAME_FUNC(CinematicReleaseShot);   // ()
GAME_FUNC(CinematicEnter);         // ()
GAME_FUNC(CinematicFinish);        // () -> next main mode
GAME_FUNC(CinematicReadInput);     // () -> frames elapsed, at least 1
GAME_FUNC(CinematicDrawFrame);     // (list, s16 frames) -> list
GAME_FUNC(CinematicStartShot);     // ()
GAME_FUNC(CinematicEndStartEvent); // () -> 12
GAME_FUNC(CinematicEndAction2);    // () -> 19
GAME_FUNC(CinematicEndMarkMember); // () -> 1
GAME_FUNC(CinematicEndDefault);    // () -> the return mode

// ---- Journal, trapped objects and the title screen ----
namespace events {

// JournalScreen (mem::journal_screen).
// The journal block of the cartridge: records {u16 length, scrambled text}, ended by "*****".
inline constexpr uint32_t journal_rom = 0xB1FEA530, journal_block_size = 8336;
inline constexpr uint32_t journal_read_line = 233;
inline constexpr uint32_t journal_record_size = 8192;  // the local copy of one record, NUL included
inline constexpr uint32_t journal_marker_length = 5;
inline constexpr uint8_t journal_marker = '*';
inline constexpr uint16_t no_highlight = 0xFFFF;
inline constexpr uint32_t journal_capacity = 100, journal_text_size = 400;
inline constexpr uint32_t text_no_entries = 496;
inline constexpr uint32_t journal_picture_background = 386, journal_picture_low = 214, journal_picture_high = 213;
inline constexpr uint32_t linked_no_height = 0xFFFF;
inline constexpr uint32_t journal_gap = 4;
inline constexpr int16_t journal_x = 64, journal_y = 30, journal_right = 245, journal_bottom = 220;
inline constexpr int16_t journal_bar_x = 247, journal_bar_y = 30;
inline constexpr uint8_t entry_colour[4] = {98, 70, 60, 255};
inline constexpr uint8_t highlight_colour[4] = {130, 80, 140, 255};
inline constexpr uint8_t bar_colour[4] = {130, 80, 80, 255};
// The fade bands drawn over the list's edges: f64 factors every 16 bytes, each followed by the
// f64 2^31 of its conversion; the rows each covers.
inline constexpr uint32_t journal_fade_stride = 16, journal_fade_count = 8;
inline constexpr int16_t journal_fade_rows[8][2] = {{37, 40},   {35, 37},   {33, 35},   {28, 33},
                                                    {210, 213}, {213, 215}, {215, 217}, {217, 220}};
inline constexpr int16_t journal_fade_left = 62;
inline constexpr uint8_t journal_alpha_step = 60, journal_alpha_open = 194;
inline constexpr uint8_t state_open = 2, state_dead = 6;
// Held buttons of an input event that move up and down: the D-pad's and the stick's.
inline constexpr uint32_t held_up = mem::button::up | mem::button::stick_up;
inline constexpr uint32_t held_down = mem::button::down | mem::button::stick_down;
inline constexpr uint32_t slot_add_child = 6;

// Trapped objects: the trap record (mem::trap_record) inside the map object, by kind.
inline constexpr uint16_t kind_container = 1, kind_trap = 7;
inline constexpr uint16_t trap_spent = 255;
inline constexpr uint32_t text_leave = 427, text_disarm = 428, text_disarmed = 429, text_level_low = 430,
                          text_level_middle = 431, text_level_high = 432, text_trap_format = 433,
                          text_damage_line = 434, text_damage_heading = 435;
inline constexpr uint32_t trap_window_size = 176, trap_window_width = 180;
inline constexpr uint8_t trap_window_colour[4] = {225, 255, 225, 255};
inline constexpr uint32_t trap_message_width = 120;
inline constexpr uint8_t trap_text_colour[4] = {225, 225, 225, 255};
inline constexpr uint8_t trap_box_colour[4] = {0, 0, 0, 255};
inline constexpr uint32_t trap_line_height = 12;
inline constexpr uint32_t trap_line_size = 256;     // one formatted line, 255 characters and the NUL
inline constexpr uint32_t trap_message_size = 1536; // the heading and four lines with their joins
inline constexpr uint32_t stat_hit_points = 3;
inline constexpr uint32_t handler_any_key = 0x7FFF;

// Title screen (mode 15): its backdrop views (mem::backdrop_view_entry).
inline constexpr uint32_t view_count = 6;
inline constexpr uint16_t view_large_only = 4, view_instead = 5;
inline constexpr uint8_t choice_none = 0, choice_cinematic = 1, choice_field = 2;
inline constexpr uint8_t title_mode = 15;
inline constexpr uint32_t kind_cinematic = 6, kind_field = 9, kind_menu_action = 11, kind_keep_origin = 7;
inline constexpr uint32_t free_kind_window = 6;
inline constexpr uint32_t leave_sound_value = 9721;
inline constexpr uint16_t keep_origin_extra = 10;
// Game data (floats) of the title screen.
inline constexpr float volume_bound = 2147483648.0f;
inline constexpr uint32_t camera_buffer = 64;

}  // namespace events

// Journal screen.
GAME_FUNC(IntPow);                 // (base, u32 exponent) -> base to that power
GAME_FUNC(ParseDecimal);           // (text) -> its digits' value, no character tested
GAME_FUNC(JournalScreenInit);      // (this, s16 record to highlight or -1) -> this
GAME_FUNC(JournalScreenDestroy);   // (this, flags)
GAME_FUNC(JournalScreenBuild);     // (this, s16 highlight)
GAME_FUNC(JournalLoadEntries);     // (this, s16 highlight)
GAME_FUNC(JournalAddEntry);        // (this, record text) -> 1 shown, 0 flag clear
GAME_FUNC(JournalScreenUpdate);    // (this) -> 0
GAME_FUNC(JournalScreenInput);     // (this, controller event) -> handler result or 0
GAME_FUNC(JournalScreenRender);    // (this, list, left, top; right, bottom) -> list
GAME_FUNC(JournalScreenOpenStep);  // (this) -> state
GAME_FUNC(JournalScreenCloseStep); // (this) -> state
GAME_FUNC(JournalScreenUp);        // (this, held, pressed) -> the list's result
GAME_FUNC(JournalScreenDown);      // (this, held, pressed) -> the list's result
GAME_FUNC(JournalScreenClose);     // (this) -> 0

// Trapped object prompt.
GAME_FUNC(BuildTextListScreen);    // (map object)
GAME_FUNC(ObjectTrapRecord);       // (map object) -> its trap record or 0
GAME_FUNC(TrapTryDisarm);          // button callback (parent, label, pressed) -> 0
GAME_FUNC(TrapDisarmed);           // ()
GAME_FUNC(TrapSprung);             // ()
GAME_FUNC(TrapDamageParty);        // (s16 level, heading or 0) -> message box
GAME_FUNC(TrapMessageClose);       // button callback (parent, box, pressed) -> 0

// Title screen (mode 15). TitleModeStep and TitleScreenSetup are also names of the world's
// title theme and of the title menu's screen.
namespace events {
GAME_FUNC(TitleModeStep);          // (list address) -> next mode: 15, 14 or 1
GAME_FUNC(TitleScreenSetup);       // ()
}  // namespace events
GAME_FUNC(TitleReadInput);         // ()
GAME_FUNC(TitleBackdropStep);      // (list) -> list
GAME_FUNC(TitleStartBackdropView); // ()
GAME_FUNC(TitleStopBackdrop);      // ()
GAME_FUNC(TitleScreenLeave);       // ()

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
