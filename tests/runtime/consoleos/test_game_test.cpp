// A small console game of native functions, registered through a code-section table like
// the real one: a boot entry, an idle thread, a main thread and three workers that exchange
// messages and wake each other by priority, with host messages and an event arriving from
// outside. It runs to its end and its log in rdram is checked.
#include <semaphore>
#include <thread>

#include "consoleos/consoleos.h"
#include "console.h"
#include "kit.h"
#include "recomp/recomp.h"

namespace {

// Console addresses of the game's code.
constexpr uint32_t kBoot = 0x80010000, kIdleEntry = 0x80010040, kMainEntry = 0x80010080, kWorkerEntry = 0x800100C0;
constexpr uint32_t kHostGo = 0x80010100, kDone = 0x80010110;

// The game's data.
constexpr uint32_t kIdle = 0x80200000, kMain = 0x80200040, kWorkers = 0x80200080;  // 0x40 per thread
constexpr uint32_t kWorkQ = 0x80200200, kReplyQ = 0x80200220, kHostQ = 0x80200240, kParkQ = 0x80200260;
constexpr uint32_t kWorkBuf = 0x80200300, kReplyBuf = 0x80200320, kHostBuf = 0x80200360, kParkBuf = 0x80200380;
constexpr uint32_t kLog = 0x80200400;  // count, then entries
constexpr uint32_t kStacks = 0x80210000;  // 0x1000 per thread
constexpr uint32_t kMessage = 0x80220000;  // receive slots, one word per thread

std::binary_semaphore g_host_go{0};
std::binary_semaphore g_done{0};

uint64_t sx(uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

void log(uint8_t* rdram, uint32_t v) {
    uint32_t& n = recomp::mem_u32(rdram, kLog);
    recomp::mem_u32(rdram, kLog + 4 + 4 * n) = v;
    n++;
}

// Calls the way translated code does: arguments in a0..a3, the rest in the caller's frame.
void args(recomp_context* ctx, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    ctx->gpr[reg::a0] = sx(a0);
    ctx->gpr[reg::a1] = sx(a1);
    ctx->gpr[reg::a2] = sx(a2);
    ctx->gpr[reg::a3] = sx(a3);
}
uint32_t thread_record(uint32_t id) { return id == 1 ? kIdle : id == 3 ? kMain : kWorkers + 0x40 * (id - 4); }
void create_thread(uint8_t* rdram, recomp_context* ctx, uint32_t id, uint32_t entry, uint32_t arg, int32_t priority) {
    ctx->gpr[reg::sp] -= 0x20;
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
    recomp::mem_u32(rdram, sp + 16) = kStacks + 0x1000 * id + 0x1000;
    recomp::mem_s32(rdram, sp + 20) = priority;
    args(ctx, thread_record(id), id, entry, arg);
    game::osCreateThread_recomp(rdram, ctx);
    ctx->gpr[reg::sp] += 0x20;
}
void start_thread(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    args(ctx, thread_record(id));
    game::osStartThread_recomp(rdram, ctx);
}
uint32_t receive(uint8_t* rdram, recomp_context* ctx, uint32_t queue, uint32_t slot) {
    args(ctx, queue, slot, 1);
    game::osRecvMesg_recomp(rdram, ctx);
    return recomp::mem_u32(rdram, slot);
}
void send(uint8_t* rdram, recomp_context* ctx, uint32_t queue, uint32_t message, uint32_t flag) {
    args(ctx, queue, message, flag);
    game::osSendMesg_recomp(rdram, ctx);
}
void call_indirect(uint8_t* rdram, recomp_context* ctx, uint32_t address) { recomp::get_function(address)(rdram, ctx); }

}  // namespace

namespace game {

GAME_FUNC(test_boot) {
    args(ctx, 0);
    osInitialize_recomp(rdram, ctx);
    create_thread(rdram, ctx, 1, kIdleEntry, 0, 20);
    start_thread(rdram, ctx, 1);  // from the "Game Start Thread": runs at once
}

GAME_FUNC(test_idle_entry) {
    create_thread(rdram, ctx, 3, kMainEntry, 0, 10);
    // The idle thread starts high and drops to 0 once the main thread exists.
    start_thread(rdram, ctx, 3);
    args(ctx, 0, 0);
    osSetThreadPri_recomp(rdram, ctx);  // main (10) now outranks us and takes over
    // Reached once main waits for outside messages: the outside may begin.
    log(rdram, 0x1D1E);
    call_indirect(rdram, ctx, kHostGo);
    consoleos::run_idle_loop(rdram);
}

GAME_FUNC(test_worker_entry) {
    const uint32_t n = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    log(rdram, 0x100 | n);  // ready
    const uint32_t job = receive(rdram, ctx, kWorkQ, kMessage + 4 * n);
    log(rdram, (n << 12) | job);
    send(rdram, ctx, kReplyQ, (n << 12) | (job + 0x10), 0);
}

GAME_FUNC(test_main_entry) {
    log(rdram, 0x3000);
    args(ctx, kWorkQ, kWorkBuf, 2);
    osCreateMesgQueue_recomp(rdram, ctx);
    args(ctx, kReplyQ, kReplyBuf, 8);
    osCreateMesgQueue_recomp(rdram, ctx);
    args(ctx, kHostQ, kHostBuf, 4);
    osCreateMesgQueue_recomp(rdram, ctx);
    args(ctx, kParkQ, kParkBuf, 1);
    osCreateMesgQueue_recomp(rdram, ctx);
    args(ctx, consoleos::os_event::sp, kHostQ, 0x5000);
    osSetEventMesg_recomp(rdram, ctx);

    // Workers 1 and 3 share a priority; 2 outranks both. Each runs at once and waits.
    const int32_t priorities[] = {12, 14, 12};
    for (uint32_t n = 1; n <= 3; n++) {
        create_thread(rdram, ctx, 3 + n, kWorkerEntry, n, priorities[n - 1]);
        start_thread(rdram, ctx, 3 + n);
    }
    // Each job wakes the best waiter, which preempts us, replies and ends.
    for (uint32_t job = 1; job <= 3; job++) send(rdram, ctx, kWorkQ, job, 1);
    for (int i = 0; i < 3; i++) log(rdram, receive(rdram, ctx, kReplyQ, kMessage));

    // Messages from outside: host messages and the signal-processor event, delivered by
    // the idle loop while we wait.
    for (int i = 0; i < 3; i++) log(rdram, receive(rdram, ctx, kHostQ, kMessage));

    log(rdram, 0x3FFF);
    call_indirect(rdram, ctx, kDone);
    receive(rdram, ctx, kParkQ, kMessage);  // parks for good
}

GAME_FUNC(test_host_go) { g_host_go.release(); }
GAME_FUNC(test_done) { g_done.release(); }

}  // namespace game

namespace {

const CodeFunction kFunctions[] = {
    {game::test_boot, 0x00, 0x40},        {game::test_idle_entry, 0x40, 0x40},
    {game::test_main_entry, 0x80, 0x40},  {game::test_worker_entry, 0xC0, 0x40},
    {game::test_host_go, 0x100, 0},       {game::test_done, 0x110, 0},
};

TEST(TestGame, ThreadsExchangeMessagesAndWakeEachOtherByPriority) {
    kit::reset();
    CodeSection section{0x2000, 0x80010000, 0x1000, kFunctions, std::size(kFunctions), nullptr, 0, 3};
    recomp::register_code_sections(&section, 1, 9);
    recomp::clear_function_map();
    recomp::load_code_sections(0x2000, 0x80010000, 0x1000);

    std::thread game_start([] {
        consoleos::mark_game_thread();
        kit::call(kBoot);
    });
    game_start.join();

    ASSERT_TRUE(g_host_go.try_acquire_for(std::chrono::seconds(10)));
    consoleos::post_host_message(kHostQ, 0x7001, false, consoleos::MessageSource::timer);
    consoleos::post_host_message(kHostQ, 0x7002, false, consoleos::MessageSource::retrace);
    consoleos::post_event_message(consoleos::os_event::sp, consoleos::MessageSource::sp_done);
    ASSERT_TRUE(g_done.try_acquire_for(std::chrono::seconds(10)));
    consoleos::end_console_threads();

    const std::vector<uint32_t> expected = {
        0x3000,                  // main runs first: created and started above the idle thread
        0x101, 0x102, 0x103,     // each worker preempts main when started, then waits
        0x2001, 0x3002, 0x1003,  // jobs go to 2 (highest), then 3 (equal to 1 but queued later), then 1
        0x2011, 0x3012, 0x1013,  // their replies, in order
        0x1D1E,                  // main waits for outside messages: the idle thread gets its first turn
        0x7001, 0x7002, 0x5000,  // host messages and the event, in posting order
        0x3FFF,
    };
    const uint32_t n = kit::r32(kLog);
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < n; i++) got.push_back(kit::r32(kLog + 4 + 4 * i));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(kit::r32(kWorkQ + consoleos::os_mesg_queue::valid_count), 0u);
    for (uint32_t w = 0; w < 3; w++) EXPECT_EQ(kit::r64(kWorkers + 0x40 * w + consoleos::os_thread::context), 0u);
    kit::set_event(consoleos::os_event::sp, 0, 0);
    recomp::register_code_sections(nullptr, 0, 0);
    recomp::clear_function_map();
}

}  // namespace
