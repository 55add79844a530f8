/*
 * Names fixed places in console memory as 32-bit integers: variables the HUD and its screens keep,
 * tables, texts, float constants and tables of functions. None carries a type, so a reader takes
 * width and record size from the comments and the spacing. Three sorts need telling apart: an
 * address where the data itself starts, the address of a word that points to the data, and an
 * address one past the end of a block. Tables close in different ways too, such as an end record
 * or a count word placed after the entries.
 */
#pragma once
// Console addresses of the hud code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t credits_detail_vtable = 0x800CF0C0;
inline constexpr uint32_t end_table = 0x800CF060;
// hud_area_sound starts two bytes on, at 0x800D90A2, so this is a halfword at most; a word-wide
// store here would overwrite the area sound too.
inline constexpr uint32_t world_slot = 0x800D90A0;
inline constexpr uint32_t world_id = 0x800D909C;
inline constexpr uint32_t closing_shown = 0x800DE9B0;  // word
inline constexpr uint32_t c_music_scale = 0x800CF084;  // f32
inline constexpr uint32_t c_restore_scale = 0x800CF08C;
inline constexpr uint32_t c_hold = 0x800CF094;
inline constexpr uint32_t grey_list_detail_vtable = 0x800CE9E0;
inline constexpr uint32_t hud_daylight = 0x800D8428;  // f32
inline constexpr uint32_t hud_camera_view = 0x800D82D4;  // f32 x 3: the camera's view vector
// Record n starts at the base plus 20 * n, so record 3 is at 0x800DE284. A walk has to stop at the
// kind-3 record, which must stay last.
inline constexpr uint32_t hud_sky_bodies = 0x800DE248;  // 20-byte records ended by kind 3
// The index and hud_body_count are the two halves of one aligned word, so a word-wide store to
// this address would change both.
inline constexpr uint32_t hud_moon_index = 0x800DE230;  // u16
inline constexpr uint32_t hud_body_count = 0x800DE232;  // u16
inline constexpr uint32_t hud_moon_phase_shown = 0x800DE234;  // u8
// The word holds the address of the picture array, not the pictures: hud_moon_picture_shown
// follows four bytes on, which leaves room for a single pointer.
inline constexpr uint32_t hud_body_pictures = 0x800DE238;  // word: one picture per record
inline constexpr uint32_t hud_moon_picture_shown = 0x800DE23C;
inline constexpr uint32_t hud_sun_record = 0x800DE240;
inline constexpr uint32_t hud_moon_record = 0x800DE244;
inline constexpr uint32_t hud_sun_picture = 0x800E68B0;
inline constexpr uint32_t hud_moon_picture = 0x800E68B4;
inline constexpr uint32_t hud_star_picture = 0x800E68B8;
// A vector takes 12 bytes, so this one ends at 0x800D9530 and the moon's starts 8 bytes after
// that; the two can't be walked as one array of 12-byte vectors.
inline constexpr uint32_t hud_sun_light = 0x800D9524;  // f32 x 3 each
inline constexpr uint32_t hud_moon_light = 0x800D9538;
inline constexpr uint32_t hud_sun_colour = 0x800D9508;  // u8 x 3
inline constexpr uint32_t hud_sky_bodies_tag = 0x800CEC60;
inline constexpr uint32_t hud_star_scale = 0x800CEC64;

