// Seeded random sequences of live generator calls (function starts and ends, labels, gotos,
// branches, switches, calls, returns and host services, in any order, with any operands): each
// ends in a good output, whose code capstone reads through to its end, or in one that is not good
// and holds no code; never a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capstone_oracle.h"
#include "fuzz.h"
#include "mipsrecomp/generator.h"

namespace {

using namespace MipsRecomp;

// The generator needs addresses to put into the code it makes. That code is disassembled here and
// never run, so these bodies can stay empty and the lookup can return null.
void fuzz_hook(uint8_t*, recomp_context*, uint64_t) {}
void fuzz_event(uint8_t*, recomp_context*, uint32_t) {}
void fuzz_pause(uint8_t*) {}
void fuzz_switch_error(const char*, uint32_t, uint32_t) {}
void fuzz_break(uint32_t) {}
NativeFunction fuzz_get_function(int64_t) { return nullptr; }

// The first four names match fuzz_label_addresses position by position, and the class relies on
// that: a table entry taken from the addresses is reached by the label of the same index. The
// other three names belong to no table entry.
const char* const fuzz_labels[] = {"L_80001000", "L_80001010", "L_80001020", "L_80001030", "skip_0", "after_0", "after_1"};
const uint32_t fuzz_label_addresses[] = {0x80001000, 0x80001010, 0x80001020, 0x80001030};

// Turns random numbers into generator calls, either with no regard for order or operands, or as a
// function that keeps the generator's rules. It draws from the same random engine as the test, so
// one seeded stream decides the whole case.
class CallSequence {
public:
    CallSequence(kit::Fuzz& fuzz, const SymbolContext& symbols, std::size_t function_count)
        : rng_(fuzz.rng), symbols_(symbols), count_(function_count) {}

    // Gives a number from 0 to n - 1; n must not be zero. The slight bias of the remainder does
    // not matter here.
    std::size_t pick(std::size_t n) { return rng_() % n; }

    // Any call with any operands.
    void random_call(LiveGenerator& g) {
        // Calls listed under two numbers come up twice as often, and 23 falls to the default. Many
        // operands are drawn a little past their range, to reach the generator's own checks.
        switch (pick(24)) {
            // The index can be count_ or count_ + 1, both past the last function.
            case 0: g.emit_function_start("func_" + std::to_string(pick(4)), pick(count_ + 2)); break;
            case 1: g.emit_function_end(); break;
            case 2: case 3: g.emit_label(fuzz_labels[pick(std::size(fuzz_labels))]); break;
            case 4: case 5: g.emit_goto(fuzz_labels[pick(std::size(fuzz_labels))]); break;
            case 6: g.emit_branch_condition(random_branch(), random_fields()); break;
            case 7: g.emit_branch_close(); break;
            case 8: g.emit_switch_open(symbols_, random_table(), static_cast<uint32_t>(pick(34))); break;
            case 9: g.emit_switch_case(static_cast<uint32_t>(pick(8)), fuzz_labels[pick(std::size(fuzz_labels))]); break;
            case 10: g.emit_switch_error(0x80001100, 0x80001400); g.emit_switch_close(); break;
            case 11: g.emit_call_known(symbols_, pick(count_ + 2)); break;
            // No switch need be open at this point; that too is an order of calls the generator
            // has to survive.
            case 12: g.emit_call_by_vram(static_cast<uint32_t>(rng_())); break;
            case 13: g.emit_call_by_register(static_cast<int>(pick(36)) - 2); break;
            case 14: g.emit_call_reference_symbol(symbols_, pick(2) ? section_import : static_cast<uint16_t>(pick(70000)),
                                                  pick(4), static_cast<uint32_t>(rng_())); break;
            // Half of these are imports. The others draw up to 69999 and are cut to 16 bits, so
            // 65536 becomes section 0.
            case 15: g.emit_call_by_name("static_0_80001234"); break;
            case 16: case 17: g.emit_return(symbols_, pick(count_ + 1)); break;
            case 18: g.emit_syscall(static_cast<uint32_t>(rng_())); break;
            case 19: g.emit_break(static_cast<uint32_t>(rng_())); break;
            case 20: g.emit_pause_self(); break;
            case 21: g.emit_trigger_event(static_cast<uint32_t>(rng_())); break;
            case 22: g.emit_comment("0x80001000: nop"); g.emit_check_fr(static_cast<int>(pick(32))); break;
            default: g.emit_jump_table_addend(random_table(), static_cast<uint32_t>(pick(32))); break;
        }
    }

