// The function recompiler and the live generator's data operations on fixtures: the values the
// instruction set and the system settle (each held by the compiled code and by the kit's
// interpreter), whole functions on an rdram fixture, what the recompiler emits for delay slots
// and calls, the instructions it refuses, relocated addresses, and addresses from outside data.
#include <gtest/gtest.h>

#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "capstone_oracle.h"
#include "recompile_harness.h"

namespace {

using namespace rctest;
using namespace kit::mips;

// Initial sp for the functions under test. It lies 2 MiB above the code, which sits at 0x80400000,
// so frames growing down from here stay clear of the code and of the tables a few hundred bytes
// behind it.
constexpr uint32_t stack_top_address = 0x80600000u;

// Global because the pause handler is a plain function pointer and cannot carry a fixture. SetUp
// empties it, so a test sees only the entries of its own run.
std::vector<std::string> g_recompiler_log;
// Returns instead of waiting, so a compiled idle loop goes on with the words behind it and the
// test can end.
void recompiler_pause(uint8_t*) { g_recompiler_log.push_back("pause"); }

// Gives each test a fresh context with a usable stack, and keeps the context and the compiled
// output as members, so that one compiled mod can be run several times with changed registers.
class RecompilerTest : public kit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        g_recompiler_log.clear();
        recomp::init_context(&ctx_);
        // A 32-bit address is held sign-extended in a 64-bit register, so sp starts as
        // 0xFFFFFFFF80600000. Tests that compare sp afterwards expect this form.
        ctx_.gpr[reg::sp] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(stack_top_address)));
    }
    void TearDown() override {
        // The rounding mode belongs to the host thread, not to the context, and a function under
        // test may change it with ctc1. Nearest is put back so that the next test does not inherit
        // another mode.
        std::fesetround(FE_TONEAREST);
        RdramTest::TearDown();
    }
    // The harness defaults with only the pause handler replaced, so that
    // BranchToItselfCallsThePauseHandler can see the call in the log.
    LiveGeneratorSetup setup() const {
        LiveGeneratorSetup s = default_setup();
        s.pause_self = recompiler_pause;
        return s;
    }
    // Compiles the mod (expected to succeed) and calls function `index` with the fixture context.
    void compile_and_run(const TestMod& mod, std::size_t index = 0) {
        // ASSERT returns from this helper alone: after a failed compile the caller's own checks
        // still run, on a context no function has touched.
        ASSERT_TRUE(compile_mod(mod, out_, setup()));
        out_.functions[index](rdram_, &ctx_);
    }
    recomp_context ctx_{};
    // Entry points are indexed in the order in which the functions were added to the mod:
    // functions[0] is the first one added.
    LiveRecompilerOutput out_;
};