// Float constants of the sky bodies (game data).
inline constexpr uint32_t hud_c_deg = 0x800CEC68;
inline constexpr uint32_t hud_c_day = 0x800CEC6C;
inline constexpr uint32_t hud_c_low = 0x800CEC70;
inline constexpr uint32_t hud_c_high = 0x800CEC74;
inline constexpr uint32_t hud_c_lift = 0x800CEC78;
inline constexpr uint32_t hud_c_bob_in = 0x800CEC7C;
inline constexpr uint32_t hud_c_bob_out = 0x800CEC80;
inline constexpr uint32_t hud_c_x_scale = 0x800CEC84;
inline constexpr uint32_t hud_c_x_centre = 0x800CEC88;
inline constexpr uint32_t hud_c_y_angle = 0x800CEC8C;
inline constexpr uint32_t hud_c_y_scale = 0x800CEC90;
inline constexpr uint32_t hud_c_y_centre = 0x800CEC94;
inline constexpr uint32_t hud_c_moon_alpha = 0x800CEC98;
// The constants run four bytes apart from hud_c_deg to hud_c_moon_alpha, but this one comes 16
// bytes after the last of them. From here on, use the names rather than stepping through the block
// like an array.
inline constexpr uint32_t hud_c_dim = 0x800CECA8;
inline constexpr uint32_t hud_c_sun_rate = 0x800CECBC;
inline constexpr uint32_t hud_c_sun_offset = 0x800CECC0;
inline constexpr uint32_t hud_c_sun_deg = 0x800CECC8;
// The moon's three constants repeat the sun's spacing 16 bytes later: rate at +0, offset at +4,
// degrees at +12.
inline constexpr uint32_t hud_c_moon_rate = 0x800CECCC;
inline constexpr uint32_t hud_c_moon_offset = 0x800CECD0;
inline constexpr uint32_t hud_c_moon_deg = 0x800CECD8;

