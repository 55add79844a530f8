// Facing: a combatant points by a direction 0..7 on the grid and by a unit vector; its actor
// faces the opposite of that vector. Turning, the facing questions of the rules (on the
// facing line, inside the forward sector, straight ahead, struck from behind) and keeping
// combatant and actor in step both ways.
//
// Directions arrive as any byte: only 0..7 name a step, and one above 7 neither indexes the
// vector table nor lies on any line or sector.
#include <cmath>
#include <cstdlib>

#include "memory/prelude.h"
#include "combat/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// The grid step of each direction, as (x, y).
constexpr int32_t facing_step_x[directions] = {0, 1, 1, 1, 0, -1, -1, -1};
// Direction 0 is (0, -1) and each next number turns an eighth of a circle; the opposite of a
// direction lies four entries away.
constexpr int32_t facing_step_y[directions] = {-1, -1, 0, 1, 1, 1, 0, -1};

int32_t sign_of(int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The direction of a step with these signs; -1 for no step.
int32_t direction_of_signs(int32_t sx, int32_t sy) {
    // The inverse of the two step tables, so it must change with them: signs (-1, 1) give 5, whose
    // table step is (-1, 1).
    if (sx < 0) return sy < 0 ? 7 : sy > 0 ? 5 : 6;
    if (sx > 0) return sy < 0 ? 1 : sy > 0 ? 3 : 2;
    return sy < 0 ? 0 : sy > 0 ? 4 : -1;
}

float facing_x(uint8_t* rdram, uint32_t c) { return recomp::load_f32(rdram, c + mem::combatant::facing_x); }
float facing_y(uint8_t* rdram, uint32_t c) { return recomp::load_f32(rdram, c + mem::combatant::facing_y); }
bool facing_is_zero(uint8_t* rdram, uint32_t c) { return facing_x(rdram, c) == 0.0f && facing_y(rdram, c) == 0.0f; }

void set_facing(uint8_t* rdram, recomp_context* ctx, uint32_t c, float x, float y) {
    recomp::store_f32(rdram, c + mem::combatant::facing_x, x);
    recomp::store_f32(rdram, c + mem::combatant::facing_y, y);
    abi::call(Vec2Normalize, rdram, ctx, c + mem::combatant::facing_x);
}

void rebuild_reach_maps(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    const uint32_t record = record_of(rdram);
    abi::call_at(rdram, ctx, fn::ComputeCombatantReach, {record + mem::combat_state::weapon_reach, c});
    abi::call_at(rdram, ctx, fn::ComputeCombatantReach, {record + mem::combat_state::spell_reach, c});
}

// Does the reversal itself, so callers pass the combatant's own vector: (0.6, 0.8) reaches the
// actor as (-0.6, -0.8).
void actor_set_facing_to(uint8_t* rdram, recomp_context* ctx, uint32_t actor, float x, float y) {
    abi::call_at(rdram, ctx, fn::ActorSetFacing, {actor, abi::float_bits(-x), abi::float_bits(-y)});
}

struct FacingCell {
    uint32_t x, y;
};
FacingCell cell_of(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    const uint32_t x = abi::call(Vec2RoundX, rdram, ctx, c);
    return {x, abi::call(Vec2RoundY, rdram, ctx, c)};
}

}  // namespace

// Sets the vector alone; the direction byte is the caller's to store. With a direction above 7 the
// old vector stays.
GAME_FUNC(SetCombatantFacing) {
    const uint32_t c = abi::a0(ctx), d = abi::a1(ctx) & 0xFFu;
    if (d >= directions) return;
    StackFrame locals(ctx, 0x20);
    const uint32_t table = locals.base() + 0x10;
    copy_local(rdram, table, mem::direction_vectors, 2 * directions);
    set_facing(rdram, ctx, c, static_cast<float>(recomp::mem_s8(rdram, table + 2 * d)),
               static_cast<float>(recomp::mem_s8(rdram, table + 2 * d + 1)));
}

// Byte and vector must be set before the reach maps are computed from c, and the actor follows
// last. A value above 7 is stored in the byte but leaves the vector as it was.
GAME_FUNC(TurnCombatant) {
    const uint32_t c = abi::a0(ctx), d = abi::a1(ctx) & 0xFFu;
    mem_u8(rdram, c + mem::combatant::direction) = static_cast<uint8_t>(d);
    abi::call(SetCombatantFacing, rdram, ctx, c, d);
    rebuild_reach_maps(rdram, ctx, c);
    abi::call(PushFacingToActor, rdram, ctx, c);
}

