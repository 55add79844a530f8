// The graphics and task threads, their start-up (init_events, runtime_preinit) and their end.
#include <concurrentqueue/blockingconcurrentqueue.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <semaphore>
#include <string>
#include <thread>

#include "consoleos/audio_interface.h"
#include "consoleos/controllers.h"
#include "consoleos/events.h"
#include "consoleos/graphics_config.h"
#include "consoleos/renderer_callbacks.h"
#include "consoleos/threads.h"
#include "consoleos/timers.h"
#include "consoleos/vi.h"
#include "gfx_actions.h"
#include "recomp/errors.h"
#include "recomp/memory.h"
#include "recomp/rsp.h"
#include "recomp/run_state.h"
#include "recomp/runtime.h"

namespace consoleos {
namespace {

using renderer::OSTask;
using Signal = std::binary_semaphore;

// Created once and never destroyed: producers may still hand work over while the process ends.
moodycamel::BlockingConcurrentQueue<detail::GfxAction>& gfx_actions() {
    static auto* queue = new moodycamel::BlockingConcurrentQueue<detail::GfxAction>();
    return *queue;
}
// Carries pointers, not copies, so a record must stay intact until its task has run. A null
// pointer tells the task thread to end.
moodycamel::BlockingConcurrentQueue<const OSTask*>& tasks() {
    static auto* queue = new moodycamel::BlockingConcurrentQueue<const OSTask*>();
    return *queue;
}

std::thread g_gfx_thread;
std::thread g_task_thread;
std::atomic<GraphicsReadyCallback> g_graphics_ready{nullptr};

// Written by the graphics thread before it signals that it is up.
int32_t g_setup_result = 0;
// A plain integer is enough here: init_events reads it only after acquiring the signal that the
// graphics thread releases after writing.
int32_t g_chosen_api = 0;

// The latest presenter figures; nothing reads them back.
uint32_t g_refresh_rate = 0;
float g_resolution_scale = 0.0f;

// Carries out one action on the graphics thread. `applied` is the configuration the renderer last
// accepted and lives as long as the thread's loop.
void handle(renderer::RendererContext& context, renderer::GraphicsConfig& applied, const detail::GfxAction& action) {
    if (const auto* task = std::get_if<detail::SpTaskAction>(&action)) {
        // The game sees the task done on the signal processor before the list is drawn, and
        // done on the display processor after.
        post_event_message(os_event::sp, MessageSource::sp_done);
        context.send_dl(&task->task);
        post_event_message(os_event::dp, MessageSource::dp_done);
    } else if (const auto* update = std::get_if<detail::ScreenUpdateAction>(&action)) {
        // The registers travel inside the action and must be in place before update_screen,
        // because the renderer reads them through addresses it took when it was created.
        last_screen_vi_registers() = update->registers;
        context.update_screen();
        g_refresh_rate = context.display_refresh_rate();
        g_resolution_scale = context.resolution_scale();
    } else if (std::holds_alternative<detail::UpdateConfigAction>(action)) {
        const renderer::GraphicsConfig wanted = renderer::get_graphics_config();
        // The action carries no settings; the newest ones are fetched here, so several queued
        // updates all end at the latest choice. When the renderer refuses, `applied` stays, and
        // the next update is compared with what is really in force.
        if (context.update_config(applied, wanted)) applied = wanted;
    } else if (const auto* dummy = std::get_if<detail::DummyWorkloadAction>(&action)) {
        context.run_dummy_workload(dummy->framebuffer);
    }
}

// Creates, drives and destroys the renderer context on this one thread. `up` points to a local of
// init_events, so it must not be touched after its release.
void gfx_thread_func(uint8_t* rdram, renderer::WindowHandle window, Signal* up) {
    set_host_thread_name("Gfx Thread");
    set_host_thread_priority(1);
    renderer::GraphicsConfig applied = renderer::get_graphics_config();
    std::unique_ptr<renderer::RendererContext> context =
        renderer::create_render_context(rdram, window, applied.developer_mode);
    // Read before the validity test because the failure text names the API.
    g_chosen_api = context->chosen_api();
    if (!context->valid()) {
        g_setup_result = context->setup_result();
        up->release();
        context.reset();
        return;
    }
    g_setup_result = 0;
    // The host's callback and the signal-processor constants are finished before the release, so
    // init_events, and with it the game's start, waits for both.
    if (GraphicsReadyCallback cb = g_graphics_ready.load()) cb();
    recomp::rsp::constants_init();
    up->release();

    detail::GfxAction action;
    while (!recomp::exit_requested()) {
        // The wait gives up after a millisecond so that the exit flag is noticed even when no
        // action arrives.
        if (gfx_actions().wait_dequeue_timed(action, std::chrono::milliseconds(1))) handle(*context, applied, action);
    }
    // The renderer is kept alive until the game has ended, and only then shut down.
    recomp::wait_game_ended();
    context->shutdown();
    context.reset();
}

[[noreturn]] void task_failed(const OSTask* task) {
    std::fprintf(stderr, "Failed to execute task type: %u\n", task->type);
    recomp::exit_with_status("lib/runtime/consoleos/src/events.cpp", 293, "task_thread_func", 1);
}

// Runs the non-graphics tasks one at a time. Here the signal-processor message follows the
// finished task, whereas a graphics task posts it before the drawing starts.
void task_thread_func(uint8_t* rdram, Signal* up) {
    set_host_thread_name("SP Task Thread");
    set_host_thread_priority(1);
    up->release();
    while (true) {
        const OSTask* task = nullptr;
        tasks().wait_dequeue(task);
        // The wait above has no time limit and the exit flag is not looked at, so this null
        // pointer is the way the thread ends.
        if (task == nullptr) return;
        if (!recomp::rsp::run_task(rdram, task)) task_failed(task);
        post_event_message(os_event::sp, MessageSource::sp_done);
    }
}

// The text is built in the one string returned: GCC 12 reports a false out-of-bounds copy in
// moving std::string temporaries (of `+`, or of several returns) once this is inlined.
std::string setup_failure_text(int32_t code, int32_t api) {
    const char* drivers = "\nPlease make sure your GPU drivers and your OS are up to date.";
    std::string text;
    switch (code) {
        case 1: text = "Failed to load dynamic libraries. Make sure the DLLs are next to the recomp executable."; break;
        case 2:
            text.append(renderer::graphics_api_name(api));
            text.append(" is not supported on this platform. Please select a different graphics API.");
            break;
        case 3:
            text.append("Unable to initialize ").append(renderer::graphics_api_name(api)).append(".").append(drivers);
            break;
        case 4: text.append("Unable to find compatible graphics device.").append(drivers); break;
        default: text.append("Unknown renderer set-up failure ").append(std::to_string(code)).append("."); break;
    }
    return text;
}

}  // namespace

void detail::send_gfx_action(const GfxAction& action) { gfx_actions().enqueue(action); }

void set_graphics_ready_callback(GraphicsReadyCallback callback) { g_graphics_ready.store(callback); }

// Belongs before runtime_preinit: the graphics thread asks for the renderer factory as soon as it
// starts, and the audio and input tables are plain structs without a lock.
void install_device_callbacks(const recomp::RuntimeConfig& config) {
    recomp::rsp::set_callbacks(config.rsp);
    renderer::set_renderer_callbacks(config.renderer);
    set_audio_callbacks(config.audio);
    set_input_callbacks(config.input);
    set_retrace_callback(config.events.vi_callback);
    set_graphics_ready_callback(config.events.gfx_init_callback);
}

void submit_rsp_task(const OSTask* task) {
    // A graphics task is copied into its action, so the game may reuse the record at once. Other
    // tasks are passed by address and read later by the task thread.
    if (task->type == 1)
        detail::send_gfx_action(detail::SpTaskAction{*task});
    else
        tasks().enqueue(task);
}

// Both signals live on this stack frame, so the function must acquire both before it returns. The
// set-up result is valid only after the first acquire.
void init_events(uint8_t* rdram, renderer::WindowHandle window) {
    Signal gfx_up{0};
    Signal task_up{0};
    g_gfx_thread = std::thread(gfx_thread_func, rdram, window, &gfx_up);
    g_task_thread = std::thread(task_thread_func, rdram, &task_up);
    gfx_up.acquire();
    task_up.acquire();
    if (g_setup_result != 0) {
        recomp::show_error_message("An error has been encountered on startup: " + setup_failure_text(g_setup_result, g_chosen_api));
        // No game thread has started: the process ends here, without unwinding the threads.
        std::fprintf(stderr, "Failed to initialize the renderer\n");
        recomp::end_process(EXIT_FAILURE);
    }
    start_vi_thread(rdram);
}

// init_events blocks until the renderer is up, so a failed set-up ends the process before the
// timer thread and the cleaner are started.
void runtime_preinit(uint8_t* rdram, renderer::WindowHandle window) {
    mark_game_thread();
    init_events(rdram, window);
    start_timer_thread(rdram);
    audio_preinit();
    start_thread_cleaner();
}

// Relies on the exit flag and the game-ended signal being set already; otherwise the first join
// would wait forever. The joinable tests let it pass when the threads were never started.
void join_event_threads() {
    if (g_gfx_thread.joinable()) g_gfx_thread.join();
    join_vi_thread();
    tasks().enqueue(nullptr);
    if (g_task_thread.joinable()) g_task_thread.join();
    // Work nobody will take any more (a run in the same process starts empty).
    detail::GfxAction action;
    while (gfx_actions().try_dequeue(action)) {
    }
    const OSTask* task = nullptr;
    // A pointer left here would lead the next run's task thread to a record of the old run, and a
    // leftover null would end it at once.
    while (tasks().try_dequeue(task)) {
    }
}

}  // namespace consoleos

namespace game {

// Hands over the address of the game's record inside rdram; OSTask consists of 32-bit words, so it
// can be read in place.
GAME_FUNC(osSpTaskStartGo_recomp) {
    consoleos::submit_rsp_task(
        reinterpret_cast<const consoleos::renderer::OSTask*>(&recomp::mem_u32(rdram, static_cast<uint32_t>(ctx->gpr[reg::a0]))));
}

}  // namespace game
