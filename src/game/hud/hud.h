#pragma once
// The party HUD, the field sky drawn over the 3D view, and the world's areas.
//   world_state.cpp  the world-state buffer: suspending and resuming the field world; the
//                    small flag words beside it; ReturnArg0
//   lock_check.cpp   a map object's lock tried by the party, the message and the opening
//   name_entry.cpp   NameEntry: the name typed from a grid of keys, its drawing and pulse
//   name_input.cpp   the name entry's buttons: moving, typing, deleting, cancelling, confirming
//   credits.cpp      CreditsScreen: the end credits' sections, fades, scroll and closing text
//   smooth_list.cpp  SmoothListWidget: wrapping highlight, gliding rows, breathing colour;
//                    BlendColour; the glide, pulse and colour helpers the text list shares
//   grey_list.cpp    GreyListWidget: rows marked unavailable drawn grey and skipped; its factory
//   timed_group.cpp  TimedGroup: an empty window that closes after a count of frames
//   text_list.cpp    TextListWindow: rows of a circular list filled by a row provider
//   local.h          what these files share: argument words, floats, colour conversion,
//                    calls with stack arguments, the widget kit's records and game data
//   sky_bodies.cpp   the sun, the moon and the stars: their table, pictures, light directions
//                    and drawing
//   lens_flare.cpp   the sun's lens flare and the glare it leaves
//   sky_sprites.cpp  the flat sky sprites that drift around the party
//   records.cpp      the HUD object, the compass record and the portrait frame: made at the
//                    field view's start, released at its end; the two hide-flag setters
//   panel.cpp        the panel at the lower left: frame, moon-phase icon, time-of-day dial and
//                    its two markers
//   compass.cpp      the compass at the lower right: frame and four letters turning with the view
//   roster_bar.cpp   the party portrait bar sliding along the bottom edge; ScaleRgba
//   areas.cpp        the 17 world areas: entering one, the 22 x 30 section grid, section values
//                    and kinds, the area sound
//   panel_widget.cpp PanelWidget: a scrolling column of rows with a pulsing current row
//   list_panel.cpp   ListPanel: caption, panel and arrow pair of the character-screen tabs
//   entry_list.cpp   EntryList: a few widgets at fixed offsets from its position; the kind
//                    query that answers 12 for many classes
//   page_stack.cpp   PageStack: a chain of pages shown one at a time, turned by sliding
//   window_details.cpp the details window: frame, fades, update with its font sheet, the C-down
//                    release, the line helpers; the plain text window; RenderChildrenAltFont
//   window_detail_lines.cpp the property lines of the item details windows
//   window_detail_screens.cpp the item, spell, skill and attribute details windows
//   map_view.cpp     the HUD's map view of an area: set-up and release, the icons of the shown
//                    page, the per-area picture tests, the refresh test, the found flags in saves
//   item_pictures.cpp the pictures of game ids: the item table, the small picture tables, a
//                    spell's picture set
#include <cstdint>
#include <initializer_list>

#include "recomp/context.h"
#include "memory/memory.h"
#include "memory/records/characters.h"
#include "memory/records/clock.h"
#include "memory/records/hud.h"
#include "memory/records/save.h"

namespace game {

namespace hud {

// Portrait bar.
inline constexpr uint16_t roster_shown = 185, roster_hidden = 240, roster_step = 4;

// World areas and the section grid.
inline constexpr uint32_t area_count = 17;
inline constexpr uint32_t area_tables[area_count] = {
    mem::area0_sections,  mem::area1_sections,  mem::area2_sections,  mem::area3_sections,  mem::area4_sections,
    mem::area5_sections,  mem::area6_sections,  mem::area7_sections,  mem::area8_sections,  mem::area9_sections,
    mem::area10_sections, mem::area11_sections, mem::area12_sections, mem::area13_sections, mem::area14_sections,
    mem::area15_sections, mem::area16_sections};
inline constexpr uint32_t grid_rows = 22, grid_columns = 30, grid_cell_size = 6, grid_row_size = 180;

// The world-state buffer (the save's snapshot, mem::save_snapshot) and the small world-state words.
inline constexpr uint32_t ws_box_size = 40;

// The name entry's cursor picture centred on the selected key (also used by its movements).
void name_entry_place_cursor(uint8_t* rdram, recomp_context* ctx, uint32_t window);

// What the smooth list and the text list share: a scroll value glided toward its target by
// `speed` a frame, never past it; the highlight pulse's counter advanced as the panel's is
// (the step turns at 0 and at period - 1); a widget's colour set through its slot 9 from
// four bytes red first, packed as they lie in memory.
void glide_toward(uint8_t* rdram, uint32_t current, uint32_t target, uint8_t speed);
void advance_pulse(uint8_t* rdram, uint32_t step, uint32_t period, uint32_t counter);
void set_row_colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t rgba);
inline constexpr uint16_t left_arrow_picture = 0x38D0, right_arrow_picture = 0x38CF;
// The found flags of every map in a save: 192 bits.
inline constexpr uint32_t map_flag_bytes = 24, map_flag_bits = 192;

// Item pictures.
inline constexpr uint32_t default_item_picture = 13788, shared_item_picture = 13797;

// Formats a cartridge text with its numbers into a text box's own buffer, cut at the box's
// capacity (logged once).
void format_box_text(uint8_t* rdram, recomp_context* ctx, uint32_t box, uint32_t format,
                     std::initializer_list<uint32_t> values);
}  // namespace hud