// Sign-extends a 32-bit value to a register's 64 bits, as 32-bit operations leave it: 0x80000000
// becomes 0xFFFFFFFF80000000, while 0x7FFFFFFF keeps a zero upper half.
uint64_t sx(uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// --- Values the instruction set and the system settle ------------------------------------------

// Each case runs compiled and interpreted from the same start; both must give the worked value.
TEST_F(RecompilerTest, SettledValuesHoldInCompiledCodeAndInTheInterpreter) {
    // The body carries no return; the loop below appends one. prepare runs twice, each time on a
    // newly initialized context and after a reset, so it has to set up all the registers and
    // memory its case reads.
    struct Case {
        const char* what;
        std::vector<uint32_t> body;
        std::function<void(recomp_context&)> prepare;
        std::function<void(const recomp_context&)> check;  // also reads rdram
    };
    const auto base = [](recomp_context& c) { c.gpr[reg::a0] = sx(0x80000000u); };
    const std::vector<Case> cases = {
        {"lb at 0x80000001 reads host byte rdram + 2",
         {lb(reg::v0, 1, reg::a0)},
         [&](recomp_context& c) {
             base(c);
             // Words are kept in host order, so within a word the byte at console offset n sits at
             // host offset n ^ 3: 1 ^ 3 = 2. The four bytes differ so that a wrong index shows,
             // and 0x9A has its top bit set so that lb must sign-extend it.
             rdram_[0] = 0x11, rdram_[1] = 0x22, rdram_[2] = 0x9A, rdram_[3] = 0x44;
         },
         [](const recomp_context& c) { EXPECT_EQ(c.gpr[reg::v0], 0xFFFFFFFFFFFFFF9Aull); }},
        {"lh at 0x80000002 reads the host halfword at rdram + 0",
         {lh(reg::v0, 2, reg::a0), lhu(reg::v1, 0, reg::a0)},
         [&](recomp_context& c) {
             base(c);
             // Halfwords swap places within the word: offset 2 ^ 2 = 0 finds the bytes EF BE,
             // which the little-endian host reads as 0xBEEF, and offset 0 ^ 2 = 2 finds 34 12,
             // read as 0x1234.
             rdram_[0] = 0xEF, rdram_[1] = 0xBE, rdram_[2] = 0x34, rdram_[3] = 0x12;
         },
         [](const recomp_context& c) {
             // 0xBEEF has bit 15 set, so lh fills the upper 48 bits with ones.
             EXPECT_EQ(c.gpr[reg::v0], 0xFFFFFFFFFFFFBEEFull);
             EXPECT_EQ(c.gpr[reg::v1], 0x1234u);
         }},
        {"sd at 0x80000000 puts the upper word at rdram + 0",
         {sd(reg::a1, 0, reg::a0)},
         [&](recomp_context& c) {
             base(c);
             c.gpr[reg::a1] = 0x1122334455667788ull;
         },
         [&](const recomp_context&) {
             uint32_t w0, w1;
             // Read straight from host memory, without the kit's address handling, to pin the
             // layout itself: the two words stand in big-endian order, while the bytes inside each
             // are in host order.
             std::memcpy(&w0, rdram_, 4);
             std::memcpy(&w1, rdram_ + 4, 4);
             EXPECT_EQ(w0, 0x11223344u);
             EXPECT_EQ(w1, 0x55667788u);
         }},
        {"lwl at offset 1 keeps the register's low byte; offset 0 and lwr at 3 load the word",
         {lwl(reg::v0, 1, reg::a0), lwl(reg::v1, 0, reg::a0), lwr(reg::t0, 3, reg::a0)},
         [&](recomp_context& c) {
             base(c);
             kit::w32(0x80000000u, 0xAABBCCDDu);
             // The same start value in all three registers shows which bytes each load leaves
             // alone and that the upper half is replaced by the sign of the loaded word.
             c.gpr[reg::v0] = c.gpr[reg::v1] = c.gpr[reg::t0] = 0x0123456789ABCDEFull;
         },
         [](const recomp_context& c) {
             // From offset 1 to the end of the word are the bytes BB CC DD. lwl moves them to the
             // top of the low word and keeps the old last byte EF, giving 0xBBCCDDEF, which is
             // then sign-extended.
             EXPECT_EQ(c.gpr[reg::v0], 0xFFFFFFFFBBCCDDEFull);
             EXPECT_EQ(c.gpr[reg::v1], 0xFFFFFFFFAABBCCDDull);
             EXPECT_EQ(c.gpr[reg::t0], 0xFFFFFFFFAABBCCDDull);
         }},
        {"div of 0x80000000 by -1",
         {kit::mips::div(reg::a0, reg::a1), mflo(reg::v0), mfhi(reg::v1)},
         [](recomp_context& c) {
             // The true quotient, 2^31, does not fit in 32 signed bits. The same division in C++
             // is undefined, and an x86 host traps on it, so the generated code cannot just pass
             // the operands to the host's divide.
             c.gpr[reg::a0] = sx(0x80000000u);
             c.gpr[reg::a1] = ~0ull;
         },
         [](const recomp_context& c) {
             // The quotient wraps back to 0x80000000 and is sign-extended; the remainder is 0.
             EXPECT_EQ(c.gpr[reg::v0], 0xFFFFFFFF80000000ull);
             EXPECT_EQ(c.gpr[reg::v1], 0u);
         }},
        {"ddiv of 0x8000000000000000 by -1",
         {ddiv(reg::a0, reg::a1), mflo(reg::v0), mfhi(reg::v1)},
         [](recomp_context& c) {
             // The 64-bit form of the case above: here 2^63 is the quotient that does not fit, and
             // no wider host type is at hand to absorb it.
             c.gpr[reg::a0] = 0x8000000000000000ull;
             c.gpr[reg::a1] = ~0ull;
         },
         [](const recomp_context& c) {
             EXPECT_EQ(c.gpr[reg::v0], 0x8000000000000000ull);
             EXPECT_EQ(c.gpr[reg::v1], 0u);
         }},
        {"divu of 7 by 0, div of -7 by 0",
         {divu(reg::a0, 0), mflo(reg::v0), mfhi(reg::v1), kit::mips::div(reg::a1, 0), mflo(reg::t0), mfhi(reg::t1)},
         [](recomp_context& c) {
             c.gpr[reg::a0] = 7;
             c.gpr[reg::a1] = sx(static_cast<uint32_t>(-7));
         },
         [](const recomp_context& c) {
             // Division by zero does not trap. The remainder is the dividend, and the quotient
             // depends on its sign: all ones for the unsigned 7, but 1 for the signed -7.
             EXPECT_EQ(c.gpr[reg::v0], ~0ull);
             EXPECT_EQ(c.gpr[reg::v1], 7u);
             EXPECT_EQ(c.gpr[reg::t0], 1u);
             EXPECT_EQ(c.gpr[reg::t1], 0xFFFFFFFFFFFFFFF9ull);
         }},
        {"multu of 0xFFFFFFFF by itself",
         {multu(reg::a0, reg::a0), mflo(reg::v0), mfhi(reg::v1)},
         [](recomp_context& c) { c.gpr[reg::a0] = 0xFFFFFFFFu; },
         [](const recomp_context& c) {
             // The product is 0xFFFFFFFE00000001. lo gets 0x00000001 and hi gets 0xFFFFFFFE, each
             // sign-extended from 32 bits even though the multiplication is unsigned.
             EXPECT_EQ(c.gpr[reg::v0], 1u);
             EXPECT_EQ(c.gpr[reg::v1], 0xFFFFFFFFFFFFFFFEull);
         }},
        {"ctc1 2 reads back 2 and cvt.w.s rounds up; ctc1 7 selects mode 3",
         {ctc1(reg::a0, 31), cfc1(reg::v0, 31), cvt_w_s(0, 12), ctc1(reg::a1, 31), cfc1(reg::v1, 31), cvt_w_s(2, 12)},
         [](recomp_context& c) {
             // The low two bits of control register 31 select the rounding mode: 2 is up, 3 is
             // down. 7 is binary 111, of which only the mode bits 11 are read back, hence the 3
             // expected in v1.
             c.gpr[reg::a0] = 2;
             c.gpr[reg::a1] = 7;
             // 1.25 tells the two modes apart: up gives 2 and down gives 1. Nearest would give 1
             // as well, so it is the first conversion that proves ctc1 took effect.
             recomp::set_fpr_float(&c, 12, 1.25f);
         },
         [](const recomp_context& c) {
             EXPECT_EQ(c.gpr[reg::v0], 2u);
             EXPECT_EQ(c.gpr[reg::v1], 3u);
             EXPECT_EQ(c.fpr[0].u32.lo, 2u);  // up
             EXPECT_EQ(c.fpr[2].u32.lo, 1u);  // down
         }},
        {"mtc1 to an odd register with FR 0 changes only its partner's upper word; lwc1 to an even one its lower",
         {mtc1(reg::a1, 5), lwc1(6, 0, reg::a0)},
         [&](recomp_context& c) {
             base(c);
             // The upper half is filled with ones to show that mtc1 takes only the low word,
             // 0xDEADBEEF.
             c.gpr[reg::a1] = 0xFFFFFFFFDEADBEEFull;
             c.fpr[4].u64 = 0x1111111122222222ull;
             c.fpr[5].u64 = 0x3333333344444444ull;
             c.fpr[6].u64 = 0x5555555566666666ull;
             kit::w32(0x80000000u, 0x77777777u);
         },
         [](const recomp_context& c) {
             // With FR 0 an odd register names the upper word of the even register before it, so
             // mtc1 to 5 lands in the upper half of 4. The storage of register 5 itself must stay
             // as it was.
             EXPECT_EQ(c.fpr[4].u64, 0xDEADBEEF22222222ull);
             EXPECT_EQ(c.fpr[5].u64, 0x3333333344444444ull);
             EXPECT_EQ(c.fpr[6].u64, 0x5555555577777777ull);
         }},
        {"sltiu with 0xFFFF compares with all ones",
         {sltiu(reg::v0, reg::a0, -1), sltiu(reg::v1, reg::a1, -1)},
         [](recomp_context& c) {
             c.gpr[reg::a0] = 0x10000;                 // below all ones (not below 0xFFFF)
             c.gpr[reg::a1] = 0xFFFFFFFFFFFFFFFFull;  // all ones itself
         },
         [](const recomp_context& c) {
             // The immediate is sign-extended to 64 bits first and only then compared unsigned.
             // Taken as a plain 0xFFFF, it would make the first result 0.
             EXPECT_EQ(c.gpr[reg::v0], 1u);
             EXPECT_EQ(c.gpr[reg::v1], 0u);
         }},
        // The host's lrintf would give 3000000000, whose low word is 0xB2D05E00.
        {"float-to-integer kinds out of range give the indefinite value; round is half away from zero",
         {cvt_w_s(0, 12), round_w_s(2, 14), round_w_s(4, 16), ceil_w_s(6, 16), floor_w_s(8, 16), trunc_w_d(10, 18),
          cvt_l_s(20, 12), round_w_d(22, 24)},
         [](recomp_context& c) {
             // 3e9 is exact as a float, lies above the largest signed word, 2147483647, and fits
             // easily in 64 bits. So cvt.w.s gives the indefinite value, while cvt.l.s of the same
             // register gives the number itself.
             recomp::set_fpr_float(&c, 12, 3e9f);
             // A tie tells the rounding rules apart: half to even would give 2 and -2 here, half
             // away from zero gives 3 and -3. The same -2.5 then separates ceil (-2) from floor
             // (-3).
             recomp::set_fpr_float(&c, 14, 2.5f);
             recomp::set_fpr_float(&c, 16, -2.5f);
             c.fpr[18].d = __builtin_nan("");
             c.fpr[24].d = -2147483648.5;
         },
         [](const recomp_context& c) {
             EXPECT_EQ(c.fpr[0].u32.lo, 0x80000000u);
             EXPECT_EQ(c.fpr[2].u32.lo, 3u);
             EXPECT_EQ(c.fpr[4].u32.lo, static_cast<uint32_t>(-3));
             EXPECT_EQ(c.fpr[6].u32.lo, static_cast<uint32_t>(-2));
             EXPECT_EQ(c.fpr[8].u32.lo, static_cast<uint32_t>(-3));
             EXPECT_EQ(c.fpr[10].u32.lo, 0x80000000u);
             EXPECT_EQ(c.fpr[20].u64, 3000000000ull);
             EXPECT_EQ(c.fpr[22].u32.lo, 0x80000000u);  // rounds to -2^31 - 1
         }},
        {"an addiu or a lui into register 0 leaves it 0",
         {addiu(0, reg::a0, 5), lui(0, 0x1234), or_(reg::v0, 0, 0)},
         [](recomp_context& c) { c.gpr[reg::v0] = 99; },
         [](const recomp_context& c) { EXPECT_EQ(c.gpr[reg::v0], 0u); }},
    };
    // The compiled and the interpreted run share no context and start from the same prepared
    // state, so when only one of them fails the trace says which side broke the expected value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::reset();
        TestMod mod;
        std::vector<uint32_t> words = c.body;
        // The return that the bodies leave out. The nop fills its delay slot, so nothing of the
        // case runs after the jump.
        words.push_back(jr(reg::ra));
        words.push_back(nop());
        mod.add(words, "settled");
        LiveRecompilerOutput out;
        ASSERT_TRUE(compile_mod(mod, out));

        // Local contexts are used in place of ctx_, since one shared context would let the
        // interpreter start from the results of the compiled run and pass on them.
        recomp_context compiled;
        recomp::init_context(&compiled);
        c.prepare(compiled);
        out.functions[0](rdram_, &compiled);
        // The ctc1 case may leave the host rounding down. Without this the interpreter would start
        // from a different mode than the compiled code did.
        std::fesetround(FE_TONEAREST);
        {
            // The inner block ends this trace before the interpreter runs, so a failure there is
            // not labelled as compiled.
            SCOPED_TRACE("compiled");
            c.check(compiled);
        }

        // The interpreter is given only rdram, a context and an address, so it fetches its words
        // from memory. The mod is therefore built and added again after the reset, before prepare
        // fills in the data.
        kit::reset();
        mod = TestMod{};
        mod.add(words, "settled");
        recomp_context interpreted;
        recomp::init_context(&interpreted);
        c.prepare(interpreted);
        Interpreter interp(rdram_, &interpreted);
        ASSERT_TRUE(interp.run(code_base)) << interp.error;
        SCOPED_TRACE("interpreted");
        c.check(interpreted);
    }
}

