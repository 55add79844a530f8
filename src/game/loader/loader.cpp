// The loader thread and RomRead.
#include "loader/loader.h"

#include "audio/os_calls.h"
#include "crash/crash.h"
#include "heap/heap.h"
#include "memory/memory.h"

namespace game {

using recomp::mem_u32;
using recomp::mem_u8;
using namespace loader;

namespace {
// Only the low byte of the index counts. The pool's base is read from memory on each call, so the
// address means nothing until LoaderInit has stored it.
uint32_t request(uint8_t* rdram, uint32_t i) { return mem_u32(rdram, mem::requests) + (i & 0xFFu) * mem::rom_request::size; }
// The lock is a one-message queue used as a mutex: sending fills its only slot, so a second sender
// sleeps until unlock receives the message. Empty means unlocked, so the queue needs no priming.
void lock(uint8_t* rdram, recomp_context* ctx) { abi::call_at(rdram, ctx, fn::osSendMesg_recomp, {mem::lock_q, 0, os::block}); }
void unlock(uint8_t* rdram, recomp_context* ctx) { abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {mem::lock_q, 0, os::block}); }
// Gives a request back to the pool; the caller holds the lock.
void release(uint8_t* rdram, uint32_t index) {
    // The free list is a stack of byte indices, where entries from the in-use count up to the pool
    // size are free. Releasing index 5 with 3 in use lowers the count to 2 and writes 5 at entry
    // 2, which the next RomRead takes.
    const uint8_t used = static_cast<uint8_t>(mem_u8(rdram, mem::loader_in_use) - 1);
    mem_u8(rdram, mem::loader_in_use) = used;
    mem_u8(rdram, mem_u32(rdram, mem::free_requests) + used) = static_cast<uint8_t>(index);
}
}  // namespace

GAME_FUNC(StartLoaderThread) {
    const uint32_t priority = abi::a0(ctx) & 0xFFu, id = abi::a1(ctx) & 0xFFu;
    const uint32_t block = heap_alloc(rdram, ctx, stack_size, mem::loader_tag, 40);
    mem_u32(rdram, mem::loader_record) = block;
    // The stack grows downwards, so the thread is given the end of the block.
    abi::call_at(rdram, ctx, fn::osCreateThread_recomp, {mem::loader_thread, id, fn::LoaderThreadMain, 0, block + stack_size, priority});
    abi::call_at(rdram, ctx, fn::osStartThread_recomp, {mem::loader_thread});
}

GAME_FUNC(LoaderInit) {
    const uint32_t buf = heap_alloc(rdram, ctx, pool * 4, mem::loader_tag, 70);
    mem_u32(rdram, mem::request_buf) = buf;
    abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {mem::request_q, buf, pool});
    abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {mem::lock_q, mem::lock_buf, 1});
    mem_u32(rdram, mem::requests) = heap_alloc(rdram, ctx, pool * mem::rom_request::size, mem::loader_tag, 74);
    mem_u32(rdram, mem::free_requests) = heap_alloc(rdram, ctx, pool, mem::loader_tag, 75);
    // Each request has its own one-message reply queue, so a finished transfer wakes only the
    // caller waiting on that request. The free stack starts with entry i holding index i.
    for (uint32_t i = 0; i < pool; i++) {
        const uint32_t r = request(rdram, i);
        abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {r + mem::rom_request::reply_q, r + mem::rom_request::reply_buf, 1});
        mem_u8(rdram, mem_u32(rdram, mem::free_requests) + i) = static_cast<uint8_t>(i);
    }
    mem_u8(rdram, mem::loader_in_use) = 0;
}

GAME_FUNC(LoaderThreadMain) {
    abi::call(LoaderInit, rdram, ctx);
    // Locals: the I/O record, the completion queue with its one message, the received index.
    StackFrame frame(ctx, 0x80);
    const uint32_t io = frame.base() + 0x20, done_q = frame.base() + 0x40, done_buf = frame.base() + 0x58;
    const uint32_t message = frame.base() + 0x5C;
    abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {done_q, done_buf, 1});
    // One transfer is finished before the next is taken, so a single I/O record and a one-message
    // completion queue are enough.
    for (;;) {
        abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {mem::request_q, message, os::block});
        const uint32_t r = request(rdram, mem_u32(rdram, message) & 0xFFu);
        abi::call_at(rdram, ctx, fn::osPiStartDma_recomp,
                 {io, 0, 0, mem_u32(rdram, r + mem::rom_request::rom), mem_u32(rdram, r + mem::rom_request::destination),
                  mem_u32(rdram, r + mem::rom_request::count), done_q});
        abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {done_q, 0, os::block});
        // This send finds the slot empty, since an index returns to the pool only after its
        // previous reply was received.
        abi::call_at(rdram, ctx, fn::osSendMesg_recomp, {r + mem::rom_request::reply_q, 0, os::block});
    }
}

// Mode 0 returns at once with the request still held, and the caller must collect it through
// func_8009306C. Mode 1 waits and releases it here, so the index returned is no longer the
// caller's.
GAME_FUNC(RomRead) {
    const uint32_t dst = abi::a0(ctx), rom = abi::a1(ctx), count = abi::a2(ctx), mode = abi::a3(ctx);
    lock(rdram, ctx);
    if ((dst & 7u) != 0 || (rom & 1u) != 0 || (count & 1u) != 0 || mode >= 2) crash_from(rdram, ctx, fn::RomRead);
    // Every request already out: a ninth index would come from past the free stack and its
    // record from past the pool, so the game stops here as it does for a full queue.
    const uint8_t used = mem_u8(rdram, mem::loader_in_use);
    if (used >= pool) crash_from(rdram, ctx, fn::RomRead);
    const uint32_t index = mem_u8(rdram, mem_u32(rdram, mem::free_requests) + used);
    mem_u8(rdram, mem::loader_in_use) = static_cast<uint8_t>(used + 1);
    const uint32_t r = request(rdram, index);
    mem_u32(rdram, r + mem::rom_request::destination) = dst;
    mem_u32(rdram, r + mem::rom_request::rom) = rom;
    mem_u32(rdram, r + mem::rom_request::count) = count;
    // The queue holds as many messages as the pool has requests, and not blocking keeps the thread
    // from sleeping here with the lock held.
    if (static_cast<int32_t>(abi::call_at(rdram, ctx, fn::osSendMesg_recomp, {mem::request_q, index, os::no_block})) != 0)
        crash_from(rdram, ctx, fn::RomRead);
    // Unlocking before the wait lets other threads queue and release requests during the transfer.
    unlock(rdram, ctx);
    if (mode == 1) {
        abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {r + mem::rom_request::reply_q, 0, os::block});
        lock(rdram, ctx);
        release(rdram, index);
        unlock(rdram, ctx);
    }
    abi::ret(ctx, index);
}

GAME_FUNC(func_8009306C) {
    const uint32_t index = abi::a0(ctx) & 0xFFu, wait = abi::a1(ctx) & 0xFFu;
    const uint32_t r = request(rdram, index);
    const int32_t got = static_cast<int32_t>(
        abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {r + mem::rom_request::reply_q, 0, wait ? os::block : os::no_block}));
    // No reply yet: the request stays held and the caller may ask again. After an answer of 1 the
    // index may already belong to another read.
    if (got != 0) return abi::ret(ctx, 0);
    lock(rdram, ctx);
    release(rdram, index);
    unlock(rdram, ctx);
    abi::ret(ctx, 1);
}

}  // namespace game
