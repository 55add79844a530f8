#include "abi.h"
#include "consoleos/threads.h"
#include "crash/crash.h"
#include "os/os.h"
#include "libs/memory/memory.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using namespace crash;

GAME_FUNC(CrashHandlerInit) {
    for (uint32_t i = 0; i < record_size; i += 4) mem_u32(rdram, record + i) = 0;
    mem_u32(rdram, callback) = abi::a0(ctx);
    mem_u32(rdram, info) = abi::a1(ctx);
    abi::call_at(rdram, ctx, os::osCreateThread,
                 {thread, abi::a3(ctx) & 0xFFFF, thread_entry, 0, thread, abi::a2(ctx) & 0xFF});
    abi::call_at(rdram, ctx, os::osStartThread, {thread});
}

GAME_FUNC(CrashThreadInitQueue) {
    abi::call_at(rdram, ctx, os::osCreateMesgQueue, {queue, queue_buffer, 1});
    abi::call_at(rdram, ctx, os::osSetEventMesg, {os::event_fault, queue, 1});
    mem_u8(rdram, form_flag) = 0;
}

GAME_FUNC(CrashThreadMain) {
    CrashThreadInitQueue(rdram, ctx);
    abi::StackFrame locals(ctx, 8);
    for (;;) {
        abi::call_at(rdram, ctx, os::osRecvMesg, {queue, locals.base(), 1});
        abi::call_at(rdram, ctx, mem_u32(rdram, callback), {info});
    }
}

GAME_FUNC(FaultCallback) {
    const uint32_t fault = abi::a0(ctx);
    while (abi::call_at(rdram, ctx, after_pre_nmi, {}) != 0) {
    }
    abi::StackFrame locals(ctx, 80 + 24 + 8 + 16);
    const uint32_t mode = locals.base(), q = mode + 80, q_buffer = q + 24, status = q_buffer + 8;
    uint32_t source;
    switch (mem_u32(rdram, os::tv_type)) {
        case 0: source = mode_pal; break;
        case 2: source = mode_mpal; break;
        default: source = mode_ntsc; break;
    }
    for (uint32_t i = 0; i < 80; i += 4) mem_u32(rdram, mode + i) = mem_u32(rdram, source + i);
    mem_u32(rdram, mode + 0x08) = 400;
    mem_u32(rdram, mode + 0x20) = 0x280;
    mem_u32(rdram, mode + 0x28) = 800;
    mem_u32(rdram, mode + 0x2C) = 0x50A;
    abi::call_at(rdram, ctx, os::osViSetMode, {mode});
    abi::call_at(rdram, ctx, os::osViSetSpecialFeatures, {0x42});
    abi::call_at(rdram, ctx, os::osCreateMesgQueue, {q, q_buffer, 1});
    abi::call_at(rdram, ctx, os::osSetEventMesg, {os::event_si, q, 1});
    abi::call_at(rdram, ctx, os::osContSetCh, {1});
    abi::call_at(rdram, ctx, os::osContInit, {q, status + 12, status});
    abi::call_at(rdram, ctx, fault_screen, {fault, picture});
    abi::call_at(rdram, ctx, os::osViSwapBuffer, {picture});
    consoleos::run_idle_loop(rdram);
}

GAME_FUNC(FillFaultScreen) {
    const uint32_t p = abi::a0(ctx);
    const uint16_t colour = static_cast<uint16_t>(abi::a1(ctx));
    for (uint32_t y = 0; y < 300; y++)
        for (uint32_t x = 0; x < 400; x++) mem_u16(rdram, p + 800 * y + 2 * x) = colour;
}

GAME_FUNC(FaultTextCenterX) {
    const uint32_t n = abi::call(game::strlen, rdram, ctx, abi::a0(ctx));
    abi::ret(ctx, static_cast<uint16_t>(200u - 8u * (n / 2u)));
}

GAME_FUNC(FaultTextWidth) {
    const uint32_t n = abi::call(game::strlen, rdram, ctx, abi::a0(ctx));
    abi::ret(ctx, static_cast<uint16_t>(8u * n));
}

}  // namespace game
