#include "abi.h"
#include "boot/boot.h"
#include "boot/hooks.h"
#include "os/os.h"

namespace game {
using recomp::mem_u32;

GAME_FUNC(GameBootEntry) {
    recomp::set_gpr32(ctx, reg::sp, boot::initial_sp);
    for (uint32_t a = boot::bss_start; a < boot::bss_end; a += 4) mem_u32(rdram, a) = 0;
    BootMain(rdram, ctx);
    hooks::boot::end_wait(rdram);
}

GAME_FUNC(BootMain) {
    abi::call_at(rdram, ctx, os::osInitialize, {});
    abi::call_at(rdram, ctx, os::osCreateThread, {boot::idle_thread, 1, boot::idle_entry, 0, boot::idle_thread, 1});
    abi::call_at(rdram, ctx, os::osStartThread, {boot::idle_thread});
}

GAME_FUNC(ReturnZero) { abi::ret(ctx, 0); }

uint64_t GetGameEntryVram() { return 0xFFFFFFFF80000400ull; }

}  // namespace game
