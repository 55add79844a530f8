// A panel switch on a kind-3 character screen and the 21 frames it takes (update, then
// render: the slide's 20 steps and the update that ends them and takes the outgoing panel
// off), from the item list of 80 container rows to the spells panel and back, against the bare
// drawing calls of the same frames (the argument words of every image and glyph draw they
// make, captured once and replayed) in the same run. After the run the ratio (switch time /
// bare drawing time) is printed. On a busy machine run with --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true (medians compared).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "memory/prelude.h"
#include "game/combat_screens/hud_world.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "screens/screens.h"
#include "trig_constants.h"
#include "util/util.h"
#include "widget_bench_data.h"
#include "widgets/list_data.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace {

namespace w = game::widgets;
using widgetbench::DrawCall;

constexpr uint32_t kGfx = 0x80400000u;
constexpr uint32_t kRows = 80, kFrames = 21;
constexpr uint32_t kContainerTable = 0x80E00100u, kPlacesArray = 0x80E00200u, kFnBase = 0x80E10000u;
constexpr uint32_t kCharacterTable = 0x800CF5B0u, kItemListTable = 0x800CFBF8u, kItemRowTable = 0x800CFD38u,
                   kPanelTable = 0x800CEAC0u, kSpellsTable = 0x800D0180u, kSkillsTable = 0x800CFF50u,
                   kAttributesTable = 0x800D0398u;

uint32_t new_widget(uint32_t size = 124) { return kit::call(game::operator_new, size).u32(); }

// Picture id to the console address of its planted image. The map outlives every frame, so an id
// is planted once and keeps its address from then on.
std::map<uint32_t, uint32_t> g_pictures;
// Plants a 12 x 12 image the first time an id is asked for and returns the same address for later
// requests, so repeated switches neither plant more images nor point at different ones.
GAME_FUNC(Picture) {
    const uint32_t id = game::abi::a0(ctx);
    auto it = g_pictures.find(id);
    if (it == g_pictures.end()) it = g_pictures.emplace(id, widgetbench::plant_image(12, 12)).first;
    game::abi::ret(ctx, it->second);
}
GAME_FUNC(Nothing) { game::abi::ret(ctx, 0); }
// The arguments point at slots that hold row addresses, hence the extra load before the unsigned
// 16-bit keys at +0x5E are compared. Keys 0x0100 and 0x0101 give 0xFFFFFFFF (-1 as a 32-bit word),
// the reverse gives 1, and equal keys give 0.
GAME_FUNC(CompareRows) {
    const uint32_t x = recomp::mem_u32(rdram, game::abi::a0(ctx)), y = recomp::mem_u32(rdram, game::abi::a1(ctx));
    const uint16_t a = recomp::mem_u16(rdram, x + 0x5E), b = recomp::mem_u16(rdram, y + 0x5E);
    game::abi::ret(ctx, a < b ? 0xFFFFFFFFu : a > b ? 1u : 0u);
}
GAME_FUNC(ContainerPlaces) { game::abi::ret(ctx, kRows); }
// The second argument is the place index; the container's own address is ignored. Each place is an
// item address followed by its quantity, so place 3 has its item at 0x80E00218 and its quantity at
// 0x80E0021C. The index is not checked, so it must stay below kRows.
GAME_FUNC(ContainerItem) { game::abi::ret(ctx, recomp::mem_u32(rdram, kPlacesArray + 8 * game::abi::a1(ctx))); }
GAME_FUNC(ContainerQuantity) { game::abi::ret(ctx, recomp::mem_u32(rdram, kPlacesArray + 8 * game::abi::a1(ctx) + 4)); }
// The neighbouring list builders: a panel list with no rows.
GAME_FUNC(EmptySpells) {
    const uint32_t self = game::abi::a0(ctx);
    game::abi::call(game::ListPanelInit, rdram, ctx, self);
    // Stored after ListPanelInit has run, so whatever that call leaves at +0x78 is replaced by the
    // spells table.
    recomp::mem_u32(rdram, self + 0x78) = kSpellsTable;
    recomp::mem_u32(rdram, self + 0x8C) = game::abi::a1(ctx);
    const uint32_t list = game::abi::call(game::NewPanelWidget, rdram, ctx, game::abi::call(game::operator_new, rdram, ctx, 124), 4);
    recomp::mem_u32(rdram, self + 0x80) = list;
    game::abi::call(game::WidgetAddChild, rdram, ctx, self, list);
    game::abi::ret(ctx, self);
}
// Unlike EmptySpells, this neither initialises the panel nor sets its table: it works on a panel
// that already exists and only hangs an empty list on it, at the same +0x80.
GAME_FUNC(EmptyAttributes) {
    const uint32_t self = game::abi::a0(ctx);
    const uint32_t list = game::abi::call(game::NewPanelWidget, rdram, ctx, game::abi::call(game::operator_new, rdram, ctx, 124), 4);
    recomp::mem_u32(rdram, self + 0x80) = list;
    game::abi::call(game::WidgetAddChild, rdram, ctx, self, list);
}

