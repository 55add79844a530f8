#pragma once
// Console records written into a memory image as the game lays them out (big-endian words kept
// as the host's 32-bit words: halfwords at address ^ 2, bytes at address ^ 3).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace records {

inline void half(uint8_t* memory, uint32_t address, int16_t v) { std::memcpy(memory + (address ^ 2u), &v, 2); }
inline void byte(uint8_t* memory, uint32_t address, uint8_t v) { memory[address ^ 3u] = v; }
inline void words(uint8_t* memory, uint32_t address, std::initializer_list<uint32_t> values) {
    for (uint32_t v : values) {
        std::memcpy(memory + address, &v, 4);
        address += 4;
    }
}

// A 16.16 fixed-point matrix: sixteen integer halfwords, then sixteen fractions.
inline void fixedMatrix(uint8_t* memory, uint32_t address, const float (&m)[4][4]) {
    for (uint32_t i = 0; i < 16; i++) {
        const int32_t fixed = static_cast<int32_t>(std::lround(m[i / 4][i % 4] * 65536.0));
        half(memory, address + 2 * i, static_cast<int16_t>(fixed >> 16));
        half(memory, address + 32 + 2 * i, static_cast<int16_t>(fixed & 0xFFFF));
    }
}

// A standard 16-byte vertex: position, texture coordinates, colour or normal.
inline void vertex(uint8_t* memory, uint32_t address, int16_t x, int16_t y, int16_t z, int16_t s, int16_t t, uint32_t rgba) {
    half(memory, address, x);
    half(memory, address + 2, y);
    half(memory, address + 4, z);
    half(memory, address + 8, s);
    half(memory, address + 10, t);
    for (uint32_t k = 0; k < 4; k++) byte(memory, address + 12 + k, static_cast<uint8_t>(rgba >> (24 - 8 * k)));
}

}  // namespace records
