// The combat cursor: the stick turned into a direction on the field as the camera sees it,
// the cursor's step kept inside the grid and inside the reach circle around the acting
// combatant, the nearest candidate to it, and the acting combatant turned toward its target.
#include "combat/combat.h"
#include "combat_screens/local.h"
#include "combat_screens/hooks.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;

namespace combat_screens {

// Normalises the two-float vector at guest address v in place and returns the float the game
// function leaves in f0. MoveCombatCursor relies on that float as the length the vector had
// beforehand.
float vec2_normalize(uint8_t* rdram, recomp_context* ctx, uint32_t v) {
    abi::call(Vec2Normalize, rdram, ctx, v);
    return abi::f0(ctx);
}

}  // namespace combat_screens

namespace {

// The grid's last column or row, as the cursor clamp reads it. The grid holds at most 100
// cells a side, so the byte read as signed is exact, and an empty grid (0 cells) gives -1,
// which pins the cursor to 0.
int32_t last_cell(uint8_t* rdram, recomp_context* ctx, GameFunction f, uint32_t grid) {
    return static_cast<int8_t>(abi::call(f, rdram, ctx, grid) & 0xFFu);
}

// The empty-grid test has to come before the upper bound, or a last of -1 would put the cursor at
// -1. With last = 11, 12.3 gives 11, -0.5 gives 0 and 4.2 stays 4.2.
float clamp_to_grid(float v, int32_t last) {
    if (v < 0.0f) return 0.0f;
    if (last < 0) return 0.0f;
    const float top = static_cast<float>(last);
    return v >= top ? top : v;
}

}  // namespace

