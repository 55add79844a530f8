#include "crash/crash.h"
#include "kit.h"
#include "recorder.h"

namespace {

using CrashTest = kit::RdramTest;

TEST_F(CrashTest, ManualCrashReportsItsCallerAndNeverReturns) {
    bool after = false;
    const auto caller = kit::crashed([&] {
        recomp_context ctx{};
        game::crash_from(kit::rdram(), &ctx, 0x80012345);
        after = true;
    });
    EXPECT_EQ(caller, 0x80012345u);
    EXPECT_FALSE(after);
}

TEST_F(CrashTest, ACheckThatReturnsStillStopsTheProgram) {
    game::set_crash_check([](uint8_t*, recomp_context*) {});
    const kit::ChildResult r = kit::run_forked([] {
        recomp_context ctx{};
        ctx.gpr[reg::ra] = 0x8008E6B0;
        game::Crash::ManualCrash(kit::rdram(), &ctx);
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "GAME CRASH (Crash::ManualCrash), called from 8008e6b0\n");
}

// The fault screen's form flag (a byte of the fault information record) starts clear, so a
// fault first shows the faulted thread's registers.
TEST_F(CrashTest, PreparingTheFaultQueueClearsTheScreensForm) {
    constexpr uint32_t kFormFlag = 0x800E3D88;
    kit::load_game_functions();
    kit::w8(kFormFlag, 1);
    kit::w8(kFormFlag + 1, 0xAB);
    kit::call(game::CrashThreadInitQueue);
    EXPECT_EQ(kit::r8(kFormFlag), 0);
    EXPECT_EQ(kit::r8(kFormFlag + 1), 0xAB);
}

}  // namespace
