// Helpers the world code uses on the map's records: the world's light table (16 light records
// of 108 bytes with their handles and a stack of free indices, at 0x800D8900 for the world
// frame) set up and given back one record at a time; the lights of a grid cell that an actor
// stands in; clearing state bits; wrapping a value into a period; following a chain of map
// objects to the next one of a kind; and one actor's pass over the map objects of its cell.
#include "memory/prelude.h"
#include "crash/crash.h"
#include "events/events.h"
#include "libs/printf/printf.h"
#include "objects/objects.h"
#include "recomp/memory.h"
#include "lights/lights.h"
#include "util/util.h"
#include "world/map_objects.h"
#include "world/world.h"
#include "memory/memory.h"
#include "memory/records/lights.h"

namespace game {

using recomp::load_f32;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace world_map_helpers {
namespace {

// The light table (mem::light_table): its slots, then a handle per slot, then the free indexes.
namespace lt = mem::light_table;
namespace ls = mem::light_slot;
namespace lh = mem::light_handle;
// Map objects of this kind light an actor in their cell.
constexpr uint16_t kContactKind = 2;
// The walk-on scan keeps the nearest point of interest's distance and position in the actor's
// companion parameter and reference point.
constexpr uint32_t kNearest = mem::actor::companion_parameter, kNearestAt = mem::actor::companion_reference;
// Game data and words.
constexpr uint32_t kChainMost = 51;

uint32_t cell_word(int16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }

}  // namespace
}  // namespace world_map_helpers

using namespace world_map_helpers;

GAME_FUNC(func_8004DA20) {
    const uint32_t table = abi::a0(ctx);
    call_game(rdram, ctx, memset, {table, 0, lt::size});
    mem_u16(rdram, table + lt::cleared) = 1;
    for (uint32_t i = 0; i < lt::slot_count; i++) {
        const uint32_t handle = table + lt::handles + lh::size * i;
        mem_u32(rdram, table + lt::slots + ls::size * i + ls::handle) = handle;
        mem_u16(rdram, handle + lh::index) = static_cast<uint16_t>(i);
        mem_u16(rdram, table + lt::free_stack + 2 * i) = static_cast<uint16_t>(i);
    }
}

GAME_FUNC(func_8004DBE0) {
    const uint32_t table = abi::a0(ctx);
    const uint16_t index = static_cast<uint16_t>(abi::a1(ctx));
    // The game gives a record back without checking it was in use; only an empty table stops.
    if (mem_s16(rdram, table + lt::used) <= 0) crash_from(rdram, ctx, fn::func_8004DBE0);
    const uint32_t handle = table + lt::handles + lh::size * index;
    mem_u16(rdram, handle + lh::lifetime) = 0;
    mem_u16(rdram, handle + lh::active) = 0;
    mem_u16(rdram, table + lt::slots + ls::size * index + ls::flags) = 0;
    const int16_t n = static_cast<int16_t>(mem_s16(rdram, table + lt::used) - 1);
    mem_s16(rdram, table + lt::used) = n;
    mem_u16(rdram, table + lt::free_stack + 2 * static_cast<uint32_t>(static_cast<uint16_t>(n))) = index;
}

// The lights of the actor's grid cell: every map object of kind 2 there lights the actor
// through ApplyLights.
GAME_FUNC(func_8004D878) {
    const uint32_t actor = abi::a0(ctx), contact = abi::a1(ctx), extra = abi::a2(ctx) & 0xFFFFu;
    const uint32_t section = abi::call(GetMapTableEntry, rdram, ctx, mem_u8(rdram, actor + mem::actor::code));
    if (section == 0) return;
    StackFrame frame(ctx, 8);
    call_game(rdram, ctx, GridCellAt, {section, actor + mem::actor::position, frame.base(), frame.base() + 2});
    const uint32_t cell = abi::call(GridGetCell, rdram, ctx, section, cell_word(mem_s16(rdram, frame.base())),
                                    cell_word(mem_s16(rdram, frame.base() + 2)));
    if (mem_u8(rdram, actor + mem::actor::keep_code) == 0) return;
    const uint32_t objects = mem_u32(rdram, cell + mem::collision_cell::objects);
    for (uint32_t i = 0, n = mem_u16(rdram, cell + mem::collision_cell::object_count); i < n; i++) {
        const uint32_t o = mem_u32(rdram, section + mem::section_record::objects) + mem::map_object::size * mem_u16(rdram, objects + 2 * i);
        if (mem_u16(rdram, o + mem::map_object::kind) == kContactKind)
            abi::call_at(rdram, ctx, fn::ApplyLights, {contact, section, actor + mem::actor::position, o, 1, extra});
    }
}

GAME_FUNC(func_8004D36C) {
    const uint32_t record = abi::a0(ctx);
    uint16_t& state = mem_u16(rdram, record + ls::flags);
    state = static_cast<uint16_t>(state & ~abi::a1(ctx));
    abi::ret(ctx, state);
}

// Wraps a value by one period; 1 when it wrapped. The value comes back in f0 and in f12.
GAME_FUNC(func_8004D150) {
    float v = recomp::fpr_float(ctx, 12);
    const float period = recomp::fpr_float(ctx, 14);
    uint32_t wrapped = 0;
    if (v < 0.0f) {
        v = v + period;
        if (v > period) v = v - period;
        wrapped = 1;
    } else if (v > period) {
        v = v - period;
        wrapped = 1;
    }
    recomp::set_fpr_float(ctx, 12, v);
    abi::ret_float(ctx, v);
    abi::ret(ctx, wrapped);
}

GAME_FUNC(FindMapObjectOfKind) {
    const uint32_t map = abi::a0(ctx), kind = abi::a2(ctx) & 0xFFFFu;
    uint32_t s = abi::a1(ctx);
    const uint32_t objects = mem_u32(rdram, map + mem::section_record::objects);
    uint16_t n = mem_u16(rdram, s + mem::map_object::link);
    bool found = false;
    if (n == 0xFFFF) {
        found = mem_u16(rdram, s + mem::map_object::kind) == kind;
    } else {
        for (uint32_t c = 0;; c++) {
            s = objects + mem::map_object::size * n;
            if (mem_u16(rdram, s + mem::map_object::kind) == kind) {
                found = true;
                break;
            }
            if (c >= kChainMost) break;
            n = mem_u16(rdram, s + mem::map_object::link);
            if (n == 0xFFFF) break;
        }
    }
    if (found) return abi::ret(ctx, s);
    StackFrame frame(ctx, 128);
    call_game(rdram, ctx, sprintf, {frame.base(), mem::chain_format, kind});
    recomp::set_gpr32(ctx, reg::a0, frame.base());
    crash_from(rdram, ctx, fn::FindMapObjectOfKind);
}

GAME_FUNC(func_80083838) {
    const uint32_t actor = abi::a0(ctx), position = actor + mem::actor::position;
    const uint32_t map = mem_u32(rdram, mem::current_map);
    mem_u32(rdram, actor + kNearest) = mem_u32(rdram, mem::nearest_start);
    StackFrame frame(ctx, 8);
    call_game(rdram, ctx, GridCellAt, {map, position, frame.base(), frame.base() + 2});
    const uint32_t cell = abi::call(GridGetCell, rdram, ctx, map, cell_word(mem_s16(rdram, frame.base())),
                                    cell_word(mem_s16(rdram, frame.base() + 2)));
    const uint32_t objects = mem_u32(rdram, cell + mem::collision_cell::objects);
    for (uint32_t i = 0, n = mem_u16(rdram, cell + mem::collision_cell::object_count); i < n; i++) {
        const uint32_t o = mem_u32(rdram, map + mem::section_record::objects) + mem::map_object::size * mem_u16(rdram, objects + 2 * i);
        const uint16_t flags = mem_u16(rdram, o + mem::map_object::flags), kind = mem_u16(rdram, o + mem::map_object::kind);
        const float reach = load_f32(rdram, o + mem::map_object::radius);
        if (mem_u8(rdram, actor + mem::actor::no_fall_check) != 0 && (flags & mem::map_object::interest) != 0) {
            abi::call(Vec3Distance, rdram, ctx, position, o);
            const float d = abi::f0(ctx);
            if (reach > d && d < load_f32(rdram, actor + kNearest)) {
                recomp::store_f32(rdram, actor + kNearest, d);
                abi::call(Vec3Copy, rdram, ctx, o, actor + kNearestAt);
            }
        }
        if ((flags & mem::map_object::enabled) == 0 || !(mem_u32(rdram, o + mem::map_object::ready) < mem_u32(rdram, mem::frame_counter)) ||
            kind < mem::map_object::kind_exit || kind > mem::map_object::kind_switch)
            continue;
        abi::call(Vec3Distance, rdram, ctx, position, o);
        if (abi::f0(ctx) > reach) continue;
        if (kind == mem::map_object::kind_camera) {
            call_game(rdram, ctx, UpdateCameraObject, {position, o, mem::camera_rig, mem_u32(rdram, mem::ticks)});
            continue;
        }
        if (abi::call(IsDialogueMode, rdram, ctx) != 0 || (flags & mem::map_object::contact) == 0) continue;
        if (kind == mem::map_object::kind_exit) {
            if (abi::call(ActorInExitTrigger, rdram, ctx, o, actor) != 0) abi::call(UseExit, rdram, ctx, o, 0, i);
        } else if (abi::call(CallObjectHandlerB, rdram, ctx, o, actor) != 0) {
            abi::call(kind == mem::map_object::kind_trigger ? UseEventTrigger : UseSwitch, rdram, ctx, o, 0, i);
        }
    }
}

}  // namespace game
