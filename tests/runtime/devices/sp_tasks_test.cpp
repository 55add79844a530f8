#include "event_fixture.h"
#include "rsp/rsp.h"

namespace {

using namespace devices_test;
using recomp::rsp::dmem;

TEST(RspTables, ReciprocalAndReciprocalSquareRootValues) {
    // Must come before the lookups, as it fills both tables.
    recomp::rsp::constants_init();
    const uint16_t* rcp = recomp::rsp::rcp_table();
    const uint16_t* rsq = recomp::rsp::rsq_table();
    // Entries 1, 2 and 511 are the low 16 bits of 2^26 / (512 + i), rounded down: for i = 1 that
    // is 130816 = 0x1FF00, stored as 0xFF00. Entry 0 would come out as 0x20000, whose low bits are
    // 0, but holds 0xFFFF instead.
    const std::pair<int, uint16_t> rcp_cases[] = {{0, 0xFFFF}, {1, 0xFF00}, {2, 0xFE01}, {511, 0x0040}};
    const std::pair<int, uint16_t> rsq_cases[] = {{0, 0x6A09}, {1, 0xFFFF}, {2, 0x6955}, {511, 0x6A64}};
    for (auto [i, v] : rcp_cases) EXPECT_EQ(rcp[i], v) << "rcp[" << i << "]";
    for (auto [i, v] : rsq_cases) EXPECT_EQ(rsq[i], v) << "rsq[" << i << "]";
}

// What the microcode found when it ran.
struct Seen {
    uint32_t ucode = 0;
    std::vector<uint8_t> data;  // logical bytes 0..0xF7F of data memory
    std::array<uint32_t, 16> task{};
    int runs = 0;
};
Seen g_seen;
int32_t g_exit = 1;
int32_t recording_microcode(uint8_t*, uint32_t ucode) {
    g_seen.ucode = ucode;
    g_seen.data.resize(recomp::rsp::dmem_data_size);
    // Bytes are stored in reverse within each 32-bit word, so logical byte 0 lies at offset 3 and
    // byte 5 at offset 6. The whole words read below need no such step.
    for (uint32_t i = 0; i < recomp::rsp::dmem_data_size; i++) g_seen.data[i] = dmem()[i ^ 3];
    for (uint32_t i = 0; i < 16; i++) g_seen.task[i] = reinterpret_cast<uint32_t*>(dmem() + 0xFC0)[i];
    g_seen.runs++;
    return g_exit;
}
recomp::RspUcodeFunc* lookup(const OSTask* task) { return task->type == 2 ? recording_microcode : nullptr; }

class RspTaskTest : public EventThreadsTest {
protected:
    void SetUp() override {
        EventThreadsTest::SetUp();
        g_seen = {};
        g_exit = 1;
        recomp::rsp::set_callbacks({lookup});
    }
    // An audio task whose microcode data lies at `data_address`; the data bytes count up.
    uint32_t audio_task(uint32_t data_address) {
        // The mask drops the top byte and the low three bits: 0x801234AB becomes 0x1234A8, written
        // at 0x801234A8. Stepping by 7 gives 256 different values before repeating, so a copy
        // shifted by a few bytes is noticed. 0x1000 bytes are more than the 0xF80 that get copied.
        for (uint32_t i = 0; i < 0x1000; i++) kit::w8(0x80000000u + (data_address & 0xFFFFF8u) + i, static_cast<uint8_t>(i * 7 + 1));
        const uint32_t t = kit::alloc(64, 16);
        kit::w32(t, 2);
        for (uint32_t i = 1; i < 16; i++) kit::w32(t + 4 * i, 0x1000 + i);
        // These two fields replace the numbered filling at words 4 and 6.
        kit::w32(t + 0x10, 0x80345678);      // microcode text
        kit::w32(t + 0x18, data_address);  // microcode data
        return t;
    }
    // Gives a pointer straight into console memory, so later writes to the record are seen through
    // it.
    const OSTask* native(uint32_t t) { return reinterpret_cast<const OSTask*>(&recomp::mem_u32(rdram_, t)); }
};

TEST_F(RspTaskTest, TaskRecordAndMicrocodeDataAreCopiedIntoDataMemory) {
    const uint32_t t = audio_task(0x801234AB);  // read from physical 0x1234A8
    // Saved before the run, to prove that the 64 bytes between the data and the task record are
    // left alone.
    std::vector<uint8_t> tail_before(dmem() + 0xF80, dmem() + 0xFC0);
    ASSERT_TRUE(recomp::rsp::run_task(rdram_, native(t)));
    EXPECT_EQ(g_seen.ucode, 0x80345678u);
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(g_seen.task[i], kit::r32(t + 4 * i));
    for (uint32_t i = 0; i < recomp::rsp::dmem_data_size; i++)
        ASSERT_EQ(g_seen.data[i], kit::r8(0x801234A8u + i)) << "byte " << i;
    EXPECT_EQ(std::vector<uint8_t>(dmem() + 0xF80, dmem() + 0xFC0), tail_before);  // between data and task: untouched
}

TEST_F(RspTaskTest, FailuresAreReportedAsFalseWithTheirLine) {
    const uint32_t t = audio_task(0x80100000);
    struct Case {
        uint32_t type;
        int32_t exit;
        std::string line;
    };
    // The exit reasons 0 and 3 both fail, so a value other than 0 is not enough; the passing test
    // returns 1. Type 7 fails in the lookup, before its exit value matters.
    const Case cases[] = {
        {2, 0, "RSP ucode 2 exited unexpectedly. exit_reason: 0\n"},
        {2, 3, "RSP ucode 2 exited unexpectedly. exit_reason: 3\n"},
        {7, 1, "No registered RSP ucode for 7 (returned `nullptr`)\n"},
    };
    for (const Case& c : cases) {
        kit::w32(t, c.type);
        g_exit = c.exit;
        const kit::ChildResult r = kit::run_forked([&] { std::printf("%d", recomp::rsp::run_task(rdram_, native(t)) ? 1 : 0); });
        EXPECT_EQ(r.out, "0");
        EXPECT_EQ(r.err, c.line);
    }
}

TEST_F(RspTaskTest, TaskThreadRunsTheTaskAndPostsTheSignalProcessorEvent) {
    const uint32_t q = kit::mesg_queue(4);
    kit::set_event(4, q, 0x44);
    start();
    const uint32_t t = audio_task(0x80100000);
    kit::on_game_thread([&] { kit::call(game::osSpTaskStartGo_recomp, t); });
    std::vector<uint32_t> got;
    kit::wait_until([&] {
        kit::on_game_thread([&] {
            const kit::Received r = kit::recv(q, false);
            if (r.result == 0) got.push_back(r.message);
        });
        return !got.empty();
    });
    EXPECT_EQ(got, std::vector<uint32_t>{0x44});
    EXPECT_EQ(g_seen.runs, 1);
    EXPECT_TRUE(rec_.tasks.empty());
}

TEST_F(RspTaskTest, RejectedOrUnknownTaskEndsTheProcess) {
    const uint32_t t = audio_task(0x80100000);
    g_exit = 0;
    // The first line of each text comes from run_task, the second from the task thread that
    // received false.
    const std::pair<uint32_t, std::string> cases[] = {
        {2, "RSP ucode 2 exited unexpectedly. exit_reason: 0\nFailed to execute task type: 2\n"},
        {9, "No registered RSP ucode for 9 (returned `nullptr`)\nFailed to execute task type: 9\n"},
    };
    for (const auto& [type, lines] : cases) {
        kit::w32(t, type);
        const kit::ChildResult r = kit::run_forked([&] {
            // The threads are started inside the child, since a fork carries over just the thread
            // that called it.
            consoleos::init_events(rdram_, {});
            consoleos::submit_rsp_task(native(t));
            // Submitting does not wait for the task. The sleep gives the task thread time to end
            // the process, and the line after it would show up in the output if it did not.
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::printf("still running\n");
        });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, lines +
                             "Exiting with exit status '1'. Function task_thread_func, at file "
                             "lib/runtime/consoleos/src/events.cpp:293\n");
    }
}

}  // namespace

