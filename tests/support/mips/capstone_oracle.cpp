/*
 * Keeps one capstone handle open for the object's life and uses it to turn single instruction
 * words into text.
 */
#include "capstone_oracle.h"

#include <capstone.h>
#include <gtest/gtest.h>

namespace kit {

CapstoneMips::CapstoneMips() {
    csh handle = 0;
    const cs_err err = cs_open(CS_ARCH_MIPS, static_cast<cs_mode>(CS_MODE_MIPS64 | CS_MODE_BIG_ENDIAN), &handle);
    EXPECT_EQ(err, CS_ERR_OK) << "capstone: " << cs_strerror(err);
    handle_ = handle;
}

CapstoneMips::~CapstoneMips() {
    csh handle = handle_;
    if (handle != 0) cs_close(&handle);
}

std::optional<std::string> CapstoneMips::disassemble(uint32_t word, uint32_t address) const {
    // The mode is big-endian, so the word is split top byte first whatever the host's order:
    // 0x03E00008 becomes 03 E0 00 08.
    const uint8_t bytes[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                              static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    cs_insn* insn = nullptr;
    const std::size_t count = cs_disasm(handle_, bytes, sizeof bytes, address, 1, &insn);
    // A count of zero means the word was rejected, and there is then no array to free.
    if (count == 0) return std::nullopt;
    std::string text = insn[0].mnemonic;
    if (insn[0].op_str[0] != '\0') text += std::string(" ") + insn[0].op_str;
    cs_free(insn, count);
    return text;
}

}  // namespace kit
