// One step of a game-steered combatant's turn: it flees or follows its behaviour, then
// reaches the chosen cell by a planned path, a direct walk, or acts where it stands. A
// fleeing creature heads for the nearest of the map's exit points (reference points named by
// combat text 54 with 0..7) and leaves the field when it comes close to one, when its flight
// countdown runs out, or when it is stuck near where its fleeing step began.
#include "memory/prelude.h"
#include "combat/ai_local.h"
#include "libs/printf/printf.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// Asked afresh at each decision, since HeadForExit can clear the flag within the same turn.
bool fleeing(uint8_t* rdram, recomp_context* ctx, uint32_t ai) { return abi::call(HasBit4AndReady, rdram, ctx, ai) != 0; }
void end_ai_step(uint8_t* rdram, recomp_context* ctx) { abi::call_at(rdram, ctx, fn::StartTurnWait, {}); }
void prepare_action(uint8_t* rdram, recomp_context* ctx, uint32_t ai) { abi::call(PrepareAiAction, rdram, ctx, ai); }
void leave_field(uint8_t* rdram, recomp_context* ctx, uint32_t c) { abi::call(RemoveCombatantFromField, rdram, ctx, c); }

// The cell of the nearest exit into two bytes of a frame and its distance; whether one exists.
struct ExitCell {
    // The frame must be declared before distance, because members are initialised in declaration
    // order and distance is an address inside it. It lives as long as the ExitCell, which keeps
    // that address valid for dist.
    StackFrame frame;
    uint32_t x, y, distance;
    bool found;
    ExitCell(uint8_t* rdram, recomp_context* ctx, uint32_t ai, uint32_t px, uint32_t py)
        : frame(ctx, 0x20), x(px), y(py), distance(frame.base() + 0x18), found(false) {
        recomp::store_f32(rdram, distance, 0.0f);
        const uint32_t c = ai_combatant(rdram, ai);
        // Without an exit the distance holds the search's starting limit, so found must be tested
        // before dist is used.
        found = call_game(rdram, ctx, NearestExitCell,
                          {ai, cell_x(rdram, ctx, c), cell_y(rdram, ctx, c), x, y, distance}) != 0;
    }
    float dist(uint8_t* rdram) const { return recomp::load_f32(rdram, distance); }
};

// The walk's fallback: a fleeing combatant steps toward an exit or goes on fleeing; another
// closes in on its target or readies its action where it stands.
void step_without_path(uint8_t* rdram, recomp_context* ctx, uint32_t ai, bool then_prepare) {
    // then_prepare matters only to a fleeing combatant for whom WalkToExitPoint returned 0:
    // RunAiTurn also has it ready an action after ContinueFlight, MoveOrActAt does not.
    if (fleeing(rdram, ctx, ai)) {
        if (abi::call(WalkToExitPoint, rdram, ctx, ai) != 0) return;
        abi::call(ContinueFlight, rdram, ctx, ai);
        if (then_prepare) prepare_action(rdram, ctx, ai);
    } else if (abi::call(CloseInOnTarget, rdram, ctx, ai) == 0) {
        prepare_action(rdram, ctx, ai);
    }
}

}  // namespace

// Works through a chain of attempts in which a result of 1 means the step is already dealt with:
// choose a cell, plan a path to it, follow that path, and at last fall back to a move or action
// without one.
GAME_FUNC(RunAiTurn) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai);
    abi::call(MoveCombatantCellToActor, rdram, ctx, c);
    // This has to follow MoveCombatantCellToActor, so that the turn starts from the position that
    // call leaves. FollowPlannedPath later centres its movement circle on the stored point.
    abi::call(StoreTurnStartPosition, rdram, ctx, c);
    StackFrame locals(ctx, 0x18);
    const uint32_t x = locals.base() + 0x10, y = x + 1;
    mem_u8(rdram, x) = 0;
    mem_u8(rdram, y) = 0;
    uint32_t r;
    if (fleeing(rdram, ctx, ai)) {
        // The place where this fleeing step begins is noted so that ContinueFlight can tell
        // whether the combatant got anywhere.
        const uint32_t origin = record_of(rdram) + mem::combat_state::flight_origin;
        abi::call(Vec2Set, rdram, ctx, origin, mem_u32(rdram, c + mem::combatant::x), mem_u32(rdram, c + mem::combatant::y));
        r = abi::call(HeadForExit, rdram, ctx, ai, x, y);
    } else {
        r = abi::call(DecideMoveOrAct, rdram, ctx, ai, x, y);
    }
    if (r == 1) return;
    // A 1 here means no path was found and the fallback has already run; running it again below
    // would give the combatant a second step.
    if (abi::call(MoveOrActAt, rdram, ctx, ai, mem_u8(rdram, x), mem_u8(rdram, y)) == 1) return;
    if (abi::call(FollowPlannedPath, rdram, ctx, ai) == 1) return;
    step_without_path(rdram, ctx, ai, true);
}

