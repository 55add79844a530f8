/*
 * Holds the basic operations on a conversation: reading a node's type and text, marking visits,
 * resetting the state, filling the output slots, and saving and restoring command arguments.
 * Visits are marked in the tree itself, in the top bit of the flags byte whose low three bits give
 * the type. DialogStateInit has to run before texts are queued, because a slot counts as free only
 * while its node byte is 0xFF.
 */
#include "memory/prelude.h"
#include "recomp/float_conv.h"
#include "widgets/dialogue.h"
#include "memory/memory.h"

namespace game {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
namespace d = dialog;

namespace {
uint32_t flags_address(uint8_t* rdram, uint32_t tree, uint8_t node) {
    return d::node_address(rdram, tree, node) + mem::dialog_node::flags;
}
}  // namespace

// This word serves the kinds 4 to 18 that DialogRunNodeCommands sends out; the callback for
// DialogRunNodeAction is set by DialogSetNodeActionCallback.
GAME_FUNC(DialogSetActionCallback) { mem_u32(rdram, mem::stage_callback) = abi::a0(ctx); }
GAME_FUNC(DialogSetEvalCallback) { mem_u32(rdram, mem::evaluation_callback) = abi::a0(ctx); }
GAME_FUNC(DialogSetNodeActionCallback) { mem_u32(rdram, mem::action_callback) = abi::a0(ctx); }

GAME_FUNC(DialogNodeType) {
    // The lowest set bit decides and the visited bit plays no part: flags 0x86 have bits 1, 2 and
    // 7 set and give a branch.
    const uint8_t flags = mem_u8(rdram, flags_address(rdram, abi::a0(ctx), d::node_arg(ctx, 1)));
    uint32_t type = d::speech;
    if (flags & 1u)
        type = d::line;
    else if (flags & 2u)
        type = d::branch;
    else if (flags & 4u)
        type = d::evaluated;
    abi::ret(ctx, type);
}

GAME_FUNC(DialogNodeText) {
    const uint32_t tree = abi::a0(ctx);
    // The offset is signed and is widened with its sign before the addition, so 0xFFFE points two
    // bytes before text_base, not 65534 bytes after it.
    const int16_t offset = recomp::mem_s16(rdram, d::node_address(rdram, tree, d::node_arg(ctx, 1)) + mem::dialog_node::text);
    abi::ret(ctx, mem_u32(rdram, tree + mem::dialog_tree::text_base) + static_cast<uint32_t>(static_cast<int32_t>(offset)));
}

GAME_FUNC(DialogMarkVisited) {
    uint8_t& flags = mem_u8(rdram, flags_address(rdram, abi::a0(ctx), d::node_arg(ctx, 1)));
    flags = static_cast<uint8_t>(flags | 0x80u);
    abi::ret(ctx, flags);
}

GAME_FUNC(DialogIsVisited) {
    // The flags are read as an unsigned byte, so the shift leaves just the top bit, as 0 or 1.
    abi::ret(ctx, mem_u8(rdram, flags_address(rdram, abi::a0(ctx), d::node_arg(ctx, 1))) >> 7);
}

GAME_FUNC(DialogClearVisited) {
    const uint32_t tree = abi::a0(ctx);
    // The node count is read again on every round, as the game does.
    for (uint32_t i = 0; i < mem_u8(rdram, tree + mem::dialog_tree::node_count); i++) {
        uint8_t& flags = mem_u8(rdram, flags_address(rdram, tree, static_cast<uint8_t>(i)));
        // The mask drops the visited bit and keeps the type bits.
        flags = static_cast<uint8_t>(flags & 0x7Fu);
    }
}

// The 0xFF in the node byte is what frees a slot; DialogQueueText looks at nothing else.
GAME_FUNC(DialogClearSlots) {
    const uint32_t state = abi::a0(ctx);
    for (uint32_t i = 0; i < d::slot_count; i++) {
        const uint32_t slot = d::slot_address(state, i);
        mem_u8(rdram, slot + mem::dialog_slot::node) = d::none;
        mem_u32(rdram, slot + mem::dialog_slot::text) = 0;
        mem_u16(rdram, slot + mem::dialog_slot::speaker) = 0;
    }
}

GAME_FUNC(DialogStateInit) {
    const uint32_t state = abi::a0(ctx);
    // This wait holds until a kind 15 command replaces it.
    mem_u16(rdram, state + mem::dialog_state::wait) = 60;
    mem_u16(rdram, state + mem::dialog_state::base) = static_cast<uint16_t>(abi::a2(ctx));
    mem_u8(rdram, state + mem::dialog_state::pending) = d::none;
    // With no hub recorded, a line without children has nowhere to return to, and DialogAdvance
    // stops the game there.
    mem_u8(rdram, state + mem::dialog_state::hub) = d::none;
    mem_u16(rdram, state + mem::dialog_state::speaker) = 0;
    for (uint32_t flag : {mem::dialog_state::ended, mem::dialog_state::started, mem::dialog_state::flag_b, mem::dialog_state::flag_a, mem::dialog_state::flag_c})
        mem_u8(rdram, state + flag) = 0;
    // Zero is a valid selection, so an empty one needs the separate value 0xFFFF.
    mem_u16(rdram, state + mem::dialog_state::selection) = d::no_selection;
    for (uint32_t i = 0; i < d::list_capacity; i++) mem_u16(rdram, state + mem::dialog_state::list + 2 * i) = 0;
    abi::call(DialogClearSlots, rdram, ctx, state);
}

GAME_FUNC(DialogCopyTable) {
    const uint32_t state = abi::a0(ctx), tree = abi::a1(ctx);
    const uint32_t table = mem_u32(rdram, tree + mem::dialog_tree::table);
    // The state holds sixteen entries: a longer table from a tree file would run over the
    // rest of the state and its owner, so only the first sixteen are taken.
    uint32_t count = mem_u8(rdram, tree + mem::dialog_tree::table_count);
    if (count > d::table_capacity) count = d::table_capacity;
    // All sixteen entries are written each time: with a count of 3, entries 3 to 15 become 0, so
    // nothing of an earlier tree's table remains.
    for (uint32_t i = 0; i < d::table_capacity; i++) {
        const uint32_t to = state + mem::dialog_state::table + mem::dialog_table_entry::size * i;
        mem_u32(rdram, to + mem::dialog_table_entry::actor) = i < count ? mem_u32(rdram, table + mem::dialog_table_entry::size * i + mem::dialog_table_entry::actor) : 0;
        mem_u16(rdram, to + mem::dialog_table_entry::id) = i < count ? mem_u16(rdram, table + mem::dialog_table_entry::size * i + mem::dialog_table_entry::id) : 0;
    }
}

// Takes the lowest free slot, so texts stay in the order they were queued. With all nine in use
// nothing is stored and the result is -1. The node byte doubles as the in-use mark: queueing with
// node 0xFF leaves the slot free for the next call.
GAME_FUNC(DialogQueueText) {
    const uint32_t state = abi::a0(ctx);
    for (uint32_t i = 0; i < d::slot_count; i++) {
        const uint32_t slot = d::slot_address(state, i);
        if (mem_u8(rdram, slot + mem::dialog_slot::node) != d::none) continue;
        mem_u8(rdram, slot + mem::dialog_slot::node) = d::node_arg(ctx, 2);
        mem_u32(rdram, slot + mem::dialog_slot::text) = abi::a3(ctx);
        mem_u16(rdram, slot + mem::dialog_slot::speaker) = mem_u16(rdram, state + mem::dialog_state::speaker);
        abi::ret(ctx, i);
        return;
    }
    abi::ret(ctx, static_cast<uint32_t>(-1));
}

// Picks a node by where the fraction falls in the span, cut into as many equal shares as the tree
// has nodes. With a span of 1 and four nodes a share is 0.25, and 0.6 gives 2.4, so node 2.
GAME_FUNC(DialogQueueTextByFraction) {
    const uint32_t state = abi::a0(ctx), tree = abi::a1(ctx);
    const float f = abi::arg_float_word(abi::a2(ctx));
    const float span = recomp::load_f32(rdram, mem::fraction_span);
    const uint32_t count = mem_u8(rdram, tree + mem::dialog_tree::node_count);
    // Written as a negated comparison so that a NaN is refused too. A refusal comes before the
    // slots are cleared and leaves the queued texts as they were.
    if (!(f >= 0.0f) || f > span || count == 0) {
        abi::ret(ctx, 0);
        return;
    }
    abi::call(DialogClearSlots, rdram, ctx, state);
    uint32_t index = count - 1;
    // The full span would divide to the node count itself, one past the last node, so it goes
    // straight to the last one.
    if (f != span) {
        const float share = span / static_cast<float>(count);
        index = static_cast<uint32_t>(recomp::trunc_w_s(f / share));
        // A fraction just below the span can round up to the node count: keep to the last node.
        if (index >= count) index = count - 1;
    }
    const uint32_t text = abi::call(DialogNodeText, rdram, ctx, tree, index);
    // The text comes from the chosen node, but the slot is labelled with the node in pending.
    abi::call(DialogQueueText, rdram, ctx, state, tree, mem_u8(rdram, state + mem::dialog_state::pending), text);
    abi::ret(ctx, 1);
}

namespace {
// Calls `visit(command address)` for every command of kind 49 or 50 of every node, in node
// order, until it answers false; kind 0 does not end a node's list here.
template <typename Visit>
void for_each_saved_argument(uint8_t* rdram, uint32_t tree, Visit visit) {
    // Collecting and restoring share this walk, and so the same order: the n-th saved word returns
    // to the command it came from, provided the tree's nodes and command kinds are unchanged.
    for (uint32_t node = 0; node < mem_u8(rdram, tree + mem::dialog_tree::node_count); node++)
        for (uint32_t i = 0; i < d::command_count; i++) {
            const uint32_t command = d::command_address(rdram, tree, node, i);
            const uint8_t kind = mem_u8(rdram, command + mem::dialog_command::kind);
            if ((kind == 49 || kind == 50) && !visit(command)) return;
        }
}
}  // namespace

// The caller's buffer needs two bytes for each matching command, up to four commands per node; no
// end mark is written after the last.
GAME_FUNC(DialogCollectArgs) {
    const uint32_t out = abi::a1(ctx);
    uint32_t n = 0;
    for_each_saved_argument(rdram, abi::a0(ctx), [&](uint32_t command) {
        mem_u16(rdram, out + 2 * n++) = mem_u16(rdram, command + mem::dialog_command::argument);
        return true;
    });
    abi::ret(ctx, n);
}

GAME_FUNC(DialogRestoreArgs) {
    const uint32_t in = abi::a1(ctx);
    const int32_t limit = static_cast<int32_t>(abi::a2(ctx));
    int32_t n = 0;
    bool over = false;
    for_each_saved_argument(rdram, abi::a0(ctx), [&](uint32_t command) {
        // The limit is the last index that may be read: with a limit of 3, words 0 to 3 are
        // restored and a fifth matching command ends the walk. What was restored before that stays
        // in the tree.
        if (n > limit) {
            over = true;
            return false;
        }
        mem_u16(rdram, command + mem::dialog_command::argument) = mem_u16(rdram, in + 2 * static_cast<uint32_t>(n));
        n++;
        return true;
    });
    abi::ret(ctx, over ? 1u : static_cast<uint32_t>(n));
}

GAME_FUNC(func_800ACE6C) {}

}  // namespace game
