// Our x86-64 emitter's control flow: conditional and plain jumps to labels before and after
// them (8-bit and 32-bit forms), calls to labels, to absolute addresses, through registers and
// through patchable slots, tail calls, jump tables, push and pop; and operands it cannot encode,
// which leave generation with nothing.
#include <gtest/gtest.h>

#include "x64_harness.h"

namespace {

using namespace x64test;

uint64_t flow_host_sum(uint64_t a, uint64_t b, uint64_t c) { return a * 3 + b * 5 + c * 7; }
uint64_t flow_host_other(uint64_t a, uint64_t b, uint64_t c) { return a + b + c + 1000; }

// Filler that changes nothing, to push a jump's target out of the 8-bit range.
void filler(Emitter& e, int bytes) {
    for (int i = 0; i < bytes; i += 3) e.mov(Width::b64, Reg::r11, Reg::r11);
}

TEST(X64FlowTest, ConditionalJumpsForwardAndBackwardInBothForms) {
    kit::Fuzz fuzz(99021, 6);
    for (int c = 0; c < 16; c++) {
        const Cond cond = static_cast<Cond>(c);
        for (bool far : {false, true}) {
            const Reg a = value_regs[(c + 1) % 15], b = value_regs[(c + 5) % 15];
            const Reg d = value_regs[(c + 9) % 15];
            const auto reference = [=](Machine& m) {
                m.gpr[n(d)] = holds(cond, sub_flags(m.gpr[n(a)], m.gpr[n(b)], true)) ? 1 : 0;
            };
            const auto related = [&, a, b](Machine& m) {
                if (fuzz.rng() % 2) m.gpr[n(b)] = m.gpr[n(a)] + fuzz.rng() % 3 - 1;
            };
            // Forward: the target is bound after the jump.
            check_body(fuzz, "forward jcc " + std::to_string(c) + (far ? " near" : " short"),
                       [&](Emitter& e) {
                           const Label taken = e.new_label(), end = e.new_label();
                           e.cmp(Width::b64, a, b);
                           e.jcc(cond, taken);
                           if (far) filler(e, 200);
                           e.mov_imm(Width::b64, d, 0);
                           e.jmp(end);
                           e.bind(taken);
                           e.mov_imm(Width::b64, d, 1);
                           e.bind(end);
                       },
                       reference, fuzz.cases, related);
            // Backward: the target was bound before the jump (8-bit form when it reaches).
            check_body(fuzz, "backward jcc " + std::to_string(c) + (far ? " near" : " short"),
                       [&](Emitter& e) {
                           const Label back = e.new_label(), test = e.new_label(), end = e.new_label();
                           e.mov_imm(Width::b64, d, 0);
                           e.jmp(test);
                           e.bind(back);
                           e.mov_imm(Width::b64, d, 1);
                           e.jmp(end);
                           if (far) filler(e, 200);
                           e.bind(test);
                           e.cmp(Width::b64, a, b);
                           e.jcc(cond, back);
                           e.bind(end);
                       },
                       [=](Machine& m) {
                           const bool taken = holds(cond, sub_flags(m.gpr[n(a)], m.gpr[n(b)], true));
                           m.gpr[n(d)] = taken ? 1 : 0;
                       },
                       fuzz.cases, related);
            if (HasFailure()) return;
        }
    }
}

// A loop counting down with a backward jump: the 8-bit form runs the right number of times.
TEST(X64FlowTest, BackwardJumpLoops) {
    kit::Fuzz fuzz(99022, 1);
    check_body(fuzz, "loop",
               [](Emitter& e) {
                   e.mov_imm(Width::b64, Reg::rax, 0);
                   e.mov_imm(Width::b64, Reg::rcx, 1000);
                   const Label top = e.new_label();
                   e.bind(top);
                   e.alu_imm(Alu::add, Width::b64, Reg::rax, 3);
                   e.alu_imm(Alu::sub, Width::b64, Reg::rcx, 1);
                   e.jcc(Cond::not_equal, top);
               },
               [](Machine& m) {
                   m.gpr[0] = 3000;
                   m.gpr[1] = 0;
               },
               1);
}

TEST(X64FlowTest, PushAndPopEveryPairOfRegisters) {
    kit::Fuzz fuzz(99023, 2);
    std::vector<Check> checks;
    for (Reg a : value_regs)
        for (Reg b : value_regs)
            checks.push_back({std::string("push ") + name64(a) + "; pop " + name64(b),
                              {[=](Emitter& e) {
                                  e.push(a);
                                  e.pop(b);
                              }},
                              [=](Machine& m) { m.gpr[n(b)] = m.gpr[n(a)]; }});
    run_checks(fuzz, checks, fuzz.cases);
}

// Generated functions called from C++ (System V): the stack is 16-byte aligned at each call.
using Host3 = uint64_t (*)(uint64_t, uint64_t, uint64_t);

struct Generated {
    CodeBlock code;
    Host3 entry(uint32_t offset = 0) const { return reinterpret_cast<Host3>(code.address(offset)); }
};

TEST(X64FlowTest, CallsToLabelsAbsoluteAddressesAndRegisters) {
    // call to a label before and after the call: a subroutine adding 5 to rax.
    {
        Emitter e;
        const Label before = e.new_label(), after = e.new_label(), entry = e.new_label();
        e.bind(before);
        e.alu_imm(Alu::add, Width::b64, Reg::rax, 5);
        e.ret();
        e.bind(entry);
        e.push(Reg::rbx);
        e.mov(Width::b64, Reg::rax, Reg::rdi);
        e.call(before);
        e.call(after);
        e.pop(Reg::rbx);
        e.ret();
        e.bind(after);
        e.alu_imm(Alu::add, Width::b64, Reg::rax, 5);
        e.ret();
        Generated g;
        ASSERT_TRUE(e.generate(g.code));
        EXPECT_EQ(g.entry(e.label_offset(entry))(100, 0, 0), 110u);
    }
    // call_absolute through each register that may be clobbered; call_reg through every
    // register but rsp (the callee-saved ones saved first).
    for (Reg r : all_regs) {
        if (r == Reg::rsp) continue;
        for (bool absolute_form : {true, false}) {
            const bool callee_saved = r == Reg::rbx || r == Reg::rbp || r >= Reg::r12;
            if (absolute_form && callee_saved) continue;
            Emitter e;
            e.push(callee_saved ? r : Reg::rbx);  // also aligns the stack
            if (absolute_form) {
                e.call_absolute(reinterpret_cast<const void*>(&flow_host_sum), r);
            } else {
                e.mov_imm(Width::b64, r, reinterpret_cast<uint64_t>(&flow_host_sum));
                e.call_reg(r);
            }
            e.pop(callee_saved ? r : Reg::rbx);
            e.ret();
            Generated g;
            ASSERT_TRUE(e.generate(g.code));
            // The register holding the target may be one of the arguments.
            const uint64_t target = reinterpret_cast<uint64_t>(&flow_host_sum);
            const uint64_t a = r == Reg::rdi ? target : 1, b = r == Reg::rsi ? target : 2, c = r == Reg::rdx ? target : 3;
            EXPECT_EQ(g.entry()(1, 2, 3), flow_host_sum(a, b, c)) << name64(r) << (absolute_form ? " absolute" : " register");
        }
    }
}

TEST(X64FlowTest, PatchableCallsReachWhatTheirSlotHolds) {
    Emitter e;
    e.push(Reg::rbx);
    const Slot first = e.call_patchable();
    e.mov(Width::b64, Reg::rbx, Reg::rax);
    e.mov_imm(Width::b64, Reg::rdi, 1);
    e.mov_imm(Width::b64, Reg::rsi, 1);
    e.mov_imm(Width::b64, Reg::rdx, 1);
    const Slot second = e.call_patchable();
    e.alu(Alu::add, Width::b64, Reg::rax, Reg::rbx);
    e.pop(Reg::rbx);
    e.ret();
    Generated g;
    ASSERT_TRUE(e.generate(g.code));
    EXPECT_EQ(*g.code.slot(first), nullptr);
    EXPECT_NE(g.code.slot(first), g.code.slot(second));
    *g.code.slot(first) = reinterpret_cast<void*>(&flow_host_sum);
    *g.code.slot(second) = reinterpret_cast<void*>(&flow_host_other);
    EXPECT_EQ(g.entry()(1, 2, 3), flow_host_sum(1, 2, 3) + flow_host_other(1, 1, 1));
    *g.code.slot(first) = reinterpret_cast<void*>(&flow_host_other);
    EXPECT_EQ(g.entry()(1, 2, 3), flow_host_other(1, 2, 3) + flow_host_other(1, 1, 1));
}

TEST(X64FlowTest, TailCallsAndJumpsThroughRegisters) {
    for (Reg r : {Reg::rax, Reg::rcx, Reg::r8, Reg::r9, Reg::r10, Reg::r11}) {
        for (bool absolute_form : {true, false}) {
            Emitter e;
            if (absolute_form) {
                e.jump_absolute(reinterpret_cast<const void*>(&flow_host_sum), r);
            } else {
                e.mov_imm(Width::b64, r, reinterpret_cast<uint64_t>(&flow_host_sum));
                e.jmp_reg(r);
            }
            Generated g;
            ASSERT_TRUE(e.generate(g.code));
            EXPECT_EQ(g.entry()(4, 5, 6), flow_host_sum(4, 5, 6)) << name64(r);
        }
    }
}

// A jump table of label addresses, indexed through each pair of base and index registers that
// may be clobbered (with rbp, r12 and r13 as bases for their special encodings, saved first).
TEST(X64FlowTest, JumpTablesOfLabelAddresses) {
    const Reg bases[] = {Reg::rcx, Reg::r8, Reg::rbp, Reg::r12, Reg::r13};
    const Reg indexes[] = {Reg::rax, Reg::r9, Reg::r11};
    for (Reg base : bases) {
        for (Reg index : indexes) {
            Emitter e;
            std::vector<Label> cases;
            void* table[4] = {};
            e.push(Reg::rbp);
            e.push(Reg::r12);
            e.push(Reg::r13);
            e.mov(Width::b64, index, Reg::rdi);
            e.mov_imm(Width::b64, base, reinterpret_cast<uint64_t>(table) - 16);
            e.jmp_mem(at(base, index, 8, 16));
            const Label done = e.new_label();
            for (int k = 0; k < 4; k++) {
                cases.push_back(e.new_label());
                e.bind(cases.back());
                e.mov_imm(Width::b64, Reg::rax, 11u * (k + 1));
                e.jmp(done);
            }
            e.bind(done);
            e.pop(Reg::r13);
            e.pop(Reg::r12);
            e.pop(Reg::rbp);
            e.ret();
            Generated g;
            ASSERT_TRUE(e.generate(g.code));
            for (int k = 0; k < 4; k++) table[k] = g.code.address(e.label_offset(cases[k]));
            for (uint64_t k = 0; k < 4; k++)
                EXPECT_EQ(g.entry()(k, 0, 0), 11u * (k + 1)) << name64(base) << " " << name64(index);
        }
    }
}

TEST(X64FlowTest, UnencodableOperandsAndLabelsLeaveNothing) {
    struct Case {
        const char* what;
        void (*emit)(Emitter&);
        bool known_at_once;  // the emitter is failed at once, not only when it generates
    };
    const Case cases[] = {
        {"index rsp", [](Emitter& e) { e.load(Width::b64, Reg::rax, at(Reg::rax, Reg::rsp, 1)); }, true},
        {"scale 3", [](Emitter& e) { e.store(Width::b32, at(Reg::rax, Reg::rcx, 3), Reg::rdx); }, true},
        {"label bound twice", [](Emitter& e) {
             const Label l = e.new_label();
             e.bind(l);
             e.bind(l);
         }, true},
        {"jump to a label never made", [](Emitter& e) { e.jmp(Label{}); }, true},
        {"jump to a label never bound", [](Emitter& e) { e.jcc(Cond::equal, e.new_label()); }, false},
        {"call to a label never bound", [](Emitter& e) { e.call(e.new_label()); }, false},
        {"bind of a label never made", [](Emitter& e) { e.bind(Label{7}); }, true},
    };
    for (const Case& c : cases) {
        Emitter e;
        e.mov_imm(Width::b64, Reg::rax, 1);
        c.emit(e);
        e.ret();
        EXPECT_EQ(e.failed(), c.known_at_once) << c.what;
        CodeBlock block;
        EXPECT_FALSE(e.generate(block)) << c.what;
        EXPECT_TRUE(block.empty()) << c.what;
    }
    Emitter good;
    good.ret();
    EXPECT_FALSE(good.failed());
    CodeBlock block;
    EXPECT_TRUE(good.generate(block));
    EXPECT_FALSE(block.empty());
}

}  // namespace
