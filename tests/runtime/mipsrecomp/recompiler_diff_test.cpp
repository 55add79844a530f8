// Live-compiled functions against the kit's MIPS interpreter, one instruction class at a time:
// seeded random functions of the class, each run from many seeded random states (both FR modes,
// all four rounding modes); every register, the memory window and the rounding mode must agree.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "recompile_harness.h"

namespace {

using namespace rctest;
using namespace kit::mips;
using Rng = std::mt19937;
using Maker = std::function<uint32_t(Rng&)>;

// Destinations: anything but ra (the return) and the window pointers a0, a1.
int dst(Rng& rng) {
    // The list leaves out 26 to 29 as well. EveryBranchWithItsDelaySlot relies on 26 being absent,
    // because it keeps ra there while random ALU words run. Register 0 is in the list, and since
    // run_both compares from register 1 up, a wrongly kept write to $zero shows through a later
    // read of it.
    static constexpr int regs[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30};
    return regs[rng() % std::size(regs)];
}
// The range is 0 to 30, so ra is never a source. After a link the two sides can hold different
// values in ra, and a read of it would carry that difference into registers that are compared.
int src(Rng& rng) { return static_cast<int>(rng() % 31); }
int16_t imm(Rng& rng) {
    // A third of the draws come from these edges. The logical forms cast the result to uint16_t,
    // so -1 becomes 0xFFFF and -0x8000 becomes 0x8000 there.
    static constexpr int16_t edges[] = {0, 1, -1, 0x7FFF, -0x8000, 31, 32, 63};
    return rng() % 3 == 0 ? edges[rng() % std::size(edges)] : static_cast<int16_t>(rng());
}
// Odd numbers come up for double operands too, so both sides must treat them alike with FR on and
// off.
int fr(Rng& rng) { return static_cast<int>(rng() % 32); }

const std::vector<Maker>& alu_makers() {
    // Built on the first call and then reused; the makers hold no state, and their randomness
    // comes from the generator passed in. C++ leaves the order of argument evaluation open, so the
    // same seed can give different words under a compiler that orders the calls to dst and src
    // differently. Operands are not bounded, so sums that overflow 32 or 64 bits occur, and both
    // sides must then agree.
    static const std::vector<Maker> m = {
        [](Rng& r) { return addu(dst(r), src(r), src(r)); },   [](Rng& r) { return add(dst(r), src(r), src(r)); },
        [](Rng& r) { return subu(dst(r), src(r), src(r)); },   [](Rng& r) { return sub(dst(r), src(r), src(r)); },
        [](Rng& r) { return daddu(dst(r), src(r), src(r)); },  [](Rng& r) { return dsubu(dst(r), src(r), src(r)); },
        [](Rng& r) { return and_(dst(r), src(r), src(r)); },   [](Rng& r) { return or_(dst(r), src(r), src(r)); },
        [](Rng& r) { return xor_(dst(r), src(r), src(r)); },   [](Rng& r) { return nor(dst(r), src(r), src(r)); },
        [](Rng& r) { return slt(dst(r), src(r), src(r)); },    [](Rng& r) { return sltu(dst(r), src(r), src(r)); },
        [](Rng& r) { return negu(dst(r), src(r)); },           [](Rng& r) { return addiu(dst(r), src(r), imm(r)); },
        [](Rng& r) { return addi(dst(r), src(r), imm(r)); },   [](Rng& r) { return daddiu(dst(r), src(r), imm(r)); },
        [](Rng& r) { return slti(dst(r), src(r), imm(r)); },   [](Rng& r) { return sltiu(dst(r), src(r), imm(r)); },
        [](Rng& r) { return andi(dst(r), src(r), static_cast<uint16_t>(imm(r))); },
        [](Rng& r) { return ori(dst(r), src(r), static_cast<uint16_t>(imm(r))); },
        [](Rng& r) { return xori(dst(r), src(r), static_cast<uint16_t>(imm(r))); },
        [](Rng& r) { return lui(dst(r), static_cast<uint16_t>(imm(r))); },
        [](Rng& r) { return dadd(dst(r), src(r), src(r)); },   [](Rng& r) { return dsub(dst(r), src(r), src(r)); },
        [](Rng& r) { return daddi(dst(r), src(r), imm(r)); },
    };
    return m;
}

const std::vector<Maker>& shift_makers() {
    // The immediate forms take 0 to 31, and the "32" forms add 32 to it: dsll32 with 5 shifts by
    // 37. The variable forms take the amount from a random register, which may exceed the width.
    // With 63 in that register, sllv uses the low five bits and shifts by 31, while dsllv uses six
    // and shifts by 63.
    static const std::vector<Maker> m = {
        [](Rng& r) { return sll(dst(r), src(r), static_cast<int>(r() % 32)); },
        [](Rng& r) { return srl(dst(r), src(r), static_cast<int>(r() % 32)); },
        [](Rng& r) { return sra(dst(r), src(r), static_cast<int>(r() % 32)); },
        [](Rng& r) { return sllv(dst(r), src(r), src(r)); },
        [](Rng& r) { return srlv(dst(r), src(r), src(r)); },
        [](Rng& r) { return srav(dst(r), src(r), src(r)); },
        [](Rng& r) { return dsll(dst(r), src(r), static_cast<int>(r() % 32)); },
        [](Rng& r) { return dsrl(dst(r), src(r), static_cast<int>(r() % 32)); },
        [](Rng& r) { return dsra(dst(r), src(r), static_cast<int>(r() % 32)); },
        [](Rng& r) { return dsll32(dst(r), src(r), static_cast<int>(r() % 32)); },
        [](Rng& r) { return dsrl32(dst(r), src(r), static_cast<int>(r() % 32)); },
        [](Rng& r) { return dsra32(dst(r), src(r), static_cast<int>(r() % 32)); },
        [](Rng& r) { return dsllv(dst(r), src(r), src(r)); },
        [](Rng& r) { return dsrlv(dst(r), src(r), src(r)); },
        [](Rng& r) { return dsrav(dst(r), src(r), src(r)); },
    };
    return m;
}

// Multiply or divide, then hi and lo read out (or written first and read back).
std::vector<uint32_t> muldiv_group(Rng& r) {
    // Operands are arbitrary registers, $zero among them, so division by zero and the most
    // negative value divided by -1 can both occur. The interpreter's hi and lo are the expected
    // result in those cases too.
    static const std::vector<uint32_t (*)(int, int)> ops = {mult, multu, div, divu, dmult, dmultu, ddiv, ddivu};
    // run_both does not compare hi and lo, so a group has to copy them into general registers to
    // have them checked. Both forms write hi and lo before reading them, because load_context does
    // not take them from the random state.
    if (r() % 6 == 0) return {mthi(src(r)), mtlo(src(r)), mfhi(dst(r)), mflo(dst(r))};
    // The two destinations may be the same register; the later mfhi then wins.
    return {ops[r() % ops.size()](src(r), src(r)), mflo(dst(r)), mfhi(dst(r))};
}

// Loads and stores through the window pointers a0 and a1: aligned forms at multiples of their
// size, the unaligned forms at every offset.
int16_t offset(Rng& r, int size) { return static_cast<int16_t>(size * (static_cast<int>(r() % 17) - 8)); }
// Pointers are 8-byte aligned, so -16 to 16 reaches each position within a doubleword, on both
// sides of the pointer.
int16_t any_offset(Rng& r) { return static_cast<int16_t>(static_cast<int>(r() % 33) - 16); }
// random_state places a pointer 64 to 376 bytes into the window. The widest reach is a doubleword
// at -64 or +64, which touches bytes 0 to 447 of the 512, so accesses stay inside the compared
// memory. The two registers are drawn independently and may be equal or close, which lets a load
// read what an earlier store wrote.
int ptr(Rng& r) { return r() % 2 == 0 ? reg::a0 : reg::a1; }
const std::vector<Maker>& memory_makers() {
    // A caller must name a0 and a1 as pointer_regs; otherwise they hold random values and the
    // accesses leave the window. The pointers last for the whole function because dst does not
    // pick them.
    static const std::vector<Maker> m = {
        [](Rng& r) { return lb(dst(r), any_offset(r), ptr(r)); },  [](Rng& r) { return lbu(dst(r), any_offset(r), ptr(r)); },
        [](Rng& r) { return lh(dst(r), offset(r, 2), ptr(r)); },   [](Rng& r) { return lhu(dst(r), offset(r, 2), ptr(r)); },
        [](Rng& r) { return lw(dst(r), offset(r, 4), ptr(r)); },   [](Rng& r) { return lwu(dst(r), offset(r, 4), ptr(r)); },
        [](Rng& r) { return ld(dst(r), offset(r, 8), ptr(r)); },   [](Rng& r) { return lwl(dst(r), any_offset(r), ptr(r)); },
        [](Rng& r) { return lwr(dst(r), any_offset(r), ptr(r)); }, [](Rng& r) { return ldl(dst(r), any_offset(r), ptr(r)); },
        [](Rng& r) { return ldr(dst(r), any_offset(r), ptr(r)); }, [](Rng& r) { return sb(src(r), any_offset(r), ptr(r)); },
        [](Rng& r) { return sh(src(r), offset(r, 2), ptr(r)); },   [](Rng& r) { return sw(src(r), offset(r, 4), ptr(r)); },
        [](Rng& r) { return sd(src(r), offset(r, 8), ptr(r)); },   [](Rng& r) { return swl(src(r), any_offset(r), ptr(r)); },
        [](Rng& r) { return swr(src(r), any_offset(r), ptr(r)); }, [](Rng& r) { return sdl(src(r), any_offset(r), ptr(r)); },
        [](Rng& r) { return sdr(src(r), any_offset(r), ptr(r)); },
    };
    return m;
}

const std::vector<Maker>& fpu_makers() {
    // Formats are drawn without regard to what a register holds, so a double may be read as a
    // single or as an integer, and conversions to a word meet values such as 3e9, infinities and
    // NaN. ctc1 puts a random word in the control register, so the rounding mode can change midway
    // and affect the instructions after it. The lwc1, swc1, ldc1 and sdc1 entries need a0 and a1
    // to be window pointers here as well.
    static const std::vector<Maker> m = {
        [](Rng& r) { return add_s(fr(r), fr(r), fr(r)); },   [](Rng& r) { return add_d(fr(r), fr(r), fr(r)); },
        [](Rng& r) { return sub_s(fr(r), fr(r), fr(r)); },   [](Rng& r) { return sub_d(fr(r), fr(r), fr(r)); },
        [](Rng& r) { return mul_s(fr(r), fr(r), fr(r)); },   [](Rng& r) { return mul_d(fr(r), fr(r), fr(r)); },
        [](Rng& r) { return div_s(fr(r), fr(r), fr(r)); },   [](Rng& r) { return div_d(fr(r), fr(r), fr(r)); },
        [](Rng& r) { return sqrt_s(fr(r), fr(r)); },         [](Rng& r) { return sqrt_d(fr(r), fr(r)); },
        [](Rng& r) { return abs_s(fr(r), fr(r)); },          [](Rng& r) { return abs_d(fr(r), fr(r)); },
        [](Rng& r) { return neg_s(fr(r), fr(r)); },          [](Rng& r) { return neg_d(fr(r), fr(r)); },
        [](Rng& r) { return mov_s(fr(r), fr(r)); },          [](Rng& r) { return mov_d(fr(r), fr(r)); },
        [](Rng& r) { return cvt_s_d(fr(r), fr(r)); },        [](Rng& r) { return cvt_d_s(fr(r), fr(r)); },
        [](Rng& r) { return cvt_s_w(fr(r), fr(r)); },        [](Rng& r) { return cvt_d_w(fr(r), fr(r)); },
        [](Rng& r) { return cvt_s_l(fr(r), fr(r)); },        [](Rng& r) { return cvt_d_l(fr(r), fr(r)); },
        [](Rng& r) { return cvt_w_s(fr(r), fr(r)); },        [](Rng& r) { return cvt_w_d(fr(r), fr(r)); },
        [](Rng& r) { return cvt_l_s(fr(r), fr(r)); },        [](Rng& r) { return cvt_l_d(fr(r), fr(r)); },
        [](Rng& r) { return round_w_s(fr(r), fr(r)); },      [](Rng& r) { return round_w_d(fr(r), fr(r)); },
        [](Rng& r) { return trunc_w_s(fr(r), fr(r)); },      [](Rng& r) { return trunc_w_d(fr(r), fr(r)); },
        [](Rng& r) { return ceil_w_s(fr(r), fr(r)); },       [](Rng& r) { return ceil_w_d(fr(r), fr(r)); },
        [](Rng& r) { return floor_w_s(fr(r), fr(r)); },      [](Rng& r) { return floor_w_d(fr(r), fr(r)); },
        [](Rng& r) { return mtc1(src(r), fr(r)); },          [](Rng& r) { return mfc1(dst(r), fr(r)); },
        [](Rng& r) { return dmtc1(src(r), fr(r)); },         [](Rng& r) { return dmfc1(dst(r), fr(r)); },
        [](Rng& r) { return lwc1(fr(r), offset(r, 4), ptr(r)); },
        [](Rng& r) { return swc1(fr(r), offset(r, 4), ptr(r)); },
        [](Rng& r) { return ldc1(fr(r), offset(r, 8), ptr(r)); },
        [](Rng& r) { return sdc1(fr(r), offset(r, 8), ptr(r)); },
        [](Rng& r) { return ctc1(src(r), 31); },             [](Rng& r) { return cfc1(dst(r), 31); },
    };
    return m;
}

std::vector<uint32_t> straight_body(Rng& r, const std::vector<Maker>& makers, int count) {
    std::vector<uint32_t> words;
    // The makers emit no branches, so all `count` words run in order and later ones can read the
    // results of earlier ones. `makers` must not be empty, as its size is the divisor.
    for (int i = 0; i < count; i++) words.push_back(makers[r() % makers.size()](r));
    return words;
}

std::vector<uint32_t> with_return(std::vector<uint32_t> body) {
    body.push_back(jr(reg::ra));
    // Fills the delay slot of jr, which executes before the return takes effect.
    body.push_back(nop());
    return body;
}

// Random functions from `make`, each run from `states` random states.
void differential(uint32_t seed, int functions, int states, const std::function<std::vector<uint32_t>(Rng&)>& make,
                  std::initializer_list<int> pointer_regs = {}) {
    kit::Fuzz fuzz(seed, functions * states);
    for (int f = 0; f < functions; f++) {
        // Comes before mod.add, which writes the function's words into rdram for the interpreter
        // to fetch.
        kit::reset();
        TestMod mod;
        const std::vector<uint32_t> words = make(fuzz.rng);
        mod.add(words, "func_under_test");
        LiveRecompilerOutput out;
        // A fatal gtest assertion returns from the enclosing function, which therefore has to
        // return void.
        ASSERT_TRUE(compile_mod(mod, out)) << listing(words, code_base);
        for (int k = 0; k < states; k++) {
            const RandomState s = random_state(fuzz.rng, pointer_regs);
            // The case number counts states across functions: with 20 states, function 2 and state
            // 5 give 45. The first difference ends the test, so one mismatch is reported with its
            // listing.
            if (!run_both(mod, out, 0, s, fuzz.at(f * states + k) + listing(words, code_base))) return;
        }
    }
}

class RecompilerDifferentialTest : public kit::RdramTest {};

TEST_F(RecompilerDifferentialTest, AluRegisterAndImmediateForms) {
    differential(1001, 150, 20, [](Rng& r) { return with_return(straight_body(r, alu_makers(), 10)); });
}

TEST_F(RecompilerDifferentialTest, ShiftsOfThirtyTwoAndSixtyFourBits) {
    differential(1002, 150, 20, [](Rng& r) { return with_return(straight_body(r, shift_makers(), 10)); });
}

TEST_F(RecompilerDifferentialTest, MultiplyAndDivideThroughHiAndLo) {
    differential(1003, 150, 20, [](Rng& r) {
        std::vector<uint32_t> words;
        // A group is three or four words, so a body has 9 to 12 before the return. Later groups
        // may take the results of earlier ones as operands.
        for (int g = 0; g < 3; g++)
            for (uint32_t w : muldiv_group(r)) words.push_back(w);
        return with_return(words);
    });
}

TEST_F(RecompilerDifferentialTest, LoadsAndStoresAtEveryOffset) {
    differential(1004, 150, 20, [](Rng& r) { return with_return(straight_body(r, memory_makers(), 10)); },
                 {reg::a0, reg::a1});
}

TEST_F(RecompilerDifferentialTest, FloatArithmeticMovesAndConversions) {
    // The pointers are for the float loads and stores among the makers.
    differential(1005, 200, 20, [](Rng& r) { return with_return(straight_body(r, fpu_makers(), 10)); },
                 {reg::a0, reg::a1});
}

// A compare, then bc1t/bc1f (likely or not) over a delay slot and a skipped instruction.
TEST_F(RecompilerDifferentialTest, FloatComparesThroughConditionBranches) {
    differential(1006, 200, 20, [](Rng& r) {
        Assembler a(code_base);
        for (int g = 0; g < 4; g++) {
            // Covers all 16 condition codes.
            const auto cond = static_cast<Condition>(r() % 16);
            a.emit(r() % 2 == 0 ? c_s(cond, fr(r), fr(r)) : c_d(cond, fr(r), fr(r)));
            const std::string label = "t" + std::to_string(g);
            static constexpr uint32_t (*branches[])(uint16_t) = {bc1t, bc1f, bc1tl, bc1fl};
            // The 0 stands in for the offset, which the label determines. In the first group the
            // compare is at +0, the branch at +4, the delay slot at +8, the skipped word at +12
            // and the label at +16. A taken branch runs +8 and misses +12; an untaken plain one
            // runs both; an untaken likely one drops +8 and runs +12.
            a.emit(branches[r() % 4](0), label);
            a.emit(alu_makers()[r() % alu_makers().size()](r));  // delay slot
            a.emit(alu_makers()[r() % alu_makers().size()](r));  // skipped when taken
            a.bind(label);
        }
        // The last label, t3, lands on the jr added here, so a taken branch in the final group
        // still returns properly.
        return with_return(a.words());
    });
}

// Forward branches of every kind (likely too) over delay slots; the link forms call a second
// function of the mod. The interpreter's link writes ra, which the compiled code does not keep,
// so ra is not compared.
TEST_F(RecompilerDifferentialTest, EveryBranchWithItsDelaySlot) {
    // Written out instead of using differential, which builds one function per mod and compares
    // ra.
    kit::Fuzz fuzz(1007, 150 * 20);
    for (int f = 0; f < 150; f++) {
        kit::reset();
        Rng& r = fuzz.rng;
        Assembler a(code_base);
        // ra kept in k0 over the calls (the interpreter's links write it).
        a.emit(or_(26, reg::ra, 0)).emit(andi(2, 2, 3)).emit(andi(3, 3, 3));
        for (int g = 0; g < 5; g++) {
            const std::string label = "t" + std::to_string(g);
            // These are register numbers. v0 and v1 were masked to 0 to 3 at the start, so equal
            // values are common until a random word overwrites them; with full 64-bit values beq
            // would seldom be taken between different registers.
            const int x = static_cast<int>(r() % 4), y = static_cast<int>(r() % 4);  // $zero, at, v0, v1
            // Cases 0 to 13 jump forward to this group's label. Cases 14 to 17 go to the callee
            // and come back after the delay slot, so for them the label is bound but not used.
            switch (r() % 18) {
                case 0: a.emit(beq(x, y, 0), label); break;
                case 1: a.emit(bne(x, y, 0), label); break;
                case 2: a.emit(blez(x, 0), label); break;
                case 3: a.emit(bgtz(x, 0), label); break;
                case 4: a.emit(bltz(src(r), 0), label); break;
                case 5: a.emit(bgez(src(r), 0), label); break;
                case 6: a.emit(beql(x, y, 0), label); break;
                case 7: a.emit(bnel(x, y, 0), label); break;
                case 8: a.emit(blezl(x, 0), label); break;
                case 9: a.emit(bgtzl(x, 0), label); break;
                case 10: a.emit(bltzl(src(r), 0), label); break;
                case 11: a.emit(bgezl(src(r), 0), label); break;
                case 12: a.emit(b(0), label); break;
                case 13: a.emit(j(0), label); break;
                case 14: a.emit(bgezal(src(r), 0), "callee"); break;
                case 15: a.emit(bltzal(src(r), 0), "callee"); break;
                case 16: a.emit(bgezall(src(r), 0), "callee"); break;
                default: a.emit(bltzall(src(r), 0), "callee"); break;
            }
            // Each group adds a different amount, so register 20 tells which slots ran. If all
            // five run it gains 1+2+3+4+5 = 15; if a likely branch in group 2 is not taken, its 3
            // is missing and the gain is 12. A random word may also write 20, equally on both
            // sides.
            a.emit(addiu(20, 20, static_cast<int16_t>(g + 1)));  // the delay slot
            // With zero words here, the taken and untaken paths meet directly after the slot.
            for (uint32_t k = r() % 3; k > 0; k--) a.emit(alu_makers()[r() % alu_makers().size()](r));
            a.bind(label);
        }
        // Without this restore, the interpreter's jr would follow the ra left by the last link and
        // go back into the body.
        a.emit(or_(reg::ra, 26, 0)).emit(jr(reg::ra)).emit(nop());
        // Measured before the padding, so the nops that align the callee to 16 bytes stay out of
        // the caller.
        const std::size_t caller_words = (a.here() - code_base) / 4;
        while (a.here() % 16 != 0) a.emit(nop());
        // The xor sits in the delay slot of jr and sees 21 after the addition, so the number of
        // calls shows in both registers. Starting from 21 = 0 and 22 = 5, one call leaves 7 and 2,
        // and a second leaves 14 and 12.
        a.bind("callee").emit(addiu(21, 21, 7)).emit(jr(reg::ra)).emit(xor_(22, 22, 21));
        // Taken after the last bind, when the labels named by the branches all have addresses.
        const std::vector<uint32_t> all = a.words();
        TestMod mod;
        mod.add(std::vector<uint32_t>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(caller_words)), "caller");
        // The 3 is the callee's length in words and has to change with it. The explicit address
        // files the function where the caller's links point. The caller is added first, which
        // makes it index 0, the one run_both starts.
        mod.add(std::vector<uint32_t>(all.end() - 3, all.end()), "callee", a.label_address("callee"));
        LiveRecompilerOutput out;
        ASSERT_TRUE(compile_mod(mod, out)) << listing(all, code_base);
        for (int k = 0; k < 20; k++) {
            RandomState s = random_state(r);
            // The 20 matches the states per function given to Fuzz above, so case numbers run from
            // 0 to 2999 without overlap.
            if (!run_both(mod, out, 0, s, fuzz.at(f * 20 + k) + listing(all, code_base), true)) return;
        }
    }
}

}  // namespace
