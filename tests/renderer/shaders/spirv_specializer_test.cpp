// Specialising parsed modules: patched constants, folded branches and switches, pruned blocks
// and phis, and output the validator accepts.
#include <gtest/gtest.h>

#include <map>

#include "shaders/spirv_module.h"
#include "shaders/spirv_specializer.h"
#include "spirv_kit.h"

namespace {

using Prism::SpecializationConstant;
using Prism::SpirvModule;
using Prism::SpirvSpecializer;
using spirvkit::Instruction;

using namespace spirvkit::opcodes;
// Values of the decoration word, word 2 of an OpDecorate.
enum : uint32_t { DecorationSpecId = 1, DecorationRelaxedPrecision = 0 };

// The outcome of one run, with the output both as raw words for exact comparison and split into
// instructions for lookups by opcode or id.
struct Specialised {
    bool ok = false;
    std::vector<uint32_t> words;
    std::vector<Instruction> list;
    std::string message;
};

// A parsed test module with its own words and instruction list, so tests can compare the output
// with the input. ASSERT macros cannot be used in a constructor, so a failed parse is recorded and
// the test goes on.
struct Fixture {
    explicit Fixture(const std::string& name) : words(spirvkit::fixture(name)), list(spirvkit::instructions(words)) {
        EXPECT_TRUE(module.parse(words.data(), words.size() * 4));
    }

    // Starts from an empty output but reuses the parsed module and the specializer. Tests that
    // call it several times therefore also notice if one specialisation leaves something behind
    // that alters the next.
    Specialised run(const std::vector<SpecializationConstant>& constants, bool optimize = true) {
        std::vector<uint8_t> output;
        testing::internal::CaptureStderr();
        Specialised result;
        result.ok = specializer.specialize(module, constants.data(), uint32_t(constants.size()), output, optimize);
        result.message = testing::internal::GetCapturedStderr();
        result.words = spirvkit::wordsOf(output);
        result.list = spirvkit::instructions(result.words);
        return result;
    }

    // The reference points into list, so it is good for as long as the Fixture lives. nth counts
    // from 0.
    const Instruction& first(uint32_t opcode, size_t nth = 0) const {
        for (const auto& instruction : list) {
            if (instruction.opcode == opcode && nth-- == 0) return instruction;
        }
        // With a reference to return there is no null to give back. The exception ends the test,
        // and GoogleTest reports it as a failure.
        throw std::runtime_error("no such instruction");
    }

