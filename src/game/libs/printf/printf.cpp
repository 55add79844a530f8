// sprintf and the formatting engine _Printf.
#include "memory/prelude.h"
#include "libs/memory/memory.h"
#include "libs/printf/printf.h"
#include "recomp/memory.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace game {
namespace {

namespace F = mem::printf_field;
using recomp::mem_s32;
using recomp::mem_u32;
using recomp::mem_u8;

// Index of c (not NUL: the table's own terminator never counts) in the table string at s, or -1.
int find_char(uint8_t* rdram, recomp_context* ctx, uint32_t s, uint8_t c) {
    if (c == 0) return -1;
    const uint32_t at = abi::call(strchr, rdram, ctx, s, c);
    return at == 0 ? -1 : static_cast<int>(at - s);
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

GAME_FUNC(_SprintfCopy) {
    const uint32_t dest = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const uint32_t src = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const uint32_t n = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    abi::call(memcpy, rdram, ctx, dest, src, n);
    recomp::set_gpr32(ctx, reg::v0, dest + n);
}

GAME_FUNC(sprintf) {
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
    const uint32_t buffer = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const uint32_t format = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    // All variable arguments in a row: the home slots of a2 and a3, then the caller's words.
    mem_u32(rdram, sp + 4) = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    mem_u32(rdram, sp + 8) = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    mem_u32(rdram, sp + 12) = static_cast<uint32_t>(ctx->gpr[reg::a3]);
    const int32_t n = static_cast<int32_t>(call_game(rdram, ctx, _Printf, {fn::_SprintfCopy, buffer, format, sp + 8}));
    if (n >= 0) mem_u8(rdram, buffer + static_cast<uint32_t>(n)) = 0;
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(n));
}

// A format that ends inside a conversion (after "%", or in its flags, width, precision or
// qualifier) ends the output there: the unfinished conversion emits nothing and nothing
// past the format's NUL is read. Formats can come from mods.
GAME_FUNC(_Printf) {
    const uint32_t cursor = static_cast<uint32_t>(ctx->gpr[reg::sp]) + 12;  // home slot of args
    const uint32_t out = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    uint32_t state = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    uint32_t fmt = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    mem_u32(rdram, cursor) = static_cast<uint32_t>(ctx->gpr[reg::a3]);

    StackFrame frame(ctx, 16 + F::size + 32);
    const uint32_t field = frame.base() + 16;
    const uint32_t work = field + F::size;
    mem_s32(rdram, field + F::count) = 0;
    const GameFunction out_fn = recomp::get_function(out);

    auto finish = [&] { recomp::set_gpr32(ctx, reg::v0, mem_u32(rdram, field + F::count)); };
    // Emits n characters; false when the output routine asked to stop.
    auto emit = [&](uint32_t src, int32_t n) {
        if (n <= 0) return true;
        const uint32_t next = call_game(rdram, ctx, out_fn, {state, src, static_cast<uint32_t>(n)});
        if (next == 0) return false;
        state = next;
        mem_s32(rdram, field + F::count) += n;
        return true;
    };
    auto pad = [&](uint32_t source, int32_t n) {
        while (n > 0) {
            const int32_t k = n < 32 ? n : 32;
            if (!emit(source, k)) return false;
            n -= k;
        }
        return true;
    };
    auto next_int = [&] {
        const uint32_t p = (mem_u32(rdram, cursor) + 3u) & ~3u;
        mem_u32(rdram, cursor) = p + 4;
        return mem_s32(rdram, p);
    };
    auto ch = [&] { return mem_u8(rdram, fmt); };

    for (;;) {
        uint32_t s = fmt;
        while (mem_u8(rdram, s) != '%' && mem_u8(rdram, s) != 0) s++;
        if (!emit(fmt, static_cast<int32_t>(s - fmt))) return finish();
        fmt = s;
        if (ch() == 0) return finish();
        fmt++;

        uint32_t flags = 0;
        for (int i; (i = find_char(rdram, ctx, mem::flag_chars, ch())) >= 0; fmt++)
            flags |= mem_u32(rdram, mem::flag_bits + 4u * static_cast<uint32_t>(i));

        int32_t width = 0;
        if (ch() == '*') {
            width = next_int();
            if (width < 0) {
                width = static_cast<int32_t>(0u - static_cast<uint32_t>(width));
                flags |= 4;
            }
            fmt++;
        } else {
            for (; is_digit(ch()); fmt++)
                if (width < 999) width = width * 10 + (ch() - '0');
        }

        int32_t precision = -1;
        if (ch() == '.') {
            fmt++;
            if (ch() == '*') {
                precision = next_int();
                fmt++;
            } else {
                precision = 0;
                for (; is_digit(ch()); fmt++)
                    if (precision < 999) precision = precision * 10 + (ch() - '0');
            }
        }

        uint8_t qualifier = 0;
        if (find_char(rdram, ctx, mem::qualifier_chars, ch()) >= 0) {
            qualifier = ch();
            fmt++;
            if (qualifier == 'l' && ch() == 'l') {
                qualifier = 'L';
                fmt++;
            }
        }
        if (ch() == 0) return finish();

        mem_u32(rdram, field + F::flags) = flags;
        mem_s32(rdram, field + F::width) = width;
        mem_s32(rdram, field + F::precision) = precision;
        mem_u8(rdram, field + F::qualifier) = qualifier;
        call_game(rdram, ctx, _Putfld, {field, cursor, ch(), work});
        fmt++;

        auto get = [&](uint32_t off) { return mem_s32(rdram, field + off); };
        width = get(F::width) - get(F::lead) - get(F::lead_zeros) - get(F::body) - get(F::body_zeros) -
                get(F::tail) - get(F::tail_zeros);
        const bool left = (mem_u32(rdram, field + F::flags) & 4) != 0;
        const uint32_t text = mem_u32(rdram, field + F::text);
        if (!left && !pad(mem::spaces, width)) return finish();
        if (!emit(work, get(F::lead)) || !pad(mem::zeros, get(F::lead_zeros)) || !emit(text, get(F::body)) ||
            !pad(mem::zeros, get(F::body_zeros)) || !emit(text + static_cast<uint32_t>(get(F::body)), get(F::tail)) ||
            !pad(mem::zeros, get(F::tail_zeros)))
            return finish();
        if (left && !pad(mem::spaces, width)) return finish();
    }
}

}  // namespace game