// World state.
GAME_FUNC(func_80026BF0);       // (): the world-state buffer allocated
GAME_FUNC(func_80026C34);       // (): the world-state buffer freed
GAME_FUNC(SuspendWorld);        // (): the world parked, the field view torn down
GAME_FUNC(ResumeWorld);         // (): the field view built, the world restored
GAME_FUNC(func_80026DA0);       // (-, flag): flag AND 1 set, the previous kept
GAME_FUNC(func_80026DBC);       // (): the kept flag put back
GAME_FUNC(ClearScreenRequest);  // ()
GAME_FUNC(ReturnArg0);          // (a0) -> a0

// Lock check.
GAME_FUNC(TryUnlockObject);     // (map object of kind 1 or 7)
GAME_FUNC(func_8002A3B0);       // A/B of a successful lock message (parent, window) -> 0

// Name entry.
GAME_FUNC(NameEntryInit);       // (window of 128 bytes, name buffer or 0) -> window
GAME_FUNC(func_8002CE5C);       // destructor (window, flags)
GAME_FUNC(NameEntryBuild);      // (window, name buffer or 0)
GAME_FUNC(NameEntrySetName);    // (window, name buffer or 0): a new edit
GAME_FUNC(func_8002D464);       // render (window, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(func_8002D7E4);       // update (window) -> 0

// Name-entry input: the button callbacks (parent, window).
GAME_FUNC(func_8002DB40);       // up -> 0
GAME_FUNC(func_8002DC8C);       // down -> 0
GAME_FUNC(func_8002D860);       // left -> 0
GAME_FUNC(func_8002D9D0);       // right -> 0
GAME_FUNC(func_8002DDD8);       // B -> the window (cancelled)
GAME_FUNC(NameEntryOnA);        // A -> the window when the edit is over, else 0
GAME_FUNC(NameEntryOnStart);    // Start -> the window when the edit is over, else 0

// Smooth-scrolling list.
GAME_FUNC(func_80027BE0);       // Up callback (parent, list) -> 0
GAME_FUNC(func_80027C10);       // Down callback (parent, list) -> 0
GAME_FUNC(SmoothListInit);      // (this of 124 bytes, u8 capacity) -> this
GAME_FUNC(func_80027C98);       // update (this)
GAME_FUNC(BlendColour);         // (colour A, colour B, out, f32 t bits)
GAME_FUNC(func_8002809C);       // render (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(func_800282F4);       // destructor (this, flags)

// List with greyed rows.
GAME_FUNC(GreyListInit);           // (this of 128 bytes, u16 capacity, grey RGBA*) -> this
GAME_FUNC(func_8002838C);          // update (this)
GAME_FUNC(GreyListAppend);         // (this, row, u8 mark) -> 1
GAME_FUNC(func_800284BC);          // (this): the first available row highlighted
GAME_FUNC(GreyListMoveHighlight);  // (this, s16 step)
GAME_FUNC(func_8002866C);          // Up callback (parent, list) -> 0
GAME_FUNC(func_80028690);          // Down callback (parent, list) -> 0
GAME_FUNC(NewGreyList);            // (parent, capacity, x, y; clip l, t, r, b, r, g, b, a, flag, grey*) -> list
GAME_FUNC(func_80028814);          // destructor (this, flags)

