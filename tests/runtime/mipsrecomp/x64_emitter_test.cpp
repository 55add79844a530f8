// Our x86-64 emitter run on seeded random machine states against references written in C++:
// every instruction form with every register in each of its roles, immediates and
// displacements at their edges, memory through every base register (rsp, rbp, r12 and r13 need
// their own encodings), labels, calls and indirect jumps; operands it cannot encode fail
// generation.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "fuzz.h"
#include "x64_harness.h"

namespace {

using namespace x64test;

// A row pairs one emitter call with plain C++ that computes what dst must hold afterwards. The
// captureless lambdas convert to function pointers, so a row carries no state and one row serves
// any pair of registers.
struct RegisterForm {
    const char* name;
    void (*emit)(Emitter&, Reg dst, Reg src);
    // Takes both register values as they were before the instruction and returns the full 64 bits
    // of dst. Forms that overwrite dst without reading it ignore the first argument.
    uint64_t (*reference)(uint64_t dst, uint64_t src);
};

// The 32-bit rows pass their result through low32 because a 32-bit write to a general register
// clears its upper half. Adding 1 to 0xFFFFFFFF must therefore give 0, not 0x100000000. The sx
// rows extend to the full 64 bits whatever the source width.
const RegisterForm register_forms[] = {
    {"mov 64", [](Emitter& e, Reg d, Reg s) { e.mov(Width::b64, d, s); }, [](uint64_t, uint64_t s) { return s; }},
    {"mov 32", [](Emitter& e, Reg d, Reg s) { e.mov(Width::b32, d, s); }, [](uint64_t, uint64_t s) { return low32(s); }},
    {"add 64", [](Emitter& e, Reg d, Reg s) { e.alu(Alu::add, Width::b64, d, s); }, [](uint64_t d, uint64_t s) { return d + s; }},
    {"add 32", [](Emitter& e, Reg d, Reg s) { e.alu(Alu::add, Width::b32, d, s); }, [](uint64_t d, uint64_t s) { return low32(d + s); }},
    {"sub 64", [](Emitter& e, Reg d, Reg s) { e.alu(Alu::sub, Width::b64, d, s); }, [](uint64_t d, uint64_t s) { return d - s; }},
    {"sub 32", [](Emitter& e, Reg d, Reg s) { e.alu(Alu::sub, Width::b32, d, s); }, [](uint64_t d, uint64_t s) { return low32(d - s); }},
    {"and 64", [](Emitter& e, Reg d, Reg s) { e.alu(Alu::and_, Width::b64, d, s); }, [](uint64_t d, uint64_t s) { return d & s; }},
    {"and 32", [](Emitter& e, Reg d, Reg s) { e.alu(Alu::and_, Width::b32, d, s); }, [](uint64_t d, uint64_t s) { return low32(d & s); }},
    {"or 64", [](Emitter& e, Reg d, Reg s) { e.alu(Alu::or_, Width::b64, d, s); }, [](uint64_t d, uint64_t s) { return d | s; }},
    {"or 32", [](Emitter& e, Reg d, Reg s) { e.alu(Alu::or_, Width::b32, d, s); }, [](uint64_t d, uint64_t s) { return low32(d | s); }},
    {"xor 64", [](Emitter& e, Reg d, Reg s) { e.alu(Alu::xor_, Width::b64, d, s); }, [](uint64_t d, uint64_t s) { return d ^ s; }},
    {"xor 32", [](Emitter& e, Reg d, Reg s) { e.alu(Alu::xor_, Width::b32, d, s); }, [](uint64_t d, uint64_t s) { return low32(d ^ s); }},
    {"sx 8", [](Emitter& e, Reg d, Reg s) { e.sx(Width::b8, d, s); },
     [](uint64_t, uint64_t s) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(s))); }},
    {"sx 16", [](Emitter& e, Reg d, Reg s) { e.sx(Width::b16, d, s); },
     [](uint64_t, uint64_t s) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(s))); }},
    {"sx 32", [](Emitter& e, Reg d, Reg s) { e.sx(Width::b32, d, s); }, [](uint64_t, uint64_t s) { return sext32(s); }},
    {"zx 8", [](Emitter& e, Reg d, Reg s) { e.zx(Width::b8, d, s); }, [](uint64_t, uint64_t s) { return s & 0xFF; }},
    {"zx 16", [](Emitter& e, Reg d, Reg s) { e.zx(Width::b16, d, s); }, [](uint64_t, uint64_t s) { return s & 0xFFFF; }},
    {"zx 32", [](Emitter& e, Reg d, Reg s) { e.zx(Width::b32, d, s); }, [](uint64_t, uint64_t s) { return low32(s); }},
};

// Every form meets all 15 x 15 pairs, so each register appears as dst and as src, with and without
// the extra register bit that r8 to r15 need in the encoding.
TEST(X64EmitterTest, RegisterFormsWithEveryPairOfRegisters) {
    kit::Fuzz fuzz(99001, 3);
    // The lambdas below keep a reference to form. That holds because the rows live in a
    // namespace-scope table, not in the loop variable's own storage.
    for (const RegisterForm& form : register_forms) {
        std::vector<Check> checks;
        // Pairs with d equal to s are included. The reference reads both old values before the
        // result is stored, so sub or xor of a register with itself expects 0 and add expects
        // twice the value.
        for (Reg d : value_regs)
            for (Reg s : value_regs)
                checks.push_back({std::string(form.name) + " " + name64(d) + ", " + name64(s),
                                  {[&form, d, s](Emitter& e) { form.emit(e, d, s); }},
                                  [&form, d, s](Machine& m) { m.gpr[n(d)] = form.reference(m.gpr[n(d)], m.gpr[n(s)]); }});
        run_checks(fuzz, checks, fuzz.cases);
        // Stops after the first form with a mismatch, so the log is not flooded by later forms
        // that share the same fault.
        if (HasFailure()) return;
    }
}

