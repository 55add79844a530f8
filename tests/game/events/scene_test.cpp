// The scene runner: StartMapEvent and the scene record, an event without a text item, the
// frame pass of mode 12 (ticks from controller events, input blocked by a fade, the closing
// phase, the outcome at the end), the tick step by kind, the outcome's follow-up, releasing
// the scene, and the built party relocation reaching StartMapEvent.
#include "controller/controller.h"
#include "interaction/interaction.h"
#include "scene_fixture.h"
#include "util/util.h"
#include "memory/memory.h"

namespace scenetest {
namespace {

// The operation table as the scene kinds bind it: operation k (rows) of kind j (columns).
constexpr uint32_t kOps[6][5] = {
    {0x80051B64, 0x80051E04, 0x80051FD4, 0x80052014, 0x80051FD4},
    {0x80051BD8, 0x80051E2C, 0x80051FE4, 0x80052058, 0x80051FE4},
    {0x80051C4C, 0x80051ED4, 0x80051FEC, 0x80052060, 0x80051FEC},
    {0x80051CCC, 0x80051F4C, 0x80051F4C, 0x80052088, 0x80051F4C},
    {0x800515A8, 0x800515A8, 0x80051904, 0x800515A8, 0x80051904},
    {0x8005169C, 0x8005169C, 0x80051950, 0x8005169C, 0x80051950},
};

// Builds a script of two speakers with one line each, whose strings carry what StartMapEvent has
// to prepare: a run of # marks where the leader's name goes, and the escapes \n and \x21. The
// doubled backslashes keep the escapes as plain characters in the C++ string, so the game code has
// to turn them into a line break and an exclamation mark. The kind picks the column of kOps that
// the scene gets.
Script greeting(uint8_t kind) {
    Script s;
    s.kind = kind;
    s.speakers = {0x0205, 0x0207};
    s.lines = {{1, "Hello ####################!", {{3, 0x0205}}, {1}}, {1, "Bye\\nnow\\x21", {{3, 0x0207}}}};
    return s;
}

// Controller events served in order by the GetControllerEvent double: each the address of a
// 52-byte event whose +0x08 holds the newly pressed buttons.
std::deque<uint32_t> g_events;
// Stands in for GetControllerEvent: it writes the event's address through the pointer in the first
// argument and returns 1, or returns 0 and leaves the target untouched once the queue is empty.
// Each event is popped as it is served, so what remains in g_events shows how far the game's
// reading loop got.
void serve_event(uint8_t*, recomp_context* ctx) {
    const uint32_t out = kit::arg_u32(ctx, 0);
    if (g_events.empty()) return recomp::set_gpr32(ctx, reg::v0, 0);
    kit::w32(out, g_events.front());
    g_events.pop_front();
    recomp::set_gpr32(ctx, reg::v0, 1);
}

// Runs the frame pass against queued controller events. Unlike SceneKindsTest it leaves
// scene_op_doubles_ as the base class has it, so the kinds' operations show up in the recorder by
// name, such as StartCutscene or EnterTalkScene, and the tests check which one the runner picked
// instead of what it does.
class SceneRunTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // The queue is a global and outlives a test, so events left over from an earlier one would
        // be counted as ticks here.
        g_events.clear();
        doubles_.replace(game::GetControllerEvent, serve_event);
        // The drawing code gets the address of a word that holds the write position, not the
        // position itself. The word starts at the head of the list, so a later value different
        // from list_ means that something was drawn.
        list_ = kit::alloc(0x4000);
        cursor_ = kit::alloc(8);
        kit::w32(cursor_, list_);
    }
    // Queues n events, each in its own block, behind those already waiting. With the default of 0
    // no button is newly pressed, and such events serve only to count frames.
    static void events(uint32_t n, uint32_t buttons = 0) {
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t e = kit::alloc(52);
            kit::w32(e + game::mem::input_event::pressed, buttons);
            g_events.push_back(e);
        }
    }
    // Runs one frame pass and returns the mode to go on with: 12 while the scene keeps the game,
    // another mode once it has handed over.
    uint32_t update() { return kit::call(game::UpdateScene, cursor_).u32(); }
    // Starts a kind's greeting and runs the entering pass.
    void running(uint8_t kind) {
        // The first pass after the start only enters the scene and moves it to phase 1, so it must
        // run before a test can look at the running phase. Clearing the recorder afterwards leaves
        // the test with its own calls alone. A failed ASSERT_EQ returns from this helper but does
        // not stop the test that called it.
        start(add_script(greeting(kind)));
        ASSERT_EQ(update(), 12u);
        rec().clear();
    }
    uint32_t list_ = 0, cursor_ = 0;
};

