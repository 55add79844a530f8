#pragma once
// Debian's capstone as an independent MIPS disassembler, for tests to check the decoder and
// the kit's encoder against. Capstone 4's MIPS III mode decodes nothing, so its 64-bit
// big-endian mode is used: a superset of MIPS III that also knows the instructions added
// after it (movn, pref, mul, ...) and shows pseudo forms (b, beqz, bnez, move, not, negu, bal,
// nop).
#include <cstdint>
#include <optional>
#include <string>

namespace kit {

class CapstoneMips {
public:
    CapstoneMips();
    ~CapstoneMips();
    CapstoneMips(const CapstoneMips&) = delete;
    CapstoneMips& operator=(const CapstoneMips&) = delete;

    // "mnemonic operands" of the word at the address, or nothing when capstone rejects it.
    std::optional<std::string> disassemble(uint32_t word, uint32_t address) const;

private:
    std::size_t handle_ = 0;
};

}  // namespace kit