// --- Whole functions --------------------------------------------------------------------------

TEST_F(RecompilerTest, ArraySumLoop) {
    Assembler a(code_base);
    a.emit(or_(reg::v0, 0, 0));
    // The 0 is a placeholder for the branch offset; the label given as second argument supplies
    // the real one, also when it is bound further on, as "done" is.
    a.bind("loop").emit(beq(reg::a1, 0, 0), "done").emit(nop());
    a.emit(lw(reg::t0, 0, reg::a0)).emit(addiu(reg::a0, reg::a0, 4)).emit(addu(reg::v0, reg::v0, reg::t0));
    // The count goes down in the delay slot of the branch back, so it runs once per round before
    // the test at the top. With a1 = 0 on entry the loop body would not run at all.
    a.emit(b(0), "loop").emit(addiu(reg::a1, reg::a1, -1));
    a.bind("done").emit(jr(reg::ra)).emit(nop());
    TestMod mod;
    mod.add(a.words(), "array_sum");
    // Five words for a count of four: 5 - 3 + 100 + 7 = 109. One round too many would add the 1000
    // and show at once; the -3 checks that addu wraps for negative values.
    const uint32_t array = kit::alloc_words({5, static_cast<uint32_t>(-3), 100, 7, 1000});
    ctx_.gpr[reg::a0] = sx(array);
    ctx_.gpr[reg::a1] = 4;
    compile_and_run(mod);
    EXPECT_EQ(ctx_.gpr[reg::v0], 109u);
}

// f(a0) = g(a0 + 1) with g(x) = 2x, g compiled after f; the increment is f's jal delay slot.
TEST_F(RecompilerTest, JalToALaterFunction) {
    TestMod mod;
    // Well behind the seven words of f, which end at code_base + 0x1C. f is compiled while g has
    // no code yet, so the call has to be resolved later.
    const uint32_t g = code_base + 0x40;
    mod.add({addiu(reg::sp, reg::sp, -16), sw(reg::ra, 4, reg::sp), jal(g), addiu(reg::a0, reg::a0, 1),
             lw(reg::ra, 4, reg::sp), jr(reg::ra), addiu(reg::sp, reg::sp, 16)},
            "f");
    mod.add({sll(reg::v0, reg::a0, 1), jr(reg::ra), nop()}, "g", g);
    ctx_.gpr[reg::a0] = 20;
    compile_and_run(mod);
    // (20 + 1) * 2 = 42. If the delay slot ran after the call, g would see 20 and return 40.
    EXPECT_EQ(ctx_.gpr[reg::v0], 42u);
    // f releases its frame in the delay slot of its return, so sp is back only if that slot runs
    // before the function leaves.
    EXPECT_EQ(ctx_.gpr[reg::sp], sx(stack_top_address));
}

TEST_F(RecompilerTest, RecursiveFactorial) {
    Assembler a(code_base);
    a.bind("fact");
    // a0 is saved as well as ra, because the recursive call's delay slot lowers a0 before the call
    // and the caller still needs its own value for the product.
    a.emit(addiu(reg::sp, reg::sp, -24)).emit(sw(reg::ra, 20, reg::sp)).emit(sw(reg::a0, 16, reg::sp));
    // t0 is 1 for a0 below 2. The branch to "rec" is taken when it is 0, that is for a0 of 2 and
    // above; otherwise the function falls into the base case and returns 1.
    a.emit(slti(reg::t0, reg::a0, 2)).emit(beq(reg::t0, 0, 0), "rec").emit(nop());
    a.emit(addiu(reg::v0, 0, 1)).emit(b(0), "out").emit(nop());
    a.bind("rec").emit(jal(0), "fact").emit(addiu(reg::a0, reg::a0, -1));
    // After the call v0 holds fact(a0 - 1), so the original a0 is reloaded for the multiplication.
    // mflo takes the low 32 bits, enough for 10! = 3628800.
    a.emit(lw(reg::a0, 16, reg::sp)).emit(mult(reg::v0, reg::a0)).emit(mflo(reg::v0));
    a.bind("out").emit(lw(reg::ra, 20, reg::sp)).emit(jr(reg::ra)).emit(addiu(reg::sp, reg::sp, 24));
    TestMod mod;
    mod.add(a.words(), "fact");
    ctx_.gpr[reg::a0] = 10;
    compile_and_run(mod);
    EXPECT_EQ(ctx_.gpr[reg::v0], 3628800u);
}

