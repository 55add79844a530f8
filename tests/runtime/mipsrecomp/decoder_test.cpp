// The MIPS decoder: pseudo forms under the recompiler's configuration, branch and jump
// targets, fields and written registers, its text, and every identifier against capstone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "capstone_oracle.h"
#include "mips_cases.h"
#include "mipsrecomp/decoder.h"
#include "recomp/context.h"

namespace {

using MipsRecomp::decode;
using MipsRecomp::DecoderOptions;
using MipsRecomp::InstrId;
namespace m = kit::mips;

// Puts back the options a test changed.
class DecoderTest : public testing::Test {
protected:
    // The options are reached through free functions and so are shared by the whole test binary; a
    // value left behind would change how later tests decode. GoogleTest runs TearDown even after a
    // fatal assertion, so the saved copy goes back in that case too.
    void SetUp() override { saved_ = MipsRecomp::decoder_options(); }
    void TearDown() override { MipsRecomp::set_decoder_options(saved_); }

private:
    DecoderOptions saved_;
};

// One instruction word with the identifier expected under each of two option sets. Where the two
// differ, as for beq $4,$0 (beq, then beqz), the configuration keeps the plain name.
struct PseudoCase {
    const char* what;
    uint32_t word;
    InstrId configured;  // under configure_decoder
    InstrId all_forms;   // with every pseudo form on
};

// The same table is decoded twice, first with the recompiler's options and then with the defaults,
// which turn every short form on. The rows after the named encodings are near misses, such as zero
// in the other operand or a shift of 1, and must keep their full name in both passes.
TEST_F(DecoderTest, PseudoFormsFollowTheConfiguration) {
    const PseudoCase cases[] = {
        {"beq $0,$0", m::beq(0, 0, 4), InstrId::b, InstrId::b},
        {"subu $2,$0,$3", m::subu(reg::v0, 0, reg::v1), InstrId::negu, InstrId::negu},
        {"beq $4,$0", m::beq(reg::a0, 0, 4), InstrId::beq, InstrId::beqz},
        {"bne $4,$0", m::bne(reg::a0, 0, 4), InstrId::bne, InstrId::bnez},
        {"or $2,$3,$0", m::or_(reg::v0, reg::v1, 0), InstrId::or_, InstrId::move},
        {"nor $2,$3,$0", m::nor(reg::v0, reg::v1, 0), InstrId::nor, InstrId::not_},
        {"bgezal $0", m::bgezal(0, 4), InstrId::bgezal, InstrId::bal},
        {"word 0", 0, InstrId::nop, InstrId::nop},
        // Only the named encodings take the short names.
        {"beq $0,$4", m::beq(0, reg::a0, 4), InstrId::beq, InstrId::beq},
        {"subu $2,$3,$0", m::subu(reg::v0, reg::v1, 0), InstrId::subu, InstrId::subu},
        {"or $2,$0,$3", m::or_(reg::v0, 0, reg::v1), InstrId::or_, InstrId::or_},
        {"addu $2,$3,$0", m::addu(reg::v0, reg::v1, 0), InstrId::addu, InstrId::addu},
        {"bgezal $4", m::bgezal(reg::a0, 4), InstrId::bgezal, InstrId::bgezal},
        {"sll $0,$0,1", m::sll(0, 0, 1), InstrId::sll, InstrId::sll},
        {"sll $2,$0,0", m::sll(reg::v0, 0, 0), InstrId::sll, InstrId::sll},
    };
    MipsRecomp::configure_decoder();
    for (const PseudoCase& c : cases) EXPECT_EQ(decode(c.word, 0x80001000).id, c.configured) << c.what;
    MipsRecomp::set_decoder_options(DecoderOptions{});
    for (const PseudoCase& c : cases) EXPECT_EQ(decode(c.word, 0x80001000).id, c.all_forms) << c.what;

    // Each form on its own switch: b off leaves beq $0,$0 a beq (or a beqz when that is on).
    DecoderOptions no_b;
    no_b.b = false;
    // beqz goes off as well because beq $0,$0 also fits its pattern, with rt zero. When both forms
    // are on, b wins, as the first table row shows; with only beqz on, the same word reads as
    // beqz.
    no_b.beqz = false;
    MipsRecomp::set_decoder_options(no_b);
    EXPECT_EQ(decode(m::beq(0, 0, 4), 0).id, InstrId::beq);
    no_b.beqz = true;
    MipsRecomp::set_decoder_options(no_b);
    EXPECT_EQ(decode(m::beq(0, 0, 4), 0).id, InstrId::beqz);
}

// A target of 0 doubles as "has none", and the has_target() check is derived from it. A jump or
// branch whose real target is address 0 therefore cannot be a row here.
struct TargetCase {
    const char* what;
    uint32_t address;
    uint32_t word;
    bool branch, jump;
    uint32_t target;  // 0 where there is none
};

// A branch target is the address plus 4 plus the signed offset times 4: 0x80001000 + 4 + 3 * 4 =
// 0x80001010, and an offset of 0xFFFF (-1) lands on the branch itself. A jump keeps the top four
// bits of address + 4 and takes the rest from the word, so jal 0x80000400 placed at 0xA0000010
// reaches 0xA0000400.
TEST_F(DecoderTest, TargetsArePcRelativeForBranchesAndRegionalForJumps) {
    MipsRecomp::configure_decoder();
    const TargetCase cases[] = {
        {"beq forward", 0x80001000, m::beq(reg::a0, reg::a1, 3), true, false, 0x80001010},
        {"bne to itself", 0x80001000, m::bne(reg::a0, 0, 0xFFFF), true, false, 0x80001000},
        {"bgez back the furthest", 0x80020000, m::bgez(reg::a0, 0x8000), true, false, 0x80000004},
        {"b forward the furthest", 0x80000000, m::b(0x7FFF), true, false, 0x80020000},
        {"bc1tl", 0x80001000, m::bc1tl(2), true, false, 0x8000100C},
        {"bltzall", 0x80001000, m::bltzall(reg::a0, 0xFFFE), true, false, 0x80000FFC},
        {"j", 0x80001000, m::j(0x80000400), false, true, 0x80000400},
        {"jal the region's last word", 0x80001000, m::jal(0x8FFFFFFC), false, true, 0x8FFFFFFC},
        {"jal from another region", 0xA0000010, m::jal(0x80000400), false, true, 0xA0000400},
        // The region is the delay slot's: a jump in a region's last word reaches the next one.
        {"j in a region's last word", 0x8FFFFFFC, m::j(0x00000400), false, true, 0x90000400},
        {"jr", 0x80001000, m::jr(reg::ra), false, true, 0},
        {"jalr", 0x80001000, m::jalr(reg::t9), false, true, 0},
        {"addiu", 0x80001000, m::addiu(reg::a0, reg::a0, 3), false, false, 0},
    };
    for (const TargetCase& c : cases) {
        const MipsRecomp::Instruction in = decode(c.word, c.address);
        EXPECT_EQ(in.is_branch(), c.branch) << c.what;
        EXPECT_EQ(in.is_jump(), c.jump) << c.what;
        // jr and jalr count as jumps but have no target, since theirs is in a register and known
        // only at run time.
        EXPECT_EQ(in.has_target(), c.target != 0) << c.what;
        EXPECT_EQ(in.target(), c.target) << c.what;
    }
}

// The expected fields are the raw bits at their fixed positions, whether or not the instruction's
// format uses them.
struct FieldCase {
    uint32_t word;
    int rs, rt, rd, sa;
    uint16_t imm;
    int32_t simm;
    bool writes_rd, writes_rt;
};

// Fields overlap, so unused ones still have definite values: the immediate -24 is 0xFFE8, whose
// upper bits read as rd = 31 and sa = 31. The write flags depend on the instruction instead: sc
// writes rt because it returns its success flag there, sw only reads it, and mult writes neither
// because its result goes to HI and LO.
TEST_F(DecoderTest, FieldsAndTheGeneralRegistersAnInstructionWrites) {
    MipsRecomp::configure_decoder();
    const FieldCase cases[] = {
        {m::addu(reg::v0, reg::a0, reg::a1), 4, 5, 2, 0, 0x1021, 0x1021, true, false},
        {m::addiu(reg::sp, reg::sp, -24), 29, 29, 31, 31, 0xFFE8, -24, false, true},
        {m::lw(reg::ra, 0x14, reg::sp), 29, 31, 0, 0, 0x14, 0x14, false, true},
        {m::sw(reg::ra, 0x14, reg::sp), 29, 31, 0, 0, 0x14, 0x14, false, false},
        {m::sll(reg::v0, reg::v1, 31), 0, 3, 2, 31, 0x17C0, 0x17C0, true, false},
        {m::jalr(reg::t9), 25, 0, 31, 0, 0xF809, -2039, true, false},
        {m::sc(reg::t0, 0, reg::a0), 4, 8, 0, 0, 0, 0, false, true},
        {m::mfc1(reg::v0, 12), 0, 2, 12, 0, 0x6000, 0x6000, false, true},
        {m::cfc1(reg::v0, 31), 2, 2, 31, 0, 0xF800, -2048, false, true},
        // The floating-point registers named by rt are not general registers.
        {m::lwc1(12, 8, reg::a0), 4, 12, 0, 0, 8, 8, false, false},
        {m::mtc1(reg::v0, 12), 4, 2, 12, 0, 0x6000, 0x6000, false, false},
        {m::mult(reg::a0, reg::a1), 4, 5, 0, 0, 0x18, 0x18, false, false},
        {m::lui(reg::at, 0x8001), 0, 1, 16, 0, 0x8001, -32767, false, true},
    };
    for (const FieldCase& c : cases) {
        const MipsRecomp::Instruction in = decode(c.word, 0x80001000);
        // The rows carry no name, so the instruction's text is attached to any failure in this
        // iteration.
        SCOPED_TRACE(MipsRecomp::disassemble(in));
        EXPECT_EQ(in.rs(), c.rs);
        EXPECT_EQ(in.rt(), c.rt);
        EXPECT_EQ(in.rd(), c.rd);
        EXPECT_EQ(in.sa(), c.sa);
        EXPECT_EQ(in.imm(), c.imm);
        EXPECT_EQ(in.simm(), c.simm);
        EXPECT_EQ(in.writes_rd(), c.writes_rd);
        EXPECT_EQ(in.writes_rt(), c.writes_rt);
    }
    // The floating-point names are other views of the same bits: ft lies where rt does, fs where
    // rd does and fd where sa does.
    const MipsRecomp::Instruction add_s = decode(m::add_s(4, 12, 14), 0);
    EXPECT_EQ(add_s.fd(), 4);
    EXPECT_EQ(add_s.fs(), 12);
    EXPECT_EQ(add_s.ft(), 14);
}

// The table fixes the number style: small values print in decimal (-4, 7) and larger ones in hex
// (-0x18, 0x14), while a branch shows its absolute target instead of its offset. A word that is no
// instruction prints as .word with its value.
TEST_F(DecoderTest, DisassemblyReadsAsAssembly) {
    MipsRecomp::configure_decoder();
    const std::pair<uint32_t, const char*> cases[] = {
        {m::addiu(reg::sp, reg::sp, -24), "addiu $sp, $sp, -0x18"},
        {m::lw(reg::ra, 0x14, reg::sp), "lw $ra, 0x14($sp)"},
        {m::sw(reg::fp, -4, reg::sp), "sw $fp, -4($sp)"},
        {m::ori(reg::v0, reg::v0, 0xFFFF), "ori $v0, $v0, 0xffff"},
        {m::beq(reg::a0, 0, 3), "beq $a0, $zero, 0x80001010"},
        {m::jalr(reg::t9), "jalr $t9"},
        {m::jr(reg::ra), "jr $ra"},
        {0, "nop"},
        {m::syscall(), "syscall"},
        {m::break_(7 << 10), "break 7"},
        {m::c_s(m::ngle, 12, 14), "c.ngle.s $f12, $f14"},
        {m::mfc0(reg::t0, 12), "mfc0 $t0, $12"},
        {m::cfc1(reg::t0, 31), "cfc1 $t0, $31"},
        {0x7C000000, ".word 0x7c000000"},
    };
    for (const auto& [word, text] : cases) EXPECT_EQ(MipsRecomp::disassemble(decode(word, 0x80001000)), text);

    char out[MipsRecomp::disassembly_capacity];
    // The label takes the place of the numeric target. The returned length leaves out the
    // terminator: 16 characters up to the label plus its 10 make 26.
    EXPECT_EQ(MipsRecomp::disassemble(decode(m::beq(reg::a0, 0, 3), 0x80001000), out, "L_80001010"), 26u);
    EXPECT_STREQ(out, "beq $a0, $zero, L_80001010");
    // A label too long for the buffer is cut, never written past it.
    const std::string long_label(200, 'L');
    // When the text is cut, the result is the length actually written, not the length the full
    // text would have had. One byte goes to the terminator and two to "j ", which leaves capacity
    // - 3 for the label.
    const std::size_t length = MipsRecomp::disassemble(decode(m::j(0), 0), out, long_label.c_str());
    EXPECT_EQ(length, MipsRecomp::disassembly_capacity - 1);
    EXPECT_EQ(std::string(out), "j " + std::string(MipsRecomp::disassembly_capacity - 3, 'L'));
}

// Capstone's text and ours, made comparable: numbers in decimal, a memory operand's missing
// offset as 0, capstone's extra pseudo forms and coprocessor register spelling undone.
std::vector<std::string> operands_of(const std::string& text, std::string& mnemonic) {
    std::vector<std::string> out;
    // The mnemonic goes out through the reference parameter. A text without a space, such as nop,
    // is all mnemonic and returns no operands.
    const std::size_t space = text.find(' ');
    mnemonic = text.substr(0, space);
    if (space == std::string::npos) return out;
    std::string rest = text.substr(space + 1);
    std::size_t at = 0;
    // Operands are split at comma and space, so "$sp, $sp, -0x18" gives three. The last one has no
    // separator after it and ends the loop through the break.
    while (at <= rest.size()) {
        const std::size_t comma = rest.find(", ", at);
        out.push_back(rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 2;
    }
    return out;
}

// Base 0 accepts decimal and 0x forms alike, so "-0x18" and "-24" both become "-24". Text that is
// not wholly a number, such as "$a0", stops the parse early and comes back unchanged. The long
// long holds addresses from 0x80000000 up without clamping them.
std::string number_text(const std::string& s) {
    if (s.empty()) return "0";
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 0);
    if (*end != '\0') return s;
    return std::to_string(v);
}

// Rebuilds the text with each number in one spelling. A memory operand is split at its parenthesis
// so that only the offset is converted: "0x14($sp)" becomes "20($sp)" and "($sp)" becomes
// "0($sp)".
std::string canonical(const std::string& mnemonic, const std::vector<std::string>& operands) {
    std::string out = mnemonic;
    for (std::size_t i = 0; i < operands.size(); i++) {
        const std::string& op = operands[i];
        const std::size_t paren = op.find('(');
        out += i == 0 ? " " : ", ";
        if (paren != std::string::npos) out += number_text(op.substr(0, paren)) + op.substr(paren);
        else out += number_text(op);
    }
    return out;
}

// Indexed by register number, so the order matters: $t8 and $t9 are 24 and 25 and come after $s7.
// The coprocessor rewrite below turns a name back into its number through this position.
const char* const gpr_names[32] = {"$zero", "$at", "$v0", "$v1", "$a0", "$a1", "$a2", "$a3", "$t0", "$t1", "$t2",
                                   "$t3",   "$t4", "$t5", "$t6", "$t7", "$s0", "$s1", "$s2", "$s3", "$s4", "$s5",
                                   "$s6",   "$s7", "$t8", "$t9", "$k0", "$k1", "$gp", "$sp", "$fp", "$ra"};

// Our decoded instruction is needed because some Capstone names stand for several encodings. "move
// $v0, $v1" may be an addu, a daddu or an or: for the first two the $zero operand is put back,
// while for the or our decoder says move as well and the text stays.
std::string capstone_canonical(const std::string& text, const MipsRecomp::Instruction& ours) {
    std::string mnemonic;
    std::vector<std::string> ops = operands_of(text, mnemonic);
    if (mnemonic == "move" && (ours.id == InstrId::addu || ours.id == InstrId::daddu)) {
        mnemonic = ours.mnemonic();
        ops.push_back("$zero");
    }
    // Capstone drops the zero source here: "neg $v0, $v1" is sub $v0, $zero, $v1, so $zero returns
    // as the second operand. negu is absent from the list because our decoder has that form
    // itself.
    if ((mnemonic == "neg" || mnemonic == "dneg" || mnemonic == "dnegu") && ops.size() == 2) {
        mnemonic = ours.mnemonic();
        ops.insert(ops.begin() + 1, "$zero");
    }
    // Capstone shows a trap's immediate unsigned; the comparison sign-extends it.
    static const std::set<std::string> immediate_traps = {"tgei", "tgeiu", "tlti", "tltiu", "teqi", "tnei"};
    // The 16-bit cast does the sign extension: 0xffff, or 65535, becomes -1.
    if (immediate_traps.count(mnemonic) && ops.size() == 2)
        ops[1] = std::to_string(static_cast<int16_t>(std::strtol(ops[1].c_str(), nullptr, 0)));
    // A jalr that links into $zero keeps no return address, and Capstone shows it as jr. The
    // destination goes back in front, but only when our decoder saw a jalr; a real jr is left
    // alone.
    if (mnemonic == "jr" && ours.id == InstrId::jalr) {
        mnemonic = "jalr";
        ops.insert(ops.begin(), "$zero");
    }
    // Both names are shifts of $zero into $zero that differ only in the amount, 1 for ssnop and 3
    // for ehb. The operands are set before the mnemonic is overwritten because the amount depends
    // on the old name.
    if ((mnemonic == "ssnop" || mnemonic == "ehb") && ours.id == InstrId::sll) {
        ops = {"$zero", "$zero", mnemonic == "ehb" ? "3" : "1"};
        mnemonic = "sll";
    }
    static const std::set<std::string> coprocessor_moves = {"mfc0", "dmfc0", "mtc0", "dmtc0",
                                                            "mfc2", "dmfc2", "mtc2", "dmtc2"};
    // Capstone adds a select operand and names the coprocessor register like a general one: "mfc0
    // $t0, $t4, 0" becomes "mfc0 $t0, $12". Only a select of 0 is dropped, so any other value
    // stays visible.
    if (coprocessor_moves.count(mnemonic) && ops.size() == 3 && ops[2] == "0") {
        ops.pop_back();
        for (int r = 0; r < 32; r++)
            if (ops[1] == gpr_names[r]) ops[1] = "$" + std::to_string(r);
    }
    return canonical(mnemonic, ops);
}

// Our text goes through the same number conversion, so a difference in hex or decimal style never
// counts as a mismatch.
std::string our_canonical(const MipsRecomp::Instruction& in) {
    std::string mnemonic;
    const std::vector<std::string> ops = operands_of(MipsRecomp::disassemble(in), mnemonic);
    return canonical(mnemonic, ops);
}

class DecoderOracleTest : public DecoderTest {
protected:
    void SetUp() override {
        // The base must run first: it saves the options, and after the next call it would save the
        // changed ones, which TearDown would then leave in force for later tests.
        DecoderTest::SetUp();
        // Capstone shows every pseudo form.
        MipsRecomp::set_decoder_options(DecoderOptions{});
    }
    const kit::CapstoneMips capstone_;
};

// Compares against the Capstone text stored in the case table, using one standard set of operands.
// The insert fails on a second case for an identifier and the final size check fails on a missing
// one, so together they require exactly one case each. A null text skips only the comparison, not
// the identifier check.
TEST_F(DecoderOracleTest, EveryIdentifierDecodesFromItsWordAndReadsAsInCapstone) {
    std::set<InstrId> covered;
    for (const mipscases::Case& c : mipscases::all_cases) {
        const uint32_t word = c.make(mipscases::standard);
        const MipsRecomp::Instruction in = decode(word, mipscases::case_address);
        EXPECT_EQ(in.id, c.id) << MipsRecomp::mnemonic(c.id);
        EXPECT_TRUE(covered.insert(c.id).second) << "two cases for " << MipsRecomp::mnemonic(c.id);
        if (c.capstone != nullptr) {
            EXPECT_EQ(our_canonical(in), capstone_canonical(c.capstone, in));
        }
    }
    EXPECT_EQ(covered.size(), MipsRecomp::instr_id_count) << "an identifier without a case";
}

// The fixed seed gives the same words on every run, since mt19937's sequence is standard and a
// braced list is evaluated left to right. Whole texts are compared here, operands included.
TEST_F(DecoderOracleTest, RandomOperandsReadAsInCapstone) {
    std::mt19937 rng(98);
    int compared = 0;
    for (const mipscases::Case& c : mipscases::all_cases) {
        if (c.capstone == nullptr) continue;
        for (int i = 0; i < 300; i++) {
            const mipscases::Fields f{static_cast<int>(rng() % 32), static_cast<int>(rng() % 32),
                                      static_cast<int>(rng() % 32), static_cast<int>(rng() % 32),
                                      static_cast<uint16_t>(rng()),
                                      static_cast<uint32_t>(0x80000000u | ((rng() & 0x03FFFFFFu) << 2))};
            const uint32_t word = c.make(f);
            // Masked to a multiple of 4 between 0x80000000 and 0x8FFFFFFC, the range the random
            // jump targets are drawn from as well.
            const uint32_t address = 0x80000000u | (rng() & 0x0FFFFFFCu);
            const MipsRecomp::Instruction in = decode(word, address);
            const std::optional<std::string> theirs = capstone_.disassemble(word, address);
            // Capstone refuses a few encodings the processor runs (jalr with rs = rd).
            if (!theirs) continue;
            compared++;
            ASSERT_EQ(our_canonical(in), capstone_canonical(*theirs, in)) << std::hex << word;
        }
    }
    // Cases without a Capstone text and words it refuses are skipped silently, so without this
    // floor of 60,000 the test could pass after comparing almost nothing.
    EXPECT_GT(compared, 200 * 300);
}

// Whenever capstone names a MIPS III instruction, the decoder names the same one. Capstone's
// 64-bit mode also knows later instructions (MIPS IV and MIPS64, DSP, MSA, other machines'),
// some in encodings that MIPS III reserves and some in fields MIPS III leaves zero (drotr in
// dsrl's): those are not compared. Nor are the condition-code forms of the coprocessor
// branches (bc1f $fcc1, ...: MIPS IV) and coprocessor 0 and 3 branches, reserved in MIPS III.
bool is_later_form(const std::string& mnemonic, const std::string& text) {
    // rfind with position 0 is a starts-with test. In the second line a comma separator means two
    // operands, so a condition code stands before the target; the plain bc1t with its target alone
    // is still compared.
    if (mnemonic.rfind("bc0", 0) == 0 || mnemonic.rfind("bc3", 0) == 0) return true;
    return (mnemonic.rfind("bc1", 0) == 0 || mnemonic.rfind("bc2", 0) == 0) && text.find(", ") != std::string::npos;
}

// Walks the upper 16 bits in full and compares mnemonics only, leaving operands to the random test
// above. Words that Capstone refuses or that belong to later instruction sets do not count.
TEST_F(DecoderOracleTest, EveryOpcodeClassAgreesWithCapstone) {
    // Capstone decodes the coprocessor-2 loads and stores as another machine's instructions.
    std::set<InstrId> unknown_to_capstone;
    for (const mipscases::Case& c : mipscases::all_cases)
        if (c.capstone == nullptr) unknown_to_capstone.insert(c.id);
    // Filled from the decoder's own names. Capstone's aliases are undone before the lookup, so a
    // name still not found here is one the decoder does not have.
    std::set<std::string> mips3;
    for (std::size_t id = 0; id < MipsRecomp::instr_id_count; id++)
        mips3.insert(MipsRecomp::mnemonic(static_cast<InstrId>(id)));
    std::mt19937 rng(3);
    std::set<std::string> unexpected;
    int compared = 0;
    for (uint32_t upper = 0; upper < 0x10000; upper++) {
        // upper >> 10 is the opcode. Opcode 0 and those from 16 up try all 64 function values; in
        // opcodes 1 to 15 the low six bits belong to an immediate or a target and select nothing,
        // so four samples (0, 16, 32, 48) do. The conditional applies to the whole "or"
        // expression, giving a step of 1 or 16.
        for (uint32_t funct = 0; funct < 64; funct += (upper >> 10) == 0 || (upper >> 10) >= 16 ? 1 : 16) {
            // The random part fills bits 15 to 6, the only ones the two loops do not set.
            const uint32_t word = (upper << 16) | (rng() & 0xFFC0) | funct;
            const MipsRecomp::Instruction in = decode(word, 0x80001000);
            const std::optional<std::string> theirs = capstone_.disassemble(word, 0x80001000);
            if (!theirs) continue;
            const std::string expected = capstone_canonical(*theirs, in);
            const std::string mnemonic = expected.substr(0, expected.find(' '));
            if (!mips3.count(mnemonic) || is_later_form(mnemonic, expected) || unknown_to_capstone.count(in.id))
                continue;
            compared++;
            const std::string ours = our_canonical(in);
            // Mismatches are gathered instead of asserted, so one run reports them all, sorted and
            // without repeats.
            if (ours.substr(0, ours.find(' ')) != mnemonic) unexpected.insert(*theirs + " vs " + ours);
        }
    }
    std::ostringstream list;
    for (const std::string& u : unexpected) list << u << "\n";
    EXPECT_TRUE(unexpected.empty()) << list.str();
    // The loops make about 3.27 million words; requiring over a million comparisons shows that the
    // filters above did not discard nearly everything.
    EXPECT_GT(compared, 1'000'000);
}

}  // namespace
