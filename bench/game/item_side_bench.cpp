// 200 pooled item rows sorted by the game's SortArray with the side's own row order
// func_8003504C (each comparison through the rows' virtual slots 15 and 17, then the kind list
// at 0x800DEA00 and the game's string comparison of the names), against std::sort of host
// copies in the same order (kind place, then the name bytes), same run. Each pass starts from
// the same shuffled order, restored untimed. The ratio (game / host) is printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "gfx/hooks.h"
#include "heap/heap.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "sorted_copies.h"
#include "recorder.h"
#include "screens/screens.h"
#include "widget_bench_data.h"
#include "widgets/sort.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace {

// Row numbers go into the low byte of the ids, so more than 256 rows would repeat ids.
constexpr uint32_t kRows = 200;
constexpr uint32_t kKindOrder = 0x800DEA00;
// The position in this array is the sort place: kind 3 comes first, kind 17 seventh. The unlisted
// kind must stay last, because only the first kListed entries are copied to the console list and
// searched by the host.
constexpr uint16_t kKinds[] = {3, 5, 6, 7, 9, 16, 17, 1};  // the list's order
constexpr uint32_t kListed = 7;                           // kind 1 is not listed: after all

struct RowPlan {
    uint16_t id;
    std::string name;
};

// Names and kinds come from one fixed seed, so both sides sort the same 200 rows. The name is
// drawn before the kind, and swapping the two would change the whole set.
const std::vector<RowPlan>& row_plans() {
    static const std::vector<RowPlan> s = [] {
        std::mt19937 rng(126);
        std::vector<RowPlan> out;
        for (uint32_t i = 0; i < kRows; i++) {
            std::string n(5 + rng() % 6, 'a');
            for (char& c : n) c = static_cast<char>('a' + rng() % 26);
            // Kind in the high byte, row number in the low one: row 10 of kind 16 is 0x100A.
            out.push_back({static_cast<uint16_t>(kKinds[rng() % 8] << 8 | (i & 0xFF)), n});
        }
        return out;
    }();
    return s;
}

// Supplies a picture for each row from the game heap, so that building rows needs no image data.
uint32_t icon(uint8_t* rdram, recomp_context* ctx, uint32_t) {
    const uint32_t item = game::abi::call(game::HeapAlloc, rdram, ctx, 0x18, 0, 0);
    recomp::mem_u32(rdram, item) = 0xFFFFFFFFu;
    recomp::mem_u16(rdram, item + 0x08) = 8;
    recomp::mem_u16(rdram, item + 0x0A) = 12;
    recomp::mem_u16(rdram, item + 0x0C) = 12;
    recomp::mem_u32(rdram, item + 0x14) = 0;
    return item;
}

// g_array is the console array that gets sorted; g_shuffled keeps the row addresses in their
// starting order on the host, out of the sort's reach.
uint32_t g_array = 0;
std::vector<uint32_t> g_shuffled;