    // Members are initialised in declaration order and list is built from words, so words has to
    // stay first.
    std::vector<uint32_t> words;
    std::vector<Instruction> list;
    SpirvModule module;
    SpirvSpecializer specializer;
};

// Gives every id exactly one 32-bit value; the test for a wrong value count builds its list by
// hand.
std::vector<SpecializationConstant> constants(std::initializer_list<std::pair<uint32_t, uint32_t>> values) {
    std::vector<SpecializationConstant> out;
    for (const auto& [id, value] : values) out.push_back({id, {value}});
    return out;
}

bool defines(const Specialised& s, uint32_t id) { return spirvkit::definition(s.list, id) != nullptr; }

size_t decorationsOf(const Specialised& s, uint32_t target, uint32_t decoration) {
    size_t count = 0;
    // The opcode is tested first, so words 1 and 2 are read only from an OpDecorate. Each match
    // adds 1.
    for (const auto& i : s.list) count += i.opcode == OpDecorate && i.words[1] == target && i.words[2] == decoration;
    return count;
}

// The ids of the branches fixture, read from its own instructions.
struct BranchIds {
    // Relies on the order of instructions in the fixture: the first OpSelectionMerge is taken as
    // the conditional branch's, and constants are picked by position. Reordering the fixture
    // changes which ids these names hold.
    explicit BranchIds(const Fixture& f) {
        const auto& branch = f.first(OpBranchConditional);
        then = branch.words[2];
        otherwise = branch.words[3];
        merge = f.first(OpSelectionMerge).words[1];
        // OpSwitch holds its selector in word 1, the default label in word 2, then pairs of
        // literal and label, so the case labels are words 4 and 6.
        const auto& sw = f.first(OpSwitch);
        defaultLabel = sw.words[2];
        case0 = sw.words[4];
        case1 = sw.words[6];
        // OpPhi holds its type and result in words 1 and 2, then pairs of value and parent. Words
        // 3 and 5 are the values from the two arms.
        const auto& phi = f.first(OpPhi);
        phi0 = phi.words[2];
        thenValue = phi.words[3];
        elseValue = phi.words[5];
        const auto& result = f.first(OpPhi, 1);
        resultPhi = result.words[2];
        // Looked up by debug name in the source words, since an optimised output has no names
        // left.
        kElse = spirvkit::namedId(f.words, "kElse");
        kShared = f.first(OpConstant, 4).words[2];
        k0 = f.first(OpConstant).words[2];
    }
    uint32_t then, otherwise, merge, defaultLabel, case0, case1, phi0, thenValue, elseValue, resultPhi, kElse, kShared, k0;
};

TEST(SpirvSpecialize, FoldsBranchesSwitchesAndPhisToTheTakenPaths) {
    // The selectors of the four rows: 5 + 7 = 12 and 12 & 3 = 0; 6 + 7 = 13 gives 1; 1 * 11 + 7 =
    // 18 gives 2, which no case matches; 3 * 11 + 7 = 40 gives 0.
    struct Case {
        const char* name;
        uint32_t s0, s1, s2;
        bool thenTaken;
        int switchTarget;  // 0, 1: that case; -1 the default
    };
    // then arm: s1 + 7; else arm: s2 * 11 + 7; the switch takes the arm's value & 3.
    const Case cases[] = {
        {"then arm, case 0", 0, 5, 0, true, 0},
        {"then arm, case 1", 0, 6, 0, true, 1},
        {"else arm, no case matches", 1, 0, 1, false, -1},
        {"else arm, case 0", 2, 0, 3, false, 0},
    };
    Fixture f("branches");
    const BranchIds ids(f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All five ids get a value, so no OpSpecConstant may be left; the checks at the end of the
        // loop count on that.
        const auto s = f.run(constants({{0, c.s0}, {1, c.s1}, {2, c.s2}, {3, 9}, {4, 77}}));
        ASSERT_TRUE(s.ok) << s.message;
        EXPECT_EQ(spirvkit::validate(s.words), "");
        // Surviving ids are not renumbered. Removed ones leave gaps below the old bound, which is
        // why ids read from the source can be looked up in the output.
        EXPECT_EQ(s.words[3], f.words[3]) << "the bound stays";

        // The conditional branch and its merge became one branch to the taken arm.
        EXPECT_EQ(spirvkit::countOpcode(s.list, OpBranchConditional), 0u);
        // The merge left over belongs to the switch, which stays an OpSwitch after folding and
        // still needs its merge declared before it.
        EXPECT_EQ(spirvkit::countOpcode(s.list, OpSelectionMerge), 1u);
        const uint32_t kept = c.thenTaken ? ids.then : ids.otherwise;
        const uint32_t dropped = c.thenTaken ? ids.otherwise : ids.then;
        EXPECT_TRUE(defines(s, kept));
        EXPECT_FALSE(defines(s, dropped));
        EXPECT_TRUE(defines(s, ids.merge));
        // The merge phi keeps the surviving arm's pair.
        const auto* phi = spirvkit::definition(s.list, ids.phi0);
        ASSERT_NE(phi, nullptr);
        // One pair makes five words: opcode, type, result, value and parent. The type is compared
        // with itself, so only the other words are really checked.
        EXPECT_EQ(phi->words, (std::vector<uint32_t>{5u << 16 | OpPhi, phi->words[1], ids.phi0,
                                                     c.thenTaken ? ids.thenValue : ids.elseValue, kept}));
        // A constant only the else arm used goes with it; one both arms used stays; so does
        // the decoration of a removed value, with the value.
        EXPECT_EQ(defines(s, ids.kElse), !c.thenTaken);
        EXPECT_TRUE(defines(s, ids.kShared));
        EXPECT_EQ(decorationsOf(s, ids.elseValue, DecorationRelaxedPrecision), c.thenTaken ? 0u : 1u);

        // The phi took its one value, so the switch on it folded: one target, on %k0.
        const auto& sw = *std::find_if(s.list.begin(), s.list.end(), [](const Instruction& i) { return i.opcode == OpSwitch; });
        const uint32_t target = c.switchTarget == 0 ? ids.case0 : c.switchTarget == 1 ? ids.case1 : ids.defaultLabel;
        // A folded switch has no cases, only a default, so the taken label moves into the
        // default's place even when a case matched. In the first row the default word becomes case
        // 0's label.
        EXPECT_EQ(sw.words, (std::vector<uint32_t>{3u << 16 | OpSwitch, ids.k0, target}));
        // Exactly one of the three target blocks survives; the other two labels must be gone from
        // the module.
        for (uint32_t label : {ids.case0, ids.case1, ids.defaultLabel}) EXPECT_EQ(defines(s, label), label == target) << label;
        const auto* result = spirvkit::definition(s.list, ids.resultPhi);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->words.size(), 5u);
        EXPECT_EQ(result->words[4], target);

        // Constants patched, their specialisation ids and the debug names gone.
        EXPECT_EQ(spirvkit::countOpcode(s.list, OpSpecConstant), 0u);
        for (const auto& i : s.list) EXPECT_FALSE(i.opcode == OpDecorate && i.words[2] == DecorationSpecId);
        for (uint32_t op : {uint32_t(OpSource), uint32_t(OpName), uint32_t(OpMemberName)}) {
            EXPECT_EQ(spirvkit::countOpcode(s.list, op), 0u) << op;
        }
    }
}

