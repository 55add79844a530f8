#pragma once
// Our x86-64 emitter: the instructions the live generator writes (System V calls), encoded
// into a byte buffer, with labels, jumps and calls to labels, calls through patchable data
// slots, and generation into a code block that is sealed read-execute before it is handed out.
//
//   Reg, Xmm, Width, Cond   registers, operand sizes, condition codes
//   Mem                     [base + disp], [base + index * scale + disp], [absolute 32-bit address]
//   Emitter                 the instructions; new_label/bind; generate -> CodeBlock
//   CodeBlock               the generated code (read-execute pages) and its call slots
//                           (read-write pages, never executable) in one mapping, freed as one
//
// An operand the instruction set cannot encode (an index register rsp, a scale other than 1, 2,
// 4 or 8, a label bound twice or never made) marks the emitter failed; generate then makes
// nothing. Jumps to labels not yet bound take the 32-bit form; a jump back to a bound label
// takes the 8-bit form when it reaches.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace MipsRecomp::x64 {

enum class Reg : uint8_t { rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8, r9, r10, r11, r12, r13, r14, r15 };
enum class Xmm : uint8_t { xmm0, xmm1, xmm2, xmm3, xmm4, xmm5, xmm6, xmm7,
                           xmm8, xmm9, xmm10, xmm11, xmm12, xmm13, xmm14, xmm15 };

// Operand size in bytes.
enum class Width : uint8_t { b8 = 1, b16 = 2, b32 = 4, b64 = 8 };

// The condition codes in their encoding order; a condition and its opposite differ in bit 0.
enum class Cond : uint8_t {
    overflow, no_overflow,
    below, above_equal,       // unsigned <, >=
    equal, not_equal,
    below_equal, above,       // unsigned <=, >
    sign, not_sign,
    parity, not_parity,       // after a float compare: parity set = unordered (a NaN)
    less, greater_equal,      // signed
    less_equal, greater,
};
inline constexpr Cond opposite(Cond c) { return static_cast<Cond>(static_cast<uint8_t>(c) ^ 1); }

// A memory operand.
struct Mem {
    enum class Kind : uint8_t { base, base_index, absolute };
    Kind kind = Kind::base;
    Reg base = Reg::rax;
    Reg index = Reg::rax;
    uint8_t scale = 1;
    int32_t disp = 0;
};
inline constexpr Mem at(Reg base, int32_t disp = 0) { return {Mem::Kind::base, base, Reg::rax, 1, disp}; }
inline constexpr Mem at(Reg base, Reg index, uint8_t scale, int32_t disp = 0) {
    return {Mem::Kind::base_index, base, index, scale, disp};
}
// An absolute address the processor sign-extends from 32 bits (below 2 GiB, or the top 2 GiB).
inline constexpr Mem absolute(int32_t address) { return {Mem::Kind::absolute, Reg::rax, Reg::rax, 1, address}; }

struct Label {
    uint32_t id = UINT32_MAX;
};
// A patchable call's target: an 8-byte slot in the code block's data pages.
struct Slot {
    uint32_t index = 0;
};

// Generated code: code pages sealed read-execute, followed by read-write data pages holding the
// patchable calls' slots. Owns its mapping.
class CodeBlock {
public:
    CodeBlock() = default;
    ~CodeBlock();
    CodeBlock(CodeBlock&& other) noexcept;
    CodeBlock& operator=(CodeBlock&& other) noexcept;
    CodeBlock(const CodeBlock&) = delete;
    CodeBlock& operator=(const CodeBlock&) = delete;

    bool empty() const { return base_ == nullptr; }
    const uint8_t* code() const { return base_; }
    std::size_t code_size() const { return code_size_; }   // bytes of instructions
    std::size_t mapped_size() const { return mapped_size_; }  // code and data pages
    // The address of a byte of the code (a label's offset).
    void* address(uint32_t offset) const { return base_ + offset; }
    // Where a patchable call finds its target.
    void** slot(Slot s) const { return reinterpret_cast<void**>(base_ + data_offset_) + s.index; }

private:
    friend class Emitter;
    void release();
    uint8_t* base_ = nullptr;
    std::size_t code_size_ = 0;
    std::size_t data_offset_ = 0;
    std::size_t mapped_size_ = 0;
};

class Emitter {
public:
    enum class Alu : uint8_t { add = 0, or_ = 1, and_ = 4, sub = 5, xor_ = 6, cmp = 7 };
    enum class Shift : uint8_t { rol = 0, ror = 1, shl = 4, shr = 5, sar = 7 };
    enum class FloatOp : uint8_t { add = 0x58, mul = 0x59, sub = 0x5C, div = 0x5E };

    // Integer moves. 32-bit writes to a register clear its upper half, as the processor does.
    void mov(Width w, Reg dst, Reg src);                  // 32, 64
    void mov_imm(Width w, Reg dst, uint64_t value);       // 32: the low 32 bits; 64: shortest form
    void load(Width w, Reg dst, const Mem& src);          // 32, 64
    void store(Width w, const Mem& dst, Reg src);         // 8, 16, 32, 64
    void store_imm(Width w, const Mem& dst, int32_t value);  // 8, 16, 32; 64 sign-extended from 32
    void load_sx(Width from, Reg dst, const Mem& src);    // 8, 16, 32 -> 64, sign-extended
    void load_zx(Width from, Reg dst, const Mem& src);    // 8, 16, 32 -> 64, zero-extended
    void sx(Width from, Reg dst, Reg src);                // 8, 16, 32 -> 64, sign-extended
    void zx(Width from, Reg dst, Reg src);                // 8, 16, 32 -> 64, zero-extended
    void lea(Reg dst, const Mem& src);

