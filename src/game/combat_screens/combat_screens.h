#pragma once
// The combat screens: what the player sees of a fight on the map and how the field is driven.
//   effect_catalogue.cpp  which model asset each spell row and potion kind shows, the heap it
//                         needs, whether the target side sits at the actor's height; the
//                         id-list test
//   effect_pools.cpp      the effect system's three pools (set-up, shutdown, taking and giving
//                         back records), actor references with their tint and hold, markers
//                         taking turns
//   effect_models.cpp     one model of an effect: creation by kind, linking to the actors,
//                         the per-frame update and drawing, release
//   effects.cpp           starting spell and potion effects, ending them, the sky flash, the
//                         per-frame record update and the frame entry
//   combat_camera.cpp     the camera of a fight: framing a focus pair, standing behind the
//                         acting actor, following the current one, staying above the ground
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
//   hud_roster.cpp        the combat HUD's roster: portraits, frame slots, the HudImage
//                         widget, entering, leaving, beaten and skipped combatants
//   radar.cpp             the combat radar widget: pulse, dots around the leader
//   message_panel.cpp     the combat message panel: text, current combatant's portrait, lock
//   hud_screen.cpp        the combat HUD screen: open, close, frame step and drawing, frame
//                         colours, hit-point bars
//   equipment_lookups.cpp from an actor to its combatant's weapon, armour and shield; the
//                         weapon's hit sound
//   quick_menus.cpp       the combat quick menus: opening by C-up and C-down, what they offer,
//                         input while open, closing, the notice box, the frame's update and
//                         drawing
//   menu_screens.cpp      the spell and item list screens of the quick menus: rows, their
//                         order, the remembered rows and what each row does when chosen
//   local.h               fields, addresses, game data and the calls the files share
#include <cstdint>

#include "memory/records/camera.h"
#include "memory/records/characters.h"
#include "memory/records/combat.h"
#include "memory/records/combat_screens.h"
#include "memory/records/controller.h"
#include "memory/records/gfx.h"
#include "memory/records/items.h"
#include "memory/records/maps.h"
#include "memory/records/models.h"
#include "memory/records/widgets.h"
#include "memory/records/world.h"
#include "recomp/context.h"

