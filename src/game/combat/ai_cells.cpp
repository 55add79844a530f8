// What an AI combatant could do, by cell: the builders that fill the candidate list with the
// live enemies, the cells it can walk to and strike from, the best of those per target with
// whether it is threatened there, and the cell farthest from the listed enemies; and the two
// scorers that weigh the candidates (distance, or the tactical worth of a striking cell), with
// the spacing rule that counts the allies near a cell. Every builder tries cells by moving the
// combatant record onto them and leaves the grid, the record and reach map 1 as it found them.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/ai_local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

// The builders ask these for every cell they try: each is worked out in place while the
// routine runs as built (v0 left as the call leaves it), else called.
uint32_t combat::side_of(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    // Callers compare two of these answers for equality; no caller here takes a set bit to mean
    // one particular side.
    return flag_bit_of(rdram, ctx, CombatantFlagBit4, 4, c);
}
uint32_t combat::cell_x(uint8_t* rdram, recomp_context* ctx, uint32_t c) { return pair_cell_x(rdram, ctx, c) & 0xFFu; }
uint32_t combat::cell_y(uint8_t* rdram, recomp_context* ctx, uint32_t c) { return pair_cell_y(rdram, ctx, c) & 0xFFu; }
uint32_t combat::cell_distance(uint8_t* rdram, recomp_context* ctx, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
    // Both routines are tested, since the in-place answer stands in for the pair: a replacement of
    // either one sends the call through the ABI so that it takes effect.
    if (!unpatched({GridDistance, GridSquaredDistance}))
        return abi::call(GridDistance, rdram, ctx, x1 & 0xFFu, y1 & 0xFFu, x2 & 0xFFu, y2 & 0xFFu) & 0xFFFFu;
    const uint32_t d = grid_distance_answer(rdram, ctx, x1, y1, x2, y2);
    // Leaves the distance in v0 as the real call would, so the context looks the same on both
    // paths.
    abi::ret(ctx, d);
    return d;
}
void combat::stand_on(uint8_t* rdram, recomp_context* ctx, uint32_t c, int32_t x, int32_t y) {
    // The combatant's address itself is passed as the vector, so this relies on x and y being the
    // first two words of the record.
    abi::call(Vec2Set, rdram, ctx, c, abi::float_bits(static_cast<float>(x)), abi::float_bits(static_cast<float>(y)));
}

// The position is kept as raw float bits, so finish restores it exactly even when it lies between
// cells. There is no destructor: whoever builds one of these must call finish, or the combatant's
// footprint stays off the grid.
ReachableCells::ReachableCells(uint8_t* rdram, recomp_context* ctx, uint32_t combatant)
    : c(combatant), grid(record_of(rdram) + mem::combat_state::grid), x_bits(mem_u32(rdram, combatant + mem::combatant::x)),
      y_bits(mem_u32(rdram, combatant + mem::combatant::y)), cx(cell_x(rdram, ctx, combatant)), cy(cell_y(rdram, ctx, combatant)),
      size(mem_u8(rdram, combatant + mem::combatant::footprint)) {
    abi::call(GridUnmarkArea, rdram, ctx, grid, cx, cy, size);
}

// The distance is taken from the noted cell, not from the record, because a caller's stand_on
// moves the record during the walk. It is a plain grid distance: no path is searched, so a cell
// behind an obstacle still passes if it is near enough and its footprint is free.
bool combat::reachable_cell(uint8_t* rdram, recomp_context* ctx, const ReachableCells& scan, uint32_t reach, int32_t x,
                            int32_t y) {
    if (cell_distance(rdram, ctx, static_cast<uint32_t>(x), static_cast<uint32_t>(y), scan.cx, scan.cy) > reach)
        return false;
    // The combatant's own cell and those overlapping its old footprint can pass here because the
    // constructor lifted that footprint first.
    return abi::call(GridAreaIsFree, rdram, ctx, scan.grid, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                     scan.size) != 0;
}

