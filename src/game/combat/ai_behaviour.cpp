// How a game-steered combatant decides its turn: the behaviour routine its AI record names
// fills the candidate list and sorts the option it wants into entry 0; the driver turns that
// entry into the target, the action source and the destination cell. The routines are short
// recipes of the candidate builders and scorers; the six action-first ones try the
// combatant's spells and items before moving or striking.
#include "memory/prelude.h"
#include "combat/ai_local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

void sort_best_first(uint8_t* rdram, recomp_context* ctx) { abi::call(SortCandidateList, rdram, ctx, 0); }
void sort_lowest_first(uint8_t* rdram, recomp_context* ctx) { abi::call(SortCandidateList, rdram, ctx, 1); }
void free_list(uint8_t* rdram, recomp_context* ctx) { abi::call(FreeCandidateList, rdram, ctx); }
void score_by_distance(uint8_t* rdram, recomp_context* ctx, uint32_t ai, uint32_t allies_add) {
    abi::call(ScoreByDistance, rdram, ctx, ai, allies_add);
}
uint32_t mode_of(uint8_t* rdram, uint32_t ai) { return mem_u8(rdram, ai_combatant(rdram, ai) + mem::combatant::attack_mode); }
void set_mode(uint8_t* rdram, uint32_t ai, uint32_t mode) {
    mem_u8(rdram, ai_combatant(rdram, ai) + mem::combatant::attack_mode) = static_cast<uint8_t>(mode);
}
void set_preference(uint8_t* rdram, uint32_t ai, uint8_t p) { mem_u8(rdram, ai + mem::ai_record::weapon_preference) = p; }
uint32_t entry0_score(uint8_t* rdram) { return mem_u8(rdram, candidate_entry(rdram, 0) + mem::ai_candidate::score); }

// The cells the combatant can strike from with `mode`, and (`scored`) their worth, best first;
// the mode put back after.
void attack_cells_in_mode(uint8_t* rdram, recomp_context* ctx, uint32_t ai, uint32_t mode, bool scored) {
    const uint32_t m = mode_of(rdram, ai);
    set_mode(rdram, ai, mode);
    abi::call(ListAttackCells, rdram, ctx, ai);
    if (scored) {
        abi::call(ScoreAttackPositions, rdram, ctx, ai);
        sort_best_first(rdram, ctx);
    }
    set_mode(rdram, ai, m);
}

// The safe cells sorted unthreatened first; an unthreatened best keeps its group. `archer_b`
// scores that group (or the whole list) by distance either way; otherwise a threatened best
// makes the farthest cell win.
void rank_safe_cells(uint8_t* rdram, recomp_context* ctx, uint32_t ai, bool archer_b) {
    sort_lowest_first(rdram, ctx);
    const bool unthreatened = entry0_score(rdram) == 0;
    if (unthreatened) abi::call(KeepTopCandidates, rdram, ctx);
    if (unthreatened || archer_b) {
        score_by_distance(rdram, ctx, ai, 1);
        sort_lowest_first(rdram, ctx);
    } else {
        score_by_distance(rdram, ctx, ai, 0);
        sort_best_first(rdram, ctx);
    }
}

void away_from_enemies(uint8_t* rdram, recomp_context* ctx, uint32_t ai) {
    abi::call(ListLiveEnemies, rdram, ctx, ai);
    abi::call(PickCellAwayFromEnemies, rdram, ctx, ai);
}

// The archer's recipe: free of enemies it keeps its distance (the hand weapon asks for the
// missile weapon and walks away); held in reach it strikes with the hand weapon.
void archer(uint8_t* rdram, recomp_context* ctx, uint32_t ai, bool archer_b) {
    const uint32_t c = ai_combatant(rdram, ai);
    if (abi::call(NoEnemyInReach, rdram, ctx, c) == 0) {
        attack_cells_in_mode(rdram, ctx, ai, mode_hand, true);
        set_preference(rdram, ai, wish_hand);
        return;
    }
    if (mode_of(rdram, ai) == mode_hand) {
        away_from_enemies(rdram, ctx, ai);
        set_preference(rdram, ai, wish_missile);
        return;
    }
    abi::call(ListSafeCellsPerTarget, rdram, ctx, ai);
    if (candidate_count(rdram) != 0) return rank_safe_cells(rdram, ctx, ai, archer_b);
    free_list(rdram, ctx);
    if (archer_b)
        away_from_enemies(rdram, ctx, ai);
    else
        abi::call(AiApproachNearest, rdram, ctx, ai);
}

// The strike from the cells of the current mode. Without any cell, `any_enemy` strikes at
// whichever enemy scores best; otherwise the live enemies themselves are scored.
void melee(uint8_t* rdram, recomp_context* ctx, uint32_t ai, bool any_enemy) {
    abi::call(ListAttackCells, rdram, ctx, ai);
    const bool none = candidate_count(rdram) == 0;
    if (none) free_list(rdram, ctx);
    if (none && any_enemy) {
        abi::call(AiAttackAnyEnemy, rdram, ctx, ai);
    } else {
        if (none) abi::call(ListLiveEnemies, rdram, ctx, ai);
        abi::call(ScoreAttackPositions, rdram, ctx, ai);
        sort_best_first(rdram, ctx);
    }
    set_preference(rdram, ai, wish_hand);
}

// The action-first routines: the actions when any is worth it, else `fallback`.
bool actions_first(uint8_t* rdram, recomp_context* ctx, uint32_t ai) {
    if (abi::call(TryAiActions, rdram, ctx, ai) != 0) return true;
    free_list(rdram, ctx);
    return false;
}

}  // namespace

