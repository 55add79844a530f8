/*
 * Gives the tests comparisons that name the first element that differs, with both values, instead
 * of a bare false. One pair of overloads compares bit patterns and the other allows a tolerance
 * per element; the bit comparison of matrices runs the vector one row by row and puts the row in
 * front of its message. They return gtest assertion results, so callers wrap them in EXPECT_TRUE
 * or ASSERT_TRUE. A small helper builds a matrix from its four diagonal elements.
 */
#pragma once
// Comparisons of the frame renderer's vectors and matrices for the tests.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "framebuffers/matrix_math.h"

namespace framebuffers_test {

// Same bits, so -0.0 differs from 0.0 and a NaN matches only the same NaN.
inline ::testing::AssertionResult sameBits(const Prism::Float4& actual, const Prism::Float4& expected) {
    for (int i = 0; i < 4; i++) {
        if (std::bit_cast<uint32_t>(actual[i]) != std::bit_cast<uint32_t>(expected[i])) {
            // std::hex stays set on the stream, so the second bit pattern below prints in hex
            // without naming it again.
            return ::testing::AssertionFailure()
                   << "lane " << i << ": " << actual[i] << " (0x" << std::hex << std::bit_cast<uint32_t>(actual[i])
                   << ") != " << expected[i] << " (0x" << std::bit_cast<uint32_t>(expected[i]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult sameBits(const Prism::Float4x4& actual, const Prism::Float4x4& expected) {
    for (int r = 0; r < 4; r++) {
        auto row = sameBits(actual.r[r], expected.r[r]);
        if (!row) return ::testing::AssertionFailure() << "row " << r << ", " << row.message();
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult near(const Prism::Float4x4& actual, const Prism::Float4x4& expected,
                                       float tolerance) {
    for (int i = 0; i < 16; i++) {
        float d = actual.m(i) - expected.m(i);
        // The range test is negated so that a NaN difference fails; asking whether d lies outside
        // the range would let it through. Equal infinities fail too, as their difference is NaN.
        if (!(d <= tolerance && d >= -tolerance)) {
            return ::testing::AssertionFailure()
                   << "m" << i << ": " << actual.m(i) << " vs " << expected.m(i) << " (tolerance " << tolerance << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult near(const Prism::Float4& actual, const Prism::Float4& expected, float tolerance) {
    for (int i = 0; i < 4; i++) {
        float d = actual[i] - expected[i];
        if (!(d <= tolerance && d >= -tolerance)) {
            return ::testing::AssertionFailure()
                   << "lane " << i << ": " << actual[i] << " vs " << expected[i] << " (tolerance " << tolerance << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

inline Prism::Float4x4 diagonal(float x, float y, float z, float w) {
    Prism::Float4x4 m;
    m.r[0].x = x;
    m.r[1].y = y;
    m.r[2].z = z;
    m.r[3].w = w;
    return m;
}

}  // namespace framebuffers_test