TEST_F(SceneRunTest, StartMapEventFillsTheRecord) {
    const int32_t id = add_script(greeting(1));
    // A valid event of another kind, kept for the end of the test: it is refused because a scene
    // runs, not because its text is missing.
    const uint32_t other = static_cast<uint32_t>(add_script(greeting(3)));
    // Big-endian halfword pairs of event id and value, closed by 0xFFFF: (9, 3), (id, 44), end.
    // The pair for event 9 comes first, so the search has to go past an entry that does not match
    // to reach 44. The id is written as a single byte and must therefore stay below 256.
    kit::write_bytes(game::mem::event_values, Bytes{0, 9, 0, 3, 0, static_cast<uint8_t>(id), 0, 44, 0xFF, 0xFF, 0, 0}.data(), 12);
    // Entries of 8 bytes: the event id as a word at +0 and the action as a halfword at +6, closed
    // by a word of -1. Entry 0 names event 99 and must be skipped; entry 1 names this event and
    // gives the action 2.
    kit::w32(game::mem::after_actions, 99);
    kit::w32(game::mem::after_actions + 8, static_cast<uint32_t>(id));
    kit::w16(game::mem::after_actions + 8 + 6, 2);
    kit::w32(game::mem::after_actions + 16, 0xFFFFFFFF);
    start(static_cast<uint32_t>(id), 7, 3, -4, 5, 0x1234);

    const uint32_t s = scene();
    ASSERT_NE(s, 0u);
    // The whole table is copied into the head of the record, one row of five words (0x14 bytes)
    // for each operation. Six rows take 0x78 bytes, so the first byte after the table is at 0x78,
    // the place where the object talked to is kept.
    for (uint32_t k = 0; k < 6; k++)
        for (uint32_t j = 0; j < 5; j++) EXPECT_EQ(kit::r32(s + 0x14 * k + 4 * j), kOps[k][j]) << k << " " << j;
    // The record points to a separate block for its checks, and all 12 bytes of it start as 0xFF.
    EXPECT_EQ(kit::read_bytes(kit::r32(s + game::mem::scene_record::checks), 12), std::vector<uint8_t>(12, 0xFF));
    const uint32_t item = kit::r32(game::mem::text_item);
    EXPECT_EQ(record(), kit::r32(item + 0x10));
    EXPECT_EQ(kit::r32(s + game::mem::scene_record::text_id), static_cast<uint32_t>(id));
    EXPECT_EQ(kit::r16(s + game::mem::scene_record::entry), 7);
    EXPECT_EQ(kit::rs16(s + game::mem::scene_record::map), 3);
    EXPECT_EQ(kit::rs16(s + game::mem::scene_record::row), -4);
    EXPECT_EQ(kit::rs16(s + game::mem::scene_record::column), 5);
    EXPECT_EQ(kit::r16(s + game::mem::scene_record::key), 0x1234);
    // Outcome 1 is the starting value, so a scene that never sets another one leaves with mode 1.
    EXPECT_EQ(kit::r32(s + game::mem::scene_record::outcome), 1u);
    EXPECT_EQ(kit::r8(s + game::mem::scene_record::phase), 0);
    EXPECT_EQ(kit::r8(s + game::mem::scene_record::kind), 1);
    EXPECT_EQ(kit::r16(state() + game::mem::dialog_state::base), 7);  // the start entry is the engine's id base
    EXPECT_EQ(kit::r16(game::mem::encounter_value), 44);
    EXPECT_EQ(kit::r16(game::mem::after_action), 2);
    // Starting runs the start operation alone; the enter operation waits for the first frame pass.
    EXPECT_EQ(rec().names(), std::vector<std::string>{"StartCutscene"});
    // Every string prepared: the leader's name and the escapes.
    EXPECT_EQ(kit::read_string(text_of(record(), 0)), "Hello Arlen###############!");
    // Strings are rewritten in place and keep their length, with # filling the gap. The two
    // characters of \n become a line break and one #, and the four of \x21 become ! and three #,
    // so 12 characters stay 12. The name works the same way: Arlen covers the first five marks and
    // the rest remain.
    EXPECT_EQ(kit::read_string(text_of(record(), 1)), "Bye\n#now!###");

    // A second event while one runs is ignored.
    kit::call(game::StartMapEvent, other, 0, 0, 0, 0, ev::no_key);
    // The same record address and text item, and still a single start call, show that the second
    // call neither replaced nor restarted anything.
    EXPECT_EQ(scene(), s);
    EXPECT_EQ(kit::r32(game::mem::text_item), item);
    EXPECT_EQ(rec().names(), std::vector<std::string>{"StartCutscene"});
}