// switch (a0) { case 0..3: return 10 + a0; default: return -1; } through a table in the data.
TEST_F(RecompilerTest, JumpTableSwitch) {
    const uint32_t table = code_base + 0x100;
    Assembler a(code_base);
    // The bound is checked unsigned, so a negative index would take the default too. The shift
    // that scales the index to words sits in the delay slot and runs on both paths, harmless on
    // the default one.
    a.emit(sltiu(reg::t0, reg::a0, 4)).emit(beq(reg::t0, 0, 0), "default").emit(sll(reg::t1, reg::a0, 2));
    // The upper half is used without a carry. That works because the table's low half, 0x0100, is
    // below 0x8000 and so stays positive as the signed offset of the lw.
    a.emit(lui(reg::t2, static_cast<uint16_t>(table >> 16))).emit(addu(reg::t2, reg::t2, reg::t1));
    a.emit(lw(reg::t3, static_cast<int16_t>(table & 0xFFFF), reg::t2)).emit(jr(reg::t3)).emit(nop());
    // Each case sets its value in the delay slot of its branch to "out": case 2 returns 12. The
    // default stands last and falls through to "out" without a branch.
    for (int k = 0; k < 4; k++)
        a.bind("case" + std::to_string(k)).emit(b(0), "out").emit(addiu(reg::v0, 0, static_cast<int16_t>(10 + k)));
    a.bind("default").emit(addiu(reg::v0, 0, -1));
    a.bind("out").emit(jr(reg::ra)).emit(nop());
    TestMod mod;
    mod.add(a.words(), "switcher");
    // Filled in after the assembly, since the case addresses are known only once the labels are
    // bound.
    mod.data(table, {a.label_address("case0"), a.label_address("case1"), a.label_address("case2"),
                     a.label_address("case3")});
    ASSERT_TRUE(compile_mod(mod, out_, setup()));
    // 3 and 4 stand on either side of the bound, and 7 lies well past the table. One compiled
    // function serves them all.
    for (uint64_t v : {0, 1, 2, 3, 4, 7}) {
        ctx_.gpr[reg::a0] = v;
        out_.functions[0](rdram_, &ctx_);
        EXPECT_EQ(ctx_.gpr[reg::v0], v < 4 ? 10 + v : ~0ull) << v;
    }
}

TEST_F(RecompilerTest, TailCallIsAnnouncedAndReturnsTheCalleesResult) {
    TestMod mod;
    const uint32_t g = code_base + 0x20;
    // f has no return of its own. A jump to the start of another function is treated as a call
    // followed by a return, with the delay slot run first: 1 + 5 = 6, and g doubles it to 12.
    mod.add({j(g), addiu(reg::a0, reg::a0, 5)}, "f");
    mod.add({addu(reg::v0, reg::a0, reg::a0), jr(reg::ra), nop()}, "g", g);
    testing::internal::CaptureStdout();
    const bool compiled = compile_mod(mod, out_, setup());
    // The capture is ended before anything is asserted. An ASSERT that left the test early would
    // keep it open, and gtest allows only one capture of a stream at a time.
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(compiled);
    EXPECT_EQ(said, "[Info] Tail call in f to 0x80400020\n");
    ctx_.gpr[reg::a0] = 1;
    out_.functions[0](rdram_, &ctx_);
    EXPECT_EQ(ctx_.gpr[reg::v0], 12u);
}

TEST_F(RecompilerTest, BranchToItselfCallsThePauseHandler) {
    TestMod mod;
    // Branch offsets count words from the delay slot, so -1 is the branch itself. Once the handler
    // has returned, execution goes on to the jr, whose delay slot raises v0 from 1 to 2.
    mod.add({addiu(reg::v0, 0, 1), b(static_cast<uint16_t>(-1)), nop(), jr(reg::ra), addiu(reg::v0, reg::v0, 1)},
            "idle");
    compile_and_run(mod);
    EXPECT_EQ(g_recompiler_log, std::vector<std::string>{"pause"});
    EXPECT_EQ(ctx_.gpr[reg::v0], 2u);
}

// A beql whose delay slot is also the target of an earlier branch: the taken path runs the slot
// once and leaves, the fall-through path jumps over the slot's second copy, and the branch to
// the slot's address runs the second copy and what follows.
TEST_F(RecompilerTest, BranchLikelyWhoseDelaySlotIsABranchTarget) {
    Assembler a(code_base);
    a.emit(or_(reg::v0, 0, 0)).emit(bne(reg::a1, 0, 0), "slot").emit(nop());
    a.emit(beql(reg::a0, 0, 0), "end");
    a.bind("slot").emit(addiu(reg::v0, reg::v0, 1));
    a.emit(addiu(reg::v0, reg::v0, 100));
    a.bind("end").emit(jr(reg::ra)).emit(nop());
    TestMod mod;
    mod.add(a.words(), "likely");
    ASSERT_TRUE(compile_mod(mod, out_, setup()));
    struct Case {
        uint64_t a0, a1, v0;
    };
    // With a0 = 0 and a1 = 0 the likely branch is taken: slot only, 1. With a0 = 1 it is not taken
    // and the slot is skipped: 100. With a1 = 1 the bne enters at the slot, which then runs as an
    // ordinary word, whatever a0 holds: 1 + 100 = 101.
    for (const Case& c : {Case{0, 0, 1}, Case{1, 0, 100}, Case{0, 1, 101}, Case{1, 1, 101}}) {
        ctx_.gpr[reg::a0] = c.a0;
        ctx_.gpr[reg::a1] = c.a1;
        out_.functions[0](rdram_, &ctx_);
        EXPECT_EQ(ctx_.gpr[reg::v0], c.v0) << c.a0 << ", " << c.a1;
    }
}

