// The spell page's rebuild (func_80038BD0) of a 60-spell list: every rebuild makes a new panel
// and 60 rows (up to three pictures, a name and a rank text each), queues the old panel and the
// free queue's drain releases it; 100 rebuilds, against glibc malloc and free of the same blocks
// and snprintf of the same texts, same run. The ratio (game / host) is printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "gfx/hooks.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "queues/queues.h"
#include "recomp/sections.h"
#include "screens/screens.h"
#include "widget_bench_data.h"
#include "widgets/list_data.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace {

constexpr uint32_t kSpells = 60, kRebuilds = 100;
constexpr uint32_t kPage = 0x800D0180, kRow = 0x800D0058, kPanel = 0x800CEAC0;
constexpr uint32_t kFreeQueue = 0x800D96B0, kNoop = 0x80E20000;

GAME_FUNC(noop) { game::abi::ret(ctx, 0); }
// The spell pictures: spell id % 4 of them.
GAME_FUNC(spell_pictures) {
    // Writes one picture number through each output address it uses: spell 7 gets 600, 601 and
    // 602, spell 4 gets none. Over 60 spells that makes 90 pictures, the number the host loop
    // allocates for.
    const uint32_t id = game::abi::a0(ctx) & 0xFFFF;
    for (uint32_t k = 0; k < id % 4; k++) recomp::mem_u32(rdram, game::abi::arg(rdram, ctx, 1 + static_cast<int>(k))) = 600 + k;
    game::abi::ret(ctx, 1);
}

uint32_t icon(uint8_t* rdram, recomp_context* ctx, uint32_t) {
    // Each picture's item is a block of its own from the game heap, so HeapInit must have run
    // first. The host side matches it with a malloc of the same 0x18 bytes.
    const uint32_t item = game::abi::call(game::HeapAlloc, rdram, ctx, 0x18, 0, 0);
    recomp::mem_u32(rdram, item) = 0xFFFFFFFFu;
    recomp::mem_u16(rdram, item + 0x08) = 8;
    recomp::mem_u16(rdram, item + 0x0A) = 12;
    recomp::mem_u16(rdram, item + 0x0C) = 12;
    recomp::mem_u32(rdram, item + 0x14) = 0;
    return item;
}

// Both sides take their names from here. Starting at 1000 keeps each name at 17 characters, so all
// name buffers have the same size.
std::string name_of(uint32_t i) { return "Spell of the " + std::to_string(1000 + i); }

uint32_t g_page = 0;

// The caller owns the doubles because they have to outlive this function and stay in force during
// the rebuilds.
void plant_world(kit::Doubles& doubles) {
    kit::reset();
    kit::install_throwing_crash_check();
    kit::load_game_functions();
    kit::plant_printf_tables();
    kit::call(game::HeapInit, 0x80300000u, 0x200000u);
    widgetbench::plant_widget_classes();
    widgetbench::plant_draw_data();
    kit::w32(game::mem::widget_font, widgetbench::plant_font());
    game::hooks::set(game::hooks::gfx::item_icon, icon);
    kit::call(game::InitFreeQueue, kFreeQueue);
    recomp::add_function(kNoop, noop);
    // With the arrows replaced, a panel makes no blocks for them, and the host side counts none.
    doubles.replace(game::ListPanelAddArrows, noop);
    doubles.replace(game::func_80045148, spell_pictures);
    auto entry = widgetbench::vtable_entry;
    // Fills all 32 slots of the three tables with shared defaults. The entries below overwrite
    // single slots, so they must come after this loop.
    for (uint32_t t : {kPage, kRow, kPanel})
        for (uint32_t slot = 0; slot < 32; slot++)
            entry(t, slot, slot == 2 ? 0x8002B2BCu : slot == 3 ? 0x800AD630u : slot == 4 ? 0x800AD640u
                           : slot == 6 ? 0x800ADC90u : slot == 7 ? 0x800ADCDCu : slot == 9 ? 0x800AD648u : 0x800AFB1Cu);
    entry(kPage, 5, kNoop);
    entry(kRow, 1, 0x80038888);
    entry(kRow, 5, 0x800388E4);
    const std::pair<uint32_t, uint32_t> panel_slots[] = {{1, 0x800288E4}, {2, 0x800292DC}, {4, 0x8002920C},
                                                         {5, 0x80028B00}, {8, 0x800289C8}};
    for (auto [slot, f] : panel_slots) entry(kPanel, slot, f);
    kit::wf32(0x800CEAB4, 255.0f);
    kit::write_string(0x800D0050, "%d");
    // The spells are reached through a chain: the party's first word gives the member, the
    // member's word at 0x2C the list, and the list the array of spell addresses with its count.
    const uint32_t party = kit::alloc(40, 8), member = kit::alloc(64, 8);
    kit::w32(game::mem::party_record, party);
    kit::w32(party, member);
    kit::w8(party + 0x24, 1);
    const uint32_t array = kit::alloc(4 * kSpells, 8), list = kit::alloc(8, 8);
    for (uint32_t i = 0; i < kSpells; i++) {
        const uint32_t s = kit::alloc(24, 8);
        kit::w16(s, static_cast<uint16_t>(i));
        kit::w32(s + 4, kit::alloc_string(name_of(i)));
        // The rank is a single digit, as in the host's i % 10, so both sides format texts of the
        // same length.
        kit::w8(s + 0x14, static_cast<uint8_t>(i % 10));
        kit::w32(array + 4 * i, s);
    }
    kit::w32(list, array);
    // The count is one byte, so kSpells can't go above 255.
    kit::w8(list + 4, kSpells);
    kit::w32(member + 0x2C, list);
    g_page = kit::call(game::operator_new, 144).u32();
    kit::call(game::func_80038AE0, g_page, 1);  // a trainer's page has no page picture: the
    kit::w32(g_page + 0x8C, 0);                 // rebuilds then show the member's list
}

