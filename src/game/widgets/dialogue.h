#pragma once
// The dialogue engine: conversation trees loaded from the cartridge, walked one step at a
// time for the message boxes. What the commands do to the world is up to three callbacks of
// the game's dialogue code, kept in words of game memory.
//   dialogue_tree.cpp      callback setters, node accessors and visited marks, the
//                          conversation state and its nine output slots, the table copy,
//                          queueing by fraction, saving and restoring command arguments
//   dialogue_commands.cpp  the command runners: evaluation, state and action commands, the
//                          node action and its pending mark
//   dialogue_walk.cpp      DialogRun with its start and advance steps
#include <cstdint>

#include "recomp/context.h"
#include "recomp/memory.h"

namespace game {

namespace dialog {

// DialogTree.
inline constexpr uint32_t tree_nodes = 0x00;       // u32: node array
inline constexpr uint32_t tree_table = 0x04;       // u32: 8-byte entries {u32, u16}
inline constexpr uint32_t tree_text_base = 0x08;   // u32
inline constexpr uint32_t tree_node_count = 0x12;  // u8
inline constexpr uint32_t tree_table_count = 0x13; // u8
inline constexpr uint32_t tree_replay = 0x14;      // u8: 2 or 4 offer visited children again

// DialogNode (56 bytes).
inline constexpr uint32_t node_size = 56;
inline constexpr uint32_t node_commands = 0x00;  // 4 x DialogCommand
inline constexpr uint32_t node_text = 0x20;      // s16 offset from the text base
inline constexpr uint32_t node_min = 0x24;       // u16
inline constexpr uint32_t node_max = 0x26;       // u16; 65000 = no maximum
inline constexpr uint32_t node_children = 0x28;  // 8 x u8, 0xFF ends
inline constexpr uint32_t node_flags = 0x31;     // u8: bit 7 visited, bits 0-2 type
inline constexpr uint32_t command_count = 4;
inline constexpr uint32_t child_count = 8;
inline constexpr uint16_t no_maximum = 65000;

// DialogCommand (8 bytes): u16 argument, u8 kind.
inline constexpr uint32_t command_size = 8;
inline constexpr uint32_t command_argument = 0x00;
inline constexpr uint32_t command_kind = 0x02;

// DialogState.
inline constexpr uint32_t state_slots = 0x04;       // 9 x DialogSlot
inline constexpr uint32_t state_table = 0x70;       // 16 x 8 bytes
inline constexpr uint32_t state_list = 0xF0;        // 12 x u16, 0 = free
inline constexpr uint32_t state_wait = 0x108;       // u16
inline constexpr uint32_t state_speaker = 0x10A;    // u16
inline constexpr uint32_t state_base = 0x10C;       // u16
inline constexpr uint32_t state_selection = 0x10E;  // u16, 0xFFFF = none
inline constexpr uint32_t state_pending = 0x110;    // u8, 0xFF = none
inline constexpr uint32_t state_ended = 0x111;      // u8
inline constexpr uint32_t state_flag_a = 0x112;     // u8
inline constexpr uint32_t state_flag_c = 0x113;     // u8
inline constexpr uint32_t state_flag_b = 0x114;     // u8
inline constexpr uint32_t state_started = 0x115;    // u8
inline constexpr uint32_t state_hub = 0x116;        // u8, 0xFF = none
inline constexpr uint32_t slot_count = 9;
inline constexpr uint32_t table_capacity = 16;
inline constexpr uint32_t list_capacity = 12;

// DialogSlot (12 bytes).
inline constexpr uint32_t slot_size = 12;
inline constexpr uint32_t slot_speaker = 0x00;  // u16
inline constexpr uint32_t slot_text = 0x04;     // u32
inline constexpr uint32_t slot_node = 0x08;     // u8, 0xFF = free

inline constexpr uint8_t none = 0xFF;
inline constexpr uint16_t no_selection = 0xFFFF;

// Node types by flags (the first set bit of 0..2 wins; none set is speech with replies).
enum NodeType : uint32_t { line = 0, branch = 1, evaluated = 2, speech = 3 };

// Native reads of the records (no register traffic).
inline uint32_t node_address(uint8_t* rdram, uint32_t tree, uint32_t node) {
    return recomp::mem_u32(rdram, tree + tree_nodes) + node * node_size;
}
inline uint32_t command_address(uint8_t* rdram, uint32_t tree, uint32_t node, uint32_t i) {
    return node_address(rdram, tree, node) + node_commands + i * command_size;
}
inline uint8_t child(uint8_t* rdram, uint32_t tree, uint32_t node, uint32_t i) {
    return recomp::mem_u8(rdram, node_address(rdram, tree, node) + node_children + i);
}
inline uint32_t slot_address(uint32_t state, uint32_t i) { return state + state_slots + i * slot_size; }
// A node index argument (a u8 in argument register i).
inline uint8_t node_arg(recomp_context* ctx, int i) { return static_cast<uint8_t>(ctx->gpr[reg::a0 + i]); }
}  // namespace dialog

GAME_FUNC(DialogSetActionCallback);      // (function address): the stage callback word
GAME_FUNC(DialogSetEvalCallback);        // (function address)
GAME_FUNC(DialogSetNodeActionCallback);  // (function address)
GAME_FUNC(DialogNodeType);               // (tree, u8 node) -> 0..3
GAME_FUNC(DialogNodeText);               // (tree, u8 node) -> text address
GAME_FUNC(DialogMarkVisited);            // (tree, u8 node) -> flags byte
GAME_FUNC(DialogIsVisited);              // (tree, u8 node) -> 0 or 1
GAME_FUNC(DialogClearVisited);           // (tree)
GAME_FUNC(DialogStateInit);              // (state, -, u16 base)
GAME_FUNC(DialogClearSlots);             // (state)
GAME_FUNC(DialogCopyTable);              // (state, tree)
GAME_FUNC(DialogQueueText);              // (state, -, u8 node, text) -> slot or -1
GAME_FUNC(DialogEvalNode);               // (state, tree, u8 node) -> s32 evaluation
GAME_FUNC(DialogRunNodeCommands);        // (state, tree, u8 node)
GAME_FUNC(DialogRunNodeAction);          // (state, tree, u8 node)
GAME_FUNC(DialogNodeActionPending);      // (state, tree, u8 node) -> 1 to stop the walk
GAME_FUNC(DialogQueueTextByFraction);    // (state, tree, f32 bits) -> 1 when queued
GAME_FUNC(DialogCollectArgs);            // (tree, u16* out) -> count
GAME_FUNC(DialogRestoreArgs);            // (tree, const u16* in, s32 limit) -> count or 1
GAME_FUNC(func_800ACE6C);                // does nothing
GAME_FUNC(DialogRun);                    // (state, tree, u8 node)
GAME_FUNC(DialogStart);                  // (state, tree)
GAME_FUNC(DialogAdvance);                // (state, tree, u8 node)

}  // namespace game
