#pragma once
// Console addresses of the assets code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t load_mode = 0x800E4850;  // s32: 0 shared, else private
inline constexpr uint32_t relocate_table = 0x800E4854;  // 15 function addresses
inline constexpr uint32_t setup_table = 0x800E4890;  // 15 function addresses
inline constexpr uint32_t header_sizes = 0x800E48CC;  // 15 x s32
inline constexpr uint32_t slot_count = 0x800E4908;  // u8: animation cache slots
inline constexpr uint32_t stat_bytes = 0x800E490C;  // 15 x s32
inline constexpr uint32_t stat_items = 0x800E4948;  // 15 x s32
inline constexpr uint32_t loaded_table = 0x800E4984;  // address of u32[count]
inline constexpr uint32_t holder_table = 0x800E4988;  // address of s8[count]
inline constexpr uint32_t directory = 0x800E498C;
inline constexpr uint32_t data_base = 0x800E4990;
inline constexpr uint32_t assets_count = 0x800E4994;

// Game data: source-file tags passed to HeapAlloc/HeapFree and RomRead.
inline constexpr uint32_t module_tag = 0x800D5514;
inline constexpr uint32_t rom_tag = 0x800D5500;
inline constexpr uint32_t resource_tag = 0x800D55F0;
inline constexpr uint32_t kind10_tag = 0x800D5610;
inline constexpr uint32_t kind11_tag = 0x800D5620;
inline constexpr uint32_t kind12_tag = 0x800D5600;
inline constexpr uint32_t text_tag = 0x800D5630;
inline constexpr uint32_t kind14_tag = 0x800D5640;

inline constexpr uint32_t animation_record_default = 0x800D5518;  // word copied into a new animation record's +0x1C

}  // namespace game::mem