TEST_F(SceneRunTest, EventsWithoutValuesLeaveThemAsTheyAre) {
    const int32_t id = add_script(greeting(0));
    // The id list ends right after event 9, so this event has no value of its own.
    kit::write_bytes(game::mem::event_values, Bytes{0, 9, 0, 3, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}.data(), 12);
    // The -1 ends the after-scene actions: an entry naming the event past it is not read.
    kit::w32(game::mem::after_actions, 0xFFFFFFFF);
    kit::w32(game::mem::after_actions + 8, static_cast<uint32_t>(id));
    kit::w16(game::mem::after_actions + 8 + 6, 4);
    // Both words get values that the start would not produce itself, so the checks below can tell
    // a word left alone from one that was reset.
    kit::w16(game::mem::encounter_value, 61);
    kit::w16(game::mem::after_action, 8);
    start(static_cast<uint32_t>(id));
    EXPECT_EQ(kit::r16(game::mem::encounter_value), 61);
    // The two words differ here: without an entry the encounter value keeps its 61, while the
    // after-scene action is set back to 0, so an action from an earlier event cannot carry over.
    EXPECT_EQ(kit::r16(game::mem::after_action), 0);
    EXPECT_EQ(rec().names(), std::vector<std::string>{"StartNpcTalk"});
}

void no_text_item(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, 0); }

