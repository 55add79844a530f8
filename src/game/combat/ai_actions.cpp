// What an AI combatant's actions are worth: for each of its action slots (spells and items,
// by database index) and each cell it can walk to, the reach map of the action says whom the
// action would take from there, and the intent code says what the action is good for now; the
// area action (index 8) aims at the enemies' centre and, when used, at the cell that takes the
// most enemies over allies. Then readying the chosen action: the weapon change, the aim, the
// target from the two reach maps, the last validity check and the turn toward the target.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/ai_local.h"
#include "objects/objects.h"
#include "recomp/fatal.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// The address is worked out anew from the combat record on each call, so no map address is kept
// between steps.
uint32_t spell_map(uint8_t* rdram) { return record_of(rdram) + mem::combat_state::spell_reach; }
uint32_t attack_map(uint8_t* rdram) { return record_of(rdram) + mem::combat_state::weapon_reach; }
bool sky_is_special(uint8_t* rdram) { return mem_u8(rdram, sky_record(rdram) + mem::world_clock::phase) == sky_special; }

// Over the slots the map holds as candidates: +1 for each combatant of the other side than
// `c`, -1 for each of its own.
int32_t side_balance(uint8_t* rdram, recomp_context* ctx, uint32_t map, uint32_t c) {
    // The count runs over the map's candidates, not over its selection, so callers check
    // selected_count first. Three enemies and two allies among the candidates give 3 - 2 = 1; when
    // c itself is a candidate it counts as its own side, -1.
    int32_t net = 0;
    const uint32_t own = side_of(rdram, ctx, c);
    for (uint32_t i = 0; i < decision_slots(rdram); i++) {
        const uint32_t t = slot_combatant(rdram, i);
        if (!reach_candidate(rdram, map, i) || t == 0) continue;
        net += side_of(rdram, ctx, t) != own ? 1 : -1;
    }
    return net;
}

// The first candidate of the spell reach map whose combatant passes `test`.
template <typename Test>
bool spell_reach_has(uint8_t* rdram, Test&& test) {
    // The map is read as it stands and not computed here: whoever asks must have filled it for the
    // action in question, as try_action does before it asks for the intent code.
    const uint32_t map = spell_map(rdram);
    for (uint32_t i = 0; i < decision_slots(rdram); i++) {
        const uint32_t t = slot_combatant(rdram, i);
        if (reach_candidate(rdram, map, i) && t != 0 && test(t)) return true;
    }
    return false;
}

// Over every combatant: +1 when it fits the sky state exactly as much as it is on c's side.
int32_t sky_balance(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    // This looks at the whole fight, not at a reach map. An ally that fits or an enemy that does
    // not gives +1, an ally that does not fit or an enemy that does gives -1. The test compares
    // with 1 and 0, so CombatantFitsSkyState has to return exactly those values.
    int32_t b = 0;
    const uint32_t own = side_of(rdram, ctx, c);
    for (uint32_t i = 0; i < decision_slots(rdram); i++) {
        const uint32_t t = slot_combatant(rdram, i);
        if (t == 0) continue;
        const uint32_t fits = abi::call(CombatantFitsSkyState, rdram, ctx, t);
        const uint32_t same = side_of(rdram, ctx, t) == own ? 1u : 0u;
        b += fits == same ? 1 : -1;
    }
    return b;
}

// Over the effects of kind `kind` that still count on the candidates of the spell reach map:
// +1 for each whose side value matches the combatant's relation to c, -1 otherwise.
int32_t effect_balance(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t kind) {
    // The sum is held in a signed byte and cut back to it after each effect, so the callers' test
    // for more than 0 sees a value from -128 to 127.
    int8_t b = 0;
    const uint32_t own = side_of(rdram, ctx, c), map = spell_map(rdram);
    for (uint32_t i = 0; i < decision_slots(rdram); i++) {
        const uint32_t t = slot_combatant(rdram, i);
        if (!reach_candidate(rdram, map, i) || t == 0) continue;
        const uint32_t same = side_of(rdram, ctx, t) == own ? 1u : 0u;
        const uint32_t effects = mem_u32(rdram, character_of(rdram, t) + mem::character::effects);
        if (effects == 0) continue;
        for (uint32_t k = 0; k < slot_entry_count; k++) {
            const uint32_t e = mem_u32(rdram, effects + 4 * k);
            // Empty entries can lie between used ones, so a zero skips to the next entry and does
            // not end the loop. Effects with a duration of 0xFFFFFFFF are left out of the balance.
            if (e == 0 || mem_u8(rdram, e + mem::status_effect::school) != kind || mem_u32(rdram, e + mem::status_effect::duration) == 0xFFFFFFFFu)
                continue;
            // An effect with word 0 on an enemy, or word 1 on an ally, adds 1; the opposite pairs
            // take 1 away. Two such enemy effects and one ally effect with word 0 leave 2 - 1 = 1,
            // enough for the intent code.
            b = static_cast<int8_t>(b + (mem_u32(rdram, e + mem::status_effect::word) == same ? 1 : -1));
        }
    }
    return b;
}

