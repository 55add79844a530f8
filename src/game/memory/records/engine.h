#pragma once
// Record layouts of the game's engine services: the asset archive's directory and the items it
// loads, the asset load queue (mem::load_queue)
// and the deferred free queue (mem::far_cells_free_queue) with their entries, the timed-effect
// lists that screens keep and their effects with the class table every effect points at, the
// game flag table (at the mem::flag_table word) with its nodes and the flag groups of game
// data, and the cartridge loader's requests (at the mem::requests word). Field offsets, sizes
// and the values of fields two areas share.
#include <cstdint>

namespace game::mem {

// AssetLoadQueue: 32 entries, then their count.
namespace asset_load_queue {
inline constexpr uint32_t entries = 0x000;  // 32 asset_load_entry records
inline constexpr uint32_t count = 0x200;    // u16: entries in use
}  // namespace asset_load_queue

// An asset load queue entry (16 bytes).
namespace asset_load_entry {
inline constexpr uint32_t size = 16;
inline constexpr uint32_t destination = 0x00;  // word: the word that receives the loaded item
inline constexpr uint32_t extra = 0x04;        // u32: the extra argument of load type 0
inline constexpr uint32_t id = 0x08;           // u32: the asset id, 0 nothing
inline constexpr uint32_t type = 0x0C;         // u16: the load type, 0 to 8
inline constexpr uint32_t deferred = 0x0E;     // u8: 0 load at the next run, else deferred
}  // namespace asset_load_entry

// FreeQueue: 256 entries, then their count.
namespace free_queue {
inline constexpr uint32_t entries = 0x000;  // 256 free_queue_entry records
inline constexpr uint32_t count = 0x800;    // u16: entries in use
}  // namespace free_queue

// A deferred free queue entry (8 bytes).
namespace free_queue_entry {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t object = 0x0;  // word: the item to release
inline constexpr uint32_t kind = 0x4;    // u16: the kind of release, 0 to 8
inline constexpr uint32_t frames = 0x6;  // u16: runs to wait before the release
}  // namespace free_queue_entry

// TimedEffectList (16 bytes, in the screen that keeps it).
namespace timed_effect_list {
inline constexpr uint32_t size = 16;
inline constexpr uint32_t slots = 0x04;     // word: the slot array, one effect address or 0 per slot
inline constexpr uint32_t count = 0x08;     // s32: effects in the list
inline constexpr uint32_t capacity = 0x0C;  // s32: slots
}  // namespace timed_effect_list

// TimedEffect (heap object): the fields every effect begins with, then its class's values.
namespace timed_effect {
inline constexpr uint32_t elapsed = 0x00;      // f32: ticks
inline constexpr uint32_t duration = 0x04;     // f32: ticks
inline constexpr uint32_t class_table = 0x08;  // word: the timed_effect_class table (game data)
inline constexpr uint32_t target = 0x0C;       // word: the byte or halfword driven
inline constexpr uint32_t ramp_start = 0x10;   // f32: the ramps' start value
inline constexpr uint32_t ramp_end = 0x14;     // f32: the ramps' end value
inline constexpr uint32_t curve = 0x10;        // f64[6]: the curves' parameters
inline constexpr uint32_t curve_start = 0x40;  // f64: the curves' start value
inline constexpr uint32_t curve_end = 0x48;    // f64: the curves' end value
inline constexpr uint32_t curve_size = 48;     // bytes of curve parameters
inline constexpr uint32_t size = 80;           // what the screens and the HUD allocate for one, curves included
}  // namespace timed_effect

// RemoveWhenDoneEffect (20 bytes): a timed_effect that removes its widget once its child
// effect is done.
namespace remove_when_done_effect {
inline constexpr uint32_t child = 0x0C;   // word: the child timed_effect
inline constexpr uint32_t widget = 0x10;  // word: the widget removed at the end
inline constexpr uint32_t size = 20;
}  // namespace remove_when_done_effect

// An effect class's table (game data): mem::virtual_entry records, one per slot, at these
// offsets. The destroy entry's flags: bit 0 frees the object too.
namespace timed_effect_class {
inline constexpr uint32_t destroy = 0x08;          // (object, flags)
inline constexpr uint32_t step = 0x10;             // (object, u32 ticks)
inline constexpr uint32_t apply = 0x18;            // (object, f32 progress)
inline constexpr uint32_t value = 0x20;            // (object, f32 progress) -> integer
}  // namespace timed_effect_class

// GameFlagTable (loaded whole from the cartridge).
namespace game_flag_table {
inline constexpr uint32_t total = 0x00;    // u16: nodes
inline constexpr uint32_t plain = 0x04;    // u16: nodes below this index are plain flags
inline constexpr uint32_t changed = 0x06;  // u16: 1 when a value changed since the last update
inline constexpr uint32_t nodes = 0x08;    // word: the flag_node array (an offset until FlagTableInit)
inline constexpr uint32_t inputs = 0x0C;   // word: u16 node indices (likewise)
inline constexpr uint32_t keys = 0x10;     // word: {u16 value, u16 key} pairs sorted by key
}  // namespace game_flag_table

// FlagNode (8 bytes).
namespace flag_node {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t constant = 0;     // u16: the pattern or the comparison value
inline constexpr uint32_t first_input = 2;  // u16: index of the first input in the input list
inline constexpr uint32_t kind = 4;         // u8: 0 set logic, 1 pattern, 2 count, kind_plain
inline constexpr uint32_t op = 5;           // u8: the operation
inline constexpr uint32_t value = 6;        // u8: 0 or 1
inline constexpr uint32_t inputs = 7;       // u8: number of inputs
inline constexpr uint8_t kind_plain = 3;
}  // namespace flag_node

// A flag group (8 bytes, game data): a range of flags that holds one value.
namespace flag_group {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t first = 0;  // u16: the first flag
inline constexpr uint32_t last = 2;   // u16: the last flag
inline constexpr uint32_t value = 4;  // u16: the stored value
inline constexpr uint32_t key = 6;    // u8
}  // namespace flag_group

// The asset archive's directory (on the cartridge at the word mem::directory): an 8-byte header
// whose first word is the item count, then one asset_dir_entry per item.
namespace asset_directory {
inline constexpr uint32_t count = 0x0;    // u32: items
inline constexpr uint32_t entries = 0x8;  // the asset_dir_entry records
}  // namespace asset_directory

// An entry of the asset directory (16 bytes, entry id at [mem::directory] + 8 + size * id).
namespace asset_dir_entry {
inline constexpr uint32_t size = 16;
inline constexpr uint32_t kind = 0x0;      // u16: 0 to 14
inline constexpr uint32_t packing = 0x2;   // s16: 0 stored as is, 1 LZO1X, 2 NRV2B
inline constexpr uint32_t stored = 0x4;    // u32: bytes on the cartridge
inline constexpr uint32_t unpacked = 0x8;  // u32: bytes of the item's data
inline constexpr uint32_t offset = 0xC;    // u32: from the data base
}  // namespace asset_dir_entry

// The header every loaded item begins with; kinds 0, 11, 12 and 14 keep their data block after it.
namespace asset_item {
inline constexpr uint32_t id = 0x0;    // s32: the item id, -1 for a private load
inline constexpr uint32_t zero = 0x4;  // u32: 0
inline constexpr uint32_t data = 0x8;  // word: the data block (kinds 0, 11, 12 and 14)
}  // namespace asset_item

// An item group's data (kind 12, relocated in place): the kind-11 items it holds.
namespace item_group_data {
inline constexpr uint32_t members = 0x00;  // word: member ids, loaded into item addresses
inline constexpr uint32_t count = 0x0C;    // u32: members
inline constexpr uint32_t entries = 0x18;  // word: count 16-byte entries, the first word a member's data
inline constexpr uint32_t extra = 0x1C;    // word: relocated, not read here
inline constexpr uint32_t entry_size = 16;
}  // namespace item_group_data

// RomRequest (40 bytes, 8 in an array from the game heap).
namespace rom_request {
inline constexpr uint32_t size = 40;
inline constexpr uint32_t reply_buf = 0x00;    // the reply queue's one message
inline constexpr uint32_t reply_q = 0x04;      // OSMesgQueue: message 0 when the copy is done
inline constexpr uint32_t destination = 0x1C;  // word: 8-byte aligned
inline constexpr uint32_t rom = 0x20;          // u32: the cartridge address (even)
inline constexpr uint32_t count = 0x24;        // u32: bytes (even)
}  // namespace rom_request

// The data of an item group's member (kind 11) and of a kind-14 item as their loading
// relocates them: the words stored as offsets from the data's start.
namespace member_item_data {
inline constexpr uint32_t table = 0x0C;  // word
}  // namespace member_item_data
namespace kind14_data {
inline constexpr uint32_t first = 0x08;   // word
inline constexpr uint32_t second = 0x0C;  // word
}  // namespace kind14_data

}  // namespace game::mem
