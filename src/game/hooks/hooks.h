#pragma once
// The points where game code hands over to the edition's native code. Each hook has the
// game's own behaviour until the edition installs its version (src/features).
//   hooks.cpp   the hook slots, their defaults and installers
#include <cstdint>

#include "recomp/context.h"

namespace game::hooks {

// (memory size) -> the size the game lays out its memory for.
using MemorySize = uint32_t (*)(uint32_t size);
// (game's display-list size in bytes) -> the size used.
using DisplayListSize = uint32_t (*)(uint32_t size);
// (bytes used, the game's command limit) -> the limit used.
using CommandLimit = uint32_t (*)(uint32_t used, uint32_t limit);
// The frame's overlay pass: appends at `cursor`, ends the display list and returns the new
// cursor. The game's own: full sync and end of list.
using FrameOverlay = uint32_t (*)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
// After the boot routine, on the thread that ran the entry; must not return normally.
using EndWait = void (*)(uint8_t* rdram);
// Controller events: noted channel at the start; (address of the event pointer, result) ->
// result at the end.
using InputBegin = void (*)(uint8_t* rdram, uint32_t channel);
using InputEnd = uint32_t (*)(uint8_t* rdram, uint32_t out, uint32_t result);
// A font sheet was added: (image id, console address of the FontSheet). It may rewrite the
// sheet's glyph width table. The game's own: nothing.
using FontSheetAdded = void (*)(uint8_t* rdram, uint32_t id, uint64_t sheet);
// First step of the image widget's render, with the render's own registers and stack: non-zero
// when it drew or hid the widget and set v0 to the display-list end to return. It may change
// the widget's colour and answer 0. The game's own: 0.
using ImageWidgetDraw = uint32_t (*)(uint8_t* rdram, recomp_context* ctx);
// The colour of text palette entry `index` into the three bytes at the console addresses
// red, green, blue. The game's own: the entry's bytes at 0x800E4B2C + 3 * index.
using UiPaletteColor = void (*)(uint8_t* rdram, uint32_t index, uint32_t red, uint32_t green, uint32_t blue);
// Before each window of a window list is drawn: the window in s0, the display-list end in
// a1, which it may advance by drawing of its own. The game's own: nothing.
using FieldPopups = void (*)(uint8_t* rdram, recomp_context* ctx);
// The camera's follow step places its eye goal: a0 the camera, a1 the Vec3 to write, a2 the
// facing Vec3 (x at +0, z at +8). The game's own: along the facing turned by the yaw offset,
// at the camera's distance, raised by the sine of the height angle.
using CameraPosition = void (*)(uint8_t* rdram, recomp_context* ctx);
// The camera's follow step, just before its last forward update, with the camera in s0 and
// in s3. The game's own does nothing.
using CameraWall = void (*)(uint8_t* rdram, recomp_context* ctx);
// First step of the TextBox and TextLabel renders: the widget in a0, the display-list end in
// a1, the class flag in a2 (1 TextBox, 0 TextLabel). Non-zero when it drew or hid the text
// itself and set v0 to the display-list end to return. The game's own: 0.
using ListHighlight = uint32_t (*)(uint8_t* rdram, recomp_context* ctx);
// First step of the list widget's render, with the render's own registers and stack: non-zero
// when the edition draws this list itself, so that the game draws nothing of it. It changes
// nothing the list reads. The game's own: 0.
using ListEntryInTab = uint32_t (*)(uint8_t* rdram, recomp_context* ctx);
// First step of the list widget's update, the list in a0: it may move the list's highlight
// to the entry under the mouse pointer. The game's own: nothing.
using ListHover = void (*)(uint8_t* rdram, recomp_context* ctx);
// Right after the skill-level list's brewing step, with that step's result in v0 (not zero
// when a potion was made). The game's own: nothing.
using PotionBrewed = void (*)(uint8_t* rdram, recomp_context* ctx);
// The title theme's sound item: (id) -> the item to play. The game's own: the id.
using SoundTest = uint32_t (*)(uint32_t id);
// The last step of the intro's set-up; it may end the intro at once by setting the intro's
// screen byte (0x800D80A8) to 0. The game's own: nothing.
using IntroSkipMark = void (*)(uint8_t* rdram);
// First step of ShowCombatMessage, with its registers (a0 the combat record, a1 the text, a2
// the message bits); the game function goes on with its own arguments. The game's own: nothing.
using BattleLog = void (*)(uint8_t* rdram, recomp_context* ctx);
// First step of the chart's add, with its registers and stack as received (a0 object, a1 map,
// a2 and a3 the cell, sp+0x10 direction code, +0x14 kind, +0x18 lifetime). It only watches.
// The game's own: nothing.
using FairChart = void (*)(uint8_t* rdram, recomp_context* ctx);
// First step of a chart query, with its registers and stack as received (as the add, without
// the lifetime): non-zero when it answered itself and set v0 to the answer. The game's own: 0.
using FairChartQuery = uint32_t (*)(uint8_t* rdram, recomp_context* ctx);
// Right after a reference point's lookup, with the point in v0 (0 when the map has none): it
// may put another point in v0. The game's own: a missing point becomes the 108-byte record at
// 0x80F8D000 at the party actor's position, and the first 20 such lookups are logged.
using RefpointFallback = void (*)(uint8_t* rdram, recomp_context* ctx);
// Before a conversation walks its actor to a point: the point in s3 (0 when missing), the
// actor in s5 (0 when none). Non-zero leaves the walk out; with 0 the actor walks to the point
// s3 then holds, which it may have rewritten. The game's own: a missing point becomes the
// actor's own position, or the walk is left out when there is no actor either; the first 20
// are logged.
using DialogueWalkFallback = uint32_t (*)(uint8_t* rdram, recomp_context* ctx);
// First step of TakeDamage, with its registers as they came (a0 the character, a1 the
// damage): it may note that a party member was hurt; it changes no register. The game's
// own: nothing.
using PartyHit = void (*)(uint8_t* rdram, recomp_context* ctx);
// First step of leaving the world and of dropping the map's models: the edition lets go of its
// far-view props (game copies go to the game's free queue). The game reads nothing from it.
// The game's own: nothing.
using FlushFarProps = void (*)(uint8_t* rdram, recomp_context* ctx);
// A fight's rounds, as a plain number: 0 once a new fight's line-up is built, 1 as each next
// round begins. The game's own: nothing.
using CombatRound = void (*)(int32_t round);
// Right after a new round's turn list is built, with the game context: it reads the combat
// record (the word at 0x800E0BF0) and its list itself, may reorder the entries inside each
// group and then sets the current combatant to the new first entry's. The game's own: nothing.
using TurnOrderRegroup = void (*)(uint8_t* rdram, recomp_context* ctx);
// First step of JournalAddEntry, with its registers as they came (a0 the journal screen, a1
// the record's restored text); it only reads the text. The game's own: nothing.
using JournalDump = void (*)(uint8_t* rdram, recomp_context* ctx);

// Start of the actor update, with the actor table: it may raise the table's draw and update
// distances (+0x64, +0x68). The game's own: nothing.
using ActorDistance = void (*)(uint8_t* rdram, uint32_t table);
// Around one actor's animation ticks: the begin gives the tick count to animate with, the end
// the tick count put back afterwards. The game's own: the ticks unchanged.
using WalkSpeed = int32_t (*)(uint8_t* rdram, uint32_t actor, int32_t ticks);
// In each animation tick, with the actor's current frame: 1 when the actor's animation is at
// its first frame (or at a loop the edition joined). The game's own: the frame itself.
using AnimFrameOne = uint32_t (*)(uint8_t* rdram, uint32_t actor, uint32_t frame);
// In each animation tick before the frame's sound keys, with a0..a3 set up for the game's call
// of them: it may play the sound keys of frame 1 once more. The game's own: nothing.
using AnimSoundKeys = void (*)(uint8_t* rdram, recomp_context* ctx, uint32_t actor, uint32_t frame);
// The movement step once the progress is measured: the actor, the console address of the
// remaining way (f32 x, stick y) and the least progress threshold; it may change the threshold,
// the actor's ticks without progress and the way. The game's own: nothing.
using CombatMove = void (*)(uint8_t* rdram, recomp_context* ctx, uint32_t actor, uint32_t way, double& least);
// Once a frame, first in the combat field's input: the edition works out how many steps the
// frame runs at its combat speeds. The game reads nothing back. The game's own: nothing.
using CombatPace = void (*)(uint8_t* rdram, recomp_context* ctx);
// First in the combat cursor's step, the controller event in a0: the edition notes where the
// stick values are. The game's own: nothing.
using NoteStickVector = void (*)(uint8_t* rdram, recomp_context* ctx);
// The combat cursor's step length, given as float bits in a1 (the game's 0.8); the float bits
// returned are the step used. The game's own: the step as given.
using StickScale = uint32_t (*)(uint8_t* rdram, recomp_context* ctx);
// First in the attack aim, the controller event in a0: the edition may add buttons to its
// newly pressed word. The game's own: nothing.
using FlagsFix = void (*)(uint8_t* rdram, recomp_context* ctx);
// First step of LoadGame, with the buffer in a0: non-zero when the edition keeps the buffer
// to load later itself, and the game loads nothing now. The game's own: 0.
using LoadGameHook = uint32_t (*)(uint8_t* rdram, recomp_context* ctx);
using PakSaveHook = void (*)(uint8_t* rdram, recomp_context* ctx);
// The save picture was taken (TakeSavePicture, after the grab) / is about to be copied into
// a save buffer (first step of WriteSavePicture); the picture is the word at 0x800DA4F0. The
// game reads nothing back. The game's own: nothing.
using SavePictureHook = void (*)(uint8_t* rdram, recomp_context* ctx);
// First step of the sky's frame, with the lightning counter in a2: it may change a2, which
// the sky then counts on from. The game's own: nothing.
using Storm = void (*)(uint8_t* rdram, recomp_context* ctx);
// Just before the sky's rectangle below the sky lines, with that rectangle's arguments set up
// (a0 display list, a2 first line, stack +0x10..+0x20 bottom, R, G, B, A): it may draw first
// and hand back a0, a2 and R, G, B for the rectangle. The game's own: nothing.
using SkyFill = void (*)(uint8_t* rdram, recomp_context* ctx);
// First step of opening a container (OpenContainer), the container object in a0: the edition
// notes for the fair-play chart whether it is a plant or a chest. The game reads nothing back.
// The game's own: nothing.
using FairContainer = void (*)(uint8_t* rdram, recomp_context* ctx);

// First step of the walking mode's frame, with the game's registers: the edition decides
// whether the game may be saved now and may ask for field action 0 (quit to the title). The
// game's own: nothing.
using SaveCheck = void (*)(uint8_t* rdram, recomp_context* ctx);
// In the stick's walking step, with the actor table in a0 and the actor in a1: the edition's
// right-stick camera may turn the rig about its focus and set its height angle. The game's
// own: nothing.
using CameraLimits = void (*)(uint8_t* rdram, recomp_context* ctx);
// Before the field view is set, with the camera rig in a1 (eye at +0, aim at +0x0C). The
// game's own: when the eye lies within 0.06 of the aim, it is lifted to 0.5 above it.
using CameraLift = void (*)(uint8_t* rdram, recomp_context* ctx);
// First step of the Sense Aura text, with its registers as they came (a0 the combatant, a1
// the spell's rank): the bestiary notes the rank for the creature's entry. The game reads
// nothing back. The game's own: nothing.
using SenseAura = void (*)(uint8_t* rdram, recomp_context* ctx);
// First step of StartMapFight, with its registers as they came (a0 the encounter object, a1
// the encounter number, a2 the placement index): the edition records fair-play information
// about the fight. The game reads nothing back. The game's own: nothing.
using FairFight = void (*)(uint8_t* rdram, recomp_context* ctx);

// First in the combat frame's render (a combat HUD frame or portrait widget), with the widget
// and the display-list end: the edition may anchor what follows to a screen edge. Gives the
// new display-list end. The game's own: the end unchanged.
using FrameEdgesBegin = uint32_t (*)(uint8_t* rdram, recomp_context* ctx, uint32_t widget, uint32_t cursor);
// A drawing step around the combat HUD (the frames' end, the radar's edges, the closing of one
// hit-point bar, the turn-order strip): appends at the display-list end and gives the new end.
// The game's own: the end unchanged.
using CombatCursor = uint32_t (*)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
// Before one hit-point bar of the combat HUD, with the display-list end and the bar's x: gives
// the new end. The game's own: the end unchanged.
using BarEdgesBegin = uint32_t (*)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int32_t x);
// Around the combat message panel's render: the edition moves the panel's widgets (the panel
// word at 0x800E3160) and back. The game's own: nothing.
using CombatPanels = void (*)(uint8_t* rdram, recomp_context* ctx);
// First in the combat HUD's hit-point bars: non-zero when the edition draws its own and the
// game draws none. The game's own: 0.
using RedrawnCombatBars = uint32_t (*)(uint8_t* rdram, recomp_context* ctx);
// The world's view cones, right after the game computed its own values, with the game's
// registers: the prop pass's inner and outer cone cosines in f24 and f22 (c), the section
// fan's half-angle in degrees in f20 (b), the actor pass's cone cosine in f24 (a). Each may
// rewrite its registers for a wider picture. The game's own: nothing.
using ViewCone = void (*)(uint8_t* rdram, recomp_context* ctx);
// The prop pass's cell just found, in v0, with the pass's object record (a prop block + 8) in
// a1: it may put a cell of its own there. The game's own: nothing.
using PropList = void (*)(uint8_t* rdram, recomp_context* ctx);
// A prop's distance in f0 (the prop in s3): it may change the distance used for culling and
// the level of detail. The game's own: nothing.
using PropLodDistance = void (*)(uint8_t* rdram, recomp_context* ctx);
// The far plane of the section ring: the game's distance as float bits in, the far distance
// to use as float bits out. The game's own: the distance given.
using FarProps = uint32_t (*)(uint8_t* rdram, recomp_context* ctx, uint32_t far_bits);
// After the section ring's centre ground, the running cursor in the caller's frame word at
// sp+0x64 and the eye (the ring's a1) in its home slot at sp+0xB4: it may draw there and
// advance it. The game's own: nothing.
using Recentre = void (*)(uint8_t* rdram, recomp_context* ctx);
// Before a prop joins the frame's translucent list: non-zero refuses it (the prop is drawn at
// once). The game's own: refuses once the list holds its 32 entries.
using TranslucentListFull = uint32_t (*)(uint8_t* rdram, recomp_context* ctx);
// An actor's draw alpha: (table, actor, distance, default alpha). The game's own fades the
// actor out in a band just inside the table's draw distance, never above its own alpha.
using ActorFade = uint32_t (*)(uint8_t* rdram, uint32_t table, uint32_t actor, float distance, uint32_t alpha);
// First step of laying on of hands, with its registers as they came (a0 the party, a1 the
// healer's slot, a2 the patient's slot): non-zero when the edition refuses this healing and
// set v0 to its own text, which the game returns at once. The game's own: 0.
using FairHeal = uint32_t (*)(uint8_t* rdram, recomp_context* ctx);
// First step of the party's rest: the edition forgets the healings it counted since the last
// rest. It reads no register and the game reads nothing back. The game's own: nothing.
using FairRest = void (*)(uint8_t* rdram, recomp_context* ctx);
// After an item list works out the highlighted row's price, with the item record in a0, 1 in
// s0 when the party sells (0 when it buys) and the price (low 16 bits) in v1: the edition may
// change v1, which becomes the price. The game's own: v1 unchanged.
using FairPrice = void (*)(uint8_t* rdram, recomp_context* ctx);
// In the walk of a fight's acting combatant, with the distance byte it moved this frame in v0
// and the frame's ticks in s7: it may change v0, which the walk then tests against its least
// headway. The game's own: v0 unchanged.
using CombatCloseCount = void (*)(uint8_t* rdram, recomp_context* ctx);
// A combat quick menu opens: the menu widget (0 before it is built, never a notice box) and
// 1 for the item menu, 0 for the spell menu. The game reads nothing back. The game's own:
// nothing.
using NoteCombatMenu = void (*)(uint8_t* rdram, uint32_t widget, uint32_t items);
// First in the combat menus' drawing, every frame, with no game arguments: the edition reads
// the open menu (the word at 0x800E3170: its list at +0x7C, its frame pieces at +0x80..+0xA0)
// itself. The game reads nothing back. The game's own: nothing.
using CombatMenuHint = void (*)(uint8_t* rdram, recomp_context* ctx);
// Before each potion row of the combat item menu, the potion kind in s1: the edition may tint
// the potion picture the row loads next. The game reads nothing back. The game's own: nothing.
using NoteCombatItemTint = void (*)(uint8_t* rdram, recomp_context* ctx);
// Around a 2D drawing the edition may widen (the field's sky sprites): the begin and end are
// plain calls with the display-list end, each giving the new end; the shift is called before
// each draw with the game's registers, the draw's x as float bits in a2, which it may move. The
// game's own: the end unchanged, nothing.
using EdgesCursor = uint32_t (*)(uint8_t* rdram, uint32_t cursor);
using EdgesShift = void (*)(uint8_t* rdram, recomp_context* ctx);
// First in the field HUD's panel (flag 0) and compass (flag 1) drawing, with the display-list
// end: the edition may anchor what follows to a screen edge. Gives the new end. The game's
// own: the end unchanged.
using HudEdgesBegin = uint32_t (*)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t flag);
// First in the field's portrait bar, with the game's registers (a0 the display-list end, a1
// the slide direction): non-zero when the edition slid and drew its own roster and set v0 to
// the new end, so that the game draws nothing. The game's own: 0.
using PartyRoster = uint32_t (*)(uint8_t* rdram, recomp_context* ctx);
// First in the title menu's choice, with its registers (a0 the title screen, a1 the chosen
// entry): non-zero when the edition took the entry, so that the game does nothing more. The
// game's own: 0.
using TitleChoose = uint32_t (*)(uint8_t* rdram, recomp_context* ctx);
// In the title screen's B, after its sound, with the game's registers (s0 the page record, s2
// the title screen): non-zero when the edition handled the button, so that the game returns
// the screen at once. The game's own: 0.
using TitleBack = uint32_t (*)(uint8_t* rdram, recomp_context* ctx);
// Notes about an item picture being asked for (the caller's registers: a0 the item id), and
// the tint of an item given the shared picture (a2 the id's low byte); they change nothing the
// game reads.
using NoteItemPicture = void (*)(uint8_t* rdram, recomp_context* ctx);
// Hooks on the character screen (the screen in a0 and s3): its construction is noted; before
// the panels are refreshed or the screen is destroyed the edition may put back the panel count
// it lowered (+0x92), and before a panel switch it may lower it again.
using CharacterScreenHook = void (*)(uint8_t* rdram, recomp_context* ctx);
// Hooks of the system menu's main-list build, with its registers: s1 the page record (its
// first word is the list), s2 the title picture. The game's own: nothing.
using MenuListHook = void (*)(uint8_t* rdram, recomp_context* ctx);
// First in the system menu's A on the main list (v1 the chosen id, s0 the menu, s2 its page
// record), and first in the calendar page's A (a1 the page): 1 when the edition took the
// button and the menu stays, 2 (the system menu) when it took it and the menu closes, 0 when
// the game handles it. The game's own: 0.
using MenuChoose = uint32_t (*)(uint8_t* rdram, recomp_context* ctx);
// In the paged menu's render once it has read the wipe edges (s0 the menu, a2 the left edge,
// the stack word at sp+0x10 the right edge): it may narrow them. The game's own: nothing.
using MenuViewRange = void (*)(uint8_t* rdram, recomp_context* ctx);
// At the end of the paged menu's opening animation, with the screen record (0x800D9550): the
// wipe edges at its +0x18 and +0x1A open fully. The game's own does just that.
using WideSpan = void (*)(uint8_t* rdram, recomp_context* ctx, uint32_t record);
// In the title menu's box, just before its corners go to the frame builder: v1 the title menu
// list, a3 the box's bottom edge in its upper halfword, which it may lower. The game's own:
// nothing.
using TitleMenuBox = void (*)(uint8_t* rdram, recomp_context* ctx);
// Hooks around the character status panel's render, called with the render's registers (a0 the
// panel, a1 the display-list pointer, a2, a3 and the stack words): the first places the
// edition's extra lines, the second (a1 the pointer after the children) answers the pointer
// after its own drawing in v0.
using StatusPanelHook = void (*)(uint8_t* rdram, recomp_context* ctx);
// First in the world map screen's update, with its registers (a0 the screen): the edition may
// set the map pieces' red, green and blue. The game's own: nothing.
using MapPiecesTint = void (*)(uint8_t* rdram, recomp_context* ctx);
// First in the HUD minimap's drawing, with its registers (a0 the minimap, a1 the display-list
// end): the edition may add commands and move a1 past them. The game's own: nothing.
using MinimapBegin = void (*)(uint8_t* rdram, recomp_context* ctx);