    // Integer arithmetic (32 or 64 bits). cmp sets the flags of dst - src.
    void alu(Alu op, Width w, Reg dst, Reg src);
    void alu_imm(Alu op, Width w, Reg dst, int32_t value);  // 64: the value sign-extended
    void cmp(Width w, Reg a, Reg b) { alu(Alu::cmp, w, a, b); }
    void cmp_imm(Width w, Reg a, int32_t value) { alu_imm(Alu::cmp, w, a, value); }
    // Shifts and rotates; the processor masks the count to 5 bits (32) or 6 bits (64).
    void shift_imm(Shift op, Width w, Reg dst, uint8_t count);
    void shift_cl(Shift op, Width w, Reg dst);
    // rdx:rax = rax * src, the 128-bit product.
    void mul_wide(bool is_signed, Reg src);
    // rdx = the sign of rax (before a signed 64-bit divide).
    void cqo();
    // rax = rdx:rax / divisor, rdx = the remainder (64); eax, edx from edx:eax (32).
    void div(bool is_signed, Width w, Reg divisor);
    // dst = 1 when the condition holds, else 0 (all 64 bits); the flags are kept.
    void setcc(Cond c, Reg dst);
    void cmov(Cond c, Width w, Reg dst, Reg src);

    // Scalar floating point: single (dbl false) or double.
    void fload(bool dbl, Xmm dst, const Mem& src);
    void fstore(bool dbl, const Mem& dst, Xmm src);
    void fmov(Xmm dst, Xmm src);                         // the whole register
    void to_xmm(Width w, Xmm dst, Reg src);              // 32, 64 bits of a general register
    void from_xmm(Width w, Reg dst, Xmm src);            // 32 (upper half cleared), 64
    void fop(FloatOp op, bool dbl, Xmm dst, Xmm src);    // dst = dst op src
    void float_to_double(Xmm dst, Xmm src);
    void double_to_float(Xmm dst, Xmm src);
    void int_to_float(bool dbl, Width from, Xmm dst, Reg src);  // signed 32 or 64 bits
    void float_to_int(bool dbl, Width to, Reg dst, Xmm src);    // truncating; 32 or 64 bits
    void fneg(bool dbl, Xmm x, Reg scratch);             // flips the sign bit
    void fabs(bool dbl, Xmm x, Reg scratch);             // clears the sign bit
    // Flags of an unsigned compare of a with b: below, equal, above; unordered (a NaN) sets
    // equal, below and parity.
    void fcompare(bool dbl, Xmm a, Xmm b);

    // Labels and control flow.
    Label new_label();
    void bind(Label label);
    bool is_bound(Label label) const;
    uint32_t label_offset(Label label) const;  // of a bound label
    void jmp(Label target);
    void jcc(Cond c, Label target);
    void call(Label target);
    void call_absolute(const void* target, Reg scratch);  // through `scratch`
    void jump_absolute(const void* target, Reg scratch);  // a tail call through `scratch`
    Slot call_patchable();                                // call [slot]; the slot starts null
    void call_reg(Reg target);
    void jmp_reg(Reg target);
    void jmp_mem(const Mem& target);
    void push(Reg r);
    void pop(Reg r);
    void ret();
    // Pads with int3 up to a multiple of `boundary` (a power of two; code blocks start on a page):
    // function entries on 16 bytes, as the compiler places the game's functions.
    void align(uint32_t boundary);

    // The bytes so far (jumps to labels are filled in by generate).
    const std::vector<uint8_t>& bytes() const { return code_; }
    std::size_t size() const { return code_.size(); }
    bool failed() const { return failed_; }
    // Resolves every jump, call and slot reference, maps the code, seals it read-execute and
    // hands it to `out`. False (and `out` empty) when the emitter failed, a label used was never
    // bound, or memory could not be had.
    bool generate(CodeBlock& out);

private:
    struct Fixup {
        uint32_t at;    // the 32-bit field to fill
        uint32_t end;   // the end of its instruction (the field is relative to it)
        uint32_t target;  // a label id, or a slot index
        bool slot;
    };
    // The register-or-memory operand of an instruction.
    struct Rm {
        bool memory;
        uint8_t reg;
        Mem mem;
    };
    static Rm r(Reg reg) { return {false, static_cast<uint8_t>(reg), {}}; }
    static Rm r(Xmm reg) { return {false, static_cast<uint8_t>(reg), {}}; }
    static Rm m(const Mem& mem) { return {true, 0, mem}; }
    // prefix (0 for none), REX.W, opcode bytes, ModRM.reg (a register or an opcode extension),
    // r/m, whether reg and r/m name byte registers, the immediate's size (0, 1, 2, 4, 8).
    void encode(uint8_t prefix, bool w, std::initializer_list<uint8_t> opcode, uint8_t reg, const Rm& rm,
                bool reg_is_byte, bool rm_is_byte, int imm_size = 0, uint64_t imm = 0);
    void rex_short(bool w, uint8_t reg_low);  // for the +r opcodes (push, pop, mov imm)
    void put(uint8_t b) { code_.push_back(b); }
    void put32(uint32_t v);
    void jump_to(Label target, uint8_t short_opcode, std::initializer_list<uint8_t> near_opcode);
    bool valid(Label label) const { return label.id < label_offsets_.size(); }

    std::vector<uint8_t> code_;
    std::vector<uint32_t> label_offsets_;  // UINT32_MAX while unbound
    std::vector<Fixup> fixups_;
    uint32_t slot_count_ = 0;
    bool failed_ = false;
};

}  // namespace MipsRecomp::x64
