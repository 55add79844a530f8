// The reach maps: which combat slots the weapon attack (kind 0) or the spell or item in use
// (kind 1) of the combatant whose turn it is can target, which are selected, which one the
// camera and cursor show, and the cursor's walk along the cursor order.
#include "memory/prelude.h"
#include "combat/local.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// A slot past the map's end counts as not selected, so UnselectTarget given a stale or foreign
// slot number changes nothing.
bool selected(uint8_t* rdram, uint32_t map, uint32_t slot) {
    return slot < std::min(reach_slots(rdram), mem::combat_state::max_slots) && mem_u32(rdram, map + mem::reach_map::selected + 4 * slot) != 0;
}
uint32_t remembered_target(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, c + mem::combatant::target); }
uint32_t combatant_at(uint8_t* rdram, uint32_t slot) {
    return mem_u32(rdram, record_of(rdram) + mem::combat_state::combatants + 4 * slot);
}
void clear_words(uint8_t* rdram, uint32_t at, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) mem_u32(rdram, at + 4 * i) = 0;
}
// The sum is cut to a byte, so a step of -1 on 0 would leave 255; UnselectTarget therefore tests
// the slot before it counts down.
void bump(uint8_t* rdram, uint32_t at, int32_t by) { mem_u8(rdram, at) = static_cast<uint8_t>(mem_u8(rdram, at) + by); }

// Marks every slot whose combatant passes `test` as a candidate; empty slots are skipped.
void find_candidates(uint8_t* rdram, recomp_context* ctx, uint32_t map, uint32_t c, GameFunction test, uint32_t flag) {
    const uint32_t n = reach_slots(rdram);
    // The second bound keeps the writes inside the map's fixed arrays, whatever number of slots
    // reach_slots gives.
    for (uint32_t i = 0; i < n && i < mem::combat_state::max_slots; i++) {
        const uint32_t b = combatant_at(rdram, i);
        if (b == 0 || abi::call(test, rdram, ctx, c, b, flag) == 0) continue;
        mem_u32(rdram, map + mem::reach_map::candidates + 4 * i) = 1;
        // The count only matches the candidate marks if the map was cleared first, as the callers
        // of both Find functions here do.
        bump(rdram, map + mem::reach_map::count, 1);
    }
}

// The s32 slot argument (a1) of a focus or a switch: false, with the answer 0, when it
// names no candidate.
bool candidate_argument(uint8_t* rdram, recomp_context* ctx, uint32_t map, uint32_t& slot) {
    // Read as signed so that a negative remembered target is turned down before it can become a
    // huge slot number. On success no answer is set; that is left to the caller.
    const int32_t i = static_cast<int32_t>(abi::a1(ctx));
    if (i < 0 || !reach_candidate(rdram, map, static_cast<uint32_t>(i))) {
        abi::ret(ctx, 0);
        return false;
    }
    slot = static_cast<uint32_t>(i);
    return true;
}

}  // namespace

// The kind is set once here and survives ClearReachMap, so ComputeCombatantReach can clear the map
// and still know which search to run.
GAME_FUNC(InitReachMap) {
    const uint32_t map = abi::a0(ctx);
    mem_u8(rdram, map + mem::reach_map::kind) = static_cast<uint8_t>(abi::a1(ctx));
    abi::call(ClearReachMap, rdram, ctx, map);
}

// Leaves the limit at 0, which makes SelectTarget refuse every slot until one of the Find
// functions has set a new limit. The focus is lost too, so callers that want to return to it read
// it beforehand.
GAME_FUNC(ClearReachMap) {
    const uint32_t map = abi::a0(ctx);
    for (uint32_t at : {mem::reach_map::focus, mem::reach_map::count, mem::reach_map::selected_count, mem::reach_map::limit, mem::reach_map::cursor}) mem_u8(rdram, map + at) = 0;
    const uint32_t n = std::min(reach_slots(rdram), mem::combat_state::max_slots);
    clear_words(rdram, map + mem::reach_map::candidates, n);
    clear_words(rdram, map + mem::reach_map::selected, n);
    for (uint32_t i = 0; i < n; i++) mem_u8(rdram, map + mem::reach_map::order + i) = 0;
}

