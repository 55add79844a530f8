// The TMEM row copies: a portable routine (SSE2 where the compiler targets it) and, chosen at
// run time, one byte shuffle per 16 bytes (SSSE3) or per 32 bytes (AVX2).
#include "gbi/tmem_rows.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define MORVA_TMEM_SHUFFLES 1
#include <immintrin.h>
#endif

namespace Prism {
namespace {


// Host-order words to console byte order: each 32-bit word byte-swapped, and on a row with
// its halves exchanged the two words exchanged as well (one 64-bit swap).
inline void copyTail(uint8_t* out, const uint8_t* in, uint32_t k, uint32_t words, uint32_t rowXor) {
    for (; k < words; k++) {
        uint64_t v;
        std::memcpy(&v, in + 8 * k, 8);
        v = __builtin_bswap64(v);
        if (rowXor == 0) v = (v >> 32) | (v << 32);
        std::memcpy(out + 8 * k, &v, 8);
    }
}

// The row walk shared by every routine; `run` converts one contiguous run of words.
template <class Run>
inline void copyRowsWith(Run run, uint8_t* tmem, uint32_t d, const uint8_t* source, uint32_t words, uint32_t count,
                         uint32_t rowBytes, uint32_t lineBytes, uint32_t rowXor) {
    for (uint32_t row = 0; row < count; row++) {
        if (d + words * 8 <= tmemBytes) {
            run(tmem + d, source, words, rowXor);
        } else {
            const uint8_t* in = source;
            uint32_t w = d;
            for (uint32_t left = words; left > 0;) {
                const uint32_t n = std::min(left, (tmemBytes - w) / 8);
                run(tmem + w, in, n, rowXor);
                in += 8 * n;
                left -= n;
                w = (w + 8 * n) & (tmemBytes - 1);
            }
        }
        d = (d + lineBytes) & (tmemBytes - 1);
        source += rowBytes;
        rowXor ^= 4u;
    }
}

__attribute__((flatten)) void copyRowsPlain(uint8_t* tmem, uint32_t d, const uint8_t* source, uint32_t words, uint32_t count,
                   uint32_t rowBytes, uint32_t lineBytes, uint32_t rowXor) {
    auto run = [](uint8_t* out, const uint8_t* in, uint32_t n, uint32_t swap) {
        uint32_t k = 0;
#ifdef __SSE2__
        // Two words at a time: bytes swapped within 16-bit lanes, then the 16-bit halves of
        // each 32-bit lane, then (odd rows) the 32-bit halves of each word.
        for (; k + 2 <= n; k += 2) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * k));
            x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
            x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
            if (swap != 0) x = _mm_shuffle_epi32(x, 0xB1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * k), x);
        }
#endif
        copyTail(out, in, k, n, swap);
    };
    copyRowsWith(run, tmem, d, source, words, count, rowBytes, lineBytes, rowXor);
}

#ifdef MORVA_TMEM_SHUFFLES
// Flattened: the row walk and its run become one loop.
__attribute__((target("ssse3"), flatten)) void copyRowsShuffle(uint8_t* tmem, uint32_t d, const uint8_t* source,
                                                      uint32_t words, uint32_t count, uint32_t rowBytes,
                                                      uint32_t lineBytes, uint32_t rowXor) {
    const __m128i straight = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m128i exchanged = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    auto run = [&](uint8_t* out, const uint8_t* in, uint32_t n, uint32_t swap) __attribute__((target("ssse3"))) {
        const __m128i order = swap != 0 ? exchanged : straight;
        uint32_t k = 0;
        for (; k + 2 <= n; k += 2) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * k), _mm_shuffle_epi8(x, order));
        }
        copyTail(out, in, k, n, swap);
    };
    copyRowsWith(run, tmem, d, source, words, count, rowBytes, lineBytes, rowXor);
}

__attribute__((target("avx2"), flatten)) void copyRowsWide(uint8_t* tmem, uint32_t d, const uint8_t* source, uint32_t words,
                                                  uint32_t count, uint32_t rowBytes, uint32_t lineBytes,
                                                  uint32_t rowXor) {
    // The byte shuffle works within each 16-byte lane: the same order twice.
    const __m256i straight = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6,
                                              5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m256i exchanged = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3,
                                               2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    auto run = [&](uint8_t* out, const uint8_t* in, uint32_t n, uint32_t swap) __attribute__((target("avx2"))) {
        const __m256i order = swap != 0 ? exchanged : straight;
        uint32_t k = 0;
        for (; k + 4 <= n; k += 4) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 8 * k));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * k), _mm256_shuffle_epi8(x, order));
        }
        if (k + 2 <= n) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * k),
                             _mm_shuffle_epi8(x, _mm256_castsi256_si128(order)));
            k += 2;
        }
        copyTail(out, in, k, n, swap);
    };
    copyRowsWith(run, tmem, d, source, words, count, rowBytes, lineBytes, rowXor);
}
#endif

}  // namespace

std::vector<TMEMRowCopyRoutine> availableTMEMRowCopies() {
    std::vector<TMEMRowCopyRoutine> routines = {{"portable", copyRowsPlain}};
#ifdef MORVA_TMEM_SHUFFLES
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) routines.push_back({"ssse3", copyRowsShuffle});
    if (__builtin_cpu_supports("avx2")) routines.push_back({"avx2", copyRowsWide});
#endif
    return routines;
}

const TMEMRowCopyRoutine& bestTMEMRowCopy() {
    static const TMEMRowCopyRoutine best = availableTMEMRowCopies().back();
    return best;
}

}  // namespace Prism
