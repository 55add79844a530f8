#pragma once
// The MIPS III decoder of the live recompiler (the VR4300's instruction set: the CPU, the
// system coprocessor and the floating-point unit, 64-bit operations included).
//
//   InstrId       one identifier per mnemonic, `invalid` for reserved encodings
//   Instruction   a decoded word: identifier, register fields, immediate, branch target,
//                 which general registers it writes
//   decode        word + its console address -> Instruction (never fails; a reserved
//                 encoding decodes to InstrId::invalid)
//   disassemble   readable text: "addiu $sp, $sp, -0x18", "lw $ra, 0x14($sp)",
//                 "beq $a0, $zero, 0x80001234"
//
// Decoding depends only on the fields that select an operation (opcode, function, the rs
// field of the coprocessor instructions, ...): fields that the instruction set says must be
// zero are not checked, as the processor does not check them. Word 0 is always `nop`.
// Reserved (InstrId::invalid): every selector value MIPS III leaves unassigned, among them the
// later instruction sets' additions (movn, pref, mul, the coprocessor-1 condition codes of
// bc1f $fcc1, ...), coprocessor 3 (COP3, LWC3, SWC3), and coprocessor 0's branches and
// control moves.
//
// Pseudo-instruction forms. Some encodings have a shorter conventional name: `b` (beq $zero,
// $zero), `negu` (subu rd, $zero, rt), `beqz`/`bnez` (beq/bne rs, $zero), `move`
// (or rd, rs, $zero), `not` (nor rd, rs, $zero) and `bal` (bgezal $zero). Each form can be on
// or off (DecoderOptions); by default all are on, as a disassembler shows them. The
// recompiler's operation tables are keyed for one set, chosen by configure_decoder(): `b` and
// `negu` on, the other five off (reported as beq, bne, or, nor, bgezal). The options are
// process-wide: set them before any thread decodes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace MipsRecomp {

// How an instruction's operands are written.
enum class OperandFormat : uint8_t {
    none,          // eret
    code,          // syscall 0x10, break 7
    rd_rs_rt,      // addu $v0, $v1, $a0
    rd_rt_rs,      // sllv $v0, $v1, $a0
    rd_rt_sa,      // sll $v0, $v1, 2
    rd_rs,         // move $v0, $v1 / not $v0, $v1
    rd_rt,         // negu $v0, $v1
    rd,            // mfhi $v0
    rs,            // jr $ra / mthi $a0
    rs_rt,         // mult $a0, $a1
    zero_rs_rt,    // div $zero, $a0, $a1
    rs_rt_code,    // teq $a0, $a1 (, code)
    jalr,          // jalr $t9 (rd 31) / jalr $a0, $t9
    rt_rs_imm,     // addiu $sp, $sp, -0x18 (signed immediate)
    rt_rs_immu,    // ori $v0, $v0, 0xffff (unsigned immediate)
    rt_immu,       // lui $at, 0x8001
    rs_imm,        // teqi $a0, 5
    rt_mem,        // lw $ra, 0x14($sp)
    ft_mem,        // lwc1 $f0, 8($a0)
    cop2_mem,      // lwc2 $3, 8($a0)
    cache_mem,     // cache 0x19, 0x10($a0)
    rs_rt_branch,  // beq $a0, $a1, 0x80001000
    rs_branch,     // bgez $a0, 0x80001000
    branch,        // b 0x80001000 / bc1f 0x80001000
    jump,          // j 0x80001000
    rt_fs,         // mfc1 $v0, $f12
    rt_fcr,        // cfc1 $v0, $31
    rt_cop0,       // mfc0 $v0, $12
    rt_cop2,       // mfc2 $v0, $3
    fd_fs_ft,      // add.s $f0, $f12, $f14
    fd_fs,         // mov.d $f0, $f12
    fs_ft,         // c.eq.s $f12, $f14
    cop2,          // cop2 0x1234 (the 25-bit coprocessor operation)
};

