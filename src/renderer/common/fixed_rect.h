#pragma once
#include <cmath>
#include <cstdint>

namespace Prism {

// Float to int32 toward zero, saturating instead of the undefined out-of-range cast; NaN
// gives 0.
[[gnu::always_inline]] inline int32_t saturateToInt32(float f) {
    if (f != f) return 0;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

// std::trunc without the library call it compiles to on the baseline instruction set (every
// triangle takes several): below 2^23 the conversion to int32 drops the fraction exactly and
// the sign is put back (trunc(-0.5) is -0.0); larger values and infinities are whole already;
// a NaN comes back quiet, as from the library.
[[gnu::always_inline]] inline float truncOf(float v) {
    if (v != v) return v + v;
    if (!(std::fabs(v) < 8388608.0f)) return v;
    return std::copysign(static_cast<float>(static_cast<int32_t>(v)), v);
}

// The whole number at or above v as drawn bounds take it: trunc(v) + 1 when trunc(v) < v.
[[gnu::always_inline]] inline float ceilOf(float v) {
    const float t = truncOf(v);
    return t < v ? t + 1.0f : t;
}

// Round half away from zero, saturating (NaN gives 0), as lround does for the values an
// int32 holds; inline, without the library call.
inline int32_t roundToInt32(float v) {
    const float t = truncOf(v);
    // v - t is exact: both have the same sign and differ by less than one.
    const float r = std::fabs(v - t) >= 0.5f ? t + (v < 0.0f ? -1.0f : 1.0f) : t;
    return saturateToInt32(r);
}

// A rectangle in the RDP's 10.2 fixed-point unit (quarter pixels): 4 is one whole pixel.
// Console coordinates are stored unchanged; whole pixels are taken only where a GPU call
// needs them. Null (left > right or top > bottom) and empty (left >= right or
// top >= bottom) are different tests: a zero-width rectangle is empty but not null.
struct FixedRect {
    int32_t ulx = 0x7FFFFFFF;   // left
    int32_t uly = 0x7FFFFFFF;   // top
    int32_t lrx = INT32_MIN;    // right
    int32_t lry = INT32_MIN;    // bottom

    // The default is the reset (null) state, the identity of merge.
    FixedRect() = default;
    FixedRect(int32_t left, int32_t top, int32_t right, int32_t bottom) : ulx(left), uly(top), lrx(right), lry(bottom) {}

    void reset();
    static FixedRect resetValue() { return FixedRect(); }

    bool isNull() const { return ulx > lrx || uly > lry; }
    bool isEmpty() const { return ulx >= lrx || uly >= lry; }

    // Edges in whole pixels: floor, or round up when `ceil` is true (arithmetic shifts).
    int32_t left(bool ceil) const { return toPixels(ulx, ceil); }
    int32_t top(bool ceil) const { return toPixels(uly, ceil); }
    int32_t right(bool ceil) const { return toPixels(lrx, ceil); }
    int32_t bottom(bool ceil) const { return toPixels(lry, ceil); }
    int32_t width(bool ceilLeft, bool ceilRight) const { return right(ceilRight) - left(ceilLeft); }
    int32_t height(bool ceilTop, bool ceilBottom) const { return bottom(ceilBottom) - top(ceilTop); }

    // Grows this rectangle to cover `other` as well; no null test (reset is the identity).
    // Inline: every triangle merges and intersects several rectangles.
    void merge(const FixedRect& other) {
        ulx = ulx < other.ulx ? ulx : other.ulx;
        uly = uly < other.uly ? uly : other.uly;
        lrx = lrx > other.lrx ? lrx : other.lrx;
        lry = lry > other.lry ? lry : other.lry;
    }
    // The common part; the reset state when either is null, possibly empty otherwise.
    FixedRect intersection(const FixedRect& other) const {
        if (isNull() || other.isNull()) return FixedRect();
        return FixedRect(ulx > other.ulx ? ulx : other.ulx, uly > other.uly ? uly : other.uly,
                         lrx < other.lrx ? lrx : other.lrx, lry < other.lry ? lry : other.lry);
    }
    // Both ends inclusive, in quarter pixels; never true for a null rectangle.
    bool contains(int32_t x, int32_t y) const;
    // No null test.
    bool fullyContains(const FixedRect& other) const;
    // Scaled in whole pixels, rounding outward, back in quarter pixels.
    FixedRect scaled(float sx, float sy) const;

    bool operator==(const FixedRect&) const = default;

private:
    static int32_t toPixels(int32_t edge, bool ceil) {
        // Wide arithmetic: adding 3 to the largest edge must not overflow.
        return static_cast<int32_t>((static_cast<int64_t>(edge) + (ceil ? 3 : 0)) >> 2);
    }
};

// The console's 4x4 fixed-point matrix (64 bytes in the memory image: sixteen signed integer
// halfwords, then sixteen unsigned fraction halfwords, row-major, halfwords swapped within
// each host-order word) as floats.
void convertFixedMatrix(const uint8_t* source, float out[4][4]);
// Replace the integer or the fraction half of one float matrix element, keeping the other.
void setMatrixInteger(float matrix[4][4], uint32_t row, uint32_t column, uint16_t value);
void setMatrixFraction(float matrix[4][4], uint32_t row, uint32_t column, uint16_t value);

}  // namespace Prism
