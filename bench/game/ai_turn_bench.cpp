// One RunAiTurn of a game-steered combatant with 6 cells of movement on a flat 32 x 32 arena
// (and on a 100 x 100 one) with 9 combatants: its eight action slots (one the area action)
// tried from every cell it can walk to, the reach of each computed with the real grid lines
// and the real RayCastCollision against a floor, the decision sorted, the path planned and
// walked. The character code's sources and checks, the actor's waypoint queue and the
// world's end of the step are stand-ins in their places; the fight is put back before every
// turn (outside the timing). Against a host A* to the same destination plus as many host
// grid line walks as the turn made grid line tests (counted in a first pass). The ratios are
// printed at the end; the goal is 5x. A turn should fit a quarter frame (4 ms) on the small
// arena and a whole frame (16.7 ms) on the large one. A third run answers the ray casts
// without casting, to show what the floor's sight lines cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <queue>
#include <vector>

#include "memory/prelude.h"
#include "game/objects/collision_fixture.h"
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

constexpr uint32_t kFighters = 9, kMoves = 6, kSlots = 8;
constexpr uint32_t kHeap = 0x80300000, kHeapSize = 0x100000;
constexpr uint32_t kQueueWaypoint = 0x800157C8, kEndStep = 0x80023418;
// The action slots' database indexes: all worth using, index 8 the area action.
constexpr uint8_t kActions[kSlots] = {3, 5, 6, 8, 9, 10, 13, 14};

uint8_t* mem() { return kit::rdram(); }
void ret(recomp_context* ctx, uint32_t v) { recomp::set_gpr32(ctx, reg::v0, v); }
uint32_t arg(recomp_context* ctx, int i) { return static_cast<uint32_t>(ctx->gpr[reg::a0 + i]); }
void answer_zero(uint8_t*, recomp_context* ctx) { ret(ctx, 0); }
void answer_one(uint8_t*, recomp_context* ctx) { ret(ctx, 1); }
void answer_ten(uint8_t*, recomp_context* ctx) { ret(ctx, 10); }
void full_health(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, 1.0f); }
void figure_height(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, 1.0f); }
// The spell records by source index (the character's +0x3E), planted once.
uint32_t g_sources = 0;
uint64_t g_source_asks = 0;
void source_record(uint8_t* rdram, recomp_context* ctx) {
    g_source_asks++;
    ret(ctx, g_sources + 40 * (recomp::mem_u8(rdram, arg(ctx, 0) + game::mem::character::source_index) % kSlots));
}
void effective_rank(uint8_t* rdram, recomp_context* ctx) { ret(ctx, recomp::mem_u8(rdram, arg(ctx, 1) + game::mem::spell_record::rank)); }
void index_of_id(uint8_t*, recomp_context* ctx) { ret(ctx, arg(ctx, 0) & 0xFFu); }

// The arena's kept heights (all flat) copied into the grid: (arena, grid, width, height).
void flat_ground(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t grid = arg(ctx, 1), w = arg(ctx, 2) & 0xFFu, h = arg(ctx, 3) & 0xFFu;
    for (uint32_t x = 0; x < w; x++)
        for (uint32_t y = 0; y < h; y++) recomp::mem_u8(rdram, grid + 100 * x + y) = 0;
}

// The grid line tests of a counting pass: the host walk's answer, counted.
combattest::HostField g_field;
uint64_t g_line_tests = 0;
void counted_line(uint8_t* rdram, recomp_context* ctx) {
    g_line_tests++;
    const uint32_t grid = arg(ctx, 0);
    for (int x = 0; x < g_field.width; x++)
        for (int y = 0; y < g_field.height; y++) g_field.at(x, y) = recomp::mem_u8(rdram, grid + 100 * x + y);
    const int y2 = static_cast<int>(recomp::mem_u32(rdram, static_cast<uint32_t>(ctx->gpr[reg::sp]) + 16) & 0xFFu);
    ret(ctx, g_field.line_clear(static_cast<int>(arg(ctx, 1) & 0xFF), static_cast<int>(arg(ctx, 2) & 0xFF),
                                static_cast<int>(arg(ctx, 3) & 0xFF), y2) ? 1 : 0);
}

