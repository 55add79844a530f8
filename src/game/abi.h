#pragma once
// Calling convention helpers for native game code: argument words, results, and calls from
// one game function into another (arguments in a0..a3, result in v0).
#include <cstdint>
#include <initializer_list>

#include "recomp/context.h"
#include "recomp/memory.h"
#include "recomp/sections.h"

namespace game::abi {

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
inline float arg_float_word(uint32_t word) {
    float f;
    __builtin_memcpy(&f, &word, 4);
    return f;
}
inline uint32_t float_bits(float f) {
    uint32_t w;
    __builtin_memcpy(&w, &f, 4);
    return w;
}

// Results.
inline void ret(recomp_context* ctx, uint32_t v) { recomp::set_gpr32(ctx, reg::v0, v); }
inline void ret64(recomp_context* ctx, uint64_t v) {
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(v >> 32));
    recomp::set_gpr32(ctx, reg::v1, static_cast<uint32_t>(v));
}
inline void ret_float(recomp_context* ctx, float f) { ctx->fpr[0].u32.lo = float_bits(f); }
inline uint32_t v0(recomp_context* ctx) { return static_cast<uint32_t>(ctx->gpr[reg::v0]); }
inline float f0(recomp_context* ctx) { return arg_float_word(ctx->fpr[0].u32.lo); }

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

// Calls a game function with up to four argument words and gives back v0.
inline uint32_t call(GameFunction f, uint8_t* rdram, recomp_context* ctx, uint32_t x0 = 0, uint32_t x1 = 0,
                     uint32_t x2 = 0, uint32_t x3 = 0) {
    recomp::set_gpr32(ctx, reg::a0, x0);
    recomp::set_gpr32(ctx, reg::a1, x1);
    recomp::set_gpr32(ctx, reg::a2, x2);
    recomp::set_gpr32(ctx, reg::a3, x3);
    f(rdram, ctx);
    return v0(ctx);
}

// Calls the game function mapped at a console address (as a call into code of another area
// or into a runtime replacement): up to four argument words in a0..a3, the rest in a frame
// below sp from sp + 16. Gives back v0.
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
// The same with the 64-bit result of v0 (high) and v1 (low).
inline uint64_t call_at64(uint8_t* rdram, recomp_context* ctx, uint32_t address, std::initializer_list<uint32_t> args) {
    call_at(rdram, ctx, address, args);
    return (static_cast<uint64_t>(static_cast<uint32_t>(ctx->gpr[reg::v0])) << 32) |
           static_cast<uint32_t>(ctx->gpr[reg::v1]);
}

}  // namespace game::abi
