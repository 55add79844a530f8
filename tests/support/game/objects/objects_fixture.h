/*
 * Plants known values at the addresses where the game's vector and matrix routines look up their
 * constants, and moves float records between host arrays and console memory. A test lays out
 * inputs with floats or put, calls a routine, reads the result with get and hands it to same_bits
 * beside a value worked out on the host. ObjectsTest::SetUp runs the base fixture first, then
 * swaps sine and cosine, then plants the constants, so a derived fixture that calls it first can
 * write its own values on top.
 */
#pragma once
// Fixture for the vector, matrix and model-instance routines: every game constant they read
// planted, the library's sinf and cosf replaced by the host's (so references here can use
// the same values), and helpers for float records in console memory compared bit for bit.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "memory/prelude.h"
#include "kit.h"
#include "recorder.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace objtest {

namespace o = game::objects;
using Mat4 = std::array<float, 16>;
using Mat3 = std::array<float, 9>;

inline uint32_t bits(float f) { return game::abi::float_bits(f); }
inline const float kNaN = std::numeric_limits<float>::quiet_NaN();
inline const float kPi = 3.14159265358979f;

// Follows the MIPS o32 convention for a routine taking one float: the argument arrives in f12 and
// the result goes back in f0. The memory pointer goes unused, since nothing is read from console
// memory.
inline void host_sin(uint8_t*, recomp_context* ctx) {
    recomp::set_fpr_float(ctx, 0, std::sin(recomp::fpr_float(ctx, 12)));
}
inline void host_cos(uint8_t*, recomp_context* ctx) {
    recomp::set_fpr_float(ctx, 0, std::cos(recomp::fpr_float(ctx, 12)));
}

// Floats at console addresses.
inline uint32_t floats(std::initializer_list<float> v) {
    // The spare word keeps the request above zero bytes for an empty list; three floats ask for 16
    // bytes and fill 12.
    const uint32_t a = kit::alloc(static_cast<uint32_t>(v.size() * 4 + 4), 8);
    uint32_t p = a;
    for (float f : v) kit::wf32(p, f), p += 4;
    return a;
}
template <std::size_t N>
uint32_t floats(const std::array<float, N>& v) {
    const uint32_t a = kit::alloc(static_cast<uint32_t>(N * 4), 8);
    for (std::size_t i = 0; i < N; i++) kit::wf32(a + 4 * static_cast<uint32_t>(i), v[i]);
    return a;
}
template <std::size_t N>
void put(uint32_t a, const std::array<float, N>& v) {
    for (std::size_t i = 0; i < N; i++) kit::wf32(a + 4 * static_cast<uint32_t>(i), v[i]);
}
// N cannot be deduced from an address, so a plain get(a) reads a 16-float matrix and a vector
// needs get<3>(a).
template <std::size_t N = 16>
std::array<float, N> get(uint32_t a) {
    std::array<float, N> v{};
    for (std::size_t i = 0; i < N; i++) v[i] = kit::rf32(a + 4 * static_cast<uint32_t>(i));
    return v;
}

// A float's bits as a hex word. An assertion result streams each value on its own, so a
// std::hex given to it would not reach the next value.
inline std::string hex_bits(float f) {
    // Room for "0x", eight digits and the terminating zero.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(bits(f)));
    return text;
}

