// The live generator's data operations: the operation-table rows (integer and float arithmetic,
// compares, loads), stores, multiply and divide, and the coprocessor moves.
//
// Memory: a console address's low 32 bits, less 0x80000000, is its host offset from rdram (as
// the game's own code reaches console memory), so whatever a mod's registers hold, an access
// stays inside the 4 GiB reservation. Words are in host order, halfwords at offset ^ 2, bytes at
// offset ^ 3, and a doubleword is one 64-bit access with its halves swapped.
//
// Conversions, square roots and division call small host helpers; the rest is inline.
#include <cfenv>
#include <cmath>
#include <cstring>

#include "live_generator_state.h"
#include "recomp/float_conv.h"

namespace MipsRecomp {

using live::context;
using live::memory_base;
using x64::Cond;
using x64::Emitter;
using x64::Reg;
using x64::Width;
using x64::Xmm;
using Alu = Emitter::Alu;
using Shift = Emitter::Shift;

namespace {

// --- Host helpers the generated code calls ----------------------------------------------------

float data_as_float(uint64_t bits) {
    // A single occupies the low half of the 64 bits; whatever is above it is ignored. memcpy
    // reinterprets the bits without converting the value.
    const uint32_t low = static_cast<uint32_t>(bits);
    float f;
    std::memcpy(&f, &low, 4);
    return f;
}
double data_as_double(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}
// The upper half of the result is zero.
uint64_t data_float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
uint64_t data_double_bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}
// Going through uint32_t keeps the sign out of the upper half: -1 gives 0x00000000FFFFFFFF.
uint64_t data_word(int32_t v) { return static_cast<uint32_t>(v); }
uint64_t data_long(int64_t v) { return static_cast<uint64_t>(v); }

using Conversion = uint64_t (*)(uint64_t bits);

// One helper per unary kind that needs the host: the input's raw bits in, the result's out.
Conversion data_conversion(UnaryOpKind kind) {
    using U = UnaryOpKind;
    // The lambdas capture nothing, so they convert to plain function pointers whose addresses can
    // be put into generated code. Square roots and the plain casts round by the host's current
    // mode, the one data_write_rounding_mode sets. A kind without a helper gives nullptr, which
    // emit_unary_op turns into a failure.
    switch (kind) {
        case U::sqrt_float: return [](uint64_t b) { return data_float_bits(std::sqrt(data_as_float(b))); };
        case U::sqrt_double: return [](uint64_t b) { return data_double_bits(std::sqrt(data_as_double(b))); };
        case U::cvt_f32_from_w:
            // The word is the low half and is signed: 0xFFFFFFFF becomes -1.0, not 4294967295.0.
            return [](uint64_t b) { return data_float_bits(static_cast<float>(static_cast<int32_t>(b))); };
        case U::cvt_f64_from_w:
            return [](uint64_t b) { return data_double_bits(static_cast<double>(static_cast<int32_t>(b))); };
        case U::cvt_f32_from_l:
            return [](uint64_t b) { return data_float_bits(static_cast<float>(static_cast<int64_t>(b))); };
        case U::cvt_f64_from_l:
            return [](uint64_t b) { return data_double_bits(static_cast<double>(static_cast<int64_t>(b))); };
        case U::cvt_f64_from_f32:
            return [](uint64_t b) { return data_double_bits(static_cast<double>(data_as_float(b))); };
        case U::cvt_f32_from_f64:
            return [](uint64_t b) { return data_float_bits(static_cast<float>(data_as_double(b))); };
        case U::cvt_w_from_f32: return [](uint64_t b) { return data_word(recomp::cvt_w_s(data_as_float(b))); };
        case U::cvt_w_from_f64: return [](uint64_t b) { return data_word(recomp::cvt_w_d(data_as_double(b))); };
        case U::cvt_l_from_f32: return [](uint64_t b) { return data_long(recomp::cvt_l_s(data_as_float(b))); };
        case U::cvt_l_from_f64: return [](uint64_t b) { return data_long(recomp::cvt_l_d(data_as_double(b))); };
        case U::trunc_w_from_f32: return [](uint64_t b) { return data_word(recomp::trunc_w_s(data_as_float(b))); };
        case U::trunc_w_from_f64: return [](uint64_t b) { return data_word(recomp::trunc_w_d(data_as_double(b))); };
        case U::trunc_l_from_f32: return [](uint64_t b) { return data_long(recomp::trunc_l_s(data_as_float(b))); };
        case U::trunc_l_from_f64: return [](uint64_t b) { return data_long(recomp::trunc_l_d(data_as_double(b))); };
        case U::round_w_from_f32: return [](uint64_t b) { return data_word(recomp::round_w_s(data_as_float(b))); };
        case U::round_w_from_f64: return [](uint64_t b) { return data_word(recomp::round_w_d(data_as_double(b))); };
        case U::round_l_from_f32: return [](uint64_t b) { return data_long(recomp::round_l_s(data_as_float(b))); };
        case U::round_l_from_f64: return [](uint64_t b) { return data_long(recomp::round_l_d(data_as_double(b))); };
        case U::ceil_w_from_f32: return [](uint64_t b) { return data_word(recomp::ceil_w_s(data_as_float(b))); };
        case U::ceil_w_from_f64: return [](uint64_t b) { return data_word(recomp::ceil_w_d(data_as_double(b))); };
        case U::ceil_l_from_f32: return [](uint64_t b) { return data_long(recomp::ceil_l_s(data_as_float(b))); };
        case U::ceil_l_from_f64: return [](uint64_t b) { return data_long(recomp::ceil_l_d(data_as_double(b))); };
        case U::floor_w_from_f32: return [](uint64_t b) { return data_word(recomp::floor_w_s(data_as_float(b))); };
        case U::floor_w_from_f64: return [](uint64_t b) { return data_word(recomp::floor_w_d(data_as_double(b))); };
        case U::floor_l_from_f32: return [](uint64_t b) { return data_long(recomp::floor_l_s(data_as_float(b))); };
        case U::floor_l_from_f64: return [](uint64_t b) { return data_long(recomp::floor_l_d(data_as_double(b))); };
        default: return nullptr;
    }
}

// hi and lo of a multiply or divide, returned in rax (lo) and rdx (hi).
struct HiLo {
    // The order of the fields decides the registers: the System V convention returns the first in
    // rax and the second in rdx. A third field would move the result to memory and break
    // emit_muldiv.
    uint64_t lo;
    uint64_t hi;
};
// Brings a 32-bit result to the form registers hold it in: 0x80000000 becomes 0xFFFFFFFF80000000.
uint64_t data_sext32(uint64_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// The full product of two words fits in 64 bits, and each half is then sign-extended by itself. -1
// times 2 gives lo = -2 and hi = -1.
HiLo data_mult(uint64_t rs, uint64_t rt) {
    const int64_t p = int64_t{static_cast<int32_t>(rs)} * int64_t{static_cast<int32_t>(rt)};
    return {data_sext32(static_cast<uint64_t>(p)), data_sext32(static_cast<uint64_t>(p) >> 32)};
}
// The factors are unsigned, yet both halves are still sign-extended. 0xFFFFFFFF squared is
// 0xFFFFFFFE00000001, so lo = 1 and hi = 0xFFFFFFFFFFFFFFFE.
HiLo data_multu(uint64_t rs, uint64_t rt) {
    const uint64_t p = uint64_t{static_cast<uint32_t>(rs)} * uint64_t{static_cast<uint32_t>(rt)};
    return {data_sext32(p), data_sext32(p >> 32)};
}
// Needs the compiler's 128-bit type, since the upper half of the product is wanted as well.
HiLo data_dmult(uint64_t rs, uint64_t rt) {
    const __int128 p = static_cast<__int128>(static_cast<int64_t>(rs)) * static_cast<int64_t>(rt);
    return {static_cast<uint64_t>(p), static_cast<uint64_t>(static_cast<unsigned __int128>(p) >> 64)};
}
HiLo data_dmultu(uint64_t rs, uint64_t rt) {
    const unsigned __int128 p = static_cast<unsigned __int128>(rs) * rt;
    return {static_cast<uint64_t>(p), static_cast<uint64_t>(p >> 64)};
}
// A divide by zero leaves the dividend in hi and -1 (non-negative or unsigned dividend) or 1
// (negative dividend) in lo, as the processor's divider ends.
HiLo data_div(uint64_t rs, uint64_t rt) {
    // Dividing in 64 bits leaves room for the lowest int32_t divided by -1: the quotient 2^31 is
    // cut to 0xFFFFFFFF80000000, with 0 in hi. Quotients round toward zero, so -7 / 2 gives lo =
    // -3 and hi = -1.
    const int64_t n = static_cast<int32_t>(rs), d = static_cast<int32_t>(rt);
    if (d == 0) return {n < 0 ? 1u : ~uint64_t{0}, static_cast<uint64_t>(n)};
    return {data_sext32(static_cast<uint64_t>(n / d)), data_sext32(static_cast<uint64_t>(n % d))};
}
HiLo data_divu(uint64_t rs, uint64_t rt) {
    const uint32_t n = static_cast<uint32_t>(rs), d = static_cast<uint32_t>(rt);
    // The dividend goes to hi sign-extended, although the division is unsigned.
    if (d == 0) return {~uint64_t{0}, data_sext32(n)};
    return {data_sext32(n / d), data_sext32(n % d)};
}
HiLo data_ddiv(uint64_t rs, uint64_t rt) {
    const int64_t n = static_cast<int64_t>(rs);
    int64_t d = static_cast<int64_t>(rt);
    if (d == 0) return {n < 0 ? 1u : ~uint64_t{0}, rs};
    // The host's divide instruction would trap on this pair. Dividing by 1 gives the wrapped
    // quotient INT64_MIN and remainder 0.
    if (n == INT64_MIN && d == -1) d = 1;  // the one quotient that does not fit
    return {static_cast<uint64_t>(n / d), static_cast<uint64_t>(n % d)};
}
HiLo data_ddivu(uint64_t rs, uint64_t rt) {
    if (rt == 0) return {~uint64_t{0}, rs};
    return {rs / rt, rs % rt};
}

// The rounding mode in the floating-point control register's encoding: 0 to nearest, 1 toward
// zero, 2 toward plus infinity, 3 toward minus infinity.
constexpr int data_rounding_modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
// Asks the host for its mode and searches the table for it, so the result is 0 to 3. A mode not in
// the table reads as 0.
uint64_t data_read_rounding_mode() {
    const int mode = std::fegetround();
    for (uint64_t i = 0; i < 4; i++)
        if (data_rounding_modes[i] == mode) return i;
    return 0;
}
// Looks at the low two bits alone. The mode is the host thread's own, so it governs both later
// inline float arithmetic and the helpers, until it is written again.
void data_write_rounding_mode(uint32_t value) { std::fesetround(data_rounding_modes[value & 3]); }

// --- Operands ---------------------------------------------------------------------------------

bool data_is_gpr(Operand op) { return op == Operand::rd || op == Operand::rs || op == Operand::rt; }
// True for the plain single operands, not for the double or raw-bit views of the same registers.
// emit_unary_op uses it to decide how much of a slot a conversion writes.
bool data_is_single(Operand op) { return op == Operand::fd || op == Operand::fs || op == Operand::ft; }

// The register number an operand names (general or float), or -1 for the others.
int data_register(Operand op, const InstructionFields& f) {
    using O = Operand;
    // The float views of one register share its number; how wide the access is and where it lands
    // is for the caller to settle.
    switch (op) {
        case O::rd: return static_cast<int>(f.rd);
        case O::rs: return static_cast<int>(f.rs);
        case O::rt: return static_cast<int>(f.rt);
        case O::fd: case O::fd_double: case O::fd_u32_low: case O::fd_u64: return static_cast<int>(f.fd);
        case O::fs: case O::fs_double: case O::fs_u32_low: case O::fs_u64: return static_cast<int>(f.fs);
        case O::ft: case O::ft_double: case O::ft_u32_low: case O::ft_u64: return static_cast<int>(f.ft);
        default: return -1;
    }
}

// Where a float register's 32-bit word is: an even one's is the low half of its own slot; an odd
// one's is found through the context's odd-register pointer, read now (it follows the mode).
// `scratch` may be overwritten.
x64::Mem data_word_location(Emitter& c, uint32_t n, Reg scratch) {
    // No code is emitted for an even register, and scratch stays untouched.
    if ((n & 1) == 0) return live::fpr_slot(n);
    // The pointer is loaded by the generated code, not when the code is generated, because the
    // mode may change in between. Register 5 is then at offset 8 * 4 = 32 from it.
    c.load(Width::b64, scratch, x64::at(context, context_layout::odd_float));
    return x64::at(scratch, 8 * static_cast<int32_t>(n - 1));
}

// Reads any input operand (word operands zero-extended) into `dst`.
bool data_read(Emitter& c, Operand op, const InstructionFields& f, Reg dst) {
    if (live::is_word_operand(op)) {
        const int n = data_register(op, f);
        if (n < 0 || n > 31) return false;
        // dst doubles as the scratch register: it may hold the odd-register pointer first and is
        // then overwritten with the word.
        c.load(Width::b32, dst, data_word_location(c, static_cast<uint32_t>(n), dst));
        return true;
    }
    return live::load_operand(c, op, f, dst);
}

// An input read through its modifier.
bool data_read_modified(Emitter& c, UnaryOpKind modifier, Operand op, const InstructionFields& f, Reg dst) {
    // A false result can come after code was already emitted, so the caller has to fail the
    // function and not try another way.
    if (!live::load_operand(c, op, f, dst)) return false;
    switch (modifier) {
        case UnaryOpKind::move: case UnaryOpKind::to_s64: case UnaryOpKind::to_u64: return true;
        case UnaryOpKind::to_u32: c.zx(Width::b32, dst, dst); return true;
        // Shift amounts: the mask leaves at most 31 or 63, and a 32-bit operation clears the upper
        // half of dst.
        case UnaryOpKind::mask5: c.alu_imm(Alu::and_, Width::b32, dst, 31); return true;
        case UnaryOpKind::mask6: c.alu_imm(Alu::and_, Width::b32, dst, 63); return true;
        default: return false;
    }
}

// Writes `src` to an output operand: a general register (register 0 keeps 0), a float register
// (the low 32 bits of its slot when `single` is set, else all 64), a word operand, hi, lo or the
// condition bit. r11 may be overwritten.
bool data_write(Emitter& c, Operand op, const InstructionFields& f, Reg src, bool single) {
    using O = Operand;
    // These three are kept in host registers while the code runs, so no memory is written.
    switch (op) {
        case O::hi: c.mov(Width::b64, live::hi, src); return true;
        case O::lo: c.mov(Width::b64, live::lo, src); return true;
        case O::cop1_condition: c.mov(Width::b64, live::condition, src); return true;
        default: break;
    }
    const int n = data_register(op, f);
    if (n < 0 || n > 31) return false;
    if (data_is_gpr(op)) {
        // A write to register 0 is dropped and still counts as success.
        if (n != 0) c.store(Width::b64, live::gpr_slot(static_cast<uint32_t>(n)), src);
        return true;
    }
    if (live::is_word_operand(op)) {
        // src must not be r11, which may be loaded with the odd-register pointer before src is
        // stored.
        c.store(Width::b32, data_word_location(c, static_cast<uint32_t>(n), Reg::r11), src);
        return true;
    }
    // A single leaves the upper half of the slot as it was.
    c.store(single ? Width::b32 : Width::b64, live::fpr_slot(static_cast<uint32_t>(n)), src);
    return true;
}

// `dst` = the relocated address of the instruction (sign-extended): the 32-bit load address of
// the target section, read when the code runs, plus the target offset. False when there is no
// table to read it from (an import or an event has none).
bool data_relocated_address(Emitter& c, const LiveGeneratorSetup& setup, const InstructionFields& f, Reg dst) {
    if (f.reloc_section_index == section_import || f.reloc_section_index == section_event) return false;
    // Sections of the reference program and those of the mod's own have separate address tables;
    // the tag tells which one the index belongs to.
    const uint32_t* table = f.reloc_tag_as_reference ? setup.reference_section_addresses : setup.local_section_addresses;
    if (table == nullptr) return false;
    std::size_t index = f.reloc_section_index;
    // A local section number may first need translating to its place in the table. A number beyond
    // the list is refused, and the low 16 bits of the entry are the index.
    if (!f.reloc_tag_as_reference && !setup.section_index_list.empty()) {
        if (index >= setup.section_index_list.size()) return false;
        index = setup.section_index_list[index] & 0xFFFF;
    }
    // The address of the table entry is fixed into the code, so the table must stay where it is
    // for as long as the code can run. Its content is read on each execution, so a section loaded
    // elsewhere later is still found.
    c.mov_imm(Width::b64, dst, reinterpret_cast<uint64_t>(table + index));
    c.load(Width::b32, dst, x64::at(dst));
    // Added in 32 bits, so the sum wraps within the console's address space before it is
    // sign-extended.
    if (f.reloc_target_offset != 0) c.alu_imm(Alu::add, Width::b32, dst, static_cast<int32_t>(f.reloc_target_offset));
    c.sx(Width::b32, dst, dst);
    return true;
}

// `addr` (a general register holding a console address's low 32 bits or more) becomes its host
// offset; the access is then at data_host(addr).
void data_host_offset(Emitter& c, Reg addr) { c.alu_imm(Alu::add, Width::b32, addr, INT32_MIN); }
// The displacement takes 2 GiB off again, so offsets 0 to 0xFFFFFFFF reach from 2 GiB below
// memory_base to just under 2 GiB above it.
x64::Mem data_host(Reg offset) { return x64::at(memory_base, offset, 1, INT32_MIN); }

// Reads the aligned word (sign-extended) or doubleword (halves swapped) at host offset `offset`.
void data_load_aligned(Emitter& c, bool dword, Reg dst, Reg offset) {
    // The word at the lower address is the upper half of a console doubleword, but a host load
    // puts it in the lower half; turning by 32 bits exchanges them. dst and offset may be the same
    // register.
    if (dword) {
        c.load(Width::b64, dst, data_host(offset));
        c.shift_imm(Shift::ror, Width::b64, dst, 32);
    } else {
        c.load_sx(Width::b32, dst, data_host(offset));
    }
}

// For an unaligned access at console address rax (low 32 bits) of `size` bytes: rax = the host
// offset of the aligned unit, rcx = the shift s, rdx = all ones of the access size. `left`
// selects s = 8 * o, else s = 8 * (size - 1 - o).
void data_unaligned_setup(Emitter& c, int size, bool left) {
    // With size 4 and address 0x80001001, o is 1 and rax ends as 0x1000. A left access then has s
    // = 8, a right one s = 8 * (3 - 1) = 16. Three registers are taken here, so a value to be
    // stored has to wait elsewhere.
    c.mov(Width::b32, Reg::rcx, Reg::rax);
    c.alu_imm(Alu::and_, Width::b32, Reg::rcx, size - 1);  // o
    c.alu(Alu::sub, Width::b32, Reg::rax, Reg::rcx);
    data_host_offset(c, Reg::rax);
    if (!left) {
        // size - 1 has all its bits set, so the exclusive or is the same as subtracting o from it.
        c.alu_imm(Alu::xor_, Width::b32, Reg::rcx, size - 1);  // size - 1 - o
    }
    c.shift_imm(Shift::shl, Width::b32, Reg::rcx, 3);
    c.mov_imm(size == 8 ? Width::b64 : Width::b32, Reg::rdx, ~uint64_t{0});
}

// Relies on the load kinds standing together in the enumeration. A kind added between these two
// would be taken for a load and allowed a relocated immediate.
bool data_is_load(BinaryOpKind k) {
    return k >= BinaryOpKind::load_doubleword && k <= BinaryOpKind::load_word_right;
}

}  // namespace

// --- Binary rows ------------------------------------------------------------------------------

void LiveGenerator::emit_binary_op(const BinaryOperation& op, const InstructionFields& fields) {
    // Unsupported rows are turned away first. Float rows finish inside the first switch; the
    // others load a into rax and b into rcx, leave their result in rax and share the write at the
    // end. Registers are read from the context and written back for each row, so rows need not
    // agree on what the scratch registers hold.
    Emitter* cp = code_in_function();
    if (cp == nullptr) return;
    Emitter& c = *cp;
    using B = BinaryOpKind;
    using U = UnaryOpKind;
    // A result for register 0 would be thrown away, so no code is emitted at all, not even the
    // memory access of a load.
    if (data_is_gpr(op.output) && data_register(op.output, fields) == 0) return;
    const auto [ma, mb] = op.operands.modifiers;
    const auto [a, b] = op.operands.inputs;
    // The reads below do not look up where an odd register's word is, so word operands are
    // refused, except as the output of a word load, where data_write finds the place.
    if (live::is_word_operand(a) || live::is_word_operand(b) ||
        (live::is_word_operand(op.output) && op.kind != B::load_word))
        return fail();
    // Shift masks are accepted for the second input alone, since it holds the amount.
    if ((ma != U::move && ma != U::to_u32 && ma != U::to_s64 && ma != U::to_u64) ||
        (mb != U::move && mb != U::to_s64 && mb != U::to_u64 && mb != U::mask5 && mb != U::mask6))
        return fail();
    const bool relocated = fields.reloc_type != R_MIPS_NONE;
    // A relocated immediate is the low half of an address, so it makes sense just in an addition
    // or as a load's offset. Other uses fail, which is better than emitting the unrelocated
    // number.
    if (relocated && (fields.reloc_type != R_MIPS_LO16 || (b != Operand::imm_s16 && b != Operand::imm_u16) ||
                      !(op.kind == B::add32 || op.kind == B::add64 || data_is_load(op.kind))))
        return fail();

    // Float arithmetic and compares work on the slots directly.
    const auto float_operands = [&](bool dbl) {
        // Leaves a in xmm0 and b in xmm1, which both the arithmetic and the compares below build
        // on.
        const int fa = data_register(a, fields), fb = data_register(b, fields);
        if (fa < 0 || fa > 31 || fb < 0 || fb > 31) return false;
        c.fload(dbl, Xmm::xmm0, live::fpr_slot(static_cast<uint32_t>(fa)));
        c.fload(dbl, Xmm::xmm1, live::fpr_slot(static_cast<uint32_t>(fb)));
        return true;
    };
    const auto float_arith = [&](Emitter::FloatOp fop, bool dbl) {
        const int fd = data_register(op.output, fields);
        if (fd < 0 || fd > 31 || !float_operands(dbl)) return fail();
        c.fop(fop, dbl, Xmm::xmm0, Xmm::xmm1);
        c.fstore(dbl, live::fpr_slot(static_cast<uint32_t>(fd)), Xmm::xmm0);
    };
    // A NaN makes every compare false (the flags of an unordered compare hold none of these).
    const auto float_compare = [&](B kind, bool dbl) {
        if (!float_operands(dbl)) return fail();
        // An unordered compare sets the zero flag as well as the parity flag, so equality alone
        // would hold for a NaN. The result is 1 if the values are equal and the parity flag is
        // clear.
        if (kind == B::equal_float || kind == B::equal_double) {
            c.fcompare(dbl, Xmm::xmm0, Xmm::xmm1);
            c.setcc(Cond::equal, Reg::rax);
            c.setcc(Cond::not_parity, Reg::rcx);
            c.alu(Alu::and_, Width::b32, Reg::rax, Reg::rcx);
        } else {
            // Comparing fs with ft and testing for below would be true for a NaN, because the
            // carry flag is set then; above needs it clear. With fs = 1 and ft = 2, 2 is above 1
            // and the result is 1.
            c.fcompare(dbl, Xmm::xmm1, Xmm::xmm0);  // ft against fs: fs < ft is ft above fs
            c.setcc(kind == B::less_float || kind == B::less_double ? Cond::above : Cond::above_equal, Reg::rax);
        }
        if (!data_write(c, op.output, fields, Reg::rax, false)) fail();
    };
    switch (op.kind) {
        case B::add_float: return float_arith(Emitter::FloatOp::add, false);
        case B::add_double: return float_arith(Emitter::FloatOp::add, true);
        case B::subtract_float: return float_arith(Emitter::FloatOp::sub, false);
        case B::subtract_double: return float_arith(Emitter::FloatOp::sub, true);
        case B::mul_float: return float_arith(Emitter::FloatOp::mul, false);
        case B::mul_double: return float_arith(Emitter::FloatOp::mul, true);
        case B::div_float: return float_arith(Emitter::FloatOp::div, false);
        case B::div_double: return float_arith(Emitter::FloatOp::div, true);
        case B::equal_float: case B::less_float: case B::less_equal_float: return float_compare(op.kind, false);
        case B::equal_double: case B::less_double: case B::less_equal_double: return float_compare(op.kind, true);
        case B::always_true: return fail();
        case B::always_false:
            c.mov_imm(Width::b32, Reg::rax, 0);
            if (!data_write(c, op.output, fields, Reg::rax, false)) fail();
            return;
        default: break;
    }

    // Integer kinds and loads: a in rax, b in rcx.
    if (!data_read_modified(c, ma, a, fields, Reg::rax)) return fail();
    // The immediate in the word is replaced by the low half of the address found at run time. It
    // is sign-extended, as the processor does with an offset, and the matching %hi allows for
    // that.
    if (relocated) {
        if (!data_relocated_address(c, setup_, fields, Reg::rcx)) return fail();
        c.sx(Width::b16, Reg::rcx, Reg::rcx);
    } else if (!data_read_modified(c, mb, b, fields, Reg::rcx)) {
        return fail();
    }
    // The first input's modifier alone decides between signed and unsigned compares.
    const bool is_signed = ma == U::to_s64;
    const auto compare = [&](Cond holds) {
        // Compares all 64 bits and replaces rax with the result.
        c.cmp(Width::b64, Reg::rax, Reg::rcx);
        c.setcc(holds, Reg::rax);
    };
    switch (op.kind) {
        // Word results are sign-extended to fill the register: 0x7FFFFFFF + 1 gives
        // 0xFFFFFFFF80000000.
        case B::add32: c.alu(Alu::add, Width::b32, Reg::rax, Reg::rcx); c.sx(Width::b32, Reg::rax, Reg::rax); break;
        case B::sub32: c.alu(Alu::sub, Width::b32, Reg::rax, Reg::rcx); c.sx(Width::b32, Reg::rax, Reg::rax); break;
        case B::add64: c.alu(Alu::add, Width::b64, Reg::rax, Reg::rcx); break;
        case B::sub64: c.alu(Alu::sub, Width::b64, Reg::rax, Reg::rcx); break;
        case B::and_: c.alu(Alu::and_, Width::b64, Reg::rax, Reg::rcx); break;
        case B::or_: c.alu(Alu::or_, Width::b64, Reg::rax, Reg::rcx); break;
        case B::xor_: c.alu(Alu::xor_, Width::b64, Reg::rax, Reg::rcx); break;
        case B::nor:
            c.alu(Alu::or_, Width::b64, Reg::rax, Reg::rcx);
            c.alu_imm(Alu::xor_, Width::b64, Reg::rax, -1);
            break;
        // Shifts take their amount from cl. The host uses its low five bits for a 32-bit shift and
        // its low six for a 64-bit one, which matches the console.
        case B::sll32: c.shift_cl(Shift::shl, Width::b32, Reg::rax); c.sx(Width::b32, Reg::rax, Reg::rax); break;
        // The extension matters for a shift by 0, where bit 31 can still be set.
        case B::srl32: c.shift_cl(Shift::shr, Width::b32, Reg::rax); c.sx(Width::b32, Reg::rax, Reg::rax); break;
        case B::sll64: c.shift_cl(Shift::shl, Width::b64, Reg::rax); break;
        case B::srl64: c.shift_cl(Shift::shr, Width::b64, Reg::rax); break;
        case B::sra32:
            // This one shifts the full register, where the host would use six bits of the amount,
            // so it is cut to five first: 33 shifts by 1. On a sign-extended word the outcome
            // equals a 32-bit arithmetic shift.
            c.alu_imm(Alu::and_, Width::b32, Reg::rcx, 31);
            c.shift_cl(Shift::sar, Width::b64, Reg::rax);
            c.sx(Width::b32, Reg::rax, Reg::rax);
            break;
        case B::sra64: c.shift_cl(Shift::sar, Width::b64, Reg::rax); break;
        case B::equal: compare(Cond::equal); break;
        case B::not_equal: compare(Cond::not_equal); break;
        case B::less: compare(is_signed ? Cond::less : Cond::below); break;
        case B::less_equal: compare(is_signed ? Cond::less_equal : Cond::below_equal); break;
        case B::greater: compare(is_signed ? Cond::greater : Cond::above); break;
        case B::greater_equal: compare(is_signed ? Cond::greater_equal : Cond::above_equal); break;
        case B::load_doubleword:
            // The address is summed in 32 bits, so it wraps as a console address, and the upper
            // half of the base register does not matter.
            c.alu(Alu::add, Width::b32, Reg::rax, Reg::rcx);
            data_host_offset(c, Reg::rax);
            data_load_aligned(c, true, Reg::rax, Reg::rax);
            break;
        case B::load_word: case B::load_word_unsigned:
            c.alu(Alu::add, Width::b32, Reg::rax, Reg::rcx);
            data_host_offset(c, Reg::rax);
            // A signed load fills the upper half with the sign. For a float output data_write
            // stores the low 32 bits, so the extension has no effect there.
            if (op.kind == B::load_word)
                c.load_sx(Width::b32, Reg::rax, data_host(Reg::rax));
            else
                c.load_zx(Width::b32, Reg::rax, data_host(Reg::rax));
            break;
        case B::load_half: case B::load_half_unsigned: case B::load_byte: case B::load_byte_unsigned: {
            const bool half = op.kind == B::load_half || op.kind == B::load_half_unsigned;
            c.alu(Alu::add, Width::b32, Reg::rax, Reg::rcx);
            // Flips the position within the word, because words are in host order: the byte at
            // 0x80000001 is read from offset 2.
            c.alu_imm(Alu::xor_, Width::b32, Reg::rax, half ? 2 : 3);
            data_host_offset(c, Reg::rax);
            const Width w = half ? Width::b16 : Width::b8;
            if (op.kind == B::load_half || op.kind == B::load_byte)
                c.load_sx(w, Reg::rax, data_host(Reg::rax));
            else
                c.load_zx(w, Reg::rax, data_host(Reg::rax));
            break;
        }
        case B::load_word_left: case B::load_word_right: case B::load_doubleword_left: case B::load_doubleword_right: {
            // Merges part of the aligned unit into the old register. With the word 0x11223344 in
            // memory and 0xAABBCCDD in the register, a left load at byte 1 shifts by 8 and gives
            // 0x223344DD; a right load at byte 2 also shifts by 8 and gives 0xAA112233.
            const bool dword = op.kind == B::load_doubleword_left || op.kind == B::load_doubleword_right;
            const bool left = op.kind == B::load_word_left || op.kind == B::load_doubleword_left;
            c.alu(Alu::add, Width::b32, Reg::rax, Reg::rcx);
            data_unaligned_setup(c, dword ? 8 : 4, left);
            data_load_aligned(c, dword, Reg::rax, Reg::rax);  // v
            const Shift sh = left ? Shift::shl : Shift::shr;
            c.shift_cl(sh, Width::b64, Reg::rdx);  // mask
            c.shift_cl(sh, Width::b64, Reg::rax);  // value
            if (!dword) {
                // With no shift the mask becomes all ones, so a full word replaces the whole
                // register, sign included. A shifted right mask stays positive and keeps the old
                // upper half.
                c.sx(Width::b32, Reg::rdx, Reg::rdx);
                // A right value needs no extension: at shift 0 it has its sign from the load, and
                // otherwise the mask removes the bits above.
                if (left) c.sx(Width::b32, Reg::rax, Reg::rax);
            }
            c.alu(Alu::and_, Width::b64, Reg::rax, Reg::rdx);
            // rcx held the shift amount until now, so the old value can be loaded no earlier.
            if (!live::load_operand(c, op.output, fields, Reg::rcx)) return fail();  // the old output
            c.alu_imm(Alu::xor_, Width::b64, Reg::rdx, -1);
            c.alu(Alu::and_, Width::b64, Reg::rcx, Reg::rdx);
            c.alu(Alu::or_, Width::b64, Reg::rax, Reg::rcx);
            break;
        }
        default: return fail();
    }
    if (!data_write(c, op.output, fields, Reg::rax, false)) fail();
}

// --- Unary rows -------------------------------------------------------------------------------

void LiveGenerator::emit_unary_op(const UnaryOperation& op, const InstructionFields& fields) {
    // Most rows read their input into rax, change it there and write it back. Conversions and
    // square roots go through a host helper instead, and a relocated lui is worked out from the
    // section address at run time.
    Emitter* cp = code_in_function();
    if (cp == nullptr) return;
    Emitter& c = *cp;
    using U = UnaryOpKind;
    if (data_is_gpr(op.output) && data_register(op.output, fields) == 0) return;
    if (live::is_word_operand(op.output) && live::is_word_operand(op.input)) return fail();
    if (fields.reloc_type != R_MIPS_NONE) {
        // %hi of an address: the address less its sign-extended low half, so that the %lo
        // addition that follows lands on it exactly.
        if (op.kind != U::lui || op.input != Operand::imm_u16 || fields.reloc_type != R_MIPS_HI16 ||
            !data_relocated_address(c, setup_, fields, Reg::rax))
            return fail();
        // For 0x80018000 the low half is -0x8000, so the result is 0x80020000, and adding the low
        // half gives back 0x80018000. Without the subtraction, addresses with bit 15 set would end
        // up 0x10000 too low.
        c.sx(Width::b16, Reg::rcx, Reg::rax);
        c.alu(Alu::sub, Width::b32, Reg::rax, Reg::rcx);
        c.sx(Width::b32, Reg::rax, Reg::rax);
        if (!data_write(c, op.output, fields, Reg::rax, false)) fail();
        return;
    }
    bool single = false;  // the result is a single: only the slot's low half changes
    switch (op.kind) {
        case U::move:
            if (!data_read(c, op.input, fields, Reg::rax)) return fail();
            break;
        // Sign-extends the low word, as for a word moved from a float register to a general one.
        case U::to_s32: case U::to_int32:
            if (!data_read(c, op.input, fields, Reg::rax)) return fail();
            c.sx(Width::b32, Reg::rax, Reg::rax);
            break;
        case U::lui:
            // Worked out while generating: 0x8000 becomes the constant 0xFFFFFFFF80000000.
            c.mov_imm(Width::b64, Reg::rax,
                      static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(uint32_t{fields.imm16} << 16))));
            break;
        case U::negate_float: case U::abs_float:
            if (!data_read(c, op.input, fields, Reg::rax)) return fail();
            // Changes the sign bit and nothing else, so zeros and NaNs need no special care and
            // nothing is rounded: 0x3F800000 becomes 0xBF800000.
            if (op.kind == U::negate_float)
                c.alu_imm(Alu::xor_, Width::b32, Reg::rax, INT32_MIN);
            else
                c.alu_imm(Alu::and_, Width::b32, Reg::rax, INT32_MAX);
            single = true;
            break;
        case U::negate_double: case U::abs_double:
            if (!data_read(c, op.input, fields, Reg::rax)) return fail();
            // Sign-extended 32-bit immediates cannot express these masks, so they go through rcx.
            c.mov_imm(Width::b64, Reg::rcx, op.kind == U::negate_double ? uint64_t{1} << 63 : ~(uint64_t{1} << 63));
            c.alu(op.kind == U::negate_double ? Alu::xor_ : Alu::and_, Width::b64, Reg::rax, Reg::rcx);
            break;
        // These kinds serve as modifiers of an input and have no row of their own.
        case U::to_u32: case U::to_s64: case U::to_u64: case U::mask5: case U::mask6: return fail();
        default: {
            const Conversion helper = data_conversion(op.kind);
            // rdi carries the first argument in the System V convention, and the result returns in
            // rax, where the shared write expects it.
            if (helper == nullptr || !data_read(c, op.input, fields, Reg::rdi)) return fail();
            c.call_absolute(reinterpret_cast<const void*>(helper), Reg::rax);
            // A conversion to single writes half the slot; one to a double or long writes it all.
            single = data_is_single(op.output);
            break;
        }
    }
    if (!data_write(c, op.output, fields, Reg::rax, single)) fail();
}

