#pragma once
// A fuzz run: a fixed seed and a fixed number of cases, so the run takes bounded time and a
// failure replays exactly. The test's output and its XML record state both; `at(i)` names a
// case for SCOPED_TRACE.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace kit {

struct Fuzz {
    Fuzz(uint32_t seed, int cases) : seed(seed), cases(cases), rng(seed) {
        ::testing::Test::RecordProperty("fuzz_seed", std::to_string(seed));
        ::testing::Test::RecordProperty("fuzz_cases", std::to_string(cases));
        std::printf("fuzz: seed %u, %d cases\n", static_cast<unsigned>(seed), cases);
        std::fflush(stdout);
    }
    std::string at(int i) const {
        return "fuzz case " + std::to_string(i) + " of " + std::to_string(cases) + ", seed " + std::to_string(seed);
    }

    const uint32_t seed;
    const int cases;
    std::mt19937 rng;
};

}  // namespace kit