struct Fight {
    recomp_context ctx;
    kit::Doubles doubles;
    uint32_t side = 0, ai = 0, me = 0;
    std::vector<uint8_t> fixtures, heap;
    uint32_t fixtures_end = 0;
    int dest_x = 0, dest_y = 0, start_x = 0, start_y = 0;
    uint64_t line_tests = 0, source_asks = 0;
    std::vector<uint8_t> terrain;  // x * 100 + y, blocked where a figure stands
};

void save(Fight& f) {
    uint8_t* rdram = mem();
    f.fixtures.assign(rdram + (kit::fixture_base - 0x80000000u), rdram + (f.fixtures_end - 0x80000000u));
    f.heap.assign(rdram + (kHeap - 0x80000000u), rdram + (kHeap + kHeapSize - 0x80000000u));
}
void restore(const Fight& f) {
    uint8_t* rdram = mem();
    std::memcpy(rdram + (kit::fixture_base - 0x80000000u), f.fixtures.data(), f.fixtures.size());
    std::memcpy(rdram + (kHeap - 0x80000000u), f.heap.data(), f.heap.size());
    recomp::mem_u8(rdram, game::mem::fight_state) = 0;
    recomp::mem_u32(rdram, game::mem::candidates + game::mem::ai_candidate_list::entries) = 0;
}

// Fighter i on an arena of `side` cells: the AI (0) and four allies on the west, four enemies
// across the arena from them, 12 cells beyond the AI's walk.
int fighter_x(uint32_t i) {
    return i == 0 ? 4 : i < 5 ? 2 + 2 * static_cast<int>(i % 2) : static_cast<int>(4 + kMoves + 12);
}
int fighter_y(uint32_t side, uint32_t i) {
    const int mid = static_cast<int>(side / 2);
    return i == 0 ? mid : i < 5 ? mid - 6 + 3 * static_cast<int>(i) : mid - 6 + 3 * static_cast<int>(i - 4);
}