TEST(SpirvSpecialize, BranchesOnConstantsLeftUnsetStayWithAllTheirPairs) {
    // Specialisation id 0 keeps its default and stays a specialisation constant: neither the selection
    // nor the switch after it can fold, and both phis keep every pair.
    Fixture f("branches");
    const BranchIds ids(f);
    const auto s = f.run(constants({{1, 5}, {2, 1}, {3, 9}, {4, 77}}));
    ASSERT_TRUE(s.ok) << s.message;
    EXPECT_EQ(spirvkit::validate(s.words), "");
    EXPECT_EQ(spirvkit::countOpcode(s.list, OpSpecConstant), 1u);
    EXPECT_EQ(spirvkit::countOpcode(s.list, OpBranchConditional), 1u);
    // Three fixed words and two pairs make 7; the result phi, with three pairs, has 3 + 6 = 9.
    EXPECT_EQ(spirvkit::definition(s.list, ids.phi0)->words.size(), 7u);
    EXPECT_EQ(spirvkit::definition(s.list, ids.resultPhi)->words.size(), 9u);
    EXPECT_EQ(f.first(OpSwitch).words, std::find_if(s.list.begin(), s.list.end(), [](const Instruction& i) {
                                           return i.opcode == OpSwitch;
                                       })->words);
    EXPECT_TRUE(defines(s, ids.kElse));
}

TEST(SpirvSpecialize, WithoutOptimisingOnlyTheConstantsChange) {
    Fixture f("branches");
    // With nothing to patch and no optimising, the output has to equal the input word for word.
    const auto untouched = f.run({}, false);
    ASSERT_TRUE(untouched.ok);
    EXPECT_EQ(untouched.words, f.words);

    // Each constant gets its id plus 1, so values are all different and a mix-up between ids would
    // show.
    const auto patched = f.run(constants({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}), false);
    ASSERT_TRUE(patched.ok) << patched.message;
    EXPECT_EQ(spirvkit::validate(patched.words), "");
    EXPECT_EQ(patched.list.size(), f.list.size() - 5) << "only the five specialisation-id decorations go";
    for (uint32_t id = 0; id < 5; id++) {
        // The decorations numbered 5 to 9 from 0 carry the specialisation ids, in id order. Word 1
        // of each is the constant it decorates.
        const uint32_t constant = f.first(OpDecorate, 5 + id).words[1];
        const auto* definition = spirvkit::definition(patched.list, constant);
        ASSERT_NE(definition, nullptr);
        // The constant is patched in place: still four words with the same result id, but with the
        // opcode OpConstant and the new value in word 3.
        EXPECT_EQ(definition->words, (std::vector<uint32_t>{4u << 16 | OpConstant, definition->words[1], constant, id + 1}));
    }
    EXPECT_EQ(spirvkit::countOpcode(patched.list, OpName), spirvkit::countOpcode(f.list, OpName));
    EXPECT_EQ(spirvkit::countOpcode(patched.list, OpMemberName), 1u);
    // The branch stays even though its condition now rests on known constants; folding happens
    // only when optimising.
    EXPECT_EQ(spirvkit::countOpcode(patched.list, OpBranchConditional), 1u);
}

