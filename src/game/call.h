#pragma once
// Calls from game code to game code with stack arguments, and stack frames carved from the
// console stack (abi.h has the plain register forms).
//
//   StackFrame   moves sp down for locals that callees see (records passed by address)
//   call_game    calls a game function with word arguments: a0..a3, then sp+16.. on the
//                console stack; returns v0 as 32 bits
//   SavedRegister a callee-saved register holding a value for a while (what a hook reads)
#include <cstdint>
#include <initializer_list>

#include "abi.h"
#include "recomp/context.h"
#include "recomp/memory.h"

namespace game {

// A frame of `size` bytes (rounded up to 8) below the caller's sp, given back on scope exit.
class StackFrame {
public:
    StackFrame(recomp_context* ctx, uint32_t size) : ctx_(ctx), saved_(ctx->gpr[reg::sp]) {
        const uint32_t sp = static_cast<uint32_t>(saved_) - ((size + 7u) & ~7u);
        recomp::set_gpr32(ctx, reg::sp, sp);
        base_ = sp;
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

inline uint32_t call_game(uint8_t* rdram, recomp_context* ctx, GameFunction f,
                          std::initializer_list<uint32_t> words) {
    const uint32_t n = static_cast<uint32_t>(words.size());
    StackFrame frame(ctx, n > 4 ? 4u * n : 16u);
    uint32_t i = 0;
    for (uint32_t w : words) {
        if (i < 4)
            recomp::set_gpr32(ctx, reg::a0 + static_cast<int>(i), w);
        else
            recomp::mem_u32(rdram, frame.base() + 4u * i) = w;
        i++;
    }
    f(rdram, ctx);
    return static_cast<uint32_t>(ctx->gpr[reg::v0]);
}

// Argument word i (0-based) of the current call: a0..a3, then the caller's stack.
inline uint32_t arg_word(uint8_t* rdram, recomp_context* ctx, int i) { return abi::arg(rdram, ctx, i); }
inline float word_float(uint32_t w) { return abi::arg_float_word(w); }
inline uint32_t float_word(float f) { return abi::float_bits(f); }

}  // namespace game