// --- Stores -----------------------------------------------------------------------------------

void LiveGenerator::emit_store_op(const StoreOperation& op, const InstructionFields& fields) {
    // The address is built in rax and the value in r8. r8 is chosen because the unaligned setup
    // overwrites rax, rcx and rdx.
    Emitter* cp = code_in_function();
    if (cp == nullptr) return;
    Emitter& c = *cp;
    using S = StoreOpKind;
    // rax = the address: rs + the immediate, or rs + %lo of the relocated address.
    if (!live::load_operand(c, Operand::rs, fields, Reg::rax)) return fail();
    if (fields.reloc_type != R_MIPS_NONE) {
        // A store's offset can be the low half of an address and no other relocation.
        if (fields.reloc_type != R_MIPS_LO16 || !data_relocated_address(c, setup_, fields, Reg::rcx)) return fail();
        c.sx(Width::b16, Reg::rcx, Reg::rcx);
        c.alu(Alu::add, Width::b32, Reg::rax, Reg::rcx);
    } else {
        // The cast makes the offset signed, so 0xFFF8 means -8.
        c.alu_imm(Alu::add, Width::b32, Reg::rax, static_cast<int16_t>(fields.imm16));
    }
    // r8 = the value.
    if (!data_read(c, op.value, fields, Reg::r8)) return fail();
    switch (op.kind) {
        case S::store_doubleword: case S::store_doubleword_fpr:
            data_host_offset(c, Reg::rax);
            // Puts the upper word at the lower address: 0x1111111122222222 is stored with
            // 0x11111111 first.
            c.shift_imm(Shift::ror, Width::b64, Reg::r8, 32);
            c.store(Width::b64, data_host(Reg::rax), Reg::r8);
            return;
        case S::store_word: case S::store_word_fpr:
            data_host_offset(c, Reg::rax);
            c.store(Width::b32, data_host(Reg::rax), Reg::r8);
            return;
        case S::store_half: case S::store_byte: {
            const bool half = op.kind == S::store_half;
            // The same flip as in the loads, so a byte stored here is read back by a byte load
            // from the same address.
            c.alu_imm(Alu::xor_, Width::b32, Reg::rax, half ? 2 : 3);
            data_host_offset(c, Reg::rax);
            c.store(half ? Width::b16 : Width::b8, data_host(Reg::rax), Reg::r8);
            return;
        }
        case S::store_word_left: case S::store_word_right: case S::store_doubleword_left:
        case S::store_doubleword_right: {
            // Reads the aligned unit, replaces the bytes covered and writes it all back. With
            // 0x11223344 in memory and 0xAABBCCDD in the register, a left store at byte 1 gives
            // 0x11AABBCC, and a right store at byte 1 shifts by 16 and gives 0xCCDD3344.
            const bool dword = op.kind == S::store_doubleword_left || op.kind == S::store_doubleword_right;
            const bool left = op.kind == S::store_word_left || op.kind == S::store_doubleword_left;
            data_unaligned_setup(c, dword ? 8 : 4, left);
            // rax must survive this load, since the same offset is used for the store below.
            data_load_aligned(c, dword, Reg::r9, Reg::rax);  // m
            const Shift sh = left ? Shift::shr : Shift::shl;
            c.shift_cl(sh, Width::b64, Reg::rdx);  // mask
            // The shift covers 64 bits, so a left word store can bring bits from the upper half of
            // r8 down into the word; the mask clears them.
            c.shift_cl(sh, Width::b64, Reg::r8);   // value
            c.alu(Alu::and_, Width::b64, Reg::r8, Reg::rdx);
            c.alu_imm(Alu::xor_, Width::b64, Reg::rdx, -1);
            c.alu(Alu::and_, Width::b64, Reg::r9, Reg::rdx);
            c.alu(Alu::or_, Width::b64, Reg::r8, Reg::r9);
            if (dword) {
                // The merge was done with the halves in console order, so they are exchanged again
                // before storing.
                c.shift_imm(Shift::ror, Width::b64, Reg::r8, 32);
                c.store(Width::b64, data_host(Reg::rax), Reg::r8);
            } else {
                // Stores the low four bytes, so whatever the 64-bit merge left above them is
                // dropped.
                c.store(Width::b32, data_host(Reg::rax), Reg::r8);
            }
            return;
        }
    }
    fail();
}

