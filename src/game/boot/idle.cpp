#include "abi.h"
#include "boot/boot.h"
#include "consoleos/threads.h"
#include "heap/heap.h"
#include "os/os.h"
#include "util/util.h"
#include "video/video.h"

namespace game {
using recomp::mem_u32;

GAME_FUNC(IdleThreadMain) {
    abi::call(memset, rdram, ctx, 0x800D8088, 0, 8832);
    abi::call_at(rdram, ctx, boot::crash_handler_init, {boot::fault_callback, 0, 50, 6});
    abi::call_at(rdram, ctx, boot::setup_memory, {boot::entry, boot::program_size});
    abi::call(HeapInit, rdram, ctx, mem_u32(rdram, memlayout::heap_start), mem_u32(rdram, memlayout::heap_size));
    const uint32_t pi_buffer = heap_alloc(rdram, ctx, 32, boot::tag, 0);
    mem_u32(rdram, boot::pi_buffer) = pi_buffer;
    // Where the console started its cartridge manager (150, command queue, buffer, 8): the
    // runtime serves cartridge reads itself, so nothing is created.
    const uint32_t stack = heap_alloc(rdram, ctx, 8192, boot::tag, 0);
    mem_u32(rdram, boot::scheduler_stack) = stack;
    uint32_t mode = 2;
    switch (mem_u32(rdram, os::tv_type)) {
        case 0: mode = 16; break;
        case 2: mode = 30; break;
        default: break;
    }
    abi::call_at(rdram, ctx, boot::create_scheduler, {boot::scheduler, stack + 8192, 12, mode, 1});
    abi::call_at(rdram, ctx, boot::setup_display_lists, {boot::scheduler});
    abi::call_at(rdram, ctx, boot::start_audio_thread, {boot::scheduler, 44100, 11, 5});
    abi::call_at(rdram, ctx, boot::sound_seq_init, {});
    abi::call_at(rdram, ctx, boot::start_controller_thread, {boot::scheduler, 1, 10, 4});
    abi::call_at(rdram, ctx, boot::start_loader_thread, {9, 3});
    abi::call_at(rdram, ctx, boot::asset_setup, {boot::asset_directory, boot::asset_data});
    const uint64_t count = abi::call_at64(rdram, ctx, os::osGetTime, {});
    abi::call_at(rdram, ctx, boot::seed_random, {0x800D8088, static_cast<uint32_t>((count * 64u) / 3000u)});
    abi::call_at(rdram, ctx, boot::start_main_thread, {boot::scheduler, 8, 2});
    abi::call_at(rdram, ctx, os::osSetThreadPri, {boot::idle_thread, 0});
    consoleos::run_idle_loop(rdram);
}

}  // namespace game
