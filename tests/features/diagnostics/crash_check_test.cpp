#include "crash/crash.h"
#include "diagnostics/diagnostics.h"
#include "heap/heap.h"
#include "kit.h"

namespace {

using CrashCheckTest = kit::RdramTest;

TEST_F(CrashCheckTest, WritesTheCrashLineAndExitsWithOne) {
    kit::w16(0x800D9EB0, 17);
    kit::w32(game::heap::bytes_free, 123456);
    const kit::ChildResult r = kit::run_forked([] {
        morva::install_crash_check();
        recomp_context ctx{};
        ctx.gpr[reg::ra] = 0xFFFFFFFF8008E7ECull;
        game::Crash::ManualCrash(kit::rdram(), &ctx);
        std::printf("returned\n");
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out,
              "GAME CRASH (Crash::ManualCrash), called from 8008e7ec; free queue 17/256, 0 waiting; "
              "heap free 123456 bytes\n");
}

}  // namespace
