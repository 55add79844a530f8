#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Reserves `size` bytes of address space with no access rights. Returns nullptr on failure.
void* reserve_memory(std::size_t size);
// Makes [addr, addr+size) readable and writable. Returns false on failure.
bool commit_read_write(void* addr, std::size_t size);
// Releases a whole reservation.
void release_memory(void* addr, std::size_t size);
// Returns [addr, addr+size) of a read-write range to zero-filled pages (cheap for untouched pages).
void discard_memory(void* addr, std::size_t size);
// The machine's physical memory in bytes; 0 when it cannot be told.
uint64_t physical_memory_bytes();

// Writes `count` bytes over code at `addr` through the process's own memory file: the kernel
// writes past the page protection, so the pages stay read-execute throughout and code on them
// (the writer's own, other threads') keeps running. False where the kernel refuses such writes
// (then only protect_code below is left).
bool write_code(void* addr, const void* bytes, std::size_t count);

// Protection of executable code, for patching native functions in place. Code is never
// writable and executable at once: a patch makes its pages read-write, writes, and seals them
// read-execute again (no code on those pages may run in between).
enum class CodeProtection { read_execute, read_write };
// Changes the protection of the pages that hold [addr, addr+size) and returns the protection
// they had before (code pages are read+execute unless changed here).
CodeProtection protect_code(void* addr, std::size_t size, CodeProtection protection);

} // namespace platform