// Builds the rows once per benchmark call, since sorting moves only their pointers. The game's own
// func_8003504C stays in place here, so the row table needs working slots 15 and 17.
void plant_world() {
    kit::reset();
    kit::install_throwing_crash_check();
    kit::load_game_functions();
    kit::plant_printf_tables();
    kit::call(game::HeapInit, 0x80300000u, 0x200000u);
    widgetbench::plant_widget_classes();
    widgetbench::plant_draw_data();
    kit::w32(game::mem::widget_font, widgetbench::plant_font());
    game::hooks::set(game::hooks::gfx::item_icon, icon);
    auto entry = widgetbench::vtable_entry;
    // Fills all 32 slots first; the row's own functions then replace some of them, so the order of
    // the two loops matters.
    for (uint32_t slot = 0; slot < 32; slot++)
        entry(0x800CFD38u, slot, slot == 2 ? 0x8002B2BCu : slot == 3 ? 0x800AD630u : slot == 4 ? 0x800AD640u
                                 : slot == 6 ? 0x800ADC90u : slot == 7 ? 0x800ADCDCu : slot == 9 ? 0x800AD648u : 0x800AFB1Cu);
    const std::pair<uint32_t, uint32_t> row_slots[] = {{1, 0x80036BD0}, {5, 0x80036C5C}, {8, 0x80036BF4},
                                                       {15, 0x80036DE4}, {16, 0x80036DEC}, {17, 0x80036DF4}};
    for (auto [slot, f] : row_slots) entry(0x800CFD38u, slot, f);
    kit::write_string(game::mem::quantity_format, "%d");
    for (uint32_t i = 0; i < kListed; i++) kit::w16(kKindOrder + 2 * i, kKinds[i]);
    // A 0 follows the seventh kind. No row has kind 0, so it cannot be mistaken for an entry.
    kit::w16(kKindOrder + 2 * kListed, 0);
    uint32_t picture_entry = 0;
    // The library may call the benchmark function more than once while it settles the iteration
    // count. Addresses from an earlier world would point into a heap that has since been reset.
    g_shuffled.clear();
    for (const RowPlan& s : row_plans()) {
        const uint32_t it = kit::alloc(52, 8);
        kit::w16(it, s.id);
        kit::w32(it + 4, kit::alloc_string(s.name));
        kit::w16(game::mem::item_pictures + 4 * picture_entry, s.id);
        kit::w16(game::mem::item_pictures + 4 * picture_entry + 2, static_cast<uint16_t>(600 + picture_entry));
        picture_entry++;
        // Allocates a row, initialises it for this item and keeps the address that ItemRowInit
        // returns.
        g_shuffled.push_back(kit::call(game::ItemRowInit, kit::call(game::operator_new, 152).u32(), it, 1, 255).u32());
    }
    kit::w32(0x800DEF78, picture_entry);
    // BM_HostSort shuffles the same number of rows from the same row_plans() order with the same
    // seed, so both sorts start from the same arrangement.
    std::shuffle(g_shuffled.begin(), g_shuffled.end(), std::mt19937(7));
    g_array = kit::alloc(4 * kRows, 8);
}

void BM_SideRowSort(benchmark::State& state) {
    plant_world();
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; i++) kit::w32(g_array + 4 * i, g_shuffled[i]);
        const auto begin = std::chrono::steady_clock::now();
        // Elements are 4-byte row pointers, and the comparison is passed as its console address,
        // as game code would do.
        kit::call(game::SortArray, g_array, kRows, 4, 0x8003504Cu);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(s);
    }
    // The first rows are of the first listed kind, the last of the unlisted one.
    if (kit::r16(kit::r32(g_array) + 0x5E) >> 8 != kKinds[0] || kit::r16(kit::r32(g_array + 4 * (kRows - 1)) + 0x5E) >> 8 != 1)
        state.SkipWithError("rows out of order");
}

struct HostRow {
    uint32_t place;
    uint16_t id;
    std::string name;
};
bool host_before(const HostRow& a, const HostRow& b) {
    // Works as a strict order because kinds that differ also have different places. That holds
    // only while kind 1 is the sole unlisted one: two unlisted kinds would share 0xFFFF, compare
    // as equal across kinds yet differ by name within one, and break what std::sort requires.
    if ((a.id >> 8) != (b.id >> 8)) return a.place < b.place;
    return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
}

void BM_HostSort(benchmark::State& state) {
    std::vector<HostRow> base;
    for (const RowPlan& s : row_plans()) {
        // The search covers the seven listed kinds: kind 16 gives 5, while kind 1 gives kListed
        // and is then turned into 0xFFFF, behind all the others.
        const uint32_t place = static_cast<uint32_t>(std::find(kKinds, kKinds + kListed, s.id >> 8) - kKinds);
        base.push_back({place == kListed ? 0xFFFFu : place, s.id, s.name});
    }
    std::shuffle(base.begin(), base.end(), std::mt19937(7));
    bench::time_sorted_copies(state, base, host_before);
}

// The time comes from SetIterationTime, so restoring the shuffled order between passes is left
// out.
BENCHMARK(BM_SideRowSort)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));
BENCHMARK(BM_HostSort)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"SortArray with func_8003504C vs std::sort of host copies, 200 rows:", "BM_SideRowSort", "BM_HostSort"}});
}