// Self-closing window group.
GAME_FUNC(TimedGroupInit);      // (this of 128 bytes, frames, callback) -> this
GAME_FUNC(func_80029344);       // destructor (this, flags)
GAME_FUNC(func_8002938C);       // update (this)

// Text list window.
GAME_FUNC(TextListInit);        // (this of 2848 bytes, provider, u16 rows, u16 entries; 6 pointers) -> this
GAME_FUNC(func_8002A6FC);       // destructor (this, flags)
GAME_FUNC(func_8002A794);       // update (this)
GAME_FUNC(func_8002AB68);       // render (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(func_8002AC5C);       // input (this, controller event)
GAME_FUNC(func_8002ACD8);       // cursor up (this) -> 0
GAME_FUNC(func_8002ADB8);       // cursor down (this) -> 0
GAME_FUNC(func_8002AEA8);       // to the start (this) -> 0
GAME_FUNC(func_8002AEC8);       // to the end (this) -> 0
GAME_FUNC(func_8002AEF4);       // page back (this) -> 0
GAME_FUNC(func_8002AF34);       // page forward (this) -> 0
GAME_FUNC(func_8002AF7C);       // choose (this) -> 0
GAME_FUNC(func_8002AFF0);       // back 500 (this) -> 0
GAME_FUNC(func_8002B02C);       // forward 500 (this) -> 0, no refill
GAME_FUNC(TextListRefill);      // (this): every visible row's text from the provider
GAME_FUNC(func_8002B0FC);       // the kind query of several classes: -> 13

// End credits.
GAME_FUNC(CreditsScreenInit);   // (this of 160 bytes) -> this
GAME_FUNC(func_8002C5A0);       // destructor (this, flags)
GAME_FUNC(func_8002C6D8);       // update (this) -> 0
GAME_FUNC(func_8002C7A8);       // state 0 (this)
GAME_FUNC(func_8002C7B8);       // state 1: one section at a time (this)
GAME_FUNC(func_8002CA64);       // state 2: scrolling (this)
GAME_FUNC(func_8002CB50);       // state 3: the closing text (this)
GAME_FUNC(func_8002CD90);       // skip button (this) -> 0
GAME_FUNC(func_8002CDB4);       // a button forwarded to the object's slot 16 (this, ...) -> its answer

// The sun, the moon and the stars.
GAME_FUNC(SkyBodiesInit);
GAME_FUNC(SkyBodiesFree);
GAME_FUNC(DrawSkyBodies);    // (gfx) -> gfx
GAME_FUNC(UpdateSkyBodies);
GAME_FUNC(UpdateSun);
GAME_FUNC(UpdateMoon);

// The lens flare.
GAME_FUNC(LoadLensFlare);
GAME_FUNC(FreeLensFlare);
GAME_FUNC(DrawLensFlare);    // (gfx) -> gfx

// The sky sprites.
GAME_FUNC(LoadSkySprites);
GAME_FUNC(FreeSkySprites);
GAME_FUNC(DrawSkySprites);   // (gfx) -> gfx
GAME_FUNC(UpdateSkySprites);
// HUD records.
GAME_FUNC(LoadCompassRecord);   // makes the compass record and loads its pictures
GAME_FUNC(FreeCompassRecord);   // queues its pictures, frees it
GAME_FUNC(CreateHudObject);     // makes the HUD object and loads its ten pictures
GAME_FUNC(FreeHudObject);       // queues its pictures and itself
GAME_FUNC(SetHudShownA);        // (u8 shown): the moon-phase icon
GAME_FUNC(SetHudShownB);        // (u8 shown): the dial markers
GAME_FUNC(LoadRosterFrame);     // picture 223 into 0x800D954C
GAME_FUNC(FreeRosterFrame);     // queues it

// Drawing.
GAME_FUNC(DrawHudPanel);        // (cursor) -> cursor
GAME_FUNC(DrawCompass);         // (cursor, f32[2] facing) -> cursor
GAME_FUNC(DrawRosterBar);       // (cursor, direction) -> cursor
GAME_FUNC(DrawRosterSlots);     // (cursor, direction, 4 RGBA colours) -> cursor
GAME_FUNC(ScaleRgba);           // (source RGBA, destination RGBA, f32 factor bits)
GAME_FUNC(IsRosterSlideDone);   // (direction) -> 1 when the bar is where the direction leads

