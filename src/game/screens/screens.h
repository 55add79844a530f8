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

namespace game {

namespace screens {

// Pictures of the nine frame pieces.
inline constexpr uint16_t frame_centre = 0x1C4, frame_top = 0x1C3, frame_bottom = 0x1C2, frame_left = 0x1C0,
                          frame_right = 0x1C1, frame_top_left = 0x1BC, frame_top_right = 0x1BD,
                          frame_bottom_left = 0x1BF, frame_bottom_right = 0x1BE;

// Text pop-up.
inline constexpr uint32_t popup_fade_step = 90;

namespace mw {
inline constexpr uint32_t list = 0x7C, centre = 0x80, left = 0x84, top = 0x88, right = 0x8C, bottom = 0x90;
inline constexpr uint32_t top_left = 0x94, top_right = 0x98, bottom_right = 0x9C, bottom_left = 0xA0;
inline constexpr uint32_t title = 0xA4, field_a8 = 0xA8, margin = 0xAA, word_ac = 0xAC;
inline constexpr uint32_t size = 0xB0;
}  // namespace mw

namespace mb {
inline constexpr uint32_t window = 0x04, node = 0x08, listed = 0x0C, list = 0x10, source = 0x14;
inline constexpr uint32_t suspended = 0x20, kind = 0x24;
// Conversation node bytes.
inline constexpr uint32_t node_pending = 0x110, node_ended = 0x111;
inline constexpr uint8_t no_choice = 0xFF;
}  // namespace mb
namespace parts {
inline constexpr uint32_t portrait_frame = 0x00, field_04 = 0x04, portrait = 0x08, background = 0x0C;
inline constexpr uint32_t top_edge = 0x18, text = 0x20, text_box = 0x24, choices = 0x28;
inline constexpr uint32_t size = 44;
}  // namespace parts
inline constexpr uint16_t portrait_frame_picture = 0xDF, default_backdrop = 0x182;

// Options page (base WidgetGroup) and its row record (+0x40).
namespace op {
inline constexpr uint32_t size = 0x84;
inline constexpr uint32_t rows = 0x0C, selected = 0x20, control = 0x24, control_open = 0x28;
inline constexpr uint32_t idle_red = 0x29, idle_green = 0x2A, idle_blue = 0x2B, byte_33 = 0x33;
// Per level row: the step left takes off, the limit, the step right adds, the word stored at
// or above the limit.
struct LevelRow {
    uint32_t level, down, limit, up, reset;
};
inline constexpr LevelRow level_rows[2] = {{mem::effect_volume, mem::effect_level_down, mem::effect_level_limit,
                                            mem::effect_level_up, mem::effect_level_reset},
                                           {mem::ambient_volume, mem::ambient_level_down, mem::ambient_level_limit,
                                            mem::ambient_level_up, mem::ambient_level_reset}};
inline constexpr uint32_t mode_sound = 0x73D;
}  // namespace op
// The options window's own fields: the record's headings, header picture, colours A and B and
// the pulse; the window's two slider pictures.
namespace ow {
inline constexpr uint32_t heading1 = 0x00, heading2 = 0x04, heading3 = 0x08, header = 0x1C;
inline constexpr uint32_t colour_a = 0x29, colour_b = 0x2D, pulse_step = 0x31, pulse_change = 0x32, pulse_steps = 0x33;
inline constexpr uint32_t data_size = 52;
inline constexpr uint32_t slider0 = 0x7C, slider1 = 0x80;
inline constexpr uint16_t slider_picture = 215, header_picture = 253;
// Up, down, left, right, A, B, Start.
inline constexpr uint32_t callbacks[7] = {fn::func_800424BC, fn::func_80042578, fn::func_800421D8, fn::func_80042330,
                                          fn::func_800426DC, fn::func_80042678, fn::func_80042754};
}  // namespace ow

// Title screen (base WidgetGroup) and its 40-byte page record (+0x40).
namespace ts {
inline constexpr uint32_t fade_speed = 0x7C, blink = 0x7D, alpha_current = 0x7E, alpha_outgoing = 0x7F;
inline constexpr uint32_t frame_outgoing = 0x80, frame_current = 0x84, prompt_on = 0x88;
// Up, down, left, right, A, B, Start.
inline constexpr uint32_t callbacks[7] = {fn::func_80044020, fn::func_8004407C, fn::func_80043FC0, fn::func_80043FF0,
                                          fn::func_800442B4, fn::func_800440D8, fn::func_800441C8};
namespace pr {
inline constexpr uint32_t menu = 0x00, new_game = 0x08, options = 0x0C, load = 0x10, logo = 0x14, prompt = 0x18;
inline constexpr uint32_t current = 0x1C, outgoing = 0x20, number = 0x24, size = 40;
}  // namespace pr
inline constexpr uint8_t page_logo = 0, page_menu = 1, page_new_game = 2, page_options = 4, page_load = 11;
// The load screen's page, a party member chosen, A pressed on the load screen.
inline constexpr uint8_t page_load_screen = 3, page_member_chosen = 6, page_load_pressed = 10;
inline constexpr uint16_t menu_picture = 242;
inline constexpr uint32_t entry_buffer = 400, party_panel_size = 128;
// Held left (pad or stick) and held right in a controller record's held word (+0x0C).
inline constexpr uint32_t held_left = 0x10200, held_right = 0x20100;
inline constexpr uint32_t move_sound = 0x73B;
// What the load screen's finish sets for the loaded game's start.
inline constexpr uint16_t logo_picture = 0x104, logo_overlay = 0x103, prompt_picture = 0x102;
inline constexpr uint32_t text_new_game = 159, text_load = 160, text_options = 161;
inline constexpr uint32_t back_sound = 0x741, start_sound = 0x740;
}  // namespace ts
// System menu (base WidgetGroup): page 0 of the in-game paged menu, one page shown at a time.
namespace sm {
inline constexpr uint32_t result = 0x5E, fade_in = 0x7C, fade_out = 0x7D;
inline constexpr uint8_t active = 3;
// Up, down, left, right, A, B, Start.
inline constexpr uint32_t callbacks[7] = {fn::func_80040290, fn::func_800402C0, fn::func_80040230, fn::func_80040260,
                                          fn::SystemMenuOnA, fn::SystemMenuOnB, fn::func_80040568};
// The page record (28 bytes) at +0x40.
namespace pr {
inline constexpr uint32_t main = 0x00, field_04 = 0x04, options = 0x08, load = 0x0C, current = 0x10, outgoing = 0x14,
                          number = 0x18, size = 28;
}  // namespace pr
inline constexpr uint8_t page_main = 0, page_options = 1, page_texts = 2, page_load = 3;
// Main-list entry ids.
inline constexpr uint16_t id_save = 160, id_load_other = 377, id_options = 161, id_texts = 162, id_quit = 9999,
                          id_leave = 173, id_fight_exit = 378;
inline constexpr uint32_t capacity = 12, entry_text_size = 400;
inline constexpr uint16_t title_picture = 0xF2, corner_picture = 0x3757;
// Neighbours: the other save-slot page and the cartridge text list (menu), the text list's filler.
inline constexpr uint16_t text_list_title = 0x100;
// The sound list page's constructor; the sound of a finished save.
inline constexpr uint32_t saved_sound = 0x741;
inline constexpr uint32_t text_list_callbacks[7] = {fn::func_800449D0, fn::func_80044A00, fn::func_80044970, fn::func_800449A0,
                                                    fn::func_80044A3C, fn::func_80044A30, fn::func_80044B50};
}  // namespace sm
// The sound list page (base WidgetGroup; +0x40 a 4-byte record whose word is the list).
namespace sl {
// The entry block on the cartridge: {u8 length, stored text} records ended by "*****".
inline constexpr uint32_t block_address = 0xB1FEC5C0, block_size = 96, marker_length = 5, text_size = 256;
inline constexpr uint8_t marker_byte = 0x2A;
}  // namespace sl

// World map screen (base WidgetGroup) and the visited map sections.
namespace ms {
inline constexpr uint32_t size = 0x94;
inline constexpr uint32_t colour_a = 0x7C, colour_b = 0x80, blink = 0x84, blink_step = 0x85, fade = 0x86;
inline constexpr uint32_t marker = 0x88, pieces = 0x8C, piece_count = 0x90;
inline constexpr uint32_t piece_size = 8;
inline constexpr uint16_t marker_picture = 246;
inline constexpr uint32_t section_rows = 163, section_size = 12;
}  // namespace ms

// Calendar page (base WidgetGroup, 152 bytes) and its choice record (+0x40).
namespace cal {
inline constexpr uint32_t result = 0x5E, map = 0x7C, colour_a = 0x80, colour_b = 0x84, byte_88 = 0x88, byte_89 = 0x89;
inline constexpr uint32_t column = 0x8A, row = 0x8B, half = 0x8C, marker = 0x90, name = 0x94;
namespace cr {
inline constexpr uint32_t selected = 0x00, second = 0x04, first = 0x08, size = 12;
}  // namespace cr
// Up, down, left, right, A, B, Start.
inline constexpr uint32_t callbacks[7] = {fn::func_80040F50, fn::func_80040FB4, fn::ReturnZero_80040F40, fn::ReturnZero_80040F48,
                                          fn::CalendarOnA, fn::func_80041018, fn::func_80044B50_80041120};
inline constexpr int32_t pulse_steps = 20;  // updates from colour A to colour B
inline constexpr uint32_t first_name = 147, names = 12;                 // system texts of the half-months
inline constexpr uint16_t marker_picture = 0xDC, first_picture = 0xDD, second_picture = 0xE6;
inline constexpr uint32_t picture_records = 7, picture_bytes = 42;
// Neighbours: the clock's fields (record, six bytes), byte +0x24 of a record, the text pop-up
// (text, width, colour*, colour*; list flag) and the dialogue screen's constructor (this, s16).
inline constexpr uint32_t dialogue_screen_size = 0x90;
}  // namespace cal

// The screen mode's state (the screen record from 0x800D9550) and the globals it reads.
// The menu backdrop and the loot state beside the screen-state record.
namespace bd {
inline constexpr uint16_t world_loot = 0xFFFF;   // containers and other world loot: added at once
inline constexpr uint32_t party_gold = 0x14;     // word of the party record
inline constexpr uint32_t hud_size = 132;
inline constexpr uint8_t kind_closing = 14, tint_floor = 128;
}  // namespace bd

namespace ir {
inline constexpr uint32_t item = 0x7C, quantity = 0x80, member = 0x81, portrait = 0x84, picture = 0x88;
inline constexpr uint32_t quantity_label = 0x8C, name = 0x90, name_x = 0x94, right_x = 0x96;
inline constexpr uint32_t size = 0x98;
inline constexpr uint32_t height = 28;
inline constexpr uint8_t no_member = 255;
inline constexpr uint32_t slot_portrait = 15, slot_quantity = 16, slot_item = 17;
}  // namespace ir

namespace il {
// The list panel base's fields: caption picture, list, member index.
inline constexpr uint32_t caption = 0x7C, list = 0x80, member = 0x88;
inline constexpr uint32_t priced = 0x8C, container = 0x90, flag = 0x94, member_rows = 0x98;
inline constexpr uint32_t size = 0x9C;
inline constexpr uint32_t rows_per_member = 18;  // one at +0x24, two through +0x20, fifteen listed
inline constexpr uint32_t listed_most = 15;
}  // namespace il
// CharacterStatusPanel: labels, HP bar, its timed-effect list (count word +0x98), the bar's
// drawn length; the refresh formats every label with the one format text.
namespace sp {
inline constexpr uint32_t level = 0x7C, gold = 0x80, hp = 0x84, max_hp = 0x88, bar = 0x8C, effects = 0x90,
                          running = 0x98, bar_length = 0xA0;
}  // namespace sp
// EquipmentDoll: timed-effect list (count word +0x84), a picture and an item id per place.
namespace ed {
inline constexpr uint32_t effects = 0x7C, running = 0x84, pictures = 0x90, ids = 0xCC;
}  // namespace ed
// PortraitCarousel: portraits, names, their sizes, the two small pictures, the effect list
// (count word +0xC0); its busy test is the neighbours'.
namespace pc {
inline constexpr uint32_t count = 0x7C, shown = 0x7D, portraits = 0x80, names = 0x90, widths = 0xA0, heights = 0xA8;
inline constexpr uint32_t first_picture = 0xB0, school_picture = 0xB4, effects = 0xB8, running = 0xC0;
}  // namespace pc
// PartyPage: its children.
namespace pp {
inline constexpr uint32_t carousel = 0x7C, status = 0x80, doll = 0x84, character = 0x88, training = 0x8C,
                          merchant = 0x90, size = 148;
}  // namespace pp
// MerchantScreen and the quantity dialog.
namespace mq {
inline constexpr uint32_t member = 0x7C, left = 0x80, party_panel = 0x84, focus = 0x88, container_mode = 0x8C,
                          picture = 0x90, price_line = 0x94;
inline constexpr uint32_t dialog_list = 0x84, dialog_price = 0x88;
}  // namespace mq

// Skills panel (144 bytes) and skill rows (148 bytes).
namespace sk {
inline constexpr uint32_t trainer = 0x8C, panel_size = 144;
inline constexpr uint32_t capacity = 24;
inline constexpr uint32_t row_size = 148;
inline constexpr uint32_t record = 0x7C, icon = 0x80, rank = 0x84, difference = 0x88, name = 0x8C;
inline constexpr uint32_t name_x = 0x90, right_x = 0x92;
}  // namespace sk
// Spells panel (144 bytes) and spell rows.
namespace sp {
inline constexpr uint32_t trainer = 0x8C, panel_size = 144;
inline constexpr uint32_t picture0 = 0x80, picture1 = 0x84, picture2 = 0x88, rank = 0x8C, name = 0x90;
inline constexpr uint32_t name_x = 0x94, row_size = 152;
}  // namespace sp
// Attributes panel (164 bytes) and attribute rows.
namespace at {
inline constexpr uint32_t panel_size = 164;
inline constexpr uint32_t label1 = 0x8C, value1 = 0x90, label2 = 0x94, value2 = 0x98, value3 = 0x9C, label3 = 0xA0;
inline constexpr uint32_t row_size = 148, record = 0x7C, picture = 0x80, value = 0x84, difference = 0x88, name = 0x8C,
                          span_left = 0x90, span_right = 0x92;
}  // namespace at
// Training prices and offers.
namespace tr {
inline constexpr uint32_t spell_rank = 0x14, spell_school = 0x15, spell_needs = 0x1A;
inline constexpr uint32_t window_size = 176, entry_a_callback = 0x18;
}  // namespace tr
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

// Code words: a typed name checked against the cartridge's code-word table.
namespace screens::cw {
inline constexpr uint32_t table_rom = 0xB1FEE6C0, table_size = 240;
inline constexpr uint32_t sound_took = 0x718, sound_refused = 0x721;
inline constexpr uint32_t normal_body = 0x25F9;
inline constexpr uint32_t member_count = 0x24;  // u8 of the party record
inline constexpr uint32_t report_d = 0xF0EA0;
inline constexpr uint32_t flag_a = 0xE59, flag_experience = 0xE6D;
inline constexpr uint32_t experience_gift = 500000;
inline constexpr uint32_t flag_b = 3675, flag_money = 3694, money_gift = 100000, model_body = 12436;
// The pairs of one check: the table text and its effect; 13 pairs and the end.
inline constexpr uint32_t pair_count = 13;
inline constexpr uint32_t pair_text[pair_count] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16};
inline constexpr uint32_t pair_effect[pair_count] = {fn::func_8003ECD0, fn::func_8003ECEC, fn::func_8003ED08, fn::func_8003ED24, fn::func_8003ED48,
                                                     fn::func_8003EDD4, fn::func_8003EDF0, fn::func_8003EE0C, fn::func_8003EE28, fn::func_8003EFA4,
                                                     fn::func_8003F030, fn::func_8003F094, fn::func_8003F0F8};
}  // namespace screens::cw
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
// Character screen (192 bytes).
namespace cs {
inline constexpr uint32_t size = 192;
inline constexpr uint32_t children = 0x7C, outgoing = 0x8C, shown = 0x90, member = 0x91, count = 0x92;
inline constexpr uint32_t items = 0x94, spells = 0x98, skills = 0x9C, attributes = 0xA0;
inline constexpr uint32_t frame = 0xA4, cost_line = 0xA8, unspent_line = 0xAC, effects = 0xB0;
inline constexpr uint32_t running = 0xB8;
inline constexpr uint32_t slide_frames = 20, slide_effect_size = 80;
inline constexpr uint32_t switch_sound = 1853, level_sound = 1512;
inline constexpr uint32_t slot_a = 15, slot_refresh = 25, slot_offer = 27, slot_cost = 30;
}  // namespace cs
// Training screen (184 bytes).
namespace ts_ {
inline constexpr uint32_t size = 184;
inline constexpr uint32_t panels = 0x7C, shown = 0x84, member = 0x85, count = 0x86, spells = 0x88, skills = 0x8C;
inline constexpr uint32_t effects = 0x90, running = 0x98, frame = 0xA0, price_line = 0xA4, cost_line = 0xA8;
inline constexpr uint32_t unspent_line = 0xB0, owner = 0xB4;
}  // namespace ts_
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
