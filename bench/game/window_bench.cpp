// One frame of a game window: update and render, through the window list, of a window holding
// a grid of 24 text labels, a 100-entry scroll pane of text boxes with its scroll arrows, and
// 10 rectangles; against the bare drawing calls of the same frame (the argument words of every
// DrawImageRegion and DrawTintedRect it makes, captured once and replayed) in the same run.
// After the run the ratio (frame time / bare drawing time) is printed. On a busy machine run
// with --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true (medians
// compared).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "heap/heap.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "widget_bench_data.h"
#include "memory/memory.h"

namespace {

namespace w = game::widgets;
using widgetbench::DrawCall;

constexpr int kLabels = 24, kPaneEntries = 100, kRects = 10;
constexpr uint32_t kGfx = 0x80400000u;

struct Setup {
    uint32_t list = 0;             // the WidgetList holding the window
    uint32_t frame_end = 0;        // the display-list end a frame leaves
    std::vector<DrawCall> draws;   // the frame's drawing calls
    std::size_t glyphs = 0, rects = 0;
};

std::string text_of(int i, int length) {
    std::string text;
    for (int c = 0; c < length; c++) text += static_cast<char>('a' + (i * 7 + c) % 26);
    return text;
}

uint32_t frame(uint32_t list) {
    kit::call(game::WidgetListUpdate, list, 1);
    return kit::call(game::WidgetListRender, list, kGfx, 0, 0, 320, 240).u32();
}

uint32_t new_widget() { return kit::call(game::operator_new, 124).u32(); }

const Setup& setup() {
    static Setup s = [] {
        Setup t;
        kit::reset();
        kit::load_game_functions();
        kit::call(game::HeapInit, 0x80300000u, 0x100000u);
        widgetbench::plant_widget_classes();
        widgetbench::plant_draw_data();
        t.list = kit::alloc(8, 8);
        kit::call(game::WidgetListInit, t.list, widgetbench::plant_font());
        kit::wf32(game::mem::fade, 1.0f);
        const uint32_t window = kit::call(game::WidgetGroupInit, new_widget()).u32();
        // A character screen's grid: 6 rows of 4 labels.
        const uint32_t grid =
            kit::call(game::WidgetAddGridList, window, kLabels, 4, 8, 8, 8, 8, 312, 90, 255, 255, 255, 255).u32();
        for (int i = 0; i < kLabels; i++)
            kit::call(game::GridAppend, grid,
                      kit::call(game::TextLabelInit, new_widget(), kit::alloc_string(text_of(i, 8)), 400).u32());
        // A journal page: text boxes in a pane taller than its clip, with the arrows beside it.
        const uint32_t pane = kit::call(game::ScrollPaneInit, new_widget(), kPaneEntries).u32();
        kit::call(game::WidgetSetPosition, pane, 64, 100);
        kit::call(game::WidgetSetClip, pane, 100, 64, 245, 220);
        kit::call(game::WidgetSetEntrySpacing, pane, 1);
        kit::call(game::WidgetAddChild, window, pane);
        for (int i = 0; i < kPaneEntries; i++)
            kit::call(game::ScrollPaneAppend, pane,
                      kit::call(game::TextBoxInit, new_widget(), kit::alloc_string(text_of(i, 12)), 400).u32());
        const uint32_t top = kit::call(game::ImageWidgetInit, new_widget(), widgetbench::plant_image(8, 8)).u32();
        const uint32_t bottom = kit::call(game::ImageWidgetInit, new_widget(), widgetbench::plant_image(8, 8)).u32();
        const uint32_t arrows = kit::call(game::operator_new, 128).u32();
        kit::call(game::LinkedWidgetInit, arrows, pane, top, bottom, 0xFFFF);
        kit::call(game::WidgetAddChild, window, arrows);
        for (int i = 0; i < kRects; i++)
            kit::call(game::WidgetAddRect, window, 10 + 30 * i, 225, 24, 10, 40, 60, 80, 200);
        kit::call(game::WidgetListAppend, t.list, window);
        for (int i = 0; i < 20; i++) frame(t.list);  // opened, placed, the bottom arrow faded in
        {
            widgetbench::DrawCapture capture(t.draws);
            frame(t.list);
        }
        for (const DrawCall& c : t.draws) (c.rect ? t.rects : t.glyphs)++;
        t.frame_end = frame(t.list);
        return t;
    }();
    return s;
}

void BM_GameWindowFrame(benchmark::State& state) {
    const Setup& s = setup();
    if (s.rects != kRects) state.SkipWithError("not every rectangle drawn");
    for (auto _ : state) {
        if (frame(s.list) != s.frame_end) state.SkipWithError("display list end differs");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.draws.size()));
    state.counters["draws"] = static_cast<double>(s.draws.size());
}
BENCHMARK(BM_GameWindowFrame);

// The same glyphs, arrows and rectangles handed straight to the drawing functions.
void BM_BareWindowDraws(benchmark::State& state) {
    const Setup& s = setup();
    widgetbench::run_bare_draws(state, s.draws, kGfx, s.frame_end);
}
BENCHMARK(BM_BareWindowDraws);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("window frame, game / bare draws:", "BM_GameWindowFrame", "BM_BareWindowDraws");
    benchmark::Shutdown();
    return 0;
}