// Candidates, order, limit and focus stay, so targets can be chosen again without a new search.
GAME_FUNC(ClearReachSelection) {
    const uint32_t map = abi::a0(ctx);
    clear_words(rdram, map + mem::reach_map::selected, std::min(reach_slots(rdram), mem::combat_state::max_slots));
    mem_u8(rdram, map + mem::reach_map::selected_count) = 0;
}

// Works on a bare array of words, not on a reach map: the caller's array must hold reach_slots
// words.
GAME_FUNC(ClearSlotWords) { clear_words(rdram, abi::a0(ctx), reach_slots(rdram)); }

GAME_FUNC(SelectTarget) {
    const uint32_t map = abi::a0(ctx), slot = abi::a1(ctx) & 0xFFu;
    const uint32_t count = mem_u8(rdram, map + mem::reach_map::selected_count);
    // With a limit of 1 and one slot selected this refuses every other slot, which is why the
    // functions that move the selection unselect the old focus first.
    if (count >= mem_u8(rdram, map + mem::reach_map::limit) || !reach_candidate(rdram, map, slot) || selected(rdram, map, slot)) {
        abi::ret(ctx, 0);
        return;
    }
    // Only the first selection moves the focus; later ones in a multiple selection leave it where
    // it is.
    if (count == 0) mem_u8(rdram, map + mem::reach_map::focus) = static_cast<uint8_t>(slot);
    mem_u32(rdram, map + mem::reach_map::selected + 4 * slot) = 1;
    bump(rdram, map + mem::reach_map::selected_count, 1);
    abi::ret(ctx, 1);
}

// The focus still names the slot afterwards; callers that move on write the new focus themselves.
GAME_FUNC(UnselectTarget) {
    const uint32_t map = abi::a0(ctx), slot = abi::a1(ctx) & 0xFFu;
    if (!selected(rdram, map, slot)) {
        abi::ret(ctx, 0);
        return;
    }
    mem_u32(rdram, map + mem::reach_map::selected + 4 * slot) = 0;
    bump(rdram, map + mem::reach_map::selected_count, -1);
    abi::ret(ctx, 1);
}

// Selects without looking at what is selected already: the focus ends on the last one taken.
GAME_FUNC(AutoSelectTargets) {
    const uint32_t map = abi::a0(ctx);
    const uint32_t n = reach_slots(rdram), limit = mem_u8(rdram, map + mem::reach_map::limit);
    if (mem_u8(rdram, map + mem::reach_map::count) == 0 || n == 0 || mem_u8(rdram, map + mem::reach_map::selected_count) >= limit) return;
    // Takes candidates in rising slot order until the limit is reached. With candidates 4, 5 and 7
    // and a limit of 2 it selects 4 and 5 and the focus ends on 5.
    for (uint32_t i = 0; i < n && i < mem::combat_state::max_slots && mem_u8(rdram, map + mem::reach_map::selected_count) < limit; i++) {
        if (!reach_candidate(rdram, map, i)) continue;
        mem_u32(rdram, map + mem::reach_map::selected + 4 * i) = 1;
        mem_u8(rdram, map + mem::reach_map::focus) = static_cast<uint8_t>(i);
        bump(rdram, map + mem::reach_map::selected_count, 1);
    }
}

