#pragma once
// The reach arena of the benchmarks: 18 combatants (nine a side, each with an actor) on a
// 32 x 32 arena with a wall of blocked cells across it, so half the targets are decided by the
// line of fire. The game's side (its stand-in callees and the planted fight) and the host
// anchor's pair tests on host arrays (grid line walks and point-to-line distances).
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "combat/combat.h"
#include "console_context.h"
#include "kit.h"
#include "objects/objects.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "memory/memory.h"

namespace reach_arena {

namespace cb = game::combat;

inline constexpr uint32_t kFighters = 18, kSide = 32, kWallX = 12;
inline constexpr float kExtent = 0.5f, kSlack = 0.5f, kRadius = 0.25f, kLift = 1.0f, kHeight = 1.0f;

inline uint8_t* mem() { return kit::rdram(); }

// Fighter i: the one measured from (0) at the west edge, the rest in a 6 x 3 block east of the
// wall and west of it, two cells apart.
inline float fighter_x(uint32_t i) { return i == 0 ? 2.0f : 4.0f + 4.0f * static_cast<float>(i % 6); }
inline float fighter_z(uint32_t i) { return i == 0 ? 16.0f : 8.0f + 6.0f * static_cast<float>(i / 6); }

inline void ret(recomp_context* ctx, uint32_t v) { recomp::set_gpr32(ctx, reg::v0, v); }
inline uint32_t arg(recomp_context* ctx, int i) { return static_cast<uint32_t>(ctx->gpr[reg::a0 + i]); }
inline void answer_zero(uint8_t*, recomp_context* ctx) { ret(ctx, 0); }
inline void answer_one(uint8_t*, recomp_context* ctx) { ret(ctx, 1); }
inline uint32_t g_source = 0;
inline void source_record(uint8_t*, recomp_context* ctx) { ret(ctx, g_source); }
inline void effective_rank(uint8_t* rdram, recomp_context* ctx) { ret(ctx, recomp::mem_u8(rdram, arg(ctx, 1) + 0x14)); }
inline void spell_index(uint8_t*, recomp_context* ctx) { ret(ctx, 3); }
inline void figure_height(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, kHeight); }

struct Fight {
    recomp_context ctx;
    kit::Doubles doubles;
    uint32_t record = 0, me = 0;
};

// What a bench plants beyond the arena, each at its own point of the set-up, so that the
// arena's records keep the same addresses whatever is added. The plain arena adds nothing.
struct NoExtras {
    void doubles(kit::Doubles&) {}
    void before_record() {}            // after the terrain record
    void record(uint32_t) {}           // right after the combat record
    void before_fighters() {}          // after the character code's source record
    void fighter(uint32_t, uint32_t) {}  // fighter i and its character, after the weapon
    void done(uint32_t) {}             // after the reach maps' kinds
};