// The lens flare.
inline constexpr uint32_t hud_flare_elements = 0x800DDB70;  // 8 x 16 bytes (game data)
// The eight flare elements fill 0x800DDB70 up to 0x800DDBF0, where hud_sun_screen_x begins, so a
// ninth would overwrite the sun's screen position. This word points to the image array: eight
// pointers stored in place would take 32 bytes and run into hud_sky_sprites at 0x800DDC08.
inline constexpr uint32_t hud_flare_images = 0x800DDBF8;  // word: 8 image pointers
inline constexpr uint32_t hud_sun_screen_x = 0x800DDBF0;  // f32
inline constexpr uint32_t hud_sun_screen_y = 0x800DDBF4;
inline constexpr uint32_t hud_sun_in_view = 0x800DA0BC;  // word
inline constexpr uint32_t hud_flare_fade = 0x800E6890;  // u8
inline constexpr uint32_t hud_glare = 0x800D9514;  // f32
inline constexpr uint32_t hud_flare_tag = 0x800CE840;
inline constexpr uint32_t hud_flare_start = 0x800CE844;
inline constexpr uint32_t hud_f_low = 0x800CE848;
inline constexpr uint32_t hud_f_high_x = 0x800CE84C;
inline constexpr uint32_t hud_f_high_y = 0x800CE850;
inline constexpr uint32_t hud_f_fixed_x = 0x800CE854;
inline constexpr uint32_t hud_f_fixed_y = 0x800CE858;
inline constexpr uint32_t hud_f_sky_full = 0x800CE860;
inline constexpr uint32_t hud_f_one = 0x800CE868;
inline constexpr uint32_t hud_f_near = 0x800CE870;
inline constexpr uint32_t hud_f_glare_k = 0x800CE878;
inline constexpr uint32_t hud_f_glare_div = 0x800CE880;
inline constexpr uint32_t hud_f_grow = 0x800CE888;
inline constexpr uint32_t hud_f_grow_most = 0x800CE890;
inline constexpr uint32_t hud_f_grow_cap = 0x800CE898;
inline constexpr uint32_t hud_f_least_size = 0x800CE8A0;
// Record n starts at the base plus 28 * n, so record 2 is at 0x800DDC40. The step differs from the
// 20 bytes of hud_sky_bodies, though both lists end with kind 3.
inline constexpr uint32_t hud_sky_sprites = 0x800DDC08;  // 28-byte records ended by kind 3
inline constexpr uint32_t hud_sprite_count = 0x800DDC00;  // u16
inline constexpr uint32_t hud_sprite_images = 0x800DDC04;  // word: per-sprite image pointers
// Three words in place, at 0x800E68A0, 0x800E68A4 and 0x800E68A8, unlike hud_sprite_images, whose
// one word holds the address of an array.
inline constexpr uint32_t hud_sprite_pictures = 0x800E68A0;  // words: images 399, 400, 401
inline constexpr uint32_t hud_sky_cover = 0x800DA0E8;  // f32
inline constexpr uint32_t hud_sprite_colour = 0x800D9504;  // u8 x 3
inline constexpr uint32_t hud_sprites_tag = 0x800CE8B0;
inline constexpr uint32_t hud_cover_start = 0x800CE8B4;
inline constexpr uint32_t hud_s_distance = 0x800CE8B8;
inline constexpr uint32_t hud_s_near = 0x800CE8BC;
inline constexpr uint32_t hud_s_x_scale = 0x800CE8C0;
inline constexpr uint32_t hud_s_x_centre = 0x800CE8C4;
inline constexpr uint32_t hud_s_daylight = 0x800CE8C8;
inline constexpr uint32_t hud_s_y_scale = 0x800CE8D0;
inline constexpr uint32_t hud_s_y_centre = 0x800CE8D4;
inline constexpr uint32_t hud_s_lift = 0x800CE8D8;
inline constexpr uint32_t hud_s_size = 0x800CE8DC;
inline constexpr uint32_t hud_s_scale = 0x800CE8E8;
inline constexpr uint32_t hud_s_drift = 0x800CE8F0;
inline constexpr uint32_t hud_s_wrap = 0x800CE8F4;
// The word holds the object's address, so field offsets are added to the loaded value and not to
// this constant. The compass word works the same way: its 24-byte record can't lie in place,
// because this word starts 16 bytes after it.
inline constexpr uint32_t hud_object_record = 0x800DB170;  // word: the HUD object (mem::hud_object)
inline constexpr uint32_t hud_compass_record = 0x800DB160;  // word: the 24-byte compass record
inline constexpr uint32_t hud_roster_frame = 0x800D954C;  // word: picture 223, behind each portrait
inline constexpr uint32_t hud_compass_tag = 0x800CE3E0;  // heap source texts
inline constexpr uint32_t hud_object_tag = 0x800CE490;
inline constexpr uint32_t hud_roster_position = 0x800DB180;  // u16: y of the frames' top edge
// hud_roster_frame_scale starts 32 bytes on, so a colour has 8 bytes at most; with four f32
// components each, the four colours would need 64.
inline constexpr uint32_t hud_roster_colours = 0x800CE5E0;  // 4 RGBA frame colours (game data)
inline constexpr uint32_t hud_roster_frame_scale = 0x800CE600;
inline constexpr uint32_t hud_roster_portrait_scales = 0x800CE604;  // 4 f32, one per slot

// The panel's and the compass's float constants (game data).
inline constexpr uint32_t hud_panel_constants = 0x800CE494;
inline constexpr uint32_t hud_panel_constants_end = 0x800CE5D8;
inline constexpr uint32_t hud_compass_constants = 0x800CE3E4;
// One past the last constant: compass_letter3_scale at 0x800CE484 ends here. The block is 164
// bytes long, or 41 f32 values, and a loop over it must stop before this address.
inline constexpr uint32_t hud_compass_constants_end = 0x800CE488;
// The grid's 660 cells fill the 3960 bytes up to hud_current_table, which makes a cell 6 bytes and
// a row 180. The cell at row r and column c is at the base plus 180 * r + 6 * c: row 2, column 5
// gives 390, or 0x800DCD56. A column of 30 lands on the next row's first cell, and a row of 22
// lands on hud_current_table, so both need a range check before use.
inline constexpr uint32_t hud_section_grid = 0x800DCBD0;  // 22 rows of 30 cells {a, b, c}
inline constexpr uint32_t hud_current_table = 0x800DDB48;  // word, right after the grid
// The row sits in the last half of one aligned word and the column in the first half of the next,
// so the two need separate halfword loads.
inline constexpr uint32_t hud_section_row_copy = 0x800D83FE;  // signed halfword
inline constexpr uint32_t hud_section_column_copy = 0x800D8400;
// Load it unsigned before testing for none: a sign-extended 0xFFFF becomes -1 and no longer equals
// 0xFFFF.
inline constexpr uint32_t hud_area_sound = 0x800D90A2;  // u16, 0xFFFF none
inline constexpr uint32_t hud_area_name_format = 0x800CE704;
inline constexpr uint32_t hud_missing_section_format = 0x800CE680;
inline constexpr uint32_t hud_default_area_float = 0x800CE78C;
inline constexpr uint32_t hud_area_kind = 0x800D842C;  // u16

