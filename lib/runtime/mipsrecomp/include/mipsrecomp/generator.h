#pragma once
// The generator interface of the live recompiler and its implementation that writes native
// x86-64 code directly (the live generator), the compiled output, and call thunks.
//
//   Generator              what the function recompiler says about each instruction
//   LiveGenerator          turns those calls into native code with our x86-64 emitter
//   LiveRecompilerOutput   one mod's code block, its function entries, the call sites the mod
//                          loader points at game functions and imports, the jump tables
//   BoundCallThunk         a tiny native function that calls a host function with a fixed
//                          third argument
//
// Generated functions have the game-function shape (rdram, recomp_context*). Inside one, for the
// whole function, host registers hold the memory base (rdram + 0x80000000, so that a console
// address in its sign-extended 64-bit form added to it gives the host address), the context
// pointer, and the function-local hi, lo and floating-point condition bit, which calls leave
// alone. Console registers live in the context.
//
// Write-xor-execute: the code is written while its pages are read-write and sealed read-execute
// in `finish`, once every call inside the mod is bound and before any of it can run. Calls to
// game functions and imports go through 8-byte target slots in the block's data pages (never
// executable), which patch_reference_call and patch_import_calls fill.
//
// The generator never reports per call: an operation it cannot translate sets its failure flag
// and emits nothing; `finish` then gives an output that is not good and holds no code.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mipsrecomp/analysis.h"
#include "mipsrecomp/decoder.h"
#include "mipsrecomp/operations.h"
#include "mipsrecomp/symbols.h"
#include "mipsrecomp/x64_emitter.h"

struct recomp_context;