// Code 0 means the action has no use now, and try_action then drops it without adding a candidate.
uint32_t when(bool holds, uint32_t code) { return holds ? code : 0u; }

// Maps a database index to a weight that goes straight into the candidate's score, so a higher
// code wins between actions with equal target counts and ranks. The conditional cases look at the
// spell reach map or the sky at the moment of the call, so the same index can give a code from one
// cell and 0 from another.
uint32_t intent_code(uint8_t* rdram, recomp_context* ctx, uint32_t ai, uint32_t v) {
    const uint32_t c = ai_combatant(rdram, ai);
    // The cases below cover every index from 0 to 58, so with this bound the default branch is not
    // reached; a new index needs both a larger intent_cases and a case of its own.
    if (v >= intent_cases) return 0;
    switch (v) {
    case 0: case 24: return 22;
    case 1: case 12: case 17: case 18: case 20: case 21: case 25: case 47: case 49: case 50: case 55: return 0;
    case 2: return when(abi::call(SpellReachHasEffect36, rdram, ctx) != 0, 83);
    case 3: case 35: case 48: return 61;
    case 4: return when(abi::call(SpellReachHasSpecialCreature, rdram, ctx) != 0, 84);
    case 5: return 31;
    case 6: case 11: return 12;
    case 7: case 28: case 58: return 13;
    case 8: return 14;
    case 9: return 11;
    case 10: return 51;
    case 13: return 53;
    case 14: return 33;
    case 15: return when(abi::call(SpellReachHasSpecialCreature, rdram, ctx) != 0, 82);
    case 16: return 84;
    case 19: return 52;
    case 22: return 32;
    case 23: return 82;
    case 26: return 36;
    case 27: return when(abi::call(SpellReachHasCompanion, rdram, ctx) != 0, 84);
    // Cases 29 and 54 ask for opposite sky states with the same balance, so at most one of the two
    // is worth using at a time.
    case 29: return when(!sky_is_special(rdram) && sky_balance(rdram, ctx, c) > 0, 85);
    case 30: return 73;
    case 31: return 34;
    case 32: return 54;
    case 33: return 55;
    case 34: case 53: return 42;
    case 36: return 21;
    case 37: return 72;
    case 38: case 39: case 40: case 41: return 71;
    // Cases 42 to 45 differ only in the effect kind they weigh: 1, 2, 3 and 5. A balance of 0 is
    // not enough to use the action.
    case 42: return when(effect_balance(rdram, ctx, c, 1) > 0, 81);
    case 43: return when(effect_balance(rdram, ctx, c, 2) > 0, 81);
    case 44: return when(effect_balance(rdram, ctx, c, 3) > 0, 81);
    case 45: return when(effect_balance(rdram, ctx, c, 5) > 0, 81);
    case 46: return 83;
    case 51: return 56;
    case 52: return 35;
    case 54: return when(sky_is_special(rdram) && sky_balance(rdram, ctx, c) > 0, 85);
    case 56: return 41;
    case 57: return 43;
    default: recomp::switch_error("func_80057498", fn::func_80057498, 0);
    }
}