Fight* build(uint32_t side) {
    auto* f = new Fight;
    f->side = side;
    kit::reset();
    kit::install_throwing_crash_check();
    kit::load_game_functions();
    f->ctx = bench::console_context();
    uint8_t* rdram = mem();
    const std::pair<uint32_t, GameFunction> doubles[] = {
        {0x8006EA54, answer_zero},  {0x80070CB4, source_record}, {0x80070E68, effective_rank},
        {0x8006CBF8, index_of_id},  {0x8006FF68, answer_zero},   {0x800712C0, answer_zero},
        {0x8006C634, figure_height}, {0x8007B730, answer_one},   {0x80066AEC, answer_zero},
        {0x80015910, answer_zero},  {0x80070D84, answer_one},    {0x80070EFC, answer_one},
        {0x80071260, answer_zero},  {0x8007B4FC, answer_ten},    {0x8006E9C8, full_health},
        {kQueueWaypoint, answer_zero}, {kEndStep, answer_zero}};
    for (const auto& [address, fn] : doubles) f->doubles.at(address, fn);
    game::abi::call(game::HeapInit, rdram, &f->ctx, kHeap, kHeapSize);
    for (uint32_t pair : {game::mem::round_x, game::mem::round_y, game::mem::round_x2, game::mem::round_y2, game::mem::aim_round_x, game::mem::aim_round_y}) {
        kit::wf64(pair, 0.5);
        kit::wf64(pair + 8, 0.5);
    }
    for (uint32_t a : {0x800D2B50u, 0x800D2BB0u, 0x800D2BB4u, 0x800D2BB8u}) kit::wf32(a, 2147483648.0f);
    kit::wf32(0x800D2BBC, 0.01f);
    kit::wf32(0x800D2BC0, 1.0f);
    kit::wf32(game::mem::reach_slack, 0.5f);
    kit::wf32(game::mem::eye_height, 1.0f);
    namespace o = game::objects;
    kit::wf32(game::mem::vec2_min_divisor, 1e-6f);
    kit::wf32(game::mem::vec3_min_divisor, 1e-6f);
    kit::wf32(game::mem::cell_range_margin, 0.5f);
    kit::wf32(game::mem::edge_det_negative, 1e-6f);
    kit::wf32(game::mem::edge_det_positive, 1e-6f);
    kit::wf32(game::mem::edge_param_limit, 1.0f);
    kit::wf32(game::mem::enemy_count_step, 1.0f);
    kit::wf32(game::mem::wound_base, 1.0f);
    kit::wf32(game::mem::wound_scale, 10.0f);
    kit::wf32(game::mem::segment_ka, 1.0f);
    kit::wf32(game::mem::segment_kb, 2.0f);
    kit::wf32(game::mem::segment_kc, 1.0f);
    kit::wf64(game::mem::path_round_walk, 0.5);
    kit::wf64(game::mem::path_round_focus, 0.5);
    kit::wf32(game::mem::contact_margin, 1.0f);
    const int8_t dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    for (uint32_t d = 0; d < 8; d++) {
        kit::w8(game::mem::step_x + d, static_cast<uint8_t>(dx[d]));
        kit::w8(game::mem::step_y + d, static_cast<uint8_t>(dy[d]));
        kit::w8(game::mem::direction_vectors + 2 * d, static_cast<uint8_t>(dx[d]));
        kit::w8(game::mem::direction_vectors + 2 * d + 1, static_cast<uint8_t>(dy[d]));
    }
    for (uint32_t k = 0; k < kSlots; k++) {
        kit::w8(game::mem::slot_source_index + k, static_cast<uint8_t>(k));
        kit::w8(game::mem::slot_source_kind + k, 1);
    }
    kit::w8(game::mem::fight_marked_a, 255);
    kit::w8(game::mem::fight_state, 0);
    kit::w32(game::mem::clock_record, kit::alloc(16));
    // The floor the sight lines pass over.
    objtest::HostGrid floor(static_cast<int>(side), static_cast<int>(side));
    const float s = static_cast<float>(side);
    for (const objtest::HostTriangle& t : objtest::quad({0, 0, 0}, {s, 0, 0}, {s, 0, s}, {0, 0, s}, {0, 1, 0}))
        floor.list_everywhere(floor.add(t));
    const uint32_t built = floor.build();
    const uint32_t terrain = kit::alloc(0x60);
    for (uint32_t i = 0; i < 0x50; i += 4) kit::w32(terrain + 8 + i, kit::r32(built + i));
    kit::w32(game::mem::terrain_record, terrain);
    // The terrain rebuild after a search copies the flat ground back, as the arena's kept
    // heights would be.
    f->doubles.at(0x8005E900, flat_ground);

    const uint32_t record = kit::alloc(game::mem::combat_state::size);
    kit::w32(game::mem::combat_record, record);
    kit::w8(record + game::mem::combat_state::slot_count, kFighters);
    const uint32_t grid = record + game::mem::combat_state::grid;
    kit::w8(grid + game::mem::combat_grid::width, static_cast<uint8_t>(side));
    kit::w8(grid + game::mem::combat_grid::height, static_cast<uint8_t>(side));
    kit::w8(grid + game::mem::combat_grid::diagonal, static_cast<uint8_t>(std::sqrt(2.0 * side * side)));
    kit::w32(record + game::mem::combat_state::texts, kit::alloc(4 * 64));
    kit::w32(record + game::mem::combat_state::encounter, kit::alloc(0x40));
    g_sources = kit::alloc(40 * kSlots);
    for (uint32_t k = 0; k < kSlots; k++) {
        const uint32_t src = g_sources + 40 * k;
        kit::w16(src, static_cast<uint16_t>(cb::spell_type | kActions[k]));
        kit::w8(src + game::mem::spell_record::rank, 4);
        kit::w8(src + game::mem::spell_record::target_mode, k == 3 ? cb::targets_several : 1);
        kit::w8(src + game::mem::spell_record::radius, 4);
    }
    f->terrain.assign(100 * 100, 0);
    for (uint32_t i = 0; i < kFighters; i++) {
        const uint32_t c = kit::alloc(game::mem::combatant::size), ch = kit::alloc(72), actor = kit::alloc(0x300);
        const uint32_t weapon = kit::alloc(44);
        const int x = fighter_x(i), y = fighter_y(side, i);
        kit::w8(weapon + game::mem::weapon_record::range, 8);
        kit::w32(ch + game::mem::character::weapon, weapon);
        kit::w8(ch + game::mem::character::spell_source, 1);
        kit::w16(ch, static_cast<uint16_t>(0x0201 + i));
        kit::w32(ch + game::mem::character::stats, kit::alloc(28));
        kit::w32(c + game::mem::combatant::character, ch);
        kit::wf32(c + game::mem::combatant::x, static_cast<float>(x));
        kit::wf32(c + game::mem::combatant::y, static_cast<float>(y));
        kit::w16(c + game::mem::combatant::flags, static_cast<uint16_t>(game::mem::combatant::flag_in_fight | (i >= 5 ? game::mem::combatant::flag_hostile : 0)));
        kit::w8(c + game::mem::combatant::actor_slot, static_cast<uint8_t>(i));
        kit::w8(c + game::mem::combatant::footprint, 1);
        kit::w8(c + game::mem::combatant::attack_mode, cb::mode_missile);
        kit::w32(c + game::mem::combatant::target, 0xFFFFFFFFu);
        kit::wf32(actor + game::mem::actor::effective_size, 0.5f);
        kit::wf32(actor + game::mem::actor::spawn_size, 0.5f);
        kit::wf32(actor + game::mem::actor::height, 0.25f);
        kit::wf32(actor + game::mem::actor::position, static_cast<float>(x));
        kit::wf32(actor + game::mem::actor::position + 4, 0.0f);
        kit::wf32(actor + game::mem::actor::position + 8, static_cast<float>(y));
        kit::w32(game::mem::combat_actor_table + 4 * i, actor);
        kit::w32(record + game::mem::combat_state::combatants + 4 * i, c);
        kit::w8(grid + static_cast<uint32_t>(x) * game::mem::combat_grid::stride + static_cast<uint32_t>(y), cb::cell_blocked);
        f->terrain[static_cast<std::size_t>(x * 100 + y)] = cb::cell_blocked;
    }
    kit::w8(record + game::mem::combat_state::weapon_reach + game::mem::reach_map::kind, cb::reach_weapon);
    kit::w8(record + game::mem::combat_state::spell_reach + game::mem::reach_map::kind, cb::reach_spell);
    f->me = kit::r32(record + game::mem::combat_state::combatants);
    kit::w8(f->me + game::mem::combatant::moves, kMoves);
    f->ai = kit::alloc(game::mem::ai_record::size);
    kit::w32(f->ai + game::mem::ai_record::owner, f->me);
    kit::w8(f->ai + game::mem::ai_record::target, cb::no_index);
    kit::w8(f->ai + game::mem::ai_record::behaviour, 6);
    for (uint32_t k = 0; k < kSlots; k++) kit::w8(f->ai + game::mem::ai_record::spells + k, kActions[k]);
    kit::w32(game::mem::behaviour_table + 8 * 6 + 4, 0x800593AC);  // AiActionOrMelee
    f->start_x = fighter_x(0), f->start_y = fighter_y(side, 0);
    f->fixtures_end = kit::alloc(8);
    save(*f);

    // A first turn counts the grid line tests (the host walk answering), a second one finds
    // the destination.
    g_field.width = g_field.height = static_cast<int>(side);
    {
        kit::Doubles counting;
        counting.at(0x80067E6C, counted_line);
        g_line_tests = 0;
        g_source_asks = 0;
        game::abi::call(game::RunAiTurn, rdram, &f->ctx, f->ai);
        f->line_tests = g_line_tests;
        f->source_asks = g_source_asks;
    }
    restore(*f);
    game::abi::call(game::RunAiTurn, rdram, &f->ctx, f->ai);
    const uint32_t n = kit::r8(f->ai + game::mem::ai_record::waypoints);
    f->dest_x = n == 0 ? f->start_x : kit::r8(record + game::mem::combat_state::path + 2 * (n - 1));
    f->dest_y = n == 0 ? f->start_y : kit::r8(record + game::mem::combat_state::path + 2 * (n - 1) + 1);
    restore(*f);
    return f;
}

