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

#include "memory/records/dialog.h"

#include "recomp/context.h"
#include "recomp/memory.h"

namespace game {

namespace dialog {

// The records are mem::dialog_tree, dialog_node, dialog_command, dialog_state and dialog_slot:
// a node's commands and children, the state's slots, table entries and list entries.
inline constexpr uint32_t command_count = 4;
inline constexpr uint32_t child_count = 8;
inline constexpr uint16_t no_maximum = 65000;
inline constexpr uint32_t slot_count = 9;
inline constexpr uint32_t table_capacity = 16;
inline constexpr uint32_t list_capacity = 12;

inline constexpr uint8_t none = 0xFF;
inline constexpr uint16_t no_selection = 0xFFFF;

// Node types by flags (the first set bit of 0..2 wins; none set is speech with replies).
enum NodeType : uint32_t { line = 0, branch = 1, evaluated = 2, speech = 3 };

// Native reads of the records (no register traffic).
inline uint32_t node_address(uint8_t* rdram, uint32_t tree, uint32_t node) {
    return recomp::mem_u32(rdram, tree + mem::dialog_tree::nodes) + node * mem::dialog_node::size;
}
inline uint32_t command_address(uint8_t* rdram, uint32_t tree, uint32_t node, uint32_t i) {
    return node_address(rdram, tree, node) + mem::dialog_node::commands + i * mem::dialog_command::size;
}
inline uint8_t child(uint8_t* rdram, uint32_t tree, uint32_t node, uint32_t i) {
    return recomp::mem_u8(rdram, node_address(rdram, tree, node) + mem::dialog_node::children + i);
}
inline uint32_t slot_address(uint32_t state, uint32_t i) { return state + mem::dialog_state::slots + i * mem::dialog_slot::size; }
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
