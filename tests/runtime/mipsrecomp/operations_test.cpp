// The operation tables: every row found from a real word in exactly one table, the compare
// mapping, and the operand choices the instruction set's rules depend on.
#include <gtest/gtest.h>

#include "mips_encoder.h"
#include "mipsrecomp/operations.h"
#include "recomp/context.h"

namespace {

using namespace MipsRecomp;
namespace m = kit::mips;
using B = BinaryOpKind;
using U = UnaryOpKind;
using S = StoreOpKind;
using O = Operand;

// These assertions pin enumerator numbers at compile time. Enumerators count up from zero unless
// told otherwise, so a last value of 22 means 23 kinds, and an enumerator inserted or removed
// ahead of a pinned one breaks the build here instead of silently shifting the numbers.
static_assert(static_cast<int>(O::zero) == 22, "23 operand kinds");
static_assert(static_cast<int>(U::floor_l_from_f64) == 40, "41 unary kinds");
// Pinning two neighbours in the middle, 24 and 25, also catches an insertion and a removal that
// cancel out before the last enumerator, as long as they lie on opposite sides of this point.
static_assert(static_cast<int>(U::cvt_l_from_f32) == 24 && static_cast<int>(U::trunc_w_from_f32) == 25);
static_assert(static_cast<int>(B::always_false) == 46, "47 binary kinds");
static_assert(static_cast<int>(B::load_doubleword) == 34);
static_assert(static_cast<int>(S::store_word_fpr) == 9, "10 store kinds");

// The order matters: the first four values index the rows array in the first test. The none value
// has to stay last, because it would be index 4 and that array has four slots.
enum class Table { binary, unary, branch, store, none };

// One instruction word and what the lookup must give for it. The mnemonic is compared with the
// decoder's own spelling, so it has to match exactly, dots included, as in c.ueq.s.
struct RowCase {
    const char* mnemonic;
    uint32_t word;
    Table table;
    // The number means nothing without the table beside it, since the three enums overlap: 24 is
    // cvt_l_from_f32 for a unary row but a different operation for a binary one. Cases in no table
    // use 0, the value the test falls back to when no lookup succeeds.
    int kind;  // the row's kind (binary, unary, store) or comparison (branch)
};

// Turns a kind from any of the three enums into a plain int, so that one RowCase field can hold
// them all.
template <typename E>
constexpr int k(E e) {
    return static_cast<int>(e);
}

// Short names for the operand registers below. The encoder takes operands in assembly order: the
// destination comes first in addu(v0, a0, a1), the shifted value comes before the amount in
// sllv(v0, a1, a0), and loads and stores take register, offset, base. Floating-point registers are
// given as bare numbers such as 12 and 14.
constexpr int a0 = reg::a0, a1 = reg::a1, v0 = reg::v0;

// Each case outside the none group must be a different instruction, because the test counts cases
// per table and compares the count with the table's size; a repeated one would upset the total.
// Several instructions may share a kind: add and addu are both add32, and the 32 floating-point
// compares, 16 conditions in two formats, fall onto seven kinds. The likely and linking branches
// likewise share the comparison of the plain branch, their difference being held in separate
// flags.
const RowCase row_cases[] = {
    // binary_operations, 92 rows
    {"addu", m::addu(v0, a0, a1), Table::binary, k(B::add32)},
    {"add", m::add(v0, a0, a1), Table::binary, k(B::add32)},
    {"subu", m::subu(v0, a0, a1), Table::binary, k(B::sub32)},
    {"sub", m::sub(v0, a0, a1), Table::binary, k(B::sub32)},
    {"negu", m::negu(v0, a1), Table::binary, k(B::sub32)},
    {"daddu", m::daddu(v0, a0, a1), Table::binary, k(B::add64)},
    {"dadd", m::dadd(v0, a0, a1), Table::binary, k(B::add64)},
    {"dsubu", m::dsubu(v0, a0, a1), Table::binary, k(B::sub64)},
    {"dsub", m::dsub(v0, a0, a1), Table::binary, k(B::sub64)},
    {"addi", m::addi(a1, a0, -1), Table::binary, k(B::add32)},
    {"addiu", m::addiu(a1, a0, -1), Table::binary, k(B::add32)},
    {"daddi", m::daddi(a1, a0, -1), Table::binary, k(B::add64)},
    {"daddiu", m::daddiu(a1, a0, -1), Table::binary, k(B::add64)},
    {"and", m::and_(v0, a0, a1), Table::binary, k(B::and_)},
    {"or", m::or_(v0, a0, 0), Table::binary, k(B::or_)},
    {"nor", m::nor(v0, a0, 0), Table::binary, k(B::nor)},
    {"xor", m::xor_(v0, a0, a1), Table::binary, k(B::xor_)},
    {"andi", m::andi(a1, a0, 0xFFFF), Table::binary, k(B::and_)},
    {"ori", m::ori(a1, a0, 0xFFFF), Table::binary, k(B::or_)},
    {"xori", m::xori(a1, a0, 0xFFFF), Table::binary, k(B::xor_)},
    {"sllv", m::sllv(v0, a1, a0), Table::binary, k(B::sll32)},
    {"dsllv", m::dsllv(v0, a1, a0), Table::binary, k(B::sll64)},
    {"srlv", m::srlv(v0, a1, a0), Table::binary, k(B::srl32)},
    {"dsrlv", m::dsrlv(v0, a1, a0), Table::binary, k(B::srl64)},
    {"srav", m::srav(v0, a1, a0), Table::binary, k(B::sra32)},
    {"dsrav", m::dsrav(v0, a1, a0), Table::binary, k(B::sra64)},
    {"sll", m::sll(v0, a1, 4), Table::binary, k(B::sll32)},
    {"dsll", m::dsll(v0, a1, 4), Table::binary, k(B::sll64)},
    {"dsll32", m::dsll32(v0, a1, 4), Table::binary, k(B::sll64)},
    {"srl", m::srl(v0, a1, 4), Table::binary, k(B::srl32)},
    {"dsrl", m::dsrl(v0, a1, 4), Table::binary, k(B::srl64)},
    {"dsrl32", m::dsrl32(v0, a1, 4), Table::binary, k(B::srl64)},
    {"sra", m::sra(v0, a1, 4), Table::binary, k(B::sra32)},
    {"dsra", m::dsra(v0, a1, 4), Table::binary, k(B::sra64)},
    {"dsra32", m::dsra32(v0, a1, 4), Table::binary, k(B::sra64)},
    {"slt", m::slt(v0, a0, a1), Table::binary, k(B::less)},
    {"sltu", m::sltu(v0, a0, a1), Table::binary, k(B::less)},
    {"slti", m::slti(a1, a0, -1), Table::binary, k(B::less)},
    {"sltiu", m::sltiu(a1, a0, -1), Table::binary, k(B::less)},
    {"add.s", m::add_s(0, 12, 14), Table::binary, k(B::add_float)},
    {"sub.s", m::sub_s(0, 12, 14), Table::binary, k(B::subtract_float)},
    {"mul.s", m::mul_s(0, 12, 14), Table::binary, k(B::mul_float)},
    {"div.s", m::div_s(0, 12, 14), Table::binary, k(B::div_float)},
    {"add.d", m::add_d(0, 12, 14), Table::binary, k(B::add_double)},
    {"sub.d", m::sub_d(0, 12, 14), Table::binary, k(B::subtract_double)},
    {"mul.d", m::mul_d(0, 12, 14), Table::binary, k(B::mul_double)},
    {"div.d", m::div_d(0, 12, 14), Table::binary, k(B::div_double)},
    {"c.f.s", m::c_s(m::f, 12, 14), Table::binary, k(B::always_false)},
    {"c.un.s", m::c_s(m::un, 12, 14), Table::binary, k(B::always_false)},
    {"c.eq.s", m::c_s(m::eq, 12, 14), Table::binary, k(B::equal_float)},
    {"c.ueq.s", m::c_s(m::ueq, 12, 14), Table::binary, k(B::equal_float)},
    {"c.olt.s", m::c_s(m::olt, 12, 14), Table::binary, k(B::less_float)},
    {"c.ult.s", m::c_s(m::ult, 12, 14), Table::binary, k(B::less_float)},
    {"c.ole.s", m::c_s(m::ole, 12, 14), Table::binary, k(B::less_equal_float)},
    {"c.ule.s", m::c_s(m::ule, 12, 14), Table::binary, k(B::less_equal_float)},
    {"c.sf.s", m::c_s(m::sf, 12, 14), Table::binary, k(B::always_false)},
    {"c.ngle.s", m::c_s(m::ngle, 12, 14), Table::binary, k(B::always_false)},
    {"c.seq.s", m::c_s(m::seq, 12, 14), Table::binary, k(B::equal_float)},
    {"c.ngl.s", m::c_s(m::ngl, 12, 14), Table::binary, k(B::equal_float)},
    {"c.lt.s", m::c_s(m::lt, 12, 14), Table::binary, k(B::less_float)},
    {"c.nge.s", m::c_s(m::nge, 12, 14), Table::binary, k(B::less_float)},
    {"c.le.s", m::c_s(m::le, 12, 14), Table::binary, k(B::less_equal_float)},
    {"c.ngt.s", m::c_s(m::ngt, 12, 14), Table::binary, k(B::less_equal_float)},
    {"c.f.d", m::c_d(m::f, 12, 14), Table::binary, k(B::always_false)},
    {"c.un.d", m::c_d(m::un, 12, 14), Table::binary, k(B::always_false)},
    {"c.eq.d", m::c_d(m::eq, 12, 14), Table::binary, k(B::equal_double)},
    {"c.ueq.d", m::c_d(m::ueq, 12, 14), Table::binary, k(B::equal_double)},
    {"c.olt.d", m::c_d(m::olt, 12, 14), Table::binary, k(B::less_double)},
    {"c.ult.d", m::c_d(m::ult, 12, 14), Table::binary, k(B::less_double)},
    {"c.ole.d", m::c_d(m::ole, 12, 14), Table::binary, k(B::less_equal_double)},
    {"c.ule.d", m::c_d(m::ule, 12, 14), Table::binary, k(B::less_equal_double)},
    {"c.sf.d", m::c_d(m::sf, 12, 14), Table::binary, k(B::always_false)},
    {"c.ngle.d", m::c_d(m::ngle, 12, 14), Table::binary, k(B::always_false)},
    {"c.seq.d", m::c_d(m::seq, 12, 14), Table::binary, k(B::equal_double)},
    {"c.ngl.d", m::c_d(m::ngl, 12, 14), Table::binary, k(B::equal_double)},
    {"c.lt.d", m::c_d(m::lt, 12, 14), Table::binary, k(B::less_double)},
    {"c.nge.d", m::c_d(m::nge, 12, 14), Table::binary, k(B::less_double)},
    {"c.le.d", m::c_d(m::le, 12, 14), Table::binary, k(B::less_equal_double)},
    {"c.ngt.d", m::c_d(m::ngt, 12, 14), Table::binary, k(B::less_equal_double)},
    {"ld", m::ld(a1, 8, a0), Table::binary, k(B::load_doubleword)},
    {"lw", m::lw(a1, 8, a0), Table::binary, k(B::load_word)},
    {"lwu", m::lwu(a1, 8, a0), Table::binary, k(B::load_word_unsigned)},
    {"lh", m::lh(a1, 8, a0), Table::binary, k(B::load_half)},
    {"lhu", m::lhu(a1, 8, a0), Table::binary, k(B::load_half_unsigned)},
    {"lb", m::lb(a1, 8, a0), Table::binary, k(B::load_byte)},
    {"lbu", m::lbu(a1, 8, a0), Table::binary, k(B::load_byte_unsigned)},
    {"ldl", m::ldl(a1, 8, a0), Table::binary, k(B::load_doubleword_left)},
    {"ldr", m::ldr(a1, 8, a0), Table::binary, k(B::load_doubleword_right)},
    {"lwl", m::lwl(a1, 8, a0), Table::binary, k(B::load_word_left)},
    {"lwr", m::lwr(a1, 8, a0), Table::binary, k(B::load_word_right)},
    {"lwc1", m::lwc1(12, 8, a0), Table::binary, k(B::load_word)},
    {"ldc1", m::ldc1(12, 8, a0), Table::binary, k(B::load_doubleword)},
    // unary_operations, 35 rows
    {"lui", m::lui(a1, 0x8001), Table::unary, k(U::lui)},
    {"mthi", m::mthi(a0), Table::unary, k(U::move)},
    {"mtlo", m::mtlo(a0), Table::unary, k(U::move)},
    {"mfhi", m::mfhi(v0), Table::unary, k(U::move)},
    {"mflo", m::mflo(v0), Table::unary, k(U::move)},
    {"mtc1", m::mtc1(a1, 12), Table::unary, k(U::move)},
    {"mfc1", m::mfc1(a1, 12), Table::unary, k(U::to_int32)},
    {"dmtc1", m::dmtc1(a1, 12), Table::unary, k(U::move)},
    {"dmfc1", m::dmfc1(a1, 12), Table::unary, k(U::move)},
    {"mov.s", m::mov_s(0, 12), Table::unary, k(U::move)},
    {"mov.d", m::mov_d(0, 12), Table::unary, k(U::move)},
    {"neg.s", m::neg_s(0, 12), Table::unary, k(U::negate_float)},
    {"neg.d", m::neg_d(0, 12), Table::unary, k(U::negate_double)},
    {"abs.s", m::abs_s(0, 12), Table::unary, k(U::abs_float)},
    {"abs.d", m::abs_d(0, 12), Table::unary, k(U::abs_double)},
    {"sqrt.s", m::sqrt_s(0, 12), Table::unary, k(U::sqrt_float)},
    {"sqrt.d", m::sqrt_d(0, 12), Table::unary, k(U::sqrt_double)},
    {"cvt.s.w", m::cvt_s_w(0, 12), Table::unary, k(U::cvt_f32_from_w)},
    {"cvt.w.s", m::cvt_w_s(0, 12), Table::unary, k(U::cvt_w_from_f32)},
    {"cvt.d.w", m::cvt_d_w(0, 12), Table::unary, k(U::cvt_f64_from_w)},
    {"cvt.w.d", m::cvt_w_d(0, 12), Table::unary, k(U::cvt_w_from_f64)},
    {"cvt.d.s", m::cvt_d_s(0, 12), Table::unary, k(U::cvt_f64_from_f32)},
    {"cvt.s.d", m::cvt_s_d(0, 12), Table::unary, k(U::cvt_f32_from_f64)},
    {"cvt.d.l", m::cvt_d_l(0, 12), Table::unary, k(U::cvt_f64_from_l)},
    {"cvt.l.d", m::cvt_l_d(0, 12), Table::unary, k(U::cvt_l_from_f64)},
    {"cvt.s.l", m::cvt_s_l(0, 12), Table::unary, k(U::cvt_f32_from_l)},
    {"cvt.l.s", m::cvt_l_s(0, 12), Table::unary, k(U::cvt_l_from_f32)},
    {"trunc.w.s", m::trunc_w_s(0, 12), Table::unary, k(U::trunc_w_from_f32)},
    {"trunc.w.d", m::trunc_w_d(0, 12), Table::unary, k(U::trunc_w_from_f64)},
    {"round.w.s", m::round_w_s(0, 12), Table::unary, k(U::round_w_from_f32)},
    {"round.w.d", m::round_w_d(0, 12), Table::unary, k(U::round_w_from_f64)},
    {"ceil.w.s", m::ceil_w_s(0, 12), Table::unary, k(U::ceil_w_from_f32)},
    {"ceil.w.d", m::ceil_w_d(0, 12), Table::unary, k(U::ceil_w_from_f64)},
    {"floor.w.s", m::floor_w_s(0, 12), Table::unary, k(U::floor_w_from_f32)},
    {"floor.w.d", m::floor_w_d(0, 12), Table::unary, k(U::floor_w_from_f64)},
    // conditional_branch_operations, 20 rows
    {"beq", m::beq(a0, 0, 4), Table::branch, k(B::equal)},
    {"beql", m::beql(a0, a1, 4), Table::branch, k(B::equal)},
    {"bne", m::bne(a0, 0, 4), Table::branch, k(B::not_equal)},
    {"bnel", m::bnel(a0, a1, 4), Table::branch, k(B::not_equal)},
    {"bgez", m::bgez(a0, 4), Table::branch, k(B::greater_equal)},
    {"bgezl", m::bgezl(a0, 4), Table::branch, k(B::greater_equal)},
    {"bgtz", m::bgtz(a0, 4), Table::branch, k(B::greater)},
    {"bgtzl", m::bgtzl(a0, 4), Table::branch, k(B::greater)},
    {"blez", m::blez(a0, 4), Table::branch, k(B::less_equal)},
    {"blezl", m::blezl(a0, 4), Table::branch, k(B::less_equal)},
    {"bltz", m::bltz(a0, 4), Table::branch, k(B::less)},
    {"bltzl", m::bltzl(a0, 4), Table::branch, k(B::less)},
    {"bgezal", m::bgezal(0, 4), Table::branch, k(B::greater_equal)},
    {"bgezall", m::bgezall(a0, 4), Table::branch, k(B::greater_equal)},
    {"bltzal", m::bltzal(a0, 4), Table::branch, k(B::less)},
    {"bltzall", m::bltzall(a0, 4), Table::branch, k(B::less)},
    {"bc1f", m::bc1f(4), Table::branch, k(B::equal)},
    {"bc1fl", m::bc1fl(4), Table::branch, k(B::equal)},
    {"bc1t", m::bc1t(4), Table::branch, k(B::not_equal)},
    {"bc1tl", m::bc1tl(4), Table::branch, k(B::not_equal)},
    // store_operations, 10 rows
    {"sd", m::sd(a1, 8, a0), Table::store, k(S::store_doubleword)},
    {"sdl", m::sdl(a1, 8, a0), Table::store, k(S::store_doubleword_left)},
    {"sdr", m::sdr(a1, 8, a0), Table::store, k(S::store_doubleword_right)},
    {"sw", m::sw(a1, 8, a0), Table::store, k(S::store_word)},
    {"swl", m::swl(a1, 8, a0), Table::store, k(S::store_word_left)},
    {"swr", m::swr(a1, 8, a0), Table::store, k(S::store_word_right)},
    {"sh", m::sh(a1, 8, a0), Table::store, k(S::store_half)},
    {"sb", m::sb(a1, 8, a0), Table::store, k(S::store_byte)},
    {"sdc1", m::sdc1(12, 8, a0), Table::store, k(S::store_doubleword_fpr)},
    {"swc1", m::swc1(12, 8, a0), Table::store, k(S::store_word_fpr)},
    // Handled by the recompiler itself, or not at all.
    {"b", m::b(4), Table::none, 0},
    {"j", m::j(0x80001000), Table::none, 0},
    {"jal", m::jal(0x80001000), Table::none, 0},
    {"jr", m::jr(reg::ra), Table::none, 0},
    {"jalr", m::jalr(reg::t9), Table::none, 0},
    {"mult", m::mult(a0, a1), Table::none, 0},
    {"ddivu", m::ddivu(a0, a1), Table::none, 0},
    {"syscall", m::syscall(), Table::none, 0},
    {"break", m::break_(), Table::none, 0},
    {"nop", m::nop(), Table::none, 0},
    {"mfc0", m::mfc0(a1, 12), Table::none, 0},
    {"mtc0", m::mtc0(a1, 12), Table::none, 0},
    {"cfc1", m::cfc1(a1, 31), Table::none, 0},
    {"ctc1", m::ctc1(a1, 31), Table::none, 0},
    {"trunc.l.s", m::trunc_l_s(0, 12), Table::none, 0},
    {"ll", m::ll(a1, 8, a0), Table::none, 0},
    {"sync", m::sync(), Table::none, 0},
    {"teq", m::teq(a0, a1), Table::none, 0},
    {"cache", m::cache(0x19, 0, a0), Table::none, 0},
};

// Works in two directions. Each word is decoded and looked up in all four tables, which shows that
// it lands where expected and nowhere else; the counts at the end are then matched against the
// table sizes, which shows that no row is left without a case.
TEST(OperationTablesTest, EveryRowIsFoundFromARealWordInExactlyOneTable) {
    // The decoder is configured before the first decode. Both tests do this themselves, since
    // GoogleTest can run either one alone or in another order.
    configure_decoder();
    // This reference serves the size checks only; the lookups in the loop go through the accessor
    // functions.
    const OperationTables& tables = build_operation_tables();
    // Adding a row to a table means changing three places together: the size here, the cases above
    // and the matching count after the loop.
    EXPECT_EQ(tables.binary_operations.size(), 92u);
    EXPECT_EQ(tables.unary_operations.size(), 35u);
    EXPECT_EQ(tables.conditional_branch_operations.size(), 20u);
    EXPECT_EQ(tables.store_operations.size(), 10u);

    // Cases seen per table, indexed by the Table value: binary 0, unary 1, branch 2, store 3.
    int rows[4] = {};
    for (const RowCase& c : row_cases) {
        const Instruction in = decode(c.word, 0x80001000);
        // Adds the mnemonic to the message of any failure in this pass of the loop, as the checks
        // below are the same lines for every case.
        SCOPED_TRACE(c.mnemonic);
        // Confirms that the encoder and the decoder agree on the instruction before its row is
        // judged. The kind could not show a mix-up between add and addu, which share one. Being an
        // ASSERT, a mismatch ends the whole test and not just this case.
        ASSERT_STREQ(in.mnemonic(), c.mnemonic);
        // The key is the decoded instruction's id, not the word, so the registers and immediates
        // chosen in the cases do not matter unless they change which instruction is decoded. A
        // null result means the table has no row for that id.
        const BinaryOperation* binary = binary_operations().find(in.id);
        const UnaryOperation* unary = unary_operations().find(in.id);
        const ConditionalBranchOperation* branch = conditional_branch_operations().find(in.id);
        const StoreOperation* store = store_operations().find(in.id);
        // Comparing two booleans checks presence and absence at once. For lw the binary lookup
        // must succeed and the other three must fail; for jal all four must fail.
        EXPECT_EQ(binary != nullptr, c.table == Table::binary);
        EXPECT_EQ(unary != nullptr, c.table == Table::unary);
        EXPECT_EQ(branch != nullptr, c.table == Table::branch);
        EXPECT_EQ(store != nullptr, c.table == Table::store);
        // Takes the kind from whichever lookup succeeded. When the four checks above hold, at most
        // one pointer is set, so the order of this chain has no effect. Branch rows keep their
        // kind in the comparison field.
        const int kind = binary ? k(binary->kind)
                         : unary ? k(unary->kind)
                         : branch ? k(branch->comparison)
                         : store  ? k(store->kind)
                                  : 0;
        EXPECT_EQ(kind, c.kind);
        // Counts by the expected table, not the one found; a wrong table has already been reported
        // by the checks above. The 19 none cases must be skipped to stay inside the array.
        if (c.table != Table::none) rows[static_cast<int>(c.table)]++;
    }
    // Every row was reached from a word.
    EXPECT_EQ(rows[0], 92);
    // With the binary count, these add up to 157 cases, one for each row of the four tables.
    EXPECT_EQ(rows[1], 35);
    EXPECT_EQ(rows[2], 20);
    EXPECT_EQ(rows[3], 10);
}

// Decodes a word and returns its binary row by reference, so that the checks below can read fields
// directly. A missing row is reported as a failure and an empty row is returned in its place,
// which lets the remaining checks run without a null dereference.
const BinaryOperation& binary_row(uint32_t word) {
    const BinaryOperation* row = binary_operations().find(decode(word, 0).id);
    // This has to be an EXPECT: the fatal ASSERT macros return without a value, which does not
    // compile in a function that returns something.
    EXPECT_NE(row, nullptr);
    // Static because the function returns a reference, which must stay valid after the call.
    static const BinaryOperation none{};
    return row ? *row : none;
}

// Checks the fields that the kind alone does not settle: which operand each input reads, how it is
// converted first, where the result goes and which checks are asked for. In the operand arrays,
// index 0 is the left input and index 1 the right.
TEST(OperationTablesTest, OperandsFollowTheInstructionSetsRules) {
    configure_decoder();
    // slti compares signed and sltiu unsigned, both against the sign-extended immediate.
    EXPECT_EQ(binary_row(m::slti(a1, a0, -1)).operands.modifiers[0], U::to_s64);
    // The immediate is sign-extended even though the compare is unsigned, so -1 becomes
    // 0xFFFFFFFFFFFFFFFF and sltiu with -1 is true for every register value except that one.
    EXPECT_EQ(binary_row(m::sltiu(a1, a0, -1)).operands.modifiers[0], U::to_u64);
    EXPECT_EQ(binary_row(m::slti(a1, a0, -1)).operands.inputs[1], O::imm_s16);
    EXPECT_EQ(binary_row(m::sltiu(a1, a0, -1)).operands.inputs[1], O::imm_s16);
    // Here the right input is a register too, so it needs the signed conversion as well as the
    // left.
    EXPECT_EQ(binary_row(m::slt(v0, a0, a1)).operands.modifiers[1], U::to_s64);
    // Logical immediates are zero-extended; arithmetic immediates and load offsets sign-extended.
    for (uint32_t word : {m::andi(a1, a0, 1), m::ori(a1, a0, 1), m::xori(a1, a0, 1)})
        EXPECT_EQ(binary_row(word).operands.inputs[1], O::imm_u16);
    for (uint32_t word : {m::addi(a1, a0, 1), m::addiu(a1, a0, 1), m::daddi(a1, a0, 1), m::daddiu(a1, a0, 1),
                          m::lw(a1, 1, a0), m::lbu(a1, 1, a0), m::ldc1(2, 1, a0)})
        EXPECT_EQ(binary_row(word).operands.inputs[1], O::imm_s16);
    // dsll32 shifts by sa + 32; srl shifts the low 32 bits as unsigned; sra reads them signed.
    EXPECT_EQ(binary_row(m::dsll32(v0, a1, 4)).operands.inputs[1], O::sa_plus_32);
    // Registers are 64 bits wide and hold 32-bit values sign-extended. Shifting 0xFFFFFFFF80000000
    // right by 4 would bring ones into the low word and give 0xF8000000; cutting it to 32 bits
    // first gives the right 0x08000000.
    EXPECT_EQ(binary_row(m::srl(v0, a1, 4)).operands.modifiers[0], U::to_u32);
    EXPECT_EQ(binary_row(m::sra(v0, a1, 4)).operands.modifiers[0], U::to_s64);
    // Shifts by register use only the low bits of the amount: six for 64-bit shifts and five for
    // 32-bit ones. An amount of 33 shifts by 33 in dsrav but by 1 in srlv.
    EXPECT_EQ(binary_row(m::dsrav(v0, a1, a0)).operands.modifiers[1], U::mask6);
    EXPECT_EQ(binary_row(m::srlv(v0, a1, a0)).operands.modifiers[1], U::mask5);
    // negu: rd = 0 - rt through the rs field, which holds register 0.
    const BinaryOperation& negu = binary_row(m::negu(v0, a1));
    // The order of the inputs matters, as subtraction is not symmetric: with rs first, an rt of 5
    // gives 0 - 5 = -5.
    EXPECT_EQ(negu.operands.inputs[0], O::rs);
    EXPECT_EQ(negu.operands.inputs[1], O::rt);
    // Floating-point loads and compares.
    EXPECT_EQ(binary_row(m::lwc1(2, 0, a0)).output, O::ft_u32_low);
    // The word load writes only the low 32 bits of the register, the doubleword load all 64.
    EXPECT_EQ(binary_row(m::ldc1(2, 0, a0)).output, O::ft_u64);
    EXPECT_TRUE(binary_row(m::ldc1(2, 0, a0)).check_fr);
    const BinaryOperation& compare = binary_row(m::c_d(m::ueq, 12, 14));
    // A compare writes the coprocessor's condition flag, not a register; bc1f and bc1t and their
    // likely forms branch on that flag.
    EXPECT_EQ(compare.output, O::cop1_condition);
    EXPECT_EQ(compare.operands.inputs[0], O::fs_double);
    EXPECT_TRUE(compare.check_fr);
    // An unordered operand is an ordinary input for a compare, and c.ueq is defined for it, so no
    // NaN check is asked for here, unlike for the division below.
    EXPECT_FALSE(compare.check_nan);
    EXPECT_TRUE(binary_row(m::div_s(0, 12, 14)).check_nan);

    // This branch both links and is likely, so one row covers both flags: it writes the return
    // address, and its delay slot runs only when the branch is taken.
    const ConditionalBranchOperation* bgezall = conditional_branch_operations().find(decode(m::bgezall(a0, 4), 0).id);
    ASSERT_NE(bgezall, nullptr);
    EXPECT_TRUE(bgezall->link);
    EXPECT_TRUE(bgezall->likely);
    // The signed conversion is essential against zero: read as unsigned, every value would be
    // greater than or equal to zero and the branch would always be taken.
    EXPECT_EQ(bgezall->operands.modifiers[0], U::to_s64);
    EXPECT_EQ(bgezall->operands.inputs[1], O::zero);
    const ConditionalBranchOperation* bc1t = conditional_branch_operations().find(decode(m::bc1t(4), 0).id);
    ASSERT_NE(bc1t, nullptr);
    // The instruction names no general register; its left input is the flag left by an earlier
    // compare.
    EXPECT_EQ(bc1t->operands.inputs[0], O::cop1_condition);
    EXPECT_FALSE(bc1t->likely);

    // Stores mirror the loads above: the doubleword form reads the whole register and the word
    // form only its low 32 bits.
    EXPECT_EQ(store_operations().find(decode(m::sdc1(2, 0, a0), 0).id)->value, O::ft_u64);
    EXPECT_EQ(store_operations().find(decode(m::swc1(2, 0, a0), 0).id)->value, O::ft_u32_low);
    const UnaryOperation* mfc1 = unary_operations().find(decode(m::mfc1(a1, 12), 0).id);
    ASSERT_NE(mfc1, nullptr);
    // The move reads the low word of the floating-point register and writes the general register
    // in the rt field, not rd. Its kind in the cases above is to_int32 and not move, because the
    // 32-bit value is sign-extended into the 64-bit register: 0x80000000 arrives as
    // 0xFFFFFFFF80000000.
    EXPECT_EQ(mfc1->input, O::fs_u32_low);
    EXPECT_EQ(mfc1->output, O::rt);
}

}  // namespace
