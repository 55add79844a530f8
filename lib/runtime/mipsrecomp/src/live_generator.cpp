// The live generator: function entry and return, labels and branches, switches through native
// jump tables, calls (inside the mod, by console address, to game functions and imports, to the
// host), and finish, which seals the code and fills the output.
#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>

#include "live_generator_state.h"

namespace MipsRecomp {

using live::context;
using live::memory_base;
using x64::Cond;
using x64::Emitter;
using x64::Label;
using x64::Reg;
using x64::Width;

// --- Operands ---------------------------------------------------------------------------------

bool live::is_word_operand(Operand operand) {
    // These three name only the low 32 bits of a float register. load_operand reads whole 64-bit
    // slots, so it refuses them, and emit_branch_condition rejects them before emitting anything.
    return operand == Operand::fd_u32_low || operand == Operand::fs_u32_low || operand == Operand::ft_u32_low;
}

// Emits code that leaves the operand's 64-bit value in dst. A false return means nothing was
// emitted, because the register number was above 31 or the operand kind has no 64-bit load here;
// emit_branch_condition turns that into a failure of the whole generation.
bool live::load_operand(Emitter& code, Operand operand, const InstructionFields& fields, Reg dst) {
    const auto gpr = [&](uint32_t n) {
        if (n > 31) return false;
        // Register 0 reads as zero whatever its slot holds. A 32-bit move clears the upper half of
        // the destination on x86-64, so the full 64-bit value is zero.
        if (n == 0)
            code.mov_imm(Width::b32, dst, 0);
        else
            code.load(Width::b64, dst, gpr_slot(n));
        return true;
    };
    const auto fpr = [&](uint32_t n) {
        if (n > 31) return false;
        code.load(Width::b64, dst, fpr_slot(n));
        return true;
    };
    switch (operand) {
        case Operand::rd: return gpr(fields.rd);
        case Operand::rs: return gpr(fields.rs);
        case Operand::rt: return gpr(fields.rt);
        case Operand::fd: case Operand::fd_double: case Operand::fd_u64: return fpr(fields.fd);
        case Operand::fs: case Operand::fs_double: case Operand::fs_u64: return fpr(fields.fs);
        case Operand::ft: case Operand::ft_double: case Operand::ft_u64: return fpr(fields.ft);
        case Operand::fd_u32_low: case Operand::fs_u32_low: case Operand::ft_u32_low: return false;
        case Operand::imm_u16: code.mov_imm(Width::b32, dst, fields.imm16); return true;
        case Operand::imm_s16:
            // The cast through int16_t is what extends the sign: 0xFFFC becomes -4, or
            // 0xFFFFFFFFFFFFFFFC in dst, while imm_u16 would leave 0x000000000000FFFC.
            code.mov_imm(Width::b64, dst, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(fields.imm16))));
            return true;
        case Operand::sa: code.mov_imm(Width::b32, dst, fields.sa); return true;
        case Operand::sa_plus_32: code.mov_imm(Width::b32, dst, uint64_t{fields.sa} + 32); return true;
        case Operand::cop1_condition: code.mov(Width::b64, dst, live::condition); return true;
        case Operand::hi: code.mov(Width::b64, dst, live::hi); return true;
        case Operand::lo: code.mov(Width::b64, dst, live::lo); return true;
        case Operand::zero: code.mov_imm(Width::b32, dst, 0); return true;
    }
    return false;
}

// --- Construction and plumbing ----------------------------------------------------------------

LiveGenerator::LiveGenerator(std::size_t function_count, const LiveGeneratorSetup& setup)
    : compiler_(std::make_unique<Emitter>()), setup_(setup), state_(std::make_unique<LiveGenerationState>()) {
    // Every function gets its entry label before any code exists, so a call can name a function
    // that is emitted later. The position in this list is the function_index used everywhere else.
    state_->entry_labels.reserve(function_count);
    for (std::size_t i = 0; i < function_count; i++) state_->entry_labels.push_back(compiler_->new_label());
}

