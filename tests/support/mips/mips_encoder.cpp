/*
 * Collects instruction words in order and resolves their labels on request. emit and bind record
 * words, label uses and label addresses, and words() patches a copy, so a label may be bound after
 * the branch that uses it.
 */
#include "mips_encoder.h"

#include <gtest/gtest.h>

namespace kit::mips {

Assembler& Assembler::emit(uint32_t word) {
    words_.push_back(word);
    return *this;
}

Assembler& Assembler::emit(uint32_t word, const std::string& label) {
    fixups_.emplace_back(words_.size(), label);
    return emit(word);
}

Assembler& Assembler::bind(const std::string& label) {
    // The emplace keeps the first address when a label is bound again; the expectation fails the
    // test but lets it run on.
    EXPECT_TRUE(labels_.emplace(label, here()).second) << "label bound twice: " << label;
    return *this;
}

uint32_t Assembler::label_address(const std::string& label) const {
    const auto found = labels_.find(label);
    EXPECT_NE(found, labels_.end()) << "label not bound: " << label;
    return found == labels_.end() ? 0 : found->second;
}

std::vector<uint32_t> Assembler::words() const {
    std::vector<uint32_t> out = words_;
    for (const auto& [index, label] : fixups_) {
        const uint32_t target = label_address(label);
        // The fixup's index gives the instruction's own address, which a relative branch needs.
        const uint32_t at = address_ + 4 * static_cast<uint32_t>(index);
        const uint32_t opcode = out[index] >> 26;
        // Only j and jal take an absolute target; another opcode gets a branch offset in its low
        // 16 bits.
        if (opcode == 2 || opcode == 3) out[index] = (out[index] & 0xFC000000u) | ((target >> 2) & 0x03FFFFFFu);
        else out[index] = (out[index] & 0xFFFF0000u) | branch_offset(at, target);
    }
    return out;
}

std::vector<uint8_t> Assembler::bytes() const { return big_endian_bytes(words()); }

std::vector<uint8_t> big_endian_bytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> out;
    out.reserve(words.size() * 4);
    for (uint32_t w : words) {
        out.push_back(static_cast<uint8_t>(w >> 24));
        out.push_back(static_cast<uint8_t>(w >> 16));
        out.push_back(static_cast<uint8_t>(w >> 8));
        out.push_back(static_cast<uint8_t>(w));
    }
    return out;
}

}  // namespace kit::mips
