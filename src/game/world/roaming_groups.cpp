// The roaming groups' table: a slot array on the heap with a stack of free slots; a group is
// spawned from its placement object when its section loads, walks its route of route points
// (other objects of the same section) and is released with its section.
#include "heap/heap.h"
#include "libs/math/math.h"
#include "libs/printf/printf.h"
#include "objects/objects.h"
#include "random/random.h"
#include "world/map_objects_local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
namespace m = world::mo;

// There is no range check, so callers must keep i below the capacity.
uint32_t group_slot(uint8_t* rdram, uint32_t table, uint32_t i) { return mem_u32(rdram, table + mem::roaming_group_table::array) + mem::roaming_group::size * i; }
// Entries from position used upwards name the free slots; those below it are spent until releases
// write them again.
uint16_t& stack_entry(uint8_t* rdram, uint32_t table, uint32_t i) { return mem_u16(rdram, table + mem::roaming_group_table::stack + 2 * i); }
int16_t capacity_of(uint8_t* rdram, uint32_t table) { return mem_s16(rdram, table + mem::roaming_group_table::capacity); }
// Finds the section through the actor's code byte, so the code must be set before anything here
// looks up route points or placements.
uint32_t section_of(uint8_t* rdram, recomp_context* ctx, uint32_t actor) {
    return abi::call(GetMapTableEntry, rdram, ctx, mem_u8(rdram, actor + mem::actor::code));
}

// Releases every slot in use that `pick` accepts, in slot order.
template <typename Pick>
void release_where(uint8_t* rdram, recomp_context* ctx, uint32_t table, Pick pick) {
    for (int16_t i = 0; i < capacity_of(rdram, table); i++) {
        const uint32_t slot = group_slot(rdram, table, static_cast<uint32_t>(i));
        // The in_use test comes first, so pick sees only live groups. A release changes the slot
        // and the stack but does not move slots in the array, so the loop can go on safely through
        // the rest.
        if (mem_s16(rdram, slot + mem::roaming_group::in_use) != 0 && pick(slot)) abi::call(ReleaseRoamingGroup, rdram, ctx, table, slot);
    }
}

}  // namespace

GAME_FUNC(InitRoamingGroupTable) {
    const uint32_t table = abi::a0(ctx);
    const int16_t capacity = static_cast<int16_t>(abi::a1(ctx));
    mem_u16(rdram, table + mem::roaming_group_table::allocated) = 1;
    mem_s16(rdram, table + mem::roaming_group_table::capacity) = capacity;
    const uint32_t bytes = mem::roaming_group::size * static_cast<uint32_t>(capacity);
    mem_u32(rdram, table + mem::roaming_group_table::array) = abi::call(HeapAlloc, rdram, ctx, bytes, mem::map_object_group_tag, 0);
    // Zeroed slots read as not in use and without an actor, which is what the searches and
    // releases test.
    zero_words(rdram, mem_u32(rdram, table + mem::roaming_group_table::array), bytes);
    for (int16_t i = 0; i < capacity; i++) {
        // The stack starts as the slot numbers in order: a capacity of 3 gives 0, 1, 2, and with
        // used at 0 the first spawn takes slot 0. Each slot also stores its own number, which
        // ReleaseRoamingGroup pushes back.
        stack_entry(rdram, table, static_cast<uint32_t>(i)) = static_cast<uint16_t>(i);
        mem_u16(rdram, group_slot(rdram, table, static_cast<uint32_t>(i)) + mem::roaming_group::index) = static_cast<uint16_t>(i);
    }
    mem_u16(rdram, table + mem::roaming_group_table::used) = 0;
}

GAME_FUNC(FreeRoamingGroupTable) {
    const uint32_t table = abi::a0(ctx);
    mem_u16(rdram, table + mem::roaming_group_table::allocated) = 0;
    // The groups must go before the array is freed, because releasing them reads their slots.
    abi::call(ReleaseAllRoamingGroups, rdram, ctx, table);
    abi::call(HeapFree, rdram, ctx, mem_u32(rdram, table + mem::roaming_group_table::array), mem::map_object_group_tag, 0);
}