// World areas.
GAME_FUNC(EnterArea);            // (s16 area, s16 entry spot, unused, 0) -> 0; also HudUpdate
GAME_FUNC(ApplySectionKind);     // (s16 row, s16 column); also HudInit
GAME_FUNC(ClearSectionGrid);
GAME_FUNC(LoadSectionGrid);      // (area table)
GAME_FUNC(FindSectionValue);     // (table, u16 row, u16 column, u16 field; area) -> u16
GAME_FUNC(GetAreaSectionValue);  // (s16 area, row, column) -> value b
GAME_FUNC(SelectAreaSound);      // (u16 list, u16 value, u16 first id, u16 second id)

// Panel widget.
GAME_FUNC(NewPanelWidget);      // (this, u16 capacity) -> this
GAME_FUNC(func_800288E4);       // destructor (this, flags)
GAME_FUNC(func_800289C8);       // render (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(func_80028B00);       // update (this) -> 0
GAME_FUNC(func_80028D80);       // realign the visible rows on the panel's x (this)
GAME_FUNC(PanelLayoutEntries);  // (this): scroll the current row into view, place every row
GAME_FUNC(PanelAppendEntry);    // (this, row) -> 1, 0 when full
GAME_FUNC(func_8002911C);       // Up (this) -> 0
GAME_FUNC(func_8002917C);       // Down (this) -> 0
GAME_FUNC(func_800291E0);       // A (this) -> the current row or 0
GAME_FUNC(func_8002920C);       // height (this) -> u16 count x row 0's height
GAME_FUNC(PanelSetHighlight);   // (this, r, g, b; a, r, g, b, a, u16 period)

// List panel.
GAME_FUNC(ListPanelInit);        // (this) -> this
GAME_FUNC(ListPanelSelectById);  // (this, u16 id) -> the row or 0
GAME_FUNC(func_80030830);        // Up (this) -> the list's answer
GAME_FUNC(func_8003085C);        // Down (this) -> the list's answer
GAME_FUNC(ListPanelUpdate);      // (this) -> 0
GAME_FUNC(ListPanelAddArrows);   // (this)

// Entry list.
GAME_FUNC(InitEntryList);    // (this, u16 capacity) -> this
GAME_FUNC(func_8002B1AC);    // destructor (this, flags)
GAME_FUNC(func_8002B2BC);    // the kind query of many classes: -> 12
GAME_FUNC(func_8002B2C4);    // update (this) -> 0
GAME_FUNC(func_8002B3CC);    // render (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(func_8002B4DC);    // width (this) -> u16
GAME_FUNC(func_8002B588);    // height (this) -> u16
GAME_FUNC(func_8002B634);    // (this, u16 index) -> the entry's widget or 0
GAME_FUNC(AddEntryToList);   // (this, widget, u16 dx, u16 dy; take colour) -> 0 full, else the flag
GAME_FUNC(func_8002B6BC);    // (this, widget): remove and destroy its entry
GAME_FUNC(func_8002B7EC);    // (this, u16 index, s16 ddx, s16 ddy)
GAME_FUNC(func_8002B830);    // (this): the clip's left edge brought onto x

// Page stack.
GAME_FUNC(func_8002B86C);         // (this, u16 left, top, right; bottom) -> this
GAME_FUNC(func_8002B904);         // destructor (this, flags)
GAME_FUNC(func_8002B958);         // render (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(func_8002BA00);         // update (this) -> 0
GAME_FUNC(PageStackPush);         // (this, page) -> the page's number, 0 for a null page
GAME_FUNC(PageStackClear);        // (this)
GAME_FUNC(PageStackNext);         // (this)
GAME_FUNC(PageStackPrev);         // (this)
GAME_FUNC(GetScreenChild80);      // (this) -> the current page
GAME_FUNC(func_8002BED0);         // (this) -> 1 while a page is leaving
GAME_FUNC(PageStackShow);         // (this)
GAME_FUNC(func_8002BFE8);         // (this, index): the page to show
GAME_FUNC(PageStackFinishLeave);  // (this)
GAME_FUNC(func_8002C068);         // StackPage base constructor (this) -> this

