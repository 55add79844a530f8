#pragma once
// Image drawing's game data as the tests plant it: the 320 x 240 frame the scale factors come
// from, 4.0 screen units to 10.2, 1024.0 for the 5.10 texel step, 4.0 strip rows to screen
// height for every texel size, and 32.0 in both factors of the tinted rectangle's step.
#include "kit.h"

namespace gfxtest {

inline void plant_image_drawing_data() {
    kit::wf32(0x800D5524, 320.0f);
    kit::wf32(0x800D5528, 240.0f);
    kit::wf32(0x800D552C, 4.0f);
    kit::wf32(0x800D5530, 1024.0f);
    for (uint32_t a : {0x800D5568u, 0x800D5588u, 0x800D55A8u, 0x800D55C8u}) kit::wf32(a, 4.0f);
    kit::wf32(0x800D55DC, 32.0f);
    kit::wf32(0x800D55E0, 32.0f);
}

// Pixels for the renderer to read: w x h 16-bit pixels of one colour planted at `next` (which
// must lie below 16 MiB), which then moves past them to the next 16-byte boundary. Gives
// where they start.
inline uint32_t plant_pixels(uint32_t& next, uint32_t w, uint32_t h, uint16_t colour) {
    const uint32_t at = next;
    next += (2u * w * h + 15u) & ~15u;
    for (uint32_t i = 0; i < w * h; i++) kit::w16(at + 2 * i, colour);
    return at;
}

}  // namespace gfxtest
