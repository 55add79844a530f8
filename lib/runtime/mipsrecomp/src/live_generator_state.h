#pragma once
// Inside the live generator: which host registers hold what in a generated function, where the
// console registers are, reading an operand, and the state kept while the mod is compiled.
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mipsrecomp/generator.h"

namespace MipsRecomp::live {

using x64::Reg;

// Kept for the whole generated function (callee-saved, so calls leave them alone).
inline constexpr Reg memory_base = Reg::rbx;  // rdram + 0x80000000
inline constexpr Reg context = Reg::rbp;
inline constexpr Reg hi = Reg::r12;
inline constexpr Reg lo = Reg::r13;
inline constexpr Reg condition = Reg::r14;  // the floating-point condition bit
// Saved at entry in this order, restored in the reverse one. Five 8-byte pushes after the return
// address leave the stack 16-byte aligned for calls.
inline constexpr Reg saved_registers[] = {Reg::rbx, Reg::rbp, Reg::r12, Reg::r13, Reg::r14};
// rdram from the memory base: base - 0x80000000.
inline constexpr int32_t rdram_from_base = INT32_MIN;

inline x64::Mem gpr_slot(uint32_t n) { return x64::at(context, context_layout::gpr + 8 * static_cast<int32_t>(n)); }
inline x64::Mem fpr_slot(uint32_t n) { return x64::at(context, context_layout::fpr + 8 * static_cast<int32_t>(n)); }

// The 32-bit words of float registers reached through the odd-register pointer.
bool is_word_operand(Operand operand);
// Puts the operand's 64-bit value in `dst`: a general register (register 0 reads as 0), a whole
// float register slot, an immediate, the condition bit, hi or lo. False for a word operand or a
// register number above 31.
bool load_operand(x64::Emitter& code, Operand operand, const InstructionFields& fields, Reg dst);

// A label name of the current function: its label, and whether it has been placed.
struct NamedLabel {
    x64::Label label;
    bool placed = false;
};

// A switch of the current function: its cases' label names and its native table.
struct SwitchCases {
    std::vector<std::string> names;
    void** table = nullptr;
};

// A switch whose case labels were resolved at function end, for finish to fill its table.
struct PendingJumpTable {
    std::vector<x64::Label> labels;
    void** table = nullptr;
};

// A switch's out-of-range jump, for a stub in finish.
struct SwitchErrorSite {
    std::string function_name;
    uint32_t jump_address = 0;
    uint32_t table_address = 0;
    x64::Label label;
};

}  // namespace MipsRecomp::live

namespace MipsRecomp {

struct LiveGenerationState {
    bool in_function = false;
    // Whether the code emitted last can be reached: not right after a return or a jump until a
    // label is placed.
    bool reachable = false;
    std::string function_name;
    std::unordered_map<std::string, live::NamedLabel> labels;
    std::vector<live::SwitchCases> switches;
    std::vector<x64::Label> entry_labels;     // by function index
    std::vector<std::size_t> internal_calls;  // the function index of every call inside the mod
    std::vector<live::PendingJumpTable> jump_tables;
    std::vector<std::unique_ptr<void*[]>> jump_table_memory;
    std::vector<std::pair<uint64_t, x64::Slot>> reference_calls;
    std::map<std::size_t, std::vector<x64::Slot>> import_calls;
    std::vector<live::SwitchErrorSite> switch_errors;
    std::vector<std::unique_ptr<char[]>> end_stub_names;  // for the output once generated
    std::optional<x64::Label> open_branch;
};

}  // namespace MipsRecomp
