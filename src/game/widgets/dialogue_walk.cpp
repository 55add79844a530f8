#include "memory/prelude.h"
#include "crash/crash.h"
#include "widgets/dialogue.h"
#include "memory/memory.h"

namespace game {

using recomp::mem_u16;
using recomp::mem_u8;
namespace d = dialog;

namespace {

// How deep DialogAdvance runs inside one step on this thread. Every level enters one more
// node; a tree whose text-less lines lead round in a circle would go on for ever, so a step
// that enters more nodes than the tree has stops the game instead.
thread_local uint32_t g_advance_depth = 0;

class AdvanceDepth {
public:
    AdvanceDepth() { ++g_advance_depth; }
    ~AdvanceDepth() { --g_advance_depth; }
    AdvanceDepth(const AdvanceDepth&) = delete;
    AdvanceDepth& operator=(const AdvanceDepth&) = delete;
};

class Walk {
public:
    Walk(uint8_t* rdram, recomp_context* ctx, uint32_t state, uint32_t tree, uint32_t caller)
        : rdram_(rdram), ctx_(ctx), state_(state), tree_(tree), caller_(caller) {}

    uint32_t type(uint8_t node) { return abi::call(DialogNodeType, rdram_, ctx_, tree_, node); }
    uint32_t text(uint8_t node) { return abi::call(DialogNodeText, rdram_, ctx_, tree_, node); }
    bool empty(uint32_t text) { return mem_u8(rdram_, text) == 0; }
    void run_commands(uint8_t node) { abi::call(DialogRunNodeCommands, rdram_, ctx_, state_, tree_, node); }
    void queue(uint8_t node, uint32_t text) { abi::call(DialogQueueText, rdram_, ctx_, state_, tree_, node, text); }
    int32_t evaluate(uint8_t node) {
        return static_cast<int32_t>(abi::call(DialogEvalNode, rdram_, ctx_, state_, tree_, node));
    }
    uint8_t& field8(uint32_t offset) { return mem_u8(rdram_, state_ + offset); }

    // Children may be offered again when visited only in the replay modes 2 and 4.
    bool offered(uint8_t node) {
        const uint8_t replay = mem_u8(rdram_, tree_ + mem::dialog_tree::replay);
        return replay == 2 || replay == 4 || abi::call(DialogIsVisited, rdram_, ctx_, tree_, node) == 0;
    }

    // Calls `visit(child)` for each child of `node` in order.
    template <typename Visit>
    void each_child(uint8_t node, Visit visit) {
        for (uint32_t i = 0; i < d::child_count; i++) {
            const uint8_t c = d::child(rdram_, tree_, node, i);
            if (c == d::none) return;
            visit(c);
        }
    }

    [[noreturn]] void stop(bool end_conversation) {
        if (end_conversation) field8(mem::dialog_state::ended) = 1;
        crash_from(rdram_, ctx_, caller_);
    }

    // The first or the second child of a branch, by its evaluation.
    void take_branch(uint8_t node) {
        const int32_t v = evaluate(node);
        enter_line(d::child(rdram_, tree_, node, v == 1 ? 0 : 1));
    }

    // Runs the node's commands; a text-less line passes the walk on from it.
    void enter_line(uint8_t node) {
        // A missing child (a branch with fewer than two) is not a node to read.
        if (node == d::none) stop(true);
        run_commands(node);
        const uint32_t t = text(node);
        if (empty(t))
            abi::call(DialogAdvance, rdram_, ctx_, state_, tree_, node);
        else
            queue(node, t);
    }

    // Shows a hub's line and, for speech, its replies; an evaluated choice either offers the
    // children its value matches or keeps the value for the next step.
    void present_hub(uint8_t hub, bool run_hub_commands) {
        field8(mem::dialog_state::hub) = hub;
        const uint32_t t = text(hub);
        if (empty(t)) stop(caller_ == fn::DialogAdvance);
        if (run_hub_commands) run_commands(hub);
        abi::call(DialogRunNodeAction, rdram_, ctx_, state_, tree_, hub);
        if (field8(mem::dialog_state::pending) != d::none) return;
        queue(hub, t);
        const auto offer = [&](uint8_t c) {
            run_commands(c);
            queue(c, text(c));
        };
        if (type(hub) == d::speech) {
            each_child(hub, [&](uint8_t c) {
                if (offered(c)) offer(c);
            });
            return;
        }
        const int32_t v = evaluate(hub);
        const auto contains = [&](uint8_t c) {
            const uint32_t at = d::node_address(rdram_, tree_, c);
            const uint16_t lo = mem_u16(rdram_, at + mem::dialog_node::min), hi = mem_u16(rdram_, at + mem::dialog_node::max);
            return v >= static_cast<int32_t>(lo) && (hi == d::no_maximum || static_cast<uint32_t>(v) <= hi);
        };
        uint32_t matches = 0;
        each_child(hub, [&](uint8_t c) { matches += contains(c) ? 1 : 0; });
        if (matches < 2) {
            mem_u16(rdram_, state_ + mem::dialog_state::selection) = static_cast<uint16_t>(v);
            return;
        }
        each_child(hub, [&](uint8_t c) {
            if (contains(c) && offered(c)) offer(c);
        });
    }