GAME_FUNC(ComputeCombatantReach) {
    const uint32_t map = abi::a0(ctx), c = abi::a1(ctx);
    // Must be read before the clear, which sets the focus to 0.
    const uint32_t previous = mem_u8(rdram, map + mem::reach_map::focus);
    abi::call(ClearReachMap, rdram, ctx, map);
    if (mem_u8(rdram, map + mem::reach_map::kind) == reach_spell) {
        // Leaving here, or at the attack mode test below, keeps the map empty: no candidates, no
        // selection and a limit of 0.
        if (mem_u8(rdram, character_of(rdram, c) + mem::character::spell_source) == 0) return;
        abi::call(FindSpellCandidates, rdram, ctx, map, c);
    } else {
        if (mem_u8(rdram, c + mem::combatant::attack_mode) == mode_none && abi::call(CombatantHelpMode, rdram, ctx, c) == 0) return;
        abi::call(FindAttackCandidates, rdram, ctx, map, c);
    }
    // The automatic choice comes first so that something is selected even if neither old target
    // can be restored. With candidates 4 and 6, a limit of 1 and 6 remembered, slot 4 is selected
    // here and RestoreTargetSelection then moves the selection to 6.
    abi::call(AutoSelectTargets, rdram, ctx, map);
    abi::call(RestoreTargetSelection, rdram, ctx, map, c, previous);
}

GAME_FUNC(FindAttackCandidates) {
    const uint32_t map = abi::a0(ctx), c = abi::a1(ctx);
    find_candidates(rdram, ctx, map, c, IsValidTarget, 0);
    // A weapon attack has one target, however many candidates were found.
    mem_u8(rdram, map + mem::reach_map::limit) = 1;
}

GAME_FUNC(FindSpellCandidates) {
    const uint32_t map = abi::a0(ctx), c = abi::a1(ctx);
    find_candidates(rdram, ctx, map, c, SpellReachesTarget, 0);
    // A target count equal to the number of slots is replaced by the number of candidates. With 12
    // slots, a count of 12 and 5 candidates the limit becomes 5, while a count of 3 stays 3 even
    // if only 2 candidates exist.
    const uint32_t limit = abi::call(SpellTargetCount, rdram, ctx, c) & 0xFFu;
    mem_u8(rdram, map + mem::reach_map::limit) =
        static_cast<uint8_t>(limit == reach_slots(rdram) ? mem_u8(rdram, map + mem::reach_map::count) : limit);
}

GAME_FUNC(RestoreTargetSelection) {
    const uint32_t map = abi::a0(ctx), c = abi::a1(ctx), previous = abi::a2(ctx);
    // With room for several targets the automatic selection stands; moving a single focus would
    // only break it up.
    if (mem_u8(rdram, map + mem::reach_map::limit) >= 2) return;
    // The combatant's own remembered target goes before the map's earlier focus. If both are
    // refused, the selection stays as it was.
    if (abi::call(SwitchTarget, rdram, ctx, map, remembered_target(rdram, c)) == 0)
        abi::call(SwitchTarget, rdram, ctx, map, previous);
}

// Moves a single selection to another candidate. The old focus is unselected first because
// SelectTarget refuses once the limit is reached. The answer is 1 for any candidate, also when it
// already was the focus and nothing changed.
GAME_FUNC(SwitchTarget) {
    const uint32_t map = abi::a0(ctx);
    uint32_t slot;
    if (!candidate_argument(rdram, ctx, map, slot)) return;
    const uint32_t focus = mem_u8(rdram, map + mem::reach_map::focus);
    if (slot != focus) {
        abi::call(UnselectTarget, rdram, ctx, map, focus);
        mem_u8(rdram, map + mem::reach_map::focus) = static_cast<uint8_t>(slot);
        abi::call(SelectTarget, rdram, ctx, map, slot);
    }
    abi::ret(ctx, 1);
}

