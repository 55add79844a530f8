// Rounds and their turn lists. Each fighter gets one entry per action its speed class allows
// this round; the entries are laid out in four groups (alternate-round actions, third, second,
// first actions), each group in random order, so faster fighters act earlier. A new round
// first does the upkeep of the one ending: stance stamina, the per-round flags and status
// effects, the reinforcements.
#include <algorithm>
#include <array>

#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "heap/heap.h"
#include "combat/hooks.h"
#include "random/random.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// The four groups of entries, in the order the list holds them.
enum Group : uint32_t { alternate_actions, third_actions, second_actions, first_actions };

// A fighter: a combatant whose character lives and that has not left the field.
bool is_fighter(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    if (c == 0) return false;
    if (abi::call(IsDead, rdram, ctx, mem_u32(rdram, c + mem::combatant::character)) != 0) return false;
    return flag_bit_of(rdram, ctx, CombatantFlagBit6, 6, c) == 0;
}

}  // namespace

// The slot flags of each group are kept on the host: no callee sees them, and one byte per
// possible slot count leaves no count they cannot hold.
GAME_FUNC(BuildTurnOrder) {
    const uint32_t turns = abi::a0(ctx);
    const uint32_t record = record_of(rdram);
    const uint32_t n = mem_u8(rdram, record + mem::combat_state::slot_count);
    mem_u8(rdram, record + mem::combat_state::enemies_left) = 0;
    mem_u8(rdram, record + mem::combat_state::party_left) = 0;
    mem_u8(rdram, record + mem::combat_state::in_fight) = 0;

    std::array<std::array<uint8_t, 256>, speed_classes> flags;
    for (auto& group : flags) std::fill(group.begin(), group.begin() + n, 0);
    std::array<uint32_t, speed_classes> counts{};
    const auto give = [&](Group g, uint32_t slot) {
        flags[g][slot] = 1;
        counts[g]++;
    };
    const bool alternate_round = mem_u32(rdram, turns + mem::turn_order::alternate) != 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t c = mem_u32(rdram, record + mem::combat_state::combatants + 4 * i);
        if (!is_fighter(rdram, ctx, c)) continue;
        mem_u8(rdram, record + mem::combat_state::in_fight) += 1;
        mem_u8(rdram, record + (i < mem_u8(rdram, record + mem::combat_state::party_slots) ? mem::combat_state::party_left : mem::combat_state::enemies_left)) += 1;
        if (flag_bit_of(rdram, ctx, CombatantFlagBit1, 1, c) == 0) continue;
        switch (abi::call(CombatantSpeedClass, rdram, ctx, c)) {
            case 3: give(third_actions, i); [[fallthrough]];
            case 2: give(second_actions, i); [[fallthrough]];
            case 1: give(first_actions, i); break;
            case 0:
                if (alternate_round) give(alternate_actions, i);
                break;
            default: break;
        }
    }

    const uint8_t total = static_cast<uint8_t>(counts[0] + counts[1] + counts[2] + counts[3]);
    if (total == 0) {
        mem_u8(rdram, turns + mem::turn_order::index) = 0;
        mem_u8(rdram, turns + mem::turn_order::count) = 0;
        return;
    }
    const uint32_t list = heap_alloc(rdram, ctx, total, mem::turn_list_tag, 0);
    mem_u32(rdram, turns + mem::turn_order::list) = list;
    abi::call(memset, rdram, ctx, list, 0, total);

    // Draws until the slot drawn is flagged in the group: half the draws or more miss, so the
    // loop takes a miss without a branch (the entry it writes is the next hit's to overwrite).
    // While the dice run as built, each draw is RandomInRange(0, n - 1) worked out in place on
    // the shared state (no draw when n is 1), and v0 is left as the last one leaves it.
    uint32_t p = 0;
    // The generator's state word is held in a register for the whole run and stored after
    // every draw; that is the same as reading it back only while the list's bytes (the one
    // other thing written) lie clear of it, which a list taken from the heap always does.
    // Each state is one multiply-add from the one before, a chain the draws would wait on;
    // the state two steps ahead is one multiply-add from the current one as well, so two
    // draws are worked out side by side.
    const bool state_apart = uint64_t{list} + total <= mem::random_state || list >= mem::random_state + 4;
    if (unpatched({RandomInRange, RandomBetweenUnsigned}) && state_apart && n > 1) {
        constexpr uint32_t multiplier2 = random::multiplier * random::multiplier;
        constexpr uint32_t increment2 = random::multiplier * random::increment + random::increment;
        uint32_t& state = mem_u32(rdram, mem::random_state);
        uint32_t s = state, drawn = 0;
        // One draw from state `next`: the slot, the entry written, the hit counted.
        const auto draw = [&](uint8_t* group, uint32_t& left, uint32_t next) {
            state = next;
            drawn = static_cast<uint32_t>((static_cast<uint64_t>(next) * n) >> 32);
            const uint32_t r = drawn & 0xFFu;
            const uint32_t hit = group[r];
            mem_u8(rdram, list + p) = static_cast<uint8_t>(r);
            p += hit;
            group[r] = 0;
            left -= hit;
        };
        for (uint32_t g = 0; g < speed_classes; g++) {
            uint32_t left = counts[g];
            uint8_t* const group = flags[g].data();
            while (left != 0) {
                const uint32_t first = s * random::multiplier + random::increment;
                const uint32_t second = s * multiplier2 + increment2;
                draw(group, left, first);
                s = first;
                if (left == 0) break;
                draw(group, left, second);
                s = second;
            }
        }
        abi::ret(ctx, drawn);
    } else if (unpatched({RandomInRange, RandomBetweenUnsigned})) {
        uint32_t drawn = 0;
        for (uint32_t g = 0; g < speed_classes; g++) {
            while (counts[g] != 0) {
                drawn = n == 1 ? 0 : random::below(rdram, mem::random_state, n);
                const uint32_t r = drawn & 0xFFu;
                const uint32_t hit = flags[g][r];
                mem_u8(rdram, list + p) = static_cast<uint8_t>(r);
                p += hit;
                flags[g][r] = 0;
                counts[g] -= hit;
            }
        }
        abi::ret(ctx, drawn);
    } else {
        for (uint32_t g = 0; g < speed_classes; g++) {
            while (counts[g] != 0) {
                const uint32_t r = abi::call(RandomInRange, rdram, ctx, 0, n - 1) & 0xFFu;
                const uint32_t hit = flags[g][r];
                mem_u8(rdram, list + p) = static_cast<uint8_t>(r);
                p += hit;
                flags[g][r] = 0;
                counts[g] -= hit;
            }
        }
    }
    mem_u8(rdram, turns + mem::turn_order::count) = total;
    mem_u8(rdram, turns + mem::turn_order::index) = 0;
    mem_u32(rdram, record + mem::combat_state::current) = mem_u32(rdram, record + mem::combat_state::combatants + 4 * mem_u8(rdram, list));
}

