#pragma once
// The calling prelude: what every game function and native feature uses to read and write
// console memory and to call game code, defined here once.
//   loads and stores   recomp's mem_u8 ... mem_s32 (references into rdram), ld/st (f32),
//                      ld64/st64 (f64)
//   bit casts          float_word, word_float (abi::float_bits, abi::arg_float_word)
//   conversions        s8_word, s16_word (sign-extended as the console passes them),
//                      to_unsigned (the console's float-to-unsigned conversion)
//   arguments          abi::arg, abi::a0..a3, arg_f; results abi::ret, ret64, ret_float, v0, f0
//   stack frames       StackFrame (a frame carved from the console stack), SavedRegister
//   calls              abi::call and call_game (a game function), abi::call_at (the function
//                      at a console address: through the function table), call_f (its f0);
//                      abi::unpatched and abi::set_args for native code standing in for a call
#include <cstdint>
#include <initializer_list>

#include "recomp/context.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "recomp/mod_patches.h"
#include "recomp/sections.h"

namespace game {

using recomp::mem_s16;
using recomp::mem_s32;
using recomp::mem_s8;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// Floats at console addresses.
inline float ld(uint8_t* rdram, uint32_t a) { return recomp::load_f32(rdram, a); }
inline void st(uint8_t* rdram, uint32_t a, float f) { recomp::store_f32(rdram, a, f); }
inline double ld64(uint8_t* rdram, uint32_t a) { return recomp::load_f64(rdram, a); }
inline void st64(uint8_t* rdram, uint32_t a, double d) { recomp::store_f64(rdram, a, d); }

// The bits of a float as a word, and back.
inline uint32_t float_word(float f) {
    uint32_t w;
    __builtin_memcpy(&w, &f, 4);
    return w;
}
inline float word_float(uint32_t w) {
    float f;
    __builtin_memcpy(&f, &w, 4);
    return f;
}

// Signed bytes and halfwords as the word the console passes them in (sign-extended).
inline uint32_t s8_word(int32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v))); }
inline uint32_t s16_word(int32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

// The console's float-to-unsigned conversion: a value at or above the threshold (2^31, which
// the game also keeps as a constant of its data) loses it first and gets bit 31 back; below it,
// the shared truncation toward zero (NaN and the infinities give 0x80000000).
inline uint32_t to_unsigned(float v, float threshold = 2147483648.0f) {
    if (v >= threshold) return static_cast<uint32_t>(recomp::trunc_w_s(v - threshold)) | 0x80000000u;
    return static_cast<uint32_t>(recomp::trunc_w_s(v));
}
inline uint32_t to_unsigned(double v, double threshold = 2147483648.0) {
    if (v >= threshold) return static_cast<uint32_t>(recomp::trunc_w_d(v - threshold)) | 0x80000000u;
    return static_cast<uint32_t>(recomp::trunc_w_d(v));
}

// Its low byte (colours, alphas).
inline uint8_t to_unsigned_byte(float v) { return static_cast<uint8_t>(to_unsigned(v)); }

namespace abi {

// Argument word i (0-based): a0..a3, then the caller's stack from sp + 16.
inline uint32_t arg(uint8_t* rdram, recomp_context* ctx, int i) {
    if (i < 4) return static_cast<uint32_t>(ctx->gpr[reg::a0 + i]);
    return recomp::mem_u32(rdram, static_cast<uint32_t>(ctx->gpr[reg::sp]) + 4u * static_cast<uint32_t>(i));
}
inline uint32_t a0(recomp_context* ctx) { return static_cast<uint32_t>(ctx->gpr[reg::a0]); }
inline uint32_t a1(recomp_context* ctx) { return static_cast<uint32_t>(ctx->gpr[reg::a1]); }
inline uint32_t a2(recomp_context* ctx) { return static_cast<uint32_t>(ctx->gpr[reg::a2]); }
inline uint32_t a3(recomp_context* ctx) { return static_cast<uint32_t>(ctx->gpr[reg::a3]); }

// A float argument that travels in an integer argument word (after a pointer argument).
inline float arg_float_word(uint32_t word) { return word_float(word); }
inline uint32_t float_bits(float f) { return float_word(f); }

// Results.
inline void ret(recomp_context* ctx, uint32_t v) { recomp::set_gpr32(ctx, reg::v0, v); }
inline void ret64(recomp_context* ctx, uint64_t v) {
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(v >> 32));
    recomp::set_gpr32(ctx, reg::v1, static_cast<uint32_t>(v));
}
inline void ret_float(recomp_context* ctx, float f) { ctx->fpr[0].u32.lo = float_word(f); }
inline uint32_t v0(recomp_context* ctx) { return static_cast<uint32_t>(ctx->gpr[reg::v0]); }
inline float f0(recomp_context* ctx) { return word_float(ctx->fpr[0].u32.lo); }

}  // namespace abi

