// One message round trip between two console threads (send, the other wakes, replies, the
// first wakes) against a raw ping-pong of two host threads on semaphores. Both are driven
// the same way: the benchmark thread starts a batch of round trips and waits for its end.
#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>
#include <tuple>
#include <thread>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "consoleos/consoleos.h"
#include "recomp/recomp.h"
#include "ratio_reporter.h"

namespace {

constexpr uint32_t kBatch = 1000;

constexpr uint32_t kIdle = 0x80200000, kA = 0x80200040, kB = 0x80200080;
constexpr uint32_t kGoQ = 0x80200100, kPingQ = 0x80200120, kPongQ = 0x80200140;
constexpr uint32_t kGoBuf = 0x80200200, kPingBuf = 0x80200210, kPongBuf = 0x80200220;
constexpr uint32_t kSlots = 0x80200300;
constexpr uint32_t kStacks = 0x80210000;
constexpr uint32_t kIdleEntry = 0x80001000, kAEntry = 0x80001010, kBEntry = 0x80001020;

moodycamel::LightweightSemaphore g_batch_done;
// The idle thread's entry has been looked up and entered. The benchmarks after this one change
// the function map, which a console thread looking its entry up at the same time would miss.
moodycamel::LightweightSemaphore g_idle_entered;

uint64_t sx(uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }
void args(recomp_context* ctx, uint32_t a0, uint32_t a1, uint32_t a2) {
    ctx->gpr[reg::a0] = sx(a0);
    ctx->gpr[reg::a1] = sx(a1);
    ctx->gpr[reg::a2] = sx(a2);
}
uint32_t recv(uint8_t* rdram, recomp_context* ctx, uint32_t q, uint32_t slot) {
    args(ctx, q, slot, 1);
    game::osRecvMesg_recomp(rdram, ctx);
    return recomp::mem_u32(rdram, slot);
}
void send(uint8_t* rdram, recomp_context* ctx, uint32_t q, uint32_t m) {
    args(ctx, q, m, 1);
    game::osSendMesg_recomp(rdram, ctx);
}
void create(uint8_t* rdram, recomp_context* ctx, uint32_t thread, uint32_t id, uint32_t entry, int32_t priority) {
    ctx->gpr[reg::sp] = sx(kStacks + 0x1000 * id);
    recomp::mem_u32(rdram, kStacks + 0x1000 * id + 16) = kStacks + 0x1000 * id + 0x1000;
    recomp::mem_s32(rdram, kStacks + 0x1000 * id + 20) = priority;
    ctx->gpr[reg::a0] = sx(thread);
    ctx->gpr[reg::a1] = id;
    ctx->gpr[reg::a2] = sx(entry);
    ctx->gpr[reg::a3] = 0;
    game::osCreateThread_recomp(rdram, ctx);
}

}  // namespace

namespace game {
GAME_FUNC(bench_idle) {
    g_idle_entered.signal();
    consoleos::run_idle_loop(rdram);
}
GAME_FUNC(bench_a) {
    // B waits for pings behind us; the idle thread then holds the processor between
    // batches, delivering the batch orders the benchmark thread posts.
    ctx->gpr[reg::a0] = sx(kB);
    osStartThread_recomp(rdram, ctx);
    ctx->gpr[reg::a0] = sx(kIdle);
    osStartThread_recomp(rdram, ctx);
    for (;;) {
        const uint32_t n = recv(rdram, ctx, kGoQ, kSlots);
        for (uint32_t i = 0; i < n; i++) {
            send(rdram, ctx, kPingQ, i);
            recv(rdram, ctx, kPongQ, kSlots + 4);
        }
        g_batch_done.signal();
    }
}
GAME_FUNC(bench_b) {
    for (;;) send(rdram, ctx, kPongQ, recv(rdram, ctx, kPingQ, kSlots + 8) + 1);
}
}  // namespace game

namespace {

void start_console_game() {
    uint8_t* rdram = recomp::reserve_rdram();
    recomp::add_function(kIdleEntry, game::bench_idle);
    recomp::add_function(kAEntry, game::bench_a);
    recomp::add_function(kBEntry, game::bench_b);
    recomp_context ctx;
    recomp::init_context(&ctx);
    for (auto [q, buf, n] : {std::tuple{kGoQ, kGoBuf, 4u}, {kPingQ, kPingBuf, 1u}, {kPongQ, kPongBuf, 1u}}) {
        args(&ctx, q, buf, n);
        game::osCreateMesgQueue_recomp(rdram, &ctx);
    }
    create(rdram, &ctx, kA, 2, kAEntry, 10);
    create(rdram, &ctx, kB, 3, kBEntry, 10);
    create(rdram, &ctx, kIdle, 1, kIdleEntry, 0);
    ctx.gpr[reg::a0] = sx(kA);
    game::osStartThread_recomp(rdram, &ctx);
    // A starts B and the idle thread and waits for its first batch: the idle thread then runs.
    g_idle_entered.wait();
}

void BM_ConsoleRoundTrip(benchmark::State& state) {
    static std::once_flag once;
    std::call_once(once, start_console_game);
    for (auto _ : state) {
        consoleos::post_host_message(kGoQ, kBatch, false, consoleos::MessageSource::timer);
        g_batch_done.wait();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["ns_per_round_trip"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBatch), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RawSemaphorePingPong(benchmark::State& state) {
    moodycamel::LightweightSemaphore go, ping, pong, done;
    std::atomic<bool> stop{false};
    std::thread a([&] {
        for (;;) {
            go.wait();
            if (stop) return;
            for (uint32_t i = 0; i < kBatch; i++) {
                ping.signal();
                pong.wait();
            }
            done.signal();
        }
    });
    std::thread b([&] {
        for (;;) {
            ping.wait();
            if (stop) return;
            pong.signal();
        }
    });
    for (auto _ : state) {
        go.signal();
        done.wait();
    }
    stop = true;
    go.signal();
    ping.signal();
    a.join();
    b.join();
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["ns_per_round_trip"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBatch), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RawSemaphorePingPong)->UseRealTime()->MinTime(bench::minTime(0.5))->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);
BENCHMARK(BM_ConsoleRoundTrip)->UseRealTime()->MinTime(bench::minTime(0.5))->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

}  // namespace
