#pragma once
// The operation tables: what every ordinary instruction computes and where its operands come
// from, so that a code generator needs one routine per kind of operation instead of one per
// instruction.
//
// Four tables, keyed by the decoder's identifier (decoder.h, with configure_decoder's set of
// pseudo forms): unary_operations, binary_operations, conditional_branch_operations and
// store_operations. The recompiler tries them in the order binary, unary, conditional branch,
// store; no identifier has rows in two tables. Jumps (j, b, jal, jr, jalr), multiply and
// divide, mfc0/mtc0, cfc1/ctc1, syscall, break and nop have no rows: the recompiler handles
// them itself. Everything else without a row (ll, sc, sync, traps, cache, the 64-bit
// conversions trunc.l.s and the like, ...) cannot be recompiled.
//
// Integer overflow never traps: add, addi, sub, dadd, daddi, dsub share the rows of their
// non-trapping forms. The 16 compare conditions of each precision map to four kinds, dropping
// the ordered/unordered and signalling distinctions: f, un, sf, ngle -> always_false;
// eq, ueq, seq, ngl -> equal; olt, ult, lt, nge -> less; ole, ule, le, ngt -> less_equal.
#include <array>
#include <cstddef>
#include <cstdint>

#include "mipsrecomp/decoder.h"

namespace MipsRecomp {

// Where an operand comes from. fd/fs/ft name floating-point registers: as a single (fs), a
// double (fs_double), the raw low 32 bits (fs_u32_low; an odd register's word is reached
// through the context's odd-register pointer) or the raw 64 bits (fs_u64). General registers
// are 64 bits; register 0 reads as 0 and writes to it are dropped.
enum class Operand : uint8_t {
    rd, rs, rt,
    fd, fs, ft,
    fd_double, fs_double, ft_double,
    fd_u32_low, fs_u32_low, ft_u32_low,
    fd_u64, fs_u64, ft_u64,
    imm_u16,     // zero-extended immediate
    imm_s16,     // sign-extended immediate
    sa,          // shift amount
    sa_plus_32,  // shift amount + 32 (dsll32, dsrl32, dsra32)
    cop1_condition,
    hi, lo,
    zero,
};

// Unary operations; the first eight also serve as modifiers of a binary operation's or a
// branch's inputs (how the input is read before the operation).
enum class UnaryOpKind : uint8_t {
    move,      // the input unchanged
    to_s32,    // low 32 bits, sign-extended
    to_u32,    // read as unsigned 32 bits (modifier)
    to_s64,    // read as signed 64 bits (modifier: signed comparisons and arithmetic shifts)
    to_u64,    // read as unsigned 64 bits (modifier)
    lui,       // immediate << 16, sign-extended from 32 bits
    mask5,     // low 5 bits (modifier: variable shift amounts)
    mask6,     // low 6 bits (modifier: 64-bit variable shift amounts)
    to_int32,  // low 32 bits, sign-extended (mfc1)
    negate_float, negate_double,
    abs_float, abs_double,
    sqrt_float, sqrt_double,
    cvt_f32_from_w, cvt_w_from_f32,
    cvt_f64_from_w, cvt_w_from_f64,
    cvt_f64_from_f32, cvt_f32_from_f64,
    cvt_f64_from_l, cvt_l_from_f64,
    cvt_f32_from_l, cvt_l_from_f32,
    // Rounding toward zero, to nearest (halfway away from zero), up, down.
    trunc_w_from_f32, trunc_w_from_f64, trunc_l_from_f32, trunc_l_from_f64,
    round_w_from_f32, round_w_from_f64, round_l_from_f32, round_l_from_f64,
    ceil_w_from_f32, ceil_w_from_f64, ceil_l_from_f32, ceil_l_from_f64,
    floor_w_from_f32, floor_w_from_f64, floor_l_from_f32, floor_l_from_f64,
};

enum class BinaryOpKind : uint8_t {
    add32, sub32,  // low 32 bits, result sign-extended, no overflow trap
    add64, sub64,
    add_float, add_double, subtract_float, subtract_double,
    mul_float, mul_double, div_float, div_double,
    and_, or_, nor, xor_,
    sll32, sll64,
    srl32, srl64,  // srl32 shifts the low 32 bits and sign-extends the 32-bit result
    sra32, sra64,
    // 1 or 0; signed when the first input's modifier is to_s64, unsigned otherwise.
    equal, not_equal, less, less_equal, greater, greater_equal,
    equal_float, less_float, less_equal_float,
    equal_double, less_double, less_equal_double,
    // From the address first input + second input.
    load_doubleword, load_word, load_word_unsigned, load_half, load_half_unsigned, load_byte, load_byte_unsigned,
    load_doubleword_left, load_doubleword_right, load_word_left, load_word_right,
    always_true, always_false,
};

enum class StoreOpKind : uint8_t {
    store_doubleword, store_doubleword_left, store_doubleword_right,
    store_word, store_word_left, store_word_right,
    store_half, store_byte,
    store_doubleword_fpr, store_word_fpr,
};

// check_fr: emit the float-register-mode check for every float operand (output and inputs);
// check_nan: emit the NaN check for every float input.
struct UnaryOperation {
    UnaryOpKind kind;
    Operand output;
    Operand input;
    bool check_fr;
    bool check_nan;
};

// Two inputs, each read through its modifier.
struct BinaryOperands {
    std::array<UnaryOpKind, 2> modifiers;
    std::array<Operand, 2> inputs;
};

struct BinaryOperation {
    BinaryOpKind kind;
    Operand output;
    BinaryOperands operands;
    bool check_fr;
    bool check_nan;
};

// link: the taken branch is a call (as jal); likely: the delay slot runs only when taken.
struct ConditionalBranchOperation {
    BinaryOpKind comparison;  // one of the six integer comparisons
    BinaryOperands operands;
    bool link;
    bool likely;
};

// The address is always rs + the sign-extended immediate.
struct StoreOperation {
    StoreOpKind kind;
    Operand value;
};

// One table: a row per identifier, or none.
template <typename Row>
class OperationTable {
public:
    struct Entry {
        InstrId id;
        Row row;
    };
    OperationTable(const Entry* entries, std::size_t count) : entries_(entries), count_(count) {
        index_.fill(-1);
        for (std::size_t i = 0; i < count; i++) index_[static_cast<std::size_t>(entries[i].id)] = static_cast<int16_t>(i);
    }
    // The row of an identifier, nullptr when the table has none.
    const Row* find(InstrId id) const {
        const int16_t i = index_[static_cast<std::size_t>(id)];
        return i < 0 ? nullptr : &entries_[i].row;
    }
    std::size_t size() const { return count_; }
    const Entry* begin() const { return entries_; }
    const Entry* end() const { return entries_ + count_; }

private:
    const Entry* entries_;
    std::size_t count_;
    std::array<int16_t, instr_id_count> index_;
};

struct OperationTables {
    OperationTable<UnaryOperation> unary_operations;
    OperationTable<BinaryOperation> binary_operations;
    OperationTable<ConditionalBranchOperation> conditional_branch_operations;
    OperationTable<StoreOperation> store_operations;
};

// Builds the four tables from the records compiled into the program (once; later calls return
// the same tables). The runtime calls it at start; the accessors below build on first use too.
const OperationTables& build_operation_tables();
inline const OperationTable<UnaryOperation>& unary_operations() { return build_operation_tables().unary_operations; }
inline const OperationTable<BinaryOperation>& binary_operations() { return build_operation_tables().binary_operations; }
inline const OperationTable<ConditionalBranchOperation>& conditional_branch_operations() {
    return build_operation_tables().conditional_branch_operations;
}
inline const OperationTable<StoreOperation>& store_operations() { return build_operation_tables().store_operations; }

}  // namespace MipsRecomp
