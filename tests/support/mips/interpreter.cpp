// The MIPS III reference interpreter (see interpreter.h). Compiled with -frounding-math so that
// float operations stay between the rounding-mode changes around them.
#include "interpreter.h"

#include <cfenv>
#include <cmath>
#include <cstring>

#include "recomp/memory.h"

namespace kit::mips {
namespace {

constexpr uint32_t interp_return_marker = 0xFFFFFFF0u;  // an address no code lives at

// Cuts the value to its low 32 bits and repeats bit 31 upwards, the form in which a 64-bit
// register holds a word result: 0x80000000 becomes 0xFFFFFFFF80000000.
uint64_t interp_sx32(uint64_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// Maps the two low bits of fcr31 to the host's rounding mode, which cop1 sets around its float
// operations.
int interp_host_mode(uint32_t fcr31) {
    switch (fcr31 & 3) {
        case 1: return FE_TOWARDZERO;
        case 2: return FE_UPWARD;
        case 3: return FE_DOWNWARD;
        default: return FE_TONEAREST;
    }
}

// Float to integer under one rounding: NaN, infinities and results outside the range give the
// integer indefinite value.
int64_t interp_to_int(double rounded, bool wide) {
    // The limits are powers of two, which a double holds exactly. For a word, 2147483647.0 passes
    // and 2147483648.0 does not, so the cast below stays defined.
    const double limit = wide ? 9223372036854775808.0 : 2147483648.0;
    if (std::isnan(rounded) || rounded < -limit || rounded >= limit) return wide ? INT64_MIN : INT32_MIN;
    return static_cast<int64_t>(rounded);
}

}  // namespace

// Instructions come from the same console memory that loads and stores use, so the code to run
// must already be there, and a store over it shows at the next fetch.
uint32_t Interpreter::fetch(uint32_t address) const { return recomp::mem_u32(rdram_, address); }

// Register 0 must read as zero. Its reference goes to a sink cleared at each call, so a write
// through the reference is lost and the context's own slot 0 is not touched.
uint64_t& Interpreter::gpr(uint32_t n) {
    zero_sink_ = 0;
    return n == 0 ? zero_sink_ : ctx_->gpr[n];
}
void Interpreter::set_gpr(uint32_t n, uint64_t v) {
    if (n != 0) ctx_->gpr[n] = v;
}

// Finds the 32 bits that word moves, loads and stores use. With status bit 0x04000000 clear, an
// odd register is the high half of the even one below it: number 5 is the high word of slot 4.
// With the bit set, each number has the low word of its own slot.
uint32_t& Interpreter::word_reg(uint32_t n) {
    const bool fr = (ctx_->status & 0x04000000u) != 0;
    if ((n & 1) != 0 && !fr) return ctx_->fpr[n - 1].u32.hi;
    return ctx_->fpr[n].u32.lo;
}
// Takes the low word of slot n itself, without the odd-register pairing that word_reg applies.
float Interpreter::single(uint32_t n) const {
    float f;
    std::memcpy(&f, &ctx_->fpr[n].u32.lo, 4);
    return f;
}
double Interpreter::dbl(uint32_t n) const { return ctx_->fpr[n].d; }
void Interpreter::set_single(uint32_t n, float f) { std::memcpy(&ctx_->fpr[n].u32.lo, &f, 4); }
void Interpreter::set_double(uint32_t n, double d) { ctx_->fpr[n].d = d; }

// Records the reason and returns false, so that a caller can report and stop in one expression.
// The false travels through step to run, which ends there. The buffer cuts a long message short.
bool Interpreter::fail(const std::string& what) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s at 0x%08X", what.c_str(), pc_ - 4);
    error = buf;
    return false;
}

// Runs from entry until the code returns to the marker, an instruction fails or the steps run out.
// Arguments and the stack pointer must already be in the context. hi, lo, fcr31 and condition are
// not reset here, so values from an earlier run stay.
bool Interpreter::run(uint32_t entry, uint64_t max_steps) {
    // The return address is the marker, so the outermost jr ra leads to the check in the loop once
    // its delay slot has run.
    ctx_->gpr[31] = interp_sx32(interp_return_marker);
    pc_ = entry;
    npc_ = entry + 4;
    error.clear();
    // The marker is checked before a step, inside the limit, so max_steps must exceed the
    // instructions executed. A jr ra with its delay slot takes two steps and needs a limit of at
    // least 3; steps is then left at 2.
    for (steps = 0; steps < max_steps; steps++) {
        if (pc_ == interp_return_marker) return true;
        if (!step()) return false;
    }
    return fail("step limit");
}

// Executes one instruction. pc_ is the next address and npc_ the one after it, and both move on
// before the instruction acts. A jump therefore changes npc_ alone and the delay slot still runs:
// a branch at 0x100 to 0x200 leaves pc_ at 0x104 and npc_ at 0x200.
bool Interpreter::step() {
    const uint32_t address = pc_;
    const uint32_t w = fetch(address);
    pc_ = npc_;
    npc_ = pc_ + 4;
    const uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31, sa = (w >> 6) & 31,
                   funct = w & 63;
    // Both sources are copied before anything is written, so an instruction whose destination is
    // also a source still works from the old value.
    const uint64_t s = gpr(rs), t = gpr(rt);
    const uint64_t simm = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(w & 0xFFFF)));
    const uint64_t uimm = w & 0xFFFF;
    // The offset counts words from the delay slot: 3 gives address + 16, and 0xFFFF, which is -1,
    // gives the branch's own address.
    const uint32_t branch_target = address + 4 + static_cast<uint32_t>(static_cast<int32_t>(simm) << 2);
    // A branch: taken, the delay slot runs and then the target; a likely branch not taken skips
    // its delay slot.
    const auto branch = [&](bool taken, bool likely, bool link) {
        // The link is written whether or not the branch is taken, and points past the delay slot.
        // The condition was worked out from the copied registers, so writing register 31 here
        // cannot change it.
        if (link) set_gpr(31, interp_sx32(address + 8));
        if (taken)
            npc_ = branch_target;
        else if (likely) {
            // Both addresses must move, since pc_ already names the delay slot that has to be
            // skipped.
            pc_ = address + 8;
            npc_ = address + 12;
        }
        return true;
    };
    // The sum is cut to 32 bits, so a negative offset wraps correctly: base 0x80001000 with 0xFFFC
    // gives 0x80000FFC. It is computed for every instruction but matters only to loads and stores.
    const uint32_t ea = static_cast<uint32_t>(s + simm);

    switch (op) {
        case 0:  // SPECIAL
            switch (funct) {
                // Word shifts work on the low 32 bits and then sign-extend: 0x40000000 shifted
                // left by 1 gives 0xFFFFFFFF80000000. The all-zero word also lands here as a shift
                // into register 0, which set_gpr drops, so it is a nop.
                case 0: set_gpr(rd, interp_sx32(static_cast<uint32_t>(t) << sa)); return true;
                case 2: set_gpr(rd, interp_sx32(static_cast<uint32_t>(t) >> sa)); return true;
                // The shift runs over all 64 bits before the result is cut to a word, so upper
                // bits can move down into it: 0x0000000100000000 shifted by 4 gives 0x10000000.
                case 3: set_gpr(rd, interp_sx32(static_cast<uint64_t>(static_cast<int64_t>(t) >> sa))); return true;
                case 4: set_gpr(rd, interp_sx32(static_cast<uint32_t>(t) << (s & 31))); return true;
                case 6: set_gpr(rd, interp_sx32(static_cast<uint32_t>(t) >> (s & 31))); return true;
                case 7: set_gpr(rd, interp_sx32(static_cast<uint64_t>(static_cast<int64_t>(t) >> (s & 31)))); return true;
                case 8: npc_ = static_cast<uint32_t>(s); return true;                                // jr
                // The target is the copy in s, so the jump is still right when rd and rs are the
                // same register.
                case 9: set_gpr(rd, interp_sx32(address + 8)); npc_ = static_cast<uint32_t>(s); return true;  // jalr
                case 16: set_gpr(rd, hi); return true;
                case 17: hi = s; return true;
                case 18: set_gpr(rd, lo); return true;
                case 19: lo = s; return true;
                case 20: set_gpr(rd, t << (s & 63)); return true;
                case 22: set_gpr(rd, t >> (s & 63)); return true;
                case 23: set_gpr(rd, static_cast<uint64_t>(static_cast<int64_t>(t) >> (s & 63))); return true;
                // Each half of the 64-bit product is sign-extended by itself. For -1 times 2, lo
                // is -2 and hi is -1.
                case 24: {  // mult
                    const int64_t p = int64_t{static_cast<int32_t>(s)} * static_cast<int32_t>(t);
                    lo = interp_sx32(static_cast<uint64_t>(p));
                    hi = interp_sx32(static_cast<uint64_t>(p) >> 32);
                    return true;
                }
                // The product is unsigned but its halves are still stored sign-extended:
                // 0xFFFFFFFF times 2 is 0x1FFFFFFFE, so hi is 1 and lo is 0xFFFFFFFFFFFFFFFE.
                case 25: {  // multu
                    const uint64_t p = uint64_t{static_cast<uint32_t>(s)} * static_cast<uint32_t>(t);
                    lo = interp_sx32(p);
                    hi = interp_sx32(p >> 32);
                    return true;
                }
                case 26: {  // div
                    const int32_t n = static_cast<int32_t>(s), d = static_cast<int32_t>(t);
                    // Division by zero is undefined in C++, so the result is set by hand: the
                    // dividend in hi, and in lo 1 for a negative dividend or all ones otherwise.
                    if (d == 0) {
                        hi = interp_sx32(static_cast<uint32_t>(n));
                        lo = n < 0 ? 1 : ~uint64_t{0};
                    } else if (n == INT32_MIN && d == -1) {
                        lo = interp_sx32(0x80000000u);
                        hi = 0;
                    } else {
                        lo = interp_sx32(static_cast<uint32_t>(n / d));
                        hi = interp_sx32(static_cast<uint32_t>(n % d));
                    }
                    return true;
                }
                case 27: {  // divu
                    const uint32_t n = static_cast<uint32_t>(s), d = static_cast<uint32_t>(t);
                    if (d == 0) {
                        hi = interp_sx32(n);
                        lo = ~uint64_t{0};
                    } else {
                        // Quotient and remainder are sign-extended although the division is
                        // unsigned: 0xFFFFFFFF divided by 1 leaves all 64 bits of lo set.
                        lo = interp_sx32(n / d);
                        hi = interp_sx32(n % d);
                    }
                    return true;
                }
                case 28: {  // dmult
                    // One operand is widened first so that the multiplication itself is done in
                    // 128 bits. The cast to unsigned below makes the shift a plain move of the
                    // upper half.
                    const __int128 p = static_cast<__int128>(static_cast<int64_t>(s)) * static_cast<int64_t>(t);
                    lo = static_cast<uint64_t>(p);
                    hi = static_cast<uint64_t>(static_cast<unsigned __int128>(p) >> 64);
                    return true;
                }
                case 29: {  // dmultu
                    const unsigned __int128 p = static_cast<unsigned __int128>(s) * t;
                    lo = static_cast<uint64_t>(p);
                    hi = static_cast<uint64_t>(p >> 64);
                    return true;
                }
                case 30: {  // ddiv
                    const int64_t n = static_cast<int64_t>(s), d = static_cast<int64_t>(t);
                    if (d == 0) {
                        hi = s;
                        lo = n < 0 ? 1 : ~uint64_t{0};
                    } else if (n == INT64_MIN && d == -1) {
                        // The true quotient, 2 to the power 63, wraps to the dividend itself, so s
                        // is stored unchanged.
                        lo = s;
                        hi = 0;
                    } else {
                        lo = static_cast<uint64_t>(n / d);
                        hi = static_cast<uint64_t>(n % d);
                    }
                    return true;
                }
                case 31:  // ddivu
                    if (t == 0) {
                        hi = s;
                        lo = ~uint64_t{0};
                    } else {
                        lo = s / t;
                        hi = s % t;
                    }
                    return true;
                // The trapping and the non-trapping form share one case: an overflow wraps and
                // raises nothing. The same holds for the subtractions, the doubleword forms and
                // the immediate additions.
                case 32: case 33: set_gpr(rd, interp_sx32(s + t)); return true;
                case 34: case 35: set_gpr(rd, interp_sx32(s - t)); return true;
                case 36: set_gpr(rd, s & t); return true;
                case 37: set_gpr(rd, s | t); return true;
                case 38: set_gpr(rd, s ^ t); return true;
                case 39: set_gpr(rd, ~(s | t)); return true;
                // Comparisons use all 64 bits, so word operands must be properly sign-extended to
                // compare as words.
                case 42: set_gpr(rd, static_cast<int64_t>(s) < static_cast<int64_t>(t)); return true;
                case 43: set_gpr(rd, s < t); return true;
                case 44: case 45: set_gpr(rd, s + t); return true;
                case 46: case 47: set_gpr(rd, s - t); return true;
                case 56: set_gpr(rd, t << sa); return true;
                case 58: set_gpr(rd, t >> sa); return true;
                case 59: set_gpr(rd, static_cast<uint64_t>(static_cast<int64_t>(t) >> sa)); return true;
                // sa has five bits, so these forms add 32 to reach shifts of 32 to 63, still below
                // the 64 at which a C++ shift is undefined.
                case 60: set_gpr(rd, t << (sa + 32)); return true;
                case 62: set_gpr(rd, t >> (sa + 32)); return true;
                case 63: set_gpr(rd, static_cast<uint64_t>(static_cast<int64_t>(t) >> (sa + 32))); return true;
                // Instructions with no case here, such as syscall and break (funct 12 and 13), end
                // the run with an error instead of being skipped.
                default: return fail("unmodelled SPECIAL instruction");
            }
        case 1:  // REGIMM
            // rt picks the kind of branch: bit 0 tests for not negative instead of negative, bit 1
            // makes it likely and bit 4 links. So 19, which is 16 + 2 + 1, is a linking, likely
            // branch on s >= 0.
            switch (rt) {
                case 0: return branch(static_cast<int64_t>(s) < 0, false, false);
                case 1: return branch(static_cast<int64_t>(s) >= 0, false, false);
                case 2: return branch(static_cast<int64_t>(s) < 0, true, false);
                case 3: return branch(static_cast<int64_t>(s) >= 0, true, false);
                case 16: return branch(static_cast<int64_t>(s) < 0, false, true);
                case 17: return branch(static_cast<int64_t>(s) >= 0, false, true);
                case 18: return branch(static_cast<int64_t>(s) < 0, true, true);
                case 19: return branch(static_cast<int64_t>(s) >= 0, true, true);
                default: return fail("unmodelled REGIMM instruction");
            }
        // The 26-bit field gives the low 28 bits of the target. The top four come from the delay
        // slot's address, which pc_ already holds.
        case 2: npc_ = (pc_ & 0xF0000000u) | ((w & 0x03FFFFFF) << 2); return true;
        case 3:
            set_gpr(31, interp_sx32(address + 8));
            npc_ = (pc_ & 0xF0000000u) | ((w & 0x03FFFFFF) << 2);
            return true;
        case 4: return branch(s == t, false, false);
        case 5: return branch(s != t, false, false);
        case 6: return branch(static_cast<int64_t>(s) <= 0, false, false);
        case 7: return branch(static_cast<int64_t>(s) > 0, false, false);
        case 20: return branch(s == t, true, false);
        case 21: return branch(s != t, true, false);
        case 22: return branch(static_cast<int64_t>(s) <= 0, true, false);
        case 23: return branch(static_cast<int64_t>(s) > 0, true, false);
        case 8: case 9: set_gpr(rt, interp_sx32(s + simm)); return true;
        case 10: set_gpr(rt, static_cast<int64_t>(s) < static_cast<int64_t>(simm)); return true;
        case 11: set_gpr(rt, s < simm); return true;
        // The immediate is sign-extended first and then compared unsigned, so 0xFFFF stands for
        // the largest 64-bit value and the result is 1 for every other s.
        case 12: set_gpr(rt, s & uimm); return true;
        // The logical immediates are zero-extended, unlike the arithmetic ones, so this and clears
        // the upper 48 bits of the result.
        case 13: set_gpr(rt, s | uimm); return true;
        case 14: set_gpr(rt, s ^ uimm); return true;
        case 15: set_gpr(rt, interp_sx32(uimm << 16)); return true;
        case 24: case 25: set_gpr(rt, s + simm); return true;
        case 17: return cop1(w);
        // Loads.
        case 32: set_gpr(rt, static_cast<uint64_t>(int64_t{recomp::mem_s8(rdram_, ea)})); return true;
        case 36: set_gpr(rt, recomp::mem_u8(rdram_, ea)); return true;
        case 33: set_gpr(rt, static_cast<uint64_t>(int64_t{recomp::mem_s16(rdram_, ea)})); return true;
        case 37: set_gpr(rt, recomp::mem_u16(rdram_, ea)); return true;
        case 35: set_gpr(rt, interp_sx32(recomp::mem_u32(rdram_, ea))); return true;
        case 39: set_gpr(rt, recomp::mem_u32(rdram_, ea)); return true;
        case 55: set_gpr(rt, recomp::load_u64(rdram_, ea)); return true;
        // Goes through word_reg, so the other half of the slot keeps its value. The doubleword
        // load below replaces the whole slot.
        case 49: word_reg(rt) = recomp::mem_u32(rdram_, ea); return true;
        case 53: ctx_->fpr[rt].u64 = recomp::load_u64(rdram_, ea); return true;
        // Unaligned loads and stores go byte by byte: the bytes from the address to the end of
        // its unit (left forms) or from the unit's start to the address (right forms), into the
        // register's high or low end.
        case 34: case 38: case 26: case 27: {  // lwl, lwr, ldl, ldr
            const bool dword = op == 26 || op == 27, left = op == 34 || op == 26;
            const uint32_t size = dword ? 8 : 4, o = ea & (size - 1), base = ea - o;
            // Starts from the old register because a partial load keeps the bytes it does not
            // reach. To load the word at 0x1001, lwl at 0x1001 puts bytes 0x1001 to 0x1003 in bits
            // 31 to 8, then lwr at 0x1004 puts the last byte in bits 7 to 0.
            uint64_t value = t;
            if (left) {
                for (uint32_t k = o; k < size; k++) {
                    const uint32_t bit = 8 * (size - 1 - (k - o));
                    value = (value & ~(uint64_t{0xFF} << bit)) | (uint64_t{recomp::mem_u8(rdram_, base + k)} << bit);
                }
            } else {
                for (uint32_t k = 0; k <= o; k++) {
                    const uint32_t bit = 8 * (o - k);
                    value = (value & ~(uint64_t{0xFF} << bit)) | (uint64_t{recomp::mem_u8(rdram_, base + k)} << bit);
                }
            }
            // A word load sign-extends when it wrote the word's top byte; otherwise the upper
            // half is left as it was.
            if (!dword && (left || o == 3)) value = interp_sx32(value);
            set_gpr(rt, value);
            return true;
        }
        case 42: case 46: case 44: case 45: {  // swl, swr, sdl, sdr
            // The mirror of the partial loads, with the same byte positions. swl at 0x1001 stores
            // bits 31 to 8 of t at 0x1001 to 0x1003 and leaves 0x1000 alone.
            const bool dword = op == 44 || op == 45, left = op == 42 || op == 44;
            const uint32_t size = dword ? 8 : 4, o = ea & (size - 1), base = ea - o;
            if (left) {
                for (uint32_t k = o; k < size; k++)
                    recomp::mem_u8(rdram_, base + k) = static_cast<uint8_t>(t >> (8 * (size - 1 - (k - o))));
            } else {
                for (uint32_t k = 0; k <= o; k++)
                    recomp::mem_u8(rdram_, base + k) = static_cast<uint8_t>(t >> (8 * (o - k)));
            }
            return true;
        }
        case 40: recomp::mem_u8(rdram_, ea) = static_cast<uint8_t>(t); return true;
        case 41: recomp::mem_u16(rdram_, ea) = static_cast<uint16_t>(t); return true;
        case 43: recomp::mem_u32(rdram_, ea) = static_cast<uint32_t>(t); return true;
        case 63: recomp::store_u64(rdram_, ea, t); return true;
        case 57: recomp::mem_u32(rdram_, ea) = word_reg(rt); return true;
        case 61: recomp::store_u64(rdram_, ea, ctx_->fpr[rt].u64); return true;
        default: return fail("unmodelled instruction");
    }
}