// --- Multiply and divide ----------------------------------------------------------------------

void LiveGenerator::emit_muldiv(InstrId instruction, int rs, int rt) {
    // Picks a host helper, calls it with the two registers as arguments and keeps both results.
    // The division helpers also settle a zero divisor, which would trap if divided inline.
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    HiLo (*helper)(uint64_t, uint64_t) = nullptr;
    switch (instruction) {
        case InstrId::mult: helper = data_mult; break;
        case InstrId::multu: helper = data_multu; break;
        case InstrId::dmult: helper = data_dmult; break;
        case InstrId::dmultu: helper = data_dmultu; break;
        case InstrId::div: helper = data_div; break;
        case InstrId::divu: helper = data_divu; break;
        case InstrId::ddiv: helper = data_ddiv; break;
        case InstrId::ddivu: helper = data_ddivu; break;
        // An instruction that is neither a multiply nor a divide emits nothing and does not fail
        // the function.
        default: return;
    }
    // Filled in just so that load_operand can read the two registers as it does for any row.
    InstructionFields f;
    f.rs = static_cast<uint32_t>(rs);
    f.rt = static_cast<uint32_t>(rt);
    // rdi and rsi are the first and second arguments. Swapping them would exchange dividend and
    // divisor.
    if (!live::load_operand(*c, Operand::rs, f, Reg::rdi) || !live::load_operand(*c, Operand::rt, f, Reg::rsi))
        return fail();
    c->call_absolute(reinterpret_cast<const void*>(helper), Reg::rax);
    // rax and rdx are scratch registers, so both halves are saved before any other code is
    // emitted.
    c->mov(Width::b64, live::lo, Reg::rax);
    c->mov(Width::b64, live::hi, Reg::rdx);
}

