#pragma once
// What the library's functions share: their arguments and results by the console calling
// convention, calls to other game functions (direct or through their console addresses),
// stack frames for arguments beyond the fourth, command writing, and the addresses of the
// library's game data.
#include <cstdint>
#include <cstring>

#include "recomp/context.h"
#include "recomp/memory.h"
#include "recomp/sections.h"

namespace game::audio {

using recomp::mem_s16;
using recomp::mem_s32;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// Game data.
inline constexpr uint32_t synth_word = 0x800E4E70;  // address of the synthesiser record
inline constexpr uint32_t pan_table = 0x800E5010;   // 128 s16 gains

// Argument i (0-based word slot): a0..a3, then the caller's stack from sp + 16.
inline uint32_t arg(uint8_t* rdram, recomp_context* ctx, int i) {
    if (i < 4) return static_cast<uint32_t>(ctx->gpr[reg::a0 + i]);
    return mem_u32(rdram, static_cast<uint32_t>(ctx->gpr[reg::sp]) + 4 * i);
}
inline void ret(recomp_context* ctx, uint32_t v) { recomp::set_gpr32(ctx, reg::v0, v); }
inline float bits_to_float(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
inline uint32_t float_to_bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// A frame on the console stack for the duration of a scope: arguments beyond the fourth
// are written at sp + 16 onward of this frame.
class StackFrame {
public:
    StackFrame(uint8_t* rdram, recomp_context* ctx, uint32_t size = 0x30)
        : rdram_(rdram), ctx_(ctx), saved_(ctx->gpr[reg::sp]) {
        recomp::set_gpr32(ctx, reg::sp, static_cast<uint32_t>(saved_) - size);
    }
    ~StackFrame() { ctx_->gpr[reg::sp] = saved_; }
    StackFrame(const StackFrame&) = delete;
    StackFrame& operator=(const StackFrame&) = delete;
    uint32_t sp() const { return static_cast<uint32_t>(ctx_->gpr[reg::sp]); }
    // Word slot i (4 and up) of the outgoing arguments.
    void stack_arg(int i, uint32_t v) { mem_u32(rdram_, sp() + 4 * i) = v; }

private:
    uint8_t* rdram_;
    recomp_context* ctx_;
    uint64_t saved_;
};

// Calls a game function with up to four word arguments; returns v0.
inline uint32_t call(uint8_t* rdram, recomp_context* ctx, GameFunction f, uint32_t a0 = 0, uint32_t a1 = 0,
                     uint32_t a2 = 0, uint32_t a3 = 0) {
    recomp::set_gpr32(ctx, reg::a0, a0);
    recomp::set_gpr32(ctx, reg::a1, a1);
    recomp::set_gpr32(ctx, reg::a2, a2);
    recomp::set_gpr32(ctx, reg::a3, a3);
    f(rdram, ctx);
    return static_cast<uint32_t>(ctx->gpr[reg::v0]);
}
// The same through the function's console address (handlers, parameter functions,
// callbacks, players).
inline uint32_t call_at(uint8_t* rdram, recomp_context* ctx, uint32_t address, uint32_t a0 = 0, uint32_t a1 = 0,
                        uint32_t a2 = 0, uint32_t a3 = 0) {
    return call(rdram, ctx, recomp::get_function(address), a0, a1, a2, a3);
}

// Stage heads (ALFilter).
inline uint32_t stage_source(uint8_t* rdram, uint32_t stage) { return mem_u32(rdram, stage + 0x00); }
inline uint32_t stage_handler(uint8_t* rdram, uint32_t stage) { return mem_u32(rdram, stage + 0x04); }
inline uint32_t stage_param(uint8_t* rdram, uint32_t stage) { return mem_u32(rdram, stage + 0x08); }

// handler(stage, outp, n, sampleOffset, cmd) -> cmd'
inline uint32_t pull(uint8_t* rdram, recomp_context* ctx, uint32_t stage, uint32_t outp, int32_t n,
                     int32_t sample_offset, uint32_t cmd) {
    StackFrame frame(rdram, ctx);
    frame.stack_arg(4, cmd);
    return call_at(rdram, ctx, stage_handler(rdram, stage), stage, outp, static_cast<uint32_t>(n),
                   static_cast<uint32_t>(sample_offset));
}
// setParam(stage, id, value)
inline void set_param(uint8_t* rdram, recomp_context* ctx, uint32_t stage, uint32_t id, uint32_t value) {
    call_at(rdram, ctx, stage_param(rdram, stage), stage, id, value);
}

// Appends one command; returns the address after it.
inline uint32_t put(uint8_t* rdram, uint32_t cmd, uint32_t w0, uint32_t w1) {
    mem_u32(rdram, cmd) = w0;
    mem_u32(rdram, cmd + 4) = w1;
    return cmd + 8;
}

// The runtime's virtual-to-physical rule for addresses that go into commands.
inline uint32_t physical(uint32_t address) {
    return (address >= 0x80000000u && address < 0xC0000000u) ? (address & 0x1FFFFFFFu) : address;
}

// Parameter ids of the stages.
namespace param {
inline constexpr uint32_t set_source = 1, add_source = 2, add_event = 3, reset = 4, wave_table = 5,
                          output = 6, pitch = 7, unity_pitch = 8, start = 9;
}

// ALSynth fields.
enum : uint32_t {
    kHead = 0x00, kFree = 0x04, kAllocated = 0x0C, kReleased = 0x14, kParamSamples = 0x1C, kCurSamples = 0x20,
    kDmaNew = 0x24, kHeap = 0x28, kParamList = 0x2C, kMainBus = 0x30, kAuxBus = 0x34, kOutputFilter = 0x38,
    kNumPVoices = 0x3C, kMaxAuxBusses = 0x40, kOutputRate = 0x44, kMaxOutSamples = 0x48,
};

// Takes `count` x `size` bytes from the audio heap for set-up; an exhausted heap stops the
// program with a message naming what was being set up.
uint32_t setup_alloc(uint8_t* rdram, recomp_context* ctx, uint32_t heap, uint32_t count, uint32_t size,
                     const char* what);

}  // namespace game::audio
