#pragma once
// Console addresses of the save code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t crc_table_pointer = 0x800E6560;  // word: the table on the heap, 0 when none
inline constexpr uint32_t crc_table_tag = 0x800D6AC0;  // source tag of the table's heap block
inline constexpr uint32_t entry_point = 0x800D906C;  // the MapPoint the world resumes at
inline constexpr uint32_t world_placed = 0x800D813E;  // u16
inline constexpr uint32_t recording = 0x800DA38C;  // u16: map points are recorded
inline constexpr uint32_t map_id_2 = 0x800D8416;  // u16: the live second map id
inline constexpr uint32_t weather = 0x800E6830;
inline constexpr uint32_t pending_weather = 0x800DA4F4;  // word: 1 after a load
inline constexpr uint32_t weather_scale = 0x800CDDC0;
inline constexpr uint32_t option_scale = 0x800CDDD0;
inline constexpr uint32_t read_scale = 0x800CDDF8;
inline constexpr uint32_t stream_tag = 0x800CDDB0;
inline constexpr uint32_t copies = 0x800DA4E0;
inline constexpr uint32_t copies_tag = 0x800CDD80;
inline constexpr uint32_t save_picture = 0x800DA4F0;  // word: the held picture, 0 when none
inline constexpr uint32_t picture_tag = 0x800CDE10;  // its heap file tag
inline constexpr uint32_t pic_b = 0x800CDE58;
inline constexpr uint32_t pic_c = 0x800CDE60;

// The state stream's scaled floats and the save picture's rectangle.
inline constexpr uint32_t stream_intensity_threshold = 0x800CDDC4;
inline constexpr uint32_t stream_haze_threshold = 0x800CDDC8;
inline constexpr uint32_t stream_storm_threshold = 0x800CDDCC;
inline constexpr uint32_t stream_effect_level_threshold = 0x800CDDD4;
inline constexpr uint32_t stream_ambient_level_threshold = 0x800CDDD8;
inline constexpr uint32_t stream_intensity_high = 0x800CDDE0;  // f64 added back when bit 31 is set
inline constexpr uint32_t stream_haze_high = 0x800CDDE8;
inline constexpr uint32_t stream_storm_high = 0x800CDDF0;
inline constexpr uint32_t stream_effect_level_high = 0x800CDE00;
inline constexpr uint32_t stream_ambient_level_high = 0x800CDE08;
inline constexpr uint32_t picture_x_threshold = 0x800CDE5C;  // f32: the save picture's source rectangle
inline constexpr uint32_t picture_y_threshold = 0x800CDE64;
inline constexpr uint32_t picture_height_threshold = 0x800CDE6C;

}  // namespace game::mem
