#pragma once
// Memory for code generated at run time, kept write-xor-execute: a block is written while it
// is read-write and then sealed read-execute; no page of it is ever writable and executable
// at once. Blocks are whole pages, each its own mapping, released as a whole.
#include <cstddef>

namespace platform {

// The size of a page of memory.
std::size_t page_size();
// Rounds `size` up to whole pages.
std::size_t round_to_pages(std::size_t size);

// Maps `size` bytes (rounded up to whole pages) read-write and zero-filled, never executable.
// Returns nullptr on failure.
void* allocate_code_block(std::size_t size);
// Makes the whole pages of [addr, addr+size) read-execute; they can no longer be written.
// False on failure (the pages then stay as they were).
bool seal_code(void* addr, std::size_t size);
// Releases a block made by allocate_code_block (its size as allocated).
void free_code_block(void* addr, std::size_t size);

}  // namespace platform