// Instruction properties.
enum InstrFlag : uint8_t {
    flag_branch = 1,     // PC-relative branch with a target
    flag_jump = 2,       // j, jal: absolute target inside the current 256 MiB region
    flag_jump_reg = 4,   // jr, jalr: target in a register
    flag_writes_rd = 8,  // writes the general register named by rd
    flag_writes_rt = 16, // writes the general register named by rt
};

// X(identifier, mnemonic, operand format, flags). The identifier is the mnemonic with '.'
// written '_' and a trailing '_' where it is a C++ keyword.
#define MIPSRECOMP_INSTRUCTIONS(X)                                                       \
    X(invalid, "invalid", code, 0)                                                      \
    X(nop, "nop", none, 0)                                                              \
    /* Pseudo-instruction forms (DecoderOptions). */                                   \
    X(b, "b", branch, flag_branch)                                                      \
    X(negu, "negu", rd_rt, flag_writes_rd)                                              \
    X(beqz, "beqz", rs_branch, flag_branch)                                             \
    X(bnez, "bnez", rs_branch, flag_branch)                                             \
    X(move, "move", rd_rs, flag_writes_rd)                                              \
    X(not_, "not", rd_rs, flag_writes_rd)                                               \
    X(bal, "bal", branch, flag_branch)                                                  \
    /* Jumps and branches. */                                                          \
    X(j, "j", jump, flag_jump)                                                          \
    X(jal, "jal", jump, flag_jump)                                                      \
    X(jr, "jr", rs, flag_jump_reg)                                                      \
    X(jalr, "jalr", jalr, flag_jump_reg | flag_writes_rd)                               \
    X(beq, "beq", rs_rt_branch, flag_branch)                                            \
    X(bne, "bne", rs_rt_branch, flag_branch)                                            \
    X(blez, "blez", rs_branch, flag_branch)                                             \
    X(bgtz, "bgtz", rs_branch, flag_branch)                                             \
    X(beql, "beql", rs_rt_branch, flag_branch)                                          \
    X(bnel, "bnel", rs_rt_branch, flag_branch)                                          \
    X(blezl, "blezl", rs_branch, flag_branch)                                           \
    X(bgtzl, "bgtzl", rs_branch, flag_branch)                                           \
    X(bltz, "bltz", rs_branch, flag_branch)                                             \
    X(bgez, "bgez", rs_branch, flag_branch)                                             \
    X(bltzl, "bltzl", rs_branch, flag_branch)                                           \
    X(bgezl, "bgezl", rs_branch, flag_branch)                                           \
    X(bltzal, "bltzal", rs_branch, flag_branch)                                         \
    X(bgezal, "bgezal", rs_branch, flag_branch)                                         \
    X(bltzall, "bltzall", rs_branch, flag_branch)                                       \
    X(bgezall, "bgezall", rs_branch, flag_branch)                                       \
    /* Shifts. */                                                                      \
    X(sll, "sll", rd_rt_sa, flag_writes_rd)                                             \
    X(srl, "srl", rd_rt_sa, flag_writes_rd)                                             \
    X(sra, "sra", rd_rt_sa, flag_writes_rd)                                             \
    X(sllv, "sllv", rd_rt_rs, flag_writes_rd)                                           \
    X(srlv, "srlv", rd_rt_rs, flag_writes_rd)                                           \
    X(srav, "srav", rd_rt_rs, flag_writes_rd)                                           \
    X(dsll, "dsll", rd_rt_sa, flag_writes_rd)                                           \
    X(dsrl, "dsrl", rd_rt_sa, flag_writes_rd)                                           \
    X(dsra, "dsra", rd_rt_sa, flag_writes_rd)                                           \
    X(dsll32, "dsll32", rd_rt_sa, flag_writes_rd)                                       \
    X(dsrl32, "dsrl32", rd_rt_sa, flag_writes_rd)                                       \
    X(dsra32, "dsra32", rd_rt_sa, flag_writes_rd)                                       \
    X(dsllv, "dsllv", rd_rt_rs, flag_writes_rd)                                         \
    X(dsrlv, "dsrlv", rd_rt_rs, flag_writes_rd)                                         \
    X(dsrav, "dsrav", rd_rt_rs, flag_writes_rd)                                         \
    /* Register arithmetic and logic. */                                               \
    X(add, "add", rd_rs_rt, flag_writes_rd)                                             \
    X(addu, "addu", rd_rs_rt, flag_writes_rd)                                           \
    X(sub, "sub", rd_rs_rt, flag_writes_rd)                                             \
    X(subu, "subu", rd_rs_rt, flag_writes_rd)                                           \
    X(dadd, "dadd", rd_rs_rt, flag_writes_rd)                                           \
    X(daddu, "daddu", rd_rs_rt, flag_writes_rd)                                         \
    X(dsub, "dsub", rd_rs_rt, flag_writes_rd)                                           \
    X(dsubu, "dsubu", rd_rs_rt, flag_writes_rd)                                         \
    X(and_, "and", rd_rs_rt, flag_writes_rd)                                            \
    X(or_, "or", rd_rs_rt, flag_writes_rd)                                              \
    X(xor_, "xor", rd_rs_rt, flag_writes_rd)                                            \
    X(nor, "nor", rd_rs_rt, flag_writes_rd)                                             \
    X(slt, "slt", rd_rs_rt, flag_writes_rd)                                             \
    X(sltu, "sltu", rd_rs_rt, flag_writes_rd)                                           \
    /* Multiply and divide. */                                                         \
    X(mult, "mult", rs_rt, 0)                                                           \
    X(multu, "multu", rs_rt, 0)                                                         \
    X(div, "div", zero_rs_rt, 0)                                                        \
    X(divu, "divu", zero_rs_rt, 0)                                                      \
    X(dmult, "dmult", rs_rt, 0)                                                         \
    X(dmultu, "dmultu", rs_rt, 0)                                                       \
    X(ddiv, "ddiv", zero_rs_rt, 0)                                                      \
    X(ddivu, "ddivu", zero_rs_rt, 0)                                                    \
    X(mfhi, "mfhi", rd, flag_writes_rd)                                                 \
    X(mthi, "mthi", rs, 0)                                                              \
    X(mflo, "mflo", rd, flag_writes_rd)                                                 \
    X(mtlo, "mtlo", rs, 0)                                                              \
    /* Immediate arithmetic and logic. */                                              \
    X(addi, "addi", rt_rs_imm, flag_writes_rt)                                          \
    X(addiu, "addiu", rt_rs_imm, flag_writes_rt)                                        \
    X(daddi, "daddi", rt_rs_imm, flag_writes_rt)                                        \
    X(daddiu, "daddiu", rt_rs_imm, flag_writes_rt)                                      \
    X(slti, "slti", rt_rs_imm, flag_writes_rt)                                          \
    X(sltiu, "sltiu", rt_rs_imm, flag_writes_rt)                                        \
    X(andi, "andi", rt_rs_immu, flag_writes_rt)                                         \
    X(ori, "ori", rt_rs_immu, flag_writes_rt)                                           \
    X(xori, "xori", rt_rs_immu, flag_writes_rt)                                         \
    X(lui, "lui", rt_immu, flag_writes_rt)                                              \
    /* Loads and stores. */                                                            \
    X(lb, "lb", rt_mem, flag_writes_rt)                                                 \
    X(lbu, "lbu", rt_mem, flag_writes_rt)                                               \
    X(lh, "lh", rt_mem, flag_writes_rt)                                                 \
    X(lhu, "lhu", rt_mem, flag_writes_rt)                                               \
    X(lw, "lw", rt_mem, flag_writes_rt)                                                 \
    X(lwu, "lwu", rt_mem, flag_writes_rt)                                               \
    X(lwl, "lwl", rt_mem, flag_writes_rt)                                               \
    X(lwr, "lwr", rt_mem, flag_writes_rt)                                               \
    X(ld, "ld", rt_mem, flag_writes_rt)                                                 \
    X(ldl, "ldl", rt_mem, flag_writes_rt)                                               \
    X(ldr, "ldr", rt_mem, flag_writes_rt)                                               \
    X(ll, "ll", rt_mem, flag_writes_rt)                                                 \
    X(lld, "lld", rt_mem, flag_writes_rt)                                               \
    X(sb, "sb", rt_mem, 0)                                                              \
    X(sh, "sh", rt_mem, 0)                                                              \
    X(sw, "sw", rt_mem, 0)                                                              \
    X(swl, "swl", rt_mem, 0)                                                            \
    X(swr, "swr", rt_mem, 0)                                                            \
    X(sd, "sd", rt_mem, 0)                                                              \
    X(sdl, "sdl", rt_mem, 0)                                                            \
    X(sdr, "sdr", rt_mem, 0)                                                            \
    X(sc, "sc", rt_mem, flag_writes_rt)                                                 \
    X(scd, "scd", rt_mem, flag_writes_rt)                                               \
    X(lwc1, "lwc1", ft_mem, 0)                                                          \
    X(ldc1, "ldc1", ft_mem, 0)                                                          \
    X(swc1, "swc1", ft_mem, 0)                                                          \
    X(sdc1, "sdc1", ft_mem, 0)                                                          \
    X(lwc2, "lwc2", cop2_mem, 0)                                                        \
    X(ldc2, "ldc2", cop2_mem, 0)                                                        \
    X(swc2, "swc2", cop2_mem, 0)                                                        \
    X(sdc2, "sdc2", cop2_mem, 0)                                                        \
    X(cache, "cache", cache_mem, 0)                                                     \
    /* Traps and system. */                                                            \
    X(syscall, "syscall", code, 0)                                                      \
    X(break_, "break", code, 0)                                                         \
    X(sync, "sync", none, 0)                                                            \
    X(tge, "tge", rs_rt_code, 0)                                                        \
    X(tgeu, "tgeu", rs_rt_code, 0)                                                      \
    X(tlt, "tlt", rs_rt_code, 0)                                                        \
    X(tltu, "tltu", rs_rt_code, 0)                                                      \
    X(teq, "teq", rs_rt_code, 0)                                                        \
    X(tne, "tne", rs_rt_code, 0)                                                        \
    X(tgei, "tgei", rs_imm, 0)                                                          \
    X(tgeiu, "tgeiu", rs_imm, 0)                                                        \
    X(tlti, "tlti", rs_imm, 0)                                                          \
    X(tltiu, "tltiu", rs_imm, 0)                                                        \
    X(teqi, "teqi", rs_imm, 0)                                                          \
    X(tnei, "tnei", rs_imm, 0)                                                          \
    /* System coprocessor. */                                                          \
    X(mfc0, "mfc0", rt_cop0, flag_writes_rt)                                            \
    X(dmfc0, "dmfc0", rt_cop0, flag_writes_rt)                                          \
    X(mtc0, "mtc0", rt_cop0, 0)                                                         \
    X(dmtc0, "dmtc0", rt_cop0, 0)                                                       \
    X(tlbr, "tlbr", none, 0)                                                            \
    X(tlbwi, "tlbwi", none, 0)                                                          \
    X(tlbwr, "tlbwr", none, 0)                                                          \
    X(tlbp, "tlbp", none, 0)                                                            \
    X(eret, "eret", none, 0)                                                            \
    /* Floating-point moves, control and condition branches. */                        \
    X(mfc1, "mfc1", rt_fs, flag_writes_rt)                                              \
    X(dmfc1, "dmfc1", rt_fs, flag_writes_rt)                                            \
    X(mtc1, "mtc1", rt_fs, 0)                                                           \
    X(dmtc1, "dmtc1", rt_fs, 0)                                                         \
    X(cfc1, "cfc1", rt_fcr, flag_writes_rt)                                             \
    X(ctc1, "ctc1", rt_fcr, 0)                                                          \
    X(bc1f, "bc1f", branch, flag_branch)                                                \
    X(bc1t, "bc1t", branch, flag_branch)                                                \
    X(bc1fl, "bc1fl", branch, flag_branch)                                              \
    X(bc1tl, "bc1tl", branch, flag_branch)                                              \
    /* Single precision. */                                                            \
    X(add_s, "add.s", fd_fs_ft, 0)                                                      \
    X(sub_s, "sub.s", fd_fs_ft, 0)                                                      \
    X(mul_s, "mul.s", fd_fs_ft, 0)                                                      \
    X(div_s, "div.s", fd_fs_ft, 0)                                                      \
    X(sqrt_s, "sqrt.s", fd_fs, 0)                                                       \
    X(abs_s, "abs.s", fd_fs, 0)                                                         \
    X(mov_s, "mov.s", fd_fs, 0)                                                         \
    X(neg_s, "neg.s", fd_fs, 0)                                                         \
    X(round_l_s, "round.l.s", fd_fs, 0)                                                 \
    X(trunc_l_s, "trunc.l.s", fd_fs, 0)                                                 \
    X(ceil_l_s, "ceil.l.s", fd_fs, 0)                                                   \
    X(floor_l_s, "floor.l.s", fd_fs, 0)                                                 \
    X(round_w_s, "round.w.s", fd_fs, 0)                                                 \
    X(trunc_w_s, "trunc.w.s", fd_fs, 0)                                                 \
    X(ceil_w_s, "ceil.w.s", fd_fs, 0)                                                   \
    X(floor_w_s, "floor.w.s", fd_fs, 0)                                                 \
    X(cvt_d_s, "cvt.d.s", fd_fs, 0)                                                     \
    X(cvt_w_s, "cvt.w.s", fd_fs, 0)                                                     \
    X(cvt_l_s, "cvt.l.s", fd_fs, 0)                                                     \
    X(c_f_s, "c.f.s", fs_ft, 0)                                                         \
    X(c_un_s, "c.un.s", fs_ft, 0)                                                       \
    X(c_eq_s, "c.eq.s", fs_ft, 0)                                                       \
    X(c_ueq_s, "c.ueq.s", fs_ft, 0)                                                     \
    X(c_olt_s, "c.olt.s", fs_ft, 0)                                                     \
    X(c_ult_s, "c.ult.s", fs_ft, 0)                                                     \
    X(c_ole_s, "c.ole.s", fs_ft, 0)                                                     \
    X(c_ule_s, "c.ule.s", fs_ft, 0)                                                     \
    X(c_sf_s, "c.sf.s", fs_ft, 0)                                                       \
    X(c_ngle_s, "c.ngle.s", fs_ft, 0)                                                   \
    X(c_seq_s, "c.seq.s", fs_ft, 0)                                                     \
    X(c_ngl_s, "c.ngl.s", fs_ft, 0)                                                     \
    X(c_lt_s, "c.lt.s", fs_ft, 0)                                                       \
    X(c_nge_s, "c.nge.s", fs_ft, 0)                                                     \
    X(c_le_s, "c.le.s", fs_ft, 0)                                                       \
    X(c_ngt_s, "c.ngt.s", fs_ft, 0)                                                     \
    /* Double precision. */                                                            \
    X(add_d, "add.d", fd_fs_ft, 0)                                                      \
    X(sub_d, "sub.d", fd_fs_ft, 0)                                                      \
    X(mul_d, "mul.d", fd_fs_ft, 0)                                                      \
    X(div_d, "div.d", fd_fs_ft, 0)                                                      \
    X(sqrt_d, "sqrt.d", fd_fs, 0)                                                       \
    X(abs_d, "abs.d", fd_fs, 0)                                                         \
    X(mov_d, "mov.d", fd_fs, 0)                                                         \
    X(neg_d, "neg.d", fd_fs, 0)                                                         \
    X(round_l_d, "round.l.d", fd_fs, 0)                                                 \
    X(trunc_l_d, "trunc.l.d", fd_fs, 0)                                                 \
    X(ceil_l_d, "ceil.l.d", fd_fs, 0)                                                   \
    X(floor_l_d, "floor.l.d", fd_fs, 0)                                                 \
    X(round_w_d, "round.w.d", fd_fs, 0)                                                 \
    X(trunc_w_d, "trunc.w.d", fd_fs, 0)                                                 \
    X(ceil_w_d, "ceil.w.d", fd_fs, 0)                                                   \
    X(floor_w_d, "floor.w.d", fd_fs, 0)                                                 \
    X(cvt_s_d, "cvt.s.d", fd_fs, 0)                                                     \
    X(cvt_w_d, "cvt.w.d", fd_fs, 0)                                                     \
    X(cvt_l_d, "cvt.l.d", fd_fs, 0)                                                     \
    X(c_f_d, "c.f.d", fs_ft, 0)                                                         \
    X(c_un_d, "c.un.d", fs_ft, 0)                                                       \
    X(c_eq_d, "c.eq.d", fs_ft, 0)                                                       \
    X(c_ueq_d, "c.ueq.d", fs_ft, 0)                                                     \
    X(c_olt_d, "c.olt.d", fs_ft, 0)                                                     \
    X(c_ult_d, "c.ult.d", fs_ft, 0)                                                     \
    X(c_ole_d, "c.ole.d", fs_ft, 0)                                                     \
    X(c_ule_d, "c.ule.d", fs_ft, 0)                                                     \
    X(c_sf_d, "c.sf.d", fs_ft, 0)                                                       \
    X(c_ngle_d, "c.ngle.d", fs_ft, 0)                                                   \
    X(c_seq_d, "c.seq.d", fs_ft, 0)                                                     \
    X(c_ngl_d, "c.ngl.d", fs_ft, 0)                                                     \
    X(c_lt_d, "c.lt.d", fs_ft, 0)                                                       \
    X(c_nge_d, "c.nge.d", fs_ft, 0)                                                     \
    X(c_le_d, "c.le.d", fs_ft, 0)                                                       \
    X(c_ngt_d, "c.ngt.d", fs_ft, 0)                                                     \
    /* Conversions from integers. */                                                   \
    X(cvt_s_w, "cvt.s.w", fd_fs, 0)                                                     \
    X(cvt_d_w, "cvt.d.w", fd_fs, 0)                                                     \
    X(cvt_s_l, "cvt.s.l", fd_fs, 0)                                                     \
    X(cvt_d_l, "cvt.d.l", fd_fs, 0)                                                     \
    /* Coprocessor 2 (present in the instruction set, unusable on the console). */     \
    X(mfc2, "mfc2", rt_cop2, flag_writes_rt)                                            \
    X(dmfc2, "dmfc2", rt_cop2, flag_writes_rt)                                          \
    X(cfc2, "cfc2", rt_cop2, flag_writes_rt)                                            \
    X(mtc2, "mtc2", rt_cop2, 0)                                                         \
    X(dmtc2, "dmtc2", rt_cop2, 0)                                                       \
    X(ctc2, "ctc2", rt_cop2, 0)                                                         \
    X(bc2f, "bc2f", branch, flag_branch)                                                \
    X(bc2t, "bc2t", branch, flag_branch)                                                \
    X(bc2fl, "bc2fl", branch, flag_branch)                                              \
    X(bc2tl, "bc2tl", branch, flag_branch)                                              \
    X(cop2, "cop2", cop2, 0)

