// The game's boot on the real console threads and queues, and a mini boot that runs ten
// retraces: stand-ins serve the retraces and the signal-processor tasks as the runtime's
// video-interface and task threads do, and stand-in app-mode and audio threads take part.
#include <atomic>
#include <climits>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <thread>

#include "game/engine_fixture.h"
#include "boot/boot.h"
#include "console.h"
#include "consoleos/consoleos.h"
#include "consoleos/run_queue.h"
#include "consoleos/threads.h"
#include "frame/frame.h"
#include "boot/hooks.h"
#include "frame/hooks.h"
#include "libs/sched/sched.h"
#include "video/video.h"
#include "memory/memory.h"

namespace {
using namespace enginetest;
namespace gfx = game::gfx;
namespace fr = game::frame;
namespace osched = game::mem::os_sched;
namespace sctask = game::mem::sc_task;
using consoleos::MessageSource;

constexpr uint32_t kSched = 0x800DAA00;

struct Entry {
    std::string what;
    uint32_t a = 0, b = 0, c = 0, retrace = 0;
};

// Shared between the doubles, the stand-in host threads and the test.
struct World {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Entry> log;
    std::vector<std::pair<uint32_t, int32_t>> created;  // (id, priority) in creation order
    std::vector<uint32_t> threads;                      // their OSThread records
    uint32_t painted_at_start = 0;
    uint32_t vi_queue = 0, vi_message = 0;
    uint32_t current_fb = 0, next_fb = 0;
    std::deque<uint32_t> tasks;
    bool task_running = false;  // the task stand-in is ending a task
    bool stop = false;
    uint32_t max_in_flight = 0;
    std::atomic<uint64_t> clock{0};
};
World* g_world = nullptr;

uint32_t retraces(uint8_t* rdram) { return recomp::mem_u32(rdram, kSched + osched::retrace_count); }
void note(const Entry& e) {
    std::lock_guard lock(g_world->m);
    g_world->log.push_back(e);
}

class BootTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_world = &world_;
        kit::w32(0x80000300, 1);  // NTSC, as the runtime writes
        kit::wf32(game::mem::scissor_scale, 1.0f);
        kit::wf32(0x800D52A8, 80.0f);  // stick scale
        kit::wf32(0x800D52A4, 0.1f);
        kit::wf32(0x800D52AC, 0.5f);
        kit::wf32(0x800D52B0, -0.5f);
        kit::wf32(0x800D52B4, 1.0f);
        kit::wf32(0x800D52B8, -1.0f);
        kit::wf32(0x800D52BC, 1.0f);
        kit::wf32(0x800D52C0, -1.0f);
        kit::w32(0x800E4E4C, 1);  // the first swap ends the blanking
        // Data the entry must clear, and the word just past it.
        for (uint32_t a = 0x800E6620; a < 0x800F0EA0; a += 0x400) kit::w32(a, 0xDEADBEEF);
        kit::w32(0x800F0E9C, 0xDEADBEEF);
        kit::w32(0x800F0EA0, 0x5EED);
        fake_sprintf();
        install_doubles();
        // Runs on each new console thread's host thread as it is created.
        consoleos::set_thread_naming_callback([](const char*, int32_t) {
            const uint32_t t = consoleos::current_thread();
            std::lock_guard lock(g_world->m);
            g_world->created.emplace_back(kit::r32(t + 0x14), kit::rs32(t + 4));
            g_world->threads.push_back(t);
        });
        consoleos::set_thread_start_hook([](uint8_t* rdram, recomp_context*) {
            if (consoleos::current_thread() != game::mem::frame_thread) return;
            const uint32_t base = recomp::mem_u32(rdram, game::mem::frame_stack);
            uint32_t n = 0;
            for (uint32_t i = 0; i < 6162; i++) n += recomp::mem_u32(rdram, base + 4 * i) == 0x12345678u;
            g_world->painted_at_start = n;
        });
        game::hooks::set(game::hooks::frame::frame_overlay, [](uint8_t* rdram, recomp_context*, uint32_t cursor) {
            const uint32_t in_flight = recomp::mem_u8(rdram, game::mem::gfx_in_flight) + 1u;
            {
                std::lock_guard lock(g_world->m);
                g_world->max_in_flight = std::max(g_world->max_in_flight, in_flight);
            }
            note({"gfx built", 0, 0, 0, retraces(rdram)});
            return game::hooks::frame::end_display_list(rdram, cursor);
        });
        game::hooks::set(game::hooks::boot::end_wait, [](uint8_t*) {
            std::unique_lock lock(g_world->m);
            g_world->cv.wait(lock, [] { return g_world->stop; });
            throw consoleos::thread_terminated();
        });
    }
    void TearDown() override {
        stop_all();
        consoleos::set_thread_naming_callback(nullptr);
        consoleos::set_thread_start_hook(nullptr);
        game::hooks::reset();
        g_world = nullptr;
        EngineTest::TearDown();
    }

    void install_doubles() {
        kit::Recorder& r = rec();
        r.at(0x800B9140, "osGetTime", 0, [](uint8_t*, recomp_context* ctx) {
            const uint64_t t = g_world->clock.fetch_add(46875) + 46875;
            recomp::set_gpr32(ctx, reg::v1, static_cast<uint32_t>(t));
            return static_cast<uint32_t>(t >> 32);
        });
        r.at(0x800C8470, "osViSetMode", 1);
        r.at(0x800C84C0, "osViSetSpecialFeatures", 1);
        r.at(0x800C7DB0, "osViBlack", 1);
        r.at(0x800C8410, "osViSetEvent", 3, [](uint8_t*, recomp_context* ctx) {
            std::lock_guard lock(g_world->m);
            g_world->vi_queue = kit::arg_u32(ctx, 0);
            g_world->vi_message = kit::arg_u32(ctx, 1);
            return 0u;
        });
        r.at(0x800C8630, "osViSwapBuffer", 1, [](uint8_t* rdram, recomp_context* ctx) {
            {
                std::lock_guard lock(g_world->m);
                g_world->next_fb = kit::arg_u32(ctx, 0);
            }
            note({"swap", kit::arg_u32(ctx, 0), 0, 0, retraces(rdram)});
            return 0u;
        });
        r.at(0x800C7F20, "osViGetCurrentFramebuffer", 0, [](uint8_t*, recomp_context*) {
            std::lock_guard lock(g_world->m);
            return g_world->current_fb;
        });
        r.at(0x800C7F60, "osViGetNextFramebuffer", 0, [](uint8_t*, recomp_context*) {
            std::lock_guard lock(g_world->m);
            return g_world->next_fb;
        });
        r.at(0x800C324C, "osSpTaskStartGo", 1, [](uint8_t* rdram, recomp_context* ctx) {
            const uint32_t task = kit::arg_u32(ctx, 0);
            const uint32_t type = recomp::mem_u32(rdram, task);
            note({type == 1 ? "start gfx" : "start audio", recomp::mem_u32(rdram, task + 0x30),
                  recomp::mem_u32(rdram, task - 0x10 + 0x0C), 0, retraces(rdram)});
            {
                std::lock_guard lock(g_world->m);
                g_world->max_in_flight = std::max<uint32_t>(g_world->max_in_flight, recomp::mem_u8(rdram, game::mem::gfx_in_flight));
                g_world->tasks.push_back(task);
            }
            g_world->cv.notify_all();
            return 0u;
        });
        r.at(0x800B4DB0, "osContSetCh", 1);
        r.at(0x800B4AA0, "osContInit", 3);
        r.at(0x800B48C0, "osContStartReadData", 1, [](uint8_t*, recomp_context*) {
            consoleos::post_event_message(consoleos::os_event::si, MessageSource::serial);
            return 0u;
        });
        r.at(0x800B4948, "osContGetReadData", 1, [](uint8_t* rdram, recomp_context* ctx) {
            const uint32_t pad = kit::arg_u32(ctx, 0);
            recomp::mem_u16(rdram, pad) = 0x8000;  // A held
            recomp::mem_u8(rdram, pad + 4) = 0;
            return 0u;
        });
        // Later areas.
        r.at(game::fn::StartAudioThread, "StartAudioThread", 4, [this](uint8_t*, recomp_context*) {
            start_audio_stand_in();
            return 0u;
        });
        r.at(game::fn::SoundSeqInit, "SoundSeqInit", 0);
        r.at(game::fn::StartLoaderThread, "StartLoaderThread", 2);
        r.at(game::fn::InitAssetDirectory, "AssetSetup", 2);
        for (uint32_t a : {game::fn::InitSky, game::fn::InitFreeQueue, game::fn::InitAssetLoadQueue, game::fn::FontInit, game::fn::FontAddSheet,
                           game::fn::FontSelectSheet, game::fn::WidgetListInit, game::fn::func_80026BF0, game::fn::LoadTextScreen,
                           game::fn::ScreenOpenSound, game::fn::func_800CC1B4, game::fn::ProcessAssetLoadQueue})
            r.at(a, "later", 2);
        r.at(game::fn::func_8008335C, "title_check", 0, [](uint8_t*, recomp_context*) { return 1u; });
        // The stand-in app mode: four commands a frame.
        r.at(fr::mode_handlers[3], "mode3", 1, [](uint8_t* rdram, recomp_context* ctx) {
            const uint32_t slot = kit::arg_u32(ctx, 0);
            uint32_t c = recomp::mem_u32(rdram, slot);
            for (int i = 0; i < 4; i++, c += 8) {
                recomp::mem_u32(rdram, c) = 0xE7000000;
                recomp::mem_u32(rdram, c + 4) = 0;
            }
            recomp::mem_u32(rdram, slot) = c;
            return 3u;
        });
    }

    // An audio client as the audio thread is: one audio task a retrace, waiting for it.
    void start_audio_stand_in() {
        const uint32_t t = game_.create(5, 11, [](uint8_t* rdram, recomp_context*) {
            const uint32_t retrace_q = kit::mesg_queue(4), done_q = kit::mesg_queue(1);
            const uint32_t client = kit::alloc(8), task = kit::alloc(104, 8), done = kit::alloc(8);
            recomp::mem_u16(rdram, done) = 2;
            kit::call(game::osScAddClient, kSched, client, retrace_q);
            for (;;) {
                if (recomp::mem_s16(rdram, kit::recv(retrace_q, true).message) != 1) continue;
                for (uint32_t i = 0; i < 104; i += 4) recomp::mem_u32(rdram, task + i) = 0;
                recomp::mem_u32(rdram, task + sctask::flags) = 2;
                recomp::mem_u32(rdram, task + sctask::task) = 2;
                recomp::mem_u32(rdram, task + sctask::queue) = done_q;
                recomp::mem_u32(rdram, task + sctask::message) = done;
                note({"audio sent", 0, 0, 0, retraces(rdram)});
                kit::send(kSched + osched::command_q, task, true);
                kit::recv(done_q, true);
            }
        });
        kit::call(game::osStartThread_recomp, t);
    }

    // Boots the game on a host thread marked as the "Game Start Thread".
    void boot() {
        start_thread_ = std::thread([] {
            consoleos::mark_game_thread();
            recomp_context ctx{};
            recomp::init_context(&ctx);
            try {
                game::GameBootEntry(kit::rdram(), &ctx);
            } catch (const consoleos::thread_terminated&) {
            }
        });
    }
    // The VI thread's part: `n` retraces, each once the game has done all the one before let it
    // do; a swap shows from the retrace after it. The task thread's part: each task ends at
    // once, a graphics task posting signal-processor done and then display-processor done.
    void run_retraces(int n) {
        task_thread_ = std::thread([] {
            for (;;) {
                uint32_t task;
                {
                    std::unique_lock lock(g_world->m);
                    g_world->cv.wait(lock, [] { return g_world->stop || !g_world->tasks.empty(); });
                    if (g_world->stop) return;
                    task = g_world->tasks.front();
                    g_world->tasks.pop_front();
                    g_world->task_running = true;
                }
                const bool graphics = kit::r32(task) == 1;
                note({"sp done", kit::r32(task + 0x30)});
                consoleos::post_event_message(consoleos::os_event::sp, MessageSource::sp_done);
                if (graphics) {
                    note({"dp done", kit::r32(task - 0x10 + 0x0C)});
                    consoleos::post_event_message(consoleos::os_event::dp, MessageSource::dp_done);
                }
                std::lock_guard lock(g_world->m);
                g_world->task_running = false;
            }
        });
        for (int i = 0; i < n; i++) {
            ASSERT_TRUE(wait_until_quiet()) << "before retrace " << i + 1 << ": " << busy_threads();
            uint32_t q, m;
            {
                std::lock_guard lock(g_world->m);
                g_world->current_fb = g_world->next_fb;
                q = g_world->vi_queue;
                m = g_world->vi_message;
            }
            ASSERT_NE(q, 0u) << "the scheduler never asked for retraces";
            consoleos::post_host_message(q, m, false, MessageSource::retrace);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (retraces(kit::rdram()) < static_cast<uint32_t>(i + 1) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(retraces(kit::rdram()), static_cast<uint32_t>(i + 1)) << "the game did not take retrace " << i + 1 << " in";
        }
        ASSERT_TRUE(wait_until_quiet()) << "after the last retrace: " << busy_threads();
    }
    // Whether the game has done all it can until the next retrace: the task stand-in has nothing
    // left, and every console thread waits on a message queue but the idle thread, which holds
    // the processor only when no other thread can run. Seen twice a few milliseconds apart with
    // nothing noted between, so that a message still on its way to a thread counts as work.
    bool quiet_now(std::size_t& noted) {
        std::lock_guard lock(world_.m);
        if (!world_.tasks.empty() || world_.task_running) return false;
        for (uint32_t t : world_.threads) {
            const uint32_t queue = kit::r32(t + consoleos::os_thread::queue);
            if (t != game::mem::idle_thread && (queue == 0 || queue == consoleos::run_queue)) return false;
        }
        const bool same = noted == world_.log.size();
        noted = world_.log.size();
        return same;
    }
    bool wait_until_quiet() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::size_t noted = SIZE_MAX;
        int seen = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            seen = quiet_now(noted) ? seen + 1 : 0;
            if (seen == 3) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // The console threads that can still run or are running, for a failure's message.
    std::string busy_threads() {
        std::lock_guard lock(world_.m);
        std::string out = std::to_string(world_.tasks.size()) + " tasks waiting; threads running or runnable:";
        for (uint32_t t : world_.threads) {
            const uint32_t queue = kit::r32(t + consoleos::os_thread::queue);
            if (t != game::mem::idle_thread && (queue == 0 || queue == consoleos::run_queue))
                out += " id " + std::to_string(kit::r32(t + consoleos::os_thread::id));
        }
        return out;
    }
    void stop_all() {
        if (!g_world) return;
        {
            std::lock_guard lock(g_world->m);
            g_world->stop = true;
        }
        g_world->cv.notify_all();
        if (task_thread_.joinable()) task_thread_.join();
        game_.finish();
        if (start_thread_.joinable()) start_thread_.join();
    }
    // Waits until the boot has reached the idle loop: the idle thread at priority 0 and the
    // main thread registered with the scheduler.
    bool settled() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (kit::rs32(game::mem::idle_thread + 4) == 0 && kit::r32(kSched + osched::clients) == game::mem::frame_client) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::vector<Entry> log() {
        std::lock_guard lock(world_.m);
        return world_.log;
    }

    World world_;
    kit::ConsoleGame game_;
    std::thread start_thread_, task_thread_;
};

