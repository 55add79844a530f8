#include "recomp/memory.h"

#include <cstring>
#include <mutex>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/cpu.h"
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

// Each routine reverses the bytes of each of `count` 4-byte words from `src` into `dst`
// (either unaligned, the two not overlapping). The last vector of a run may overlap the one
// before it: it writes the same values again, and no word is left to a slower loop.
using SwapWords = void (*)(uint8_t* dst, const uint8_t* src, uint32_t count);

void swap_words_plain(uint8_t* dst, const uint8_t* src, uint32_t count) {
    for (uint32_t w = 0; w < count; w++) {
        uint32_t v;
        std::memcpy(&v, src + 4 * w, 4);
        v = __builtin_bswap32(v);
        std::memcpy(dst + 4 * w, &v, 4);
    }
}

#if defined(__x86_64__)
inline __m128i swap16(__m128i v) {
    v = _mm_shufflelo_epi16(_mm_shufflehi_epi16(v, 0xB1), 0xB1);  // swap the halfwords
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));  // swap the bytes
}
inline void swap16_at(uint8_t* dst, const uint8_t* src, uint32_t byte) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + byte), swap16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + byte))));
}

void swap_words_sse2(uint8_t* dst, const uint8_t* src, uint32_t count) {
    if (count < 4) return swap_words_plain(dst, src, count);
    const uint32_t bytes = 4 * count;
    uint32_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        swap16_at(dst, src, i);
        swap16_at(dst, src, i + 16);
    }
    if (i + 16 <= bytes) {
        swap16_at(dst, src, i);
        i += 16;
    }
    if (i < bytes) swap16_at(dst, src, bytes - 16);
}

__attribute__((target("avx2"))) inline void swap32_at(uint8_t* dst, const uint8_t* src, uint32_t byte, __m256i order) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + byte));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + byte), _mm256_shuffle_epi8(v, order));
}

__attribute__((target("avx2"))) void swap_words_avx2(uint8_t* dst, const uint8_t* src, uint32_t count) {
    if (count < 8) return swap_words_sse2(dst, src, count);
    const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,
                                           3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const uint32_t bytes = 4 * count;
    uint32_t i = 0;
    for (; i + 128 <= bytes; i += 128) {
        swap32_at(dst, src, i, order);
        swap32_at(dst, src, i + 32, order);
        swap32_at(dst, src, i + 64, order);
        swap32_at(dst, src, i + 96, order);
    }
    for (; i + 32 <= bytes; i += 32) swap32_at(dst, src, i, order);
    if (i < bytes) swap32_at(dst, src, bytes - 32, order);
}
#endif

SwapWords route_function(CopyRoute route) {
    switch (route) {
#if defined(__x86_64__)
    case CopyRoute::sse2: return swap_words_sse2;
    case CopyRoute::avx2: return platform::cpu_features().avx2 ? swap_words_avx2 : nullptr;
#endif
    case CopyRoute::plain: return swap_words_plain;
    default: return nullptr;
    }
}

struct Route {
    CopyRoute route;
    SwapWords swap;
};
// Taken on first use, so copies made while other files are still being set up find it.
Route& current_route() {
    static Route r = [] {
#if defined(__x86_64__)
        const CopyRoute best = platform::cpu_features().avx2 ? CopyRoute::avx2 : CopyRoute::sse2;
#else
        const CopyRoute best = CopyRoute::plain;
#endif
        return Route{best, route_function(best)};
    }();
    return r;
}

}  // namespace

bool set_copy_route(CopyRoute route) {
    SwapWords f = route_function(route);
    if (!f) return false;
    current_route() = {route, f};
    return true;
}

CopyRoute copy_route() { return current_route().route; }

// Byte by byte at the unaligned ends; in between, whole console words: four stream bytes
// read as one big-endian word are exactly the host word at that console address.
void copy_to_rdram(uint8_t* rdram, uint32_t address, const uint8_t* src, uint32_t size) {
    uint32_t i = 0;
    for (; i < size && ((address + i) & 3u) != 0; i++) mem_u8(rdram, address + i) = src[i];
    const uint32_t count = (size - i) / 4;
    // A copy that ends inside its first word has no whole word, and no aligned word to name.
    if (count) current_route().swap(reinterpret_cast<uint8_t*>(&mem_u32(rdram, address + i)), src + i, count);
    i += count * 4;
    for (; i < size; i++) mem_u8(rdram, address + i) = src[i];
}

void copy_from_rdram(uint8_t* rdram, uint8_t* dst, uint32_t address, uint32_t size) {
    uint32_t i = 0;
    for (; i < size && ((address + i) & 3u) != 0; i++) dst[i] = mem_u8(rdram, address + i);
    const uint32_t count = (size - i) / 4;
    if (count) current_route().swap(dst + i, reinterpret_cast<const uint8_t*>(&mem_u32(rdram, address + i)), count);
    i += count * 4;
    for (; i < size; i++) dst[i] = mem_u8(rdram, address + i);
}

void init_context(recomp_context* ctx) {
    *ctx = recomp_context{};
    ctx->odd_float = &ctx->fpr[0].u32.hi;
}

}  // namespace recomp