enum class InstrId : uint16_t {
#define MIPSRECOMP_ENUM(id, mnemonic, format, flags) id,
    MIPSRECOMP_INSTRUCTIONS(MIPSRECOMP_ENUM)
#undef MIPSRECOMP_ENUM
        count
};

inline constexpr std::size_t instr_id_count = static_cast<std::size_t>(InstrId::count);

struct InstrInfo {
    const char* mnemonic;
    OperandFormat format;
    uint8_t flags;  // InstrFlag bits
};

inline constexpr InstrInfo instr_infos[instr_id_count] = {
#define MIPSRECOMP_INFO(id, mnemonic, format, flags) {mnemonic, OperandFormat::format, flags},
    MIPSRECOMP_INSTRUCTIONS(MIPSRECOMP_INFO)
#undef MIPSRECOMP_INFO
};

// The mnemonic, operand format and flags of an identifier.
inline const InstrInfo& instr_info(InstrId id) { return instr_infos[static_cast<std::size_t>(id)]; }
inline const char* mnemonic(InstrId id) { return instr_info(id).mnemonic; }

// One decoded instruction. The register fields are read from the word: fs, ft and fd are the
// floating-point names of the rd, rt and sa fields.
struct Instruction {
    uint32_t word = 0;
    uint32_t address = 0;
    InstrId id = InstrId::nop;

