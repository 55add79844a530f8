/*
 * Loads assembled SPIR-V modules, checks them with SPIRV-Tools and splits them into instructions
 * that tests can search. A module travels as 32-bit words in host byte order; the byte forms are
 * plain copies of them. The lookups by id and by opcode work on the list that instructions()
 * builds, while namedId builds its own from the words.
 */
#include "spirv_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <spirv-tools/libspirv.hpp>

#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.hpp11>

namespace spirvkit {

std::vector<uint32_t> fixture(const std::string& name) {
    const std::string path = std::string(MORVA_SPIRV_FIXTURES) + "/" + name + ".spv";
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Records a failure but does not stop the test, so the caller then gets an empty vector.
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << path;
    return wordsOf(bytes);
}

std::vector<uint8_t> bytesOf(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    if (!bytes.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

std::vector<uint32_t> wordsOf(const std::vector<uint8_t>& bytes) {
    // Bytes beyond the last whole word are dropped: 10 bytes give 2 words.
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::string validate(const std::vector<uint32_t>& words) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string message;
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* text) {
        if (message.empty()) message = text;
    });
    if (tools.Validate(words)) return {};
    // The fallback text keeps a rejected module from returning the empty string that means valid.
    return message.empty() ? "invalid" : message;
}

std::string validate(const std::vector<uint8_t>& bytes) { return validate(wordsOf(bytes)); }

std::vector<Instruction> instructions(const std::vector<uint32_t>& words) {
    std::vector<Instruction> list;
    // The module header takes the first five words.
    for (size_t p = 5; p < words.size();) {
        const uint32_t count = words[p] >> 16;
        // A zero count would never advance p, and a count past the end would read outside the
        // module. The high half of the first word is the length and the low half the opcode:
        // 0x00040015 is 4 words of opcode 21.
        if (count == 0 || p + count > words.size()) break;
        list.push_back({words[p] & 0xFFFF, std::vector<uint32_t>(words.begin() + p, words.begin() + p + count)});
        p += count;
    }
    return list;
}

const Instruction* definition(const std::vector<Instruction>& list, uint32_t id) {
    for (const auto& instruction : list) {
        bool hasResult = false, hasType = false;
        spv::HasResultAndType(spv::Op(instruction.opcode), &hasResult, &hasType);
        // A result type, when present, comes before the result id: OpTypeInt has its id at word 1,
        // OpIAdd at word 2. The returned pointer refers into `list` and lasts only as long as its
        // elements stay in place.
        const size_t at = hasType ? 2 : 1;
        if (hasResult && instruction.words.size() > at && instruction.words[at] == id) return &instruction;
    }
    return nullptr;
}

size_t countOpcode(const std::vector<Instruction>& list, uint32_t opcode) {
    size_t count = 0;
    for (const auto& instruction : list) count += instruction.opcode == opcode;
    return count;
}

uint32_t namedId(const std::vector<uint32_t>& words, const std::string& name) {
    for (const auto& instruction : instructions(words)) {
        if (instruction.opcode != uint32_t(spv::Op::OpName) || instruction.words.size() < 3) continue;
        const char* text = reinterpret_cast<const char*>(instruction.words.data() + 2);
        // The text starts at word 2 and ends in a zero byte, so "mai" does not match "main". The
        // limit keeps the comparison inside the instruction.
        if (std::strncmp(text, name.c_str(), (instruction.words.size() - 2) * 4) == 0) return instruction.words[1];
    }
    return 0;
}

}  // namespace spirvkit