// Console memory laid anew with the arena's fight; the stand-ins stay in place for the life of
// the returned fight.
template <class Extras = NoExtras>
Fight* plant_fight(Extras extras = {}) {
    auto* s = new Fight;
    kit::reset();
    kit::install_throwing_crash_check();
    kit::load_game_functions();
    s->ctx = bench::console_context();
    // IsDead (0x8006EA54) and ActorSetFacing (0x80015910) among them.
    const std::pair<uint32_t, GameFunction> doubles[] = {
        {0x8006EA54, answer_zero},   {0x80070CB4, source_record}, {0x80070E68, effective_rank},
        {0x8006CBF8, spell_index},   {0x8006FF68, answer_zero},   {0x800712C0, answer_zero},
        {0x800A42E8, answer_zero},   {0x8006C634, figure_height}, {0x8007B730, answer_one},
        {0x80066AEC, answer_zero},   {0x80015910, answer_zero}};
    for (const auto& [address, fn] : doubles) s->doubles.at(address, fn);
    extras.doubles(s->doubles);
    for (uint32_t pair : {game::mem::round_x, game::mem::round_y, game::mem::round_x2, game::mem::round_y2}) {
        kit::wf64(pair, 0.5);
        kit::wf64(pair + 8, 0.5);
    }
    for (uint32_t a : {0x800D2B50u, 0x800D2BB0u, 0x800D2BB4u, 0x800D2BB8u}) kit::wf32(a, 2147483648.0f);
    kit::wf32(0x800D2BBC, 0.01f);
    kit::wf32(0x800D2BC0, 1.0f);
    kit::wf32(game::mem::reach_slack, kSlack);
    kit::wf32(game::mem::eye_height, kLift);
    kit::wf32(game::mem::vec2_min_divisor, 1e-6f);
    kit::wf32(game::mem::vec3_min_divisor, 1e-6f);
    kit::w8(game::mem::fight_marked_a, 255);
    kit::w8(game::mem::fight_state, 0);
    kit::w32(game::mem::terrain_record, kit::alloc(0x60));
    extras.before_record();
    const uint32_t record = kit::alloc(game::mem::combat_state::size);
    kit::w32(game::mem::combat_record, record);
    kit::w8(record + game::mem::combat_state::slot_count, kFighters);
    extras.record(record);
    const uint32_t grid = record + game::mem::combat_state::grid;
    kit::w8(grid + game::mem::combat_grid::width, kSide);
    kit::w8(grid + game::mem::combat_grid::height, kSide);
    for (uint32_t y = 0; y < kSide; y++) kit::w8(grid + kWallX * game::mem::combat_grid::stride + y, cb::cell_blocked);
    g_source = kit::alloc(40);
    kit::w16(g_source, 0x0303);
    kit::w8(g_source + game::mem::spell_record::rank, 4);
    kit::w8(g_source + game::mem::spell_record::target_mode, 1);
    kit::w8(g_source + game::mem::spell_record::radius, 10);
    extras.before_fighters();
    for (uint32_t i = 0; i < kFighters; i++) {
        const uint32_t c = kit::alloc(game::mem::combatant::size), ch = kit::alloc(72), actor = kit::alloc(0x300);
        const uint32_t weapon = kit::alloc(44);
        extras.fighter(i, ch);
        kit::w8(weapon + game::mem::weapon_record::range, 40);
        kit::w32(ch + game::mem::character::weapon, weapon);
        kit::w8(ch + game::mem::character::spell_source, 1);
        kit::w16(ch, static_cast<uint16_t>(0x0201 + i));
        kit::w32(c + game::mem::combatant::character, ch);
        kit::wf32(c + game::mem::combatant::x, fighter_x(i));
        kit::wf32(c + game::mem::combatant::y, fighter_z(i));
        kit::w16(c + game::mem::combatant::flags, static_cast<uint16_t>(game::mem::combatant::flag_in_fight | (i % 2 != 0 ? game::mem::combatant::flag_hostile : 0)));
        kit::w8(c + game::mem::combatant::actor_slot, static_cast<uint8_t>(i));
        kit::w8(c + game::mem::combatant::footprint, 1);
        kit::w8(c + game::mem::combatant::attack_mode, cb::mode_missile);
        kit::w32(c + game::mem::combatant::target, 0xFFFFFFFFu);
        kit::wf32(actor + game::mem::actor::effective_size, kExtent);
        kit::wf32(actor + game::mem::actor::spawn_size, kExtent);
        kit::wf32(actor + game::mem::actor::height, kRadius);
        kit::wf32(actor + game::mem::actor::position, fighter_x(i));
        kit::wf32(actor + game::mem::actor::position + 4, 0.0f);
        kit::wf32(actor + game::mem::actor::position + 8, fighter_z(i));
        kit::w32(game::mem::combat_actor_table + 4 * i, actor);
        kit::w32(record + game::mem::combat_state::combatants + 4 * i, c);
    }
    kit::w8(record + game::mem::combat_state::weapon_reach + game::mem::reach_map::kind, cb::reach_weapon);
    kit::w8(record + game::mem::combat_state::spell_reach + game::mem::reach_map::kind, cb::reach_spell);
    extras.done(record);
    s->record = record;
    s->me = kit::r32(record + game::mem::combat_state::combatants);
    return s;
}

// The host anchor's pair tests on host arrays: for each other fighter, the weapon's side,
// distance, enemies-in-reach and grid line tests, or the spell's area and grid line tests, and
// for a blocked grid line the point-to-line distance of every other figure from the sight line.
struct Host {
    std::array<float, kFighters> x{}, z{};
    std::array<uint8_t, kFighters> side{};
    std::array<uint8_t, kSide * kSide> cells{};

