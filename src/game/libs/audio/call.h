#pragma once
// What the library's functions share besides the calling prelude: the filter stages' pulls and
// parameters, command writing, and the addresses of the library's game data.
#include <cstdint>
#include <cstring>

#include "memory/prelude.h"
#include "memory/records/libs.h"
#include "recomp/context.h"
#include "recomp/memory.h"
#include "recomp/sections.h"

namespace game::audio {

using recomp::mem_s16;
using recomp::mem_s32;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// Stage heads (ALFilter).
inline uint32_t stage_source(uint8_t* rdram, uint32_t stage) { return mem_u32(rdram, stage + mem::al_filter::source); }
inline uint32_t stage_handler(uint8_t* rdram, uint32_t stage) { return mem_u32(rdram, stage + mem::al_filter::handler); }
inline uint32_t stage_param(uint8_t* rdram, uint32_t stage) { return mem_u32(rdram, stage + mem::al_filter::set_param); }

// handler(stage, outp, n, sampleOffset, cmd) -> cmd'
inline uint32_t pull(uint8_t* rdram, recomp_context* ctx, uint32_t stage, uint32_t outp, int32_t n,
                     int32_t sample_offset, uint32_t cmd) {
    StackFrame frame(ctx, 0x30);
    mem_u32(rdram, frame.base() + 16) = cmd;
    return abi::call(recomp::get_function(stage_handler(rdram, stage)), rdram, ctx, stage, outp, static_cast<uint32_t>(n),
                     static_cast<uint32_t>(sample_offset));
}
// setParam(stage, id, value)
inline void set_param(uint8_t* rdram, recomp_context* ctx, uint32_t stage, uint32_t id, uint32_t value) {
    abi::call(recomp::get_function(stage_param(rdram, stage)), rdram, ctx, stage, id, value);
}

// Appends one command; returns the address after it.
inline uint32_t put(uint8_t* rdram, uint32_t cmd, uint32_t w0, uint32_t w1) {
    mem_u32(rdram, cmd) = w0;
    mem_u32(rdram, cmd + 4) = w1;
    return cmd + 8;
}

// The runtime's virtual-to-physical rule for addresses that go into commands.
inline uint32_t physical(uint32_t address) {
    return (address >= recomp::rdram_base_address && address < 0xC0000000u) ? (address & 0x1FFFFFFFu) : address;
}

// Parameter ids of the stages.
namespace param {
inline constexpr uint32_t set_source = 1, add_source = 2, add_event = 3, reset = 4, wave_table = 5,
                          output = 6, pitch = 7, unity_pitch = 8, start = 9;
}

// The synthesiser record's fields (mem::al_synth), read by every file of the library.
namespace syn = mem::al_synth;

// Takes `count` x `size` bytes from the audio heap for set-up; an exhausted heap stops the
// program with a message naming what was being set up.
uint32_t setup_alloc(uint8_t* rdram, recomp_context* ctx, uint32_t heap, uint32_t count, uint32_t size,
                     const char* what);

}  // namespace game::audio
