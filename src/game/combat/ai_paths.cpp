// The way to the cell a decision chose: a grid path planned into the combat record (ending
// where it first comes within ten cells of the focus combatant), then followed waypoint by
// waypoint as far as this turn's movement reaches. A waypoint the combatant cannot stand on
// or climb to is trimmed back along the straight grid line; one beyond the movement circle
// around the turn-start position is cut where the step leaves that circle. The combatant
// record jumps to the cell reached while its actor walks the queued waypoints.
#include "memory/prelude.h"
#include "combat/ai_local.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

uint32_t grid_of(uint8_t* rdram) { return record_of(rdram) + mem::combat_state::grid; }
// Waypoints are packed two bytes apiece, x then y, so waypoint 3 starts six bytes into the path.
uint32_t waypoint(uint8_t* rdram, int32_t k) { return record_of(rdram) + mem::combat_state::path + static_cast<uint32_t>(2 * k); }
// The index is read as a signed byte, so the no_index that ResetAiTargets stores comes back as -1.
// PlanPathTo has to set it to 0 before it can serve as a position in the path.
int32_t next_waypoint(uint8_t* rdram, uint32_t ai) { return s8(mem_u8(rdram, ai + mem::ai_record::waypoint)); }
uint32_t waypoint_count(uint8_t* rdram, uint32_t ai) { return mem_u8(rdram, ai + mem::ai_record::waypoints); }

void put_point(uint8_t* rdram, uint32_t at, float x, float y) {
    recomp::store_f32(rdram, at, x);
    recomp::store_f32(rdram, at + 4, y);
}
// A point rounded to a cell with the double at `k`, into two bytes.
void round_point(uint8_t* rdram, uint32_t point, uint32_t k, uint32_t out_x, uint32_t out_y) {
    mem_u8(rdram, out_x) = round_half_away(rdram, recomp::load_f32(rdram, point), k, k);
    mem_u8(rdram, out_y) = round_half_away(rdram, recomp::load_f32(rdram, point + 4), k, k);
}
// The radius travels as raw float bits in an integer argument; SegmentCircleHit turns the word
// back into a float.
uint32_t segment_circle_hit(uint8_t* rdram, recomp_context* ctx, uint32_t p, float r, uint32_t s, uint32_t e,
                            uint32_t out) {
    return call_game(rdram, ctx, SegmentCircleHit, {p, abi::float_bits(r), s, e, out});
}
// cx and cy are cell values, while px and py are addresses: the bytes there hold the wanted cell
// on entry and the cell reached on return.
uint32_t trim_walk(uint8_t* rdram, recomp_context* ctx, uint32_t cx, uint32_t cy, uint32_t px, uint32_t py,
                   uint32_t size) {
    return call_game(rdram, ctx, TrimWalkToReachable, {cx, cy, px, py, size});
}
uint32_t rise_below_3(uint8_t* rdram, recomp_context* ctx, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
    return call_game(rdram, ctx, GridRiseBelow3, {grid_of(rdram), x1, y1, x2, y2});
}
uint32_t direction(uint8_t* rdram, recomp_context* ctx, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
    return call_game(rdram, ctx, GridDirection, {grid_of(rdram), x1, y1, x2, y2}) & 0xFFu;
}
void face(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t d) {
    abi::call(SetCombatantFacing, rdram, ctx, c, d);
    mem_u8(rdram, c + mem::combatant::direction) = static_cast<uint8_t>(d);
}

}  // namespace

// The current state has to be saved as the follow-up before it is overwritten, or the fight would
// come back to walking after the wait. For the same reason this should run once per walk: a second
// call would save state_walking itself.
void combat::start_walk_wait(uint8_t* rdram) {
    mem_u8(rdram, mem::fight_follow_up) = mem_u8(rdram, mem::fight_state);
    mem_u8(rdram, mem::fight_state) = state_walking;
    mem_u32(rdram, record_of(rdram) + mem::combat_state::walk_wait) = walk_wait_ticks;
}