struct Scene {
    uint32_t screen = 0, end = 0;
    std::vector<DrawCall> draws;
    kit::Doubles doubles;
};

// Next, its frames, back, its frames; the display list written from kGfx each frame, the last
// end returned.
uint32_t switch_and_frames(uint32_t screen) {
    uint32_t end = 0;
    // Direction 1 undoes direction 0, so each call starts and ends on the same panel. That is what
    // lets the end addresses of two calls be compared.
    for (uint32_t direction : {0u, 1u}) {
        kit::call(game::CharacterScreenSwitchPanel, screen, direction);
        for (uint32_t f = 0; f < kFrames; f++) {
            // The same function is planted in slot 5 of the character table; here it is called
            // directly.
            kit::call(game::func_800314CC, screen);
            end = kit::call(game::RenderChildrenAltFont, screen, kGfx, 0, 0, 320, 240).u32();
        }
    }
    return end;
}

// Builds the screen on the first call and hands the same one to both benchmarks. Each asks for it
// before its timing starts, so the building is not measured.
Scene& scene() {
    static Scene s;
    static bool made = false;
    if (made) return s;
    made = true;
    kit::reset();
    kit::install_throwing_crash_check();
    kit::load_game_functions();
    kit::plant_printf_tables();
    kit::call(game::HeapInit, 0x80300000u, 0x200000u);
    widgetbench::plant_widget_classes();
    widgetbench::plant_draw_data();
    hudworld::plant_effect_classes();
    kit::plant_trig_constants();
    const uint32_t font = widgetbench::plant_font();
    kit::w32(game::mem::widget_font, font);
    kit::w32(0x800D968C, font);
    kit::wf32(game::mem::fade, 1.0f);
    auto entry = widgetbench::vtable_entry;
    // Every table gets its common entries first; the loops below then set single slots, so they
    // have to follow this one.
    for (uint32_t t : {kCharacterTable, kItemListTable, kItemRowTable, kPanelTable, kSpellsTable, kSkillsTable,
                       kAttributesTable})
        widgetbench::plant_window_table(t);
    for (auto [slot, f] : {std::pair<uint32_t, uint32_t>{1, 0x80030B68}, {5, 0x800314CC}, {8, 0x80032288}})
        entry(kCharacterTable, slot, f);
    for (auto [slot, f] : {std::pair<uint32_t, uint32_t>{1, 0x80036BD0}, {5, 0x80036C5C}, {8, 0x80036BF4},
                           {15, 0x80036DE4}, {16, 0x80036DEC}, {17, 0x80036DF4}})
        entry(kItemRowTable, slot, f);
    for (auto [slot, f] : {std::pair<uint32_t, uint32_t>{1, 0x80035210}, {5, 0x8003575C}, {15, 0x80038E78}})
        entry(kItemListTable, slot, f);
    for (auto [slot, f] : {std::pair<uint32_t, uint32_t>{1, 0x800288E4}, {2, 0x800292DC}, {4, 0x8002920C},
                           {5, 0x80028B00}, {8, 0x800289C8}, {15, 0x800291E0}})
        entry(kPanelTable, slot, f);
    for (auto [slot, f] : {std::pair<uint32_t, uint32_t>{1, 0x80038BAC}, {5, 0x80038E4C}, {15, 0x80038E78}})
        entry(kSpellsTable, slot, f);
    for (auto [slot, f] : {std::pair<uint32_t, uint32_t>{1, 0x80037880}, {5, 0x800378E4}, {15, 0x80037910}})
        entry(kSkillsTable, slot, f);
    for (auto [slot, f] : {std::pair<uint32_t, uint32_t>{1, 0x8003A1DC}, {5, 0x8003A4D4}, {15, 0x8003A7A4}})
        entry(kAttributesTable, slot, f);
    kit::wf32(0x800CEAB4, 255.0f);
    kit::write_string(game::mem::quantity_format, "%d");
    // Every text index from 0 to 599 reads "text", each from its own copy. An index of 600 or more
    // would run past the table.
    const uint32_t texts = kit::alloc(4 * 600, 8);
    for (uint32_t k = 0; k < 600; k++) kit::w32(texts + 4 * k, kit::alloc_string("text"));
    kit::w32(0x800DA0D8, texts);
    kit::write_string(0x800D0370, "none");
    kit::write_string(0x800D0380, "none");
    // In place before CharacterScreenInit, so that building the screen already goes through them.
    s.doubles.at(0x8009A7E8, Picture);         // LoadBundleImage
    s.doubles.at(0x8004E150, Nothing);         // PlaySoundEffect
    s.doubles.at(0x8003504C, CompareRows);     // the whole list's order
    s.doubles.at(0x80038AE0, EmptySpells);     // the spells panel and its list builder
    s.doubles.at(0x8003A200, EmptyAttributes); // the attributes' list builder
    // The party: one member with no items and no skills; the container holds the 80 rows.
    const uint32_t party = kit::alloc(40, 8);
    kit::w32(game::mem::party_record, party);
    kit::w8(party + 0x24, 1);
    const uint32_t member = kit::alloc(72, 8);
    kit::w32(member + 0x1C, kit::alloc(48, 8));
    kit::w32(member + 0x28, kit::alloc(64, 8));
    kit::w32(member + 0x14, kit::alloc(16, 8));
    kit::w32(party, member);
    // The container's methods are host functions, so each slot gets a made-up console address
    // registered for it, 16 bytes apart: slot 8 is 0x80E10080 and slot 13 is 0x80E100D0.
    // ContainerPlaces is registered twice, once for each slot it fills.
    for (auto [slot, f] : {std::pair<uint32_t, GameFunction>{8, ContainerPlaces}, {9, ContainerPlaces},
                           {11, ContainerItem}, {13, ContainerQuantity}}) {
        recomp::add_function(kFnBase + 0x10 * slot, f);
        entry(kContainerTable, slot, kFnBase + 0x10 * slot);
    }
    // The container's table address sits inside the party record; no separate container object is
    // planted, which works because the three methods read only the fixed places array.
    kit::w32(party + 0x10, kContainerTable);
    // Row 30 gets id 0x011E, the name "iteme" (letters repeat after 26 rows), picture 630 and
    // quantity 4. Ids and pictures are distinct for all 80 rows, and quantities run from 1 to 9,
    // never 0.
    for (uint32_t i = 0; i < kRows; i++) {
        const uint32_t it = kit::alloc(52, 8);
        const uint16_t id = static_cast<uint16_t>(0x0100 + i);
        kit::w16(it, id);
        kit::w32(it + 4, kit::alloc_string("item" + std::string(1, static_cast<char>('a' + i % 26))));
        kit::w16(game::mem::item_pictures + 4 * i, id);
        kit::w16(game::mem::item_pictures + 4 * i + 2, static_cast<uint16_t>(600 + i));
        kit::w32(kPlacesArray + 8 * i, it);
        kit::w32(kPlacesArray + 8 * i + 4, 1 + i % 9);
    }
    kit::w32(0x800DEF78, kRows);
    kit::w8(0x800D9550, 3);
    kit::w8(0x800DE9F0, 0);
    // The screen needs more than new_widget's default 124 bytes: its panel pointer alone is at
    // +0x94, which is byte 148.
    s.screen = kit::call(game::CharacterScreenInit, new_widget(192), 0, 0).u32();
    // Two untimed round trips get first-time work, such as planting the pictures, out of the way
    // before anything is recorded.
    for (int i = 0; i < 2; i++) switch_and_frames(s.screen);
    {
        // The capture ends with this block, so it holds the draws of exactly one round trip, the
        // same work as one timed iteration.
        widgetbench::DrawCapture capture(s.draws);
        switch_and_frames(s.screen);
    }
    // Taken with the capture gone, under the same conditions as the timed loop that compares
    // against it.
    s.end = switch_and_frames(s.screen);
    return s;
}