GAME_FUNC(SpawnSectionGroups) {
    const uint32_t table = abi::a0(ctx), section = abi::a1(ctx), serial = abi::a2(ctx), code = abi::a3(ctx) & 0xFF;
    if (mem_u8(rdram, mem::game_mode) == m::mode_dialogue || mem_s16(rdram, mem::entry_world_kind) == 2) return;
    const uint32_t count = mem_u16(rdram, section + mem::section_record::object_count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t object = object_at(rdram, section, i);
        // Only enabled group placements spawn. The index i counts all objects of the record, not
        // just groups, and SpawnRoamingGroup uses it to find the placement again.
        if (m::kind_of(rdram, object) != mem::map_object::kind_group || (m::flags_of(rdram, object) & mem::map_object::enabled) == 0) continue;
        // A placement that already has a chart entry under this object index and section code is
        // skipped.
        if (m::chart(rdram, ctx, fn::ChartHasEntry, i, code, mem::map_object::kind_group) == 0)
            abi::call(SpawnRoamingGroup, rdram, ctx, table, i, serial, code);
    }
}

// Takes a free slot, creates the actor, loads the first route point, places the actor and sets it
// walking. Returns the slot, or 0 when refused, so a caller that uses the result must test it.
GAME_FUNC(SpawnRoamingGroup) {
    const uint32_t table = abi::a0(ctx), index = abi::a1(ctx) & 0xFFFFu, serial = abi::a2(ctx), code = abi::a3(ctx) & 0xFF;
    const uint16_t used = mem_u16(rdram, table + mem::roaming_group_table::used);
    // With every slot in use the count would be read as a slot index past the array: the
    // spawn is refused instead.
    if (static_cast<int32_t>(used) >= capacity_of(rdram, table) || used >= mem::roaming_group_table::stack_entries) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t section = abi::call(GetMapTableEntry, rdram, ctx, code);
    const uint32_t placement = object_at(rdram, section, index);
    // The entry at used is the next free slot: with used at 2, the slot number comes from position
    // 2 and used becomes 3.
    const uint16_t slot_index = stack_entry(rdram, table, used);
    mem_u16(rdram, table + mem::roaming_group_table::used) = static_cast<uint16_t>(used + 1);
    const uint32_t slot = group_slot(rdram, table, slot_index);
    // Clears what the slot's previous group left behind. That wipes the slot's own number too, so
    // it has to be written again before a release can push it.
    zero_words(rdram, slot, mem::roaming_group::size);
    mem_u16(rdram, slot + mem::roaming_group::index) = slot_index;
    mem_u16(rdram, placement + mem::map_object_placement::slot) = slot_index;
    mem_s16(rdram, slot + mem::roaming_group::in_use) = 1;
    mem_u16(rdram, slot + mem::roaming_group::placement) = static_cast<uint16_t>(index);
    // Chasing is the default; a placement with a conversation gets the watching behaviour instead.
    mem_s16(rdram, slot + mem::roaming_group::behaviour) = m::chase;
    if (mem_u32(rdram, placement + mem::map_object_placement::conversation) != 0) mem_s16(rdram, slot + mem::roaming_group::behaviour) = m::watch;
    // The serial is the key by which ReleaseSectionGroups later finds the groups of a section.
    mem_u32(rdram, slot + mem::roaming_group::serial) = serial;

    const uint32_t id = mem_u16(rdram, placement + mem::map_object_placement::entity), data = mem_u32(rdram, mem::entity_table);
    const float scale = call_f(rdram, ctx, recomp::get_function(fn::GetEntityVisualField14), {data, id});
    const uint32_t model = abi::call_at(rdram, ctx, fn::GetIdModel, {data, id});
    // The scale and a zero are passed in float registers 12 and 14. They are set right before the
    // call because the calls above may overwrite those registers.
    recomp::set_fpr_float(ctx, 12, scale);
    recomp::set_fpr_float(ctx, 14, 0.0f);
    const uint32_t actor = call_game(rdram, ctx, SpawnActor, {0, 0, 0, 0, model});
    mem_u32(rdram, slot + mem::roaming_group::actor) = actor;

    // LoadRoutePoint and GoToRoutePoint find the section through this byte, so it must be written
    // before either is called.
    mem_u8(rdram, actor + mem::actor::code) = static_cast<uint8_t>(code);
    mem_u16(rdram, actor + mem::actor::timing_id) = static_cast<uint16_t>(id);
    // The bit is added to the body flags, leaving the ones SpawnActor set.
    mem_u16(rdram, actor + mem::actor::body_flags) |= m::a_no_push;
    const float v = call_f(rdram, ctx, recomp::get_function(fn::GetIdVisualScale), {id});
    st(rdram, actor + mem::actor::scale, v);
    // The effective size is the height times the visual scale: 1.5 with a height of 2 gives 3.
    st(rdram, actor + mem::actor::effective_size, v * ld(rdram, actor + mem::actor::height));
    mem_u16(rdram, actor + mem::actor::database_index) = static_cast<uint16_t>(abi::call_at(rdram, ctx, fn::LookupDatabaseIndex, {id, 0, 0}));
    // Only groups without a conversation get a party value, worked out from the party record and
    // the placement's argument.
    if (mem_u32(rdram, placement + mem::map_object_placement::conversation) == 0)
        mem_u16(rdram, actor + mem::actor::party_value) = static_cast<uint16_t>(
            abi::call_at(rdram, ctx, fn::EncounterGroupSize, {mem_u32(rdram, mem::party_record), mem_u8(rdram, placement + mem::map_object_placement::party_arg)}));

    // Needs the slot's actor and the actor's code, both set above. The first point is an object
    // index in the same section and is passed with its sign.
    abi::call(LoadRoutePoint, rdram, ctx, table, slot, s16_word(mem_s16(rdram, placement + mem::map_object_placement::first_point)));
    // Home keeps only x and z, from words 0 and 8 of the placement, and the placement's radius
    // becomes the leash.
    mem_u32(rdram, slot + mem::roaming_group::home) = mem_u32(rdram, placement);
    mem_u32(rdram, slot + mem::roaming_group::home + 4) = mem_u32(rdram, placement + 8);
    mem_u32(rdram, slot + mem::roaming_group::leash) = mem_u32(rdram, placement + mem::map_object::radius);
    mem_u32(rdram, actor + mem::actor::position) = mem_u32(rdram, slot + mem::roaming_group::home);
    mem_u32(rdram, actor + mem::actor::position + 8) = mem_u32(rdram, slot + mem::roaming_group::home + 4);
    // The x and z were written directly above; the placement's height is handed over as an
    // argument, so this call must come after those writes.
    abi::call(PlaceActor, rdram, ctx, actor, mem_u32(rdram, placement + 4), 1, 0);
    // The first route point must be a walking one; any other is treated as a fatal data error.
    if ((mem_u16(rdram, slot + mem::roaming_group::route) & m::route_walk) == 0) crash_from(rdram, ctx, fn::SpawnRoamingGroup);
    // Comes last because it compares the actor's position with the loaded target and looks the
    // placement up by the index stored in the slot.
    abi::call(GoToRoutePoint, rdram, ctx, slot);
    abi::ret(ctx, slot);
}

