#include "heap/heap.h"
#include "heap/hooks.h"

#include <initializer_list>

#include "memory/prelude.h"
#include "crash/crash.h"
#include "libs/printf/printf.h"
#include "memory/memory.h"

namespace game {
namespace heap {
namespace {

using recomp::mem_u32;
using recomp::mem_u8;

uint32_t& field(uint8_t* rdram, uint32_t address) { return mem_u32(rdram, address); }

// The failure text is made as the game makes it, by its own sprintf with the format from its
// data and the number, into the record's message; then the game stops.
[[noreturn]] void fail(uint8_t* rdram, recomp_context* ctx, int32_t number, uint32_t caller) {
    call_game(rdram, ctx, sprintf, {mem::message, mem::failure_format, static_cast<uint32_t>(number)});
    crash_from(rdram, ctx, caller);
}

// Takes the free block of size s for a request of `need` bytes; the rest, when any, becomes
// a new free block at the list's head.
[[gnu::always_inline]] inline void take(uint8_t* rdram, uint32_t block, uint32_t need) {
    const uint32_t s = mem_u32(rdram, block) & ~1u;
    set_tags(rdram, block, need | 1u);
    unlink_free(rdram, block);
    field(rdram, mem::used_count) += 1;
    if (s > need) {
        const uint32_t rest = block + need;
        set_tags(rdram, rest, s - need);
        push_free(rdram, rest);
        field(rdram, mem::block_count) += 1;
    } else {
        field(rdram, mem::free_count) -= 1;
    }
    field(rdram, mem::bytes_used) += need;
    field(rdram, mem::bytes_free) -= need;
}

// Releases a block in use and merges it with free neighbours.
void release(uint8_t* rdram, uint32_t block) {
    const uint32_t own = mem_u32(rdram, block) & ~1u;
    uint32_t first = block;
    uint32_t merged = own;
    const uint32_t before = mem_u32(rdram, block - 4);
    if ((before & 1u) == 0) {
        first = block - before;
        unlink_free(rdram, first);
        merged += before;
        field(rdram, mem::block_count) -= 1;
        field(rdram, mem::free_count) -= 1;
    }
    const uint32_t after_block = block + own;
    const uint32_t after = mem_u32(rdram, after_block);
    if ((after & 1u) == 0) {
        unlink_free(rdram, after_block);
        merged += after;
        field(rdram, mem::block_count) -= 1;
        field(rdram, mem::free_count) -= 1;
    }
    set_tags(rdram, first, merged);
    push_free(rdram, first);
    field(rdram, mem::used_count) -= 1;
    field(rdram, mem::free_count) += 1;
    field(rdram, mem::bytes_used) -= own;
    field(rdram, mem::bytes_free) += own;
}

}  // namespace
}  // namespace heap

using namespace heap;

GAME_FUNC(HeapInit) {
    uint32_t start = abi::a0(ctx);
    uint32_t size = abi::a1(ctx);
    if (start & 7u) {
        const uint32_t shift = 8 - (start & 7u);
        start += shift;
        size -= shift;
    }
    size &= ~7u;
    auto f = [&](uint32_t a) -> uint32_t& { return recomp::mem_u32(rdram, a); };
    f(mem::heap_record) = start;
    f(mem::size) = size;
    f(mem::bytes_used) = 0;
    f(mem::bytes_free) = size;
    f(mem::block_count) = 0;
    f(mem::used_count) = 0;
    f(mem::free_count) = 0;
    f(mem::free_head) = 0;
    f(mem::free_tail) = 0;
    for (uint32_t marker : {start, start + size - 4}) {
        f(marker) = 5;
        f(mem::block_count) += 1;
        f(mem::used_count) += 1;
        f(mem::bytes_free) -= 4;
        f(mem::bytes_used) += 4;
    }
    set_tags(rdram, start + 4, size - 8);
    push_free(rdram, start + 4);
    f(mem::block_count) += 1;
    f(mem::free_count) += 1;
    f(mem::largest_free) = 0;
    recomp::mem_u8(rdram, mem::largest_stale) = 0;
}

namespace {
void alloc_block(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t size = abi::a0(ctx);
    if (size == 0) {
        abi::ret(ctx, 0);
        return;
    }
    // A request whose rounded size does not fit 32 bits can never be met: it stops like any
    // other request no block can meet instead of wrapping to a small size.
    if (size > 0xFFFFFFF0u) fail(rdram, ctx, no_fit, fn::HeapAlloc);
    const uint32_t need = (size + 15) & ~7u;
    uint32_t chosen = 0;
    uint32_t chosen_size = 0;
    for (uint32_t b = recomp::mem_u32(rdram, mem::free_head); b != 0; b = recomp::mem_u32(rdram, b + 8)) {
        const uint32_t s = recomp::mem_u32(rdram, b) & ~1u;
        if (s == need) {
            chosen = b;
            break;
        }
        if (static_cast<uint64_t>(s) < static_cast<uint64_t>(need) + 16) continue;
        if (chosen == 0 || s < chosen_size) {
            chosen = b;
            chosen_size = s;
        }
    }
    if (chosen == 0) fail(rdram, ctx, no_fit, fn::HeapAlloc);
    take(rdram, chosen, need);
    recomp::mem_u8(rdram, mem::largest_stale) = 1;
    abi::ret(ctx, chosen + 4);
}
}  // namespace

GAME_FUNC(HeapAlloc) {
    hooks::heap::alloc_begin(rdram, ctx);
    alloc_block(rdram, ctx);
    hooks::heap::alloc_end(rdram, ctx);
}

GAME_FUNC(HeapFree) {
    hooks::heap::free(rdram, ctx);
    const uint32_t pointer = abi::a0(ctx);
    if (pointer == 0) return;
    const uint32_t start = recomp::mem_u32(rdram, mem::heap_record);
    const uint32_t heap_size = recomp::mem_u32(rdram, mem::size);
    if ((pointer & 7u) != 0 || pointer < start || pointer > start + heap_size)
        fail(rdram, ctx, bad_pointer, fn::HeapFree);
    const uint32_t block = pointer - 4;
    const uint32_t h = recomp::mem_u32(rdram, block);
    if ((h & 6u) != 0 || h < 16 || (h & ~1u) > heap_size) fail(rdram, ctx, bad_header, fn::HeapFree);
    if ((footer(rdram, block) & ~1u) != (h & ~1u)) fail(rdram, ctx, bad_footer, fn::HeapFree);
    if ((h & 1u) == 0) fail(rdram, ctx, not_in_use, fn::HeapFree);
    release(rdram, block);
    recomp::mem_u8(rdram, mem::largest_stale) = 1;
}

GAME_FUNC(func_8008EA50) { take(rdram, abi::a0(ctx), abi::a1(ctx)); }
GAME_FUNC(func_8008EB5C) { release(rdram, abi::a0(ctx)); }

}  // namespace game
