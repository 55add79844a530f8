#pragma once
// Record layouts of the widget records: Widget, WidgetList, Font and FontSheet, the list, grid, scroll pane
// and text data, and of the widget classes built on them: the combat HUD's HudImage, radar and
// message panel, the party menu's windows. Field offsets and sizes, with the game data that
// belongs to each record (pictures, sounds, its button callbacks).
#include <cstdint>

namespace game::mem {

// A colour of four bytes (4 bytes): how widgets, fonts and the game data hold a colour.
namespace rgba {
inline constexpr uint32_t red = 0x00, green = 0x01, blue = 0x02, alpha = 0x03;
inline constexpr uint32_t size = 4;
}  // namespace rgba

// A rectangle of four s16 edges (8 bytes), handed by address to the window set-ups.
namespace edge_rect {
inline constexpr uint32_t left = 0x00, top = 0x02, right = 0x04, bottom = 0x06;
inline constexpr uint32_t size = 8;
}  // namespace edge_rect

// Widget record (124 bytes).
namespace widget {
inline constexpr uint32_t open_callback = 0x00, close_callback = 0x04;
inline constexpr uint32_t first_button_callback = 0x08;  // 14 words, Up .. C-right
inline constexpr uint32_t up_callback = 0x08, down_callback = 0x0C;  // the Up and Down buttons' of those words
inline constexpr uint32_t left_callback = 0x10, right_callback = 0x14;
inline constexpr uint32_t a_callback = 0x18;             // the A button's of those words
inline constexpr uint32_t b_callback = 0x1C;             // and the B button's
inline constexpr uint32_t start_callback = 0x20;         // and the Start button's
inline constexpr uint32_t c_up_callback = 0x30, c_down_callback = 0x34;  // the C-up and C-down buttons'
inline constexpr uint32_t class_data = 0x40, parent = 0x44, previous = 0x48, next = 0x4C;
inline constexpr uint32_t first_child = 0x50, last_child = 0x54;
inline constexpr uint32_t red = 0x58, green = 0x59, blue = 0x5A, alpha = 0x5B;
inline constexpr uint32_t byte_5c = 0x5C, half_5e = 0x5E;
inline constexpr uint32_t x = 0x60, y = 0x62;
inline constexpr uint32_t clip_left = 0x64, clip_right = 0x66, clip_top = 0x68, clip_bottom = 0x6A;
inline constexpr uint32_t image = 0x6C, state = 0x70, height = 0x72, width = 0x74, vtable = 0x78;
inline constexpr uint32_t size = 0x7C;
}  // namespace widget

// A virtual table's entry (8 bytes; slot k at [widget::vtable] + size * k): what the object is
// moved by for the call and the function to call.
namespace virtual_entry {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t delta = 0x00;     // s16: added to the object, the a0 of the call
inline constexpr uint32_t function = 0x04;  // word: the function's console address
}  // namespace virtual_entry

// Font (32 bytes).
namespace font {
inline constexpr uint32_t table = 0x00, image = 0x04, index = 0x08, count = 0x09, capacity = 0x0A;
inline constexpr uint32_t cell_width = 0x0C, cell_height = 0x0E, image_width = 0x10, image_height = 0x12;
inline constexpr uint32_t default_scale = 0x14, widths = 0x18, red = 0x1C, green = 0x1D, blue = 0x1E, alpha = 0x1F;
inline constexpr uint32_t colour = 0x1C;  // u32 0xRRGGBBAA: red, green, blue and alpha as one word
// The bytes the edition's text drawing keeps and puts back around its drawing: the selected
// sheet, cell metrics, glyph widths, scale and colour. They run 4 bytes past the 32 the game
// allocates for the record (+0x20..+0x23).
inline constexpr uint32_t kept = 0x04, kept_size = 0x20;
}  // namespace font

// FontSheet (24 bytes).
namespace font_sheet {
inline constexpr uint32_t id = 0x00, image = 0x04, cell_width = 0x08, cell_height = 0x0A;
inline constexpr uint32_t image_width = 0x0C, image_height = 0x0E, widths = 0x10, rows = 0x14, columns = 0x15;
inline constexpr uint32_t size = 24;
}  // namespace font_sheet

// An entry of the font sheet table (8 bytes, game data at mem::hud_normal_sheet); an entry whose
// image id is 0 ends the table.
namespace font_sheet_entry {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t image = 0x0;    // u32: the sheet's image id
inline constexpr uint32_t rows = 0x4;     // u8
inline constexpr uint32_t columns = 0x5;  // u8
}  // namespace font_sheet_entry

namespace grid_data {
inline constexpr uint32_t entries = 0x00, capacity = 0x04, cursor = 0x06;  // u32, u16, u16
inline constexpr uint32_t row_gap = 0x08, columns = 0x0A, count = 0x0C;    // u16 each
inline constexpr uint32_t row_offset = 0x10;                              // s16, added to every row's y
inline constexpr uint32_t size = 20;
}  // namespace grid_data

namespace pane_data {
inline constexpr uint32_t step = 0x00, field_01 = 0x01;                        // u8 pixels per update; u8
inline constexpr uint32_t second_now = 0x02, scroll = 0x04;                    // s16 animated values now
inline constexpr uint32_t second_target = 0x06, scroll_target = 0x08;          // s16 their targets
inline constexpr uint32_t entries = 0x0C, capacity = 0x10, cursor = 0x11;      // u32, u8, u8
inline constexpr uint32_t count = 0x12, gap = 0x13;                            // u8, u8
inline constexpr uint32_t size = 20;
}  // namespace pane_data

namespace list_data {
inline constexpr uint32_t scroll_step = 0x00;    // u8, kept for the list helpers
inline constexpr uint32_t pulse_step = 0x01;     // u8: +1 or -1 (255)
inline constexpr uint32_t pulse_colours = 0x02;  // u8 pairs (from, to): red, green, blue, alpha
inline constexpr uint32_t pulse_period = 0x0A, pulse_counter = 0x0B;
inline constexpr uint32_t highlight_colour = 0x0C;  // u8 red, green, blue, alpha
inline constexpr uint32_t field_10 = 0x10;          // u16, kept with the scroll when a panel is rebuilt; a smooth list's horizontal glide now
inline constexpr uint32_t scroll = 0x12;            // s16, added to every entry's y; a smooth list's vertical glide now
inline constexpr uint32_t field_14 = 0x14;          // s16: a smooth list's horizontal glide target
inline constexpr uint32_t field_16 = 0x16;          // s16, set to 0; a smooth list's vertical glide target
inline constexpr uint32_t entries = 0x18, capacity = 0x1C, highlight = 0x1E, count = 0x20;
inline constexpr uint32_t gap = 0x22, layout = 0x23;
inline constexpr uint32_t size = 36;
}  // namespace list_data

// TextData: 16 bytes for a label, 20 for a text box, 32 for a shadow text box.
namespace text_data {
inline constexpr uint32_t buffer = 0x00, capacity = 0x04, x_scale = 0x08, y_scale = 0x0C;
inline constexpr uint32_t wrap_left = 0x10, wrap_right = 0x12;  // text boxes only
// Shadow text boxes only.
inline constexpr uint32_t shadow_dx = 0x14, shadow_dy = 0x16, shadow_offset = 0x14;  // the two halves as one word
inline constexpr uint32_t shadow_red = 0x18, shadow_alpha = 0x1B, shadow_on = 0x1C;
}  // namespace text_data

// LinkedWidget (128 bytes): the fading scroll arrows of a list, grid or pane, and its 12-byte
// data record (at widget::class_data).
namespace linked_widget {
inline constexpr uint32_t size = 128;
inline constexpr uint32_t watched = 0x7C;  // word: the watched widget (not owned)
}  // namespace linked_widget
namespace linked_widget_data {
inline constexpr uint32_t size = 12;
inline constexpr uint32_t top_arrow = 0x00, bottom_arrow = 0x04;  // words: the arrow widgets (owned)
inline constexpr uint32_t fade_step = 0x08;                       // u8: alpha change per update
}  // namespace linked_widget_data

// HudImage (128 bytes): an ImageWidget of the combat HUD (portraits and frames) with a shown flag.
namespace hud_image {
inline constexpr uint32_t shown = 0x7C;  // word: 0 draws nothing
inline constexpr uint32_t size = 128;
}  // namespace hud_image

// CombatRadar (132 bytes): the combat HUD's radar widget; its widget x and y are the centre.
namespace combat_radar {
inline constexpr uint32_t background = 0x7C;  // word: the background ImageWidget, a child of the radar
inline constexpr uint32_t pulse = 0x80;       // s16: pulse value, -150 to 0
inline constexpr uint32_t step = 0x82;        // s8: pulse step, -4 or +4
inline constexpr uint32_t size = 132;
}  // namespace combat_radar

// CombatPanel (168 bytes, its address in the word mem::hud_panel): the fight's message panel, a
// text panel with the speaker's portrait.
namespace combat_panel {
inline constexpr uint32_t portrait = 0x98;  // word: the portrait ImageWidget
inline constexpr uint32_t frame = 0x9C;     // word: the frame ImageWidget
inline constexpr uint32_t picture = 0xA0;   // word: picture id shown in the portrait, 0 none
inline constexpr uint32_t lock = 0xA4;      // word: 1 keeps the portrait and text unchanged
inline constexpr uint32_t size = 168;
}  // namespace combat_panel

// The party menu's pop-up windows (WidgetGroups of 132 bytes, the party menu 136, appended to the
// main window list): the member they are for, their list and their title.
namespace party_menu_window {
inline constexpr uint32_t member = 0x7C;       // s32: the party member index
inline constexpr uint32_t member_byte = 0x7F;  // u8: its low byte
inline constexpr uint32_t list = 0x80;         // word: the list widget, 0 after release
inline constexpr uint32_t title = 0x84;        // word: the title label (party menu only), 0 after release
}  // namespace party_menu_window

// WidgetList (8 bytes, in a screen record or on its own; the main one's address in the word
// mem::window_list): the windows, chained through their widget::previous and widget::next,
// front to back.
namespace widget_list {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t first = 0x00;  // word: the first window (at the back), 0 when empty
inline constexpr uint32_t last = 0x04;   // word: the last window (on top, takes the input)
}  // namespace widget_list

}  // namespace game::mem
