#include "recomp/memory.h"

#include <cstring>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/memory.h"
#include "recomp/context.h"

namespace recomp {
namespace {
std::mutex g_mutex;
uint8_t* g_rdram = nullptr;
}

uint8_t* reserve_rdram() {
    std::lock_guard lock(g_mutex);
    if (g_rdram) return g_rdram;
    void* p = platform::reserve_memory(rdram_reserved_size);
    if (!p) return nullptr;
    if (!platform::commit_read_write(p, rdram_usable_size)) {
        platform::release_memory(p, rdram_reserved_size);
        return nullptr;
    }
    g_rdram = static_cast<uint8_t*>(p);
    return g_rdram;
}

uint8_t* rdram_base() {
    std::lock_guard lock(g_mutex);
    return g_rdram;
}

void clear_rdram() {
    std::lock_guard lock(g_mutex);
    if (g_rdram) platform::discard_memory(g_rdram, rdram_usable_size);
}

void release_rdram() {
    std::lock_guard lock(g_mutex);
    if (g_rdram) platform::release_memory(g_rdram, rdram_reserved_size);
    g_rdram = nullptr;
}

namespace {
// Reverses the bytes of each of `count` 4-byte words from `src` into
// `dst` (either unaligned), 16 bytes at a time; returns how many words it did.
inline uint32_t swap_words(uint8_t* dst, const uint8_t* src, uint32_t count) {
    uint32_t w = 0;
#if defined(__SSE2__)
    for (; w + 4 <= count; w += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * w));
        v = _mm_shufflelo_epi16(_mm_shufflehi_epi16(v, 0xB1), 0xB1);  // swap the halfwords
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));  // swap the bytes
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * w), v);
    }
#endif
    return w;
}
}  // namespace

// Byte by byte at the unaligned ends; in between, whole console words: four stream bytes
// read as one big-endian word are exactly the host word at that console address.
void copy_to_rdram(uint8_t* rdram, uint32_t address, const uint8_t* src, uint32_t size) {
    uint32_t i = 0;
    for (; i < size && ((address + i) & 3u) != 0; i++) mem_u8(rdram, address + i) = src[i];
    uint32_t* words = &mem_u32(rdram, address + i);
    const uint32_t count = (size - i) / 4;
    const uint8_t* s = src + i;
    uint32_t w = swap_words(reinterpret_cast<uint8_t*>(words), s, count);
    for (; w < count; w++) {
        uint32_t v;
        std::memcpy(&v, s + 4 * w, 4);
        words[w] = __builtin_bswap32(v);
    }
    i += count * 4;
    for (; i < size; i++) mem_u8(rdram, address + i) = src[i];
}

void copy_from_rdram(uint8_t* rdram, uint8_t* dst, uint32_t address, uint32_t size) {
    uint32_t i = 0;
    for (; i < size && ((address + i) & 3u) != 0; i++) dst[i] = mem_u8(rdram, address + i);
    const uint32_t* words = &mem_u32(rdram, address + i);
    const uint32_t count = (size - i) / 4;
    uint8_t* d = dst + i;
    uint32_t w = swap_words(d, reinterpret_cast<const uint8_t*>(words), count);
    for (; w < count; w++) {
        const uint32_t v = __builtin_bswap32(words[w]);
        std::memcpy(d + 4 * w, &v, 4);
    }
    i += count * 4;
    for (; i < size; i++) dst[i] = mem_u8(rdram, address + i);
}

void init_context(recomp_context* ctx) {
    *ctx = recomp_context{};
    ctx->odd_float = &ctx->fpr[0].u32.hi;
}

}  // namespace recomp
