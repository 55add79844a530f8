/*
 * Maps, seals and frees whole-page blocks, rounding the size the same way each time, so callers
 * pass the byte count they first asked for.
 */
#include "platform/code_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

std::size_t page_size() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t round_to_pages(std::size_t size) {
    const std::size_t page = page_size();
    // With 4096-byte pages, 1 gives 4096, 4096 stays 4096 and 4097 gives 8192.
    return (size + page - 1) / page * page;
}

void* allocate_code_block(std::size_t size) {
    if (size == 0) return nullptr;
    void* p = mmap(nullptr, round_to_pages(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool seal_code(void* addr, std::size_t size) {
    // mprotect needs addr on a page boundary, which the start of a block is.
    if (mprotect(addr, round_to_pages(size), PROT_READ | PROT_EXEC) != 0) return false;
    // x86-64 keeps instruction fetches coherent with stores; this says so for other hosts.
    __builtin___clear_cache(static_cast<char*>(addr), static_cast<char*>(addr) + size);
    return true;
}

void free_code_block(void* addr, std::size_t size) {
    if (addr != nullptr) munmap(addr, round_to_pages(size));
}

}  // namespace platform