// Each immediate is applied to all fifteen registers in one body (each its own destination).
TEST(X64EmitterTest, ImmediatesAtTheirEdgesIntoEveryRegister) {
    // The values sit where the encoding has to change, since an off-by-one in choosing a short
    // form shows only there.
    kit::Fuzz fuzz(99002, 2);
    // 0x7FFFFFFF is the last value for which sign extension and zero extension of 32 bits agree.
    // 0xFFFFFFFF is the last that zero extension reaches, and 0xFFFFFFFF80000000 the lowest
    // negative one that sign extension reaches. 0xFFFFFFFF7FFFFFFF is just past that and needs all
    // 64 bits.
    const uint64_t moves[] = {0,          1,           0x7F,        0x80,        0x7FFFFFFF,         0x80000000,
                              0xFFFFFFFF, 0x100000000, 0xFFFFFFFF80000000, 0xFFFFFFFF7FFFFFFF, 0x7FFFFFFFFFFFFFFF,
                              0x8000000000000000,      0xFFFFFFFFFFFFFFFF, 0x0123456789ABCDEF};
    // The 32-bit width gets the wide values too, and only their low half may arrive:
    // 0x0123456789ABCDEF must leave 0x89ABCDEF with the upper half clear.
    for (Width w : {Width::b32, Width::b64}) {
        for (uint64_t v : moves) {
            const std::string what = "mov imm" + std::to_string(8 * static_cast<int>(w)) + " " + std::to_string(v);
            check_body(fuzz, what, [&](Emitter& e) { for (Reg r : value_regs) e.mov_imm(w, r, v); },
                       [&](Machine& m) { for (Reg r : value_regs) m.gpr[n(r)] = w == Width::b64 ? v : low32(v); },
                       fuzz.cases);
        }
    }
    // 127 and -128 are the ends of the one-byte immediate, which the CPU sign-extends; 128 and
    // -129 are the first values that need four bytes. Encoding 128 in one byte would turn it into
    // -128.
    const int32_t immediates[] = {0, 1, -1, 127, -128, 128, -129, 0x12345678, INT32_MAX, INT32_MIN};
    // One 64-bit function per operation serves both widths, because the low 32 bits of these five
    // results depend only on the low 32 bits of the operands.
    const std::pair<Alu, uint64_t (*)(uint64_t, uint64_t)> ops[] = {
        {Alu::add, [](uint64_t a, uint64_t b) { return a + b; }}, {Alu::sub, [](uint64_t a, uint64_t b) { return a - b; }},
        {Alu::and_, [](uint64_t a, uint64_t b) { return a & b; }}, {Alu::or_, [](uint64_t a, uint64_t b) { return a | b; }},
        {Alu::xor_, [](uint64_t a, uint64_t b) { return a ^ b; }}};
    for (const auto& [op, f] : ops) {
        for (Width w : {Width::b32, Width::b64}) {
            for (int32_t v : immediates) {
                const std::string what = "alu " + std::to_string(static_cast<int>(op)) + " imm " + std::to_string(v) +
                                         " width " + std::to_string(static_cast<int>(w));
                // The 64-bit forms sign-extend the immediate.
                const uint64_t wide = static_cast<uint64_t>(static_cast<int64_t>(v));
                check_body(fuzz, what, [&](Emitter& e) { for (Reg r : value_regs) e.alu_imm(op, w, r, v); },
                           [&](Machine& m) {
                               for (Reg r : value_regs) {
                                   // With INT32_MIN, wide is 0xFFFFFFFF80000000; added to a
                                   // register holding 0x80000000 it wraps to 0. The 32-bit form
                                   // must give the same 0 after low32.
                                   const uint64_t x = f(m.gpr[n(r)], wide);
                                   m.gpr[n(r)] = w == Width::b64 ? x : low32(x);
                               }
                           },
                           fuzz.cases);
            }
        }
    }
}

// Two bodies are built for each condition, width and destination: a register compare read by
// setcc, and an immediate compare read by cmov. The expected flags come from sub_flags, and holds
// decides the condition from them.
TEST(X64EmitterTest, ComparisonsSetAndSelectOnEveryCondition) {
    kit::Fuzz fuzz(99003, 4);
    // Pairs that sit on the boundaries of the orders, besides random ones.
    const auto related = [&](Machine& m, Reg a, Reg b) {
        // When a and b are the same register the second store wins, which leaves an equal compare.
        // That happens for c = 11, where 3 + 11 and 7 + 22 both leave 14 modulo 15.
        const uint64_t x = emitter_value(fuzz.rng);
        switch (fuzz.rng() % 4) {
            case 0: m.gpr[n(a)] = x; m.gpr[n(b)] = x; break;
            // Neighbours differ by one, the closest unequal pair. When x is all ones, x + 1 wraps
            // to 0, so the unsigned order flips while the signed one (-1 against 0) does not.
            case 1: m.gpr[n(a)] = x; m.gpr[n(b)] = x + 1; break;
            // Flipping only the top bit makes the signed and unsigned orders disagree at 64 bits.
            // The 32-bit compare sees equal low halves, so a compare done at the wrong width
            // shows.
            case 2: m.gpr[n(a)] = x; m.gpr[n(b)] = x ^ 0x8000000000000000; break;
            // One draw in four leaves the random values of the machine as they are.
            default: break;
        }
    };
    // Runs through all 16 values of the x86 condition field, so each condition is tested together
    // with its negation.
    for (int c = 0; c < 16; c++) {
        const Cond cond = static_cast<Cond>(c);
        for (Width w : {Width::b32, Width::b64}) {
            const bool wide = w == Width::b64;
            for (std::size_t i = 0; i < std::size(value_regs); i++) {
                const Reg d = value_regs[i];
                // The operands are picked by rotation instead of crossing all triples. The offsets
                // depend on c so that roles also coincide: d is a for c = 12 (3 + 12 = 15) and d
                // is b for c = 4 (7 + 8 = 15). Then setcc overwrites a register that was just
                // compared.
                const Reg a = value_regs[(i + 3 + c) % 15], b = value_regs[(i + 7 + 2 * c) % 15];
                const std::string what = "cmp/setcc " + std::to_string(c) + " " + name64(d) + " from " + name64(a) + ", " + name64(b);
                Harness h([&](Emitter& e) {
                    e.cmp(w, a, b);
                    e.setcc(cond, d);
                });
                ASSERT_TRUE(h.ok());
                for (int k = 0; k < fuzz.cases; k++) {
                    Machine in = random_machine(fuzz.rng);
                    related(in, a, b);
                    // The copy must come after the operands are planted and before the run,
                    // because the run turns in into the actual result.
                    Machine expected = in;
                    // The whole register must become 0 or 1. The bare x86 setcc writes a single
                    // byte, so the emitter has to clear the rest, and without disturbing the flags
                    // that cmp has just set.
                    expected.gpr[n(d)] = holds(cond, sub_flags(in.gpr[n(a)], in.gpr[n(b)], wide)) ? 1 : 0;
                    h.run(in);
                    expect_same_state(expected, in, what);
                }
                // Against an immediate, and a conditional move on the same flags.
                const int32_t imm = static_cast<int32_t>(emitter_value(fuzz.rng));
                // s lies 11 places on from d and so is never the same register. The two hold
                // independent values, which makes a wrongly taken or skipped move visible.
                const Reg s = value_regs[(i + 11) % 15];
                Harness hi([&](Emitter& e) {
                    e.cmp_imm(w, a, imm);
                    e.cmov(cond, w, d, s);
                });
                ASSERT_TRUE(hi.ok());
                for (int k = 0; k < fuzz.cases; k++) {
                    Machine in = random_machine(fuzz.rng);
                    // A random register would almost never equal the immediate, so the first case
                    // forces equality; otherwise the equal outcome would go nearly untested here.
                    if (k == 0) in.gpr[n(a)] = static_cast<uint64_t>(static_cast<int64_t>(imm));
                    Machine expected = in;
                    // The immediate is sign-extended to 64 bits, as the 64-bit cmp does; the
                    // 32-bit compare uses only its low half.
                    const bool taken = holds(cond, sub_flags(in.gpr[n(a)], static_cast<uint64_t>(static_cast<int64_t>(imm)), wide));
                    // Both candidates are read from in before the run changes it.
                    const uint64_t moved = taken ? in.gpr[n(s)] : in.gpr[n(d)];
                    // A 32-bit cmov clears the upper half whether or not it moves.
                    expected.gpr[n(d)] = wide ? moved : low32(moved);
                    hi.run(in);
                    expect_same_state(expected, in, what + " / cmp imm, cmov from " + name64(s));
                }
                if (HasFailure()) return;
            }
        }
    }
}

