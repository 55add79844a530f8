// The function recompiler: decoding, labels, delay slots, calls, the special instructions and
// the operation-table rows, walked over one function into a Generator.
#include "mipsrecomp/recompiler.h"

#include <fmt/core.h>

#include <cstdio>
#include <initializer_list>
#include <set>
#include <string>

#include "mipsrecomp/analysis.h"
#include "mipsrecomp/decoder.h"
#include "mipsrecomp/operations.h"

namespace MipsRecomp {
namespace {

// The link register: jr through it is a return, and jalr is accepted only when it writes it.
constexpr uint32_t recompile_reg_ra = 31;
// Values from here up are markers and not indices into the context's sections, so recompile_call
// resolves such a target in the function's own section.
constexpr uint16_t recompile_first_special_section = 65500;  // imports, events and the like

// One function being translated.
struct FunctionWalk {
    // The references and the static_functions pointer are borrowed from the caller and must
    // outlive the walk.
    Generator& gen;
    const SymbolContext& context;
    const Function& function;
    std::size_t function_index;
    std::string name;
    // One entry per word, in order, so entry i sits at vram + 4 * i and entry i + 1 is the delay
    // slot of entry i.
    std::vector<Instruction> instructions;
    std::vector<JumpTable> tables;
    // Addresses of the loads that read a jump table entry, which process_instruction turns into
    // address arithmetic.
    std::set<uint32_t> table_loads;
    // Per section, the addresses of call targets that still need a function. May be null, and an
    // address called twice is added twice.
    std::vector<std::vector<uint32_t>>* static_functions;
    bool tag_reference_relocations;

