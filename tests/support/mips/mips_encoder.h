/*
 * Packs MIPS III instructions into 32-bit words and joins them into labelled code. The instruction
 * functions are pure, and nearly all pass through r_type, i_type or j_type, often by way of a
 * helper that fixes the opcode or reorders the fields. Assembler holds the only state: emit
 * appends words and bind records addresses in program order. Labels are looked up when words() or
 * bytes() runs, so both should be called after the last bind.
 */
#pragma once
// A small MIPS III encoder for test fixtures: one function per instruction, giving its word.
// Registers are plain numbers (the reg:: names of recomp/context.h for the general ones).
// Branch offsets are the raw 16-bit field, in instructions from the delay slot
// (branch_offset() computes one); j and jal take the absolute target address. Floating-point
// functions take fd, fs, ft in assembler order. Names are the mnemonics, with '.' written '_'
// and a trailing '_' for C++ keywords (and_, or_, xor_, break_).
//
// Assembler keeps words at consecutive addresses with labels, for functions with branches:
//     kit::mips::Assembler a(0x80001000);
//     a.bind("loop").emit(addiu(reg::a0, reg::a0, -1)).emit(bnez(reg::a0, 0), "loop").emit(nop());
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kit::mips {

// Field packers.
constexpr uint32_t r_type(uint32_t opcode, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t funct) {
    // Each field but the opcode is cut to its own width, so a large number cannot spill into its
    // neighbour. Trap codes rely on this cut; the opcode itself has to be 0 to 63.
    return (opcode << 26) | ((rs & 31) << 21) | ((rt & 31) << 16) | ((rd & 31) << 11) | ((sa & 31) << 6) | (funct & 63);
}
constexpr uint32_t i_type(uint32_t opcode, uint32_t rs, uint32_t rt, uint32_t imm) {
    // A signed immediate arrives as its 16-bit two's complement pattern: addiu(4, 4, -1) gives
    // 0x2484FFFF.
    return (opcode << 26) | ((rs & 31) << 21) | ((rt & 31) << 16) | (imm & 0xFFFF);
}
// The field holds bits 2-27 of the address, so jal(0x80001000) gives 0x0C000400. The processor
// takes the top four bits from the delay slot's address, so the target must lie in the same 256 MB
// region.
constexpr uint32_t j_type(uint32_t opcode, uint32_t target) { return (opcode << 26) | ((target >> 2) & 0x03FFFFFF); }
// The offset field of a branch at `from` to `to`.
constexpr uint16_t branch_offset(uint32_t from, uint32_t to) {
    // The subtraction wraps as unsigned and is then read as signed, which makes a backward branch
    // negative. From 0x80001004 to 0x80001000 the distance is -8 bytes, or -2 instructions, giving
    // 0xFFFE. Both addresses must be multiples of 4, and the target within -32768 to 32767
    // instructions of the delay slot.
    return static_cast<uint16_t>(static_cast<int32_t>(to - (from + 4)) / 4);
}

// CPU: SPECIAL (opcode 0).
constexpr uint32_t special(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t funct) {
    return r_type(0, rs, rt, rd, sa, funct);
}
// The zero word is also sll(0, 0, 0), a shift written to register 0, which has no effect.
constexpr uint32_t nop() { return 0; }
// Shifts by a constant read rt, not rs, and keep five bits of the amount, so sa runs from 0 to 31.
constexpr uint32_t sll(int rd, int rt, int sa) { return special(0, rt, rd, sa, 0); }
constexpr uint32_t srl(int rd, int rt, int sa) { return special(0, rt, rd, sa, 2); }
constexpr uint32_t sra(int rd, int rt, int sa) { return special(0, rt, rd, sa, 3); }
// The variable shifts take the value first and the amount register last, as an assembler does,
// although the amount goes in the rs field ahead of rt.
constexpr uint32_t sllv(int rd, int rt, int rs) { return special(rs, rt, rd, 0, 4); }
constexpr uint32_t srlv(int rd, int rt, int rs) { return special(rs, rt, rd, 0, 6); }
constexpr uint32_t srav(int rd, int rt, int rs) { return special(rs, rt, rd, 0, 7); }
constexpr uint32_t jr(int rs) { return special(rs, 0, 0, 0, 8); }
// rd receives the return address; the default 31 is ra, the register that jal writes too.
constexpr uint32_t jalr(int rs, int rd = 31) { return special(rs, 0, rd, 0, 9); }
// The 20-bit code fills bits 6-25, the space that rs, rt, rd and sa take in other SPECIAL words,
// so it is packed here directly.
constexpr uint32_t syscall(uint32_t code = 0) { return ((code & 0xFFFFF) << 6) | 12; }
constexpr uint32_t break_(uint32_t code = 0) { return ((code & 0xFFFFF) << 6) | 13; }
constexpr uint32_t sync() { return 15; }
constexpr uint32_t mfhi(int rd) { return special(0, 0, rd, 0, 16); }
constexpr uint32_t mthi(int rs) { return special(rs, 0, 0, 0, 17); }
constexpr uint32_t mflo(int rd) { return special(0, 0, rd, 0, 18); }
constexpr uint32_t mtlo(int rs) { return special(rs, 0, 0, 0, 19); }
constexpr uint32_t dsllv(int rd, int rt, int rs) { return special(rs, rt, rd, 0, 20); }
constexpr uint32_t dsrlv(int rd, int rt, int rs) { return special(rs, rt, rd, 0, 22); }
constexpr uint32_t dsrav(int rd, int rt, int rs) { return special(rs, rt, rd, 0, 23); }
// Multiplies and divides name no destination: their results go to hi and lo, to be fetched with
// mfhi and mflo.
constexpr uint32_t mult(int rs, int rt) { return special(rs, rt, 0, 0, 24); }
constexpr uint32_t multu(int rs, int rt) { return special(rs, rt, 0, 0, 25); }
constexpr uint32_t div(int rs, int rt) { return special(rs, rt, 0, 0, 26); }
constexpr uint32_t divu(int rs, int rt) { return special(rs, rt, 0, 0, 27); }
constexpr uint32_t dmult(int rs, int rt) { return special(rs, rt, 0, 0, 28); }
constexpr uint32_t dmultu(int rs, int rt) { return special(rs, rt, 0, 0, 29); }
constexpr uint32_t ddiv(int rs, int rt) { return special(rs, rt, 0, 0, 30); }
constexpr uint32_t ddivu(int rs, int rt) { return special(rs, rt, 0, 0, 31); }
// Three-register operations take rd, rs, rt, so for sub, slt and their kin the second argument is
// the left operand.
constexpr uint32_t add(int rd, int rs, int rt) { return special(rs, rt, rd, 0, 32); }
constexpr uint32_t addu(int rd, int rs, int rt) { return special(rs, rt, rd, 0, 33); }
constexpr uint32_t sub(int rd, int rs, int rt) { return special(rs, rt, rd, 0, 34); }
constexpr uint32_t subu(int rd, int rs, int rt) { return special(rs, rt, rd, 0, 35); }
constexpr uint32_t and_(int rd, int rs, int rt) { return special(rs, rt, rd, 0, 36); }
constexpr uint32_t or_(int rd, int rs, int rt) { return special(rs, rt, rd, 0, 37); }
constexpr uint32_t xor_(int rd, int rs, int rt) { return special(rs, rt, rd, 0, 38); }
constexpr uint32_t nor(int rd, int rs, int rt) { return special(rs, rt, rd, 0, 39); }
constexpr uint32_t slt(int rd, int rs, int rt) { return special(rs, rt, rd, 0, 42); }
constexpr uint32_t sltu(int rd, int rs, int rt) { return special(rs, rt, rd, 0, 43); }
constexpr uint32_t dadd(int rd, int rs, int rt) { return special(rs, rt, rd, 0, 44); }
constexpr uint32_t daddu(int rd, int rs, int rt) { return special(rs, rt, rd, 0, 45); }
constexpr uint32_t dsub(int rd, int rs, int rt) { return special(rs, rt, rd, 0, 46); }
constexpr uint32_t dsubu(int rd, int rs, int rt) { return special(rs, rt, rd, 0, 47); }
// The 10-bit trap code is split over two fields: bits 5-9 go in rd and bits 0-4 in sa. Code 37
// becomes rd = 1 and sa = 5, which side by side read as 37 again from bit 6.
constexpr uint32_t tge(int rs, int rt, uint32_t code = 0) { return special(rs, rt, code >> 5, code, 48); }
constexpr uint32_t tgeu(int rs, int rt, uint32_t code = 0) { return special(rs, rt, code >> 5, code, 49); }
constexpr uint32_t tlt(int rs, int rt, uint32_t code = 0) { return special(rs, rt, code >> 5, code, 50); }
constexpr uint32_t tltu(int rs, int rt, uint32_t code = 0) { return special(rs, rt, code >> 5, code, 51); }
constexpr uint32_t teq(int rs, int rt, uint32_t code = 0) { return special(rs, rt, code >> 5, code, 52); }
constexpr uint32_t tne(int rs, int rt, uint32_t code = 0) { return special(rs, rt, code >> 5, code, 54); }
// These reach shifts of 0 to 31 only; an amount of 36 would be cut to 4. Use the forms ending in
// 32 for longer ones.
constexpr uint32_t dsll(int rd, int rt, int sa) { return special(0, rt, rd, sa, 56); }
constexpr uint32_t dsrl(int rd, int rt, int sa) { return special(0, rt, rd, sa, 58); }
constexpr uint32_t dsra(int rd, int rt, int sa) { return special(0, rt, rd, sa, 59); }
// The processor adds 32 to the encoded amount, so dsll32(2, 3, 4) shifts left by 36.
constexpr uint32_t dsll32(int rd, int rt, int sa) { return special(0, rt, rd, sa, 60); }
constexpr uint32_t dsrl32(int rd, int rt, int sa) { return special(0, rt, rd, sa, 62); }
constexpr uint32_t dsra32(int rd, int rt, int sa) { return special(0, rt, rd, sa, 63); }

// Pseudo-instructions, as the words assemblers make for them.
constexpr uint32_t move(int rd, int rs) { return or_(rd, rs, 0); }
// Register 0 reads as zero, so nor with it inverts rs.
constexpr uint32_t not_(int rd, int rs) { return nor(rd, rs, 0); }
constexpr uint32_t negu(int rd, int rt) { return subu(rd, 0, rt); }

// CPU: REGIMM (opcode 1), branches on rs against zero and immediate traps.
constexpr uint32_t regimm(int rs, uint32_t rt_code, uint16_t imm) { return i_type(1, rs, rt_code, imm); }
// In REGIMM words the rt field selects the operation instead of naming a register.
constexpr uint32_t bltz(int rs, uint16_t offset) { return regimm(rs, 0, offset); }
constexpr uint32_t bgez(int rs, uint16_t offset) { return regimm(rs, 1, offset); }
// The branches ending in l are the "likely" forms: their delay slot runs only when the branch is
// taken.
constexpr uint32_t bltzl(int rs, uint16_t offset) { return regimm(rs, 2, offset); }
constexpr uint32_t bgezl(int rs, uint16_t offset) { return regimm(rs, 3, offset); }
// The immediate is sign-extended by the processor, even in the unsigned compares tgeiu and tltiu.
constexpr uint32_t tgei(int rs, int16_t imm) { return regimm(rs, 8, static_cast<uint16_t>(imm)); }
constexpr uint32_t tgeiu(int rs, int16_t imm) { return regimm(rs, 9, static_cast<uint16_t>(imm)); }
constexpr uint32_t tlti(int rs, int16_t imm) { return regimm(rs, 10, static_cast<uint16_t>(imm)); }
constexpr uint32_t tltiu(int rs, int16_t imm) { return regimm(rs, 11, static_cast<uint16_t>(imm)); }
constexpr uint32_t teqi(int rs, int16_t imm) { return regimm(rs, 12, static_cast<uint16_t>(imm)); }
constexpr uint32_t tnei(int rs, int16_t imm) { return regimm(rs, 14, static_cast<uint16_t>(imm)); }
// The forms with al write the return address to ra whether or not the branch is taken.
constexpr uint32_t bltzal(int rs, uint16_t offset) { return regimm(rs, 16, offset); }
constexpr uint32_t bgezal(int rs, uint16_t offset) { return regimm(rs, 17, offset); }
constexpr uint32_t bltzall(int rs, uint16_t offset) { return regimm(rs, 18, offset); }
constexpr uint32_t bgezall(int rs, uint16_t offset) { return regimm(rs, 19, offset); }
// Register 0 is always at least zero, so this branch is always taken and acts as a relative call.
constexpr uint32_t bal(uint16_t offset) { return bgezal(0, offset); }

// CPU: jumps, branches, immediates, loads and stores.
constexpr uint32_t j(uint32_t target) { return j_type(2, target); }
constexpr uint32_t jal(uint32_t target) { return j_type(3, target); }
constexpr uint32_t beq(int rs, int rt, uint16_t offset) { return i_type(4, rs, rt, offset); }
constexpr uint32_t bne(int rs, int rt, uint16_t offset) { return i_type(5, rs, rt, offset); }
// blez and bgtz compare against zero implicitly, and their rt field must be 0.
constexpr uint32_t blez(int rs, uint16_t offset) { return i_type(6, rs, 0, offset); }
constexpr uint32_t bgtz(int rs, uint16_t offset) { return i_type(7, rs, 0, offset); }
constexpr uint32_t beql(int rs, int rt, uint16_t offset) { return i_type(20, rs, rt, offset); }
constexpr uint32_t bnel(int rs, int rt, uint16_t offset) { return i_type(21, rs, rt, offset); }
constexpr uint32_t blezl(int rs, uint16_t offset) { return i_type(22, rs, 0, offset); }
constexpr uint32_t bgtzl(int rs, uint16_t offset) { return i_type(23, rs, 0, offset); }
// Comparing register 0 with itself always holds, which makes the branch unconditional while
// keeping a relative offset.
constexpr uint32_t b(uint16_t offset) { return beq(0, 0, offset); }
constexpr uint32_t beqz(int rs, uint16_t offset) { return beq(rs, 0, offset); }
constexpr uint32_t bnez(int rs, uint16_t offset) { return bne(rs, 0, offset); }

// The destination comes first here, though it sits in the rt field, after rs in the word.
constexpr uint32_t addi(int rt, int rs, int16_t imm) { return i_type(8, rs, rt, static_cast<uint16_t>(imm)); }
constexpr uint32_t addiu(int rt, int rs, int16_t imm) { return i_type(9, rs, rt, static_cast<uint16_t>(imm)); }
constexpr uint32_t slti(int rt, int rs, int16_t imm) { return i_type(10, rs, rt, static_cast<uint16_t>(imm)); }
// The immediate is sign-extended before the unsigned compare, so sltiu with -1 compares against
// the largest 64-bit value.
constexpr uint32_t sltiu(int rt, int rs, int16_t imm) { return i_type(11, rs, rt, static_cast<uint16_t>(imm)); }
// The logical immediates are zero-extended, hence the unsigned parameter: andi with 0xFFFF keeps
// the low 16 bits.
constexpr uint32_t andi(int rt, int rs, uint16_t imm) { return i_type(12, rs, rt, imm); }
constexpr uint32_t ori(int rt, int rs, uint16_t imm) { return i_type(13, rs, rt, imm); }
constexpr uint32_t xori(int rt, int rs, uint16_t imm) { return i_type(14, rs, rt, imm); }
// When addiu supplies the low half, its sign has to be allowed for: 0x80018000 is lui 0x8002
// followed by addiu -0x8000.
constexpr uint32_t lui(int rt, uint16_t imm) { return i_type(15, 0, rt, imm); }
constexpr uint32_t daddi(int rt, int rs, int16_t imm) { return i_type(24, rs, rt, static_cast<uint16_t>(imm)); }
constexpr uint32_t daddiu(int rt, int rs, int16_t imm) { return i_type(25, rs, rt, static_cast<uint16_t>(imm)); }

// Loads and stores: (register, offset, base) as in "lw $t0, 8($sp)".
constexpr uint32_t memory(uint32_t opcode, int rt, int16_t offset, int base) {
    // The base goes in the rs field and the data register in rt. lw(8, 8, 29), which is "lw $t0,
    // 8($sp)", gives 0x8FA80008.
    return i_type(opcode, base, rt, static_cast<uint16_t>(offset));
}
// The left and right forms each move part of an unaligned value and are used in pairs. On a
// big-endian machine lwl takes the address of the first byte and lwr that of the last, 3 further
// on; ldl and ldr lie 7 apart.
constexpr uint32_t ldl(int rt, int16_t offset, int base) { return memory(26, rt, offset, base); }
constexpr uint32_t ldr(int rt, int16_t offset, int base) { return memory(27, rt, offset, base); }
constexpr uint32_t lb(int rt, int16_t offset, int base) { return memory(32, rt, offset, base); }
constexpr uint32_t lh(int rt, int16_t offset, int base) { return memory(33, rt, offset, base); }
constexpr uint32_t lwl(int rt, int16_t offset, int base) { return memory(34, rt, offset, base); }
constexpr uint32_t lw(int rt, int16_t offset, int base) { return memory(35, rt, offset, base); }
constexpr uint32_t lbu(int rt, int16_t offset, int base) { return memory(36, rt, offset, base); }
constexpr uint32_t lhu(int rt, int16_t offset, int base) { return memory(37, rt, offset, base); }
constexpr uint32_t lwr(int rt, int16_t offset, int base) { return memory(38, rt, offset, base); }
constexpr uint32_t lwu(int rt, int16_t offset, int base) { return memory(39, rt, offset, base); }
constexpr uint32_t sb(int rt, int16_t offset, int base) { return memory(40, rt, offset, base); }
constexpr uint32_t sh(int rt, int16_t offset, int base) { return memory(41, rt, offset, base); }
constexpr uint32_t swl(int rt, int16_t offset, int base) { return memory(42, rt, offset, base); }
constexpr uint32_t sw(int rt, int16_t offset, int base) { return memory(43, rt, offset, base); }
constexpr uint32_t sdl(int rt, int16_t offset, int base) { return memory(44, rt, offset, base); }
constexpr uint32_t sdr(int rt, int16_t offset, int base) { return memory(45, rt, offset, base); }
constexpr uint32_t swr(int rt, int16_t offset, int base) { return memory(46, rt, offset, base); }
// The first argument is the cache operation, carried in the field where loads name a register.
constexpr uint32_t cache(int op, int16_t offset, int base) { return memory(47, op, offset, base); }
constexpr uint32_t ll(int rt, int16_t offset, int base) { return memory(48, rt, offset, base); }
constexpr uint32_t lwc1(int ft, int16_t offset, int base) { return memory(49, ft, offset, base); }
constexpr uint32_t lwc2(int rt, int16_t offset, int base) { return memory(50, rt, offset, base); }
constexpr uint32_t lld(int rt, int16_t offset, int base) { return memory(52, rt, offset, base); }
constexpr uint32_t ldc1(int ft, int16_t offset, int base) { return memory(53, ft, offset, base); }
constexpr uint32_t ldc2(int rt, int16_t offset, int base) { return memory(54, rt, offset, base); }
constexpr uint32_t ld(int rt, int16_t offset, int base) { return memory(55, rt, offset, base); }
// sc also writes rt: it is left as 1 if the store took place and 0 if not.
constexpr uint32_t sc(int rt, int16_t offset, int base) { return memory(56, rt, offset, base); }
constexpr uint32_t swc1(int ft, int16_t offset, int base) { return memory(57, ft, offset, base); }
constexpr uint32_t swc2(int rt, int16_t offset, int base) { return memory(58, rt, offset, base); }
constexpr uint32_t scd(int rt, int16_t offset, int base) { return memory(60, rt, offset, base); }
constexpr uint32_t sdc1(int ft, int16_t offset, int base) { return memory(61, ft, offset, base); }
constexpr uint32_t sdc2(int rt, int16_t offset, int base) { return memory(62, rt, offset, base); }
constexpr uint32_t sd(int rt, int16_t offset, int base) { return memory(63, rt, offset, base); }

// System coprocessor (opcode 16).
constexpr uint32_t mfc0(int rt, int rd) { return r_type(16, 0, rt, rd, 0, 0); }
constexpr uint32_t dmfc0(int rt, int rd) { return r_type(16, 1, rt, rd, 0, 0); }
// The general register comes first in both directions, so for the moves to a coprocessor the
// destination is the second argument.
constexpr uint32_t mtc0(int rt, int rd) { return r_type(16, 4, rt, rd, 0, 0); }
constexpr uint32_t dmtc0(int rt, int rd) { return r_type(16, 5, rt, rd, 0, 0); }
// The 16 in the rs field sets bit 25, which marks a coprocessor operation rather than a move; the
// low six bits then choose which one.
constexpr uint32_t tlbr() { return r_type(16, 16, 0, 0, 0, 1); }
constexpr uint32_t tlbwi() { return r_type(16, 16, 0, 0, 0, 2); }
constexpr uint32_t tlbwr() { return r_type(16, 16, 0, 0, 0, 6); }
constexpr uint32_t tlbp() { return r_type(16, 16, 0, 0, 0, 8); }
constexpr uint32_t eret() { return r_type(16, 16, 0, 0, 0, 24); }

// Floating-point unit (opcode 17): moves, control, condition branches.
constexpr uint32_t mfc1(int rt, int fs) { return r_type(17, 0, rt, fs, 0, 0); }
constexpr uint32_t dmfc1(int rt, int fs) { return r_type(17, 1, rt, fs, 0, 0); }
constexpr uint32_t cfc1(int rt, int fs) { return r_type(17, 2, rt, fs, 0, 0); }
constexpr uint32_t mtc1(int rt, int fs) { return r_type(17, 4, rt, fs, 0, 0); }
constexpr uint32_t dmtc1(int rt, int fs) { return r_type(17, 5, rt, fs, 0, 0); }
constexpr uint32_t ctc1(int rt, int fs) { return r_type(17, 6, rt, fs, 0, 0); }
// The 8 in the rs field marks a condition branch. In the rt field, bit 0 asks for a true condition
// and bit 1 selects the likely form, so bc1tl has 3.
constexpr uint32_t bc1f(uint16_t offset) { return i_type(17, 8, 0, offset); }
constexpr uint32_t bc1t(uint16_t offset) { return i_type(17, 8, 1, offset); }
constexpr uint32_t bc1fl(uint16_t offset) { return i_type(17, 8, 2, offset); }
constexpr uint32_t bc1tl(uint16_t offset) { return i_type(17, 8, 3, offset); }

// Floating-point operations: format 16 single, 17 double, 20 word, 21 long.
enum FloatFormat : uint32_t { fmt_s = 16, fmt_d = 17, fmt_w = 20, fmt_l = 21 };
constexpr uint32_t fpu(FloatFormat fmt, int fd, int fs, int ft, uint32_t funct) {
    // The word holds the registers in the order ft, fs, fd, the reverse of the arguments. add_s(2,
    // 4, 6) gives 0x46062080: ft = 6 at bit 16, fs = 4 at bit 11, fd = 2 at bit 6.
    return r_type(17, fmt, ft, fs, fd, funct);
}
// Defines the single and double form of an operation together. The pasted suffix also keeps names
// such as add_s apart from the integer add.
#define KIT_MIPS_FPU3(name, funct)                                                                   \
    constexpr uint32_t name##_s(int fd, int fs, int ft) { return fpu(fmt_s, fd, fs, ft, funct); } \
    constexpr uint32_t name##_d(int fd, int fs, int ft) { return fpu(fmt_d, fd, fs, ft, funct); }
// For operations with one source; the unused ft field is 0.
#define KIT_MIPS_FPU2(name, funct)                                                         \
    constexpr uint32_t name##_s(int fd, int fs) { return fpu(fmt_s, fd, fs, 0, funct); } \
    constexpr uint32_t name##_d(int fd, int fs) { return fpu(fmt_d, fd, fs, 0, funct); }
// In the conversions from round_l on, the l or w names the integer result, while the added _s or
// _d names the source format: trunc_w_s turns a single into a 32-bit word.
KIT_MIPS_FPU3(add, 0)
KIT_MIPS_FPU3(sub, 1)
KIT_MIPS_FPU3(mul, 2)
KIT_MIPS_FPU3(div, 3)
KIT_MIPS_FPU2(sqrt, 4)
KIT_MIPS_FPU2(abs, 5)
KIT_MIPS_FPU2(mov, 6)
KIT_MIPS_FPU2(neg, 7)
KIT_MIPS_FPU2(round_l, 8)
KIT_MIPS_FPU2(trunc_l, 9)
KIT_MIPS_FPU2(ceil_l, 10)
KIT_MIPS_FPU2(floor_l, 11)
KIT_MIPS_FPU2(round_w, 12)
KIT_MIPS_FPU2(trunc_w, 13)
KIT_MIPS_FPU2(ceil_w, 14)
KIT_MIPS_FPU2(floor_w, 15)
#undef KIT_MIPS_FPU3
#undef KIT_MIPS_FPU2
constexpr uint32_t cvt_s_d(int fd, int fs) { return fpu(fmt_d, fd, fs, 0, 32); }
// The first letter is the result and the second the source. The source goes in the format field,
// and the result is chosen by the function number, its format number plus 16: 32 for single, 33
// for double, 36 for word, 37 for long.
constexpr uint32_t cvt_s_w(int fd, int fs) { return fpu(fmt_w, fd, fs, 0, 32); }
constexpr uint32_t cvt_s_l(int fd, int fs) { return fpu(fmt_l, fd, fs, 0, 32); }
constexpr uint32_t cvt_d_s(int fd, int fs) { return fpu(fmt_s, fd, fs, 0, 33); }
constexpr uint32_t cvt_d_w(int fd, int fs) { return fpu(fmt_w, fd, fs, 0, 33); }
constexpr uint32_t cvt_d_l(int fd, int fs) { return fpu(fmt_l, fd, fs, 0, 33); }
constexpr uint32_t cvt_w_s(int fd, int fs) { return fpu(fmt_s, fd, fs, 0, 36); }
constexpr uint32_t cvt_w_d(int fd, int fs) { return fpu(fmt_d, fd, fs, 0, 36); }
constexpr uint32_t cvt_l_s(int fd, int fs) { return fpu(fmt_s, fd, fs, 0, 37); }
constexpr uint32_t cvt_l_d(int fd, int fs) { return fpu(fmt_d, fd, fs, 0, 37); }

// Compares c.<cond>.fmt: the condition number 0..15 in the order f, un, eq, ueq, olt, ult,
// ole, ule, sf, ngle, seq, ngl, lt, nge, le, ngt.
enum Condition : uint32_t { f, un, eq, ueq, olt, ult, ole, ule, sf, ngle, seq, ngl, lt, nge, le, ngt };
// The enum's order is part of the encoding, as the condition is added to 48: lt is 12, giving
// function 60. No register is written, so fd is 0; the result goes to the condition bit that bc1f
// and bc1t test.
constexpr uint32_t c_s(Condition cond, int fs, int ft) { return fpu(fmt_s, 0, fs, ft, 48 + cond); }
constexpr uint32_t c_d(Condition cond, int fs, int ft) { return fpu(fmt_d, 0, fs, ft, 48 + cond); }

// Coprocessor 2 (opcode 18).
constexpr uint32_t mfc2(int rt, int rd) { return r_type(18, 0, rt, rd, 0, 0); }
constexpr uint32_t dmfc2(int rt, int rd) { return r_type(18, 1, rt, rd, 0, 0); }
constexpr uint32_t cfc2(int rt, int rd) { return r_type(18, 2, rt, rd, 0, 0); }
constexpr uint32_t mtc2(int rt, int rd) { return r_type(18, 4, rt, rd, 0, 0); }
constexpr uint32_t dmtc2(int rt, int rd) { return r_type(18, 5, rt, rd, 0, 0); }
constexpr uint32_t ctc2(int rt, int rd) { return r_type(18, 6, rt, rd, 0, 0); }
constexpr uint32_t bc2f(uint16_t offset) { return i_type(18, 8, 0, offset); }
constexpr uint32_t bc2t(uint16_t offset) { return i_type(18, 8, 1, offset); }
constexpr uint32_t bc2fl(uint16_t offset) { return i_type(18, 8, 2, offset); }
constexpr uint32_t bc2tl(uint16_t offset) { return i_type(18, 8, 3, offset); }
// Bit 25 marks an operation, as against the moves and branches above, and leaves 25 bits for the
// operation itself.
constexpr uint32_t cop2(uint32_t operation) { return (18u << 26) | (1u << 25) | (operation & 0x1FFFFFF); }

// Words at consecutive console addresses, with labels. A word emitted with a label gets the
// label's place in its offset field (a branch) or target field (j, jal) once the label is
// bound, before or after.
class Assembler {
public:
    // The address should be a multiple of 4, since jump targets and branch offsets count whole
    // instructions.
    explicit Assembler(uint32_t address) : address_(address) {}
    uint32_t address() const { return address_; }
    // The address of the next word.
    uint32_t here() const { return address_ + 4 * static_cast<uint32_t>(words_.size()); }
    // Returns the assembler itself so that calls can be chained.
    Assembler& emit(uint32_t word);
    // The word's own offset or target field is overwritten later, so pass 0 there. Only branches
    // and jumps belong here.
    Assembler& emit(uint32_t word, const std::string& label);
    // Names the address of the next word to be emitted, so bind comes before the instruction it
    // marks.
    Assembler& bind(const std::string& label);
    // Fails the calling test and gives 0 for a label not yet bound.
    uint32_t label_address(const std::string& label) const;
    // The words with every label filled in; an unbound label fails the calling test.
    std::vector<uint32_t> words() const;
    // The words as the console stores them (big-endian bytes).
    std::vector<uint8_t> bytes() const;

private:
    uint32_t address_;
    // Labelled words stay here unpatched, so words() can be called again after more code is added.
    std::vector<uint32_t> words_;
    // Pairs a word's index in words_ with the label it refers to.
    std::vector<std::pair<std::size_t, std::string>> fixups_;
    std::map<std::string, uint32_t> labels_;
};

// Big-endian bytes of words, as in a mod's binary or the cartridge.
std::vector<uint8_t> big_endian_bytes(const std::vector<uint32_t>& words);

}  // namespace kit::mips