// Defined here, where the types held by the unique_ptr members are complete; deleting them needs
// that.
LiveGenerator::~LiveGenerator() = default;

// The guard at the top of the emitters. Outside a function, after an earlier failure or once
// finish has dropped the compiler, it records a failure and returns null; the caller then emits
// nothing and finish hands back an empty output.
Emitter* LiveGenerator::code_in_function() {
    if (failed_ || !compiler_ || !state_->in_function) {
        fail();
        return nullptr;
    }
    return compiler_.get();
}

// Puts the rdram pointer in rdi and the context in rsi, the same two arguments a generated
// function expects on entry. It must leave rax alone, since the lookup calls keep their target
// there across this setup.
void LiveGenerator::emit_host_call_setup() {
    compiler_->lea(Reg::rdi, x64::at(memory_base, live::rdram_from_base));
    compiler_->mov(Width::b64, Reg::rsi, context);
}

// The hook receives the slot number as a third argument, in rdx. Needs memory_base and context to
// be set up, so it can run only between the prologue and the epilogue.
void LiveGenerator::emit_hook_call(std::size_t slot) {
    if (setup_.run_hook == nullptr) return fail();
    emit_host_call_setup();
    compiler_->mov_imm(Width::b64, Reg::rdx, slot);
    compiler_->call_absolute(reinterpret_cast<const void*>(setup_.run_hook), Reg::rax);
}

// Pops in the reverse of the order in which emit_function_start pushed; the two loops must keep
// using the same list. Code after the return counts as unreachable until a label or a branch end
// makes it reachable again.
void LiveGenerator::emit_epilogue() {
    for (auto it = std::rbegin(live::saved_registers); it != std::rend(live::saved_registers); ++it) compiler_->pop(*it);
    compiler_->ret();
    state_->reachable = false;
}

namespace {
// A copy of a name that generated code passes to the host, kept as long as the code.
std::unique_ptr<char[]> host_text(const std::string& text) {
    // make_unique zeroes the array and copy adds no terminator, so the extra byte is what ends the
    // string: a name of 3 characters takes 4 bytes.
    auto copy = std::make_unique<char[]>(text.size() + 1);
    text.copy(copy.get(), text.size());
    return copy;
}
}  // namespace

// --- Functions --------------------------------------------------------------------------------

void LiveGenerator::emit_function_start(const std::string& name, std::size_t function_index) {
    LiveGenerationState& s = *state_;
    // Functions can't nest, and an index can be started only once, because its entry label can be
    // bound only once.
    if (failed_ || !compiler_ || s.in_function || function_index >= s.entry_labels.size() ||
        compiler_->is_bound(s.entry_labels[function_index]))
        return fail();
    s.in_function = true;
    s.reachable = true;
    s.function_name = name;
    Emitter& c = *compiler_;
    c.align(16);
    // Bound before the pushes, so internal calls and the exported address both enter at the
    // prologue.
    c.bind(s.entry_labels[function_index]);
    for (Reg r : live::saved_registers) c.push(r);
    c.mov(Width::b64, context, Reg::rsi);
    // memory base = rdram - 0xFFFFFFFF80000000 (the immediate is sign-extended).
    c.mov(Width::b64, memory_base, Reg::rdi);
    // Subtracting the sign-extended minimum adds 0x80000000. Console address 0x80001000, held as
    // 0xFFFFFFFF80001000, added to this base then wraps to rdram + 0x1000, so sign-extended
    // addresses need no masking.
    c.alu_imm(Emitter::Alu::sub, Width::b64, memory_base, INT32_MIN);
    // The entry hook comes after the two moves above, because its call setup reads memory_base and
    // context.
    if (auto hook = setup_.entry_hooks.find(function_index); hook != setup_.entry_hooks.end())
        emit_hook_call(hook->second);
}

