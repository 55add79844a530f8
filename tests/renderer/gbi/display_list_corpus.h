#pragma once
// Random display lists and raw RDP lists for walking under the sanitizers. Commands take
// their opcodes mostly from a command set's table (so handlers, not only the walk, are
// reached), their fields are random, and the address word is biased to land inside the
// memory image, on its last bytes, past it, or behind a segment. Now and then a magic
// no-op switches the extended commands on at a random opcode.
#include <cstdint>
#include <random>
#include <vector>

#include "gbi/gbi_manager.h"

namespace gbitest {

struct CorpusOptions {
    uint32_t memorySize = 1u << 20;
    // Opcodes to draw from (display-list opcodes, or raw ones for raw lists).
    std::vector<uint8_t> opcodes;
    // Share of commands with an entirely random first word.
    double randomWordShare = 0.1;
    // Share of magic no-ops (opcode `magicOpcode`) that switch the extended commands on.
    double extendedShare = 0.02;
    uint8_t magicOpcode = 0xE0;
};

// Every opcode that has a handler in the set.
std::vector<uint8_t> opcodesOf(const Prism::GBI& gbi);

// `count` commands (two words each).
std::vector<uint32_t> randomCommands(std::mt19937& random, uint32_t count, const CorpusOptions& options);

// An address word as the corpus biases it.
uint32_t randomAddress(std::mt19937& random, uint32_t memorySize);

}  // namespace gbitest
