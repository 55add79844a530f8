// ItemListBuild of a party of four members carrying 18 items each and a container of 60
// places: 132 item rows (pictures, portraits, quantities, names) made and sorted through the
// game's SortArray with a comparison of the whole list (member rows first, then a kind list,
// then the game's string comparison of the names), against host copies of the same rows
// (their fields, name and quantity texts) sorted with std::sort in the same order, same run.
// Only the builds and the host copy-and-sort are timed; each game build starts from a new
// panel and is torn down untimed. The ratio (game / host) is printed at the end; a second
// line gives the sort alone (ItemListSort on the built rows shuffled back) against std::sort
// of the host copies.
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
#include "hud/hud.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "sorted_copies.h"
#include "recorder.h"
#include "recomp/sections.h"
#include "screens/screens.h"
#include "util/util.h"
#include "widget_bench_data.h"
#include "widgets/list_data.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace {


// 4 * 18 + 60 = 132 rows. The member items are laid out as 1 + 2 + 15 slots in plant_world, so
// kPerMember cannot change without changing that layout.
constexpr uint32_t kMembers = 4, kPerMember = 18, kPlaces = 60, kRows = kMembers * kPerMember + kPlaces;
constexpr uint32_t kKindRanks = 0x80E00000u;  // byte per kind: its place in the kind list
// Each place takes 8 bytes, an item pointer and a quantity, so 60 places end at 0x80E003E0, well
// below the function addresses from kFnBase on.
constexpr uint32_t kContainerTable = 0x80E00100u, kPlacesArray = 0x80E00200u;
constexpr uint32_t kFnBase = 0x80E10000u;
constexpr uint8_t kKinds[] = {1, 5, 6, 7, 9, 10, 12, 13};
// The eight kinds in kKinds have the distinct ranks 0 to 7, giving the order 13, 5, 6, 1, 9, 12,
// 10, 7. The zeros at other positions belong to kinds that are not drawn; a kind added to kKinds
// needs a rank of its own here.
constexpr uint8_t kRankOf[] = {0, 3, 0, 0, 0, 1, 2, 7, 0, 4, 6, 0, 5, 0, 0};  // by kind

struct ItemSpec {
    uint16_t id;
    std::string name;
    uint8_t quantity, member;
};

// The one source of rows for both sides. The fixed seed gives the same items in each run, and the
// static keeps them for the benchmarks that follow.
const std::vector<ItemSpec>& specs() {
    static const std::vector<ItemSpec> s = [] {
        std::mt19937 rng(114);
        std::vector<ItemSpec> out;
        auto name = [&] {
            // Names have 6 to 10 lowercase letters, so a plain byte comparison orders them
            // alphabetically.
            std::string n(6 + rng() % 5, 'a');
            for (char& c : n) c = static_cast<char>('a' + rng() % 26);
            return n;
        };
        for (uint32_t i = 0; i < kRows; i++) {
            const uint8_t kind = kKinds[rng() % sizeof kKinds];
            // The first 72 rows go to the members, 18 each: row 40 belongs to member 40 / 18 = 2.
            // From row 72 on, 255 marks a container row.
            const uint8_t member = i < kMembers * kPerMember ? static_cast<uint8_t>(i / kPerMember) : 255;
            // The high byte of the id is the kind and the low byte the row number, so ids are
            // unique while there are at most 256 rows: row 75 of kind 9 is 0x094B. The braces fix
            // the evaluation order, so the name is drawn before the quantity and the random
            // sequence stays reproducible.
            out.push_back({static_cast<uint16_t>(kind << 8 | (i & 0xFF)), name(),
                           static_cast<uint8_t>(member == 255 ? 1 + rng() % 20 : 1), member});
        }
        return out;
    }();
    return s;
}