TEST_F(BootTest, BootClearsDataSetsUpAndCreatesTheThreadSet) {
    boot();
    ASSERT_TRUE(settled());
    for (uint32_t a = 0x800E6620; a < 0x800F0EA0; a += 0x400) EXPECT_EQ(kit::r32(a), 0u) << std::hex << a;
    EXPECT_EQ(kit::r32(0x800F0E9C), 0u);
    EXPECT_EQ(kit::r32(0x800F0EA0), 0x5EEDu);
    // Heap over the area between the program's buffer and the frame buffers (8 MiB).
    EXPECT_EQ(kit::r32(0x800E3D90), 0x8013BEC0u);
    std::vector<std::pair<uint32_t, int32_t>> created;
    {
        std::lock_guard lock(world_.m);
        created = world_.created;
    }
    // idle, crash, scheduler, audio (stand-in), controller, main.
    EXPECT_EQ(created, (std::vector<std::pair<uint32_t, int32_t>>{{1, 1}, {6, 50}, {4, 12}, {5, 11}, {4, 10}, {2, 8}}));
    EXPECT_EQ(world_.painted_at_start, 6161u);
    EXPECT_EQ(kit::rs32(game::mem::idle_thread + 4), 0);
    EXPECT_EQ(rec().calls_of("osViSetMode").at(0).args[0], 0x800E52E0u + 80 * 2);
    EXPECT_EQ(rec().calls_of("StartAudioThread").at(0).args, (std::vector<uint32_t>{kSched, 44100, 11, 5}));
    EXPECT_EQ(rec().calls_of("StartLoaderThread").at(0).args, (std::vector<uint32_t>{9, 3}));
    EXPECT_EQ(rec().calls_of("AssetSetup").at(0).args, (std::vector<uint32_t>{0xB1F89C10, 0xB00E7220}));
    // The main thread's set-up reseeded the generator with its fixed value.
    EXPECT_EQ(kit::r32(0x800D8088), 0x03DBB6CDu);
    EXPECT_EQ(kit::r32(game::mem::app_mode), 5u);
    // The controller thread finished its set-up: it is a scheduler client.
    EXPECT_EQ(kit::r32(0x800E4308 + 0x1C0 + 4), 0x800E4308u + 0x1D0);
}