void ReachableCells::finish(uint8_t* rdram, recomp_context* ctx, bool moved) const {
    // Marks the noted cell rather than wherever the record now stands, so the footprint returns to
    // its old place whatever stand_on did.
    abi::call(GridMarkArea, rdram, ctx, grid, cx, cy, size);
    if (moved) abi::call(Vec2Set, rdram, ctx, c, x_bits, y_bits);
}

namespace {

uint32_t weapon_map(uint8_t* rdram) { return record_of(rdram) + mem::combat_state::weapon_reach; }

void add_candidate(uint8_t* rdram, recomp_context* ctx, uint32_t x, uint32_t y, uint32_t action, uint32_t score,
                   uint32_t c) {
    // The values go into byte fields, so they are cut to 8 bits here; the combatant address is
    // passed whole.
    call_game(rdram, ctx, AddCandidate, {x & 0xFFu, y & 0xFFu, action & 0xFFu, score & 0xFFu, c});
}

// The capacity of a builder over the reachable cells: 4 R^2 entries.
uint32_t cell_capacity(uint32_t reach) { return (reach * reach * 4) & 0xFFFFu; }

// The spacing radius: off once the enemy leader's slot has been emptied.
uint32_t spacing_radius(uint8_t* rdram) {
    // A result of 0 makes both scorers skip the ally adjustment altogether, rather than look for
    // allies at distance 0.
    const uint32_t record = record_of(rdram);
    return mem_u32(rdram, record + mem::combat_state::leader_gone) == 0 ? mem_u8(rdram, record + mem::combat_state::spacing) : 0u;
}

uint32_t adjust_for_allies(uint8_t* rdram, recomp_context* ctx, uint32_t ai, uint32_t x, uint32_t y, uint32_t score,
                           uint32_t flag, uint32_t radius) {
    return call_game(rdram, ctx, AdjustForNearbyAllies, {ai, x & 0xFFu, y & 0xFFu, score & 0xFFu, flag, radius & 0xFFu}) &
           0xFFu;
}

// The walk of the two builders over the cells the AI can walk to: a new list of 4 R^2
// entries, and `f`(x, y) for each cell from which its attack selects someone (reach map 1
// then holds what it reaches from there); position, footprint and map 1 put back after.
template <typename F>
void each_striking_cell(uint8_t* rdram, recomp_context* ctx, uint32_t ai, F&& f) {
    const uint32_t c = ai_combatant(rdram, ai);
    const uint32_t reach = mem_u8(rdram, c + mem::combatant::moves), map = weapon_map(rdram);
    // The footprint must be lifted before the walk and stay lifted until finish; f therefore runs
    // with the combatant absent from the grid and its record standing on the tried cell.
    const ReachableCells scan(rdram, ctx, c);
    abi::call(InitCandidateList, rdram, ctx, cell_capacity(reach));
    scan.each(rdram, ctx, reach, [&](int32_t x, int32_t y) {
        // The record has to be moved before the reach is computed, since the reach is worked out
        // from where the combatant stands.
        stand_on(rdram, ctx, c, x, y);
        abi::call(ComputeCombatantReach, rdram, ctx, map, c);
        if (mem_u8(rdram, map + mem::reach_map::selected_count) != 0) f(x, y);
    });
    scan.finish(rdram, ctx, true);
    // The map ends up empty, not holding the last tried cell's selection; PrepareAttackMode
    // computes it anew for the real strike.
    abi::call(ClearReachMap, rdram, ctx, map);
}

}  // namespace

GAME_FUNC(IsLiveEnemyOf) {
    const uint32_t ai = abi::a0(ctx), t = abi::a1(ctx);
    bool enemy = false;
    // The null test comes first because the later tests read through t. The AI's own combatant
    // fails at the side comparison, so no separate test for it is needed.
    if (t != 0 && abi::call(IsDead, rdram, ctx, character_of(rdram, t)) == 0 &&
        abi::call(CombatantFlagBit1, rdram, ctx, t) != 0)
        enemy = side_of(rdram, ctx, t) != side_of(rdram, ctx, ai_combatant(rdram, ai));
    abi::ret(ctx, enemy ? 1 : 0);
}

