#pragma once
// What the AI decision files share: the candidate list's entries, the combatant slots a
// decision walks, and the walk over the cells the AI can reach this turn.
#include <cstdint>

#include "combat/ai.h"
#include "combat/local.h"
#include "memory/memory.h"

namespace game::combat {

// Entry i of the candidate list.
inline uint32_t candidate_entry(uint8_t* rdram, uint32_t i) {
    return mem_u32(rdram, mem::candidates + mem::ai_candidate_list::entries) + i * mem::ai_candidate::size;
}
inline uint32_t candidate_count(uint8_t* rdram) { return mem_u16(rdram, mem::candidates + mem::ai_candidate_list::count); }

// The AI decisions (ai_cells.cpp, ai_actions.cpp).
inline uint32_t ai_combatant(uint8_t* rdram, uint32_t ai) { return mem_u32(rdram, ai + mem::ai_record::owner); }
// The combatant slots a decision walks: the fight's count, never past the list's 18 words.
inline uint32_t decision_slots(uint8_t* rdram) {
    const uint32_t n = mem_u8(rdram, record_of(rdram) + mem::combat_state::slot_count);
    return n < mem::combat_state::max_slots ? n : mem::combat_state::max_slots;
}
inline uint32_t slot_combatant(uint8_t* rdram, uint32_t i) {
    return mem_u32(rdram, record_of(rdram) + mem::combat_state::combatants + 4 * i);
}
// Runs `f` on every counter value from `lo` to `hi`, both inclusive. The game counts cells in
// signed bytes: from 127 its counter wraps and the loop would never end, so the walk stops
// there (no grid reaches that far).
template <typename F>
void for_cell_range(int32_t lo, int32_t hi, F&& f) {
    for (int32_t v = lo < -128 ? -128 : lo; v <= hi && v <= 127; v++) f(v);
}
// The world waits for a walk: the turn phase keeps the combat state, which becomes the
// walking state, and the record's walk wait starts (ai_paths.cpp).
void start_walk_wait(uint8_t* rdram);
// A combatant's side bit and its cell.
uint32_t side_of(uint8_t* rdram, recomp_context* ctx, uint32_t c);
uint32_t cell_x(uint8_t* rdram, recomp_context* ctx, uint32_t c);
uint32_t cell_y(uint8_t* rdram, recomp_context* ctx, uint32_t c);
uint32_t cell_distance(uint8_t* rdram, recomp_context* ctx, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2);
// Puts the combatant on a cell for a tentative test (only its position words change).
void stand_on(uint8_t* rdram, recomp_context* ctx, uint32_t c, int32_t x, int32_t y);
// The AI's walk over the cells it can reach this turn: its position and cell are noted, its
// own footprint lifted from the grid while the cells are tried and put back at the end.
struct ReachableCells {
    uint32_t c, grid, x_bits, y_bits, cx, cy, size;
    ReachableCells(uint8_t* rdram, recomp_context* ctx, uint32_t combatant);
    // Runs `f`(x, y) on each cell within `reach` cells of the noted cell whose footprint is free.
    template <typename F>
    void each(uint8_t* rdram, recomp_context* ctx, uint32_t reach, F&& f) const;
    // Footprint back; with `moved`, the position too.
    void finish(uint8_t* rdram, recomp_context* ctx, bool moved) const;
};
bool reachable_cell(uint8_t* rdram, recomp_context* ctx, const ReachableCells& scan, uint32_t reach, int32_t x, int32_t y);
template <typename F>
void ReachableCells::each(uint8_t* rdram, recomp_context* ctx, uint32_t reach, F&& f) const {
    const int32_t r = static_cast<int32_t>(reach);
    for_cell_range(static_cast<int32_t>(cy) - r, static_cast<int32_t>(cy) + r, [&](int32_t y) {
        for_cell_range(static_cast<int32_t>(cx) - r, static_cast<int32_t>(cx) + r, [&](int32_t x) {
            if (reachable_cell(rdram, ctx, *this, reach, x, y)) f(x, y);
        });
    });
}

}  // namespace game::combat
