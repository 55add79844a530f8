/*
 * The tests drive the graphics, task and VI threads through a whole run and check the order of
 * renderer calls, the messages posted to the game and the way the threads start and stop. Tasks
 * are planted in console memory and started from a game thread; type 1 ends in the recording
 * renderer, type 2 in a native function standing in for microcode. As the work happens on other
 * threads, a test first waits for a recorded call or a message and reads the results after it.
 * Failures at start-up end the process, so they run in a forked child whose output is compared.
 */
#include <thread>

#include "event_fixture.h"

namespace {

using namespace devices_test;
using namespace std::chrono_literals;

// A task record in rdram of the given type with a recognisable word in every field.
uint32_t plant_task(uint32_t type) {
    const uint32_t t = kit::alloc(64, 16);
    kit::w32(t, type);
    // The word tells its type and place: word 4 of a type 2 task is 0x80200000 + 0x200 + 4 =
    // 0x80200204. A field that was swapped, or taken from another task, therefore shows up.
    for (uint32_t i = 1; i < 16; i++) kit::w32(t + 4 * i, 0x80200000u + (type << 8) + i);
    return t;
}

std::vector<uint32_t> drain(uint32_t q) {
    std::vector<uint32_t> got;
    kit::on_game_thread([&] {
        // Takes messages until a receive fails and never blocks, so an empty queue gives an empty
        // list. The receives run on a game thread, which lets the caller be a test or renderer
        // thread.
        for (kit::Received r = kit::recv(q, false); r.result == 0; r = kit::recv(q, false)) got.push_back(r.message);
    });
    return got;
}

// The native microcode of the tests: records what it found in data memory.
struct MicrocodeRun {
    uint32_t ucode;
    std::array<uint32_t, 16> task_words;
};
// Filled on the thread that runs the task, without a lock. Read it after the task's completion
// message has arrived.
std::vector<MicrocodeRun> g_runs;
// 1 is the exit reason that counts as a normal end of the microcode.
int32_t g_exit_reason = 1;
int32_t test_microcode(uint8_t*, uint32_t ucode) {
    MicrocodeRun run{ucode, {}};
    // The task record takes the last 64 bytes of data memory, 0xFC0 to 0xFFF, and is read here as
    // sixteen native words.
    for (uint32_t i = 0; i < 16; i++) run.task_words[i] = reinterpret_cast<uint32_t*>(recomp::rsp::dmem() + 0xFC0)[i];
    g_runs.push_back(run);
    return g_exit_reason;
}
recomp::RspUcodeFunc* audio_only(const OSTask* task) { return task->type == 2 ? test_microcode : nullptr; }

class GfxThreadTest : public EventThreadsTest {
protected:
    void SetUp() override {
        EventThreadsTest::SetUp();
        g_runs.clear();
        g_exit_reason = 1;
        // Set after the base SetUp, and cleared again by the base TearDown.
        recomp::rsp::set_callbacks({audio_only});
    }
};

TEST_F(GfxThreadTest, ContextCallsFollowTheSlotOrderOfTheRun) {
    // The run is marked as started before the threads exist, as the expected call list covers a
    // run with a game.
    recomp::start_game("devices-test");
    start();  // one retrace: a screen update
    kit::on_game_thread([&] { kit::call(game::osSpTaskStartGo_recomp, plant_task(1)); });
    ASSERT_TRUE(rec_.wait([&] { return rec_.tasks.size() == 1; }));
    GraphicsConfig changed;
    changed.msaa_option = 2;
    consoleos::renderer::set_graphics_config(changed);
    // The default configuration goes back in because the setting outlives this test. It also
    // causes the second update waited for below.
    consoleos::renderer::set_graphics_config({});
    ASSERT_TRUE(rec_.wait([&] { return rec_.config_updates.size() == 2; }));
    stop();
    const std::vector<std::string> run = {"chosen_api",       "valid",   "update_screen", "display_refresh_rate",
                                          "resolution_scale", "send_dl", "update_config", "update_config"};
    // The two extra calls are the shutdown and the destructor, which the end check takes from the
    // back of the list.
    ASSERT_GE(rec_.calls.size(), run.size() + 2);
    EXPECT_EQ(std::vector<std::string>(rec_.calls.begin(), rec_.calls.begin() + run.size()), run);
    // Then at most the screen update of the retrace that ended the VI thread, and the end.
    const std::vector<std::string> end(rec_.calls.end() - 2, rec_.calls.end());
    EXPECT_EQ(end, (std::vector<std::string>{"shutdown", "destructor"}));
    // The five are one more retrace, with its update_screen, display_refresh_rate and
    // resolution_scale, plus the shutdown and the destructor. Whether that retrace is still shown
    // depends on timing, so the check is an upper bound.
    EXPECT_LE(rec_.calls.size(), run.size() + 5);
    EXPECT_EQ(rec_.count("switch_presentation_mode"), 0u);
}

TEST_F(GfxThreadTest, GraphicsTaskIsDoneOnTheSignalProcessorBeforeDrawingAndOnTheDisplayProcessorAfter) {
    const uint32_t q = kit::mesg_queue(8);
    kit::set_event(4, q, 0x5D);
    kit::set_event(9, q, 0xD9);
    std::vector<uint32_t> while_drawing;
    // Runs on the graphics thread inside send_dl, before the task is recorded. Waiting for the
    // recorded task is therefore enough to read while_drawing.
    rec_.on_send_dl = [&](const OSTask&) { while_drawing = drain(q); };
    start();
    const uint32_t task = plant_task(1);
    // Starting the threads must not post to the queue, or the messages checked later could come
    // from there.
    EXPECT_TRUE(drain(q).empty());
    kit::on_game_thread([&] { kit::call(game::osSpTaskStartGo_recomp, task); });
    ASSERT_TRUE(rec_.wait([&] { return rec_.tasks.size() == 1; }));
    EXPECT_EQ(while_drawing, std::vector<uint32_t>{0x5D});
    // The display-processor message is posted once drawing has returned.
    std::vector<uint32_t> after;
    // The recorded send_dl does not mean the message is there yet, because the post follows the
    // renderer's return. The queue is therefore polled.
    kit::wait_until([&] {
        after = drain(q);
        return !after.empty();
    });
    EXPECT_EQ(after, std::vector<uint32_t>{0xD9});
    // The renderer got a copy of the whole record.
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(reinterpret_cast<const uint32_t*>(&rec_.tasks[0])[i], kit::r32(task + 4 * i));
}

TEST_F(GfxThreadTest, TasksGoToTheirOwnThreads) {
    const uint32_t q = kit::mesg_queue(8);
    kit::set_event(4, q, 0x5D);
    start();
    const uint32_t audio = plant_task(2);
    const uint32_t graphics = plant_task(1);
    kit::on_game_thread([&] {
        kit::call(game::osSpTaskStartGo_recomp, audio);
        kit::call(game::osSpTaskStartGo_recomp, graphics);
    });
    ASSERT_TRUE(rec_.wait([&] { return rec_.tasks.size() == 1; }));
    std::vector<uint32_t> done;
    kit::wait_until([&] {
        // The two threads finish in no fixed order, and one drain may catch a single message, so
        // the messages add up over several polls.
        for (uint32_t m : drain(q)) done.push_back(m);
        return done.size() >= 2;
    });
    EXPECT_EQ(done, (std::vector<uint32_t>{0x5D, 0x5D}));  // one from each thread
    EXPECT_EQ(rec_.tasks[0].type, 1u);
    // Both completion messages are in, so the microcode has returned and its list can be read
    // without a lock.
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0].task_words[0], 2u);
    // Offset 0x10 is word 4 of the record, the microcode text address, here 0x80200204.
    EXPECT_EQ(g_runs[0].ucode, kit::r32(audio + 0x10));
}

