/*
 * Waits on a thread of its own for a processor fault and passes it to a callback. CrashHandlerInit
 * stores the callback before starting the thread, which ties the fault event to a queue and sleeps
 * there. FaultCallback takes over video and controller, puts up a 400-pixel-wide picture and idles
 * for good.
 */
#include "memory/prelude.h"
#include "consoleos/threads.h"
#include "crash/crash.h"
#include "os/os.h"
#include "libs/memory/memory.h"
#include "memory/memory.h"
#include "memory/records/crash.h"
#include "memory/records/libs.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using namespace crash;

GAME_FUNC(CrashHandlerInit) {
    for (uint32_t i = 0; i < record_size; i += 4) mem_u32(rdram, mem::crash_record + i) = 0;
    mem_u32(rdram, mem::callback) = abi::a0(ctx);
    mem_u32(rdram, mem::info) = abi::a1(ctx);
    // The stack pointer is the address of the thread structure itself, so the stack grows down
    // from just below it.
    abi::call_at(rdram, ctx, fn::osCreateThread_recomp,
                 {mem::crash_thread, abi::a3(ctx) & 0xFFFF, fn::CrashThreadMain, 0, mem::crash_thread, abi::a2(ctx) & 0xFF});
    abi::call_at(rdram, ctx, fn::osStartThread_recomp, {mem::crash_thread});
}

GAME_FUNC(CrashThreadInitQueue) {
    abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {mem::crash_queue, mem::crash_queue_buffer, 1});
    abi::call_at(rdram, ctx, fn::osSetEventMesg_recomp, {os::event_fault, mem::crash_queue, 1});
    mem_u8(rdram, mem::info + mem::crash_info::form_flag) = 0;
}

GAME_FUNC(CrashThreadMain) {
    CrashThreadInitQueue(rdram, ctx);
    StackFrame locals(ctx, 8);
    for (;;) {
        abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {mem::crash_queue, locals.base(), 1});
        // The callback receives the address of the info word, not the value CrashHandlerInit
        // stored in it. If it returns, the thread waits for the next fault.
        abi::call_at(rdram, ctx, mem_u32(rdram, mem::callback), {mem::info});
    }
}

GAME_FUNC(FaultCallback) {
    const uint32_t fault = abi::a0(ctx);
    while (abi::call_at(rdram, ctx, fn::osAfterPreNMI, {}) != 0) {
    }
    StackFrame locals(ctx, 80 + 24 + 8 + 16);
    const uint32_t mode = locals.base(), q = mode + 80, q_buffer = q + 24, status = q_buffer + 8;
    uint32_t source;
    switch (mem_u32(rdram, mem::tv_type)) {
        case 0: source = mem::gfx_mode_pal16; break;
        case 2: source = mem::gfx_mode_mpal16; break;
        default: source = mem::gfx_mode_ntsc16; break;
    }
    // The mode is copied into the frame so that the changes below leave the shared mode table as
    // it was.
    for (uint32_t i = 0; i < mem::os_vi_mode::size; i += 4) mem_u32(rdram, mode + i) = mem_u32(rdram, source + i);
    mem_u32(rdram, mode + mem::os_vi_mode::width) = 400;
    // Horizontal scale in 1/1024 steps: 0x280 is 640, and 640 / 1024 * 640 screen pixels = 400
    // picture pixels.
    mem_u32(rdram, mode + mem::os_vi_mode::x_scale) = 0x280;
    mem_u32(rdram, mode + mem::os_vi_mode::origin) = 800;
    mem_u32(rdram, mode + mem::os_vi_mode::y_scale) = 0x50A;
    abi::call_at(rdram, ctx, fn::osViSetMode_recomp, {mode});
    abi::call_at(rdram, ctx, fn::osViSetSpecialFeatures_recomp, {0x42});
    abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {q, q_buffer, 1});
    // Serial messages now come to this local queue instead of the one the controller thread waits
    // on.
    abi::call_at(rdram, ctx, fn::osSetEventMesg_recomp, {os::event_si, q, 1});
    abi::call_at(rdram, ctx, fn::osContSetCh_recomp, {1});
    abi::call_at(rdram, ctx, fn::osContInit_recomp, {q, status + 12, status});
    abi::call_at(rdram, ctx, fn::func_80004E38, {fault, mem::crash_picture});
    abi::call_at(rdram, ctx, fn::osViSwapBuffer_recomp, {mem::crash_picture});
    consoleos::run_idle_loop(rdram);
}

GAME_FUNC(FillFaultScreen) {
    const uint32_t p = abi::a0(ctx);
    const uint16_t colour = static_cast<uint16_t>(abi::a1(ctx));
    // A row is 400 pixels of 2 bytes, hence the stride of 800.
    for (uint32_t y = 0; y < 300; y++)
        for (uint32_t x = 0; x < 400; x++) mem_u16(rdram, p + 800 * y + 2 * x) = colour;
}

// Starts half the characters, 8 pixels each, left of the middle at 200: lengths 4 and 5 both give
// 184. Text must stay within 51 characters, since 52 would give -8, which wraps to 65528.
GAME_FUNC(FaultTextCenterX) {
    const uint32_t n = abi::call(game::strlen, rdram, ctx, abi::a0(ctx));
    abi::ret(ctx, static_cast<uint16_t>(200u - 8u * (n / 2u)));
}

GAME_FUNC(FaultTextWidth) {
    const uint32_t n = abi::call(game::strlen, rdram, ctx, abi::a0(ctx));
    abi::ret(ctx, static_cast<uint16_t>(8u * n));
}

}  // namespace game