// The whole-list comparison as game code.
GAME_FUNC(compare_rows) {
    // The arguments are addresses of two array elements, and each element holds a row pointer,
    // hence the extra load.
    const uint32_t x = recomp::mem_u32(rdram, game::abi::a0(ctx)), y = recomp::mem_u32(rdram, game::abi::a1(ctx));
    // Byte 0x81 of a row holds the member, with 255 for the container. Only this yes or no is
    // compared, so rows of different members mix.
    const uint32_t sx = recomp::mem_u8(rdram, x + 0x81) == 255, sy = recomp::mem_u8(rdram, y + 0x81) == 255;
    const uint32_t ix = recomp::mem_u32(rdram, x + 0x7C), iy = recomp::mem_u32(rdram, y + 0x7C);
    // The item begins with its 16-bit id in big-endian order, so its first byte is the kind that
    // indexes the rank table.
    const uint32_t rx = recomp::mem_u8(rdram, kKindRanks + recomp::mem_u8(rdram, ix));
    const uint32_t ry = recomp::mem_u8(rdram, kKindRanks + recomp::mem_u8(rdram, iy));
    if (sx != sy || rx != ry) {
        // Member rows have 0 and container rows 1, so members come first; rank decides only
        // between rows on the same side. A negative result puts the first row ahead.
        game::abi::ret(ctx, (sx != sy ? sx < sy : rx < ry) ? 0xFFFFFFFFu : 1u);
        return;
    }
    // Same side and same rank: the name pointers at offset 4 of the items decide.
    game::abi::ret(ctx, game::abi::call(game::StringCompare, rdram, ctx, recomp::mem_u32(rdram, ix + 4),
                                        recomp::mem_u32(rdram, iy + 4)));
}
// Occupied and total places are both 60, so the container has no gaps.
GAME_FUNC(container_occupied) { game::abi::ret(ctx, kPlaces); }
GAME_FUNC(container_places) { game::abi::ret(ctx, kPlaces); }
// The second argument is the place number; its 8-byte entry starts with the item pointer, and
// container_quantity reads the word after it.
GAME_FUNC(container_item) { game::abi::ret(ctx, recomp::mem_u32(rdram, kPlacesArray + 8 * game::abi::a1(ctx))); }
GAME_FUNC(container_quantity) { game::abi::ret(ctx, recomp::mem_u32(rdram, kPlacesArray + 8 * game::abi::a1(ctx) + 4)); }

// Every picture a fresh heap item that FreeBundleImage gives back to the heap.
uint32_t icon(uint8_t* rdram, recomp_context* ctx, uint32_t) {
    // 0x18 bytes just hold the last field written below, a word at 0x14.
    const uint32_t item = game::abi::call(game::HeapAlloc, rdram, ctx, 0x18, 0, 0);
    recomp::mem_u32(rdram, item) = 0xFFFFFFFFu;
    recomp::mem_u16(rdram, item + 0x08) = 8;
    recomp::mem_u16(rdram, item + 0x0A) = 12;
    recomp::mem_u16(rdram, item + 0x0C) = 12;
    recomp::mem_u32(rdram, item + 0x14) = 0;
    return item;
}

// Console address of the container, set by plant_world and stored in each panel by new_panel.
uint32_t g_container = 0;