// Like SwitchTarget, but it goes by whether the slot is selected and also keeps the cursor in step
// with the order, so OrderTargets has to run before it. A slot already selected leaves focus and
// cursor alone.
GAME_FUNC(FocusTarget) {
    const uint32_t map = abi::a0(ctx);
    uint32_t slot;
    if (!candidate_argument(rdram, ctx, map, slot)) return;
    if (!selected(rdram, map, slot)) {
        abi::call(UnselectTarget, rdram, ctx, map, mem_u8(rdram, map + mem::reach_map::focus));
        const uint32_t count = mem_u8(rdram, map + mem::reach_map::count);
        // Finds the slot's place in the order: with 6, 4, 7 and slot 4 the cursor becomes 1. A
        // slot not listed gives the count itself, from which CycleTarget wraps back into range.
        uint32_t p = 0;
        while (p < count && mem_u8(rdram, map + mem::reach_map::order + p) != slot) p++;
        mem_u8(rdram, map + mem::reach_map::cursor) = static_cast<uint8_t>(p);
        mem_u8(rdram, map + mem::reach_map::focus) = static_cast<uint8_t>(slot);
        abi::call(SelectTarget, rdram, ctx, map, slot);
    }
    abi::ret(ctx, 1);
}

GAME_FUNC(RefreshAttackTargets) {
    const uint32_t map = abi::a0(ctx), c = abi::a1(ctx);
    const uint32_t previous = mem_u8(rdram, map + mem::reach_map::focus);
    abi::call(ClearReachMap, rdram, ctx, map);
    abi::call(FindAttackCandidates, rdram, ctx, map, c);
    // Without candidates the current actor is left as it was.
    if (mem_u8(rdram, map + mem::reach_map::count) == 0) return;
    // The order must exist before FocusTarget looks the slot up in it.
    abi::call(OrderTargets, rdram, ctx, map, c);
    if (abi::call(FocusTarget, rdram, ctx, map, remembered_target(rdram, c)) == 0)
        abi::call(FocusTarget, rdram, ctx, map, previous);
    abi::call(FocusSlotActor, rdram, ctx, mem_u8(rdram, map + mem::reach_map::focus));
}

GAME_FUNC(RefreshAttackTargetsAndLook) {
    const uint32_t map = abi::a0(ctx);
    abi::call(RefreshAttackTargets, rdram, ctx, map, abi::a1(ctx));
    // LookAtSlot takes the slot as its second argument and does not read the first. Without
    // candidates the focus is the cleared 0, so slot 0 is looked at.
    abi::call(LookAtSlot, rdram, ctx, 0, mem_u8(rdram, map + mem::reach_map::focus));
}

GAME_FUNC(RefreshSpellTargets) {
    const uint32_t map = abi::a0(ctx), c = abi::a1(ctx);
    abi::call(ClearReachMap, rdram, ctx, map);
    abi::call(FindSpellCandidates, rdram, ctx, map, c);
    if (mem_u8(rdram, map + mem::reach_map::count) == 0) return;
    // For several targets there is no cursor order to walk. With a limit of 3, two candidates are
    // both taken by AutoSelectTargets, while five leave the choice to SelectNearestTargets.
    if ((abi::call(SpellTargetCount, rdram, ctx, c) & 0xFFu) > 1) {
        if (mem_u8(rdram, map + mem::reach_map::count) < mem_u8(rdram, map + mem::reach_map::limit))
            abi::call(AutoSelectTargets, rdram, ctx, map);
        else
            abi::call(SelectNearestTargets, rdram, ctx, map, c);
        return;
    }
    abi::call(OrderTargets, rdram, ctx, map, c);
    // Only the remembered target is tried; the focus from before the clear is not kept here,
    // unlike in RefreshAttackTargets.
    abi::call(FocusTarget, rdram, ctx, map, remembered_target(rdram, c));
}

