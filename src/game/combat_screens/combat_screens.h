#pragma once
// The combat field as the player sees and drives it: the cursor and target choice, the ring
// of how far the acting combatant may still walk, the per-frame input and its modes, the pulse
// on marked targets with the marker under the cursor, one-shot effect models on actors and
// the numbers that float over them.
//   cursor.cpp            the stick as a field direction, the cursor step inside the grid and
//                         the reach circle, the nearest candidate, turning toward the target
//   move_ring.cpp         the ring of markers: its table, placement on the ground with its
//                         probes, fade and drawing, the stick step of the walking combatant
//   field_input.cpp       the frame's event drain, the dispatcher and the shared key handling
//   field_modes.cpp       one handler per field mode and the three target confirmations
//   highlights.cpp        the target pulse, the cursor marker and the health colour
//   actor_effects.cpp     the pool of one-shot effect models that follow actors
//   floating_numbers.cpp  numbers of up to three digits built from digit pictures, risen and
//                         faded over 120 ticks
//   local.h               addresses, record fields and the calls the files share
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace combat_screens {
// Game words.
inline constexpr uint32_t combat_record = 0x800E0BF0;
inline constexpr uint32_t actor_table = 0x800D9488;  // u32 per combatant index
inline constexpr uint32_t view_record = 0x800D8444;  // word: +0x30, +0x34 the horizontal view
inline constexpr uint32_t field_mode = 0x800D9454;   // u8 CombatFieldMode
inline constexpr uint32_t pause_opened = 0x800D9455, pause_word = 0x800D9588;
inline constexpr uint32_t counted_only = 0x800DA0D4;  // u16: events counted but not handled
inline constexpr uint32_t placed_spell = 0x800E2B4C;  // u8: the low byte of the spell id placed with a test
inline constexpr uint32_t reach_refresh = 0x800E3120;
inline constexpr uint32_t focus_index = 0x800D94CC;  // u8, 255 none
inline constexpr uint32_t terrain_word = 0x800D81F4;  // + 8: the ground's collision owner
inline constexpr uint32_t generator = 0x800D8088;
inline constexpr uint32_t scene_record = 0x800D84B8;
inline constexpr uint32_t free_queue = 0x800D96B0;
inline constexpr uint32_t camera_position = 0x800D829C;
inline constexpr uint32_t entity_table_word = 0x800E2830;

// CombatRecord fields.
inline constexpr uint32_t cr_count = 0x01, cr_chosen = 0x14, cr_cursor = 0x18, cr_current = 0x2C, cr_grid = 0x3C,
                          cr_reach_a = 0x4E64, cr_reach_b = 0x4F0C, cr_notice = 0x4FB8, cr_combatants = 0x52D0,
                          cr_no_input = 0x543C, cr_start_counter = 0x5448;
// ReachRecord fields.
inline constexpr uint32_t rr_marks = 0x48, rr_candidates = 0xA3, rr_marked = 0xA4, rr_most = 0xA5,
                          rr_selected = 0xA6;
// Combatant fields.
inline constexpr uint32_t cb_ring_centre = 0x08, cb_index = 0x20, cb_allowance = 0x21, cb_character = 0x40,
                          cb_computer = 0x44, cb_aimed = 0x8A;
// Actor fields.
inline constexpr uint32_t ac_model = 0x04, ac_model_set = 0x0C, ac_flags = 0x1E, ac_size = 0x34, ac_x = 0x68,
                          ac_y = 0x6C, ac_z = 0x70, ac_game_id = 0x756;

// Controller event fields and buttons.
inline constexpr uint32_t ev_pressed = 0x08, ev_held = 0x0C;
inline constexpr uint32_t btn_a = 0x8000, btn_start = 0x1000, btn_r = 0x0010, btn_c_left = 0x0002,
                          btn_c_right = 0x0001, cancel_keys = 0x6020, end_turn_keys = 0x2020,
                          step_left = 0x10200, step_right = 0x20100;

// The movement ring.
inline constexpr uint32_t ring_table = 0x800E3138, ring_ground = 0x800E313C, ring_direction = 0x800E3130;
inline constexpr uint32_t probe_start = 0x800E68C0, probe_end = 0x800E68D0, probe_hit = 0x800E68E0,
                          probe_normal = 0x800E68F0;
inline constexpr uint32_t ring_entries = 20, ring_entry_size = 28, ring_tag = 0x800D43B8, ring_marker_asset = 1940;
inline constexpr uint32_t re_model = 0x00, re_pos = 0x04, re_alpha = 0x10, re_shown = 0x14, re_state = 0x18;

// Target highlights and the cursor marker.
inline constexpr uint32_t highlights = 0x800E31A0, highlight_tag = 0x800D4A50;
inline constexpr uint32_t marker_model = 0x800E3200, marker_height = 0x800E3204, marker_asset = 1943;

// Actor effects.
inline constexpr uint32_t effect_pool = 0x800E31B0, effect_tag = 0x800D4A60, effect_slots = 8, effect_size = 28;
inline constexpr uint32_t ae_model = 0x00, ae_actor = 0x04, ae_pos = 0x08, ae_flags = 0x18;

// Floating numbers.
inline constexpr uint32_t numbers = 0x800E31C0, number_tag = 0x800D4A70, number_slots = 16, number_size = 656;
inline constexpr uint32_t nr_pool = 0x28, nr_stack = 0x2C, nr_live = 0x30;
inline constexpr uint32_t fn_picture = 0x000, fn_quads = 0x208, fn_one = 0x238, fn_record = 0x240,
                          fn_header = 0x254, fn_pixels = 0x260, fn_pos = 0x26C, fn_base_w = 0x278,
                          fn_base_h = 0x27C, fn_scale = 0x280, fn_age = 0x284, fn_dir = 0x288,
                          fn_alpha = 0x289, fn_live = 0x28A;
inline constexpr int32_t number_life = 120;
}  // namespace combat_screens