// The CPU uses only the low 5 bits of a count for 32-bit operands and the low 6 for 64-bit ones.
// Both ways of giving a count are run, as an immediate and in cl.
TEST(X64EmitterTest, ShiftsAndRotatesMaskTheirCounts) {
    kit::Fuzz fuzz(99004, 3);
    struct ShiftCase {
        Shift op;
        Width w;
    };
    // Rotates are listed at 64 bits only, so the reference below has no 32-bit rotate.
    const ShiftCase shifts[] = {{Shift::shl, Width::b32}, {Shift::shr, Width::b32}, {Shift::sar, Width::b32},
                                {Shift::shl, Width::b64}, {Shift::shr, Width::b64}, {Shift::sar, Width::b64},
                                {Shift::rol, Width::b64}, {Shift::ror, Width::b64}};
    // Reference for a shift or rotate. It masks the count first, both to match the CPU and because
    // C++ leaves a shift by the operand's width or more undefined.
    const auto shifted = [](Shift op, Width w, uint64_t v, unsigned count) -> uint64_t {
        if (w == Width::b32) {
            const uint32_t x = static_cast<uint32_t>(v);
            count &= 31;
            switch (op) {
                case Shift::shl: return uint32_t{x << count};
                case Shift::shr: return uint32_t{x >> count};
                // Shifting as int32_t copies the sign bit down, and going back through uint32_t
                // keeps the upper half clear: 0x80000000 shifted by 4 gives 0xF8000000, not a
                // value with ones in the top half.
                case Shift::sar: return static_cast<uint32_t>(static_cast<int32_t>(x) >> count);
                // Not reached, as the table holds no 32-bit rotate.
                default: return 0;
            }
        }
        count &= 63;
        switch (op) {
            case Shift::shl: return v << count;
            case Shift::shr: return v >> count;
            case Shift::sar: return static_cast<uint64_t>(static_cast<int64_t>(v) >> count);
            case Shift::rol: return std::rotl(v, static_cast<int>(count));
            case Shift::ror: return std::rotr(v, static_cast<int>(count));
        }
        return 0;
    };
    for (const ShiftCase& sc : shifts) {
        // A 32-bit shift whose masked count is 0 is left out: whether it clears the upper half
        // is not something the generator relies on.
        const std::vector<unsigned> counts = sc.w == Width::b64 ? std::vector<unsigned>{0, 1, 2, 31, 32, 33, 63, 64 + 5}
                                                                : std::vector<unsigned>{1, 2, 16, 31, 32 + 4};
        // The counts above the operand size go to the emitter unmasked: 64 + 5 must act as 5 and
        // 32 + 4 as 4.
        for (unsigned count : counts) {
            check_body(fuzz, "shift imm " + std::to_string(count),
                       [&](Emitter& e) { for (Reg r : value_regs) e.shift_imm(sc.op, sc.w, r, static_cast<uint8_t>(count)); },
                       [&](Machine& m) { for (Reg r : value_regs) m.gpr[n(r)] = shifted(sc.op, sc.w, m.gpr[n(r)], count); },
                       fuzz.cases);
        }
        for (Reg d : value_regs) {
            // d runs over rcx too, where the same register supplies the value and the count; the
            // reference reads both before it stores. For 32-bit forms the setup turns a masked
            // count of 0 into 1 by setting the lowest bit of rcx.
            check_body(fuzz, std::string("shift by cl ") + name64(d), [&](Emitter& e) { e.shift_cl(sc.op, sc.w, d); },
                       [&](Machine& m) { m.gpr[n(d)] = shifted(sc.op, sc.w, m.gpr[n(d)], static_cast<unsigned>(m.gpr[1])); },
                       fuzz.cases, [&](Machine& m) {
                           // Counts whose masked value is 0 only for the 64-bit forms (see above).
                           if (sc.w == Width::b32 && (m.gpr[1] & 31) == 0) m.gpr[1] |= 1;
                       });
        }
        if (HasFailure()) return;
    }
}

