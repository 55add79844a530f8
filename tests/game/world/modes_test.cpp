// The in-game frame: a game begun by the start byte, the least tick count, every fade state,
// the handler of each mode with the screen-from-a-fight rule, a game ended in the frame its
// mode comes back as 0, and the choice panel from its fade-out to the mode its answer picks.
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "game/world/world_fixture.h"
#include "memory/memory.h"

namespace worldtest {
namespace {


// Steps the in-game frame function one call at a time and checks the mode byte, the fade words,
// the tick count and the recorded calls after each frame. The mode handlers are doubles that
// answer either a planned next mode or the current one, so a test steers the game through
// answers_. Most tests call begin() first, because the frame needs game data that only a started
// game has. State lives in emulated memory and carries over between frames, so cases that share a
// test reset the words they depend on.
constexpr uint32_t kPanelInput = 0x80F00000;  // the panel's input method (a double)

class ModesTest : public WorldTest {
protected:
    // Builds what the frame reads before any step: tick words, an empty window list, a controller,
    // the drawing cursor and the doubles for handlers and panel.
    void SetUp() override {
        WorldTest::SetUp();
        game_data_doubles();
        kit::wf32(game::mem::least_ticks, 1.0f);
        kit::wf32(game::mem::ticks, 1.0f);
        // Two words, the first and the last window of the list.
        list_ = kit::alloc(8);
        kit::w32(game::mem::window_list, list_);
        plant_controller();
        // The frame receives the address of this word, not the cursor itself, and writes the
        // advanced cursor back through it.
        cursor_slot_ = kit::alloc(4);
        kit::w32(cursor_slot_, kCursor);
        const std::pair<uint32_t, const char*> handlers[] = {
            {game::fn::WalkingModeStep, "WalkingModeStep"}, {game::fn::RunFightMode, "RunFightMode"},
            {game::fn::ScreenModeStep, "ScreenModeStep"},   {game::fn::UpdateScene, "UpdateScene"},
            {game::fn::CinematicModeStep, "CinematicModeStep"}, {game::fn::events::TitleModeStep, "StoryModeStep"},
            {game::fn::GetScreenGlobal, "GetScreenGlobal"}};
        for (const auto& [address, name] : handlers)
            rec().at(address, name, 1, [this, address = address](uint8_t*, recomp_context*) {
                // Without a planned answer a handler returns the current mode, so the game stays
                // where it is.
                const auto it = answers_.find(address);
                return it != answers_.end() ? it->second : static_cast<uint32_t>(kit::r8(game::mem::game_mode));
            });
        rec().at(game::fn::AddClockCounter, "AddClockCounter", 2);
        // The choice panel: a widget, active at once, whose input method is recorded.
        rec().at(game::fn::CreditsScreenInit, "ChoicePanelInit", 1, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t panel = kit::arg_u32(ctx, 0);
            // The base setup runs first, because the vtable, state and panel state written after
            // it must be the values that remain.
            kit::call(game::WidgetInit, panel);
            kit::w32(panel + game::mem::widget::vtable, panel_vtable_);
            kit::w8(panel + game::mem::widget::state, 3);
            kit::w8(panel + wd::panel_state, 0);
            return panel;
        });
        // Room for sixteen entries of eight bytes. The method address is the second word of an
        // entry, hence the 4 added for the input slot.
        panel_vtable_ = kit::alloc(8 * 16);
        kit::w32(panel_vtable_ + 8 * game::widgets::slot_handle_input + 4, kPanelInput);
        rec().at(kPanelInput, "PanelInput", 2);
        // Returns the cursor moved on by 8, so a test can tell that the frame stored this result
        // and not an earlier cursor.
        rec().at(game::fn::DrawWindowLayer, "DrawWindowLayer", 1,
                 [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
    }

    // Returns 1 while the game state goes on and 0 when the frame ended it.
    uint32_t step() { return kit::call(game::InGameModeStep, cursor_slot_).u32(); }
    static float level() { return kit::rf32(game::mem::fade_level); }
    static uint16_t fade_state() { return kit::r16(game::mem::fade_state); }
    // A game in play, as BeginGame leaves it, with the calls so far forgotten.
    void begin() {
        // The start byte makes the next step load the game data and enter mode 15; the handler's
        // answer of 15 then keeps it there.
        kit::w8(game::mem::start_request, 1);
        answers_[game::fn::events::TitleModeStep] = 15;
        step();
        rec().clear();
    }
    std::size_t count(const std::string& name) const { return rec_->calls_of(name).size(); }

    static constexpr uint32_t kCursor = 0x80500000;
    uint32_t list_ = 0, cursor_slot_ = 0, panel_vtable_ = 0;
    std::map<uint32_t, uint32_t> answers_;  // handler address -> the mode it answers
};

// Plants wrong values in everything a new game must reset, then checks after a single step that
// they are gone and the first handler has run.
TEST_F(ModesTest, TheStartByteBeginsAGameInMode15AtBlack) {
    // A pattern other than zero, so the later check can tell cleared words from words that
    // happened to be 0.
    for (uint32_t a = game::mem::field_state; a < game::mem::field_state + game::mem::field_record::size + wd::field_block_size; a += 4)
        kit::w32(a, 0xA5A5A5A5u);
    // A marker that must survive, showing that the clearing stops in time.
    kit::w32(game::mem::sound_manager, 0x5A5A5A5Au);  // just past the cleared block
    kit::w8(game::mem::fight_pending, 9);
    kit::wf32(game::mem::fade_level, 0.8f);
    kit::wf32(game::mem::fade_speed, 0.5f);
    kit::wf32(game::mem::fade_position, -0.3f);
    kit::w8(game::mem::start_request, 1);
    answers_[game::fn::events::TitleModeStep] = 15;
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(kit::r8(game::mem::start_request), 0);
    EXPECT_EQ(kit::r8(game::mem::game_mode), 15);
    EXPECT_EQ(count("StoryModeStep"), 1u);  // the first mode's handler runs in the same frame
    // The handler is given the address of the cursor word, the same one the frame received.
    EXPECT_EQ(rec_->calls_of("StoryModeStep").at(0).args.at(0), cursor_slot_);
    // Black, fading in at speed 0.
    EXPECT_EQ(fade_state(), wd::fade_in);
    EXPECT_EQ(level(), 0.0f);
    // Speed 0 keeps the screen black in the fade-in state until something sets a speed.
    EXPECT_EQ(kit::rf32(game::mem::fade_speed), 0.0f);
    EXPECT_EQ(kit::rf32(game::mem::fade_position), 0.0f);
    EXPECT_EQ(kit::rf32(game::mem::fade), 0.0f);
    EXPECT_EQ(kit::rf32(game::mem::fade_copy), 0.0f);
    // The field block cleared up to the sound manager, the game data loaded.
    bool cleared = true;
    for (uint32_t a = game::mem::field_state; a < game::mem::sound_manager; a += 4) cleared &= kit::r32(a) == 0;
    EXPECT_TRUE(cleared);
    EXPECT_EQ(kit::r32(game::mem::sound_manager), 0x5A5A5A5Au);
    EXPECT_EQ(kit::r8(game::mem::fight_pending), 0);
    // The flag table pointer is nonzero once the game data has been allocated.
    EXPECT_NE(kit::r32(game::mem::flag_table), 0u);
    EXPECT_EQ(count("InitWorldClock"), 1u);
    // The text engine's three callbacks.
    EXPECT_EQ(kit::r32(0x800E4B50), game::fn::DialogStageCallback);
    EXPECT_EQ(kit::r32(0x800E4B54), game::fn::DialogEvalCallback);
    EXPECT_EQ(kit::r32(0x800E4B58), game::fn::DialogActionCallback);
    // The clock counts the frame's ticks.
    EXPECT_EQ(rec_->calls_of("AddClockCounter").at(0).args,
              (std::vector<uint32_t>{kit::r32(game::mem::clock_record), 1}));
}

// Ticks below the least count are raised and written back; larger ones stay as they are. The clock
// gets the whole part only: 0.25 becomes 1 and counts 1, while 3.75 stays 3.75 and counts 3.
TEST_F(ModesTest, TicksAreAtLeastTheLeastCountAndTheClockGetsTheirWholePart) {
    begin();
    struct Case {
        float ticks, used;
        uint32_t counted;
    };
    kit::wf32(game::mem::least_ticks, 1.0f);
    for (const Case c : {Case{0.0f, 1.0f, 1}, Case{0.25f, 1.0f, 1}, Case{3.75f, 3.75f, 3}, Case{6.0f, 6.0f, 6}}) {
        rec().clear();
        kit::wf32(game::mem::ticks, c.ticks);
        step();
        EXPECT_EQ(kit::rf32(game::mem::ticks), c.used) << c.ticks;
        EXPECT_EQ(rec_->calls_of("AddClockCounter").at(0).args.at(1), c.counted) << c.ticks;
    }
    // No clock, no count.
    kit::w32(game::mem::clock_record, 0);
    rec().clear();
    step();
    EXPECT_EQ(count("AddClockCounter"), 0u);
}

// Each case sets the fade words once and then follows them over several frames, so a frame's
// expected values build on the frame before.
TEST_F(ModesTest, FadesStepByTheirState) {
    kit::w8(game::mem::game_mode, 10);  // a mode without a handler
    struct Frame {
        float level;
        uint16_t state;
        // Frames spent at black during a fade-out. The first two are counted as 1 and 2; the third
        // ends the fade and puts the count back to 0.
        uint8_t held;
    };
    struct Case {
        const char* what;
        uint16_t state;
        float level, speed, ticks, position;
        std::vector<Frame> frames;
    };
    // A fade moves by speed times ticks. In the first case 0.25 + 0.25 * 2 gives 0.75, and the
    // next sum of 1.25 is held to 1 and ends the fade. From a position, the level is the distance
    // from zero: -0.9 + 0.5 gives -0.4 and level 0.4, then 0.1, 0.6, and 1.1 held to 1. Going out
    // past black, 0.1 - 0.5 is held to 0 and counts as the first black frame at once.
    const Case cases[] = {
        {"in", wd::fade_in, 0.25f, 0.25f, 2.0f, 0.0f, {{0.75f, 2, 0}, {1.0f, 0, 0}, {1.0f, 0, 0}}},
        {"in from a position", wd::fade_in_from, 0.9f, 0.5f, 1.0f, -0.9f,
         {{0.4f, 3, 0}, {0.1f, 3, 0}, {0.6f, 3, 0}, {1.0f, 0, 0}}},
        {"out from black holds three frames", wd::fade_out, 0.0f, 0.25f, 1.0f, 0.0f,
         {{0.0f, 1, 1}, {0.0f, 1, 2}, {0.0f, 0, 0}, {0.0f, 0, 0}}},
        {"out", wd::fade_out, 0.5f, 0.25f, 1.0f, 0.0f,
         {{0.25f, 1, 0}, {0.0f, 1, 1}, {0.0f, 1, 2}, {0.0f, 0, 0}}},
        {"out past black", wd::fade_out, 0.1f, 0.5f, 1.0f, 0.0f, {{0.0f, 1, 1}}},
        {"state 5 resets", 5, 0.3f, 0.5f, 1.0f, 0.0f, {{0.3f, 0, 0}, {0.3f, 0, 0}}},
        {"none", wd::fade_none, 0.3f, 0.5f, 1.0f, 0.0f, {{0.3f, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::w16(game::mem::fade_state, c.state);
        kit::wf32(game::mem::fade_level, c.level);
        kit::wf32(game::mem::fade_speed, c.speed);
        kit::wf32(game::mem::fade_position, c.position);
        // Needed between cases, since the one that fades past black stops with the count at 1.
        kit::w8(game::mem::black_frames, 0);
        for (std::size_t i = 0; i < c.frames.size(); i++) {
            // The step can change the tick word, so it is written again before every frame.
            kit::wf32(game::mem::ticks, c.ticks);
            EXPECT_EQ(step(), 1u);
            // Levels are compared with a small tolerance because repeated float sums round; the
            // two copies below must match the level exactly.
            EXPECT_FLOAT_EQ(level(), c.frames[i].level) << "frame " << i;
            EXPECT_EQ(fade_state(), c.frames[i].state) << "frame " << i;
            EXPECT_EQ(kit::r8(game::mem::black_frames), c.frames[i].held) << "frame " << i;
            EXPECT_EQ(kit::rf32(game::mem::fade), level());
            EXPECT_EQ(kit::rf32(game::mem::fade_copy), level());
        }
    }
    EXPECT_EQ(kit::r8(game::mem::game_mode), 10);
}

TEST_F(ModesTest, EachModeRunsItsHandlerAndTakesItsAnswer) {
    begin();
    struct Case {
        uint8_t mode;
        const char* handler;  // nullptr: none runs
        uint32_t answer;
        uint8_t next;
    };
    // An answer is cut to its low byte, so 0x104 leads to mode 4. Modes listed without a handler
    // must keep their number.
    const Case cases[] = {
        {1, "WalkingModeStep", 9, 9},   {9, "WalkingModeStep", 1, 1},    {2, "RunFightMode", 5, 5},
        {5, "ScreenModeStep", 6, 6},    {6, "ScreenModeStep", 1, 1},     {7, "ScreenModeStep", 8, 8},
        {8, "ScreenModeStep", 1, 1},    {12, "UpdateScene", 14, 14},     {14, "CinematicModeStep", 12, 12},
        {15, "StoryModeStep", 1, 1},    {17, "GetScreenGlobal", 1, 1},   {1, "WalkingModeStep", 0x104, 4},
        {4, nullptr, 0, 4},             {10, nullptr, 0, 10},            {11, nullptr, 0, 11},
        {13, nullptr, 0, 13},           {16, nullptr, 0, 16},            {18, nullptr, 0, 18},
        {20, nullptr, 0, 20},           {200, nullptr, 0, 200},
    };
    static const uint32_t kAddresses[] = {game::fn::WalkingModeStep, game::fn::RunFightMode, game::fn::ScreenModeStep,
                                          game::fn::UpdateScene, game::fn::CinematicModeStep, game::fn::events::TitleModeStep,
                                          game::fn::GetScreenGlobal};
    for (const Case& c : cases) {
        // All handlers give the same answer here, so the next mode cannot show which one ran; the
        // recorded name does.
        for (uint32_t a : kAddresses) answers_[a] = c.answer;
        kit::w8(game::mem::game_mode, c.mode);
        // A mode without a handler runs for two frames to show that it stays put. One with a
        // handler runs once, since the next frame would already belong to another mode.
        for (int frame = 0; frame < 2 && (frame == 0 || c.handler == nullptr); frame++) {
            rec().clear();
            EXPECT_EQ(step(), 1u) << int(c.mode);
            EXPECT_EQ(kit::r8(game::mem::game_mode), c.next) << int(c.mode);
            const auto calls = rec_->names();
            const std::vector<std::string> expected =
                c.handler ? std::vector<std::string>{c.handler, "AddClockCounter"} : std::vector<std::string>{"AddClockCounter"};
            // Compares the whole call list, so a second handler or a clock count made before the
            // handler would fail.
            EXPECT_EQ(calls, expected) << int(c.mode);
        }
    }
}

// In mode 3 an answer of 1 is turned into 2, and the fight state becomes 16. An answer of 2 also
// leads back but leaves the fight state at 7, and 9 passes through untouched. The answer 0x101
// acts as 1, so the cut to a byte comes before the comparison.
TEST_F(ModesTest, AScreenOpenedFromAFightGoesBackToTheFight) {
    begin();
    struct Case {
        uint32_t answer;
        uint8_t next, fight_state;
    };
    for (const Case c : {Case{1, 2, 16}, Case{2, 2, 7}, Case{0x101, 2, 16}, Case{9, 9, 7}}) {
        // The first case changes the fight state, so each case starts again from 7.
        kit::w8(game::mem::fight_state, 7);
        kit::w8(game::mem::game_mode, 3);
        answers_[game::fn::ScreenModeStep] = c.answer;
        EXPECT_EQ(step(), 1u);
        EXPECT_EQ(kit::r8(game::mem::game_mode), c.next) << c.answer;
        EXPECT_EQ(kit::r8(game::mem::fight_state), c.fight_state) << c.answer;
    }
}

TEST_F(ModesTest, AGameEndsInTheFrameItsModeComesBackAsZero) {
    // Taken before the game begins, so the equal figure after the end shows that everything
    // allocated for the game was given back.
    const uint32_t before = heap_used();
    begin();
    kit::w8(game::mem::game_mode, 1);
    // A handler answer of 0 ends the game within this same step, which is why the step returns 0
    // and the data is already released.
    answers_[game::fn::WalkingModeStep] = 0;
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(kit::r8(game::mem::game_mode), 0);
    EXPECT_EQ(count("FreeSoundManager"), 1u);  // the game data released
    EXPECT_EQ(kit::r32(game::mem::flag_table), 0u);
    EXPECT_EQ(kit::r32(game::mem::clock_record), 0u);
    EXPECT_EQ(kit::r8(game::mem::start_request), 1);  // the next entry begins a new game
    EXPECT_EQ(kit::r8(game::mem::end_request), 0);
    EXPECT_EQ(heap_used(), before);
    // Entering the game state again begins a new game.
    rec().clear();
    // The start byte left at 1 by the ending is enough; the test does not set it again.
    answers_[game::fn::events::TitleModeStep] = 15;
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(kit::r8(game::mem::game_mode), 15);
    EXPECT_EQ(count("InitSoundManager"), 1u);
    // An end asked for by other code while a mode runs ends the game but stays in the game state.
    kit::w8(game::mem::game_mode, 10);
    kit::w8(game::mem::end_request, 1);
    rec().clear();
    // Returns 1 here, unlike the ending through mode 0, although the game data is released and the
    // start byte set in both.
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(count("FreeSoundManager"), 1u);
    EXPECT_EQ(kit::r8(game::mem::start_request), 1);
    EXPECT_EQ(kit::r8(game::mem::end_request), 0);
}

// Walks the panel through four frames for each of three answers: 1 leads to mode 9, 0 to mode 15,
// and 2 to mode 0, which also ends the game and makes the step return 0.
TEST_F(ModesTest, TheChoicePanelFadesOutThenOpensAndItsAnswerPicksTheMode) {
    struct Case {
        uint8_t choice, next;
        uint32_t result;
    };
    for (const Case c : {Case{1, 9, 1}, Case{0, 15, 1}, Case{2, 0, 0}}) {
        SCOPED_TRACE(int(c.choice));
        begin();
        kit::w8(game::mem::game_mode, wd::mode_choice);
        kit::w8(game::mem::choice_request, 1);
        // No fade is running and the picture is at full level, the situation in which the panel
        // must wait for a fade-out.
        kit::w16(game::mem::fade_state, wd::fade_none);
        kit::wf32(game::mem::fade_level, 1.0f);
        kit::wf32(game::mem::fade_speed, 0.5f);
        // Frame 1: a picture is showing, so it fades out first.
        EXPECT_EQ(step(), 1u);
        EXPECT_EQ(fade_state(), wd::fade_out);
        EXPECT_EQ(kit::r32(game::mem::choice_panel), 0u);
        EXPECT_EQ(count("ChoicePanelInit"), 0u);
        // Frame 2: the fade is running, so the panel opens, fading in, and takes the input.
        queue_events(9, 0x8000);
        // Puts the cursor back to its start, so the positions checked below come from this frame's
        // drawing alone.
        kit::w32(cursor_slot_, kCursor);
        EXPECT_EQ(step(), 1u);
        const uint32_t panel = kit::r32(game::mem::choice_panel);
        ASSERT_NE(panel, 0u);
        EXPECT_EQ(kit::r8(game::mem::choice_request), 0);
        EXPECT_EQ(fade_state(), wd::fade_in);
        EXPECT_EQ(kit::r32(list_ + 4), panel);  // the last window
        // Input is handed over once per queued event, so nine events give nine calls even though
        // the tick count is held to 6.
        EXPECT_EQ(count("PanelInput"), 9u);
        EXPECT_EQ(queued_events(), 0u);
        EXPECT_EQ(kit::rf32(game::mem::ticks), 6.0f);  // nine events, held to six ticks
        EXPECT_EQ(kit::r32(cursor_slot_), rec_->calls_of("DrawWindowLayer").at(0).args.at(0) + 8);
        // The layer starts beyond the initial cursor because the fills have already used part of
        // the drawing list.
        EXPECT_GT(rec_->calls_of("DrawWindowLayer").at(0).args.at(0), kCursor);  // after the two fills
        EXPECT_EQ(kit::r8(game::mem::game_mode), wd::mode_choice);
        // Frame 3: no event still counts one tick; the panel has not chosen yet.
        EXPECT_EQ(step(), 1u);
        EXPECT_EQ(kit::rf32(game::mem::ticks), 1.0f);
        EXPECT_EQ(kit::r8(game::mem::game_mode), wd::mode_choice);
        // Frame 4: chosen.
        kit::w8(panel + wd::panel_state, wd::panel_chosen);
        kit::w8(game::mem::credits_request, c.choice);
        EXPECT_EQ(step(), c.result);
        EXPECT_EQ(kit::r8(panel + game::mem::widget::state), wd::panel_closing);
        // The request is set again as the panel is let go, so a later visit to this mode opens a
        // new one.
        EXPECT_EQ(kit::r8(game::mem::choice_request), 1);
        EXPECT_EQ(kit::r32(game::mem::choice_panel), 0u);
        EXPECT_EQ(kit::r8(game::mem::game_mode), c.next);
        // Calls were last cleared in begin(), so the count covers this game only: one release for
        // the answer that ends it, none for the others.
        EXPECT_EQ(count("FreeSoundManager"), c.next == 0 ? 1u : 0u);
        if (c.next != 0) {
            // The two answers that go on leave a game loaded, so it is ended through the walking
            // handler before the next begin().
            kit::w8(game::mem::game_mode, 1);
            answers_[game::fn::WalkingModeStep] = 0;
            step();  // end this game for the next case
        }
        // Clears both ends of the window list, which still name this case's panel, so the next
        // case starts with no window.
        kit::w32(list_, 0);
        kit::w32(list_ + 4, 0);
    }
}

}  // namespace
}  // namespace worldtest