// The lists the area sounds are picked from (game data).
inline constexpr uint32_t hud_area0_list_a = 0x800CE71C;
// The lists follow one another with differing room: 28 bytes for the one above, 48 from here up to
// hud_area11_list, then 16, 12 and 8. A pick needs the length of its own list, because an index
// too large can read from the next one.
inline constexpr uint32_t hud_area0_list_b = 0x800CE738;
inline constexpr uint32_t hud_area11_list = 0x800CE768;
inline constexpr uint32_t hud_area16_list_a = 0x800CE778;
inline constexpr uint32_t hud_area16_list_b = 0x800CE784;
// The buffer lies elsewhere and this word holds its address; 3072 bytes placed here would cover
// hud_ws_screen_request, the flags and the flare elements.
inline constexpr uint32_t hud_ws_buffer = 0x800DDB50;  // word: the 3072-byte buffer
inline constexpr uint32_t hud_ws_tag = 0x800CE830;
inline constexpr uint32_t hud_ws_screen_request = 0x800DDB60;  // word
inline constexpr uint32_t hud_ws_flag = 0x800DDB64;  // u16 each
// Shares an aligned word with hud_ws_flag, so only halfword stores keep the flag and its saved
// value apart.
inline constexpr uint32_t hud_ws_flag_saved = 0x800DDB66;
inline constexpr uint32_t name_entry_vtable = 0x800CF1F0;
inline constexpr uint32_t name_entry_tag = 0x800CF190;
inline constexpr uint32_t name_entry_key_set = 0x800CF194;
// Four bytes lie between this text and name_entry_c_plain, so it can have three characters and the
// ending zero at most.
inline constexpr uint32_t name_entry_key_format = 0x800CF1CC;  // a key's text from its character
inline constexpr uint32_t name_entry_c_plain = 0x800CF1D0;  // f32
inline constexpr uint32_t name_entry_c_framed_green_blue = 0x800CF1D4;
inline constexpr uint32_t name_entry_c_framed_red = 0x800CF1D8;
// A table of functions serves the objects of its own class. The text window's table is a separate
// one, 208 bytes further on, and an object given the wrong address would run another class's
// functions on its virtual calls.
inline constexpr uint32_t details_window_vtable = 0x800CFA20;
inline constexpr uint32_t details_window_text_window_vtable = 0x800CFAF0;
inline constexpr uint32_t hud_normal_sheet = 0x800DA308;  // 8-byte entries ended by a 0 word
inline constexpr uint32_t hud_alternate_sheet = 0x800DA310;