// Cursor and target choice.
GAME_FUNC(StickToFieldDirection);  // (stick pair, out pair) -> 1, 0 at rest
GAME_FUNC(MoveCombatCursor);       // (event, u16 radius) -> 1 when the cursor moved
GAME_FUNC(PickNearestCandidate);   // (reach)
GAME_FUNC(FaceSelectedTarget);     // (reach, combatant)
GAME_FUNC(StepAttackTarget);       // (pressed, reach, combatant)

// The movement ring.
GAME_FUNC(CreateMoveRing);
GAME_FUNC(FreeMoveRing);
GAME_FUNC(PlaceMoveRing);       // (combatant)
GAME_FUNC(MoveRingPointCount);  // f12 radius -> 6, 16 or 20
GAME_FUNC(ProbeGroundPoint);    // (owner, point, radius bits, u16 attempt) -> 1 on ground
GAME_FUNC(DrawMoveRing);        // (dl, ticks) -> dl
GAME_FUNC(FadeInRingMarker);    // (entry, u16 ticks)
GAME_FUNC(DrawRingMarker);      // (dl, entry) -> dl
GAME_FUNC(StepCombatantMove);   // (combatant, actor)

// Field input and modes.
GAME_FUNC(HandleCombatFieldInput);    // -> the frame's ticks, 1 to 6
GAME_FUNC(DispatchCombatFieldEvent);  // (event, n) -> the free-move handler's result, else 0
GAME_FUNC(EnterFreeMode);
GAME_FUNC(CloseTargetChoice);
GAME_FUNC(HandleCancelKeys);     // (event) -> 1 when handled
GAME_FUNC(HandlePauseKey);       // (event) -> 1 when handled
GAME_FUNC(DismissCombatNotice);  // (event) -> 1 when handled
GAME_FUNC(EndPlayerTurn);
GAME_FUNC(BeginSourceTargeting);
GAME_FUNC(ConfirmSpellTarget);
GAME_FUNC(ConfirmAttackTarget);
GAME_FUNC(ConfirmAreaTarget);
GAME_FUNC(HandleFreeMoveMode);      // (event) -> 1 when the pause opened
GAME_FUNC(HandleAttackTargetMode);  // (event)
GAME_FUNC(HandleSpellTargetMode);   // (event)
GAME_FUNC(HandleAreaAimMode);       // (event, u8 n)
GAME_FUNC(HandleAttackAimMode);     // (event, u8 n)
GAME_FUNC(func_80084F98);           // (event): mode 5, A finishes the actor's move
GAME_FUNC(func_80085018);           // (event): mode 6, the chosen self
GAME_FUNC(func_8008508C);           // (event): mode 25

// Target highlights, cursor marker and health colour.
GAME_FUNC(CreateTargetHighlights);
GAME_FUNC(UpdateTargetHighlights);  // (u8 which: 0 reach A, 1 reach B; ticks)
GAME_FUNC(FreeTargetHighlights);
GAME_FUNC(ResetCursorMarker);
GAME_FUNC(DrawCursorMarker);  // (dl, -, u8 size, u32 colour) -> dl
GAME_FUNC(FreeCursorMarker);
GAME_FUNC(DrawPlacedModel);  // (dl, model, rotation, position; scale, alpha, colour) -> dl
GAME_FUNC(GetHealthColour);  // (out RGBA, character) -> out

// Actor effects.
GAME_FUNC(CreateActorEffectPool);
GAME_FUNC(SpawnActorEffect);     // (actor, kind)
GAME_FUNC(ActorEffectModelId);   // (kind) -> asset id
GAME_FUNC(UpdateActorEffects);   // (dl, ticks) -> dl
GAME_FUNC(DetachActorEffects);   // (actor)
GAME_FUNC(FreeActorEffectPool);
GAME_FUNC(func_8008AA28);  // forwards to StartPotionEffect
GAME_FUNC(func_8008AA4C);  // forwards to EndEffect
GAME_FUNC(func_8008AA68);  // forwards to EffectActorDetach

// Floating numbers.
GAME_FUNC(CreateFloatingNumbers);
GAME_FUNC(ShowFloatingNumber);   // (actor, kind, n)
GAME_FUNC(DrawFloatingNumbers);  // (dl, ticks) -> dl
GAME_FUNC(FreeFloatingNumbers);
GAME_FUNC(SetQuadColours);  // (record, r, g, b; a)

}  // namespace game
