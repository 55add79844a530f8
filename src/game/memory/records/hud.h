#pragma once
// Record layouts of the HUD: the HUD object, the map view and its entries; of the HUD's
// windows: name entry, details window, list panel, entry list, page stack and its pages; of
// the combat HUD's roster entries and frame slots; and of the sky bodies and sprites, the
// compass record and the area tables' entries. Field offsets and sizes, with the game data that belongs to each record
// (pictures, sounds, its button callbacks).
#include <cstdint>
#include "memory/functions.h"

namespace game::mem {

// HudObject (44 bytes, its address in the word mem::hud_object_record): ten picture slots, then
// the hide bytes of the dial markers and of the moon-phase icon.
namespace hud_object {
inline constexpr uint32_t size = 44, slots = 10;  // picture slots: words from +0x00
inline constexpr uint32_t frame = 0x00;         // word: the panel frame's picture
inline constexpr uint32_t dial = 0x04;          // word: the time-of-day dial's picture
inline constexpr uint32_t moon = 0x08;          // words: the moon-phase icons' six pictures
inline constexpr uint32_t marker_a = 0x20, marker_b = 0x24;  // words: the dial markers' pictures
inline constexpr uint32_t hide_markers = 0x28;  // u8: 1 hides the dial markers
inline constexpr uint32_t hide_moon = 0x29;     // u8: 1 hides the moon-phase icon
}  // namespace hud_object

// MapView (176 bytes, one record at mem::map_screen): the HUD's map of the area in play, the
// minimap drawn in place of the compass.
namespace map_view {
inline constexpr uint32_t size = 0xB0;
inline constexpr uint32_t shown = 0x00;        // word: 1 while a map is set up
inline constexpr uint32_t ready = 0x04;        // word: 1 after MapViewInit
inline constexpr uint32_t style = 0x08;        // u8: layout style, 0 or 1
inline constexpr uint32_t show_all = 0x09;     // u8: entries not yet found get icons too
inline constexpr uint32_t x = 0x0C, y = 0x10, z = 0x14;  // f32: the party's position last seen
inline constexpr uint32_t icons = 0x18;        // word: the icon list, newest first
inline constexpr uint32_t old_icons = 0x1C;    // word: the previous icon list
inline constexpr uint32_t highlight = 0x20;    // word: the highlighted icon, or 0
inline constexpr uint32_t frame = 0x24;        // word: first of the view's widgets (frame, map, four more)
inline constexpr uint32_t map = 0x28;          // word: the map picture's widget
inline constexpr uint32_t widgets_end = 0x3C;  // the end of the widget words
inline constexpr uint32_t page = 0x3C;         // u16: the page of the area map shown
inline constexpr uint32_t data = 0x40;         // word: the area's map data (entry array), or 0
inline constexpr uint32_t variant = 0x44;      // word: key of the picture variant in use, or 0
inline constexpr uint32_t scroll = 0x48;          // f32 x, y: the scroll of the icons
inline constexpr uint32_t scroll_target = 0x50;   // f32 x, y: its target
inline constexpr uint32_t scroll_step = 0x58;     // f32 x, y: its step a frame
inline constexpr uint32_t section = 0x60;         // u16: the party's section row (read with the column as one word)
inline constexpr uint32_t section_column = 0x62;  // u16: the party's section column
inline constexpr uint32_t entry_x = 0x64, entry_y = 0x68;  // f32: the current entry's place on the map
// Five eased values of three f32 each {current, target, step}.
inline constexpr uint32_t scale = 0x6C, left = 0x78, top = 0x84, right = 0x90, bottom = 0x9C;
inline constexpr uint32_t anchor_x = 0xA8, anchor_y = 0xAA;  // s16: the style's anchor
inline constexpr uint32_t width = 0xAC, height = 0xAE;       // u16: the style's size
}  // namespace map_view

// MapViewEntry (14 bytes): one element of an area's map data.
namespace map_view_entry {
inline constexpr uint32_t size = 14;
inline constexpr uint32_t section = 0x00, section_column = 0x02;  // u16: the section it stands for (row, column)
inline constexpr uint32_t page = 0x04;         // u16: the page of the area map; 0 ends the array
inline constexpr uint32_t found = 0x06;        // u16: found flag, 0 or 1
inline constexpr uint32_t picture = 0x08;      // u16: picture id; 0 ends the array for the icons
inline constexpr uint32_t x = 0x0A, y = 0x0C;  // u16: its place on the map picture
}  // namespace map_view_entry

// Name entry: the 128-byte window and its 20-byte data record.
namespace name_entry {
inline constexpr uint32_t step = 0x7C;  // s16; its low byte is added to red, green and blue
inline constexpr uint32_t size = 128;
// Up, down, left, right, A, B, Start.
inline constexpr uint32_t callbacks[7] = {fn::func_8002DB40, fn::func_8002DC8C, fn::func_8002D860, fn::func_8002D9D0,
                                          fn::NameEntryOnA, fn::func_8002DDD8, fn::NameEntryOnStart};
inline constexpr uint32_t grid = 0x00, caller_buffer = 0x04, edit = 0x08, cursor_picture = 0x0C, position = 0x10;
inline constexpr uint32_t data_size = 20, edit_size = 11;
inline constexpr uint32_t key_copy = 54;  // NUL-ended text, copied as 54 bytes
inline constexpr uint16_t banner_picture = 249, cursor_picture_id = 248;
}  // namespace name_entry

// Details windows (128 bytes; the text window 124).
namespace details_window {
inline constexpr uint32_t cursor = 0x7C;  // u16: the y of the next line
inline constexpr uint32_t size = 0x80;
inline constexpr int16_t x = 23, y = 70, width = 140, right = 149, first_line = 70;
inline constexpr uint32_t box_size = 400;
inline constexpr uint32_t open_sound = 1869, close_sound = 1870;
inline constexpr uint32_t number_line = 187, comparison_bottom = 213;
}  // namespace details_window

// List panel (ListPanel): caption picture, list, arrow pair, member index; the arrows' pictures.
namespace list_panel {
inline constexpr uint32_t caption = 0x7C, list = 0x80, arrows = 0x84, member = 0x88;
}  // namespace list_panel

namespace entry_list {
inline constexpr uint32_t entries = 0x7C, capacity = 0x80, count = 0x82, laid_out = 0x84;
inline constexpr uint32_t size = 0x88;
// Entry (12 bytes).
inline constexpr uint32_t widget = 0, dx = 4, dy = 6, take_colour = 8, entry_size = 12;
}  // namespace entry_list

// PageStack (164 bytes, a widget group): its chain of StackPage widgets.
namespace page_stack {
inline constexpr uint32_t first = 0x7C, current = 0x80, leaving = 0x84, effects = 0x88;
inline constexpr uint32_t effect_count = 0x90;  // the list's running effects
inline constexpr uint32_t index = 0x98, pushed = 0x9C, shown = 0xA0;
inline constexpr uint32_t size = 0xA4;
inline constexpr uint32_t effect_capacity = 8;
}  // namespace page_stack

// StackPage (a widget group): a page of a page stack's chain.
namespace stack_page {
inline constexpr uint32_t previous = 0x7C;  // word: the page before, 0 for the first
inline constexpr uint32_t next = 0x80;      // word: the page after, 0 for the last
}  // namespace stack_page

// SkySprite (28 bytes): a sprite of the sky, in the list at mem::hud_sky_sprites (game data),
// ended by a record of kind 3.
namespace sky_sprite {
inline constexpr uint32_t size = 28;
inline constexpr uint32_t kind = 0x00;        // u8: the picture (0 to 2), 3 the end
inline constexpr uint32_t x = 0x04, z = 0x0C; // f32: the offset from the party
inline constexpr uint32_t visibility = 0x17;  // u8: 0 to 255
inline constexpr uint32_t threshold = 0x18;   // f32: it fades out while this is above the cover
}  // namespace sky_sprite

// CombatHudEntry (24 bytes): one combatant of the combat HUD's roster, in the array whose address
// is in the word mem::hud_entries (the roster's size in mem::hud_roster_size).
namespace combat_hud_entry {
inline constexpr uint32_t portrait = 0x00;  // word: the portrait HudImage
inline constexpr uint32_t overlay = 0x04;   // word: the out overlay HudImage, 0 until marked out
inline constexpr uint32_t id = 0x08;        // u16: the combatant's game id, 0 for a spare entry
inline constexpr uint32_t index = 0x0A;     // u8: combatant index in the fight, 255 until it enters
inline constexpr uint32_t state = 0x0B;     // u8: the entry's state
inline constexpr uint32_t party = 0x0C;     // word: 1 party side (and spares), 0 foes
inline constexpr uint32_t slot = 0x10;      // u8: the slot it occupies, 255 none
inline constexpr uint32_t beaten = 0x14;    // word: non-zero paints the frame gold
inline constexpr uint32_t size = 24;
}  // namespace combat_hud_entry

// CombatHudSlot (24 bytes): a frame place of the combat HUD, in the array whose address is in the
// word mem::hud_slots.
namespace combat_hud_slot {
inline constexpr uint32_t frame = 0x00;               // word: the frame HudImage
inline constexpr uint32_t x = 0x04, y = 0x06;         // s16: the content box a portrait moves to
inline constexpr uint32_t width = 0x08, height = 0x0A;  // s16: its size
inline constexpr uint32_t free = 0x0C;                // word: 1 until an entry has moved in
inline constexpr uint32_t side = 0x10;                // word: 0 party, 1 foe
inline constexpr uint32_t reserved = 0x14;            // word: 1 for the spare party slots until first use
inline constexpr uint32_t size = 24;
}  // namespace combat_hud_slot

// SkyBody (20 bytes): the sun, the moon or a star, in the table at mem::hud_sky_bodies (game
// data), ended by a record of kind 3.
namespace sky_body {
inline constexpr uint32_t kind = 0x00;                        // u8: 0 sun, 1 moon, 2 star, 3 end
inline constexpr uint32_t scale = 0x04;                       // f32: picture scale
inline constexpr uint32_t angle = 0x08;                       // f32: angle along the sky
inline constexpr uint32_t tilt = 0x0C;                        // f32: tilt across the sky
inline constexpr uint32_t red = 0x10, green = 0x11, blue = 0x12;  // u8: its colour
inline constexpr uint32_t alpha = 0x13;                       // u8: greatest alpha
inline constexpr uint32_t size = 20;
}  // namespace sky_body

// CompassRecord (24 bytes, its address in the word mem::hud_compass_record): the compass's
// pictures. The word at +0x04 is neither loaded nor released.
namespace compass_record {
inline constexpr uint32_t frame = 0x00;    // word: the frame picture
inline constexpr uint32_t letters = 0x08;  // 4 words: the direction letters' pictures
inline constexpr uint32_t size = 24;
}  // namespace compass_record

// AreaTable entry (12 bytes): one section of a world area, in the area tables mem::area0_sections
// to mem::area16_sections; a table ends with an entry whose row and column are both 0.
namespace area_table_entry {
inline constexpr uint32_t row = 0x00, column = 0x02;  // u16
inline constexpr uint32_t value_a = 0x04;             // u16
inline constexpr uint32_t value_c = 0x06;             // u16
inline constexpr uint32_t value_b = 0x08;             // u16
inline constexpr uint32_t kind = 0x0A;                // u16: section kind (its low byte also read alone)
inline constexpr uint32_t size = 12;
}  // namespace area_table_entry

// LensFlareElement (16 bytes, game data at mem::hud_flare_elements): one picture of the flare.
namespace flare_element {
inline constexpr uint32_t kind = 0x00;                            // u8: which picture, 0 to 2
inline constexpr uint32_t position = 0x04;                        // f32: place along the line from the sun
inline constexpr uint32_t scale = 0x08;                           // f32: picture scale
inline constexpr uint32_t red = 0x0C, green = 0x0D, blue = 0x0E;  // u8: its colour
inline constexpr uint32_t size = 16;
}  // namespace flare_element

// A row of the {u16 key, u16 picture} tables (4 bytes; the item pictures at mem::item_pictures
// and their neighbours).
namespace picture_key {
inline constexpr uint32_t key = 0x00, picture = 0x02;  // u16
inline constexpr uint32_t size = 4;
}  // namespace picture_key

// A row of the {key, picture} tables of flagged map pictures (8 bytes, mem::flags_tower and
// its neighbours); a row whose picture is 0 ends the table.
namespace flag_picture_row {
inline constexpr uint32_t key = 0x00;      // word
inline constexpr uint32_t flag = 0x02;     // u16: the game flag, the key's low half
inline constexpr uint32_t picture = 0x04;  // word
inline constexpr uint32_t size = 8;
}  // namespace flag_picture_row

// TextListWindow: a window of up to label_count text rows over a longer circular list whose
// texts a row provider writes on demand.
namespace text_list_window {
inline constexpr uint32_t provider = 0x7C;        // word: the row provider (its virtual table at its +0)
inline constexpr uint32_t speed = 0x80, step = 0x81;  // u8: the scroll's speed; the pulse's step
inline constexpr uint32_t colours = 0x82;         // u8 pairs (from, to): the cursor row's pulse
inline constexpr uint32_t period = 0x8A, counter = 0x8B;  // u8: the pulse's period and counter
inline constexpr uint32_t current_colour = 0x8C;  // u8 red, green, blue, alpha
inline constexpr uint32_t h_current = 0x90, v_current = 0x92, h_target = 0x94, v_target = 0x96;  // s16: the glide
inline constexpr uint32_t labels = 0x98, label_size = 124, label_count = 20;  // the row labels, in place
inline constexpr uint32_t row_table = 0xA48;      // words: the rows' entries
inline constexpr uint32_t row_count = 0xA98, entry_count = 0xA9A, top = 0xA9C;  // u16
inline constexpr uint32_t cursor = 0xA9E, gap = 0xA9F;  // u8
inline constexpr uint32_t title = 0xAA0;          // the title label, in place
inline constexpr uint32_t title_text = 0xB1C;    // its text buffer
}  // namespace text_list_window

// CreditsScreen: the closing credits; its sections are label widgets whose byte_5c holds the
// section's end line and half_5e its height.
namespace credits_screen {
inline constexpr uint32_t state = 0x7C;                                  // u8
inline constexpr uint32_t current = 0x80, closing = 0x84;                // words: the section shown, the closing text
inline constexpr uint32_t countdown = 0x88, fading = 0x89, speed = 0x8A; // u8
inline constexpr uint32_t music_item = 0x8C, music_id = 0x94;            // words
inline constexpr uint32_t music_slot = 0x90;                             // u8
inline constexpr uint32_t saved_volume = 0x98, saved_other = 0x9C;       // f32: the world's volumes, given back at the end
}  // namespace credits_screen

// GreyListWidget: a list widget whose unavailable rows (widget byte_5c 1) are drawn grey.
namespace grey_list {
inline constexpr uint32_t grey = 0x7C;  // 4 bytes: the unavailable rows' colour
}  // namespace grey_list

// TimedGroup: an empty window that closes itself after a count of frames.
namespace timed_group {
inline constexpr uint32_t frames_left = 0x7C;  // u32
}  // namespace timed_group

}  // namespace game::mem
