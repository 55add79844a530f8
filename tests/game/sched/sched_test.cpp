// The scheduler's handlers on the runtime's queues, driven one event at a time.
#include "game/engine_fixture.h"
#include "boot/boot.h"
#include "console.h"
#include "consoleos/consoleos.h"
#include "libs/sched/sched.h"
#include "memory/memory.h"

namespace {
using namespace enginetest;
namespace osched = game::mem::os_sched;
namespace sctask = game::mem::sc_task;

// These stand for the current and next framebuffer that the scheduler asks for. Equal values mean
// no swap is pending; a test makes them differ to hold graphics back.
uint32_t g_current = 0, g_next = 0;

// Builds a scheduler block with a command queue, one client and a queue for finished tasks. Tests
// submit tasks and then call one handler at a time. Starting a task is only recorded, so a task
// finishes when the test sends its RSP or RDP event and not before.
class SchedTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_current = g_next = 0;
        sc_ = kit::alloc(osched::size);
        kit::on_game_thread([this] {
            kit::call(game::osCreateMesgQueue_recomp, sc_ + osched::command_q, sc_ + osched::command_buf, 8);
        });
        // There is room for one message and the fixture does not drain it, so a second retrace
        // finds it full.
        client_q_ = kit::mesg_queue(1);
        kit::call(game::osScAddClient, sc_, kit::alloc(game::mem::sc_client::size), client_q_);
        done_q_ = kit::mesg_queue(8);
        rec().at(0x800B9140, "osGetTime", 0);
        rec().at(0x800C7F20, "current_fb", 0, [](uint8_t*, recomp_context*) { return g_current; });
        rec().at(0x800C7F60, "next_fb", 0, [](uint8_t*, recomp_context*) { return g_next; });
        rec().at(0x800C7DB0, "osViBlack", 1);
        rec().at(0x800C8630, "swap", 1);
        rec().at(0x800C324C, "start", 1);
    }
    uint32_t task(uint32_t type, uint32_t flags, uint32_t fb = 0) {
        const uint32_t t = kit::alloc(sctask::size);
        kit::w32(t + sctask::flags, flags);
        kit::w32(t + sctask::task, type);
        kit::w32(t + sctask::framebuffer, fb);
        kit::w32(t + sctask::queue, done_q_);
        // The message is the task's own address, sent to done_q_ on completion.
        kit::w32(t + sctask::message, t);
        return t;
    }
    void submit(uint32_t t) {
        // Submitting only queues the task; it is not considered until a handler runs.
        kit::on_game_thread([&] { kit::send(sc_ + osched::command_q, t, false); });
    }
    void event(GameFunction handler) {
        kit::on_game_thread([&] { kit::call(handler, sc_); });
    }
    // The tasks started so far (their OSScTask addresses).
    std::vector<uint32_t> started() {
        std::vector<uint32_t> out;
        // The start call receives the address of the task part inside the OSScTask, so its offset
        // is taken off to get back to the address that task() returned.
        for (const kit::Call& c : rec().calls_of("start")) out.push_back(c.args[0] - sctask::task);
        return out;
    }
    uint32_t sc_ = 0, client_q_ = 0, done_q_ = 0;
};

TEST_F(SchedTest, TasksWaitForARetraceAndAudioGoesFirst) {
    const uint32_t gfx = task(1, 0x63, 0x80600000), audio = task(2, 0x2);
    submit(gfx);
    submit(audio);
    EXPECT_TRUE(started().empty());
    event(game::__scHandleRetrace);
    EXPECT_EQ(started(), (std::vector<uint32_t>{audio}));
    // Audio done frees the RSP: the graphics task needs both processors and now has them.
    event(game::__scHandleRSP);
    EXPECT_EQ(started(), (std::vector<uint32_t>{audio, gfx}));
    // Offset 8 of an OSMesgQueue is its count of waiting messages, so this counts the tasks
    // completed so far.
    EXPECT_EQ(kit::r32(done_q_ + 8), 1u);  // audio's completion
    event(game::__scHandleRSP);
    EXPECT_EQ(kit::r32(done_q_ + 8), 1u);  // graphics still needs the RDP
    event(game::__scHandleRDP);
    EXPECT_EQ(kit::r32(done_q_ + 8), 2u);
    EXPECT_EQ(rec().calls_of("swap").at(0).args[0], 0x80600000u);
    EXPECT_EQ(kit::r32(sc_ + osched::retrace_count), 1u);
}

