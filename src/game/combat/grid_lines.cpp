// Lines across the fight: the straight line of sight on the grid, stepped cell by cell along
// its longer axis (the two end cells are not tested), and the three-dimensional line of fire
// between two points against the world's collision and the fighters standing near the line.
#include <algorithm>

#include <emmintrin.h>

#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

constexpr float fire_cast_radius = 0.1f;

float f0_of(uint8_t* rdram, recomp_context* ctx, GameFunction f, std::initializer_list<uint32_t> words) {
    call_game(rdram, ctx, f, words);
    return abi::f0(ctx);
}

// The line of fire's cast against the world's collision. Its hit point lands in a stack
// temporary nobody reads, so while RayCastCollision runs as built the answer may come from the
// remembered casts (every reach map asks the same lines again), each question a pass of its
// own; else it is called as the game calls it.
uint32_t fire_cast(uint8_t* rdram, recomp_context* ctx, uint32_t owner, uint32_t from, uint32_t to, uint32_t scratch) {
    if (!unpatched({RayCastCollision}))
        return call_game(rdram, ctx, RayCastCollision, {owner, from, to, float_word(fire_cast_radius), scratch, 0, 0});
    objects::begin_cast_pass();
    return objects::cast_blocked(rdram, ctx, owner, from, to, float_word(fire_cast_radius)) ? 1 : 0;
}

struct V3 {
    float x, y, z;
};
V3 load3(uint8_t* rdram, uint32_t a) { return {ld(rdram, a), ld(rdram, a + 4), ld(rdram, a + 8)}; }

// The actor of slot `u` when that fighter can stand in the line of fire: not the shooter or the
// target, living, not set aside by flag bit 6, and with an actor; else 0.
uint32_t line_fighter(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint32_t u, uint32_t shooter, uint32_t target) {
    if (u == shooter || u == target) return 0;
    const uint32_t c = mem_u32(rdram, record + mem::combat_state::combatants + 4 * u);
    if (c == 0) return 0;
    if (abi::call(IsDead, rdram, ctx, mem_u32(rdram, c + mem::combatant::character)) != 0) return 0;
    if (abi::call(CombatantFlagBit6, rdram, ctx, c) != 0) return 0;
    return mem_u32(rdram, mem::combat_actor_table + 4 * u);
}

// Three floats at console addresses a, a + 4 and a + 8 (host-order words side by side) in the
// low lanes of a vector, the fourth lane 0; read without touching a + 12.
__m128 load3v(uint8_t* rdram, uint32_t a) {
    const __m128 xy = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&mem_u32(rdram, a))));
    return _mm_movelh_ps(xy, _mm_load_ss(reinterpret_cast<const float*>(&mem_u32(rdram, a + 8))));
}
// (v.x + v.y) + v.z, the sum of a dot product or of squares in the order the routines add.
float sum3(__m128 v) {
    const float xy = _mm_cvtss_f32(_mm_add_ss(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))));
    return xy + _mm_cvtss_f32(_mm_movehl_ps(v, v));
}

