// The rows of a 220-entry shop list built from console memory (names, tabs, groups, stat texts
// from the weapon and armour tables), sorted by kind and given their headings, against
// std::stable_sort of the same 220 host names in the same order, in the same run. Goal: within
// 3x of the host sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kit.h"
#include "menus_hud/menus_hud.h"
#include "ratio_reporter.h"

namespace {

namespace mh = morva::menus_hud;

constexpr uint32_t kEntries = 220;
constexpr uint8_t kTypes[] = {7, 5, 6, 9, 12, 16, 17, 1, 19, 13};
const char* const kWords[] = {"long", "short", "iron", "silver", "elven", "heavy", "light", "old"};
const char* const kNouns[] = {"Sword", "mail", "shield", "helm", "ring", "potion", "scroll", "rope", "amulet", "wand"};

uint32_t g_next = 0x80400000;
// Hands out console memory in steps of 16 bytes: a request for 2,860 moves g_next on by 2,864.
// Nothing is freed; plant_shop rewinds the pointer instead.
uint32_t put(uint32_t size) {
    const uint32_t a = g_next;
    g_next += (size + 15u) & ~15u;
    return a;
}

// Names repeat every 120 items, so items 0 and 120 are both "long Sword of the deep". Such pairs
// make the sorts fall back on their last key.
std::string name_of(uint32_t i) {
    return std::string(kWords[(i * 5) % 8]) + " " + kNouns[i % 10] + (i % 3 == 0 ? " of the deep" : "");
}

// A shop list of 220 items over ten types with weapon and armour tables of 82 and 55 rows.
uint32_t plant_shop() {
    // Resetting the memory and the pointer together gives both benchmarks the same list at the
    // same addresses.
    kit::reset();
    g_next = 0x80400000;
    for (int weapon = 0; weapon < 2; weapon++) {
        const uint32_t count = weapon ? 82 : 55;
        const uint32_t table = put(0x20), rows = put(count * 52);
        for (uint32_t r = 0; r < count; r++) {
            // Each row's id is the type in the high byte and the row number in the low one: weapon
            // row 3 is 0x703, armour row 3 is 0x503. The two tables keep their count, row pointer
            // and stat byte at different offsets, hence the choices below.
            kit::w16(rows + r * 52 + 2, static_cast<uint16_t>((weapon ? 7u : 5u) << 8 | r));
            kit::w8(rows + r * 52 + (weapon ? 0x1B : 0x1C), static_cast<uint8_t>(r));
        }
        kit::w8(table + (weapon ? 3 : 1), static_cast<uint8_t>(count));
        kit::w32(table + (weapon ? 0x18 : 4), rows);
        kit::w32(weapon ? 0x800E2B80 : 0x800E0C40, table);
    }
    const uint32_t data = put(0x30), array = put(kEntries * 4);
    // The builder reaches a name through four pointers: data to array, array to entry, entry to
    // record, record to text.
    for (uint32_t i = 0; i < kEntries; i++) {
        const uint32_t entry = put(0x90), record = put(0x30);
        const std::string name = name_of(i);
        const uint32_t text = put(static_cast<uint32_t>(name.size()) + 1);
        kit::write_string(text, name);
        // Item 9 gets type 13 and number 63 % 60 = 3, so 0x0D03. Numbers run up to 59 while the
        // armour table has 55 rows, so item 51, with id 0x539, matches no row there.
        kit::w16(record, static_cast<uint16_t>(kTypes[i % 10] << 8 | (i * 7) % 60));
        kit::w32(record + 4, text);
        kit::w32(entry + 0x7C, record);
        kit::w8(entry + 0x80, static_cast<uint8_t>(1 + i % 3));
        kit::w8(entry + 0x81, 0xFF);
        kit::w32(array + i * 4, entry);
    }
    kit::w32(data + game::mem::list_data::entries, array);
    kit::w16(data + game::mem::list_data::count, kEntries);
    return data;
}

void BM_MenuRows(benchmark::State& state) {
    const uint32_t data = plant_shop();
    mh::MenuRows rows;
    for (auto _ : state) {
        mh::build_menu_rows(kit::rdram(), data, mh::mode_items, rows);
        // The move gives the rows away, which is why they are built again on each pass; the build
        // is part of the measured time.
        std::vector<mh::MenuRow> visible = mh::visible_menu_rows(std::move(rows.rows), 0, false, mh::mode_items, mh::sort_kind);
        benchmark::DoNotOptimize(visible.data());
    }
}
BENCHMARK(BM_MenuRows);

struct HostName {
    int32_t category;
    std::string name;
    int32_t index;
};

void BM_HostStableSort(benchmark::State& state) {
    const uint32_t data = plant_shop();
    mh::MenuRows rows;
    // The anchor takes its names from the same builder, before timing starts, so it sorts the same
    // lower-case names from the same starting order.
    mh::build_menu_rows(kit::rdram(), data, mh::mode_items, rows);
    std::vector<HostName> names;
    for (const mh::MenuRow& r : rows.rows) names.push_back({r.category, r.name_lower, r.list_index});
    for (auto _ : state) {
        // Each pass sorts a fresh copy. Sorting names in place would hand every later pass an
        // already sorted list; the price is that copying the strings counts in the anchor's time.
        std::vector<HostName> sorted = names;
        // Orders by category, then name, then list index, so two equal names in one category keep
        // their list order.
        std::stable_sort(sorted.begin(), sorted.end(), [](const HostName& a, const HostName& b) {
            if (a.category != b.category) return a.category < b.category;
            const int c = a.name.compare(b.name);
            return c != 0 ? c < 0 : a.index < b.index;
        });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_HostStableSort);

}  // namespace

int main(int argc, char** argv) {
    // The 3 is the limit for this ratio, and the strings must match the registered names.
    return bench::run_with_ratios(argc, argv, {{"menu rows / host stable_sort", "BM_MenuRows", "BM_HostStableSort", 3}});
}
