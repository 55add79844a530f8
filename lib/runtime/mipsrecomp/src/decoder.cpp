// Decoding MIPS III words: the opcode tables and the pseudo-instruction forms.
#include <array>

#include "mipsrecomp/decoder.h"

namespace MipsRecomp {
namespace {

using I = InstrId;
// Marks an encoding with no instruction. The tables keep one slot per field value, so a lookup
// needs no search, and a reserved word comes out as I::invalid like any other id.
constexpr I x = I::invalid;

// Primary opcode (bits 31..26); the five groups (SPECIAL, REGIMM, COP0, COP1, COP2) are decoded
// by their own tables.
constexpr std::array<I, 64> primary = {
    x,      x,      I::j,     I::jal,   I::beq,  I::bne,   I::blez,  I::bgtz,   // 0
    I::addi, I::addiu, I::slti, I::sltiu, I::andi, I::ori, I::xori, I::lui,      // 8
    x,      x,      x,        x,        I::beql, I::bnel,  I::blezl, I::bgtzl,  // 16
    I::daddi, I::daddiu, I::ldl, I::ldr, x,      x,        x,        x,         // 24
    I::lb,  I::lh,  I::lwl,   I::lw,    I::lbu,  I::lhu,   I::lwr,   I::lwu,    // 32
    I::sb,  I::sh,  I::swl,   I::sw,    I::sdl,  I::sdr,   I::swr,   I::cache,  // 40
    I::ll,  I::lwc1, I::lwc2, x,        I::lld,  I::ldc1,  I::ldc2,  I::ld,     // 48
    I::sc,  I::swc1, I::swc2, x,        I::scd,  I::sdc1,  I::sdc2,  I::sd,     // 56
};

// SPECIAL function field (bits 5..0).
constexpr std::array<I, 64> special = {
    I::sll,   x,        I::srl,  I::sra,   I::sllv,    x,        I::srlv,   I::srav,    // 0
    I::jr,    I::jalr,  x,       x,        I::syscall, I::break_, x,        I::sync,    // 8
    I::mfhi,  I::mthi,  I::mflo, I::mtlo,  I::dsllv,   x,        I::dsrlv,  I::dsrav,   // 16
    I::mult,  I::multu, I::div,  I::divu,  I::dmult,   I::dmultu, I::ddiv,  I::ddivu,   // 24
    I::add,   I::addu,  I::sub,  I::subu,  I::and_,    I::or_,   I::xor_,   I::nor,     // 32
    x,        x,        I::slt,  I::sltu,  I::dadd,    I::daddu, I::dsub,   I::dsubu,   // 40
    I::tge,   I::tgeu,  I::tlt,  I::tltu,  I::teq,     x,        I::tne,    x,          // 48
    I::dsll,  x,        I::dsrl, I::dsra,  I::dsll32,  x,        I::dsrl32, I::dsra32,  // 56
};

// REGIMM rt field.
constexpr std::array<I, 32> regimm = {
    I::bltz,   I::bgez,   I::bltzl,   I::bgezl,   x, x, x, x,                             // 0
    I::tgei,   I::tgeiu,  I::tlti,    I::tltiu, I::teqi, x, I::tnei, x,                   // 8
    I::bltzal, I::bgezal, I::bltzall, I::bgezall, x, x, x, x,                             // 16
    x, x, x, x, x, x, x, x,                                                               // 24
};

// Coprocessor rs field: moves (0..7), condition branches (8), operations (16..31).
constexpr std::array<I, 8> cop0_moves = {I::mfc0, I::dmfc0, x, x, I::mtc0, I::dmtc0, x, x};
// Indexed by rs, which the caller must have checked to be below 8: rs = 4 gives mtc1, while 3 and
// 7 are reserved.
constexpr std::array<I, 8> cop1_moves = {I::mfc1, I::dmfc1, I::cfc1, x, I::mtc1, I::dmtc1, I::ctc1, x};
constexpr std::array<I, 8> cop2_moves = {I::mfc2, I::dmfc2, I::cfc2, x, I::mtc2, I::dmtc2, I::ctc2, x};
// Indexed by rt: bit 0 chooses true over false, bit 1 the likely form, so rt = 3 gives bc1tl.
// Values from 4 up have to be turned away before the lookup.
constexpr std::array<I, 4> cop1_branches = {I::bc1f, I::bc1t, I::bc1fl, I::bc1tl};
constexpr std::array<I, 4> cop2_branches = {I::bc2f, I::bc2t, I::bc2fl, I::bc2tl};

// COP0 operations, function field.
constexpr std::array<I, 64> cop0_operations = [] {
    std::array<I, 64> t{};
    // Without this fill the unlisted slots would hold the enumerator of value 0, which need not be
    // I::invalid.
    t.fill(x);
    t[1] = I::tlbr;
    t[2] = I::tlbwi;
    t[6] = I::tlbwr;
    t[8] = I::tlbp;
    t[24] = I::eret;
    return t;
}();

// COP1 operations by format (single, double, word, long), function field.
constexpr std::array<I, 64> fpu_single = {
    I::add_s,     I::sub_s,     I::mul_s,    I::div_s,     I::sqrt_s,    I::abs_s,     I::mov_s,    I::neg_s,      // 0
    I::round_l_s, I::trunc_l_s, I::ceil_l_s, I::floor_l_s, I::round_w_s, I::trunc_w_s, I::ceil_w_s, I::floor_w_s,  // 8
    x, x, x, x, x, x, x, x,                                                                                     // 16
    x, x, x, x, x, x, x, x,                                                                                     // 24
    x,            I::cvt_d_s,   x,           x,            I::cvt_w_s,   I::cvt_l_s,   x,           x,            // 32
    x, x, x, x, x, x, x, x,                                                                                     // 40
    I::c_f_s,  I::c_un_s,   I::c_eq_s,  I::c_ueq_s, I::c_olt_s, I::c_ult_s, I::c_ole_s, I::c_ule_s,              // 48
    I::c_sf_s, I::c_ngle_s, I::c_seq_s, I::c_ngl_s, I::c_lt_s,  I::c_nge_s, I::c_le_s,  I::c_ngt_s,              // 56
};
// Laid out as the single table, except that slot 32 converts to single and slot 33, a double to
// itself, is reserved.
constexpr std::array<I, 64> fpu_double = {
    I::add_d,     I::sub_d,     I::mul_d,    I::div_d,     I::sqrt_d,    I::abs_d,     I::mov_d,    I::neg_d,      // 0
    I::round_l_d, I::trunc_l_d, I::ceil_l_d, I::floor_l_d, I::round_w_d, I::trunc_w_d, I::ceil_w_d, I::floor_w_d,  // 8
    x, x, x, x, x, x, x, x,                                                                                     // 16
    x, x, x, x, x, x, x, x,                                                                                     // 24
    I::cvt_s_d,   x,            x,           x,            I::cvt_w_d,   I::cvt_l_d,   x,           x,            // 32
    x, x, x, x, x, x, x, x,                                                                                     // 40
    I::c_f_d,  I::c_un_d,   I::c_eq_d,  I::c_ueq_d, I::c_olt_d, I::c_ult_d, I::c_ole_d, I::c_ule_d,              // 48
    I::c_sf_d, I::c_ngle_d, I::c_seq_d, I::c_ngl_d, I::c_lt_d,  I::c_nge_d, I::c_le_d,  I::c_ngt_d,              // 56
};

// The rs field decides how the rest is read: below 8 a move, 8 a branch chosen by rt, 16, 17, 20
// and 21 a number format with the operation in the low six bits. For 0x46020000 rs is 16 and the
// function field 0, which gives add_s.
I decode_cop1(uint32_t word) {
    const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31, funct = word & 63;
    if (rs < 8) return cop1_moves[rs];
    if (rs == 8) return rt < 4 ? cop1_branches[rt] : x;
    switch (rs) {
        case 16: return fpu_single[funct];
        case 17: return fpu_double[funct];
        // The two integer formats are sources for conversion alone, so two function values are
        // valid and a full table would be nearly empty.
        case 20: return funct == 32 ? I::cvt_s_w : funct == 33 ? I::cvt_d_w : x;
        case 21: return funct == 32 ? I::cvt_s_l : funct == 33 ? I::cvt_d_l : x;
        default: return x;
    }
}

// Finds the plain instruction, before any pseudo form is considered. Fields that take no part in
// the choice are not checked. For example 0x8FBF0014 has opcode 35, and primary[35] is lw.
I decode_base(uint32_t word) {
    const uint32_t opcode = word >> 26;
    switch (opcode) {
        case 0: return special[word & 63];
        case 1: return regimm[(word >> 16) & 31];
        case 16: {
            const uint32_t rs = (word >> 21) & 31;
            if (rs < 8) return cop0_moves[rs];
            // From rs = 16 up, the function field names the operation; 8 to 15 are reserved here.
            return rs >= 16 ? cop0_operations[word & 63] : x;
        }
        case 17: return decode_cop1(word);
        case 18: {
            const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31;
            if (rs < 8) return cop2_moves[rs];
            if (rs == 8) return rt < 4 ? cop2_branches[rt] : x;
            // All operations of this coprocessor share one id; the operation itself stays in the
            // word's low 25 bits.
            return rs >= 16 ? I::cop2 : x;
        }
        default: return primary[opcode];
    }
}

// Shared by every decode call and read without a lock, so set it before decoding starts on other
// threads. A change affects later calls; instructions already decoded keep their ids.
DecoderOptions g_options;

}  // namespace

void set_decoder_options(const DecoderOptions& options) { g_options = options; }
const DecoderOptions& decoder_options() { return g_options; }

// Replaces the whole option set, not just these five: b and negu go back to the defaults of
// DecoderOptions, whatever was set before.
void configure_decoder() {
    DecoderOptions options;
    options.beqz = false;
    options.bnez = false;
    options.move = false;
    options.not_ = false;
    options.bal = false;
    set_decoder_options(options);
}

// Decodes in two steps: decode_base finds the real instruction, then the switch may rename it to a
// pseudo form if its registers fit and the option is on. The word itself is kept unchanged, so
// operands can still be read from it after a rename.
Instruction decode(uint32_t word, uint32_t address) {
    Instruction instruction;
    instruction.word = word;
    instruction.address = address;
    // Has to come before decode_base, which would turn the zero word into sll. The id stays the
    // one a new Instruction starts with.
    if (word == 0) return instruction;  // nop
    I id = decode_base(word);
    const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31;
    const DecoderOptions& o = g_options;
    switch (id) {
        case I::beq:
            // The test for b comes first because its registers also satisfy beqz. 0x10000003
            // compares register 0 with itself and becomes b; 0x10400003 has rs = 2 and becomes
            // beqz. With b off, the first word may still become beqz.
            if (rs == 0 && rt == 0 && o.b) id = I::b;
            else if (rt == 0 && o.beqz) id = I::beqz;
            break;
        case I::bne:
            if (rt == 0 && o.bnez) id = I::bnez;
            break;
        case I::subu:
            // Zero minus rt is a negation.
            if (rs == 0 && o.negu) id = I::negu;
            break;
        case I::or_:
            // Or with register 0 copies rs. An or whose rs is register 0 copies too, but keeps its
            // plain id.
            if (rt == 0 && o.move) id = I::move;
            break;
        case I::nor:
            if (rt == 0 && o.not_) id = I::not_;
            break;
        case I::bgezal:
            // Register 0 is never negative, so the branch is always taken and amounts to a call.
            if (rs == 0 && o.bal) id = I::bal;
            break;
        default: break;
    }
    instruction.id = id;
    return instruction;
}

// Goes by the flags of the id, so the id must be set first. An instruction with neither flag gives
// 0.
uint32_t Instruction::target() const {
    const uint8_t flags = instr_info(id).flags;
    const uint32_t delay_slot = address + 4;
    // The offset counts words from the delay slot. At 0x80001000 an immediate of -1 gives
    // 0x80001004 - 4 = 0x80001000, a branch to itself. The shift is done unsigned so that negative
    // offsets simply wrap.
    if (flags & flag_branch) return delay_slot + (static_cast<uint32_t>(simm()) << 2);
    // The 26-bit field reaches 256 MiB, and the top four bits come from the delay slot: 0x0C000800
    // at 0x80001000 goes to 0x80002000. A jump at 0x8FFFFFFC takes its top bits from 0x90000000.
    if (flags & flag_jump) return (delay_slot & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
    return 0;
}

}  // namespace MipsRecomp
