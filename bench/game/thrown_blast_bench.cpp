// ApplyThrownItemBlast of a thrown item over 18 combatants standing around the impact cell
// (falloff by squared grid distance, the bystanders' cap, the damage, the aimed target's
// message formatted by the game's sprintf, the figures' hit reactions) against a host
// reference doing the same falloff, caps and damage on host arrays. The character code, the
// dice and the screens are plain stand-ins in their places. The reference formats the aimed
// target's message too, with the C library's snprintf: without it the anchor left out a quarter
// of the game's work. The ratio is printed at the end; the goal is 4x.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>

#include "memory/prelude.h"
#include "combat/combat.h"
#include "console_context.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace {

namespace cb = game::combat;

constexpr uint32_t kIsDead = 0x8006EA54, kGetHP = 0x8006E93C, kTakeDamage = 0x8006EB8C, kNumbers = 0x80021294,
                   kEffectVisual = 0x8008AA28, kSetPending = 0x8005E658;
constexpr uint32_t kCount = 18, kHitPoints = 500;
constexpr int16_t kDamage = 40;

void answer(recomp_context* ctx, uint32_t v) { recomp::set_gpr32(ctx, reg::v0, v); }
void answer_zero(uint8_t*, recomp_context* ctx) { answer(ctx, 0); }
void hit_points(uint8_t*, recomp_context* ctx) { answer(ctx, kHitPoints); }
uint32_t damage_dealt = 0;
void take_damage(uint8_t*, recomp_context* ctx) {
    damage_dealt += static_cast<uint32_t>(ctx->gpr[reg::a1]) & 0xFFFFu;
    answer(ctx, 0);
}

struct Blast {
    recomp_context ctx;
    kit::Doubles doubles;
    std::array<uint32_t, kCount> combatants{};
    std::array<uint8_t, kCount> xs{}, ys{};
};

// Three rows of six around the impact cell (10, 10).
Blast& blast() {
    static Blast* b = [] {
        auto* s = new Blast;
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        kit::plant_printf_tables();
        s->ctx = bench::console_context();
        const std::pair<uint32_t, GameFunction> stand_ins[] = {
            {kIsDead, answer_zero}, {kGetHP, hit_points},         {kTakeDamage, take_damage},
            {kNumbers, answer_zero}, {kEffectVisual, answer_zero}, {kSetPending, answer_zero}};
        for (const auto& [at, fn] : stand_ins) s->doubles.at(at, fn);
        for (uint32_t pair : {game::mem::round_x, game::mem::round_y}) {
            kit::wf64(pair, 0.5);
            kit::wf64(pair + 8, 0.5);
        }
        const uint32_t record = kit::alloc(game::mem::combat_state::size);
        kit::w32(game::mem::combat_record, record);
        kit::w8(record + game::mem::combat_state::slot_count, kCount);
        kit::w8(record + game::mem::combat_state::impact_x, 10);
        kit::w8(record + game::mem::combat_state::impact_y, 10);
        const uint32_t texts = kit::alloc(4 * 64);
        for (uint32_t i = 0; i < 64; i++) kit::w32(texts + 4 * i, kit::alloc_string("%s takes %d points of damage"));
        kit::w32(record + game::mem::combat_state::texts, texts);
        for (uint32_t i = 0; i < kCount; i++) {
            const uint32_t c = kit::alloc(game::mem::combatant::size), ch = kit::alloc(72), actor = kit::alloc(0x80);
            s->xs[i] = static_cast<uint8_t>(7 + i % 6);
            s->ys[i] = static_cast<uint8_t>(9 + i / 6);
            kit::wf32(c + game::mem::combatant::x, s->xs[i]);
            kit::wf32(c + game::mem::combatant::y, s->ys[i]);
            kit::w8(c + game::mem::combatant::actor_slot, static_cast<uint8_t>(i));
            kit::w32(ch + game::mem::character::name, kit::alloc_string("Brannoch"));
            kit::w32(ch + game::mem::character::stats, kit::alloc(28));
            kit::w32(c + game::mem::combatant::character, ch);
            kit::w32(record + game::mem::combat_state::combatants + 4 * i, c);
            kit::w32(game::mem::combat_actor_table + 4 * i, actor);
            s->combatants[i] = c;
        }
        return s;
    }();
    return *b;
}

void BM_ApplyThrownItemBlast(benchmark::State& state) {
    Blast& b = blast();
    uint8_t* rdram = kit::rdram();
    const uint32_t thrower = b.combatants[0], target = b.combatants[9];
    for (auto _ : state) game::abi::call(game::ApplyThrownItemBlast, rdram, &b.ctx, thrower, target, kDamage);
    benchmark::DoNotOptimize(damage_dealt);
    if (damage_dealt == 0) state.SkipWithError("the blast did no damage");
    state.counters["blasts/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplyThrownItemBlast);

// The same falloff, caps, damage and message on host arrays of cells and hit points.
void BM_HostReference(benchmark::State& state) {
    Blast& b = blast();
    std::array<int32_t, kCount> hp{};
    std::array<uint8_t, kCount> shown{};
    char message[128];
    uint32_t dealt = 0;
    const uint32_t aimed = 9;
    for (auto _ : state) {
        hp.fill(kHitPoints);
        for (uint32_t i = 0; i < kCount; i++) {
            const int32_t dx = b.xs[i] - 10, dy = b.ys[i] - 10;
            const uint32_t q = static_cast<uint32_t>(dx * dx + dy * dy) & 0xFFu;
            const int32_t share = q < 2 ? 1 : static_cast<int32_t>(q);
            if (kDamage < share) continue;
            int32_t x = kDamage / share;
            if (i == aimed) std::snprintf(message, sizeof message, "%s takes %d points of damage", "Brannoch", x);
            if (i != aimed && x > hp[i] - 1) x = hp[i] - 1;
            if (x > 0) {
                hp[i] -= x;
                dealt += static_cast<uint32_t>(x);
            }
            shown[i] = static_cast<uint8_t>(x);
        }
        benchmark::DoNotOptimize(hp);
        benchmark::DoNotOptimize(shown);
        benchmark::DoNotOptimize(message);
    }
    benchmark::DoNotOptimize(dealt);
    state.counters["blasts/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HostReference);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(
        argc, argv, {{"ApplyThrownItemBlast vs host reference:", "BM_ApplyThrownItemBlast", "BM_HostReference", 4}});
}
