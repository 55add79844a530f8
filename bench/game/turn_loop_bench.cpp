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

#include "abi.h"
#include "combat/combat.h"
#include "console_context.h"
#include "kit.h"
#include "objects/objects.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "whole_fight.h"

namespace {

namespace cb = game::combat;

constexpr uint32_t kFighters = 18, kSide = 32, kWallX = 12;
constexpr float kExtent = 0.5f, kSlack = 0.5f, kRadius = 0.25f, kLift = 1.0f, kHeight = 1.0f;

uint8_t* mem() { return kit::rdram(); }

// Fighter i: the one whose turn comes (0) at the west edge, the rest in a 6 x 3 block east of
// the wall and west of it, two cells apart.
float fighter_x(uint32_t i) { return i == 0 ? 2.0f : 4.0f + 4.0f * static_cast<float>(i % 6); }
float fighter_z(uint32_t i) { return i == 0 ? 16.0f : 8.0f + 6.0f * static_cast<float>(i / 6); }

void ret(recomp_context* ctx, uint32_t v) { recomp::set_gpr32(ctx, reg::v0, v); }
uint32_t arg(recomp_context* ctx, int i) { return static_cast<uint32_t>(ctx->gpr[reg::a0 + i]); }
void answer_zero(uint8_t*, recomp_context* ctx) { ret(ctx, 0); }
void answer_one(uint8_t*, recomp_context* ctx) { ret(ctx, 1); }
uint32_t g_source = 0;
void source_record(uint8_t*, recomp_context* ctx) { ret(ctx, g_source); }
void effective_rank(uint8_t* rdram, recomp_context* ctx) { ret(ctx, recomp::mem_u8(rdram, arg(ctx, 1) + 0x14)); }
void spell_index(uint8_t*, recomp_context* ctx) { ret(ctx, 3); }
void figure_height(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, kHeight); }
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

struct Fight {
    recomp_context ctx;
    kit::Doubles doubles;
    uint32_t record = 0, me = 0;
};

Fight& fight() {
    static Fight* f = [] {
        auto* s = new Fight;
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        kit::plant_printf_tables();
        s->ctx = bench::console_context();
        const std::pair<uint32_t, GameFunction> doubles[] = {
            {0x8006EA54, answer_zero},    // IsDead
            {0x8007B4FC, get_stat},       // GetStat
            {0x80023F34, answer_zero},    // UpdateFocusEntry
            {0x80070CB4, source_record},  {0x80070E68, effective_rank}, {0x8006CBF8, spell_index},
            {0x8006FF68, answer_zero},    {0x800712C0, answer_zero},    {0x800A42E8, answer_zero},
            {0x8006C634, figure_height},  {0x8007B730, answer_one},     {0x80066AEC, answer_zero},
            {0x80015910, answer_zero},    // ActorSetFacing
            {0x8008D210, answer_zero},    // the screens' pair clear
            {0x80085548, answer_zero},    // the move ring
            {0x80087A00, answer_zero},    // the message line
            {0x80015E30, answer_zero},    // SetCurrentActor
            {0x80015C0C, answer_zero},    // ActorClearTarget
            {0x8007C01C, answer_zero}};   // the clock's turn
        for (const auto& [address, fn] : doubles) s->doubles.at(address, fn);
        for (uint32_t pair : {cb::round_x, cb::round_y, cb::round_x2, cb::round_y2}) {
            kit::wf64(pair, 0.5);
            kit::wf64(pair + 8, 0.5);
        }
        for (uint32_t a : {0x800D2B50u, 0x800D2BB0u, 0x800D2BB4u, 0x800D2BB8u}) kit::wf32(a, 2147483648.0f);
        kit::wf32(0x800D2BBC, 0.01f);
        kit::wf32(0x800D2BC0, 1.0f);
        for (uint32_t k = 0; k < cb::movement_steps; k++) kit::w8(cb::movement_table + k, static_cast<uint8_t>(2 * k + 2));
        kit::wf32(cb::reach_slack, kSlack);
        kit::wf32(cb::eye_height, kLift);
        kit::wf32(game::objects::vec2_min_divisor, 1e-6f);
        kit::wf32(game::objects::vec3_min_divisor, 1e-6f);
        kit::w8(cb::focus_slot, 255);
        kit::w8(cb::combat_state, 0);
        kit::w32(cb::terrain_record, kit::alloc(0x60));
        kit::w32(cb::clock_record, kit::alloc(56));
        const uint32_t record = kit::alloc(cb::record_size);
        kit::w32(cb::combat_record, record);
        kit::w8(record + cb::cr_slot_count, kFighters);
        kit::w8(record + cb::cr_party_slots, kFighters / 2);
        kit::w8(record + cb::cr_next_reserve, cb::no_entry);
        kit::w32(record + cb::cr_encounter, cb::encounter_record);
        const uint32_t texts = kit::alloc(4 * 64);
        kit::w32(texts, kit::alloc_string("%s's turn"));
        kit::w32(record + cb::cr_texts, texts);
        const uint32_t grid = record + cb::cr_grid;
        kit::w8(grid + cb::grid_width, kSide);
        kit::w8(grid + cb::grid_height, kSide);
        for (uint32_t y = 0; y < kSide; y++) kit::w8(grid + kWallX * cb::grid_stride + y, cb::cell_blocked);
        g_source = kit::alloc(40);
        kit::w16(g_source, 0x0303);
        kit::w8(g_source + cb::src_rank, 4);
        kit::w8(g_source + cb::src_target_mode, 1);
        kit::w8(g_source + cb::src_radius, 10);
        const uint32_t party = kit::alloc(40);
        kit::w32(cb::party_record, party);
        for (uint32_t i = 0; i < kFighters; i++) {
            const uint32_t c = kit::alloc(cb::combatant_size), ch = kit::alloc(72), actor = kit::alloc(0x300);
            const uint32_t weapon = kit::alloc(44), stats = kit::alloc(28);
            // Statistics 0, 1, 2 and 4 above 0 keep the fighter in the fight.
            for (uint32_t k : {0u, 1u, 2u, 4u}) kit::w8(stats + 0x15 + k, 40);
            kit::w32(ch + cb::ch_stats, stats);
            kit::w8(weapon + cb::it_range, 40);
            kit::w32(ch + cb::ch_weapon, weapon);
            kit::w8(ch + cb::ch_source_kind, 1);
            kit::w16(ch, static_cast<uint16_t>(0x0201 + i));
            kit::w32(ch + cb::ch_name, kit::alloc_string("Fighter"));
            kit::w32(c + cb::cb_character, ch);
            kit::wf32(c + cb::cb_x, fighter_x(i));
            kit::wf32(c + cb::cb_y, fighter_z(i));
            kit::w16(c + cb::cb_flags, static_cast<uint16_t>(cb::flag_in_fight | (i % 2 != 0 ? cb::flag_hostile : 0)));
            kit::w8(c + cb::cb_actor_slot, static_cast<uint8_t>(i));
            kit::w8(c + cb::cb_size, 1);
            kit::w8(c + cb::cb_attack_mode, cb::mode_missile);
            kit::w32(c + cb::cb_target, 0xFFFFFFFFu);
            kit::wf32(actor + cb::actor_footprint, kExtent);
            kit::wf32(actor + cb::actor_extent, kExtent);
            kit::wf32(actor + cb::actor_radius, kRadius);
            kit::wf32(actor + cb::actor_position, fighter_x(i));
            kit::wf32(actor + cb::actor_height, 0.0f);
            kit::wf32(actor + cb::actor_z, fighter_z(i));
            kit::w32(cb::actor_table + 4 * i, actor);
            kit::w32(record + cb::cr_combatants + 4 * i, c);
            if (i == 0) kit::w32(party, ch);
        }
        kit::w8(record + cb::cr_weapon_reach + cb::rm_kind, cb::reach_weapon);
        kit::w8(record + cb::cr_spell_reach + cb::rm_kind, cb::reach_spell);
        // The turn list: the entry after the first is fighter 0.
        const uint32_t list = kit::alloc(kFighters);
        for (uint32_t i = 0; i < kFighters; i++) kit::w8(list + i, static_cast<uint8_t>(i == 1 ? 0 : i));
        kit::w8(record + cb::cr_turns + cb::turn_count, kFighters);
        kit::w32(record + cb::cr_turns + cb::turn_list, list);
        s->record = record;
        s->me = kit::r32(record + cb::cr_combatants);
        return s;
    }();
    return *f;
}

