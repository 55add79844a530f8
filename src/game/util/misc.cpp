/*
 * Three separate leaf routines. One stores a widget's clip edges and one tests an id against a
 * terminated list. The third decides whether the actor found through field_state is close enough
 * to its nearest neighbour to use the object tied to it, and returns that object's kind.
 */
#include "memory/prelude.h"
#include "recomp/sections.h"
#include "util/util.h"
#include "memory/memory.h"
#include "memory/records/map_objects.h"
#include "memory/records/widgets.h"
#include "memory/records/world.h"

namespace game {

using recomp::load_f32;
using recomp::mem_u16;
using recomp::mem_u32;

GAME_FUNC(SetBoxCoords) {
    const uint32_t widget = abi::a0(ctx);
    mem_u16(rdram, widget + mem::widget::clip_left) = static_cast<uint16_t>(abi::a1(ctx));
    mem_u16(rdram, widget + mem::widget::clip_top) = static_cast<uint16_t>(abi::a2(ctx));
    mem_u16(rdram, widget + mem::widget::clip_right) = static_cast<uint16_t>(abi::a3(ctx));
    // Arguments past the fourth go through abi::arg, which counts from zero, so 4 is the fifth.
    mem_u16(rdram, widget + mem::widget::clip_bottom) = static_cast<uint16_t>(abi::arg(rdram, ctx, 4));
}

GAME_FUNC(func_80004C90) {
    const uint16_t id = static_cast<uint16_t>(abi::a0(ctx));
    for (uint32_t p = mem::util_id_list;; p += 2) {
        const uint16_t entry = mem_u16(rdram, p);
        // The terminator is tested before the match, so asking for id 0xFFFF gives 0.
        if (entry == 0xFFFF) break;
        if (entry == id) {
            abi::ret(ctx, 1);
            return;
        }
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80004480) {
    const uint32_t out = abi::a0(ctx);
    // Failure is written first, so each early return leaves a null object and 0xFFFF.
    mem_u32(rdram, out) = 0;
    abi::ret(ctx, 0xFFFF);
    const uint32_t actor = mem_u32(rdram, mem::field_state);
    if (actor == 0) return;
    const int16_t index = recomp::mem_s16(rdram, actor + mem::actor::nearest);
    if (index == -1) return;
    // The nearest actor's record.
    const uint32_t cell = mem_u32(rdram, mem::cell_table) + static_cast<uint32_t>(index) * mem::actor::size;
    if (mem_u16(rdram, cell + mem::actor::in_use) == 0) return;
    const uint32_t object =
        abi::call(recomp::get_function(fn::FindRoamingGroupByActor), rdram, ctx, mem_u16(rdram, cell + mem::actor::index));
    // The call may have changed the return register, so the failure value is set again.
    abi::ret(ctx, 0xFFFF);
    if (object == 0) return;
    const uint16_t kind = mem_u16(rdram, object + mem::roaming_group::placement);
    const uint32_t kinds = mem_u32(rdram, mem_u32(rdram, mem::current_map) + mem::section_record::objects);
    if (kinds + kind * mem::map_object::size == 0) return;
    const float reach = load_f32(rdram, actor + mem::actor::effective_size) + load_f32(rdram, cell + mem::actor::effective_size);
    const float limit = reach + load_f32(rdram, mem::reach_margin);
    // Sizes 20 and 30 with a margin of 10 give a limit of 60: distance 60 passes, 61 fails.
    if (limit < load_f32(rdram, actor + mem::actor::nearest_distance)) return;
    const uint32_t accepted =
        abi::call(recomp::get_function(fn::CallObjectHandlerB), rdram, ctx, object, actor);
    if (accepted == 0) {
        abi::ret(ctx, 0xFFFF);
        return;
    }
    mem_u32(rdram, out) = object;
    abi::ret(ctx, kind);
}

}  // namespace game