// Returns 0 when a path is planned and waits for FollowPlannedPath, or 1 after the fallback has
// been carried out in its place.
GAME_FUNC(MoveOrActAt) {
    const uint32_t ai = abi::a0(ctx);
    if (abi::call(PlanPathTo, rdram, ctx, ai, abi::a1(ctx) & 0xFFu, abi::a2(ctx) & 0xFFu) != 0) return abi::ret(ctx, 0);
    step_without_path(rdram, ctx, ai, false);
    abi::ret(ctx, 1);
}

// The behaviour writes its chosen cell through px and py. Choosing the combatant's own cell means
// acting on the spot, which finishes the step and returns 1; any other cell returns 0 and is left
// for the caller to reach.
GAME_FUNC(DecideMoveOrAct) {
    const uint32_t ai = abi::a0(ctx), px = abi::a1(ctx), py = abi::a2(ctx), c = ai_combatant(rdram, ai);
    abi::call(RunAiBehaviour, rdram, ctx, ai, px, py);
    if (mem_u8(rdram, px) != cell_x(rdram, ctx, c) || mem_u8(rdram, py) != cell_y(rdram, ctx, c)) return abi::ret(ctx, 0);
    prepare_action(rdram, ctx, ai);
    abi::ret(ctx, 1);
}

GAME_FUNC(HeadForExit) {
    const uint32_t ai = abi::a0(ctx), px = abi::a1(ctx), py = abi::a2(ctx), c = ai_combatant(rdram, ai);
    const ExitCell exit(rdram, ctx, ai, px, py);
    if (!exit.found) {
        // With no exit on the map flight is pointless, so only the fleeing bit is cleared and the
        // turn goes on as an ordinary one.
        mem_u8(rdram, ai + mem::ai_record::flags) &= static_cast<uint8_t>(~ai_fleeing);
        return abi::ret(ctx, abi::call(DecideMoveOrAct, rdram, ctx, ai, px, py));
    }
    format_combat_text(rdram, ctx, text_flees, fighter_name(rdram, c));
    show_message_line(rdram, ctx);
    // Leaving at once needs a distance strictly below its limit, while ContinueFlight also accepts
    // one equal to its own. Otherwise the exit's cell is already in px and py, and 0 sends the
    // caller to walk there.
    if (!(exit.dist(rdram) < game_float(rdram, mem::exit_leave_now))) return abi::ret(ctx, 0);
    leave_field(rdram, ctx, c);
    end_ai_step(rdram, ctx);
    abi::ret(ctx, 1);
}

// Map positions have three components, and the grid's y comes from the third, eight bytes in.
// Without an exit the two cell bytes are left as they were and 0 is returned.
GAME_FUNC(NearestExitCell) {
    const uint32_t ai = abi::a0(ctx), px = abi::a3(ctx), py = abi::arg(rdram, ctx, 4), pd = abi::arg(rdram, ctx, 5);
    const uint32_t p = abi::call(FindNearestExitPoint, rdram, ctx, ai, pd);
    if (p == 0) return abi::ret(ctx, 0);
    mem_u8(rdram, px) = truncated_cell(recomp::load_f32(rdram, p + mem::map_object::position));
    mem_u8(rdram, py) = truncated_cell(recomp::load_f32(rdram, p + mem::map_object::position + 8));
    abi::ret(ctx, 1);
}

// A later point at the same distance wins.
GAME_FUNC(FindNearestExitPoint) {
    const uint32_t ai = abi::a0(ctx), pd = abi::a1(ctx), c = ai_combatant(rdram, ai);
    const uint32_t format = combat_text(rdram, record_of(rdram), text_exit);
    StackFrame locals(ctx, 0x120);
    const uint32_t point = locals.base() + 0x10, name = point + 8;
    // The starting distance is also a limit: a point farther away than this is never chosen. If
    // none qualifies, it stays in the caller's float and the result is 0.
    recomp::store_f32(rdram, pd, game_float(rdram, mem::exit_search_start));
    uint32_t best = 0;
    for (uint32_t i = 0; i < exit_points; i++) {
        call_game(rdram, ctx, sprintf, {name, format, i});
        const uint32_t p = abi::call_at(rdram, ctx, fn::FindRefPointByName, {mem_u32(rdram, mem::current_map), name, 0});
        // Exit numbers may have gaps, so a missing name skips to the next instead of ending the
        // search.
        if (p == 0) continue;
        mem_u32(rdram, point) = mem_u32(rdram, p + mem::map_object::position);
        mem_u32(rdram, point + 4) = mem_u32(rdram, p + mem::map_object::position + 8);
        abi::call(Vec2Distance, rdram, ctx, point, c);
        const float d = abi::f0(ctx);
        if (d <= recomp::load_f32(rdram, pd)) {
            recomp::store_f32(rdram, pd, d);
            best = p;
        }
    }
    abi::ret(ctx, best);
}

