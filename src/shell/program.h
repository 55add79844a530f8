#pragma once
#include <array>
#include <cstdint>

#include "recomp/context.h"

namespace morva {

// What differs between the program and its test builds: the game's entry and the expected
// image digests of the four variants.
struct ProgramOptions {
    GameFunction entry = nullptr;
    std::array<uint64_t, 4> digests{};
};

// Runs the program: returns the process exit code.
int run_program(int argc, char** argv, const ProgramOptions& options);

}  // namespace morva
