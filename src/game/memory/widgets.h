#pragma once
// Console addresses of the widgets code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

// Callback words (game functions called with state, tree, u8 kind, u16 argument).
inline constexpr uint32_t stage_callback = 0x800E4B50;  // action commands
inline constexpr uint32_t evaluation_callback = 0x800E4B54;  // evaluation commands
inline constexpr uint32_t action_callback = 0x800E4B58;  // node actions

// Game data: the float span that DialogQueueTextByFraction divides among the nodes.
inline constexpr uint32_t fraction_span = 0x800D5BF4;
inline constexpr uint32_t grid_vtable = 0x800D6278;
inline constexpr uint32_t grid_tag = 0x800D6270;  // source-file tag of the entries array
inline constexpr uint32_t pane_vtable = 0x800D6358;
inline constexpr uint32_t pane_tag = 0x800D6350;
inline constexpr uint32_t linked_vtable = 0x800D6430;
inline constexpr uint32_t list_vtable = 0x800D61A0;
inline constexpr uint32_t list_tag = 0x800D6190;  // source-file tag of the entries array
inline constexpr uint32_t list_alpha_scale = 0x800D6194;  // f32: the list's alpha is divided by it
inline constexpr uint32_t list_alpha_bound = 0x800D6198;  // f32: bound of the highlight alpha's conversion
inline constexpr uint32_t rect_vtable = 0x800D6520;
inline constexpr uint32_t rect_fade_bounds = 0x800D6510;  // 4 x f32: red, green, blue, alpha
inline constexpr uint32_t generator = 0x800E6B60;  // the sort's own RandomBetween record
inline constexpr uint32_t scratch = 0x800E6B64;  // word: the swap buffer of the running sort
inline constexpr uint32_t sort_source_tag = 0x800D65F0;  // game data: the heap tag of the swap buffer
inline constexpr uint32_t shadow_text_visible = 0x800D5DFC;  // f32: fade times this above 0 draws the text
inline constexpr uint32_t shadow_text_alpha = 0x800D5E0C;  // f32: fade times this is the text's alpha

// The source-file tag of the kind-dispatching text helpers.
inline constexpr uint32_t text_helpers_tag = 0x800D6500;

// Game data and globals of the widget layer.
inline constexpr uint32_t base_vtable = 0x800D5C20;
inline constexpr uint32_t image_vtable = 0x800D5FF0;
inline constexpr uint32_t group_vtable = 0x800D60C0;
inline constexpr uint32_t list_font_copy = 0x800E4B60;  // u32, written, never read here
inline constexpr uint32_t widgets_free_queue = 0x800E4B64;  // u32: address of the deferred free queue
inline constexpr uint32_t widget_font = 0x800E4B70;  // u32: the Font text widgets draw with
inline constexpr uint32_t fade = 0x800E4B78;  // f32: interface fade factor
inline constexpr uint32_t repeat_started = 0x800E4B7C;  // s32
inline constexpr uint32_t repeat_countdown = 0x800E4B80;  // u8
inline constexpr uint32_t repeat_held = 0x800E6B50;  // u32
inline constexpr uint32_t image_thresholds = 0x800D5FE0;  // 4 x f32, red green blue alpha
inline constexpr uint32_t char_map = 0x800E4AA0;  // byte c: glyph of character code c
inline constexpr uint32_t font_tag = 0x800D5980;
inline constexpr uint32_t font_default_scale = 0x800D5984;  // f32
inline constexpr uint32_t draw_line_spacing = 0x800D5988;  // f32, wrapped drawing
inline constexpr uint32_t measure_line_spacing = 0x800D598C;  // f32, wrapped height
inline constexpr uint32_t ui_palette = 0x800E4B2C;  // 3 bytes an entry

// The boxes the native tabbed lists replace: their class words.
inline constexpr uint32_t hidden_box_class_first = 0x800D5F50;
inline constexpr uint32_t hidden_box_class_last = 0x800D5F58;

// The text classes' game data.
inline constexpr uint32_t text_box_vtable = 0x800D5D10;
inline constexpr uint32_t text_box_tag = 0x800D5CF0;
inline constexpr uint32_t text_box_default_text = 0x800D5CF4;
inline constexpr uint32_t text_box_default_scale = 0x800D5CF8;  // f32
inline constexpr uint32_t text_box_fade_red = 0x800D5CFC;  // f32 bounds of the colour fade
inline constexpr uint32_t text_box_fade_green = 0x800D5D00;
inline constexpr uint32_t text_box_fade_blue = 0x800D5D04;
inline constexpr uint32_t text_box_fade_alpha = 0x800D5D08;
inline constexpr uint32_t shadow_text_box_vtable = 0x800D5E18;
inline constexpr uint32_t shadow_text_box_tag = 0x800D5DE0;
inline constexpr uint32_t shadow_text_box_default_text = 0x800D5DE4;
inline constexpr uint32_t shadow_text_box_default_scale = 0x800D5DE8;  // f32
inline constexpr uint32_t shadow_text_box_fade_red = 0x800D5E00;
inline constexpr uint32_t shadow_text_box_fade_green = 0x800D5E04;
inline constexpr uint32_t shadow_text_box_fade_blue = 0x800D5E08;
inline constexpr uint32_t shadow_text_box_fade_alpha = 0x800D5E10;
inline constexpr uint32_t text_label_vtable = 0x800D5F10;
inline constexpr uint32_t text_label_tag = 0x800D5EF0;
inline constexpr uint32_t text_label_default_text = 0x800D5EF4;
inline constexpr uint32_t text_label_default_scale = 0x800D5EF8;  // f32
inline constexpr uint32_t text_label_fade_red = 0x800D5EFC;
inline constexpr uint32_t text_label_fade_green = 0x800D5F00;
inline constexpr uint32_t text_label_fade_blue = 0x800D5F04;
inline constexpr uint32_t text_label_fade_alpha = 0x800D5F08;
inline constexpr uint32_t shadow_fade_red = 0x800D5DEC;  // f32 bounds of the shadow's own colour fade
inline constexpr uint32_t shadow_fade_green = 0x800D5DF0;
inline constexpr uint32_t shadow_fade_blue = 0x800D5DF4;
inline constexpr uint32_t shadow_fade_alpha = 0x800D5DF8;

// Code addresses the division traps name.
inline constexpr uint32_t font_no_columns_trap = 0x800AA520;  // the font sheet's: no columns, no rows
inline constexpr uint32_t font_no_rows_trap = 0x800AA538;
inline constexpr uint32_t glyph_measure_trap = 0x800AB6DC;  // the glyph measure's division trap
inline constexpr uint32_t text_draw_cell_trap = 0x800AACB0;  // the text drawer's cell division trap
inline constexpr uint32_t glyph_draw_cell_trap = 0x800AB068;  // the glyph drawer's cell division trap

}  // namespace game::mem
