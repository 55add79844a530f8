// The frame loop driven by scripted scheduler messages, the frame header, the command
// limit, the probe and the main thread's start.
#include <deque>

#include "game/engine_fixture.h"
#include "game/frame/frame_world.h"
#include "fixes/fixes.h"
#include "frame/frame.h"
#include "heap/heap.h"
#include "frame/hooks.h"
#include "video/video.h"
#include "memory/memory.h"

namespace {
using namespace enginetest;
namespace gfx = game::gfx;
namespace fr = game::frame;

// Thrown by the osRecvMesg stub once the script is used up. It unwinds out of MainThreadLoop,
// which is expected not to return, and run() catches it.
struct LoopEnd {};

// Puts the main thread's loop on a script: the library calls it makes are recorded stubs, and its
// messages come from script_. A test hands messages to run(), then reads the recorded sends and
// the game's memory. That memory carries over between runs within one test, so a second run starts
// with the frame index and in-flight count the first one left unless the test resets them.
class FrameTest : public EngineTest {
protected:
    static constexpr uint32_t kDl0 = 0x80300000, kDl1 = 0x80340000;
    static constexpr uint32_t kCmdQ = 0x800DAA78;

    void SetUp() override {
        EngineTest::SetUp();
        frametest::plant_frame_world(kDl0, kDl1);
        retrace_ = kit::alloc(8);
        kit::w16(retrace_, 1);
        prenmi_ = kit::alloc(8);
        kit::w16(prenmi_, 4);
        fake_sprintf();
        // The 64-bit time comes back in two registers: the returned 0 is the high half and v1
        // holds the low half. 3000 ticks at 46.875 MHz are 3000 * 64 / 3000 = 64 microseconds.
        rec().at(0x800B9140, "osGetTime", 0, [](uint8_t*, recomp_context* ctx) {
            recomp::set_gpr32(ctx, reg::v1, 3000);  // 64 microseconds
            return 0u;
        });
        rec().at(0x800B4F60, "osCreateMesgQueue", 3);
        rec().at(0x800C1C90, "osScGetCmdQ", 1, [](uint8_t*, recomp_context*) { return kCmdQ; });
        rec().at(0x800C1BA8, "osScAddClient", 3);
        rec().at(0x8001AC7C, "InitMainThread", 0);
        rec().at(0x8001AF14, "HandlePreNmi", 0);
        rec().at(0x800C25C0, "osSendMesg", 3);
        // The game's frame: `logic_bytes_` of commands.
        rec().at(0x8001AE30, "RunFrameLogic", 1, [this](uint8_t*, recomp_context* ctx) {
            // Moves the list pointer on without writing commands, so a very long list costs
            // nothing to build. The length is read at each call, which lets a test change
            // logic_bytes_ between runs.
            return kit::arg_u32(ctx, 0) + logic_bytes_;
        });
        rec().at(0x800BE860, "osRecvMesg", 3, [this](uint8_t*, recomp_context* ctx) -> uint32_t {
            // Must come before front(), which is undefined on an empty deque.
            if (script_.empty()) throw LoopEnd{};
            kit::w32(kit::arg_u32(ctx, 1), script_.front());
            script_.pop_front();
            return 0;
        });
    }
    void TearDown() override {
        // A limit hook set by one test would otherwise stay in force for the next.
        game::hooks::reset();
        EngineTest::TearDown();
    }
    // A task-done message for the task the last send carried.
    uint32_t done_for(uint32_t task) {
        // The first halfword is the message type, 2 here against 1 for a retrace and 4 for the
        // pre-reset message; the word at offset 4 names the finished task.
        const uint32_t m = kit::alloc(8);
        kit::w16(m, 2);
        kit::w32(m + 4, task);
        return m;
    }
    void run(std::deque<uint32_t> script) {
        script_ = std::move(script);
        try {
            kit::call(game::MainThreadLoop, 0);
            FAIL() << "the loop returned";
        } catch (const LoopEnd&) {
        }
    }
    std::vector<kit::Call> sent() { return rec().calls_of("osSendMesg"); }