// The slot must be in use: releasing it twice would lower used twice and put the same number on
// the stack twice, so two groups could share one slot.
GAME_FUNC(ReleaseRoamingGroup) {
    const uint32_t table = abi::a0(ctx), slot = abi::a1(ctx);
    const uint32_t actor = mem_u32(rdram, slot + mem::roaming_group::actor);
    // An actor of 0 is allowed, and DetachRoamingGroup depends on that to keep its actor alive.
    if (actor != 0) abi::call(DespawnActor, rdram, ctx, actor);
    mem_u32(rdram, slot + mem::roaming_group::actor) = 0;
    mem_s16(rdram, slot + mem::roaming_group::in_use) = 0;
    // The count drops first, and the slot number goes to the new top: with used at 3, releasing
    // slot 1 leaves used at 2 and 1 at position 2, so the next spawn reuses slot 1.
    const uint16_t used = static_cast<uint16_t>(mem_u16(rdram, table + mem::roaming_group_table::used) - 1);
    mem_u16(rdram, table + mem::roaming_group_table::used) = used;
    stack_entry(rdram, table, used) = mem_u16(rdram, slot + mem::roaming_group::index);
}

GAME_FUNC(ReleaseSectionGroups) {
    const uint32_t table = abi::a0(ctx), serial = abi::a1(ctx);
    // Several groups can carry the same serial; all of them are released.
    release_where(rdram, ctx, table, [&](uint32_t slot) { return mem_u32(rdram, slot + mem::roaming_group::serial) == serial; });
}

