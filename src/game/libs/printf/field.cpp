// _Putfld (one argument, its leading characters) and _FmtInteger.
#include "memory/prelude.h"
#include "libs/memory/memory.h"
#include "libs/printf/printf.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace game {
namespace {

namespace F = mem::printf_field;
using recomp::mem_s32;
using recomp::mem_u32;
using recomp::mem_u8;

}  // namespace

// Takes the conversion's argument and describes the output in the field record, which _Printf then
// emits piece by piece. cursor is the address of the argument pointer, moved on in place. The work
// area holds the lead characters first and the converted text right behind them.
GAME_FUNC(_Putfld) {
    const uint32_t field = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const uint32_t cursor = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const uint8_t conv = static_cast<uint8_t>(ctx->gpr[reg::a2]);
    const uint32_t work = static_cast<uint32_t>(ctx->gpr[reg::a3]);
    const uint8_t q = mem_u8(rdram, field + F::qualifier);
    const uint32_t flags = mem_u32(rdram, field + F::flags);
    // Clears the piece lengths left by the previous conversion. It steps word by word, so the
    // fields from lead to tail_zeros must stay adjacent.
    for (uint32_t off = F::lead; off <= F::tail_zeros; off += 4) mem_s32(rdram, field + off) = 0;

    auto word = [&] {
        const uint32_t p = (mem_u32(rdram, cursor) + 3u) & ~3u;
        mem_u32(rdram, cursor) = p + 4;
        return mem_u32(rdram, p);
    };
    // 64-bit arguments lie on 8-byte boundaries: a cursor at 0x1004 skips a word, reads at 0x1008
    // and ends at 0x1010.
    auto dword = [&] {
        const uint32_t p = (mem_u32(rdram, cursor) + 7u) & ~7u;
        mem_u32(rdram, cursor) = p + 8;
        return recomp::load_u64(rdram, p);
    };
    auto set_value = [&](uint64_t v) { recomp::store_u64(rdram, field + F::value, v); };
    auto sext32 = [](uint32_t w) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(w))); };
    uint32_t lead = 0;
    auto put_lead = [&](uint8_t c) { mem_u8(rdram, work + lead++) = c; };
    // A minus sign wins over '+' (flag 2), which wins over a space (flag 1).
    auto sign_lead = [&](bool negative) {
        if (negative)
            put_lead('-');
        else if (flags & 2)
            put_lead('+');
        else if (flags & 1)
            put_lead(' ');
    };
    // Call this after the last put_lead: text starts at work + lead, and a later lead character
    // would be overwritten by the body.
    auto set_text = [&] {
        mem_s32(rdram, field + F::lead) = static_cast<int32_t>(lead);
        mem_u32(rdram, field + F::text) = work + lead;
    };

    switch (conv) {
        case 'd':
        case 'i': {
            uint64_t v;
            if (q == 'L')
                v = dword();
            else if (q == 'h')
                v = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(word())));
            else
                v = sext32(word());
            set_value(v);
            sign_lead(static_cast<int64_t>(v) < 0);
            set_text();
            call_game(rdram, ctx, _FmtInteger, {field, conv});
            break;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            uint64_t v;
            if (q == 'L')
                v = dword();
            else if (q == 'h')
                v = word() & 0xFFFFu;
            else if (q == 'l')
                v = sext32(word());
            else
                v = word();
            set_value(v);
            if (flags & 8) {
                put_lead('0');
                if (conv == 'x' || conv == 'X') put_lead(conv);
            }
            set_text();
            call_game(rdram, ctx, _FmtInteger, {field, conv});
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': {
            const uint64_t v = dword();
            set_value(v);
            // Testing the sign bit and not v < 0 gives negative zero its '-'.
            sign_lead((v >> 63) != 0);
            set_text();
            call_game(rdram, ctx, _FmtFloat, {field, conv});
            break;
        }
        case 'c':
            // The character counts as a lead byte with an empty body, so a NUL character is
            // emitted like others.
            put_lead(static_cast<uint8_t>(word()));
            set_text();
            break;
        case 's': {
            const uint32_t s = word();
            int32_t n = static_cast<int32_t>(abi::call(strlen, rdram, ctx, s));
            const int32_t precision = mem_s32(rdram, field + F::precision);
            // A negative precision means none was given. "hello" with precision 3 gives a body of
            // 3. The length is measured first, so the string needs its NUL even when cut.
            if (precision >= 0 && n > precision) n = precision;
            // The body is emitted from the string itself; nothing is copied to the work area.
            mem_u32(rdram, field + F::text) = s;
            mem_s32(rdram, field + F::body) = n;
            break;
        }
        case 'p':
            set_value(sext32(word()));
            set_text();
            call_game(rdram, ctx, _FmtInteger, {field, static_cast<uint32_t>('x')});
            break;
        case 'n': {
            const uint32_t p = word();
            // _Printf keeps this running total of emitted characters. The conversion stores it and
            // emits nothing.
            const uint32_t count = mem_u32(rdram, field + F::count);
            if (q == 'h')
                recomp::mem_u16(rdram, p) = static_cast<uint16_t>(count);
            else if (q == 'L')
                recomp::store_u64(rdram, p, count);
            else
                mem_u32(rdram, p) = count;
            set_text();
            break;
        }
        default:  // "%" and any character without a meaning stand for themselves
            put_lead(conv);
            set_text();
            break;
    }
}

