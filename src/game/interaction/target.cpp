// Which map object the player means when asking to interact: the object linked to the
// player's target and the interactive objects of the player's grid cell are candidates;
// among several, near objects and objects in the facing direction score best.
#include "memory/prelude.h"
#include "interaction/interaction.h"
#include "objects/objects.h"
#include "recomp/memory.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace interaction;
using recomp::load_f32;
using recomp::mem_u16;
using recomp::mem_u32;

namespace {

// Candidates are indices into the map's object array, at most 16, gathered from the linked object
// first and then from the player's cell. A single candidate goes straight to CallObjectHandler.
// With several, one pass over GetObjectDistance finds the farthest distance, and a second pass
// scores each by nearness and by the direction taken from GetObjectPosition2D. Both queries also
// read the player record in field_state, because an object of kind 5 takes its distance and place
// from the player's nearest actor. The selection ends early during a fade, a pending field action,
// or without a player, map or cell.
uint32_t object_at(uint32_t objects, uint32_t index) { return objects + mem::map_object::size * index; }

// The object linked to the player's current target, when it is near enough in height.
bool linked_candidate(uint8_t* rdram, recomp_context* ctx, uint32_t player_record, uint32_t objects,
                      uint32_t out, uint32_t& index) {
    // The low 16 bits are the object index, 0xFFFF meaning none, so this test must come before the
    // index is used. The word at out leads to a record whose first word is the actor.
    index = abi::call(func_80004480, rdram, ctx, out) & 0xFFFFu;
    if (index == 0xFFFF) return false;
    if (mem_u16(rdram, object_at(objects, index) + mem::map_object_placement::group_flags) & unlinked) return false;
    const uint32_t actor = mem_u32(rdram, mem_u32(rdram, out));
    const float dy = load_f32(rdram, player_record + mem::actor::position + 4) - load_f32(rdram, actor + mem::actor::position + 4);
    // dy is the player's y minus the actor's: rise_limit bounds a positive difference, drop_limit
    // a negative one. Both tests are strict, so with a limit of 10 a difference of exactly 10
    // fails.
    return dy > 0.0f ? dy < load_f32(rdram, mem::rise_limit) : -dy < load_f32(rdram, mem::drop_limit);
}

float distance_to(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint32_t point) {
    abi::call(GetObjectDistance, rdram, ctx, object, point);
    return abi::f0(ctx);
}

}  // namespace

GAME_FUNC(GetObjectDistance) {
    const uint32_t object = abi::a0(ctx), point = abi::a1(ctx);
    // For kind 5 the point argument is ignored and the player record must exist.
    if (mem_u16(rdram, object + mem::map_object::kind) == 5) {
        abi::ret_float(ctx, load_f32(rdram, mem_u32(rdram, mem::field_state) + mem::actor::nearest_distance));
        return;
    }
    // The object's address serves as the vector, since its position is its first three floats. The
    // result stays in f0 for the caller.
    abi::call(Vec3Distance, rdram, ctx, object, point);
}

GAME_FUNC(GetObjectPosition2D) {
    const uint32_t object = abi::a0(ctx), out = abi::a1(ctx);
    // The object's own x and z stand unless it is of kind 5, a player exists and nearest is not
    // -1.
    uint32_t x = object, z = object + 8;
    const uint32_t player_record = mem_u32(rdram, mem::field_state);
    if (mem_u16(rdram, object + mem::map_object::kind) == 5 && player_record != 0) {
        const int16_t target = recomp::mem_s16(rdram, player_record + mem::actor::nearest);
        if (target != -1) {
            const uint32_t record = mem_u32(rdram, mem::cell_table) + mem::actor::size * static_cast<uint32_t>(target);
            x = record + mem::actor::position;
            z = record + mem::actor::position + 8;
        }
    }
    mem_u32(rdram, out) = mem_u32(rdram, x);
    mem_u32(rdram, out + 4) = mem_u32(rdram, z);
}

