#pragma once
// Console records written into a benchmark's memory image: halfwords and fixed-point
// matrices in the host-word order the image keeps.
#include <cstdint>
#include <cstring>

namespace benchconsole {

inline void half(uint8_t* memory, uint32_t address, int16_t v) { std::memcpy(memory + (address ^ 2u), &v, 2); }

// A console 16.16 fixed-point matrix: sixteen integer halfwords, then sixteen fractions.
inline void fixedMatrix(uint8_t* memory, uint32_t address, const float (&m)[16]) {
    for (uint32_t i = 0; i < 16; i++) {
        const int32_t fixed = static_cast<int32_t>(m[i] * 65536.0f);
        half(memory, address + 2 * i, static_cast<int16_t>(fixed >> 16));
        half(memory, address + 32 + 2 * i, static_cast<int16_t>(fixed & 0xFFFF));
    }
}

}  // namespace benchconsole
