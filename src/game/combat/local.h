#pragma once
// What the fight files share: record and grid helpers, the attack and message helpers.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "memory/prelude.h"
#include "combat/combat.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace game::combat {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// recomp::load_f64 in one load: a doubleword's high word comes first in console memory and each
// word is in host order, so the eight host bytes read as one little-endian number are its two
// words swapped.
inline double load_double(uint8_t* rdram, uint32_t a) {
    uint64_t v;
    __builtin_memcpy(&v, rdram + recomp::rdram_offset(a), 8);
    v = v << 32 | v >> 32;
    double d;
    __builtin_memcpy(&d, &v, 8);
    return d;
}

// Rounding half away from zero with two doubles of the game data: v > 0 gives
// trunc(v + above), anything else -trunc(below - v) (negated on unsigned bits, so the
// conversions' 0x80000000 stays itself).
inline int32_t round_half_away_word(uint8_t* rdram, float v, uint32_t above, uint32_t below) {
    const double d = v;
    if (d > 0.0) return recomp::trunc_w_d(d + load_double(rdram, above));
    return static_cast<int32_t>(0u - static_cast<uint32_t>(recomp::trunc_w_d(load_double(rdram, below) - d)));
}
// The same, its low byte: the cell.
inline uint8_t round_half_away(uint8_t* rdram, float v, uint32_t above, uint32_t below) {
    return static_cast<uint8_t>(round_half_away_word(rdram, v, above, below));
}
// The same with a pair of doubles {R1, R2}.
inline uint8_t round_half_away(uint8_t* rdram, float v, uint32_t pair) { return round_half_away(rdram, v, pair, pair + 8); }


// The square root of a sum of squares (never below zero, or NaN): the instruction alone gives
// what sqrtf gives, without the library's branch for negative numbers, so a caller that asked
// once whether sqrtf is patched keeps its values in registers around it.
inline float sqrt_of_squares(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); }

// A reference point's coordinate as a cell: converted to unsigned (truncated toward zero),
// the low byte.
inline uint8_t truncated_cell(float v) { return static_cast<uint8_t>(to_unsigned(v, 2147483648.0f)); }

// The actor of a combatant's slot, 0 for none.
inline uint32_t actor_of(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, mem::combat_actor_table + 4 * mem_u8(rdram, c + mem::combatant::actor_slot)); }
// Whether two combatants stand on the same side (flag 0x10 alike).
inline bool same_side(uint8_t* rdram, uint32_t a, uint32_t b) {
    return (mem_u16(rdram, a + mem::combatant::flags) & mem::combatant::flag_hostile) == (mem_u16(rdram, b + mem::combatant::flags) & mem::combatant::flag_hostile);
}
inline uint32_t character_of(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, c + mem::combatant::character); }
inline uint32_t stats_of(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, character_of(rdram, c) + mem::character::stats); }
inline uint32_t weapon_of(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, character_of(rdram, c) + mem::character::weapon); }

// Whether `index` is one of the bytes of a game-data list before its 0xFF end (at most
// `bytes` read).
inline bool in_byte_list(uint8_t* rdram, uint32_t list, uint32_t bytes, uint32_t index) {
    for (uint32_t i = 0; i < bytes; i++) {
        const uint32_t b = mem_u8(rdram, list + i);
        if (b == 0xFFu) return false;
        if (b == index) return true;
    }
    return false;
}

// The combat record and its grid.
inline uint32_t record_of(uint8_t* rdram) { return mem_u32(rdram, mem::combat_record); }
inline uint32_t terrain_at(uint32_t grid, uint32_t x, uint32_t y) { return grid + x * mem::combat_grid::stride + y; }
inline uint32_t visited_at(uint32_t grid, uint32_t x, uint32_t y) { return grid + mem::combat_grid::visited + x * mem::combat_grid::stride + y; }
inline uint32_t grid_w(uint8_t* rdram, uint32_t grid) { return mem_u8(rdram, grid + mem::combat_grid::width); }
inline uint32_t grid_h(uint8_t* rdram, uint32_t grid) { return mem_u8(rdram, grid + mem::combat_grid::height); }
// Whether cell (x, y) of signed-byte coordinates lies on the grid.
inline bool on_grid(uint8_t* rdram, uint32_t grid, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && static_cast<uint32_t>(x) < grid_w(rdram, grid) &&
           static_cast<uint32_t>(y) < grid_h(rdram, grid);
}
inline int32_t s8(uint32_t v) { return static_cast<int8_t>(v); }

