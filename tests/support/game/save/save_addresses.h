#pragma once
// The save buffer's console addresses, offsets and widths as the tests know them, written out
// on their own so that a wrong constant in the game code is not copied into the expectations.
#include <cstdint>

namespace savetest::sv {
inline constexpr uint32_t buffer_size = 7168, snapshot_size = 3072, stream_bits = 15872;
// Full-save sections, the checksum word, and the snapshot buffer's word.
inline constexpr uint32_t s_header = 0, s_position = 64, s_flags = 128, s_picture = 768, s_pieces = 4864,
                          s_stream = 4928, s_chart = 6912, s_checksum = 7164;
inline constexpr uint32_t snapshot_buffer = 0x800DDB50;
// Header, world position (a MapPoint), chart.
inline constexpr uint32_t h_ticks = 0, h_ids = 4, h_name = 12;
inline constexpr uint32_t point_size = 44, wp_x = 0x20, wp_z = 0x22, wp_map = 0x24, wp_map_2 = 0x26;
inline constexpr uint32_t chart_count = 0x800E0A70, chart_records = 0x800E0A74, chart_order = 0x800E0B58;
inline constexpr uint32_t chart_limit = 19, chart_records_size = 228;
// Globals.
inline constexpr uint32_t clock_record = 0x800E303C, party_record = 0x800D9684, entity_table = 0x800E2830;
inline constexpr uint32_t spell_table = 0x800E2B30, leader_actor = 0x800D8130, entry_point = 0x800D906C;
inline constexpr uint32_t entry_map_2 = 0x800D9092, world_placed = 0x800D813E, recording = 0x800DA38C;
inline constexpr uint32_t map_id_2 = 0x800D8416;
inline constexpr uint32_t high_flag_marker = 3617;
// Records: clock, party, entity table, character.
inline constexpr uint32_t c_weather_kind = 0x06, c_intensity = 0x08, c_haze = 0x0C, c_storm = 0x10, c_time = 0x20,
                          c_ticks_all = 0x34;
inline constexpr uint32_t p_inventory = 0x10, p_word = 0x14, p_ticks_18 = 0x18, p_ticks_1c = 0x1C, p_ticks_20 = 0x20,
                          p_count = 0x24;
inline constexpr uint32_t e_record = 0x10, er_leader_id = 0x4C80;
inline constexpr uint32_t ch_id = 0x00, ch_name = 0x04;
inline constexpr uint32_t inventory_read_slot = 4, inventory_write_slot = 5;  // vtable bytes 0x20, 0x28
// The stream.
inline constexpr uint32_t member_id_at = 100;
inline constexpr uint32_t weather = 0x800E6830, weather_size = 16;
inline constexpr uint32_t w_intensity = 0x0, w_haze = 0x4, w_storm = 0x8, w_kind = 0xC;
inline constexpr uint32_t option_level_1 = 0x800DA0E0, option_level_2 = 0x800DA0E4, option_switch = 0x800D9688;
inline constexpr uint32_t pending_weather = 0x800DA4F4;
inline constexpr uint32_t weather_scale = 0x800CDDC0, option_scale = 0x800CDDD0, read_scale = 0x800CDDF8;
inline constexpr uint32_t thresholds[5] = {0x800CDDC4, 0x800CDDC8, 0x800CDDCC, 0x800CDDD4, 0x800CDDD8};
inline constexpr uint32_t high_bits[5] = {0x800CDDE0, 0x800CDDE8, 0x800CDDF0, 0x800CDE00, 0x800CDE08};
// The picture.
inline constexpr uint32_t picture = 0x800DA4F0, picture_size = 4096;
inline constexpr uint32_t pic_a = 0x800CDE54, pic_b = 0x800CDE58, pic_c = 0x800CDE60;
inline constexpr uint32_t pic_thresholds[4] = {0x800CDE5C, 0x800CDE64, 0x800CDE68, 0x800CDE6C};
// Routines of other areas the save code calls.
namespace calls {
inline constexpr uint32_t write_map_pieces = 0x80049760, read_map_pieces = 0x80049868, query_by_id = 0x80074C5C;
inline constexpr uint32_t new_party = 0x800746E0, free_party = 0x80074720;
inline constexpr uint32_t get_clock_time = 0x8007C0E8, set_clock_time = 0x8007C0F0;
inline constexpr uint32_t store_clock_record = 0x8007BBFC, take_clock_weather = 0x8007BC4C;
inline constexpr uint32_t set_option_switch = 0x800420A0;
inline constexpr uint32_t sync_character_copies = 0x80017D9C, get_character_copy = 0x80017EAC,
                          set_character_copy = 0x80017F3C;
inline constexpr uint32_t write_party_member = 0x800193AC, read_party_member = 0x80019498;
inline constexpr uint32_t write_character = 0x8001918C, read_character = 0x8001928C;
inline constexpr uint32_t write_leader_extra = 0x80019028, read_leader_extra = 0x800190EC;
}  // namespace calls
}  // namespace savetest::sv
