#pragma once
// Helpers the map-section files of this folder share: floats and words at console addresses,
// calls into other areas by console address, the grid's slots.
#include <cstdint>
#include <initializer_list>

#include "memory/prelude.h"
#include "crash/crash.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "world/world.h"
#include "memory/memory.h"

namespace game::world {



// Copies and clears whole words between console addresses (sizes are multiples of 4).
inline void copy_words(uint8_t* rdram, uint32_t from, uint32_t to, uint32_t size) {
    for (uint32_t i = 0; i < size; i += 4) mem_u32(rdram, to + i) = mem_u32(rdram, from + i);
}
inline void zero_words(uint8_t* rdram, uint32_t at, uint32_t size) {
    for (uint32_t i = 0; i < size; i += 4) mem_u32(rdram, at + i) = 0;
}


// The grid's slot at (x slot, z slot).
inline uint32_t slot_at(uint32_t x, uint32_t z) { return mem::section_grid_slots + 96 * x + 32 * z; }
inline uint32_t slot_record(uint8_t* rdram, uint32_t slot) {
    const uint32_t item = mem_u32(rdram, slot + mem::map_section_slot::item);
    return item == 0 ? 0 : item + grid::record_offset;
}
// The offset along one axis of the grid's slot 0, 1 or 2 from the centre slot.
inline float grid_slot_offset(float extent, uint32_t slot) { return slot == 0 ? -extent : slot == 1 ? 0.0f : extent; }
// Map object i of a section record.
inline uint32_t object_at(uint8_t* rdram, uint32_t record, uint32_t i) {
    return mem_u32(rdram, record + mem::section_record::objects) + mem::map_object::size * i;
}

// Actor record i of the actor table.
inline uint32_t actor_at(uint8_t* rdram, uint32_t i) { return mem_u32(rdram, mem::world_actor_table + mem::actor_table::array) + mem::actor::size * i; }
inline uint16_t& actor_flags(uint8_t* rdram, uint32_t a) { return mem_u16(rdram, a + mem::actor::flags); }
// The word at `where` handed to the deferred free queue (which clears it at once).
void queue_free(uint8_t* rdram, recomp_context* ctx, uint32_t where, uint32_t kind, uint32_t argument);
// Heals a party member to its full hit points (fight_setup.cpp).
void heal_fully(uint8_t* rdram, recomp_context* ctx, uint32_t member);

}  // namespace game::world
