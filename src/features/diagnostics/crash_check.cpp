#include <cstdio>
#include <cstdlib>

#include "crash/crash.h"
#include "diagnostics/diagnostics.h"
#include "heap/heap.h"
#include "recomp/errors.h"
#include "recomp/memory.h"

namespace game {

namespace {
constexpr uint32_t free_queue_count = 0x800D9EB0;  // u16: entries in the main deferred free queue
}

GAME_FUNC(morva_crash_check) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "GAME CRASH (Crash::ManualCrash), called from %08x; free queue %u/256, %zu waiting; heap free %u bytes\n",
                  static_cast<uint32_t>(ctx->gpr[reg::ra]),
                  static_cast<unsigned>(recomp::mem_u16(rdram, free_queue_count)), static_cast<std::size_t>(0),
                  recomp::mem_u32(rdram, heap::bytes_free));
    std::fputs(line, stdout);
    recomp::end_process(1);
}

}  // namespace game

namespace morva {
void install_crash_check() { game::set_crash_check(game::morva_crash_check); }
}  // namespace morva