// call_game with five argument words, without the generic loop: a0..a3, and the fifth word in
// a frame of the same size at sp + 16. Gives back v0. The target tests make such calls for
// every pair.
inline uint32_t call5(uint8_t* rdram, recomp_context* ctx, GameFunction f, uint32_t w0, uint32_t w1, uint32_t w2,
                      uint32_t w3, uint32_t w4) {
    StackFrame frame(ctx, 4u * 5u);
    recomp::set_gpr32(ctx, reg::a0, w0);
    recomp::set_gpr32(ctx, reg::a1, w1);
    recomp::set_gpr32(ctx, reg::a2, w2);
    recomp::set_gpr32(ctx, reg::a3, w3);
    mem_u32(rdram, frame.base() + 16) = w4;
    f(rdram, ctx);
    return static_cast<uint32_t>(ctx->gpr[reg::v0]);
}

// AttachEffectVisual on the argument registers as its caller set them: the function's body, and
// what a caller runs in place of the call while the function is unpatched. Only an entry of the
// same kind still without a visual takes the handle; a character made without effect entries
// takes none. `start` is the function at func_8008AA28, looked up here when still nullptr: a
// caller attaching many visuals in one go looks it up once.
[[gnu::always_inline]] inline void attach_effect_visual(uint8_t* rdram, recomp_context* ctx, GameFunction& start) {
    const uint32_t slot = abi::a0(ctx) & 0xFFu, kind = abi::a1(ctx) & 0xFFu, ch = abi::a2(ctx);
    const uint32_t actor = mem_u32(rdram, mem::combat_actor_table + 4 * slot);
    if (actor == 0) return;
    mem_u16(rdram, actor + mem::actor::anim) = request_use;
    if (start == nullptr) start = recomp::get_function(fn::func_8008AA28);
    uint32_t handle;
    {
        // call_at's frame and registers for two words.
        StackFrame frame(ctx, 32);
        recomp::set_gpr32(ctx, reg::a0, actor);
        recomp::set_gpr32(ctx, reg::a1, kind);
        start(rdram, ctx);
        handle = abi::v0(ctx);
    }
    const uint32_t entries = mem_u32(rdram, ch + mem::character::potions);
    for (uint32_t i = 0; i < effect_entry_count && entries != 0; i++) {
        const uint32_t e = mem_u32(rdram, entries + 4 * i);
        if (e == 0 || mem_u8(rdram, e + mem::potion_effect::kind) != kind || mem_u32(rdram, e + mem::potion_effect::visual) != no_visual) continue;
        mem_u32(rdram, e + mem::potion_effect::visual) = handle;
        break;
    }
}