GAME_FUNC(ListLiveEnemies) {
    const uint32_t ai = abi::a0(ctx);
    // The capacity is the fight's full slot count, while the walk below stops at the smaller of
    // that count and max_slots, so the entries added cannot exceed it.
    abi::call(InitCandidateList, rdram, ctx, mem_u8(rdram, record_of(rdram) + mem::combat_state::slot_count));
    for (uint32_t i = 0; i < decision_slots(rdram); i++) {
        const uint32_t t = slot_combatant(rdram, i);
        if (abi::call(IsLiveEnemyOf, rdram, ctx, ai, t) == 0) continue;
        // Action 0 means no spell or item to RunAiBehaviour, which subtracts 1 from other values
        // to get the slot. Score 0 is the floor that ScoreAttackPositions builds on.
        add_candidate(rdram, ctx, cell_x(rdram, ctx, t), cell_y(rdram, ctx, t), 0, 0, t);
    }
}

// Measures from where the combatant's record stands now, so ListSafeCellsPerTarget can ask about a
// tried cell after stand_on. The threats are the combatants in the candidate list, not every enemy
// in the fight; an empty list gives 0.
GAME_FUNC(AnyCandidateCanReach) {
    const uint32_t c = ai_combatant(rdram, abi::a0(ctx));
    uint32_t can = 0;
    // An entry without a combatant threatens nobody.
    for (uint32_t i = 0; i < candidate_count(rdram) && can == 0; i++) {
        const uint32_t t = mem_u32(rdram, candidate_entry(rdram, i) + mem::ai_candidate::combatant);
        if (t == 0) continue;
        abi::call(CombatantTurnStep, rdram, ctx, t);
        abi::call(CombatDistance, rdram, ctx, c, t);
        // The distance arrives in f0 and must be read before another call. Equality counts as
        // reach: 5 moves cover a distance of 5.0 but not 5.5.
        if (static_cast<float>(mem_u8(rdram, t + mem::combatant::moves)) >= abi::f0(ctx)) can = 1;
    }
    abi::ret(ctx, can);
}

// Gives one entry per striking cell, naming the nearest selected target. AiNearestAttackCell then
// ranks the cells by walking distance, while the melee recipe has ScoreAttackPositions weigh them.
GAME_FUNC(ListAttackCells) {
    const uint32_t ai = abi::a0(ctx), map = weapon_map(rdram);
    each_striking_cell(rdram, ctx, ai, [&](int32_t x, int32_t y) {
        uint32_t best = 255, nearest = 0;
        for (uint32_t u = 0; u < decision_slots(rdram); u++) {
            if (!reach_candidate(rdram, map, u)) continue;
            const uint32_t t = slot_combatant(rdram, u);
            const uint32_t d = cell_distance(rdram, ctx, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                             cell_x(rdram, ctx, t), cell_y(rdram, ctx, t)) & 0xFFu;
            // The strict comparison lets the lower slot win a tie: with slots 2, 5 and 7 at
            // distances 3, 1 and 1, slot 5 is named.
            if (d < best) best = d, nearest = u;
        }
        add_candidate(rdram, ctx, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0, 0,
                      slot_combatant(rdram, nearest));
    });
}