// Rebuilds the whole console side, so a benchmark does not inherit heap contents or rows from an
// earlier one. The heap has to be set up before any panel is made, and the functions loaded before
// single ones are replaced.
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
    // Gives all 32 slots of the three class tables an entry first. The class-specific lists below
    // then overwrite some of them, such as slots 2 and 4 of the panel table, so this fill must
    // stay ahead of them.
    for (uint32_t slot = 0; slot < 32; slot++) {
        for (uint32_t t : {0x800CFD38u, 0x800CFBF8u, 0x800CEAC0u}) {
            entry(t, slot, slot == 2 ? 0x8002B2BCu : slot == 3 ? 0x800AD630u : slot == 4 ? 0x800AD640u
                           : slot == 6 ? 0x800ADC90u : slot == 7 ? 0x800ADCDCu : slot == 9 ? 0x800AD648u : 0x800AFB1Cu);
        }
    }
    const std::pair<uint32_t, uint32_t> row_slots[] = {{1, 0x80036BD0}, {5, 0x80036C5C}, {8, 0x80036BF4},
                                                       {15, 0x80036DE4}, {16, 0x80036DEC}, {17, 0x80036DF4}};
    for (auto [slot, f] : row_slots) entry(0x800CFD38u, slot, f);
    const std::pair<uint32_t, uint32_t> list_slots[] = {{1, 0x80035210}, {5, 0x8003575C}, {8, 0x80035724}};
    for (auto [slot, f] : list_slots) entry(0x800CFBF8u, slot, f);
    const std::pair<uint32_t, uint32_t> panel_slots[] = {{1, 0x800288E4}, {2, 0x800292DC}, {4, 0x8002920C},
                                                         {5, 0x80028B00}, {8, 0x800289C8}};
    for (auto [slot, f] : panel_slots) entry(0x800CEAC0u, slot, f);
    kit::wf32(0x800CEAB4, 255.0f);
    // The same format that host_copies passes to snprintf, so the quantity texts agree.
    kit::write_string(game::mem::quantity_format, "%d");
    for (uint32_t k = 0; k < sizeof kRankOf; k++) kit::w8(kKindRanks + k, kRankOf[k]);
    // Puts compare_rows in place of the row order loaded above, so calls to that address get the
    // whole-list comparison.
    recomp::add_function(game::fn::func_8003504C, compare_rows);
    // The party and the container.
    const uint32_t party = kit::alloc(40, 8);
    kit::w32(game::mem::party_record, party);
    kit::w8(party + 0x24, kMembers);
    std::vector<uint32_t> arrays;
    for (uint32_t k = 0; k < kMembers; k++) {
        // The record c leads to three item stores: a single pointer at 0x24, the pair at 0x20 and
        // the list at 0x28. The array has room for 16 pointers, of which 15 are used.
        const uint32_t c = kit::alloc(48, 8), pair = kit::alloc(8, 8), array = kit::alloc(4 * 16, 8);
        kit::w16(c, static_cast<uint16_t>(0x0100 + k));
        kit::w32(c + 0x20, pair);
        // +0x28 points to the member's item list {array, u8 count}.
        const uint32_t list = kit::alloc(8, 8);
        kit::w32(list, array);
        kit::w8(list + 4, 15);
        kit::w32(c + 0x28, list);
        kit::w32(party + 4 * k, c);
        // Keeps the member records themselves; the item loop below finds each store through them.
        arrays.push_back(c);
    }
    const uint32_t table = kContainerTable;
    const std::pair<uint32_t, GameFunction> container_slots[] = {
        {8, container_occupied}, {9, container_places}, {11, container_item}, {13, container_quantity}};
    // Each native routine gets an address of its own, registered and written into the table, so a
    // virtual call from game code can reach it. Slot 11, for example, becomes 0x80E100B0.
    for (auto [slot, f] : container_slots) {
        recomp::add_function(kFnBase + 0x10 * slot, f);
        entry(table, slot, kFnBase + 0x10 * slot);
    }
    g_container = kit::alloc(8, 8);
    kit::w32(g_container, table);
    uint32_t i = 0, picture_entry = 0;
    for (const ItemSpec& s : specs()) {
        const uint32_t it = kit::alloc(52, 8);
        kit::w16(it, s.id);
        kit::w32(it + 4, kit::alloc_string(s.name));
        // One 4-byte entry per item, its id and then a picture number from 600 up. The number of
        // entries is stored after the loop.
        kit::w16(game::mem::item_pictures + 4 * picture_entry, s.id);
        kit::w16(game::mem::item_pictures + 4 * picture_entry + 2, static_cast<uint16_t>(600 + picture_entry));
        picture_entry++;
        if (s.member != 255) {
            // Slot 0 is the single pointer, slots 1 and 2 the pair, 3 to 17 the list. Row 40 has
            // slot 40 % 18 = 4 and so lands at list index 1 of member 2.
            const uint32_t c = arrays[s.member], slot = i % kPerMember;
            if (slot == 0) kit::w32(c + 0x24, it);
            else if (slot < 3) kit::w32(kit::r32(c + 0x20) + 4 * (slot - 1), it);
            else kit::w32(kit::r32(kit::r32(c + 0x28)) + 4 * (slot - 3), it);
        } else {
            // Container rows start at 72, so row 72 fills place 0 and row 131 place 59.
            const uint32_t p = i - kMembers * kPerMember;
            kit::w32(kPlacesArray + 8 * p, it);
            kit::w32(kPlacesArray + 8 * p + 4, s.quantity);
        }
        i++;
    }
    kit::w32(0x800DEF78, picture_entry);
}

// Returns a panel without rows, ready for ItemListBuild. plant_world must have run, as the panel
// needs both the heap and g_container.
uint32_t new_panel() {
    const uint32_t p = kit::call(game::operator_new, 156).u32();
    kit::call(game::ListPanelInit, p);
    // Set after ListPanelInit so that its own setup cannot overwrite these fields. The table is
    // the one that got the list's slots 1, 5 and 8 in plant_world.
    kit::w32(p + 0x78, 0x800CFBF8u);
    kit::w32(p + 0x90, g_container);
    kit::w32(p + 0x94, 0);
    return p;
}