// The fighters' part of the line of fire with the vector routines worked out on values, in
// their order of operations, for a line from `from` along `d` (normalised `n`, `length`):
// f0 and f12 are left as the calls leave them; the stack temporaries the calls pass between
// them are not written. Gives v0. Each fighter is still asked whether it lives (the one call
// left in the loop). `InPlace`: flag bit 6 and sqrtf run as built (asked once for the line),
// so both are worked out here; with no other call than IsDead's in the loop, the line's
// values stay in registers from one fighter to the next. The three components go through the
// vector unit's lanes together, each lane with the single-precision step of one component.
template <bool InPlace>
uint32_t fighters_clear_direct(uint8_t* rdram, recomp_context* ctx, uint32_t from, uint32_t shooter, uint32_t target, V3 d,
                               V3 n, float length) {
    const uint32_t record = record_of(rdram);
    const __m128 dv = _mm_setr_ps(d.x, d.y, d.z, 0.0f);
    __m128 nv = _mm_setr_ps(n.x, n.y, n.z, 0.0f);
    for (uint32_t u = 0; u < mem_u8(rdram, record + mem::combat_state::slot_count); u++) {
        // line_fighter's tests, flag bit 6 read in place while it runs as built (v0 as it leaves it).
        if (u == shooter || u == target) continue;
        const uint32_t c = mem_u32(rdram, record + mem::combat_state::combatants + 4 * u);
        if (c == 0) continue;
        if (abi::call(IsDead, rdram, ctx, mem_u32(rdram, c + mem::combatant::character)) != 0) continue;
        const uint32_t aside = InPlace ? flag_bit_in_place(rdram, ctx, 6, c) : abi::call(CombatantFlagBit6, rdram, ctx, c);
        if (aside != 0) continue;
        const uint32_t actor = mem_u32(rdram, mem::combat_actor_table + 4 * u);
        if (actor == 0) continue;
        const __m128 p = load3v(rdram, actor + mem::actor::position), f = load3v(rdram, from);
        const __m128 w = _mm_sub_ps(p, f);                                // Vec3Sub(w, p, from)
        float t = sum3(_mm_mul_ps(dv, w));                                // Vec3Dot(d, w)
        abi::ret_float(ctx, t);
        if (t == 0.0f) continue;
        t = t / length;
        nv = _mm_mul_ps(nv, _mm_set1_ps(t));                              // Vec3Scale(n, t)
        const __m128 q = _mm_add_ps(f, nv);                               // Vec3Add(q, from, n)
        const __m128 e = _mm_sub_ps(q, p);                                // Vec3Distance(q, p)
        const float squared = sum3(_mm_mul_ps(e, e));
        float distance;
        if (InPlace) {
            recomp::set_fpr_float(ctx, 12, squared);
            distance = sqrt_of_squares(squared);
        } else {
            distance = call_sqrtf(rdram, ctx, squared);
        }
        abi::ret_float(ctx, distance);
        if (ld(rdram, actor + mem::actor::height) >= distance) return 0;
        nv = _mm_mul_ps(nv, _mm_set1_ps(ld(rdram, mem::fire_restore) / t));  // Vec3Scale(n, restore / t)
    }
    return 1;
}

// GridLineClear's walk with GridAreaOffGrid, GridRiseBelow2 and GridHeightRise answered in
// place, stepped along x (`AlongX`) or y. Nothing is written during the walk, so the grid's
// size is read once, each cell's byte once, and the far end's and the previous cell's heights
// are carried along. A rise from or to a cell off the grid is 127, as GridHeightRise answers:
// with the far end off the grid only a cell off the grid stops the line, and the rise from a
// first cell off the grid stops nothing.
template <bool AlongX>
bool line_walk_clear(uint8_t* rdram, uint32_t grid, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2, uint32_t a1,
                     uint32_t a2, int32_t step, float slope, float base, float threshold) {
    // GridAreaOffGrid of a single cell given as bytes: its signed coordinates within 0..127
    // and within the grid.
    const uint32_t columns = std::min<uint32_t>(grid_w(rdram, grid), 128), rows = std::min<uint32_t>(grid_h(rdram, grid), 128);
    const auto on = [&](uint32_t x, uint32_t y) { return x < columns && y < rows; };
    const auto cell_at = [&](int32_t a, uint32_t& x, uint32_t& y) {
        const uint32_t b = to_unsigned(static_cast<float>(a) * slope + base, threshold) & 0xFFu;
        x = AlongX ? static_cast<uint32_t>(a) : b, y = AlongX ? b : static_cast<uint32_t>(a);
    };
    const int32_t end = static_cast<int32_t>(a2);
    if (!on(x2, y2)) {
        for (int32_t a = static_cast<int32_t>(a1) + step; a != end; a += step) {
            uint32_t x, y;
            cell_at(a, x, y);
            if (!on(x, y)) return false;
        }
        return true;
    }
    const auto height = [&](uint32_t cell) { return static_cast<int32_t>(cell & 0x7F); };
    const int32_t far_h = height(mem_u8(rdram, terrain_at(grid, x2, y2)));
    // Both ends on the grid, the common case: every stepped coordinate lies between the ends'
    // and so on the grid, and every cell has an on-grid cell before it. The computed
    // coordinate a * slope + base moves one way along the line (single-precision rounding
    // keeps the order), so when neither end's value reaches the threshold no cell's does and
    // each converts without it.
    const auto below = [&](int32_t a) { return !(static_cast<float>(a) * slope + base >= threshold); };
    if (on(x1, y1) && below(static_cast<int32_t>(a1)) && below(end)) {
        const uint32_t across = AlongX ? rows : columns;
        int32_t prev_h = height(mem_u8(rdram, terrain_at(grid, x1, y1)));
        for (int32_t a = static_cast<int32_t>(a1) + step; a != end; a += step) {
            const uint32_t b = static_cast<uint32_t>(recomp::trunc_w_s(static_cast<float>(a) * slope + base)) & 0xFFu;
            if (b >= across) return false;
            const uint32_t cell = AlongX ? mem_u8(rdram, terrain_at(grid, static_cast<uint32_t>(a), b))
                                         : mem_u8(rdram, terrain_at(grid, b, static_cast<uint32_t>(a)));
            const int32_t h = height(cell);
            if ((cell & cell_blocked) != 0 && far_h - h < 2) return false;
            if (h - prev_h >= 2 && far_h - prev_h < 2) return false;
            prev_h = h;
        }
        return true;
    }
    bool prev_on = on(x1, y1);
    int32_t prev_h = prev_on ? height(mem_u8(rdram, terrain_at(grid, x1, y1))) : 0;
    for (int32_t a = static_cast<int32_t>(a1) + step; a != end; a += step) {
        uint32_t x, y;
        cell_at(a, x, y);
        if (!on(x, y)) return false;
        const uint32_t cell = mem_u8(rdram, terrain_at(grid, x, y));
        const int32_t h = height(cell);
        // A blocked cell, unless the far end stands at least 2 higher; a wall the far end does
        // not overtop.
        if ((cell & cell_blocked) != 0 && far_h - h < 2) return false;
        if (prev_on && h - prev_h >= 2 && far_h - prev_h < 2) return false;
        prev_on = true, prev_h = h;
    }
    return true;
}

}  // namespace