// Checks that the function is complete and turns switch case names into labels. Names are scoped
// to one function, so this has to happen before they are cleared.
void LiveGenerator::emit_function_end() {
    LiveGenerationState& s = *state_;
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    // Past the last word the console would run on into whatever follows; here nothing does.
    if (s.reachable) {
        // The code holds the raw address of this text, so the array must live as long as the code.
        // generate_output later moves its owner into the output, which leaves the characters where
        // they are. No return follows the call, since ran_past_end ends the process.
        s.end_stub_names.push_back(host_text(s.function_name));
        c->mov_imm(Width::b64, Reg::rdi, reinterpret_cast<uint64_t>(s.end_stub_names.back().get()));
        c->call_absolute(reinterpret_cast<const void*>(&ran_past_end), Reg::rax);
        s.reachable = false;
    }
    for (const auto& [name, label] : s.labels)
        if (!label.placed) fail();  // a goto to a label never placed
    // A branch still open here has a skip jump whose target was never bound.
    if (s.open_branch) fail();
    // Cases can be resolved only now, since their labels may be placed after the switch itself.
    // Native addresses aren't known yet either, so the labels wait in jump_tables until
    // generate_output.
    for (live::SwitchCases& sw : s.switches) {
        live::PendingJumpTable pending{{}, sw.table};
        for (const std::string& name : sw.names) {
            auto it = s.labels.find(name);
            if (it == s.labels.end() || !it->second.placed) {
                // The break leaves only the inner loop, so a partial list is still queued. It goes
                // unused, because finish skips generate_output after a failure.
                fail();
                break;
            }
            pending.labels.push_back(it->second.label);
        }
        s.jump_tables.push_back(std::move(pending));
    }
    s.labels.clear();
    s.switches.clear();
    s.open_branch.reset();
    s.in_function = false;
}

void LiveGenerator::emit_return(const SymbolContext&, std::size_t function_index) {
    if (code_in_function() == nullptr) return;
    // The return hook must run before the epilogue, while this function's memory_base and context
    // are still in their registers.
    if (auto hook = setup_.return_hooks.find(function_index); hook != setup_.return_hooks.end())
        emit_hook_call(hook->second);
    emit_epilogue();
}

// --- Calls ------------------------------------------------------------------------------------

void LiveGenerator::emit_call_by_vram(uint32_t address) {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    if (setup_.get_function == nullptr) return fail();
    // The lookup takes the address sign-extended to 64 bits: 0x80001000 is passed as
    // 0xFFFFFFFF80001000.
    c->mov_imm(Width::b64, Reg::rdi, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(address))));
    c->call_absolute(reinterpret_cast<const void*>(setup_.get_function), Reg::rax);
    // Set up after the lookup, not before, because the lookup used rdi for its own argument and
    // may overwrite both argument registers. The function it returned stays in rax for the call.
    emit_host_call_setup();
    c->call_reg(Reg::rax);
}

// The target is known only when the code runs, so each execution looks it up afresh through
// get_function and calls what comes back in rax.
void LiveGenerator::emit_call_by_register(int reg) {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    if (setup_.get_function == nullptr || reg < 0 || reg > 31) return fail();
    // The low 32 bits of the register, sign-extended.
    if (reg == 0)
        c->mov_imm(Width::b32, Reg::rdi, 0);
    else
        c->load_sx(Width::b32, Reg::rdi, live::gpr_slot(static_cast<uint32_t>(reg)));
    c->call_absolute(reinterpret_cast<const void*>(setup_.get_function), Reg::rax);
    emit_host_call_setup();
    c->call_reg(Reg::rax);
}

void LiveGenerator::emit_call_reference_symbol(const SymbolContext&, uint16_t section_index, std::size_t symbol_index,
                                               uint32_t target_offset) {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    emit_host_call_setup();
    // The target is read from a slot that is filled after generation, through the patch methods of
    // the output. Imports are grouped by symbol_index so one patch reaches every call to that
    // import. Other calls are patched one by one and carry a key with the offset in the high half
    // and the section in the low: offset 0x120 in section 5 gives 0x0000012000000005.
    const x64::Slot slot = c->call_patchable();
    if (section_index == section_import)
        state_->import_calls[symbol_index].push_back(slot);
    else
        state_->reference_calls.emplace_back((uint64_t{target_offset} << 32) | section_index, slot);
}

