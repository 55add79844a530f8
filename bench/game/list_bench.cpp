// One frame of a game menu: update and render of a 50-entry ListWidget of 12-character
// TextLabels, against the bare DrawImageRegion calls for the same glyphs (the argument words
// the frame hands to it, captured once and replayed) in the same run. After the run the ratio
// (frame time / bare drawing time) is printed. On a busy machine run with
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true (medians compared).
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

constexpr int kEntries = 50, kChars = 12;
constexpr uint32_t kGfx = 0x80400000u;

struct Setup {
    uint32_t list = 0;
    uint32_t frame_end = 0;       // the display-list end a frame leaves
    std::vector<DrawCall> draws;  // the frame's drawing calls
};

uint32_t frame(uint32_t list) {
    kit::call(0x800AFE88u, list);
    return kit::call(0x800AFDA8u, list, kGfx, 0, 0, 320, 240).u32();
}

const Setup& setup() {
    static Setup s = [] {
        Setup t;
        kit::reset();
        kit::load_game_functions();
        kit::call(game::HeapInit, 0x80300000u, 0x100000u);
        widgetbench::plant_widget_classes();
        widgetbench::plant_draw_data();
        kit::w32(game::mem::widget_font, widgetbench::plant_font());
        kit::wf32(game::mem::fade, 1.0f);
        t.list = kit::call(game::ListWidgetInit, kit::call(game::operator_new, 124).u32(), kEntries).u32();
        for (int i = 0; i < kEntries; i++) {
            std::string text;
            for (int c = 0; c < kChars; c++) text += static_cast<char>('a' + (i + c) % 26);
            const uint32_t label =
                kit::call(game::TextLabelInit, kit::call(game::operator_new, 124).u32(), kit::alloc_string(text), 400)
                    .u32();
            kit::call(game::ListAppend, t.list, label);
        }
        frame(t.list);  // places the entries
        {
            widgetbench::DrawCapture capture(t.draws);
            frame(t.list);
        }
        t.frame_end = frame(t.list);
        return t;
    }();
    return s;
}

void BM_GameListFrame(benchmark::State& state) {
    const Setup& s = setup();
    if (s.draws.size() != static_cast<std::size_t>(kEntries * kChars)) state.SkipWithError("not every glyph drawn");
    for (auto _ : state) {
        if (frame(s.list) != s.frame_end) state.SkipWithError("display list end differs");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries * kChars);
}
BENCHMARK(BM_GameListFrame);

// The same glyphs handed straight to DrawImageRegion, one display list after the other.
void BM_BareGlyphDraws(benchmark::State& state) {
    const Setup& s = setup();
    widgetbench::run_bare_draws(state, s.draws, kGfx, s.frame_end);
}
BENCHMARK(BM_BareGlyphDraws);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("50-entry list frame, game / bare glyph draws:", "BM_GameListFrame", "BM_BareGlyphDraws");
    benchmark::Shutdown();
    return 0;
}