namespace game {

namespace combat_screens {
// The effect system's state, its effect records, effect models and actor references are the
// map's (memory/records/combat_screens.h). The pools' capacities.
inline constexpr int32_t effect_count = 64, model_count = 128, ref_count = 16;
inline constexpr int16_t none = -1;
inline constexpr uint32_t no_handle = 0xFFFF;  // what a refused start answers

// Effect model kinds (mem::effect_model::kind).
inline constexpr uint8_t kind_caster = 0, kind_target = 1, kind_potion = 2, kind_failed = 3, kind_resisted = 4;
inline constexpr uint8_t kind_spell_marker = 5, kind_potion_marker = 6;
inline constexpr int32_t failed_asset = 7338, resisted_asset = 14321;

// The cast outcomes StartSpellEffect tells apart.
inline constexpr int32_t outcome_failed = -2, outcome_resisted = -1;
// Spell rows with an action of their own.
inline constexpr uint32_t row_dawn = 29, row_dusk = 54;  // move the time of day while they run
inline constexpr uint32_t row_hold_a = 34, row_hold_b = 53, row_hold_c = 57;

// Timings, in ticks.
inline constexpr int16_t tint_ticks = 150, sky_restore_ticks = 150, flash_hold_ticks = 300;
inline constexpr int32_t marker_show_ticks = 125, flash_level_top = 30;
inline constexpr uint8_t marker_delay_frames = 5;

// The effect model catalogue: rows and kinds it knows, the id list (eight words of game data).
inline constexpr uint32_t spell_rows = 59, potion_kinds = 17;
inline constexpr uint32_t id_list_words = 8;

// What it reads of the world (the fight's record is combat's, combat/combat.h; the actor table
// and the actors are the map's, memory/records/world.h; the camera record memory/records/camera.h).
inline constexpr uint16_t combat_camera_mode = 4;
inline constexpr uint8_t mode_aim_a = 11, mode_aim_b = 18, mode_target = 9;

// Buttons of an input event that act together.
inline constexpr uint32_t cancel_keys = mem::button::b | mem::button::z | mem::button::l;
inline constexpr uint32_t end_turn_keys = mem::button::z | mem::button::l;
inline constexpr uint32_t step_left = mem::button::left | mem::button::stick_left;
inline constexpr uint32_t step_right = mem::button::right | mem::button::stick_right;

// The movement ring (its entries are mem::ring_entry): the markers' model.
inline constexpr uint32_t ring_marker_asset = 1940;

// Target highlights and the cursor marker.
inline constexpr uint32_t marker_asset = 1943;

// Actor effects and floating numbers are the map's (mem::actor_effect, mem::number_state,
// mem::floating_number): a number's life in ticks.
inline constexpr int32_t number_life = 120;

// The combat quick menus and their list screens.
namespace menus {
inline constexpr uint8_t no_row = 0xFF;
inline constexpr uint8_t night = 4;
inline constexpr uint32_t night_hidden_spell = 46;      // database index of the spell not offered at night
// Pictures.
inline constexpr uint32_t picture_healer = 389, picture_troubadour = 396, picture_potion = 13797;
inline constexpr uint32_t picture_up = 14544, picture_down = 14543;
// Work arrays of the openers.
inline constexpr uint32_t spell_flags = 59, worn_slots = 12;  // and the 17 potion kinds
inline constexpr uint8_t mode_spells = 22, mode_items = 23, mode_troubadour = 25;
// The list screen and its rows are the map's (mem::combat_menu_screen, mem::combat_menu_row);
// the sizes of the widgets on them.
inline constexpr uint32_t arrows_size = 128, image_widget_size = 124, label_size = 124;
// Casting-source kinds of the item rows.
inline constexpr uint32_t source_armour = 2, source_shield = 3, source_weapon = 4, source_worn = 5;
}  // namespace menus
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

// The combat HUD roster (its records in combat_screens::hud of local.h).
GAME_FUNC(HudImageCreate);         // (parent or 0, picture or 0, x, y; shown) -> widget
GAME_FUNC(HudImageDestroy);        // (this, flags)
GAME_FUNC(HudImageRender);         // (this, dl, left, top; right, bottom) -> dl
GAME_FUNC(CombatHudInitEntry);     // (entry, u16 id, index, party side)
GAME_FUNC(CombatHudMakeSlots);     // (group, u8 foes, u8 party)
GAME_FUNC(CombatHudInitSlot);      // (u16 k, parent, x, y; inset, picture, w, h, side, extra x, shown)
GAME_FUNC(CombatHudFreeSlot);      // (side) -> slot index or 255
GAME_FUNC(CombatHudMoveToSlot);    // (u8 slot, entry)
GAME_FUNC(CombatHudPlaceEntries);
GAME_FUNC(CombatHudEnter);         // (u16 id, u8 combatant index, foe flag)
GAME_FUNC(CombatHudSetOut);        // (u16 id, u8 index, overlay picture, beaten mark)
GAME_FUNC(CombatHudLeave);         // (u16 id, u8 index)
GAME_FUNC(CombatHudBeaten);        // (u16 id, u8 index)
GAME_FUNC(CombatHudSkip);          // (u16 id)
GAME_FUNC(CombatHudShowOut);       // (entry, overlay picture)

// The combat radar.
GAME_FUNC(CombatRadarInit);        // (this) -> this
GAME_FUNC(CombatRadarDestroy);     // (this, flags)
GAME_FUNC(CombatRadarUpdate);      // (this) -> 0
GAME_FUNC(CombatRadarRender);      // (this, dl, left, top; right, bottom) -> dl
GAME_FUNC(CombatRadarActorMark);   // (actor) -> the combatant's mark word, 0 for none

// The combat message panel.
GAME_FUNC(CombatPanelOpen);
GAME_FUNC(CombatPanelClose);
GAME_FUNC(CombatPanelDraw);        // (dl, u8 frames) -> dl
GAME_FUNC(CombatPanelShowText);    // (text)
GAME_FUNC(CombatPanelShowSpeaker); // (u16 id)
GAME_FUNC(CombatPanelInit);        // (this) -> this
GAME_FUNC(CombatPanelDestroy);     // (this, flags)
GAME_FUNC(CombatPanelSetPicture);  // (panel, picture id)
GAME_FUNC(CombatPanelPutText);     // (panel, text)
GAME_FUNC(CombatPanelLock);        // (panel)

// The combat HUD screen.
GAME_FUNC(CombatHudOpen);
GAME_FUNC(CombatHudClose);
GAME_FUNC(CombatHudFrame);         // (dl, s16 frames) -> dl
GAME_FUNC(CombatHudStepEffects);   // (frames)
GAME_FUNC(CombatHudDraw);          // (dl, u8 frames) -> dl
GAME_FUNC(CombatHudColourFrames);
GAME_FUNC(CombatHudClearFrames);
GAME_FUNC(CombatHudMarkBeaten);
GAME_FUNC(CombatHudTintFrames);
GAME_FUNC(CombatHudDrawHpBars);    // (dl, u8 frames) -> dl

// Combatant equipment lookups.
GAME_FUNC(CombatantIndexOfActor);  // (actor) -> index, -1 for none
GAME_FUNC(ActorWeaponId);          // (actor) -> u16 id or 0
GAME_FUNC(ActorArmourId);
GAME_FUNC(ActorShieldId);
GAME_FUNC(ActorWeaponSound);       // (actor) -> u16 sound id or 0

// The combat quick menus.
GAME_FUNC(can_Combat_C_vert);        // (event) -> 1 when the event opened a menu
GAME_FUNC(OpenCombatMenuByButton);   // (event) -> 1 when a menu was opened
GAME_FUNC(OpenItemMenu);
GAME_FUNC(OpenSpellMenu);
GAME_FUNC(func_80087CE8);            // (event): input while the spell menu is open
GAME_FUNC(func_80087D48);            // (event): input while the item menu is open
GAME_FUNC(CloseCombatMenu);
GAME_FUNC(IsInWindowList);           // (window list, widget) -> 1 or 0
GAME_FUNC(CombatMenuTick);           // (u16 ticks)
GAME_FUNC(CombatMenuDraw);           // (gfx) -> gfx
GAME_FUNC(FindUsablePotions);        // (17 words) -> 1 when any potion is offered
GAME_FUNC(FindChargedItems);         // (&weapon, &armour, &shield, 12 worn bytes) -> 1 when any
GAME_FUNC(ItemHasCharges);           // (item or 0) -> 1 or 0
GAME_FUNC(FindSkillActions);         // (&troubadour, &healer, &herb) -> 1 when any
GAME_FUNC(FindCastableSpells);       // (59 bytes) -> 1 when any spell is offered
GAME_FUNC(NewCombatMenuNotice);      // (text) -> the notice box

// The quick menus' list screens.
GAME_FUNC(NewSpellMenu);             // (flags, troubadour, healer, herb) -> screen
GAME_FUNC(SpellMenuInit);            // (this, flags, troubadour, healer; herb) -> this
GAME_FUNC(NewItemMenu);              // (weapon, armour, shield, worn; potions) -> screen
GAME_FUNC(ItemMenuInit);             // (this, weapon, shield, armour; worn, potions) -> this
GAME_FUNC(NewMenuRow);               // (text, action, u16 value, u8 index; colour*, u16 picture, u16 icon width) -> row
GAME_FUNC(MeasureMenuRow);           // (row, u16 width) -> u16 wider of the two
GAME_FUNC(AddItemSpellRow);          // (screen, item, action, u16 kind; u8 index, u16 width, u16 icon width) -> width
GAME_FUNC(CollectMenuSpells);        // (flags, pairs, character) -> count
GAME_FUNC(CompareSpellNames);        // (pair*, pair*) -> -1, 0, 1
GAME_FUNC(PartySlotOf);              // (character) -> 0..3 or -1
GAME_FUNC(SpellMenuDestroy);         // (this, flags)
GAME_FUNC(ItemMenuDestroy);          // (this, flags)
GAME_FUNC(ResetCombatMenuRows);
GAME_FUNC(ResetSpellMenuRows);
GAME_FUNC(ResetItemMenuRows);
GAME_FUNC(SpellRowChosen);           // (parent, row) -> 0
GAME_FUNC(ItemRowChosen);
GAME_FUNC(PotionRowChosen);
GAME_FUNC(HealerRowChosen);
GAME_FUNC(HerbRowChosen);
GAME_FUNC(TroubadourRowChosen);

}  // namespace game