// One fight at a time lives in console memory (with its stand-ins); asking for the other
// arena builds that one in its place.
Fight& fight(uint32_t side) {
    static Fight* current = nullptr;
    if (current == nullptr || current->side != side) {
        delete current;
        current = nullptr;
        current = build(side);
    }
    return *current;
}

// Arguments: the arena's side, and whether the ray casts are the real ones (0: answered "no
// hit", which over a floor below every sight line decides the same).
void BM_RunAiTurn(benchmark::State& state) {
    Fight& f = fight(static_cast<uint32_t>(state.range(0)));
    uint8_t* rdram = mem();
    kit::Doubles no_rays;
    if (state.range(1) == 0) no_rays.at(0x800A42E8, answer_zero);
    for (auto _ : state) {
        state.PauseTiming();
        restore(f);
        state.ResumeTiming();
        game::abi::call(game::RunAiTurn, rdram, &f.ctx, f.ai);
    }
    state.counters["line_tests"] = static_cast<double>(f.line_tests);
    state.counters["source_asks"] = static_cast<double>(f.source_asks);
    state.counters["dest_x"] = f.dest_x;
    state.counters["dest_y"] = f.dest_y;
    state.counters["moved"] = kit::rf32(f.me) != static_cast<float>(f.start_x) ? 1 : 0;
}
BENCHMARK(BM_RunAiTurn)->Args({32, 1})->Args({100, 1})->Args({32, 0})->Unit(benchmark::kMicrosecond);