namespace MipsRecomp {

// The game-function shape.
using NativeFunction = void (*)(uint8_t* rdram, recomp_context* ctx);

// Where the generated code finds things in a recomp_context (its 544-byte layout).
namespace context_layout {
inline constexpr int32_t gpr = 0;          // 32 general registers, 8 bytes each
inline constexpr int32_t fpr = 256;        // 32 floating-point registers, 8 bytes each
inline constexpr int32_t hi = 512;
inline constexpr int32_t lo = 520;
inline constexpr int32_t odd_float = 528;  // pointer to the odd single-precision registers' words
inline constexpr int32_t status = 536;
inline constexpr int32_t float_mode = 540;
inline constexpr int32_t size = 544;
}  // namespace context_layout

// What the recompiler hands over with each table row: the instruction's fields and relocation.
struct InstructionFields {
    uint32_t rd = 0, rs = 0, rt = 0;
    uint32_t fd = 0, fs = 0, ft = 0;
    uint32_t sa = 0;
    uint16_t imm16 = 0;
    uint8_t reloc_type = R_MIPS_NONE;  // R_MIPS_NONE, R_MIPS_26, R_MIPS_HI16 or R_MIPS_LO16
    uint16_t reloc_section_index = 0;
    uint32_t reloc_target_offset = 0;
    // The relocated address comes from the reference (game) section table, else the local one.
    bool reloc_tag_as_reference = false;
};

// The host functions and tables generated code calls and reads.
struct LiveGeneratorSetup {
    uint32_t base_event_index = 0;  // added to a local event index in emit_trigger_event
    void (*cop0_status_write)(recomp_context* ctx, uint32_t value) = nullptr;
    uint64_t (*cop0_status_read)(recomp_context* ctx) = nullptr;
    void (*switch_error)(const char* function, uint32_t jump_address, uint32_t table_address) = nullptr;
    void (*do_break)(uint32_t address) = nullptr;
    // Passed the console address sign-extended from 32 bits.
    NativeFunction (*get_function)(int64_t address) = nullptr;
    // None from the mod loader: a syscall then ends the process with a message naming it.
    void (*syscall_handler)(uint8_t* rdram, recomp_context* ctx, int32_t address) = nullptr;
    void (*pause_self)(uint8_t* rdram) = nullptr;
    void (*trigger_event)(uint8_t* rdram, recomp_context* ctx, uint32_t global_event_index) = nullptr;
    // Load addresses by section index, read (as signed 32-bit values) when the code runs.
    const uint32_t* reference_section_addresses = nullptr;
    const uint32_t* local_section_addresses = nullptr;
    void (*run_hook)(uint8_t* rdram, recomp_context* ctx, uint64_t slot) = nullptr;
    std::unordered_map<std::size_t, std::size_t> entry_hooks;   // function index -> hook slot
    std::unordered_map<std::size_t, std::size_t> return_hooks;  // function index -> hook slot
    // Per section of the context, the index into local_section_addresses (low 16 bits); empty:
    // a section's own index.
    std::vector<uint64_t> section_index_list;
};

// The recompiler's side of code generation, in slot order. Functions come one after the
// other: emit_function_start, the instructions' operations, emit_function_end.
class Generator {
public:
    virtual void emit_binary_op(const BinaryOperation& op, const InstructionFields& fields) = 0;
    virtual void emit_unary_op(const UnaryOperation& op, const InstructionFields& fields) = 0;
    virtual void emit_store_op(const StoreOperation& op, const InstructionFields& fields) = 0;
    virtual void emit_function_start(const std::string& name, std::size_t function_index) = 0;
    virtual void emit_function_end() = 0;
    virtual void emit_call_by_vram(uint32_t address) = 0;
    virtual void emit_call_by_register(int reg) = 0;
    virtual void emit_call_reference_symbol(const SymbolContext& context, uint16_t section_index,
                                            std::size_t symbol_index, uint32_t target_offset) = 0;
    virtual void emit_call_known(const SymbolContext& context, std::size_t function_index) = 0;
    virtual void emit_call_by_name(const std::string& name) = 0;
    virtual void emit_goto(const std::string& target) = 0;
    virtual void emit_label(const std::string& name) = 0;
    virtual void emit_jump_table_addend(const JumpTable& table, uint32_t reg) = 0;
    virtual void emit_branch_condition(const ConditionalBranchOperation& op, const InstructionFields& fields) = 0;
    virtual void emit_branch_close() = 0;
    virtual void emit_switch_open(const SymbolContext& context, const JumpTable& table, uint32_t reg) = 0;
    virtual void emit_switch_case(uint32_t case_index, const std::string& target_label) = 0;
    virtual void emit_switch_error(uint32_t jump_address, uint32_t table_address) = 0;
    virtual void emit_switch_close() = 0;
    virtual void emit_return(const SymbolContext& context, std::size_t function_index) = 0;
    virtual void emit_check_fr(int fpr) = 0;
    virtual void emit_check_nan(int fpr, bool is_double) = 0;
    virtual void emit_cop0_status_read(int reg) = 0;
    virtual void emit_cop0_status_write(int reg) = 0;
    virtual void emit_fp_control_read(int reg) = 0;
    virtual void emit_fp_control_write(int reg) = 0;
    virtual void emit_muldiv(InstrId instruction, int rs, int rt) = 0;
    virtual void emit_syscall(uint32_t address) = 0;
    virtual void emit_break(uint32_t address) = 0;
    virtual void emit_pause_self() = 0;
    virtual void emit_trigger_event(uint32_t local_event_index) = 0;
    virtual void emit_comment(const std::string& text) = 0;

protected:
    ~Generator() = default;
};

// What `finish` makes: kept by the mod's code handle for as long as any of the code may run.
class LiveRecompilerOutput {
public:
    bool good = false;
    x64::CodeBlock code;  // every function of the mod in one block
    // The native entry of every function by function index (null for one never started).
    std::vector<NativeFunction> functions;
    // Calls into game sections: (key, the call's target slot); key = target offset << 32 |
    // target section index. In emission order.
    std::vector<std::pair<uint64_t, void**>> reference_calls;
    // Calls to imports: import index -> the target slots of its calls.
    std::unordered_map<std::size_t, std::vector<void**>> import_calls;
    // Native jump tables, one 8-byte entry per 4-byte entry of a console table.
    std::vector<std::unique_ptr<void*[]>> jump_tables;
    // Function names the switch-error and end-of-function stubs pass on.
    std::vector<std::unique_ptr<char[]>> function_names;

    std::size_t reference_call_count() const { return reference_calls.size(); }
    uint64_t reference_call_key(std::size_t i) const { return reference_calls[i].first; }
    // Points reference call site i at `target` (an index out of range is ignored).
    void patch_reference_call(std::size_t i, NativeFunction target);
    // Points every call site of the import at `target`.
    void patch_import_calls(std::size_t import_index, NativeFunction target);
};

struct LiveGenerationState;

class LiveGenerator final : public Generator {
public:
    LiveGenerator(std::size_t function_count, const LiveGeneratorSetup& setup);
    ~LiveGenerator();
    LiveGenerator(const LiveGenerator&) = delete;
    LiveGenerator& operator=(const LiveGenerator&) = delete;