// Two calls, each delay slot run once before its call; a branch to the second delay slot's
// address runs it again (its copy behind after_1).
TEST_F(RecompilerTest, TwoJalsEachRunTheirDelaySlotOnce) {
    const uint32_t g = code_base + 0x80;
    Assembler a(code_base);
    a.emit(addiu(reg::sp, reg::sp, -16)).emit(sw(reg::ra, 4, reg::sp)).emit(or_(reg::v1, 0, 0));
    a.emit(bne(reg::a1, 0, 0), "second_slot").emit(nop());
    a.emit(jal(g)).emit(addiu(reg::a0, reg::a0, 1));
    // The label is bound between the jal and its slot, so the slot's address is a branch target of
    // its own and cannot exist only as part of the call.
    a.emit(jal(g)).bind("second_slot").emit(addiu(reg::a0, reg::a0, 10));
    a.emit(lw(reg::ra, 4, reg::sp)).emit(jr(reg::ra)).emit(addiu(reg::sp, reg::sp, 16));
    TestMod mod;
    mod.add(a.words(), "two_calls");
    // g sums the arguments it is given, so v1 shows both how often it was called and what a0 was
    // at each call.
    mod.add({addu(reg::v1, reg::v1, reg::a0), jr(reg::ra), nop()}, "g", g);
    ASSERT_TRUE(compile_mod(mod, out_, setup()));
    // a0 = 0: g sees 1, then 11 -> v1 = 12, a0 = 11.
    ctx_.gpr[reg::a0] = 0;
    ctx_.gpr[reg::a1] = 0;
    out_.functions[0](rdram_, &ctx_);
    EXPECT_EQ(ctx_.gpr[reg::v1], 12u);
    EXPECT_EQ(ctx_.gpr[reg::a0], 11u);
    // a1 != 0: straight to the second slot's address: a0 = 10, no call.
    ctx_.gpr[reg::a0] = 0;
    ctx_.gpr[reg::a1] = 1;
    out_.functions[0](rdram_, &ctx_);
    // v1 was 12 after the first run; the function clears it on entry, and it stays 0 because
    // neither call is reached.
    EXPECT_EQ(ctx_.gpr[reg::v1], 0u);
    EXPECT_EQ(ctx_.gpr[reg::a0], 10u);
}

// --- What the recompiler says to the generator ------------------------------------------------

// Records the label names, gotos and calls; generates nothing.
class RecordingGenerator final : public Generator {
public:
    std::vector<std::string> log;
    // The immediate is logged so that a test can tell which addiu was emitted and recognize the
    // two copies of one delay slot by their equal numbers.
    void emit_binary_op(const BinaryOperation&, const InstructionFields& f) override { log.push_back("op " + std::to_string(f.imm16)); }
    void emit_unary_op(const UnaryOperation&, const InstructionFields&) override { log.push_back("unary"); }
    void emit_store_op(const StoreOperation&, const InstructionFields&) override { log.push_back("store"); }
    void emit_function_start(const std::string& name, std::size_t) override { log.push_back("start " + name); }
    void emit_function_end() override { log.push_back("end"); }
    // The ways of calling have distinct entries, so an expected log also pins which one the
    // recompiler chose.
    void emit_call_by_vram(uint32_t) override { log.push_back("call by vram"); }
    void emit_call_by_register(int reg) override { log.push_back("call by register " + std::to_string(reg)); }
    void emit_call_reference_symbol(const SymbolContext&, uint16_t, std::size_t, uint32_t) override { log.push_back("call reference"); }
    void emit_call_known(const SymbolContext&, std::size_t index) override { log.push_back("call " + std::to_string(index)); }
    void emit_call_by_name(const std::string& name) override { log.push_back("call " + name); }
    void emit_goto(const std::string& target) override { log.push_back("goto " + target); }
    void emit_label(const std::string& name) override { log.push_back("label " + name); }
    // The empty overrides satisfy the interface but leave no trace: an expected log says nothing
    // about whether these were called.
    void emit_jump_table_addend(const JumpTable&, uint32_t) override {}
    void emit_branch_condition(const ConditionalBranchOperation&, const InstructionFields&) override { log.push_back("if"); }
    void emit_branch_close() override { log.push_back("fi"); }
    void emit_switch_open(const SymbolContext&, const JumpTable&, uint32_t) override {}
    void emit_switch_case(uint32_t, const std::string&) override {}
    void emit_switch_error(uint32_t, uint32_t) override {}
    void emit_switch_close() override {}
    void emit_return(const SymbolContext&, std::size_t) override { log.push_back("return"); }
    void emit_check_fr(int) override {}
    void emit_check_nan(int, bool) override {}
    void emit_cop0_status_read(int) override {}
    void emit_cop0_status_write(int) override {}
    void emit_fp_control_read(int) override {}
    void emit_fp_control_write(int) override {}
    void emit_muldiv(InstrId, int, int) override {}
    void emit_syscall(uint32_t) override {}
    void emit_break(uint32_t) override {}
    void emit_pause_self() override { log.push_back("pause"); }
    void emit_trigger_event(uint32_t) override {}
    void emit_comment(const std::string&) override {}
};

