/*
 * Sets the first stack, clears a block of memory, creates and starts the idle thread, then passes
 * the entry thread to the end_wait hook.
 */
#include "memory/prelude.h"
#include "boot/boot.h"
#include "boot/hooks.h"
#include "os/os.h"
#include "memory/memory.h"

namespace game {
using recomp::mem_u32;

GAME_FUNC(GameBootEntry) {
    recomp::set_gpr32(ctx, reg::sp, mem::initial_sp);
    // Has to precede BootMain, or it could wipe what the idle thread has already stored.
    for (uint32_t a = mem::exits_edge_exit; a < mem::bss_end; a += 4) mem_u32(rdram, a) = 0;
    BootMain(rdram, ctx);
    hooks::boot::end_wait(rdram);
}

GAME_FUNC(BootMain) {
    abi::call_at(rdram, ctx, fn::osInitialize_recomp, {});
    abi::call_at(rdram, ctx, fn::osCreateThread_recomp, {mem::idle_thread, 1, fn::IdleThreadMain, 0, mem::idle_thread, 1});
    abi::call_at(rdram, ctx, fn::osStartThread_recomp, {mem::idle_thread});
}

GAME_FUNC(ReturnZero) { abi::ret(ctx, 0); }

uint64_t GetGameEntryVram() { return 0xFFFFFFFF80000400ull; }

}  // namespace game
