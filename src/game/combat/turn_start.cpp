// A turn's start: how many cells the combatant may move (its statistic 2 against the movement
// table, the slot entries that slow or hasten it, an enemy holding it in close combat, the
// stance, the focus), the reach test between two combatants and the distances it measures,
// the cells left to move and the speed class the turn order reads.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// How far apart two combatants' actors may stand to reach each other: the larger of each
// one's two sizes, summed, and the slack.
float reach_limit(uint8_t* rdram, uint32_t actor_a, uint32_t actor_b) {
    const float a38 = recomp::load_f32(rdram, actor_a + mem::actor::spawn_size), a34 = recomp::load_f32(rdram, actor_a + mem::actor::effective_size);
    const float b34 = recomp::load_f32(rdram, actor_b + mem::actor::effective_size), b38 = recomp::load_f32(rdram, actor_b + mem::actor::spawn_size);
    const float ra = a38 < a34 ? a34 : a38;
    const float rb = b34 < b38 ? b38 : b34;
    return (rb + ra) + recomp::load_f32(rdram, mem::reach_slack);
}

uint16_t flags_of(uint8_t* rdram, uint32_t c) { return mem_u16(rdram, c + mem::combatant::flags); }

// The allowance from the movement table: one cell per threshold statistic 2 passes, the
// statistic read again at every step.
uint8_t base_allowance(uint8_t* rdram, recomp_context* ctx, uint32_t stats) {
    uint8_t moves = 0;
    while (moves < movement_steps &&
           static_cast<int32_t>(mem_u8(rdram, mem::movement_table + moves)) <
               static_cast<int32_t>(abi::call(GetStat, rdram, ctx, stats, speed_stat)))
        moves++;
    return moves;
}

// The slot entries in order: a slowing one takes its value off (leaving at least 1), a
// hastening one adds it on eight bits. A character without a slot table has none.
uint8_t apply_slot_kinds(uint8_t* rdram, uint32_t character, uint8_t moves) {
    const uint32_t table = mem_u32(rdram, character + mem::character::effects);
    if (table == 0) return moves;
    for (uint32_t i = 0; i < slot_entry_count; i++) {
        const uint32_t entry = mem_u32(rdram, table + 4 * i);
        if (entry == 0) continue;
        const uint32_t kind = mem_u8(rdram, entry + mem::status_effect::id), value = mem_u8(rdram, entry + mem::status_effect::rank);
        if (kind == slowing_kind)
            moves = value >= moves ? 1 : static_cast<uint8_t>(moves - value);
        else if (kind == hastening_kind)
            moves = static_cast<uint8_t>(moves + value);
    }
    return moves;
}

// CombatDistance worked out on values, with v0 (the last Vec2Set's y word) and f0 as its
// calls leave them; only while its callees run as built. `sqrt_in_place`: the caller asked
// once that sqrtf runs as built (f12 and f0 as it leaves them).
[[gnu::always_inline]] inline void combat_distance_direct(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t b,
                                                          bool sqrt_in_place) {
    const float dx = ld(rdram, a + mem::combatant::x) - ld(rdram, b + mem::combatant::x);
    const float dy = ld(rdram, a + mem::combatant::y) - ld(rdram, b + mem::combatant::y);
    abi::ret(ctx, mem_u32(rdram, b + mem::combatant::y));
    const float squared = dx * dx + dy * dy;
    if (sqrt_in_place) {
        recomp::set_fpr_float(ctx, 12, squared);
        abi::ret_float(ctx, sqrt_of_squares(squared));
    } else {
        abi::ret_float(ctx, call_sqrtf(rdram, ctx, squared));
    }
}
bool distance_callees_unpatched() { return unpatched({Vec2Set, Vec2Distance, Vec2Sub, Vec2Length}); }

// Whether CombatantsInReach's callees all run as built, so that its answer can be worked out
// in place: the turn start and every missile target ask it for each enemy.
bool reach_callees_unpatched() {
    return unpatched({SyncedCombatDistance, MoveCombatantCellToActor, CombatDistance}) && distance_callees_unpatched();
}