    std::deque<uint32_t> script_;
    uint32_t logic_bytes_ = 80;
    uint32_t retrace_ = 0, prenmi_ = 0;
};

TEST_F(FrameTest, FrameHeaderCommandWords) {
    // Index 1 selects the second list, so the commands are expected from kDl1 and the result is
    // nine 8-byte commands, 72 bytes, past it.
    kit::w8(game::mem::gfx_frame_index, 1);
    // The scale reaches the scissor command: 640 * 0.5 = 320 and 480 * 0.5 = 240.
    kit::wf32(game::mem::scissor_scale, 0.5f);
    kit::w16(game::mem::gfx_width, 640);
    kit::w16(game::mem::gfx_height, 480);
    EXPECT_EQ(kit::call(game::func_80005A34).u32(), kDl1 + 72);
    EXPECT_EQ(commands(kDl1, 9), (Commands{{0xDB060000, 0},
                                           {0xFF10027F, 0x80700000},
                                           {0xFE000000, 0x800F0EC0},
                                           {0xED000000, (320u << 12) | 240u},
                                           {0xDB040004, 3},
                                           {0xDB04000C, 3},
                                           {0xDB040014, 0xFFFD},
                                           {0xDB04001C, 0xFFFD},
                                           {0xDC080008, 0x800D8038}}));
    EXPECT_EQ(kit::r32(game::mem::gfx_frame_start_us), 64u);
    EXPECT_EQ(kit::r32(game::mem::gfx_frame_start2_us), 64u);
    // A depth of 32 changes the size bits of the colour image command, the second in the list,
    // from 0xFF10 to 0xFF18. The low 0x27F is the width less one, 639.
    kit::w8(game::mem::gfx_depth, 32);
    kit::call(game::func_80005A34);
    EXPECT_EQ(kit::r32(kDl1 + 8), 0xFF18027Fu);
}

TEST_F(FrameTest, RetraceBuildsAndSendsATaskEndedByTheOverlayPass) {
    run({retrace_});
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].args[0], kCmdQ);
    EXPECT_EQ(sent()[0].args[1], game::mem::gfx_tasks);
    EXPECT_EQ(sent()[0].args[2], 1u);
    // Header, the frame's commands, full sync and end of list.
    const uint32_t end = kDl0 + 72 + 80;
    EXPECT_EQ(commands(end, 2), (Commands{{0xE9000000, 0}, {0xDF000000, 0}}));
    // The length stored in the task counts the two closing commands as well: 72 + 80 + 16 = 168
    // bytes.
    EXPECT_EQ(kit::r32(game::mem::gfx_tasks + 0x44), end + 16 - kDl0);
    EXPECT_EQ(kit::r32(game::mem::frame_counter), 1u);
    EXPECT_EQ(kit::read_string(game::mem::text_buffer), "frame logic");
    EXPECT_EQ(rec().calls_of("osScAddClient")[0].args, (std::vector<uint32_t>{0x800DAA00, game::mem::frame_client, game::mem::frame_queue}));
}