GAME_FUNC(ReleaseAllRoamingGroups) {
    release_where(rdram, ctx, abi::a0(ctx), [](uint32_t) { return true; });
}

GAME_FUNC(DetachRoamingGroup) {
    const uint32_t table = abi::a0(ctx), slot = abi::a1(ctx);
    const uint32_t actor = mem_u32(rdram, slot + mem::roaming_group::actor);
    // The actor is cleared from the slot before the release, which would otherwise despawn it. The
    // returned actor belongs to the caller from then on.
    mem_u32(rdram, slot + mem::roaming_group::actor) = 0;
    abi::call(ReleaseRoamingGroup, rdram, ctx, table, slot);
    abi::ret(ctx, actor);
}

// Searches the global table rather than one passed in. The id is compared as 16 bits with the
// actor's index.
GAME_FUNC(FindRoamingGroupByActor) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu;
    for (int16_t i = 0; i < capacity_of(rdram, mem::map_object_groups); i++) {
        const uint32_t slot = group_slot(rdram, mem::map_object_groups, static_cast<uint32_t>(i));
        const uint32_t actor = mem_u32(rdram, slot + mem::roaming_group::actor);
        // The actor is tested for 0 before its index is read.
        if (mem_s16(rdram, slot + mem::roaming_group::in_use) != 0 && actor != 0 && mem_u16(rdram, actor + mem::actor::index) == id) {
            abi::ret(ctx, slot);
            return;
        }
    }
    // No group has this actor, which is fatal: the id is formatted into the text buffer before the
    // crash call. Callers therefore need not expect a 0 result.
    call_game(rdram, ctx, sprintf, {mem::text_buffer, mem::map_object_lost_actor_format, id});
    crash_from(rdram, ctx, fn::FindRoamingGroupByActor);
}

GAME_FUNC(GetRoamingGroupCentredPos) {
    const uint32_t slot = abi::a0(ctx), out = abi::a1(ctx);
    const uint32_t actor = mem_u32(rdram, slot + mem::roaming_group::actor);
    // The position is copied whole, then the section's offset is added to x and z only, so the
    // height stays as it was. With an offset of -100, x = 30 becomes -70.
    copy_words(rdram, actor + mem::actor::position, out, 12);
    StackFrame frame(ctx, 8);
    abi::call(GetSectionOffset, rdram, ctx, mem_u8(rdram, actor + mem::actor::code), frame.base());
    st(rdram, out, ld(rdram, out) + ld(rdram, frame.base()));
    st(rdram, out + 8, ld(rdram, out + 8) + ld(rdram, frame.base() + 4));
}

GAME_FUNC(LoadRoutePoint) {
    const uint32_t slot = abi::a1(ctx);
    const int16_t i = static_cast<int16_t>(abi::a2(ctx));
    const uint32_t actor = mem_u32(rdram, slot + mem::roaming_group::actor);
    // The index counts objects of the actor's own section, so a route cannot lead into another
    // section.
    const uint32_t point = object_at(rdram, section_of(rdram, ctx, actor), static_cast<uint32_t>(static_cast<int32_t>(i)));
    // Copies the route data over the slot from target onwards. The point's x and z are written
    // into target afterwards, so this copy has to come first.
    copy_words(rdram, point + mem::map_object::data, slot + mem::roaming_group::target, mem::route_point::size);
    mem_u32(rdram, slot + mem::roaming_group::target) = mem_u32(rdram, point);
    mem_u32(rdram, slot + mem::roaming_group::target + 4) = mem_u32(rdram, point + 8);
    // A facing point keeps the direction from the point to the actor instead.
    if (mem_u16(rdram, slot + mem::roaming_group::route) & m::route_face) {
        // For a facing point, target holds a direction, not a place. An actor at (13, 24) and a
        // point at (10, 20) give (3, 4), normalised in place to (0.6, 0.8).
        st(rdram, slot + mem::roaming_group::target, ld(rdram, actor + mem::actor::position) - ld(rdram, point));
        st(rdram, slot + mem::roaming_group::target + 4, ld(rdram, actor + mem::actor::position + 8) - ld(rdram, point + 8));
        abi::call(Vec2Normalize, rdram, ctx, slot + mem::roaming_group::target);
    }
}