    uint32_t start() const { return function.vram; }
    // The end is summed in 64 bits because it can pass the 32-bit range: four words at 0xFFFFFFF0
    // end at 0x100000000, which would wrap to 0 and make every target look outside. It relies on
    // the instructions being decoded already.
    bool inside(uint32_t t) const {
        return t >= function.vram && uint64_t{t} < uint64_t{function.vram} + 4 * uint64_t{instructions.size()};
    }
    const std::vector<Reloc>& relocs() const { return context.sections[function.section_index].relocs; }
};

// What one instruction hands back to the walk.
struct InstructionOut {
    // Asks the walk to have the next instruction followed by the "after" label, where a returning
    // call continues.
    bool needs_link_branch = false;
    // Asks the walk to put a "skip" around the next instruction for the path where the branch is
    // not taken.
    bool is_branch_likely = false;
};

// The relocation that applies to an instruction, as the generator takes it.
struct AppliedReloc {
    // Points into the section's relocation list; null when the instruction has none or its
    // relocation is ignored.
    const Reloc* reloc = nullptr;
    // The target is a reference symbol, so recompile_call must not look its address up among the
    // context's functions.
    bool has_symbol = false;
};

// Gotos and label placement meet through this name alone, so both must build it here: 0x80001000
// gives L_80001000.
std::string recompile_label(uint32_t address) { return fmt::format("L_{:08X}", address); }

// Declared ahead because it and the delay slot helper call each other.
bool process_instruction(FunctionWalk& w, std::size_t i, bool emit_link_branch, std::size_t link_index,
                         std::size_t reloc_index, InstructionOut& out);

// A call in the function's last word has no delay slot, and no "after" label will be placed
// behind one: its return does not jump there (a goto left waiting would fail the whole mod).
bool recompile_has_delay_slot(const FunctionWalk& w, std::size_t i) { return i + 1 < w.instructions.size(); }

// The delay slot of instruction i (none after the function's last word).
bool recompile_delay_slot(FunctionWalk& w, std::size_t i, std::size_t link_index, std::size_t reloc_index) {
    if (!recompile_has_delay_slot(w, i)) return true;
    const std::vector<Reloc>& relocs = w.relocs();
    // Moves on from the branch's relocation to the one after it, which may be the slot's. A single
    // step is enough when the list is in address order with at most one entry per instruction. The
    // index is a copy, so the walk's own position stays.
    if (reloc_index < relocs.size() && relocs[reloc_index].address < w.instructions[i + 1].address &&
        reloc_index + 1 < relocs.size())
        reloc_index++;
    // What the slot asks for is dropped: the walk acts on the requests of the branch itself.
    InstructionOut discarded;
    // This is an extra copy of the slot; the walk emits the instruction again at its own address,
    // for jumps that land there and for branches not taken. The "after" label belongs behind that
    // later copy, hence the false.
    return process_instruction(w, i + 1, false, link_index, reloc_index, discarded);
}

// A call to `target` from instruction i, its delay slot first.
bool recompile_call(FunctionWalk& w, std::size_t i, uint32_t target, bool tail_call, const AppliedReloc& applied,
                    std::size_t link_index, std::size_t reloc_index, InstructionOut& out) {
    const Reloc* reloc = applied.reloc;
    // A relocation to the event section makes the jal a trigger: the symbol index names the event
    // and the target address is not looked up.
    if (reloc != nullptr && reloc->target_section == section_event) {
        out.needs_link_branch = !tail_call;
        if (!recompile_delay_slot(w, i, link_index, reloc_index)) return false;
        w.gen.emit_trigger_event(reloc->symbol_index);
        // Jumps over the slot's second copy, which would otherwise run the slot twice.
        if (!tail_call && recompile_has_delay_slot(w, i)) w.gen.emit_goto(fmt::format("after_{}", link_index));
        return true;
    }

    // How to reach the callee is settled before anything is emitted, so a target that cannot be
    // resolved fails without leaving a delay slot behind.
    enum class Kind { known, by_name, by_vram, reference } kind = Kind::known;
    std::size_t callee = 0;
    std::string static_name;
    if (!applied.has_symbol) {
        // A relocation that names a real section says where the target lives; otherwise the search
        // starts from the caller's own section.
        const uint16_t section = reloc != nullptr && reloc->target_section < recompile_first_special_section
                                     ? reloc->target_section
                                     : w.function.section_index;
        switch (resolve_jal_target(w.context, section, target, callee)) {
            case JalResolution::match: kind = Kind::known; break;
            case JalResolution::create_static:
                // The name is built from section and address, as in static_3_80001234, so repeated
                // calls to one address from a section agree on it. The address is also handed back
                // through static_functions when the caller supplied a list.
                static_name = fmt::format("static_{}_{:08X}", w.function.section_index, target);
                if (w.static_functions != nullptr && w.function.section_index < w.static_functions->size())
                    (*w.static_functions)[w.function.section_index].push_back(target);
                kind = Kind::by_name;
                break;
            case JalResolution::ambiguous:
                fmt::print(stderr, "[Info] Ambiguous jal target 0x{:08X} in function {}, falling back to function lookup\n",
                           target, w.name);
                // Several functions in fixed sections start at this address, so the address itself
                // is passed on and no index is chosen.
                kind = Kind::by_vram;
                break;
            case JalResolution::no_match:
                fmt::print(stderr, "No function found for jal target: 0x{:08X}\n", target);
                return false;
        }
    } else {
        // Only a 26-bit jump relocation can describe a call target; a high or low half cannot.
        if (reloc->type != R_MIPS_26) {
            fmt::print(stderr, "Unsupported reloc type {} on jal instruction in {}\n", reloc->type, w.name);
            return false;
        }
        kind = Kind::reference;
    }

    // A tail call needs no place to come back to: its caller emits a return right behind it.
    out.needs_link_branch = !tail_call;
    if (!recompile_delay_slot(w, i, link_index, reloc_index)) return false;
    switch (kind) {
        case Kind::known: w.gen.emit_call_known(w.context, callee); break;
        case Kind::by_name: w.gen.emit_call_by_name(static_name); break;
        case Kind::by_vram: w.gen.emit_call_by_vram(target); break;
        case Kind::reference:
            w.gen.emit_call_reference_symbol(w.context, reloc->target_section, reloc->symbol_index,
                                             reloc->target_section_offset);
            break;
    }
    if (out.needs_link_branch && recompile_has_delay_slot(w, i)) w.gen.emit_goto(fmt::format("after_{}", link_index));
    return true;
}

// Looks at the address alone, in whichever section; recompile_call then decides which function is
// meant.
bool recompile_starts_function(const FunctionWalk& w, uint32_t target) {
    return w.context.functions_by_vram.find(target) != w.context.functions_by_vram.end();
}

// The taken path of a conditional branch to `target`.
bool recompile_branch_body(FunctionWalk& w, std::size_t i, uint32_t target, const AppliedReloc& applied,
                           std::size_t link_index, std::size_t reloc_index, InstructionOut& out) {
    // Leaving the function is accepted when a function starts at the target: the branch becomes a
    // call followed by a return.
    if (!w.inside(target)) {
        if (recompile_starts_function(w, target)) {
            fmt::print("Tail call in {} to 0x{:08X}\n", w.name, target);
            std::fflush(stdout);
            if (!recompile_call(w, i, target, true, applied, link_index, reloc_index, out)) return false;
            w.gen.emit_return(w.context, w.function_index);
            return true;
        }
        // The goto below then waits for a label that is never placed: the function fails.
        fmt::print(stderr, "[Warn] Function {} is branching outside of the function (to 0x{:08X})\n", w.name, target);
    }
    // The slot is emitted inside the taken path, ahead of the goto, because it runs before the
    // jump takes effect. The path not taken meets its own copy next in the walk.
    if (!recompile_delay_slot(w, i, link_index, reloc_index)) return false;
    w.gen.emit_goto(recompile_label(target));
    return true;
}

// The float register an operand names, or -1.
int recompile_float_register(Operand op, const InstructionFields& f) {
    using O = Operand;
    // Register 0 is a valid float register, so "none" has to be -1. The integer views of a
    // register count too, as they reach the same storage.
    switch (op) {
        case O::fd: case O::fd_double: case O::fd_u32_low: case O::fd_u64: return static_cast<int>(f.fd);
        case O::fs: case O::fs_double: case O::fs_u32_low: case O::fs_u64: return static_cast<int>(f.fs);
        case O::ft: case O::ft_double: case O::ft_u32_low: case O::ft_u64: return static_cast<int>(f.ft);
        default: return -1;
    }
}
// Selects the width of the NaN check. The u64 views are left out, since they hold integers or raw
// bits.
bool recompile_is_double(Operand op) {
    return op == Operand::fd_double || op == Operand::fs_double || op == Operand::ft_double;
}

// The float-register-mode check of every float operand and the NaN check of every float input,
// for generators that write them.
void recompile_float_checks(Generator& gen, const InstructionFields& f, bool check_fr, bool check_nan, Operand output,
                            std::initializer_list<Operand> inputs) {
    // The output comes first, then the inputs. Operands that name no float register are passed
    // over, and a register used twice is checked twice.
    if (check_fr) {
        if (const int n = recompile_float_register(output, f); n >= 0) gen.emit_check_fr(n);
        for (Operand op : inputs)
            if (const int n = recompile_float_register(op, f); n >= 0) gen.emit_check_fr(n);
    }
    // Only inputs are looked at: the checks are emitted before the operation, when the output has
    // no result yet.
    if (check_nan)
        for (Operand op : inputs)
            if (const int n = recompile_float_register(op, f); n >= 0) gen.emit_check_nan(n, recompile_is_double(op));
}

// Takes every field whatever the instruction's format; the operands of the table row decide which
// ones are read. The relocation members are filled later, in process_instruction.
InstructionFields recompile_fields(const Instruction& in) {
    InstructionFields f;
    f.rd = in.rd();
    f.rs = in.rs();
    f.rt = in.rt();
    f.fd = in.fd();
    f.fs = in.fs();
    f.ft = in.ft();
    f.sa = in.sa();
    f.imm16 = in.imm();
    return f;
}

// Handles control flow and the special instructions in a switch and sends the rest to the
// operation tables. It serves both the walk and the early copy of a delay slot. False gives up the
// whole function, possibly with part of it already emitted.
bool process_instruction(FunctionWalk& w, std::size_t i, bool emit_link_branch, std::size_t link_index,
                         std::size_t reloc_index, InstructionOut& out) {
    out = InstructionOut{};
    // A copy, because the id may change: lw rt, imm(rs) and addiu rt, rs, imm share their fields,
    // so swapping the id is enough to leave the address in rt.
    Instruction in = w.instructions[i];
    const uint32_t address = in.address;
    // The entry load of a jump table: the register keeps the entry's address, which the switch
    // reads itself.
    if (w.table_loads.count(address) != 0) in.id = InstrId::addiu;

    InstructionFields fields = recompile_fields(in);
    AppliedReloc applied;
    const std::vector<Reloc>& relocs = w.relocs();
    // Only an exact address match counts; the index may also rest on a relocation before or after
    // this instruction.
    if (reloc_index < relocs.size() && relocs[reloc_index].address == address) {
        const Reloc& r = relocs[reloc_index];
        const bool hi_lo = r.type == R_MIPS_HI16 || r.type == R_MIPS_LO16;
        const bool game_section = r.target_section != section_import && r.target_section != section_event;
        // A high or low half against a reference symbol in a game section is ignored unless all
        // reference sections can move; the immediate in the instruction is then used as it is.
        // Imports and events are exempt from this, so their relocations are kept.
        if (!(r.reference_symbol && hi_lo && game_section && !w.context.all_reference_sections_relocatable)) {
            applied.reloc = &r;
            applied.has_symbol = r.reference_symbol && (r.type == R_MIPS_26 || hi_lo);
            fields.reloc_type = r.type;
            fields.reloc_section_index = r.target_section;
            fields.reloc_target_offset = r.target_section_offset;
            fields.reloc_tag_as_reference = applied.has_symbol && w.tag_reference_relocations;
        }
    }

    bool handled = true;
    switch (in.id) {
        case InstrId::nop: break;
        case InstrId::j: case InstrId::b: {
            const uint32_t target = in.target();
            // A jump to itself is an idle loop and becomes a pause, with no goto and no early copy
            // of the slot.
            if (target == address) {
                w.gen.emit_pause_self();
            } else if (!w.inside(target)) {
                if (!recompile_starts_function(w, target)) {
                    fmt::print(stderr, "Unhandled branch in {} at 0x{:08X} to 0x{:08X}\n", w.name, address, target);
                    return false;
                }
                fmt::print("[Info] Tail call in {} to 0x{:08X}\n", w.name, target);
                std::fflush(stdout);
                if (!recompile_call(w, i, target, true, applied, link_index, reloc_index, out)) return false;
                w.gen.emit_return(w.context, w.function_index);
            } else {
                // The slot comes first, since nothing emitted behind the goto would be reached
                // from here.
                if (!recompile_delay_slot(w, i, link_index, reloc_index)) return false;
                w.gen.emit_goto(recompile_label(target));
            }
            break;
        }
        case InstrId::jal:
            if (!recompile_call(w, i, in.target(), false, applied, link_index, reloc_index, out)) return false;
            break;
        case InstrId::jr: {
            if (in.rs() == recompile_reg_ra) {
                if (!recompile_delay_slot(w, i, link_index, reloc_index)) return false;
                w.gen.emit_return(w.context, w.function_index);
                break;
            }
            // The analysis identifies a table by the address of its jr. Without a match the
            // register holds a function address and the jump is a tail call.
            const JumpTable* table = nullptr;
            for (const JumpTable& t : w.tables)
                if (t.jr_address == address) table = &t;
            if (table != nullptr) {
                if (!recompile_delay_slot(w, i, link_index, reloc_index)) return false;
                w.gen.emit_switch_open(w.context, *table, in.rs());
                // The position in the table is the case number. Entries may repeat, giving several
                // cases one label; recompile_function has added the entries to its label set so
                // that these labels get placed.
                for (std::size_t k = 0; k < table->entries.size(); k++)
                    w.gen.emit_switch_case(static_cast<uint32_t>(k), recompile_label(table->entries[k]));
                w.gen.emit_switch_error(address, table->address);
                w.gen.emit_switch_close();
            } else {
                fmt::print("[Info] Indirect tail call in {}\n", w.name);
                std::fflush(stdout);
                if (!recompile_delay_slot(w, i, link_index, reloc_index)) return false;
                w.gen.emit_call_by_register(in.rs());
                w.gen.emit_return(w.context, w.function_index);
            }
            break;
        }
        case InstrId::jalr:
            // A return is recognised only as jr through register 31, so a call that links
            // elsewhere is refused.
            if (in.rd() != recompile_reg_ra) {
                fmt::print(stderr, "Invalid return address reg for jalr: f{}\n", in.rd());
                return false;
            }
            out.needs_link_branch = true;
            if (!recompile_delay_slot(w, i, link_index, reloc_index)) return false;
            w.gen.emit_call_by_register(in.rs());
            if (recompile_has_delay_slot(w, i)) w.gen.emit_goto(fmt::format("after_{}", link_index));
            break;
        // These write both hi and lo, while a table row has a single output, so they have their
        // own call.
        case InstrId::mult: case InstrId::multu: case InstrId::dmult: case InstrId::dmultu:
        case InstrId::div: case InstrId::divu: case InstrId::ddiv: case InstrId::ddivu:
            w.gen.emit_muldiv(in.id, in.rs(), in.rt());
            break;
        case InstrId::syscall:
            // The function ends here: a return follows, and runs_past_end likewise does not go on
            // past a syscall.
            w.gen.emit_syscall(address);
            w.gen.emit_return(w.context, w.function_index);
            break;
        case InstrId::break_: w.gen.emit_break(address); break;
        case InstrId::mfc0: case InstrId::mtc0: {
            const bool read = in.id == InstrId::mfc0;
            // Register 12 is the coprocessor 0 Status register, the only one supported.
            if (in.rd() != 12) {
                fmt::print(stderr, "Unhandled cop0 register in {}: {}\n", read ? "mfc0" : "mtc0", in.rd());
                return false;
            }
            if (read)
                w.gen.emit_cop0_status_read(in.rt());
            else
                w.gen.emit_cop0_status_write(in.rt());
            break;
        }
        case InstrId::cfc1: case InstrId::ctc1: {
            const bool read = in.id == InstrId::cfc1;
            // Register 31 is the floating-point control and status register; the others are
            // refused.
            if (in.fs() != 31) {
                fmt::print(stderr, "Invalid FP control register for {}: {}\n", read ? "cfc1" : "ctc1", in.fs());
                return false;
            }
            if (read)
                w.gen.emit_fp_control_read(in.rt());
            else
                w.gen.emit_fp_control_write(in.rt());
            break;
        }
        default: handled = false; break;
    }

    if (!handled) {
        // Emitted ahead of the add, which may overwrite the index register. The add itself is
        // still emitted below as an ordinary row.
        if (in.id == InstrId::add || in.id == InstrId::addu)
            for (const JumpTable& t : w.tables)
                if (t.addu_address == address) w.gen.emit_jump_table_addend(t, t.index_register);
        if (const BinaryOperation* row = binary_operations().find(in.id)) {
            // The checks must precede the operation because it may overwrite its own input, as
            // add.s does when fd and fs are the same register.
            recompile_float_checks(w.gen, fields, row->check_fr, row->check_nan, row->output,
                                   {row->operands.inputs[0], row->operands.inputs[1]});
            w.gen.emit_binary_op(*row, fields);
        } else if (const UnaryOperation* urow = unary_operations().find(in.id)) {
            recompile_float_checks(w.gen, fields, urow->check_fr, urow->check_nan, urow->output, {urow->input});
            w.gen.emit_unary_op(*urow, fields);
        } else if (const ConditionalBranchOperation* brow = conditional_branch_operations().find(in.id)) {
            // Opens a condition that emit_branch_close ends. All that is emitted between the two,
            // slot copy included, runs only when the branch is taken.
            w.gen.emit_branch_condition(*brow, fields);
            const uint32_t target = in.target();
            // A linking branch calls its target even when that lies inside this function, and
            // comes back to the "after" label.
            if (brow->link) {
                if (!recompile_call(w, i, target, false, applied, link_index, reloc_index, out)) return false;
            } else if (!recompile_branch_body(w, i, target, applied, link_index, reloc_index, out)) {
                return false;
            }
            w.gen.emit_branch_close();
            out.is_branch_likely = brow->likely;
        } else if (const StoreOperation* srow = store_operations().find(in.id)) {
            // Store rows carry no check flag, so the one store that needs the register mode check
            // gets it here.
            if (srow->kind == StoreOpKind::store_doubleword_fpr) w.gen.emit_check_fr(fields.ft);
            w.gen.emit_store_op(*srow, fields);
        } else {
            fmt::print(stderr, "Unhandled instruction: {}\n", disassemble(in));
            return false;
        }
    }

    // Placed behind the instruction, not before it: a returning call has already run its slot and
    // must land past this second copy.
    if (emit_link_branch) w.gen.emit_label(fmt::format("after_{}", link_index));
    return true;
}

}  // namespace

// Prefers a function in the given section, then treats an address inside that section as a
// function still to be made, and last looks for functions in sections that cannot move.
// function_index is meaningful only when the result is match.
JalResolution resolve_jal_target(const SymbolContext& context, uint16_t section_index, uint32_t target,
                                 std::size_t& function_index) {
    std::vector<std::size_t> candidates;
    if (auto it = context.functions_by_vram.find(target); it != context.functions_by_vram.end()) {
        for (std::size_t f : it->second) {
            if (f >= context.functions.size()) continue;
            const Function& fn = context.functions[f];
            // An entry without code is passed over unless the target's top byte is 0x8F:
            // 0x80001000 would be skipped, 0x8F001000 kept.
            if (fn.words.empty() && (target >> 24) != 0x8F) continue;
            if (fn.section_index == section_index) {
                function_index = f;
                return JalResolution::match;
            }
            candidates.push_back(f);
        }
    }
    if (section_index < context.sections.size()) {
        const Section& s = context.sections[section_index];
        // This comes before the other sections are considered: an address within the caller's own
        // section belongs there, even if a function elsewhere starts at the same one. The end is
        // summed in 64 bits so it cannot wrap.
        if (target >= s.ram_addr && uint64_t{target} < uint64_t{s.ram_addr} + s.size) return JalResolution::create_static;
    }
    // Relocatable sections may be loaded elsewhere, so an equal address proves nothing about them
    // and they are not counted.
    std::size_t fixed = 0;
    for (std::size_t f : candidates) {
        const uint16_t sec = context.functions[f].section_index;
        if (sec < context.sections.size() && !context.sections[sec].relocatable) {
            // Keeps the first fixed candidate and goes on counting, as a second one makes the
            // target ambiguous.
            if (fixed++ == 0) function_index = f;
        }
    }
    if (fixed == 0) return JalResolution::no_match;
    return fixed == 1 ? JalResolution::match : JalResolution::ambiguous;
}

// Decodes all words, lets the analysis find the jump tables, gathers the label addresses, then
// walks the instructions in order. A failure after emit_function_start returns without
// emit_function_end, so the caller must treat the generator's current function as unfinished.
bool recompile_function(Generator& generator, const SymbolContext& context, std::size_t function_index,
                        std::ostream&, std::vector<std::vector<uint32_t>>* static_functions,
                        bool tag_reference_relocations) {
    if (function_index >= context.functions.size()) return false;
    const Function& function = context.functions[function_index];
    // Checked once here because the walk indexes the sections with it unguarded, in relocs.
    if (function.section_index >= context.sections.size()) return false;
    FunctionWalk w{generator, context, function, function_index,
                   function.name.empty() ? fmt::format("func_{:08X}", function.vram) : function.name,
                   {}, {}, {}, static_functions, tag_reference_relocations};
    generator.emit_function_start(w.name, function_index);

    // Being sorted and free of duplicates, the set lets one iterator place each label in step with
    // the addresses, however many branches share a target.
    std::set<uint32_t> labels;
    w.instructions.reserve(function.words.size());
    for (std::size_t i = 0; i < function.words.size(); i++) {
        // Words are kept in the console's byte order and swapped for decoding: 0x0800E003 becomes
        // 0x03E00008, which is jr through register 31.
        const Instruction in = decode(__builtin_bswap32(function.words[i]), function.vram + 4 * static_cast<uint32_t>(i));
        // A jal target gets no label, because a call goes to a function and not to a place in this
        // one.
        if (in.is_branch() || in.id == InstrId::j) labels.insert(in.target());
        w.instructions.push_back(in);
    }
    if (!analyze_function(context, function, w.instructions, w.tables)) {
        fmt::print(stderr, "Failed to analyze {}\n", w.name);
        return false;
    }
    // Table entries are jump targets too, and the matching loads must be known before the walk
    // reaches them.
    for (const JumpTable& t : w.tables) {
        w.table_loads.insert(t.lw_address);
        labels.insert(t.entries.begin(), t.entries.end());
    }
    // Only targets inside the function get a label: a goto to any other waits for a label that
    // is never placed, and the function fails.
    auto next_label = labels.lower_bound(function.vram);

    const std::vector<Reloc>& relocs = w.relocs();
    // The counters number the "skip" and "after" labels so that names do not repeat within the
    // function.
    std::size_t reloc_index = 0, skip_counter = 0, link_index = 0;
    InstructionOut previous;
    for (std::size_t i = 0; i < w.instructions.size(); i++) {
        const uint32_t address = w.instructions[i].address;
        // Emitted before this instruction's own label, so that only the path falling through from
        // the likely branch skips the slot; a jump to the slot's address still runs it.
        if (previous.is_branch_likely) generator.emit_goto(fmt::format("skip_{}", skip_counter));
        // One label per instruction is enough, as targets are whole words apart. Targets beyond
        // the last instruction are not reached by the loop and stay unplaced.
        if (next_label != labels.end() && *next_label <= address) {
            generator.emit_label(recompile_label(*next_label));
            ++next_label;
        }
        while (reloc_index + 1 < relocs.size() && relocs[reloc_index].address < address) reloc_index++;
        // The request came from the instruction before, which makes this one its delay slot.
        const bool emit_link_branch = previous.needs_link_branch;
        InstructionOut out;
        if (!process_instruction(w, i, emit_link_branch, link_index, reloc_index, out)) {
            fmt::print(stderr, "Error in recompiling {}, clearing output file\n", w.name);
            return false;
        }
        if (previous.is_branch_likely) {
            generator.emit_label(fmt::format("skip_{}", skip_counter));
            skip_counter++;
        }
        // Counted up only after the label is placed, so a call and its slot use the same number:
        // the first call jumps to after_0, its slot places after_0, and the next call uses 1.
        if (emit_link_branch) link_index++;
        previous = out;
    }
    generator.emit_function_end();
    return true;
}

// Tells whether execution can run off the last word, by following the paths from the entry and
// stopping at the first that leaves through the end. An invalid index gives false; a function
// without words gives true, since its entry is already its end.
bool runs_past_end(const SymbolContext& context, std::size_t function_index) {
    if (function_index >= context.functions.size()) return false;
    const Function& function = context.functions[function_index];
    const std::size_t count = function.words.size();
    if (count == 0) return true;
    std::vector<Instruction> instructions;
    instructions.reserve(count);
    for (std::size_t i = 0; i < count; i++)
        instructions.push_back(decode(__builtin_bswap32(function.words[i]), function.vram + 4 * static_cast<uint32_t>(i)));
    std::vector<JumpTable> tables;
    // recompile_function rejects a function that fails this analysis, so there is no end to run
    // past.
    if (!analyze_function(context, function, instructions, tables)) return false;

    // The instructions reachable from the entry, each visited once. A jump or branch out of the
    // function is a tail call (or the function does not compile): it leads nowhere here.
    std::vector<bool> seen(count, false);
    // Indices still to be followed. Marking one as seen when it is added keeps it from being added
    // twice, so loops in the code end the search after at most count steps.
    std::vector<std::size_t> pending{0};
    seen[0] = true;
    bool past_end = false;
    const auto go = [&](std::size_t next) {
        if (next >= count) {
            past_end = true;
        } else if (!seen[next]) {
            seen[next] = true;
            pending.push_back(next);
        }
    };
    // Turns an address into an index: with vram 0x80000400, target 0x80000410 is index 4. Targets
    // outside are dropped and do not count as running past the end.
    const auto go_to = [&](uint32_t target) {
        if (target >= function.vram && uint64_t{target} < uint64_t{function.vram} + 4 * uint64_t{count})
            go((target - function.vram) / 4);
    };
    // Past a call's delay slot, once the call comes back; the end reached only so does not count.
    const auto after_call = [&](std::size_t i) {
        // With ten words and a call at index 8, i + 2 is 10 and nothing is added.
        if (i + 2 < count) go(i + 2);
    };
    while (!pending.empty() && !past_end) {
        const std::size_t i = pending.back();
        pending.pop_back();
        const Instruction& in = instructions[i];
        switch (in.id) {
            case InstrId::j: case InstrId::b:
                if (in.target() != in.address) go_to(in.target());  // to itself: the idle loop
                break;
            case InstrId::jal: case InstrId::jalr: after_call(i); break;
            case InstrId::jr:
                // Each entry of the matching table is a possible way on, as the index is not known
                // here.
                for (const JumpTable& t : tables)
                    if (t.jr_address == in.address)
                        for (uint32_t entry : t.entries) go_to(entry);
                break;  // otherwise a return or a tail call
            case InstrId::syscall: case InstrId::break_: break;
            default:
                // Both outcomes are followed, since the condition is not evaluated.
                if (const ConditionalBranchOperation* row = conditional_branch_operations().find(in.id)) {
                    if (row->link)
                        after_call(i);
                    else
                        go_to(in.target());
                    // Not taken: on to the delay slot in its place, or past it for a likely branch.
                    go(row->likely ? i + 2 : i + 1);
                } else {
                    // For an ordinary last instruction i + 1 equals count, which is what sets
                    // past_end.
                    go(i + 1);
                }
        }
    }
    return past_end;
}

}  // namespace MipsRecomp