// These instructions work on the fixed pair rdx:rax, entries 2 and 0 of gpr, and only the other
// operand is free. The cases to watch are those where that operand is itself rax or rdx.
TEST(X64EmitterTest, WideMultiplyAndDivideWithEveryOperandRegister) {
    kit::Fuzz fuzz(99005, 6);
    for (bool is_signed : {false, true}) {
        for (Reg s : value_regs) {
            check_body(fuzz, std::string(is_signed ? "imul " : "mul ") + name64(s), [&](Emitter& e) { e.mul_wide(is_signed, s); },
                       [&](Machine& m) {
                           // Both factors are copied before any result is stored, because s may be
                           // rax or rdx, which the product overwrites.
                           const uint64_t a = m.gpr[0], b = m.gpr[n(s)];
                           if (is_signed) {
                               // The factors are widened with their sign, and a product of two
                               // 64-bit values always fits in 128 bits. With rax = -1 and a factor
                               // of 2, rdx becomes all ones; the unsigned form of the same bits
                               // leaves 1 in rdx.
                               const __int128 p = static_cast<__int128>(static_cast<int64_t>(a)) * static_cast<int64_t>(b);
                               m.gpr[0] = static_cast<uint64_t>(p);
                               m.gpr[2] = static_cast<uint64_t>(static_cast<unsigned __int128>(p) >> 64);
                           } else {
                               const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
                               m.gpr[0] = static_cast<uint64_t>(p);
                               m.gpr[2] = static_cast<uint64_t>(p >> 64);
                           }
                       },
                       fuzz.cases);
        }
    }
    // Division of rdx:rax; rdx cannot be the divisor.
    for (Reg s : value_regs) {
        // A 64-bit unsigned division faults unless rdx is below the divisor, and rdx is never
        // below itself. In the signed case cqo would overwrite the divisor before it is used.
        if (s == Reg::rdx) continue;
        const bool divisor_is_rax = s == Reg::rax;
        check_body(fuzz, std::string("div 64 ") + name64(s), [&](Emitter& e) { e.div(false, Width::b64, s); },
                   [&](Machine& m) {
                       // Copied first, since with rax as divisor the next store to gpr[0] would
                       // destroy it before the remainder is taken.
                       const uint64_t d = m.gpr[n(s)];
                       const unsigned __int128 x = (static_cast<unsigned __int128>(m.gpr[2]) << 64) | m.gpr[0];
                       m.gpr[0] = static_cast<uint64_t>(x / d);
                       m.gpr[2] = static_cast<uint64_t>(x % d);
                   },
                   fuzz.cases, [&](Machine& m) {
                       // A zero divisor would raise a CPU fault instead of giving a result. This
                       // has to come before the next line, which takes a remainder by the same
                       // register.
                       if (m.gpr[n(s)] == 0) m.gpr[n(s)] = 3;
                       // Reducing rdx below the divisor bounds the quotient below 2^64. With
                       // divisor 4 and rdx = 10, rdx becomes 2, and rax = 0 then gives a quotient
                       // of 2^63. With rax as divisor rdx is 0, so the result is 1 with remainder
                       // 0.
                       m.gpr[2] = divisor_is_rax ? 0 : m.gpr[2] % m.gpr[n(s)];  // the quotient fits
                   });
        check_body(fuzz, std::string("cqo; idiv 64 ") + name64(s),
                   [&](Emitter& e) {
                       // cqo fills rdx with copies of rax's sign bit, so the dividend is just rax
                       // sign-extended. That is why the setup leaves rdx random and the reference
                       // divides plain 64-bit values.
                       e.cqo();
                       e.div(true, Width::b64, s);
                   },
                   [&](Machine& m) {
                       const int64_t a = static_cast<int64_t>(m.gpr[0]), d = static_cast<int64_t>(m.gpr[n(s)]);
                       // C++ and idiv both round toward zero and give the remainder the sign of
                       // the dividend: -7 / 2 is -3 with remainder -1.
                       m.gpr[0] = static_cast<uint64_t>(a / d);
                       m.gpr[2] = static_cast<uint64_t>(a % d);
                   },
                   fuzz.cases, [&](Machine& m) {
                       if (m.gpr[n(s)] == 0) m.gpr[n(s)] = 5;
                       // The lowest 64-bit integer divided by -1 is 2^63, which does not fit: the
                       // CPU faults and C++ leaves it undefined. The dividend is replaced by 7 for
                       // that one pair.
                       if (m.gpr[n(s)] == ~uint64_t{0} && m.gpr[0] == 0x8000000000000000) m.gpr[0] = 7;
                   });
        check_body(fuzz, std::string("div 32 ") + name32(s), [&](Emitter& e) { e.div(false, Width::b32, s); },
                   [&](Machine& m) {
                       const uint64_t d = low32(m.gpr[n(s)]);
                       // The dividend is made of the low halves of rdx and rax. Their upper halves
                       // must play no part, and both results clear them.
                       const uint64_t x = (low32(m.gpr[2]) << 32) | low32(m.gpr[0]);
                       m.gpr[0] = low32(x / d);
                       m.gpr[2] = low32(x % d);
                   },
                   fuzz.cases, [&](Machine& m) {
                       // Only the low half counts as the divisor. Setting bits in it keeps the
                       // upper half random, so a division wrongly done at 64 bits still shows.
                       if (low32(m.gpr[n(s)]) == 0) m.gpr[n(s)] |= 9;
                       m.gpr[2] = divisor_is_rax ? 0 : low32(m.gpr[2]) % low32(m.gpr[n(s)]);
                   });
        if (HasFailure()) return;
    }
}

// --- Memory -----------------------------------------------------------------------------------

struct MemoryForm {
    const char* name;
    // Forms with an immediate ignore value. The floating point forms use the xmm register with the
    // same number as the general register passed in.
    void (*emit)(Emitter&, Reg value, const Mem& address);
    // Applies the access at `offset` of the state's memory.
    void (*reference)(Machine& m, Reg value, int offset);
};

// memcpy allows any byte offset, aligned or not, without breaking C++ aliasing rules. Nothing
// checks the range, so callers must keep offset plus the size of T inside mem.
template <typename T>
T read_mem(const Machine& m, int offset) {
    T v;
    std::memcpy(&v, m.mem + offset, sizeof v);
    return v;
}
// The size written is that of T, deduced from the argument. The store rows cast their value to
// pick how many bytes change, and the neighbouring bytes stay as they were so that a store that is
// too wide shows.
template <typename T>
void write_mem(Machine& m, int offset, T v) {
    std::memcpy(m.mem + offset, &v, sizeof v);
}

// Loads must define the whole register: zero-extending and plain 32-bit loads clear the rest, sx
// loads copy the sign, and movss from memory clears the bits above the single. The 64-bit
// immediate store has only a sign-extended 32-bit immediate, so -0x81 must land as
// 0xFFFFFFFFFFFFFF7F.
const MemoryForm memory_forms[] = {
    {"load 64", [](Emitter& e, Reg v, const Mem& a) { e.load(Width::b64, v, a); },
     [](Machine& m, Reg v, int o) { m.gpr[n(v)] = read_mem<uint64_t>(m, o); }},
    {"load 32", [](Emitter& e, Reg v, const Mem& a) { e.load(Width::b32, v, a); },
     [](Machine& m, Reg v, int o) { m.gpr[n(v)] = read_mem<uint32_t>(m, o); }},
    {"load sx 8", [](Emitter& e, Reg v, const Mem& a) { e.load_sx(Width::b8, v, a); },
     [](Machine& m, Reg v, int o) { m.gpr[n(v)] = static_cast<uint64_t>(int64_t{read_mem<int8_t>(m, o)}); }},
    {"load sx 16", [](Emitter& e, Reg v, const Mem& a) { e.load_sx(Width::b16, v, a); },
     [](Machine& m, Reg v, int o) { m.gpr[n(v)] = static_cast<uint64_t>(int64_t{read_mem<int16_t>(m, o)}); }},
    {"load sx 32", [](Emitter& e, Reg v, const Mem& a) { e.load_sx(Width::b32, v, a); },
     [](Machine& m, Reg v, int o) { m.gpr[n(v)] = static_cast<uint64_t>(int64_t{read_mem<int32_t>(m, o)}); }},
    {"load zx 8", [](Emitter& e, Reg v, const Mem& a) { e.load_zx(Width::b8, v, a); },
     [](Machine& m, Reg v, int o) { m.gpr[n(v)] = read_mem<uint8_t>(m, o); }},
    {"load zx 16", [](Emitter& e, Reg v, const Mem& a) { e.load_zx(Width::b16, v, a); },
     [](Machine& m, Reg v, int o) { m.gpr[n(v)] = read_mem<uint16_t>(m, o); }},
    {"load zx 32", [](Emitter& e, Reg v, const Mem& a) { e.load_zx(Width::b32, v, a); },
     [](Machine& m, Reg v, int o) { m.gpr[n(v)] = read_mem<uint32_t>(m, o); }},
    {"store 8", [](Emitter& e, Reg v, const Mem& a) { e.store(Width::b8, a, v); },
     [](Machine& m, Reg v, int o) { write_mem(m, o, static_cast<uint8_t>(m.gpr[n(v)])); }},
    {"store 16", [](Emitter& e, Reg v, const Mem& a) { e.store(Width::b16, a, v); },
     [](Machine& m, Reg v, int o) { write_mem(m, o, static_cast<uint16_t>(m.gpr[n(v)])); }},
    {"store 32", [](Emitter& e, Reg v, const Mem& a) { e.store(Width::b32, a, v); },
     [](Machine& m, Reg v, int o) { write_mem(m, o, static_cast<uint32_t>(m.gpr[n(v)])); }},
    {"store 64", [](Emitter& e, Reg v, const Mem& a) { e.store(Width::b64, a, v); },
     [](Machine& m, Reg v, int o) { write_mem(m, o, m.gpr[n(v)]); }},
    {"store imm 8", [](Emitter& e, Reg, const Mem& a) { e.store_imm(Width::b8, a, -2); },
     [](Machine& m, Reg, int o) { write_mem(m, o, uint8_t{0xFE}); }},
    {"store imm 16", [](Emitter& e, Reg, const Mem& a) { e.store_imm(Width::b16, a, 0x8001); },
     [](Machine& m, Reg, int o) { write_mem(m, o, uint16_t{0x8001}); }},
    {"store imm 32", [](Emitter& e, Reg, const Mem& a) { e.store_imm(Width::b32, a, INT32_MIN); },
     [](Machine& m, Reg, int o) { write_mem(m, o, uint32_t{0x80000000}); }},
    {"store imm 64", [](Emitter& e, Reg, const Mem& a) { e.store_imm(Width::b64, a, -0x81); },
     [](Machine& m, Reg, int o) { write_mem(m, o, uint64_t{0xFFFFFFFFFFFFFF7F}); }},
    {"movss load", [](Emitter& e, Reg v, const Mem& a) { e.fload(false, xmm(n(v)), a); },
     [](Machine& m, Reg v, int o) { m.xmm[n(v)] = read_mem<uint32_t>(m, o); }},
    {"movsd load", [](Emitter& e, Reg v, const Mem& a) { e.fload(true, xmm(n(v)), a); },
     [](Machine& m, Reg v, int o) { m.xmm[n(v)] = read_mem<uint64_t>(m, o); }},
    {"movss store", [](Emitter& e, Reg v, const Mem& a) { e.fstore(false, a, xmm(n(v))); },
     [](Machine& m, Reg v, int o) { write_mem(m, o, static_cast<uint32_t>(m.xmm[n(v)])); }},
    {"movsd store", [](Emitter& e, Reg v, const Mem& a) { e.fstore(true, a, xmm(n(v))); },
     [](Machine& m, Reg v, int o) { write_mem(m, o, m.xmm[n(v)]); }},
};