    // A well-formed function: its gotos and switch cases aim at labels it places, branches close.
    void structured_function(LiveGenerator& g, std::size_t index) {
        g.emit_function_start("func_" + std::to_string(index), index);
        std::vector<bool> placed(std::size(fuzz_label_addresses));
        bool used_switch = false;
        for (std::size_t step = pick(12); step > 0; step--) {
            switch (pick(9)) {
                case 0: {
                    const std::size_t l = pick(placed.size());
                    // The flag keeps a label from being placed twice in one function.
                    if (!placed[l]) g.emit_label(fuzz_labels[l]);
                    placed[l] = true;
                    break;
                }
                // The label may not be placed yet; the loop after the steps makes sure that it
                // will be.
                case 1: g.emit_goto(fuzz_labels[pick(placed.size())]); break;
                case 2:
                    // Reads rs as signed and compares it with zero. The branch is closed within
                    // this same step, since another step could open one and branches may not nest.
                    g.emit_branch_condition(
                        {BinaryOpKind::less, {{UnaryOpKind::to_s64, UnaryOpKind::move}, {Operand::rs, Operand::zero}}, false, false},
                        random_fields(false));
                    g.emit_call_by_vram(0x80002000);
                    g.emit_branch_close();
                    break;
                case 3:
                    // One switch at most in a function. Its entries are among the four label
                    // addresses, so no case is emitted by hand and the closing loop covers its
                    // targets.
                    if (!used_switch) {
                        JumpTable t = random_table();
                        // Replaces the random section, which can be 2, by one of the two that the
                        // test sets up.
                        t.section_index = static_cast<uint16_t>(pick(2));
                        g.emit_switch_open(symbols_, t, static_cast<uint32_t>(pick(32)));
                        used_switch = true;
                    }
                    break;
                case 4: g.emit_call_known(symbols_, pick(count_)); break;
                case 5: g.emit_call_reference_symbol(symbols_, section_import, pick(3), 0); break;
                case 6: g.emit_return(symbols_, index); break;
                case 7: g.emit_trigger_event(3); break;
                default: g.emit_call_by_register(static_cast<int>(pick(32))); break;
            }
        }
        // Places whatever labels are still missing. Without this a goto or a table entry could aim
        // at nothing, and the output would not be good.
        for (std::size_t l = 0; l < placed.size(); l++)
            if (!placed[l]) g.emit_label(fuzz_labels[l]);
        // Code after the last label must not run off the function's end, so a return always comes
        // before the end.
        g.emit_return(symbols_, index);
        g.emit_function_end();
    }

private:
    ConditionalBranchOperation random_branch() {
        ConditionalBranchOperation op{};
        // always_false itself is included in the range, hence the + 1; the operands below include
        // Operand::zero in the same way.
        op.comparison = static_cast<BinaryOpKind>(pick(static_cast<std::size_t>(BinaryOpKind::always_false) + 1));
        op.operands.modifiers = {static_cast<UnaryOpKind>(pick(9)), static_cast<UnaryOpKind>(pick(9))};
        op.operands.inputs = {static_cast<Operand>(pick(static_cast<std::size_t>(Operand::zero) + 1)),
                              static_cast<Operand>(pick(static_cast<std::size_t>(Operand::zero) + 1))};
        return op;
    }
    // With `any` set, register numbers go up to 39 and one call in four may get a relocation type
    // from 0 to 6. Without it they stay below 32 and the relocation keeps its default, as a
    // well-formed function needs.
    InstructionFields random_fields(bool any = true) {
        InstructionFields f;
        f.rs = static_cast<uint32_t>(pick(any ? 40 : 32));
        f.rt = static_cast<uint32_t>(pick(any ? 40 : 32));
        f.fs = static_cast<uint32_t>(pick(any ? 40 : 32));
        f.imm16 = static_cast<uint16_t>(rng_());
        f.sa = static_cast<uint32_t>(pick(32));
        if (any && pick(4) == 0) f.reloc_type = static_cast<uint8_t>(pick(7));
        return f;
    }
    JumpTable random_table() {
        JumpTable t;
        // One of eight neighbouring words, 0x80001400 to 0x8000141C, so two tables of one output
        // can share an address or overlap.
        t.address = 0x80001400 + 4 * static_cast<uint32_t>(pick(8));
        t.jr_address = 0x80001100;
        t.section_index = static_cast<uint16_t>(pick(3));
        // From none to five entries, duplicates allowed.
        for (std::size_t n = pick(6); n > 0; n--) t.entries.push_back(fuzz_label_addresses[pick(std::size(fuzz_label_addresses))]);
        return t;
    }