GAME_FUNC(NextRoutePoint) {
    const uint32_t table = abi::a0(ctx), slot = abi::a1(ctx);
    const float r = call_f(rdram, ctx, RandomFloatScaled, {mem::random_state, float_word(1.0f)});
    // With a chance of 0.25, a draw of 0.2 takes the alternative and 0.3 the next point; a draw
    // equal to the chance takes next. The choice is read before LoadRoutePoint, which replaces the
    // route data in the slot.
    const int16_t next = ld(rdram, slot + mem::roaming_group::chance) > r ? mem_s16(rdram, slot + mem::roaming_group::alternative) : mem_s16(rdram, slot + mem::roaming_group::next);
    abi::call(LoadRoutePoint, rdram, ctx, table, slot, s16_word(next));
    if (mem_u16(rdram, slot + mem::roaming_group::route) & m::route_walk) {
        const float angle = call_f(rdram, ctx, RandomFloatScaled, {mem::random_state, m::two_pi});
        // The wander distance is that of the newly loaded point, so the draw must follow the load.
        // The word is passed as raw float bits.
        const float distance = call_f(rdram, ctx, RandomFloatScaled, {mem::random_state, mem_u32(rdram, slot + mem::roaming_group::wander)});
        const float s = call_float_fn(rdram, ctx, sinf, angle), c = call_float_fn(rdram, ctx, cosf, angle);
        // Shifts the target by the drawn distance in the drawn direction: angle 0 and distance 5
        // add 5 to z and nothing to x. This only changes the target; GoToRoutePoint is what starts
        // the walk.
        st(rdram, slot + mem::roaming_group::target, ld(rdram, slot + mem::roaming_group::target) + s * distance);
        st(rdram, slot + mem::roaming_group::target + 4, ld(rdram, slot + mem::roaming_group::target + 4) + c * distance);
    }
}

GAME_FUNC(GoToRoutePoint) {
    const uint32_t slot = abi::a0(ctx);
    const uint32_t actor = mem_u32(rdram, slot + mem::roaming_group::actor);
    // Clears the bit that SetObjectFlag0 sets, whether or not a move follows.
    mem_u16(rdram, slot + mem::roaming_group::held) &= static_cast<uint16_t>(~1u);
    const uint16_t route = mem_u16(rdram, slot + mem::roaming_group::route);
    if (route & m::route_walk) {
        const float d = m::distance2(ld(rdram, actor + mem::actor::position), ld(rdram, actor + mem::actor::position + 8),
                                     ld(rdram, slot + mem::roaming_group::target), ld(rdram, slot + mem::roaming_group::target + 4));
        // An actor already within the arrival distance, or exactly at it, gets no move order.
        if (ld(rdram, slot + mem::roaming_group::arrival) < d) {
            const uint32_t section = section_of(rdram, ctx, actor);
            // The speed bits are not kept in the slot; they are read from the placement through
            // its stored index.
            const uint32_t placement = object_at(rdram, section, mem_u16(rdram, slot + mem::roaming_group::placement));
            call_game(rdram, ctx, ActorMoveTo,
                      {actor, mem_u32(rdram, slot + mem::roaming_group::target), mem_u32(rdram, slot + mem::roaming_group::target + 4),
                       mem_u32(rdram, slot + mem::roaming_group::arrival), static_cast<uint32_t>(mem_u16(rdram, placement + mem::map_object_placement::group_flags) & m::group_speed)});
        }
    }
    // Tested separately from walking, so a point with both bits gives both orders. The target
    // words are then the direction LoadRoutePoint worked out.
    if (route & m::route_face)
        call_game(rdram, ctx, ActorSetFacing, {actor, mem_u32(rdram, slot + mem::roaming_group::target), mem_u32(rdram, slot + mem::roaming_group::target + 4)});
}

// Takes a group's slot and sets bit 0 of held, leaving the other bits alone; the next
// GoToRoutePoint clears it again.
GAME_FUNC(SetObjectFlag0) { mem_u16(rdram, abi::a0(ctx) + mem::roaming_group::held) |= 1; }

}  // namespace game