    // The fighters where the game has them, the wall, and every figure's cell marked on the
    // grid, as the game's reach tests do.
    void place() {
        for (uint32_t i = 0; i < kFighters; i++) {
            x[i] = fighter_x(i);
            z[i] = fighter_z(i);
            side[i] = static_cast<uint8_t>(i % 2);
        }
        for (uint32_t y = 0; y < kSide; y++) cells[kWallX * kSide + y] = 0x80;
        for (uint32_t i = 0; i < kFighters; i++)
            cells[static_cast<uint32_t>(std::lround(x[i])) * kSide + static_cast<uint32_t>(std::lround(z[i]))] = 0x80;
    }
    bool line_clear(int x1, int y1, int x2, int y2) const {
        const int dx = x1 - x2, dy = y1 - y2;
        if (dx == 0 && dy == 0) return true;
        const bool along_x = std::abs(dy) < std::abs(dx);
        const int a1 = along_x ? x1 : y1, a2 = along_x ? x2 : y2, b1 = along_x ? y1 : x1;
        const float slope = along_x ? static_cast<float>(dy) / static_cast<float>(dx) : static_cast<float>(dx) / static_cast<float>(dy);
        const float base = static_cast<float>(b1) - static_cast<float>(a1) * slope;
        const int step = a1 < a2 ? 1 : -1;
        for (int a = a1 + step; a != a2; a += step) {
            const int b = static_cast<int>(static_cast<float>(a) * slope + base);
            const int cx = along_x ? a : b, cy = along_x ? b : a;
            if (cx < 0 || cy < 0 || cx >= static_cast<int>(kSide) || cy >= static_cast<int>(kSide)) return false;
            if ((cells[static_cast<uint32_t>(cx) * kSide + static_cast<uint32_t>(cy)] & 0x80) != 0) return false;
        }
        return true;
    }
    bool sight_clear(uint32_t from, uint32_t to, float from_height) const {
        const float fx = x[from], fy = from_height, fz = z[from];
        const float dx = x[to] - fx, dy = kHeight - kExtent - fy, dz = z[to] - fz;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (length <= 0.01f) return true;
        for (uint32_t u = 0; u < kFighters; u++) {
            if (u == from || u == to) continue;
            const float wx = x[u] - fx, wy = -fy, wz = z[u] - fz;
            const float t = (dx * wx + dy * wy + dz * wz) / length;
            if (t == 0.0f) continue;
            const float qx = fx + dx / length * t - x[u], qy = fy + dy / length * t, qz = fz + dz / length * t - z[u];
            if (std::sqrt(qx * qx + qy * qy + qz * qz) <= kRadius) return false;
        }
        return true;
    }
    // An enemy within reach of fighter `me` holds it.
    bool held(uint32_t me) const {
        for (uint32_t e = 0; e < kFighters; e++) {
            if (e == me || side[e] == side[me]) continue;
            const float ex = x[e] - x[me], ez = z[e] - z[me];
            if (std::sqrt(ex * ex + ez * ez) <= kExtent + kExtent + kSlack) return true;
        }
        return false;
    }
    uint32_t reach(uint32_t me, bool spell) const {
        uint32_t candidates = 0;
        const int mx = static_cast<int>(std::lround(x[me])), mz = static_cast<int>(std::lround(z[me]));
        for (uint32_t t = 0; t < kFighters; t++) {
            const float dx = x[t] - x[me], dz = z[t] - z[me];
            const float d = std::sqrt(dx * dx + dz * dz);
            if (spell) {
                if (kExtent + 40.0f < d) continue;
            } else {
                if (side[t] == side[me] || d <= 2.0f || d > 40.0f || held(me)) continue;
            }
            const int tx = static_cast<int>(std::lround(x[t])), tz = static_cast<int>(std::lround(z[t]));
            if (line_clear(mx, mz, tx, tz) || sight_clear(me, t, spell ? kLift : kHeight - kExtent)) candidates++;
        }
        return candidates;
    }
};

}  // namespace reach_arena