GAME_FUNC(SelectInteractionTarget) {
    if (mem_u16(rdram, mem::fade_state) != 0) return;
    if (abi::call_at(rdram, ctx, fn::IsFieldActionPending, {}) != 0) return;
    const uint32_t player_record = mem_u32(rdram, mem::field_state), map_record = mem_u32(rdram, mem::current_map);
    if (player_record == 0 || map_record == 0) return;
    const uint32_t position = player_record + mem::actor::position;

    // Locals the callees see: cell column and row, the linked object's record, a ground
    // position and the direction to it.
    StackFrame locals(ctx, 24);
    // Two halfwords, one word and two float pairs fill the 24 bytes exactly: 2 + 2 + 4 + 8 + 8.
    const uint32_t column = locals.base(), row = column + 2, linked = column + 4, ground = column + 8,
                   direction = column + 16;
    call_game(rdram, ctx, GridCellAt, {map_record, position, column, row});
    // Column and row are read signed, so a cell number of -1 reaches GridGetCell as -1 and not as
    // 65535.
    const uint32_t cell = abi::call(GridGetCell, rdram, ctx, map_record, static_cast<uint32_t>(recomp::mem_s16(rdram, column)),
                                    static_cast<uint32_t>(recomp::mem_s16(rdram, row)));
    if (cell == 0) return;

    const uint32_t objects = mem_u32(rdram, map_record + mem::section_record::objects);
    uint32_t candidates[max_candidates];
    uint32_t n = 0, index = 0;
    // The linked object skips the flag, ready and handler tests below and takes one of the 16
    // places.
    if (linked_candidate(rdram, ctx, player_record, objects, linked, index)) candidates[n++] = index;

    const uint32_t list = mem_u32(rdram, cell + mem::collision_cell::objects), count = mem_u16(rdram, cell + mem::collision_cell::object_count);
    const uint32_t open_gate = mem_u32(rdram, mem::frame_counter);
    GameFunction may_interact = nullptr;
    for (uint32_t i = 0; i < count && n < max_candidates; i++) {
        const uint32_t object_index = mem_u16(rdram, list + 2 * i), object = object_at(objects, object_index);
        const uint16_t flags = mem_u16(rdram, object + mem::map_object::flags);
        // An object waits until the frame counter reaches its ready value: with ready at 100 it is
        // skipped at 99 and accepted at 100.
        if (!(flags & interactive) || (flags & disabled) || mem_u32(rdram, object + mem::map_object::ready) > open_gate) continue;
        // The handler is looked up once, when the first object passes the flag tests.
        if (may_interact == nullptr) may_interact = recomp::get_function(fn::CallObjectHandlerB);
        if (abi::call(may_interact, rdram, ctx, object, player_record) != 0) candidates[n++] = object_index;
    }
    if (n == 0) return;

    uint32_t choice = 0;
    bool chosen = false;
    if (n == 1) {
        choice = candidates[0];
        chosen = true;
    } else {
        float farthest = 0.0f;
        for (uint32_t i = 0; i < n; i++) {
            const float d = distance_to(rdram, ctx, object_at(objects, candidates[i]), position);
            if (d > farthest) farthest = d;
        }
        const float bias = load_f32(rdram, mem::facing_bias), weight = load_f32(rdram, mem::facing_weight);
        float best = 0.0f;
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t object = object_at(objects, candidates[i]);
            const float d = distance_to(rdram, ctx, object, position);
            // Nearness runs from 0 for the farthest candidate towards 1 at distance 0. With
            // distances 20 and 50 it is (50 - 20) / 50 = 0.6 and 0.
            const float nearness = (farthest - d) / farthest;
            abi::call(GetObjectPosition2D, rdram, ctx, object, ground);
            // The vector runs from the object to the player. Swapping the operands would flip the
            // sign of the dot product and so turn the facing preference round.
            recomp::store_f32(rdram, direction, load_f32(rdram, position) - load_f32(rdram, ground));
            recomp::store_f32(rdram, direction + 4, load_f32(rdram, position + 8) - load_f32(rdram, ground + 4));
            abi::call(Vec2Normalize, rdram, ctx, direction);
            abi::call(Vec2Dot, rdram, ctx, direction, player_record + mem::actor::facing);
            const float score = (abi::f0(ctx) + bias) * weight + nearness;
            // A tie goes to the later candidate. Since best starts at 0, a negative score is never
            // chosen.
            if (score >= best) {
                best = score;
                choice = candidates[i];
                chosen = true;
            }
        }
    }
    // Reached with several candidates when no score is at least 0. This includes a farthest
    // distance of 0, where 0 / 0 gives a NaN that fails the comparison.
    if (!chosen) return;

    const uint32_t object = object_at(objects, choice);
    const uint16_t kind = mem_u16(rdram, object + mem::map_object::kind);
    // Set before the call, so the object's handler already sees it.
    if (kind == 7) mem_u16(rdram, mem::chose_kind7) = 1;
    abi::call_at(rdram, ctx, fn::CallObjectHandler, {object, choice, 0});
    // The animation numbers below are written only after a choice among several candidates.
    if (n == 1) return;
    if (kind == 1) mem_u16(rdram, player_record + mem::actor::anim) = 11;
    if (kind == 7) mem_u16(rdram, player_record + mem::actor::anim) = 19;
}

}  // namespace game
