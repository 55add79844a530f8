#pragma once
// The preparation of a conversation's strings on host strings, written from the game's rules:
// every run of twenty '#' not ending the string takes the leader's name (twenty characters
// at most), then "\xHL" becomes one byte and "\n" a line feed, what they leave over '#'.
// The tests check the game against it, and the benchmark measures against it.
#include <cstdint>
#include <string>

namespace textmodel {

// The first run of twenty '#' that starts at `from` or later and does not end the string.
inline std::size_t find_run(const std::string& s, std::size_t from) {
    for (std::size_t p = from; p + 20 < s.size(); p++) {
        bool run = true;
        for (std::size_t k = 0; k < 20 && run; k++) run = s[p + k] == '#';
        if (run) return p;
    }
    return std::string::npos;
}

inline void insert_name(std::string& s, const std::string& name) {
    const std::size_t length = name.size() < 20 ? name.size() : 20;
    for (std::size_t q = find_run(s, 0); q != std::string::npos; q = find_run(s, q + 20)) s.replace(q, length, name, 0, length);
}

inline uint32_t digit(unsigned char c) { return c < 'A' ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>(c - 'A' + 10); }

inline void unescape(std::string& s) {
    std::size_t p = 0;
    while (p < s.size()) {
        if (s[p] == '\\' && p + 3 < s.size() && s[p + 1] == 'x') {
            s[p] = static_cast<char>(static_cast<uint8_t>((digit(static_cast<unsigned char>(s[p + 2])) << 4) +
                                                          digit(static_cast<unsigned char>(s[p + 3]))));
            s[p + 1] = s[p + 2] = s[p + 3] = '#';
            p += 4;
        } else if (s[p] == '\\' && p + 1 < s.size() && s[p + 1] == 'n') {
            s[p] = '\n';
            s[p + 1] = '#';
            p += 2;
        } else {
            p++;
        }
    }
}

}  // namespace textmodel