void LiveGenerator::emit_call_known(const SymbolContext&, std::size_t function_index) {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    if (function_index >= state_->entry_labels.size()) return fail();
    emit_host_call_setup();
    c->call(state_->entry_labels[function_index]);
    // The callee may not have been started yet. The index is kept so that generate_output can
    // refuse a call whose entry label is still unbound at the end.
    state_->internal_calls.push_back(function_index);
}

// A call to a function that exists only by name (a static function the recompiler would have to
// create) has no code to reach.
void LiveGenerator::emit_call_by_name(const std::string&) { fail(); }

// --- Labels and branches ----------------------------------------------------------------------

void LiveGenerator::emit_goto(const std::string& target) {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    // A forward goto creates the label unplaced and emit_label binds it later; a backward goto
    // finds the one already bound.
    auto [it, added] = state_->labels.try_emplace(target);
    if (added) it->second.label = c->new_label();
    c->jmp(it->second.label);
    state_->reachable = false;
}

void LiveGenerator::emit_label(const std::string& name) {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    auto [it, added] = state_->labels.try_emplace(name);
    // A name placed again names the new place from here on.
    if (added || it->second.placed) it->second.label = c->new_label();
    c->bind(it->second.label);
    it->second.placed = true;
    // Set even if no jump here has been seen, since one may still follow. It also decides whether
    // emit_function_end needs its run-past-end stub.
    state_->reachable = true;
}

// Emits a compare and a jump on the opposite condition, which skips the body emitted between this
// call and emit_branch_close. Only one branch can be open at a time.
void LiveGenerator::emit_branch_condition(const ConditionalBranchOperation& op, const InstructionFields& fields) {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    const auto [first_modifier, second_modifier] = op.operands.modifiers;
    const auto [a, b] = op.operands.inputs;
    // Compares are always on full 64-bit values. A to_s64 on the first operand selects the signed
    // conditions and changes no bits, so no other modifier, 32-bit operand or relocated immediate
    // can be expressed here.
    if (state_->open_branch || (first_modifier != UnaryOpKind::move && first_modifier != UnaryOpKind::to_s64) ||
        second_modifier != UnaryOpKind::move || live::is_word_operand(a) || live::is_word_operand(b) ||
        fields.reloc_type != R_MIPS_NONE)
        return fail();
    const bool is_signed = first_modifier == UnaryOpKind::to_s64;
    Cond holds;
    switch (op.comparison) {
        case BinaryOpKind::equal: holds = Cond::equal; break;
        case BinaryOpKind::not_equal: holds = Cond::not_equal; break;
        // The choice matters when the top bit is set: comparing -1 with 1, less holds when signed,
        // but below does not, because -1 is then the largest unsigned value.
        case BinaryOpKind::less: holds = is_signed ? Cond::less : Cond::below; break;
        case BinaryOpKind::less_equal: holds = is_signed ? Cond::less_equal : Cond::below_equal; break;
        case BinaryOpKind::greater: holds = is_signed ? Cond::greater : Cond::above; break;
        case BinaryOpKind::greater_equal: holds = is_signed ? Cond::greater_equal : Cond::above_equal; break;
        default: return fail();
    }
    if (!live::load_operand(*c, a, fields, Reg::rax)) return fail();
    if (b == Operand::zero) {
        c->cmp_imm(Width::b64, Reg::rax, 0);
    } else {
        if (!live::load_operand(*c, b, fields, Reg::rcx)) return fail();
        c->cmp(Width::b64, Reg::rax, Reg::rcx);
    }
    // Past the branch body when the condition does not hold.
    const Label past = c->new_label();
    c->jcc(x64::opposite(holds), past);
    state_->open_branch = past;
}