// 127 and -128 are the ends of the one-byte displacement, 128 and -129 the first that take four
// bytes. Zero matters because rbp and r13 have no form without a displacement and must get an
// explicit one.
const int32_t base_displacements[] = {0, 1, -1, 8, 127, -128, 128, -129, 0x12345, INT32_MAX, INT32_MIN};
// These stay small and non-negative because rsp cannot be moved to suit the address. Even with an
// index of 3 scaled by 8, an 8-byte access at 200 ends at 200 + 24 + 8 = 232, inside the 256
// bytes.
const int32_t stack_displacements[] = {0, 1, 8, 127, 128, 200};

// One access at a known place: for rsp the state's memory is on the stack at [rsp, rsp+256);
// otherwise the base (and index) registers are set so that the address lands `offset` bytes into
// it. With the same register as base and index, the offset is moved on (at most 8 bytes) until
// the register's value comes out whole.
Check access_check(const MemoryForm& form, Reg value, const Mem& address, int offset, uint64_t index_value) {
    std::string what = std::string(form.name) + " value " + name64(value) + " base " + name64(address.base);
    const bool indexed = address.kind == Mem::Kind::base_index;
    if (indexed) what += " index " + std::string(name64(address.index)) + "*" + std::to_string(address.scale);
    what += " disp " + std::to_string(address.disp);
    const bool on_stack = address.base == Reg::rsp;
    // The setup lambda may move the offset and the reference must then use the moved one. The two
    // share this integer, which has to outlive the function because the check runs after it
    // returns.
    auto final_offset = std::make_shared<int>(offset);
    return {what, {[&form, value, address](Emitter& e) { form.emit(e, value, address); }, on_stack},
            [&form, value, final_offset](Machine& m) { form.reference(m, value, *final_offset); },
            [=](Machine& m) {
                // Sign-extended as the CPU does it, so that subtracting disp below cancels exactly
                // modulo 2^64, also for INT32_MIN.
                const uint64_t disp = static_cast<uint64_t>(static_cast<int64_t>(address.disp));
                // Set before the base, so that when both are the same register the value computed
                // below replaces this one.
                if (indexed) m.gpr[n(address.index)] = index_value;
                if (on_stack) return;
                *final_offset = offset;
                // The target is a real address inside this state's mem, so it can only be worked
                // out here, on the state itself, and not when the check is built.
                uint64_t target = reinterpret_cast<uint64_t>(m.mem) + static_cast<uint64_t>(offset);
                if (indexed && address.base == address.index) {
                    // With one register in both roles the address is r * (1 + scale) + disp, so
                    // target - disp must be a multiple of 2, 3, 5 or 9. For scale 8 and a
                    // difference of 1000, eight steps reach 1008 and r becomes 112.
                    const uint64_t times = 1u + address.scale;
                    while ((target - disp) % times != 0) {
                        target++;
                        ++*final_offset;
                    }
                    m.gpr[n(address.base)] = (target - disp) / times;
                } else {
                    // The arithmetic is unsigned and wraps, like the CPU's own address sum. The
                    // index may therefore hold any 64-bit value, and the base makes up for it.
                    m.gpr[n(address.base)] = target - disp - (indexed ? index_value * address.scale : 0);
                }
            }};
}

TEST(X64EmitterTest, MemoryThroughEveryBaseIndexAndDisplacement) {
    kit::Fuzz fuzz(99006, 1);
    // One counter picks the value register, the scale and the displacement, so these rotate
    // through the base and index pairs instead of multiplying the number of checks.
    int k = 0;
    for (const MemoryForm& form : memory_forms) {
        std::vector<Check> checks;
        // [base + disp]
        for (Reg base : all_regs) {
            const bool on_stack = base == Reg::rsp;
            const std::vector<int32_t> disps =
                on_stack ? std::vector<int32_t>(std::begin(stack_displacements), std::end(stack_displacements))
                         : std::vector<int32_t>(std::begin(base_displacements), std::end(base_displacements));
            for (int32_t disp : disps) {
                const Reg value = value_regs[k++ % 15];
                // For rsp the displacement itself is the offset. Elsewhere an offset of at most
                // 239 leaves room for an 8-byte access within the 256 bytes.
                const int offset = on_stack ? disp : static_cast<int>(fuzz.rng() % 240);
                checks.push_back(access_check(form, value, at(base, disp), offset, 0));
            }
        }
        // [base + index * scale + disp]
        for (Reg base : all_regs) {
            // The index comes from value_regs because x86 has no encoding for rsp as an index; its
            // number there means no index.
            for (Reg index : value_regs) {
                const uint8_t scale = static_cast<uint8_t>(1 << (k % 4));
                const Reg value = value_regs[k++ % 15];
                if (base == Reg::rsp) {
                    // The index is kept to 0 to 3, since with rsp as base no other register can
                    // pull a large index back into the memory.
                    const uint64_t i = fuzz.rng() % 4;
                    const int32_t disp = stack_displacements[k % std::size(stack_displacements)];
                    checks.push_back(access_check(form, value, at(base, index, scale, disp), static_cast<int>(disp + i * scale), i));
                } else {
                    const int32_t disp = base_displacements[k % std::size(base_displacements)];
                    // The limit is 232 instead of 240 because access_check may move the offset up
                    // by as much as 8: 231 + 8 + 8 bytes ends at 247, still inside.
                    checks.push_back(access_check(form, value, at(base, index, scale, disp),
                                                  static_cast<int>(fuzz.rng() % 232), emitter_value(fuzz.rng)));
                }
            }
        }
        run_checks(fuzz, checks, fuzz.cases);
        if (HasFailure()) return;
    }
}