// Group words of the main text table: the address of the group's first text word.
inline constexpr uint32_t hud_texts_271 = 0x800E2FC0;
inline constexpr uint32_t hud_fmt_byte = 0x800CF9E4;
inline constexpr uint32_t hud_fmt_plus = 0x800CF9E8;
inline constexpr uint32_t hud_fmt_minus = 0x800CF9F0;
inline constexpr uint32_t hud_fmt_timed = 0x800CF9F8;
inline constexpr uint32_t hud_fmt_after = 0x800CFA08;
inline constexpr uint32_t hud_fmt_before = 0x800CFA10;
inline constexpr uint32_t hud_fmt_count = 0x800CFA18;
// The two timed constants sit between the texts hud_fmt_timed and hud_fmt_after. The timed format
// has 8 bytes, ending zero included; a longer text would run into this number.
inline constexpr uint32_t hud_timed_base = 0x800CFA00;
inline constexpr uint32_t hud_timed_scale = 0x800CFA04;
inline constexpr uint32_t character_screen_vtable = 0x800CF5B0;
inline constexpr uint32_t character_screen_award_factor = 0x800CF5A8;
inline constexpr uint32_t character_screen_no_row_text = 0x800CF5AC;
inline constexpr uint32_t training_screen_vtable = 0x800CF688;
inline constexpr uint32_t training_screen_nothing_text = 0x800CF680;

// Panel widget: a Widget whose class data is a ListData (widgets/list_data.h offsets).
inline constexpr uint32_t hud_hud_panel_vtable = 0x800CEAC0;
inline constexpr uint32_t hud_panel_tag = 0x800CEAB0;  // source-file tag of the row array
inline constexpr uint32_t hud_panel_alpha_scale = 0x800CEAB4;  // f32: the panel's alpha is divided by it

// List panel.
inline constexpr uint32_t hud_list_panel_vtable = 0x800CF4A0;

// Entry list.
inline constexpr uint32_t hud_entry_list_vtable = 0x800CEDC8;
inline constexpr uint32_t hud_entry_list_tag = 0x800CEDC0;
inline constexpr uint32_t hud_page_stack_vtable = 0x800CEEA0;
inline constexpr uint32_t hud_stack_page_vtable = 0x800CEF70;
inline constexpr uint32_t paged_menu_vtable = 0x800CF2E8;
inline constexpr uint32_t paged_menu_left_edge = 0x800D9568;
// Two bytes after the left edge, so the edges are halfwords, while the start and k constants below
// are spaced as 4-byte values.
inline constexpr uint32_t paged_menu_right_edge = 0x800D956A;
inline constexpr uint32_t paged_menu_backdrops = 0x800DE9C0;
inline constexpr uint32_t paged_menu_page_x = 0x800DE9C8;
inline constexpr uint32_t paged_menu_start_x0 = 0x800CF2C0;
inline constexpr uint32_t paged_menu_start_x2 = 0x800CF2C4;
inline constexpr uint32_t paged_menu_frame_k1 = 0x800CF2E0;
inline constexpr uint32_t paged_menu_frame_k2 = 0x800CF2E4;
// The opening and closing pairs form one run of 16 bytes, apart from the frame pair, which stands
// just before paged_menu_vtable.
inline constexpr uint32_t paged_menu_open_k1 = 0x800CF3C0;
inline constexpr uint32_t paged_menu_open_k2 = 0x800CF3C4;
inline constexpr uint32_t paged_menu_close_k1 = 0x800CF3C8;
inline constexpr uint32_t paged_menu_close_k2 = 0x800CF3CC;
inline constexpr uint32_t paged_menu_load_shown = 0x800DEAC0;  // word: 1 while a save-slot page is shown
inline constexpr uint32_t paged_menu_faded_once = 0x800DE9E0;
inline constexpr uint32_t smooth_list_detail_vtable = 0x800CE910;
inline constexpr uint32_t text_list_detail_vtable = 0x800CECE0;
inline constexpr uint32_t timed_group_detail_vtable = 0x800CEB90;  // the timed group the repair waits in
inline constexpr uint32_t skill_texts = 0x800CF9CC;