// Changes only the direction byte, and goes by the signs of the offsets: a cell 5 right and 1 down
// gives 3, a diagonal. For the combatant's own cell the old direction stays.
GAME_FUNC(SetDirectionToward) {
    const uint32_t c = abi::a0(ctx), x = abi::a1(ctx) & 0xFFu, y = abi::a2(ctx) & 0xFFu;
    const FacingCell own = cell_of(rdram, ctx, c);
    const int32_t d = direction_of_signs(s8(x - own.x), s8(y - own.y));
    if (d >= 0) mem_u8(rdram, c + mem::combatant::direction) = static_cast<uint8_t>(d);
}

// Aims the vector from the exact position, not the rounded cell, and answers whether either
// component moved by more than the threshold. Direction byte, reach maps and actor are left to the
// caller.
GAME_FUNC(TurnCombatantTowardCell) {
    const uint32_t c = abi::a0(ctx), x = abi::a1(ctx) & 0xFFu, y = abi::a2(ctx) & 0xFFu;
    const float old_x = facing_x(rdram, c), old_y = facing_y(rdram, c);
    set_facing(rdram, ctx, c, static_cast<float>(x) - recomp::load_f32(rdram, c + mem::combatant::x),
               static_cast<float>(y) - recomp::load_f32(rdram, c + mem::combatant::y));
    const double threshold = recomp::load_f64(rdram, mem::turn_threshold);
    const bool changed = static_cast<double>(std::fabs(facing_x(rdram, c) - old_x)) > threshold ||
                         static_cast<double>(std::fabs(facing_y(rdram, c) - old_y)) > threshold;
    abi::ret(ctx, changed ? 1 : 0);
}

// Walks the point's distance along the facing and tests where that ends. From (2, 3) facing (1,
// 0), the point (5, 3) is 3 away and the walk ends on it; for (2, 6) it also ends at (5, 3), 3 off
// on both axes.
GAME_FUNC(IsPointAhead) {
    const uint32_t c = abi::a0(ctx);
    const float px = abi::arg_float_word(abi::a1(ctx)), py = abi::arg_float_word(abi::a2(ctx));
    StackFrame locals(ctx, 0x20);
    const uint32_t point = locals.base() + 0x10;
    recomp::store_f32(rdram, point, px);
    recomp::store_f32(rdram, point + 4, py);
    abi::call(Vec2Distance, rdram, ctx, c + mem::combatant::x, point);
    const float d = abi::f0(ctx);
    if (d == 0.0f) {
        abi::ret(ctx, 1);
        return;
    }
    // The tolerance is a fixed distance on each axis, edges included, while a slightly wrong
    // facing misses by more the farther the point is, so the accepted angle narrows with distance.
    const float tol = recomp::load_f32(rdram, mem::ahead_tolerance);
    const float probe_x = recomp::load_f32(rdram, c + mem::combatant::x) + facing_x(rdram, c) * d;
    const float probe_y = recomp::load_f32(rdram, c + mem::combatant::y) + facing_y(rdram, c) * d;
    const bool ahead = px - tol <= probe_x && probe_x <= px + tol && py - tol <= probe_y && probe_y <= py + tol;
    abi::ret(ctx, ahead ? 1 : 0);
}

// Once a is known to face b, the dot product compares the two facings: near 1 both look the same
// way and a sees b's back, near -1 they look at each other.
GAME_FUNC(IsAttackFromBehind) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    if (abi::call(IsPointAhead, rdram, ctx, a, mem_u32(rdram, b + mem::combatant::x), mem_u32(rdram, b + mem::combatant::y)) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    const float dot = facing_x(rdram, a) * facing_x(rdram, b) + facing_y(rdram, a) * facing_y(rdram, b);
    // Scaling, rounding to a whole number and dividing again puts the dot product on fixed steps
    // before it is compared; a quotient equal to the least value still counts as behind.
    const float v = dot * recomp::load_f32(rdram, mem::behind_scale);
    const int32_t whole = round_half_away_word(rdram, v, mem::behind_round, mem::behind_round + 8);
    const float quotient = static_cast<float>(whole) / recomp::load_f32(rdram, mem::behind_divisor);
    abi::ret(ctx, recomp::load_f32(rdram, mem::behind_least) <= quotient ? 1 : 0);
}

