#pragma once
// The tint of a drawn picture, shared by ImageWidgetRender and the code that stands in for it.
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "memory/prelude.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace game::widgets {

// A picture's four tint words (red, green, blue, alpha: the colour word's bytes from the highest)
// as ImageWidgetRender works them out: each byte times the fade, converted to unsigned against
// its bound at mem::image_thresholds (to_unsigned), its low byte kept. The vector unit
// works the four at once, each lane with the single-precision operations of one.
inline void tint_words(uint8_t* rdram, uint32_t colour, float fade, uint32_t out[4]) {
#if defined(__SSE2__)
    const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(_mm_set_epi32(static_cast<int>(colour & 0xFFu), static_cast<int>(colour >> 8 & 0xFFu),
                                                              static_cast<int>(colour >> 16 & 0xFFu), static_cast<int>(colour >> 24))),
                                _mm_set1_ps(fade));
    const __m128 bounds = _mm_loadu_ps(reinterpret_cast<const float*>(&recomp::mem_u32(rdram, mem::image_thresholds)));
    const __m128 at_or_past = _mm_cmpge_ps(v, bounds);
    // Bit 31, which the conversion gives back past the bound, lies outside the low byte kept.
    const __m128i t = _mm_cvttps_epi32(_mm_sub_ps(v, _mm_and_ps(at_or_past, bounds)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_and_si128(t, _mm_set1_epi32(0xFF)));
#else
    for (uint32_t i = 0; i < 4; i++)
        out[i] = to_unsigned(static_cast<float>(colour >> (24 - 8 * i) & 0xFFu) * fade,
                             recomp::load_f32(rdram, mem::image_thresholds + 4 * i)) & 0xFF;
#endif
}

}  // namespace game::widgets
