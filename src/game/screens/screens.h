#pragma once
// The game's screens.
//   window_frame.cpp BuildWindowFrame: the black nine-piece border of the game's boxes
//   text_popup.cpp   the framed text pop-up that fades in, waits for a button and fades out;
//                    two button callbacks of the text-list page
//   menu_window.cpp  MenuWindow: a list in a nine-piece frame, with its small methods
//   message_box.cpp  the conversation's message box: its two layouts, the page skins, closing,
//                    suspending and resuming, two of its buttons
//   options.cpp      the options page: constructor, left, right, up and B; the display mode
//   options_window.cpp the options window's contents: build, render with the sliders and the
//                    pulse, the overlay's cross-fade, down, A, Start, destructor
//   title.cpp        the title screen: set-up, the logo and options pages, the render with its
//                    frames, the prompt blink, the title-menu choice, right, B and Start
//   title_pages.cpp  the title screen's constructor, destructor, fade update and input; the
//                    main menu, party and load pages, the options result; up, down, left, A
//   item_rows.cpp    ItemRow: one row of an item list (picture, portrait, quantity, name)
//   item_list.cpp    ItemListPanel: the party's or a stock's items as sorted rows, finding and
//                    taking them, the details window of the highlighted one
//   status_doll.cpp  the character status panel's refresh, update and render; the equipment
//                    doll's refresh and places, and the entry that frees a widget after its fade;
//                    the portrait carousel's member switch and destructor
//   merchant.cpp     the merchant screen, buying and taking, selling through the quantity dialog
//   item_side.cpp    item list sides: row order, prices, units off a row, adding items, the
//                    action button on the party's list; main texts of result codes
//   trade_screen.cpp the trade screen's focus and looks, status line, leave request, quantity dialog
//   system_menu.cpp  the system menu: its pages and their cross-fade, the main list with the
//                    edition's entries, its render and its buttons; the text-list page build
//   system_panel.cpp the system page's set-up by mode, cross-fade update, sound-list and save
//                    switches, up, Start, the save screen's action, destructor
//   sound_list.cpp   the sound list page: the cartridge's entry block, the entries by game flag,
//                    the list callbacks and an entry's sound group
//   map_screen.cpp   the world map screen: pieces and the party's marker; the visited sections
//   calendar.cpp     the calendar page: today's half-month over the world map, its A; destructor
//   calendar_cursor.cpp the calendar page's constructor, the highlight's pulse, up and down
//   backdrop.cpp     the menu backdrop, its closing fade, back to the play screen, kind 12,
//                    the loot state, the effects of a game start
//   screen_mode.cpp  the screen mode's frame step and screen kinds, its input, the system menu's
//                    choices and leaving the mode
//   code_words.cpp   MatchCodeWord: a typed name checked against the code words; their effects
//   skill_rows.cpp   the skill row, the usable skills' A actions, a skill's training price and step
//   spell_page.cpp   the spell page and its rebuild, the spell row, a spell's price, the gold rule
//   stat_rows.cpp    the attributes page's statistic row, its layout, the rebuild, the raise cost
//   party_selector.cpp the party selector and the character summary
//   equipment_icons.cpp the character screen's side buttons, the equipment icon panel, the timed
//                    effects' base and the remove-when-done finish
//   rows_local.h     what those rows share: text boxes, pictures, colours, the rebuilt panel
//   paged_menu.cpp   PagedMenu: the in-game menu's three pages side by side, backdrops and model;
//                    set-up, closing, render, update, the opening and closing wipes, page turns,
//                    the buttons passed to the page shown
//   party_page.cpp   PartyPage: its children by screen kind, update, render, busy test, the change
//                    of member and the buttons it passes on
//   character_screen.cpp the character screen: its tab panels sliding in turn, the cost and
//                    unspent lines, its buttons
//   training_screen.cpp the training screen: the trainer's panels, its lines and buttons
#include <cstdint>

#include "recomp/context.h"
#include "memory/memory.h"
#include "memory/records/characters.h"
#include "memory/records/clock.h"
#include "memory/records/combat.h"
#include "memory/records/engine.h"
#include "memory/records/events.h"
#include "memory/records/items.h"
#include "memory/records/models.h"
#include "memory/records/screens.h"
#include "memory/records/widgets.h"
#include "memory/records/world.h"