// The character's current action source, kept while the slots are tried in its place.
struct SavedSource {
    uint32_t ch;
    uint8_t index, kind;
    // The constructor takes the copy, so the object must exist before the first take_slot. There
    // is no destructor that restores: each user has to call put_back itself on its way out.
    SavedSource(uint8_t* rdram, uint32_t character)
        : ch(character), index(mem_u8(rdram, character + mem::character::source_index)), kind(mem_u8(rdram, character + mem::character::spell_source)) {}
    void put_back(uint8_t* rdram) const {
        mem_u8(rdram, ch + mem::character::source_index) = index;
        mem_u8(rdram, ch + mem::character::spell_source) = kind;
    }
};

// Makes action slot k the character's current action; its source record, 0 for none.
uint32_t take_slot(uint8_t* rdram, recomp_context* ctx, uint32_t ch, uint32_t k) {
    // The index and kind come from game tables by slot number, not from the database index in the
    // AI record. Both bytes must be written before GetSourceRecord, which is given only the
    // character.
    mem_u8(rdram, ch + mem::character::source_index) = mem_u8(rdram, mem::slot_source_index + k);
    mem_u8(rdram, ch + mem::character::spell_source) = mem_u8(rdram, mem::slot_source_kind + k);
    return abi::call_at(rdram, ctx, fn::GetSourceRecord, {ch});
}

// The action of slot k (database index v, source record src) tried from the cell the
// combatant stands on; a candidate when the action takes someone and is worth using.
void try_action(uint8_t* rdram, recomp_context* ctx, uint32_t ai, uint32_t k, uint32_t v, uint32_t src, uint32_t x,
                uint32_t y) {
    // Expects take_slot to have made slot k the current action and the combatant to stand on the
    // cell being tried. The call that yields t also fills the spell reach map, which the checks,
    // the intent code and the focus below all read.
    const uint32_t map = spell_map(rdram);
    const uint32_t t = v == area_action_index ? abi::call(AimAtEnemyCentre, rdram, ctx, ai)
                                              : abi::call(CountActionTargets, rdram, ctx, ai);
    // This has to come before the score: with nothing selected, CountActionTargets gives -1.
    if (mem_u8(rdram, map + mem::reach_map::selected_count) == 0) return;
    const uint32_t code = abi::call(func_80057498, rdram, ctx, ai, v) & 0xFFu;
    if (code == 0) return;
    // Ten points for each target beyond the first, or for each point of the area action's net
    // balance, then intent code and rank. Three selected targets, code 83 and rank 1 give 20 + 83
    // + 1 = 104; the area action with net 3 and rank 3 gives 30 + 14 + 3 = 47. Only the low byte
    // is kept.
    const uint32_t score = (10u * t + code + mem_u8(rdram, src + mem::spell_record::rank)) & 0xFFu;
    // The remainder keeps the slot lookup inside the combat record's slots whatever the focus byte
    // holds.
    const uint32_t target = slot_combatant(rdram, mem_u8(rdram, map + mem::reach_map::focus) % mem::combat_state::max_slots);
    // The action is stored one higher than its slot, so slot 0 becomes 1 and an entry made here
    // does not carry action 0.
    call_game(rdram, ctx, AddCandidate, {x & 0xFFu, y & 0xFFu, k + 1, score, target});
}

// The target byte is read unsigned and checked against the slot count before the lookup. The
// result is 0 both for a slot out of range and for an empty one, so callers need a single test.
uint32_t slot_target(uint8_t* rdram, uint32_t ai) {
    const uint32_t slot = mem_u8(rdram, ai + mem::ai_record::target);
    return slot < decision_slots(rdram) ? slot_combatant(rdram, slot) : 0u;
}

// When `map` has candidates and a selection, its focus becomes the AI's target and the other
// map is cleared.
bool take_focus(uint8_t* rdram, recomp_context* ctx, uint32_t ai, uint32_t map, uint32_t other) {
    // On failure nothing is written, so the caller can still try the other map with the AI's
    // remembered target intact. On success only the map that supplied the target stays filled.
    if (mem_u8(rdram, map + mem::reach_map::count) == 0 || mem_u8(rdram, map + mem::reach_map::selected_count) == 0) return false;
    mem_u8(rdram, ai + mem::ai_record::target) = mem_u8(rdram, map + mem::reach_map::focus);
    abi::call(ClearReachMap, rdram, ctx, other);
    return true;
}