// Bit-for-bit comparison of float records, naming the first element that differs.
template <std::size_t N>
::testing::AssertionResult same_bits(const std::array<float, N>& got, const std::array<float, N>& want) {
    // Compares bit patterns because == would accept -0.0 for 0.0 and would reject a NaN that
    // matches exactly.
    for (std::size_t i = 0; i < N; i++)
        if (bits(got[i]) != bits(want[i]))
            return ::testing::AssertionFailure() << "element " << i << ": got " << got[i] << " (" << hex_bits(got[i])
                                                 << "), want " << want[i] << " (" << hex_bits(want[i]) << ")";
    return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult same_bits(float got, float want) {
    return same_bits(std::array<float, 1>{got}, std::array<float, 1>{want});
}

inline Mat4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Reproducible inputs between -range and range.
class Inputs {
public:
    explicit Inputs(uint32_t seed) : rng_(seed) {}
    // The distribution is made afresh for each call, so the generator is the only state and the
    // order of calls decides the values. A negative range would break the distribution's
    // precondition. The standard fixes the output of mt19937 but not how the distribution maps it,
    // so a seed may give other floats under another standard library.
    float next(float range = 10.0f) { return std::uniform_real_distribution<float>(-range, range)(rng_); }
    template <std::size_t N>
    std::array<float, N> array(float range = 10.0f) {
        // Elements are drawn in index order, so an array of three uses up the generator exactly as
        // three calls of next would.
        std::array<float, N> v{};
        for (float& f : v) f = next(range);
        return v;
    }

private:
    std::mt19937 rng_;
};

class ObjectsTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        doubles_.replace(game::sinf, host_sin);
        doubles_.replace(game::cosf, host_cos);
        plant_constants();
    }

    // The game's data that the routines read, with values that make results easy to check.
    static void plant_constants() {
        // About 0.0174533, radians per degree: an angle of 90 multiplied by it becomes about
        // 1.5708.
        const float deg = kPi / 180.0f;
        kit::wf32(0x800E4E30, deg);  // guRotateRPYF
        kit::wf32(0x800E4BA0, deg);  // guAlignF
        kit::wf32(game::mem::vec2_min_divisor, 0.001f);
        kit::wf32(game::mem::vec3_min_divisor, 0.001f);
        kit::wf32(game::mem::vec4_min_divisor, 0.001f);
        kit::wf32(game::mem::turn_full_angle, 2.0f * kPi);
        kit::wf32(game::mem::rotate_angle_scale, deg);
        kit::wf32(game::mem::angle_between_c1, 2.0f);
        kit::wf32(game::mem::angle_between_c2, 0.5f);
        kit::wf32(game::mem::angle_sine_k, 1.0f);
        kit::wf32(game::mem::turn_sign_c1, 2.0f);
        kit::wf32(game::mem::turn_sign_c2, 0.5f);
        kit::wf32(game::mem::turn_sign_k, 1.0f);
        kit::wf32(game::mem::turn_sign_scale, 10.0f);

        // The helper's width matters: wf64 writes eight bytes and wf32 four, so using the wrong
        // one leaves other bits where the routine reads, or spills into the next word.
        kit::wf64(game::mem::invert_ortho_numerator, 1.0);
        kit::wf32(game::mem::invert_ortho_w, 1.0f);
        kit::wf64(game::mem::invert3_min_det, 1e-6);
        kit::wf64(game::mem::invert3_numerator, 1.0);
        kit::wf32(game::mem::concat_affine_w, 1.0f);
        kit::wf32(game::mem::concat_scaled_w, 1.0f);
        // Scales 16.16 fixed point: 0x00018000 is 98304, which becomes 1.5. The factor is a power
        // of two, so it adds no rounding of its own.
        kit::wf32(game::mem::fixed_to_float, 1.0f / 65536.0f);
        kit::wf32(game::mem::axis_angle_half, 0.5f);
        kit::wf32(game::mem::rotation_vector_w, 1.0f);
        kit::wf32(game::mem::euler_angle_scale, deg);
        kit::wf32(game::mem::euler_full_w, 1.0f);
        kit::wf64(game::mem::normalize_rows_numerator, 1.0);
        kit::wf64(game::mem::float_byte_threshold, 1.0);
        kit::wf32(game::mem::float_byte_clamp, 1.0f);
        kit::wf32(game::mem::cubic_factor, -2.0f);
        // The bit pattern of 1.0f, written as a whole word.
        kit::w32(game::mem::cubic_element3, 0x3F800000u);

        kit::wf64(game::mem::look_at_min_length, 1e-5);
        kit::wf64(game::mem::look_at_numerator, 1.0);
        kit::wf32(game::mem::objects_look_at_w, 1.0f);
        kit::wf32(game::mem::look_at_up_y, 1.0f);
        kit::wf32(game::mem::default_fov, 45.0f);
        kit::wf32(game::mem::default_far, 1000.0f);
        kit::wf32(game::mem::default_near, 1.0f);
        kit::wf32(game::mem::default_aspect, 4.0f / 3.0f);
        kit::wf32(game::mem::material_clear, 1.0f);
        kit::wf64(game::mem::material_opaque, 1.0);
        kit::wf32(game::mem::objects_colour_scale, 255.0f);
        for (uint32_t a : {game::mem::light_dir_x, game::mem::light_dir_y, game::mem::light_dir_z}) kit::wf32(a, 127.0f);
        // 2 to the 31st, one above the largest signed 32-bit value and exact as a float.
        for (uint32_t a : {game::mem::light_bound_x, game::mem::light_bound_y, game::mem::light_bound_z}) kit::wf32(a, 2147483648.0f);
        kit::wf32(game::mem::slot_angle_scale, 1.0f);
        kit::wf32(game::mem::slot_translation_scale, 0.5f);
        kit::wf32(game::mem::slot_position_scale, 0.25f);
        kit::wf32(game::mem::slot_up_angle_scale, 1.0f);
        kit::wf32(game::mem::slot_up_length, 1.0f);
        // Gives 0.125, 0.25 and 0.375 here and -0.25, -0.5 and -0.75 for the forward vector below.
        // Each component differs, so a swapped axis shows, and all are exact in binary, so bit
        // comparisons hold.
        for (uint32_t i = 0; i < 3; i++) kit::wf32(game::mem::slot_up_zero + 4 * i, 0.125f * static_cast<float>(i + 1));
        kit::wf32(game::mem::slot_forward_angle_scale, 1.0f);
        kit::wf32(game::mem::slot_forward_length, 2.0f);
        for (uint32_t i = 0; i < 3; i++) kit::wf32(game::mem::slot_forward_zero + 4 * i, -0.25f * static_cast<float>(i + 1));
        kit::wf32(game::mem::camera_vector_length, 1.0f);
    }
};

}  // namespace objtest