TEST_F(GfxThreadTest, ConfigurationUpdatesKeepTheAppliedCopy) {
    GraphicsConfig a;
    a.window_mode = 1;
    a.manual_refresh_rate = 1000;
    GraphicsConfig b = a;
    b.msaa_option = 3;
    consoleos::renderer::set_graphics_config(GraphicsConfig{});  // sent before the thread runs
    start();
    ASSERT_TRUE(rec_.wait([&] { return rec_.config_updates.size() == 1; }));
    // Each update takes the configuration current when the graphics thread handles it.
    size_t sent = 1;
    for (const GraphicsConfig* c : {&a, &a, &b, &b}) {
        // Waiting after each send matters: two sends in a row could both be handled with the later
        // configuration, and the pairs below would not match.
        consoleos::renderer::set_graphics_config(*c);
        ASSERT_TRUE(rec_.wait([&] { return rec_.config_updates.size() == sent + 1; }));
        sent++;
    }
    consoleos::renderer::set_graphics_config({});
    // Five updates are checked; the sixth is the return to the default. Waiting for it keeps that
    // update from being left over when the test ends.
    ASSERT_TRUE(rec_.wait([&] { return rec_.config_updates.size() == 6; }));
    std::lock_guard lock(rec_.m);
    const auto& u = rec_.config_updates;
    // The recording context accepts an update when old and new differ. The first of each pair is
    // the copy applied so far, so it moves from the default to a, and later from a to b, after an
    // accepted update.
    EXPECT_TRUE(u[0].first == GraphicsConfig{} && u[0].second == GraphicsConfig{});  // already applied: declined
    EXPECT_TRUE(u[1].first == GraphicsConfig{} && u[1].second == a);
    EXPECT_TRUE(u[2].first == a && u[2].second == a);  // declined: the applied copy stays a
    EXPECT_TRUE(u[3].first == a && u[3].second == b);
    EXPECT_TRUE(u[4].first == b && u[4].second == b);
}

