#include "crash/crash.h"

#include <atomic>
#include <cstdlib>

#include "recomp/fatal.h"

namespace game {
namespace {
std::atomic<CrashCheck> g_check{nullptr};
}

void set_crash_check(CrashCheck check) { g_check.store(check); }
CrashCheck crash_check() { return g_check.load(); }

namespace Crash {
GAME_FUNC(ManualCrash) {
    if (CrashCheck check = g_check.load()) check(rdram, ctx);
    // Either no check is installed yet or it came back: neither may let the game go on.
    morva::fatal_error("GAME CRASH (Crash::ManualCrash), called from %08x",
                       static_cast<uint32_t>(ctx->gpr[reg::ra]));
}
}  // namespace Crash

void crash_from(uint8_t* rdram, recomp_context* ctx, uint32_t caller) {
    recomp::set_gpr32(ctx, reg::ra, caller);
    Crash::ManualCrash(rdram, ctx);
}

}  // namespace game
