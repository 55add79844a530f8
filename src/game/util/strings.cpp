#include "memory/prelude.h"
#include "util/util.h"

namespace game {
namespace {

using recomp::mem_u8;

uint8_t fold(uint8_t c) { return (c >= 0x41 && c <= 0x5A) ? static_cast<uint8_t>(c | 0x20) : c; }
int32_t sign(int d) { return d > 0 ? 1 : d < 0 ? -1 : 0; }

// The game's comparison rule. The end-of-string tests come before the difference test, so a
// first string that ends right after a differing pair compares smaller whatever the
// difference, and a second string that ends there makes the result 1.
int32_t compare(uint8_t* rdram, uint32_t a, uint32_t b, bool limited, int32_t n, bool folding) {
    int d = 0;
    if (mem_u8(rdram, a) != 0) {
        if (mem_u8(rdram, b) == 0) return 1;
        if (limited && n <= 0) return 0;
        int32_t pairs = 0;
        for (;;) {
            uint8_t ca = mem_u8(rdram, a++), cb = mem_u8(rdram, b++);
            if (folding) ca = fold(ca), cb = fold(cb);
            d = ca - cb;
            pairs++;
            if (mem_u8(rdram, a) == 0) break;
            if (mem_u8(rdram, b) == 0) return 1;
            if (limited && pairs == n) return sign(d);
            if (d != 0) return sign(d);
        }
    }
    return mem_u8(rdram, b) != 0 ? -1 : sign(d);
}

uint32_t string_end(uint8_t* rdram, uint32_t s) {
    while (mem_u8(rdram, s) != 0) s++;
    return s;
}

// Copies src's bytes until n were copied or src ends, then zeros up to n bytes in all.
void bounded_copy(uint8_t* rdram, uint32_t dst, uint32_t src, int32_t n) {
    int32_t i = 0;
    for (; i < n && mem_u8(rdram, src + static_cast<uint32_t>(i)) != 0; i++)
        mem_u8(rdram, dst + static_cast<uint32_t>(i)) = mem_u8(rdram, src + static_cast<uint32_t>(i));
    for (; i < n; i++) mem_u8(rdram, dst + static_cast<uint32_t>(i)) = 0;
}

void copy_string(uint8_t* rdram, uint32_t dst, uint32_t src) {
    uint8_t c;
    do {
        c = mem_u8(rdram, src++);
        mem_u8(rdram, dst++) = c;
    } while (c != 0);
}

}  // namespace

using abi::a0;
using abi::a1;
using abi::a2;

// The plain rule of compare() above, each byte read once: a string against itself walks to its
// end with no difference, so gives 0 without the walk.
int32_t string_compare(uint8_t* rdram, uint32_t a, uint32_t b) {
    if (a == b) return 0;
    uint8_t ca = mem_u8(rdram, a), cb = mem_u8(rdram, b);
    if (ca == 0) return cb != 0 ? -1 : 0;
    if (cb == 0) return 1;
    for (;;) {
        const int d = ca - cb;
        ca = mem_u8(rdram, ++a);
        cb = mem_u8(rdram, ++b);
        if (ca == 0) return cb != 0 ? -1 : sign(d);
        if (cb == 0) return 1;
        if (d != 0) return sign(d);
    }
}

GAME_FUNC(StringCompare) { abi::ret(ctx, string_compare(rdram, a0(ctx), a1(ctx))); }
GAME_FUNC(StringCompareN) {
    abi::ret(ctx, compare(rdram, a0(ctx), a1(ctx), true, static_cast<int32_t>(a2(ctx)), false));
}
GAME_FUNC(StringCompareNoCase) { abi::ret(ctx, compare(rdram, a0(ctx), a1(ctx), false, 0, true)); }
GAME_FUNC(StringCompareNoCaseN) {
    abi::ret(ctx, compare(rdram, a0(ctx), a1(ctx), true, static_cast<int32_t>(a2(ctx)), true));
}

GAME_FUNC(CopyString) {
    copy_string(rdram, a0(ctx), a1(ctx));
    abi::ret(ctx, a0(ctx));
}

GAME_FUNC(AppendString) {
    copy_string(rdram, string_end(rdram, a0(ctx)), a1(ctx));
    abi::ret(ctx, a0(ctx));
}

GAME_FUNC(AppendStringN) {
    bounded_copy(rdram, string_end(rdram, a0(ctx)), a1(ctx), static_cast<int32_t>(a2(ctx)));
    abi::ret(ctx, a0(ctx));
}

GAME_FUNC(func_8008EF58) {
    bounded_copy(rdram, a0(ctx), a1(ctx), static_cast<int32_t>(a2(ctx)));
    abi::ret(ctx, a0(ctx));
}

GAME_FUNC(func_8008F608) {
    for (uint32_t p = a0(ctx);; p++) {
        const uint8_t c = mem_u8(rdram, p);
        if (c == 0) break;
        if (c >= 0x61 && c <= 0x7A) mem_u8(rdram, p) = static_cast<uint8_t>((c + 0x60) & 0x5F);
    }
    abi::ret(ctx, a0(ctx));
}

GAME_FUNC(func_8008F644) {
    for (uint32_t p = a0(ctx);; p++) {
        const uint8_t c = mem_u8(rdram, p);
        if (c == 0) break;
        if (c >= 0x41 && c <= 0x5A) mem_u8(rdram, p) = static_cast<uint8_t>(c | 0x20);
    }
    abi::ret(ctx, a0(ctx));
}

}  // namespace game