// [absolute address]: memory mapped below 2 GiB, where a sign-extended 32-bit address reaches.
TEST(X64EmitterTest, MemoryAtAnAbsoluteAddress) {
    kit::Fuzz fuzz(99007, 1);
    // MAP_32BIT asks for an address in the first 2 GiB, so the cast to int32_t below stays
    // positive and sign extension gives back the same address.
    void* low = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    ASSERT_NE(low, MAP_FAILED);
    auto* bytes = static_cast<uint8_t*>(low);
    int k = 0;
    for (const MemoryForm& form : memory_forms) {
        const Reg value = value_regs[k++ % 15];
        const int offset = static_cast<int>(fuzz.rng() % 240);
        const auto address = static_cast<int32_t>(reinterpret_cast<uintptr_t>(bytes + offset));
        Harness h([&](Emitter& e) { form.emit(e, value, absolute(address)); });
        ASSERT_TRUE(h.ok());
        Machine m = random_machine(fuzz.rng);
        // The reference works on the copy's own mem at the same offset, while the emitted code
        // works on the low page.
        Machine expected = m;
        form.reference(expected, value, offset);
        // The page takes the state's memory before the run and gives it back after. Without the
        // copy back, stores would be missing from m; without the copy in, loads would read stale
        // bytes.
        std::memcpy(bytes, m.mem, sizeof m.mem);
        h.run(m);
        std::memcpy(m.mem, bytes, sizeof m.mem);
        expect_same_state(expected, m, std::string(form.name) + " absolute");
    }
    munmap(low, 4096);
}

// lea only computes, so the registers need no setup and may hold any value; the sums wrap modulo
// 2^64 on both sides.
TEST(X64EmitterTest, LeaAddsBaseScaledIndexAndDisplacement) {
    kit::Fuzz fuzz(99008, 2);
    int k = 0;
    std::vector<Check> checks;
    for (Reg d : value_regs) {
        for (Reg base : value_regs) {
            const int32_t disp = base_displacements[k % std::size(base_displacements)];
            // 7 shares no factor with 15, so the index steps through all fifteen registers and at
            // times meets the base or the destination. The reference reads the old values before
            // storing, as the instruction does.
            const Reg index = value_regs[(k * 7 + 3) % 15];
            const uint8_t scale = static_cast<uint8_t>(1 << (k % 4));
            const uint64_t wide_disp = static_cast<uint64_t>(int64_t{disp});
            k++;
            // Captured by value, because these locals are gone by the time the checks run after
            // both loops.
            checks.push_back({std::string("lea ") + name64(d) + " [" + name64(base) + "+disp]",
                              {[=](Emitter& e) { e.lea(d, at(base, disp)); }},
                              [=](Machine& m) { m.gpr[n(d)] = m.gpr[n(base)] + wide_disp; }});
            checks.push_back({std::string("lea ") + name64(d) + " [" + name64(base) + "+" + name64(index) + "*s+disp]",
                              {[=](Emitter& e) { e.lea(d, at(base, index, scale, disp)); }},
                              [=](Machine& m) { m.gpr[n(d)] = m.gpr[n(base)] + m.gpr[n(index)] * scale + wide_disp; }});
        }
    }
    run_checks(fuzz, checks, fuzz.cases);
}

// --- Floating point ---------------------------------------------------------------------------

float as_f32(uint64_t bits) { return std::bit_cast<float>(static_cast<uint32_t>(bits)); }
// Reinterprets the bits instead of converting the number: 0x3FF0000000000000 reads as 1.0.
double as_f64(uint64_t bits) { return std::bit_cast<double>(bits); }
// A single in the low half; the upper half of the 64 bits kept.
uint64_t put_f32(uint64_t old, float f) { return (old & 0xFFFFFFFF00000000u) | std::bit_cast<uint32_t>(f); }
// Results are compared as bits, so 0.0 and -0.0 count as different even though they compare equal
// as doubles.
uint64_t f64_bits(double d) { return std::bit_cast<uint64_t>(d); }

// Finite values of moderate size (no NaN: x86 and C++ may pick different NaNs).
float moderate_float(std::mt19937& rng) {
    // Keeps a random sign and 23 fraction bits and plants an exponent field of 100 to 153. With
    // the bias of 127 the size lies from 2^-27 to just under 2^27, so no sum, product or quotient
    // of two of them overflows.
    const uint32_t bits = (rng() & 0x807FFFFFu) | ((100u + rng() % 54u) << 23);
    return std::bit_cast<float>(bits);
}
double moderate_double(std::mt19937& rng) {
    // The exponent field is 1000 to 1045 with a bias of 1023, so sizes run from 2^-23 to just
    // under 2^23. That also lies well within the range of a single, which the narrowing conversion
    // needs.
    const uint64_t bits = (((uint64_t{rng()} << 32) | rng()) & 0x800FFFFFFFFFFFFFu) | (uint64_t{1000u + rng() % 46u} << 52);
    return std::bit_cast<double>(bits);
}

// Like RegisterForm, but on the low 64 bits of the xmm registers, passed as raw bits. The old dst
// is needed even by a conversion, since single results replace only the low 32 bits.
struct FloatForm {
    const char* name;
    bool dbl;  // inputs are doubles
    void (*emit)(Emitter&, Xmm dst, Xmm src);
    uint64_t (*reference)(uint64_t dst, uint64_t src);
};