void BM_ItemListBuild(benchmark::State& state) {
    plant_world();
    for (auto _ : state) {
        const uint32_t p = new_panel();
        const auto begin = std::chrono::steady_clock::now();
        kit::call(game::ItemListBuild, p);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(s);
        // The count is read through the panel's widget to its list data, before the teardown below
        // releases the panel. A short build would look fast, so a count other than 132 is reported
        // as an error.
        const uint32_t data = kit::r32(kit::r32(p + 0x80) + 0x40);
        if (kit::r16(data + game::mem::list_data::count) != kRows) state.SkipWithError("rows missing");
        // Tears the panel down outside the measured span. Without this, each iteration would leave
        // its 132 rows and pictures in the game heap until it ran out.
        kit::call(game::func_80035210, p, 3);
    }
}

void BM_ItemListSort(benchmark::State& state) {
    plant_world();
    const uint32_t p = new_panel();
    kit::call(game::ItemListBuild, p);
    // Follows the panel to the array of row pointers that ItemListSort reorders in place.
    const uint32_t entries = kit::r32(kit::r32(kit::r32(p + 0x80) + 0x40) + game::mem::list_data::entries);
    std::vector<uint32_t> shuffled(kRows);
    for (uint32_t i = 0; i < kRows; i++) shuffled[i] = kit::r32(entries + 4 * i);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (auto _ : state) {
        // Puts the shuffled order back before the clock starts; otherwise every pass after the
        // first would sort rows already in order. Only pointers move, so one built panel serves
        // the whole run.
        for (uint32_t i = 0; i < kRows; i++) kit::w32(entries + 4 * i, shuffled[i]);
        const auto begin = std::chrono::steady_clock::now();
        kit::call(game::ItemListSort, p);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(s);
    }
}

// The host copies: what a row keeps of its item, with its own name and quantity texts.
struct HostRow {
    // rank is worked out once while copying, whereas compare_rows looks it up from the item's kind
    // at each comparison.
    uint8_t container, rank, member, quantity;
    uint16_t id;
    std::string name, quantity_text;
};
// Must keep the same order as compare_rows: container flag, rank, then name. A change to one needs
// the same change in the other, or the two sorts do different work.
bool host_before(const HostRow& a, const HostRow& b) {
    if (a.container != b.container) return a.container < b.container;
    if (a.rank != b.rank) return a.rank < b.rank;
    return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
}
std::vector<HostRow> host_copies() {
    std::vector<HostRow> rows;
    rows.reserve(kRows);
    for (const ItemSpec& s : specs()) {
        HostRow r{static_cast<uint8_t>(s.member == 255), kRankOf[s.id >> 8], s.member, s.quantity, s.id, s.name, {}};
        if (s.member == 255) {
            // Seven digits and the terminator fit, ample for an 8-bit quantity. Member rows skip
            // this and keep an empty text.
            char q[8];
            std::snprintf(q, sizeof q, "%d", s.quantity);
            r.quantity_text = q;
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

void BM_HostCopyAndSort(benchmark::State& state) {
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        // Copying the strings is part of the measured work, as the counterpart of building the
        // rows. The vector is destroyed at the end of the body, after the time has been read, so
        // freeing is not counted.
        std::vector<HostRow> rows = host_copies();
        std::sort(rows.begin(), rows.end(), host_before);
        benchmark::DoNotOptimize(rows.data());
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(s);
    }
}

void BM_HostSort(benchmark::State& state) {
    std::vector<HostRow> base = host_copies();
    // The copies come in specs() order, so they are shuffled to give std::sort real work; the
    // fixed seed repeats the same start in each run.
    std::shuffle(base.begin(), base.end(), std::mt19937(7));
    bench::time_sorted_copies(state, base, host_before);
}

// Manual time makes the library use the values passed to SetIterationTime, which keeps panel setup
// and teardown out of the result.
BENCHMARK(BM_ItemListBuild)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));
BENCHMARK(BM_HostCopyAndSort)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));
BENCHMARK(BM_ItemListSort)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));
BENCHMARK(BM_HostSort)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));

}  // namespace

int main(int argc, char** argv) {
    // Each entry gives a label, the game benchmark and the host benchmark; the names must match
    // the registered functions.
    return bench::run_with_ratios(argc, argv,
                                  {{"ItemListSort vs std::sort of the host copies, 132 rows:", "BM_ItemListSort", "BM_HostSort"},
                                   {"ItemListBuild vs host copies and std::sort, 132 rows:", "BM_ItemListBuild", "BM_HostCopyAndSort"}});
}
