/*
 * Random input for the display-list and raw-list walkers. The caller picks opcodes, for instance
 * with opcodesOf, and randomCommands turns them into pairs of words, with randomAddress supplying
 * about half of the second words that follow a listed opcode. The caller's generator is the only
 * source of randomness, so its state decides the list.
 */
#include "display_list_corpus.h"

namespace gbitest {

std::vector<uint8_t> opcodesOf(const Prism::GBI& gbi) {
    std::vector<uint8_t> opcodes;
    for (uint32_t op = 0; op < 256; op++) {
        if (gbi.commands[op] != nullptr) opcodes.push_back(static_cast<uint8_t>(op));
    }
    return opcodes;
}

// memorySize must not be zero, because it is a divisor here, and should be at least 64 so that the
// last-bytes case cannot wrap below zero.
uint32_t randomAddress(std::mt19937& random, uint32_t memorySize) {
    switch (random() % 6) {
    case 0:
    case 1: return (random() % memorySize) & ~7u;                       // inside
    case 2: return memorySize - 1 - random() % 64;                      // on the last bytes
    case 3: return memorySize + random() % 0x100000;                    // just past
    // The segment number lands in bits 24 to 27, above the offset as long as memorySize is at most
    // 16 MB.
    case 4: return (random() % 16) << 24 | (random() % memorySize);     // segmented
    default: return static_cast<uint32_t>(random());                    // anything
    }
}

std::vector<uint32_t> randomCommands(std::mt19937& random, uint32_t count, const CorpusOptions& options) {
    std::uniform_real_distribution<double> share(0.0, 1.0);
    std::vector<uint32_t> words;
    words.reserve(2 * size_t{count});
    for (uint32_t i = 0; i < count; i++) {
        const double pick = share(random);
        uint32_t w0;
        uint32_t w1;
        if (pick < options.extendedShare) {
            w0 = uint32_t{options.magicOpcode} << 24 | 0x525464u;
            w1 = 0x10000000u | (random() & 0xFFu);
        } else if (pick < options.extendedShare + options.randomWordShare || options.opcodes.empty()) {
            w0 = static_cast<uint32_t>(random());
            w1 = static_cast<uint32_t>(random());
        } else {
            const uint8_t op = options.opcodes[random() % options.opcodes.size()];
            w0 = uint32_t{op} << 24 | (random() & 0xFFFFFFu);
            w1 = (random() % 2) ? randomAddress(random, options.memorySize) : static_cast<uint32_t>(random());
        }
        words.push_back(w0);
        words.push_back(w1);
    }
    return words;
}

}  // namespace gbitest
