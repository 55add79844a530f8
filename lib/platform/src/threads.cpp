#include "platform/threads.h"

#include <pthread.h>

namespace platform {

std::string shorten_thread_name(std::string_view name) {
    if (name.size() <= max_thread_name) return std::string(name);
    std::size_t cut = max_thread_name;
    // Never cut inside a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

void set_thread_name(std::string_view name) {
    const std::string s = shorten_thread_name(name);
    pthread_setname_np(pthread_self(), s.c_str());
}

std::string thread_name() {
    char buf[64] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

} // namespace platform