    // Advance step 3: the first offered child whose range holds the stored selection.
    bool take_selection(uint8_t node) {
        const uint16_t selection = mem_u16(rdram_, state_ + mem::dialog_state::selection);
        if (selection == d::no_selection) return false;
        uint8_t chosen = d::none;
        each_child(node, [&](uint8_t c) {
            if (chosen != d::none) return;
            const uint32_t at = d::node_address(rdram_, tree_, c);
            const uint16_t lo = mem_u16(rdram_, at + mem::dialog_node::min), hi = mem_u16(rdram_, at + mem::dialog_node::max);
            if (selection >= lo && (hi == d::no_maximum || selection <= hi) && offered(c)) chosen = c;
        });
        if (chosen == d::none) return false;
        mem_u16(rdram_, state_ + mem::dialog_state::selection) = d::no_selection;
        enter_line(chosen);
        return true;
    }

private:
    uint8_t* rdram_;
    recomp_context* ctx_;
    uint32_t state_, tree_, caller_;
};

}  // namespace

GAME_FUNC(DialogRun) {
    const uint32_t state = abi::a0(ctx), tree = abi::a1(ctx);
    const uint8_t node = d::node_arg(ctx, 2);
    abi::call(DialogClearSlots, rdram, ctx, state);
    if (mem_u8(rdram, state + mem::dialog_state::started) == 0) {
        abi::call(DialogCopyTable, rdram, ctx, state, tree);
        abi::call(DialogStart, rdram, ctx, state, tree);
        mem_u8(rdram, state + mem::dialog_state::started) = 1;
    } else {
        abi::call(DialogAdvance, rdram, ctx, state, tree, node);
    }
}

GAME_FUNC(DialogStart) {
    const uint32_t state = abi::a0(ctx), tree = abi::a1(ctx);
    Walk w(rdram, ctx, state, tree, fn::DialogStart);
    w.field8(mem::dialog_state::ended) = 0;
    abi::call(DialogMarkVisited, rdram, ctx, tree, 0);
    w.run_commands(0);
    switch (w.type(0)) {
        case d::line: {
            const uint32_t t = w.text(0);
            if (w.empty(t))
                abi::call(DialogAdvance, rdram, ctx, state, tree, 0);
            else
                w.queue(0, t);
            break;
        }
        case d::branch: w.take_branch(0); break;
        default: w.present_hub(0, false); break;  // the root's commands ran above
    }
}

GAME_FUNC(DialogAdvance) {
    const uint32_t state = abi::a0(ctx), tree = abi::a1(ctx);
    const uint8_t node = d::node_arg(ctx, 2);
    Walk w(rdram, ctx, state, tree, fn::DialogAdvance);
    AdvanceDepth depth;
    if (g_advance_depth > mem_u8(rdram, tree + mem::dialog_tree::node_count)) w.stop(true);

    if (abi::call(DialogNodeActionPending, rdram, ctx, state, tree, node) == 1) return;
    abi::call(DialogMarkVisited, rdram, ctx, tree, node);
    if (w.take_selection(node)) return;
    switch (w.type(node)) {
        case d::branch: w.take_branch(node); break;
        case d::line: {
            uint8_t next = d::child(rdram, tree, node, 0);
            if (next == d::none) next = w.field8(mem::dialog_state::hub);  // back to the last hub
            // A line without children before any hub has nowhere to go back to.
            if (next == d::none) w.stop(true);
            const uint32_t t = w.type(next);
            if (t == d::evaluated || t == d::speech)
                w.present_hub(next, true);
            else
                w.enter_line(next);
            break;
        }
        default: w.stop(true);  // a step never starts from a hub unless its selection matched
    }
}

}  // namespace game
