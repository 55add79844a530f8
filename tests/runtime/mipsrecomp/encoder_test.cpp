// The kit's MIPS encoder: every instruction's word against capstone's disassembly, and the
// assembler's labels.
#include <gtest/gtest.h>

#include "capstone_oracle.h"
#include "mips_cases.h"
#include "recomp/context.h"

namespace {

TEST(MipsEncoderTest, EveryWordDisassemblesAsWrittenInCapstone) {
    const kit::CapstoneMips capstone;
    for (const mipscases::Case& c : mipscases::all_cases) {
        // Cases with no expected text are passed over here, so the loop checks just those that
        // capstone can confirm.
        if (c.capstone == nullptr) continue;
        const uint32_t word = c.make(mipscases::standard);
        const std::optional<std::string> text = capstone.disassemble(word, mipscases::case_address);
        // An unreadable word stops the test, since the next line dereferences the text.
        ASSERT_TRUE(text.has_value()) << c.capstone << " " << std::hex << word;
        EXPECT_EQ(*text, c.capstone) << std::hex << word;
    }
}

TEST(MipsEncoderTest, AssemblerFillsBranchesAndJumpsToLabelsBeforeAndAfter) {
    using namespace kit::mips;
    // Word n lies at 0x80001000 + 4n.
    Assembler a(0x80001000);
    a.bind("top")
        .emit(addiu(reg::a0, reg::a0, -1))
        .emit(bnez(reg::a0, 0), "top")    // back to 0x80001000: offset -2
        .emit(nop())
        .emit(beq(reg::zero, reg::zero, 0), "end")  // forward to 0x80001014: offset 1
        .emit(nop())
        .bind("end")
        .emit(j(0), "top")
        .emit(jr(reg::ra));
    const std::vector<uint32_t> words = a.words();
    ASSERT_EQ(words.size(), 7u);
    // Offsets count words from the delay slot: (0x80001000 - 0x80001008) / 4 = -2, stored as
    // 0xFFFE.
    EXPECT_EQ(words[1], 0x1480FFFEu);
    EXPECT_EQ(words[3], 0x10000001u);
    // A jump holds the target's low 28 bits divided by 4: 0x1000 / 4 = 0x400.
    EXPECT_EQ(words[5], 0x08000400u);
    EXPECT_EQ(a.label_address("end"), 0x80001014u);
    const kit::CapstoneMips capstone;
    EXPECT_EQ(capstone.disassemble(words[1], 0x80001004), "bnez $a0, 0x80001000");
    EXPECT_EQ(capstone.disassemble(words[3], 0x8000100C), "b 0x80001014");
    EXPECT_EQ(capstone.disassemble(words[5], 0x80001014), "j 0x80001000");
    // Bytes come out most significant first, whatever the host's order; word 1 fills bytes 4 to 7.
    const std::vector<uint8_t> bytes = a.bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8), (std::vector<uint8_t>{0x14, 0x80, 0xFF, 0xFE}));
}

}  // namespace