// Keeps one entry per target and improves it as the walk goes on. The score serves as a threat
// flag, 0 or 1, which rank_safe_cells must sort on before ScoreByDistance overwrites it.
GAME_FUNC(ListSafeCellsPerTarget) {
    const uint32_t ai = abi::a0(ctx), map = weapon_map(rdram);
    each_striking_cell(rdram, ctx, ai, [&](int32_t x, int32_t y) {
        const uint32_t ux = static_cast<uint32_t>(x) & 0xFFu, uy = static_cast<uint32_t>(y) & 0xFFu;
        for (uint32_t u = 0; u < decision_slots(rdram); u++) {
            if (!reach_candidate(rdram, map, u)) continue;
            const uint32_t t = slot_combatant(rdram, u);
            uint32_t e = 0;
            for (uint32_t i = 0; i < candidate_count(rdram) && e == 0; i++)
                if (mem_u32(rdram, candidate_entry(rdram, i) + mem::ai_candidate::combatant) == t) e = candidate_entry(rdram, i);
            const uint32_t tx = cell_x(rdram, ctx, t), ty = cell_y(rdram, ctx, t);
            // The record still stands on the tried cell, so the answer belongs to that cell,
            // against the targets listed so far. It is asked before the new entry is added.
            const uint32_t threatened = abi::call(AnyCandidateCanReach, rdram, ctx, ai);
            if (e == 0) {
                add_candidate(rdram, ctx, ux, uy, 0, threatened, t);
                continue;
            }
            const uint32_t ox = mem_u8(rdram, e + mem::ai_candidate::x), oy = mem_u8(rdram, e + mem::ai_candidate::y);
            // An unthreatened cell replaces a threatened one even if it is farther from the
            // target. In the other cases the strictly nearer cell wins and brings its own flag: a
            // stored cell at distance 4 with flag 0 gives way to one at distance 3 with flag 1.
            const bool leave_threat = threatened == 0 && mem_u8(rdram, e + mem::ai_candidate::score) != 0;
            if (!leave_threat &&
                !(cell_distance(rdram, ctx, ux, uy, tx, ty) < cell_distance(rdram, ctx, ox, oy, tx, ty)))
                continue;
            mem_u8(rdram, e + mem::ai_candidate::score) = static_cast<uint8_t>(leave_threat ? 0 : threatened);
            mem_u8(rdram, e + mem::ai_candidate::x) = static_cast<uint8_t>(ux);
            mem_u8(rdram, e + mem::ai_candidate::y) = static_cast<uint8_t>(uy);
        }
    });
}

// Entry 0 is written whatever the count, but only into an array that has room for it; an
// entry without a combatant (the away cell of an earlier call) is nobody to keep away from.
GAME_FUNC(PickCellAwayFromEnemies) {
    // Needs the enemies listed beforehand, as away_from_enemies does, because it reads its threats
    // from the candidate list and then reuses entry 0 for the answer.
    const uint32_t c = ai_combatant(rdram, abi::a0(ctx));
    const ReachableCells scan(rdram, ctx, c);
    uint32_t best = 0, bx = 0, by = 0;
    scan.each(rdram, ctx, mem_u8(rdram, c + mem::combatant::moves), [&](int32_t x, int32_t y) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < candidate_count(rdram); i++) {
            const uint32_t t = mem_u32(rdram, candidate_entry(rdram, i) + mem::ai_candidate::combatant);
            if (t == 0) continue;
            sum = (sum + cell_distance(rdram, ctx, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                       cell_x(rdram, ctx, t), cell_y(rdram, ctx, t))) & 0xFFFFu;
        }
        // The largest total distance wins, so enemies at 3 and 5 (8) beat enemies at 4 and 3 (7).
        // On a tie the first cell stays, which is the one with the lower y, then the lower x.
        if (sum > best) best = sum, bx = static_cast<uint32_t>(x) & 0xFFu, by = static_cast<uint32_t>(y) & 0xFFu;
    });
    // No stand_on was used in this walk, so the position needs no restoring.
    scan.finish(rdram, ctx, false);
    abi::call(ClearReachMap, rdram, ctx, weapon_map(rdram));
    if (mem_u32(rdram, mem::candidates + mem::ai_candidate_list::entries) == 0 || mem_u16(rdram, mem::candidates + mem::ai_candidate_list::capacity) == 0) return;
    const uint32_t e = candidate_entry(rdram, 0);
    mem_u8(rdram, e + mem::ai_candidate::x) = static_cast<uint8_t>(bx);
    mem_u8(rdram, e + mem::ai_candidate::y) = static_cast<uint8_t>(by);
    // Without a combatant, RunAiBehaviour stores no_index as the target but still takes the cell
    // as the destination. The list's count is left alone.
    mem_u32(rdram, e + mem::ai_candidate::combatant) = 0;
}

