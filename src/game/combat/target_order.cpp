// The order the target cursor visits the candidates in, around the combatant's facing (the
// combatant itself first, then the targets ahead on one side, ahead on the other, behind on
// the other, behind on the first), and the candidates nearest the combatant.
#include <array>

#include "memory/prelude.h"
#include "combat/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

struct Keyed {
    uint32_t slot;
    float key;
};

// A list long enough for every slot of a fight, so one quadrant can hold all of them.
struct KeyedList {
    std::array<Keyed, mem::combat_state::max_slots> at{};
    uint32_t n = 0;
    void add(uint32_t slot, float key) {
        if (n < at.size()) at[n++] = {slot, key};
    }
};

// The exchange sort of the cursor order: equal keys are exchanged too, as the game does.
void exchange_sort(KeyedList& list, bool falling) {
    for (uint32_t a = 0; a < list.n; a++)
        for (uint32_t j = a; j < list.n; j++) {
            const bool swap = falling ? list.at[a].key <= list.at[j].key : list.at[j].key <= list.at[a].key;
            if (swap) std::swap(list.at[a], list.at[j]);
        }
}

uint32_t slot_actor(uint8_t* rdram, uint32_t slot) { return mem_u32(rdram, mem::combat_actor_table + 4 * slot); }
void put_pair(uint8_t* rdram, uint32_t at, uint32_t actor) {
    mem_u32(rdram, at) = mem_u32(rdram, actor + mem::actor::position);
    mem_u32(rdram, at + 4) = mem_u32(rdram, actor + mem::actor::position + 8);
}

}  // namespace

// A candidate without a figure (or a combatant without one) has no bearing: it is visited
// after every candidate that has one, in slot order.
GAME_FUNC(OrderTargets) {
    const uint32_t map = abi::a0(ctx), c = abi::a1(ctx);
    if (mem_u8(rdram, map + mem::reach_map::count) == 1) {
        abi::call(AutoSelectTargets, rdram, ctx, map);
    } else {
        const uint32_t own = mem_u8(rdram, c + mem::combatant::actor_slot);
        const uint32_t actor = slot_actor(rdram, own);
        StackFrame locals(ctx, 0x30);
        const uint32_t p0 = locals.base() + 0x10, ahead = p0 + 8, pt = p0 + 16;
        if (actor != 0) {
            put_pair(rdram, p0, actor);
            recomp::store_f32(rdram, ahead, recomp::load_f32(rdram, p0) + recomp::load_f32(rdram, actor + mem::actor::facing));
            recomp::store_f32(rdram, ahead + 4,
                              recomp::load_f32(rdram, p0 + 4) + recomp::load_f32(rdram, actor + mem::actor::facing + 4));
        }
        std::array<KeyedList, 4> quadrants;
        KeyedList unplaced;
        if (reach_candidate(rdram, map, own)) quadrants[0].add(own, 0.0f);
        const uint32_t n = std::min(reach_slots(rdram), mem::combat_state::max_slots);
        for (uint32_t t = 0; t < n; t++) {
            if (t == own || !reach_candidate(rdram, map, t)) continue;
            const uint32_t target = slot_actor(rdram, t);
            if (actor == 0 || target == 0) {
                unplaced.add(t, 0.0f);
                continue;
            }
            put_pair(rdram, pt, target);
            abi::call(Vec2ComputeB, rdram, ctx, p0, ahead, pt);
            const float k = abi::f0(ctx);
            abi::call(Vec2AngleBetween, rdram, ctx, p0, ahead, pt);
            const float cosine = abi::f0(ctx);
            const uint32_t q = (k > 0.0f ? 0u : 2u) + (cosine > 0.0f ? 0u : 1u);
            quadrants[q].add(t, k < 0.0f ? -k : k);
        }
        exchange_sort(quadrants[0], true);
        exchange_sort(quadrants[1], true);
        exchange_sort(quadrants[2], false);
        exchange_sort(quadrants[3], false);
        uint32_t p = 0;
        for (const KeyedList* list : {&quadrants[0], &quadrants[2], &quadrants[3], &quadrants[1], &unplaced})
            for (uint32_t i = 0; i < list->n && p < mem::combat_state::max_slots; i++)
                mem_u8(rdram, map + mem::reach_map::order + p++) = static_cast<uint8_t>(list->at[i].slot);
        mem_u8(rdram, map + mem::reach_map::cursor) = 0;
        const uint32_t first = mem_u8(rdram, map + mem::reach_map::order);
        mem_u8(rdram, map + mem::reach_map::focus) = static_cast<uint8_t>(first);
        abi::call(SelectTarget, rdram, ctx, map, first);
    }
    abi::call(FocusSlotActor, rdram, ctx, mem_u8(rdram, map + mem::reach_map::focus));
}

GAME_FUNC(SelectNearestTargets) {
    const uint32_t map = abi::a0(ctx), c = abi::a1(ctx);
    const uint32_t actor = slot_actor(rdram, mem_u8(rdram, c + mem::combatant::actor_slot));
    if (actor == 0) return;
    StackFrame locals(ctx, 0x20);
    const uint32_t pt = locals.base() + 0x10, pa = pt + 8;
    put_pair(rdram, pa, actor);
    KeyedList near;
    const uint32_t n = std::min(reach_slots(rdram), mem::combat_state::max_slots);
    for (uint32_t t = 0; t < n; t++) {
        const uint32_t target = slot_actor(rdram, t);
        if (!reach_candidate(rdram, map, t) || target == 0) continue;
        put_pair(rdram, pt, target);
        abi::call(Vec2Distance, rdram, ctx, pt, pa);
        near.add(t, abi::f0(ctx));
    }
    for (uint32_t w = 0; w < near.n; w++)
        for (uint32_t i = w + 1; i < near.n; i++)
            if (near.at[i].key <= near.at[w].key) std::swap(near.at[w], near.at[i]);
    const uint32_t limit = mem_u8(rdram, map + mem::reach_map::limit);
    for (uint32_t w = 0; w < limit && w < near.n; w++) {
        mem_u32(rdram, map + mem::reach_map::selected + 4 * near.at[w].slot) = 1;
        mem_u8(rdram, map + mem::reach_map::selected_count) = static_cast<uint8_t>(mem_u8(rdram, map + mem::reach_map::selected_count) + 1);
    }
}

}  // namespace game
