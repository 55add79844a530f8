// Floating-point conversions: digits in 8-digit groups, rounding, fixed and exponent layout.
#include <cstring>

#include "memory/prelude.h"
#include "libs/printf/printf.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace game {
namespace {

namespace F = mem::printf_field;
using recomp::load_f64;
using recomp::mem_s32;
using recomp::mem_u32;
using recomp::mem_u8;

double bits_double(uint64_t u) {
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

}  // namespace

// Sorts the double at value into 0 for zero, 1 for infinity, 2 for NaN and -1 for other numbers.
// In the last case it also overwrites the stored exponent, keeping sign and fraction, and hands
// back the binary exponent: 1.0 has 1023 in its exponent bits and gives 1.
GAME_FUNC(_FloatUnscale) {
    const uint32_t exp_addr = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const uint32_t value = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const uint32_t hi = mem_u32(rdram, value);
    const uint32_t lo = mem_u32(rdram, value + 4);
    const uint32_t xchar = (hi >> 20) & 0x7FF;
    int16_t cls;
    if (xchar == 0x7FF) {
        cls = ((hi & 0xFFFFF) != 0 || lo != 0) ? 2 : 1;
        recomp::mem_s16(rdram, exp_addr) = 0;
    } else if (xchar == 0) {
        // Denormals share the zero exponent, so they count as zero here.
        cls = 0;
        recomp::mem_s16(rdram, exp_addr) = 0;
    } else {
        cls = -1;
        mem_u32(rdram, value) = (hi & ~0x7FF00000u) | (0x3FFu << 20);
        recomp::mem_s16(rdram, exp_addr) = static_cast<int16_t>(static_cast<int32_t>(xchar) - 1022);
    }
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(static_cast<int32_t>(cls)));
}

