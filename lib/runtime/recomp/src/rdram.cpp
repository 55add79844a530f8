#include "recomp/memory.h"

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

void copy_to_rdram(uint8_t* rdram, uint32_t address, const uint8_t* src, uint32_t size) {
    for (uint32_t i = 0; i < size; i++) mem_u8(rdram, address + i) = src[i];
}

void copy_from_rdram(uint8_t* rdram, uint8_t* dst, uint32_t address, uint32_t size) {
    for (uint32_t i = 0; i < size; i++) dst[i] = mem_u8(rdram, address + i);
}

void init_context(recomp_context* ctx) {
    *ctx = recomp_context{};
    ctx->odd_float = &ctx->fpr[0].u32.hi;
}

}  // namespace recomp
