#pragma once
// What the save buffer's files share.
#include <cstdint>

#include "memory/prelude.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "save/save.h"
#include "memory/memory.h"

namespace game::save {

using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

inline uint32_t party_of(uint8_t* rdram) { return mem_u32(rdram, mem::party_record); }
inline uint32_t clock_of(uint8_t* rdram) { return mem_u32(rdram, mem::clock_record); }


// Its reverse: the word converted as signed, then the double of the game data added back
// when bit 31 is set.
inline float from_unsigned(uint32_t v, double high) {
    const float f = static_cast<float>(static_cast<int32_t>(v));
    if ((v >> 31) == 0) return f;
    return static_cast<float>(static_cast<double>(f) + high);
}

// The game's bit stream: write, read and skip `bits`.
void stream_put(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t value, uint32_t bits);
uint32_t stream_take(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t bits);
void stream_skip(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t bits);

// Bits the leader extra takes: the name, then one rank a spell of schools 1, 2 and 3.
uint32_t leader_extra_bits(uint8_t* rdram);

}  // namespace game::save