// CombatantsInReach's answer with its callees worked out in place (v0 and f0 left as the
// callees leave them; the caller sets v0). `KeepA`: `a_settled` carries from pair to pair of
// one loop that nothing was written since a was last found settled, so that a loop over the
// enemies of one fighter tests that fighter's square once, not once for every enemy; the
// caller keeps it only while nothing it runs between the pairs writes console memory.
template <bool KeepA = false>
[[gnu::always_inline]] inline bool in_reach_direct(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t b, bool still_direct,
                                                   bool sqrt_in_place, bool* a_settled = nullptr) {
    const uint32_t actor_a = actor_of(rdram, a), actor_b = actor_of(rdram, b);
    if (actor_a == 0 || actor_b == 0) return false;
    // A fighter standing still on its marked square is settled in place, without the call.
    // actor_a was read before b's footprint could be written, so it stands only while b was
    // settled; else a's own call reads it afresh.
    const bool b_settled = still_direct && still_cell_settled(rdram, ctx, b, actor_b);
    if (!b_settled) move_cell_to_actor(rdram, ctx, b, still_direct);
    if constexpr (KeepA) {
        // The settled test leaves only v0, which the distance below sets again.
        const bool a_still = b_settled && (*a_settled || still_cell_settled(rdram, ctx, a, actor_a));
        if (!a_still) move_cell_to_actor(rdram, ctx, a, still_direct);
        *a_settled = a_still;
    } else if (!b_settled || !still_cell_settled(rdram, ctx, a, actor_a)) {
        move_cell_to_actor(rdram, ctx, a, still_direct);
    }
    combat_distance_direct(rdram, ctx, a, b, sqrt_in_place);
    return abi::f0(ctx) <= reach_limit(rdram, actor_a, actor_b);
}

// NoEnemyInReach's loop over c's enemies; `KeepC`: IsDead and sqrtf run as built, so that
// nothing between the pairs writes and c's square found settled stays so from enemy to enemy.
template <bool KeepC>
void no_enemy_in_reach(uint8_t* rdram, recomp_context* ctx, uint32_t c, bool direct, bool still_direct, bool sqrt_in_place) {
    const uint32_t record = record_of(rdram);
    const uint32_t side = flags_of(rdram, c) & mem::combatant::flag_hostile;
    bool c_settled = false;
    for (uint32_t i = 0; i < mem_u8(rdram, record + mem::combat_state::slot_count); i++) {
        const uint32_t o = mem_u32(rdram, record + mem::combat_state::combatants + 4 * i);
        if (o == 0 || o == c) continue;
        if (abi::call(IsDead, rdram, ctx, character_of(rdram, o)) != 0) continue;
        const uint32_t flags = flags_of(rdram, o);
        if ((flags & mem::combatant::flag_in_fight) == 0 || (flags & mem::combatant::flag_hostile) == side) continue;
        if (direct ? in_reach_direct<KeepC>(rdram, ctx, c, o, still_direct, sqrt_in_place, &c_settled)
                   : abi::call(CombatantsInReach, rdram, ctx, c, o) != 0) {
            abi::ret(ctx, 0);
            return;
        }
    }
    abi::ret(ctx, 1);
}

}  // namespace

GAME_FUNC(CombatantTurnStep) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t character = character_of(rdram, c);
    uint8_t moves = base_allowance(rdram, ctx, mem_u32(rdram, character + mem::character::stats));
    moves = apply_slot_kinds(rdram, character, moves);
    mem_u8(rdram, c + mem::combatant::moves) = moves;
    abi::call(CombatantClearFlags, rdram, ctx, c, mem::combatant::flag_engaged);

    if (abi::call(NoEnemyInReach, rdram, ctx, c) != 0) {
        if ((flags_of(rdram, c) & mem::combatant::flag_stance) != 0) {
            if (moves > 1) moves = 1;
        } else if (abi::call_at(rdram, ctx, fn::IsNearMarkedCombatant, {c}) != 0) {
            const uint32_t record = record_of(rdram);
            if (mem_u32(rdram, record + mem::combat_state::current) == c && mem_u8(rdram, c + mem::combatant::actor_slot) != mem_u8(rdram, mem::fight_marked_a)) {
                format_named_text(rdram, ctx, text_hold_focus, mem_u32(rdram, character + mem::character::name));
                show_message_buffer(rdram, ctx);
            }
            moves = 1;
        }
    } else {
        abi::call(CombatantSetFlags, rdram, ctx, c, mem::combatant::flag_engaged);
        if (moves > 1) moves = 1;
        if ((flags_of(rdram, c) & mem::combatant::flag_stance) != 0) abi::call(EndStance, rdram, ctx, c);
    }
    if (moves > movement_cap) moves = movement_cap;
    if (mem_u16(rdram, character + mem::character::id) == (entity_type | mem_u8(rdram, mem::immobile_number))) moves = 0;
    mem_u8(rdram, c + mem::combatant::moves) = moves;
}

