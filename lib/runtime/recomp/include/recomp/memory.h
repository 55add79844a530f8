#pragma once
#include <cstdint>
#include <cstring>

// Console memory (`rdram`): 4 GiB reserved, the first 512 MiB usable. The base stands for
// console address 0x80000000. Aligned 32-bit words are in host order; bytes are at
// (A - 0x80000000) ^ 3 and halfwords at (A - 0x80000000) ^ 2; a doubleword is its high word
// at A and its low word at A + 4.
namespace recomp {

inline constexpr uint64_t rdram_reserved_size = 0x100000000ull;
inline constexpr uint32_t rdram_usable_size = 0x20000000u;
inline constexpr uint32_t rdram_base_address = 0x80000000u;

// Reserves console memory (once per process; later calls return the same base) or returns
// nullptr when the platform refuses.
uint8_t* reserve_rdram();
// The base reserve_rdram gave, or nullptr.
uint8_t* rdram_base();
// Zeroes all usable console memory (pages go back to the system).
void clear_rdram();
// Releases the reservation.
void release_rdram();

// Host offset of console address A.
inline constexpr uint32_t rdram_offset(uint32_t address) { return address - rdram_base_address; }

inline uint8_t& mem_u8(uint8_t* rdram, uint32_t a) { return rdram[rdram_offset(a) ^ 3u]; }
inline uint16_t& mem_u16(uint8_t* rdram, uint32_t a) {
    return *reinterpret_cast<uint16_t*>(rdram + (rdram_offset(a) ^ 2u));
}
inline uint32_t& mem_u32(uint8_t* rdram, uint32_t a) {
    return *reinterpret_cast<uint32_t*>(rdram + rdram_offset(a));
}
inline int8_t& mem_s8(uint8_t* rdram, uint32_t a) { return reinterpret_cast<int8_t&>(mem_u8(rdram, a)); }
inline int16_t& mem_s16(uint8_t* rdram, uint32_t a) { return reinterpret_cast<int16_t&>(mem_u16(rdram, a)); }
inline int32_t& mem_s32(uint8_t* rdram, uint32_t a) { return reinterpret_cast<int32_t&>(mem_u32(rdram, a)); }

inline uint64_t load_u64(uint8_t* rdram, uint32_t a) {
    return (static_cast<uint64_t>(mem_u32(rdram, a)) << 32) | mem_u32(rdram, a + 4);
}
inline void store_u64(uint8_t* rdram, uint32_t a, uint64_t v) {
    mem_u32(rdram, a) = static_cast<uint32_t>(v >> 32);
    mem_u32(rdram, a + 4) = static_cast<uint32_t>(v);
}
inline float load_f32(uint8_t* rdram, uint32_t a) {
    float f;
    std::memcpy(&f, &mem_u32(rdram, a), 4);
    return f;
}
inline void store_f32(uint8_t* rdram, uint32_t a, float f) { std::memcpy(&mem_u32(rdram, a), &f, 4); }
inline double load_f64(uint8_t* rdram, uint32_t a) {
    uint64_t u = load_u64(rdram, a);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
inline void store_f64(uint8_t* rdram, uint32_t a, double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    store_u64(rdram, a, u);
}

// Copies between console memory and a byte stream in console order (cartridge data, save
// memory), with the result of going byte by byte through the byte rule. The stream must not
// lie in console memory.
void copy_to_rdram(uint8_t* rdram, uint32_t address, const uint8_t* src, uint32_t size);
void copy_from_rdram(uint8_t* rdram, uint8_t* dst, uint32_t address, uint32_t size);

// How those copies move the whole words between the unaligned ends: a word at a time, 16 bytes
// a step (SSE2) or 32 (AVX2). The fastest the processor has is taken at start; tests set each
// in turn to hold it against the byte rule. false (nothing changes) when the processor lacks it.
enum class CopyRoute { plain, sse2, avx2 };
bool set_copy_route(CopyRoute route);
CopyRoute copy_route();

}  // namespace recomp