// Goes by the direction byte, not the vector. The own cell is tested first and so answers 1 even
// when the byte is above 7.
GAME_FUNC(IsCellOnFacingLine) {
    const uint32_t c = abi::a0(ctx), x = abi::a1(ctx) & 0xFFu, y = abi::a2(ctx) & 0xFFu;
    const FacingCell own = cell_of(rdram, ctx, c);
    if (x == own.x && y == own.y) {
        abi::ret(ctx, 1);
        return;
    }
    const uint32_t d = mem_u8(rdram, c + mem::combatant::direction);
    if (d >= directions) {
        abi::ret(ctx, 0);
        return;
    }
    const int32_t tx = s8(x - own.x), ty = s8(y - own.y);
    // A positive product means offset and step have the same sign, so the cell lies forward. For
    // direction 1, step (1, -1), offsets (2, -2) give 2 and 2 with equal sizes and are on the
    // line; (2, -1) is not.
    const int32_t sx = facing_step_x[d], sy = facing_step_y[d];
    bool on;
    if (sx == 0)
        on = tx == 0 && ty * sy > 0;
    else if (sy == 0)
        on = ty == 0 && tx * sx > 0;
    else
        on = tx * sx > 0 && ty * sy > 0 && std::abs(tx) == std::abs(ty);
    abi::ret(ctx, on ? 1 : 0);
}

// Two tests from a's cell: the point must lie in the forward sector of b's direction, and a's own
// direction must be the one that leads towards the point. Where b stands plays no part.
GAME_FUNC(FacesPointInSector) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), x = abi::a2(ctx) & 0xFFu, y = abi::a3(ctx) & 0xFFu;
    const FacingCell own = cell_of(rdram, ctx, a);
    const int32_t sx = sign_of(static_cast<int32_t>(x) - static_cast<int32_t>(own.x));
    const int32_t sy = sign_of(static_cast<int32_t>(y) - static_cast<int32_t>(own.y));
    const uint32_t da = mem_u8(rdram, a + mem::combatant::direction), db = mem_u8(rdram, b + mem::combatant::direction);
    if (db >= directions) {
        abi::ret(ctx, 0);
        return;
    }
    // A sector is a direction and its two neighbours. Direction 2, step (1, 0), accepts any point
    // with sx 1, which covers 1, 2 and 3; direction 1, step (1, -1), accepts 0, 1 and 2.
    const int32_t stx = facing_step_x[db], sty = facing_step_y[db];
    bool ahead;
    if (stx == 0)
        ahead = sy == sty;
    else if (sty == 0)
        ahead = sx == stx;
    else
        ahead = (sx == stx || sx == 0) && (sy == sty || sy == 0) && (sx != 0 || sy != 0);
    abi::ret(ctx, ahead && static_cast<int32_t>(da) == direction_of_signs(sx, sy) ? 1 : 0);
}

// Both state bytes are set before the early returns, so the fight goes to state_turning even when
// a and b are the same or an actor is absent.
GAME_FUNC(FaceCombatantToward) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    mem_u8(rdram, mem::fight_state) = state_turning;
    mem_u8(rdram, mem::fight_follow_up) = state_turning;
    if (a == b) return;
    const uint32_t actor_a = actor_of(rdram, a), actor_b = actor_of(rdram, b);
    if (actor_a == 0 || actor_b == 0) return;
    // Uses the actors' positions, offsets 0 and 8 of the vector; the component at offset 4 has no
    // part in a grid facing.
    set_facing(rdram, ctx, a,
               recomp::load_f32(rdram, actor_b + mem::actor::position) - recomp::load_f32(rdram, actor_a + mem::actor::position),
               recomp::load_f32(rdram, actor_b + mem::actor::position + 8) - recomp::load_f32(rdram, actor_a + mem::actor::position + 8));
    if (!facing_is_zero(rdram, a)) actor_set_facing_to(rdram, ctx, actor_a, facing_x(rdram, a), facing_y(rdram, a));
}

