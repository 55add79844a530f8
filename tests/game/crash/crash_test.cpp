#include "crash/crash.h"
#include "kit.h"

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

}  // namespace
