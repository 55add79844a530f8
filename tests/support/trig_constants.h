#pragma once
// The console library's sine and cosine constants (game data, part of the test kit): Taylor
// terms to x^9 over the range reduced by pi, so that the game's sinf and cosf agree with the
// host's to about 4e-6.
#include "kit.h"

namespace kit {

inline void plant_trig_constants() {
    const double k[7] = {-1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880, 1.0 / 3.14159265358979323846,
                         3.14159265358979323846, 0.0};
    for (int i = 0; i < 7; i++) {
        wf64(0x800D6E28 + 8 * i, k[i]);
        wf64(0x800D6BC8 + 8 * i, k[i]);
    }
    for (uint32_t a : {0x800D6E68u, 0x800D6E70u, 0x800D6C08u, 0x800D6C10u}) wf64(a, 0.5);
}

}  // namespace kit
