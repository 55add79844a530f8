#include "recomp/memory.h"

#include <cstring>
#include <mutex>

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

// Byte by byte at the unaligned ends; in between, whole console words: four stream bytes
// read as one big-endian word are exactly the host word at that console address.
void copy_to_rdram(uint8_t* rdram, uint32_t address, const uint8_t* src, uint32_t size) {
    uint32_t i = 0;
    for (; i < size && ((address + i) & 3u) != 0; i++) mem_u8(rdram, address + i) = src[i];
    uint32_t* words = &mem_u32(rdram, address + i);
    const uint32_t count = (size - i) / 4;
    const uint8_t* s = src + i;
    for (uint32_t w = 0; w < count; w++) {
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
    for (uint32_t w = 0; w < count; w++) {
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