void LiveGenerator::emit_branch_close() {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    if (!state_->open_branch) return fail();
    c->bind(*state_->open_branch);
    state_->open_branch.reset();
    // The skip jump lands here, so the code is reachable even if the body ended in a goto or a
    // return.
    state_->reachable = true;
}

// --- Switches ---------------------------------------------------------------------------------

void LiveGenerator::emit_switch_open(const SymbolContext& symbols, const JumpTable& table, uint32_t reg) {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    if (reg > 31 || table.section_index >= symbols.sections.size()) return fail();
    const Section& section = symbols.sections[table.section_index];
    std::size_t address_index = table.section_index;
    if (section.relocatable) {
        if (!setup_.section_index_list.empty()) {
            if (table.section_index >= setup_.section_index_list.size()) return fail();
            // The list translates the table's section index into the index used for
            // local_section_addresses; only the low 16 bits of an entry count, so 0x00010003
            // selects 3.
            address_index = setup_.section_index_list[table.section_index] & 0xFFFF;
        }
        if (setup_.local_section_addresses == nullptr) return fail();
    }

    live::SwitchCases cases;
    // These strings must match the names given to emit_label exactly, for example L_80001234,
    // because emit_function_end looks the cases up by name.
    for (uint32_t target : table.entries) cases.names.push_back(fmt::format("L_{:08X}", target));
    const std::size_t count = table.entries.size();
    auto memory = std::make_unique<void*[]>(count == 0 ? 1 : count);  // zeroed
    // The emitted code holds this address, so the array must not be reallocated. Moving its owner
    // into jump_table_memory, and later into the output, keeps it in place.
    cases.table = memory.get();

    // offset = the register - the table's address (as the console computed it: 32-bit sums,
    // sign-extended).
    if (reg == 0)
        c->mov_imm(Width::b32, Reg::rax, 0);
    else
        c->load(Width::b64, Reg::rax, live::gpr_slot(reg));
    if (section.relocatable) {
        // Embeds the address of the section's entry, not its value, so the code reads the
        // section's current address each time the switch runs.
        c->mov_imm(Width::b64, Reg::rcx, reinterpret_cast<uint64_t>(setup_.local_section_addresses + address_index));
        c->load(Width::b32, Reg::rcx, x64::at(Reg::rcx));
        // The table's distance from the start of its section: 0x80001240 in a section at
        // 0x80001000 gives 0x240. It is added in 32 bits, then the sum is sign-extended to match
        // the register's form.
        const int32_t delta = static_cast<int32_t>(table.address - section.ram_addr);
        if (delta != 0) c->alu_imm(Emitter::Alu::add, Width::b32, Reg::rcx, delta);
        c->sx(Width::b32, Reg::rcx, Reg::rcx);
    } else {
        c->mov_imm(Width::b64, Reg::rcx, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(table.address))));
    }
    c->alu(Emitter::Alu::sub, Width::b64, Reg::rax, Reg::rcx);
    // Rotating right by 2 turns a multiple of 4 into the case index and anything else (the low
    // bits moved to the top) into a huge number: one unsigned compare catches an offset out of
    // range and one between two entries alike.
    c->shift_imm(Emitter::Shift::ror, Width::b64, Reg::rax, 2);
    const Label out_of_range = c->new_label();
    // With 5 cases, offset 8 rotates to 2 and passes. Offset 6 becomes 0x8000000000000001 and
    // offset -4 becomes 0x3FFFFFFFFFFFFFFF, so both leave for the error stub. An empty table has
    // count 0, which sends every value there. The cap keeps the count within a signed 32-bit
    // immediate.
    c->cmp_imm(Width::b64, Reg::rax, static_cast<int32_t>(std::min<std::size_t>(count, INT32_MAX)));
    c->jcc(Cond::above_equal, out_of_range);
    c->mov_imm(Width::b64, Reg::rcx, reinterpret_cast<uint64_t>(cases.table));
    c->jmp_mem(x64::at(Reg::rcx, Reg::rax, 8));
    state_->reachable = false;

    state_->switches.push_back(std::move(cases));
    state_->jump_table_memory.push_back(std::move(memory));
    // The out_of_range label stays unbound until generate_output writes a stub for it, outside the
    // function's own code.
    state_->switch_errors.push_back({state_->function_name, table.jr_address, table.address, out_of_range});
}

