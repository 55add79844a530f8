// Readable text for decoded instructions, written straight into a fixed buffer: the
// recompiler writes one line per instruction of every function it compiles.

#include "mipsrecomp/decoder.h"

namespace MipsRecomp {
namespace {

// Indexed by register number, so the order matters: $t8 and $t9 are 24 and 25, after the $s
// registers.
constexpr const char* gpr_names[32] = {
    "$zero", "$at", "$v0", "$v1", "$a0", "$a1", "$a2", "$a3", "$t0", "$t1", "$t2", "$t3", "$t4", "$t5", "$t6", "$t7",
    "$s0",   "$s1", "$s2", "$s3", "$s4", "$s5", "$s6", "$s7", "$t8", "$t9", "$k0", "$k1", "$gp", "$sp", "$fp", "$ra"};

// Appends text at a cursor that stops one byte before the end of the buffer. Text that does not
// fit is dropped without an error, and the reserved byte means finish() has room for the
// terminator. The buffer belongs to the caller and must outlive the Writer.
class Writer {
public:
    explicit Writer(char (&out)[disassembly_capacity]) : begin_(out), p_(out), end_(out + disassembly_capacity - 1) {}

    void text(const char* s) {
        while (*s && p_ < end_) *p_++ = *s++;
    }
    void ch(char c) {
        if (p_ < end_) *p_++ = c;
    }
    void separator() { text(", "); }
    // The mask keeps the index within the 32 names.
    void gpr(uint32_t r) { text(gpr_names[r & 31]); }
    void numbered(const char* prefix, uint32_t r) {
        text(prefix);
        decimal(r);
    }
    void fpr(uint32_t r) { numbered("$f", r); }
    // Digits come out lowest first, so they are collected and then written backwards. Ten places
    // hold the largest value, 4294967295, and the do loop makes 0 print as one digit.
    void decimal(uint32_t v) {
        char digits[10];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0) ch(digits[--n]);
    }
    // Drops leading zeros down to min_digits, which must lie between 1 and 8. 0x1F prints as 0x1f,
    // or as 0x0000001f with min_digits = 8.
    void hex(uint32_t v, int min_digits = 1) {
        static constexpr char hex_digits[] = "0123456789abcdef";
        text("0x");
        int n = 8;
        while (n > min_digits && ((v >> ((n - 1) * 4)) & 0xF) == 0) n--;
        while (n > 0) ch(hex_digits[(v >> (--n * 4)) & 0xF]);
    }
    // Small numbers read best in decimal, the rest in hexadecimal.
    void number(uint32_t v) {
        if (v < 10) decimal(v);
        else hex(v);
    }
    void signed_number(int32_t v) {
        if (v < 0) ch('-');
        // The magnitude is taken unsigned because negating the lowest int32_t would overflow; that
        // value prints as -0x80000000, and -16 as -0x10.
        number(v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v));
    }
    // A zero offset is written too, as in 0($sp).
    void memory(int32_t offset, uint32_t base) {
        signed_number(offset);
        ch('(');
        gpr(base);
        ch(')');
    }
    // Terminates the text without moving the cursor, so more can be appended afterwards and will
    // overwrite the terminator.
    std::size_t finish() {
        *p_ = '\0';
        return static_cast<std::size_t>(p_ - begin_);
    }

private:
    char* begin_;
    char* p_;
    char* end_;
};

// A caller's label takes the place of the address; a null pointer asks for the address in eight
// digits.
void write_target(Writer& w, const Instruction& in, const char* target_text) {
    if (target_text) w.text(target_text);
    else w.hex(in.target(), 8);
}