// Returns 1 with a path ready to follow from waypoint 0, or 0 when the search gives no usable
// route. The path itself stays in the combat record, which all combatants share, so it must be
// followed before another plan replaces it.
GAME_FUNC(PlanPathTo) {
    const uint32_t ai = abi::a0(ctx), dx = abi::a1(ctx) & 0xFFu, dy = abi::a2(ctx) & 0xFFu;
    const uint32_t c = ai_combatant(rdram, ai), grid = grid_of(rdram);
    const uint32_t cx = cell_x(rdram, ctx, c), cy = cell_y(rdram, ctx, c);
    const uint32_t n = call_game(rdram, ctx, FindGridPath,
                                 {grid, cx, cy, dx, dy, mem_u8(rdram, c + mem::combatant::footprint), record_of(rdram) + mem::combat_state::path}) & 0xFFu;
    mem_u8(rdram, ai + mem::ai_record::waypoints) = static_cast<uint8_t>(n);
    // A count that reaches the grid's diagonal means no route: with a diagonal of 20, 19 waypoints
    // are accepted and 20 refused. The count byte is already stored by then, so on a 0 return the
    // path fields must not be used.
    if (n >= abi::call(GridDiagonal, rdram, ctx, grid)) return abi::ret(ctx, 0);
    mem_u8(rdram, ai + mem::ai_record::waypoint) = 0;
    // The cut starts at the next-waypoint index, so that index must be reset first.
    abi::call(CutPathNearFocus, rdram, ctx, ai);
    abi::ret(ctx, 1);
}

// A focus index past the combatant list names nobody.
GAME_FUNC(CutPathNearFocus) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai);
    const uint32_t focus = mem_u8(rdram, mem::fight_marked_a);
    // A combatant with a movement of exactly 1 keeps its whole path, however close it leads to the
    // focus.
    if (mem_u8(rdram, c + mem::combatant::moves) == 1 || focus >= mem::combat_state::max_slots) return;
    const uint32_t p = slot_combatant(rdram, focus);
    if (p == 0) return;
    StackFrame locals(ctx, 0x28);
    // Three points of two floats each lie side by side in the frame: segment start, segment end
    // and the hit.
    const uint32_t s0 = locals.base() + 0x10, sj = s0 + 8, out = sj + 8;
    // Cells are read as signed bytes here but as unsigned ones in FollowPlannedPath; the two agree
    // for coordinates up to 127.
    const auto point_of = [&](uint32_t at, int32_t k) {
        put_point(rdram, at, static_cast<float>(recomp::mem_s8(rdram, waypoint(rdram, k))),
                  static_cast<float>(recomp::mem_s8(rdram, waypoint(rdram, k) + 1)));
    };
    const int32_t k = next_waypoint(rdram, ai);
    point_of(s0, k);
    for (int32_t j = k + 1; j < static_cast<int32_t>(waypoint_count(rdram, ai)); j++) {
        point_of(sj, j);
        if (segment_circle_hit(rdram, ctx, p, focus_keep_away, s0, sj, out) != 0) {
            // The waypoint that ends the crossing segment becomes the last one and is moved to the
            // rounded hit. If the path enters the circle between waypoints 2 and 3, the count
            // becomes 4 and waypoint 3 is overwritten.
            mem_u8(rdram, ai + mem::ai_record::waypoints) = static_cast<uint8_t>(j + 1);
            round_point(rdram, out, mem::path_round_focus, waypoint(rdram, j), waypoint(rdram, j) + 1);
            return;
        }
        // The end of this segment is the start of the next, copied as raw words.
        mem_u32(rdram, s0) = mem_u32(rdram, sj);
        mem_u32(rdram, s0 + 4) = mem_u32(rdram, sj + 4);
    }
}

// A segment of no length meets no circle except at its start, which the first case takes.
GAME_FUNC(SegmentCircleHit) {
    const uint32_t p = abi::a0(ctx), s = abi::a2(ctx), e = abi::a3(ctx), out = abi::arg(rdram, ctx, 4);
    const float r = abi::arg_float_word(abi::a1(ctx));
    StackFrame locals(ctx, 0x20);
    const uint32_t d = locals.base() + 0x10, v = d + 8;
    const auto ld = [&](uint32_t at) { return recomp::load_f32(rdram, at); };
    // With the start exactly on the centre, the hit is placed r away from it in the direction of
    // e, whatever the segment's length.
    if (ld(p) == ld(s) && ld(p + 4) == ld(s + 4)) {
        call_game(rdram, ctx, Vec2Sub, {v, e, s});
        abi::call(Vec2Normalize, rdram, ctx, v);
        abi::call(Vec2Scale, rdram, ctx, v, abi::float_bits(r));
        call_game(rdram, ctx, Vec2Add, {out, s, v});
        return abi::ret(ctx, 1);
    }
    call_game(rdram, ctx, Vec2Sub, {d, s, p});
    call_game(rdram, ctx, Vec2Sub, {v, e, s});
    // Vec2Dot leaves its result in f0, so each value is taken out before the next call overwrites
    // it.
    const float a = (abi::call(Vec2Dot, rdram, ctx, v, v), abi::f0(ctx));
    const float b = (abi::call(Vec2Dot, rdram, ctx, d, v), abi::f0(ctx));
    const float c = (abi::call(Vec2Dot, rdram, ctx, d, d), abi::f0(ctx));
    // A segment of no length would make the divisor two_a zero below.
    if (a == 0.0f) return abi::ret(ctx, 0);
    const float ka = ld(mem::segment_ka), kb = ld(mem::segment_kb), kc = ld(mem::segment_kc);
    const float disc = b * b - ka * (c - r * r) * a;
    // Without a real root the line never meets the circle, and the square root must not be taken.
    if (disc < 0.0f) return abi::ret(ctx, 0);
    const float q = call_sqrtf(rdram, ctx, disc);
    const float two_a = 2.0f * a;
    const float t1 = (q - b) * kb / two_a, t2 = (-q - b) * kb / two_a;
    float t;
    if (t1 >= 0.0f && t1 <= kb) {
        // When both roots are in range the smaller wins, which is the crossing met first when
        // going from s. A start inside the circle has one crossing behind it, so a t2 of -0.5 is
        // passed over and t1, the way out, is used.
        t = t2 >= 0.0f && t2 <= kb && t2 <= t1 ? t2 : t1;
    } else {
        if (t2 < 0.0f || t2 > kc) return abi::ret(ctx, 0);
        t = t2;
    }
    // v still holds e - s, so scaling it by t and adding s gives the hit point.
    abi::call(Vec2Scale, rdram, ctx, v, abi::float_bits(t));
    call_game(rdram, ctx, Vec2Add, {out, s, v});
    abi::ret(ctx, 1);
}