GAME_FUNC(GridLineClear) {
    const uint32_t grid = abi::a0(ctx), x1 = abi::a1(ctx) & 0xFFu, y1 = abi::a2(ctx) & 0xFFu;
    const uint32_t x2 = abi::a3(ctx) & 0xFFu, y2 = abi::arg(rdram, ctx, 4) & 0xFFu;
    const int32_t dx = s8(x1 - x2), dy = s8(y1 - y2);
    if (dx == 0 && dy == 0) {
        abi::ret(ctx, 1);
        return;
    }
    // Stepped along x when the line is flatter than a diagonal, else along y; `a` is the
    // stepped coordinate, `b` the one computed from it.
    const bool along_x = (dy < 0 ? -dy : dy) < (dx < 0 ? -dx : dx);
    const uint32_t a1 = along_x ? x1 : y1, a2 = along_x ? x2 : y2, b1 = along_x ? y1 : x1;
    const float slope = along_x ? static_cast<float>(dy) / static_cast<float>(dx)
                                : static_cast<float>(dx) / static_cast<float>(dy);
    const float base = static_cast<float>(b1) - static_cast<float>(a1) * slope;
    const float threshold = recomp::load_f32(rdram, along_x ? mem::line_x_threshold : mem::line_y_threshold);
    const int32_t step = a1 < a2 ? 1 : -1;

    // Every pair test of a reach map walks a line: while the grid routines run as built, the
    // walk answers their questions in place (the answer's v0 is set here either way).
    if (unpatched({GridAreaOffGrid, GridRiseBelow2, GridHeightRise})) {
        const bool clear = along_x ? line_walk_clear<true>(rdram, grid, x1, y1, x2, y2, a1, a2, step, slope, base, threshold)
                                   : line_walk_clear<false>(rdram, grid, x1, y1, x2, y2, a1, a2, step, slope, base, threshold);
        abi::ret(ctx, clear ? 1 : 0);
        return;
    }

    uint32_t prev_x = x1, prev_y = y1;
    for (int32_t a = static_cast<int32_t>(a1) + step; a != static_cast<int32_t>(a2); a += step) {
        const uint32_t b = to_unsigned(static_cast<float>(a) * slope + base, threshold) & 0xFFu;
        const uint32_t x = along_x ? static_cast<uint32_t>(a) : b, y = along_x ? b : static_cast<uint32_t>(a);
        uint32_t clear = 1;
        if (area_off_grid(rdram, ctx, grid, x, y, 1) != 0)
            clear = 0;
        else if ((mem_u8(rdram, terrain_at(grid, x, y)) & cell_blocked) != 0 &&
                 rise_below2(rdram, ctx, grid, x, y, x2, y2) != 0)
            clear = 0;  // a blocked cell, unless the far end stands at least 2 higher
        else if (rise_below2(rdram, ctx, grid, prev_x, prev_y, x, y) == 0 &&
                 rise_below2(rdram, ctx, grid, prev_x, prev_y, x2, y2) != 0)
            clear = 0;  // a wall the far end does not overtop
        if (clear == 0) {
            abi::ret(ctx, 0);
            return;
        }
        prev_x = x, prev_y = y;
    }
    abi::ret(ctx, 1);
}

