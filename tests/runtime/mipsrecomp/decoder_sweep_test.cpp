// Any word decodes: every opcode class and ten million random words give an identifier and a
// readable text that fits its buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "fuzz.h"
#include "mipsrecomp/decoder.h"

namespace {

void check_word(uint32_t word, uint32_t address) {
    const MipsRecomp::Instruction in = MipsRecomp::decode(word, address);
    ASSERT_LT(static_cast<std::size_t>(in.id), MipsRecomp::instr_id_count) << std::hex << word;
    char text[MipsRecomp::disassembly_capacity];
    const std::size_t length = MipsRecomp::disassemble(in, text);
    ASSERT_GT(length, 0u) << std::hex << word;
    ASSERT_EQ(length, std::strlen(text)) << std::hex << word;
    const char* name = in.is_valid() ? in.mnemonic() : ".word";
    ASSERT_EQ(std::strncmp(text, name, std::strlen(name)), 0) << text;
    ASSERT_EQ(in.has_target(), in.is_branch() || in.id == MipsRecomp::InstrId::j || in.id == MipsRecomp::InstrId::jal)
        << text;
}

TEST(DecoderSweepTest, EveryOpcodeClassDecodes) {
    // Every value of the selecting fields: opcode, rs, rt (bits 31..16) and function.
    MipsRecomp::configure_decoder();
    std::mt19937 rng(7);
    for (uint32_t upper = 0; upper < 0x10000; upper++) {
        for (uint32_t funct = 0; funct < 64; funct++) {
            check_word((upper << 16) | (rng() & 0xFFC0) | funct, 0x80000000u + upper * 4);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(DecoderSweepTest, TenMillionRandomWordsDecode) {
    MipsRecomp::configure_decoder();
    kit::Fuzz fuzz(98, 10'000'000);
    for (int i = 0; i < fuzz.cases; i++) {
        const uint32_t word = static_cast<uint32_t>(fuzz.rng());
        check_word(word, static_cast<uint32_t>(fuzz.rng()) & ~3u);
        if (HasFatalFailure()) {
            ADD_FAILURE() << fuzz.at(i);
            return;
        }
    }
}

}  // namespace