// Handles the float unit's moves, branches, arithmetic, comparisons and conversions. Moves and
// branches return early; the rest runs under the rounding mode chosen by fcr31 and leaves through
// the end of the function.
bool Interpreter::cop1(uint32_t w) {
    const uint32_t fmt = (w >> 21) & 31, ft = (w >> 16) & 31, fs = (w >> 11) & 31, fd = (w >> 6) & 31,
                   funct = w & 63;
    switch (fmt) {
        case 0: set_gpr(ft, interp_sx32(word_reg(fs))); return true;  // mfc1
        case 1: set_gpr(ft, ctx_->fpr[fs].u64); return true;          // dmfc1
        case 2:                                                       // cfc1
            if (fs != 31) return fail("cfc1 of another control register");
            // Only the rounding mode is modelled in this register. The comparison result is held
            // apart in condition, so it does not appear here, and ctc1 likewise keeps just the two
            // low bits.
            set_gpr(ft, fcr31 & 3);
            return true;
        case 4: word_reg(fs) = static_cast<uint32_t>(gpr(ft)); return true;  // mtc1
        case 5: ctx_->fpr[fs].u64 = gpr(ft); return true;                    // dmtc1
        case 6:                                                              // ctc1
            if (fs != 31) return fail("ctc1 of another control register");
            fcr31 = static_cast<uint32_t>(gpr(ft)) & 3;
            return true;
        case 8: {  // bc1f, bc1t, bc1fl, bc1tl
            // Here ft is not a register: its bit 0 chooses the condition value that branches and
            // its bit 1 makes the branch likely, so 3 is bc1tl.
            const bool on_true = (ft & 1) != 0, likely = (ft & 2) != 0;
            const uint64_t simm = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(w & 0xFFFF)));
            // step has already moved pc_ on, so this gives the branch's own address provided the
            // branch is not itself in a delay slot.
            const uint32_t address = pc_ - 4;
            const bool taken = condition == on_true;
            if (taken)
                npc_ = address + 4 + static_cast<uint32_t>(static_cast<int32_t>(simm) << 2);
            else if (likely) {
                pc_ = address + 8;
                npc_ = address + 12;
            }
            return true;
        }
        default: break;
    }
    // Other formats are refused before the host's rounding mode changes, so this return has
    // nothing to restore.
    if (fmt != 16 && fmt != 17 && fmt != 20 && fmt != 21) return fail("unmodelled COP1 format");
    const bool is_single = fmt == 16, is_double = fmt == 17;
    // From here on a failure sets ok instead of returning. An early return would skip the restore
    // at the end and leave the host thread in the game's rounding mode.
    const int saved_mode = std::fegetround();
    std::fesetround(interp_host_mode(fcr31));
    bool ok = true;
    // Every float is exact as a double, so the comparisons and roundings to integer below can
    // share a and b for both precisions.
    const double a = is_single ? double{single(fs)} : dbl(fs);
    const double b = is_single ? double{single(ft)} : dbl(ft);
    // A word result fills one half of a slot, chosen by word_reg, while a long result fills the
    // whole slot.
    const auto to_word = [&](double rounded) { word_reg(fd) = static_cast<uint32_t>(interp_to_int(rounded, false)); };
    const auto to_long = [&](double rounded) { ctx_->fpr[fd].s64 = interp_to_int(rounded, true); };
    if (is_single || is_double) {
        switch (funct) {
            // Each operation in its own precision (a float's sum computed as a float).
            case 0: case 1: case 2: case 3: {
                // An input NaN is passed on quieted, the first one when both are (the processor
                // traps there; the host's rule is kept).
                if (is_single) {
                    // The operands stay floats so that the result is rounded once, to float
                    // precision.
                    const float x = single(fs), y = single(ft);
                    float z = funct == 0 ? x + y : funct == 1 ? x - y : funct == 2 ? x * y : x / y;
                    // Building the NaN from the input's bits makes the result independent of which
                    // operand the host would pick: 0x7F800001 gives 0x7FC00001. A NaN that arises
                    // from ordinary numbers, as in 0 / 0, stays as the host made it.
                    if (std::isnan(x) || std::isnan(y)) {
                        uint32_t bits = std::isnan(x) ? ctx_->fpr[fs].u32.lo : ctx_->fpr[ft].u32.lo;
                        bits |= 0x00400000u;
                        std::memcpy(&z, &bits, 4);
                    }
                    set_single(fd, z);
                } else {
                    const double x = dbl(fs), y = dbl(ft);
                    double z = funct == 0 ? x + y : funct == 1 ? x - y : funct == 2 ? x * y : x / y;
                    if (std::isnan(x) || std::isnan(y)) {
                        uint64_t bits = std::isnan(x) ? ctx_->fpr[fs].u64 : ctx_->fpr[ft].u64;
                        bits |= uint64_t{1} << 51;
                        std::memcpy(&z, &bits, 8);
                    }
                    set_double(fd, z);
                }
                break;
            }
            case 4: is_single ? set_single(fd, std::sqrt(single(fs))) : set_double(fd, std::sqrt(dbl(fs))); break;
            case 5:  // abs and neg change the sign bit only
                if (is_single)
                    ctx_->fpr[fd].u32.lo = ctx_->fpr[fs].u32.lo & 0x7FFFFFFFu;
                else
                    ctx_->fpr[fd].u64 = ctx_->fpr[fs].u64 & ~(uint64_t{1} << 63);
                break;
            case 6: ctx_->fpr[fd].u64 = ctx_->fpr[fs].u64; break;  // mov: the whole register
            case 7:
                if (is_single)
                    ctx_->fpr[fd].u32.lo = ctx_->fpr[fs].u32.lo ^ 0x80000000u;
                else
                    ctx_->fpr[fd].u64 = ctx_->fpr[fs].u64 ^ (uint64_t{1} << 63);
                break;
            case 8: to_long(std::round(a)); break;
            case 9: ok = fail("trunc.l is not recompiled"); break;
            case 10: to_long(std::ceil(a)); break;
            case 11: to_long(std::floor(a)); break;
            case 12: to_word(std::round(a)); break;
            // trunc, ceil and floor have a fixed direction and ignore the mode in fcr31: -1.5
            // gives -1, -1 and -2.
            case 13: to_word(std::trunc(a)); break;
            case 14: to_word(std::ceil(a)); break;
            case 15: to_word(std::floor(a)); break;
            // Narrowing to float rounds by the mode set above, while widening to double in the
            // next case is exact.
            case 32:
                if (is_single) ok = fail("cvt.s.s");
                else set_single(fd, static_cast<float>(dbl(fs)));
                break;
            case 33:
                if (is_double) ok = fail("cvt.d.d");
                else set_double(fd, double{single(fs)});
                break;
            // nearbyint follows the current rounding mode, which is why it must be set before this
            // point: 2.5 gives 2 in mode 0 and 3 in mode 2.
            case 36: to_word(std::nearbyint(a)); break;
            case 37: to_long(std::nearbyint(a)); break;
            default:
                if (funct >= 48) {
                    const uint32_t cond = funct & 15;
                    const bool unordered = std::isnan(a) || std::isnan(b);
                    bool c = false;
                    // Bit 3 of the condition is ignored, so a signalling comparison gives the same
                    // result as its quiet partner: funct 60 and 52 both reach the less-than case.
                    // The result goes to condition, where a later bc1 branch reads it.
                    switch (cond & 7) {
                        case 2: case 3: c = a == b; break;  // eq, ueq, seq, ngl
                        case 4: case 5: c = a < b; break;   // olt, ult, lt, nge
                        case 6: case 7: c = a <= b; break;  // ole, ule, le, ngt
                        default: c = false; break;          // f, un, sf, ngle
                    }
                    condition = c && !unordered;
                } else {
                    ok = fail("unmodelled float operation");
                }
                break;
        }
    } else {
        // From integers: a word (fmt 20) from the word register, a long (fmt 21) from the slot.
        const int64_t v = fmt == 20 ? int64_t{static_cast<int32_t>(word_reg(fs))} : ctx_->fpr[fs].s64;
        switch (funct) {
            // Converts straight from the integer, so the value is rounded once, by the current
            // mode: 16777217 becomes 16777216 in mode 0 and 16777218 in mode 2.
            case 32: set_single(fd, static_cast<float>(v)); break;
            case 33: set_double(fd, static_cast<double>(v)); break;
            default: ok = fail("unmodelled conversion"); break;
        }
    }
    // Puts the caller's rounding mode back, for failed operations too, so that host code after
    // this call computes as before.
    std::fesetround(saved_mode);
    return ok;
}

}  // namespace kit::mips