// Without candidates there is nowhere to move: the cursor stays.
GAME_FUNC(CycleTarget) {
    const uint32_t map = abi::a0(ctx);
    // The step is a signed byte, so 0xFF moves back by one.
    const int32_t step = static_cast<int8_t>(abi::a1(ctx) & 0xFFu);
    const int32_t count = mem_u8(rdram, map + mem::reach_map::count);
    if (count <= 1) return;
    // Has to happen while the focus still names the old slot, and before SelectTarget, which would
    // refuse at a limit of 1.
    abi::call(UnselectTarget, rdram, ctx, map, mem_u8(rdram, map + mem::reach_map::focus));
    int32_t p = static_cast<int32_t>(mem_u8(rdram, map + mem::reach_map::cursor)) + step;
    // Overshooting either end lands on the opposite end, not on a remainder. With 3 candidates,
    // cursor 2 and step 1 gives 0, and cursor 0 and step -1 gives 2.
    if (p < 0) p = count - 1;
    if (p >= count) p = 0;
    const uint32_t slot = mem_u8(rdram, map + mem::reach_map::order + static_cast<uint32_t>(p));
    mem_u8(rdram, map + mem::reach_map::focus) = static_cast<uint8_t>(slot);
    abi::call(SelectTarget, rdram, ctx, map, slot);
    mem_u8(rdram, map + mem::reach_map::cursor) = static_cast<uint8_t>(p);
}

GAME_FUNC(CycleTargetAndFocus) {
    const uint32_t map = abi::a0(ctx), step = abi::a1(ctx);
    if (mem_u8(rdram, map + mem::reach_map::count) == 0 || mem_u32(rdram, record_of(rdram) + mem::combat_state::current) == 0) return;
    // With a single candidate this changes nothing, but its actor is still made the current one
    // below.
    abi::call(CycleTarget, rdram, ctx, map, step);
    abi::call(FocusSlotActor, rdram, ctx, mem_u8(rdram, map + mem::reach_map::focus));
}

GAME_FUNC(CycleTargetAndLook) {
    const uint32_t map = abi::a0(ctx), step = abi::a1(ctx);
    const uint32_t count = mem_u8(rdram, map + mem::reach_map::count);
    if (count == 0) return;
    // CycleTarget does nothing for one candidate, so this makes sure that it is selected; if the
    // limit is already reached, nothing changes.
    if (count == 1)
        abi::call(AutoSelectTargets, rdram, ctx, map);
    else
        abi::call(CycleTarget, rdram, ctx, map, step);
    abi::call(LookAtSlot, rdram, ctx, 0, mem_u8(rdram, map + mem::reach_map::focus));
}

GAME_FUNC(CycleSpellTarget) {
    const uint32_t map = abi::a0(ctx), step = abi::a1(ctx);
    const uint32_t count = mem_u8(rdram, map + mem::reach_map::count);
    const uint32_t c = mem_u32(rdram, record_of(rdram) + mem::combat_state::current);
    if (count == 0 || c == 0) return;
    // Spells with several targets are not cycled, since moving the focus would unselect one of
    // them.
    if ((abi::call(SpellTargetCount, rdram, ctx, c) & 0xFFu) > 1 || count == 1) return;
    abi::call(CycleTarget, rdram, ctx, map, step);
    abi::call(FocusSlotActor, rdram, ctx, mem_u8(rdram, map + mem::reach_map::focus));
}

GAME_FUNC(FocusSlotActor) {
    const uint32_t actor = mem_u32(rdram, mem::combat_actor_table + 4 * (abi::a0(ctx) & 0xFFu));
    // A slot without an actor keeps the current actor.
    if (actor != 0) abi::call_at(rdram, ctx, fn::SetCurrentActor, {actor});
}

GAME_FUNC(LookAtSlot) {
    const uint32_t actor = mem_u32(rdram, mem::combat_actor_table + 4 * (abi::a1(ctx) & 0xFFu));
    if (actor == 0) return;
    const uint32_t record = record_of(rdram);
    // The words are copied as raw bits, without a float conversion. The look point has two
    // coordinates, taken from the position's first and third words; the one at +4 is left out.
    mem_u32(rdram, record + mem::combat_state::look_x) = mem_u32(rdram, actor + mem::actor::position);
    mem_u32(rdram, record + mem::combat_state::look_y) = mem_u32(rdram, actor + mem::actor::position + 8);
}

}  // namespace game
