#pragma once
// The event threads under test: a renderer context that records every call in order, a
// stepped clock that starts at the clock origin, and the start and end of a run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console.h"
#include "consoleos/consoleos.h"
#include "consoleos/graphics_config.h"
#include "consoleos/renderer_callbacks.h"
#include "consoleos/timers.h"
#include "consoleos/vi.h"
#include "kit.h"
#include "recomp/errors.h"
#include "recomp/rsp.h"
#include "recomp/run_state.h"
#include "recomp/runtime.h"

namespace devices_test {

using consoleos::renderer::GraphicsConfig;
using consoleos::renderer::OSTask;

// What the recording context did, shared with the test (the context itself belongs to the
// graphics thread).
struct Recording {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> calls;
    std::vector<uint32_t> dummy_framebuffers;
    std::vector<consoleos::ViRegisters> screens;  // last_screen_vi_registers at update_screen
    std::vector<OSTask> tasks;
    std::vector<std::pair<GraphicsConfig, GraphicsConfig>> config_updates;
    bool valid = true;
    int32_t setup_result = 0;
    int32_t api = 2;
    bool developer_mode = false;
    std::function<void(const OSTask&)> on_send_dl;

    void add(std::string call) {
        std::lock_guard lock(m);
        calls.push_back(std::move(call));
        cv.notify_all();
    }
    // Waits until `done` holds (checked under the lock); false after 10 s.
    bool wait(const std::function<bool()>& done) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), done);
    }
    size_t count(const std::string& call) {
        std::lock_guard lock(m);
        return std::count(calls.begin(), calls.end(), call);
    }
};

inline Recording* g_recording = nullptr;

class RecordingContext final : public consoleos::renderer::RendererContext {
public:
    explicit RecordingContext(Recording& r) : r_(r) {}
    ~RecordingContext() override { r_.add("destructor"); }
    bool valid() override { return r_.add("valid"), r_.valid; }
    int32_t setup_result() override { return r_.add("setup_result"), r_.setup_result; }
    int32_t chosen_api() override { return r_.add("chosen_api"), r_.api; }
    bool update_config(const GraphicsConfig& o, const GraphicsConfig& n) override {
        {
            std::lock_guard lock(r_.m);
            r_.config_updates.emplace_back(o, n);
        }
        r_.add("update_config");
        return !(o == n);
    }
    void switch_presentation_mode() override { r_.add("switch_presentation_mode"); }
    void send_dl(const OSTask* task) override {
        if (r_.on_send_dl) r_.on_send_dl(*task);
        {
            std::lock_guard lock(r_.m);
            r_.tasks.push_back(*task);
        }
        r_.add("send_dl");
    }
    double run_dummy_workload(uint32_t fb) override {
        {
            std::lock_guard lock(r_.m);
            r_.dummy_framebuffers.push_back(fb);
        }
        r_.add("run_dummy_workload");
        return 0.0;
    }
    void update_screen() override {
        {
            std::lock_guard lock(r_.m);
            r_.screens.push_back(consoleos::last_screen_vi_registers());
        }
        r_.add("update_screen");
    }
    void shutdown() override { r_.add("shutdown"); }
    uint32_t display_refresh_rate() override { return r_.add("display_refresh_rate"), 60; }
    float resolution_scale() override { return r_.add("resolution_scale"), 1.0f; }

private:
    Recording& r_;
};

inline std::unique_ptr<consoleos::renderer::RendererContext> make_recording_context(uint8_t*, consoleos::renderer::WindowHandle,
                                                                                   bool developer_mode) {
    g_recording->developer_mode = developer_mode;
    return std::make_unique<RecordingContext>(*g_recording);
}

// Console memory, the recording renderer and a stepped clock at the clock origin. start()
// brings the event threads up; the end of the test (or stop()) ends the run.
class EventThreadsTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        clock_.set(consoleos::clock_origin());
        g_recording = &rec_;
        recomp::RendererCallbacks renderer;
        renderer.create_render_context = make_recording_context;
        consoleos::renderer::set_renderer_callbacks(renderer);
        recomp::reset_runtime_for_test();
        recomp::reset_game_ended();
        consoleos::reset_vi();
    }
    void TearDown() override {
        stop();
        consoleos::renderer::set_renderer_callbacks({});
        consoleos::set_retrace_callback(nullptr);
        recomp::rsp::set_callbacks({});
        recomp::reset_runtime_for_test();
        recomp::reset_game_ended();
        consoleos::reset_vi();
        consoleos::drop_host_messages();
        for (uint32_t e : {4u, 5u, 6u, 9u}) kit::set_event(e, 0, 0);
        g_recording = nullptr;
        kit::RdramTest::TearDown();
    }
    void start() {
        retraces_ = 0;
        consoleos::set_retrace_callback([] { retraces_++; });
        consoleos::init_events(rdram_, {});
        started_ = true;
        settle();  // the first retrace is at the origin
    }
    // Waits until the VI thread sleeps again and the graphics thread has shown every retrace.
    void settle() {
        EXPECT_TRUE(clock_.next_wakeup().has_value()) << "the VI thread did not go to sleep";
        EXPECT_TRUE(rec_.wait([&] { return rec_.screens.size() == static_cast<size_t>(retraces_.load()); }));
    }
    // One retrace, completely handled.
    void retrace() {
        step();
        settle();
    }
    consoleos::ViRegisters last_screen() {
        std::lock_guard lock(rec_.m);
        return rec_.screens.back();
    }
    // The shutdown's order: exit flag, game-ended signal, join.
    void stop() {
        if (!started_) return;
        recomp::request_exit();
        recomp::signal_game_ended();
        clock_.advance(std::chrono::seconds(1));  // a VI thread asleep on the stepped clock wakes
        consoleos::join_event_threads();
        started_ = false;
    }
    // Lets the VI thread take its next retrace; gives its time.
    platform::steady_time step() {
        const auto t = clock_.next_wakeup();
        EXPECT_TRUE(t.has_value()) << "the VI thread did not go to sleep";
        if (t) clock_.set(*t);
        return t.value_or(platform::steady_time{});
    }

    static inline std::atomic<int> retraces_{0};
    Recording rec_;
    kit::ManualClock clock_;
    kit::ScopedClock scoped_{clock_};
    bool started_ = false;
};

}  // namespace devices_test
