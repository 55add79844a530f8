/*
 * Runs the commands attached to a dialogue node. The three runners scan the node's four command
 * places in order and stop at kind 0; the kind decides where a command goes: to the evaluation
 * callback, to the state, to the stage callback or to the action callback. DialogRunNodeAction
 * also leaves its mark in the state's pending and ended bytes, and DialogNodeActionPending turns
 * these two into the answer whether the walk halts.
 */
#include "memory/prelude.h"
#include "crash/crash.h"
#include "recomp/sections.h"
#include "widgets/dialogue.h"
#include "memory/memory.h"

namespace game {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
namespace d = dialog;

namespace {

struct Command {
    uint16_t argument;
    uint8_t kind;
};

Command read_command(uint8_t* rdram, uint32_t tree, uint32_t node, uint32_t i) {
    const uint32_t at = d::command_address(rdram, tree, node, i);
    return {mem_u16(rdram, at + mem::dialog_command::argument), mem_u8(rdram, at + mem::dialog_command::kind)};
}

// Calls the callback whose address the word `callback` holds with (state, tree, kind,
// argument); gives its v0.
uint32_t call_dialogue_callback(uint8_t* rdram, recomp_context* ctx, uint32_t callback, uint32_t state, uint32_t tree,
                       uint8_t kind, uint16_t argument) {
    return abi::call(recomp::get_function(mem_u32(rdram, callback)), rdram, ctx, state, tree, kind, argument);
}

// The sum is cut to 16 bits and wraps: base 65000 with argument 1000 gives 464.
uint16_t plus_base(uint8_t* rdram, uint32_t state, uint16_t argument) {
    return static_cast<uint16_t>(argument + mem_u16(rdram, state + mem::dialog_state::base));
}

// A zero word marks a free entry, so the argument lands in the first zero and duplicates are kept.
// Storing 0 therefore takes up no room. With all twelve entries filled, the game stops in
// crash_from.
void store_in_list(uint8_t* rdram, recomp_context* ctx, uint32_t state, uint16_t argument) {
    for (uint32_t i = 0; i < d::list_capacity; i++) {
        uint16_t& entry = mem_u16(rdram, state + mem::dialog_state::list + 2 * i);
        if (entry == 0) {
            entry = argument;
            return;
        }
    }
    crash_from(rdram, ctx, fn::DialogRunNodeCommands);
}

}  // namespace

GAME_FUNC(DialogEvalNode) {
    const uint32_t state = abi::a0(ctx), tree = abi::a1(ctx);
    const uint8_t node = d::node_arg(ctx, 2);
    for (uint32_t i = 0; i < d::command_count; i++) {
        const Command c = read_command(rdram, tree, node, i);
        if (c.kind == 0) break;
        // The first command in this range settles the value; later ones are not evaluated.
        if (c.kind >= 23 && c.kind <= 31) {
            abi::ret(ctx, call_dialogue_callback(rdram, ctx, mem::evaluation_callback, state, tree, c.kind, c.argument));
            return;
        }
    }
    // A node without an evaluation command counts as 0, which a branch in the walk treats like any
    // value but 1: it takes the second child.
    abi::ret(ctx, 0);
}

GAME_FUNC(DialogRunNodeCommands) {
    const uint32_t state = abi::a0(ctx), tree = abi::a1(ctx);
    const uint8_t node = d::node_arg(ctx, 2);
    // 0xFF means no node; used as an index it would read commands 255 records into the array.
    if (node == d::none) return;

    // The speaker comes first, so that the texts this node queues carry it.
    for (uint32_t i = 0; i < d::command_count; i++) {
        const Command c = read_command(rdram, tree, node, i);
        if (c.kind == 0) break;
        // Without a kind 3 command the speaker of an earlier node stays in force, since
        // DialogQueueText copies whatever the state holds.
        if (c.kind == 3) {
            mem_u16(rdram, state + mem::dialog_state::speaker) = c.argument;
            break;
        }
    }

    // State commands, then the actions: every action sees the state this node sets.
    for (uint32_t i = 0; i < d::command_count; i++) {
        const Command c = read_command(rdram, tree, node, i);
        if (c.kind == 0) break;
        // The three flags are bytes and take only the low half of the argument: 256 stores 0.
        const uint8_t low = static_cast<uint8_t>(c.argument);
        switch (c.kind) {
            case 15: mem_u16(rdram, state + mem::dialog_state::wait) = c.argument; break;
            case 16: store_in_list(rdram, ctx, state, c.argument); break;
            case 20: mem_u8(rdram, state + mem::dialog_state::flag_a) = low; break;
            case 21: mem_u8(rdram, state + mem::dialog_state::flag_b) = low; break;
            case 22: mem_u8(rdram, state + mem::dialog_state::flag_c) = low; break;
            // This also wipes marks made before the commands ran: DialogStart marks the root
            // first, so a root with kind 60 ends up unvisited.
            case 60: abi::call(DialogClearVisited, rdram, ctx, tree); break;
            default: break;
        }
    }
    for (uint32_t i = 0; i < d::command_count; i++) {
        const Command c = read_command(rdram, tree, node, i);
        if (c.kind == 0) break;
        switch (c.kind) {
            case 5: case 7: case 9: case 11: case 13: case 14:
                call_dialogue_callback(rdram, ctx, mem::stage_callback, state, tree, c.kind, c.argument);
                break;
            // These kinds pass an argument relative to the state's base: with base 100 and
            // argument 7 the callback gets 107, where the kinds above would pass 7.
            case 4: case 6: case 8: case 10: case 12: case 17: case 18:
                call_dialogue_callback(rdram, ctx, mem::stage_callback, state, tree, c.kind, plus_base(rdram, state, c.argument));
                break;
            default: break;
        }
    }
}

// Sends at most one action per node, the first of kind 32 to 58 except 55, which is passed over.
// The state bytes are written before the callback runs, so it can read them and its own changes to
// them stand.
GAME_FUNC(DialogRunNodeAction) {
    const uint32_t state = abi::a0(ctx), tree = abi::a1(ctx);
    const uint8_t node = d::node_arg(ctx, 2);
    if (node == d::none) return;
    for (uint32_t i = 0; i < d::command_count; i++) {
        const Command c = read_command(rdram, tree, node, i);
        if (c.kind == 0) return;
        if (c.kind < 32 || c.kind > 58 || c.kind == 55) continue;
        uint16_t argument = c.argument;
        switch (c.kind) {
            case 34: case 44: case 45: case 46: case 54:
                mem_u8(rdram, state + mem::dialog_state::ended) = 1;
                break;
            case 40: case 41:
                mem_u8(rdram, state + mem::dialog_state::pending) = node;
                argument = plus_base(rdram, state, argument);
                break;
            case 42: case 50: case 57: case 58:
                mem_u8(rdram, state + mem::dialog_state::pending) = node;
                break;
            default: break;
        }
        call_dialogue_callback(rdram, ctx, mem::action_callback, state, tree, c.kind, argument);
        return;
    }
}

// Works in two calls. If node 5 holds a kind 42 command, the first call runs it, finds pending at
// 5 and answers 1; the next call resets pending to 0xFF without running the action again and
// answers 0, unless ended is 1 by then.
GAME_FUNC(DialogNodeActionPending) {
    const uint32_t state = abi::a0(ctx), tree = abi::a1(ctx);
    uint8_t& pending = mem_u8(rdram, state + mem::dialog_state::pending);
    bool stop;
    if (pending == d::none) {
        abi::call(DialogRunNodeAction, rdram, ctx, state, tree, d::node_arg(ctx, 2));
        stop = mem_u8(rdram, state + mem::dialog_state::pending) != d::none || mem_u8(rdram, state + mem::dialog_state::ended) == 1;
    } else {
        // The game has carried out the action it waited for: the walk goes on unless it ended.
        pending = d::none;
        stop = mem_u8(rdram, state + mem::dialog_state::ended) == 1;
    }
    abi::ret(ctx, stop ? 1u : 0u);
}

}  // namespace game
