#pragma once
// Record layouts of the dialogue engine: a loaded conversation tree (DialogTree, the data of a
// text item) with its nodes and their commands, and the state of one conversation
// (DialogState, embedded in its owner) with its output slots. The scene code reads the same
// records: a tree's table entries are its speakers, the state's speaker value the one in focus.
#include <cstdint>

namespace game::mem {

// DialogTree: read only, except the node flags and the command arguments.
namespace dialog_tree {
inline constexpr uint32_t nodes = 0x00;        // word: the dialog_node array
inline constexpr uint32_t table = 0x04;        // word: dialog_table_entry array
inline constexpr uint32_t text_base = 0x08;    // word: node texts lie here plus their offset
inline constexpr uint32_t end_flag = 0x0E;     // u16: the game flag the scene sets at its end
inline constexpr uint32_t text_size = 0x10;    // u16: the bytes of text at the text base (the engine does not read it)
inline constexpr uint32_t node_count = 0x12;   // u8: also the number of texts the scene prepares
inline constexpr uint32_t table_count = 0x13;  // u8: at most 16
// u8: the replay mode (2 or 4 offer children already visited again), which is also the kind of
// scene the text plays in (2 and 4 the box scenes).
inline constexpr uint32_t replay = 0x14;
inline constexpr uint32_t box_flag = 0x15;     // u8: handed to the message box's set-up
}  // namespace dialog_tree

// An 8-byte entry of the tree's table, copied into the state: the scene's speakers.
namespace dialog_table_entry {
inline constexpr uint32_t actor = 0x0;  // word
inline constexpr uint32_t id = 0x4;     // u16
inline constexpr uint32_t size = 8;
}  // namespace dialog_table_entry

// DialogNode (56 bytes; node 0 is the root).
namespace dialog_node {
inline constexpr uint32_t commands = 0x00;  // 4 dialog_command records
inline constexpr uint32_t text = 0x20;      // s16: offset from the text base
inline constexpr uint32_t text_length = 0x22;  // u16: the text's length (the engine does not read it)
inline constexpr uint32_t min = 0x24;       // u16
inline constexpr uint32_t max = 0x26;       // u16: 65000 no maximum
inline constexpr uint32_t children = 0x28;  // 8 x u8, 0xFF ends
inline constexpr uint32_t number = 0x30;    // u8: the node's own index (the engine does not read it)
inline constexpr uint32_t flags = 0x31;     // u8: bit 7 visited, bits 0-2 type
inline constexpr uint32_t size = 56;
}  // namespace dialog_node

// DialogCommand (8 bytes).
namespace dialog_command {
inline constexpr uint32_t argument = 0x00;  // u16
inline constexpr uint32_t kind = 0x02;      // u8
inline constexpr uint32_t size = 8;
}  // namespace dialog_command

// DialogState: one conversation (0x117 bytes used).
namespace dialog_state {
inline constexpr uint32_t slots = 0x04;       // 9 dialog_slot records
inline constexpr uint32_t table = 0x70;       // 16 dialog_table_entry records: the tree's table
inline constexpr uint32_t list = 0xF0;        // 12 x u16, 0 free
inline constexpr uint32_t wait = 0x108;       // u16: set by kind-15 commands; the scene's shot mode
inline constexpr uint32_t speaker = 0x10A;    // u16: the speaker value, the one in focus
inline constexpr uint32_t base = 0x10C;       // u16
inline constexpr uint32_t selection = 0x10E;  // u16: 0xFFFF none
inline constexpr uint32_t pending = 0x110;    // u8: 0xFF none
inline constexpr uint32_t ended = 0x111;      // u8
inline constexpr uint32_t flag_a = 0x112, flag_c = 0x113, flag_b = 0x114;  // u8
inline constexpr uint32_t started = 0x115;    // u8
inline constexpr uint32_t hub = 0x116;        // u8: 0xFF none
}  // namespace dialog_state

// DialogSlot (12 bytes): an output slot of the state.
namespace dialog_slot {
inline constexpr uint32_t speaker = 0x00;  // u16
inline constexpr uint32_t text = 0x04;     // word
inline constexpr uint32_t node = 0x08;     // u8: 0xFF free
inline constexpr uint32_t size = 12;
}  // namespace dialog_slot

}  // namespace game::mem
