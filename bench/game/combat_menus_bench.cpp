// The combat spell screen built for a character with 59 spells: the spells collected, sorted
// by name with the game's sort and StringCompare, and a row (label, school picture, colour)
// made and added for each; against glibc's qsort with strcmp over the same names plus a host
// loop laying out the same rows into a host buffer. The menu windows and pictures of other
// areas are plain doubles (the pictures are recorded by id). The ratio is printed at the end;
// the goal is 4x. The build, made in the frame the screen opens, is also judged against the
// screens' per-frame budget.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "memory/prelude.h"
#include "combat_screens/combat_screens.h"
#include "heap/heap.h"
#include "kit.h"
#include "frame_budget.h"
#include "recorder.h"
#include "recomp/memory.h"
#include "widget_bench_data.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace {

namespace mn = game::combat_screens::menus;
constexpr uint32_t kSpells = 59, kHeap = 0x80300000, kHeapSize = 0x100000;

uint32_t a(recomp_context* ctx, int i) { return static_cast<uint32_t>(ctx->gpr[reg::a0 + i]); }
void ret(recomp_context* ctx, uint32_t v) { recomp::set_gpr32(ctx, reg::v0, v); }

uint32_t g_image = 0, g_pictures = 0;
double g_seconds[2] = {0, 0};

const std::vector<std::string>& names() {
    static const std::vector<std::string> n = [] {
        std::mt19937 rng(95);
        std::vector<std::string> out;
        for (uint32_t i = 0; i < kSpells; i++) {
            std::string s;
            for (uint32_t k = 0; k < 6 + rng() % 8; k++) s += static_cast<char>('a' + rng() % 26);
            out.push_back(s);
        }
        return out;
    }();
    return n;
}

void screen_init(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t self = a(ctx, 0), capacity = a(ctx, 1);
    game::abi::call(game::WidgetGroupInit, rdram, ctx, self);
    const uint32_t list = game::abi::call(game::ListWidgetInit, rdram, ctx,
                                          game::abi::call(game::operator_new, rdram, ctx, 124), capacity);
    game::abi::call(game::WidgetAddChild, rdram, ctx, self, list);
    recomp::mem_u32(rdram, self + 0x7C) = list;
    ret(ctx, self);
}
void list_add(uint8_t* rdram, recomp_context* ctx) {
    ret(ctx, game::abi::call(game::ListAppend, rdram, ctx, recomp::mem_u32(rdram, a(ctx, 0) + 0x7C), a(ctx, 1)));
}
void entry_list(uint8_t* rdram, recomp_context* ctx) { ret(ctx, game::abi::call(game::WidgetGroupInit, rdram, ctx, a(ctx, 0))); }
void add_entry(uint8_t* rdram, recomp_context* ctx) { ret(ctx, game::abi::call(game::WidgetAddChild, rdram, ctx, a(ctx, 0), a(ctx, 1))); }
void school_picture(uint8_t* rdram, recomp_context* ctx) {
    g_pictures++;
    recomp::mem_u32(rdram, a(ctx, 1)) = 700 + (a(ctx, 0) & 3);
    ret(ctx, 1);
}
void image(uint8_t*, recomp_context* ctx) { ret(ctx, g_image); }
void nothing(uint8_t*, recomp_context* ctx) { ret(ctx, 0); }