// The hot fight tests work a callee's answer out in place, on values, only while none of the
// callees it stands for is patched, and call them otherwise. abi::unpatched, the list's loop
// unrolled: each function's question is then a byte or two compared at its known address, and
// the tests ask for every pair.
[[gnu::always_inline]] inline bool unpatched(GameFunction f) { return abi::unpatched(f); }
[[gnu::always_inline]] inline bool unpatched(std::initializer_list<GameFunction> functions) {
#pragma GCC unroll 8
    for (GameFunction f : functions)
        if (!abi::unpatched(f)) return false;
    return true;
}
// CombatantFlagBit0..7 (`f`, the flag word's bit `bit`) of combatant `c` as a callee: read in
// place while unpatched (v0 left as the call leaves it), else called.
// The in-place half alone, for a caller that asked once whether the callee is patched.
inline uint32_t flag_bit_in_place(uint8_t* rdram, recomp_context* ctx, uint32_t bit, uint32_t c) {
    const uint32_t v = (mem_u16(rdram, c + mem::combatant::flags) >> bit) & 1u;
    abi::ret(ctx, v);
    return v;
}
inline uint32_t flag_bit_of(uint8_t* rdram, recomp_context* ctx, GameFunction f, uint32_t bit, uint32_t c) {
    if (!unpatched({f})) return abi::call(f, rdram, ctx, c);
    return flag_bit_in_place(rdram, ctx, bit, c);
}
// GridAreaOffGrid's answer for these argument words: 1 when the square (signed-byte corner,
// size in the low byte) leaves the grid. Its last row and column must lie on the grid; its
// counters are signed bytes, so a square reaching past 127 leaves the grid as well.
inline uint32_t area_off_grid_answer(uint8_t* rdram, uint32_t grid, uint32_t x_word, uint32_t y_word, uint32_t size) {
    size &= 0xFFu;
    if (size == 0) return 0;
    const int32_t x = s8(x_word), y = s8(y_word);
    const int32_t last_x = x + static_cast<int32_t>(size) - 1, last_y = y + static_cast<int32_t>(size) - 1;
    return x < 0 || y < 0 || last_x > 127 || last_y > 127 || !on_grid(rdram, grid, last_x, last_y) ? 1 : 0;
}
// GridHeightRise's answer for cells given as bytes, its off-grid tests answered in place.
inline int32_t height_rise(uint8_t* rdram, uint32_t grid, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
    if (area_off_grid_answer(rdram, grid, x1, y1, 1) != 0 || area_off_grid_answer(rdram, grid, x2, y2, 1) != 0) return 127;
    return static_cast<int32_t>(mem_u8(rdram, terrain_at(grid, x2, y2)) & 0x7F) -
           static_cast<int32_t>(mem_u8(rdram, terrain_at(grid, x1, y1)) & 0x7F);
}
// GridAreaOffGrid as a callee: worked out in place while it is unpatched (v0 left as the
// call leaves it), else called.
uint32_t area_off_grid(uint8_t* rdram, recomp_context* ctx, uint32_t grid, uint32_t x, uint32_t y, uint32_t size);
// GridDistance's answer for two cells (bytes of these words), squared distance and all
// worked out in place (grid.cpp).
uint32_t grid_distance_answer(uint8_t* rdram, recomp_context* ctx, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2);
// GridRiseBelow2 with these five argument words as a callee: worked out in place while it and
// its callees are unpatched (v0 left as the call leaves it), else called.
uint32_t rise_below2(uint8_t* rdram, recomp_context* ctx, uint32_t grid, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2);
// Vec2RoundX and Vec2RoundY of a pair (a combatant's position) as callees: worked out in place
// while unpatched (v0 left as the call leaves it), else called. Inline: every target test of a
// reach map asks for both cells of both fighters.
[[gnu::always_inline]] inline uint32_t pair_cell(uint8_t* rdram, recomp_context* ctx, GameFunction f, uint32_t pair,
                                                 uint32_t offset, uint32_t doubles) {
    if (!unpatched(f)) return abi::call(f, rdram, ctx, pair);
    const uint32_t cell = round_half_away(rdram, recomp::load_f32(rdram, pair + offset), doubles);
    abi::ret(ctx, cell);
    return cell;
}
inline uint32_t pair_cell_x(uint8_t* rdram, recomp_context* ctx, uint32_t pair) {
    return pair_cell(rdram, ctx, Vec2RoundX, pair, mem::combatant::x, mem::round_x);
}
inline uint32_t pair_cell_y(uint8_t* rdram, recomp_context* ctx, uint32_t pair) {
    return pair_cell(rdram, ctx, Vec2RoundY, pair, mem::combatant::y, mem::round_y);
}
// Vec2RoundCell (the pair's cell bytes stored at x and y) as a callee, the same way.
inline void pair_cell_into(uint8_t* rdram, recomp_context* ctx, uint32_t pair, uint32_t x, uint32_t y) {
    if (!unpatched(Vec2RoundCell)) {
        abi::call(Vec2RoundCell, rdram, ctx, pair, x, y);
        return;
    }
    mem_u8(rdram, x) = static_cast<uint8_t>(pair_cell_x(rdram, ctx, pair));
    mem_u8(rdram, y) = static_cast<uint8_t>(pair_cell_y(rdram, ctx, pair));
}
// MoveCombatantCellToActor's work for combatant `c` (stance.cpp); `direct` when the callees
// of a fighter standing still (still_cell_callees_unpatched) run as built, so that the still
// fighter's cell and square are tested in place.
inline bool still_cell_callees_unpatched() { return unpatched({Vec2RoundX, Vec2RoundY, GridAreaOffGrid}); }
void move_cell_to_actor(uint8_t* rdram, recomp_context* ctx, uint32_t c, bool direct);
// The test of a fighter standing still in move_cell_to_actor's direct form, for combatant `c`
// and its actor (not 0): true when nothing is to be written, the actor standing where the pair
// says and its square off the grid or marked already (v0 left as GridAreaOffGrid leaves it).
// Inline, so that a pair's reach test runs it without a call.
[[gnu::always_inline]] inline bool still_cell_settled(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t actor) {
    if (mem_u32(rdram, c + mem::combatant::x) != mem_u32(rdram, actor + mem::actor::position) ||
        mem_u32(rdram, c + mem::combatant::y) != mem_u32(rdram, actor + mem::actor::position + 8))
        return false;
    const uint32_t grid = record_of(rdram) + mem::combat_state::grid, size = mem_u8(rdram, c + mem::combatant::footprint);
    const uint32_t x = static_cast<uint32_t>(s8(round_half_away(rdram, ld(rdram, c + mem::combatant::x), mem::round_x)));
    const uint32_t y = static_cast<uint32_t>(s8(round_half_away(rdram, ld(rdram, c + mem::combatant::y), mem::round_y)));
    if (size == 1) {
        // The common footprint of one cell: signed-byte coordinates are within 127 when not
        // negative, and negative ones are far past any grid's size as unsigned words.
        const uint32_t off = x >= grid_w(rdram, grid) || y >= grid_h(rdram, grid) ? 1 : 0;
        abi::ret(ctx, off);
        return off != 0 || (mem_u8(rdram, terrain_at(grid, x, y)) & cell_blocked) != 0;
    }
    const uint32_t off = area_off_grid_answer(rdram, grid, x, y, size);
    abi::ret(ctx, off);
    if (off != 0) return true;
    for (uint32_t r = y; r < y + size; r++)
        for (uint32_t col = x; col < x + size; col++)
            if ((mem_u8(rdram, terrain_at(grid, col, r)) & cell_blocked) == 0) return false;
    return true;
}
// Whether marking the square (signed-byte corner, size in the low byte) would change no
// byte: off the grid, or every cell blocked already.
bool grid_area_marked(uint8_t* rdram, recomp_context* ctx, uint32_t grid, uint32_t x, uint32_t y, uint32_t size);