// Turns the value into a string of significant digits plus a decimal exponent, rounds it, and
// leaves placing the point to _FloatLayout. The sign is not handled here, since _Putfld has put it
// in the lead.
GAME_FUNC(_FmtFloat) {
    const uint32_t field = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const uint8_t conv = static_cast<uint8_t>(ctx->gpr[reg::a1]);
    int32_t precision = mem_s32(rdram, field + F::precision);
    if (precision < 0) precision = 6;
    else if (precision == 0 && (conv == 'g' || conv == 'G')) precision = 1;
    // Stored back because _FloatLayout reads the precision from the field.
    mem_s32(rdram, field + F::precision) = precision;

    StackFrame frame(ctx, 16 + 8 + 32);
    const uint32_t exp_addr = frame.base() + 16;
    // One spare byte and up to three groups of 8 digits, 25 bytes in all, go here.
    const uint32_t buf = frame.base() + 24;
    // Taken before _FloatUnscale changes the exponent in the field.
    const uint64_t copy = recomp::load_u64(rdram, field + F::value);
    const int32_t cls =
        static_cast<int16_t>(call_game(rdram, ctx, _FloatUnscale, {exp_addr, field + F::value}));
    const uint32_t text = mem_u32(rdram, field + F::text);
    if (cls == 1 || cls == 2) {
        const uint32_t src = cls == 1 ? mem::inf_text : mem::nan_text;
        for (uint32_t i = 0; i < 3; i++) mem_u8(rdram, text + i) = mem_u8(rdram, src + i);
        mem_s32(rdram, field + F::body) = 3;
        return;
    }
    int32_t nsig = 0, xexp = 0;
    uint32_t first = buf + 1;
    if (cls != 0) {
        double val = bits_double(copy & 0x7FFFFFFFFFFFFFFFull);
        const int32_t e = recomp::mem_s16(rdram, exp_addr);
        // 30103 / 100000 approximates log10(2), turning the binary exponent into a decimal one.
        // The 4 taken off leaves several digits before the point, so the first group carries real
        // digits. For 1.0, e = 1 gives 0 - 4 = -4.
        xexp = (e * 30103) / 100000 - 4;
        if (xexp < 0) {
            // Rounds up to a multiple of 4 (5 becomes 8), while the positive side rounds down.
            // Each set bit of n then multiplies in one table entry. 1.0 is scaled by 4 places to
            // 10000.
            const int32_t n = (3 - xexp) & ~3;
            xexp = -n;
            for (uint32_t i = 0, b = static_cast<uint32_t>(n); b > 0; b >>= 1, i++)
                if (b & 1) val *= load_f64(rdram, mem::powers + 8 * i);
        } else if (xexp > 0) {
            xexp &= ~3;
            double factor = load_f64(rdram, mem::one);
            for (uint32_t i = 0, b = static_cast<uint32_t>(xexp); b > 0; b >>= 1, i++)
                if (b & 1) factor *= load_f64(rdram, mem::powers + 8 * i);
            val /= factor;
        }
        int32_t gen = precision + (conv == 'f' ? xexp + 10 : 6);
        // Caps the work at three groups, which is what the buffer is laid out for.
        if (gen > 19) gen = 19;
        // A '0' ahead of the digits takes the carry when rounding runs off the front.
        mem_u8(rdram, buf) = '0';
        uint32_t p = buf + 1;
        // Each pass takes 8 digits from the integer part, filled in from the right with leading
        // zeros, then brings the next 8 before the point. A value with nothing left ends early:
        // 1.0, scaled to 10000, gives just "00010000".
        while (gen > 0 && val > 0) {
            gen -= 8;
            int32_t lo = recomp::trunc_w_d(val);
            if (gen > 0) val = (val - lo) * load_f64(rdram, mem::group);
            for (int k = 7; k >= 0; k--) {
                mem_u8(rdram, p + static_cast<uint32_t>(k)) = static_cast<uint8_t>('0' + lo % 10);
                lo /= 10;
            }
            p += 8;
        }
        int32_t ndig = static_cast<int32_t>(p - (buf + 1));
        // The first digit of an 8-digit group weighs 10^7. For 1.0, -4 + 7 = 3, and the three
        // zeros stripped below bring the exponent to 0.
        xexp += 7;
        while (ndig > 0 && mem_u8(rdram, first) == '0') {
            first++, ndig--, xexp--;
        }
        // How many digits to keep: for f those before the point plus the precision, for e one plus
        // the precision, for g the precision itself. Small values with f can make this negative,
        // which _FloatLayout prints as zero.
        nsig = precision + (conv == 'f' ? xexp + 1 : (conv == 'e' || conv == 'E') ? 1 : 0);
        if (nsig > ndig) nsig = ndig;
        if (nsig > 0) {
            // The first digit left out decides. Rounding up drops trailing 9s and raises the digit
            // before them: "1996" kept to 3 becomes "2" with nsig 1. Otherwise trailing zeros are
            // dropped, and the layout puts them back as counts.
            const uint8_t drop = (nsig < ndig && mem_u8(rdram, first + static_cast<uint32_t>(nsig)) >= '5') ? '9' : '0';
            int32_t n = nsig;
            while (mem_u8(rdram, first + static_cast<uint32_t>(--n)) == drop) nsig--;
            if (drop == '9') mem_u8(rdram, first + static_cast<uint32_t>(n))++;
            // All kept digits were 9s, so the '0' in front has become '1'. It joins the digits and
            // the exponent grows: "9996" kept to 3 ends as "1", one power higher.
            if (n < 0) {
                first--;
                nsig++;
                xexp++;
            }
        }
    }
    call_game(rdram, ctx, _FloatLayout,
              {field, conv, first, static_cast<uint32_t>(nsig), static_cast<uint32_t>(xexp)});
}