namespace {

using devices_test::OSTask;

// The audio microcode works in the runtime's data memory: the task record the runtime copies
// there is what it runs.
class AudioMicrocodeTest : public kit::RdramTest {};

recomp::RspUcodeFunc* audio_lookup(const OSTask*) { return aspMain; }

TEST_F(AudioMicrocodeTest, ReadsTheTaskTheRuntimeCopiedIntoDataMemory) {
    // The runtime and the microcode name data memory through different namespaces; both must mean
    // the same bytes for the copied task to be seen.
    EXPECT_EQ(rsp::dmem(), recomp::rsp::dmem());
    recomp::rsp::set_callbacks({audio_lookup});
    const uint32_t list = kit::alloc(64, 16);  // one command of a kind the handler table lacks
    kit::w32(list, 0xFF000000);
    const uint32_t data = kit::alloc(0x1000, 16);
    const uint32_t t = kit::alloc(64, 16);
    kit::w32(t + 0x00, 2);
    kit::w32(t + 0x18, data);
    // The list address is at 0x30 and its length in bytes at 0x34. The length is still 0 for the
    // first run, so the bad command is not reached.
    kit::w32(t + 0x30, list);
    const auto* task = reinterpret_cast<const OSTask*>(&recomp::mem_u32(rdram_, t));
    EXPECT_TRUE(recomp::rsp::run_task(rdram_, task));  // an empty list ends normally
    // Eight bytes are one command, which makes the microcode read the 0xFF command and give up
    // with exit reason 3.
    kit::w32(t + 0x34, 8);
    // The result travels as the exit code. 7 differs from the 1 used elsewhere for a fatal exit,
    // so the two cannot be confused.
    const kit::ChildResult r = kit::run_forked([&] { std::exit(recomp::rsp::run_task(rdram_, task) ? 0 : 7); });
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_NE(r.err.find("RSP ucode 2 exited unexpectedly. exit_reason: 3\n"), std::string::npos) << r.err;
    recomp::rsp::set_callbacks({});
}

}  // namespace
