// Jump-table analysis: register tracking over a function and reading the tables.
#include <fmt/core.h>

#include <algorithm>
#include <cstdio>

#include "mipsrecomp/analysis.h"

namespace MipsRecomp {
namespace {

constexpr uint8_t reg_sp = 29;
constexpr uint8_t reg_ra = 31;

// The stack slot of an sw or lw through $sp; nullptr (with the message) for an offset that is
// misaligned or negative.
RegisterState* stack_slot(AnalysisState& state, const Instruction& in, const char* access) {
    // The signed 16-bit offset keeps a valid slot index at 8191 or less, which bounds the resize
    // below.
    const int32_t offset = in.simm();
    if (offset % 4 != 0) {
        fmt::print(stderr, "Invalid alignment on offset for {} stack: {}\n", access, offset);
        return nullptr;
    }
    if (offset < 0) {
        fmt::print(stderr, "Negative offset for {} stack: {}\n", access, offset);
        return nullptr;
    }
    // Slots are 4 bytes wide, so offset 20 is slot 5. A slot first touched by a load comes back
    // with nothing known. The returned pointer goes into the vector and lasts only until the next
    // resize, so callers use it at once.
    const std::size_t slot = static_cast<std::size_t>(offset) / 4;
    if (slot >= state.stack_slots.size()) state.stack_slots.resize(slot + 1);
    return &state.stack_slots[slot];
}

// A register copied through a move: from rt when rs is $zero, from rs when rt is; else nothing
// is known.
RegisterState moved(const AnalysisState& state, const Instruction& in) {
    // When both are $zero this yields the state of register 0, which is kept empty.
    if (in.rs() == 0) return state.registers[in.rt()];
    if (in.rt() == 0) return state.registers[in.rs()];
    return {};
}

// Table entries come straight from the binary in big-endian order, unlike Function::words: bytes
// 80 10 04 20 give 0x80100420.
uint32_t read_u32_be(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

}  // namespace

// Advances the state by one instruction. A table is recognised as a chain: lui gives the upper
// half, addiu or the lw offset the lower, addu adds the index, lw fetches the entry and jr jumps
// to it. Each step copies what its source register knew, so instructions must arrive in order with
// the same state. Only a bad stack offset returns false; an unrecognised pattern merely loses what
// was known.
bool analyze_instruction(const Instruction& in, std::vector<JumpTable>& jump_tables, AnalysisState& state) {
    auto& regs = state.registers;
    const uint8_t rs = in.rs(), rt = in.rt(), rd = in.rd();
    switch (in.id) {
        case InstrId::lui:
            regs[rt] = RegisterState{};
            regs[rt].upper = static_cast<uint32_t>(in.imm()) << 16;
            regs[rt].upper_valid = true;
            break;
        case InstrId::addiu: {
            RegisterState result = regs[rs];
            // Only one lower half is tracked, so a second addiu on the same value makes it
            // unknown.
            if (result.lower_valid) {
                result = RegisterState{};
            } else {
                result.lower = in.simm();
                result.lower_valid = true;
            }
            regs[rt] = result;
            break;
        }
        case InstrId::addu: {
            const bool rs_upper = regs[rs].upper_valid, rt_upper = regs[rt].upper_valid;
            // The operand with a known upper half is the table's base and the other one the index.
            // When both or neither have one, only a move through $zero keeps anything, such as an
            // entry already loaded.
            if (rs_upper != rt_upper) {
                RegisterState result = rs_upper ? regs[rs] : regs[rt];
                result.index_addu_address = in.address;
                result.index_register = rs_upper ? rt : rs;
                result.index_valid = true;
                regs[rd] = result;
            } else {
                regs[rd] = moved(state, in);
            }
            break;
        }
        case InstrId::or_:
        case InstrId::daddu: regs[rd] = moved(state, in); break;
        case InstrId::sw:
            // Spilling a register saves all that is known of it, so the lw below can restore it;
            // stores through other bases are not tracked.
            if (rs == reg_sp) {
                RegisterState* slot = stack_slot(state, in, "sw to");
                if (slot == nullptr) return false;
                *slot = regs[rt];
            }
            break;
        case InstrId::lw: {
            if (rs == reg_sp) {
                RegisterState* slot = stack_slot(state, in, "lw from");
                if (slot == nullptr) return false;
                regs[rt] = *slot;
                break;
            }
            const RegisterState base = regs[rs];
            RegisterState result;
            // The lower half may come from the addiu or from the lw, not both. Upper 0x80100000
            // with -0x7FF0 from either gives 0x800F8010, the unsigned addition wrapping.
            if (base.upper_valid && base.index_valid && (in.imm() == 0 || !base.lower_valid)) {
                // With an addiu the lw offset is 0 (lower is 0 when there was none: lui clears it).
                result.table_address = in.imm() == 0 ? base.upper + static_cast<uint32_t>(base.lower)
                                                     : base.upper + static_cast<uint32_t>(in.simm());
                result.table_lw_address = in.address;
                result.table_addu_address = base.index_addu_address;
                result.table_index_register = base.index_register;
                result.table_loaded = true;
            }
            regs[rt] = result;
            break;
        }
        case InstrId::jr:
            // Returns through $ra and jumps to a register not loaded from a table record nothing.
            if (rs != reg_ra && regs[rs].table_loaded) {
                JumpTable table;
                table.address = regs[rs].table_address;
                table.index_register = regs[rs].table_index_register;
                table.lw_address = regs[rs].table_lw_address;
                table.addu_address = regs[rs].table_addu_address;
                table.jr_address = in.address;
                jump_tables.push_back(std::move(table));
            }
            break;
        default:
            // An instruction not modelled here makes its destination unknown, so no stale address
            // survives.
            if (in.writes_rd()) regs[rd] = RegisterState{};
            if (in.writes_rt()) regs[rt] = RegisterState{};
            break;
    }
    // $zero holds nothing, whatever was written to it.
    regs[0] = RegisterState{};
    return true;
}

// Finds the tables in one pass over the instructions, then sizes them in a second. The vector is
// not cleared first, and everything in it is sorted and read against this function.
bool analyze_function(const SymbolContext& context, const Function& function,
                      std::span<const Instruction> instructions, std::vector<JumpTable>& jump_tables) {
    AnalysisState state;
    for (const Instruction& in : instructions)
        if (!analyze_instruction(in, jump_tables, state)) return false;

    // Sorted by address so that each table's successor can bound it.
    std::stable_sort(jump_tables.begin(), jump_tables.end(),
              [](const JumpTable& a, const JumpTable& b) { return a.address < b.address; });

    // 64-bit arithmetic keeps the exclusive end from wrapping at the top of the address space.
    const uint64_t function_start = function.vram;
    const uint64_t function_end = function_start + 4 * uint64_t{function.words.size()};
    const std::vector<uint8_t>& binary = context.binary;
    for (std::size_t t = 0; t < jump_tables.size(); t++) {
        JumpTable& table = jump_tables[t];
        const uint64_t end = t + 1 < jump_tables.size() ? jump_tables[t + 1].address : 0xFFFFFFFFu;
        // The table is taken to lie as far from the function in the binary as in memory: function
        // at 0x80100000 and offset 0x1000, table at 0x80100800, gives 0x1800.
        table.file_offset = table.address - function.vram + function.rom;
        table.section_index = function.section_index;
        // The table ends at the next table, at the first word that is not an address inside
        // the function, and at the end of the binary.
        for (uint64_t address = table.address, offset = table.file_offset;
             address < end && offset + 4 <= binary.size(); address += 4, offset += 4) {
            const uint32_t target = read_u32_be(binary.data() + offset);
            if (target < function_start || target >= function_end) break;
            table.entries.push_back(target);
        }
        // A single table without entries fails the whole function.
        if (table.entries.empty()) {
            fmt::print("Failed to determine size of jump table at 0x{:08X} for instruction at 0x{:08X}\n",
                       table.address, table.jr_address);
            std::fflush(stdout);
            return false;
        }
    }
    return true;
}

}  // namespace MipsRecomp