void end_step(uint8_t* rdram, recomp_context* ctx) { abi::call_at(rdram, ctx, fn::StartTurnWait, {}); }

}  // namespace

// Besides the count this leaves the spell reach map filled for the combatant's present cell, which
// try_action relies on. One selected target gives 0, so a single target adds nothing to the score,
// and none gives -1.
GAME_FUNC(CountActionTargets) {
    const uint32_t map = spell_map(rdram);
    abi::call(ComputeCombatantReach, rdram, ctx, map, ai_combatant(rdram, abi::a0(ctx)));
    abi::ret(ctx, static_cast<uint32_t>(static_cast<int32_t>(mem_u8(rdram, map + mem::reach_map::selected_count)) - 1));
}

// With no live enemy the centre is 0/0: the aim point holds NaN, which every conversion to a
// cell turns into 0x80000000, cell 0. A running fight always has an enemy when this is asked.
GAME_FUNC(AimAtEnemyCentre) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai), record = record_of(rdram);
    const float step = game_float(rdram, mem::enemy_count_step);
    // The centre is the mean position of the live enemies. With a step of 1, enemies at (4, 6) and
    // (10, 8) put the aim point at (14 / 2, 14 / 2) = (7, 7).
    float sx = 0.0f, sy = 0.0f, count = 0.0f;
    for (uint32_t i = 0; i < decision_slots(rdram); i++) {
        const uint32_t t = slot_combatant(rdram, i);
        if (abi::call(IsLiveEnemyOf, rdram, ctx, ai, t) == 0) continue;
        sx = sx + recomp::load_f32(rdram, t + mem::combatant::x);
        sy = sy + recomp::load_f32(rdram, t + mem::combatant::y);
        count = count + step;
    }
    // The aim point must be in the combat record before the reach is computed for it. It is not
    // restored afterwards, and AimAreaAction later starts from whatever it holds.
    recomp::store_f32(rdram, record + mem::combat_state::look_x, sx / count);
    recomp::store_f32(rdram, record + mem::combat_state::look_y, sy / count);
    const uint32_t map = spell_map(rdram);
    abi::call(ComputeCombatantReach, rdram, ctx, map, c);
    // A return of 0 can mean that nothing was selected or that enemies and allies cancel out, so
    // try_action looks at selected_count itself. The balance can also be negative.
    if (mem_u8(rdram, map + mem::reach_map::selected_count) == 0) return abi::ret(ctx, 0);
    abi::ret(ctx, static_cast<uint32_t>(side_balance(rdram, ctx, map, c)));
}

GAME_FUNC(func_80057498) { abi::ret(ctx, intent_code(rdram, ctx, abi::a0(ctx), abi::a1(ctx) & 0xFFu)); }

// Tries each filled slot from each cell in walking range by really putting the combatant there and
// computing the reach. Position, action source and map are therefore borrowed state that must be
// put back before returning; the candidate list is what remains for the caller.
GAME_FUNC(ListActionCandidates) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai), ch = character_of(rdram, c);
    const uint32_t reach = mem_u8(rdram, c + mem::combatant::moves);
    // A combatant that cannot move has just its own cell to try. The branch leaves before anything
    // is saved or changed, since the in-place version does its own saving.
    if (reach == 0) {
        abi::call(ListActionCandidatesInPlace, rdram, ctx, ai);
        return;
    }
    // The scan and the saved source are taken before the loop moves the combatant or switches the
    // action, because the restoring steps at the end use their values.
    const ReachableCells scan(rdram, ctx, c);
    const SavedSource saved(rdram, ch);
    // The room is eight slots times a square of 2 * reach cells a side: reach 5 gives 8 * 10 * 10
    // = 800 entries. AddCandidate drops what comes after the list is full.
    abi::call(InitCandidateList, rdram, ctx, (reach * reach * 32) & 0xFFE0u);
    for (uint32_t k = 0; k < ai_action_slot_count; k++) {
        const uint32_t v = mem_u8(rdram, ai + ai_action_slots + k);
        if (v == no_index) continue;
        const uint32_t src = take_slot(rdram, ctx, ch, k);
        // A slot can hold an index and still have no source record; its rank could not be read for
        // the score, so it is passed over.
        if (src == 0) continue;
        scan.each(rdram, ctx, reach, [&](int32_t x, int32_t y) {
            // The reach is computed from where the combatant stands, so it has to be moved before
            // the action is tried.
            stand_on(rdram, ctx, c, x, y);
            try_action(rdram, ctx, ai, k, v, src, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        });
    }
    scan.finish(rdram, ctx, false);
    saved.put_back(rdram);
    // The original position goes back as the raw bits the scan kept, so the combatant does not end
    // up on the last cell tried or rounded to a cell.
    abi::call(Vec2Set, rdram, ctx, c, scan.x_bits, scan.y_bits);
    // The map still describes the last slot and cell tried; clearing it keeps that trial from
    // being taken for a real choice.
    abi::call(ClearReachMap, rdram, ctx, spell_map(rdram));
}

