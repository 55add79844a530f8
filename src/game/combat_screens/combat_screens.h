#pragma once
// The combat screens: what the player sees of a fight on the map.
//   effect_catalogue.cpp which model asset each spell row and potion kind shows, the heap
//                        it needs, whether the target side sits at the actor's height; the
//                        id-list test
//   effect_pools.cpp     the effect system's three pools (set-up, shutdown, taking and giving
//                        back records), actor references with their tint and hold, markers
//                        taking turns
//   effect_models.cpp    one model of an effect: creation by kind, linking to the actors,
//                        the per-frame update and drawing, release
//   effects.cpp          starting spell and potion effects, ending them, the sky flash, the
//                        per-frame record update and the frame entry
//   combat_camera.cpp    the camera of a fight: framing a focus pair, standing behind the
//                        acting actor, following the current one, staying above the ground
//   local.h              fields, game data and calls the files share
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace combat_screens {
// EffectState (52 bytes) and the two globals beside it.
inline constexpr uint32_t effect_state = 0x800E3218;
inline constexpr uint32_t es_effects = 0x00, es_models = 0x04, es_refs = 0x08;
inline constexpr uint32_t es_effect_stack = 0x0C, es_model_stack = 0x10, es_ref_stack = 0x14;
inline constexpr uint32_t es_flash_factor = 0x18;  // f32
inline constexpr uint32_t es_marker_length = 0x1C, es_marker_elapsed = 0x20;  // s32
inline constexpr uint32_t es_flash_hold = 0x24, es_sky_restore = 0x26;        // s16
inline constexpr uint32_t es_effects_used = 0x28, es_models_used = 0x2A, es_refs_used = 0x2C;
inline constexpr uint32_t es_markers = 0x2E;     // u16
inline constexpr uint32_t es_sky_active = 0x30;  // u8
inline constexpr uint32_t effect_state_size = 52;
inline constexpr uint32_t flash_level = 0x800E3210;   // s32, 0..30
inline constexpr uint32_t marker_delay = 0x800E3214;  // u8

// The pools.
inline constexpr int32_t effect_count = 64, model_count = 128, ref_count = 16;
inline constexpr uint32_t effect_size = 20, model_size = 48, ref_size = 20;
inline constexpr int16_t none = -1;
inline constexpr uint32_t no_handle = 0xFFFF;  // what a refused start answers

// EffectRecord.
inline constexpr uint32_t ef_id = 0x00, ef_flags = 0x04, ef_first = 0x08, ef_second = 0x0A;
inline constexpr uint32_t ef_caster_part = 0x0C, ef_target_part = 0x0E, ef_marker = 0x10;
inline constexpr uint32_t ef_in_use = 0x1, ef_end_requested = 0x200;

// EffectModel.
inline constexpr uint32_t em_drawable = 0x00, em_base = 0x04, em_attach = 0x10, em_raise = 0x1C;
inline constexpr uint32_t em_asset = 0x20, em_bytes = 0x24, em_flags = 0x28, em_ref = 0x2C, em_kind = 0x2E;
inline constexpr uint32_t mf_in_use = 0x1, mf_select = 0x10, mf_waiting = 0x20, mf_shown = 0x40;
inline constexpr uint32_t mf_show_done = 0x80, mf_end = 0x100, mf_finished = 0x400;
// Model kinds.
inline constexpr uint8_t kind_caster = 0, kind_target = 1, kind_potion = 2, kind_failed = 3, kind_resisted = 4;
inline constexpr uint8_t kind_spell_marker = 5, kind_potion_marker = 6;
inline constexpr int32_t failed_asset = 7338, resisted_asset = 14321;

// EffectActorRef.
inline constexpr uint32_t ar_actor = 0x00, ar_flags = 0x04, ar_count = 0x08, ar_tint = 0x0A;
inline constexpr uint32_t ar_holds = 0x0C, ar_markers = 0x0E, ar_last_marker = 0x10;
inline constexpr uint32_t rf_in_use = 0x1, rf_tinted = 0x2, rf_detached = 0x8;

// Actor fields.
inline constexpr uint32_t actor_id = 0x00, actor_live = 0x02, actor_model = 0x04, actor_model_set = 0x0C;
inline constexpr uint32_t actor_facing_x = 0x20, actor_facing_z = 0x24, actor_size = 0x34;
inline constexpr uint32_t actor_sink = 0x64, actor_position = 0x68;
inline constexpr uint32_t actor_party_side = 0x70A, actor_held = 0x70E, actor_game_id = 0x756;
inline constexpr uint32_t actor_record_size = 1920;

// The cast outcomes StartSpellEffect tells apart.
inline constexpr int32_t outcome_failed = -2, outcome_resisted = -1;
// Spell rows with an action of their own.
inline constexpr uint32_t row_dawn = 29, row_dusk = 54;  // move the time of day while they run
inline constexpr uint32_t row_hold_a = 34, row_hold_b = 53, row_hold_c = 57;

// Timings, in ticks.
inline constexpr int16_t tint_ticks = 150, sky_restore_ticks = 150, flash_hold_ticks = 300;
inline constexpr int32_t marker_show_ticks = 125, flash_level_top = 30;
inline constexpr uint8_t marker_delay_frames = 5;

// Game data the effects read (f32 unless marked).
inline constexpr uint32_t heap_tag = 0x800D4AD0;  // the module's heap tag text
inline constexpr uint32_t flash_sky_target = 0x800D4AD4, flash_sky_steps = 0x800D4AD8;
inline constexpr uint32_t restore_sky_target = 0x800D4ADC, restore_sky_steps = 0x800D4AE0;
inline constexpr uint32_t flash_k1 = 0x800D4AE4, flash_k2 = 0x800D4AE8;
inline constexpr uint32_t tint_grey = 0x800D4AEC;
inline constexpr uint32_t colour_scale = 0x800D4B0C;
inline constexpr uint32_t marker_phase = 0x800D4B1C;
inline constexpr uint32_t light_level = 0x800DA0C8;
inline constexpr uint32_t scene = 0x800D84B8;       // the scene record: sprite slots, model context
inline constexpr uint32_t free_queue = 0x800D96B0;
inline constexpr uint32_t clock_record = 0x800E303C;  // word: the world clock
inline constexpr uint32_t entity_table = 0x800E2830;  // word
// The model kind switch of func_8008B81C: where it jumps and its table.
inline constexpr uint32_t kind_switch_jump = 0x8008B844, kind_switch_table = 0x800D4AF0;

// The effect model catalogue: rows and kinds it knows, the id list (eight words of game data).
inline constexpr uint32_t spell_rows = 59, potion_kinds = 17;
inline constexpr uint32_t id_list = 0x800D50BC, id_list_words = 8;

// The combat camera's state (game globals).
inline constexpr uint32_t cam_first = 0x800E3250, cam_second = 0x800E3254;  // actors
inline constexpr uint32_t cam_pair_state = 0x800E3258;                      // s16
inline constexpr uint32_t cam_reframe = 0x800E325A;                         // s16
inline constexpr uint32_t cam_ground_count = 0x800E325C;                    // u16
inline constexpr uint32_t cam_ground_height = 0x800E3260;                   // f32
inline constexpr uint32_t cam_last_placed = 0x800E3264;                     // s16
// Its tuning (game data; f64 where marked).
inline constexpr uint32_t cam_pull_raise = 0x800D50E0;  // f64
inline constexpr uint32_t cam_ray_half = 0x800D50E8, cam_clearance = 0x800D50EC;
inline constexpr uint32_t cam_same_shift = 0x800D50F0, cam_pair_limit = 0x800D50F4;
inline constexpr uint32_t cam_look_fraction = 0x800D50F8, cam_side_raise = 0x800D50FC;
inline constexpr uint32_t cam_snap = 0x800D5100, cam_nearest_radius = 0x800D5104;
inline constexpr uint32_t cam_behind = 0x800D5108;
inline constexpr uint32_t cam_behind_raise = 0x800D5110;  // f64
inline constexpr uint32_t cam_follow_w1 = 0x800D5118, cam_follow_w2 = 0x800D511C;
inline constexpr uint32_t cam_aim_w1 = 0x800D5120, cam_aim_w2 = 0x800D5124;
inline constexpr uint32_t cam_mode9_distance = 0x800D5128;
inline constexpr uint32_t cam_k_12c = 0x800D512C, cam_k_130 = 0x800D5130, cam_k_134 = 0x800D5134;
inline constexpr uint32_t cam_k_138 = 0x800D5138, cam_k_13c = 0x800D513C, cam_k_140 = 0x800D5140;
inline constexpr uint32_t cam_hold_distance = 0x800D5144;
// What it reads of the world and the fight.
inline constexpr uint32_t field_mode = 0x800D9454;     // u8
inline constexpr uint32_t frame_ticks = 0x800D8094;    // f32
inline constexpr uint32_t collision_owner = 0x800D8288;  // word
inline constexpr uint32_t combat_record = 0x800E0BF0;    // word
inline constexpr uint32_t combat_actors = 0x800D9488;    // word per combatant index
inline constexpr uint32_t cr_cursor_x = 0x18, cr_cursor_z = 0x1C, cr_acting = 0x2C, cr_other = 0x52D0;
inline constexpr uint32_t cb_index = 0x20;  // u8: the combatant's actor slot
// ActorTable and CameraRecord.
inline constexpr uint32_t at_slots = 0x00, at_camera = 0x04, at_current = 0x08, at_actors = 0x0C;
inline constexpr uint32_t cm_position = 0x00, cm_look_at = 0x0C, cm_goal = 0x18, cm_goal_look = 0x24;
inline constexpr uint16_t combat_camera_mode = 4;
inline constexpr uint8_t mode_aim_a = 11, mode_aim_b = 18, mode_target = 9;
}  // namespace combat_screens

