// Parsing SPIR-V modules: what is refused (with its exact message) and what the parse records.
#include <gtest/gtest.h>

#include <functional>

#include "shaders/spirv_module.h"
#include "spirv_kit.h"

namespace {

using Prism::SpirvModule;
using Prism::SpirvNone;

using namespace spirvkit::opcodes;

// One call's return value together with the exact text it wrote to stderr, so a case can check
// both.
struct ParseResult {
    bool ok;
    std::string message;
};

// Takes the byte size apart from the vector, so a case can claim fewer bytes than the words hold:
// 19 of the 20 bytes of a bare header, for example.
ParseResult parseCapturing(SpirvModule& module, const std::vector<uint32_t>& words, size_t byteSize) {
    // GoogleTest allows one stderr capture at a time, so every start needs its GetCapturedStderr
    // before the next parse is captured.
    testing::internal::CaptureStderr();
    const bool ok = module.parse(words.data(), byteSize);
    return {ok, testing::internal::GetCapturedStderr()};
}

ParseResult parseCapturing(SpirvModule& module, const std::vector<uint32_t>& words) {
    return parseCapturing(module, words, words.size() * 4);
}

// The word position of the first instruction with this opcode in `words`.
size_t positionOf(const std::vector<uint32_t>& words, uint32_t opcode, size_t nth = 0) {
    // Instructions begin after the five header words, and each one's high 16 bits give its length
    // in words. A length of 0 would hold p in place for good, so search a module before zeroing a
    // word count.
    for (size_t p = 5; p < words.size(); p += words[p] >> 16) {
        // The && means nth falls only on a matching opcode: nth = 5 passes five matches and
        // returns the sixth.
        if ((words[p] & 0xFFFF) == opcode && nth-- == 0) return p;
    }
    // ADD_FAILURE marks the test failed but does not stop it. The caller carries on with position
    // 0, the magic number.
    ADD_FAILURE() << "no opcode " << opcode;
    return 0;
}

// The five header words in order: magic number, version, generator, id bound and schema. A version
// keeps its major number in bits 16 to 23 and its minor in bits 8 to 15, so 0x10600 is 1.6.
std::vector<uint32_t> header(uint32_t version) { return {0x07230203, version, 0, 1, 0}; }

// One row of the refusal table. The words come from a function, so each case builds and damages
// its own copy when its turn comes.
struct RefusedCase {
    const char* name;
    std::function<std::vector<uint32_t>()> module;
    std::string message;
    size_t byteSize = 0;  // 0: the whole vector
};

TEST(SpirvModuleParse, RefusesEachFaultWithItsMessage) {
    const auto branches = [] { return spirvkit::fixture("branches"); };
    // Ids must be below the bound in header word 3, so the bound itself is the smallest id out of
    // range.
    const uint32_t bound = branches()[3];
    // Most rows change one word of a sound module. Word 1 of OpIAdd is its type, word 2 its result
    // and words 3 and 4 its operands; word 4 of OpPhi is the first pair's parent. Id 0 is below
    // the bound but defined by nothing, so it takes a different path from an id at the bound.
    const std::vector<RefusedCase> cases = {
        {"19 bytes", [] { return header(0x10000); }, "Not enough words in SPIR-V.\n", 19},
        {"magic", [] { auto w = header(0x10000); w[0] = 0x03022307; return w; }, "Invalid SPIR-V Magic Number on header.\n"},
        {"version 0x10601", [] { return header(0x10601); },
         "SPIR-V Version is too new for the library. Max version for the library is 0x10600.\n"},
        {"unsupported opcode", [] { return spirvkit::fixture("unsupported"); }, "OpImageQuerySize is not supported yet.\n"},
        {"loop through a phi", [] { return spirvkit::fixture("loop_phi"); },
         "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly from loop "
         "operations).\n"},
        {"switch without an integer constant", [] { return spirvkit::fixture("switch_no_int"); },
         "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction automatically is "
         "not supported yet.\n"},
        {"result id at the bound",
         [&] { auto w = branches(); w[positionOf(w, OpConstant) + 2] = bound; return w; },
         "SPIR-V Parsing error. Invalid Result ID: " + std::to_string(bound) + ".\n"},
        {"type id at the bound",
         [&] { auto w = branches(); w[positionOf(w, OpIAdd) + 1] = bound; return w; },
         "SPIR-V Parsing error. Invalid Type ID: " + std::to_string(bound) + ".\n"},
        {"type id never defined",
         [&] { auto w = branches(); w[positionOf(w, OpIAdd) + 1] = 0; return w; },
         "SPIR-V Parsing error. Result 0 is not valid.\n"},
        {"operand id at the bound",
         [&] { auto w = branches(); w[positionOf(w, OpIAdd) + 4] = bound + 5; return w; },
         "SPIR-V Parsing error. Invalid Operand ID: " + std::to_string(bound + 5) + ".\n"},
        {"operand id never defined",
         [&] { auto w = branches(); w[positionOf(w, OpIAdd) + 3] = 0; return w; },
         "SPIR-V Parsing error. Result 0 is not valid.\n"},
        {"phi parent never defined",
         [&] { auto w = branches(); w[positionOf(w, OpPhi) + 4] = 0; return w; },
         "SPIR-V Parsing error. Invalid Parent ID: 0.\n"},
        {"word count 0",
         [&] { auto w = branches(); w[positionOf(w, OpIAdd)] &= 0xFFFF; return w; },
         "SPIR-V Parsing error. Instruction at word " + std::to_string(positionOf(branches(), OpIAdd)) +
             " has a word count of 0.\n"},
        {"instruction past the end",
         [&] { auto w = branches(); w.back() = 3u << 16 | 56; return w; },
         "SPIR-V Parsing error. Instruction at word " + std::to_string(branches().size() - 1) +
             " runs past the end of the module.\n"},
        {"huge SpecId",
         [&] { auto w = branches(); w[positionOf(w, OpDecorate, 5) + 3] = 0xFFFFFFF0u; return w; },
         "SPIR-V Parsing error. SpecId 4294967280 is above the limit of 65535.\n"},
        {"huge bound", [] { auto w = header(0x10000); w[3] = 0xFFFFFFFFu; return w; },
         "SPIR-V Parsing error. Bound 4294967295 is above the limit of 4194304 ids.\n"},
        {"instruction too short for its result",
         [&] {
             // The five words of OpIAdd become a two-word OpIAdd, which has a type but no result,
             // and a three-word OpSource. 2 + 3 = 5 keeps every later instruction where it was, so
             // the short one is the only fault.
             auto w = branches();
             const size_t p = positionOf(w, OpIAdd);
             const uint32_t filler[] = {2u << 16 | OpIAdd, w[p + 1], 3u << 16 | OpSource, 5, 600};
             std::copy(std::begin(filler), std::end(filler), w.begin() + p);
             return w;
         },
         "SPIR-V Parsing error. OpIAdd has too few words.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto words = c.module();
        // A new module for each case, so valid() cannot be answered from an earlier parse.
        SpirvModule module;
        const auto result = parseCapturing(module, words, c.byteSize ? c.byteSize : words.size() * 4);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(module.valid());
        // The whole captured text is compared, so a second error line after the first would fail
        // the case too.
        EXPECT_EQ(result.message, c.message);
    }
}

// 0x10600 is the highest version accepted; the refusal table holds the next value, 0x10601. Having
// no instructions is not an error, and without a switch there is no need of an integer constant.
TEST(SpirvModuleParse, ABareHeaderOfTheNewestVersionParses) {
    SpirvModule module;
    const auto bare = parseCapturing(module, header(0x10600));
    EXPECT_TRUE(bare.ok) << bare.message;
    EXPECT_TRUE(module.instructions.empty());
    EXPECT_TRUE(module.order.empty());
    EXPECT_EQ(module.switchConstantId, SpirvNone);
}

TEST(SpirvModuleParse, RecordsConstantsDecorationsPhisAndTheSwitchConstant) {
    const auto words = spirvkit::fixture("branches");
    SpirvModule module;
    ASSERT_TRUE(module.parse(words.data(), words.size() * 4));
    // The table is indexed by SpecId, so ids 0 to 4 need five entries. The assertion stops the
    // test before the loop could index past a shorter table.
    ASSERT_EQ(module.specConstants.size(), 5u);
    for (uint32_t id = 0; id < 5; id++) {
        SCOPED_TRACE(id);
        // Both fields are instruction indices, not word positions. Reaching a literal goes through
        // instructions[...].wordIndex, and the SpecId is word 3 of its OpDecorate.
        const auto entry = module.specConstants[id];
        EXPECT_EQ(module.opcodeAt(entry.instruction), 50u);  // OpSpecConstant
        EXPECT_EQ(module.opcodeAt(entry.decoration), OpDecorate);
        EXPECT_EQ(words[module.instructions[entry.decoration].wordIndex + 3], id);
    }
    EXPECT_EQ(module.decorations.size(), 12u);  // eleven OpDecorate, one OpMemberDecorate
    EXPECT_EQ(module.phis.size(), 2u);
    // The first integer constant (%k0) stands in for folded switch selectors.
    const auto list = spirvkit::instructions(words);
    // definition gives null for an id nothing defines, so the pointer is checked before its words
    // are read.
    const auto* k0 = spirvkit::definition(list, module.switchConstantId);
    ASSERT_NE(k0, nullptr);
    EXPECT_EQ(k0->opcode, OpConstant);
    EXPECT_EQ(k0->words[3], 0u);
    EXPECT_EQ(spirvkit::definition(list, k0->words[1])->opcode, OpTypeInt);
    // A block's label counts the merges and branches that name it: %smerge (the label before
    // the second phi) has its selection merge and the branches of its three parents; %case0
    // only the switch's case 0.
    const uint32_t smerge = module.phis[1] - 1;
    EXPECT_EQ(module.opcodeAt(smerge), 248u);  // OpLabel
    EXPECT_EQ(module.inDegrees[smerge], 4u);
    // Word 4 of the second phi is the parent label of its first pair. That is an id, which
    // resultInstructions turns into the index of the defining instruction.
    const uint32_t case0 = module.resultInstructions[words[module.instructions[module.phis[1]].wordIndex + 4]];
    EXPECT_EQ(module.opcodeAt(case0), 248u);
    EXPECT_EQ(module.inDegrees[case0], 1u);
}

TEST(SpirvModuleParse, SpecIdSevenLeavesTheLowerEntriesEmpty) {
    const auto words = spirvkit::fixture("specialisation_id7");
    SpirvModule module;
    ASSERT_TRUE(module.parse(words.data(), words.size() * 4));
    // The table reaches up to the highest SpecId, so one constant with id 7 makes 7 + 1 = 8
    // entries. Users must test for SpirvNone before following an entry.
    ASSERT_EQ(module.specConstants.size(), 8u);
    for (uint32_t id = 0; id < 7; id++) {
        EXPECT_EQ(module.specConstants[id].instruction, SpirvNone) << id;
        EXPECT_EQ(module.specConstants[id].decoration, SpirvNone) << id;
    }
    EXPECT_EQ(module.opcodeAt(module.specConstants[7].instruction), 50u);
    EXPECT_EQ(module.opcodeAt(module.specConstants[7].decoration), OpDecorate);
}

TEST(SpirvModuleParse, OrdersByDepthThenModuleOrder) {
    // 0 OpCapability, 1 OpMemoryModel, 2 OpTypeInt, 3 OpTypeBool, 4 and 5 OpConstant (on the
    // integer type), 6 OpTypeFloat.
    const auto words = spirvkit::fixture("depths");
    SpirvModule module;
    ASSERT_TRUE(module.parse(words.data(), words.size() * 4));
    // The two constants wait for the integer type they name, so they have depth 1 and follow every
    // instruction of depth 0. That puts OpTypeFloat, number 6, ahead of 4 and 5.
    EXPECT_EQ(module.order, (std::vector<uint32_t>{0, 1, 2, 3, 6, 4, 5}));
    // Out-degree counts the users of a result, here the two constants on the integer type;
    // in-degree counts what an instruction itself depends on.
    EXPECT_EQ(module.outDegrees[2], 2u);
    EXPECT_EQ(module.inDegrees[4], 1u);
}

// The first module fills the phi list and the switch constant, and the second has neither, so
// anything kept from the first parse would show.
TEST(SpirvModuleParse, ParsingAgainReplacesEverything) {
    const auto branches = spirvkit::fixture("branches");
    const auto idSeven = spirvkit::fixture("specialisation_id7");
    SpirvModule module;
    ASSERT_TRUE(module.parse(branches.data(), branches.size() * 4));
    ASSERT_TRUE(module.parse(idSeven.data(), idSeven.size() * 4));
    EXPECT_EQ(module.specConstants.size(), 8u);
    EXPECT_TRUE(module.phis.empty());
    EXPECT_EQ(module.switchConstantId, SpirvNone);
    EXPECT_EQ(module.order.size(), module.instructions.size());
}

}  // namespace