void BM_CharacterScreenSwitch(benchmark::State& state) {
    Scene& s = scene();
    // Follows screen, panel, list and list data to the row count. After the round trips in scene()
    // the item list is showing again, so anything but 80 means the wrong panel or an unfilled
    // list, and an error set before the loop keeps it from running.
    const uint32_t data = kit::r32(kit::r32(kit::r32(s.screen + 0x94) + 0x80) + 0x40);
    if (kit::r16(data + game::mem::list_data::count) != kRows) state.SkipWithError("rows missing");
    for (auto _ : state) {
        // A cheap check that each round trip's last frame wrote as much display list as the
        // reference did; it compares the length, not the contents.
        if (switch_and_frames(s.screen) != s.end) state.SkipWithError("display list end differs");
    }
    state.counters["draws"] = static_cast<double>(s.draws.size());
}
BENCHMARK(BM_CharacterScreenSwitch);

// Replays the captured round trip into the same display list memory, so one pass stands against
// one iteration of the switch benchmark.
void BM_BareCharacterScreenSwitchDraws(benchmark::State& state) {
    widgetbench::run_bare_draws(state, scene().draws, kGfx);
}
BENCHMARK(BM_BareCharacterScreenSwitchDraws);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Both names must match the registered benchmark names, which are the plain function names
    // since neither takes arguments. The ratio is only printed and does not affect the exit code.
    reporter.ratio("character screen switch, 2 x 21 frames, game / bare draws:", "BM_CharacterScreenSwitch",
                   "BM_BareCharacterScreenSwitchDraws");
    return 0;
}
