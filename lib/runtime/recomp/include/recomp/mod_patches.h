#pragma once
#include <array>
#include <cstdint>

namespace recomp::mods {

// Overwrites the first 12 bytes of a native function with `mov rax, imm64; jmp rax` to
// `target`. The 16 bytes are made writable for the write and put back afterwards.
void write_jump_patch(void* native_function, void* target);

// Whether a native function begins with the jump write_jump_patch puts there: a mod's
// replacement or hook, or a test double, stands in its place. Code that computes a function's
// result without calling it asks this first.
inline bool has_jump_patch(const void* native_function) {
    const auto* b = static_cast<const uint8_t*>(native_function);
    return b[0] == 0x48 && b[1] == 0xB8 && b[10] == 0xFF && b[11] == 0xE0;
}

// The first 16 bytes of a native function, for putting it back later.
std::array<uint8_t, 16> read_function_bytes(void* native_function);
void restore_function_bytes(void* native_function, const std::array<uint8_t, 16>& bytes);

}  // namespace recomp::mods
