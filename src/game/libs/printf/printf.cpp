// sprintf and the formatting engine _Printf.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <iterator>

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

// sprintf worked out on the host while the engine and every routine it reaches run as built:
// the text is made in a host buffer with the reads the engine makes, then written out in one
// go. That gives the engine's bytes only when nothing it writes lies where it reads (the
// buffer apart from the format, the arguments, the strings and the tables; the engine's own
// frames below sp apart from all of them), so any other call, a conversion the host run does
// not make (floating, %p, %n, 64-bit integers) or a text longer than the host buffer is left to
// the engine, before anything is written.
namespace host_format {

constexpr uint32_t room = 256;       // the longest text made on the host
constexpr uint32_t table_scan = 16;  // the longest flag or qualifier table searched on the host
// The engine's frames below sprintf's sp: the 16 bytes of the call into _Printf, then _Printf's
// own (the field record and its work bytes after 16 bytes of argument slots).
constexpr uint32_t engine_call = 16, engine_frame = 16 + F::size + 32;
static_assert(engine_frame % 8 == 0);
constexpr uint32_t below_sp = engine_call + engine_frame;
constexpr uint32_t pad_chunk = 32;  // the engine pads from its 32-byte tables, a chunk a call

// Console bytes [lo, hi), in 64 bits so that a run at the top of the address space does not wrap.
struct Run {
    uint64_t lo, hi;
};
constexpr bool meet(Run a, Run b) { return a.lo < b.hi && b.lo < a.hi; }
constexpr Run flag_tables{std::min({mem::flag_chars, mem::flag_bits, mem::qualifier_chars}),
                          std::max({uint64_t{mem::flag_chars} + table_scan, uint64_t{mem::flag_bits} + 4 * table_scan,
                                    uint64_t{mem::qualifier_chars} + table_scan})};
constexpr Run fill_tables{std::min({mem::spaces, mem::zeros, mem::digits_lower, mem::digits_upper}),
                          std::max({uint64_t{mem::spaces} + pad_chunk, uint64_t{mem::zeros} + pad_chunk,
                                    uint64_t{mem::digits_lower} + 16, uint64_t{mem::digits_upper} + 16})};

// The characters of a table string before its NUL, so that a look-up is a bit test rather than
// a search; read_set is false when the table runs longer than the host searches.
struct CharSet {
    uint64_t bits[4] = {};
    bool has(uint8_t c) const { return ((bits[c >> 6] >> (c & 63u)) & 1u) != 0; }
};
bool read_set(uint8_t* rdram, uint32_t s, CharSet& set) {
    for (uint32_t i = 0; i < table_scan; i++) {
        const uint8_t b = mem_u8(rdram, s + i);
        if (b == 0) return true;
        set.bits[b >> 6] |= uint64_t{1} << (b & 63u);
    }
    return false;
}
// Index of c, which the table string at s holds, as strchr finds it.
uint32_t index_in(uint8_t* rdram, uint32_t s, uint8_t c) {
    uint32_t i = 0;
    while (mem_u8(rdram, s + i) != c) i++;
    return i;
}

// Sixteen console bytes from an aligned word on, in console order (each word's bytes turned round).
inline __m128i console_block(uint8_t* rdram, uint32_t word) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rdram + recomp::rdram_offset(word)));
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// Console bytes from `s` into text[pos..] up to the first NUL (or also '%' when `percent`): sixteen
// at a time while the block lies in usable memory and the room holds it, then byte by byte. The
// bytes stored past the stop are left for later writes. `text` has four bytes before it to spare.
// Gives the stop's address, or 0 when room runs out.
template <bool percent>
uint32_t copy_run(uint8_t* rdram, uint32_t s, uint8_t* text, uint32_t& pos) {
    for (;;) {
        const uint32_t r = s & 3u, word = s - r;
        if (word - recomp::rdram_base_address > recomp::rdram_usable_size - 16 || pos + 16 > room) break;
        const __m128i v = console_block(rdram, word);
        __m128i hit = _mm_cmpeq_epi8(v, _mm_setzero_si128());
        if (percent) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('%')));
        const uint32_t stops = static_cast<uint32_t>(_mm_movemask_epi8(hit)) >> r;
        // The block goes in from the word's start: the r bytes before pos are put back.
        uint32_t kept;
        std::memcpy(&kept, text + pos - 4, 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(text + pos - r), v);
        std::memcpy(text + pos - 4, &kept, 4);
        if (stops != 0) {
            const uint32_t k = static_cast<uint32_t>(__builtin_ctz(stops));
            pos += k;
            return s + k;
        }
        pos += 16 - r;
        s += 16 - r;
    }
    for (;;) {
        const uint8_t c = mem_u8(rdram, s);
        if (c == 0 || (percent && c == '%')) return s;
        if (pos == room) return 0;
        text[pos++] = c;
        s++;
    }
}