// Moves the combatant to the point a + (b - a) * t, with coordinates and t passed as raw float
// bits. From (2,3) toward (10,7) with t = 0.25 it goes to (4,4). The actor must exist, as its size
// is read without a check.
GAME_FUNC(WalkCombatantPartway) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai), grid = record_of(rdram) + mem::combat_state::grid;
    const uint32_t ax = abi::a1(ctx), ay = abi::a2(ctx), bx = abi::a3(ctx), by = abi::arg(rdram, ctx, 4);
    const uint32_t t = abi::arg(rdram, ctx, 5), actor = abi::arg(rdram, ctx, 6);
    StackFrame locals(ctx, 0x28);
    const uint32_t a = locals.base() + 0x10, b = a + 8, d = b + 8;
    mem_u32(rdram, a) = ax;
    mem_u32(rdram, a + 4) = ay;
    mem_u32(rdram, b) = bx;
    mem_u32(rdram, b + 4) = by;
    call_game(rdram, ctx, Vec2Sub, {d, b, a});
    abi::call(Vec2Scale, rdram, ctx, d, t);
    call_game(rdram, ctx, Vec2Add, {d, a, d});
    abi::call_at(rdram, ctx, fn::ActorQueueWaypoint,
                 {actor, mem_u32(rdram, d), mem_u32(rdram, d + 4), mem_u32(rdram, actor + mem::actor::effective_size), 0});
    const uint32_t size = mem_u8(rdram, c + mem::combatant::footprint);
    // The old cell is worked out from the combatant's position, so its marks must be lifted before
    // Vec2Set and the new ones set after it. Any other order would leave stale marks on the grid.
    abi::call(GridUnmarkArea, rdram, ctx, grid, cell_x(rdram, ctx, c), cell_y(rdram, ctx, c), size);
    abi::call(Vec2Set, rdram, ctx, c, mem_u32(rdram, d), mem_u32(rdram, d + 4));
    abi::call(GridMarkArea, rdram, ctx, grid, cell_x(rdram, ctx, c), cell_y(rdram, ctx, c), size);
    start_walk_wait(rdram);
}

// Decides after a fleeing step whether the combatant leaves the field: its countdown has run out,
// an exit is near enough, or it has hardly moved. If it is no longer fleeing, it readies an action
// instead.
GAME_FUNC(ContinueFlight) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai);
    abi::call(MoveCombatantCellToActor, rdram, ctx, c);
    if (!fleeing(rdram, ctx, ai)) return prepare_action(rdram, ctx, ai);
    bool left = false;
    // The countdown leaves at 1, not 0: starting from 3, two calls lower it to 2 and 1, and the
    // third removes the combatant unless it left sooner.
    if (mem_u32(rdram, ai + mem::ai_record::flight) == 1) {
        mem_u32(rdram, ai + mem::ai_record::flight) = 0;
        leave_field(rdram, ctx, c);
        left = true;
    } else {
        mem_u32(rdram, ai + mem::ai_record::flight) -= 1;
        StackFrame locals(ctx, 0x18);
        const uint32_t cell = locals.base() + 0x10;
        const ExitCell exit(rdram, ctx, ai, cell, cell + 1);
        if (exit.found && exit.dist(rdram) <= game_float(rdram, mem::exit_leave_later)) {
            leave_field(rdram, ctx, c);
            left = true;
        }
    }
    // Skipped once the combatant has left, so that it is not removed twice.
    if (!left) {
        abi::call(Vec2Distance, rdram, ctx, c, record_of(rdram) + mem::combat_state::flight_origin);
        if (abi::f0(ctx) < game_float(rdram, mem::flight_stuck)) leave_field(rdram, ctx, c);
    }
    end_ai_step(rdram, ctx);
}

// Both flags are needed: a combatant that is not hostile does not flee even while its AI record
// carries the fleeing bit.
GAME_FUNC(HasBit4AndReady) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai);
    const bool hostile = (mem_u16(rdram, c + mem::combatant::flags) & mem::combatant::flag_hostile) != 0;
    abi::ret(ctx, hostile && (mem_u8(rdram, ai + mem::ai_record::flags) & ai_fleeing) != 0 ? 1 : 0);
}

// Flight is refused to an engaged combatant and in fights that do not allow it. The countdown and
// the bit are set together because ContinueFlight relies on both; calling this on a combatant
// already in flight restarts the countdown.
GAME_FUNC(StartFlight) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai);
    if ((mem_u16(rdram, c + mem::combatant::flags) & mem::combatant::flag_engaged) != 0 || mem_u32(rdram, record_of(rdram) + mem::combat_state::can_flee) == 0) return;
    mem_u32(rdram, ai + mem::ai_record::flight) = flight_steps;
    mem_u8(rdram, ai + mem::ai_record::flags) |= ai_fleeing;
}

// Drops the target and the planned path but leaves the flags and flight countdown alone, so a
// fleeing combatant goes on fleeing. A new path must be planned before one is followed again.
GAME_FUNC(ResetAiTargets) {
    const uint32_t ai = abi::a0(ctx);
    mem_u8(rdram, ai + mem::ai_record::target) = no_index;
    mem_u8(rdram, ai + mem::ai_record::waypoint) = no_index;
    mem_u8(rdram, ai + mem::ai_record::waypoints) = 0;
}

}  // namespace game