// These exist for generators that write text: the switch is whole after emit_switch_open, a
// native function has no float-register mode to check, and comments go nowhere.
void LiveGenerator::emit_jump_table_addend(const JumpTable&, uint32_t) {}
void LiveGenerator::emit_switch_case(uint32_t, const std::string&) {}
void LiveGenerator::emit_switch_error(uint32_t, uint32_t) {}
void LiveGenerator::emit_switch_close() {}
void LiveGenerator::emit_check_fr(int) {}
void LiveGenerator::emit_check_nan(int, bool) {}
void LiveGenerator::emit_comment(const std::string&) {}

// --- Host services ----------------------------------------------------------------------------

void LiveGenerator::emit_syscall(uint32_t address) {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    // Without a handler the fallback reports the address and ends the process, so a missing
    // handler doesn't fail generation, unlike the other host services here.
    if (setup_.syscall_handler != nullptr) {
        emit_host_call_setup();
        c->mov_imm(Width::b32, Reg::rdx, address);
        c->call_absolute(reinterpret_cast<const void*>(setup_.syscall_handler), Reg::rax);
    } else {
        c->mov_imm(Width::b32, Reg::rdi, address);
        c->call_absolute(reinterpret_cast<const void*>(&unhandled_syscall), Reg::rax);
    }
}

void LiveGenerator::emit_break(uint32_t address) {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    if (setup_.do_break == nullptr) return fail();
    c->mov_imm(Width::b32, Reg::rdi, address);
    c->call_absolute(reinterpret_cast<const void*>(setup_.do_break), Reg::rax);
}

void LiveGenerator::emit_pause_self() {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    if (setup_.pause_self == nullptr) return fail();
    c->lea(Reg::rdi, x64::at(memory_base, live::rdram_from_base));
    c->call_absolute(reinterpret_cast<const void*>(setup_.pause_self), Reg::rax);
}

void LiveGenerator::emit_trigger_event(uint32_t local_event_index) {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    if (setup_.trigger_event == nullptr) return fail();
    emit_host_call_setup();
    // The base is added while generating, so it is fixed in the code: local event 2 with a base of
    // 40 triggers event 42.
    c->mov_imm(Width::b32, Reg::rdx, local_event_index + setup_.base_event_index);
    c->call_absolute(reinterpret_cast<const void*>(setup_.trigger_event), Reg::rax);
}

void unhandled_syscall(uint32_t address) {
    fmt::print(stderr, "Unhandled syscall at original vram 0x{:08X}\n", address);
    // quick_exit runs no atexit handlers or static destructors and need not flush streams, so all
    // open output is flushed first.
    std::fflush(nullptr);
    std::quick_exit(1);
}

// Must not return: the stub that calls it has no code of its own after the call.
void ran_past_end(const char* function_name) {
    fmt::print(stderr, "Function {} ran past its end\n", function_name);
    std::fflush(nullptr);
    std::quick_exit(1);
}

// --- Finish -----------------------------------------------------------------------------------

void LiveGenerator::finish(LiveRecompilerOutput& output) {
    // The output starts empty and is emptied again on failure, since generate_output may already
    // have filled part of it.
    output = LiveRecompilerOutput{};
    if (!failed_ && compiler_ && !state_->in_function && generate_output(output))
        output.good = true;
    else
        output = LiveRecompilerOutput{};
    // The generator is spent after this, whatever the result: with no compiler, later emitter
    // calls fail in code_in_function.
    compiler_.reset();
}