TEST_F(FrameTest, CommandLimitPassesAtTheLimitAndStopsTheGameOneCommandLater) {
    // The game's own limit of 12,800 commands (no large memory): header 72 + overlay 16.
    logic_bytes_ = 12800 * 8 - 72 - 16;
    run({retrace_});
    EXPECT_EQ(sent().size(), 1u);

    // The frame just sent is still counted as in flight and the index has moved on. Both return to
    // 0 so the next run starts as the first did.
    kit::w8(game::mem::gfx_in_flight, 0);
    kit::w8(game::mem::gfx_frame_index, 0);
    rec().clear();
    // One more 8-byte command makes 12,801, which is the "over by 1" in the message.
    logic_bytes_ += 8;
    const auto caller = kit::crashed([&] { run({retrace_}); });
    // The reported address is the loop's own entry, the one StartMainThread gives to
    // osCreateThread.
    EXPECT_EQ(caller, 0x8001A84Cu);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(kit::read_string(game::mem::text_buffer), "display list over by 1");

    // The edition's limit hook decides the limit the check uses: 51,200 commands pass, one
    // more stops the game.
    game::hooks::set(game::hooks::frame::command_limit, morva::morva_display_list_limit);
    rec().clear();
    logic_bytes_ = 51200 * 8 - 72 - 16;
    run({retrace_});
    EXPECT_EQ(sent().size(), 1u);

    kit::w8(game::mem::gfx_in_flight, 0);
    kit::w8(game::mem::gfx_frame_index, 0);
    rec().clear();
    logic_bytes_ += 8;
    EXPECT_EQ(kit::crashed([&] { run({retrace_}); }), 0x8001A84Cu);
    EXPECT_TRUE(sent().empty());
}

TEST_F(FrameTest, SkipCountBuildsButDropsTheFrame) {
    // One retrace with a skip count of 1 moves the frame counter to 2, where an ordinary frame
    // moves it to 1, and uses the count up. The dropped frame is not counted as in flight, so it
    // takes neither of the two places.
    kit::w16(game::mem::section_grid_frame_skip, 1);
    run({retrace_});
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(kit::r32(game::mem::frame_counter), 2u);
    EXPECT_EQ(kit::r16(game::mem::section_grid_frame_skip), 0);
    EXPECT_EQ(kit::r8(game::mem::gfx_in_flight), 0);
}

TEST_F(FrameTest, TwoFramesInFlightHoldTheNextUntilOneIsDone) {
    // The third retrace finds two frames in flight and sends nothing. The two sends use task
    // records 104 bytes apart.
    run({retrace_, retrace_, retrace_});
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0].args[1], game::mem::gfx_tasks);
    EXPECT_EQ(sent()[1].args[1], game::mem::gfx_tasks + 104);
    EXPECT_EQ(kit::r8(game::mem::gfx_in_flight), 2);

    // The 64-bit tick count fills the last 8 bytes of the 104-byte record: 3,000,000 * 64 / 3000 =
    // 64,000.
    kit::w64(game::mem::gfx_tasks + 0x60, 3000ull * 1000);  // 64,000 microseconds of work
    rec().clear();
    // The done message lowers the count from 2 to 1, which lets the retrace after it send a frame
    // and bring the count back to 2.
    run({done_for(game::mem::gfx_tasks), retrace_});
    EXPECT_EQ(kit::r32(game::mem::gfx_task_us), 64000u);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].args[1], game::mem::gfx_tasks);  // frame 0's record again
    EXPECT_EQ(kit::r8(game::mem::gfx_in_flight), 2);
}

TEST_F(FrameTest, PreResetMessageGoesToItsHandler) {
    run({prenmi_});
    EXPECT_EQ(rec().calls_of("HandlePreNmi").size(), 1u);
}

TEST_F(FrameTest, ProbeReadsTheDepthBufferAtTheScaledPoint) {
    kit::w16(game::mem::gfx_width, 640);
    kit::w16(game::mem::gfx_height, 480);
    const uint32_t depth = 0x800F0EC0;
    // The screen point (100, 50) doubles to pixel (200, 100) on a 640 by 480 buffer. With 2 bytes
    // a pixel that is offset 2 * 64,200 = 128,400.
    kit::w16(depth + 2 * (640 * 100 + 200), 0xFFFC);
    const struct {
        float x, y;
        // Of these points just the first lands on the planted pixel. 101 doubles to 202, two
        // pixels to the right, and 320 doubles to 640, one past the last column.
        uint32_t visible;
    } cases[] = {{100, 50, 1}, {0, 50, 0}, {100, 0, 0}, {320, 50, 0}, {101, 50, 0}};
    for (const auto& c : cases) {
        kit::wf32(game::mem::hud_sun_screen_x, c.x);
        kit::wf32(game::mem::hud_sun_screen_y, c.y);
        // 7 is neither possible answer, so a probe that stored nothing would fail the check.
        kit::w32(game::mem::hud_sun_in_view, 7);
        kit::w8(game::mem::gfx_in_flight, 1);
        run({done_for(game::mem::gfx_tasks)});
        EXPECT_EQ(kit::r32(game::mem::hud_sun_in_view), c.visible) << c.x << "," << c.y;
    }
    // A point at 0 is never read: a planted clear depth at pixel 0 does not count.
    kit::w16(depth, 0xFFFC);
    kit::wf32(game::mem::hud_sun_screen_x, 0);
    kit::wf32(game::mem::hud_sun_screen_y, 0);
    run({done_for(game::mem::gfx_tasks)});
    EXPECT_EQ(kit::r32(game::mem::hud_sun_in_view), 0u);
}