GAME_FUNC(PushFacingToActor) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t actor = actor_of(rdram, c);
    if (actor == 0) return;
    if (!facing_is_zero(rdram, c)) actor_set_facing_to(rdram, ctx, actor, facing_x(rdram, c), facing_y(rdram, c));
    // The running state must be saved before it is replaced; in the other order the follow-up
    // would be state_turning and the old state lost.
    mem_u8(rdram, mem::fight_follow_up) = mem_u8(rdram, mem::fight_state);
    mem_u8(rdram, mem::fight_state) = state_turning;
}

// Writes the reversed vector straight into the actor, without ActorSetFacing and without touching
// the fight state as PushFacingToActor does.
GAME_FUNC(CopyFacingToActor) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t actor = actor_of(rdram, c);
    if (facing_is_zero(rdram, c) || actor == 0) return;
    recomp::store_f32(rdram, actor + mem::actor::facing, -facing_x(rdram, c));
    recomp::store_f32(rdram, actor + mem::actor::facing + 4, -facing_y(rdram, c));
    abi::call(Vec2Normalize, rdram, ctx, actor + mem::actor::facing);
}

// Without an actor there is nothing to walk or place.
GAME_FUNC(WalkActorToCombatant) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t actor = actor_of(rdram, c);
    if (actor == 0) return;
    // The actor stands r beyond the combatant's x and y: with r 0.5, (3, 4) becomes (3.5, 4.5).
    const float r = recomp::load_f32(rdram, actor + mem::actor::effective_size);
    abi::call_at(rdram, ctx, fn::ActorMoveTo,
                 {actor, abi::float_bits(recomp::load_f32(rdram, c + mem::combatant::x) + r),
                  abi::float_bits(recomp::load_f32(rdram, c + mem::combatant::y) + r), abi::float_bits(r), 0});
}

GAME_FUNC(PlaceActorAtCombatant) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t actor = actor_of(rdram, c);
    if (actor == 0) return;
    const float r = recomp::load_f32(rdram, actor + mem::actor::effective_size);
    recomp::store_f32(rdram, actor + mem::actor::position, recomp::load_f32(rdram, c + mem::combatant::x) + r);
    recomp::store_f32(rdram, actor + mem::actor::position + 8, recomp::load_f32(rdram, c + mem::combatant::y) + r);
    abi::call_at(rdram, ctx, fn::PlaceActor, {actor, 0, 0, 0});
}

GAME_FUNC(SyncCombatantFromActor) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t actor = actor_of(rdram, c);
    if (actor == 0) return;
    const float old_x = recomp::load_f32(rdram, c + mem::combatant::x), old_y = recomp::load_f32(rdram, c + mem::combatant::y);
    abi::call(MoveCombatantCellToActor, rdram, ctx, c);
    const uint32_t record = record_of(rdram);
    mem_u32(rdram, record + mem::combat_state::look_x) = mem_u32(rdram, c + mem::combatant::x);
    mem_u32(rdram, record + mem::combat_state::look_y) = mem_u32(rdram, c + mem::combatant::y);
    const float old_fx = facing_x(rdram, c), old_fy = facing_y(rdram, c);
    recomp::store_f32(rdram, c + mem::combatant::facing_x, -recomp::load_f32(rdram, actor + mem::actor::facing));
    recomp::store_f32(rdram, c + mem::combatant::facing_y, -recomp::load_f32(rdram, actor + mem::actor::facing + 4));
    // The comparison is exact, so the smallest move or turn counts; with none, neither the count
    // nor the reach maps are touched.
    if (recomp::load_f32(rdram, c + mem::combatant::x) == old_x && recomp::load_f32(rdram, c + mem::combatant::y) == old_y &&
        facing_x(rdram, c) == old_fx && facing_y(rdram, c) == old_fy)
        return;
    // From 0 the count climbs to 3, one for each change; from the fourth change on it stays at 3
    // and flag_restless is set instead.
    if (mem_u8(rdram, c + mem::combatant::changes) > 2)
        abi::call(CombatantSetFlags, rdram, ctx, c, mem::combatant::flag_restless);
    else
        mem_u8(rdram, c + mem::combatant::changes) += 1;
    rebuild_reach_maps(rdram, ctx, c);
}

}  // namespace game