// Argument word i as a float (a float that travels in an integer argument word).
inline float arg_f(uint8_t* rdram, recomp_context* ctx, int i) { return word_float(abi::arg(rdram, ctx, i)); }
inline uint32_t arg_word(uint8_t* rdram, recomp_context* ctx, int i) { return abi::arg(rdram, ctx, i); }

// A frame of `size` bytes (rounded up to 8) carved from the console stack below sp, for
// locals that callees see by address; sp is put back when it goes out of scope.
class StackFrame {
public:
    StackFrame(recomp_context* ctx, uint32_t size) : ctx_(ctx), saved_(ctx->gpr[reg::sp]) {
        base_ = static_cast<uint32_t>(saved_) - ((size + 7u) & ~7u);
        recomp::set_gpr32(ctx, reg::sp, base_);
    }
    ~StackFrame() { ctx_->gpr[reg::sp] = saved_; }
    StackFrame(const StackFrame&) = delete;
    StackFrame& operator=(const StackFrame&) = delete;
    uint32_t base() const { return base_; }

private:
    recomp_context* ctx_;
    uint64_t saved_;
    uint32_t base_;
};

// Keeps a callee-saved register holding a value for the length of a step and gives the
// caller's value back afterwards, as the console code's prologue and epilogue do.
class SavedRegister {
public:
    SavedRegister(recomp_context* ctx, int r, uint32_t value) : ctx_(ctx), r_(r), saved_(ctx->gpr[r]) {
        recomp::set_gpr32(ctx, r, value);
    }
    ~SavedRegister() { ctx_->gpr[r_] = saved_; }
    SavedRegister(const SavedRegister&) = delete;
    SavedRegister& operator=(const SavedRegister&) = delete;

private:
    recomp_context* ctx_;
    int r_;
    uint64_t saved_;
};

// Calls a game function with word arguments: a0..a3, then sp + 16.. of a frame just big
// enough for them (16 bytes for four or fewer). Gives back v0.
// Always inlined: the list's length is then known where it is written, and the argument
// words go straight to their registers and stack slots instead of through a loop that asks
// at every word where it goes.
[[gnu::always_inline]] inline uint32_t call_game(uint8_t* rdram, recomp_context* ctx, GameFunction f,
                                                 std::initializer_list<uint32_t> words) {
    const uint32_t n = static_cast<uint32_t>(words.size());
    const uint32_t* w = words.begin();
    StackFrame frame(ctx, n > 4 ? 4u * n : 16u);
#pragma GCC unroll 4
    for (uint32_t i = 0; i < n && i < 4; i++) recomp::set_gpr32(ctx, reg::a0 + static_cast<int>(i), w[i]);
#pragma GCC unroll 16
    for (uint32_t i = 4; i < n; i++) recomp::mem_u32(rdram, frame.base() + 4u * i) = w[i];
    f(rdram, ctx);
    return static_cast<uint32_t>(ctx->gpr[reg::v0]);
}

// The same, giving back f0.
[[gnu::always_inline]] inline float call_f(uint8_t* rdram, recomp_context* ctx, GameFunction f,
                                           std::initializer_list<uint32_t> words) {
    call_game(rdram, ctx, f, words);
    return recomp::fpr_float(ctx, 0);
}