// Splits the number into body, body_zeros, tail and tail_zeros, emitted in that order. Runs of
// zeros are stored as counts, so a large precision takes no room in the text buffer.
GAME_FUNC(_FloatLayout) {
    const uint32_t field = arg_word(rdram, ctx, 0);
    uint8_t conv = static_cast<uint8_t>(arg_word(rdram, ctx, 1));
    uint32_t digits = arg_word(rdram, ctx, 2);
    int32_t nsig = static_cast<int16_t>(arg_word(rdram, ctx, 3));
    int32_t xexp = static_cast<int16_t>(arg_word(rdram, ctx, 4));
    const uint32_t flags = mem_u32(rdram, field + F::flags);
    int32_t precision = mem_s32(rdram, field + F::precision);
    const uint32_t text = mem_u32(rdram, field + F::text);
    int32_t body = mem_s32(rdram, field + F::body);
    int32_t body_zeros = 0, tail = 0, tail_zeros = 0;
    auto put = [&](uint32_t at, uint8_t c) { mem_u8(rdram, text + at) = c; };
    auto copy_digits = [&](uint32_t at, uint32_t from, int32_t n) {
        for (int32_t i = 0; i < n; i++) put(at + static_cast<uint32_t>(i), mem_u8(rdram, from + static_cast<uint32_t>(i)));
    };

    if (nsig <= 0) {
        nsig = 1;
        digits = mem::zero_digit;
    }
    const bool g = conv == 'g' || conv == 'G';
    if (conv == 'f' || (g && -4 <= xexp && xexp < precision)) {
        // From here xexp counts the digits before the point.
        xexp++;
        if (g) {
            // Without flag 8, g drops trailing zeros by lowering the precision to the digits
            // present; taking off xexp leaves the decimals. 1.5 has nsig 2 and xexp 1, so one
            // decimal.
            if (!(flags & 8) && nsig < precision) precision = nsig;
            precision -= xexp;
            if (precision < 0) precision = 0;
        }
        if (xexp <= 0) {
            put(static_cast<uint32_t>(body++), '0');
            if (precision > 0 || (flags & 8)) put(static_cast<uint32_t>(body++), '.');
            // For 0.05 with precision 3, xexp is -1: body "0.", one body zero, tail "5", one tail
            // zero, so "0.050". A precision shorter than the zeros cuts them to fit.
            if (precision < -xexp) xexp = -precision;
            body_zeros = -xexp;
            precision += xexp;
            if (nsig > precision) nsig = precision;
            copy_digits(static_cast<uint32_t>(body), digits, nsig);
            tail = nsig;
            tail_zeros = precision - nsig;
        } else if (nsig < xexp) {
            // The digits end before the point does. 1500 with precision 1 has digits "15" and xexp
            // 4: body "15", two zeros, tail ".", one zero, so "1500.0".
            copy_digits(static_cast<uint32_t>(body), digits, nsig);
            body += nsig;
            body_zeros = xexp - nsig;
            if (precision > 0 || (flags & 8)) {
                put(static_cast<uint32_t>(body), '.');
                tail = 1;
            }
            tail_zeros = precision;
        } else {
            // The point falls within or right after the digits: "125" with xexp 2 and precision 3
            // gives "12.5" and two zeros.
            copy_digits(static_cast<uint32_t>(body), digits, xexp);
            body += xexp;
            nsig -= xexp;
            if (precision > 0 || (flags & 8)) put(static_cast<uint32_t>(body++), '.');
            if (nsig > precision) nsig = precision;
            copy_digits(static_cast<uint32_t>(body), digits + static_cast<uint32_t>(xexp), nsig);
            body += nsig;
            body_zeros = precision - nsig;
        }
    } else {
        if (g) {
            // Alternate form keeps the trailing zeros in this style too.
            if (!(flags & 8) && nsig < precision) precision = nsig;
            precision -= 1;
            if (precision < 0) precision = 0;
            conv = conv == 'g' ? 'e' : 'E';
        }
        put(static_cast<uint32_t>(body++), mem_u8(rdram, digits));
        if (precision > 0 || (flags & 8)) put(static_cast<uint32_t>(body++), '.');
        if (precision > 0) {
            nsig -= 1;
            if (nsig > precision) nsig = precision;
            copy_digits(static_cast<uint32_t>(body), digits + 1, nsig);
            body += nsig;
            body_zeros = precision - nsig;
        }
        // The tail is written right behind the body, though the body zeros are emitted between
        // them: 1500 with precision 3 is "1.5", two zeros, "e+03".
        const uint32_t at = static_cast<uint32_t>(body);
        put(at + static_cast<uint32_t>(tail++), conv);
        int32_t mag = xexp;
        if (xexp < 0) {
            put(at + static_cast<uint32_t>(tail++), '-');
            mag = -xexp;
        } else {
            put(at + static_cast<uint32_t>(tail++), '+');
        }
        if (mag >= 1000) put(at + static_cast<uint32_t>(tail++), static_cast<uint8_t>('0' + mag / 1000 % 10));
        if (mag >= 100) put(at + static_cast<uint32_t>(tail++), static_cast<uint8_t>('0' + mag / 100 % 10));
        // The last two exponent digits are always written, so 3 becomes "03".
        put(at + static_cast<uint32_t>(tail++), static_cast<uint8_t>('0' + mag / 10 % 10));
        put(at + static_cast<uint32_t>(tail++), static_cast<uint8_t>('0' + mag % 10));
    }
    mem_s32(rdram, field + F::precision) = precision;
    mem_s32(rdram, field + F::body) = body;
    mem_s32(rdram, field + F::body_zeros) = body_zeros;
    mem_s32(rdram, field + F::tail) = tail;
    mem_s32(rdram, field + F::tail_zeros) = tail_zeros;
    const int32_t width = mem_s32(rdram, field + F::width);
    const int32_t used = mem_s32(rdram, field + F::lead) + body + body_zeros + tail + tail_zeros;
    // These zeros go between sign and digits. Unlike in _FmtInteger, a precision does not switch
    // them off: -1.5 in width 8 with precision 2 uses 5 characters and gets 3 zeros, "-0001.50".
    if ((flags & 16) && !(flags & 4) && used < width) mem_s32(rdram, field + F::lead_zeros) = width - used;
}

}  // namespace game