// Makes a crowded cell less attractive under either sort order. A nonzero flag adds a step per
// nearby ally, for lists sorted lowest first; flag 0 subtracts, for lists sorted best first. Two
// allies within the radius thus shift the score by twice ally_step.
GAME_FUNC(AdjustForNearbyAllies) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai);
    const uint32_t x = abi::a1(ctx) & 0xFFu, y = abi::a2(ctx) & 0xFFu;
    const uint32_t flag = abi::arg(rdram, ctx, 4), radius = abi::arg(rdram, ctx, 5) & 0xFFu;
    uint32_t s = abi::a3(ctx) & 0xFFu;
    const uint32_t own = mem_u8(rdram, c + mem::combatant::actor_slot);
    for (uint32_t i = 0; i < decision_slots(rdram); i++) {
        const uint32_t t = slot_combatant(rdram, i);
        // The combatant would otherwise count as its own ally, being alive, on its own side and
        // often close to the cell.
        if (i == own || t == 0) continue;
        if (abi::call(IsDead, rdram, ctx, character_of(rdram, t)) != 0) continue;
        if (side_of(rdram, ctx, t) != side_of(rdram, ctx, c)) continue;
        if (cell_distance(rdram, ctx, x, y, cell_x(rdram, ctx, t), cell_y(rdram, ctx, t)) > radius) continue;
        if (flag != 0) {
            s = (s + ally_step) & 0xFFu;
        } else {
            // Stops at 0 instead of going below, where a byte would wrap to a high score. Further
            // allies could only lower it, so the walk can end here.
            if (s < ally_step) return abi::ret(ctx, 0);
            s -= ally_step;
        }
    }
    abi::ret(ctx, s);
}

// Replaces whatever score the entries had. The flag must match the sort that follows: callers pass
// 1 before sorting lowest first and 0 before sorting best first, or nearby allies would make a
// cell look better.
GAME_FUNC(ScoreByDistance) {
    const uint32_t ai = abi::a0(ctx), flag = abi::a1(ctx), c = ai_combatant(rdram, ai);
    const uint32_t radius = spacing_radius(rdram);
    const uint32_t cx = cell_x(rdram, ctx, c), cy = cell_y(rdram, ctx, c);
    for (uint32_t i = 0; i < candidate_count(rdram); i++) {
        const uint32_t e = candidate_entry(rdram, i);
        const uint32_t ex = mem_u8(rdram, e + mem::ai_candidate::x), ey = mem_u8(rdram, e + mem::ai_candidate::y);
        const uint32_t d = cell_distance(rdram, ctx, cx, cy, ex, ey);
        mem_u8(rdram, e + mem::ai_candidate::score) = static_cast<uint8_t>(d);
        if (radius != 0)
            mem_u8(rdram, e + mem::ai_candidate::score) = static_cast<uint8_t>(adjust_for_allies(rdram, ctx, ai, ex, ey, d, flag, radius));
    }
}

