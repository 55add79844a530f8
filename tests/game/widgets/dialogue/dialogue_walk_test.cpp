// Walking a conversation one step at a time: hubs with replies, evaluated choices, branches,
// text-less lines, node actions that wait for the game, and trees that lead nowhere.
#include <random>

#include "dialogue_fixture.h"

namespace dialoguetest {
namespace {

// Steps a conversation through small trees built in emulated memory and checks what each step
// leaves behind: the queued slots, the state bytes, the visited bits in the tree and the recorded
// callback calls. A test builds a tree, calls init and then run; the first run enters at the root,
// and later ones pass a node that was queued or is waiting. Fatal steps are told apart by the
// caller address that kit::crashed returns, compared with these two constants. The last test swaps
// the hand-made trees for random ones and checks only that each step ends in a permitted state.
constexpr uint32_t kDialogAdvance = 0x800ABC40;
constexpr uint32_t kDialogStart = 0x800AC298;

// A speech root with three replies; the first leads to an answer that goes back to the root.
std::vector<Node> conversation(uint8_t root_flags = kSpeech) {
    // Nodes 0 to 4 carry a command of kind 3 with argument 10 + index, which shows up as the
    // slot's speaker, so a speaker of 14 means that node 4's commands ran.
    return {
        {root_flags, "Root", {{3, 10}}, {1, 2, 3}},
        {kLine, "Ask", {{3, 11}}, {4}},
        {kLine, "Bye", {{3, 12}}},
        {kLine, "Other", {{3, 13}}, {5}},
        {kLine, "Answer", {{3, 14}}},
        {kLine, "More"},
    };
}

using WalkTest = DialogueTest;

TEST_F(WalkTest, SpeechRootQueuesItsLineAndRepliesWithTheirSpeakers) {
    const Tree t = build_tree(conversation());
    init();
    run(t, 5);  // the first call starts at the root whatever node it is given
    const std::vector<Slot> s = slots();
    EXPECT_EQ(queued(), (Nodes{0, 1, 2, 3}));
    // Slot i holds node i here, and build_tree puts text i at text_base + 64 * i, so one index
    // gives both expected values.
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(s[i].speaker, 10 + i) << i;
        EXPECT_EQ(s[i].text, t.text_base + 64 * i) << i;
    }
    EXPECT_EQ(u8(game::mem::dialog_state::started), 1u);
    EXPECT_EQ(u8(game::mem::dialog_state::hub), 0u);
    // Being offered does not mark a reply; node 1 gets its visited bit only once a step is run
    // from it.
    EXPECT_TRUE(t.visited(0));
    EXPECT_FALSE(t.visited(1));
}

TEST_F(WalkTest, ChosenRepliesAreOfferedAgainOnlyInReplayModes) {
    const struct {
        uint8_t replay;
        Nodes back_at_root;
    } cases[] = {{0, {0, 2, 3}}, {1, {0, 2, 3}}, {3, {0, 2, 3}}, {2, {0, 1, 2, 3}}, {4, {0, 1, 2, 3}}};
    for (const auto& c : cases) {
        // The visited bits live in the tree's node flags, not in the state, so each mode needs a
        // fresh tree as well as a fresh init.
        const Tree t = build_tree(conversation(), c.replay);
        init();
        run(t);
        run(t, 1);
        // The node passed is the one already chosen, so passing 1 queues its child 4 and not 1
        // itself.
        EXPECT_EQ(queued(), Nodes{4}) << int(c.replay);
        EXPECT_EQ(slots()[0].speaker, 14u);
        EXPECT_TRUE(t.visited(1));
        run(t, 4);  // a line without children goes back to the last hub
        EXPECT_EQ(queued(), c.back_at_root) << int(c.replay);
        EXPECT_EQ(slots()[0].speaker, 10u);  // the root's commands ran again
    }
}

TEST_F(WalkTest, TextlessLinesPassTheWalkOnToTheFirstLineWithText) {
    const Tree t = build_tree({{kLine, "", {{5, 0}}, {1}},
                               {kLine, "", {{5, 1}}, {2}},
                               {kLine, "", {{5, 2}}, {3}},
                               {kLine, "Here", {{5, 3}}, {4}},
                               {kLine, "Next"},
                               {kLine, "Unused"}});
    init();
    run(t);
    EXPECT_EQ(queued(), Nodes{3});
    // The arguments number the nodes, so this list shows that the commands ran once each in walk
    // order, including those of node 3, whose text stops the walk.
    EXPECT_EQ(calls("stage", t), (Calls{{5, 0}, {5, 1}, {5, 2}, {5, 3}}));
    for (uint32_t i = 0; i < 3; i++) EXPECT_TRUE(t.visited(i)) << i;
    EXPECT_FALSE(t.visited(3));  // marked only when a step starts from it
}

TEST_F(WalkTest, EvaluatedHubOffersMatchingChildrenOrKeepsTheValue) {
    // The evaluation double answers the command's argument, which is matched against the
    // children's ranges. 3 fits only Low (0 to 4); 5, 100 and 10 fit only Mid, 10 being just past
    // High's maximum of 9. One match keeps the value in selection and queues the hub alone. 7 fits
    // both Mid and High, so both are queued and selection stays 0xFFFF.
    const struct {
        uint16_t value;
        Nodes queued;
        uint16_t selection;
        int next;  // the line the next step from the hub enters; -1: that step is fatal
    } cases[] = {
        {5, {0}, 5, 2}, {3, {0}, 3, 1}, {100, {0}, 100, 2}, {7, {0, 2, 3}, 0xFFFF, -1}, {10, {0}, 10, 2},
    };
    for (const auto& c : cases) {
        const Tree t = build_tree({{kEvaluated, "Hub", {{23, c.value}}, {1, 2, 3}},
                                   {kLine, "Low", {}, {}, 0, 4},
                                   {kLine, "Mid", {}, {}, 5, d::no_maximum},
                                   {kLine, "High", {}, {}, 6, 9},
                                   {kLine, "x"},
                                   {kLine, "y"}});
        init();
        run(t);
        EXPECT_EQ(queued(), c.queued) << c.value;
        EXPECT_EQ(u16(game::mem::dialog_state::selection), c.selection) << c.value;
        // With two children on offer the hub is no longer a valid node to step from, and ended is
        // already set when the crash check is reached.
        if (c.next < 0) {
            EXPECT_EQ(kit::crashed([&] { run(t, 0); }), kDialogAdvance) << c.value;
            EXPECT_EQ(u8(game::mem::dialog_state::ended), 1u);
            continue;
        }
        run(t, 0);
        EXPECT_EQ(queued(), Nodes{static_cast<uint8_t>(c.next)}) << c.value;
        // The kept value serves one step; entering the line puts selection back to 0xFFFF.
        EXPECT_EQ(u16(game::mem::dialog_state::selection), 0xFFFFu) << c.value;
    }
}

TEST_F(WalkTest, ActionThatWaitsForTheGameStopsTheStepUntilPassedAgain) {
    const Tree t = build_tree({{kSpeech, "Root", {}, {1, 2}},
                               {kLine, "Ask", {{42, 8}}, {3}},
                               {kLine, "Bye"},
                               {kLine, "Done"},
                               {kLine, "x"},
                               {kLine, "y"}});
    init();
    run(t);
    EXPECT_EQ(queued(), (Nodes{0, 1, 2}));
    // The first pass calls the action and queues nothing; the second, with the same node, finishes
    // the step to child 3 without calling the action again.
    run(t, 1);
    EXPECT_TRUE(queued().empty());
    // pending holds the index of the waiting node, here 1, and 0xFF when none waits.
    EXPECT_EQ(u8(game::mem::dialog_state::pending), 1u);
    EXPECT_FALSE(t.visited(1));
    run(t, 1);
    EXPECT_EQ(queued(), Nodes{3});
    EXPECT_EQ(u8(game::mem::dialog_state::pending), 0xFFu);
    EXPECT_TRUE(t.visited(1));
    EXPECT_EQ(calls("action", t), (Calls{{42, 8}}));
}

TEST_F(WalkTest, BranchEntersItsFirstChildOnlyForOne) {
    // The double sign-extends its argument, so 0xFFFF is answered as -1. It takes the second child
    // like 0 and 2 do; the test is for exactly one, not for nonzero.
    const struct {
        uint16_t value;
        uint8_t entered;
    } cases[] = {{0, 2}, {1, 1}, {2, 2}, {0xFFFF, 2}};
    for (const auto& c : cases) {
        const Tree t = build_tree({{kBranch, "", {{24, c.value}}, {1, 2}}, {kLine, "First"}, {kLine, "Second"}});
        init();
        run(t);
        EXPECT_EQ(queued(), Nodes{c.entered}) << c.value;
    }
}

TEST_F(WalkTest, FatalShapesStopInTheCrashCheck) {
    struct Case {
        const char* what;
        std::vector<Node> nodes;
        int choose;  // -1: the first step is fatal; else that step's node after the start
        uint32_t caller;
        uint8_t ended;
    };
    // build_tree fills missing children with d::none, so in the last case the answer 0 picks a
    // second child that is not there. Only the text-less speech root stops with ended still 0.
    const Case cases[] = {
        {"a speech root without text", {{kSpeech, "", {}, {1}}, {kLine, "a"}}, -1, kDialogStart, 0},
        {"a line back to a hub without text", {{kLine, "Hi", {}, {1}}, {kSpeech, "", {}, {0}}}, 0, kDialogAdvance, 1},
        {"a step from a hub", {{kSpeech, "Hub", {}, {1}}, {kLine, "a"}}, 0, kDialogAdvance, 1},
        {"text-less lines in a circle", {{kLine, "", {}, {1}}, {kLine, "", {}, {2}}, {kLine, "", {}, {0}}}, -1,
         kDialogAdvance, 1},
        {"a childless line before any hub", {{kLine, "Hi"}}, 0, kDialogAdvance, 1},
        {"a branch without its second child", {{kBranch, "", {{24, 0}}, {1}}, {kLine, "a"}}, -1, kDialogStart, 1},
    };
    for (const Case& c : cases) {
        const Tree t = build_tree(c.nodes);
        init();
        if (c.choose >= 0) run(t);
        // A choose of -1 becomes node 255 here, which does no harm because the first step starts
        // at the root whatever it is given.
        EXPECT_EQ(kit::crashed([&] { run(t, static_cast<uint8_t>(c.choose)); }), c.caller) << c.what;
        EXPECT_EQ(u8(game::mem::dialog_state::ended), c.ended) << c.what;
    }
    // A walk after those goes its whole way again.
    const Tree t = build_tree(conversation());
    // The state block is the one the fatal steps wrote to, so init alone has to make it usable
    // again.
    init();
    run(t);
    run(t, 3);
    EXPECT_EQ(queued(), Nodes{5});
}

// Random trees with valid indices, walked by random choices: every step comes back with texts
// queued, a node waiting for the game or the conversation ended, or stops in the crash check.
TEST_F(WalkTest, RandomTreesEndEveryStep) {
    // The fixed seed gives the same trees on every run, so a failing round can be repeated.
    std::mt19937 rng(31);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    // 0x03 sets the line and branch bits together; 0x86 is an evaluated branch that already has
    // its visited bit.
    const uint8_t flags[] = {kLine, kBranch, kEvaluated, kSpeech, 0x03, 0x86};
    const uint8_t kinds[] = {0, 3, 4, 5, 15, 16, 20, 23, 24, 34, 40, 42, 50, 55, 60};
    int steps = 0, crashes = 0;
    for (int round = 0; round < 300; round++) {
        std::vector<Node> nodes(1 + below(10));
        for (Node& n : nodes) {
            n.flags = flags[below(sizeof flags)];
            n.text = below(4) == 0 ? "" : "t";
            n.commands.resize(below(5));
            for (auto& [kind, argument] : n.commands)
                kind = kinds[below(sizeof kinds)], argument = static_cast<uint16_t>(below(10));
            n.children.resize(below(5));
            for (uint8_t& child : n.children) child = static_cast<uint8_t>(below(static_cast<uint32_t>(nodes.size())));
            n.min = static_cast<uint16_t>(below(8));
            // The maximum is either open or 0 to 3 above the minimum, so a range is never
            // inverted.
            n.max = below(3) == 0 ? d::no_maximum : static_cast<uint16_t>(n.min + below(4));
        }
        const Tree t = build_tree(nodes, below(2) ? 2 : 0);
        init();
        uint8_t choice = 0;
        // Trees may contain circles, so a walk need not end by itself and is cut off after 12
        // steps.
        for (int step = 0; step < 12; step++) {
            steps++;
            if (kit::crashed([&] { run(t, choice); })) {
                crashes++;
                break;
            }
            const Nodes q = queued();
            const bool waiting = u8(game::mem::dialog_state::pending) != 0xFF, ended = u8(game::mem::dialog_state::ended) == 1;
            ASSERT_TRUE(!q.empty() || waiting || ended) << "round " << round << " step " << step;
            // A queued node is picked at random; with an empty queue the waiting node is passed
            // again so that its step can finish.
            if (!q.empty())
                choice = q[below(static_cast<uint32_t>(q.size()))];
            else if (waiting)
                choice = u8(game::mem::dialog_state::pending);
            else
                break;
        }
    }
    // Both bounds keep the test from passing emptily: some trees must reach the crash check, and
    // more than 300 steps must come back.
    EXPECT_GT(crashes, 0);
    EXPECT_GT(steps - crashes, 300);
}

}  // namespace
}  // namespace dialoguetest
