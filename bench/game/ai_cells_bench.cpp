// ListAttackCells for an AI combatant with 13 cells of movement on a 32 x 32 arena with 9
// combatants (the AI, four allies, four enemies; a broken wall of blocked cells) and thrown
// weapons: for every one of the 729 cells around it, the distance and footprint tests, then
// the full reach computation from that cell (side, life, distance, the grid line to each
// enemy) and the nearest enemy in reach; 676 entries kept. Against plain host code doing the
// same cell scan and reach tests on host arrays (grid line walks). Figures have no actors, so
// a blocked grid line is final. The ratio is printed at the end; the goal is 4x.
#include <benchmark/benchmark.h>

#include <vector>

#include "memory/prelude.h"
#include "combat/ai.h"
#include "console_context.h"
#include "heap/heap.h"
#include "host_grid.h"
#include "kit.h"
#include "objects/objects.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace cb = game::combat;

constexpr uint32_t kFighters = 9, kSide = 32, kMoves = 13, kRange = 10;
constexpr uint32_t kHeap = 0x80300000, kHeapSize = 0x100000;

// Fighter i: the AI (0) in the middle, the others on a ring around it, odd ones hostile.
int fighter_x(uint32_t i) { return i == 0 ? 16 : static_cast<int>(16 + (i % 4) * 5 - 8); }
int fighter_y(uint32_t i) { return i == 0 ? 16 : static_cast<int>(i < 5 ? 5 : 27); }
bool hostile(uint32_t i) { return i % 2 == 1; }
// The wall: column 22, rows 4..27, with a gap every fourth row.
bool wall(int x, int y) { return x == 22 && y >= 4 && y <= 27 && y % 4 != 0; }

void answer_zero(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, 0); }

struct Fight {
    recomp_context ctx;
    kit::Doubles doubles;
    uint32_t ai = 0;
};

Fight& fight() {
    static Fight* f = [] {
        auto* s = new Fight;
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        s->ctx = bench::console_context();
        uint8_t* rdram = kit::rdram();
        s->doubles.at(0x8006EA54, answer_zero);  // IsDead: everybody stands
        game::abi::call(game::HeapInit, rdram, &s->ctx, kHeap, kHeapSize);
        for (uint32_t pair : {game::mem::round_x, game::mem::round_y, game::mem::round_x2, game::mem::round_y2}) {
            kit::wf64(pair, 0.5);
            kit::wf64(pair + 8, 0.5);
        }
        for (uint32_t a : {0x800D2B50u, 0x800D2BB0u, 0x800D2BB4u, 0x800D2BB8u}) kit::wf32(a, 2147483648.0f);
        kit::wf32(game::mem::vec2_min_divisor, 1e-6f);
        kit::w8(game::mem::fight_state, 0);
        const uint32_t record = kit::alloc(game::mem::combat_state::size);
        kit::w32(game::mem::combat_record, record);
        kit::w8(record + game::mem::combat_state::slot_count, kFighters);
        const uint32_t grid = record + game::mem::combat_state::grid;
        kit::w8(grid + game::mem::combat_grid::width, kSide);
        kit::w8(grid + game::mem::combat_grid::height, kSide);
        for (int x = 0; x < static_cast<int>(kSide); x++)
            for (int y = 0; y < static_cast<int>(kSide); y++)
                if (wall(x, y)) kit::w8(grid + static_cast<uint32_t>(x) * game::mem::combat_grid::stride + static_cast<uint32_t>(y), cb::cell_blocked);
        for (uint32_t i = 0; i < kFighters; i++) {
            const uint32_t c = kit::alloc(game::mem::combatant::size), ch = kit::alloc(72), weapon = kit::alloc(44);
            kit::w8(weapon + game::mem::weapon_record::range, kRange);
            kit::w32(ch + game::mem::character::weapon, weapon);
            kit::w16(ch, static_cast<uint16_t>(0x0201 + i));
            kit::w32(ch + game::mem::character::stats, kit::alloc(28));
            kit::w32(c + game::mem::combatant::character, ch);
            kit::wf32(c + game::mem::combatant::x, static_cast<float>(fighter_x(i)));
            kit::wf32(c + game::mem::combatant::y, static_cast<float>(fighter_y(i)));
            kit::w16(c + game::mem::combatant::flags, static_cast<uint16_t>(game::mem::combatant::flag_in_fight | (hostile(i) ? game::mem::combatant::flag_hostile : 0)));
            kit::w8(c + game::mem::combatant::actor_slot, static_cast<uint8_t>(i));
            kit::w8(c + game::mem::combatant::footprint, 1);
            kit::w8(c + game::mem::combatant::attack_mode, cb::mode_thrown);
            kit::w32(c + game::mem::combatant::target, 0xFFFFFFFFu);
            kit::w32(game::mem::combat_actor_table + 4 * i, 0);
            kit::w32(record + game::mem::combat_state::combatants + 4 * i, c);
            kit::w8(grid + static_cast<uint32_t>(fighter_x(i)) * game::mem::combat_grid::stride + static_cast<uint32_t>(fighter_y(i)),
                    cb::cell_blocked);
        }
        kit::w8(record + game::mem::combat_state::weapon_reach + game::mem::reach_map::kind, cb::reach_weapon);
        const uint32_t me = kit::r32(record + game::mem::combat_state::combatants);
        kit::w8(me + game::mem::combatant::moves, kMoves);
        s->ai = kit::alloc(game::mem::ai_record::size);
        kit::w32(s->ai + game::mem::ai_record::owner, me);
        return s;
    }();
    return *f;
}