TEST_F(GfxThreadTest, DeveloperModeOfTheCurrentConfigurationReachesTheFactory) {
    GraphicsConfig dev;
    dev.developer_mode = true;
    consoleos::renderer::set_graphics_config(dev);
    start();
    // Can be read here without a lock, since start() returns after the first retrace was shown,
    // and that needs a finished context.
    EXPECT_TRUE(rec_.developer_mode);
    consoleos::renderer::set_graphics_config({});
}

TEST_F(GfxThreadTest, ExitFlagEndsTheLoopButShutdownWaitsForTheGameToEnd) {
    start();
    recomp::request_exit();
    clock_.advance(1s);  // the VI thread ends too
    // Gives a graphics thread that did not wait for the game the time to shut down wrongly; the
    // count must still be zero.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rec_.count("shutdown"), 0u);
    recomp::signal_game_ended();
    consoleos::join_event_threads();
    // The threads are joined already, so this keeps TearDown from stopping them a second time.
    started_ = false;
    EXPECT_EQ(rec_.count("shutdown"), 1u);
    EXPECT_EQ(rec_.calls.back(), "destructor");
}

TEST_F(GfxThreadTest, RuntimePreinitBringsTheThreadsUpAndSetsTheAudioRate) {
    static uint32_t rate = 0;
    recomp::AudioCallbacks audio;
    audio.set_frequency = [](uint32_t r) { rate = r; };
    consoleos::set_audio_callbacks(audio);
    bool game_thread = false;
    retraces_ = 0;
    // Does by hand what start() does, as runtime_preinit takes the place of the init_events call
    // there. settle() compares this count with the screens shown.
    consoleos::set_retrace_callback([] { retraces_++; });
    // The call gets a thread of its own because it turns its caller into a game thread, which the
    // test's own thread should not become.
    std::thread([&] {
        consoleos::runtime_preinit(rdram_, {});
        game_thread = consoleos::is_game_thread();
    }).join();
    // Tells stop() that there are threads to join, although start() was not used.
    started_ = true;
    settle();
    EXPECT_TRUE(game_thread);
    EXPECT_EQ(rate, 48000u);
    EXPECT_EQ(consoleos::sample_rate(), 48000u);
    stop();
    // stop() joins the event threads; the thread cleaner and the timer thread are ended
    // separately.
    consoleos::join_thread_cleaner();
    consoleos::stop_timer_thread();
    consoleos::set_audio_callbacks({});
}

