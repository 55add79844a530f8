#pragma once
#include <cstdint>

// One floating-point register: a double, a 64-bit integer, or two 32-bit halves (low first).
union fpr_t {
    double d;
    uint64_t u64;
    int64_t s64;
    struct {
        uint32_t lo;
        uint32_t hi;
    } u32;
    float fl;  // the low half as a single
};

// The register set of one console thread, passed to every game function.
struct recomp_context {
    uint64_t gpr[32];
    fpr_t fpr[32];
    uint64_t hi;
    uint64_t lo;
    uint32_t* odd_float;  // where odd single-precision registers live
    uint32_t status;      // coprocessor-0 status register
    uint8_t float_mode;   // 1 when status bit 26 (FR) is set
};
static_assert(sizeof(recomp_context) == 544, "recomp_context is 544 bytes");

// Every game function, runtime replacement, hook and mod function has this signature.
using GameFunction = void (*)(uint8_t* rdram, recomp_context* ctx);

// Register numbers of the console's calling convention.
namespace reg {
inline constexpr int zero = 0, at = 1, v0 = 2, v1 = 3, a0 = 4, a1 = 5, a2 = 6, a3 = 7;
inline constexpr int t0 = 8, t1 = 9, t2 = 10, t3 = 11, t4 = 12, t5 = 13, t6 = 14, t7 = 15;
inline constexpr int s0 = 16, s1 = 17, s2 = 18, s3 = 19, s4 = 20, s5 = 21, s6 = 22, s7 = 23;
inline constexpr int t8 = 24, t9 = 25, k0 = 26, k1 = 27, gp = 28, sp = 29, fp = 30, ra = 31;
}  // namespace reg

namespace recomp {

// Puts a fresh context in the state a new console thread starts in: all zero, odd
// single-precision registers in the high halves of the even ones (FR = 0).
void init_context(recomp_context* ctx);

// Odd single-precision register N (N odd) under the current FR mode; even registers are
// always the low half of their own element.
inline uint32_t& fpr_word(recomp_context* ctx, int n) {
    if ((n & 1) == 0) return ctx->fpr[n].u32.lo;
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(ctx->odd_float) + 8 * (n - 1));
}
inline float fpr_float(recomp_context* ctx, int n) {
    uint32_t w = fpr_word(ctx, n);
    float f;
    __builtin_memcpy(&f, &w, 4);
    return f;
}
inline void set_fpr_float(recomp_context* ctx, int n, float f) {
    uint32_t w;
    __builtin_memcpy(&w, &f, 4);
    fpr_word(ctx, n) = w;
}

// The low word of a register: what the console's 32-bit code reads of an argument.
inline uint32_t gpr32(const recomp_context* ctx, int r) { return static_cast<uint32_t>(ctx->gpr[r]); }

// Stores a 32-bit result into a register the way the console does: sign-extended.
inline void set_gpr32(recomp_context* ctx, int r, uint32_t value) {
    ctx->gpr[r] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

}  // namespace recomp

// Declares or defines a game function. Game functions live in namespace `game`, are never
// inlined, cloned or folded, and start on a 16-byte boundary, so that each console address
// keeps one native entry that the jump patch can redirect.
#define GAME_FUNC(name) \
    __attribute__((noipa, aligned(16))) void name(uint8_t* rdram, recomp_context* ctx)