// Text `index` of a combat record's text table.
inline uint32_t combat_text(uint8_t* rdram, uint32_t record, uint32_t index) {
    return mem_u32(rdram, mem_u32(rdram, record + mem::combat_state::texts) + 4 * index);
}

// Attacks: what the attack files share.
inline uint32_t fighter_skills(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, character_of(rdram, c) + mem::character::skills); }
inline uint32_t fighter_name(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, character_of(rdram, c) + mem::character::name); }
// A byte of the combatant's weapon; 0 when it has none.
inline uint32_t weapon_byte(uint8_t* rdram, uint32_t c, uint32_t offset) {
    const uint32_t w = weapon_of(rdram, c);
    return w == 0 ? 0u : mem_u8(rdram, w + offset);
}
// A chance or an amount times a float of the game data: single precision, truncated toward
// zero, the low 16 bits kept (NaN and overflow give the conversions' 0x80000000, so 0).
inline int16_t scale_s16(int16_t v, float f) {
    return static_cast<int16_t>(recomp::trunc_w_s(static_cast<float>(v) * f));
}
inline float game_float(uint8_t* rdram, uint32_t address) { return recomp::load_f32(rdram, address); }
// The world's sky record (the word at clock_record).
inline uint32_t sky_record(uint8_t* rdram) { return mem_u32(rdram, mem::clock_record); }
// Statistic i of a combatant's character: current and base value (GetStat, GetBaseStat).
uint32_t fighter_stat(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t i);
uint32_t fighter_base_stat(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t i);
// The weapon part of a hit chance: 6 x the weapon's skill level + its hit bonus + 2 x skill 10
// + `base` (weapon_attack.cpp).
uint32_t attack_skill_chance(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t base);
// The roll of an attack (weapon_attack.cpp): from behind, the hit chance `chance_of` gives at
// the target's cell, the d100 lowered by the critical rule, and what using the weapon's skill
// is worth for learning it; then the announcement of a hit on both lines.
struct AttackRoll {
    uint32_t behind;
    int16_t chance, effective;
    bool critical;
    uint32_t learning, skill;
};
AttackRoll roll_attack(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t b, GameFunction chance_of);
void announce_hit(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t b, bool critical);
// Formats combat text `index` with two argument words into the message buffer (messages.cpp).
void format_combat_text(uint8_t* rdram, recomp_context* ctx, uint32_t index, uint32_t a, uint32_t b = 0);

