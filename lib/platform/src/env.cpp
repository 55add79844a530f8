/*
 * Reads environment variables through a mutex-guarded cache: the first answer for a name, even
 * that it is unset, holds for the rest of the process.
 */
#include "platform/env.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace platform {

std::optional<std::string> env_switch(const char* name) {
    static std::mutex m;
    static std::map<std::string, std::optional<std::string>> cache;
    std::lock_guard lock(m);
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    const char* v = std::getenv(name);
    std::optional<std::string> value = v ? std::optional<std::string>(v) : std::nullopt;
    cache.emplace(name, value);
    return value;
}

bool env_flag(const char* name) {
    auto v = env_switch(name);
    // An empty value and exactly "0" are off; "00" or "false" is on.
    return v && !v->empty() && *v != "0";
}

} // namespace platform