namespace game {

namespace screens {

// Pictures of the nine frame pieces.
inline constexpr uint16_t frame_centre = 0x1C4, frame_top = 0x1C3, frame_bottom = 0x1C2, frame_left = 0x1C0,
                          frame_right = 0x1C1, frame_top_left = 0x1BC, frame_top_right = 0x1BD,
                          frame_bottom_left = 0x1BF, frame_bottom_right = 0x1BE;

// Text pop-up.
inline constexpr uint32_t popup_fade_step = 90;

inline constexpr uint16_t portrait_frame_picture = 0xDF, default_backdrop = 0x182;

// The options page's two level rows (effect and ambient volume).
// Per level row: the step left takes off, the limit, the step right adds, the word stored at
// or above the limit.
struct LevelRow {
    uint32_t level, down, limit, up, reset;
};
inline constexpr LevelRow level_rows[2] = {{mem::effect_volume, mem::effect_level_down, mem::effect_level_limit,
                                            mem::effect_level_up, mem::effect_level_reset},
                                           {mem::ambient_volume, mem::ambient_level_down, mem::ambient_level_limit,
                                            mem::ambient_level_up, mem::ambient_level_reset}};

// A row's name: at x + name_dx (kept at +name_x) up to x + 140 (kept at +name_x + 2), in the
// row's colour and clip.
void place_row_name(uint8_t* rdram, recomp_context* ctx, uint32_t row, uint32_t name, uint32_t name_x, int32_t x,
                    int32_t y, int32_t name_dx);
}  // namespace screens

GAME_FUNC(ScreenOpenSound);  // (object, widget list) -> object

// Framed menu window (MenuWindow) and loose widget makers.
GAME_FUNC(ItemWindowLayout);     // (this, u16 capacity, title, u16 width; title rgba*, list rgba*, B closes, gap, margin)
GAME_FUNC(func_80045AF4);        // (this, u8 capacity, u16 width, u16 height; B closes, margin): no title
GAME_FUNC(func_80045C5C);        // destructor (this, flags)
GAME_FUNC(func_80045DD4);        // render (this, gfx, x, y; s16, s16) -> gfx
GAME_FUNC(func_80045E7C);        // A -> this, result 255
GAME_FUNC(func_80045E8C);        // B -> this (result 0) when B closes, else 0
GAME_FUNC(func_80045EA8);        // up -> 0
GAME_FUNC(func_80045640);        // the default close handler (window or 0)
GAME_FUNC(CentreScreenWidgets);  // (window)
GAME_FUNC(func_80046308);        // (widget, s16 d): widens around its centre
GAME_FUNC(func_80046384);        // (window, s16 d): widens the window around its centre
GAME_FUNC(func_800452A0);        // (parent, u16 item, u16 w, u16 h; u8 kind) -> image widget
GAME_FUNC(func_80045394);        // (parent, u16 picture, u16 x0, u16 y0; u16 x1, u16 y1) -> image widget or 0
GAME_FUNC(func_80045484);        // (parent, u16 x0, u16 y0, u16 x1; u16 y1, r, g, b, a) -> box

// Message box record and pages (ScreenOpenSound sets the record up: (box, window list) -> box).
GAME_FUNC(MessageBoxBuild);   // (box, script, page, u8 mode; u8 box argument) -> 1 shown
GAME_FUNC(MessageBoxText);    // (box, chosen answer widget) -> layout result or 0
GAME_FUNC(func_8004805C);     // (box, script)
GAME_FUNC(func_80047764);     // destructor (box, flags)
GAME_FUNC(func_800477BC);     // (box): clears the answer list
GAME_FUNC(func_80046B08);     // (content, u8 mode): base placement
GAME_FUNC(func_800472FC);     // (box) -> 1 shown, 0 empty page
GAME_FUNC(func_80047E14);     // (box): page layout of modes 2 and 4
GAME_FUNC(func_80048064);     // (text): line clean-up in place
GAME_FUNC(func_80046770);     // (capacity): sets up the picture cache
GAME_FUNC(func_800467D8);     // (): the cache of 16
GAME_FUNC(func_800467F4);     // (): frees the cache
GAME_FUNC(func_80046884);     // (u16 picture id) -> cached picture
GAME_FUNC(func_800482A0);     // down (parent, box window)
GAME_FUNC(func_800481B0);     // left
GAME_FUNC(func_80048200);     // right
GAME_FUNC(func_800482F0);     // A

// Dialog builders.
GAME_FUNC(NewMenuLabel);         // (text, A action, u16 buffer size) -> label
GAME_FUNC(OpenMenuDialog);       // (close handler, window list, u16 capacity, title; u16 tag) -> window
GAME_FUNC(NewMenuTextBox);       // (u8 tag byte, u16 tag, text, A action) -> text box
GAME_FUNC(NewTaggedMenuLabel);   // (u16 tag, text, A action) -> label
GAME_FUNC(OpenTopLevelDialog);   // (u16 capacity, title) -> window in the game's window list
GAME_FUNC(GetScreenGlobal);  // the menu frame pass: (display-list cursor*) -> the menu's result word
GAME_FUNC(func_8007F604);    // () -> ticks 1..6: the queued events sent to the open windows
GAME_FUNC(func_8007F6B0);    // (display-list cursor*, u8 ticks): clears, updates and draws
GAME_FUNC(func_80043958);  // the load page's finish action: a loaded game starts
// Window frame.
GAME_FUNC(BuildWindowFrame);  // (s16 x0, y0, x1, y1) -> the centre piece, the others its children

// Text pop-up and the text-list page's callbacks.
GAME_FUNC(FinishTextWidget);  // (text, u16 w, u16 h, r; g, b, a, four frame bytes, list flag) -> window
GAME_FUNC(func_80044B80);     // opening step (window) -> state
GAME_FUNC(NewTextWidget);     // (text, u16 most width, rgba*, rgba*; append flag) -> box
GAME_FUNC(func_80044BF4);     // closing step (box) -> state
GAME_FUNC(func_80044C5C);     // close callback (parent, box) -> 0
GAME_FUNC(func_80044970);     // Left of the text-list page (parent, page, a2, a3)
GAME_FUNC(func_80044A30);     // B of the text-list page (parent, page) -> page

// Menu window.
GAME_FUNC(MenuWindowFrame);   // (window, frame rect*, flag)
GAME_FUNC(func_8004568C);     // (window, u16 capacity, title, frame*; title*, list*, title rgba*, list rgba*, word)
GAME_FUNC(func_800459A4);     // (window, u16 capacity, u16 width, rgba*; word, u16 margin)
GAME_FUNC(ScreenListAdd);     // (window, entry) -> ListAppend's answer
GAME_FUNC(SetListSelection);  // (window, u16 index)
GAME_FUNC(func_80045ED8);     // (window) -> 0: Down to the list
GAME_FUNC(func_800466B8);     // (widget, x, y) -> its update's answer
GAME_FUNC(func_80046720);     // (window, rgba*): colours the centre piece
GAME_FUNC(func_80045530);     // (list, rgba* a, rgba* b, u8 period)
GAME_FUNC(ReleaseImageAt6C);  // (widget or 0)

// Message box.
GAME_FUNC(MessageBoxPartsInit);    // (parts, -, u8 kind, u8 mode) -> parts
GAME_FUNC(MessageBoxPageInit);     // (parts, u8 mode)
GAME_FUNC(MessageBoxPartsFree);    // (parts, flags)
GAME_FUNC(MessageBoxBuildWindow);  // (box, u8 mode)
GAME_FUNC(MessageBoxPageSkin);     // (box, u8 mode)
GAME_FUNC(MessageBoxClose);        // (box) -> 1
GAME_FUNC(MessageBoxSuspend);      // (box) -> 1
GAME_FUNC(MessageBoxChoice);       // (box) -> 0 or the fill step's answer
GAME_FUNC(func_80048250);          // Up of the box window (parent, window)
GAME_FUNC(func_80048354);          // B of a kind-4 box window (parent, window)

// Options page.
GAME_FUNC(OptionsPageInit);  // (page of 0x84 bytes, build flag) -> page
GAME_FUNC(func_800421D8);    // Left (parent, page) -> 0 or the control's answer
GAME_FUNC(func_80042330);    // Right
GAME_FUNC(func_800424BC);    // Up
GAME_FUNC(func_80042678);    // B (parent, page) -> the page when it closes, else 0
GAME_FUNC(SetDisplayMode);   // (u8 mode)
GAME_FUNC(func_80041264);    // builds the contents (window, u8 in play)
GAME_FUNC(func_800419C8);    // render (window, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(func_80041F00);    // update: the overlay's cross-fade
GAME_FUNC(func_80042124);    // (window): shows the party panel over the window
GAME_FUNC(func_80042118);    // (window): hides it; the update fades it out and deletes it
GAME_FUNC(func_80042578);    // Down (parent, window)
GAME_FUNC(func_800426DC);    // A (parent, window) -> 0
GAME_FUNC(func_80042754);    // Start (parent, window) -> the window when done, else 0
GAME_FUNC(func_8004119C);    // destructor (window, flags)

// Title screen.
GAME_FUNC(TitleScreenSetup);  // (screen)
GAME_FUNC(TitleShowLogo);     // (screen)
GAME_FUNC(TitleShowOptions);  // (screen)
GAME_FUNC(TitleRender);       // render (screen, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(TitleBlink);        // (screen)
GAME_FUNC(TitleMenuChoose);   // (screen, chosen entry)
GAME_FUNC(func_80043FF0);     // Right (parent, screen) -> the page's answer
GAME_FUNC(func_800440D8);     // B (parent, screen)
GAME_FUNC(func_800441C8);     // Start (parent, screen)
GAME_FUNC(func_800427B0);     // constructor (screen of 140 bytes) -> screen
GAME_FUNC(func_800427EC);     // destructor (screen, flags)
GAME_FUNC(func_80042D0C);     // update: fades, retires the load page and the previous frame
GAME_FUNC(func_80043E44);     // input (screen, controller record) -> result
GAME_FUNC(func_80043598);     // (screen): the main menu page
GAME_FUNC(func_800437F8);     // (screen): the party page
GAME_FUNC(func_800439A8);     // (screen): the load page
GAME_FUNC(func_80043D40);     // (screen, result): the options page's result
GAME_FUNC(func_80043CFC);     // (screen, chosen): the party page's result
GAME_FUNC(func_80043AE8);     // (screen) -> the main menu list
GAME_FUNC(func_80043984);     // the load page's leave action
GAME_FUNC(func_80043FC0);     // Left (parent, screen) -> the page's answer
GAME_FUNC(func_80044020);     // Up
GAME_FUNC(func_8004407C);     // Down
GAME_FUNC(func_800442B4);     // A (parent, screen)
// System menu and the text-list page.
GAME_FUNC(func_8003F594);          // (panel, u8 mode): set-up in a mode
GAME_FUNC(func_8003F81C);          // update: the sub-screens' cross-fade
GAME_FUNC(func_8003F454);          // destructor (panel, flags)
GAME_FUNC(func_8003FE34);          // (panel): mode 2, the sound list
GAME_FUNC(func_800400E4);          // (panel): mode 3 with the save screen -> 1
GAME_FUNC(func_80040290);          // Up (parent, panel) -> the sub-screen's answer
GAME_FUNC(func_80040568);          // Start (parent, panel)
GAME_FUNC(func_8003FF30);          // the save screen's finish and leave action
// Sound list page.
GAME_FUNC(func_800443B0);          // constructor (page of 124 bytes) -> page
GAME_FUNC(func_800443EC);          // destructor (page, flags)
GAME_FUNC(func_800447E8);          // (page): reads the entry block and adds the entries
GAME_FUNC(func_80044704);          // (page, text "<flag> <name>"): adds one entry
GAME_FUNC(func_800449D0);          // Up (parent, page) -> the list's answer
GAME_FUNC(func_80044A00);          // Down
GAME_FUNC(func_800449A0);          // Right
GAME_FUNC(func_80044A3C);          // A (parent, page) -> the played entry or 0
GAME_FUNC(func_80044AA4);          // an entry's A action (parent, entry) -> entry
GAME_FUNC(func_80044B50);          // Start (parent, widget): the widget's own B
GAME_FUNC(SystemMenuInit);         // (this) -> this
GAME_FUNC(SystemMenuRender);       // render (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(SystemMenuShowMain);     // (menu)
GAME_FUNC(SystemMenuShowOptions);  // (menu)
GAME_FUNC(SystemMenuShowLoad);     // (menu) -> 1
GAME_FUNC(func_800402C0);          // Down (parent, menu) -> the page's answer
GAME_FUNC(func_80040230);          // Left (parent, menu) -> the page's answer
GAME_FUNC(func_80040260);          // Right (parent, menu) -> the page's answer
GAME_FUNC(SystemMenuOnB);          // B (parent, menu) -> the menu (close) or 0
GAME_FUNC(SystemMenuOnA);          // A (parent, menu) -> the menu (close), the page's answer or 0
GAME_FUNC(func_80040D74);          // render of the calendar and text-list pages: nothing while a save-slot page is up
GAME_FUNC(TextListScreenBuild);    // (this)
// World map screen.
GAME_FUNC(MapScreenNew);         // (memory) -> the screen
GAME_FUNC(MapScreenInit);        // (screen)
GAME_FUNC(MapScreenFreePieces);  // (screen) -> 1
GAME_FUNC(MarkSectionVisited);   // (s32 row, s32 column)
// Calendar page.
GAME_FUNC(CalendarBuild);   // (this)
GAME_FUNC(func_8004063C);   // destructor (this, flags)
GAME_FUNC(func_80040600);   // constructor (page of 152 bytes) -> page
GAME_FUNC(func_80040DC4);   // update: 3 while a save or load screen is up, else the highlight's pulse
GAME_FUNC(func_80040F50);   // Up (parent, page) -> 0: choice A to choice B
GAME_FUNC(func_80040FB4);   // Down (parent, page) -> 0: choice B to choice A
GAME_FUNC(CalendarOnA);     // A (parent, page) -> the page (close) or 0
// Screen mode.
GAME_FUNC(ScreenModeStep);   // (display-list pointer*) -> next game mode
GAME_FUNC(ScreenModeInput);  // () -> window-list passes, 1 to 6
GAME_FUNC(func_80048E64);    // (u16 choice): next kind and page, closes the paged menu
GAME_FUNC(ScreenModeLeave);  // ()
GAME_FUNC(func_80048F9C);    // takes the backdrop picture (registers passed on)
GAME_FUNC(func_80048FB8);    // (a, b): takes the backdrop picture, records a and b
GAME_FUNC(func_800484CC);    // (gfx) -> gfx: the backdrop, or black without a picture
GAME_FUNC(func_8004847C);    // () -> 1 when the closing fade has finished, else 0
GAME_FUNC(func_800483B0);    // (): back to the play screen with a new HUD
GAME_FUNC(func_80048F40);    // (argument): screen kind 12
GAME_FUNC(OpenLootState);    // (loot object, amount, u16 source code); also SaveSlotQuery
GAME_FUNC(func_80048E18);    // (): the effects of starting a game

// Status panel and equipment doll.
GAME_FUNC(RefreshCharacterPanel);     // (panel, character)
GAME_FUNC(func_8003C368);             // status panel update (this) -> 0
GAME_FUNC(func_8003C3B4);             // status panel render (this, gfx, ...) -> gfx
GAME_FUNC(EquipDollRefresh);          // (doll, character)
GAME_FUNC(EquipDollSetSlot);          // (doll, place, u16 id)
GAME_FUNC(func_8003E638);             // (doll, character, place) -> u16 id
GAME_FUNC(FindCombatantOfCharacter);  // (character) -> combatant or 0
GAME_FUNC(RemoveAfterEffectInit);     // (this, inner, widget) -> this
GAME_FUNC(func_8003F1DC);             // destructor (this, flags)
GAME_FUNC(func_8003F2E8);             // step (this, elapsed)
GAME_FUNC(PortraitCarouselSwitch);    // (this, u8 direction: nonzero previous, 0 next)
GAME_FUNC(func_8003B374);             // carousel destructor (this, flags)
// Merchant screen, buying and selling.
GAME_FUNC(SpellTrainingApply);      // slot 28 of the spells panel (panel, u16 id, -)
GAME_FUNC(AttributeTrainingApply);  // slot 28 of the attributes panel (panel, -, u8 index)
GAME_FUNC(MerchantScreenInit);  // (this, party's item panel, u16 merchant or 0xFFFF) -> this
GAME_FUNC(func_8003CAF0);       // destructor (this, flags)
GAME_FUNC(func_8003D3D0);       // up (this) -> 0
GAME_FUNC(func_8003D418);       // down (this) -> 0
GAME_FUNC(func_8003D538);       // focus to the party panel (this) -> 0
GAME_FUNC(func_8003D5F4);       // (-, widget) -> 0
GAME_FUNC(func_8003DE10);       // appraisal (this) -> 0
GAME_FUNC(func_8003DEF4);       // C-down (this) -> 0
GAME_FUNC(MerchantScreenOnA);   // (this) -> 0
GAME_FUNC(func_8003C988);       // quantity dialog confirm (dialog) -> 0
GAME_FUNC(func_8003C400);       // quantity dialog destructor (this, flags)
GAME_FUNC(func_8003CFD8);       // status line (screen)
GAME_FUNC(func_8003D208);       // member changed (screen): sides refreshed, looks set
GAME_FUNC(func_8003D460);       // focus to the other side (screen) -> 0
GAME_FUNC(func_8003D614);       // leave request (screen) -> the screen to leave, 0 to stay
GAME_FUNC(func_8003C424);       // quantity dialog constructor (dialog, side, price) -> dialog
GAME_FUNC(func_8003C930);       // quantity dialog up (dialog)
GAME_FUNC(func_8003C95C);       // quantity dialog down (dialog)
// Item rows.
GAME_FUNC(ItemRowInit);    // (this, item, u8 quantity, u8 member or 255) -> this
GAME_FUNC(func_80036BD0);  // destructor (this, flags)
GAME_FUNC(func_80036BF4);  // render (this, gfx, rectangle) -> gfx
GAME_FUNC(func_80036C5C);  // update (this) -> 0
GAME_FUNC(func_80036DE4);  // -> word +0x84 (slot 15)
GAME_FUNC(func_80036DEC);  // -> word +0x8C (slot 16)
GAME_FUNC(func_80036DF4);  // -> word +0x7C (slot 17)

// Item list panel.
GAME_FUNC(ItemListPanelInit);      // (this, container, flag) -> this
GAME_FUNC(func_80035210);          // destructor (this, flags)
GAME_FUNC(ItemListBuild);          // (this)
GAME_FUNC(func_8003575C);          // update (this)
GAME_FUNC(ItemRowCompareMember);   // (row*, row*) -> -1, 1 or the item order
GAME_FUNC(ItemListAddRow);         // (this, item, u8 quantity, u8 member) -> 1
GAME_FUNC(ItemListTakeItem);       // (this, u16 id, u8 quantity, u8 member) -> take result or 0
GAME_FUNC(ItemListSort);           // (this)
GAME_FUNC(ItemListSelectItem);     // (this, u16 id, u8 255 or quantity) -> 1 or 0
GAME_FUNC(func_80036710);          // C-down (this) -> 0: the highlighted item's details
// Item list sides: row order, prices, units, adding, sorting, the action button.
GAME_FUNC(func_80034E50);    // (item, item) -> kind order, then names
GAME_FUNC(func_80034F00);    // (row*, row*) -> func_80034E50 on their items
GAME_FUNC(func_8003504C);    // (row*, row*) -> member rows first, then by item
GAME_FUNC(func_800357A0);    // (side) -> price of the highlighted row, 0 without one
GAME_FUNC(func_80035A24);    // (side, u8 n) -> 1: n units off the highlighted row
GAME_FUNC(ItemSideAddItem);  // (side, u16 id, u8 n, u8 member or 255) -> 1 or 0
GAME_FUNC(func_80035DDC);    // (side): sorts the member rows
GAME_FUNC(func_80036DC8);    // (row) -> u16 width
GAME_FUNC(func_80035FA0);    // (side) -> 0: the action button on the party's list
namespace screens {
// Main text 95 + code (a result code of the character code), or 0 when the table has no such
// text.
uint32_t main_result_text(uint8_t* rdram, uint32_t code);
}  // namespace screens

GAME_FUNC(MatchCodeWord);   // (typed text) -> 1 when it is a code word (its effect has run)
GAME_FUNC(func_8003ECD0);   // () -> 1: switch A toggled
GAME_FUNC(func_8003ECEC);   // () -> 1: switch B toggled
GAME_FUNC(func_8003ED08);   // () -> 1: switch C toggled
GAME_FUNC(func_8003ED24);   // () -> 1: game flag 0xE59 set
GAME_FUNC(func_8003ED6C);   // (body id) -> 1 changed, 0 without a leader
GAME_FUNC(func_8003EDD4);   // () -> body 0x2E82
GAME_FUNC(func_8003EDF0);   // () -> body 0x324D
GAME_FUNC(func_8003EE28);   // () -> 1 the first time: experience for every member
GAME_FUNC(func_8003F030);   // () -> 1: table text 11 shown
GAME_FUNC(func_8003F0F8);   // () -> 1: the build report shown
GAME_FUNC(func_8003ED48);   // () -> 1: game flag 3675 set
GAME_FUNC(func_8003EE0C);   // () -> func_8003ED6C (12436)
GAME_FUNC(func_8003EFA4);   // () -> 1 the first time: money for the party
GAME_FUNC(func_8003F094);   // () -> 1: table text 13 shown
inline constexpr GameFunction ScreenTextPage = MatchCodeWord;
// Skills panel and skill rows.
GAME_FUNC(SkillsPanelInit);   // (this, trainer flag) -> this
GAME_FUNC(SkillsPanelBuild);  // (this): builds or rebuilds the list
GAME_FUNC(func_80037880);     // destructor (this, flags)
GAME_FUNC(func_80037910);     // A (this) -> the highlighted row or 0
GAME_FUNC(func_80037994);     // C-down (this) -> 0: the skill details window
GAME_FUNC(func_800371E0);     // skill row destructor (this, flags)
GAME_FUNC(func_8003723C);     // skill row update: layout (this) -> 0
GAME_FUNC(func_800373B0);     // row width (this) -> u16
GAME_FUNC(func_800373E0);     // skill row A (this) -> the rank label or 0
GAME_FUNC(func_8003749C);     // -> 0: the member window of func_80002E50
GAME_FUNC(func_800374C4);     // -> 0: the party menu of the shown member
GAME_FUNC(func_800374EC);     // -> 0: the skill item list of the shown member

// Spells and attributes panels.
GAME_FUNC(func_80038BAC);        // spells panel destructor (this, flags)
GAME_FUNC(func_80038E78);        // A (this) -> the highlighted row or 0
GAME_FUNC(func_80038EA4);        // C-down (this) -> 0: the spell details window
GAME_FUNC(func_800388E4);        // spell row update: layout (this) -> 0
GAME_FUNC(func_80039B1C);        // (text, u8 character, u8 replacement) -> 0
GAME_FUNC(func_80039DCC);        // attribute row destructor (this, flags)
GAME_FUNC(AttributesPanelInit);  // (this) -> this
GAME_FUNC(func_8003A1DC);        // attributes panel destructor (this, flags)
GAME_FUNC(func_8003A4D4);        // attributes panel update: layout (this) -> 0
GAME_FUNC(func_8003A7D0);        // C-down (this) -> 0: the attribute details window

// Training prices and offers.
GAME_FUNC(func_80037AC4);           // skill list price (panel, u16 code) -> price, -1 at the maximum
GAME_FUNC(SkillTrainingOffer);      // (panel, u16 code, u16 highest rank)
GAME_FUNC(func_8003900C);           // spell list price (panel, u16 id) -> price, -1 at the maximum
GAME_FUNC(SpellTrainingOffer);      // (panel, u16 id, u16 highest rank)
GAME_FUNC(AttributeTrainingOffer);  // (panel): the highlighted attribute
GAME_FUNC(TrainingConfirm);         // (parent, confirming entry) -> 0
// Skill rows and training.
GAME_FUNC(func_80036E10);  // SkillRow constructor (row, skill record, u16 index, u8 group) -> row
GAME_FUNC(func_8003742C);  // (rank text, u16 index, u8 group): the usable skills' A actions
GAME_FUNC(func_80037A2C);  // (page, u16 skill id) -> the member's training price
GAME_FUNC(func_80037CCC);  // (page, u16 skill id): one rank up, charged
// Spell page and spell rows.
GAME_FUNC(func_80038AE0);  // SpellPage constructor (page, trainer flag) -> page
GAME_FUNC(func_80038BD0);  // (page): rebuild
GAME_FUNC(func_80038660);  // SpellRow constructor (row, spell entry) -> row
GAME_FUNC(func_80038888);  // SpellRow destructor (row, flags)
GAME_FUNC(func_80038A9C);  // (row) -> u16 width
GAME_FUNC(func_80038FA0);  // (page, u16 spell id) -> price
GAME_FUNC(func_800391C0);  // () -> 1 when the gold rule's ids differ
// Attributes page and statistic rows.
GAME_FUNC(func_80039B60);  // StatRow constructor (row, statistics record, u16 index) -> row
GAME_FUNC(func_80039E28);  // (row): layout and update
GAME_FUNC(func_8003A200);  // (page): rebuild
GAME_FUNC(func_8003A874);  // (page) -> s32 cost of the highlighted statistic, -1 at its cap, 0 without one
// Party selector and character summary.
GAME_FUNC(func_8003AD50);  // PartySelector constructor (selector, party, u8 n, u8 shown) -> selector
GAME_FUNC(func_8003BA60);  // (selector): update
GAME_FUNC(func_8003B3C4);  // (selector) -> its running effects' word
GAME_FUNC(func_8003BB20);  // CharacterSummary constructor (summary, character) -> summary
GAME_FUNC(func_8003BE0C);  // CharacterSummary destructor (summary, flags)
// Character screen buttons, equipment icon panel, timed effects.
GAME_FUNC(func_8003DFB0);  // left
GAME_FUNC(func_8003E030);  // right
GAME_FUNC(func_8003E0F0);  // B -> the pop-up's result, else the screen
GAME_FUNC(func_8003E128);  // C-up
GAME_FUNC(func_8003E160);  // C-down
GAME_FUNC(func_8003E1C8);  // next member
GAME_FUNC(func_8003E220);  // EquipmentIconPanel constructor (this, member) -> this
GAME_FUNC(func_8003E324);  // destructor (this, flags)
GAME_FUNC(func_8003E7E0);  // (-, u32 slot, picture widget): the slot's place and size
GAME_FUNC(func_8003E904);  // update
GAME_FUNC(func_8003F378);  // TimedEffect base update (this, u32 step)
GAME_FUNC(func_8003F348);  // TimedEffect base destructor (this, flags)
GAME_FUNC(func_8003F254);  // RemoveWhenDoneEffect finish (this)
namespace screens {
}  // namespace screens

// Paged menu.
GAME_FUNC(PagedMenuInit);        // (this, window list, u8 first page) -> this
GAME_FUNC(PagedMenuSetup);       // (this, window list, u8 first page)
GAME_FUNC(func_8002E4AC);        // destructor (this, flags)
GAME_FUNC(ScreenPlayAnimSound);  // (menu): starts closing
GAME_FUNC(func_8002EB18);        // builds page 0 (menu)
GAME_FUNC(func_8002EBEC);        // builds page 1 (menu, u8 first panel)
GAME_FUNC(func_8002ECA8);        // builds page 2 (menu)
GAME_FUNC(func_8002ED50);        // takes the menu out of its window list (menu)
GAME_FUNC(func_8002ED80);        // puts it back (menu)
GAME_FUNC(func_8002EDB4);        // render (this, gfx, left, top; right, bottom) -> gfx
GAME_FUNC(func_8002EE38);        // update (this) -> 0
GAME_FUNC(func_8002F088);        // input (menu, controller event) -> the taker's answer or 0
GAME_FUNC(func_8002F1D0);        // opening step (menu) -> state
GAME_FUNC(func_8002F3DC);        // quick opening step (menu) -> state
GAME_FUNC(func_8002F4D4);        // closing step (menu) -> state
GAME_FUNC(func_8002F734);        // quick closing step (menu) -> state
GAME_FUNC(PagedMenuPrevPage);    // Z and L (parent, menu) -> 0
GAME_FUNC(PagedMenuNextPage);    // R (parent, menu) -> 0
GAME_FUNC(func_8002FBFC);        // Up (parent, menu) -> 0
GAME_FUNC(func_8002FC94);        // Down
GAME_FUNC(func_8002FB14);        // Left
GAME_FUNC(func_8002FB88);        // Right
GAME_FUNC(func_8002FEF0);        // A (parent, menu) -> the page's answer or 0
GAME_FUNC(func_8002FE5C);        // B
GAME_FUNC(func_8002FF7C);        // Start
GAME_FUNC(func_8002FDC4);        // C-up (parent, menu) -> 0
GAME_FUNC(func_8002FE10);        // C-down
GAME_FUNC(func_8002FD2C);        // C-left
GAME_FUNC(func_8002FD78);        // C-right
// The name the screen code knows the paged menu's constructor by.
inline constexpr GameFunction ScreenSetCaption = PagedMenuInit;
// Party page.
GAME_FUNC(PartyPageInit);          // (this, -, u8 first panel) -> this
GAME_FUNC(PartyPageSetup);         // (this, -, u8 first panel)
GAME_FUNC(func_8003008C);          // destructor (this, flags)
GAME_FUNC(func_80030430);          // render (this, gfx, left, top; right, bottom) -> gfx
GAME_FUNC(func_80030480);          // update (this) -> 3 while frozen, else the children's answer
GAME_FUNC(PartyPageIsBusy);        // (this) -> 1 or 0
GAME_FUNC(PartyPageChangeMember);  // (this, u8 direction: 0 next, 1 previous)
GAME_FUNC(func_8003DF30);          // up (page) -> the screen's answer
GAME_FUNC(func_8003DF70);          // down (page)
GAME_FUNC(func_8003E0B0);          // A (page)
GAME_FUNC(func_8003E1F4);          // previous member unless a merchant screen is open (page) -> 0
// Character screen.
GAME_FUNC(CharacterScreenInit);         // (this, companion widget, u8 first panel) -> this
GAME_FUNC(CharacterScreenSetup);        // (this, companion widget, u8 first panel)
GAME_FUNC(func_80030B68);               // destructor (this, flags)
GAME_FUNC(func_800314CC);               // update (this) -> 0
GAME_FUNC(CharacterScreenIsBusy);       // (this) -> nonzero while a panel slides
GAME_FUNC(UpdateChildPanels);           // (this, u8 member index)
GAME_FUNC(CharacterScreenSwitchPanel);  // (this, u8 direction: 0 next, other previous)
GAME_FUNC(RefreshCharacterScreen);      // (this): the kind-5 cost and unspent lines
GAME_FUNC(func_80031950);               // Up (this) -> 0
GAME_FUNC(func_800319A0);               // Down (this) -> 0
GAME_FUNC(func_800319F0);               // next panel (this) -> 0
GAME_FUNC(func_80031A10);               // previous panel (this) -> 0
GAME_FUNC(func_80031A30);               // A (this) -> 0: in kind 5 the training offer
GAME_FUNC(func_80031ACC);               // C-down (this) -> 0
// Training screen.
GAME_FUNC(TrainingScreenInit);         // (this, owner character screen, u8 first panel) -> this
GAME_FUNC(TrainingScreenDestroy);      // (this, flags)
GAME_FUNC(TrainingScreenBuild);        // (this, owner, u8 first panel)
GAME_FUNC(ScreenValueText);            // (this): the three lines
GAME_FUNC(TrainingScreenUpdate);       // (this) -> 0
GAME_FUNC(TrainingScreenIsBusy);       // (this) -> running slides
GAME_FUNC(func_800323C4);              // (this): the shown member again
GAME_FUNC(TrainingScreenSwitchPanel);  // (this, u8 direction)
GAME_FUNC(TrainingScreenSyncOwner);    // (this): the owner highlights the same entry
GAME_FUNC(func_80032660);              // Up (this) -> 0
GAME_FUNC(func_800326B8);              // Down (this) -> 0
GAME_FUNC(func_80032710);              // next panel (this) -> 0
GAME_FUNC(func_80032730);              // previous panel (this) -> 0
GAME_FUNC(func_80032750);              // A (this) -> 0: the training offer
GAME_FUNC(func_800327FC);              // C-down (this) -> 0
}  // namespace game