// Writes operands in assembly order, which differs from their order in the word. The comma
// operator keeps a whole operand list in one statement, and this matters where such a list hangs
// on an if.
void write_operands(Writer& w, const Instruction& in, const char* target_text) {
    const uint32_t word = in.word;
    switch (instr_info(in.id).format) {
        case OperandFormat::none: break;
        case OperandFormat::code: {
            if (in.id == InstrId::invalid) {
                w.hex(word, 8);
            } else if (in.id == InstrId::syscall) {
                // A code of 0 is left out, leaving the bare mnemonic.
                const uint32_t code = (word >> 6) & 0xFFFFF;
                if (code != 0) w.number(code);
            } else {
                // The code is two ten-bit halves. The upper one is written even when 0 if the
                // lower is not, so the lower cannot be mistaken for it: 0 and 5 print as "0, 5", 7
                // and 0 as "7".
                const uint32_t upper = (word >> 16) & 0x3FF, lower = (word >> 6) & 0x3FF;
                if (upper != 0 || lower != 0) w.number(upper);
                if (lower != 0) {
                    w.separator();
                    w.number(lower);
                }
            }
            break;
        }
        case OperandFormat::rd_rs_rt:
            w.gpr(in.rd()), w.separator(), w.gpr(in.rs()), w.separator(), w.gpr(in.rt());
            break;
        case OperandFormat::rd_rt_rs:
            w.gpr(in.rd()), w.separator(), w.gpr(in.rt()), w.separator(), w.gpr(in.rs());
            break;
        case OperandFormat::rd_rt_sa:
            w.gpr(in.rd()), w.separator(), w.gpr(in.rt()), w.separator(), w.decimal(in.sa());
            break;
        case OperandFormat::rd_rs: w.gpr(in.rd()), w.separator(), w.gpr(in.rs()); break;
        case OperandFormat::rd_rt: w.gpr(in.rd()), w.separator(), w.gpr(in.rt()); break;
        case OperandFormat::rd: w.gpr(in.rd()); break;
        case OperandFormat::rs: w.gpr(in.rs()); break;
        case OperandFormat::rs_rt: w.gpr(in.rs()), w.separator(), w.gpr(in.rt()); break;
        case OperandFormat::zero_rs_rt:
            w.gpr(0), w.separator(), w.gpr(in.rs()), w.separator(), w.gpr(in.rt());
            break;
        case OperandFormat::rs_rt_code: {
            w.gpr(in.rs()), w.separator(), w.gpr(in.rt());
            const uint32_t code = (word >> 6) & 0x3FF;
            // Both calls depend on the if, so no separator is left behind when the code is 0.
            if (code != 0) w.separator(), w.number(code);
            break;
        }
        case OperandFormat::jalr:
            // Register 31 is the usual link register and goes unsaid; another one is written
            // first.
            if (in.rd() != 31) w.gpr(in.rd()), w.separator();
            w.gpr(in.rs());
            break;
        case OperandFormat::rt_rs_imm:
            w.gpr(in.rt()), w.separator(), w.gpr(in.rs()), w.separator(), w.signed_number(in.simm());
            break;
        case OperandFormat::rt_rs_immu:
            // Unsigned, unlike the case above: 0xFFFF prints as 0xffff here and as -1 there.
            w.gpr(in.rt()), w.separator(), w.gpr(in.rs()), w.separator(), w.number(in.imm());
            break;
        case OperandFormat::rt_immu: w.gpr(in.rt()), w.separator(), w.number(in.imm()); break;
        case OperandFormat::rs_imm: w.gpr(in.rs()), w.separator(), w.signed_number(in.simm()); break;
        case OperandFormat::rt_mem: w.gpr(in.rt()), w.separator(), w.memory(in.simm(), in.rs()); break;
        case OperandFormat::ft_mem: w.fpr(in.ft()), w.separator(), w.memory(in.simm(), in.rs()); break;
        case OperandFormat::cop2_mem: w.numbered("$", in.rt()), w.separator(), w.memory(in.simm(), in.rs()); break;
        // The rt field is an operation number here, not a register.
        case OperandFormat::cache_mem: w.number(in.rt()), w.separator(), w.memory(in.simm(), in.rs()); break;
        case OperandFormat::rs_rt_branch:
            w.gpr(in.rs()), w.separator(), w.gpr(in.rt()), w.separator(), write_target(w, in, target_text);
            break;
        case OperandFormat::rs_branch: w.gpr(in.rs()), w.separator(), write_target(w, in, target_text); break;
        case OperandFormat::branch:
        case OperandFormat::jump: write_target(w, in, target_text); break;
        case OperandFormat::rt_fs: w.gpr(in.rt()), w.separator(), w.fpr(in.fs()); break;
        case OperandFormat::rt_fcr:
        case OperandFormat::rt_cop0:
        case OperandFormat::rt_cop2: w.gpr(in.rt()), w.separator(), w.numbered("$", in.rd()); break;
        case OperandFormat::fd_fs_ft:
            w.fpr(in.fd()), w.separator(), w.fpr(in.fs()), w.separator(), w.fpr(in.ft());
            break;
        case OperandFormat::fd_fs: w.fpr(in.fd()), w.separator(), w.fpr(in.fs()); break;
        case OperandFormat::fs_ft: w.fpr(in.fs()), w.separator(), w.fpr(in.ft()); break;
        case OperandFormat::cop2: w.hex(word & 0x1FFFFFF); break;
    }
}

}  // namespace

// Writes the mnemonic, a space and the operands, and returns the length without the terminator.
// target_text replaces the address of a branch or jump and is ignored by other formats.
std::size_t disassemble(const Instruction& instruction, char (&out)[disassembly_capacity], const char* target_text) {
    Writer w(out);
    // A reserved encoding is shown as the data word it may well be.
    w.text(instruction.id == InstrId::invalid ? ".word" : instruction.mnemonic());
    // Taken before the space is added, to tell afterwards whether any operand followed.
    const std::size_t mnemonic_end = w.finish();
    w.ch(' ');
    write_operands(w, instruction, target_text);
    const std::size_t length = w.finish();
    // Nothing followed the space: drop it.
    if (length == mnemonic_end + 1) {
        // For a three-letter mnemonic with no operands the length is 4, and the terminator goes
        // over the space at index 3.
        out[mnemonic_end] = '\0';
        return mnemonic_end;
    }
    return length;
}

// Passes no target text, and copies the result out of a local buffer by its known length.
std::string disassemble(const Instruction& instruction) {
    char text[disassembly_capacity];
    const std::size_t length = disassemble(instruction, text);
    return std::string(text, length);
}

}  // namespace MipsRecomp
