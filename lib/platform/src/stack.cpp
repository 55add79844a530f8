/*
 * Captures call stacks as raw addresses and turns addresses into text. Capturing is separate from
 * describing, so addresses can be stored cheaply and looked up later while the same modules are
 * loaded.
 */
#include "platform/stack.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdio>

namespace platform {

uint16_t capture_stack(void** addresses, int max) {
    if (max <= 0) return 0;
    return static_cast<uint16_t>(backtrace(addresses, max));
}

std::string describe_address(void* address) {
    char line[324];
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fname) {
        std::string name = info.dli_fname;
        const auto slash = name.find_last_of('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        if (name.empty()) name = "?";
        // The offset from the module's load address stays the same between runs, even when the
        // module is loaded elsewhere.
        const unsigned long long offset =
            reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase);
        std::snprintf(line, sizeof line, "%s(+0x%llx) [%p]", name.c_str(), offset, address);
    } else {
        std::snprintf(line, sizeof line, "? [%p]", address);
    }
    return line;
}

std::vector<std::string> describe_stack(void* const* addresses, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) out.push_back(describe_address(addresses[i]));
    return out;
}

// Inlining would remove this function's own frame and make the count below drop one caller too
// many.
__attribute__((noinline)) std::vector<std::string> stack_text(int skip, int max) {
    std::vector<void*> addresses(static_cast<std::size_t>(skip + max + 1));
    // backtrace's first address lies in this function: dropping skip + 1 starts at the caller.
    const int n = backtrace(addresses.data(), static_cast<int>(addresses.size()));
    // With skip 1 and max 10 there is room for 12 addresses; 2 are dropped and up to 10 remain. A
    // shorter stack gives an empty list at worst.
    const int drop = std::min(n, skip + 1);
    return describe_stack(addresses.data() + drop, n - drop);
}

}  // namespace platform
