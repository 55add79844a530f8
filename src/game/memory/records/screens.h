#pragma once
// Record layouts of the screens' windows and panels: menu window and builder, message box,
// options, title, system menu, map, calendar, item rows and lists, character, training and
// merchant screens. Field offsets and sizes, with the game data that belongs to each record
// (pictures, sounds, its button callbacks).
#include <cstdint>
#include "memory/memory.h"

namespace game::mem {

namespace menu_window {
inline constexpr uint32_t list = 0x7C, centre = 0x80, left = 0x84, top = 0x88, right = 0x8C, bottom = 0x90;
inline constexpr uint32_t top_left = 0x94, top_right = 0x98, bottom_right = 0x9C, bottom_left = 0xA0;
inline constexpr uint32_t title = 0xA4, field_a8 = 0xA8, margin = 0xAA, word_ac = 0xAC;
inline constexpr uint32_t size = 0xB0;
}  // namespace menu_window

namespace menu_builder {
inline constexpr uint32_t window = 0x04, node = 0x08, listed = 0x0C, list = 0x10, source = 0x14;
inline constexpr uint32_t suspended = 0x20, kind = 0x24;
// Conversation node bytes.
inline constexpr uint32_t node_pending = 0x110, node_ended = 0x111;
inline constexpr uint8_t no_choice = 0xFF;
}  // namespace menu_builder

namespace message_box_parts {
inline constexpr uint32_t portrait_frame = 0x00, field_04 = 0x04, portrait = 0x08, background = 0x0C;
inline constexpr uint32_t top_edge = 0x18, text = 0x20, text_box = 0x24, choices = 0x28;
inline constexpr uint32_t size = 44;
}  // namespace message_box_parts

// Options page (base WidgetGroup) and its row record (+0x40).
namespace options_page {
inline constexpr uint32_t size = 0x84;
inline constexpr uint32_t rows = 0x0C, selected = 0x20, control = 0x24, control_open = 0x28;
inline constexpr uint32_t idle_red = 0x29, idle_green = 0x2A, idle_blue = 0x2B, byte_33 = 0x33;
inline constexpr uint32_t mode_sound = 0x73D;
// A display-mode row (6 bytes, game data at mem::options_page_modes).
namespace mode_row {
inline constexpr uint32_t width = 0x00, height = 0x02;  // u16
inline constexpr uint32_t depth = 0x05;                 // u8
inline constexpr uint32_t size = 6;
}  // namespace mode_row
}  // namespace options_page

// An entry of the picture cache (8 bytes, the table in the word mem::cache_table).
namespace image_cache_entry {
inline constexpr uint32_t image = 0x00;  // word: the image item, 0 a free entry
inline constexpr uint32_t id = 0x04;     // word: its picture id
inline constexpr uint32_t size = 8;
}  // namespace image_cache_entry

// The options window's own fields: the record's headings, header picture, colours A and B and
// the pulse; the window's two slider pictures.
namespace options_window {
inline constexpr uint32_t heading1 = 0x00, heading2 = 0x04, heading3 = 0x08, header = 0x1C;
inline constexpr uint32_t colour_a = 0x29, colour_b = 0x2D, pulse_step = 0x31, pulse_change = 0x32, pulse_steps = 0x33;
inline constexpr uint32_t data_size = 52;
inline constexpr uint32_t slider0 = 0x7C, slider1 = 0x80;
inline constexpr uint16_t slider_picture = 215, header_picture = 253;
// Up, down, left, right, A, B, Start.
inline constexpr uint32_t callbacks[7] = {fn::func_800424BC, fn::func_80042578, fn::func_800421D8, fn::func_80042330,
                                          fn::func_800426DC, fn::func_80042678, fn::func_80042754};
}  // namespace options_window

// Title screen (base WidgetGroup) and its 40-byte page record (+0x40).
namespace title_screen {
inline constexpr uint32_t size = 140;
inline constexpr uint32_t fade_speed = 0x7C, blink = 0x7D, alpha_current = 0x7E, alpha_outgoing = 0x7F;
inline constexpr uint32_t frame_outgoing = 0x80, frame_current = 0x84, prompt_on = 0x88;
// Up, down, left, right, A, B, Start.
inline constexpr uint32_t callbacks[7] = {fn::func_80044020, fn::func_8004407C, fn::func_80043FC0, fn::func_80043FF0,
                                          fn::func_800442B4, fn::func_800440D8, fn::func_800441C8};
namespace page_record {
inline constexpr uint32_t menu = 0x00, new_game = 0x08, options = 0x0C, load = 0x10, logo = 0x14, prompt = 0x18;
inline constexpr uint32_t current = 0x1C, outgoing = 0x20, number = 0x24, size = 40;
}  // namespace page_record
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
}  // namespace title_screen

// System menu (base WidgetGroup): page 0 of the in-game paged menu, one page shown at a time.
namespace system_menu {
inline constexpr uint32_t result = 0x5E, fade_in = 0x7C, fade_out = 0x7D;
inline constexpr uint8_t active = 3;
// Up, down, left, right, A, B, Start.
inline constexpr uint32_t callbacks[7] = {fn::func_80040290, fn::func_800402C0, fn::func_80040230, fn::func_80040260,
                                          fn::SystemMenuOnA, fn::SystemMenuOnB, fn::func_80040568};
// The page record (28 bytes) at +0x40.
namespace page_record {
inline constexpr uint32_t main = 0x00, field_04 = 0x04, options = 0x08, load = 0x0C, current = 0x10, outgoing = 0x14,
                          number = 0x18, size = 28;
}  // namespace page_record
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
}  // namespace system_menu

// The sound list page (base WidgetGroup; +0x40 a 4-byte record whose word is the list).
namespace sound_list {
// The entry block on the cartridge: {u8 length, stored text} records ended by "*****".
inline constexpr uint32_t block_address = 0xB1FEC5C0, block_size = 96, marker_length = 5, text_size = 256;
inline constexpr uint8_t marker_byte = 0x2A;
// A row of the sound table (4 bytes, game data at mem::sound_list_sound_table; number 0 ends it).
namespace sound_row {
inline constexpr uint32_t number = 0x00;     // u16: the entry's number
inline constexpr uint32_t cinematic = 0x02;  // u8: the cinematic started
inline constexpr uint32_t size = 4;
}  // namespace sound_row
}  // namespace sound_list

// World map screen (base WidgetGroup) and the visited map sections.
namespace world_map_screen {
inline constexpr uint32_t size = 0x94;
inline constexpr uint32_t colour_a = 0x7C, colour_b = 0x80, blink = 0x84, blink_step = 0x85, fade = 0x86;
inline constexpr uint32_t marker = 0x88, pieces = 0x8C, piece_count = 0x90;
inline constexpr uint32_t piece_size = 8;
inline constexpr uint16_t marker_picture = 246;
inline constexpr uint32_t section_rows = 163, section_size = 12;
// A visited-section record (section_size bytes, game data at mem::world_map_screen_sections).
namespace section {
inline constexpr uint32_t row = 0x00, column = 0x04;  // s32; 0 ends the table
inline constexpr uint32_t flag = 0x08;                // word: 0 ends the table
inline constexpr uint32_t flag_id = 0x0A;             // u16: the game flag set, the word's low half
}  // namespace section
}  // namespace world_map_screen

// Calendar page (base WidgetGroup, 152 bytes) and its choice record (+0x40).
namespace calendar {
inline constexpr uint32_t result = 0x5E, map = 0x7C, colour_a = 0x80, colour_b = 0x84, byte_88 = 0x88, byte_89 = 0x89;
inline constexpr uint32_t column = 0x8A, row = 0x8B, half = 0x8C, marker = 0x90, name = 0x94;
namespace choice {
inline constexpr uint32_t selected = 0x00, second = 0x04, first = 0x08, size = 12;
}  // namespace choice
// Up, down, left, right, A, B, Start.
inline constexpr uint32_t callbacks[7] = {fn::func_80040F50, fn::func_80040FB4, fn::ReturnZero_80040F40, fn::ReturnZero_80040F48,
                                          fn::CalendarOnA, fn::func_80041018, fn::func_80044B50_80041120};
inline constexpr int32_t pulse_steps = 20;  // updates from colour A to colour B
inline constexpr uint32_t first_name = 147, names = 12;                 // system texts of the half-months
inline constexpr uint16_t marker_picture = 0xDC, first_picture = 0xDD, second_picture = 0xE6;
inline constexpr uint32_t picture_records = 7, picture_bytes = 42;
// A picture record (6 bytes, game data at mem::calendar_pictures): picture id (0 ends), place.
namespace picture {
inline constexpr uint32_t id = 0x00, x = 0x02, y = 0x04;  // u16
inline constexpr uint32_t size = 6;
}  // namespace picture
// Neighbours: the clock's fields (record, six bytes), byte +0x24 of a record, the text pop-up
// (text, width, colour*, colour*; list flag) and the dialogue screen's constructor (this, s16).
inline constexpr uint32_t dialogue_screen_size = 0x90;
}  // namespace calendar

// The screen record (at mem::screen_kind, 0x800D9550): the fields read through its address.
namespace screen_state {
inline constexpr uint32_t wipe_left = 0x18, wipe_right = 0x1A;  // u16: the paged menu's wipe edges
}  // namespace screen_state

// The screen mode's state (the screen record from 0x800D9550) and the globals it reads.
// The menu backdrop and the loot state beside the screen-state record.
namespace backdrop {
inline constexpr uint16_t world_loot = 0xFFFF;   // containers and other world loot: added at once
inline constexpr uint32_t hud_size = 132;
inline constexpr uint8_t kind_closing = 14, tint_floor = 128;
}  // namespace backdrop

namespace item_row {
inline constexpr uint32_t item = 0x7C, quantity = 0x80, member = 0x81, portrait = 0x84, picture = 0x88;
inline constexpr uint32_t quantity_label = 0x8C, name = 0x90, name_x = 0x94, right_x = 0x96;
inline constexpr uint32_t size = 0x98;
inline constexpr uint32_t height = 28;
inline constexpr uint8_t no_member = 255;
inline constexpr uint32_t slot_portrait = 15, slot_quantity = 16, slot_item = 17;
}  // namespace item_row

namespace item_list {
// The list panel base's fields: caption picture, list, member index.
inline constexpr uint32_t caption = 0x7C, list = 0x80, member = 0x88;
inline constexpr uint32_t priced = 0x8C, container = 0x90, flag = 0x94, member_rows = 0x98;
inline constexpr uint32_t size = 0x9C;
inline constexpr uint32_t rows_per_member = 18;  // one at +0x24, two through +0x20, fifteen listed
inline constexpr uint32_t listed_most = 15;
}  // namespace item_list

// CharacterStatusPanel: labels, HP bar, its timed-effect list (count word +0x98), the bar's
// drawn length; the refresh formats every label with the one format text.
namespace status_panel {
inline constexpr uint32_t level = 0x7C, gold = 0x80, hp = 0x84, max_hp = 0x88, bar = 0x8C, effects = 0x90,
                          running = 0x98, bar_length = 0xA0;
}  // namespace status_panel

// EquipmentDoll: timed-effect list (count word +0x84), a picture and an item id per place.
namespace equipment_doll {
inline constexpr uint32_t effects = 0x7C, running = 0x84, pictures = 0x90, ids = 0xCC;
}  // namespace equipment_doll

// PortraitCarousel: portraits, names, their sizes, the two small pictures, the effect list
// (count word +0xC0); its busy test is the neighbours'.
namespace portrait_carousel {
inline constexpr uint32_t count = 0x7C, shown = 0x7D, portraits = 0x80, names = 0x90, widths = 0xA0, heights = 0xA8;
inline constexpr uint32_t first_picture = 0xB0, school_picture = 0xB4, effects = 0xB8, running = 0xC0;
}  // namespace portrait_carousel

// PartyPage: its children.
namespace party_page {
inline constexpr uint32_t carousel = 0x7C, status = 0x80, doll = 0x84, character = 0x88, training = 0x8C,
                          merchant = 0x90, size = 148;
}  // namespace party_page

// MerchantScreen and the quantity dialog.
namespace merchant {
inline constexpr uint32_t member = 0x7C, left = 0x80, party_panel = 0x84, focus = 0x88, container_mode = 0x8C,
                          picture = 0x90, price_line = 0x94;
// The quantity dialog: the party's item panel, its frame, list, unit price and held quantity (u8).
inline constexpr uint32_t dialog_panel = 0x7C, dialog_frame = 0x80, dialog_list = 0x84, dialog_price = 0x88, dialog_held = 0x8C;
}  // namespace merchant

// Skills panel (144 bytes) and skill rows (148 bytes).
namespace skills_panel {
inline constexpr uint32_t trainer = 0x8C, panel_size = 144;
inline constexpr uint32_t capacity = 24;
inline constexpr uint32_t row_size = 148;
inline constexpr uint32_t record = 0x7C, icon = 0x80, rank = 0x84, difference = 0x88, name = 0x8C;
inline constexpr uint32_t name_x = 0x90, right_x = 0x92;
}  // namespace skills_panel

// Spells panel (144 bytes) and spell rows.
namespace spells_panel {
inline constexpr uint32_t trainer = 0x8C, panel_size = 144;
inline constexpr uint32_t record = 0x7C;  // word: the row's spell record
inline constexpr uint32_t picture0 = 0x80, picture1 = 0x84, picture2 = 0x88, rank = 0x8C, name = 0x90;
inline constexpr uint32_t name_x = 0x94, right_x = 0x96, row_size = 152;
}  // namespace spells_panel

// Attributes panel (164 bytes) and attribute rows.
namespace attributes_panel {
inline constexpr uint32_t panel_size = 164;
inline constexpr uint32_t label1 = 0x8C, value1 = 0x90, label2 = 0x94, value2 = 0x98, value3 = 0x9C, label3 = 0xA0;
inline constexpr uint32_t row_size = 148, record = 0x7C, picture = 0x80, value = 0x84, difference = 0x88, name = 0x8C,
                          span_left = 0x90, span_right = 0x92;
}  // namespace attributes_panel

// Training prices and offers.
namespace training {
inline constexpr uint32_t window_size = 176, entry_a_callback = 0x18;
}  // namespace training

// Code words: a typed name checked against the cartridge's code-word table.
namespace code_words {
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
}  // namespace code_words

// Character screen (192 bytes).
namespace character_screen {
inline constexpr uint32_t size = 192;
inline constexpr uint32_t children = 0x7C, outgoing = 0x8C, shown = 0x90, member = 0x91, count = 0x92;
inline constexpr uint32_t items = 0x94, spells = 0x98, skills = 0x9C, attributes = 0xA0;
inline constexpr uint32_t frame = 0xA4, cost_line = 0xA8, unspent_line = 0xAC, effects = 0xB0;
inline constexpr uint32_t running = 0xB8;
inline constexpr uint32_t slide_frames = 20;
inline constexpr uint32_t switch_sound = 1853, level_sound = 1512;
inline constexpr uint32_t slot_a = 15, slot_refresh = 25, slot_offer = 27, slot_cost = 30;
}  // namespace character_screen

// Training screen (184 bytes).
namespace training_screen {
inline constexpr uint32_t size = 184;
inline constexpr uint32_t panels = 0x7C, shown = 0x84, member = 0x85, count = 0x86, spells = 0x88, skills = 0x8C;
inline constexpr uint32_t effects = 0x90, running = 0x98, frame = 0xA0, price_line = 0xA4, cost_line = 0xA8;
inline constexpr uint32_t unspent_line = 0xB0, owner = 0xB4;
}  // namespace training_screen

namespace paged_menu {
inline constexpr uint32_t size = 132, listed = 0x7C, list = 0x80;
// PagedMenuData (80 bytes): pages 0 to 2 by name (0 not built), then as an array.
inline constexpr uint32_t system_page = 0x00;  // word: page 0, the system menu
inline constexpr uint32_t party_page = 0x04;  // word: page 1, the party page (mem::party_page)
inline constexpr uint32_t calendar_page = 0x08;  // word: page 2, the calendar
inline constexpr uint32_t pages = 0x0C, backdrop = 0x18, incoming = 0x1C, shown = 0x20, slide = 0x22,
                          target = 0x24, step = 0x26, object = 0x28, model_x = 0x2C, instance = 0x30,
                          compose = 0x34, x_step = 0x40, sliding = 0x4C, data_size = 80;
inline constexpr uint32_t model_id = 3691;
inline constexpr uint32_t callbacks[16] = {fn::func_8002F1D0, fn::func_8002F4D4, fn::func_8002FBFC, fn::func_8002FC94, fn::func_8002FB14, fn::func_8002FB88,
                                           fn::func_8002FEF0, fn::func_8002FE5C, fn::func_8002FF7C, fn::PagedMenuPrevPage, fn::PagedMenuNextPage, fn::PagedMenuPrevPage,
                                           fn::func_8002FDC4, fn::func_8002FE10, fn::func_8002FD2C, fn::func_8002FD78};
}  // namespace paged_menu

}  // namespace game::mem