TEST_F(SceneRunTest, AnEventWithoutATextItemDoesNotStart) {
    open();
    // Loading the text now returns 0, the failure this test is about.
    doubles_.replace(game::LoadTextItem, no_text_item);
    kit::w16(game::mem::encounter_value, 55);
    kit::write_bytes(game::mem::event_values, Bytes{0, 9, 0, 3, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}.data(), 12);
    testing::internal::CaptureStdout();
    kit::call(game::StartMapEvent, 9, 0, 0, 0, 0, ev::no_key);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(scene(), 0u);
    EXPECT_EQ(kit::r32(game::mem::text_item), 0u);
    // A failed start clears the encounter value from 55 to 0, unlike a successful start without a
    // table entry, which leaves it alone.
    EXPECT_EQ(kit::r16(game::mem::encounter_value), 0);
    EXPECT_TRUE(rec().names().empty());
    // Searching with rfind from position 0 can match only at the very start, so the output must
    // begin with this prefix. Together with the newline count it allows one logged line and no
    // more.
    EXPECT_EQ(out.rfind("Dialogue: ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

TEST_F(SceneRunTest, TheFirstPassEntersThenEachFrameCountsItsEvents) {
    start(add_script(greeting(1)));
    rec().clear();
    EXPECT_EQ(update(), 12u);
    EXPECT_EQ(rec().names(), std::vector<std::string>{"EnterTalkScene"});
    EXPECT_EQ(kit::r8(scene() + game::mem::scene_record::phase), 1);
    EXPECT_EQ(kit::r32(game::mem::scene_running), 1u);

    // Ticks are the number of events read, held between 1 and 6. No event still advances the scene
    // by one tick, and nine events are all taken from the queue but count as 6, so a long frame
    // cannot move the scene by more than that.
    const struct {
        uint32_t events;
        float ticks;
    } cases[] = {{0, 1.0f}, {1, 1.0f}, {4, 4.0f}, {6, 6.0f}, {9, 6.0f}};
    for (const auto& c : cases) {
        rec().clear();
        events(c.events);
        EXPECT_EQ(update(), 12u);
        EXPECT_TRUE(g_events.empty());
        EXPECT_EQ(kit::rf32(game::mem::ticks), c.ticks) << c.events;
        EXPECT_EQ(count_of("StepCutscene"), 1u);
        ASSERT_EQ(count_of("UpdateCamera"), 1u);
        // The float in the ticks word and the whole number handed to the camera come from the same
        // clamped count.
        EXPECT_EQ(args_of("UpdateCamera")[0], (std::vector<uint32_t>{cursor_, static_cast<uint32_t>(c.ticks), 0}));
        EXPECT_GT(kit::r32(cursor_), list_);  // the fill and the windows were drawn
    }
}

TEST_F(SceneRunTest, AFadeBlocksInputAndTheBToggle) {
    running(1);
    // With this handler installed, an answer from the widgets goes through CallSceneChoice to the
    // choice operation of the scene's kind, which is CutsceneChoice here.
    kit::w32(game::mem::close_handler, 0x800505A0);  // CallSceneChoice
    answer_ = 5;
    // Only the fade holds back the box toggle. A hidden box, a pause or running shots keep the
    // events from the widgets but still let the toggle through. When nothing blocks, all three
    // events reach the widgets, and each gives the answer 5.
    const struct {
        const char* what;
        uint16_t fade;
        uint32_t hidden, paused;
        uint16_t shots;
        uint32_t toggle, inputs;
    } cases[] = {
        {"free", 0, 0, 0, 0, 1, 3},     {"fading", 2, 0, 0, 0, 0, 0}, {"box hidden", 0, 1, 0, 0, 1, 0},
        {"paused", 0, 0, 1, 0, 1, 0},   {"camera shots", 0, 0, 0, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        kit::w32(game::mem::box_toggle, 0);
        kit::w16(game::mem::fade_state, c.fade);
        kit::w32(scene() + game::mem::scene_record::box_hidden, c.hidden);
        kit::w32(scene() + game::mem::scene_record::paused, c.paused);
        kit::w16(game::mem::shots_running, c.shots);
        // One event carries the toggle button and two carry another one, so the toggle flips once,
        // from 0 to 1; a second flip would bring it back to 0.
        events(1, 0x4000);
        events(2, 0x1000);
        // Blocked events are still read and counted: the result is 3 in every case, so the scene's
        // ticks go on while input is ignored.
        EXPECT_EQ(kit::call(game::ReadSceneInput).u32(), 3u);
        EXPECT_EQ(kit::r32(game::mem::box_toggle), c.toggle);
        EXPECT_EQ(count_of("WidgetInput"), c.inputs);
        EXPECT_EQ(count_of("CutsceneChoice"), c.inputs);
        for (const auto& a : args_of("CutsceneChoice")) EXPECT_EQ(a[0], 5u);
    }
}

TEST_F(SceneRunTest, AnAnswerThatClosesTheSceneEndsTheReading) {
    running(1);
    // A choice that ends the scene, reduced to its effect: it sets phase 2. The address is
    // registered with the recorder so that it can be installed as the close handler.
    rec().at(0x80FE0500, "ClosingChoice", 1, [](uint8_t*, recomp_context*) {
        kit::w8(scene() + game::mem::scene_record::phase, 2);
        return 0u;
    });
    kit::w32(game::mem::close_handler, 0x80FE0500);
    answer_ = 1;
    events(3);
    // The loop looks at the phase after each answer. The first of three events closes the scene,
    // so the count is 1 and the other two stay queued, where they cannot answer a scene that is
    // already ending.
    EXPECT_EQ(kit::call(game::ReadSceneInput).u32(), 1u);
    EXPECT_EQ(g_events.size(), 2u);
    EXPECT_EQ(args_of("ClosingChoice"), (std::vector<std::vector<uint32_t>>{{1}}));
    // An answer of 0 calls no choice.
    answer_ = 0;
    kit::w8(scene() + game::mem::scene_record::phase, 1);
    // The two events left over from above are read now. The recorder was not cleared in between,
    // so a count that stays at 1 means that neither of them called the handler.
    EXPECT_EQ(kit::call(game::ReadSceneInput).u32(), 2u);
    EXPECT_EQ(count_of("ClosingChoice"), 1u);
}

TEST_F(SceneRunTest, TheLastPassLeavesWithTheOutcomesMode) {
    running(1);
    // The outcome is the next mode, except for 7: it goes back to mode 1 and sets
    // field_first_action_menu, which the other outcomes leave at 0.
    const struct {
        uint32_t outcome, mode, after_shop;
    } cases[] = {{7, 1, 1}, {2, 2, 0}, {5, 5, 0}, {1, 1, 0}};
    for (const auto& c : cases) {
        rec().clear();
        kit::w32(game::mem::field_first_action_menu, 0);
        kit::w32(game::mem::scene_running, 1);
        // Phase 3 makes the next update the last pass. The recorded leave operation does not free
        // the record, so the loop can put the same scene back into this phase for each case.
        kit::w8(scene() + game::mem::scene_record::phase, 3);
        kit::w32(scene() + game::mem::scene_record::outcome, c.outcome);
        EXPECT_EQ(update(), c.mode) << c.outcome;
        EXPECT_EQ(kit::r32(game::mem::next_mode), c.mode);
        EXPECT_EQ(kit::r32(game::mem::field_first_action_menu), c.after_shop);
        EXPECT_EQ(kit::r32(game::mem::scene_running), 0u);
        EXPECT_EQ(rec().names(), std::vector<std::string>{"LeaveTalkScene"});
    }
}

TEST_F(SceneRunTest, TheClosingPhaseWaitsForTheFadeByKind) {
    // Kinds 1 and 2 stay in phase 2 until the fade state is 0; kinds 0, 3 and 4 go on to phase 3
    // even while it is 1. The case with 8 events also checks that the tick limit of 6 holds while
    // closing.
    const struct {
        uint8_t kind;
        uint16_t fade;
        uint32_t events;
        uint8_t phase;
        std::vector<std::string> calls;
    } cases[] = {
        {1, 1, 8, 2, {"UpdateCamera"}},
        {1, 0, 0, 3, {"UpdateCamera"}},
        // The windows are drawn even while the fade runs: two events, two passes.
        {2, 1, 2, 2, {"ResetSky", "WidgetUpdate", "WidgetUpdate", "WidgetRender"}},
        {2, 0, 2, 3, {"ResetSky", "WidgetUpdate", "WidgetUpdate", "WidgetRender"}},
        {0, 1, 2, 3, {}},
        {3, 1, 2, 3, {}},
        {4, 1, 2, 3, {}},
    };
    running(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        rec().clear();
        // The closing phase takes the kind from the dialogue record, so one running scene can be
        // switched through all the kinds. SceneTick, tested below, reads the copy in the scene
        // record instead.
        kit::w8(record() + game::mem::dialog_tree::replay, c.kind);
        kit::w8(scene() + game::mem::scene_record::phase, 2);
        kit::w16(game::mem::fade_state, c.fade);
        // Back to the head of the list, so that the last check sees this case's drawing and not
        // that of the case before.
        kit::w32(cursor_, list_);
        events(c.events);
        EXPECT_EQ(update(), 12u);
        EXPECT_EQ(kit::r8(scene() + game::mem::scene_record::phase), c.phase);
        EXPECT_EQ(kit::rf32(game::mem::ticks), static_cast<float>(std::clamp(c.events, 1u, 6u)));
        EXPECT_EQ(rec().names(), c.calls);
        if (c.kind == 1) {
            EXPECT_EQ(args_of("UpdateCamera")[0][1], std::clamp(c.events, 1u, 6u));
        }
        // A staged scene and a kind-2 box scene draw; the others leave the list as it was.
        EXPECT_EQ(kit::r32(cursor_) != list_, c.kind == 1 || c.kind == 2);
    }
}

TEST_F(SceneRunTest, ATickMovesCameraSoundsGesturesAndPausesByKind) {
    // With a pause of 10 and a step of 3 ticks, kinds 0, 1 and 5 count down to 7, while kinds 2 to
    // 4 keep 10 and clear the camera and shot words instead. The camera and the sounds move in
    // kind 1 alone, where a voice's lifetime goes from 30 to 27. Kind 5 has no column in the table
    // and shows what happens outside the known kinds.
    const struct {
        uint8_t kind;
        bool camera;
        uint16_t pause_left;
    } cases[] = {{0, false, 7}, {1, true, 7}, {2, false, 10}, {3, false, 10}, {4, false, 10}, {5, false, 7}};
    running(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        rec().clear();
        kit::w8(scene() + game::mem::scene_record::kind, c.kind);
        kit::w16(game::mem::camera_busy, 2);
        kit::w16(game::mem::shots_running, 3);
        kit::call(game::PauseDialogue, 10);
        const uint32_t v = kit::call(game::PlaySoundEffect, game::mem::sound_manager, 1, 0.0f, 1.0f, 30, 0).u32();
        kit::call(game::SceneTick, cursor_, 3);
        EXPECT_EQ(count_of("UpdateCamera"), c.camera ? 1u : 0u);
        EXPECT_EQ(kit::rs16(v + game::mem::sound_voice::lifetime), c.camera ? 27 : 30);  // the sound update ran
        EXPECT_EQ(kit::r16(scene() + game::mem::scene_record::pause_ticks), c.pause_left);
        const bool cleared = c.kind >= 2 && c.kind <= 4;
        EXPECT_EQ(kit::r16(game::mem::camera_busy), cleared ? 0 : 2);
        EXPECT_EQ(kit::r16(game::mem::shots_running), cleared ? 0 : 3);
        // Every case starts its own voice and pause, so this one's are taken away first.
        kit::call(game::FreeSoundVoice, game::mem::sound_manager, v);
        kit::w32(scene() + game::mem::scene_record::paused, 0);
    }
}

TEST_F(SceneRunTest, IsDialogueModeInModeTwelveOrWhileAConversationRuns) {
    const struct {
        uint8_t mode;
        bool scene;
        uint32_t want;
    } cases[] = {{1, false, 0}, {12, false, 1}, {1, true, 1}, {12, true, 1}, {14, false, 0}};
    for (const auto& c : cases) {
        kit::w8(game::mem::game_mode, c.mode);
        // The scene word is written directly, without starting an event: a pointer other than 0 is
        // enough to count as a conversation in any mode.
        kit::w32(game::mem::scene, c.scene ? kit::alloc(460) : 0);
        EXPECT_EQ(kit::call(game::IsDialogueMode).u32(), c.want) << int(c.mode) << c.scene;
    }
}

TEST_F(SceneRunTest, TheOutcomeAsksForItsModeOrStartsTheFight) {
    running(0);
    // The talked-to group: its slot's actor stands in block 0x21; the slot names fight object 2.
    const uint32_t talk = kit::alloc(84), group = actor({0, 0, 0});
    kit::w32(talk, group);
    kit::w8(group + game::mem::actor::code, 0x21);
    kit::w16(talk + game::mem::roaming_group::placement, 2);
    block_ = kit::alloc(0x48);
    // The fight is found step by step: the actor's code 0x21 picks the block, the word at +0x44
    // gives its objects of 108 bytes, and placement 2 leads to offset 216. The halfword at +0x20
    // of that object, 0x0B0B, is passed to StartMapFight along with the object's address and the
    // index 2.
    const uint32_t objects = kit::alloc(108 * 3);
    kit::w32(block_ + 0x44, objects);
    kit::w16(objects + 2 * 108 + 0x20, 0x0B0B);
    // Outcomes 5 and 7 are requested under their own number and 1 requests nothing. Outcome 2
    // needs the object talked to: without it there is neither a request nor a fight.
    const struct {
        uint32_t outcome, object;
        uint8_t request;
        bool fight;
    } cases[] = {{5, talk, 5, false}, {7, talk, 7, false}, {1, talk, 0, false}, {2, talk, 2, true},
                 {2, 0, 0, false}};
    for (const auto& c : cases) {
        rec().clear();
        kit::w8(game::mem::field_action, 0);
        // Both bytes start at 9 so that the zeros expected after a fight must have been written by
        // the call.
        kit::w8(game::mem::map_object_who_met, 9);
        kit::w8(game::mem::map_object_how_noticed, 9);
        kit::w32(scene() + game::mem::scene_record::outcome, c.outcome);
        kit::w32(scene() + 0x78, c.object);  // where the world leaves the object talked to
        kit::call(game::ApplySceneOutcome);
        EXPECT_EQ(kit::r8(game::mem::field_action), c.request) << c.outcome;
        if (c.fight) {
            EXPECT_EQ(args_of("GetMapTableEntry"), (std::vector<std::vector<uint32_t>>{{0x21}}));
            EXPECT_EQ(args_of("StartMapFight"), (std::vector<std::vector<uint32_t>>{{objects + 2 * 108, 0x0B0B, 2}}));
            EXPECT_EQ(kit::r8(game::mem::map_object_who_met), 0);
            EXPECT_EQ(kit::r8(game::mem::map_object_how_noticed), 0);
        } else {
            EXPECT_TRUE(rec().names().empty());
        }
    }
    // A group slot without its actor starts nothing.
    kit::w32(talk, 0);
    kit::w32(scene() + game::mem::scene_record::object, talk);
    kit::w32(scene() + game::mem::scene_record::outcome, 2);
    rec().clear();
    kit::call(game::ApplySceneOutcome);
    EXPECT_TRUE(rec().names().empty());
}

TEST_F(SceneRunTest, ReleasingTheSceneGivesTheHeapBack) {
    const int32_t id = add_script(greeting(1));
    open();
    // Measured before the first start, so the record, the text item and all that a start allocates
    // must be given back to reach this number again.
    const uint32_t bytes = kit::r32(game::mem::bytes_used);
    for (const uint32_t rested : {0u, 1u}) {
        rec().clear();
        start(static_cast<uint32_t>(id));
        const uint32_t item = kit::r32(game::mem::text_item);
        // Only a scene with this flag set refreshes the party summary when its record is freed,
        // and it passes on the address held in clock_record.
        kit::w32(scene() + 0xB0, rested);  // the rest flag's place in the record
        kit::w32(game::mem::clock_record, 0x80ABC000);
        kit::call(game::FreeSceneRecord);
        kit::call(game::ReleaseSceneText);
        EXPECT_EQ(scene(), 0u);
        EXPECT_EQ(kit::r32(game::mem::text_item), 0u);
        EXPECT_EQ(args_of("StatSummary"), rested ? std::vector<std::vector<uint32_t>>{{0x80ABC000}}
                                                 : std::vector<std::vector<uint32_t>>{});
        // The text item is not freed at once: its address is placed in a queue, and the memory
        // comes back when the queue is worked off. That is why the heap is compared only after the
        // call on q.
        const uint32_t q = game::mem::far_cells_free_queue;
        ASSERT_EQ(kit::r16(q + game::mem::free_queue::count), 1);
        EXPECT_EQ(kit::r32(q), item);
        EXPECT_EQ(kit::r16(q + 4), 5);
        kit::call(game::func_800CC1B4, q);
        EXPECT_EQ(kit::r32(game::mem::bytes_used), bytes);
    }
}

// Without a scene (an operation of its kind freed it) mode 12 hands back to the field, and the
// helpers that work on the scene do nothing.
TEST_F(SceneRunTest, WithoutASceneTheFieldTakesOver) {
    // Set beforehand, so that the 0 below shows that the pass clears the flag even when it finds
    // no scene.
    kit::w32(game::mem::scene_running, 1);
    EXPECT_EQ(update(), 1u);
    EXPECT_EQ(kit::r32(game::mem::scene_running), 0u);
    // These take no arguments and are called with the scene word at 0, so each has to check for a
    // missing scene before it touches the record.
    for (GameFunction f : {game::HideDialogueBox, game::ShowChoiceWhenReady, game::WaitForGesture, game::CallSceneStep,
                           game::CallSceneEnter, game::CallSceneLeave, game::ApplySceneOutcome, game::FreeSceneRecord,
                           game::PrepareSceneEncounter})
        kit::call(f);
    kit::call(game::PauseDialogue, 5);
    kit::call(game::TickDialoguePause, 5);
    kit::call(game::EndSceneWithOutcome, 2);
    kit::call(game::SceneTick, cursor_, 1);
    EXPECT_TRUE(rec().names().empty());
    // HideDialogueBox was among the calls, and without a scene it must not take the box out of the
    // list.
    EXPECT_TRUE(box_in_list());
}

TEST_F(SceneRunTest, TheBuiltRelocationStartsTheMarkersEvent) {
    namespace in = game::interaction;
    const int32_t id = add_script(greeting(3));
    open();
    // The map's one object: an enabled marker within reach, naming the event's place.
    const uint32_t objects = kit::alloc(108);
    kit::w16(map_ + game::mem::section_record::object_count, 1);
    kit::w32(map_ + game::mem::section_record::objects, objects);
    kit::w16(objects + game::mem::map_object::kind, game::mem::map_object::kind_trigger);
    // The marker counts as enabled because its condition, 31, is in the id list written below,
    // which 0xFFFF closes.
    kit::w16(objects + game::mem::map_object::condition, 31);
    kit::w16(objects + game::mem::map_object_trigger::target, static_cast<uint16_t>(id));
    kit::w16(objects + game::mem::map_object_trigger::map, 6);
    kit::w16(objects + game::mem::map_object_trigger::section_x, static_cast<uint16_t>(-2));  // block row
    kit::w16(objects + game::mem::map_object_trigger::section_z, 9);                          // block column
    kit::w16(objects + game::mem::map_object_trigger::entry, 12);
    kit::w16(game::mem::util_id_list, 31);
    kit::w16(game::mem::util_id_list + 2, 0xFFFF);
    kit::w32(game::mem::field_state, actor({1, 2, 3}));
    // The radius test is answered with yes, so the party's position does not decide whether the
    // marker fires.
    rec().at(game::fn::CheckTriggerRadius, "CheckTriggerRadius", 3, [](uint8_t*, recomp_context*) { return 1u; });
    // Nothing here calls StartMapEvent directly: the relocation has to find the marker and pass
    // its fields on. Target, entry, map and the two section values arrive as text id, entry 12,
    // map 6, row -2 and column 9. The row comes back as -2 only if the halfword is read as signed.
    kit::call(game::RelocateParty);
    const uint32_t s = scene();
    ASSERT_NE(s, 0u);
    EXPECT_EQ(kit::r32(s + game::mem::scene_record::text_id), static_cast<uint32_t>(id));
    EXPECT_EQ(kit::r16(s + game::mem::scene_record::entry), 12);
    EXPECT_EQ(kit::rs16(s + game::mem::scene_record::map), 6);
    EXPECT_EQ(kit::rs16(s + game::mem::scene_record::row), -2);
    EXPECT_EQ(kit::rs16(s + game::mem::scene_record::column), 9);
    // A marker has no key to give, so the record holds the no_key value.
    EXPECT_EQ(kit::r16(s + game::mem::scene_record::key), ev::no_key);
    EXPECT_EQ(count_of("StartNarration"), 1u);
}

}  // namespace
}  // namespace scenetest