// Formats combat text `index` with one name into the message buffer (stance.cpp), and shows
// the buffer as the message line and the pending line.
void format_named_text(uint8_t* rdram, recomp_context* ctx, uint32_t index, uint32_t name);
void show_message_buffer(uint8_t* rdram, recomp_context* ctx);

// The reach maps: the combatant count the maps run over, and whether a slot is a candidate
// of a map. A slot past the fight's combatants is nobody's: a map is cleared only as far as
// the combatants go, and its flags end with the 18th slot. (Inline: the AI's cell builders
// ask for every slot at every cell.)
inline uint32_t reach_slots(uint8_t* rdram) { return mem_u8(rdram, record_of(rdram) + mem::combat_state::slot_count); }
inline bool reach_candidate(uint8_t* rdram, uint32_t map, uint32_t slot) {
    return slot < std::min(reach_slots(rdram), mem::combat_state::max_slots) &&
           mem_u32(rdram, map + mem::reach_map::candidates + 4 * slot) != 0;
}

// Drops the terrain heights kept for a grid (arena.cpp): the next build casts afresh.
void forget_terrain_copy();

// What learning a second-group skill is worth at its level: (level - 8)^2 below 6, else 5.
inline uint32_t learning_value(uint32_t level) { return level < 6 ? (8 - level) * (8 - level) : 5; }

// Damage scaled by a factor product that `factor_of` (combatant, what, f32* product) finds
// for the target (damage_kinds.cpp): unchanged when no entry applies, a non-zero factor never
// cuts it to nothing, and a factor above the float at `weak_above` marks a game-steered target
// as weak against it.
int16_t apply_factor(uint8_t* rdram, recomp_context* ctx, GameFunction factor_of, uint32_t target, uint32_t what,
                     int16_t dmg, uint32_t weak_above);

// The party inventory object and a call of one of its virtual slots (entries of 8 bytes:
// s16 this-delta, s16, u32 function) with two more arguments; gives back v0.
inline uint32_t party_inventory(uint8_t* rdram) { return mem_u32(rdram, mem_u32(rdram, mem::party_record) + mem::party::inventory); }
uint32_t inventory_call(uint8_t* rdram, recomp_context* ctx, uint32_t slot, uint32_t x1, uint32_t x2);

// Shows the message buffer on the message line or as the pending line alone (messages.cpp).
void show_message_line(uint8_t* rdram, recomp_context* ctx);
void set_pending_line(uint8_t* rdram, recomp_context* ctx);

}  // namespace game::combat