// Runs in two stages around c.generate: the error stubs have to be emitted before it, while label
// addresses and call slots can be read only after it.
bool LiveGenerator::generate_output(LiveRecompilerOutput& output) {
    LiveGenerationState& s = *state_;
    Emitter& c = *compiler_;
    for (std::size_t index : s.internal_calls)
        if (!c.is_bound(s.entry_labels[index])) return false;  // a call to a function never started

    // One stub per switch-error site, all leaving through one shared return.
    if (!s.switch_errors.empty()) {
        if (setup_.switch_error == nullptr) return false;
        // One epilogue can serve every function, because each site jumps here from a body whose
        // prologue pushed the same registers. If switch_error returns, the function containing the
        // switch returns to its caller.
        const Label shared_return = c.new_label();
        for (const live::SwitchErrorSite& site : s.switch_errors) {
            std::unique_ptr<char[]> name = host_text(site.function_name);
            c.bind(site.label);
            c.mov_imm(Width::b64, Reg::rdi, reinterpret_cast<uint64_t>(name.get()));
            c.mov_imm(Width::b32, Reg::rsi, site.jump_address);
            c.mov_imm(Width::b32, Reg::rdx, site.table_address);
            c.call_absolute(reinterpret_cast<const void*>(setup_.switch_error), Reg::rax);
            c.jmp(shared_return);
            // The stub holds the address of this text, so the output must own it for as long as
            // the code can run.
            output.function_names.push_back(std::move(name));
        }
        c.bind(shared_return);
        emit_epilogue();
    }

    if (!c.generate(output.code)) return false;
    const x64::CodeBlock& block = output.code;
    // Functions never started get a null entry, which keeps positions in the output equal to
    // function_index.
    for (const Label& entry : s.entry_labels)
        output.functions.push_back(c.is_bound(entry) ? reinterpret_cast<NativeFunction>(block.address(c.label_offset(entry)))
                                                     : nullptr);
    for (const auto& [key, slot] : s.reference_calls) output.reference_calls.emplace_back(key, block.slot(slot));
    for (const auto& [import, slots] : s.import_calls)
        for (x64::Slot slot : slots) output.import_calls[import].push_back(block.slot(slot));
    // Writes the absolute case addresses into the arrays whose locations the switch code already
    // embeds. This must come before their owners move into the output, though the arrays
    // themselves stay put.
    for (const live::PendingJumpTable& table : s.jump_tables)
        for (std::size_t k = 0; k < table.labels.size(); k++) table.table[k] = block.address(c.label_offset(table.labels[k]));
    output.jump_tables = std::move(s.jump_table_memory);
    for (std::unique_ptr<char[]>& name : s.end_stub_names) output.function_names.push_back(std::move(name));
    return true;
}

// --- Output and thunks ------------------------------------------------------------------------

void LiveRecompilerOutput::patch_reference_call(std::size_t i, NativeFunction target) {
    // Calls go through the slot, so storing a pointer redirects the call without touching the
    // instructions. The index is the position in reference_calls; one out of range is ignored.
    if (i < reference_calls.size()) *reference_calls[i].second = reinterpret_cast<void*>(target);
}

void LiveRecompilerOutput::patch_import_calls(std::size_t import_index, NativeFunction target) {
    auto it = import_calls.find(import_index);
    // An import that no code calls has no entry, which is not an error.
    if (it == import_calls.end()) return;
    for (void** slot : it->second) *slot = reinterpret_cast<void*>(target);
}

BoundCallThunk::BoundCallThunk(HostFunction host, uint64_t value) {
    // The two pointer arguments stay where they came in (rdi, rsi); the value goes in rdx.
    Emitter c;
    c.mov_imm(Width::b64, Reg::rdx, value);
    // A jump, not a call, leaves the stack as the caller made it, so the host function returns
    // straight to the thunk's caller.
    c.jump_absolute(reinterpret_cast<const void*>(host), Reg::rax);
    if (!c.generate(code_)) throw std::bad_alloc();
    // The entry points into code_, so it is valid only while this object keeps that block.
    entry_ = reinterpret_cast<NativeFunction>(code_.address(0));
}

BoundCallThunk::~BoundCallThunk() = default;

}  // namespace MipsRecomp
