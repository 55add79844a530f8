/*
 * Holds the rectangle tests and scaling that work in quarter pixels, and moves matrix elements
 * between the console's 16.16 fixed point and floats. convertFixedMatrix decodes a whole matrix;
 * setMatrixInteger and setMatrixFraction patch one element through replaceFixedHalf, which returns
 * to fixed point, swaps one half and converts back.
 */
#include "common/fixed_rect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Prism {
namespace {

// Shifted as unsigned so that a negative value needs no signed shift: -3 pixels become -12.
int32_t quarterPixels(int32_t pixels) { return static_cast<int32_t>(static_cast<uint32_t>(pixels) << 2); }

constexpr float fixedToFloat = 1.0f / 65536.0f;

}  // namespace

void FixedRect::reset() { *this = FixedRect(); }

bool FixedRect::contains(int32_t x, int32_t y) const {
    return !isNull() && x >= ulx && x <= lrx && y >= uly && y <= lry;
}

// A reset `other` counts as contained in any rectangle, because its edges lie at the opposite
// extremes of the range.
bool FixedRect::fullyContains(const FixedRect& other) const {
    return other.ulx >= ulx && other.uly >= uly && other.lrx <= lrx && other.lry <= lry;
}

FixedRect FixedRect::scaled(float sx, float sy) const {
    float l = static_cast<float>(left(false)) * sx;
    float t = static_cast<float>(top(false)) * sy;
    float r = static_cast<float>(right(true)) * sx;
    float b = static_cast<float>(bottom(true)) * sy;
    return FixedRect(quarterPixels(saturateToInt32(std::floor(l))), quarterPixels(saturateToInt32(std::floor(t))),
                     quarterPixels(saturateToInt32(std::ceil(r))), quarterPixels(saturateToInt32(std::ceil(b))));
}

void convertFixedMatrix(const uint8_t* source, float out[4][4]) {
#if defined(__SSE2__)
    // Four elements at a time: each host word holds two console halves swapped, so pairing
    // integer and fraction halves lane by lane gives the elements with neighbours exchanged.
    // The conversion and the scaling round as the element-by-element form does.
    const __m128 scale = _mm_set1_ps(fixedToFloat);
    // Each pass reads 16 bytes of integer halves and the matching 16 bytes of fractions, 32 bytes
    // further on, which makes two rows.
    for (uint32_t rows = 0; rows < 2; rows++) {
        const __m128i integers = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16 * rows));
        const __m128i fractions = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 32 + 16 * rows));
        // Fractions go first so that they land in the low 16 bits of each lane with the integer
        // above; the shuffle then puts the lanes in order 1, 0, 3, 2.
        const __m128i first = _mm_shuffle_epi32(_mm_unpacklo_epi16(fractions, integers), _MM_SHUFFLE(2, 3, 0, 1));
        const __m128i second = _mm_shuffle_epi32(_mm_unpackhi_epi16(fractions, integers), _MM_SHUFFLE(2, 3, 0, 1));
        _mm_storeu_ps(out[2 * rows], _mm_mul_ps(_mm_cvtepi32_ps(first), scale));
        _mm_storeu_ps(out[2 * rows + 1], _mm_mul_ps(_mm_cvtepi32_ps(second), scale));
    }
#else
    uint16_t half[32];
    std::memcpy(half, source, sizeof half);
    for (uint32_t row = 0; row < 4; row++) {
        for (uint32_t column = 0; column < 4; column++) {
            // Flipping the low bit undoes the halfword swap: column 0 reads halfword 1, column 1
            // reads halfword 0.
            uint32_t index = row * 4 + (column ^ 1u);
            // The sign belongs to the joined 32 bits: integer 0xFFFF with fraction 0x8000 is
            // -32768, which scales to -0.5.
            uint32_t bits = (static_cast<uint32_t>(half[index]) << 16) | half[16 + index];
            out[row][column] = static_cast<float>(static_cast<int32_t>(bits)) * fixedToFloat;
        }
    }
#endif
}

// Setting the integer of 1.5 (0x00018000) to 2 keeps 0x8000 and gives 0x00028000, or 2.5. The kept
// half comes from a float with 24 significant bits, so for large elements it may already be
// rounded. row * 4 + column must stay below 16.
static void replaceFixedHalf(float matrix[4][4], uint32_t row, uint32_t column, uint32_t keepMask, uint32_t bits) {
    float& element = (&matrix[0][0])[row * 4 + column];
    uint32_t current = static_cast<uint32_t>(saturateToInt32(element * 65536.0f));
    uint32_t combined = (current & keepMask) | bits;
    element = static_cast<float>(static_cast<int32_t>(combined)) * fixedToFloat;
}

void setMatrixInteger(float matrix[4][4], uint32_t row, uint32_t column, uint16_t value) {
    replaceFixedHalf(matrix, row, column, 0x0000FFFFu, static_cast<uint32_t>(value) << 16);
}

// The fraction always counts upward from the integer half: -1.0 (0xFFFF0000) given 0x8000 becomes
// -0.5, not -1.5.
void setMatrixFraction(float matrix[4][4], uint32_t row, uint32_t column, uint16_t value) {
    replaceFixedHalf(matrix, row, column, 0xFFFF0000u, value);
}

}  // namespace Prism
