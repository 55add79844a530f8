#pragma once
// Random numbers: a linear congruential generator whose 32-bit state word lies in console
// memory and is passed by address (the shared one at 0x800D8088).
//   draws.cpp        seeding, the step, integer draws in ranges (unsigned and signed)
//   floats.cpp       unit float, scaled float, float between two values
//   directions.cpp   random two-, three- and four-component directions of a given length
#include <cstdint>

#include "recomp/context.h"
#include "recomp/memory.h"

namespace game {

namespace random {
inline constexpr uint32_t shared_state = 0x800D8088;
inline constexpr uint32_t multiplier = 1664525;
inline constexpr uint32_t increment = 1013904223;

// Game data read by the float draws and directions.
inline constexpr uint32_t unsigned_bias = 0x800D52E0;  // double added to a negative state
inline constexpr uint32_t unit_scale = 0x800D52E8;     // float
inline constexpr uint32_t dir2_low = 0x800D52EC, dir2_high = 0x800D52F0, dir2_nonzero = 0x800D52F4;
inline constexpr uint32_t dir3_low = 0x800D52F8, dir3_high = 0x800D52FC, dir3_nonzero = 0x800D5300;
inline constexpr uint32_t dir4_low = 0x800D5304, dir4_high = 0x800D5308, dir4_nonzero = 0x800D530C;

// Console addresses of the vector routines the directions call.
inline constexpr uint32_t vec2_normalize = 0x800A11EC, vec2_scale = 0x800A1840;
inline constexpr uint32_t vec3_normalize = 0x800A125C, vec3_scale = 0x800A1860;
inline constexpr uint32_t vec4_normalize = 0x800A12E4, vec4_scale = 0x800A188C;

// Native forms over a state word at `state`. The step and the draw below n are inline: every
// random decision of the rules runs them.
inline uint32_t step(uint8_t* rdram, uint32_t state) {
    uint32_t& s = recomp::mem_u32(rdram, state);
    s = s * multiplier + increment;
    return s;
}
inline uint32_t below(uint8_t* rdram, uint32_t state, uint32_t n) {
    if (n == 0) return 0;
    const uint64_t product = static_cast<uint64_t>(step(rdram, state)) * n;
    return static_cast<uint32_t>(product >> 32);
}
float unit_float(uint8_t* rdram, uint32_t state);
float between(uint8_t* rdram, uint32_t state, float a, float b);
}  // namespace random

GAME_FUNC(SeedRandom);             // (state*, seed) -> 1
GAME_FUNC(func_80093198);          // (state*) -> next state; also at 0x80093264
GAME_FUNC(RandomBelow);            // (state*, u32 n) -> [0, n)
GAME_FUNC(RandomBetweenUnsigned);  // (state*, u32 a, u32 b) -> [lo, hi]
GAME_FUNC(RandomBelowSigned);      // (state*, s32 n) -> (-|n|, |n|) with n's sign
GAME_FUNC(RandomBetween);          // (state*, s32 a, s32 b) -> [lo, hi]
GAME_FUNC(RandomUnitFloat);        // (state*) -> float
GAME_FUNC(RandomFloatScaled);      // (state*, float x) -> float
GAME_FUNC(RandomFloatBetween);     // (state*, float a, float b) -> float
GAME_FUNC(RandomDirection);        // (state*, float* v, float length): two components
GAME_FUNC(RandomDirection3);       // three components
GAME_FUNC(func_80093650);          // four components

}  // namespace game
