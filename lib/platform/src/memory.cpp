/*
 * Wraps the page-level memory calls: address space is reserved first, made usable by
 * commit_read_write, emptied by discard_memory and given back by release_memory. Separate from
 * that, write_code and protect_code serve the patching of machine code, and protect_code remembers
 * page protections under a mutex.
 */
#include "platform/memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace platform {

void* reserve_memory(std::size_t size) {
    // PROT_NONE takes address space only: any access faults until the range is committed.
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool commit_read_write(void* addr, std::size_t size) {
    return mprotect(addr, size, PROT_READ | PROT_WRITE) == 0;
}

void release_memory(void* addr, std::size_t size) {
    if (addr != nullptr) munmap(addr, size);
}

void discard_memory(void* addr, std::size_t size) {
    // Pages of a private anonymous mapping read as zero afterwards; the range stays mapped with
    // its protection.
    madvise(addr, size, MADV_DONTNEED);
}

uint64_t physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

bool write_code(void* addr, const void* bytes, std::size_t count) {
    // Opened for each write: a descriptor kept open would, in a forked child, still name the
    // parent's memory.
    const int fd = open("/proc/self/mem", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // The kernel lets this file write to private pages mapped without write permission, so the
    // protection need not change. A short write answers false though some bytes may already be in
    // place.
    const ssize_t written = pwrite(fd, bytes, count, static_cast<off_t>(reinterpret_cast<std::uintptr_t>(addr)));
    close(fd);
    return written == static_cast<ssize_t>(count);
}

namespace {
// Pages whose protection was changed by protect_code, so a second patch on the same page
// sees what the first one left behind.
std::mutex g_code_mutex;
std::unordered_map<std::uintptr_t, CodeProtection> g_code_pages;
}

CodeProtection protect_code(void* addr, std::size_t size, CodeProtection protection) {
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(addr) & ~(page - 1);
    // The last byte decides the last page: with 4096-byte pages, 16 bytes at 0x1ff8 end at 0x2007,
    // so first is 0x1000, last is 0x2000 and two pages change.
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(addr) + size - 1) & ~(page - 1);
    std::lock_guard lock(g_code_mutex);
    CodeProtection old = CodeProtection::read_execute;
    // The answer describes the first page only; a page not recorded yet counts as read_execute.
    auto it = g_code_pages.find(first);
    if (it != g_code_pages.end()) old = it->second;
    const int prot = protection == CodeProtection::read_write ? (PROT_READ | PROT_WRITE) : (PROT_READ | PROT_EXEC);
    if (mprotect(reinterpret_cast<void*>(first), last - first + page, prot) != 0) {
        std::perror("mprotect");
        std::abort();
    }
    for (std::uintptr_t p = first; p <= last; p += page) g_code_pages[p] = protection;
    return old;
}

} // namespace platform