void BM_SpellScreenGame(benchmark::State& state) {
    g_pictures = 0;  // the benchmark runs this more than once: the count is of this run's builds
    kit::reset();
    kit::install_throwing_crash_check();
    kit::load_game_functions();
    widgetbench::plant_widget_classes();
    widgetbench::plant_draw_data();
    kit::w32(game::mem::widget_font, widgetbench::plant_font());
    g_image = widgetbench::plant_image(20, 16);
    kit::Doubles doubles;
    doubles.at(0x80045AF4, screen_init);
    doubles.at(0x80045F08, list_add);
    doubles.at(0x80046488, nothing);
    doubles.at(0x80045050, school_picture);
    doubles.at(0x8002B110, entry_list);
    doubles.at(0x8002B668, add_entry);
    doubles.at(0x8009A7E8, image);
    doubles.at(0x8009A754, nothing);
    doubles.at(0x8009CB54, nothing);
    doubles.at(0x800CC120, nothing);
    // A fight whose acting combatant is a party member with 59 spells, all offered.
    const uint32_t record = kit::alloc(0x5450), c = kit::alloc(0x48), combatant = kit::alloc(0x90);
    kit::w32(game::mem::combat_record, record);
    kit::w32(record + 0x2C, combatant);
    kit::w32(combatant + 0x40, c);
    const uint32_t party = kit::alloc(40);
    kit::w32(game::mem::party_record, party);
    kit::w32(party, c);
    const uint32_t list = kit::alloc(8), array = kit::alloc(4 * kSpells), flags = kit::alloc(64);
    for (uint32_t i = 0; i < kSpells; i++) {
        const uint32_t s = kit::alloc(36);
        kit::w16(s, static_cast<uint16_t>(0x300 + i));
        kit::w32(s + 4, kit::alloc_string(names()[i]));
        kit::w8(s + 0x15, static_cast<uint8_t>(i % 5));
        kit::w32(array + 4 * i, s);
        kit::w8(flags + i, 1);
    }
    kit::w32(list, array);
    kit::w8(list + 4, kSpells);
    kit::w32(c + 0x2C, list);
    kit::w8(game::mem::menus_last_spell_row, 0xFF);
    double total = 0;
    uint64_t builds = 0;
    for (auto _ : state) {
        kit::call(game::HeapInit, kHeap, kHeapSize);
        const auto begin = std::chrono::steady_clock::now();
        const uint32_t screen = kit::call(game::NewSpellMenu, flags, 0u, 0u, 0u).u32();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(s);
        total += s;
        builds++;
        if (kit::r16(kit::r32(kit::r32(screen + 0x7C) + 0x40) + 0x20) != kSpells) state.SkipWithError("rows missing");
    }
    g_seconds[0] = total / static_cast<double>(builds);
    state.counters["pictures"] = static_cast<double>(g_pictures) / static_cast<double>(builds);
}
BENCHMARK(BM_SpellScreenGame)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));

struct HostPair {
    const char* name;
    uint32_t position;
    uint8_t school;
};
struct HostRow {
    const char* text;
    uint32_t action, picture, length;
    int16_t text_x, text_y;
    uint8_t r, g, b, a, index;
};
int (*volatile g_strcmp)(const char*, const char*) = std::strcmp;
int compare_pairs(const void* x, const void* y) {
    return g_strcmp(static_cast<const HostPair*>(x)->name, static_cast<const HostPair*>(y)->name);
}

void BM_SpellScreenHost(benchmark::State& state) {
    std::vector<HostPair> pairs;
    std::vector<HostRow> rows;
    const uint32_t pictures[5] = {700, 701, 702, 703, 700};
    double total = 0;
    uint64_t builds = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        pairs.clear();
        rows.clear();
        for (uint32_t i = 0; i < kSpells; i++) pairs.push_back({names()[i].c_str(), i, static_cast<uint8_t>(i % 5)});
        std::qsort(pairs.data(), pairs.size(), sizeof(HostPair), compare_pairs);
        for (const HostPair& p : pairs) {
            const uint32_t length = static_cast<uint32_t>(std::strlen(p.name)) + 1;
            rows.push_back({p.name, game::fn::SpellRowChosen, pictures[p.school], length, 25, static_cast<int16_t>(10 - 4),
                            225, 80, 80, 225, static_cast<uint8_t>(p.position)});
        }
        benchmark::DoNotOptimize(rows.data());
        benchmark::ClobberMemory();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(s);
        total += s;
        builds++;
    }
    g_seconds[1] = total / static_cast<double>(builds);
}
BENCHMARK(BM_SpellScreenHost)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));

}  // namespace

int main(int argc, char** argv) {
    // The screen is built in the frame it opens: that frame's share is the build's time.
    return bench::run_with_budgets(argc, argv, {{"spell screen built, in its frame:", "BM_SpellScreenGame"}},
                                   {{"Spell screen of 59 spells vs qsort + host rows:", "BM_SpellScreenGame",
                                     "BM_SpellScreenHost", 4}});
}