GAME_FUNC(ListActionCandidatesInPlace) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai), ch = character_of(rdram, c);
    const uint32_t cx = cell_x(rdram, ctx, c), cy = cell_y(rdram, ctx, c);
    const SavedSource saved(rdram, ch);
    // One cell means at most one candidate for each slot, so eight entries always suffice.
    abi::call(InitCandidateList, rdram, ctx, ai_action_slot_count);
    for (uint32_t k = 0; k < ai_action_slot_count; k++) {
        const uint32_t v = mem_u8(rdram, ai + ai_action_slots + k);
        if (v == no_index) continue;
        const uint32_t src = take_slot(rdram, ctx, ch, k);
        if (src != 0) try_action(rdram, ctx, ai, k, v, src, cx, cy);
    }
    // As in the walking version the source goes back and the trial map is cleared, but the
    // position needs no restoring because the combatant was not moved.
    saved.put_back(rdram);
    abi::call(ClearReachMap, rdram, ctx, spell_map(rdram));
}

GAME_FUNC(AimAreaAction) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai), ch = character_of(rdram, c);
    const uint32_t src = abi::call_at(rdram, ctx, fn::GetSourceRecord, {ch});
    // Any current action other than the area action leaves here with the aim point untouched, so
    // AimAndTakeTarget can call this without checking first.
    if (src == 0 || lookup(rdram, ctx, mem_u16(rdram, src)) != area_action_index) return;
    const uint32_t rank = abi::call_at(rdram, ctx, fn::GetEffectiveRank, {ch, src});
    // The range grows with the effective rank and is kept to a byte: radius 3 at rank 4 reaches 12
    // cells.
    const uint32_t reach = (mem_u8(rdram, src + mem::spell_record::radius) * rank) & 0xFFu;
    const uint32_t cx = cell_x(rdram, ctx, c), cy = cell_y(rdram, ctx, c);
    const uint32_t record = record_of(rdram), grid = record + mem::combat_state::grid, map = spell_map(rdram);
    // The present aim point is the fallback. It is read before the search because each trial below
    // overwrites it in the record.
    uint32_t bx = truncated_cell(recomp::load_f32(rdram, record + mem::combat_state::look_x));
    uint32_t by = truncated_cell(recomp::load_f32(rdram, record + mem::combat_state::look_y));
    // Starting at 0 with a strict comparison, a cell must take at least one more enemy than allies
    // to replace the fallback, and among equal cells the first one tried stays.
    int8_t best = 0;
    const int32_t r = static_cast<int32_t>(reach);
    for_cell_range(static_cast<int32_t>(cy) - r, static_cast<int32_t>(cy) + r, [&](int32_t y) {
        for_cell_range(static_cast<int32_t>(cx) - r, static_cast<int32_t>(cx) + r, [&](int32_t x) {
            const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
            if (abi::call(GridAreaOffGrid, rdram, ctx, grid, ux, uy, 1) != 0) return;
            // The loops run over a square around the combatant; this trims it to the cells within
            // range by cell_distance.
            if (cell_distance(rdram, ctx, cx, cy, ux, uy) > reach) return;
            // The trial cell becomes the aim point before the reach is computed, as the area's
            // reach depends on it.
            recomp::store_f32(rdram, record + mem::combat_state::look_x, static_cast<float>(x));
            recomp::store_f32(rdram, record + mem::combat_state::look_y, static_cast<float>(y));
            abi::call(ComputeCombatantReach, rdram, ctx, map, c);
            if (mem_u8(rdram, map + mem::reach_map::selected_count) == 0) return;
            const int32_t net = side_balance(rdram, ctx, map, c);
            if (net > best) best = static_cast<int8_t>(net), bx = ux & 0xFFu, by = uy & 0xFFu;
        });
    });
    // The record now holds the last cell tried, so the chosen one must be written back, as whole
    // cell numbers even when it is the fallback. The spell reach map is left with the last trial
    // too; ChooseTargetFromReach computes it again.
    recomp::store_f32(rdram, record + mem::combat_state::look_x, static_cast<float>(bx));
    recomp::store_f32(rdram, record + mem::combat_state::look_y, static_cast<float>(by));
}

