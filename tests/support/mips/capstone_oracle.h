#pragma once
// Debian's capstone as an independent disassembler: MIPS, for tests to check the decoder and
// the kit's encoder against, and x86-64, for the live recompiler's emitter. Capstone 4's MIPS III mode decodes nothing, so its 64-bit
// big-endian mode is used: a superset of MIPS III that also knows the instructions added
// after it (movn, pref, mul, ...) and shows pseudo forms (b, beqz, bnez, move, not, negu, bal,
// nop).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Capstone's x86-64 mode, Intel syntax ("mov qword ptr [rsp + 8], rax").
class CapstoneX86 {
public:
    struct Instruction {
        std::string text;  // "mnemonic operands"
        std::size_t size = 0;
    };
    CapstoneX86();
    ~CapstoneX86();
    CapstoneX86(const CapstoneX86&) = delete;
    CapstoneX86& operator=(const CapstoneX86&) = delete;

    // Every instruction of the bytes, as if they were at `address`; stops at the first byte
    // capstone rejects (the sizes then do not add up to the bytes).
    std::vector<Instruction> disassemble(const std::vector<uint8_t>& bytes, uint64_t address = 0) const;

private:
    std::size_t handle_ = 0;
};

}  // namespace kit