void BM_ListAttackCells(benchmark::State& state) {
    Fight& f = fight();
    uint8_t* rdram = kit::rdram();
    game::abi::call(game::ListAttackCells, rdram, &f.ctx, f.ai);
    if (recomp::mem_u16(rdram, game::mem::candidates + game::mem::ai_candidate_list::count) == 0) state.SkipWithError("no attack cells");
    state.counters["cells"] = recomp::mem_u16(rdram, game::mem::candidates + game::mem::ai_candidate_list::count);
    for (auto _ : state) game::abi::call(game::ListAttackCells, rdram, &f.ctx, f.ai);
}
BENCHMARK(BM_ListAttackCells);

// The same scan on host arrays: distance and footprint tests per cell, then for every other
// fighter the side, distance and grid line tests, and the nearest in reach.
struct HostScan {
    combattest::HostField field;
    std::vector<std::pair<int, int>> out;

    HostScan() {
        field.width = field.height = kSide;
        for (int x = 0; x < static_cast<int>(kSide); x++)
            for (int y = 0; y < static_cast<int>(kSide); y++) field.at(x, y) = wall(x, y) ? 0x80 : 0;
        for (uint32_t i = 1; i < kFighters; i++) field.at(fighter_x(i), fighter_y(i)) = 0x80;
        out.reserve(kMoves * kMoves * 4);
    }
    std::size_t run() {
        out.clear();
        const int cx = fighter_x(0), cy = fighter_y(0), r = static_cast<int>(kMoves);
        for (int y = cy - r; y <= cy + r; y++)
            for (int x = cx - r; x <= cx + r; x++) {
                if (combattest::HostField::distance(x & 0xFF, y & 0xFF, cx, cy) > kMoves) continue;
                if (!field.area_free(x, y, 1)) continue;
                int best = 255, nearest = -1;
                for (uint32_t t = 1; t < kFighters; t++) {
                    if (!hostile(t)) continue;
                    const int tx = fighter_x(t), ty = fighter_y(t);
                    const float d = std::sqrt(static_cast<float>((x - tx) * (x - tx) + (y - ty) * (y - ty)));
                    if (static_cast<uint32_t>(d) > kRange || !field.line_clear(x, y, tx, ty)) continue;
                    const int g = static_cast<int>(combattest::HostField::distance(x, y, tx, ty));
                    if (g < best) best = g, nearest = static_cast<int>(t);
                }
                if (nearest >= 0 && out.size() < kMoves * kMoves * 4) out.push_back({x, nearest});
            }
        return out.size();
    }
};

void BM_HostCellScan(benchmark::State& state) {
    HostScan h;
    state.counters["cells"] = static_cast<double>(h.run());
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.field.t.data());
        benchmark::DoNotOptimize(h.run());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostCellScan);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"ListAttackCells vs host cell scan:", "BM_ListAttackCells", "BM_HostCellScan", 4}});
}
