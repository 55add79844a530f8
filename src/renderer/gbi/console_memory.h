#pragma once
// Console values in memory that keeps each aligned 32-bit console word in host order (the
// memory image, and records copied from it): console byte A is host byte A ^ 3, console
// halfword A is host halfword A ^ 2. Offsets are console byte offsets from a word-aligned
// base.
#include <cstdint>
#include <cstring>

namespace Prism {

inline uint8_t consoleByte(const uint8_t* base, uint32_t offset) { return base[offset ^ 3u]; }
inline int8_t consoleSignedByte(const uint8_t* base, uint32_t offset) { return static_cast<int8_t>(base[offset ^ 3u]); }
inline int16_t consoleHalf(const uint8_t* base, uint32_t offset) {
    int16_t v;
    std::memcpy(&v, base + (offset ^ 2u), 2);
    return v;
}
inline void setConsoleHalf(uint8_t* base, uint32_t offset, int16_t v) { std::memcpy(base + (offset ^ 2u), &v, 2); }

}  // namespace Prism