GAME_FUNC(RunAiBehaviour) {
    const uint32_t ai = abi::a0(ctx), px = abi::a1(ctx), py = abi::a2(ctx);
    const uint32_t c = ai_combatant(rdram, ai);
    const uint32_t code = mem_u8(rdram, ai + mem::ai_record::behaviour);
    abi::call_at(rdram, ctx, mem_u32(rdram, mem::behaviour_table + mem::behaviour_entry::size * code + mem::behaviour_entry::routine), {ai});

    uint32_t x = 0, y = 0, action = 0, target = 0;
    if (candidate_count(rdram) != 0) {
        const uint32_t e = candidate_entry(rdram, 0);
        x = mem_u8(rdram, e + mem::ai_candidate::x), y = mem_u8(rdram, e + mem::ai_candidate::y);
        action = mem_u8(rdram, e + mem::ai_candidate::action), target = mem_u32(rdram, e + mem::ai_candidate::combatant);
        if (action != 0) mem_u8(rdram, e + mem::ai_candidate::action) = static_cast<uint8_t>(action - 1);
    }
    mem_u8(rdram, ai + mem::ai_record::target) = target != 0 ? mem_u8(rdram, target + mem::combatant::actor_slot) : no_index;
    if (action != 0) {
        const uint32_t k = action - 1, ch = character_of(rdram, c);
        mem_u8(rdram, ch + mem::character::source_index) = mem_u8(rdram, mem::slot_source_index + k);
        mem_u8(rdram, ch + mem::character::spell_source) = mem_u8(rdram, mem::slot_source_kind + k);
    }
    mem_u8(rdram, px) = static_cast<uint8_t>(x);
    mem_u8(rdram, py) = static_cast<uint8_t>(y);
    free_list(rdram, ctx);

    // The world can hold the focus on this combatant: it then heads for combatant 0.
    if (mem_u8(rdram, mem::fight_marked_a) != mem_u8(rdram, c + mem::combatant::actor_slot)) return;
    if (abi::call_at(rdram, ctx, fn::PartyHasWardItem, {}) == 0) return;
    const uint32_t first = slot_combatant(rdram, 0);
    if (first == 0) return;
    mem_u8(rdram, px) = static_cast<uint8_t>(cell_x(rdram, ctx, first));
    mem_u8(rdram, py) = static_cast<uint8_t>(cell_y(rdram, ctx, first));
}

GAME_FUNC(TryAiActions) {
    const uint32_t ai = abi::a0(ctx);
    abi::call(ListActionCandidates, rdram, ctx, ai);
    if (candidate_count(rdram) == 0) return abi::ret(ctx, 0);
    sort_best_first(rdram, ctx);
    abi::call(KeepTopCandidates, rdram, ctx);
    score_by_distance(rdram, ctx, ai, 1);
    sort_lowest_first(rdram, ctx);
    abi::ret(ctx, 1);
}

GAME_FUNC(AiApproachNearest) {
    const uint32_t ai = abi::a0(ctx);
    abi::call(ListLiveEnemies, rdram, ctx, ai);
    score_by_distance(rdram, ctx, ai, 1);
    sort_lowest_first(rdram, ctx);
}

GAME_FUNC(AiAttackAnyEnemy) {
    const uint32_t ai = abi::a0(ctx);
    abi::call(ListLiveEnemies, rdram, ctx, ai);
    abi::call(ScoreAttackPositions, rdram, ctx, ai);
    sort_best_first(rdram, ctx);
}

GAME_FUNC(AiNearestAttackCell) {
    const uint32_t ai = abi::a0(ctx);
    abi::call(ListAttackCells, rdram, ctx, ai);
    if (candidate_count(rdram) == 0) {
        free_list(rdram, ctx);
        const uint32_t m = mode_of(rdram, ai);
        attack_cells_in_mode(rdram, ctx, ai, m == mode_hand ? mode_missile : mode_hand, false);
        if (candidate_count(rdram) != 0) {
            set_preference(rdram, ai, m == mode_hand ? wish_missile : wish_hand);
        } else {
            free_list(rdram, ctx);
            abi::call(ListLiveEnemies, rdram, ctx, ai);
        }
    }
    score_by_distance(rdram, ctx, ai, 1);
    sort_lowest_first(rdram, ctx);
}

GAME_FUNC(AiArcher) { archer(rdram, ctx, abi::a0(ctx), false); }

GAME_FUNC(AiActionOrApproach) {
    const uint32_t ai = abi::a0(ctx);
    if (!actions_first(rdram, ctx, ai)) abi::call(AiApproachNearest, rdram, ctx, ai);
}

GAME_FUNC(AiActionOrMelee) {
    const uint32_t ai = abi::a0(ctx);
    if (!actions_first(rdram, ctx, ai)) melee(rdram, ctx, ai, true);
}

GAME_FUNC(AiActionOrArcher) {
    const uint32_t ai = abi::a0(ctx);
    if (!actions_first(rdram, ctx, ai)) archer(rdram, ctx, ai, false);
}

GAME_FUNC(AiActionOrAttackEnemy) {
    const uint32_t ai = abi::a0(ctx);
    if (!actions_first(rdram, ctx, ai)) abi::call(AiAttackAnyEnemy, rdram, ctx, ai);
}

GAME_FUNC(AiActionOrMeleeB) {
    const uint32_t ai = abi::a0(ctx);
    if (!actions_first(rdram, ctx, ai)) melee(rdram, ctx, ai, false);
}

GAME_FUNC(AiActionOrArcherB) {
    const uint32_t ai = abi::a0(ctx);
    if (!actions_first(rdram, ctx, ai)) archer(rdram, ctx, ai, true);
}

}  // namespace game
