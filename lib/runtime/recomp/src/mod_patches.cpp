#include "recomp/mod_patches.h"

#include <cstring>
#include <mutex>

#include "platform/memory.h"

namespace recomp::mods {

namespace {

// One patch at a time: the pages of the 16 bytes (two when they straddle a page end) go
// read-write, take the bytes and go back to what they were, under one lock, so that two
// patches on one page never see each other's writable state. Code is never writable and
// executable at once; callers patch only while no code on those pages can run (mods load and
// unload on the game start thread before and after the game runs; the test kit places its
// doubles before a test starts console threads).
std::mutex g_patch_mutex;

// The page of a patched function may hold other code that runs meanwhile (this writer's own,
// the threads of the runtime): the bytes go in while the page stays executable. Only where the
// kernel refuses that is the page made writable for the moment of the copy.
void write_code_bytes(void* native_function, const uint8_t* bytes, std::size_t count) {
    std::lock_guard lock(g_patch_mutex);
    if (!platform::write_code(native_function, bytes, count)) {
        const auto old = platform::protect_code(native_function, 16, platform::CodeProtection::read_write);
        std::memcpy(native_function, bytes, count);
        platform::protect_code(native_function, 16, old);
    }
    __builtin___clear_cache(static_cast<char*>(native_function), static_cast<char*>(native_function) + 16);
}

}  // namespace

void write_jump_patch(void* native_function, void* target) {
    uint8_t patch[12] = {0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE0};
    const uint64_t address = reinterpret_cast<uint64_t>(target);
    std::memcpy(patch + 2, &address, 8);
    write_code_bytes(native_function, patch, sizeof patch);
}

std::array<uint8_t, 16> read_function_bytes(void* native_function) {
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), native_function, bytes.size());
    return bytes;
}

void restore_function_bytes(void* native_function, const std::array<uint8_t, 16>& bytes) {
    write_code_bytes(native_function, bytes.data(), bytes.size());
}

}  // namespace recomp::mods
