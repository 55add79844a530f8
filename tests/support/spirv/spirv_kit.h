#pragma once
// SPIR-V fixtures for the specialiser's tests and benchmark: modules assembled from text at
// build time (spirv_fixture), validation with SPIRV-Tools, and a reader that lists a
// module's instructions.
#include <cstdint>
#include <string>
#include <vector>

namespace spirvkit {

// The opcodes the tests look for.
namespace opcodes {
enum : uint32_t {
    OpSource = 3, OpName = 5, OpMemberName = 6, OpTypeInt = 21, OpConstant = 43, OpSpecConstant = 50, OpDecorate = 71,
    OpIAdd = 128, OpPhi = 245, OpSelectionMerge = 247, OpLabel = 248, OpBranch = 249, OpBranchConditional = 250,
    OpSwitch = 251,
};
}  // namespace opcodes

// The words of an assembled fixture (`name` without extension); fails the test when missing.
std::vector<uint32_t> fixture(const std::string& name);

// The words as bytes, and back.
std::vector<uint8_t> bytesOf(const std::vector<uint32_t>& words);
std::vector<uint32_t> wordsOf(const std::vector<uint8_t>& bytes);

// Empty when the module passes the validator for Vulkan 1.1, else its first diagnostic.
std::string validate(const std::vector<uint32_t>& words);
std::string validate(const std::vector<uint8_t>& bytes);

struct Instruction {
    uint32_t opcode = 0;
    std::vector<uint32_t> words;  // the whole instruction, first word included
};
// The instructions after the header; stops at a word count of 0 or a truncated instruction.
std::vector<Instruction> instructions(const std::vector<uint32_t>& words);
// The instruction defining `id` (result id at word 1 or 2 per the opcode), or null.
const Instruction* definition(const std::vector<Instruction>& list, uint32_t id);
size_t countOpcode(const std::vector<Instruction>& list, uint32_t opcode);
// The result id the fixture's text gave `name` through OpName, or 0.
uint32_t namedId(const std::vector<uint32_t>& words, const std::string& name);

}  // namespace spirvkit