TEST(SpirvSpecialize, ConstantsTheModuleDoesNotDeclareAreIgnored) {
    Fixture f("branches");
    const auto plain = f.run(constants({{0, 0}, {1, 5}}));
    // Ids 9 and 70000 lie past the five-entry table, so an id has to be checked against its size
    // before it is used as an index. The unknown ids come before the known ones, so skipping one
    // must not end the loop.
    const auto extra = f.run(constants({{9, 1}, {0, 0}, {70000, 3}, {1, 5}}));
    ASSERT_TRUE(plain.ok);
    ASSERT_TRUE(extra.ok) << extra.message;
    EXPECT_EQ(extra.words, plain.words);
}

TEST(SpirvSpecialize, RefusesAConstantGivenTheWrongNumberOfValues) {
    Fixture f("branches");
    // Two values for a constant that takes a single 32-bit word.
    const std::vector<SpecializationConstant> two = {{0, {1, 2}}};
    const auto s = f.run(two);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.message, "Optimization error. Value count for specialization constant 0 differs from the expected size.\n");
}

TEST(SpirvSpecialize, RefusesAModuleThatDidNotParse) {
    SpirvModule module;
    const std::vector<uint32_t> bad = {0x07230203, 0x10601, 0, 1, 0};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(module.parse(bad.data(), bad.size() * 4));
    SpirvSpecializer specializer;
    // Filled beforehand, so the last check shows that a refusal empties the output instead of
    // leaving old bytes in it.
    std::vector<uint8_t> output = {1, 2, 3};
    EXPECT_FALSE(specializer.specialize(module, nullptr, 0, output, true));
    // The text is dropped, but the call is still needed to end the capture started above.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(output.empty());
}

TEST(SpirvSpecialize, ARepeatedCaseValueKeepsItsFirstLabel) {
    Fixture f("switch_repeat");
    const auto& sw = f.first(OpSwitch);
    // Labels sit at words 4, 6 and 8, each after its literal. The names do not follow that order:
    // second is the label in the last pair. The folded switch must go to the one in word 4.
    const uint32_t other = sw.words[2], first = sw.words[4], third = sw.words[6], second = sw.words[8];
    const auto s = f.run(constants({{0, 1}}));
    ASSERT_TRUE(s.ok) << s.message;
    const auto& folded = *std::find_if(s.list.begin(), s.list.end(), [](const Instruction& i) { return i.opcode == OpSwitch; });
    EXPECT_EQ(folded.words[2], first);
    for (uint32_t gone : {other, third, second}) EXPECT_FALSE(defines(s, gone)) << gone;
}

TEST(SpirvSpecialize, DivisionsWithoutAQuotientStayDynamic) {
    // When both quotients are known, both selections fold and no branch is left: 6 / 3 is 2 either
    // way. For INT32_MIN / -1 the signed quotient, 2147483648, does not fit in 32 bits, so that
    // branch alone stays.
    struct Case {
        int32_t a, b;
        size_t branchesLeft;  // of the two selections: on a / b signed, then unsigned
    };
    const Case cases[] = {
        {6, 3, 0},
        {6, 0, 2},                  // no quotient either way
        {INT32_MIN, -1, 1},         // signed overflow; unsigned 0x80000000 / 0xFFFFFFFF is 0
        {-7, 2, 0},                 // signed rounds toward zero: -3
    };
    Fixture f("division");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
        // The cast keeps the bit pattern: -7 travels as 0xFFFFFFF9, which the unsigned division
        // then reads as 4294967289.
        const auto s = f.run(constants({{0, uint32_t(c.a)}, {1, uint32_t(c.b)}}));
        ASSERT_TRUE(s.ok) << s.message;
        EXPECT_EQ(spirvkit::validate(s.words), "");
        EXPECT_EQ(spirvkit::countOpcode(s.list, OpBranchConditional), c.branchesLeft);
    }
}

}  // namespace