GAME_FUNC(PrepareAiAction) {
    const uint32_t ai = abi::a0(ctx);
    // When the wanted attack mode differs from the present one and a weapon swap really happens,
    // the swap takes this step and no target is chosen. If no swap was made, the action goes
    // ahead.
    if (mem_u8(rdram, ai + mem::ai_record::weapon_preference) != mem_u8(rdram, ai + mem::ai_record::preference) &&
        abi::call_at(rdram, ctx, fn::PrepareAttackMode, {ai}) != 0)
        return;
    // AimAndTakeTarget has already started the turn wait when it returns 1, so this path must not
    // start it again.
    if (abi::call(AimAndTakeTarget, rdram, ctx, ai) == 1) return;
    if (abi::call(TargetStillValid, rdram, ctx, ai) == 1)
        abi::call(FaceAiTarget, rdram, ctx, ai);
    else
        end_step(rdram, ctx);
}

// The result is the reverse of ChooseTargetFromReach's: 0 means a target was taken. The area aim
// comes first because the reach maps are then computed from the new aim point.
GAME_FUNC(AimAndTakeTarget) {
    const uint32_t ai = abi::a0(ctx);
    abi::call(AimAreaAction, rdram, ctx, ai);
    if (abi::call(ChooseTargetFromReach, rdram, ctx, ai) != 0) return abi::ret(ctx, 0);
    end_step(rdram, ctx);
    abi::ret(ctx, 1);
}

GAME_FUNC(ChooseTargetFromReach) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai);
    // The combatant's cell is brought to its actor before the reaches are computed, since both
    // depend on where it stands.
    abi::call(MoveCombatantCellToActor, rdram, ctx, c);
    abi::call(ComputeCombatantReach, rdram, ctx, attack_map(rdram), c);
    abi::call(ComputeCombatantReach, rdram, ctx, spell_map(rdram), c);
    // Preference 2 puts spells and items ahead of the weapon; any other value tries the weapon
    // first. The second routine runs only if the first fails, which matters because a success
    // clears the other map.
    const bool actions_first = mem_u8(rdram, ai + mem::ai_record::preference) == 2;
    const GameFunction first = actions_first ? TakeSpellTarget : TakeAttackTarget;
    const GameFunction second = actions_first ? TakeAttackTarget : TakeSpellTarget;
    const bool taken = abi::call(first, rdram, ctx, ai) != 0 || abi::call(second, rdram, ctx, ai) != 0;
    abi::ret(ctx, taken ? 1 : 0);
}

GAME_FUNC(TakeAttackTarget) {
    const uint32_t ai = abi::a0(ctx), a = attack_map(rdram), b = spell_map(rdram);
    // Read as a signed byte, 0xFF is -1 and stands for no remembered target.
    const int32_t t = static_cast<int8_t>(mem_u8(rdram, ai + mem::ai_record::target));
    if (t != -1 && reach_candidate(rdram, a, static_cast<uint32_t>(t))) {
        // The selection computed with the map may be of someone else, so it is dropped before the
        // remembered target is selected.
        abi::call(ClearReachSelection, rdram, ctx, a);
        abi::call(SelectTarget, rdram, ctx, a, static_cast<uint32_t>(t));
        abi::call(ClearReachMap, rdram, ctx, b);
        return abi::ret(ctx, 1);
    }
    // Without a usable remembered target the map's own focus is taken and replaces the target in
    // the AI record.
    abi::ret(ctx, take_focus(rdram, ctx, ai, a, b) ? 1 : 0);
}

