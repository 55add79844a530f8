/*
 * Brings up the game's services one after another on the idle thread. The heap comes first because
 * the cartridge buffer and scheduler stack are allocated from it. The scheduler follows, and its
 * record is handed to the display, audio, controller and main thread setup. The main thread starts
 * after the asset directory and random seed are ready; this thread then drops to priority 0 and
 * enters the idle loop.
 */
#include "memory/prelude.h"
#include "boot/boot.h"
#include "consoleos/threads.h"
#include "heap/heap.h"
#include "os/os.h"
#include "util/util.h"
#include "video/video.h"
#include "memory/memory.h"

namespace game {
using recomp::mem_u32;

GAME_FUNC(IdleThreadMain) {
    abi::call(memset, rdram, ctx, mem::random_state, 0, 8832);
    abi::call_at(rdram, ctx, fn::CrashHandlerInit, {fn::FaultCallback, 0, 50, 6});
    abi::call_at(rdram, ctx, fn::SetupMemory, {mem::game_code_start, boot::program_size});
    abi::call(HeapInit, rdram, ctx, mem_u32(rdram, mem::heap_start), mem_u32(rdram, mem::heap_size));
    const uint32_t pi_buffer = heap_alloc(rdram, ctx, 32, mem::boot_tag, 0);
    mem_u32(rdram, mem::pi_buffer) = pi_buffer;
    // Where the console started its cartridge manager (150, command queue, buffer, 8): the
    // runtime serves cartridge reads itself, so nothing is created.
    const uint32_t stack = heap_alloc(rdram, ctx, 8192, mem::boot_tag, 0);
    mem_u32(rdram, mem::scheduler_stack) = stack;
    uint32_t mode = 2;
    switch (mem_u32(rdram, mem::tv_type)) {
        case 0: mode = 16; break;
        case 2: mode = 30; break;
        default: break;
    }
    // The stack grows downward, so the scheduler is given the end of the 8192-byte block.
    abi::call_at(rdram, ctx, fn::osCreateScheduler, {mem::boot_scheduler, stack + 8192, 12, mode, 1});
    abi::call_at(rdram, ctx, fn::SetupDisplayLists, {mem::boot_scheduler});
    abi::call_at(rdram, ctx, fn::StartAudioThread, {mem::boot_scheduler, 44100, 11, 5});
    abi::call_at(rdram, ctx, fn::SoundSeqInit, {});
    abi::call_at(rdram, ctx, fn::StartControllerThread, {mem::boot_scheduler, 1, 10, 4});
    abi::call_at(rdram, ctx, fn::StartLoaderThread, {9, 3});
    abi::call_at(rdram, ctx, fn::InitAssetDirectory, {boot::asset_directory, boot::asset_data});
    const uint64_t count = abi::call_at64(rdram, ctx, fn::osGetTime_recomp, {});
    // Turns counter ticks into microseconds: 46875 ticks give 1000. The product is formed in 64
    // bits before the seed is cut to 32.
    abi::call_at(rdram, ctx, fn::SeedRandom, {mem::random_state, static_cast<uint32_t>((count * 64u) / 3000u)});
    abi::call_at(rdram, ctx, fn::StartMainThread, {mem::boot_scheduler, 8, 2});
    abi::call_at(rdram, ctx, fn::osSetThreadPri_recomp, {mem::idle_thread, 0});
    consoleos::run_idle_loop(rdram);
}

}  // namespace game
