#pragma once
// Random numbers: a linear congruential generator whose 32-bit state word lies in console
// memory and is passed by address (the shared one at 0x800D8088).
//   draws.cpp        seeding, the step, integer draws in ranges (unsigned and signed)
//   floats.cpp       unit float, scaled float, float between two values
//   directions.cpp   random two-, three- and four-component directions of a given length
//   dice.cpp         the game's dice over the shared state: integers in a range, dice rolls,
//                    success levels
#include <cstdint>

#include "recomp/context.h"
#include "recomp/memory.h"

namespace game {

namespace random {
inline constexpr uint32_t multiplier = 1664525;
inline constexpr uint32_t increment = 1013904223;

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

// Dice: 21 u16 success-level thresholds (game data); threshold i belongs to level i + 1.
inline constexpr uint32_t success_levels = 21;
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

// Dice.
GAME_FUNC(RandomInRange);    // (a, b) -> integer between them, both included
GAME_FUNC(RollDice);         // (u8 dice, u8 sides) -> u16 sum
GAME_FUNC(GetSuccessLevel);  // (s16 margin) -> level 1..21

}  // namespace game
