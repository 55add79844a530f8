// CombatantTurnStep for each of 18 combatants (nine a side, every one with an actor, none in
// reach of another, so every combatant tests the reach of all nine of the other side, each
// test moving both grid footprints to the actors first) against plain host code doing the
// same distance comparisons on host arrays. The character code's GetStat and IsDead and the
// world's UpdateFocusEntry are stand-ins in their places. The ratio is printed at the end;
// the goal is 3x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "memory/prelude.h"
#include "combat/combat.h"
#include "console_context.h"
#include "kit.h"
#include "objects/objects.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace cb = game::combat;

constexpr uint32_t kFighters = 18, kGridSide = 40;
constexpr uint32_t kGetStat = 0x8007B4FC, kIsDead = 0x8006EA54, kUpdateFocus = 0x80023F34;
constexpr float kSlack = 0.5f, kExtent = 0.5f;

uint8_t* mem() { return kit::rdram(); }

// Where fighter i stands: a 6 x 3 block of cells two apart, the sides interleaved, so no one
// is within reach (1.5 cells) of anyone.
float fighter_x(uint32_t i) { return 3.0f + 2.0f * static_cast<float>(i % 6); }
float fighter_z(uint32_t i) { return 3.0f + 2.0f * static_cast<float>(i / 6); }

// GetStat: the current byte within 0..99. IsDead: these fighters live. No focus.
void get_stat(uint8_t* rdram, recomp_context* ctx) {
    const int32_t v = recomp::mem_s8(rdram, static_cast<uint32_t>(ctx->gpr[reg::a0]) + 0x15 +
                                                (static_cast<uint32_t>(ctx->gpr[reg::a1]) & 0xFFu));
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(v < 0 ? 0 : v > 99 ? 99 : v));
}
void answer_zero(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, 0); }

struct Fight {
    recomp_context ctx;
    kit::Doubles doubles;
    std::array<uint32_t, kFighters> fighters{};
};

Fight& fight() {
    static Fight* f = [] {
        auto* s = new Fight;
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        s->ctx = bench::console_context();
        s->doubles.at(kGetStat, get_stat);
        s->doubles.at(kIsDead, answer_zero);
        s->doubles.at(kUpdateFocus, answer_zero);
        for (uint32_t pair : {game::mem::round_x, game::mem::round_y, game::mem::round_x2, game::mem::round_y2}) {
            kit::wf64(pair, 0.5);
            kit::wf64(pair + 8, 0.5);
        }
        for (uint32_t k = 0; k < cb::movement_steps; k++) kit::w8(game::mem::movement_table + k, static_cast<uint8_t>(2 * k + 2));
        kit::wf32(game::mem::reach_slack, kSlack);
        const uint32_t record = kit::alloc(game::mem::combat_state::size);
        kit::w32(game::mem::combat_record, record);
        kit::w8(record + game::mem::combat_state::slot_count, kFighters);
        kit::w8(record + game::mem::combat_state::grid + game::mem::combat_grid::width, kGridSide);
        kit::w8(record + game::mem::combat_state::grid + game::mem::combat_grid::height, kGridSide);
        for (uint32_t i = 0; i < kFighters; i++) {
            const uint32_t c = kit::alloc(game::mem::combatant::size), ch = kit::alloc(72), stats = kit::alloc(28);
            const uint32_t actor = kit::alloc(0x300);
            kit::w8(stats + 0x15 + 2, 40);
            kit::w32(ch + game::mem::character::stats, stats);
            kit::w32(c + game::mem::combatant::character, ch);
            kit::w16(c + game::mem::combatant::flags, static_cast<uint16_t>(game::mem::combatant::flag_in_fight | (i % 2 != 0 ? game::mem::combatant::flag_hostile : 0)));
            kit::w8(c + game::mem::combatant::actor_slot, static_cast<uint8_t>(i));
            kit::w8(c + game::mem::combatant::footprint, 1);
            kit::wf32(actor + game::mem::actor::effective_size, kExtent);
            kit::wf32(actor + game::mem::actor::spawn_size, kExtent);
            kit::wf32(actor + game::mem::actor::position, fighter_x(i));
            kit::wf32(actor + game::mem::actor::position + 8, fighter_z(i));
            kit::w32(game::mem::combat_actor_table + 4 * i, actor);
            kit::w32(record + game::mem::combat_state::combatants + 4 * i, c);
            s->fighters[i] = c;
        }
        return s;
    }();
    return *f;
}

void BM_CombatantTurnStep(benchmark::State& state) {
    Fight& f = fight();
    uint8_t* rdram = mem();
    for (uint32_t c : f.fighters) {
        game::abi::call(game::CombatantTurnStep, rdram, &f.ctx, c);
        if (recomp::mem_u8(rdram, c + game::mem::combatant::moves) != 13) state.SkipWithError("a fighter is held in reach");
    }
    for (auto _ : state)
        for (uint32_t c : f.fighters) game::abi::call(game::CombatantTurnStep, rdram, &f.ctx, c);
}
BENCHMARK(BM_CombatantTurnStep);

// The same comparisons on the host: for each fighter, the distance to each of the other
// side against the sum of the two reach radii and the slack.
void BM_HostReachTests(benchmark::State& state) {
    std::array<float, kFighters> x, z, r;
    std::array<uint8_t, kFighters> side;
    for (uint32_t i = 0; i < kFighters; i++) {
        x[i] = fighter_x(i);
        z[i] = fighter_z(i);
        r[i] = std::max(kExtent, kExtent);
        side[i] = static_cast<uint8_t>(i % 2);
    }
    std::array<uint8_t, kFighters> held{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(z.data());
        for (uint32_t i = 0; i < kFighters; i++) {
            uint8_t h = 0;
            for (uint32_t j = 0; j < kFighters; j++) {
                if (j == i || side[j] == side[i]) continue;
                const float dx = x[i] - x[j], dz = z[i] - z[j];
                if (std::sqrt(dx * dx + dz * dz) <= (r[j] + r[i]) + kSlack) {
                    h = 1;
                    break;
                }
            }
            held[i] = h;
        }
        benchmark::DoNotOptimize(held.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostReachTests);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(
        argc, argv, {{"CombatantTurnStep x18 vs host reach tests:", "BM_CombatantTurnStep", "BM_HostReachTests"}});
}
