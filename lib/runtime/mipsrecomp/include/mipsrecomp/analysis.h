#pragma once
// Jump-table analysis: finds the `switch` jumps of a function (a target loaded from a table
// in the data and jumped to with jr) and reads each table's targets, so that the recompiler
// can turn the jr into a bounds-checked native switch.
//
// The pattern, in any order and with any registers, with unrelated instructions between:
//   lui   r, %hi(table)
//   addu  r2, r, index          (index = case number * 4; either operand order)
//   lw    r3, %lo(table)(r2)    -- or addiu r, r, %lo(table) before the addu and lw r3, 0(r2)
//   jr    r3
// Values are followed through stack slots (sw/lw at non-negative offsets from $sp) and
// register moves (or, addu, daddu with $zero).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "mipsrecomp/decoder.h"
#include "mipsrecomp/symbols.h"

namespace MipsRecomp {

// What is known about one register or stack slot; all clear when nothing is.
struct RegisterState {
    uint32_t upper = 0;  // the value a lui put there (immediate << 16)
    int32_t lower = 0;   // the immediate an addiu added to it
    uint32_t index_addu_address = 0;  // the addu that added the index register
    uint8_t index_register = 0;
    bool upper_valid = false;
    bool lower_valid = false;
    bool index_valid = false;
    uint32_t table_lw_address = 0;    // the lw that loaded this register from a table
    uint32_t table_addu_address = 0;  // the addu of the register that lw read through
    uint32_t table_address = 0;       // where that lw read
    uint8_t table_index_register = 0;
    bool table_loaded = false;
};

struct JumpTable {
    uint32_t address = 0;         // console address of the table
    uint32_t index_register = 0;  // holds case number * 4
    uint32_t file_offset = 0;     // offset of the table in the context's binary
    uint32_t lw_address = 0;      // the lw that reads the entry
    uint32_t addu_address = 0;    // the addu that adds the index
    uint32_t jr_address = 0;
    uint16_t section_index = 0;   // the function's section
    std::vector<uint32_t> entries;  // the targets in table order
};

// The tracking state of one function's analysis.
struct AnalysisState {
    std::array<RegisterState, 32> registers{};
    std::vector<RegisterState> stack_slots;  // by stack offset / 4, grown as slots are touched
};

// One step of the tracking. False (with a line on standard error) only for an sw or lw through
// $sp at a misaligned or negative offset.
bool analyze_instruction(const Instruction& instruction, std::vector<JumpTable>& jump_tables, AnalysisState& state);

// Finds the function's jump tables and reads their entries from context.binary. A table ends
// where the next one (by address) begins, at the first word that is not an address inside the
// function, or at the end of the binary. False when an instruction step fails or a table has
// no entries ("Failed to determine size of jump table ..." on standard output).
bool analyze_function(const SymbolContext& context, const Function& function,
                      std::span<const Instruction> instructions, std::vector<JumpTable>& jump_tables);

}  // namespace MipsRecomp