// Tries the cells around each entry's target and moves the entry to the best one. Every entry must
// name a combatant, since the target is read without a null test; a list from
// PickCellAwayFromEnemies does not qualify.
GAME_FUNC(ScoreAttackPositions) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai);
    const uint32_t radius = spacing_radius(rdram), map = weapon_map(rdram);
    const ReachableCells scan(rdram, ctx, c);
    const int32_t size = static_cast<int32_t>(scan.size);
    const float k1 = game_float(rdram, mem::wound_base), k2 = game_float(rdram, mem::wound_scale);
    for (uint32_t i = 0; i < candidate_count(rdram); i++) {
        const uint32_t e = candidate_entry(rdram, i);
        uint32_t bx = mem_u8(rdram, e + mem::ai_candidate::x), by = mem_u8(rdram, e + mem::ai_candidate::y);
        const uint32_t t = mem_u32(rdram, e + mem::ai_candidate::combatant);
        const uint32_t tx = cell_x(rdram, ctx, t), ty = cell_y(rdram, ctx, t);
        const int32_t tsize = mem_u8(rdram, t + mem::combatant::footprint);
        const uint32_t ti = mem_u8(rdram, t + mem::combatant::actor_slot);
        const uint32_t held = mem_u32(rdram, character_of(rdram, t) + mem::character::weapon);
        // The range runs from one own footprint before the target to just past its far edge. With
        // an own size of 1 and a target of size 2 at y 10, rows 9 to 12 are tried, and the columns
        // likewise.
        for_cell_range(static_cast<int32_t>(ty) - size, static_cast<int32_t>(ty) + tsize, [&](int32_t y) {
            for_cell_range(static_cast<int32_t>(tx) - size, static_cast<int32_t>(tx) + tsize, [&](int32_t x) {
                const uint32_t ux = static_cast<uint32_t>(x) & 0xFFu, uy = static_cast<uint32_t>(y) & 0xFFu;
                // Being free is the sole grid test here; the distance from the combatant's present
                // cell is not compared with its moves.
                if (abi::call(GridAreaIsFree, rdram, ctx, scan.grid, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                              scan.size) == 0)
                    return;
                stand_on(rdram, ctx, c, x, y);
                // Turning comes after standing on the cell and before the reach is computed, so
                // both the reach and the sector test below see the combatant facing its target
                // from there.
                abi::call(SetDirectionToward, rdram, ctx, c, tx, ty);
                abi::call(ComputeCombatantReach, rdram, ctx, map, c);
                if (!reach_candidate(rdram, map, ti)) return;
                uint32_t s = ux == scan.cx && uy == scan.cy ? stay_bonus : 0u;
                if (abi::call(FacesPointInSector, rdram, ctx, c, t, tx, ty) != 0) s += facing_bonus;
                // The rise is measured from the tried cell to the target, so a negative value
                // means the striker would stand higher.
                if (static_cast<int32_t>(call_game(rdram, ctx, GridHeightRise, {scan.grid, ux, uy, tx, ty})) < 0)
                    s += height_bonus;
                s &= 0xFFu;
                abi::call(GetHPFraction, rdram, ctx, character_of(rdram, t));
                // With a positive scale, a lower hit point fraction adds more. If the base were 1
                // and the scale 20, a target at 0.25 would add 15 and an unhurt one 0.
                s = (s + to_unsigned((k1 - abi::f0(ctx)) * k2, 2147483648.0f)) & 0xFFu;
                if (held != 0 && mem_u8(rdram, held + mem::weapon_record::range) != 0) s = (s + ranged_target_bonus) & 0xFFu;
                // Flag 0, because a higher worth is better here. It comes after the bonuses so
                // that the stop at 0 applies to the whole sum.
                if (radius != 0) s = adjust_for_allies(rdram, ctx, ai, ux, uy, s, 0, radius);
                // The stored score is the bar to beat, so it should be 0 on entry, as the list
                // builders leave it. If no cell beats it, the entry keeps its old cell and score;
                // equal cells leave the earlier one in place.
                if (s > mem_u8(rdram, e + mem::ai_candidate::score)) {
                    mem_u8(rdram, e + mem::ai_candidate::score) = static_cast<uint8_t>(s);
                    bx = ux, by = uy;
                }
            });
        });
        mem_u8(rdram, e + mem::ai_candidate::x) = static_cast<uint8_t>(bx);
        mem_u8(rdram, e + mem::ai_candidate::y) = static_cast<uint8_t>(by);
    }
    // The record was moved by stand_on, so here the position must be put back along with the
    // footprint.
    scan.finish(rdram, ctx, true);
    abi::call(ClearReachMap, rdram, ctx, map);
}

}  // namespace game
