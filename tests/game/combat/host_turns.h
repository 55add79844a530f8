#pragma once
// The game's generator on the host, written from its rules (state = state * 1664525 +
// 1013904223; a draw in [lo, hi] is lo + the high word of state * (hi - lo + 1); equal bounds
// draw nothing), and a turn list laid out from it by the turn order's rules: the groups in
// order (alternate-round, third, second, first actions), each filled by drawing slots
// 0..n-1 until every flagged slot of the group is taken. The turn order tests compare the
// game's lists with it; the benchmark drives its std::shuffle anchor with the same generator.
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace combattest {

struct HostLcg {
    using result_type = uint32_t;
    uint32_t state;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<uint32_t>::max(); }
    result_type operator()() { return state = state * 1664525u + 1013904223u; }
    uint32_t in_range(uint32_t a, uint32_t b) {
        if (a == b) return a;
        const uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
        return lo + static_cast<uint32_t>((static_cast<uint64_t>((*this)()) * (hi - lo + 1)) >> 32);
    }
};

// The speed class from base statistic 2 (as a signed byte) and the alternate-round flag.
inline uint32_t host_speed_class(uint32_t base, bool alternate) {
    const int32_t v = static_cast<int8_t>(base);
    if (v <= 0) return 0;
    if (v <= 17) return 1;
    if (v <= 24) return alternate ? 2 : 1;
    if (v <= 29) return 2;
    if (v <= 34) return alternate ? 3 : 2;
    return 3;
}

// groups[g]: the slots flagged in group g; n: the slot count the draws cover.
inline std::vector<uint8_t> host_turn_list(const std::array<std::vector<uint32_t>, 4>& groups, uint32_t n,
                                           HostLcg& lcg) {
    std::vector<uint8_t> list;
    for (const std::vector<uint32_t>& group : groups) {
        std::vector<bool> flagged(256, false);
        for (uint32_t slot : group) flagged[slot] = true;
        std::size_t left = group.size();
        while (left != 0) {
            const uint32_t r = lcg.in_range(0, n - 1);
            if (!flagged[r]) continue;
            flagged[r] = false;
            list.push_back(static_cast<uint8_t>(r));
            left--;
        }
    }
    return list;
}

}  // namespace combattest