// The areas' set-up: the float pairs stored over the default pair, and the starts (f32).
inline constexpr uint32_t hud_area0_floats = 0x800CE7D4;
// An area's floats address has a single f32 to itself: area 6's start x follows at 0x800CE7E4,
// four bytes on. A second float read from behind it would be that start coordinate.
inline constexpr uint32_t hud_area6_floats = 0x800CE7E0;
inline constexpr uint32_t hud_area7_floats = 0x800CE7F0;
inline constexpr uint32_t hud_area8_floats = 0x800CE7FC;
inline constexpr uint32_t hud_area9_floats = 0x800CE800;
inline constexpr uint32_t hud_area12_floats = 0x800CE810;
inline constexpr uint32_t hud_area16_floats = 0x800CE820;
inline constexpr uint32_t hud_area0_start_x = 0x800CE7D8;  // f32: where an area's usual start sits
inline constexpr uint32_t hud_area0_start_z = 0x800CE7DC;
// Declared ahead of the area's x and z but placed after them in memory: x is at 0x800CE7E4, z at
// 0x800CE7E8 and this one at 0x800CE7EC.
inline constexpr uint32_t hud_area6_spot1_start = 0x800CE7EC;
inline constexpr uint32_t hud_area6_start_x = 0x800CE7E4;
inline constexpr uint32_t hud_area6_start_z = 0x800CE7E8;
inline constexpr uint32_t hud_area7_start_x = 0x800CE7F4;
inline constexpr uint32_t hud_area7_start_z = 0x800CE7F8;
inline constexpr uint32_t hud_area9_spot0_start = 0x800CE804;
inline constexpr uint32_t hud_area11_start_x = 0x800CE808;
inline constexpr uint32_t hud_area11_start_z = 0x800CE80C;
inline constexpr uint32_t hud_area12_start = 0x800CE814;
inline constexpr uint32_t hud_area13_start_x = 0x800CE818;
inline constexpr uint32_t hud_area13_start_z = 0x800CE81C;
inline constexpr uint32_t hud_area16_start = 0x800CE824;

// Each area's section table.
inline constexpr uint32_t area0_sections = 0x800DB190;
// The section tables lie back to back in area order, with unequal lengths: 2076 bytes for area 0,
// 240 for area 1, 264 for area 2. An area's table therefore can't be found by multiplying the area
// number; it has to be chosen by name. The spacing is a multiple of 12 bytes throughout.
inline constexpr uint32_t area1_sections = 0x800DB9AC;
inline constexpr uint32_t area2_sections = 0x800DBA9C;
inline constexpr uint32_t area3_sections = 0x800DBBA4;
inline constexpr uint32_t area4_sections = 0x800DBBE0;
inline constexpr uint32_t area5_sections = 0x800DBDE4;
inline constexpr uint32_t area6_sections = 0x800DBE74;
inline constexpr uint32_t area7_sections = 0x800DBFAC;
inline constexpr uint32_t area8_sections = 0x800DC108;
inline constexpr uint32_t area9_sections = 0x800DC2AC;
inline constexpr uint32_t area10_sections = 0x800DC378;
inline constexpr uint32_t area11_sections = 0x800DC3C0;
inline constexpr uint32_t area12_sections = 0x800DC504;
inline constexpr uint32_t area13_sections = 0x800DC804;
inline constexpr uint32_t area14_sections = 0x800DC9C0;
inline constexpr uint32_t area15_sections = 0x800DCA20;
// This last table has 348 bytes before hud_section_grid at 0x800DCBD0; a longer one would overlap
// the grid's first cells.
inline constexpr uint32_t area16_sections = 0x800DCA74;

