// One turn change: AdvanceTurn with BeginCombatantTurn for 18 combatants (nine a side, each
// with an actor) on a 32 x 32 arena with a wall across it: the side recount and the end test,
// the turn step of the next fighter (the reach tests of the other side), every footprint moved
// to its actor, the turn message, and both reach maps of a missile thrower (grid lines and
// sight lines past every figure). Against plain host code doing the same counts and pair tests
// on host arrays. The character code's reads, the ray cast (no hit), the figure heights and
// the combat screens are stand-ins in their places. The ratio is printed at the end; the goal
// is 3x.
// First, the seeded whole fight of the tests (two party members against two creatures and a
// reserve on the 12 x 12 arena, the game's generator from seed 1), from the set-up to the
// teardown, reports its time per fight and the share of it spent in RunAiTurn (counter
// ai_share).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>

#include "memory/prelude.h"
#include "combat/combat.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "reach_arena.h"
#include "recomp/memory.h"
#include "whole_fight.h"
#include "memory/memory.h"

namespace {

using namespace reach_arena;

// GetStat: the current byte within 0..99.
void get_stat(uint8_t* rdram, recomp_context* ctx) {
    const int32_t v = recomp::mem_s8(rdram, arg(ctx, 0) + 0x15 + (arg(ctx, 1) & 0xFFu));
    ret(ctx, static_cast<uint32_t>(v < 0 ? 0 : v > 99 ? 99 : v));
}

// The tests' seeded fight, played from the world's side. It runs first: its fixture lays out
// console memory and puts its doubles in place, and takes them away again when done.
class SeededFightRun : public combattest::SeededFightTest {
public:
    void TestBody() override {}
    void prepare() { SetUp(); }
    void finish() { TearDown(); }
    // One fight from the set-up to the teardown; gives the time spent in RunAiTurn.
    std::chrono::steady_clock::duration fight(uint32_t seed) {
        reset_fight();
        seeded_line_up();
        ai_time_ = {};
        play(seed, 2000, false);
        kit::call(game::TeardownCombat, record_);
        return ai_time_;
    }
};

void BM_SeededWholeFight(benchmark::State& state) {
    auto run = std::make_unique<SeededFightRun>();
    run->prepare();
    std::chrono::steady_clock::duration ai{}, total{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ai += run->fight(1);
        total += std::chrono::steady_clock::now() - start;
    }
    run->finish();
    using seconds = std::chrono::duration<double>;
    state.counters["ai_share"] = seconds(ai).count() / seconds(total).count();
}
BENCHMARK(BM_SeededWholeFight)->Unit(benchmark::kMicrosecond);

// The turn loop's own part of the arena: the stand-ins the turn change calls beyond the reach
// tests, the statistics that keep every fighter in, the turn message, the party and the turn
// list.
struct TurnExtras {
    uint32_t party = 0;

