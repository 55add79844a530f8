#pragma once
// Helpers the map-object files of this folder share: flags of objects, the enabled bit, the
// linked model object, distances, chart calls with an object's place.
#include <cmath>

#include "world/local.h"
#include "world/map_objects.h"
#include "memory/memory.h"

namespace game::world::mo {

inline uint16_t& flags_of(uint8_t* rdram, uint32_t object) { return mem_u16(rdram, object + mem::map_object::flags); }
inline uint16_t kind_of(uint8_t* rdram, uint32_t object) { return mem_u16(rdram, object + mem::map_object::kind); }

inline uint32_t game_flag(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    return abi::call(GetGameFlag, rdram, ctx, id & 0xFFFFu);
}
inline void set_game_flag(uint8_t* rdram, recomp_context* ctx, uint32_t id, uint32_t value) {
    abi::call(SetGameFlag, rdram, ctx, id & 0xFFFFu, value);
}
inline void set_enabled(uint8_t* rdram, recomp_context* ctx, uint32_t object, bool on) {
    abi::call(SetObjectEnabled, rdram, ctx, object, on ? 1 : 0);
}
// The object's model object (kind 0) through its link chain.
inline uint32_t model_of(uint8_t* rdram, recomp_context* ctx, uint32_t section, uint32_t object) {
    return abi::call_at(rdram, ctx, fn::FindMapObjectOfKind, {section, object, mem::map_object::kind_model});
}
inline uint32_t current(uint8_t* rdram) { return mem_u32(rdram, mem::current_map); }

// The 3-D distance between two points of three floats.
inline float distance3(uint8_t* rdram, uint32_t p, uint32_t q) {
    const float dx = ld(rdram, p) - ld(rdram, q), dy = ld(rdram, p + 4) - ld(rdram, q + 4),
                dz = ld(rdram, p + 8) - ld(rdram, q + 8);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
inline float distance2(float ax, float az, float bx, float bz) {
    const float dx = ax - bx, dz = az - bz;
    return std::sqrt(dx * dx + dz * dz);
}

// The trigger condition: the condition flag, inverted by flag bit 0x100.
inline uint32_t trigger_condition(uint8_t* rdram, recomp_context* ctx, uint32_t object) {
    return abi::call(TestFlagXorMask, rdram, ctx, mem_u16(rdram, object + mem::map_object::condition), flags_of(rdram, object),
                     mem::map_object::condition_inverted);
}
// The presence condition: the presence flag, inverted by flag bit 0x80.
inline uint32_t presence_condition(uint8_t* rdram, recomp_context* ctx, uint32_t object) {
    return abi::call(TestFlagXorMask, rdram, ctx, mem_u16(rdram, object + mem::map_object::presence), flags_of(rdram, object),
                     mem::map_object::presence_inverted);
}

// A chart call for object `index` of the current map and centre section.
inline uint32_t chart(uint8_t* rdram, recomp_context* ctx, uint32_t address, uint32_t index, uint32_t code,
                      uint32_t kind) {
    return abi::call_at(rdram, ctx, address,
                {index, mem_u8(rdram, mem::map_object_map_byte), mem_u8(rdram, mem::map_object_section_x_byte), mem_u8(rdram, mem::map_object_section_z_byte), code, kind & 0xFF});
}
// The index of an object in a section's list.
inline uint32_t index_in(uint8_t* rdram, uint32_t section, uint32_t object) {
    return ((object - mem_u32(rdram, section + mem::section_record::objects)) / mem::map_object::size) & 0xFFFF;
}

}  // namespace game::world::mo