// k bytes of padding as the engine emits them from a 32-byte table, a chunk a call.
void fill(uint8_t* rdram, uint32_t table, uint8_t* to, uint32_t k) {
    for (uint32_t i = 0; i < k; i++) to[i] = mem_u8(rdram, table + i % pad_chunk);
}

// The engine's sprintf run on the host; false (with nothing written) when it must run itself.
// On success the text, its NUL, v0 and the argument registers of the engine's last call are set.
bool sprintf_on_host(uint8_t* rdram, recomp_context* ctx, uint32_t buffer, uint32_t format, uint32_t sp) {
    uint8_t text_and_spare[4 + room];
    std::memset(text_and_spare, 0, 4);
    uint8_t* const text = text_and_spare + 4;
    uint32_t n = 0;
    // The argument words of the engine's last call: at first sprintf's call into it.
    uint32_t last0 = fn::_SprintfCopy, last1 = buffer, last2 = format, last3 = sp + 8;
    auto called = [&](uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
        last0 = a0;
        last1 = a1;
        last2 = a2;
        last3 = a3;
    };
    // The last chunk of k > 0 bytes of padding from `table` that ends at text[end].
    auto padded = [&](uint32_t table, uint32_t end, uint32_t k) {
        const uint32_t c = (k - 1) % pad_chunk + 1;
        called(buffer + end - c, table, c, 0);
    };
    const uint32_t engine_sp = sp - below_sp, field = engine_sp + 16, work = field + F::size,
                   cursor_slot = sp - engine_call + 12;
    uint32_t cursor = sp + 8;
    auto word = [&] {
        const uint32_t p = (cursor + 3u) & ~3u;
        cursor = p + 4;
        return mem_u32(rdram, p);
    };
    Run strings[8];
    uint32_t string_count = 0;

    CharSet flag_set, qualifier_set;
    bool sets_read = false;
    uint32_t fmt = format;
    for (;;) {
        uint32_t literal_end = n;
        const uint32_t s = copy_run<true>(rdram, fmt, text, literal_end);
        if (s == 0) return false;
        if (literal_end != n) called(buffer + n, fmt, literal_end - n, 0);
        n = literal_end;
        fmt = s;
        if (mem_u8(rdram, fmt) == 0) break;
        fmt++;
        if (!sets_read) {
            if (!read_set(rdram, mem::flag_chars, flag_set) || !read_set(rdram, mem::qualifier_chars, qualifier_set))
                return false;
            sets_read = true;
        }

        // The flags, width, precision and qualifier, with the table look-ups the engine makes.
        uint32_t flags = 0, looked_in = 0, looked_for = 0;
        for (uint8_t c; (c = mem_u8(rdram, fmt)) != 0; fmt++) {
            looked_in = mem::flag_chars;
            looked_for = c;
            if (!flag_set.has(c)) break;
            flags |= mem_u32(rdram, mem::flag_bits + 4u * index_in(rdram, mem::flag_chars, c));
        }
        int32_t width = 0;
        if (mem_u8(rdram, fmt) == '*') {
            width = static_cast<int32_t>(word());
            if (width < 0) return false;
            fmt++;
        } else {
            for (uint8_t c; (c = mem_u8(rdram, fmt)) >= '0' && c <= '9'; fmt++)
                if (width < 999) width = width * 10 + (c - '0');
        }
        int32_t precision = -1;
        if (mem_u8(rdram, fmt) == '.') {
            fmt++;
            if (mem_u8(rdram, fmt) == '*') {
                precision = static_cast<int32_t>(word());
                fmt++;
            } else {
                precision = 0;
                for (uint8_t c; (c = mem_u8(rdram, fmt)) >= '0' && c <= '9'; fmt++)
                    if (precision < 999) precision = precision * 10 + (c - '0');
            }
        }
        uint8_t q = 0;
        if (const uint8_t c = mem_u8(rdram, fmt); c != 0) {
            looked_in = mem::qualifier_chars;
            looked_for = c;
            if (qualifier_set.has(c)) {
                q = c;
                fmt++;
                if (q == 'l' && mem_u8(rdram, fmt) == 'l') {
                    q = 'L';
                    fmt++;
                }
            }
        }
        const uint8_t conv = mem_u8(rdram, fmt);
        if (conv == 0) {
            if (looked_in != 0) called(looked_in, looked_for, 0, 0);
            break;
        }
        fmt++;

        // The field: lead bytes (made in the work area), zeros, the body; spaces before or after.
        const bool left = (flags & 4) != 0;
        uint8_t lead[2], digits[24];
        uint32_t lead_n = 0, body_at = 0;
        int32_t zeros = 0, body = 0;
        bool body_in_place = false;  // a string, already copied to text[n..]
        switch (conv) {
            case 'd':
            case 'i':
            case 'o':
            case 'u':
            case 'x':
            case 'X': {
                if (q == 'L') return false;
                const bool is_signed = conv == 'd' || conv == 'i';
                const uint32_t w = word();
                uint64_t v;
                if (q == 'h')
                    v = is_signed ? static_cast<uint64_t>(int64_t{static_cast<int16_t>(w)}) : w & 0xFFFFu;
                else if (is_signed || q == 'l')
                    v = static_cast<uint64_t>(int64_t{static_cast<int32_t>(w)});
                else
                    v = w;
                if (is_signed) {
                    if (static_cast<int64_t>(v) < 0) {
                        lead[lead_n++] = '-';
                        v = 0 - v;
                    } else if (flags & 2) {
                        lead[lead_n++] = '+';
                    } else if (flags & 1) {
                        lead[lead_n++] = ' ';
                    }
                } else if (flags & 8) {
                    lead[lead_n++] = '0';
                    if (conv == 'x' || conv == 'X') lead[lead_n++] = conv;
                }
                called(field, conv, conv, work);
                body = printf_digits::integer_digits(rdram, conv, v, precision, digits);
                if (body < precision) zeros = precision - body;
                if (precision < 0 && (flags & 16) && !(flags & 4)) {
                    const int32_t fill = width - static_cast<int32_t>(lead_n) - zeros - body;
                    if (fill > 0) zeros += fill;
                }
                body_at = work + lead_n;
                break;
            }
            case 's': {
                const uint32_t str = word();
                uint32_t end = n;
                const uint32_t stop = copy_run<false>(rdram, str, text, end);
                if (stop == 0 || string_count == std::size(strings)) return false;
                strings[string_count++] = {str, uint64_t{stop} + 1};
                called(str, 0, 0, 0);
                body = static_cast<int32_t>(stop - str);
                if (precision >= 0 && body > precision) body = precision;
                body_at = str;
                body_in_place = true;
                break;
            }
            case 'c':
                called(field, cursor_slot, conv, work);
                lead[lead_n++] = static_cast<uint8_t>(word());
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G':
            case 'p':
            case 'n':
                return false;
            default:  // '%' and characters without a meaning stand for themselves
                called(field, cursor_slot, conv, work);
                lead[lead_n++] = conv;
                break;
        }

        const int64_t spaces = int64_t{width} - lead_n - zeros - body;
        const uint32_t before = !left && spaces > 0 ? static_cast<uint32_t>(spaces) : 0u;
        const uint32_t after = left && spaces > 0 ? static_cast<uint32_t>(spaces) : 0u;
        if (int64_t{before} + lead_n + zeros + body + after > room - n) return false;
        const uint32_t k = static_cast<uint32_t>(zeros), b = static_cast<uint32_t>(body);
        uint32_t pos = n;
        auto pad = [&](uint32_t table, uint32_t count) {
            fill(rdram, table, text + pos, count);
            pos += count;
            padded(table, pos, count);
        };
        if (before != 0) {
            if (body_in_place) std::memmove(text + n + before, text + n, b);
            pad(mem::spaces, before);
        }
        if (lead_n != 0) {
            std::memcpy(text + pos, lead, lead_n);
            called(buffer + pos, work, lead_n, 0);
            pos += lead_n;
        }
        if (k != 0) pad(mem::zeros, k);
        if (b != 0) {
            if (!body_in_place) std::memcpy(text + pos, digits + 24 - b, b);
            called(buffer + pos, body_at, b, 0);
            pos += b;
        }
        if (after != 0) pad(mem::spaces, after);
        n = pos;
    }

    // What the engine writes (the text, and its frames below sp) must lie apart from all it reads.
    const Run out{buffer, uint64_t{buffer} + n}, frames{sp - below_sp, sp};
    if (out.hi > 0xFFFFFFFFu || sp < below_sp || fmt < format) return false;
    auto apart = [&](Run r) { return !(n != 0 && meet(r, out)) && !meet(r, frames); };
    if (!apart({format, uint64_t{fmt} + 1}) || !apart(flag_tables) || !apart(fill_tables) ||
        (n != 0 && (meet(out, frames) || meet(out, {sp + 8, cursor}))))
        return false;
    for (uint32_t i = 0; i < string_count; i++)
        if (!apart(strings[i])) return false;

    recomp::copy_to_rdram(rdram, buffer, text, n);
    mem_u8(rdram, buffer + n) = 0;
    abi::set_args(ctx, last0, last1, last2, last3);
    recomp::set_gpr32(ctx, reg::v0, n);
    return true;
}

}  // namespace host_format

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
    if (abi::unpatched(_Printf) && abi::unpatched(_SprintfCopy) && abi::unpatched(_Putfld) && abi::unpatched(_FmtInteger) &&
        abi::unpatched(memcpy) && abi::unpatched(strchr) && abi::unpatched(strlen) &&
        recomp::get_function(fn::_SprintfCopy) == _SprintfCopy &&
        host_format::sprintf_on_host(rdram, ctx, buffer, format, sp))
        return;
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