// The walk stops before the first cell it may not enter; the cell it reached is written back,
// so the caller never walks onto a blocked or too steep cell. It moved when that cell is not
// the start.
GAME_FUNC(TrimWalkToReachable) {
    const uint32_t x1 = abi::a0(ctx) & 0xFFu, y1 = abi::a1(ctx) & 0xFFu, px = abi::a2(ctx), py = abi::a3(ctx);
    const uint32_t size = abi::arg(rdram, ctx, 4) & 0xFFu, grid = grid_of(rdram);
    const int32_t dx = static_cast<int32_t>(mem_u8(rdram, px)) - static_cast<int32_t>(x1);
    const int32_t dy = static_cast<int32_t>(mem_u8(rdram, py)) - static_cast<int32_t>(y1);
    const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int32_t sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    // An exact diagonal counts as x-major; minor then equals major and every step moves on both
    // axes.
    const bool y_major = ady > adx;
    const int32_t major = y_major ? ady : adx, minor = y_major ? adx : ady;
    // Starting the error at half the major length spreads the side steps evenly. From (0,0) to
    // (4,2) it starts at 2 and the walk visits (1,1), (2,1), (3,2) and (4,2).
    int32_t x = static_cast<int32_t>(x1), y = static_cast<int32_t>(y1), error = major >> 1;
    for (int32_t i = 0; i < major; i++) {
        int32_t nx = x, ny = y;
        error += minor;
        const bool side_step = error >= major;
        if (side_step) error -= major;
        if (y_major) {
            ny += sy;
            if (side_step) nx += sx;
        } else {
            nx += sx;
            if (side_step) ny += sy;
        }
        const uint32_t ux = static_cast<uint32_t>(nx) & 0xFFu, uy = static_cast<uint32_t>(ny) & 0xFFu;
        // The climb is judged from cell to neighbouring cell, not from start to goal, and the
        // whole footprint must fit at each cell. x and y advance only after both tests pass, so on
        // a break they still name the last good cell.
        if (rise_below_3(rdram, ctx, static_cast<uint32_t>(x) & 0xFFu, static_cast<uint32_t>(y) & 0xFFu, ux, uy) == 0 ||
            abi::call(GridAreaIsFree, rdram, ctx, grid, ux, uy, size) == 0)
            break;
        x = nx, y = ny;
    }
    mem_u8(rdram, px) = static_cast<uint8_t>(x);
    mem_u8(rdram, py) = static_cast<uint8_t>(y);
    abi::ret(ctx, static_cast<uint32_t>(x) != x1 || static_cast<uint32_t>(y) != y1 ? 1 : 0);
}

// Turns the combatant toward its next waypoint without moving it. The index must point into a
// planned path, since it is not checked here.
GAME_FUNC(FaceNextWaypoint) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai);
    const uint32_t w = waypoint(rdram, next_waypoint(rdram, ai));
    face(rdram, ctx, c, direction(rdram, ctx, cell_x(rdram, ctx, c), cell_y(rdram, ctx, c), mem_u8(rdram, w),
                                  mem_u8(rdram, w + 1)));
}

