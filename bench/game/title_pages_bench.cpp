// One title frame in the middle of the cross-fade from the main menu (a list of 6 entries) to
// the options page: both window frames, the fading main menu page and the options window with
// its two sliders (track and fill) and the pulsing cursor, against the bare drawing calls of
// the same frame (the argument words of every DrawImageRegion it makes, captured once and
// replayed) in the same run. After the run the ratio (frame time / bare drawing time) is
// printed. On a busy machine run with --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true (medians compared).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "heap/heap.h"
#include "screens/hooks.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "screens/screens.h"
#include "widget_bench_data.h"

namespace {

namespace w = game::widgets;
using widgetbench::DrawCall;

constexpr uint32_t kGfx = 0x80400000u;
constexpr uint32_t kTitleTable = 0x800D0DB8u, kOptionsTable = 0x800D0CB8u;

struct Scene {
    uint32_t root = 0;
    uint32_t frame_end = 0;
    std::vector<DrawCall> draws;
};

uint32_t new_widget(uint32_t size = 124) { return kit::call(game::operator_new, size).u32(); }

std::map<uint32_t, uint32_t> g_pictures;
GAME_FUNC(Picture) {
    const uint32_t id = game::abi::a0(ctx);
    auto it = g_pictures.find(id);
    if (it == g_pictures.end()) it = g_pictures.emplace(id, widgetbench::plant_image(id == 215 ? 96 : 16, 16)).first;
    game::abi::ret(ctx, it->second);
}
GAME_FUNC(Nothing) { game::abi::ret(ctx, 0); }

// The edition's entries: three more after the game's three.
void three_more(uint8_t*, recomp_context* ctx) {
    const uint32_t list = static_cast<uint32_t>(ctx->gpr[reg::s1]);
    const char* texts[] = {"continue", "achievements", "quit"};
    for (const char* t : texts)
        kit::call(game::ListAppend, list, kit::call(game::TextLabelInit, new_widget(), kit::alloc_string(t), 32).u32());
}

uint32_t title_frame(uint32_t screen) {
    // The options window's pulse held at one step, so that every frame draws the same.
    const uint32_t options = kit::r32(kit::r32(screen + 0x40) + 0x0C);
    kit::w8(kit::r32(options + 0x40) + 0x31, 5);
    kit::w8(kit::r32(options + 0x40) + 0x32, 1);
    kit::call(0x800AFB1Cu, screen);  // the children's update: the fades are held where they are
    return kit::call(game::TitleRender, screen, kGfx, 0, 0, 320, 240).u32();
}

const Scene& setup() {
    static Scene s = [] {
        Scene t;
        widgetbench::plant_screen_world();
        for (uint32_t table : {kTitleTable, kOptionsTable}) widgetbench::plant_window_table(table);
        widgetbench::vtable_entry(kTitleTable, 8, 0x80042AA8);
        widgetbench::vtable_entry(kOptionsTable, 1, 0x8004119C);
        widgetbench::vtable_entry(kOptionsTable, 5, 0x80041F00);
        widgetbench::vtable_entry(kOptionsTable, 8, 0x800419C8);
        // The system texts of the menu and the options window, the setting's value text.
        const uint32_t table = kit::alloc(4 * 200, 8);
        kit::w32(0x800DA0D8, table);
        for (uint32_t k : {159u, 160u, 161u, 163u, 164u, 165u, 166u, 170u, 171u})
            kit::w32(table + 4 * k, kit::alloc_string("text " + std::to_string(k)));
        kit::w32(0x800D7EB0, kit::alloc_string("normal"));
        kit::w16(0x800D7EA4, 1);
        kit::wf32(0x800DA0E0, 0.75f);
        kit::wf32(0x800DA0E4, 0.4f);
        game::hooks::set(game::hooks::screens::morva_title_menu_entries, three_more);
        kit::Doubles doubles;
        doubles.at(0x8009A7E8, Picture);  // LoadBundleImage
        doubles.at(0x80092C4C, Nothing);  // FlushControllerInput
        t.root = new_widget(0x90);
        kit::call(game::func_800427B0, t.root);
        kit::call(game::func_80043598, t.root);
        kit::call(game::TitleShowOptions, t.root);
        const uint32_t rec = kit::r32(t.root + 0x40);
        kit::call(game::WidgetSetAlphaTree, kit::r32(rec + 0x0C), 255);
        kit::w8(t.root + 0x7E, 140);
        kit::w8(t.root + 0x7F, 120);
        kit::call(game::WidgetSetAlphaTree, kit::r32(rec + 0x20), 120);
        for (int i = 0; i < 3; i++) title_frame(t.root);
        {
            widgetbench::DrawCapture capture(t.draws);
            title_frame(t.root);
        }
        t.frame_end = title_frame(t.root);
        return t;
    }();
    return s;
}

void BM_TitleCrossFadeFrame(benchmark::State& state) {
    const Scene& s = setup();
    for (auto _ : state) {
        if (title_frame(s.root) != s.frame_end) state.SkipWithError("display list end differs");
    }
    state.counters["draws"] = static_cast<double>(s.draws.size());
}
BENCHMARK(BM_TitleCrossFadeFrame);

void BM_BareTitleCrossFadeDraws(benchmark::State& state) {
    const Scene& s = setup();
    widgetbench::run_bare_draws(state, s.draws, kGfx, s.frame_end);
}
BENCHMARK(BM_BareTitleCrossFadeDraws);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("title cross-fade frame, game / bare draws:", "BM_TitleCrossFadeFrame",
                   "BM_BareTitleCrossFadeDraws");
    benchmark::Shutdown();
    return 0;
}
