// The records of a conversation, the node accessors and the three command runners.
#include <cmath>
#include <limits>

#include "dialogue_fixture.h"
#include "memory/memory.h"

namespace dialoguetest {
namespace {

// Address of the function that stops when the list is full; the crash check compares against it.
constexpr uint32_t kRunNodeCommands = 0x800AC7F8;

// No setter is called in the test: the fixture has installed the three callbacks before it starts.
TEST_F(DialogueTest, SettersStoreTheCallbackWords) {
    EXPECT_EQ(kit::r32(game::mem::stage_callback), kStageAt);
    EXPECT_EQ(kit::r32(game::mem::evaluation_callback), kEvalAt);
    EXPECT_EQ(kit::r32(game::mem::action_callback), kActionAt);
}

// The lowest set bit of the three type bits wins: 0x06 has bits 1 and 2 and gives type 1. With
// none of them set the type is 3, and the visited bit 0x80 does not count, so 0x84 is type 2 and
// 0x80 is type 3.
TEST_F(DialogueTest, NodeTypeTakesTheFirstTypeBit) {
    const struct {
        uint8_t flags;
        uint32_t type;
    } cases[] = {{0x03, 0}, {0x80, 3}, {0x00, 3}, {0x01, 0}, {0x02, 1}, {0x06, 1}, {0x04, 2}, {0x84, 2}, {0xF8, 3}};
    const Tree t = build_tree({{}});
    for (const auto& c : cases) {
        kit::w8(t.node(0) + game::mem::dialog_node::flags, c.flags);
        EXPECT_EQ(kit::call(game::DialogNodeType, t.address, 0).u32(), c.type) << int(c.flags);
    }
}

TEST_F(DialogueTest, TextsVisitedMarksAndTheirClearing) {
    const Tree t = build_tree({{kLine, "a"}, {kSpeech, "b"}, {kEvaluated, "c"}});
    // The tree's texts lie 64 bytes apart, and a node stores an offset from the text base, not an
    // address.
    EXPECT_EQ(kit::call(game::DialogNodeText, t.address, 1).u32(), t.text_base + 64);
    kit::w16(t.node(1) + game::mem::dialog_node::text, static_cast<uint16_t>(-0x20));  // offsets are signed
    EXPECT_EQ(kit::call(game::DialogNodeText, t.address, 1).u32(), t.text_base - 0x20);

    EXPECT_EQ(kit::call(game::DialogIsVisited, t.address, 2).u32(), 0u);
    // Marking sets bit 0x80 and returns the new flags byte: 0x80 with the type bit 0x04 gives
    // 0x84.
    EXPECT_EQ(kit::call(game::DialogMarkVisited, t.address, 2).u32(), 0x84u);
    EXPECT_EQ(kit::call(game::DialogMarkVisited, t.address, 0).u32(), 0x81u);
    EXPECT_EQ(kit::call(game::DialogIsVisited, t.address, 2).u32(), 1u);
    EXPECT_EQ(kit::call(game::DialogIsVisited, t.address, 1).u32(), 0u);
    kit::call(game::DialogClearVisited, t.address);
    EXPECT_EQ(t.flags(0), kLine);
    EXPECT_EQ(t.flags(2), kEvaluated);  // the type bits stay
}

// The state lies inside its owner's record: set-up writes none of the owner's bytes around it,
// the four it leaves unused at the start nor the one after its last field (the hub node, +0x116).
TEST_F(DialogueTest, StateInitWritesNothingOutsideTheState) {
    for (uint32_t i = 0; i < 0x118; i++) kit::w8(state_ + i, 0xAA);
    init(0x1234);
    for (uint32_t i : {0x00u, 0x01u, 0x02u, 0x03u, 0x117u}) EXPECT_EQ(u8(i), 0xAAu) << "+0x" << std::hex << i;
}

TEST_F(DialogueTest, StateInitSetsEveryFieldOverAnOldState) {
    // None of the values expected from the init is 0xAA, so a field it skips shows up. The table
    // is the exception and has to keep the fill.
    for (uint32_t i = 0; i < 0x118; i++) kit::w8(state_ + i, 0xAA);
    init(0x1234);
    EXPECT_EQ(u16(game::mem::dialog_state::wait), 60u);
    EXPECT_EQ(u16(game::mem::dialog_state::base), 0x1234u);
    EXPECT_EQ(u16(game::mem::dialog_state::speaker), 0u);
    EXPECT_EQ(u16(game::mem::dialog_state::selection), 0xFFFFu);
    EXPECT_EQ(u8(game::mem::dialog_state::pending), 0xFFu);
    EXPECT_EQ(u8(game::mem::dialog_state::hub), 0xFFu);
    for (uint32_t f : {game::mem::dialog_state::ended, game::mem::dialog_state::started, game::mem::dialog_state::flag_a, game::mem::dialog_state::flag_b, game::mem::dialog_state::flag_c})
        EXPECT_EQ(u8(f), 0u) << f;
    for (uint32_t i = 0; i < d::list_capacity; i++) EXPECT_EQ(u16(game::mem::dialog_state::list + 2 * i), 0u);
    // Node 0xFF marks a free slot, which is what the queue looks for.
    for (const Slot& s : slots()) {
        EXPECT_EQ(s.node, 0xFF);
        EXPECT_EQ(s.text, 0u);
        EXPECT_EQ(s.speaker, 0u);
    }
    EXPECT_EQ(kit::r32(state_ + game::mem::dialog_state::table), 0xAAAAAAAAu);  // the table is not the init's
}

TEST_F(DialogueTest, QueueTextFillsNineSlotsThenDrops) {
    init();
    for (uint32_t i = 0; i < 10; i++) {
        // The queue takes the speaker from the state at the time of the call, so it has to be set
        // before the text is queued. Different numbers show that a later change does not reach the
        // earlier slots.
        kit::w16(state_ + game::mem::dialog_state::speaker, static_cast<uint16_t>(100 + i));
        const int32_t slot = kit::call(game::DialogQueueText, state_, 0, i, 0x80400000u + i).s32();
        // The result is the index of the slot filled, or -1 when all nine are taken. The tenth
        // text overwrites nothing, as the slots checked below show.
        EXPECT_EQ(slot, i < 9 ? static_cast<int32_t>(i) : -1);
    }
    const std::vector<Slot> s = slots();
    for (uint32_t i = 0; i < 9; i++) {
        EXPECT_EQ(s[i].node, i);
        EXPECT_EQ(s[i].text, 0x80400000u + i);
        EXPECT_EQ(s[i].speaker, 100 + i);
    }
    kit::call(game::DialogClearSlots, state_);
    EXPECT_TRUE(queued().empty());
    // After clearing, the search for a free slot starts at the front again.
    EXPECT_EQ(kit::call(game::DialogQueueText, state_, 0, 7, 0x80400000u).s32(), 0);
}

TEST_F(DialogueTest, CopyTableTakesAtMostSixteenEntries) {
    const Tree t = build_tree({{}});
    // An entry is 8 bytes, a word followed by a halfword at +4. The source has 24 entries, so real
    // data lies beyond the sixteenth if the copy goes too far.
    const uint32_t table = kit::alloc(8 * 24);
    for (uint32_t i = 0; i < 24; i++) {
        kit::w32(table + 8 * i, 0x1000 + i);
        kit::w16(table + 8 * i + 4, static_cast<uint16_t>(0x200 + i));
    }
    kit::w32(t.address + game::mem::dialog_tree::table, table);
    // One count below the limit, one at it and one above it.
    for (uint32_t count : {3u, 16u, 20u}) {
        init();
        // The init leaves the table alone, so it is filled with ones here. With a count of 3 this
        // shows that entries 3 to 15 are zeroed and not left over from an earlier conversation.
        for (uint32_t i = 0; i < 16; i++) kit::w64(state_ + game::mem::dialog_state::table + 8 * i, ~0ull);
        kit::w8(t.address + game::mem::dialog_tree::table_count, static_cast<uint8_t>(count));
        kit::call(game::DialogCopyTable, state_, t.address);
        for (uint32_t i = 0; i < 16; i++) {
            const uint32_t e = state_ + game::mem::dialog_state::table + 8 * i;
            EXPECT_EQ(kit::r32(e), i < count ? 0x1000 + i : 0u) << count << " " << i;
            EXPECT_EQ(kit::r16(e + 4), i < count ? 0x200 + i : 0u) << count << " " << i;
        }
        // A longer table does not run over the list behind the state's table.
        EXPECT_EQ(u16(game::mem::dialog_state::list), 0u) << count;
    }
}

TEST_F(DialogueTest, NodeCommandsRunStateCommandsBeforeActions) {
    struct Case {
        const char* what;
        Commands commands;
        Calls stage;              // (kind, argument) the stage callback receives
        uint16_t wait, speaker;   // +0x108 and +0x10A afterwards
        uint8_t a, b, c;          // +0x112, +0x114, +0x113
    };
    // The base is 0x20. Kinds 4, 17 and 18 get it added within 16 bits: 0xFFF0 + 0x20 wraps to
    // 0x10, and 3 becomes 0x23. Kinds 5, 9 and 14 pass their argument on as it stands. Kind 15
    // sets the wait, kind 3 the speaker, where the first one wins, and kinds 20, 21 and 22 store
    // the low byte in flags a, b and c, so 0x1FF leaves 0xFF.
    const Case cases[] = {
        {"a first command of kind 0 runs nothing", {{0, 0}, {5, 1}, {15, 2}, {3, 4}}, {}, 60, 0, 0, 0, 0},
        {"state commands before the action", {{5, 7}, {15, 9}}, {{5, 7}}, 9, 0, 0, 0, 0},
        {"base added to even kinds, 16 bits", {{4, 0xFFF0}, {17, 3}, {18, 4}, {9, 5}},
         {{4, 0x10}, {17, 0x23}, {18, 0x24}, {9, 5}}, 60, 0, 0, 0, 0},
        {"the first speaker before a kind 0", {{3, 44}, {3, 45}, {0, 0}, {3, 46}}, {}, 60, 44, 0, 0, 0},
        {"kind 0 ends both passes", {{20, 0x1FF}, {14, 1}, {0, 0}, {21, 2}}, {{14, 1}}, 60, 0, 0xFF, 0, 0},
        {"low bytes of three flags", {{20, 0x101}, {21, 0x202}, {22, 0x303}, {19, 1}}, {}, 60, 0, 1, 2, 3},
        {"kinds without a runner", {{1, 1}, {2, 2}, {23, 3}, {61, 4}}, {}, 60, 0, 0, 0, 0},
    };
    const Tree t = build_tree({{}});
    // What the state held when the stage callback ran.
    uint16_t wait_seen = 0;
    // The final wait cannot show the order of the passes, so the callback notes it on the way. In
    // the second case kind 15 stands after kind 5, yet the wait must already be 9 when kind 5
    // runs.
    rec_->at(kStageAt, "stage", 4, [&](uint8_t*, recomp_context*) {
        wait_seen = u16(game::mem::dialog_state::wait);
        return 0u;
    });
    for (const Case& c : cases) {
        init(0x20);
        rec_->clear();
        set_commands(t, 0, c.commands);
        kit::call(game::DialogRunNodeCommands, state_, t.address, 0);
        EXPECT_EQ(calls("stage", t), c.stage) << c.what;
        // Without a stage call wait_seen still holds the value from an earlier case and means
        // nothing.
        if (!c.stage.empty()) {
            EXPECT_EQ(wait_seen, c.wait) << c.what;
        }
        EXPECT_EQ(u16(game::mem::dialog_state::wait), c.wait) << c.what;
        EXPECT_EQ(u16(game::mem::dialog_state::speaker), c.speaker) << c.what;
        EXPECT_EQ(u8(game::mem::dialog_state::flag_a), c.a) << c.what;
        EXPECT_EQ(u8(game::mem::dialog_state::flag_b), c.b) << c.what;
        EXPECT_EQ(u8(game::mem::dialog_state::flag_c), c.c) << c.what;
        EXPECT_TRUE(rec_->calls_of("action").empty() && rec_->calls_of("eval").empty()) << c.what;
    }
    // Node 0xFF stands for no node.
    rec_->clear();
    kit::call(game::DialogRunNodeCommands, state_, t.address, 0xFF);
    EXPECT_TRUE(rec_->calls().empty());
}

TEST_F(DialogueTest, ListCommandsFillFreeEntriesAndAFullListStops) {
    // Node 0 adds two values to the list; node 1 clears the visited marks.
    const Tree t = build_tree({{kLine, "", {{16, 7}, {16, 8}}}, {kLine, "", {{60, 0}}}});
    init();
    // A zero entry is free. With the first one taken, 7 and 8 go into the second and third.
    kit::w16(state_ + game::mem::dialog_state::list, 5);
    kit::call(game::DialogRunNodeCommands, state_, t.address, 0);
    EXPECT_EQ(u16(game::mem::dialog_state::list + 0), 5u);
    EXPECT_EQ(u16(game::mem::dialog_state::list + 2), 7u);
    EXPECT_EQ(u16(game::mem::dialog_state::list + 4), 8u);

    // With no zero left, the command has nowhere to store its value, and the game halts instead of
    // writing past the list.
    for (uint32_t i = 0; i < d::list_capacity; i++) kit::w16(state_ + game::mem::dialog_state::list + 2 * i, 1);
    EXPECT_EQ(kit::crashed([&] { kit::call(game::DialogRunNodeCommands, state_, t.address, 0); }), kRunNodeCommands);

    // Kind 60 forgets which nodes were visited.
    kit::call(game::DialogMarkVisited, t.address, 0);
    kit::call(game::DialogMarkVisited, t.address, 1);
    kit::call(game::DialogRunNodeCommands, state_, t.address, 1);
    // The command stands in node 1 but clears the marks of the whole tree.
    EXPECT_FALSE(t.visited(0));
    EXPECT_FALSE(t.visited(1));
}

TEST_F(DialogueTest, NodeActionRunsTheFirstActionCommand) {
    struct Case {
        const char* what;
        Commands commands;
        Calls action;
        uint8_t pending, ended;
    };
    // The base is 100 and goes to kinds 40 and 41 within 16 bits: 2 becomes 102, and 0xFFFF
    // becomes 99. A kind that waits puts the node's number into pending; an ending kind sets ended
    // and leaves pending at 0xFF. The search stops at the first action, so a kind 42 after a kind
    // 33 neither runs nor waits.
    const Case cases[] = {
        {"kind 40 waits for the game and adds the base", {{40, 2}}, {{40, 102}}, 3, 0},
        {"kind 41 as 40", {{5, 1}, {41, 0xFFFF}}, {{41, 99}}, 3, 0},
        {"kind 42 waits for the game", {{42, 8}}, {{42, 8}}, 3, 0},
        {"kinds 50, 57, 58 wait", {{50, 1}}, {{50, 1}}, 3, 0},
        {"kind 58", {{58, 1}}, {{58, 1}}, 3, 0},
        {"kind 34 ends the conversation", {{34, 6}}, {{34, 6}}, 0xFF, 1},
        {"kind 54 ends it too", {{54, 6}}, {{54, 6}}, 0xFF, 1},
        {"other kinds of 32 to 58 only call", {{33, 6}, {42, 1}}, {{33, 6}}, 0xFF, 0},
        {"kinds 31, 55 and 59 passed over", {{31, 1}, {55, 2}, {59, 3}, {32, 4}}, {{32, 4}}, 0xFF, 0},
        {"kind 0 ends the search", {{5, 1}, {0, 0}, {42, 1}}, {}, 0xFF, 0},
    };
    // The commands go into the last of four nodes, so a pending value of 3 cannot be mistaken for
    // a cleared field or a default node 0.
    const Tree t = build_tree({{}, {}, {}, {}});
    for (const Case& c : cases) {
        init(100);
        rec_->clear();
        set_commands(t, 3, c.commands);
        kit::call(game::DialogRunNodeAction, state_, t.address, 3);
        EXPECT_EQ(calls("action", t), c.action) << c.what;
        EXPECT_EQ(u8(game::mem::dialog_state::pending), c.pending) << c.what;
        EXPECT_EQ(u8(game::mem::dialog_state::ended), c.ended) << c.what;
        EXPECT_TRUE(rec_->calls_of("stage").empty()) << c.what;
    }
}

TEST_F(DialogueTest, PendingActionStopsTheWalkOnceAndThenLetsItGo) {
    // Node 0 has an action that waits, node 1 one that ends the conversation, and node 2 a stage
    // command, which is no action.
    const Tree t = build_tree({{kLine, "", {{42, 8}}}, {kLine, "", {{34, 1}}}, {kLine, "", {{5, 1}}}});
    init();
    auto pending = [&](uint8_t node) {
        return kit::call(game::DialogNodeActionPending, state_, t.address, node).u32();
    };
    EXPECT_EQ(pending(2), 0u);  // no action: the walk goes on
    EXPECT_EQ(pending(0), 1u);  // the action starts and waits
    EXPECT_EQ(u8(game::mem::dialog_state::pending), 0u);
    EXPECT_EQ(pending(0), 0u);  // the game did it: the mark goes, the action does not run again
    EXPECT_EQ(u8(game::mem::dialog_state::pending), 0xFFu);
    // One call after two passes over node 0: the second pass consumed the mark instead of starting
    // the action again.
    EXPECT_EQ(calls("action", t), (Calls{{42, 8}}));
    // This also leaves the ended flag set, which the last check needs.
    EXPECT_EQ(pending(1), 1u);  // an ending action stops the walk
    // The mark is written by hand, as node 2 has no action that would set it.
    kit::w8(state_ + game::mem::dialog_state::pending, 2);
    EXPECT_EQ(pending(2), 1u);  // and a pending node passed while ended still stops it
    EXPECT_EQ(u8(game::mem::dialog_state::pending), 0xFFu);
}

TEST_F(DialogueTest, EvaluationIsTheFirstEvaluationCommandBeforeAnyEnd) {
    struct Case {
        Commands commands;
        int32_t result;
        Calls eval;
    };
    // Kinds 23 and 31 are evaluations, while 22 and 32 just outside are not. Other kinds are
    // passed over, even the action 40, but kind 0 ends the search and the result is then 0. The
    // result is signed: the callback gets 0xFFFE and the caller sees -2.
    const Case cases[] = {
        {{{5, 1}, {0, 0}, {23, 4}}, 0, {}},
        {{{5, 1}, {40, 2}, {31, 7}, {23, 4}}, 7, {{31, 7}}},
        {{{23, 0xFFFE}}, -2, {{23, 0xFFFE}}},
        {{{22, 1}, {32, 2}, {5, 3}, {3, 4}}, 0, {}},
    };
    const Tree t = build_tree({{}});
    init();
    for (const Case& c : cases) {
        rec_->clear();
        set_commands(t, 0, c.commands);
        EXPECT_EQ(kit::call(game::DialogEvalNode, state_, t.address, 0).s32(), c.result);
        EXPECT_EQ(calls("eval", t), c.eval);
        EXPECT_TRUE(rec_->calls_of("stage").empty() && rec_->calls_of("action").empty());
    }
}

TEST_F(DialogueTest, QueueTextByFractionPicksANodeAlongTheSpan) {
    constexpr float kSpan = 3.0f;
    // A span of 3 over four nodes gives a share of 0.75 to a node. The fraction is divided by that
    // and cut down to a whole number: 1.5 gives node 2, and 0.74 stays on node 0. The full span
    // would give 4 and is held at the last node, 3. Values outside 0 to 3 and NaN are refused.
    kit::wf32(game::mem::fraction_span, kSpan);
    const Tree t = build_tree({{kLine, "a"}, {kLine, "b"}, {kLine, "c"}, {kLine, "d"}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float f;
        int node;  // -1: nothing queued
    } cases[] = {{kSpan, 3}, {kSpan / 2, 2}, {0.0f, 0}, {0.75f, 1}, {0.74f, 0}, {std::nextafter(kSpan, 0.0f), 3},
                 {-0.001f, -1}, {kSpan + 0.001f, -1}, {nan, -1}};
    for (const auto& c : cases) {
        init();
        // The old slot tells the outcomes apart: a success clears it before queuing, a refusal
        // must leave it.
        kit::call(game::DialogQueueText, state_, 0, 8, 0x80400000u);  // an old slot
        // Tree nodes run from 0 to 3, so 6 can only come from the pending field.
        kit::w8(state_ + game::mem::dialog_state::pending, 6);
        EXPECT_EQ(kit::call(game::DialogQueueTextByFraction, state_, t.address, c.f).u32(), c.node >= 0 ? 1u : 0u)
            << c.f;
        if (c.node < 0) {
            EXPECT_EQ(queued(), Nodes{8}) << c.f;  // nothing cleared
            continue;
        }
        // The slot names the pending node; the text is the picked node's.
        EXPECT_EQ(queued(), Nodes{6}) << c.f;
        EXPECT_EQ(slots()[0].text, t.text_base + 64 * static_cast<uint32_t>(c.node)) << c.f;
    }
    kit::w8(t.address + game::mem::dialog_tree::node_count, 0);
    // 0 is a valid fraction, so the refusal here comes from the empty tree.
    EXPECT_EQ(kit::call(game::DialogQueueTextByFraction, state_, t.address, 0.0f).u32(), 0u);

    // Just below a span of 1 over 25 nodes the quotient rounds up to 25: still the last node.
    kit::wf32(game::mem::fraction_span, 1.0f);
    const Tree many = build_tree(std::vector<Node>(25));
    EXPECT_EQ(kit::call(game::DialogQueueTextByFraction, state_, many.address, std::nextafter(1.0f, 0.0f)).u32(), 1u);
    // Index 25 would lie one past the end; the text has to be that of node 24.
    EXPECT_EQ(slots()[0].text, many.text_base + 64 * 24);
}

TEST_F(DialogueTest, CollectAndRestoreSavedArguments) {
    // Kinds 49 and 50 in node order, past kind-0 ends too.
    const Tree t = build_tree({{kLine, "", {{49, 11}, {5, 99}, {50, 12}}},
                               {kLine, "", {{0, 0}, {50, 13}}},
                               {kLine, "", {{51, 98}}},
                               {kLine, "", {{3, 97}, {4, 96}, {48, 95}, {49, 14}}}});
    const uint32_t out = kit::alloc(16);
    // Four arguments are collected. Kinds 48 and 51, right beside the saved ones, are left out.
    EXPECT_EQ(kit::call(game::DialogCollectArgs, t.address, out).u32(), 4u);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kit::r16(out + 2 * i), 11 + i);

    const uint32_t in = kit::alloc(16);
    for (uint32_t i = 0; i < 4; i++) kit::w16(in + 2 * i, static_cast<uint16_t>(200 + i));
    // Addresses of the four saved arguments, by node and by position among its commands, in the
    // order in which they are collected.
    const uint32_t saved[] = {t.command(0, 0), t.command(0, 2), t.command(1, 1), t.command(3, 3)};
    const struct {
        int32_t limit;
        uint32_t result, written;
    } cases[] = {{0, 1, 1}, {2, 1, 3}, {3, 4, 4}, {10, 4, 4}, {-1, 1, 0}};
    // The limit is the index of the last argument to write: 2 writes three of them and -1 none. If
    // arguments remain after that, the result is 1; if the tree is finished, it is the number
    // written, so limits 3 and 10 both give 4.
    for (const auto& c : cases) {
        // The old values are put back first, so that an argument written in an earlier case does
        // not pass for one written now.
        for (uint32_t i = 0; i < 4; i++) kit::w16(saved[i], static_cast<uint16_t>(11 + i));
        EXPECT_EQ(kit::call(game::DialogRestoreArgs, t.address, in, c.limit).u32(), c.result) << c.limit;
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(kit::r16(saved[i]), i < c.written ? 200 + i : 11 + i) << c.limit << " " << i;
        // The stage command between two saved ones keeps its argument: restoring skips the kinds
        // that collecting skips.
        EXPECT_EQ(kit::r16(t.command(0, 1)), 99u);
    }
}

}  // namespace
}  // namespace dialoguetest