struct Hooks {
    MemorySize memory_size;
    DisplayListSize display_list_size;
    CommandLimit command_limit;
    FrameOverlay frame_overlay;
    EndWait end_wait;
    InputBegin input_begin;
    InputEnd input_end;
    FontSheetAdded hd_text_font_sheet_added;
    ImageWidgetDraw morva_image_widget_draw;
    UiPaletteColor morva_ui_palette_color;
    FieldPopups morva_field_popups;
    CameraPosition morva_camera_position;
    CameraWall morva_camera_wall;
    ListHighlight morva_list_highlight;
    ListEntryInTab morva_list_entry_in_tab;
    ListHover morva_list_hover;
    PotionBrewed morva_ach_potion_brewed;
    SoundTest morva_sound_test;
    IntroSkipMark morva_intro_skip_mark;
    BattleLog morva_battle_log;
    FairChart morva_fair_chart;
    FairChartQuery morva_fair_container_still_empty;
    FairChartQuery morva_fair_group_in_chart;
    RefpointFallback morva_refpoint_fallback;
    DialogueWalkFallback morva_dialogue_walk_fallback;
    PartyHit morva_ach_party_hit;
    FlushFarProps morva_flush_far_props;
    CombatRound morva_combat_round;
    TurnOrderRegroup morva_turn_order_regroup;
    ActorDistance morva_actor_distance;
    WalkSpeed morva_walk_speed_begin;
    WalkSpeed morva_walk_speed_end;
    AnimFrameOne morva_anim_frame_one;
    AnimSoundKeys morva_anim_sound_keys;
    CombatMove morva_combat_move;
    CombatPace morva_combat_pace;
    NoteStickVector morva_note_stick_vector;
    StickScale morva_stick_scale;
    FlagsFix morva_flags_fix;
    LoadGameHook morva_load_game;
    SavePictureHook morva_save_picture_taken;
    SavePictureHook morva_save_picture_saved;
    JournalDump morva_journal_dump;
    Storm morva_storm;
    SkyFill morva_sky_fill;
    SaveCheck morva_save_check;
    CameraLimits morva_camera_limits;
    CameraLift morva_camera_lift;
    FairContainer morva_fair_container;
    SenseAura morva_bestiary_sense_aura;
    FrameEdgesBegin morva_frame_edges_begin;
    CombatCursor morva_combat_frames;
    CombatCursor morva_combat_edges_begin;
    CombatCursor morva_combat_edges_end;
    CombatPanels morva_combat_panels_shift;
    CombatPanels morva_combat_panels_unshift;
    RedrawnCombatBars morva_redrawn_combat_bars;
    BarEdgesBegin morva_bar_edges_begin;
    CombatCursor morva_bar_edges_end;
    CombatCursor morva_turn_order;
    ViewCone morva_view_cone_c;
    ViewCone morva_view_cone_b;
    ViewCone morva_view_cone_a;
    PropList morva_prop_list;
    PropLodDistance morva_prop_lod_distance;
    FarProps morva_far_props;
    Recentre morva_recentre;
    TranslucentListFull morva_translucent_list_full;
    ActorFade morva_actor_fade;
    FairFight morva_fair_fight;
    FairHeal morva_fair_heal;
    FairRest morva_fair_rest;
    CombatCloseCount morva_combat_close_count;
    NoteCombatMenu morva_note_combat_menu;
    CombatMenuHint morva_combat_menu_hint;
    NoteCombatItemTint morva_note_combat_item_tint;  // the potion-icon note of the item menu
    EdgesCursor morva_portrait_edges_begin;
    EdgesCursor morva_portrait_edges_end;
    EdgesShift morva_portrait_edges_shift;
    HudEdgesBegin morva_hud_edges_begin;
    CombatCursor morva_hud_edges_end;  // last in the panel's and the compass's drawing
    PartyRoster morva_party_roster;    // also known as morva_roster_bar
    TitleChoose morva_title_choose;
    TitleBack morva_title_back;        // also known as morva_menu_back
    NoteItemPicture morva_note_item_picture;  // also known as morva_item_icon_request
    NoteItemPicture morva_note_item_tint;     // also known as morva_item_icon_fallback
    CharacterScreenHook morva_note_character_screen;  // also known as morva_note_panel_screen
    CharacterScreenHook morva_list_fix_entry_state;
    CharacterScreenHook morva_tabs_hide_fourth;       // also known as morva_list_restore_entry_state
    StatusPanelHook morva_status_panel_place;         // also known as morva_hp_bar_begin
    StatusPanelHook morva_status_panel_draw;          // also known as morva_hp_bar_rows
    CharacterScreenHook morva_note_merchant_screen;   // the merchant screen in s0; also morva_note_screen_widget
    CharacterScreenHook morva_mark_menu_frame;        // the party page drew a frame
    MapPiecesTint morva_map_pieces_tint;
    MinimapBegin morva_minimap_begin;                 // also known as morva_map_edges_begin
    CombatCursor morva_minimap_end;                   // also known as morva_map_edges_end
    FairPrice morva_fair_price;
    PakSaveHook morva_game_saved;                     // the Pak save screen wrote a note (screen in s0)
    LoadGameHook morva_check_save_variant;            // 1 when the Pak load screen (s0) must not load note s1
    MenuListHook add_quick_load_entry;        // after entry 160, outside fights
    MenuListHook morva_fight_menu_entries;    // after entries 160 and 377 (or their place in a fight)
    MenuListHook morva_menu_add_settings;     // after entry 162
    MenuListHook morva_menu_add_entries;      // once the game's entries are in
    MenuListHook morva_menu_shift_long_list;  // after the list's layout (s2 the title picture)
    MenuChoose morva_menu_choose;
    MenuChoose morva_pause_menu_choose;
    MenuViewRange morva_menu_view_range;  // the paged menu's render, its wipe edges read
    WideSpan morva_wide_span;             // the paged menu's opening animation has ended
    CharacterScreenHook morva_skill_icon;  // a new skill row (s3) of index s4 and group s6 may get a picture
    MenuListHook morva_title_add_continue;  // the title menu list in s1, before the game's entries
    MenuListHook morva_title_menu_entries;  // the title menu list in s1, after the game's entries
    TitleMenuBox morva_title_menu_box;
    MenuListHook morva_menu_rows_fix;     // options window built, the window in s4
    MenuListHook morva_title_box_layout;  // after it, s3 the window's record, s4 the window
    MenuChoose morva_pause_menu_up;       // first in the calendar page's up (a1 the page): 1 swallows it
    MenuChoose morva_pause_menu_down;     // first in its down
    MenuListHook morva_dialogue_band_cover;  // after the menu backdrop, v0 the list end it may advance
};

// The installed hooks (the game's own until set).
const Hooks& get();
// Installs a set; null members keep the game's own behaviour.
void set(const Hooks& h);
// Puts every hook back to the game's own.
void reset();
// Where the game's own reference-point fallback builds its substitute point.
inline constexpr uint32_t refpoint_substitute = 0x80F8D000;
inline constexpr uint32_t refpoint_substitute_size = 108;
// The most props the frame's translucent list holds, its count (u16) and its entries.
inline constexpr uint32_t translucent_most = 32, translucent_count = 0x800DA38E;
// The game's own actor fade.
uint32_t own_actor_fade(uint8_t* rdram, uint32_t table, uint32_t actor, float distance, uint32_t alpha);
// The game's own frame end: full sync, end of list.
uint32_t end_display_list(uint8_t* rdram, uint32_t cursor);

}  // namespace game::hooks