// A* over the terrain bytes: 8 neighbours, a neighbour enterable when it has no 0x80 and
// rises less than 3; steps cost 1 straight and 1.4142 diagonal.
bool host_astar(const std::vector<uint8_t>& t, int side, int sx, int sy, int tx, int ty) {
    static std::vector<float> cost;
    static std::vector<uint8_t> closed;
    cost.assign(static_cast<std::size_t>(side * side), 1e30f);
    closed.assign(static_cast<std::size_t>(side * side), 0);
    using Node = std::pair<float, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> open;
    const auto heuristic = [&](int x, int y) {
        const int dx = std::abs(x - tx), dy = std::abs(y - ty);
        return static_cast<float>(std::max(dx, dy)) + 0.41421356f * static_cast<float>(std::min(dx, dy));
    };
    cost[static_cast<std::size_t>(sx * side + sy)] = 0;
    open.push({heuristic(sx, sy), sx * side + sy});
    const int dxs[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dys[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    while (!open.empty()) {
        const int at = open.top().second;
        open.pop();
        if (closed[static_cast<std::size_t>(at)]) continue;
        closed[static_cast<std::size_t>(at)] = 1;
        const int x = at / side, y = at % side;
        if (x == tx && y == ty) return true;
        for (int d = 0; d < 8; d++) {
            const int nx = x + dxs[d], ny = y + dys[d];
            if (nx < 0 || ny < 0 || nx >= side || ny >= side) continue;
            const uint8_t b = t[static_cast<std::size_t>(nx * 100 + ny)];
            if ((b & 0x80) != 0 || (b & 0x7F) - (t[static_cast<std::size_t>(x * 100 + y)] & 0x7F) >= 3) continue;
            const float c = cost[static_cast<std::size_t>(at)] + ((d & 1) != 0 ? 1.41421356f : 1.0f);
            if (c < cost[static_cast<std::size_t>(nx * side + ny)]) {
                cost[static_cast<std::size_t>(nx * side + ny)] = c;
                open.push({c + heuristic(nx, ny), nx * side + ny});
            }
        }
    }
    return false;
}

// The anchor: the A* to the turn's destination and the counted number of host grid line
// walks, from the AI's cell to each fighter in turn.
void BM_HostAnchor(benchmark::State& state) {
    const Fight& f = fight(static_cast<uint32_t>(state.range(0)));
    combattest::HostField field;
    field.width = field.height = static_cast<int>(f.side);
    field.t = f.terrain;
    const int side = static_cast<int>(f.side);
    std::vector<uint8_t> t = f.terrain;
    t[static_cast<std::size_t>(f.start_x * 100 + f.start_y)] = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(host_astar(t, side, f.start_x, f.start_y, f.dest_x, f.dest_y));
        uint32_t clear = 0;
        for (uint64_t k = 0; k < f.line_tests; k++) {
            const uint32_t i = 1 + static_cast<uint32_t>(k % (kFighters - 1));
            clear += field.line_clear(f.start_x + static_cast<int>(k % 7), f.start_y, fighter_x(i),
                                      fighter_y(f.side, i));
        }
        benchmark::DoNotOptimize(clear);
    }
}
BENCHMARK(BM_HostAnchor)->Arg(32)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"RunAiTurn / (A* + line walks), 32 x 32:", "BM_RunAiTurn/32/1", "BM_HostAnchor/32", 5},
                                   {"RunAiTurn / (A* + line walks), 100 x 100:", "BM_RunAiTurn/100/1", "BM_HostAnchor/100", 5},
                                   {"RunAiTurn without ray casts / anchor, 32:", "BM_RunAiTurn/32/0", "BM_HostAnchor/32"}});
}
