// The live generator driven directly (no decoder): labels and branches, calls inside the mod, by
// console address, to game functions and imports, hooks, events and the other host services,
// switches through native jump tables, call thunks, and what makes an output not good. The host
// functions are recording doubles; console functions are kit doubles found through get_function.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "consoleos/threads.h"
#include "kit.h"
#include "mipsrecomp/generator.h"
#include "recomp/context.h"
#include "recomp/fatal.h"
#include "recomp/sections.h"
#include "runtime/mipsrecomp/wx_watcher.h"

namespace {

using namespace MipsRecomp;

// Generated code reaches the context through the constants in context_layout and not through the
// struct. If a field moved, that code would read and write the wrong place without any error, so a
// mismatch stops the build here.
static_assert(offsetof(recomp_context, gpr) == context_layout::gpr);
static_assert(offsetof(recomp_context, fpr) == context_layout::fpr);
static_assert(offsetof(recomp_context, hi) == context_layout::hi);
static_assert(offsetof(recomp_context, lo) == context_layout::lo);
static_assert(offsetof(recomp_context, odd_float) == context_layout::odd_float);
static_assert(offsetof(recomp_context, status) == context_layout::status);
static_assert(offsetof(recomp_context, float_mode) == context_layout::float_mode);
static_assert(sizeof(recomp_context) == context_layout::size);

// What the doubles saw, in order. Each also checks that it got the rdram and context the
// generated function was called with.
std::vector<std::string> g_log;
// SetUp points both at the fixture's own memory and context before a test runs any code.
uint8_t* g_expected_rdram = nullptr;
recomp_context* g_expected_ctx = nullptr;

// A wrong pointer adds an entry of its own, so the comparison of the whole log fails and shows
// which call got it. Hosts that receive no context pass null here to leave out that check.
void note(const std::string& what, uint8_t* rdram, recomp_context* ctx) {
    g_log.push_back(what);
    if (rdram != g_expected_rdram) g_log.push_back("(wrong rdram)");
    if (ctx != nullptr && ctx != g_expected_ctx) g_log.push_back("(wrong context)");
}
std::string hex(uint64_t v) {
    // The longest text is 0x, 16 digits and the closing zero: 19 characters.
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

void record_hook(uint8_t* rdram, recomp_context* ctx, uint64_t slot) { note("hook " + std::to_string(slot), rdram, ctx); }
void record_event(uint8_t* rdram, recomp_context* ctx, uint32_t index) { note("event " + std::to_string(index), rdram, ctx); }
void record_pause(uint8_t* rdram) { note("pause", rdram, nullptr); }
void record_switch_error(const char* function, uint32_t jump, uint32_t table) {
    g_log.push_back(std::string("switch error ") + function + " " + hex(jump) + " " + hex(table));
}
void record_break(uint32_t address) { g_log.push_back("break " + hex(address)); }
void record_syscall(uint8_t* rdram, recomp_context* ctx, int32_t address) {
    // The address arrives signed. Widening it straight to 64 bits would print 0x80001238 as
    // 0xFFFFFFFF80001238, so it goes through 32 unsigned bits first.
    note("syscall " + hex(static_cast<uint32_t>(address)), rdram, ctx);
}

// Console functions at 0x80002000 (A), 0x80002010 (B), 0x80002020 (C), and D at 0x80002030,
// which also counts a0 down.
constexpr uint32_t fn_a = 0x80002000, fn_b = 0x80002010, fn_c = 0x80002020, fn_d = 0x80002030;
void console_a(uint8_t* rdram, recomp_context* ctx) { note("A", rdram, ctx); }
void console_b(uint8_t* rdram, recomp_context* ctx) { note("B", rdram, ctx); }
void console_c(uint8_t* rdram, recomp_context* ctx) { note("C", rdram, ctx); }
// Counting down is what ends a loop in the generated code: a backward branch on a0 runs this until
// the register reaches zero.
void console_d(uint8_t* rdram, recomp_context* ctx) {
    note("D", rdram, ctx);
    ctx->gpr[reg::a0]--;
}
// These three are not registered at any console address. They can be reached just by writing their
// pointers into an output's call sites.
void game_x(uint8_t* rdram, recomp_context* ctx) { note("game X", rdram, ctx); }
void game_y(uint8_t* rdram, recomp_context* ctx) { note("game Y", rdram, ctx); }
void import_z(uint8_t* rdram, recomp_context* ctx) { note("import Z", rdram, ctx); }

// The runtime's own functions fit the setup as they are (the pause handler never returns, so
// the tests record it instead).
static_assert(std::is_same_v<decltype(&consoleos::run_idle_loop), decltype(LiveGeneratorSetup::pause_self)>);
static_assert(std::is_same_v<decltype(&recomp::do_break), decltype(LiveGeneratorSetup::do_break)>);

// Builds the description of a branch as the generator expects it. The second input is left as it
// is; the modifier of the first one is the caller's choice and also decides whether the comparison
// is signed.
ConditionalBranchOperation branch_row(BinaryOpKind comparison, Operand a, Operand b,
                                      UnaryOpKind first_modifier = UnaryOpKind::move) {
    return {comparison, {{first_modifier, UnaryOpKind::move}, {a, b}}, false, false};
}
// Fields not set here keep their defaults, so there is no relocation and rt stays 0 where a test
// compares with zero.
InstructionFields rs_rt(uint32_t rs, uint32_t rt = 0) {
    InstructionFields f;
    f.rs = rs;
    f.rt = rt;
    return f;
}

// Gives each test console memory, a fresh context, four console functions and one relocatable
// section. A test drives a generator by hand, finishes it, then runs the result and compares the
// log of the doubles with the expected order.
class LiveGeneratorTest : public kit::RdramTest {
protected:
    void SetUp() override {
        // The base goes first, as it provides the rdram_ whose address is kept below.
        RdramTest::SetUp();
        g_log.clear();
        // Registers set by one test would otherwise be chance values in the next; tests set the
        // few they need after this.
        recomp::init_context(&ctx_);
        g_expected_rdram = rdram_;
        g_expected_ctx = &ctx_;
        // Registers the doubles at their console addresses, where recomp::get_function, given to
        // the generator in setup(), finds them.
        doubles_.at(fn_a, console_a);
        doubles_.at(fn_b, console_b);
        doubles_.at(fn_c, console_c);
        doubles_.at(fn_d, console_d);
        Section section;
        // The section covers 0x80001000 to 0x80001FFF, and the doubles begin right after it, at
        // 0x80002000.
        section.ram_addr = 0x80001000;
        section.size = 0x1000;
        section.relocatable = true;
        symbols_.sections.push_back(section);
    }
    void TearDown() override {
        // Runs after every test in the fixture, so each of them also checks that no page was seen
        // both writable and executable while code was made and run.
        EXPECT_EQ(wxwatch::writable_executable_seen(), "");
        RdramTest::TearDown();
    }
    LiveGeneratorSetup setup() const {
        LiveGeneratorSetup s;
        // A base other than zero shows that it is added: event 5 arrives at the host as 105.
        s.base_event_index = 100;
        s.switch_error = record_switch_error;
        s.do_break = record_break;
        s.get_function = recomp::get_function;
        s.pause_self = record_pause;
        s.trigger_event = record_event;
        // A pointer to the fixture's array and not a copy. A test can therefore change an address
        // after the code is made and see the code follow it.
        s.local_section_addresses = local_addresses_;
        s.reference_section_addresses = nullptr;
        s.run_hook = record_hook;
        return s;
    }
    // Calls function `index` of the output with the fixture's rdram and context.
    void run(const LiveRecompilerOutput& out, std::size_t index) {
        ASSERT_TRUE(out.good);
        ASSERT_LT(index, out.functions.size());
        ASSERT_NE(out.functions[index], nullptr);
        out.functions[index](rdram_, &ctx_);
    }
    std::vector<std::string> run_logged(const LiveRecompilerOutput& out, std::size_t index) {
        // The log is cleared first, so one output can be run many times and each result stands
        // alone.
        g_log.clear();
        run(out, index);
        return g_log;
    }

    SymbolContext symbols_;
    recomp_context ctx_{};
    // Indexed by section; the four addresses differ so that a wrong index shows.
    uint32_t local_addresses_[4] = {0x81000000, 0x81100000, 0x81200000, 0x81300000};
};

using Log = std::vector<std::string>;

// --- Labels and branches ----------------------------------------------------------------------

TEST_F(LiveGeneratorTest, ForwardAndBackwardGotos) {
    LiveGenerator gen(1, setup());
    gen.emit_function_start("func_gotos", 0);
    gen.emit_call_by_vram(fn_a);
    // The label does not exist yet at this point, so the jump has to be completed once it is
    // placed. B missing from the log proves that it was.
    gen.emit_goto("L_80001010");  // forward, over B
    gen.emit_call_by_vram(fn_b);
    gen.emit_label("L_80001010");
    gen.emit_call_by_vram(fn_c);
    gen.emit_label("L_80001018");
    gen.emit_call_by_vram(fn_d);  // a0 - 1
    // if (a0 != 0) goto L_80001018: backward
    gen.emit_branch_condition(branch_row(BinaryOpKind::not_equal, Operand::rs, Operand::zero), rs_rt(reg::a0));
    gen.emit_goto("L_80001018");
    gen.emit_branch_close();
    gen.emit_return(symbols_, 0);
    gen.emit_function_end();
    LiveRecompilerOutput out;
    gen.finish(out);
    // D runs with a0 at 3, 2 and 1 and lowers it each time; after the third run a0 is 0, the
    // branch is not taken and the function returns.
    ctx_.gpr[reg::a0] = 3;
    EXPECT_EQ(run_logged(out, 0), (Log{"A", "C", "D", "D", "D"}));
}

TEST_F(LiveGeneratorTest, TwoGotosToALabelPlacedLaterBothArrive) {
    LiveGenerator gen(1, setup());
    gen.emit_function_start("func_two_gotos", 0);
    // Both jumps wait for the same label. With a0 = 0 the first one is taken; with a0 = 1 the
    // branch is passed over, A runs and the second one is taken. B lies behind both and must never
    // appear.
    gen.emit_branch_condition(branch_row(BinaryOpKind::equal, Operand::rs, Operand::zero), rs_rt(reg::a0));
    gen.emit_goto("L_80001000");
    gen.emit_branch_close();
    gen.emit_call_by_vram(fn_a);
    gen.emit_goto("L_80001000");
    gen.emit_call_by_vram(fn_b);
    gen.emit_label("L_80001000");
    gen.emit_call_by_vram(fn_c);
    gen.emit_return(symbols_, 0);
    gen.emit_function_end();
    LiveRecompilerOutput out;
    gen.finish(out);
    ctx_.gpr[reg::a0] = 0;
    EXPECT_EQ(run_logged(out, 0), (Log{"C"}));
    ctx_.gpr[reg::a0] = 1;
    EXPECT_EQ(run_logged(out, 0), (Log{"A", "C"}));
}

// Each comparison, signed (the first input read as signed 64 bits) or unsigned, between two
// registers or a register and zero: the body runs exactly when the comparison holds.
TEST_F(LiveGeneratorTest, BranchConditionsCompareAsSixtyFourBitValues) {
    // Pairs a comparison with the same test written in C++, which serves as the expected answer
    // for all the values.
    struct Case {
        BinaryOpKind comparison;
        bool is_signed;
        bool (*holds)(uint64_t a, uint64_t b);
    };
    const Case cases[] = {
        {BinaryOpKind::equal, false, [](uint64_t a, uint64_t b) { return a == b; }},
        {BinaryOpKind::not_equal, false, [](uint64_t a, uint64_t b) { return a != b; }},
        {BinaryOpKind::less, true, [](uint64_t a, uint64_t b) { return int64_t(a) < int64_t(b); }},
        {BinaryOpKind::less_equal, true, [](uint64_t a, uint64_t b) { return int64_t(a) <= int64_t(b); }},
        {BinaryOpKind::greater, true, [](uint64_t a, uint64_t b) { return int64_t(a) > int64_t(b); }},
        {BinaryOpKind::greater_equal, true, [](uint64_t a, uint64_t b) { return int64_t(a) >= int64_t(b); }},
        {BinaryOpKind::less, false, [](uint64_t a, uint64_t b) { return a < b; }},
        {BinaryOpKind::less_equal, false, [](uint64_t a, uint64_t b) { return a <= b; }},
        {BinaryOpKind::greater, false, [](uint64_t a, uint64_t b) { return a > b; }},
        {BinaryOpKind::greater_equal, false, [](uint64_t a, uint64_t b) { return a >= b; }},
    };
    // Chosen around the points where signed, unsigned and 32-bit readings part. 0x8000000000000000
    // against 1 is less when signed and greater when unsigned, and its low half is 0, so comparing
    // 32 bits would take it for zero.
    const uint64_t values[] = {0, 1, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFF80000000};
    for (const Case& c : cases) {
        // The modifier on the first input is all that tells the generator to compare as signed.
        const UnaryOpKind modifier = c.is_signed ? UnaryOpKind::to_s64 : UnaryOpKind::move;
        // Two functions in one output: the first compares two registers, the second a register
        // with zero, so both ways of encoding the second input are run.
        LiveGenerator gen(2, setup());
        gen.emit_function_start("func_registers", 0);
        gen.emit_branch_condition(branch_row(c.comparison, Operand::rs, Operand::rt, modifier), rs_rt(reg::s1, reg::t9));
        gen.emit_call_by_vram(fn_a);
        gen.emit_branch_close();
        gen.emit_return(symbols_, 0);
        gen.emit_function_end();
        gen.emit_function_start("func_zero", 1);
        gen.emit_branch_condition(branch_row(c.comparison, Operand::rs, Operand::zero, modifier), rs_rt(reg::s1));
        gen.emit_call_by_vram(fn_a);
        gen.emit_branch_close();
        gen.emit_return(symbols_, 1);
        gen.emit_function_end();
        LiveRecompilerOutput out;
        gen.finish(out);
        ASSERT_TRUE(out.good);
        for (uint64_t a : values) {
            for (uint64_t b : values) {
                ctx_.gpr[reg::s1] = a;
                ctx_.gpr[reg::t9] = b;
                // The body logs exactly one call, so the length of the log says whether it ran. A
                // wrong pointer would add an entry and fail as well.
                EXPECT_EQ(run_logged(out, 0).size(), c.holds(a, b) ? 1u : 0u)
                    << static_cast<int>(c.comparison) << (c.is_signed ? " signed " : " unsigned ") << hex(a) << " " << hex(b);
            }
            EXPECT_EQ(run_logged(out, 1).size(), c.holds(a, 0) ? 1u : 0u) << hex(a) << " against zero";
        }
    }
}

// Whole float registers compare as 64-bit values too (only their 32-bit words are refused).
TEST_F(LiveGeneratorTest, BranchOnWholeFloatRegistersReadsTheirSlots) {
    LiveGenerator gen(1, setup());
    gen.emit_function_start("func_floats", 0);
    InstructionFields f;
    // Two different registers, so that mixing up the first and second input or their offsets can
    // be noticed.
    f.fs = 2;
    f.ft = 3;
    gen.emit_branch_condition(branch_row(BinaryOpKind::equal, Operand::fs_u64, Operand::ft_u64), f);
    gen.emit_call_by_vram(fn_a);
    gen.emit_branch_close();
    gen.emit_return(symbols_, 0);
    gen.emit_function_end();
    LiveRecompilerOutput out;
    gen.finish(out);
    // The second pair differs in the lowest bit alone. In the third, each value is the other with
    // its bytes reversed, so reading one side in the wrong byte order would make them look equal.
    const std::pair<uint64_t, uint64_t> cases[] = {{0x0123456789ABCDEF, 0x0123456789ABCDEF},
                                                   {0x0123456789ABCDEF, 0x0123456789ABCDEE},
                                                   {0x8000000000000000, 0x0000000000000080}};
    for (const auto& [a, b] : cases) {
        ctx_.fpr[2].u64 = a;
        ctx_.fpr[3].u64 = b;
        // The registers on either side hold the same value, so reading slots 1 and 4 by mistake
        // would compare equal and log A for the unequal pairs.
        ctx_.fpr[1].u64 = ctx_.fpr[4].u64 = 0x5555555555555555;
        EXPECT_EQ(run_logged(out, 0), a == b ? Log{"A"} : Log{}) << hex(a) << " " << hex(b);
    }
}

// --- Outputs that are not good ----------------------------------------------------------------

TEST_F(LiveGeneratorTest, UntranslatableCallsGiveAnOutputThatIsNotGoodAndHoldsNoCode) {
    // One entry is enough: its label L_80001010 is never placed by the case that opens this
    // switch.
    JumpTable table;
    table.address = 0x80001400;
    table.entries = {0x80001010};
    table.jr_address = 0x80001100;
    struct Case {
        const char* what;
        std::function<void(LiveGenerator&, const SymbolContext&)> calls;
    };
    const auto branch = branch_row(BinaryOpKind::equal, Operand::rs, Operand::rt);
    // Each entry adds one thing the generator must refuse to a function that would otherwise be
    // good. The relocation, the 32-bit reading and the float cases close their branch properly, so
    // that nothing else can be the cause.
    const Case cases[] = {
        {"a goto to a label never placed", [](LiveGenerator& g, const SymbolContext&) { g.emit_goto("L_80001000"); }},
        {"a nested branch", [&](LiveGenerator& g, const SymbolContext&) {
             g.emit_branch_condition(branch, rs_rt(4, 5));
             g.emit_branch_condition(branch, rs_rt(4, 5));
             g.emit_branch_close();
             g.emit_branch_close();
         }},
        {"a branch close with none open", [](LiveGenerator& g, const SymbolContext&) { g.emit_branch_close(); }},
        {"a branch left open", [&](LiveGenerator& g, const SymbolContext&) { g.emit_branch_condition(branch, rs_rt(4, 5)); }},
        {"emit_call_by_name", [](LiveGenerator& g, const SymbolContext&) { g.emit_call_by_name("static_0_80001234"); }},
        {"a switch case label never placed", [&](LiveGenerator& g, const SymbolContext& s) { g.emit_switch_open(s, table, 4); }},
        {"a call to a function never started", [](LiveGenerator& g, const SymbolContext& s) { g.emit_call_known(s, 1); }},
        {"a call to a function index out of range", [](LiveGenerator& g, const SymbolContext& s) { g.emit_call_known(s, 2); }},
        {"a branch with a relocation", [&](LiveGenerator& g, const SymbolContext&) {
             InstructionFields f = rs_rt(4, 5);
             f.reloc_type = R_MIPS_LO16;
             g.emit_branch_condition(branch, f);
             g.emit_branch_close();
         }},
        {"a branch reading its first input unsigned 32-bit", [](LiveGenerator& g, const SymbolContext&) {
             g.emit_branch_condition(branch_row(BinaryOpKind::equal, Operand::rs, Operand::rt, UnaryOpKind::to_u32), rs_rt(4, 5));
             g.emit_branch_close();
         }},
        {"a branch on a float register's word", [](LiveGenerator& g, const SymbolContext&) {
             g.emit_branch_condition(branch_row(BinaryOpKind::equal, Operand::fs_u32_low, Operand::zero), rs_rt(4));
             g.emit_branch_close();
         }},
        {"a branch on a float comparison", [](LiveGenerator& g, const SymbolContext&) {
             g.emit_branch_condition(branch_row(BinaryOpKind::less_float, Operand::rs, Operand::rt), rs_rt(4, 5));
             g.emit_branch_close();
         }},
        {"a function started twice", [](LiveGenerator& g, const SymbolContext&) {
             g.emit_function_end();
             g.emit_function_start("again", 0);
         }},
        {"a function started inside another", [](LiveGenerator& g, const SymbolContext&) { g.emit_function_start("inner", 1); }},
    };
    for (const Case& c : cases) {
        // Room for two functions while just index 0 is started. Index 1 is therefore valid but
        // without code, and index 2 is out of range; the two call cases need this difference.
        LiveGenerator gen(2, setup());
        gen.emit_function_start("func_bad", 0);
        gen.emit_call_by_vram(fn_a);
        c.calls(gen, symbols_);
        // The usual ending follows even after a refused call. The generator has to accept further
        // calls once it has failed and still report the failure at finish.
        gen.emit_return(symbols_, 0);
        gen.emit_function_end();
        LiveRecompilerOutput out;
        gen.finish(out);
        EXPECT_FALSE(out.good) << c.what;
        EXPECT_TRUE(out.code.empty()) << c.what;
        EXPECT_TRUE(out.functions.empty()) << c.what;
    }
    // Outside any function, and after finish.
    LiveGenerator outside(1, setup());
    outside.emit_label("L_80001000");
    // The failure is already visible before finish, so a caller need not wait for the end to learn
    // of it.
    EXPECT_TRUE(outside.failed());
    LiveRecompilerOutput out;
    outside.finish(out);
    EXPECT_FALSE(out.good);
    LiveGenerator finished(1, setup());
    finished.emit_function_start("func", 0);
    finished.emit_return(symbols_, 0);
    finished.emit_function_end();
    EXPECT_FALSE(finished.failed());
    // The same output object held a failed result a moment ago; a good finish replaces that.
    finished.finish(out);
    EXPECT_TRUE(out.good);
    // A generator gives one output. What is started after finish is not compiled, and the second
    // finish fails although this call alone would have been valid.
    finished.emit_function_start("func_late", 0);
    LiveRecompilerOutput second;
    finished.finish(second);
    EXPECT_FALSE(second.good);
    EXPECT_TRUE(second.code.empty());
}

// --- Calls ------------------------------------------------------------------------------------

TEST_F(LiveGeneratorTest, AFunctionCallsOneCompiledAfterIt) {
    LiveGenerator gen(3, setup());
    gen.emit_function_start("func_a", 0);
    gen.emit_call_by_vram(fn_a);
    // Function 1 has no address yet when this call is written. It is filled in when everything is
    // finished, so functions can be emitted in any order.
    gen.emit_call_known(symbols_, 1);
    gen.emit_call_by_vram(fn_c);
    gen.emit_return(symbols_, 0);
    gen.emit_function_end();
    gen.emit_function_start("func_b", 1);
    gen.emit_call_by_vram(fn_b);
    gen.emit_return(symbols_, 1);
    gen.emit_function_end();
    LiveRecompilerOutput out;
    gen.finish(out);
    ASSERT_TRUE(out.good);
    ASSERT_EQ(out.functions.size(), 3u);
    // An index that is never started keeps its place as a null pointer, so the indices of the
    // others stay right; callers must check before calling.
    EXPECT_EQ(out.functions[2], nullptr);  // never started
    // Entries start on 16 bytes, as the compiler places the game's functions.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out.functions[1]) % 16, 0u);
    EXPECT_EQ(run_logged(out, 0), (Log{"A", "B", "C"}));
    // The callee can also be entered directly from the host, with the same arguments.
    EXPECT_EQ(run_logged(out, 1), (Log{"B"}));
}

TEST_F(LiveGeneratorTest, ReferenceAndImportCallSitesReachTheirNewTargets) {
    LiveGenerator gen(1, setup());
    gen.emit_function_start("func_calls_out", 0);
    // A call to a game function is named by section 5 and offset 0x40; an import call is named by
    // its own number, here 2.
    gen.emit_call_reference_symbol(symbols_, 5, 0, 0x40);
    gen.emit_call_reference_symbol(symbols_, section_import, 2, 0);
    gen.emit_call_by_vram(fn_a);
    gen.emit_call_reference_symbol(symbols_, section_import, 2, 0);
    gen.emit_call_reference_symbol(symbols_, 7, 0, 0x1234);
    gen.emit_return(symbols_, 0);
    gen.emit_function_end();
    LiveRecompilerOutput out;
    gen.finish(out);
    ASSERT_TRUE(out.good);
    // Import sites are not among these. The two reference sites keep the order in which they were
    // emitted, and that position is the index used for patching.
    ASSERT_EQ(out.reference_call_count(), 2u);
    // The key holds the offset in its upper half and the section in its lower half: offset 0x40 in
    // section 5 gives 0x0000004000000005.
    EXPECT_EQ(out.reference_call_key(0), (uint64_t{0x40} << 32) | 5);
    EXPECT_EQ(out.reference_call_key(1), (uint64_t{0x1234} << 32) | 7);
    ASSERT_EQ(out.import_calls.size(), 1u);
    // Both calls to import 2 are gathered under one number, so a single patch call binds them
    // together.
    EXPECT_EQ(out.import_calls.at(2).size(), 2u);
    // No target is known while the code is made. Every site that will run must be patched before
    // the first run, as these calls do.
    out.patch_reference_call(0, game_x);
    out.patch_reference_call(1, game_y);
    out.patch_reference_call(2, game_y);  // no such site: ignored
    out.patch_import_calls(2, import_z);
    out.patch_import_calls(3, game_x);  // no such import: nothing
    EXPECT_EQ(run_logged(out, 0), (Log{"game X", "import Z", "A", "import Z", "game Y"}));
    // Retargeted again (a mod loaded a second time binds anew).
    out.patch_reference_call(0, game_y);
    EXPECT_EQ(run_logged(out, 0), (Log{"game Y", "import Z", "A", "import Z", "game Y"}));
}

TEST_F(LiveGeneratorTest, CallsByAddressAndRegisterReachDoublesThroughGetFunction) {
    LiveGenerator gen(1, setup());
    gen.emit_function_start("func_lookups", 0);
    gen.emit_call_by_vram(fn_b);
    gen.emit_call_by_register(reg::t9);
    gen.emit_call_by_register(reg::ra);
    gen.emit_return(symbols_, 0);
    gen.emit_function_end();
    LiveRecompilerOutput out;
    gen.finish(out);
    // The low 32 bits of the register are the address, whatever the upper half holds.
    ctx_.gpr[reg::t9] = 0xFFFFFFFF80002020;
    ctx_.gpr[reg::ra] = 0x1234567880002000;
    EXPECT_EQ(run_logged(out, 0), (Log{"B", "C", "A"}));
}

// --- Hooks, events and host services ----------------------------------------------------------

TEST_F(LiveGeneratorTest, EntryHookOnceFirstAndReturnHookBeforeEveryReturn) {
    LiveGeneratorSetup s = setup();
    // The maps go from a function's index to the number its hook is called with: function 0
    // reports 7 on entry and 9 on return. Function 1 has no entry hook, which the last check
    // confirms.
    s.entry_hooks = {{0, 7}};
    s.return_hooks = {{0, 9}, {1, 11}};
    LiveGenerator gen(2, s);
    gen.emit_function_start("func_hooked", 0);
    gen.emit_call_by_vram(fn_a);
    gen.emit_branch_condition(branch_row(BinaryOpKind::equal, Operand::rs, Operand::zero), rs_rt(reg::a0));
    // A return inside an open branch must call the hook as well; it is not left to the end of the
    // function.
    gen.emit_return(symbols_, 0);  // an early return
    gen.emit_branch_close();
    gen.emit_call_known(symbols_, 1);  // a tail call: the call, then the return
    gen.emit_return(symbols_, 0);
    gen.emit_function_end();
    gen.emit_function_start("func_tail", 1);
    gen.emit_call_by_vram(fn_b);
    gen.emit_return(symbols_, 1);
    gen.emit_function_end();
    LiveRecompilerOutput out;
    gen.finish(out);
    ctx_.gpr[reg::a0] = 0;
    EXPECT_EQ(run_logged(out, 0), (Log{"hook 7", "A", "hook 9"}));
    ctx_.gpr[reg::a0] = 1;
    // The called function's return hook, 11, comes before the caller's own, 9, since the caller
    // returns after the call has come back.
    EXPECT_EQ(run_logged(out, 0), (Log{"hook 7", "A", "B", "hook 11", "hook 9"}));
    EXPECT_EQ(run_logged(out, 1), (Log{"B", "hook 11"}));
}

TEST_F(LiveGeneratorTest, EventsPauseBreakAndSyscallCallTheirHostFunctions) {
    LiveGeneratorSetup s = setup();
    // setup() leaves this handler unset; with one present the generated code calls it and goes on.
    s.syscall_handler = record_syscall;
    LiveGenerator gen(1, s);
    gen.emit_function_start("func_services", 0);
    gen.emit_trigger_event(5);
    // Event 0 of the mod is still moved by the base, so it arrives as 100.
    gen.emit_trigger_event(0);
    gen.emit_pause_self();
    gen.emit_break(0x80001234);
    gen.emit_syscall(0x80001238);
    gen.emit_return(symbols_, 0);
    gen.emit_function_end();
    LiveRecompilerOutput out;
    gen.finish(out);
    EXPECT_EQ(run_logged(out, 0), (Log{"event 105", "event 100", "pause", "break 0x80001234", "syscall 0x80001238"}));
}

// No syscall handler (the mod loader gives none): the code ends the process naming the place.
TEST_F(LiveGeneratorTest, SyscallWithoutAHandlerEndsTheProcessNamingTheInstruction) {
    LiveGenerator gen(1, setup());
    gen.emit_function_start("func_syscall", 0);
    gen.emit_syscall(0x80001238);
    gen.emit_return(symbols_, 0);
    gen.emit_function_end();
    LiveRecompilerOutput out;
    gen.finish(out);
    ASSERT_TRUE(out.good);
    // The process ends inside the generated code, so it runs in a forked child; the test then
    // reads the child's exit code and stderr.
    const kit::ChildResult child = kit::run_forked([&] { run(out, 0); });
    EXPECT_EQ(child.exit_code, 1);
    EXPECT_EQ(child.err, "Unhandled syscall at original vram 0x80001238\n");
}

// --- Switches ---------------------------------------------------------------------------------

std::string fmt_label(uint32_t address) {
    // Two characters, eight digits and the closing zero make 11, so the buffer is large enough.
    char buf[16];
    std::snprintf(buf, sizeof buf, "L_%08X", address);
    return buf;
}

// A switch on a0 through a 5-entry table at 0x80001400 (link address; the section is linked at
// 0x80001000), each case triggering event 100 + its number and returning.
LiveRecompilerOutput switch_function(const LiveGeneratorSetup& s, const SymbolContext& symbols, bool place_cases = true) {
    JumpTable table;
    table.address = 0x80001400;
    table.jr_address = 0x80001100;
    table.section_index = 0;
    // The targets lie 0x10 apart, from 0x80001010 to 0x80001050. They are never run as console
    // code; they just give the labels their names.
    for (uint32_t k = 0; k < 5; k++) table.entries.push_back(0x80001010 + 0x10 * k);
    LiveGenerator gen(1, s);
    gen.emit_function_start("func_switch", 0);
    // The register holds the address of the table entry, as it does right after the console's
    // addu, and not the plain case number.
    gen.emit_switch_open(symbols, table, reg::a0);
    for (uint32_t k = 0; k < 5; k++) gen.emit_switch_case(k, fmt_label(table.entries[k]));
    gen.emit_switch_error(table.jr_address, table.address);
    gen.emit_switch_close();
    for (uint32_t k = 0; k < (place_cases ? 5u : 4u); k++) {
        gen.emit_label(fmt_label(table.entries[k]));
        gen.emit_trigger_event(k);
        // Returning from each case keeps it from running into the next one, so the log shows a
        // single event.
        gen.emit_return(symbols, 0);
    }
    gen.emit_function_end();
    LiveRecompilerOutput out;
    gen.finish(out);
    return out;
}

TEST_F(LiveGeneratorTest, EachInRangeEntryOfAFiveEntryTableReachesItsLabel) {
    struct Case {
        const char* what;
        bool relocatable;
        std::vector<uint64_t> section_indices;
        // Case k is chosen by this address plus 4 * k; for the first row, case 2 is
        // 0xFFFFFFFF81000408.
        uint64_t table_at_run_time;  // the register value of case 0, sign-extended
    };
    const Case cases[] = {
        // A mod section loaded at 0x81000000: the table is 0x400 into it.
        {"relocatable", true, {}, 0xFFFFFFFF81000400},
        // Game functions compiled again: the section's index into the address table is listed.
        {"relocatable through the section index list", true, {0xABCD000000000003}, 0xFFFFFFFF81300400},
        {"at its link address", false, {}, 0xFFFFFFFF80001400},
    };
    for (const Case& c : cases) {
        // Set before the code is made, because it decides whether the table's address is looked up
        // at run time or fixed.
        symbols_.sections[0].relocatable = c.relocatable;
        LiveGeneratorSetup s = setup();
        s.section_index_list = c.section_indices;
        const LiveRecompilerOutput out = switch_function(s, symbols_);
        ASSERT_TRUE(out.good) << c.what;
        ASSERT_EQ(out.jump_tables.size(), 1u);
        for (uint64_t k = 0; k < 5; k++) {
            ctx_.gpr[reg::a0] = c.table_at_run_time + 4 * k;
            EXPECT_EQ(run_logged(out, 0), (Log{"event " + std::to_string(100 + k)})) << c.what << " case " << k;
        }
        // The load address is read when the code runs: a section placed elsewhere later moves
        // the table with it.
        if (c.relocatable && c.section_indices.empty()) {
            // The same compiled code now expects its table at 0x81200400, so 0x81200408 is case 2
            // again, event 102.
            local_addresses_[0] = 0x81200000;
            ctx_.gpr[reg::a0] = 0xFFFFFFFF81200408;
            EXPECT_EQ(run_logged(out, 0), (Log{"event 102"}));
            // Put back, because the array belongs to the fixture.
            local_addresses_[0] = 0x81000000;
        }
    }
}

// Out of range, below the table, or between two entries (an offset that is not a multiple of 4
// would read halves of two native entries): the switch-error stub, then the function returns.
TEST_F(LiveGeneratorTest, OffsetsOutOfRangeOrBetweenEntriesReachTheSwitchError) {
    const LiveRecompilerOutput out = switch_function(setup(), symbols_);
    ASSERT_TRUE(out.good);
    const uint64_t table = 0xFFFFFFFF81000400;
    // The message names the table by its link address, 0x80001400, although the code compared with
    // the loaded one. This single entry also shows that no case ran afterwards.
    const Log error{"switch error func_switch 0x80001100 0x80001400"};
    // Five entries take 20 bytes, so +20 is the first offset past them and +19 is in range but
    // between two entries. Adding 0x100000000 wraps to 0x0000000081000400: the low half is that of
    // case 0, and it must still be refused, as the comparison covers all 64 bits.
    for (uint64_t value : {table + 20, table + 24, table - 4, table + 2, table + 1, table + 19, table + 0x100000000, uint64_t{0}}) {
        ctx_.gpr[reg::a0] = value;
        EXPECT_EQ(run_logged(out, 0), error) << hex(value);
    }
}

TEST_F(LiveGeneratorTest, SwitchErrorEndsTheProcessWithItsMessage) {
    LiveGeneratorSetup s = setup();
    // The runtime's own handler replaces the recording one. It ends the process, hence the forked
    // child, and its message goes to stdout.
    s.switch_error = recomp::switch_error;
    const LiveRecompilerOutput out = switch_function(s, symbols_);
    ASSERT_TRUE(out.good);
    ctx_.gpr[reg::a0] = 0xFFFFFFFF81000400 + 20;
    const kit::ChildResult child = kit::run_forked([&] { run(out, 0); });
    EXPECT_EQ(child.exit_code, 1);
    EXPECT_EQ(child.out, "Switch-case out of bounds in func_switch at 0x80001100 for jump table at 0x80001400\n");
}

TEST_F(LiveGeneratorTest, ASwitchCaseWhoseLabelIsNeverPlacedIsNotGood) {
    // Four labels are placed and the fifth entry has none. One missing target is enough to lose
    // the whole output, jump tables included.
    const LiveRecompilerOutput out = switch_function(setup(), symbols_, false);
    EXPECT_FALSE(out.good);
    EXPECT_TRUE(out.code.empty());
    EXPECT_TRUE(out.jump_tables.empty());
}

// --- Thunks and code memory -------------------------------------------------------------------

uint64_t g_thunk_value = 0;
// Kept apart from the log, since this test compares the exact pointers and the full 64-bit value.
uint8_t* g_thunk_rdram = nullptr;
recomp_context* g_thunk_ctx = nullptr;
void thunk_host(uint8_t* rdram, recomp_context* ctx, uint64_t value) {
    g_thunk_rdram = rdram;
    g_thunk_ctx = ctx;
    g_thunk_value = value;
}

// A thunk is a small piece of generated code that fits the two-argument form of a console function
// and calls a host function with a third argument fixed when the thunk was made.
TEST_F(LiveGeneratorTest, BoundCallThunkPassesItsValueThirdAndTheRestUntouched) {
    // The upper half is set as well, so a value cut to 32 bits would be noticed.
    const BoundCallThunk thunk(thunk_host, 0xFFFFFFFF00000005);
    ctx_.gpr[reg::a0] = 0x1234;
    recomp_context before;
    // Copied byte by byte, padding included, so that the later memcmp over the whole size compares
    // like with like; plain assignment need not copy padding.
    std::memcpy(&before, &ctx_, sizeof before);
    thunk.get_func()(rdram_, &ctx_);
    EXPECT_EQ(g_thunk_value, 0xFFFFFFFF00000005u);
    EXPECT_EQ(g_thunk_rdram, rdram_);
    EXPECT_EQ(g_thunk_ctx, &ctx_);
    EXPECT_EQ(std::memcmp(&before, &ctx_, sizeof before), 0);
    // Sealed as soon as it was made.
    EXPECT_EQ(wxwatch::permissions_at(reinterpret_cast<const void*>(thunk.get_func())), "r-xp");
}

// The code is sealed read-execute by finish, once its calls inside the mod are bound; the call
// targets of game functions and imports are in pages that are never executable.
TEST_F(LiveGeneratorTest, FinishedCodeIsReadExecuteAndItsCallTargetsReadWrite) {
    // Taken before any code is made, to show at the end that the watcher looked at the mappings
    // again in the meantime.
    const std::size_t reads = wxwatch::reads();
    LiveGenerator gen(1, setup());
    gen.emit_function_start("func_sealed", 0);
    gen.emit_call_reference_symbol(symbols_, 5, 0, 0x40);
    gen.emit_return(symbols_, 0);
    gen.emit_function_end();
    LiveRecompilerOutput out;
    gen.finish(out);
    ASSERT_TRUE(out.good);
    EXPECT_EQ(wxwatch::permissions_at(reinterpret_cast<const void*>(out.functions[0])), "r-xp");
    // The site's target is plain data that the code reads at the time of the call. That is why
    // patching works after sealing and never needs the code to be writable.
    EXPECT_EQ(wxwatch::permissions_at(out.reference_calls[0].second), "rw-p");
    out.patch_reference_call(0, game_x);
    EXPECT_EQ(run_logged(out, 0), (Log{"game X"}));
    // Gives the watcher time for further looks while this output still exists. Without them,
    // TearDown could find nothing reported just because nobody had looked.
    wxwatch::wait_for_reads(2);
    EXPECT_GT(wxwatch::reads(), reads);
}

// Every output and thunk gives back its mapping.
TEST_F(LiveGeneratorTest, TenThousandOutputsAndThunksLeaveTheMappingCountWhereItBegan) {
    // An output with a jump table, or one with call-target slots; and a thunk.
    const auto make_both = [&](int i) {
        LiveRecompilerOutput out;
        if (i % 2 == 0) {
            // Assigning over the empty output also exercises the handing over of its mappings.
            out = switch_function(setup(), symbols_);
        } else {
            LiveGenerator gen(1, setup());
            gen.emit_function_start("func_out", 0);
            gen.emit_call_reference_symbol(symbols_, section_import, 0, 0);
            gen.emit_return(symbols_, 0);
            gen.emit_function_end();
            gen.finish(out);
        }
        const BoundCallThunk thunk(thunk_host, 5);
        return out.good && thunk.get_func() != nullptr;
    };
    // Runs both kinds once, as even and odd numbers take different paths.
    ASSERT_TRUE(make_both(0) && make_both(1));  // anything made once per process exists before counting
    const std::size_t before = wxwatch::mapping_count();
    bool all_good = true;
    // make_both() stands first in the expression, so all 10000 rounds are run even after one has
    // failed.
    for (int i = 0; i < 10000; i++) all_good = make_both(i) && all_good;
    EXPECT_TRUE(all_good);
    // The count must be exactly the same: a single mapping kept in each round would raise it by up
    // to 10000.
    EXPECT_EQ(wxwatch::mapping_count(), before);
}

}  // namespace