GAME_FUNC(FreeTurnList) {
    const uint32_t turns = abi::a0(ctx);
    const uint32_t list = mem_u32(rdram, turns + mem::turn_order::list);
    if (list == 0) return;
    heap_free(rdram, ctx, list, mem::turn_list_tag, 0);
    mem_u32(rdram, turns + mem::turn_order::list) = 0;
}

GAME_FUNC(StartNewRound) {
    const uint32_t turns = abi::a0(ctx);
    if (abi::call_at(rdram, ctx, fn::ApplyMarkedAura, {}) != 0) {
        abi::ret(ctx, 1);
        return;
    }
    const uint32_t record = record_of(rdram);
    for (uint32_t i = 0; i < mem_u8(rdram, record + mem::combat_state::slot_count); i++) {
        const uint32_t c = mem_u32(rdram, record + mem::combat_state::combatants + 4 * i);
        if (c == 0) continue;
        const uint32_t character = mem_u32(rdram, c + mem::combatant::character);
        if (character == 0) continue;
        const uint32_t stats = mem_u32(rdram, character + mem::character::stats);
        if (stats == 0) continue;
        // A stance costs a point of stamina each round; with none left it ends.
        if (abi::call(CombatantFlagBit2, rdram, ctx, c) != 0) {
            if (static_cast<int32_t>(abi::call(GetStat, rdram, ctx, stats, stamina)) > 0)
                abi::call(AddStatDelta, rdram, ctx, stats, stamina, 0xFFFFFFFFu);
            else
                abi::call(EndStance, rdram, ctx, c);
        }
        mem_u8(rdram, c + mem::combatant::changes) = 0;
        abi::call(CombatantClearFlags, rdram, ctx, c, mem::combatant::flag_restless);
        abi::call_at(rdram, ctx, fn::UpdateStatusEffects, {character, c, 1});
    }
    abi::call_at(rdram, ctx, fn::func_8000A234, {mem_u32(rdram, mem::party_record), 0, 1});
    abi::call_at(rdram, ctx, fn::BringInReinforcements, {record});
    abi::call(FreeTurnList, rdram, ctx, turns);
    hooks::combat::morva_combat_round(1);
    mem_u32(rdram, turns + mem::turn_order::alternate) ^= 1u;
    abi::call(BuildTurnOrder, rdram, ctx, turns);
    hooks::combat::morva_turn_order_regroup(rdram, ctx);
    abi::ret(ctx, 0);
}

}  // namespace game