namespace abi {

// Whether a game function runs as itself: no mod's jump or test double is patched in its place.
// Only then may native code compute its effects in place instead of calling it.
inline bool unpatched(GameFunction f) { return !recomp::mods::has_jump_patch(reinterpret_cast<const void*>(f)); }
// Whether every one of these runs as itself: native code that stands in for a call reaching
// several callees may work in place only when none of them is patched.
inline bool unpatched(std::initializer_list<GameFunction> functions) {
    for (GameFunction f : functions)
        if (!unpatched(f)) return false;
    return true;
}

// The argument registers as call() below leaves them: native code that computes an unpatched
// game function's effects in place sets them the same way, so the registers stay as they were.
inline void set_args(recomp_context* ctx, uint32_t x0 = 0, uint32_t x1 = 0, uint32_t x2 = 0, uint32_t x3 = 0) {
    recomp::set_gpr32(ctx, reg::a0, x0);
    recomp::set_gpr32(ctx, reg::a1, x1);
    recomp::set_gpr32(ctx, reg::a2, x2);
    recomp::set_gpr32(ctx, reg::a3, x3);
}

// Calls a game function with up to four argument words in a0..a3 and gives back v0.
inline uint32_t call(GameFunction f, uint8_t* rdram, recomp_context* ctx, uint32_t x0 = 0, uint32_t x1 = 0,
                     uint32_t x2 = 0, uint32_t x3 = 0) {
    set_args(ctx, x0, x1, x2, x3);
    f(rdram, ctx);
    return v0(ctx);
}

// Calls the game function the function table maps at a console address (a function of an
// area above the caller's, a runtime replacement, or an address the game holds as data): up to
// four argument words in a0..a3, the rest in a frame below sp from sp + 16. Gives back v0.
inline uint32_t call_at(uint8_t* rdram, recomp_context* ctx, uint32_t address, std::initializer_list<uint32_t> args) {
    const uint32_t n = static_cast<uint32_t>(args.size());
    StackFrame frame(ctx, 16 + 4 * (n > 4 ? n : 4));
    uint32_t i = 0;
    for (uint32_t a : args) {
        if (i < 4)
            recomp::set_gpr32(ctx, reg::a0 + static_cast<int>(i), a);
        else
            recomp::mem_u32(rdram, frame.base() + 4 * i) = a;
        i++;
    }
    recomp::get_function(address)(rdram, ctx);
    return v0(ctx);
}
// call_at's call built in at a hot call site, where the number of words is known, of a
// function already looked up: the same frame, registers and stack words, without a loop that
// asks at every word where it goes.
[[gnu::always_inline]] inline uint32_t call_in_frame(uint8_t* rdram, recomp_context* ctx, GameFunction f,
                                                     std::initializer_list<uint32_t> args) {
    const uint32_t n = static_cast<uint32_t>(args.size());
    const uint32_t* w = args.begin();
    StackFrame frame(ctx, 16 + 4 * (n > 4 ? n : 4));
#pragma GCC unroll 4
    for (uint32_t i = 0; i < n && i < 4; i++) recomp::set_gpr32(ctx, reg::a0 + static_cast<int>(i), w[i]);
#pragma GCC unroll 8
    for (uint32_t i = 4; i < n; i++) recomp::mem_u32(rdram, frame.base() + 4 * i) = w[i];
    f(rdram, ctx);
    return v0(ctx);
}
// call_at built in at a hot call site.
[[gnu::always_inline]] inline uint32_t call_at_inline(uint8_t* rdram, recomp_context* ctx, uint32_t address,
                                                      std::initializer_list<uint32_t> args) {
    return call_in_frame(rdram, ctx, recomp::get_function(address), args);
}
// The same with the 64-bit result of v0 (high) and v1 (low).
inline uint64_t call_at64(uint8_t* rdram, recomp_context* ctx, uint32_t address, std::initializer_list<uint32_t> args) {
    call_at(rdram, ctx, address, args);
    return (static_cast<uint64_t>(static_cast<uint32_t>(ctx->gpr[reg::v0])) << 32) |
           static_cast<uint32_t>(ctx->gpr[reg::v1]);
}

}  // namespace abi

}  // namespace game