// Scalar single operations leave the bits above the result alone, hence put_f32 on the old dst,
// also for cvtsd2ss. Double results and cvtss2sd replace all 64 bits. The operand order matters
// for sub and div, where swapped registers would give another value.
const FloatForm float_forms[] = {
    {"addss", false, [](Emitter& e, Xmm d, Xmm s) { e.fop(FloatOp::add, false, d, s); },
     [](uint64_t d, uint64_t s) { return put_f32(d, as_f32(d) + as_f32(s)); }},
    {"subss", false, [](Emitter& e, Xmm d, Xmm s) { e.fop(FloatOp::sub, false, d, s); },
     [](uint64_t d, uint64_t s) { return put_f32(d, as_f32(d) - as_f32(s)); }},
    {"mulss", false, [](Emitter& e, Xmm d, Xmm s) { e.fop(FloatOp::mul, false, d, s); },
     [](uint64_t d, uint64_t s) { return put_f32(d, as_f32(d) * as_f32(s)); }},
    {"divss", false, [](Emitter& e, Xmm d, Xmm s) { e.fop(FloatOp::div, false, d, s); },
     [](uint64_t d, uint64_t s) { return put_f32(d, as_f32(d) / as_f32(s)); }},
    {"addsd", true, [](Emitter& e, Xmm d, Xmm s) { e.fop(FloatOp::add, true, d, s); },
     [](uint64_t d, uint64_t s) { return f64_bits(as_f64(d) + as_f64(s)); }},
    {"subsd", true, [](Emitter& e, Xmm d, Xmm s) { e.fop(FloatOp::sub, true, d, s); },
     [](uint64_t d, uint64_t s) { return f64_bits(as_f64(d) - as_f64(s)); }},
    {"mulsd", true, [](Emitter& e, Xmm d, Xmm s) { e.fop(FloatOp::mul, true, d, s); },
     [](uint64_t d, uint64_t s) { return f64_bits(as_f64(d) * as_f64(s)); }},
    {"divsd", true, [](Emitter& e, Xmm d, Xmm s) { e.fop(FloatOp::div, true, d, s); },
     [](uint64_t d, uint64_t s) { return f64_bits(as_f64(d) / as_f64(s)); }},
    {"movaps", true, [](Emitter& e, Xmm d, Xmm s) { e.fmov(d, s); }, [](uint64_t, uint64_t s) { return s; }},
    {"cvtss2sd", false, [](Emitter& e, Xmm d, Xmm s) { e.float_to_double(d, s); },
     [](uint64_t, uint64_t s) { return f64_bits(static_cast<double>(as_f32(s))); }},
    {"cvtsd2ss", true, [](Emitter& e, Xmm d, Xmm s) { e.double_to_float(d, s); },
     [](uint64_t d, uint64_t s) { return put_f32(d, static_cast<float>(as_f64(s))); }},
};

// Fills every xmm register, so any pair under test has usable inputs. For singles the upper half
// keeps its random bits, which lets the comparison notice an operation that touches them.
void plant_floats(Machine& m, bool dbl, std::mt19937& rng) {
    for (uint64_t& x : m.xmm)
        x = dbl ? f64_bits(moderate_double(rng)) : put_f32(x, moderate_float(rng));
}

TEST(X64EmitterTest, FloatArithmeticMovesAndConversionsWithEveryPairOfRegisters) {
    kit::Fuzz fuzz(99009, 3);
    for (const FloatForm& form : float_forms) {
        std::vector<Check> checks;
        // Pairs with d equal to s are part of the 256: subtraction then gives zero and division
        // exactly 1.
        for (int d = 0; d < 16; d++)
            for (int s = 0; s < 16; s++)
                checks.push_back({std::string(form.name) + " xmm" + std::to_string(d) + ", xmm" + std::to_string(s),
                                  {[&form, d, s](Emitter& e) { form.emit(e, xmm(d), xmm(s)); }},
                                  [&form, d, s](Machine& m) { m.xmm[d] = form.reference(m.xmm[d], m.xmm[s]); },
                                  [&form, &fuzz](Machine& m) { plant_floats(m, form.dbl, fuzz.rng); }});
        run_checks(fuzz, checks, fuzz.cases);
        if (HasFailure()) return;
    }
}