GAME_FUNC(NoEnemyInReach) {
    const uint32_t c = abi::a0(ctx);
    const bool direct = unpatched({CombatantsInReach}) && reach_callees_unpatched();
    const bool still_direct = still_cell_callees_unpatched(), sqrt_in_place = unpatched({sqrtf});
    if (direct && sqrt_in_place && unpatched(IsDead))
        no_enemy_in_reach<true>(rdram, ctx, c, direct, still_direct, sqrt_in_place);
    else
        no_enemy_in_reach<false>(rdram, ctx, c, direct, still_direct, sqrt_in_place);
}

GAME_FUNC(CombatantsInReach) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    const uint32_t actor_a = actor_of(rdram, a), actor_b = actor_of(rdram, b);
    if (actor_a == 0 || actor_b == 0) {
        abi::ret(ctx, 0);
        return;
    }
    if (reach_callees_unpatched()) {
        abi::ret(ctx, in_reach_direct(rdram, ctx, a, b, still_cell_callees_unpatched(), unpatched({sqrtf})) ? 1 : 0);
        return;
    }
    abi::call(SyncedCombatDistance, rdram, ctx, a, b);
    abi::ret(ctx, abi::f0(ctx) <= reach_limit(rdram, actor_a, actor_b) ? 1 : 0);
}

GAME_FUNC(SyncedCombatDistance) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    abi::call(MoveCombatantCellToActor, rdram, ctx, b);
    abi::call(MoveCombatantCellToActor, rdram, ctx, a);
    abi::call(CombatDistance, rdram, ctx, a, b);
}

GAME_FUNC(CombatDistance) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    // Every reach test measures this; while the vector routines run as built it is worked out
    // on values.
    if (distance_callees_unpatched()) {
        combat_distance_direct(rdram, ctx, a, b, unpatched({sqrtf}));
        return;
    }
    StackFrame locals(ctx, 0x28);
    const uint32_t p = locals.base() + 0x10, q = locals.base() + 0x18;
    abi::call(Vec2Set, rdram, ctx, p, mem_u32(rdram, a + mem::combatant::x), mem_u32(rdram, a + mem::combatant::y));
    abi::call(Vec2Set, rdram, ctx, q, mem_u32(rdram, b + mem::combatant::x), mem_u32(rdram, b + mem::combatant::y));
    abi::call(Vec2Distance, rdram, ctx, p, q);
}

GAME_FUNC(CombatantMovesLeft) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t x = abi::call(Vec2RoundX, rdram, ctx, c), y = abi::call(Vec2RoundY, rdram, ctx, c);
    const uint32_t x2 = abi::call(Vec2RoundX2, rdram, ctx, c), y2 = abi::call(Vec2RoundY2, rdram, ctx, c);
    const uint32_t d = abi::call(GridDistance, rdram, ctx, x, y, x2, y2) & 0xFFu;
    const uint32_t moves = mem_u8(rdram, c + mem::combatant::moves);
    abi::ret(ctx, d < moves ? moves - d : 0);
}

GAME_FUNC(CombatantSpeedClass) {
    const uint32_t c = abi::a0(ctx);
    const int32_t v = static_cast<int8_t>(abi::call(GetBaseStat, rdram, ctx, stats_of(rdram, c), speed_stat));
    const bool alternate = mem_u32(rdram, record_of(rdram) + mem::combat_state::alternate) != 0;
    uint32_t k;
    if (v <= 0)
        k = 0;
    else if (v <= 17)
        k = 1;
    else if (v <= 24)
        k = alternate ? 2 : 1;
    else if (v <= 29)
        k = 2;
    else if (v <= 34)
        k = alternate ? 3 : 2;
    else
        k = 3;
    abi::ret(ctx, k);
}

}  // namespace game