// --- Coprocessor moves ------------------------------------------------------------------------

void LiveGenerator::emit_cop0_status_read(int reg) {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    // Checked before the shortcut for register 0, so a missing callback fails the function
    // whatever the target register.
    if (setup_.cop0_status_read == nullptr || reg < 0 || reg > 31) return fail();
    if (reg == 0) return;
    // The callback gets the context as its argument and returns the value to store.
    c->mov(Width::b64, Reg::rdi, context);
    c->call_absolute(reinterpret_cast<const void*>(setup_.cop0_status_read), Reg::rax);
    c->store(Width::b64, live::gpr_slot(static_cast<uint32_t>(reg)), Reg::rax);
}

void LiveGenerator::emit_cop0_status_write(int reg) {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    InstructionFields f;
    f.rt = static_cast<uint32_t>(reg);
    // The value is the second argument and goes into rsi; the context follows in rdi as the first.
    if (setup_.cop0_status_write == nullptr || !live::load_operand(*c, Operand::rt, f, Reg::rsi)) return fail();
    c->mov(Width::b64, Reg::rdi, context);
    c->call_absolute(reinterpret_cast<const void*>(setup_.cop0_status_write), Reg::rax);
}

void LiveGenerator::emit_fp_control_read(int reg) {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    if (reg < 0 || reg > 31) return fail();
    // Reading the mode has no side effect, so with register 0 as target the call can be left out.
    if (reg == 0) return;
    // The value comes from the host's rounding mode when the code runs, not from a stored copy of
    // the control register.
    c->call_absolute(reinterpret_cast<const void*>(&data_read_rounding_mode), Reg::rax);
    c->store(Width::b64, live::gpr_slot(static_cast<uint32_t>(reg)), Reg::rax);
}

void LiveGenerator::emit_fp_control_write(int reg) {
    Emitter* c = code_in_function();
    if (c == nullptr) return;
    InstructionFields f;
    f.rt = static_cast<uint32_t>(reg);
    // The whole register is loaded, but the helper takes a 32-bit argument and uses its low two
    // bits.
    if (!live::load_operand(*c, Operand::rt, f, Reg::rdi)) return fail();
    c->call_absolute(reinterpret_cast<const void*>(&data_write_rounding_mode), Reg::rax);
}

}  // namespace MipsRecomp
