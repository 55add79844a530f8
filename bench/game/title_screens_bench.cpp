// One frame of the title screen on its options page (in the middle of the cross-fade from the
// logo: both window frames, the fading logo page and the four option rows) and one frame of
// the name entry (53 keys, a name of 10 characters: its pulse, the name line and the key
// grid), each against the bare drawing calls of the same frame (the argument words of every
// DrawImageRegion it makes, captured once and replayed) in the same run. After the run the
// ratios (frame time / bare drawing time) are printed. On a busy machine run with
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true (medians compared).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "heap/heap.h"
#include "hud/hud.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "screens/screens.h"
#include "widget_bench_data.h"

namespace {

namespace w = game::widgets;
using widgetbench::DrawCall;

constexpr uint32_t kGfx = 0x80400000u;
constexpr uint32_t kTitleTable = 0x800D0DB8u, kOptionsTable = 0x800D0CB8u, kNameEntryTable = 0x800CF1F0u;

struct Scene {
    uint32_t root = 0;
    uint32_t frame_end = 0;
    std::vector<DrawCall> draws;
};
struct Setup {
    Scene title, name_entry;
};

uint32_t new_widget(uint32_t size = 124) { return kit::call(game::operator_new, size).u32(); }

// Pictures by id, made once each.
std::map<uint32_t, uint32_t> g_pictures;
GAME_FUNC(Picture) {
    const uint32_t id = game::abi::a0(ctx);
    auto it = g_pictures.find(id);
    if (it == g_pictures.end()) it = g_pictures.emplace(id, widgetbench::plant_image(id == 0x104 ? 96 : 16, 16)).first;
    game::abi::ret(ctx, it->second);
}
GAME_FUNC(Nothing) { game::abi::ret(ctx, 0); }
// The options page's build (the neighbouring screen code): four text rows 20 apart.
GAME_FUNC(OptionsRows) {
    const uint32_t page = game::abi::a0(ctx);
    const uint32_t rows = new_widget(0x34);
    for (uint32_t i = 0; i < 0x34; i++) kit::w8(rows + i, 0);
    kit::w32(page + 0x40, rows);
    const char* texts[] = {"music volume", "sound volume", "display normal", "controls"};
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t row = kit::call(game::TextBoxInit, new_widget(), kit::alloc_string(texts[i]), 32).u32();
        kit::call(game::WidgetSetPosition, row, 70, 60 + 20 * i);
        kit::call(game::WidgetAddChild, page, row);
        kit::w32(rows + 0x0C + 4 * i, row);
    }
    kit::w32(rows, kit::r32(rows + 0x0C));
}

uint32_t title_frame(uint32_t screen) {
    kit::call(0x800AFB1Cu, screen);  // the children's update (the screen's own fades are not built)
    return kit::call(game::TitleRender, screen, kGfx, 0, 0, 320, 240).u32();
}
uint32_t name_entry_frame(uint32_t window) {
    kit::call(game::func_8002D7E4, window);
    return kit::call(game::func_8002D464, window, kGfx, 0, 0, 320, 240).u32();
}

template <typename Frame>
void capture(Scene& s, Frame frame) {
    for (int i = 0; i < 3; i++) frame(s.root);
    {
        widgetbench::DrawCapture capture(s.draws);
        frame(s.root);
    }
    s.frame_end = frame(s.root);
}

const Setup& setup() {
    static Setup s = [] {
        Setup t;
        widgetbench::plant_screen_world();
        for (uint32_t t : {kTitleTable, kOptionsTable, kNameEntryTable}) widgetbench::plant_window_table(t);
        widgetbench::vtable_entry(kTitleTable, 8, 0x80042AA8);
        widgetbench::vtable_entry(kNameEntryTable, 1, 0x8002CE5C);
        widgetbench::vtable_entry(kNameEntryTable, 5, 0x8002D7E4);
        widgetbench::vtable_entry(kNameEntryTable, 8, 0x8002D464);
        kit::Doubles doubles;
        doubles.at(0x8009A7E8, Picture);      // LoadBundleImage
        doubles.at(0x80092C4C, Nothing);      // FlushControllerInput
        doubles.at(0x80041264, OptionsRows);  // the options page's build
        // The title: the logo page, then the options page, the logo, the options page again:
        // the logo fading out between both frames.
        t.title.root = new_widget(0x90);
        kit::call(game::WidgetGroupInit, t.title.root);
        kit::w32(t.title.root + 0x78, kTitleTable);
        kit::call(game::TitleScreenSetup, t.title.root);
        kit::call(game::TitleShowOptions, t.title.root);
        kit::call(game::TitleShowLogo, t.title.root);
        kit::call(game::TitleShowOptions, t.title.root);
        const uint32_t page = kit::r32(kit::r32(t.title.root + 0x40) + 0x0C);
        kit::call(game::WidgetSetAlphaTree, page, 180);
        kit::w8(t.title.root + 0x7F, 120);
        kit::call(game::WidgetSetAlphaTree, kit::r32(kit::r32(t.title.root + 0x40) + 0x20), 120);
        // The name entry: 60 key bytes with no terminator in their 54 (53 keys) and a name
        // of 10 characters.
        const std::string keys = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567";
        for (uint32_t i = 0; i < keys.size(); i++) kit::w8(0x800CF194 + i, static_cast<uint8_t>(keys[i]));
        kit::write_string(0x800CF1CC, "%c");
        kit::wf32(0x800CF1D0, 225.0f);
        t.name_entry.root = new_widget(128);
        kit::call(game::NameEntryInit, t.name_entry.root, kit::alloc_string("ANNA MARIE"));
        kit::w8(t.name_entry.root + 0x5B, 255);
        kit::call(game::WidgetSetAlphaTree, t.name_entry.root, 255);
        capture(t.title, title_frame);
        capture(t.name_entry, name_entry_frame);
        return t;
    }();
    return s;
}

void BM_TitleOptionsFrame(benchmark::State& state) {
    const Setup& s = setup();
    for (auto _ : state) {
        if (title_frame(s.title.root) != s.title.frame_end) state.SkipWithError("display list end differs");
    }
    state.counters["draws"] = static_cast<double>(s.title.draws.size());
}
BENCHMARK(BM_TitleOptionsFrame);

void BM_BareTitleOptionsDraws(benchmark::State& state) {
    const Setup& s = setup();
    widgetbench::run_bare_draws(state, s.title.draws, kGfx, s.title.frame_end);
}
BENCHMARK(BM_BareTitleOptionsDraws);

void BM_NameEntryFrame(benchmark::State& state) {
    const Setup& s = setup();
    if (kit::r16(kit::r32(kit::r32(kit::r32(s.name_entry.root + 0x40)) + 0x40) + 0x0C) != 53)
        state.SkipWithError("not 53 keys");
    for (auto _ : state) {
        if (name_entry_frame(s.name_entry.root) != s.name_entry.frame_end)
            state.SkipWithError("display list end differs");
    }
    state.counters["draws"] = static_cast<double>(s.name_entry.draws.size());
}
BENCHMARK(BM_NameEntryFrame);

void BM_BareNameEntryDraws(benchmark::State& state) {
    const Setup& s = setup();
    widgetbench::run_bare_draws(state, s.name_entry.draws, kGfx, s.name_entry.frame_end);
}
BENCHMARK(BM_BareNameEntryDraws);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("title options frame, game / bare draws:", "BM_TitleOptionsFrame", "BM_BareTitleOptionsDraws");
    reporter.ratio("name entry frame, game / bare draws:", "BM_NameEntryFrame", "BM_BareNameEntryDraws");
    benchmark::Shutdown();
    return 0;
}