// The compass (f32): the frame's scale, the axes, the letters' colour and their places.
inline constexpr uint32_t compass_scale = 0x800CE404;
inline constexpr uint32_t compass_axis_long = 0x800CE408;
inline constexpr uint32_t compass_axis_short = 0x800CE40C;
// compass_letter0_alpha starts 24 bytes on, twice what three packed f32 values take, so don't
// derive the next address from the component count.
inline constexpr uint32_t compass_letter_colour = 0x800CE410;  // RGB scaled by the brightness
inline constexpr uint32_t compass_letter0_alpha = 0x800CE428;
inline constexpr uint32_t compass_letter0_x = 0x800CE42C;
// Letter 0 has its half before its y, while letters 1 to 3 have y first. Code that reads the
// letters through one shared layout would swap the two values for this letter.
inline constexpr uint32_t compass_letter0_half = 0x800CE430;
inline constexpr uint32_t compass_letter0_y = 0x800CE434;
inline constexpr uint32_t compass_letter0_scale = 0x800CE43C;
// A letter's group takes 24 bytes, so letter n's alpha is at 0x800CE428 plus 24 * n; letter 2
// gives 0x800CE458. The scale stands at +20 in each of the four groups.
inline constexpr uint32_t compass_letter1_alpha = 0x800CE440;
inline constexpr uint32_t compass_letter1_x = 0x800CE444;
inline constexpr uint32_t compass_letter1_y = 0x800CE448;
inline constexpr uint32_t compass_letter1_half = 0x800CE44C;
inline constexpr uint32_t compass_letter1_scale = 0x800CE454;
inline constexpr uint32_t compass_letter2_alpha = 0x800CE458;
inline constexpr uint32_t compass_letter2_x = 0x800CE45C;
inline constexpr uint32_t compass_letter2_y = 0x800CE460;
inline constexpr uint32_t compass_letter2_half = 0x800CE464;
inline constexpr uint32_t compass_letter2_scale = 0x800CE46C;
inline constexpr uint32_t compass_letter3_alpha = 0x800CE470;
inline constexpr uint32_t compass_letter3_x = 0x800CE474;
inline constexpr uint32_t compass_letter3_y = 0x800CE478;
inline constexpr uint32_t compass_letter3_half = 0x800CE47C;
inline constexpr uint32_t compass_letter3_scale = 0x800CE484;

// The picture tables: each table's entries and the count word after them.
inline constexpr uint32_t item_picture_count = 0x800DEF78;
// The entries end where their count word begins, 48 bytes on, and the next table starts right
// after that word. An added entry would overwrite the count, so a table can't grow in place.
inline constexpr uint32_t screen_key_pictures = 0x800DEF7C;
inline constexpr uint32_t screen_key_picture_count = 0x800DEFAC;
inline constexpr uint32_t hand_pictures = 0x800DEFB0;
inline constexpr uint32_t hand_picture_count = 0x800DEFBC;
inline constexpr uint32_t school_pictures = 0x800DEFC0;
inline constexpr uint32_t school_picture_count = 0x800DEFD8;
inline constexpr uint32_t spell_key_pictures = 0x800DEFDC;
inline constexpr uint32_t spell_key_picture_count = 0x800DF000;

// The description rows of the detail windows.
inline constexpr uint32_t potion_description_rows = 0x800CF760;
// The potion rows above have 64 bytes, these have 332 up to the spell rows, and the spell rows
// have 224 up to skill_texts.
inline constexpr uint32_t item_description_rows = 0x800CF7A0;
inline constexpr uint32_t spell_description_rows = 0x800CF8EC;