// Rotates the stick pair at a0 by the camera's ground direction and writes a unit vector to a1.
// Stick (0, 1) yields the camera's forward (nx, ny) itself, and stick (1, 0) yields (-ny, nx). A
// centred stick returns 0 and leaves the output unwritten, so callers must test the result first.
GAME_FUNC(StickToFieldDirection) {
    const uint32_t pair = abi::a0(ctx), out = abi::a1(ctx);
    const float x = f(rdram, pair), y = f(rdram, pair + 4);
    if (x == 0.0f && y == 0.0f) {
        abi::ret(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 8);
    const uint32_t n = frame.base(), view = mem_u32(rdram, mem::field_rig_pointer);
    // The forward pair is copied to the guest stack because vec2_normalize works in place and
    // would otherwise change the camera's own record.
    store_f32(rdram, n, f(rdram, view + mem::camera::ground_forward));
    store_f32(rdram, n + 4, f(rdram, view + mem::camera::ground_forward + 4));
    vec2_normalize(rdram, ctx, n);
    const float nx = f(rdram, n), ny = f(rdram, n + 4);
    store_f32(rdram, out, y * nx - x * ny);
    store_f32(rdram, out + 4, x * nx + y * ny);
    // Only the direction survives: the stick's deflection is dropped here, and MoveCombatCursor
    // sets the step length separately.
    vec2_normalize(rdram, ctx, out);
    abi::ret(ctx, 1);
}

// Returns 1 only when a new cursor position was stored. The arguments are read into locals first,
// because the calls below reuse a0 and a1.
GAME_FUNC(MoveCombatCursor) {
    const uint32_t event = abi::a0(ctx), radius = abi::a1(ctx) & 0xFFFFu;
    hooks::combat_screens::morva_note_stick_vector(rdram, ctx);
    StackFrame frame(ctx, 16);
    const uint32_t d = frame.base(), o = d + 8;
    if (abi::call(StickToFieldDirection, rdram, ctx, event, d) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    // The hook takes nothing but the context, so its arguments go into the registers by hand, the
    // float as its raw bits. Its result is passed on to Vec2Scale as the factor.
    recomp::set_gpr32(ctx, reg::a0, event);
    recomp::set_gpr32(ctx, reg::a1, bits(0.8f));
    const uint32_t step = hooks::combat_screens::morva_stick_scale(rdram, ctx);
    abi::call(Vec2Scale, rdram, ctx, d, step);

    const uint32_t state = record(rdram), cursor = state + mem::combat_state::look_x;
    const float cx0 = f(rdram, cursor), cy0 = f(rdram, cursor + 4);
    float cx = cx0 + f(rdram, d), cy = cy0 + f(rdram, d + 4);
    cx = clamp_to_grid(cx, last_cell(rdram, ctx, GridLastColumn, state + mem::combat_state::grid));
    cy = clamp_to_grid(cy, last_cell(rdram, ctx, GridLastRow, state + mem::combat_state::grid));
    // Compared after the clamp, so pushing straight against a grid edge counts as no movement and
    // returns 0.
    if (cx == cx0 && cy == cy0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t actor = actor_of(rdram, current_of(rdram, state));
    if (actor == 0) {
        abi::ret(ctx, 0);
        return;
    }
    const float ax = f(rdram, actor + mem::actor::position), az = f(rdram, actor + mem::actor::position + 8);
    // The cursor's second coordinate pairs with the actor's z, at offset 8; the height between
    // them is skipped.
    store_f32(rdram, o, cx - ax);
    store_f32(rdram, o + 4, cy - az);
    float r = vec2_normalize(rdram, ctx, o);
    const float most = static_cast<float>(radius);
    // With radius 5 and an offset of (6, 8), the length is 10 and the unit vector (0.6, 0.8);
    // capping r at 5 puts the cursor at (3, 4) from the actor. A shorter offset keeps its length.
    if (r > most) r = most;
    abi::call(Vec2Scale, rdram, ctx, o, bits(r));
    store_f32(rdram, cursor, ax + f(rdram, o));
    store_f32(rdram, cursor + 4, az + f(rdram, o + 4));
    abi::ret(ctx, 1);
}

// Scans the combat slots for the candidate closest to the cursor and leaves at most one selected.
// The selection is cleared up front, so it stays empty when no candidate is within the limit.
GAME_FUNC(PickNearestCandidate) {
    const uint32_t reach = abi::a0(ctx), state = record(rdram);
    StackFrame frame(ctx, 16);
    const uint32_t p = frame.base(), q = p + 8;
    store_f32(rdram, p, f(rdram, state + mem::combat_state::look_x));
    store_f32(rdram, p + 4, f(rdram, state + mem::combat_state::look_x + 4));
    at(rdram, ctx, fn::ClearReachSelection, {reach});
    float best = f(rdram, mem::reach_best_start);
    const float limit = f(rdram, mem::reach_limit);
    const uint32_t count = mem_u8(rdram, state + mem::combat_state::slot_count);
    for (uint32_t i = 0; i < count; i++) {
        if (mem_u32(rdram, reach + 4 * i) == 0) continue;
        const uint32_t c = combatant_at(rdram, state, i);
        if (c == 0) continue;
        const uint32_t actor = actor_of(rdram, c);
        if (actor == 0) continue;
        store_f32(rdram, q, f(rdram, actor + mem::actor::position));
        store_f32(rdram, q + 4, f(rdram, actor + mem::actor::position + 8));
        abi::call(Vec2Distance, rdram, ctx, q, p);
        const float d = abi::f0(ctx);
        // Equal distances pass this test, so of two candidates equally far away the later slot
        // wins.
        if (d > limit || d > best) continue;
        // Drops the pick of an earlier slot, which keeps the selected count of 1 true.
        at(rdram, ctx, fn::ClearReachSelection, {reach});
        best = d;
        mem_u32(rdram, reach + mem::reach_map::selected + 4 * i) = 1;
        mem_u8(rdram, reach + mem::reach_map::selected_count) = 1;
    }
}

GAME_FUNC(FaceSelectedTarget) {
    const uint32_t reach = abi::a0(ctx), c = abi::a1(ctx), state = record(rdram);
    // A limit of 2 or more leaves the facing and the current actor as they are.
    if (mem_u8(rdram, reach + mem::reach_map::limit) >= 2) return;
    const uint32_t t = combatant_at(rdram, state, mem_u8(rdram, reach + mem::reach_map::focus));
    if (t == c) return;
    StackFrame frame(ctx, 8);
    const uint32_t v = frame.base();
    // The vector runs from the target to c: with c at (5, 2) and the target at (2, 2) it is (3,
    // 0), normalised to (1, 0).
    store_f32(rdram, v, f(rdram, c) - f(rdram, t));
    store_f32(rdram, v + 4, f(rdram, c + 4) - f(rdram, t + 4));
    vec2_normalize(rdram, ctx, v);
    at(rdram, ctx, fn::ActorSetFacing, {actor_of(rdram, c), mem_u32(rdram, v), mem_u32(rdram, v + 4)});
    const uint32_t target_actor = actor_of(rdram, t);
    if (target_actor != 0) at(rdram, ctx, fn::SetCurrentActor, {target_actor});
}

GAME_FUNC(StepAttackTarget) {
    const uint32_t pressed = abi::a0(ctx), reach = abi::a1(ctx), c = abi::a2(ctx);
    // The step goes to the attack record whichever record is given.
    const uint32_t a = reach_a(record(rdram));
    // The facing is refreshed only when step_selection reports a nonzero result.
    if (step_selection(rdram, ctx, pressed, step_left, step_right, fn::CycleTargetAndFocus, a))
        abi::call(FaceSelectedTarget, rdram, ctx, reach, c);
}

}  // namespace game
