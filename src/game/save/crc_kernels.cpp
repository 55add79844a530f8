// The check-sum's three routes: the game's loop over its table, eight bytes a step over
// host tables, and carry-less multiply folding. All three compute the words' polynomial
// modulo the CRC polynomial, so they agree bit for bit.
#include <array>

#include "save/save.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#include <wmmintrin.h>
#endif

namespace game::crc {
namespace {

// x^k mod P, bit i the coefficient of x^i.
constexpr uint32_t x_pow_mod(unsigned k) {
    uint32_t v = 1;
    for (unsigned i = 0; i < k; i++) v = (v >> 31) ? (v << 1) ^ polynomial : v << 1;
    return v;
}

// slice[k][b] = b(x) * x^(32 + 8k) mod P; slice[0] is the game's table.
constexpr std::array<std::array<uint32_t, 256>, 8> make_slices() {
    std::array<std::array<uint32_t, 256>, 8> s{};
    for (uint32_t b = 0; b < 256; b++) {
        uint32_t v = b << 24;
        for (int i = 0; i < 8; i++) v = (v >> 31) ? (v << 1) ^ polynomial : v << 1;
        s[0][b] = v;
    }
    for (int k = 1; k < 8; k++)
        for (uint32_t b = 0; b < 256; b++) {
            const uint32_t prev = s[k - 1][b];
            s[k][b] = (prev << 8) ^ s[0][prev >> 24];
        }
    return s;
}
constexpr auto kSlice = make_slices();

// r * x^32 mod P.
inline uint32_t times_x32(uint32_t r) {
    return kSlice[3][r >> 24] ^ kSlice[2][(r >> 16) & 0xFF] ^ kSlice[1][(r >> 8) & 0xFF] ^ kSlice[0][r & 0xFF];
}
// r * x^64 mod P.
inline uint32_t times_x64(uint32_t r) {
    return kSlice[7][r >> 24] ^ kSlice[6][(r >> 16) & 0xFF] ^ kSlice[5][(r >> 8) & 0xFF] ^ kSlice[4][r & 0xFF];
}

// Continues a register over more words: each word shifts the register up by 32 bits and
// comes in at the bottom.
uint32_t continue_sliced(uint32_t r, const uint32_t* w, uint32_t count) {
    uint32_t i = 0;
    for (; i + 2 <= count; i += 2) r = times_x64(r) ^ times_x32(w[i]) ^ w[i + 1];
    if (i < count) r = times_x32(r) ^ w[i];
    return r;
}

}  // namespace

const uint32_t* standard_table() { return kSlice[0].data(); }

uint32_t words_plain(const uint32_t* table, const uint32_t* w, uint32_t count) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < count; i++)
        for (int shift = 24; shift >= 0; shift -= 8) r = ((r << 8) | ((w[i] >> shift) & 0xFFu)) ^ table[r >> 24];
    return r;
}

uint32_t words_sliced(const uint32_t* w, uint32_t count) { return continue_sliced(0, w, count); }

#if defined(__x86_64__)
namespace {

// Folding constants for a distance of `chunks` 16-byte chunks: the high 64 bits of a chunk
// move by x^(128 chunks + 64), the low ones by x^(128 chunks).
template <unsigned chunks>
inline __m128i fold_constants() {
    constexpr uint32_t high = x_pow_mod(128 * chunks + 64), low = x_pow_mod(128 * chunks);
    return _mm_set_epi64x(high, low);
}
__attribute__((target("pclmul"))) inline __m128i fold(__m128i acc, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x11), _mm_clmulepi64_si128(acc, k, 0x00));
}
// Four console words as one 128-bit polynomial, the first word highest.
inline __m128i chunk(const uint32_t* w) {
    return _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)), 0x1B);
}

}  // namespace

__attribute__((target("pclmul"))) uint32_t words_folded(const uint32_t* w, uint32_t count) {
    if (count < 16) return words_sliced(w, count);
    // Four running chunks, each folded 64 bytes forward onto the next group.
    __m128i a0 = chunk(w), a1 = chunk(w + 4), a2 = chunk(w + 8), a3 = chunk(w + 12);
    uint32_t i = 16;
    const __m128i k4 = fold_constants<4>();
    for (; i + 16 <= count; i += 16) {
        a0 = _mm_xor_si128(fold(a0, k4), chunk(w + i));
        a1 = _mm_xor_si128(fold(a1, k4), chunk(w + i + 4));
        a2 = _mm_xor_si128(fold(a2, k4), chunk(w + i + 8));
        a3 = _mm_xor_si128(fold(a3, k4), chunk(w + i + 12));
    }
    const __m128i k1 = fold_constants<1>();
    __m128i v = _mm_xor_si128(_mm_xor_si128(fold(a0, fold_constants<3>()), fold(a1, fold_constants<2>())),
                              _mm_xor_si128(fold(a2, k1), a3));
    for (; i + 4 <= count; i += 4) v = _mm_xor_si128(fold(v, k1), chunk(w + i));
    // v stands for everything so far; its remainder starts the register.
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    const uint32_t head[4] = {lanes[3], lanes[2], lanes[1], lanes[0]};
    return continue_sliced(continue_sliced(0, head, 4), w + i, count - i);
}
#else
uint32_t words_folded(const uint32_t* w, uint32_t count) { return words_sliced(w, count); }
#endif

}  // namespace game::crc
