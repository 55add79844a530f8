/*
 * Fills, copies and compares ranges of game memory one byte at a time. Lengths are taken as
 * signed, so a zero or negative length touches no byte and memcmp then returns 0.
 */
#include "memory/prelude.h"
#include "heap/heap.h"
#include "libs/hooks.h"
#include "util/util.h"

namespace game {

using abi::a0;
using abi::a1;
using abi::a2;
using recomp::mem_u8;

GAME_FUNC(memset) {
    hooks::libs::fill(rdram, ctx, 1);
    const uint32_t dst = a0(ctx);
    const uint8_t value = static_cast<uint8_t>(a1(ctx));
    const int32_t n = static_cast<int32_t>(a2(ctx));
    for (int32_t i = 0; i < n; i++) mem_u8(rdram, dst + static_cast<uint32_t>(i)) = value;
    abi::ret(ctx, dst);
}

// From the end when the source lies below the destination, else from the start: correct
// for overlapping ranges either way.
GAME_FUNC(memmove) {
    const uint32_t dst = a0(ctx), src = a1(ctx);
    const int32_t n = static_cast<int32_t>(a2(ctx));
    // Copying 4 bytes from 0x100 to 0x102 from the start would overwrite 0x102 before it is read.
    if (src < dst) {
        for (int32_t i = n - 1; i >= 0; i--)
            mem_u8(rdram, dst + static_cast<uint32_t>(i)) = mem_u8(rdram, src + static_cast<uint32_t>(i));
    } else {
        for (int32_t i = 0; i < n; i++)
            mem_u8(rdram, dst + static_cast<uint32_t>(i)) = mem_u8(rdram, src + static_cast<uint32_t>(i));
    }
    abi::ret(ctx, dst);
}

GAME_FUNC(memcmp) {
    const uint32_t a = a0(ctx), b = a1(ctx);
    const int32_t n = static_cast<int32_t>(a2(ctx));
    int d = 0;
    for (int32_t i = 0; i < n; i++) {
        // Bytes are compared as unsigned values and the first difference decides: 0x80 against
        // 0x7F gives 1, and the size of the difference is dropped.
        d = mem_u8(rdram, a + static_cast<uint32_t>(i)) - mem_u8(rdram, b + static_cast<uint32_t>(i));
        if (d != 0) break;
    }
    abi::ret(ctx, static_cast<uint32_t>(d > 0 ? 1 : d < 0 ? -1 : 0));
}

}  // namespace game
