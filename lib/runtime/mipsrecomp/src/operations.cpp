// The rows of the four operation tables.
#include "mipsrecomp/operations.h"

namespace MipsRecomp {
namespace {

using I = InstrId;
using O = Operand;
using U = UnaryOpKind;
using B = BinaryOpKind;
using S = StoreOpKind;

// Names for the two trailing flags of a unary or binary row, so that a row reads fr, nan or no.
// The recompiler's walk turns the first into emit_check_fr for the float operands, output
// included, and the second into emit_check_nan for the float inputs.
constexpr bool fr = true, nan = true, no = false;

using UnaryEntry = OperationTable<UnaryOperation>::Entry;
using BinaryEntry = OperationTable<BinaryOperation>::Entry;
using BranchEntry = OperationTable<ConditionalBranchOperation>::Entry;
using StoreEntry = OperationTable<StoreOperation>::Entry;

// A row holds the kind, the output, the input, then the two check flags. mfc1 goes through
// to_int32 while mtc1 is a plain move, because a 32-bit word read into a 64-bit general register
// has to be sign-extended. Rows whose input is an integer word or doubleword ask for no NaN check,
// as an integer has no NaN; the two mov rows ask for none either, since a copied register may hold
// any bits.
constexpr UnaryEntry unary_rows[] = {
    {I::lui, {U::lui, O::rt, O::imm_u16, no, no}},
    {I::mthi, {U::move, O::hi, O::rs, no, no}},
    {I::mtlo, {U::move, O::lo, O::rs, no, no}},
    {I::mfhi, {U::move, O::rd, O::hi, no, no}},
    {I::mflo, {U::move, O::rd, O::lo, no, no}},
    {I::mtc1, {U::move, O::fs_u32_low, O::rt, no, no}},
    {I::mfc1, {U::to_int32, O::rt, O::fs_u32_low, no, no}},
    {I::dmtc1, {U::move, O::fs_u64, O::rt, no, no}},
    {I::dmfc1, {U::move, O::rt, O::fs_u64, no, no}},
    {I::mov_s, {U::move, O::fd, O::fs, fr, no}},
    {I::mov_d, {U::move, O::fd_double, O::fs_double, fr, no}},
    {I::neg_s, {U::negate_float, O::fd, O::fs, fr, nan}},
    {I::neg_d, {U::negate_double, O::fd_double, O::fs_double, fr, nan}},
    {I::abs_s, {U::abs_float, O::fd, O::fs, fr, nan}},
    {I::abs_d, {U::abs_double, O::fd_double, O::fs_double, fr, nan}},
    {I::sqrt_s, {U::sqrt_float, O::fd, O::fs, fr, nan}},
    {I::sqrt_d, {U::sqrt_double, O::fd_double, O::fs_double, fr, nan}},
    {I::cvt_s_w, {U::cvt_f32_from_w, O::fd, O::fs_u32_low, fr, no}},
    {I::cvt_w_s, {U::cvt_w_from_f32, O::fd_u32_low, O::fs, fr, no}},
    {I::cvt_d_w, {U::cvt_f64_from_w, O::fd_double, O::fs_u32_low, fr, no}},
    {I::cvt_w_d, {U::cvt_w_from_f64, O::fd_u32_low, O::fs_double, fr, no}},
    {I::cvt_d_s, {U::cvt_f64_from_f32, O::fd_double, O::fs, fr, nan}},
    {I::cvt_s_d, {U::cvt_f32_from_f64, O::fd, O::fs_double, fr, nan}},
    {I::cvt_d_l, {U::cvt_f64_from_l, O::fd_double, O::fs_u64, fr, no}},
    {I::cvt_l_d, {U::cvt_l_from_f64, O::fd_u64, O::fs_double, fr, nan}},
    {I::cvt_s_l, {U::cvt_f32_from_l, O::fd, O::fs_u64, fr, no}},
    {I::cvt_l_s, {U::cvt_l_from_f32, O::fd_u64, O::fs, fr, nan}},
    {I::trunc_w_s, {U::trunc_w_from_f32, O::fd_u32_low, O::fs, fr, no}},
    {I::trunc_w_d, {U::trunc_w_from_f64, O::fd_u32_low, O::fs_double, fr, no}},
    {I::round_w_s, {U::round_w_from_f32, O::fd_u32_low, O::fs, fr, no}},
    {I::round_w_d, {U::round_w_from_f64, O::fd_u32_low, O::fs_double, fr, no}},
    {I::ceil_w_s, {U::ceil_w_from_f32, O::fd_u32_low, O::fs, fr, no}},
    {I::ceil_w_d, {U::ceil_w_from_f64, O::fd_u32_low, O::fs_double, fr, no}},
    {I::floor_w_s, {U::floor_w_from_f32, O::fd_u32_low, O::fs, fr, no}},
    {I::floor_w_d, {U::floor_w_from_f64, O::fd_u32_low, O::fs_double, fr, no}},
};

// Inputs read unchanged, or through a modifier.
constexpr BinaryOperands in(O a, O b) { return {{U::move, U::move}, {a, b}}; }
// A modifier belongs to the operand right after it. With rs = -1 and rt = 1, slt reads both
// through to_s64 and finds less, while sltu reads both through to_u64, sees the largest unsigned
// value in rs, and does not.
constexpr BinaryOperands in(U ma, O a, U mb, O b) { return {{ma, mb}, {a, b}}; }
// For rows whose second input needs no change: a shift amount from the instruction, an immediate
// or zero.
constexpr BinaryOperands in(U ma, O a, O b) { return {{ma, U::move}, {a, b}}; }

// Input order matters for the subtractions: rs is the left side, so sub32 gives rs - rt. negu can
// share the row of subu because its rs is register 0, which makes it 0 - rt.
constexpr BinaryOperation rrr(B kind) { return {kind, O::rd, in(O::rs, O::rt), no, no}; }
// The result goes to rt because the immediate form has no rd field. The caller picks how the
// immediate is widened: 0xFFFF is -1 as imm_s16, for addiu, and 65535 as imm_u16, for ori.
constexpr BinaryOperation rri(B kind, O imm) { return {kind, O::rt, in(O::rs, imm), no, no}; }
// The two inputs are the parts of the address, base rs and a signed offset, so 0xFFFC reaches 4
// bytes below the base. The defaults fit loads into a general register; lwc1 and ldc1 name a float
// output instead, and ldc1 also turns the register mode check on.
constexpr BinaryOperation load(B kind, O output = O::rt, bool check_fr = false) {
    return {kind, output, in(O::rs, O::imm_s16), check_fr, no};
}
// With both flags on, the walk emits the mode check for fd, fs and ft in that order, then the NaN
// check for fs and ft, all ahead of the operation.
constexpr BinaryOperation single(B kind) { return {kind, O::fd, in(O::fs, O::ft), fr, nan}; }
// The double operands matter beyond the arithmetic: recompile_is_double looks for them to tell
// emit_check_nan which width to test.
constexpr BinaryOperation dbl(B kind) { return {kind, O::fd_double, in(O::fs_double, O::ft_double), fr, nan}; }
// The output is the condition bit and not a float register, so the mode check covers fs and ft
// alone.
constexpr BinaryOperation compare_s(B kind) { return {kind, O::cop1_condition, in(O::fs, O::ft), fr, no}; }
// The result lands in the same condition bit as a single compare, so the bc1 rows need not know
// which width set it.
constexpr BinaryOperation compare_d(B kind) {
    return {kind, O::cop1_condition, in(O::fs_double, O::ft_double), fr, no};
}

// The variable shifts take the value from rt and the amount from rs, the reverse of rrr, and so
// spell out their inputs. The amount is masked: with rs = 33, mask5 shifts by 1 and mask6 by 33.
// The sa field has five bits and stops at 31, hence the sa_plus_32 rows: dsll32 with sa = 4 shifts
// by 36. Right shifts need a modifier on the value because its signedness decides which bits come
// in at the top.
constexpr BinaryEntry binary_rows[] = {
    {I::addu, rrr(B::add32)},
    {I::add, rrr(B::add32)},
    {I::subu, rrr(B::sub32)},
    {I::sub, rrr(B::sub32)},
    {I::negu, rrr(B::sub32)},
    {I::daddu, rrr(B::add64)},
    {I::dadd, rrr(B::add64)},
    {I::dsubu, rrr(B::sub64)},
    {I::dsub, rrr(B::sub64)},
    {I::addi, rri(B::add32, O::imm_s16)},
    {I::addiu, rri(B::add32, O::imm_s16)},
    {I::daddi, rri(B::add64, O::imm_s16)},
    {I::daddiu, rri(B::add64, O::imm_s16)},
    {I::and_, rrr(B::and_)},
    {I::or_, rrr(B::or_)},
    {I::nor, rrr(B::nor)},
    {I::xor_, rrr(B::xor_)},
    {I::andi, rri(B::and_, O::imm_u16)},
    {I::ori, rri(B::or_, O::imm_u16)},
    {I::xori, rri(B::xor_, O::imm_u16)},
    {I::sllv, {B::sll32, O::rd, in(U::move, O::rt, U::mask5, O::rs), no, no}},
    {I::dsllv, {B::sll64, O::rd, in(U::move, O::rt, U::mask6, O::rs), no, no}},
    {I::srlv, {B::srl32, O::rd, in(U::to_u32, O::rt, U::mask5, O::rs), no, no}},
    {I::dsrlv, {B::srl64, O::rd, in(U::to_u64, O::rt, U::mask6, O::rs), no, no}},
    {I::srav, {B::sra32, O::rd, in(U::to_s64, O::rt, U::mask5, O::rs), no, no}},
    {I::dsrav, {B::sra64, O::rd, in(U::to_s64, O::rt, U::mask6, O::rs), no, no}},
    {I::sll, {B::sll32, O::rd, in(O::rt, O::sa), no, no}},
    {I::dsll, {B::sll64, O::rd, in(O::rt, O::sa), no, no}},
    {I::dsll32, {B::sll64, O::rd, in(O::rt, O::sa_plus_32), no, no}},
    {I::srl, {B::srl32, O::rd, in(U::to_u32, O::rt, O::sa), no, no}},
    {I::dsrl, {B::srl64, O::rd, in(U::to_u64, O::rt, O::sa), no, no}},
    {I::dsrl32, {B::srl64, O::rd, in(U::to_u64, O::rt, O::sa_plus_32), no, no}},
    {I::sra, {B::sra32, O::rd, in(U::to_s64, O::rt, O::sa), no, no}},
    {I::dsra, {B::sra64, O::rd, in(U::to_s64, O::rt, O::sa), no, no}},
    {I::dsra32, {B::sra64, O::rd, in(U::to_s64, O::rt, O::sa_plus_32), no, no}},
    {I::slt, {B::less, O::rd, in(U::to_s64, O::rs, U::to_s64, O::rt), no, no}},
    {I::sltu, {B::less, O::rd, in(U::to_u64, O::rs, U::to_u64, O::rt), no, no}},
    {I::slti, {B::less, O::rt, in(U::to_s64, O::rs, O::imm_s16), no, no}},
    {I::sltiu, {B::less, O::rt, in(U::to_u64, O::rs, O::imm_s16), no, no}},
    {I::add_s, single(B::add_float)},
    {I::sub_s, single(B::subtract_float)},
    {I::mul_s, single(B::mul_float)},
    {I::div_s, single(B::div_float)},
    {I::add_d, dbl(B::add_double)},
    {I::sub_d, dbl(B::subtract_double)},
    {I::mul_d, dbl(B::mul_double)},
    {I::div_d, dbl(B::div_double)},
    {I::c_f_s, compare_s(B::always_false)},
    {I::c_un_s, compare_s(B::always_false)},
    {I::c_eq_s, compare_s(B::equal_float)},
    {I::c_ueq_s, compare_s(B::equal_float)},
    {I::c_olt_s, compare_s(B::less_float)},
    {I::c_ult_s, compare_s(B::less_float)},
    {I::c_ole_s, compare_s(B::less_equal_float)},
    {I::c_ule_s, compare_s(B::less_equal_float)},
    {I::c_sf_s, compare_s(B::always_false)},
    {I::c_ngle_s, compare_s(B::always_false)},
    {I::c_seq_s, compare_s(B::equal_float)},
    {I::c_ngl_s, compare_s(B::equal_float)},
    {I::c_lt_s, compare_s(B::less_float)},
    {I::c_nge_s, compare_s(B::less_float)},
    {I::c_le_s, compare_s(B::less_equal_float)},
    {I::c_ngt_s, compare_s(B::less_equal_float)},
    {I::c_f_d, compare_d(B::always_false)},
    {I::c_un_d, compare_d(B::always_false)},
    {I::c_eq_d, compare_d(B::equal_double)},
    {I::c_ueq_d, compare_d(B::equal_double)},
    {I::c_olt_d, compare_d(B::less_double)},
    {I::c_ult_d, compare_d(B::less_double)},
    {I::c_ole_d, compare_d(B::less_equal_double)},
    {I::c_ule_d, compare_d(B::less_equal_double)},
    {I::c_sf_d, compare_d(B::always_false)},
    {I::c_ngle_d, compare_d(B::always_false)},
    {I::c_seq_d, compare_d(B::equal_double)},
    {I::c_ngl_d, compare_d(B::equal_double)},
    {I::c_lt_d, compare_d(B::less_double)},
    {I::c_nge_d, compare_d(B::less_double)},
    {I::c_le_d, compare_d(B::less_equal_double)},
    {I::c_ngt_d, compare_d(B::less_equal_double)},
    {I::ld, load(B::load_doubleword)},
    {I::lw, load(B::load_word)},
    {I::lwu, load(B::load_word_unsigned)},
    {I::lh, load(B::load_half)},
    {I::lhu, load(B::load_half_unsigned)},
    {I::lb, load(B::load_byte)},
    {I::lbu, load(B::load_byte_unsigned)},
    {I::ldl, load(B::load_doubleword_left)},
    {I::ldr, load(B::load_doubleword_right)},
    {I::lwl, load(B::load_word_left)},
    {I::lwr, load(B::load_word_right)},
    {I::lwc1, load(B::load_word, O::ft_u32_low)},
    {I::ldc1, load(B::load_doubleword, O::ft_u64, fr)},
};

// Both registers are compared unmodified, as equality does not depend on signedness. None of these
// branches links.
constexpr ConditionalBranchOperation rs_rt(B comparison, bool likely) {
    return {comparison, in(O::rs, O::rt), false, likely};
}
// The signed reading is essential: taken as unsigned, no value would be below zero, so bltz could
// not be taken and bgez would always be.
constexpr ConditionalBranchOperation rs_zero(B comparison, bool link, bool likely) {
    return {comparison, in(U::to_s64, O::rs, O::zero), link, likely};
}
// Comparing the bit with zero makes equal mean clear, for bc1f, and not_equal mean set, for bc1t.
constexpr ConditionalBranchOperation condition(B comparison, bool likely) {
    return {comparison, in(O::cop1_condition, O::zero), false, likely};
}

// The walk and runs_past_end both read the last two flags. With link, the taken path is a call
// that comes back behind the delay slot; with likely, the delay slot is skipped when the branch is
// not taken. bgezall and bltzall have both.
constexpr BranchEntry branch_rows[] = {
    {I::beq, rs_rt(B::equal, false)},
    {I::beql, rs_rt(B::equal, true)},
    {I::bne, rs_rt(B::not_equal, false)},
    {I::bnel, rs_rt(B::not_equal, true)},
    {I::bgez, rs_zero(B::greater_equal, false, false)},
    {I::bgezl, rs_zero(B::greater_equal, false, true)},
    {I::bgtz, rs_zero(B::greater, false, false)},
    {I::bgtzl, rs_zero(B::greater, false, true)},
    {I::blez, rs_zero(B::less_equal, false, false)},
    {I::blezl, rs_zero(B::less_equal, false, true)},
    {I::bltz, rs_zero(B::less, false, false)},
    {I::bltzl, rs_zero(B::less, false, true)},
    {I::bgezal, rs_zero(B::greater_equal, true, false)},
    {I::bgezall, rs_zero(B::greater_equal, true, true)},
    {I::bltzal, rs_zero(B::less, true, false)},
    {I::bltzall, rs_zero(B::less, true, true)},
    {I::bc1f, condition(B::equal, false)},
    {I::bc1fl, condition(B::equal, true)},
    {I::bc1t, condition(B::not_equal, false)},
    {I::bc1tl, condition(B::not_equal, true)},
};

// A row says only how to store and which operand holds the value; the address parts reach
// emit_store_op through the instruction's fields. There is no check flag here, so the walk itself
// adds the register mode check for store_doubleword_fpr.
constexpr StoreEntry store_rows[] = {
    {I::sd, {S::store_doubleword, O::rt}},
    {I::sdl, {S::store_doubleword_left, O::rt}},
    {I::sdr, {S::store_doubleword_right, O::rt}},
    {I::sw, {S::store_word, O::rt}},
    {I::swl, {S::store_word_left, O::rt}},
    {I::swr, {S::store_word_right, O::rt}},
    {I::sh, {S::store_half, O::rt}},
    {I::sb, {S::store_byte, O::rt}},
    {I::sdc1, {S::store_doubleword_fpr, O::ft_u64}},
    {I::swc1, {S::store_word_fpr, O::ft_u32_low}},
};

// Taking the array by reference lets the compiler deduce N, so a new row is counted without a
// number to update. A plain pointer would not compile here.
template <typename Entry, std::size_t N>
constexpr std::size_t count(const Entry (&)[N]) {
    return N;
}

}  // namespace

// The tables are built on the first call and shared after it; the language makes that
// initialisation happen once even with several threads. The reference stays valid until the
// program's static objects are destroyed.
const OperationTables& build_operation_tables() {
    // Filled by position, so this order must follow the members of OperationTables.
    static const OperationTables tables{
        {unary_rows, count(unary_rows)},
        {binary_rows, count(binary_rows)},
        {branch_rows, count(branch_rows)},
        {store_rows, count(store_rows)},
    };
    return tables;
}

}  // namespace MipsRecomp