// The clock panel (f32 unless marked): the hour's day, night, dawn and dusk, the dial, the markers.
inline constexpr uint32_t panel_frame_scale = 0x800CE4B4;
// panel_moon_scale comes 32 bytes on, where four packed f32 values would end after 16. The RGB
// colours of day and night show the same wider spacing, with 24 bytes up to their weights.
inline constexpr uint32_t panel_moon_colour = 0x800CE4B8;  // RGBA scaled by the brightness
inline constexpr uint32_t panel_moon_scale = 0x800CE4D8;
inline constexpr uint32_t panel_minutes_per_unit = 0x800CE4DC;
inline constexpr uint32_t panel_minutes_per_hour = 0x800CE4E0;
inline constexpr uint32_t panel_marker_angle_step = 0x800CE4E4;
inline constexpr uint32_t panel_day_start = 0x800CE4E8;
inline constexpr uint32_t panel_day_end = 0x800CE4EC;
inline constexpr uint32_t panel_day_colour = 0x800CE4F0;  // RGB
inline constexpr uint32_t panel_day_weight = 0x800CE508;
inline constexpr uint32_t panel_night_start = 0x800CE50C;
inline constexpr uint32_t panel_dawn_start = 0x800CE510;
inline constexpr uint32_t panel_night_colour = 0x800CE514;  // RGB
inline constexpr uint32_t panel_night_weight = 0x800CE52C;
inline constexpr uint32_t panel_dawn_end = 0x800CE530;
// Dawn has a rate and a base for red, and a from value as well for green and blue. The weight has
// from, rate and total instead, so the four can't share one layout.
inline constexpr uint32_t panel_dawn_red_rate = 0x800CE534;
inline constexpr uint32_t panel_dawn_red_base = 0x800CE538;
inline constexpr uint32_t panel_dawn_green_from = 0x800CE540;
inline constexpr uint32_t panel_dawn_green_rate = 0x800CE544;
inline constexpr uint32_t panel_dawn_green_base = 0x800CE548;
inline constexpr uint32_t panel_dawn_blue_from = 0x800CE550;
inline constexpr uint32_t panel_dawn_blue_rate = 0x800CE554;
inline constexpr uint32_t panel_dawn_blue_base = 0x800CE558;
inline constexpr uint32_t panel_dawn_weight_from = 0x800CE560;
inline constexpr uint32_t panel_dawn_weight_rate = 0x800CE564;
inline constexpr uint32_t panel_dawn_weight_total = 0x800CE568;
inline constexpr uint32_t panel_dusk_start = 0x800CE56C;
inline constexpr uint32_t panel_dusk_end = 0x800CE570;
// From the end hour to the weight total, dusk repeats dawn's layout 0x40 bytes later:
// panel_dawn_red_rate at 0x800CE534 matches this one at 0x800CE574. The start hours don't follow
// that step, since panel_dawn_start is at 0x800CE510 and panel_dusk_start at 0x800CE56C.
inline constexpr uint32_t panel_dusk_red_rate = 0x800CE574;
inline constexpr uint32_t panel_dusk_red_base = 0x800CE578;
inline constexpr uint32_t panel_dusk_green_from = 0x800CE580;
inline constexpr uint32_t panel_dusk_green_rate = 0x800CE584;
inline constexpr uint32_t panel_dusk_green_base = 0x800CE588;
inline constexpr uint32_t panel_dusk_blue_from = 0x800CE590;
inline constexpr uint32_t panel_dusk_blue_rate = 0x800CE594;
inline constexpr uint32_t panel_dusk_blue_base = 0x800CE598;
inline constexpr uint32_t panel_dusk_weight_from = 0x800CE5A0;
inline constexpr uint32_t panel_dusk_weight_rate = 0x800CE5A4;
inline constexpr uint32_t panel_dusk_weight_total = 0x800CE5A8;
inline constexpr uint32_t panel_dial_alpha = 0x800CE5AC;
inline constexpr uint32_t panel_dial_scale = 0x800CE5B4;
inline constexpr uint32_t panel_marker_radius = 0x800CE5B8;
inline constexpr uint32_t panel_marker_centre_x = 0x800CE5BC;
inline constexpr uint32_t panel_marker_centre_y = 0x800CE5C0;
inline constexpr uint32_t panel_marker_half = 0x800CE5C4;
inline constexpr uint32_t panel_day_marker_scale = 0x800CE5CC;
// The last f32 of the panel block; it ends at hud_panel_constants_end, so a constant added behind
// it would fall outside the range.
inline constexpr uint32_t panel_night_marker_scale = 0x800CE5D4;

}  // namespace game::mem