GAME_FUNC(TakeSpellTarget) {
    const uint32_t ai = abi::a0(ctx), a = attack_map(rdram), b = spell_map(rdram);
    const int32_t t = static_cast<int8_t>(mem_u8(rdram, ai + mem::ai_record::target));
    // The slot is checked against the bound before its four-byte entry in the selection array is
    // read.
    const auto selected = [&](uint32_t slot) {
        return slot < decision_slots(rdram) && mem_u32(rdram, b + mem::reach_map::selected + 4 * slot) != 0;
    };
    // Unlike the weapon, a spell needs its remembered target to be in the computed selection
    // already, not just among the candidates. That selection is kept as it is, so an action with
    // several targets keeps them all.
    if (t != -1 && reach_candidate(rdram, b, static_cast<uint32_t>(t)) && selected(static_cast<uint32_t>(t))) {
        abi::call(ClearReachMap, rdram, ctx, a);
        return abi::ret(ctx, 1);
    }
    abi::ret(ctx, take_focus(rdram, ctx, ai, b, a) ? 1 : 0);
}

// A remembered slot past the fight's combatants, or an empty one, is no target.
GAME_FUNC(TargetStillValid) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai);
    // The combat record gets the AI's target even when the checks below reject it.
    mem_u8(rdram, record_of(rdram) + mem::combat_state::ai_target) = mem_u8(rdram, ai + mem::ai_record::target);
    const uint32_t t = slot_target(rdram, ai);
    if (t == 0) return abi::ret(ctx, 0);
    const auto reaches = [&] { return abi::call(SpellReachesTarget, rdram, ctx, c, t) != 0; };
    const auto valid = [&] { return abi::call(IsValidTarget, rdram, ctx, c, t, 0) != 0; };
    // Either test is enough. The preference decides which runs first, and the other is called only
    // when that one fails.
    const bool ok = mem_u8(rdram, ai + mem::ai_record::preference) == 2 ? reaches() || valid() : valid() || reaches();
    abi::ret(ctx, ok ? 1 : 0);
}

// Looks the target up again from the AI record and does nothing when the slot is out of range or
// empty.
GAME_FUNC(FaceAiTarget) {
    const uint32_t ai = abi::a0(ctx);
    const uint32_t t = slot_target(rdram, ai);
    if (t != 0) abi::call(FaceCombatantToward, rdram, ctx, ai_combatant(rdram, ai), t);
}

GAME_FUNC(SpellReachHasSpecialCreature) {
    abi::ret(ctx, spell_reach_has(rdram, [&](uint32_t t) {
                 return abi::call(IsSpecialCharacter, rdram, ctx, mem_u16(rdram, character_of(rdram, t) + mem::character::id)) != 0;
             }) ? 1 : 0);
}

GAME_FUNC(SpellReachHasCompanion) {
    // The two ids are put together from the entity type bits and a number byte from game data, to
    // match the full 16-bit id in the character record.
    const uint32_t a = entity_type | mem_u8(rdram, mem::two_kinds_number_a), b = entity_type | mem_u8(rdram, mem::two_kinds_number_b);
    abi::ret(ctx, spell_reach_has(rdram, [&](uint32_t t) {
                 const uint32_t id = mem_u16(rdram, character_of(rdram, t) + mem::character::id);
                 return id == a || id == b;
             }) ? 1 : 0);
}

GAME_FUNC(SpellReachHasEffect36) {
    abi::ret(ctx, spell_reach_has(rdram, [&](uint32_t t) {
                 const uint32_t effects = mem_u32(rdram, character_of(rdram, t) + mem::character::effects);
                 if (effects == 0) return false;
                 // Only the effect's id is compared. Unlike effect_balance, this does not look at
                 // the duration, so an effect with 0xFFFFFFFF there counts as well.
                 for (uint32_t k = 0; k < slot_entry_count; k++) {
                     const uint32_t e = mem_u32(rdram, effects + 4 * k);
                     if (e != 0 && mem_u8(rdram, e + mem::status_effect::id) == marked_effect) return true;
                 }
                 return false;
             }) ? 1 : 0);
}

}  // namespace game
