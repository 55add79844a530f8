// One frame of a game menu: update and render of a 50-entry ListWidget of 12-character
// TextLabels, against the bare DrawImageRegion calls for the same glyphs (the argument words
// the frame hands to it, captured once and replayed) in the same run. After the run the ratio
// (frame time / bare drawing time) is printed. On a busy machine run with
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true (medians compared).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "abi.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "widgets/widgets.h"

namespace {

namespace w = game::widgets;

constexpr int kEntries = 50, kChars = 12;
constexpr uint32_t kGfx = 0x80400000u;
constexpr uint32_t kLabelTable = 0x800D5F10, kListTable = 0x800D61A0;

void entry(uint32_t table, uint32_t slot, uint32_t f) {
    kit::w16(table + 8 * slot, 0);
    kit::w32(table + 8 * slot + 4, f);
}

// The game data the labels, the list and the image drawing read.
void plant_game_data() {
    entry(kLabelTable, 1, 0x800AF090);
    entry(kLabelTable, 2, 0x800AF564);
    entry(kLabelTable, 3, 0x800AF3C4);
    entry(kLabelTable, 4, 0x800AF434);
    entry(kLabelTable, 5, 0x800AF488);
    entry(kLabelTable, 8, 0x800AF108);
    entry(kLabelTable, 9, 0x800AD648);
    entry(kListTable, 1, 0x800AFCC4);
    entry(kListTable, 2, 0x800B046C);
    entry(kListTable, 5, 0x800AFE88);
    entry(kListTable, 8, 0x800AFDA8);
    kit::wf32(0x800D5EF8, 1.0f);                                                    // label scale
    for (uint32_t i = 0; i < 4; i++) kit::wf32(0x800D5EFC + 4 * i, 2147483648.0f);  // fade bounds
    kit::wf32(0x800D6194, 255.0f);
    kit::wf32(0x800D6198, 2147483648.0f);
    kit::wf32(game::gfx::image_scale_x, 1.0f);
    kit::wf32(game::gfx::image_scale_y, 1.0f);
    kit::wf32(0x800D552C, 4.0f);
    kit::wf32(0x800D5530, 1024.0f);
    kit::wf32(0x800D55C8, 4.0f);
}

// A 4-bit font sheet of 16 x 4 cells of 6 x 4 pixels; 'a' .. 'z' are glyphs 0 .. 25.
uint32_t plant_font() {
    const uint32_t font = kit::alloc(32, 8), table = kit::alloc(24, 8), image = kit::alloc(0x18, 8);
    kit::w16(image + 0x08, 8);
    kit::w16(image + 0x0A, 96);
    kit::w16(image + 0x0C, 16);
    kit::w32(image + 0x14, kit::alloc(96 * 16 / 2, 8));
    const uint32_t widths = kit::alloc(2 * 64, 8);
    for (uint32_t g = 0; g < 64; g++) kit::w16(widths + 2 * g, static_cast<uint16_t>(4 + g % 3));
    kit::w32(table + 0x04, image);
    kit::w32(table + 0x10, widths);
    kit::w8(table + 0x14, 4);
    kit::w8(table + 0x15, 16);
    kit::w32(font + 0x00, table);
    kit::w32(font + 0x04, image);
    kit::w8(font + 0x09, 1);
    kit::w16(font + 0x0C, 6);
    kit::w16(font + 0x0E, 4);
    kit::wf32(font + 0x14, 1.0f);
    kit::w32(font + 0x18, widths);
    for (uint32_t c = 0; c < 0x8C; c++) kit::w8(w::char_map + c, c >= 'a' && c <= 'z' ? c - 'a' : w::no_glyph);
    return font;
}

struct Setup {
    uint32_t list = 0;
    uint32_t frame_end = 0;                        // the display-list end a frame leaves
    std::vector<std::array<uint32_t, 14>> glyphs;  // DrawImageRegion's argument words
};

std::vector<std::array<uint32_t, 14>>* g_capture = nullptr;
bool capture_draw(uint8_t* rdram, recomp_context* ctx, uint32_t*) {
    std::array<uint32_t, 14> words{};
    for (int i = 0; i < 14; i++) words[i] = game::abi::arg(rdram, ctx, i);
    g_capture->push_back(words);
    return false;
}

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
        plant_game_data();
        kit::w32(w::widget_font, plant_font());
        kit::wf32(w::fade, 1.0f);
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
        g_capture = &t.glyphs;
        game::gfx_hooks::Hooks capture;
        capture.page_draw = capture_draw;
        game::gfx_hooks::install(capture);
        t.frame_end = frame(t.list);
        game::gfx_hooks::install({});
        return t;
    }();
    return s;
}

void BM_GameListFrame(benchmark::State& state) {
    const Setup& s = setup();
    if (s.glyphs.size() != static_cast<std::size_t>(kEntries * kChars)) state.SkipWithError("not every glyph drawn");
    for (auto _ : state) {
        if (frame(s.list) != s.frame_end) state.SkipWithError("display list end differs");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries * kChars);
}
BENCHMARK(BM_GameListFrame);

// The same glyphs handed straight to DrawImageRegion, one display list after the other.
void BM_BareGlyphDraws(benchmark::State& state) {
    const Setup& s = setup();
    uint8_t* rdram = kit::rdram();
    recomp_context ctx{};
    const uint32_t sp = kit::alloc(0x100, 16) + 0x80;
    recomp::set_gpr32(&ctx, reg::sp, sp);
    for (auto _ : state) {
        uint32_t gfx = kGfx;
        for (const auto& g : s.glyphs) {
            recomp::set_gpr32(&ctx, reg::a0, gfx);
            recomp::set_gpr32(&ctx, reg::a1, g[1]);
            recomp::set_gpr32(&ctx, reg::a2, g[2]);
            recomp::set_gpr32(&ctx, reg::a3, g[3]);
            for (uint32_t i = 4; i < 14; i++) recomp::mem_u32(rdram, sp + 4 * i) = g[i];
            game::DrawImageRegion(rdram, &ctx);
            gfx = static_cast<uint32_t>(ctx.gpr[reg::v0]);
        }
        if (gfx != s.frame_end) state.SkipWithError("display list end differs");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries * kChars);
}
BENCHMARK(BM_BareGlyphDraws);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("50-entry list frame, game / bare glyph draws:", "BM_GameListFrame", "BM_BareGlyphDraws");
    benchmark::Shutdown();
    return 0;
}