// With an audio task waiting and the RSP busy with graphics, the audio task runs as soon as
// the RSP is done, ahead of the next graphics task unless that one carries flag 0x10.
class AudioPrecedenceTest : public SchedTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(AudioPrecedenceTest, AudioRunsAtRspDone) {
    const uint32_t next_flags = GetParam();
    const uint32_t g1 = task(1, 0x63), audio = task(2, 0x2), g2 = task(1, next_flags);
    submit(g1);
    event(game::__scHandleRetrace);
    submit(audio);
    submit(g2);
    event(game::__scHandleRetrace);  // RSP busy: a yield request only
    // The running task is marked but not stopped, and nothing new starts until the RSP event
    // arrives.
    EXPECT_EQ(kit::r32(g1 + sctask::state) & 0x10u, 0x10u);
    event(game::__scHandleRSP);
    event(game::__scHandleRDP);
    if (next_flags & 0x10)
        EXPECT_EQ(started(), (std::vector<uint32_t>{g1, g2}));
    else
        EXPECT_EQ(started(), (std::vector<uint32_t>{g1, audio}));
}
// The two values differ only in bit 0x10, so that bit alone decides whether g2 or the audio task
// follows g1.
INSTANTIATE_TEST_SUITE_P(Flags, AudioPrecedenceTest, ::testing::Values(0x63u, 0x73u));

TEST_F(SchedTest, PendingSwapHoldsGraphicsButNotAudio) {
    g_current = 0x80600000;
    g_next = 0x80700000;
    const uint32_t gfx = task(1, 0x63), audio = task(2, 0x2);
    submit(gfx);
    submit(audio);
    event(game::__scHandleRetrace);
    // The RSP is free after this, yet graphics stays back because the current and next
    // framebuffers still differ.
    event(game::__scHandleRSP);
    EXPECT_EQ(started(), (std::vector<uint32_t>{audio}));
    g_current = g_next;
    event(game::__scHandleRetrace);
    EXPECT_EQ(started(), (std::vector<uint32_t>{audio, gfx}));
}

// One retrace starts one audio task, and a later retrace alone does not start the one left over.
// It starts when another audio task has been submitted, and order is kept: a3 arrives, but a2
// runs.
TEST_F(SchedTest, SecondAudioTaskOfOneRetraceWaitsForAnother) {
    const uint32_t a1 = task(2, 0x2), a2 = task(2, 0x2);
    submit(a1);
    submit(a2);
    event(game::__scHandleRetrace);
    event(game::__scHandleRSP);
    event(game::__scHandleRetrace);
    EXPECT_EQ(started(), (std::vector<uint32_t>{a1}));
    const uint32_t a3 = task(2, 0x2);
    submit(a3);
    event(game::__scHandleRetrace);
    EXPECT_EQ(started(), (std::vector<uint32_t>{a1, a2}));
}

TEST_F(SchedTest, FullClientQueueLosesTheRetraceAndFirstSwapUnblanksOnce) {
    kit::w32(game::mem::first_swap, 1);
    event(game::__scHandleRetrace);
    event(game::__scHandleRetrace);  // the client's one-message queue is full: dropped
    EXPECT_EQ(kit::r32(client_q_ + 8), 1u);
    // The retrace is counted even when the client's message is dropped.
    EXPECT_EQ(kit::r32(sc_ + osched::retrace_count), 2u);
    for (int i = 0; i < 2; i++) {
        const uint32_t gfx = task(1, 0x63, 0x80600000 + i);
        submit(gfx);
        event(game::__scHandleRetrace);
        event(game::__scHandleRSP);
        event(game::__scHandleRDP);
    }
    // Two finished graphics tasks give two swaps but a single osViBlack(0), because only the first
    // swap unblanks the screen.
    EXPECT_EQ(rec().calls_of("osViBlack").size(), 1u);
    EXPECT_EQ(rec().calls_of("osViBlack")[0].args[0], 0u);
    EXPECT_EQ(rec().calls_of("swap").size(), 2u);
}

using ReturnZeroTest = EngineTest;

TEST_F(ReturnZeroTest, EveryAddressAnswersZeroAndTheEntryAddressIsSignExtended) {
    const uint32_t addresses[] = {0x80011498, 0x80026DF4, 0x800293D4, 0x8003571C, 0x80035798, 0x800378A4, 0x80038E0C,
                                  0x8003A494, 0x8003A86C, 0x8003D200, 0x80040F40, 0x80040F48, 0x8004834C, 0x8006EF5C,
                                  0x80079508, 0x80082B8C, 0x80082BF0, 0x80085084, 0x80089058, 0x80089060, 0x80089668,
                                  0x80089670, 0x8008CB38, 0x80099928, 0x800999DC, 0x8009A710, 0x8009CFA0, 0x8009D490,
                                  0x800AF564, 0x800B061C, 0x800B0624, 0x800B100C, 0x800B1014, 0x800C27A0, 0x800C3340};
    for (uint32_t a : addresses) {
        const kit::CallResult r = kit::call(a, 7, 8, 9, 10);
        EXPECT_EQ(r.v0, 0u) << std::hex << a;
        // The first argument must still be in its register afterwards, so these routines may set
        // the result and leave a0 alone.
        EXPECT_EQ(static_cast<uint32_t>(kit::last_context().gpr[reg::a0]), 7u);
    }
    // Bit 31 of 0x80000400 is set, so sign extension to 64 bits fills the upper half with ones, as
    // a MIPS register would hold it.
    EXPECT_EQ(game::GetGameEntryVram(), 0xFFFFFFFF80000400ull);
}

}  // namespace