// The fighters are tested against the whole line through both points, not only the segment
// between them. A fighting slot without an actor has nothing standing in the way.
GAME_FUNC(LineOfFireClear) {
    const uint32_t from = abi::a1(ctx), to = abi::a2(ctx), shooter = abi::a3(ctx) & 0xFFu;
    const uint32_t target = abi::arg(rdram, ctx, 4) & 0xFFu;
    StackFrame locals(ctx, 0x50);
    const uint32_t d = locals.base(), n = d + 0x10, w = n + 0x10, q = w + 0x10, scratch = q + 0x10;
    // Every pair test of a reach map asks this; while the vector routines run as built they
    // are worked out in place.
    if (unpatched({Vec3Sub, Vec3Normalize, Vec3Dot, Vec3Scale, Vec3Add, Vec3Distance, Vec3Length})) {
        const V3 f = load3(rdram, from), t = load3(rdram, to);
        const V3 dv = {t.x - f.x, t.y - f.y, t.z - f.z};  // Vec3Sub(d, to, from)
        // Vec3Normalize(n): divided by the length, or by the floor when the length is below it.
        const float len = call_sqrtf(rdram, ctx, (dv.y * dv.y + dv.x * dv.x) + dv.z * dv.z);
        const float floor = ld(rdram, mem::vec3_min_divisor);
        const float length = floor > len ? floor : len;
        abi::ret_float(ctx, length);
        if (length <= ld(rdram, mem::fire_shortest)) {
            abi::ret(ctx, 1);
            return;
        }
        const V3 nv = {dv.x / length, dv.y / length, dv.z / length};
        const uint32_t owner = mem_u32(rdram, mem::terrain_record) + mem::terrain::collision;
        if (fire_cast(rdram, ctx, owner, from, to, scratch) != 0) {
            abi::ret(ctx, 0);
            return;
        }
        const bool in_place = unpatched({CombatantFlagBit6, sqrtf});
        abi::ret(ctx, in_place ? fighters_clear_direct<true>(rdram, ctx, from, shooter, target, dv, nv, length)
                               : fighters_clear_direct<false>(rdram, ctx, from, shooter, target, dv, nv, length));
        return;
    }
    call_game(rdram, ctx, Vec3Sub, {d, to, from});
    for (uint32_t i = 0; i < 3; i++) mem_u32(rdram, n + 4 * i) = mem_u32(rdram, d + 4 * i);
    const float length = f0_of(rdram, ctx, Vec3Normalize, {n});
    if (length <= recomp::load_f32(rdram, mem::fire_shortest)) {
        abi::ret(ctx, 1);
        return;
    }
    const uint32_t owner = mem_u32(rdram, mem::terrain_record) + mem::terrain::collision;
    if (fire_cast(rdram, ctx, owner, from, to, scratch) != 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t record = record_of(rdram);
    for (uint32_t u = 0; u < mem_u8(rdram, record + mem::combat_state::slot_count); u++) {
        const uint32_t actor = line_fighter(rdram, ctx, record, u, shooter, target);
        if (actor == 0) continue;
        const uint32_t p = actor + mem::actor::position;
        call_game(rdram, ctx, Vec3Sub, {w, p, from});
        float t = f0_of(rdram, ctx, Vec3Dot, {d, w});
        if (t == 0.0f) continue;
        t = t / length;
        call_game(rdram, ctx, Vec3Scale, {n, float_word(t)});
        call_game(rdram, ctx, Vec3Add, {q, from, n});
        const float distance = f0_of(rdram, ctx, Vec3Distance, {q, p});
        if (recomp::load_f32(rdram, actor + mem::actor::height) >= distance) {
            abi::ret(ctx, 0);
            return;
        }
        call_game(rdram, ctx, Vec3Scale, {n, float_word(recomp::load_f32(rdram, mem::fire_restore) / t)});
    }
    abi::ret(ctx, 1);
}

}  // namespace game