// Details windows.
GAME_FUNC(DetailsWindowFrame);     // (window): frame, place, width, fades, opening sound
GAME_FUNC(DetailsWindowBegin);     // (window): the frame, line cursor 70
GAME_FUNC(DetailsFadeInStep);      // (window) -> state
GAME_FUNC(DetailsFadeOutStep);     // (window) -> state
GAME_FUNC(DetailsAddLabel);        // (window, text) -> box at the left edge of the line
GAME_FUNC(DetailsAddValue);        // (window, text) -> box ending at x 149
GAME_FUNC(DetailsAddHeader);       // (window, name): the id's picture and the name
GAME_FUNC(DetailsWindowUpdate);    // (window) -> 0
GAME_FUNC(DetailsWindowInput);     // (window, controller) -> 0
GAME_FUNC(TextWindowInit);         // (window, text, x, y; r, g, b, a) -> window
GAME_FUNC(func_80034DB8);          // a button of the text window (window) -> 0
GAME_FUNC(TextWindowClose);        // (window) -> 0
GAME_FUNC(RenderChildrenAltFont);  // (this, gfx, rectangle) -> gfx
// Property lines (window, value).
GAME_FUNC(func_80033960);  // text: always
GAME_FUNC(func_800339C8);  // u8 hands: label and picture
GAME_FUNC(func_80033AA0);  // u8
GAME_FUNC(func_80033B20);  // u8: always
GAME_FUNC(func_80033B9C);  // u8: always
GAME_FUNC(func_80033C18);  // amount pair* (kind, s8 amount)
GAME_FUNC(func_80033CF0);  // amount pair* (index, s8 amount)
GAME_FUNC(func_80033D98);  // spell index holder*
GAME_FUNC(func_80033E70);  // spell holder*
GAME_FUNC(func_80033F24);  // timed-value record*
// Details windows' builders (window, record) -> window.
GAME_FUNC(ItemDetailsScreen);       // kinds 1, 16, 17
GAME_FUNC(EquipmentDetailsScreen);  // kinds 5, 6
GAME_FUNC(func_8003402C);           // kind 7
GAME_FUNC(func_80034830);           // other kinds
GAME_FUNC(SpellDetailsScreen);      // (window, spell record)
GAME_FUNC(SkillDetailsScreen);      // (window, skill record, u16 skill id)
GAME_FUNC(AttributeDetailsScreen);  // (window, statistics, u16 attribute)

// Names other parts of the game use for some of these functions.
inline constexpr GameFunction PanelButtonUpdate = PanelLayoutEntries;
inline constexpr GameFunction AppendChild = PanelAppendEntry;
inline constexpr GameFunction PanelSetItem = PanelSetHighlight;
inline constexpr GameFunction ScreenDispatch = PageStackPush;
inline constexpr GameFunction ScreenKeyHandler = PageStackShow;
inline constexpr GameFunction ScreenTitleText = ListPanelInit;
inline constexpr GameFunction ScreenIconRow = ListPanelAddArrows;
inline constexpr GameFunction PanelSetText = TimedGroupInit;

// The HUD's map view.
GAME_FUNC(MapViewInit);          // (view) -> 1; also MapPiecesUpdate
GAME_FUNC(MapViewReset);         // (view) -> 1; also MapScreenStep
GAME_FUNC(MapViewRelease);       // (view)
GAME_FUNC(MapViewOpen);          // (view, map data)
GAME_FUNC(MapViewBuildIcons);    // (view) -> 1 built, 0 when icons exist
GAME_FUNC(MapViewRebuildIcons);  // (view)
GAME_FUNC(MapViewToggleAll);     // (view)
GAME_FUNC(MapViewNeedsRefresh);  // (view, f32 new x in a1) -> 1 when the picture variant changed
GAME_FUNC(MapViewEntryShown);    // (view, u16 entry) -> 1 or 0
GAME_FUNC(func_8004BBCC);        // (view, u16 entry): by the party's x and z
GAME_FUNC(func_8004BD50);        // (view, u16 entry): by the party's y
GAME_FUNC(func_8004BF10);        // (view, u16 entry): by game flags
GAME_FUNC(MapViewPackFlags);     // (24-byte buffer)
GAME_FUNC(MapViewUnpackFlags);   // (24-byte buffer)

// Item pictures.
GAME_FUNC(GetItemImage);   // (u16 id, u32* picture) -> 1; the word kept for kinds without one
GAME_FUNC(func_80044FE8);  // (u16 hands, u32*) -> 1 found, 0 not
GAME_FUNC(func_80045234);  // (u16 screen key, u32*) -> 1 or 0
GAME_FUNC(func_80045050);  // (u16 school, u32*) -> 1 or 0
GAME_FUNC(func_800450B8);  // (u16 id, u32*) -> 1 or 0: the spell's own picture
GAME_FUNC(func_80045148);  // (u16 spell id, u32* target, u32* school, u32* spell) -> 1 or 0
}  // namespace game
