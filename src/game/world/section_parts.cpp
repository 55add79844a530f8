// Section parts: the pieces of a section that moving bodies touch. When a record is loaded
// each part's kind word takes its run-time form and the part points at its surface kind; a
// body touching a part learns the surface it stands on and may start the map object the part
// is linked to. The 26 surface kinds and the two records of each of their two halves live
// from entering the world to leaving it.
#include "heap/heap.h"
#include "world/local.h"

namespace game {
namespace {

using namespace world;
using namespace world::parts;
namespace gr = world::grid;

// The run-time kind word of a part (w stored, s its surface index); false when it stays.
bool prepared_kind(uint8_t* rdram, uint16_t w, uint16_t s, uint16_t& kind, uint16_t& flags) {
    switch (w & 0xF000) {
        case kind_debug:
            if (half(rdram, streaming_hold) == 0) {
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
    const uint32_t a = heap_alloc(rdram, ctx, 2 * record_a_size, parts::tag, 0);
    word(rdram, records_a) = a;
    const uint32_t b = heap_alloc(rdram, ctx, 2 * record_b_size, parts::tag, 0);
    word(rdram, records_b) = b;
    const uint32_t k = heap_alloc(rdram, ctx, kind_count * kind_size, parts::tag, 0);
    word(rdram, kinds) = k;
    zero_words(rdram, a, 2 * record_a_size);
    word(rdram, a + record_a_size + ra_value) = word(rdram, a1_value);
    zero_words(rdram, b, 2 * record_b_size);
    word(rdram, b + rb_far) = word(rdram, b0_far);
    word(rdram, b + rb_near) = word(rdram, b0_near);
    word(rdram, b + record_b_size + rb_far) = word(rdram, b1_far);
    word(rdram, b + record_b_size + rb_near) = word(rdram, b1_near);
    for (uint32_t i = 0; i < kind_count; i++) {
        const uint32_t kind = k + kind_size * i;
        zero_words(rdram, kind, kind_size);
        word(rdram, kind + k_record_a) = a + record_a_size * byte(rdram, assignment + 2 * i);
        word(rdram, kind + k_record_b) = b + record_b_size * byte(rdram, assignment + 2 * i + 1);
    }
}

GAME_FUNC(FreeSurfaceTables) {
    for (uint32_t holder : {records_a, records_b, kinds}) heap_free(rdram, ctx, word(rdram, holder), parts::tag, 0);
    for (uint32_t holder : {records_a, records_b, kinds}) word(rdram, holder) = 0;
}

GAME_FUNC(PrepareSectionParts) {
    const uint32_t record = abi::a0(ctx);
    const uint32_t n = half(rdram, record + gr::r_part_count);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t part = word(rdram, record + gr::r_parts) + gr::part_size * i;
        const uint16_t w = half(rdram, part + p_kind), s = half(rdram, part + p_index);
        uint16_t kind = w, flags = half(rdram, part + p_flags);
        if (prepared_kind(rdram, w, s, kind, flags)) {
            half(rdram, part + p_kind) = kind;
            half(rdram, part + p_flags) = flags;
        }
        // The index is read first: the pointer takes the word it lies in.
        word(rdram, part + p_surface) = word(rdram, kinds) + kind_size * s;
    }
}

GAME_FUNC(OnTouchSectionPart) {
    const uint32_t body = abi::a0(ctx), part = abi::a1(ctx);
    const uint32_t actor = word(rdram, body + body_owner);
    const uint16_t w = half(rdram, part + p_kind);
    if (actor != 0) {
        const uint16_t surface = w & 0x1F;
        half(rdram, actor + world::actor::surface) = surface;
        if (surface >= slippery_first && surface <= slippery_last && byte(rdram, actor + world::actor::no_fall_check) != 0)
            half(rdram, slippery_countdown) = slippery_ticks;
    }
    if ((w & 0xF000) != kind_linked || (half(rdram, body + body_flags) & body_no_objects) != 0 ||
        byte(rdram, field_action) != action_walking || shalf(rdram, action_request) != -1)
        return;
    const uint32_t record = word(rdram, gr::current_map);
    if (record == 0) return;
    const uint32_t object = object_at(rdram, record, (w >> 5) & 0x7F);
    if ((half(rdram, object + gr::o_flags) & gr::object_active) == 0) return;
    switch (half(rdram, object + gr::o_kind)) {
        case gr::kind_exit: abi::call(RequestMapExit, rdram, ctx, object); break;
        case gr::kind_camera: call(rdram, ctx, calls::set_contact_camera, {object, body + body_position}); break;
        case gr::kind_trigger:
            if (call(rdram, ctx, calls::actor_in_trigger, {object, actor, 0}) != 0)
                call(rdram, ctx, calls::use_event_trigger, {object, 0, 0x7FFF});
            break;
        default: break;
    }
}

}  // namespace game