// Start-up failures end the process before any game thread runs.
class StartupFailureTest : public EventThreadsTest {};

TEST_F(StartupFailureTest, RendererSetupFailuresShowTheirMessage) {
    const std::string drivers = "\nPlease make sure your GPU drivers and your OS are up to date.";
    struct Case {
        int32_t code, api;
        std::string message;
    };
    // Code 2 puts the name of the chosen API into the text, and 7 has no name, so the placeholder
    // appears. Codes 3 and 4 add the advice about drivers.
    const Case cases[] = {
        {1, 2, "Failed to load dynamic libraries. Make sure the DLLs are next to the recomp executable."},
        {2, 2, "Vulkan is not supported on this platform. Please select a different graphics API."},
        {2, 7, "[Unknown graphics API] is not supported on this platform. Please select a different graphics API."},
        {3, 1, "Unable to initialize D3D12." + drivers},
        {4, 0, "Unable to find compatible graphics device." + drivers},
    };
    for (const Case& c : cases) {
        rec_.valid = false;
        rec_.setup_result = c.code;
        rec_.api = c.api;
        const kit::ChildResult r = kit::run_forked([&] {
            recomp::set_error_callback([](const char* text) { std::printf("box: %s|\n", text); });
            consoleos::init_events(rdram_, {});
            // Must not be reached: init_events ends the process, and this line in the output would
            // fail the comparison below.
            std::printf("started anyway\n");
        });
        const std::string text = "An error has been encountered on startup: " + c.message;
        EXPECT_EQ(r.exit_code, 1) << c.code;
        EXPECT_EQ(r.err, text + "\nFailed to initialize the renderer\n");
        EXPECT_EQ(r.out, "box: " + text + "|\n");  // the message box, and no game started
    }
}

TEST_F(StartupFailureTest, MissingFactoryEndsWithStatusOne) {
    consoleos::renderer::set_renderer_callbacks({});
    const kit::ChildResult r = kit::run_forked([&] { consoleos::init_events(rdram_, {}); });
    EXPECT_EQ(r.exit_code, 1);
    // The expected text holds a source path and line number, so moving that check within
    // renderer_context.cpp means changing the text here.
    EXPECT_EQ(r.err,
              "[Error] The mandatory render callback `create_render_context` was not registered\n"
              "Exiting with exit status '1'. Function create_render_context, at file "
              "lib/runtime/consoleos/src/renderer_context.cpp:17\n");
}

TEST(GraphicsApiNames, BuiltInNamesWithoutAHostCallback) {
    consoleos::renderer::set_renderer_callbacks({});
    const std::pair<int32_t, const char*> names[] = {
        {0, "Auto"}, {1, "D3D12"}, {2, "Vulkan"}, {3, "Metal"}, {4, "[Unknown graphics API]"}, {-1, "[Unknown graphics API]"}};
    for (auto [api, name] : names) EXPECT_EQ(consoleos::renderer::graphics_api_name(api), name);
    recomp::RendererCallbacks host;
    host.get_graphics_api_name = [](int32_t api) { return "host " + std::to_string(api); };
    consoleos::renderer::set_renderer_callbacks(host);
    // A registered host callback wins even for number 2, which has a built-in name.
    EXPECT_EQ(consoleos::renderer::graphics_api_name(2), "host 2");
    consoleos::renderer::set_renderer_callbacks({});
}

}  // namespace
