#pragma once
// Random values for the combat fuzz tests: a pick below n, a percent chance, and a byte of
// saved data (mostly ordinary, often an extreme).
#include <cstdint>
#include <random>

namespace combattest::fuzzvalues {

using Rng = std::mt19937;

inline uint32_t pick(Rng& rng, uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }
inline bool chance(Rng& rng, uint32_t percent) { return pick(rng, 100) < percent; }
inline uint8_t byte(Rng& rng) {
    static const uint8_t extremes[] = {0, 1, 15, 16, 99, 100, 127, 128, 200, 255};
    return chance(rng, 30) ? extremes[pick(rng, 10)] : static_cast<uint8_t>(pick(rng, 40));
}

}  // namespace combattest::fuzzvalues