    // Called once after every function: fills `output` (good with code, or not good and empty).
    // The generator has no use afterwards.
    void finish(LiveRecompilerOutput& output);
    bool failed() const { return failed_; }

    void emit_binary_op(const BinaryOperation& op, const InstructionFields& fields) override;
    void emit_unary_op(const UnaryOperation& op, const InstructionFields& fields) override;
    void emit_store_op(const StoreOperation& op, const InstructionFields& fields) override;
    void emit_function_start(const std::string& name, std::size_t function_index) override;
    void emit_function_end() override;
    void emit_call_by_vram(uint32_t address) override;
    void emit_call_by_register(int reg) override;
    void emit_call_reference_symbol(const SymbolContext& context, uint16_t section_index, std::size_t symbol_index,
                                    uint32_t target_offset) override;
    void emit_call_known(const SymbolContext& context, std::size_t function_index) override;
    void emit_call_by_name(const std::string& name) override;
    void emit_goto(const std::string& target) override;
    void emit_label(const std::string& name) override;
    void emit_jump_table_addend(const JumpTable& table, uint32_t reg) override;
    void emit_branch_condition(const ConditionalBranchOperation& op, const InstructionFields& fields) override;
    void emit_branch_close() override;
    void emit_switch_open(const SymbolContext& context, const JumpTable& table, uint32_t reg) override;
    void emit_switch_case(uint32_t case_index, const std::string& target_label) override;
    void emit_switch_error(uint32_t jump_address, uint32_t table_address) override;
    void emit_switch_close() override;
    void emit_return(const SymbolContext& context, std::size_t function_index) override;
    void emit_check_fr(int fpr) override;
    void emit_check_nan(int fpr, bool is_double) override;
    void emit_cop0_status_read(int reg) override;
    void emit_cop0_status_write(int reg) override;
    void emit_fp_control_read(int reg) override;
    void emit_fp_control_write(int reg) override;
    void emit_muldiv(InstrId instruction, int rs, int rt) override;
    void emit_syscall(uint32_t address) override;
    void emit_break(uint32_t address) override;
    void emit_pause_self() override;
    void emit_trigger_event(uint32_t local_event_index) override;
    void emit_comment(const std::string& text) override;

private:
    // The emitter, when it may be written to: inside a function, before finish, with no failure.
    x64::Emitter* code_in_function();
    void fail() { failed_ = true; }
    void emit_host_call_setup();  // rdi = rdram, rsi = context
    void emit_hook_call(std::size_t slot);
    void emit_epilogue();
    bool generate_output(LiveRecompilerOutput& output);

    std::unique_ptr<x64::Emitter> compiler_;
    LiveGeneratorSetup setup_;
    std::unique_ptr<LiveGenerationState> state_;
    bool failed_ = false;
};

// A native function (rdram, context) that tail-calls `host` with `value` as its third argument.
class BoundCallThunk {
public:
    using HostFunction = void (*)(uint8_t* rdram, recomp_context* ctx, uint64_t value);
    // Throws std::bad_alloc when no code memory can be had.
    BoundCallThunk(HostFunction host, uint64_t value);
    ~BoundCallThunk();
    BoundCallThunk(const BoundCallThunk&) = delete;
    BoundCallThunk& operator=(const BoundCallThunk&) = delete;
    NativeFunction get_func() const { return entry_; }

private:
    x64::CodeBlock code_;
    NativeFunction entry_ = nullptr;
};

// What generated code calls for a syscall when the setup has no handler: prints
// "Unhandled syscall at original vram 0x{:08X}" on standard error and ends the process with
// exit code 1.
[[noreturn]] void unhandled_syscall(uint32_t address);

// What generated code calls when a function's own code reaches its end with no return there (a
// call at its end that was not to come back did): prints "Function {} ran past its end" on
// standard error and ends the process with exit code 1, where the console would have run on
// into whatever follows the function.
[[noreturn]] void ran_past_end(const char* function_name);

}  // namespace MipsRecomp