void BM_SpellPageRebuilds(benchmark::State& state) {
    // Declared here so that it lasts for the whole run. The library may call this function several
    // times while it settles the iteration count; each call plants a fresh world, outside the
    // timed span.
    kit::Doubles doubles;
    plant_world(doubles);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        for (uint32_t r = 0; r < kRebuilds; r++) {
            kit::call(game::func_80038BD0, g_page);
            // Draining after each rebuild releases the panel just replaced, so old panels don't
            // pile up in the heap over the 100 rebuilds and the release is part of the measured
            // time.
            kit::call(game::func_800CC1B4, kFreeQueue);
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // Checked outside the timed span: a rebuild that made no rows would be fast and give a
        // meaningless ratio.
        const uint32_t data = kit::r32(kit::r32(g_page + 0x80) + 0x40);
        if (kit::r16(data + game::mem::list_data::count) != kSpells) state.SkipWithError("rows missing");
        state.SetIterationTime(s);
    }
}

// The same blocks from malloc (panel, its entries, and per row: the row, its pictures with
// their image items, two text boxes with their buffers) and the same texts through snprintf.
void BM_HostBlocksAndTexts(benchmark::State& state) {
    // Built before timing, so that the loop pays only for copying the texts with snprintf.
    std::vector<std::string> names;
    for (uint32_t i = 0; i < kSpells; i++) names.push_back(name_of(i));
    std::vector<void*> blocks;
    // A rebuild makes 3 panel blocks and 5 + 2 * (i % 4) per row, 483 in all. The 960 reserved
    // keep push_back from allocating during the timed span.
    blocks.reserve(16 * kSpells);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        for (uint32_t r = 0; r < kRebuilds; r++) {
            blocks.push_back(std::malloc(124));
            blocks.push_back(std::malloc(36));
            blocks.push_back(std::malloc(4 * kSpells));
            for (uint32_t i = 0; i < kSpells; i++) {
                blocks.push_back(std::malloc(152));
                for (uint32_t k = 0; k < i % 4; k++) {
                    blocks.push_back(std::malloc(124));
                    blocks.push_back(std::malloc(0x18));
                }
                char* name = static_cast<char*>(std::malloc(names[i].size() + 1));
                std::snprintf(name, names[i].size() + 1, "%s", names[i].c_str());
                blocks.push_back(std::malloc(124));
                blocks.push_back(name);
                char rank[16];
                // The text is formatted on the stack first to learn its length, then copied to a
                // block of exactly that size: 2 bytes for one digit and its terminator.
                const int len = std::snprintf(rank, sizeof rank, "%d", i % 10);
                char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
                std::memcpy(copy, rank, static_cast<size_t>(len) + 1);
                blocks.push_back(std::malloc(124));
                blocks.push_back(copy);
            }
            // Lets the block addresses escape, since a compiler may otherwise drop a malloc and
            // free pair whose memory is not used.
            benchmark::DoNotOptimize(blocks.data());
            for (void* b : blocks) std::free(b);
            // clear() keeps the capacity, so the next rebuild starts with the same reserved space.
            blocks.clear();
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(s);
    }
}

// Manual time makes the library use the seconds given to SetIterationTime, which leaves the row
// check out of the result.
BENCHMARK(BM_SpellPageRebuilds)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(bench::minTime(1.0));
BENCHMARK(BM_HostBlocksAndTexts)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(bench::minTime(1.0));

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"Spell page, 100 rebuilds of 60 spells vs malloc/free and snprintf:", "BM_SpellPageRebuilds", "BM_HostBlocksAndTexts"}});
}