// The integer a truncating conversion gives: the value toward zero, or the "integer indefinite"
// (only the sign bit set) for NaN and values out of range.
uint64_t truncated(double v, bool wide) {
    if (wide) {
        // Written as a negated range test so that NaN, for which both comparisons are false, also
        // takes this branch. 2^63 is excluded at the top, while -2^63 is exact and fits.
        if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return 0x8000000000000000u;
        return static_cast<uint64_t>(static_cast<int64_t>(v));
    }
    // The lower bound is one further down and exclusive, because the fraction is dropped:
    // -2147483648.5 truncates to -2147483648, which fits. At 64 bits no double lies between -2^63
    // and -2^63 - 1, so the plain bound is enough there.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return 0x80000000u;
    // The 32-bit result is zero-extended, as a write to a 32-bit register is: -1.5 gives
    // 0x00000000FFFFFFFF.
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

// Covers instructions with one operand in each register file. The two files never overlap, so x
// and r are always separate storage, whatever their numbers.
struct MixedForm {
    const char* name;
    void (*emit)(Emitter&, Xmm x, Reg r);
    // Both values are passed by reference because the direction differs by row: some write x, some
    // write r, and the negate and absolute value rows write both.
    void (*reference)(uint64_t& x, uint64_t& r);
    int inputs;  // 0: random bits, 1: singles in x, 2: doubles in x, 3: integers near the float ranges
};

// A movd into xmm clears the rest of the 64 bits, while cvtsi2ss keeps the old upper half. In the
// fneg and fabs rows the scratch register must end up with the same bits as x: negating the single
// 1.0 turns 0x3F800000 into 0xBF800000 in both.
const MixedForm mixed_forms[] = {
    {"movd xmm, r32", [](Emitter& e, Xmm x, Reg r) { e.to_xmm(Width::b32, x, r); }, [](uint64_t& x, uint64_t& r) { x = low32(r); }, 0},
    {"movq xmm, r64", [](Emitter& e, Xmm x, Reg r) { e.to_xmm(Width::b64, x, r); }, [](uint64_t& x, uint64_t& r) { x = r; }, 0},
    {"movd r32, xmm", [](Emitter& e, Xmm x, Reg r) { e.from_xmm(Width::b32, r, x); }, [](uint64_t& x, uint64_t& r) { r = low32(x); }, 0},
    {"movq r64, xmm", [](Emitter& e, Xmm x, Reg r) { e.from_xmm(Width::b64, r, x); }, [](uint64_t& x, uint64_t& r) { r = x; }, 0},
    {"cvtsi2ss r32", [](Emitter& e, Xmm x, Reg r) { e.int_to_float(false, Width::b32, x, r); },
     [](uint64_t& x, uint64_t& r) { x = put_f32(x, static_cast<float>(static_cast<int32_t>(r))); }, 3},
    {"cvtsi2ss r64", [](Emitter& e, Xmm x, Reg r) { e.int_to_float(false, Width::b64, x, r); },
     [](uint64_t& x, uint64_t& r) { x = put_f32(x, static_cast<float>(static_cast<int64_t>(r))); }, 3},
    {"cvtsi2sd r32", [](Emitter& e, Xmm x, Reg r) { e.int_to_float(true, Width::b32, x, r); },
     [](uint64_t& x, uint64_t& r) { x = f64_bits(static_cast<double>(static_cast<int32_t>(r))); }, 3},
    {"cvtsi2sd r64", [](Emitter& e, Xmm x, Reg r) { e.int_to_float(true, Width::b64, x, r); },
     [](uint64_t& x, uint64_t& r) { x = f64_bits(static_cast<double>(static_cast<int64_t>(r))); }, 3},
    {"cvttss2si r32", [](Emitter& e, Xmm x, Reg r) { e.float_to_int(false, Width::b32, r, x); },
     [](uint64_t& x, uint64_t& r) { r = truncated(as_f32(x), false); }, 1},
    {"cvttss2si r64", [](Emitter& e, Xmm x, Reg r) { e.float_to_int(false, Width::b64, r, x); },
     [](uint64_t& x, uint64_t& r) { r = truncated(as_f32(x), true); }, 1},
    {"cvttsd2si r32", [](Emitter& e, Xmm x, Reg r) { e.float_to_int(true, Width::b32, r, x); },
     [](uint64_t& x, uint64_t& r) { r = truncated(as_f64(x), false); }, 2},
    {"cvttsd2si r64", [](Emitter& e, Xmm x, Reg r) { e.float_to_int(true, Width::b64, r, x); },
     [](uint64_t& x, uint64_t& r) { r = truncated(as_f64(x), true); }, 2},
    // Negate and absolute value go through the scratch register; a single comes back alone in
    // the register (the rest cleared).
    {"fneg single", [](Emitter& e, Xmm x, Reg r) { e.fneg(false, x, r); },
     [](uint64_t& x, uint64_t& r) { r = x = low32(x) ^ 0x80000000u; }, 1},
    {"fabs single", [](Emitter& e, Xmm x, Reg r) { e.fabs(false, x, r); },
     [](uint64_t& x, uint64_t& r) { r = x = low32(x) & 0x7FFFFFFFu; }, 1},
    {"fneg double", [](Emitter& e, Xmm x, Reg r) { e.fneg(true, x, r); },
     [](uint64_t& x, uint64_t& r) { r = x = x ^ 0x8000000000000000u; }, 2},
    {"fabs double", [](Emitter& e, Xmm x, Reg r) { e.fabs(true, x, r); },
     [](uint64_t& x, uint64_t& r) { r = x = x & 0x7FFFFFFFFFFFFFFFu; }, 2},
};

// Floats around the integer ranges' edges, NaN and infinities, and moderate values.
uint64_t conversion_input(std::mt19937& rng, bool dbl, uint64_t old) {
    // 2147483520 is the largest single below 2^31 and -2147483904 the first single beyond -2^31.
    // 9.2233720368547748e18 is the largest double below 2^63; as a single it rounds up to 2^63 and
    // so falls out of range.
    const double edges[] = {0.0, -0.0, 0.5, -0.5, 1.5, -2.5, 2147483520.0, 2147483648.0, -2147483648.0, -2147483904.0,
                            9.2233720368547748e18, -9.2233720368547758e18, 1e30, -1e30, std::nan(""), INFINITY, -INFINITY};
    // Half the draws come from the edges, which random bits would hardly hit. A moderate single
    // passes through double unchanged, so narrowing it again on the next line loses nothing.
    const double v = rng() % 2 ? edges[rng() % std::size(edges)] : (dbl ? moderate_double(rng) : moderate_float(rng));
    return dbl ? f64_bits(v) : put_f32(old, static_cast<float>(v));
}

TEST(X64EmitterTest, MovesAndConversionsBetweenGeneralAndXmmRegisters) {
    kit::Fuzz fuzz(99010, 3);
    for (const MixedForm& form : mixed_forms) {
        std::vector<Check> checks;
        for (int x = 0; x < 16; x++) {
            for (Reg r : value_regs) {
                checks.push_back({std::string(form.name) + " xmm" + std::to_string(x) + " " + name64(r),
                                  {[&form, x, r](Emitter& e) { form.emit(e, xmm(x), r); }},
                                  [&form, x, r](Machine& m) { form.reference(m.xmm[x], m.gpr[n(r)]); },
                                  [&form, &fuzz, x, r](Machine& m) {
                                      // Applied only when x is the source. The other forms keep
                                      // the random bits planted for the whole state.
                                      if (form.inputs == 1 || form.inputs == 2)
                                          m.xmm[x] = conversion_input(fuzz.rng, form.inputs == 2, m.xmm[x]);
                                      // Half the integers stay fully random and so are mostly
                                      // huge. The rest are shifted right by 0 to 39 as unsigned
                                      // values, which spreads them over many sizes, from a few
                                      // bits, where conversion is exact, to those where rounding
                                      // matters.
                                      if (form.inputs == 3 && fuzz.rng() % 2)
                                          m.gpr[n(r)] = sext32(m.gpr[n(r)]) >> (fuzz.rng() % 40);
                                  }});
            }
        }
        run_checks(fuzz, checks, fuzz.cases);
        if (HasFailure()) return;
    }
}

TEST(X64EmitterTest, FloatComparesSetTheUnsignedConditionsAndParityForNaN) {
    kit::Fuzz fuzz(99011, 4);
    // ucomiss and ucomisd report through carry, zero and parity and clear the sign and overflow
    // flags, so the signed conditions say nothing useful and are left out.
    const Cond conditions[] = {Cond::below, Cond::below_equal, Cond::equal, Cond::not_equal,
                               Cond::above, Cond::above_equal, Cond::parity, Cond::not_parity};
    // A small pool makes equal pairs common. It has both zeros, which must compare equal,
    // infinities, and a NaN, which compares unordered even with itself.
    const double pool[] = {1.0, -1.0, 0.0, -0.0, 2.5, 1e-30, INFINITY, -INFINITY, std::nan("")};
    for (bool dbl : {false, true}) {
        std::vector<Check> checks;
        int k = 0;
        for (int a = 0; a < 16; a++) {
            for (int b = 0; b < 16; b++) {
                // The 256 pairs share out the eight conditions, 32 pairs each per width, while the
                // result register rotates separately through fifteen.
                const Cond cond = conditions[k % std::size(conditions)];
                const Reg r = value_regs[k++ % 15];
                checks.push_back(
                    {std::string(dbl ? "ucomisd" : "ucomiss") + " xmm" + std::to_string(a) + ", xmm" + std::to_string(b) +
                         " setcc " + std::to_string(static_cast<int>(cond)) + " " + name64(r),
                     {[=](Emitter& e) {
                         e.fcompare(dbl, xmm(a), xmm(b));
                         e.setcc(cond, r);
                     }},
                     [=](Machine& m) {
                         // Widening a single to double is exact and keeps NaN a NaN, so one
                         // comparison serves both widths.
                         const double x = dbl ? as_f64(m.xmm[a]) : as_f32(m.xmm[a]);
                         const double y = dbl ? as_f64(m.xmm[b]) : as_f32(m.xmm[b]);
                         const bool unordered = std::isnan(x) || std::isnan(y);
                         // An unordered compare sets carry, zero and parity together. With a NaN,
                         // below, below_equal and equal therefore all hold and above does not, so
                         // only the parity condition tells NaN from a true equal.
                         const Flags f{unordered || x < y, unordered || x == y, false, false, unordered};
                         m.gpr[n(r)] = holds(cond, f) ? 1 : 0;
                     },
                     [&, dbl](Machine& m) {
                         for (uint64_t& x : m.xmm) {
                             const double v = pool[fuzz.rng() % std::size(pool)];
                             // The upper half keeps its random bits for singles, so a compare that
                             // wrongly reads 64 bits gives other flags.
                             x = dbl ? f64_bits(v) : put_f32(x, static_cast<float>(v));
                         }
                     }});
            }
        }
        run_checks(fuzz, checks, fuzz.cases);
        if (HasFailure()) return;
    }
}

}  // namespace