TEST_F(FrameTest, StartMainThreadPaintsAllButTheHighestStackWord) {
    kit::Recorder r;
    r.at(0x800B4F90, "osCreateThread", 6);
    r.at(0x800C33B0, "osStartThread", 1);
    kit::call(game::StartMainThread, 0x800DAA00u, 8, 2);
    const uint32_t base = kit::r32(game::mem::frame_stack);
    EXPECT_EQ(kit::r32(game::mem::stack_copy), base);
    uint32_t painted = 0;
    // The stack is 6162 words, 24,648 bytes. The count must be 6161, and the next check shows that
    // the unpainted word is the highest.
    for (uint32_t i = 0; i < 6162; i++) painted += kit::r32(base + 4 * i) == 0x12345678u;
    EXPECT_EQ(painted, 6161u);
    EXPECT_NE(kit::r32(base + 4 * 6161), 0x12345678u);
    // The arguments swap places: the call passes priority 8 and then id 2, while osCreateThread
    // takes the id second and the priority last. The stack pointer is the end of the block, since
    // the stack grows down.
    EXPECT_EQ(r.calls_of("osCreateThread")[0].args,
              (std::vector<uint32_t>{game::mem::frame_thread, 2, 0x8001A84C, 0, base + 24648, 8}));
    EXPECT_EQ(r.calls_of("osStartThread")[0].args[0], game::mem::frame_thread);
}

using FrameLogicTest = EngineTest;

TEST_F(FrameLogicTest, FrameLogicRunsQueuesThenTheModeHandler) {
    kit::Recorder r;
    r.at(game::fn::func_800CC1B4, "free_queue", 1);
    r.at(game::fn::ProcessAssetLoadQueue, "load_queue", 2);
    // The handler gets the address of the list pointer, not the pointer itself, so it advances the
    // list by writing through it: 0x80300000 + 24 = 0x80300018. Its return value becomes the next
    // mode.
    r.at(fr::mode_handlers[3], "mode3", 1, [](uint8_t*, recomp_context* ctx) {
        const uint32_t slot = kit::arg_u32(ctx, 0);
        kit::w32(slot, kit::r32(slot) + 24);
        return 7u;
    });
    // Logic off: only the queues.
    EXPECT_EQ(kit::call(0x8001AE30u, 0x80300000u).u32(), 0x80300000u);
    EXPECT_EQ(r.names(), (std::vector<std::string>{"free_queue", "load_queue"}));
    kit::w8(game::mem::logic_enabled, 1);
    kit::w32(game::mem::app_mode, 3);
    EXPECT_EQ(kit::call(0x8001AE30u, 0x80300000u).u32(), 0x80300018u);
    EXPECT_EQ(kit::r32(game::mem::app_mode), 7u);  // stored unchecked
    // Mode 7, stored by the call before, is rejected when the next frame tries to use it, and the
    // stop leaves it in place.
    EXPECT_EQ(kit::crashed([] { kit::call(0x8001AE30u, 0x80300000u); }), 0x8001AE30u);
    EXPECT_EQ(kit::r32(game::mem::app_mode), 7u);
}

}  // namespace
