#pragma once
// Helpers the map-section files of this folder share: floats and words at console addresses,
// calls into other areas by console address, the grid's slots.
#include <cstdint>
#include <initializer_list>

#include "abi.h"
#include "call.h"
#include "crash/crash.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "world/world.h"

namespace game::world {

inline float ld(uint8_t* rdram, uint32_t a) { return recomp::load_f32(rdram, a); }
inline void st(uint8_t* rdram, uint32_t a, float f) { recomp::store_f32(rdram, a, f); }
inline double ld64(uint8_t* rdram, uint32_t a) { return recomp::load_f64(rdram, a); }
inline uint32_t& word(uint8_t* rdram, uint32_t a) { return recomp::mem_u32(rdram, a); }
inline uint16_t& half(uint8_t* rdram, uint32_t a) { return recomp::mem_u16(rdram, a); }
inline int16_t& shalf(uint8_t* rdram, uint32_t a) { return recomp::mem_s16(rdram, a); }
inline uint8_t& byte(uint8_t* rdram, uint32_t a) { return recomp::mem_u8(rdram, a); }
// An s16 as the word the console passes it in (sign-extended).
inline uint32_t s16_word(int16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }

// Calls the routine at a console address: word arguments, a0..a3 then the stack; v0.
inline uint32_t call(uint8_t* rdram, recomp_context* ctx, uint32_t address, std::initializer_list<uint32_t> args) {
    return abi::call_at(rdram, ctx, address, args);
}
// A game function that gives its result in f0.
inline float call_f(uint8_t* rdram, recomp_context* ctx, GameFunction f, std::initializer_list<uint32_t> words) {
    call_game(rdram, ctx, f, words);
    return recomp::fpr_float(ctx, 0);
}

// Copies and clears whole words between console addresses (sizes are multiples of 4).
inline void copy_words(uint8_t* rdram, uint32_t from, uint32_t to, uint32_t size) {
    for (uint32_t i = 0; i < size; i += 4) word(rdram, to + i) = word(rdram, from + i);
}
inline void zero_words(uint8_t* rdram, uint32_t at, uint32_t size) {
    for (uint32_t i = 0; i < size; i += 4) word(rdram, at + i) = 0;
}

// The console's float to unsigned word: values from 2^31 up lose 2^31 and get bit 31 back.
inline uint32_t to_u32(float f) {
    constexpr float kHalf = 2147483648.0f;
    if (f >= kHalf) return static_cast<uint32_t>(recomp::trunc_w_s(f - kHalf)) | 0x80000000u;
    return static_cast<uint32_t>(recomp::trunc_w_s(f));
}

// The grid's slot at (x slot, z slot).
inline uint32_t slot_at(uint32_t x, uint32_t z) { return grid::slots + 96 * x + 32 * z; }
inline uint32_t slot_record(uint8_t* rdram, uint32_t slot) {
    const uint32_t item = word(rdram, slot + grid::sl_item);
    return item == 0 ? 0 : item + grid::record_offset;
}
// The offset along one axis of the grid's slot 0, 1 or 2 from the centre slot.
inline float grid_slot_offset(float extent, uint32_t slot) { return slot == 0 ? -extent : slot == 1 ? 0.0f : extent; }
// Map object i of a section record.
inline uint32_t object_at(uint8_t* rdram, uint32_t record, uint32_t i) {
    return word(rdram, record + grid::r_objects) + grid::object_size * i;
}

// Actor record i of the actor table.
inline uint32_t actor_at(uint8_t* rdram, uint32_t i) { return word(rdram, actor::table + actor::t_array) + actor::size * i; }
inline uint16_t& actor_flags(uint8_t* rdram, uint32_t a) { return half(rdram, a + actor::flags); }
// The word at `where` handed to the deferred free queue (which clears it at once).
void queue_free(uint8_t* rdram, recomp_context* ctx, uint32_t where, uint32_t kind, uint32_t argument);
// Heals a party member to its full hit points (fight_setup.cpp).
void heal_fully(uint8_t* rdram, recomp_context* ctx, uint32_t member);

}  // namespace game::world
