#pragma once
// The emulated memory keeps each 32-bit word in host byte order, so the byte at console
// address a is host byte a ^ 3. These copies move console byte sequences (the order the game's
// images have in the console's memory) in and out of it one byte at a time, so any start
// address and any length work and nothing outside the given span is touched.
#include <cstdint>

namespace Prism {

// Host bytes [base, base + size) of the memory image, held at `data` (the whole image: base 0).
struct MemorySpan {
    const uint8_t* data = nullptr;
    uint32_t base = 0;
    uint32_t size = 0;
};
struct MutableMemorySpan {
    uint8_t* data = nullptr;
    uint32_t base = 0;
    uint32_t size = 0;
};

// Console bytes [address, address + count) into `out`; bytes the span does not hold read as 0.
void readConsoleBytes(const MemorySpan& span, uint32_t address, uint8_t* out, uint32_t count);
// `count` console bytes from `in` at [address, address + count); bytes outside the span are
// dropped.
void writeConsoleBytes(const MutableMemorySpan& span, uint32_t address, const uint8_t* in, uint32_t count);

}  // namespace Prism