    uint8_t rs() const { return (word >> 21) & 31; }
    uint8_t rt() const { return (word >> 16) & 31; }
    uint8_t rd() const { return (word >> 11) & 31; }
    uint8_t sa() const { return (word >> 6) & 31; }
    uint8_t fs() const { return rd(); }
    uint8_t ft() const { return rt(); }
    uint8_t fd() const { return sa(); }
    // The 16-bit immediate as stored, and sign-extended.
    uint16_t imm() const { return static_cast<uint16_t>(word); }
    int32_t simm() const { return static_cast<int16_t>(word); }

    bool is_valid() const { return id != InstrId::invalid; }
    const char* mnemonic() const { return instr_info(id).mnemonic; }
    // PC-relative branches: b, beq ... bgezall, bc1f ... bc1tl, bc2f ... bc2tl, and the
    // pseudo forms beqz, bnez, bal.
    bool is_branch() const { return (instr_info(id).flags & flag_branch) != 0; }
    // j, jal (absolute target) and jr, jalr (register).
    bool is_jump() const { return (instr_info(id).flags & (flag_jump | flag_jump_reg)) != 0; }
    // Branches and j/jal: target() is known from the word.
    bool has_target() const { return (instr_info(id).flags & (flag_branch | flag_jump)) != 0; }
    // Branches: the delay slot's address plus the signed offset times 4. j/jal: the 26-bit
    // index times 4 inside the 256 MiB region of the delay slot. 0 for anything else.
    uint32_t target() const;
    bool writes_rd() const { return (instr_info(id).flags & flag_writes_rd) != 0; }
    bool writes_rt() const { return (instr_info(id).flags & flag_writes_rt) != 0; }
};

// Which pseudo-instruction forms are reported (see above).
struct DecoderOptions {
    bool b = true;
    bool negu = true;
    bool beqz = true;
    bool bnez = true;
    bool move = true;
    bool not_ = true;
    bool bal = true;
};
void set_decoder_options(const DecoderOptions& options);
const DecoderOptions& decoder_options();
// The recompiler's set: `b` and `negu` on; `beqz`, `bnez`, `move`, `not`, `bal` off. Called
// once by the runtime at start, before mods are scanned.
void configure_decoder();

Instruction decode(uint32_t word, uint32_t address);

// Room for the longest text disassemble writes, with its terminator.
inline constexpr std::size_t disassembly_capacity = 64;
// Writes the text into `out` (terminated) and returns its length. `target_text`, when given,
// is written in place of a branch or jump target (a label name).
std::size_t disassemble(const Instruction& instruction, char (&out)[disassembly_capacity],
                        const char* target_text = nullptr);
std::string disassemble(const Instruction& instruction);

}  // namespace MipsRecomp
