#include "recomp/mod_patches.h"

#include <cstring>

#include "platform/memory.h"

namespace recomp::mods {

void write_jump_patch(void* native_function, void* target) {
    uint8_t patch[12] = {0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE0};
    const uint64_t address = reinterpret_cast<uint64_t>(target);
    std::memcpy(patch + 2, &address, 8);
    const auto old = platform::protect_code(native_function, 16, platform::CodeProtection::read_write_execute);
    std::memcpy(native_function, patch, sizeof patch);
    platform::protect_code(native_function, 16, old);
    __builtin___clear_cache(static_cast<char*>(native_function), static_cast<char*>(native_function) + 16);
}

std::array<uint8_t, 16> read_function_bytes(void* native_function) {
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), native_function, bytes.size());
    return bytes;
}

void restore_function_bytes(void* native_function, const std::array<uint8_t, 16>& bytes) {
    const auto old = platform::protect_code(native_function, 16, platform::CodeProtection::read_write_execute);
    std::memcpy(native_function, bytes.data(), bytes.size());
    platform::protect_code(native_function, 16, old);
    __builtin___clear_cache(static_cast<char*>(native_function), static_cast<char*>(native_function) + 16);
}

}  // namespace recomp::mods
