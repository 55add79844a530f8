#include "memory/prelude.h"
#include "libs/hooks.h"
#include "libs/memory/memory.h"

namespace game {

using recomp::mem_u8;

GAME_FUNC(bzero) {
    hooks::libs::fill(rdram, ctx, 0);
    const uint32_t dst = abi::a0(ctx);
    const int32_t count = static_cast<int32_t>(abi::a1(ctx));
    for (int32_t i = 0; i < count; i++) mem_u8(rdram, dst + static_cast<uint32_t>(i)) = 0;
}

// One byte at a time from the lowest address up: a destination just above the source
// repeats the first bytes, as the game expects.
GAME_FUNC(memcpy) {
    const uint32_t dst = abi::a0(ctx), src = abi::a1(ctx), count = abi::a2(ctx);
    for (uint32_t i = 0; i < count; i++) mem_u8(rdram, dst + i) = mem_u8(rdram, src + i);
    abi::ret(ctx, dst);
}

// Bytes up to a word start, then whole words while none holds the end, then the end's own
// word byte by byte. A word read past the end stays within the word of a byte the loop reads.
uint32_t string_length(uint8_t* rdram, uint32_t s) {
    uint32_t n = 0;
    while (((s + n) & 3u) != 0 && mem_u8(rdram, s + n) != 0) n++;
    if (((s + n) & 3u) == 0)
        for (uint32_t w = recomp::mem_u32(rdram, s + n); ((w - 0x01010101u) & ~w & 0x80808080u) == 0;
             w = recomp::mem_u32(rdram, s + n))
            n += 4;
    while (mem_u8(rdram, s + n) != 0) n++;
    return n;
}

GAME_FUNC(strlen) { abi::ret(ctx, string_length(rdram, abi::a0(ctx))); }

GAME_FUNC(strchr) {
    const uint8_t c = static_cast<uint8_t>(abi::a1(ctx));
    for (uint32_t p = abi::a0(ctx);; p++) {
        const uint8_t b = mem_u8(rdram, p);
        if (b == c) {
            abi::ret(ctx, p);
            return;
        }
        if (b == 0) {
            abi::ret(ctx, 0);
            return;
        }
    }
}

}  // namespace game
