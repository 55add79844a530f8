// Reference points (map objects of kind 6 in a section record) by number or by name, and the
// remembered map point nearest to or farthest from a place. Places in different sections
// are compared as if each section were 100 units wide.
#include "libs/memory/memory.h"
#include "objects/objects.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::grid;

// The number and name fields belong to this kind of object, so both searches test the kind before
// reading them.
bool is_ref_point(uint8_t* rdram, uint32_t object) { return mem_u16(rdram, object + mem::map_object::kind) == mem::map_object::kind_ref_point; }

// A place across sections: (x + 100 X, y, z + 100 Z).
void comparable(uint8_t* rdram, uint32_t position, int16_t x, int16_t z, uint32_t out) {
    // With 100 units to a section, x = 30 in section 2 becomes 230, and in section -1 it becomes
    // -70. The height is copied unchanged.
    st(rdram, out, ld(rdram, position) + static_cast<float>(entry::point_scale * x));
    mem_u32(rdram, out + 4) = mem_u32(rdram, position + 4);
    st(rdram, out + 8, ld(rdram, position + 8) + static_cast<float>(entry::point_scale * z));
}

}  // namespace

GAME_FUNC(FindRefPoint) {
    const uint32_t record = abi::a0(ctx);
    const uint16_t number = static_cast<uint16_t>(abi::a1(ctx));
    uint32_t found = 0;
    // The first match in record order wins, and a non-zero found ends the loop. The result is 0
    // when no point has the number.
    for (uint32_t i = 0, n = mem_u16(rdram, record + mem::section_record::object_count); i < n && found == 0; i++) {
        const uint32_t object = object_at(rdram, record, i);
        if (is_ref_point(rdram, object) && mem_u16(rdram, object + mem::map_object_ref_point::number) == number) found = object;
    }
    abi::ret(ctx, found);
}

GAME_FUNC(FindRefPointByName) {
    const uint32_t record = abi::a0(ctx), name = abi::a1(ctx), must_exist = abi::a2(ctx);
    const uint32_t length = abi::call(strlen, rdram, ctx, name);
    for (uint32_t i = 0, n = mem_u16(rdram, record + mem::section_record::object_count); i < n; i++) {
        const uint32_t object = object_at(rdram, record, i);
        // Comparing lengths first keeps a name from matching a longer one that merely begins with
        // it.
        if (!is_ref_point(rdram, object) || abi::call(strlen, rdram, ctx, object + mem::map_object_ref_point::name) != length) continue;
        uint32_t same = 0;
        // Counts equal bytes over the whole length; the names match only if every byte agreed. Two
        // empty names match with 0 equal to 0.
        for (uint32_t k = 0; k < length; k++) same += mem_u8(rdram, object + mem::map_object_ref_point::name + k) == mem_u8(rdram, name + k) ? 1 : 0;
        if (same == length) {
            abi::ret(ctx, object);
            return;
        }
    }
    // A caller that passes must_exist treats a missing name as fatal; otherwise it gets 0 and must
    // test for it.
    if (must_exist != 0) crash_from(rdram, ctx, fn::FindRefPointByName);
    abi::ret(ctx, 0);
}

GAME_FUNC(FindMapPoint) {
    const uint32_t position = abi::a0(ctx);
    const int16_t x = static_cast<int16_t>(abi::a1(ctx)), z = static_cast<int16_t>(abi::a2(ctx));
    const int16_t map = static_cast<int16_t>(abi::a3(ctx));
    const bool nearest = static_cast<uint16_t>(abi::arg(rdram, ctx, 4)) != 0;
    StackFrame frame(ctx, 24);
    // The frame holds two vectors of 12 bytes: p for the given place, q for the candidate being
    // measured.
    const uint32_t p = frame.base(), q = frame.base() + 12;
    comparable(rdram, position, x, z, p);
    // For the nearest point, the start value is also a limit: a point farther away than it is not
    // chosen. For the farthest, starting from 0 lets the first point on the map be taken.
    float best = nearest ? ld(rdram, mem::entry_nearest_start) : 0.0f;
    uint32_t chosen = 0;
    for (uint32_t i = 0; i < entry::point_count; i++) {
        const uint32_t point = mem::entry_points + mem::map_point::size * i;
        if (mem_s16(rdram, point + mem::map_point::map) != map) continue;
        comparable(rdram, point + mem::map_point::position, mem_s16(rdram, point + mem::map_point::x), mem_s16(rdram, point + mem::map_point::z), q);
        const float d = call_f(rdram, ctx, Vec3Distance, {p, q});
        // Ties go to the later point either way.
        if (nearest ? !(d > best) : !(d < best)) {
            best = d;
            chosen = point;
        }
    }
    // This is 0 when no remembered point on the given map was accepted.
    abi::ret(ctx, chosen);
}

}  // namespace game