void turn_change(Fight& f, uint8_t* rdram) {
    recomp::mem_u8(rdram, f.record + cb::cr_turns + cb::turn_index) = 0;
    game::abi::call(game::AdvanceTurn, rdram, &f.ctx, f.record + cb::cr_turns);
}

void BM_TurnChange(benchmark::State& state) {
    Fight& f = fight();
    uint8_t* rdram = mem();
    turn_change(f, rdram);
    if (recomp::mem_u32(rdram, f.record + cb::cr_current) != f.me || recomp::mem_u8(rdram, cb::combat_state) != 1)
        state.SkipWithError("the turn did not begin");
    if (recomp::mem_u8(rdram, f.record + cb::cr_weapon_reach + cb::rm_count) == 0 ||
        recomp::mem_u8(rdram, f.record + cb::cr_spell_reach + cb::rm_count) == 0)
        state.SkipWithError("no candidates");
    for (auto _ : state) turn_change(f, rdram);
}
BENCHMARK(BM_TurnChange);

// The same work on host arrays: the recount of both sides, the turn step's reach tests of the
// next fighter against the other side, every footprint's cell from its figure, then for both
// maps, for each other fighter, the side, distance, held-in-reach and grid line tests, and
// for a blocked grid line the distance of every other figure from the sight line.
struct Host {
    std::array<float, kFighters> x{}, z{};
    std::array<uint8_t, kFighters> side{}, alive{}, cell_x{}, cell_z{};
    std::array<uint8_t, kSide * kSide> cells{};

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
    Host h;
    for (uint32_t i = 0; i < kFighters; i++) {
        h.x[i] = fighter_x(i);
        h.z[i] = fighter_z(i);
        h.side[i] = static_cast<uint8_t>(i % 2);
        h.alive[i] = 1;
    }
    for (uint32_t y = 0; y < kSide; y++) h.cells[kWallX * kSide + y] = 0x80;
    for (uint32_t i = 0; i < kFighters; i++)
        h.cells[static_cast<uint32_t>(std::lround(h.x[i])) * kSide + static_cast<uint32_t>(std::lround(h.z[i]))] = 0x80;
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
                                                "BM_TurnChange", "BM_HostTurnChange"}});
}
