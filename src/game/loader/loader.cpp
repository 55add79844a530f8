// The loader thread and RomRead.
#include "loader/loader.h"

#include "audio/os_calls.h"
#include "crash/crash.h"
#include "heap/heap.h"

namespace game {

using recomp::mem_u32;
using recomp::mem_u8;
using namespace loader;

namespace {
uint32_t request(uint8_t* rdram, uint32_t i) { return mem_u32(rdram, requests) + (i & 0xFFu) * request_size; }
void lock(uint8_t* rdram, recomp_context* ctx) { os::call(rdram, ctx, os::osSendMesg, {lock_q, 0, os::block}); }
void unlock(uint8_t* rdram, recomp_context* ctx) { os::call(rdram, ctx, os::osRecvMesg, {lock_q, 0, os::block}); }
// Gives a request back to the pool; the caller holds the lock.
void release(uint8_t* rdram, uint32_t index) {
    const uint8_t used = static_cast<uint8_t>(mem_u8(rdram, in_use) - 1);
    mem_u8(rdram, in_use) = used;
    mem_u8(rdram, mem_u32(rdram, free_requests) + used) = static_cast<uint8_t>(index);
}
}  // namespace

GAME_FUNC(StartLoaderThread) {
    const uint32_t priority = abi::a0(ctx) & 0xFFu, id = abi::a1(ctx) & 0xFFu;
    const uint32_t block = heap_alloc(rdram, ctx, stack_size, tag, 40);
    mem_u32(rdram, stack) = block;
    os::call(rdram, ctx, os::osCreateThread, {thread, id, 0x80092D34u, 0, block + stack_size, priority});
    os::call(rdram, ctx, os::osStartThread, {thread});
}

GAME_FUNC(LoaderInit) {
    const uint32_t buf = heap_alloc(rdram, ctx, pool * 4, tag, 70);
    mem_u32(rdram, request_buf) = buf;
    os::call(rdram, ctx, os::osCreateMesgQueue, {request_q, buf, pool});
    os::call(rdram, ctx, os::osCreateMesgQueue, {lock_q, lock_buf, 1});
    mem_u32(rdram, requests) = heap_alloc(rdram, ctx, pool * request_size, tag, 74);
    mem_u32(rdram, free_requests) = heap_alloc(rdram, ctx, pool, tag, 75);
    for (uint32_t i = 0; i < pool; i++) {
        const uint32_t r = request(rdram, i);
        os::call(rdram, ctx, os::osCreateMesgQueue, {r + r_reply_q, r + r_reply_buf, 1});
        mem_u8(rdram, mem_u32(rdram, free_requests) + i) = static_cast<uint8_t>(i);
    }
    mem_u8(rdram, in_use) = 0;
}

GAME_FUNC(LoaderThreadMain) {
    abi::call(LoaderInit, rdram, ctx);
    // Locals: the I/O record, the completion queue with its one message, the received index.
    abi::StackFrame frame(ctx, 0x80);
    const uint32_t io = frame.base() + 0x20, done_q = frame.base() + 0x40, done_buf = frame.base() + 0x58;
    const uint32_t message = frame.base() + 0x5C;
    os::call(rdram, ctx, os::osCreateMesgQueue, {done_q, done_buf, 1});
    for (;;) {
        os::call(rdram, ctx, os::osRecvMesg, {request_q, message, os::block});
        const uint32_t r = request(rdram, mem_u32(rdram, message) & 0xFFu);
        os::call(rdram, ctx, os::pi_start_dma,
                 {io, 0, 0, mem_u32(rdram, r + r_rom), mem_u32(rdram, r + r_dst), mem_u32(rdram, r + r_count), done_q});
        os::call(rdram, ctx, os::osRecvMesg, {done_q, 0, os::block});
        os::call(rdram, ctx, os::osSendMesg, {r + r_reply_q, 0, os::block});
    }
}

GAME_FUNC(RomRead) {
    const uint32_t dst = abi::a0(ctx), rom = abi::a1(ctx), count = abi::a2(ctx), mode = abi::a3(ctx);
    lock(rdram, ctx);
    if ((dst & 7u) != 0 || (rom & 1u) != 0 || (count & 1u) != 0 || mode >= 2) crash_from(rdram, ctx, 0x80092EF4);
    // Every request already out: a ninth index would come from past the free stack and its
    // record from past the pool, so the game stops here as it does for a full queue.
    const uint8_t used = mem_u8(rdram, in_use);
    if (used >= pool) crash_from(rdram, ctx, 0x80092EF4);
    const uint32_t index = mem_u8(rdram, mem_u32(rdram, free_requests) + used);
    mem_u8(rdram, in_use) = static_cast<uint8_t>(used + 1);
    const uint32_t r = request(rdram, index);
    mem_u32(rdram, r + r_dst) = dst;
    mem_u32(rdram, r + r_rom) = rom;
    mem_u32(rdram, r + r_count) = count;
    if (static_cast<int32_t>(os::call(rdram, ctx, os::osSendMesg, {request_q, index, os::no_block})) != 0)
        crash_from(rdram, ctx, 0x80092EF4);
    unlock(rdram, ctx);
    if (mode == 1) {
        os::call(rdram, ctx, os::osRecvMesg, {r + r_reply_q, 0, os::block});
        lock(rdram, ctx);
        release(rdram, index);
        unlock(rdram, ctx);
    }
    abi::ret(ctx, index);
}

GAME_FUNC(func_8009306C) {
    const uint32_t index = abi::a0(ctx) & 0xFFu, wait = abi::a1(ctx) & 0xFFu;
    const uint32_t r = request(rdram, index);
    const int32_t got = static_cast<int32_t>(os::call(rdram, ctx, os::osRecvMesg, {r + r_reply_q, 0, wait ? os::block : os::no_block}));
    if (got != 0) return abi::ret(ctx, 0);
    lock(rdram, ctx);
    release(rdram, index);
    unlock(rdram, ctx);
    abi::ret(ctx, 1);
}

}  // namespace game