    void doubles(kit::Doubles& d) {
        const std::pair<uint32_t, GameFunction> doubles[] = {
            {0x8007B4FC, get_stat},      // GetStat
            {0x80023F34, answer_zero},   // UpdateFocusEntry
            {0x8008D210, answer_zero},   // the screens' pair clear
            {0x80085548, answer_zero},   // the move ring
            {0x80087A00, answer_zero},   // the message line
            {0x80015E30, answer_zero},   // SetCurrentActor
            {0x80015C0C, answer_zero},   // ActorClearTarget
            {0x8007C01C, answer_zero}};  // the clock's turn
        for (const auto& [address, fn] : doubles) d.at(address, fn);
    }
    void before_record() {
        kit::plant_printf_tables();
        for (uint32_t k = 0; k < cb::movement_steps; k++) kit::w8(game::mem::movement_table + k, static_cast<uint8_t>(2 * k + 2));
        kit::w32(game::mem::clock_record, kit::alloc(56));
    }
    void record(uint32_t record) {
        kit::w8(record + game::mem::combat_state::party_slots, kFighters / 2);
        kit::w8(record + game::mem::combat_state::next_reserve, cb::no_entry);
        kit::w32(record + game::mem::combat_state::encounter, game::mem::fight_setup);
        const uint32_t texts = kit::alloc(4 * 64);
        kit::w32(texts, kit::alloc_string("%s's turn"));
        kit::w32(record + game::mem::combat_state::texts, texts);
    }
    void before_fighters() {
        party = kit::alloc(40);
        kit::w32(game::mem::party_record, party);
    }
    void fighter(uint32_t i, uint32_t ch) {
        const uint32_t stats = kit::alloc(28);
        // Statistics 0, 1, 2 and 4 above 0 keep the fighter in the fight.
        for (uint32_t k : {0u, 1u, 2u, 4u}) kit::w8(stats + 0x15 + k, 40);
        kit::w32(ch + game::mem::character::stats, stats);
        kit::w32(ch + game::mem::character::name, kit::alloc_string("Fighter"));
        if (i == 0) kit::w32(party, ch);
    }
    void done(uint32_t record) {
        // The turn list: the entry after the first is fighter 0.
        const uint32_t list = kit::alloc(kFighters);
        for (uint32_t i = 0; i < kFighters; i++) kit::w8(list + i, static_cast<uint8_t>(i == 1 ? 0 : i));
        kit::w8(record + game::mem::combat_state::turns + game::mem::turn_order::count, kFighters);
        kit::w32(record + game::mem::combat_state::turns + game::mem::turn_order::list, list);
    }
};

Fight& fight() {
    static Fight* f = plant_fight(TurnExtras{});
    return *f;
}

void turn_change(Fight& f, uint8_t* rdram) {
    recomp::mem_u8(rdram, f.record + game::mem::combat_state::turns + game::mem::turn_order::index) = 0;
    game::abi::call(game::AdvanceTurn, rdram, &f.ctx, f.record + game::mem::combat_state::turns);
}

void BM_TurnChange(benchmark::State& state) {
    Fight& f = fight();
    uint8_t* rdram = mem();
    turn_change(f, rdram);
    if (recomp::mem_u32(rdram, f.record + game::mem::combat_state::current) != f.me || recomp::mem_u8(rdram, game::mem::fight_state) != 1)
        state.SkipWithError("the turn did not begin");
    if (recomp::mem_u8(rdram, f.record + game::mem::combat_state::weapon_reach + game::mem::reach_map::count) == 0 ||
        recomp::mem_u8(rdram, f.record + game::mem::combat_state::spell_reach + game::mem::reach_map::count) == 0)
        state.SkipWithError("no candidates");
    for (auto _ : state) turn_change(f, rdram);
}
BENCHMARK(BM_TurnChange);

// The same work on host arrays: the recount of both sides, the turn step's reach tests of the
// next fighter against the other side, every footprint's cell from its figure, then both maps'
// pair tests.
struct TurnHost : Host {
    std::array<uint8_t, kFighters> alive{}, cell_x{}, cell_z{};

    uint32_t turn_change() {
        uint32_t counts[2] = {0, 0};
        for (uint32_t i = 0; i < kFighters; i++)
            if (alive[i] != 0) counts[side[i]]++;
        if (counts[0] == 0 || counts[1] == 0) return 0;
        for (uint32_t i = 0; i < kFighters; i++) {
            cell_x[i] = static_cast<uint8_t>(std::lround(x[i]));
            cell_z[i] = static_cast<uint8_t>(std::lround(z[i]));
        }
        return (held(0) ? 1u : 0u) + reach(0, false) + reach(0, true);
    }
};

void BM_HostTurnChange(benchmark::State& state) {
    TurnHost h;
    h.place();
    h.alive.fill(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.x.data());
        const uint32_t n = h.turn_change();
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostTurnChange);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"AdvanceTurn (one turn change) vs host counts and pair tests:",
                                                "BM_TurnChange", "BM_HostTurnChange", 3}});
}