    // Both references must outlive this object; the test declares the two objects ahead of it.
    std::mt19937& rng_;
    const SymbolContext& symbols_;
    std::size_t count_;
};

TEST(LiveGeneratorFuzzTest, RandomCallSequencesEndGoodOrEmptyNeverCrash) {
    kit::Fuzz fuzz(99100, 3000);
    kit::CapstoneX86 capstone;
    SymbolContext symbols;
    symbols.sections.resize(2);
    symbols.sections[0].ram_addr = 0x80001000;
    // Section 0 is relocatable and section 1 is not, so switches are made for both kinds.
    symbols.sections[0].relocatable = true;
    symbols.sections[1].ram_addr = 0x80001000;
    const uint32_t local_addresses[2] = {0x81000000, 0x81010000};
    int good = 0, not_good = 0;
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        const std::size_t count = 1 + fuzz.rng() % 4;
        LiveGeneratorSetup setup;
        setup.base_event_index = fuzz.rng();
        setup.switch_error = fuzz_switch_error;
        setup.do_break = fuzz_break;
        setup.get_function = fuzz_get_function;
        setup.pause_self = fuzz_pause;
        setup.trigger_event = fuzz_event;
        // One case in eight has no hook function, although hooks may still be listed below; the
        // section addresses are left out just as often.
        setup.run_hook = fuzz.rng() % 8 ? fuzz_hook : nullptr;
        setup.local_section_addresses = fuzz.rng() % 8 ? local_addresses : nullptr;
        if (fuzz.rng() % 4 == 0) setup.section_index_list = {fuzz.rng() % 2u};
        for (std::size_t f = 0; f < count; f++) {
            if (fuzz.rng() % 3 == 0) setup.entry_hooks[f] = fuzz.rng() % 5;
            if (fuzz.rng() % 3 == 0) setup.return_hooks[f] = fuzz.rng() % 5;
        }
        LiveGenerator gen(count, setup);
        CallSequence calls(fuzz, symbols, count);
        // Purely random calls seldom keep the rules for long, so about half the cases are built
        // from well-formed functions to reach good outputs too.
        const bool structured = fuzz.rng() % 2 == 0;
        if (structured) {
            for (std::size_t f = 0; f < count; f++) {
                calls.structured_function(gen, f);
                // Now and then one stray call lands between functions, where the generator may
                // have to give up on an otherwise proper sequence.
                if (calls.pick(8) == 0) calls.random_call(gen);
            }
        } else {
            for (std::size_t step = calls.pick(60); step > 0; step--) calls.random_call(gen);
        }
        LiveRecompilerOutput out;
        gen.finish(out);
        if (out.good) {
            good++;
            ASSERT_FALSE(out.code.empty());
            // The list has one place for each function the generator was made for, not for each
            // one started.
            ASSERT_EQ(out.functions.size(), count);
            // Nothing but instructions from the first byte to the last.
            const std::vector<uint8_t> bytes(out.code.code(), out.code.code() + out.code.code_size());
            std::size_t decoded = 0;
            // Bytes that capstone cannot read leave the sum below the size of the code.
            for (const auto& insn : capstone.disassemble(bytes)) decoded += insn.size;
            EXPECT_EQ(decoded, bytes.size());
        } else {
            not_good++;
            EXPECT_TRUE(out.code.empty());
            EXPECT_TRUE(out.functions.empty());
            EXPECT_TRUE(out.jump_tables.empty());
            EXPECT_EQ(out.reference_call_count(), 0u);
        }
        // The generator has no use after finish: more calls and a second finish give nothing.
        if (calls.pick(4) == 0) {
            // The call may be any of them, even a function start, and must not bring the generator
            // back to life.
            calls.random_call(gen);
            LiveRecompilerOutput again;
            gen.finish(again);
            EXPECT_FALSE(again.good);
            EXPECT_TRUE(again.code.empty());
        }
        // Stops at the first failing case, so its trace is not buried under thousands of others.
        if (HasFailure()) return;
    }
    std::printf("good outputs %d, not good %d\n", good, not_good);
    // Both endings were reached often.
    EXPECT_GT(good, fuzz.cases / 10);
    // Each ending must come up in more than a tenth of the cases. Otherwise a change that made
    // nearly every sequence fail, or pass, would leave half of the checks above unused without
    // anyone noticing.
    EXPECT_GT(not_good, fuzz.cases / 10);
}

}  // namespace
