// Each round's turns ordered by the tie-break ranks inside their phases, and the next round's
// order foretold for the turn-order strip. A combatant acts one to three times a round; its
// turns-per-round class says in which phases (0 to 3), and the game builds the list phase by
// phase.
#include <algorithm>

#include "local.h"
#include "memory/memory.h"
#include "recomp/sections.h"

namespace morva::menus_hud {

namespace {

constexpr uint32_t kMaxCombatants = 32, kMinList = 2, kMaxList = 96;

// The phases of a class's 1st, 2nd and 3rd turn; -1: no further turn.
constexpr int8_t kTurnPhases[4][3] = {{0, -1, 0}, {3, -1, 0}, {2, 3, -1}, {1, 2, 3}};

bool g_warned = false;

uint32_t combatant_at(uint8_t* rdram, uint32_t record, uint32_t index) {
    return recomp::mem_u32(rdram, record + game::mem::combat_state::combatants + 4 * index);
}

// The round's list in phase groups ordered by rank, or false when it is not in the groups the
// classes make.
bool regroup_list(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint32_t list, uint32_t length) {
    const uint32_t n = std::min<uint32_t>(recomp::mem_u8(rdram, record + game::mem::combat_state::slot_count), kMaxCombatants);
    uint8_t turns[kMaxCombatants] = {};
    uint8_t indices[kMaxList], phases[kMaxList];
    for (uint32_t p = 0; p < length; p++) {
        const uint8_t i = recomp::mem_u8(rdram, list + p);
        if (i >= n) return false;
        const uint32_t c = combatant_at(rdram, record, i);
        if (!game::mem::valid_game_pointer(c)) return false;
        const uint32_t cls = std::min<uint32_t>(game_byte_call(rdram, ctx, game::fn::CombatantSpeedClass, c), 3);
        const uint32_t k = turns[i]++;
        if (k > 2 || kTurnPhases[cls][k] < 0) return false;
        phases[p] = static_cast<uint8_t>(kTurnPhases[cls][k]);
        if (p > 0 && phases[p] < phases[p - 1]) return false;
        indices[p] = i;
    }
    for (uint32_t start = 0; start < length;) {
        uint32_t end = start + 1;
        while (end < length && phases[end] == phases[start]) end++;
        sort_by_tiebreak(indices + start, indices + end);
        start = end;
    }
    for (uint32_t p = 0; p < length; p++) recomp::mem_u8(rdram, list + p) = indices[p];
    recomp::mem_u32(rdram, record + game::mem::combat_state::current) = combatant_at(rdram, record, indices[0]);
    return true;
}

}  // namespace

void sort_by_tiebreak(uint8_t* first, uint8_t* last) {
    const auto& ranks = turn_tiebreak_ranks();
    std::sort(first, last, [&](uint8_t a, uint8_t b) { return ranks[a & 31u] < ranks[b & 31u]; });
}

std::vector<uint8_t> predict_next_round(uint8_t* rdram, recomp_context* ctx) {
    std::vector<uint8_t> order;
    const uint32_t record = recomp::mem_u32(rdram, game::mem::combat_record);
    if (!game::mem::valid_game_pointer(record)) return order;
    // The class function answers for the next round while the flag reads as it will then.
    const uint32_t saved = recomp::mem_u32(rdram, record + game::mem::combat_state::alternate);
    recomp::mem_u32(rdram, record + game::mem::combat_state::alternate) = saved == 0 ? 1u : 0u;
    // A class's phases are all different: each group holds a combatant once at most.
    uint8_t groups[4][kMaxCombatants];
    uint32_t sizes[4] = {};
    const uint32_t n = std::min<uint32_t>(recomp::mem_u8(rdram, record + game::mem::combat_state::slot_count), kMaxCombatants);
    // The four routines are looked up once for all combatants: none of them loads code.
    const GameFunction is_dead = recomp::get_function(static_cast<int32_t>(game::fn::IsDead)),
                       flag6 = recomp::get_function(static_cast<int32_t>(game::fn::CombatantFlagBit6)),
                       flag1 = recomp::get_function(static_cast<int32_t>(game::fn::CombatantFlagBit1)),
                       speed = recomp::get_function(static_cast<int32_t>(game::fn::CombatantSpeedClass));
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t c = combatant_at(rdram, record, i);
        if (!game::mem::valid_game_pointer(c)) continue;
        const uint32_t ch = recomp::mem_u32(rdram, c + game::mem::combatant::character);
        if (!game::mem::valid_game_pointer(ch)) continue;
        if (game_byte_call(rdram, ctx, is_dead, ch) != 0) continue;
        if (game_byte_call(rdram, ctx, flag6, c) != 0) continue;
        if (game_byte_call(rdram, ctx, flag1, c) == 0) continue;
        const uint32_t cls = std::min<uint32_t>(game_byte_call(rdram, ctx, speed, c), 3);
        if (cls == 0 && saved != 0) continue;
        for (int8_t phase : kTurnPhases[cls]) {
            if (phase < 0) break;
            groups[phase][sizes[phase]++] = static_cast<uint8_t>(i);
        }
    }
    recomp::mem_u32(rdram, record + game::mem::combat_state::alternate) = saved;
    order.reserve(sizes[0] + sizes[1] + sizes[2] + sizes[3]);
    for (int g = 0; g < 4; g++) {
        sort_by_tiebreak(groups[g], groups[g] + sizes[g]);
        order.insert(order.end(), groups[g], groups[g] + sizes[g]);
    }
    return order;
}

void reset_turn_groups() { g_warned = false; }

}  // namespace morva::menus_hud

namespace game {

using namespace morva;
using namespace morva::menus_hud;

GAME_FUNC(morva_turn_order_regroup) {
    const uint32_t record = recomp::mem_u32(rdram, game::mem::combat_record);
    uint32_t list = 0, length = 0;
    if (game::mem::valid_game_pointer(record)) {
        list = recomp::mem_u32(rdram, record + (game::mem::combat_state::turns + game::mem::turn_order::list));
        if (game::mem::valid_game_pointer(list)) length = recomp::mem_u8(rdram, record + (game::mem::combat_state::turns + game::mem::turn_order::count));
    }
    if (turn_order_setting() && length >= kMinList && length <= kMaxList &&
        !regroup_list(rdram, ctx, record, list, length) && !g_warned) {
        g_warned = true;
        std::fprintf(stderr, "turn order: round %d's list isn't in the groups expected; left in the game's order\n",
                     combat_round_counter());
    }
    // The ranks the next round is ordered and foretold with.
    shuffle_turn_tiebreak();
}

}  // namespace game