// The next-waypoint index is a signed byte: the walk ends where it would wrap past 127.
GAME_FUNC(FollowPlannedPath) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai), grid = grid_of(rdram);
    const uint32_t actor = actor_of(rdram, c);
    // This return comes before the grid is touched, so the combatant's own marks stay in place.
    if (actor == 0) return abi::ret(ctx, 0);
    const uint32_t size = mem_u8(rdram, c + mem::combatant::footprint), moves = mem_u8(rdram, c + mem::combatant::moves);
    StackFrame locals(ctx, 0x28);
    const uint32_t cell = locals.base() + 0x10, from = cell + 8, to = from + 8, out = to + 8;
    const uint32_t wx = cell, wy = cell + 1;
    uint32_t cx = cell_x(rdram, ctx, c), cy = cell_y(rdram, ctx, c);
    // The combatant's own footprint is lifted so that it does not block the free-area tests. From
    // here on the loop is left only by break, so that GridMarkArea below always puts the marks
    // back.
    abi::call(GridUnmarkArea, rdram, ctx, grid, cx, cy, size);
    bool moved = false, stop = false;
    // Trimming changes only the local cell, not the stored path, and makes this the last waypoint
    // of the turn. True means that not even one cell could be gained, so the loop ends.
    const auto leave_or_trim = [&] {
        stop = true;
        return trim_walk(rdram, ctx, cx, cy, wx, wy, size) == 0;
    };
    while (next_waypoint(rdram, ai) < static_cast<int32_t>(waypoint_count(rdram, ai))) {
        const int32_t k = next_waypoint(rdram, ai);
        mem_u8(rdram, wx) = mem_u8(rdram, waypoint(rdram, k));
        mem_u8(rdram, wy) = mem_u8(rdram, waypoint(rdram, k) + 1);
        if (abi::call(GridAreaIsFree, rdram, ctx, grid, mem_u8(rdram, wx), mem_u8(rdram, wy), size) == 0 &&
            leave_or_trim())
            break;
        if (rise_below_3(rdram, ctx, cx, cy, mem_u8(rdram, wx), mem_u8(rdram, wy)) == 0 && leave_or_trim()) break;
        // The combatant's position is not changed until after the loop, so d is measured from
        // where the walk began and not from the previous waypoint.
        const uint32_t d = cell_distance(rdram, ctx, abi::call(Vec2RoundX2, rdram, ctx, c),
                                         abi::call(Vec2RoundY2, rdram, ctx, c), mem_u8(rdram, wx), mem_u8(rdram, wy));
        // With the turn started at (10,10), 6 moves, (10,14) reached and (10,18) next, the
        // distance 8 is too far and the segment is cut at (10,16). If the segment never crosses
        // the circle, the walk ends at the cell already reached.
        if (d > moves) {
            stop = true;
            put_point(rdram, from, static_cast<float>(cx), static_cast<float>(cy));
            put_point(rdram, to, static_cast<float>(mem_u8(rdram, wx)), static_cast<float>(mem_u8(rdram, wy)));
            if (segment_circle_hit(rdram, ctx, c + mem::combatant::turn_x, static_cast<float>(moves), from, to, out) == 0) break;
            round_point(rdram, out, mem::path_round_walk, wx, wy);
        }
        // Read again here because trimming or the circle cut may have changed the cell.
        const uint32_t x = mem_u8(rdram, wx), y = mem_u8(rdram, wy);
        face(rdram, ctx, c, direction(rdram, ctx, cx, cy, x, y));
        moved = true;
        cx = x, cy = y;
        abi::call_at(rdram, ctx, fn::ActorQueueWaypoint,
                     {actor, abi::float_bits(static_cast<float>(x)), abi::float_bits(static_cast<float>(y)),
                      mem_u32(rdram, actor + mem::actor::effective_size), 0});
        // d is the distance before the circle cut, and each waypoint decides the flag anew, so the
        // last one taken settles it.
        abi::call(d > moved_far_cells ? CombatantSetFlags : CombatantClearFlags, rdram, ctx, c, mem::combatant::flag_restless);
        mem_u8(rdram, ai + mem::ai_record::waypoint) = static_cast<uint8_t>(k + 1);
        if (k + 1 >= static_cast<int32_t>(waypoint_count(rdram, ai)) || stop || k == 127) break;
    }
    // Marks the cell reached, which is the starting cell when no step was taken.
    abi::call(GridMarkArea, rdram, ctx, grid, cx, cy, size);
    // Returning 0 lets RunAiTurn fall back to closing in, fleeing on or acting on the spot.
    if (!moved) {
        abi::call(FaceNextWaypoint, rdram, ctx, ai);
        return abi::ret(ctx, 0);
    }
    abi::call(Vec2Set, rdram, ctx, c, abi::float_bits(static_cast<float>(cx)), abi::float_bits(static_cast<float>(cy)));
    start_walk_wait(rdram);
    abi::ret(ctx, 1);
}

}  // namespace game