namespace {
// Writes digits from the end of a 24-byte buffer backwards and returns how many there are: 123 in
// base 10 fills out[21] to out[23] and returns 3. The longest case, 64 bits in octal, needs 22.
template <uint32_t base>
int32_t digits_in(uint8_t* rdram, uint32_t table, uint64_t v, int32_t precision, uint8_t* out) {
    int i = 24;
    // Zero with precision 0 yields no digits at all; any other zero yields one.
    if (v != 0 || precision != 0) out[--i] = mem_u8(rdram, table + static_cast<uint32_t>(v % base));
    v /= base;
    // The first division has already brought v below 2^63, so the signed test holds for large
    // unsigned values too.
    while (static_cast<int64_t>(v) > 0 && i > 0) {
        out[--i] = mem_u8(rdram, table + static_cast<uint32_t>(v % base));
        v /= base;
    }
    return 24 - i;
}
}  // namespace

// sprintf's host path calls this as well, so both paths get the same digits. Conversions other
// than o, x and X come out in decimal.
int32_t printf_digits::integer_digits(uint8_t* rdram, uint8_t conv, uint64_t v, int32_t precision, uint8_t* out) {
    const uint32_t table = conv == 'X' ? mem::digits_upper : mem::digits_lower;
    if (conv == 'o') return digits_in<8>(rdram, table, v, precision, out);
    if (conv == 'x' || conv == 'X') return digits_in<16>(rdram, table, v, precision, out);
    return digits_in<10>(rdram, table, v, precision, out);
}

GAME_FUNC(_FmtInteger) {
    const uint32_t field = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const uint8_t conv = static_cast<uint8_t>(ctx->gpr[reg::a1]);
    uint64_t v = recomp::load_u64(rdram, field + F::value);
    // _Putfld has already put the '-' in the lead. The unsigned negation turns INT64_MIN into
    // 2^63, which prints correctly.
    if ((conv == 'd' || conv == 'i') && static_cast<int64_t>(v) < 0) v = 0 - v;
    const int32_t precision = mem_s32(rdram, field + F::precision);

    uint8_t buf[24];
    const int32_t body = printf_digits::integer_digits(rdram, conv, v, precision, buf);
    const int i = 24 - body;
    const uint32_t text = mem_u32(rdram, field + F::text);
    for (int32_t k = 0; k < body; k++) mem_u8(rdram, text + static_cast<uint32_t>(k)) = buf[i + k];
    mem_s32(rdram, field + F::body) = body;
    int32_t lead_zeros = mem_s32(rdram, field + F::lead_zeros);
    // Precision is a minimum digit count: 42 with precision 5 gets 3 zeros.
    if (body < precision) lead_zeros = precision - body;
    const uint32_t flags = mem_u32(rdram, field + F::flags);
    // Zero fill (flag 16) gives way to a precision and to left alignment (flag 4). For -42 in
    // width 5 the fill is 5 - 1 - 0 - 2 = 2, giving "-0042".
    if (precision < 0 && (flags & 16) && !(flags & 4)) {
        const int32_t fill =
            mem_s32(rdram, field + F::width) - mem_s32(rdram, field + F::lead) - lead_zeros - body;
        if (fill > 0) lead_zeros += fill;
    }
    mem_s32(rdram, field + F::lead_zeros) = lead_zeros;
}

}  // namespace game
