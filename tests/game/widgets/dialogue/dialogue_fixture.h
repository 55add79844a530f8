#pragma once
// Conversation trees built from tables of nodes, a conversation state, and recording doubles
// for the three callbacks (stored through the game's own setters).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit.h"
#include "recorder.h"
#include "widgets/dialogue.h"

namespace dialoguetest {

namespace d = game::dialog;

// Where the doubles of the callbacks live.
inline constexpr uint32_t kStageAt = 0x80FF0100;
inline constexpr uint32_t kEvalAt = 0x80FF0200;
inline constexpr uint32_t kActionAt = 0x80FF0300;

// Node flags of the four types.
inline constexpr uint8_t kLine = 0x01, kBranch = 0x02, kEvaluated = 0x04, kSpeech = 0x00;

using Commands = std::vector<std::pair<uint8_t, uint16_t>>;  // (kind, argument)

struct Node {
    Node(uint8_t f = kLine, std::string t = "", Commands c = {}, std::vector<uint8_t> ch = {}, uint16_t lo = 0,
         uint16_t hi = d::no_maximum)
        : flags(f), text(std::move(t)), commands(std::move(c)), children(std::move(ch)), min(lo), max(hi) {}
    uint8_t flags;
    std::string text;
    Commands commands;              // at most four
    std::vector<uint8_t> children;  // at most eight
    uint16_t min, max;              // the range
};

struct Tree {
    uint32_t address = 0;
    uint32_t nodes = 0;
    uint32_t text_base = 0;
    uint32_t node(uint32_t i) const { return nodes + i * game::mem::dialog_node::size; }
    uint8_t flags(uint32_t i) const { return kit::r8(node(i) + game::mem::dialog_node::flags); }
    bool visited(uint32_t i) const { return flags(i) & 0x80; }
    uint32_t command(uint32_t i, uint32_t k) const { return node(i) + k * game::mem::dialog_command::size; }
};

// Rewrites a node's four commands (the missing ones kind 0).
inline void set_commands(const Tree& t, uint32_t node, const Commands& commands) {
    for (uint32_t k = 0; k < d::command_count; k++) {
        kit::w16(t.command(node, k) + game::mem::dialog_command::argument, k < commands.size() ? commands[k].second : 0);
        kit::w8(t.command(node, k) + game::mem::dialog_command::kind, k < commands.size() ? commands[k].first : 0);
    }
}

// Lays out a tree: the node array, the texts after a 0x100-byte gap below the text base
// (so that offsets can be negative), and an empty table.
inline Tree build_tree(const std::vector<Node>& nodes, uint8_t replay = 0) {
    Tree t;
    t.address = kit::alloc(0x18);
    t.nodes = kit::alloc(static_cast<uint32_t>(nodes.size()) * game::mem::dialog_node::size + 8);
    const uint32_t blob = kit::alloc(0x100 + 64 * static_cast<uint32_t>(nodes.size()) + 8);
    t.text_base = blob + 0x100;
    kit::w32(t.address + game::mem::dialog_tree::nodes, t.nodes);
    kit::w32(t.address + game::mem::dialog_tree::table, kit::alloc(8));
    kit::w32(t.address + game::mem::dialog_tree::text_base, t.text_base);
    kit::w8(t.address + game::mem::dialog_tree::node_count, static_cast<uint8_t>(nodes.size()));
    kit::w8(t.address + game::mem::dialog_tree::replay, replay);
    for (uint32_t i = 0; i < nodes.size(); i++) {
        const Node& n = nodes[i];
        const uint32_t at = t.node(i);
        set_commands(t, i, n.commands);
        kit::write_string(t.text_base + 64 * i, n.text);
        kit::w16(at + game::mem::dialog_node::text, static_cast<uint16_t>(64 * i));
        kit::w16(at + game::mem::dialog_node::min, n.min);
        kit::w16(at + game::mem::dialog_node::max, n.max);
        for (uint32_t c = 0; c < d::child_count; c++)
            kit::w8(at + game::mem::dialog_node::children + c, c < n.children.size() ? n.children[c] : d::none);
        kit::w8(at + game::mem::dialog_node::flags, n.flags);
    }
    return t;
}

struct Slot {
    uint8_t node;
    uint16_t speaker;
    uint32_t text;
};

class DialogueTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        rec_ = std::make_unique<kit::Recorder>();
        rec_->at(kStageAt, "stage");
        rec_->at(kEvalAt, "eval", 4, [this](uint8_t*, recomp_context* ctx) { return evaluate(ctx); });
        rec_->at(kActionAt, "action");
        kit::call(game::DialogSetActionCallback, kStageAt);
        kit::call(game::DialogSetEvalCallback, kEvalAt);
        kit::call(game::DialogSetNodeActionCallback, kActionAt);
        state_ = kit::alloc(0x118);
    }
    void TearDown() override {
        rec_.reset();
        kit::RdramTest::TearDown();
    }

    // The evaluation double answers its argument as a signed 16-bit value unless told otherwise.
    virtual uint32_t evaluate(recomp_context* ctx) {
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(kit::arg_u32(ctx, 3))));
    }

    void init(uint16_t base = 0) { kit::call(game::DialogStateInit, state_, 0, base); }
    void run(const Tree& t, uint8_t node = 0) { kit::call(game::DialogRun, state_, t.address, node); }

    std::vector<Slot> slots() const {
        std::vector<Slot> out;
        for (uint32_t i = 0; i < d::slot_count; i++) {
            const uint32_t s = d::slot_address(state_, i);
            out.push_back({kit::r8(s + game::mem::dialog_slot::node), kit::r16(s + game::mem::dialog_slot::speaker), kit::r32(s + game::mem::dialog_slot::text)});
        }
        return out;
    }
    // The node bytes of the filled slots, in slot order.
    std::vector<uint8_t> queued() const {
        std::vector<uint8_t> out;
        for (const Slot& s : slots())
            if (s.node != d::none) out.push_back(s.node);
        return out;
    }
    uint8_t u8(uint32_t offset) const { return kit::r8(state_ + offset); }
    uint16_t u16(uint32_t offset) const { return kit::r16(state_ + offset); }

    // (kind, argument) of every call of one callback, with its state and tree checked.
    std::vector<std::pair<uint32_t, uint32_t>> calls(const std::string& name, const Tree& t) const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const kit::Call& c : rec_->calls_of(name)) {
            EXPECT_EQ(c.args[0], state_);
            EXPECT_EQ(c.args[1], t.address);
            out.emplace_back(c.args[2], c.args[3]);
        }
        return out;
    }

    std::unique_ptr<kit::Recorder> rec_;
    uint32_t state_ = 0;
};

using Calls = std::vector<std::pair<uint32_t, uint32_t>>;
using Nodes = std::vector<uint8_t>;

}  // namespace dialoguetest