TEST_F(BootTest, MiniBootRunsTenRetraces) {
    boot();
    ASSERT_TRUE(settled());
    run_retraces(10);
    stop_all();
    const std::vector<Entry> entries = log();

    // Starts, in order, with the retrace count at the time.
    std::vector<Entry> gfx_starts, audio_starts;
    std::vector<uint32_t> gfx_built, audio_sent;
    for (const Entry& e : entries) {
        if (e.what == "start gfx") gfx_starts.push_back(e);
        if (e.what == "start audio") audio_starts.push_back(e);
        if (e.what == "gfx built") gfx_built.push_back(e.retrace);
        if (e.what == "audio sent") audio_sent.push_back(e.retrace);
    }
    ASSERT_GE(gfx_starts.size(), 6u);
    ASSERT_GE(audio_starts.size(), 6u);
    // A task starts only after a retrace that came after it was handed over.
    for (std::size_t i = 0; i < gfx_starts.size(); i++) EXPECT_GT(gfx_starts[i].retrace, gfx_built.at(i)) << i;
    for (std::size_t i = 0; i < audio_starts.size(); i++) EXPECT_GT(audio_starts[i].retrace, audio_sent.at(i)) << i;
    // Buffers and frame buffers alternate.
    const uint32_t dl0 = kit::r32(game::mem::gfx_dl_buffer), dl1 = kit::r32(game::mem::gfx_dl_buffer + 4);
    const uint32_t fb0 = kit::r32(game::mem::gfx_frame_buffer), fb1 = kit::r32(game::mem::gfx_frame_buffer + 4);
    for (std::size_t i = 0; i < gfx_starts.size(); i++) {
        EXPECT_EQ(gfx_starts[i].a, i % 2 ? dl1 : dl0) << i;
        EXPECT_EQ(gfx_starts[i].b, i % 2 ? fb1 : fb0) << i;
    }
    EXPECT_LE(world_.max_in_flight, 2u);
    // Within one retrace the audio task starts before the graphics task.
    for (std::size_t i = 0; i < entries.size(); i++) {
        if (entries[i].what != "start gfx") continue;
        for (std::size_t j = i + 1; j < entries.size(); j++)
            if (entries[j].what == "start audio") { EXPECT_NE(entries[j].retrace, entries[i].retrace) << i; }
    }
    // Every swap after the first task shows the frame buffer whose display-done came just
    // before it.
    uint32_t last_dp = 0;
    int swaps = 0;
    bool started = false;
    for (const Entry& e : entries) {
        started = started || e.what == "start gfx";
        if (e.what == "dp done") last_dp = e.a;
        if (started && e.what == "swap") {
            EXPECT_EQ(e.a, last_dp);
            swaps++;
        }
    }
    EXPECT_GE(swaps, 6);
    EXPECT_EQ(rec().calls_of("osViBlack").size(), 2u);  // blanked at creation, unblanked at the first swap
    // The controller thread polled once a retrace and queued an event with A held.
    EXPECT_GE(kit::r8(kit::r32(0x800E4314) + 0x76), 9u);
}

}  // namespace