TEST_F(RecompilerTest, DelaySlotsAndLinkLabelsAsEmitted) {
    using Log = std::vector<std::string>;
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        Log expected;
    };
    const uint32_t g = code_base + 0x100;
    // "op n" carries the immediate of a word and "call 1" the index of g, the second function
    // added. A nop leaves no entry. In the last case the beql at 0x80400000 with offset 2 goes to
    // 0x80400000 + 4 + 2 * 4 = 0x8040000C, which names its label.
    const std::vector<Case> cases = {
        // Nothing follows it, so no "after" label will be placed: no goto waits for one.
        {"a jal in the last word has no delay slot",
         {addiu(reg::v0, 0, 3), jal(g)},
         {"start f", "op 3", "call 1", "end"}},
        {"two jals: after_0 and after_1, each behind the second copy of its delay slot",
         {jal(g), addiu(reg::a0, reg::a0, 1), jal(g), addiu(reg::a0, reg::a0, 2), jr(reg::ra), nop()},
         {"start f", "op 1", "call 1", "goto after_0", "op 1", "label after_0", "op 2", "call 1", "goto after_1",
          "op 2", "label after_1", "return", "end"}},
        {"a beql: its slot in the taken path, jumped over through skip_0 on the fall-through path",
         {beql(reg::a0, 0, 2), addiu(reg::v0, 0, 7), nop(), jr(reg::ra), nop()},
         {"start f", "if", "op 7", "goto L_8040000C", "fi", "goto skip_0", "op 7", "label skip_0",
          "label L_8040000C", "return", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMod mod;
        mod.add(c.words, "f");
        // There only to give the jal a function to find; the recorder is fed function 0 alone.
        mod.add({jr(reg::ra), nop()}, "g", g);
        // Needed before recompile_function is called directly. Tests that go through compile_mod
        // do not make this call themselves.
        configure_decoder();
        RecordingGenerator gen;
        std::ostringstream text;
        ASSERT_TRUE(recompile_function(gen, mod.context, 0, text, nullptr, true));
        EXPECT_EQ(gen.log, c.expected);
    }
}

// A call in the last word (to a function that does not return) still compiles.
TEST_F(RecompilerTest, CallInTheLastWordCompiles) {
    TestMod mod;
    const uint32_t g = code_base + 0x100;
    // Neither this jal nor the jalr below has a word behind it to serve as a delay slot. The first
    // has a fixed target and the second goes through a register; both are compiled but not run.
    mod.add({addiu(reg::v0, 0, 3), jal(g)}, "f");
    mod.add({jr(reg::ra), nop()}, "g", g);
    mod.add({addiu(reg::v0, 0, 3), jalr(reg::t9)}, "h");
    EXPECT_TRUE(compile_mod(mod, out_, setup()));
}

// --- Functions that run past their end --------------------------------------------------------

// Whether some path through a function reaches its end other than by coming back from a call.
// Each function also compiles: what the mod loader refuses is decided after compiling.
TEST_F(RecompilerTest, RunsPastEndFollowsEveryPathThroughTheFunction) {
    const uint32_t g = code_base + 0x400;  // another function of the mod: jr ra; nop
    const uint32_t table = code_base + 0x600;
    struct Case {
        const char* what;
        // A callback in place of a word list, so that a case can use labels and compute offsets
        // from its current address.
        std::function<void(Assembler&)> body;
        bool runs_past_end;
    };
    // Code behind a call counts as reached only if something other than the call's return leads
    // there. That is why a call at the end gives false, while a linking branch, which may not be
    // taken, gives true.
    const std::vector<Case> cases = {
        {"a return with its delay slot", [](Assembler& a) { a.emit(addiu(reg::v0, 0, 1)).emit(jr(reg::ra)).emit(nop()); },
         false},
        {"no words", [](Assembler&) {}, true},
        {"no return", [](Assembler& a) { a.emit(addiu(reg::v0, 0, 1)).emit(addiu(reg::v1, 0, 2)); }, true},
        {"padding behind the return is never reached",
         [](Assembler& a) { a.emit(jr(reg::ra)).emit(nop()).emit(nop()).emit(nop()); }, false},
        {"a branch to the return's delay slot runs on from there",
         [](Assembler& a) {
             // Through the jr this word is only a delay slot and the function returns behind it.
             // Entered by the branch it is an ordinary word, and the next step is past the end.
             a.emit(bne(reg::a0, 0, 0), "slot").emit(nop()).emit(jr(reg::ra));
             a.bind("slot").emit(addiu(reg::v0, 0, 1));
         },
         true},
        {"a branch over the return to a last word that runs on",
         [](Assembler& a) {
             a.emit(beq(reg::a0, 0, 0), "tail").emit(nop()).emit(jr(reg::ra)).emit(nop());
             a.bind("tail").emit(addiu(reg::v0, 0, 1));
         },
         true},
        {"a branch in the last word, not taken",
         [](Assembler& a) { a.bind("top").emit(addiu(reg::a0, reg::a0, -1)).emit(bne(reg::a0, 0, 0), "top"); }, true},
        {"a branch whose delay slot is the last word, not taken",
         [](Assembler& a) { a.bind("top").emit(addiu(reg::a0, reg::a0, -1)).emit(bne(reg::a0, 0, 0), "top").emit(nop()); },
         true},
        {"a likely branch not taken skips its slot to the end",
         [](Assembler& a) {
             a.bind("top").emit(addiu(reg::a0, reg::a0, -1)).emit(beql(reg::a0, 0, 0), "top").emit(nop());
         },
         true},
        {"a loop and a return",
         [](Assembler& a) {
             a.bind("loop").emit(beq(reg::a1, 0, 0), "done").emit(nop());
             a.emit(b(0), "loop").emit(addiu(reg::a1, reg::a1, -1));
             a.bind("done").emit(jr(reg::ra)).emit(nop());
         },
         false},
        {"a return taken only one way, the other running on",
         [](Assembler& a) {
             // Both ways meet at "done": one by the branch, the other by falling into it after
             // setting v0. The words behind the return are dead, and even if reached they would
             // branch back.
             a.emit(beq(reg::a1, 0, 0), "done").emit(nop()).emit(addiu(reg::v0, 0, 1));
             a.bind("done").emit(jr(reg::ra)).emit(nop()).emit(addiu(reg::v0, 0, 2));
             a.emit(b(0), "done").emit(nop());
         },
         false},
        {"a call at the end, not to come back", [&](Assembler& a) { a.emit(addiu(reg::a0, 0, 1)).emit(jal(g)).emit(nop()); },
         false},
        {"a call in the last word", [&](Assembler& a) { a.emit(addiu(reg::a0, 0, 1)).emit(jal(g)); }, false},
        {"a call through a register at the end", [](Assembler& a) { a.emit(jalr(reg::t9)).emit(nop()); }, false},
        {"a linking branch at the end, not taken", [&](Assembler& a) { a.emit(bgezal(reg::a0, branch_offset(a.here(), g))).emit(nop()); }, true},
        {"a likely linking branch at the end, not taken",
         [&](Assembler& a) { a.emit(bgezall(reg::a0, branch_offset(a.here(), g))).emit(nop()); }, true},
        {"a linking branch, then a return",
         [&](Assembler& a) { a.emit(bgezal(reg::a0, branch_offset(a.here(), g))).emit(nop()).emit(jr(reg::ra)).emit(nop()); }, false},
        {"a branch to itself: the idle loop", [](Assembler& a) { a.bind("self").emit(b(0), "self").emit(nop()); }, false},
        {"a jump inside, back to a return",
         [](Assembler& a) {
             a.bind("out").emit(jr(reg::ra)).emit(nop());
             a.emit(j(0), "out").emit(nop());
         },
         false},
        {"a tail call", [&](Assembler& a) { a.emit(j(g)).emit(nop()); }, false},
        {"a branch to the function right behind it: a tail call",
         [&](Assembler& a) {
             // The branch is the first of four words, so its address + 16 is the first address
             // past f. A function starts there, which makes the branch a tail call and not a run
             // past the end.
             a.emit(beq(reg::a0, 0, branch_offset(a.here(), a.here() + 16))).emit(nop()).emit(jr(reg::ra)).emit(nop());
         },
         false},
        {"a conditional tail call, else on to the end",
         [&](Assembler& a) { a.emit(beq(reg::a0, 0, branch_offset(a.here(), g))).emit(nop()).emit(addiu(reg::v0, 0, 1)); }, true},
        {"an indirect tail call", [](Assembler& a) { a.emit(jr(reg::t9)).emit(nop()); }, false},
        {"break", [](Assembler& a) { a.emit(break_()); }, false},
        {"syscall", [](Assembler& a) { a.emit(syscall()); }, false},
        {"a switch whose cases all return",
         [&](Assembler& a) {
             // No bounds check stands before the table load. The table's low half is 0x0600, below
             // 0x8000, so the lui again needs no carry.
             a.emit(sll(reg::t1, reg::a0, 2)).emit(lui(reg::t2, static_cast<uint16_t>(table >> 16)));
             a.emit(addu(reg::t2, reg::t2, reg::t1)).emit(lw(reg::t3, static_cast<int16_t>(table & 0xFFFF), reg::t2));
             a.emit(jr(reg::t3)).emit(nop());
             a.bind("case0").emit(jr(reg::ra)).emit(addiu(reg::v0, 0, 10));
             a.bind("case1").emit(jr(reg::ra)).emit(addiu(reg::v0, 0, 11));
         },
         false},
        {"a switch whose last case runs on",
         [&](Assembler& a) {
             a.emit(sll(reg::t1, reg::a0, 2)).emit(lui(reg::t2, static_cast<uint16_t>(table >> 16)));
             a.emit(addu(reg::t2, reg::t2, reg::t1)).emit(lw(reg::t3, static_cast<int16_t>(table & 0xFFFF), reg::t2));
             a.emit(jr(reg::t3)).emit(nop());
             a.bind("case0").emit(jr(reg::ra)).emit(addiu(reg::v0, 0, 10));
             // Nothing jumps here in the function's own code; only the second table entry leads to
             // this word, so the answer depends on the table being followed.
             a.bind("case1").emit(addiu(reg::v0, 0, 11));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Assembler a(code_base);
        c.body(a);
        TestMod mod;
        mod.add(a.words(), "f");
        mod.add({jr(reg::ra), nop()}, "g", g);
        // a.here() is the address just past f's last word, or code_base itself for the case
        // without words. The order of the three adds matters too: the checks below use index 1 for
        // g and take index 3 as one past the last.
        mod.add({jr(reg::ra), nop()}, "right_behind", a.here());
        // The table is written only for cases with "switch" in their description, because asking
        // for case0 and case1 makes sense only where the body binds them. A new case with a table
        // needs that word in its text.
        if (std::string(c.what).find("switch") != std::string::npos)
            mod.data(table, {a.label_address("case0"), a.label_address("case1")});
        configure_decoder();
        EXPECT_EQ(runs_past_end(mod.context, 0), c.runs_past_end);
        EXPECT_FALSE(runs_past_end(mod.context, 1));
        EXPECT_FALSE(runs_past_end(mod.context, 3)) << "no such function";
        // Several cases contain tail calls, which are announced on standard output. The text is
        // taken and dropped to keep the test's own output readable.
        testing::internal::CaptureStdout();
        const bool compiled = compile_mod(mod, out_, setup());
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(compiled);
    }
}

// A function the analysis refuses does not compile either: its refusal is left to the
// recompiler, with its own message.
TEST_F(RecompilerTest, RunsPastEndLeavesAFunctionThatDoesNotCompileToTheRecompiler) {
    TestMod mod;
    mod.add({sw(reg::ra, -4, reg::sp), addiu(reg::v0, 0, 1)}, "f");  // a stack slot below sp, and no return
    configure_decoder();
    testing::internal::CaptureStderr();
    // f has no return, yet the answer is false: for a function that cannot be analyzed it means
    // "not decided here", not "ends properly". The compile below is what refuses it.
    EXPECT_FALSE(runs_past_end(mod.context, 0));
    LiveRecompilerOutput out;
    EXPECT_FALSE(compile_mod(mod, out, setup()));
    // The checks made while the stream is captured are EXPECTs, so this line, which ends the
    // capture, is reached even if they fail.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to analyze f\n"), std::string::npos);
}

// Where a function's compiled code reaches its end anyway (a call at its end came back, or a
// function compiled without the loader's check), it stops naming the function: never a trap.
TEST_F(RecompilerTest, CodeThatReachesAFunctionsEndStopsNamingIt) {
    const uint32_t g = code_base + 0x400;
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
    };
    const std::vector<Case> cases = {
        {"a call at the end came back", {addiu(reg::a0, 0, 1), jal(g), nop()}},
        {"a call in the last word came back", {jal(g)}},
        {"no return", {addiu(reg::v0, 0, 1)}},
        {"a branch to the return's delay slot", {bne(reg::a0, 0, 2), nop(), jr(reg::ra), addiu(reg::v0, 0, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMod mod;
        mod.add(c.words, "f");
        mod.add({jr(reg::ra), nop()}, "g", g);
        ASSERT_TRUE(compile_mod(mod, out_, setup()));
        // Makes the bne of the last case taken. The other cases overwrite a0 or do not read it
        // before they run out.
        ctx_.gpr[reg::a0] = 1;
        // Reaching the end stops the whole process, so the call runs in a forked child, and the
        // exit code and message are checked from the parent.
        const kit::ChildResult child = kit::run_forked([&] { out_.functions[0](rdram_, &ctx_); });
        EXPECT_EQ(child.signal, 0);
        EXPECT_EQ(child.exit_code, 1);
        EXPECT_EQ(child.err, "Function f ran past its end\n");
    }
}

// --- Refusals ---------------------------------------------------------------------------------

TEST_F(RecompilerTest, RefusedInstructionsFailTheModWithTheirMessage) {
    struct Case {
        const char* what;
        uint32_t word;
        std::string message;  // the start of what standard error says
    };
    // For words with no handler, only the fixed start of the message is listed; the mnemonic
    // behind it is checked against capstone further down.
    const std::vector<Case> cases = {
        {"mfc0 of register 13", mfc0(reg::t0, 13), "Unhandled cop0 register in mfc0: 13\n"},
        {"mtc0 of register 11", mtc0(reg::t0, 11), "Unhandled cop0 register in mtc0: 11\n"},
        {"jalr with rd 8", jalr(reg::t1, 8), "Invalid return address reg for jalr: f8\n"},
        {"cfc1 of register 0", cfc1(reg::t0, 0), "Invalid FP control register for cfc1: 0\n"},
        {"ll", ll(reg::t0, 16, reg::a0), "Unhandled instruction: "},
        {"sc", sc(reg::t0, 16, reg::a0), "Unhandled instruction: "},
        {"teq", teq(reg::a0, reg::a1), "Unhandled instruction: "},
        {"sync", kit::mips::sync(), "Unhandled instruction: "},
        {"cache", cache(1, 0, reg::a0), "Unhandled instruction: "},
        {"trunc.l.s", trunc_l_s(0, 2), "Unhandled instruction: "},
    };
    kit::CapstoneMips capstone;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMod mod;
        // The word is followed by a proper return, so the refusal can come only from the word
        // itself.
        mod.add({c.word, jr(reg::ra), nop()}, "refused");
        testing::internal::CaptureStderr();
        LiveRecompilerOutput out;
        const bool ok = compile_mod(mod, out, setup());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok);
        EXPECT_FALSE(out.good);
        EXPECT_TRUE(out.code.empty());  // a failed mod runs nothing
        EXPECT_TRUE(out.functions.empty());
        // An ASSERT, because the checks below index into the text right behind this prefix and
        // mean nothing if it is absent.
        ASSERT_EQ(err.compare(0, c.message.size(), c.message), 0) << err;
        EXPECT_NE(err.find("Error in recompiling refused, clearing output file\n"), std::string::npos) << err;
        if (c.message == "Unhandled instruction: ") {
            // The text names the instruction as capstone reads it.
            const std::optional<std::string> oracle = capstone.disassemble(c.word, code_base);
            ASSERT_TRUE(oracle.has_value());
            // For an instruction without operands, such as sync, find gives npos and substr then
            // takes the whole text.
            const std::string mnemonic = oracle->substr(0, oracle->find(' '));
            EXPECT_EQ(err.compare(c.message.size(), mnemonic.size(), mnemonic), 0) << err << " vs " << *oracle;
            // The mnemonic has to end here. Otherwise a longer name beginning with the same
            // letters would pass, such as scd for sc.
            EXPECT_TRUE(err[c.message.size() + mnemonic.size()] == ' ' || err[c.message.size() + mnemonic.size()] == '\n')
                << err;
        }
    }
}

// A call into the function's own section where no function starts needs a function created
// there, which live code cannot have: the mod fails, with nothing said.
TEST_F(RecompilerTest, JalIntoTheOwnSectionWhereNoFunctionStartsFailsQuietly) {
    TestMod mod;
    mod.add({jal(code_base + 0x404), nop(), jr(reg::ra), nop()}, "f");
    testing::internal::CaptureStderr();
    LiveRecompilerOutput out;
    EXPECT_FALSE(compile_mod(mod, out, setup()));
    // The silence is part of what is tested: it sets this refusal apart from the one for a target
    // outside the section, which names the address.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(out.good);
    EXPECT_TRUE(out.code.empty());
}

// A call to an address outside the section where no function starts has nowhere to go.
TEST_F(RecompilerTest, JalToNoFunctionOutsideTheSectionFails) {
    TestMod mod;
    mod.add({jal(0x80700000u), nop(), jr(reg::ra), nop()}, "lost");
    testing::internal::CaptureStderr();
    LiveRecompilerOutput out;
    EXPECT_FALSE(compile_mod(mod, out, setup()));
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the text
    // starts with this message. More text may follow it.
    EXPECT_EQ(err.rfind("No function found for jal target: 0x80700000\n", 0), 0u) << err;
}

// A call into the game takes only a 26-bit relocation.
TEST_F(RecompilerTest, JalWithAnotherRelocationToTheGameFails) {
    TestMod mod;
    mod.add({jal(0x80001000u), nop(), jr(reg::ra), nop()}, "bad_reloc");
    Reloc r;
    r.address = code_base;
    // R_MIPS_HI16 has the value 5 in the ELF numbering, which is the number the message reports.
    // The relocation's address is that of the jal, the first word.
    r.type = R_MIPS_HI16;
    r.target_section = 3;
    r.reference_symbol = true;
    mod.context.sections[0].relocs.push_back(r);
    testing::internal::CaptureStderr();
    LiveRecompilerOutput out;
    EXPECT_FALSE(compile_mod(mod, out, setup()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Unsupported reloc type 5 on jal instruction in bad_reloc\n", 0), 0u) << err;
}

// A function whose section index names no section is refused, not read past the table.
TEST_F(RecompilerTest, FunctionOfAnUnknownSectionIsRefused) {
    TestMod mod;
    mod.add({jr(reg::ra), nop()}, "orphan");
    // The table's size is the first index that names no section, the tightest value for a bounds
    // check to catch.
    mod.context.functions[0].section_index = static_cast<uint16_t>(mod.context.sections.size());
    configure_decoder();
    RecordingGenerator gen;
    std::ostringstream text;
    EXPECT_FALSE(recompile_function(gen, mod.context, 0, text, nullptr, true));
    // The refusal comes before the generator hears anything, not even the start of the function.
    EXPECT_TRUE(gen.log.empty());
}

// --- Relocated addresses ----------------------------------------------------------------------

// lui/addiu and lw against a section loaded away from its link address: %hi compensates a low
// half at or above 0x8000. Against an import there is no address table: the mod fails.
TEST_F(RecompilerTest, HiLoRelocationsFollowTheLoadedSection) {
    // Indexed by section: section 0, whose code is linked at code_base, is taken to be loaded at
    // 0x80480000.
    static const uint32_t loaded[1] = {0x80480000u};
    // 0x1234 needs no carry. For 0x8010 the low half counts as -0x7FF0, so the lui must load
    // 0x8049: 0x80490000 - 0x7FF0 = 0x80488010. 0xFFF0 does the same close to the top of the
    // range, with a low half of -0x10.
    for (uint32_t offset : {0x1234u, 0x8010u, 0xFFF0u}) {
        SCOPED_TRACE(offset);
        kit::reset();
        TestMod mod;
        // The immediates are all 0, so the addresses reached can come only from the relocations.
        // The first pair builds an address in v0, the second loads through one.
        mod.add({lui(reg::v0, 0), addiu(reg::v0, reg::v0, 0), lui(reg::t0, 0), lw(reg::v1, 0, reg::t0), jr(reg::ra),
                 nop()},
                "reloc");
        std::vector<Reloc>& relocs = mod.context.sections[0].relocs;
        for (uint32_t k = 0; k < 4; k++) {
            Reloc r;
            r.address = code_base + 4 * k;
            // Even words are the lui of a pair and odd words its low half, one relocation for each
            // of the first four words.
            r.type = (k % 2 == 0) ? R_MIPS_HI16 : R_MIPS_LO16;
            r.target_section = 0;
            r.target_section_offset = offset;
            relocs.push_back(r);
        }
        // Put at the relocated address, not the linked one, so the lw finds it only if its base
        // and offset were both relocated. Its top bit is set, hence the sign-extended value
        // expected in v1.
        kit::w32(0x80480000u + offset, 0xCAFEF00Du);
        LiveGeneratorSetup s = setup();
        s.local_section_addresses = loaded;
        ASSERT_TRUE(compile_mod(mod, out_, s));
        out_.functions[0](rdram_, &ctx_);
        EXPECT_EQ(ctx_.gpr[reg::v0], sx(0x80480000u + offset));
        EXPECT_EQ(ctx_.gpr[reg::v1], 0xFFFFFFFFCAFEF00Dull);
    }

    TestMod mod;
    mod.add({lui(reg::v0, 0), jr(reg::ra), nop()}, "import_hi");
    Reloc r;
    r.address = code_base;
    r.type = R_MIPS_HI16;
    // The same kind of relocation as above, but now against an import: the target section alone
    // makes the difference.
    r.target_section = section_import;
    r.reference_symbol = true;
    mod.context.sections[0].relocs.push_back(r);
    LiveRecompilerOutput out;
    EXPECT_FALSE(compile_mod(mod, out, setup()));
    EXPECT_FALSE(out.good);
}

// --- Addresses from outside data --------------------------------------------------------------

// Only the low 32 bits of a computed address pick the host byte: whatever the upper half holds,
// an access stays inside the reservation, and one past the usable memory faults there.
TEST_F(RecompilerTest, LoadsAndStoresTakeTheLowThirtyTwoBitsOfTheAddress) {
    TestMod mod;
    mod.add({lw(reg::v0, 0, reg::a0), sw(reg::a1, 4, reg::a0), jr(reg::ra), nop()}, "wild");
    ASSERT_TRUE(compile_mod(mod, out_, setup()));
    kit::w32(0x80000010u, 0x600DF00Du);
    // The upper half is neither zero nor a sign extension, so the access lands on 0x80000010 only
    // if those bits are dropped before the host address is formed.
    ctx_.gpr[reg::a0] = 0x1234567880000010ull;
    ctx_.gpr[reg::a1] = 0xABCD;
    out_.functions[0](rdram_, &ctx_);
    EXPECT_EQ(ctx_.gpr[reg::v0], 0x600DF00Du);
    // The store at offset 4 goes through the same register and must drop the upper half as well.
    EXPECT_EQ(kit::r32(0x80000014u), 0xABCDu);

    // Console address 0xA0000000 is 512 MiB in: past the usable memory, inside the reservation.
    const kit::ChildResult child = kit::run_forked([&] {
        recomp_context c;
        recomp::init_context(&c);
        c.gpr[reg::a0] = 0xFFFFFFFFA0000000ull;
        out_.functions[0](rdram_, &c);
        // Reached only if the load does not fault. The child then ends without a signal and the
        // check below fails; _Exit also skips the exit handlers inherited from the test process.
        std::_Exit(0);
    });
    EXPECT_EQ(child.signal, SIGSEGV);
}

}  // namespace
