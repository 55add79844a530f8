// Section parts: the pieces of a section that moving bodies touch. When a record is loaded
// each part's kind word takes its run-time form and the part points at its surface kind; a
// body touching a part learns the surface it stands on and may start the map object the part
// is linked to. The 26 surface kinds and the two records of each of their two halves live
// from entering the world to leaving it.
#include "heap/heap.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::parts;
namespace gr = world::grid;

// The run-time kind word of a part (w stored, s its surface index); false when it stays.
bool prepared_kind(uint8_t* rdram, uint16_t w, uint16_t s, uint16_t& kind, uint16_t& flags) {
    switch (w & 0xF000) {
        case kind_debug:
            if (mem_u16(rdram, mem::streaming_hold) == 0) {
                kind = 0;
                flags = hidden;
                return true;
            }
            [[fallthrough]];
        case kind_plain:
            kind = static_cast<uint16_t>(kind_ready | s);
            break;
        case kind_counted:
            kind = static_cast<uint16_t>(kind_counted + (((w + 1) & 0x7F) << 5) + (s & 0x1F));
            break;
        case kind_linked:
            kind = static_cast<uint16_t>(kind_linked + ((w & 0x7F) << 5) + (s & 0x1F));
            break;
        default:
            return false;
    }
    flags = static_cast<uint16_t>(flags | prepared);
    return true;
}

}  // namespace

GAME_FUNC(AllocSurfaceTables) {
    const uint32_t a = heap_alloc(rdram, ctx, 2 * mem::collision_material::size, mem::parts_tag, 0);
    mem_u32(rdram, mem::parts_records_a) = a;
    const uint32_t b = heap_alloc(rdram, ctx, 2 * mem::motion_params::size, mem::parts_tag, 0);
    mem_u32(rdram, mem::parts_records_b) = b;
    const uint32_t k = heap_alloc(rdram, ctx, kind_count * kind_size, mem::parts_tag, 0);
    mem_u32(rdram, mem::parts_kinds) = k;
    zero_words(rdram, a, 2 * mem::collision_material::size);
    mem_u32(rdram, a + mem::collision_material::size + mem::collision_material::retention) = mem_u32(rdram, mem::parts_a1_value);
    zero_words(rdram, b, 2 * mem::motion_params::size);
    mem_u32(rdram, b + mem::motion_params::damping) = mem_u32(rdram, mem::parts_b0_far);
    mem_u32(rdram, b + mem::motion_params::accel1 + 4) = mem_u32(rdram, mem::parts_b0_near);
    mem_u32(rdram, b + mem::motion_params::size + mem::motion_params::damping) = mem_u32(rdram, mem::parts_b1_far);
    mem_u32(rdram, b + mem::motion_params::size + mem::motion_params::accel1 + 4) = mem_u32(rdram, mem::parts_b1_near);
    for (uint32_t i = 0; i < kind_count; i++) {
        const uint32_t kind = k + kind_size * i;
        zero_words(rdram, kind, kind_size);
        mem_u32(rdram, kind + mem::physics_profile::material) = a + mem::collision_material::size * mem_u8(rdram, mem::parts_assignment + 2 * i);
        mem_u32(rdram, kind + mem::physics_profile::motion) = b + mem::motion_params::size * mem_u8(rdram, mem::parts_assignment + 2 * i + 1);
    }
}

GAME_FUNC(FreeSurfaceTables) {
    for (uint32_t holder : {mem::parts_records_a, mem::parts_records_b, mem::parts_kinds}) heap_free(rdram, ctx, mem_u32(rdram, holder), mem::parts_tag, 0);
    for (uint32_t holder : {mem::parts_records_a, mem::parts_records_b, mem::parts_kinds}) mem_u32(rdram, holder) = 0;
}

GAME_FUNC(PrepareSectionParts) {
    const uint32_t record = abi::a0(ctx);
    const uint32_t n = mem_u16(rdram, record + mem::section_record::part_count);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t part = mem_u32(rdram, record + mem::section_record::parts) + gr::part_size * i;
        const uint16_t w = mem_u16(rdram, part + mem::collision_triangle::kind), s = mem_u16(rdram, part + mem::collision_triangle::surface_index);
        uint16_t kind = w, flags = mem_u16(rdram, part + mem::collision_triangle::flags);
        if (prepared_kind(rdram, w, s, kind, flags)) {
            mem_u16(rdram, part + mem::collision_triangle::kind) = kind;
            mem_u16(rdram, part + mem::collision_triangle::flags) = flags;
        }
        // The index is read first: the pointer takes the word it lies in.
        mem_u32(rdram, part + mem::collision_triangle::profile) = mem_u32(rdram, mem::parts_kinds) + kind_size * s;
    }
}

GAME_FUNC(OnTouchSectionPart) {
    const uint32_t body = abi::a0(ctx), part = abi::a1(ctx);
    const uint32_t actor = mem_u32(rdram, body + mem::collision_body::owner);
    const uint16_t w = mem_u16(rdram, part + mem::collision_triangle::kind);
    if (actor != 0) {
        const uint16_t surface = w & 0x1F;
        mem_u16(rdram, actor + mem::actor::surface) = surface;
        if (surface >= slippery_first && surface <= slippery_last && mem_u8(rdram, actor + mem::actor::no_fall_check) != 0)
            mem_u16(rdram, mem::field_view_pre_pass) = slippery_ticks;
    }
    if ((w & 0xF000) != kind_linked || (mem_u16(rdram, body + mem::collision_body::flags) & body_no_objects) != 0 ||
        mem_u8(rdram, mem::field_action) != action_walking || mem_s16(rdram, mem::field_request) != -1)
        return;
    const uint32_t record = mem_u32(rdram, mem::current_map);
    if (record == 0) return;
    const uint32_t object = object_at(rdram, record, (w >> 5) & 0x7F);
    if ((mem_u16(rdram, object + mem::map_object::flags) & mem::map_object::enabled) == 0) return;
    switch (mem_u16(rdram, object + mem::map_object::kind)) {
        case mem::map_object::kind_exit: abi::call(RequestMapExit, rdram, ctx, object); break;
        case mem::map_object::kind_camera: abi::call_at(rdram, ctx, fn::SetContactCamera, {object, body + mem::collision_body::position}); break;
        case mem::map_object::kind_trigger:
            if (abi::call_at(rdram, ctx, fn::ActorInTrigger, {object, actor, 0}) != 0)
                abi::call_at(rdram, ctx, fn::UseEventTrigger, {object, 0, 0x7FFF});
            break;
        default: break;
    }
}

}  // namespace game