// The effect model catalogue: (key, out word) -> asset or -1, *out the heap bytes or 0.
GAME_FUNC(SpellCasterModel);
GAME_FUNC(SpellModelRaised);  // (row) -> 0 or 1
GAME_FUNC(SpellTargetModel);
GAME_FUNC(SpellMarkerModel);
GAME_FUNC(PotionModel);
GAME_FUNC(PotionMarkerModel);
GAME_FUNC(IdListContains);  // (value) -> 0 or 1

// Spell and potion effects. Record indices are s16, -1 none; ticks are s16.
GAME_FUNC(EffectSystemInit);
GAME_FUNC(EffectFlashStart);
GAME_FUNC(EffectRecordsUpdate);      // (ticks)
GAME_FUNC(EffectRecordRelease);      // (effect record)
GAME_FUNC(EffectActorRefAcquire);    // (actor) -> reference, -1 when the pool is full
GAME_FUNC(EffectActorTint);          // (reference)
GAME_FUNC(EffectActorHold);          // (reference)
GAME_FUNC(EffectActorUnhold);        // (reference)
GAME_FUNC(EffectMarkerRegister);     // (reference, model record)
GAME_FUNC(EffectMarkerNext);         // (reference) -> model record
GAME_FUNC(EffectActorTintUpdate);    // (ticks)
GAME_FUNC(EffectActorRefRelease);    // (reference)
GAME_FUNC(func_8008B81C);            // (reference, effect id, u8 kind) -> model record or -1
GAME_FUNC(EffectModelLinkActors);    // (model record, own reference, other reference)
GAME_FUNC(EffectModelReleaseSprites);  // (model record)
GAME_FUNC(EffectMarkerShow);         // (model record)
GAME_FUNC(EffectModelsUpdate);       // (ticks)
GAME_FUNC(EffectModelsDraw);         // (gfx) -> gfx
GAME_FUNC(EffectModelRelease);       // (model record)
GAME_FUNC(StartSpellEffect);         // (caster, target, row, outcome) -> effect record or 0xFFFF
GAME_FUNC(StartPotionEffect);        // (actor, kind) -> effect record or 0xFFFF
GAME_FUNC(EffectsFrame);             // (gfx, ticks) -> gfx
GAME_FUNC(EndEffect);                // (effect record)
GAME_FUNC(EffectActorDetach);        // (actor)
GAME_FUNC(EffectSystemShutdown);

// The combat camera.
GAME_FUNC(CombatCameraSetPair);    // (first actor, second actor) -> 1
GAME_FUNC(CombatCameraClearPair);
GAME_FUNC(CameraPullBack);         // (P, Q)
GAME_FUNC(CameraKeepAboveGround);  // (camera, collision owner)
GAME_FUNC(CombatCameraFramePair);  // (camera, height as a word)
GAME_FUNC(FindNearestActor);       // (actor table, actor, out) -> 0 or 1
GAME_FUNC(CameraBehindActor);      // (actor table, actor, point, camera; u16 snap)
GAME_FUNC(CombatCameraUpdate);     // (actor table)

}  // namespace game
