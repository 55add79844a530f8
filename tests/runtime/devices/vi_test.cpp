#include <atomic>
#include <thread>

#include "event_fixture.h"

namespace {

using namespace devices_test;
using namespace std::chrono_literals;
namespace vm = consoleos::os_vi_mode;
namespace r = consoleos::vi_reg;

// A game video mode (not the default one), planted in rdram.
uint32_t plant_mode() {
    const uint32_t m = kit::alloc(vm::size);
    const uint32_t words[] = {1,          0x3216,     640,        0x03E52239, 0x20C, 0xC15,      0x0C150C15, 0x006C02EC,
                              0x400,      0,          0x500,      0x800,      0x00230201, 0x000E0204, 3};
    for (uint32_t i = 0; i < std::size(words); i++) kit::w32(m + 4 * i, words[i]);
    return m;
}

using ViCallsTest = EventThreadsTest;

TEST_F(ViCallsTest, FramebufferQueriesSeeTheSwapAtOnceAndTheRetraceLater) {
    kit::call(game::osViSetMode_recomp, plant_mode());
    kit::call(game::osViSwapBuffer_recomp, 0x80725800u);
    EXPECT_EQ(kit::call(game::osViGetNextFramebuffer_recomp).u32(), 0x80725800u);
    EXPECT_EQ(kit::call(game::osViGetCurrentFramebuffer_recomp).u32(), 0u);
    recomp::start_game("devices-test");
    start();  // the retrace at the origin makes next current
    EXPECT_EQ(kit::call(game::osViGetCurrentFramebuffer_recomp).u32(), 0x80725800u);
    EXPECT_EQ(kit::call(game::osViGetNextFramebuffer_recomp).u32(), 0x80725800u);  // the new next copies it
}

TEST_F(ViCallsTest, SpecialFeaturesChangeTheControlWord) {
    const uint32_t m = plant_mode();
    kit::w32(m + vm::control, 0x311E);
    kit::call(game::osViSetMode_recomp, m);
    struct Case {
        uint32_t features, control;
    };
    const Case cases[] = {
        {0x40, 0x1301E},  // dither filter on, anti-alias bits off
        {0x80, 0x311E},   // off again; anti-alias bits from the mode
        {0x01, 0x311E},   // gamma already on
        {0x02, 0x3116},   // gamma off
        {0x04, 0x3116},   // gamma dither already on
        {0x08, 0x3112},   // gamma dither off
        {0x10, 0x3112},   // divot already on
        {0x20, 0x3102},   // divot off
        {0x15, 0x311E},   // three at once
    };
    recomp::start_game("devices-test");
    start();
    for (const Case& c : cases) {
        kit::call(game::osViSetSpecialFeatures_recomp, c.features);
        retrace();
        retrace();  // the second retrace's screen update carries the registers of the first
        EXPECT_EQ(last_screen()[r::status], c.control) << std::hex << "features 0x" << c.features;
    }
}

TEST_F(ViCallsTest, RetraceTurnsTheStateIntoTheFourteenRegisters) {
    const uint32_t m = plant_mode();
    kit::call(game::osViSetMode_recomp, m);
    kit::call(game::osViSwapBuffer_recomp, 0x80100000u);
    recomp::start_game("devices-test");
    start();
    retrace();
    const consoleos::ViRegisters expected = {0x3216, 0x100000 + 0x500, 640,        3,     0,          0x03E52239, 0x20C,
                                             0xC15,  0x0C150C15,       0x006C02EC, 0x00230201, 0x000E0204, 0x400, 0x800};
    {
        std::lock_guard lock(rec_.m);
        EXPECT_EQ(rec_.screens[0], consoleos::ViRegisters{}) << "the first update carries no earlier retrace";
        EXPECT_EQ(rec_.screens[1], expected);
    }
    // Black blanks the picture through the horizontal start; clearing it brings it back.
    for (auto [black, h_start] : {std::pair{1u, 0u}, {0x100u, 0x006C02ECu}, {0u, 0x006C02ECu}}) {
        kit::call(game::osViBlack_recomp, black);
        retrace();
        retrace();
        EXPECT_EQ(last_screen()[r::h_start], h_start) << "black " << black;
    }
}

using ViThreadTest = EventThreadsTest;

TEST_F(ViThreadTest, RetracesFollowTheOriginAtSixtyHertzWithoutDrift) {
    start();  // the first retrace is at the origin
    const auto origin = consoleos::clock_origin();
    for (int k = 1; k <= 600; k++) {
        const auto t = step();
        // Each time comes from the counter: k/60 s, rounded up to the millisecond it sleeps.
        const auto exact = std::chrono::microseconds(int64_t{k} * 1'000'000 / 60);
        ASSERT_EQ(t - origin, std::chrono::ceil<std::chrono::milliseconds>(exact)) << "retrace " << k;
    }
    settle();
    EXPECT_EQ(retraces_, 601);  // ten seconds: 600 retraces after the one at the origin
}

TEST_F(ViThreadTest, AfterAStallOneRetraceComesAtOnceAndPacingResumes) {
    start();
    retrace();
    retrace();
    const auto origin = consoleos::clock_origin();
    clock_.advance(5s);  // the host stalls
    // The late retrace is taken at once; the counter is rebased on the clock.
    const auto stalled = clock_.now();
    const auto t = step();
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(stalled - origin).count();
    const int64_t counter = 60 * since / 1'000'000'000 + 1;
    EXPECT_EQ(t - origin, std::chrono::ceil<std::chrono::milliseconds>(std::chrono::microseconds(counter * 1'000'000 / 60)));
    EXPECT_LE(t - stalled, 17ms);
    const auto next = step();
    EXPECT_GE(next - t, 16ms);
    EXPECT_LE(next - t, 17ms);
}

TEST_F(ViThreadTest, DummyWorkloadsAlternateUntilTheGameStarts) {
    start();
    for (int i = 0; i < 4; i++) retrace();
    {
        std::lock_guard lock(rec_.m);
        const std::vector<uint32_t> first(rec_.dummy_framebuffers.begin(), rec_.dummy_framebuffers.begin() + 5);
        EXPECT_EQ(first, (std::vector<uint32_t>{0x80700000, 0x80725800, 0x80700000, 0x80725800, 0x80700000}));
        // The dummy picture uses the default mode; its origin register follows the framebuffer.
        EXPECT_EQ(rec_.screens[1][r::origin], 0x00700000u + 0x280);
        EXPECT_EQ(rec_.screens[2][r::origin], 0x00725800u + 0x280);
        EXPECT_EQ(rec_.screens[1][r::status], 0x311Eu);
        EXPECT_EQ(rec_.screens[1][r::width], 320u);
    }
    recomp::start_game("devices-test");
    retrace();
    retrace();
    EXPECT_EQ(rec_.count("run_dummy_workload"), 5u);
}

TEST_F(ViThreadTest, RetraceMessageEveryNthRetraceAndTheAudioEventEveryRetrace) {
    const uint32_t retrace_q = kit::mesg_queue(64);
    const uint32_t ai_q = kit::mesg_queue(64);
    kit::set_event(6, ai_q, 0xA1);
    kit::call(game::osViSetMode_recomp, plant_mode());
    kit::call(game::osViSetEvent_recomp, retrace_q, 0x77, 2);
    start();
    retrace();  // retraces before the start post nothing
    recomp::start_game("devices-test");
    for (int i = 0; i < 6; i++) retrace();
    kit::on_game_thread([&] {
        int retrace_messages = 0, ai_messages = 0;
        while (kit::recv(retrace_q, false).result == 0) retrace_messages++;
        while (kit::recv(ai_q, false).result == 0) ai_messages++;
        EXPECT_EQ(retrace_messages, 3);  // 6 retraces, count 2, the first at once
        EXPECT_EQ(ai_messages, 6);
    });
}

TEST_F(ViThreadTest, FullRetraceQueueDropsWithTheRetryFlagOff) {
    consoleos::set_retry_flags({true, true, true, true, false, true, true});
    const uint32_t q = kit::mesg_queue(1);
    kit::call(game::osViSetMode_recomp, plant_mode());
    kit::call(game::osViSetEvent_recomp, q, 0x55, 1);
    recomp::start_game("devices-test");
    start();
    for (int i = 0; i < 2; i++) retrace();
    kit::on_game_thread([&] {
        EXPECT_EQ(kit::recv(q, false).message, 0x55u);
        EXPECT_EQ(kit::recv(q, false).result, -1);  // the others were dropped, not kept
        EXPECT_EQ(kit::recv(q, false).result, -1);
    });
    consoleos::set_retry_flags({});
}

// Real time: with the steady clock, a retrace count of 2 gives 30 messages a second.
class ViRealTimeTest : public kit::RdramTest {};

TEST_F(ViRealTimeTest, RetraceCountTwoGivesThirtyMessagesASecond) {
    Recording rec;
    g_recording = &rec;
    recomp::RendererCallbacks renderer;
    renderer.create_render_context = make_recording_context;
    consoleos::renderer::set_renderer_callbacks(renderer);
    recomp::reset_runtime_for_test();
    recomp::reset_game_ended();
    consoleos::reset_vi();
    const uint32_t q = kit::mesg_queue(200);
    kit::call(game::osViSetMode_recomp, plant_mode());
    kit::call(game::osViSetEvent_recomp, q, 0x30, 2);
    recomp::start_game("devices-test");
    static std::vector<std::chrono::steady_clock::time_point> times;
    static std::atomic<int> seen;
    times.clear();
    times.reserve(1000);
    seen = 0;
    consoleos::set_retrace_callback([] {
        times.push_back(std::chrono::steady_clock::now());
        seen++;
    });
    consoleos::init_events(rdram_, {});
    // A second of retraces (61 of them, 60 intervals) however late the host wakes: a fixed
    // sleep would measure less than a second on a busy machine whose first retrace was late.
    EXPECT_TRUE(kit::wait_until([] { return seen.load() >= 61; }, 60s)) << seen.load() << " retraces in 60 s";
    recomp::request_exit();
    recomp::signal_game_ended();
    consoleos::join_event_threads();
    consoleos::set_retrace_callback(nullptr);
    ASSERT_GE(times.size(), 2u);
    const double seconds = std::chrono::duration<double>(times.back() - times.front()).count();
    int messages = 0;
    kit::on_game_thread([&] {
        while (kit::recv(q, false).result == 0) messages++;
    });
    // Every second retrace taken posts, the first one included.
    const int taken = static_cast<int>(times.size());
    EXPECT_EQ(messages, (taken + 1) / 2);
    // A late retrace skips the missed ones, so a host too busy to wake in time takes fewer;
    // when none was skipped, that is 30 messages a second.
    bool skipped = false;
    for (size_t i = 1; i < times.size(); i++) skipped |= times[i] - times[i - 1] > std::chrono::milliseconds(25);
    EXPECT_GT(seconds, 0.9);
    if (!skipped)
        EXPECT_NEAR(messages - 1, 30.0 * seconds, 1.0) << messages << " messages in " << seconds << " s";
    else
        EXPECT_GE(messages, 20) << "retraces too far behind: " << taken << " in " << seconds << " s";
    recomp::reset_runtime_for_test();
    recomp::reset_game_ended();
    consoleos::reset_vi();
    consoleos::renderer::set_renderer_callbacks({});
    g_recording = nullptr;
}

}  // namespace
