// Two menu frames against the bare drawing of their glyphs in the same run:
// - a 20-row text list of 100 entries: the cursor steps down past the last row (a refill of
//   every row through the row provider), the rows glide 30 pixels toward their target, update
//   and render with the title;
// - a ten-section end-credits frame while it scrolls: the current section moves up a pixel,
//   update and render of every section (the section is moved back after each frame, inside
//   the timing, so that every frame draws the same).
// The anchors replay the glyph draws of one such frame (captured once) straight into
// DrawImageRegion. Ratios (frame time / bare drawing time) are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "heap/heap.h"
#include "hud/hud.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "recomp/sections.h"
#include "widget_bench_data.h"
#include "widgets/widget_call.h"
#include "memory/memory.h"

namespace {

namespace w = game::widgets;
using widgetbench::DrawCall;

constexpr uint32_t kGfx = 0x80400000u, kFnBase = 0x80E20000u;
constexpr uint32_t kTextListVtable = 0x800CECE0u, kCreditsVtable = 0x800CF0C0u;
constexpr uint32_t kRows = 20, kEntries = 100;

// The row provider's texts: 12 small letters from the entry index.
void entry_text(uint8_t* rdram, uint32_t buffer, uint32_t e) {
    for (uint32_t c = 0; c < 12; c++) recomp::mem_u8(rdram, buffer + c) = static_cast<uint8_t>('a' + (e + c) % 26);
    recomp::mem_u8(rdram, buffer + 12) = 0;
}
GAME_FUNC(fill_row) { entry_text(rdram, game::abi::a2(ctx), game::abi::a1(ctx)); }
GAME_FUNC(describe) { entry_text(rdram, game::abi::a2(ctx), game::abi::a1(ctx) * 7); }
GAME_FUNC(text_table) { game::abi::ret(ctx, 0x80E30000u); }
GAME_FUNC(nothing) { game::abi::ret(ctx, 0); }

struct Setup {
    uint32_t list = 0, credits = 0, moving = 0;
    uint32_t list_end = 0, credits_end = 0;
    std::vector<DrawCall> list_draws, credits_draws;
};

uint32_t list_frame(uint32_t list) {
    kit::w8(list + 0xA9E, kRows - 1);
    kit::w16(list + 0xA9C, 0);
    kit::w16(list + 0x92, 0);
    kit::w16(list + 0x96, static_cast<uint16_t>(-30));
    kit::call(game::func_8002ADB8, list);
    kit::call(game::func_8002A794, list);
    return kit::call(game::func_8002AB68, list, kGfx, 0, 0, 320, 240).u32();
}

uint32_t credits_frame(const Setup& s) {
    kit::w8(s.credits + 0x88, 0);
    kit::call(game::func_8002C6D8, s.credits);
    const uint32_t end = kit::call(game::WidgetThunkB, s.credits, kGfx, 0, 0, 320, 240).u32();
    kit::call(game::WidgetMoveBy, s.moving, 0, 1);
    return end;
}

void plant_classes() {
    auto entry = widgetbench::vtable_entry;
    const std::pair<uint32_t, uint32_t> list_slots[] = {{1, 0x8002A6FC}, {2, 0x8002B0FC}, {3, 0x800AD630},
                                                        {4, 0x800AD640}, {5, 0x8002A794}, {6, 0x800ADC90},
                                                        {7, 0x800ADCDC}, {8, 0x8002AB68}, {9, 0x800AD648}};
    for (const auto& [slot, f] : list_slots) entry(kTextListVtable, slot, f);
    const std::pair<uint32_t, uint32_t> credit_slots[] = {{1, 0x8002C5A0}, {2, 0x8002CE04}, {3, 0x800AD630},
                                                          {4, 0x800AD640}, {5, 0x8002C6D8}, {6, 0x800ADC90},
                                                          {7, 0x800ADCDC}, {8, 0x8002C6A0}, {9, 0x800AD648}};
    for (const auto& [slot, f] : credit_slots) entry(kCreditsVtable, slot, f);
    // The provider: its table at its offset 0.
    const uint32_t table = kit::alloc(32, 8);
    recomp::add_function(kFnBase, fill_row);
    recomp::add_function(kFnBase + 0x10, describe);
    entry(table, 1, kFnBase);
    entry(table, 3, kFnBase + 0x10);
    kit::w32(0x80E2F000u, table);
    // What the credits reach elsewhere: the text table (133 texts), the sound calls and the
    // music item do nothing here.
    recomp::add_function(0x80083450u, text_table);
    for (uint32_t a : {0x800835C4u, 0x80090898u, 0x800907A4u, 0x80090B18u, 0x8009D46Cu, 0x8004ECA0u})
        recomp::add_function(a, nothing);
    recomp::add_function(0x8009D914u, text_table);
    for (uint32_t i = 0; i < 133; i++) {
        const uint32_t t = kit::alloc(16, 8);
        entry_text(kit::rdram(), t, i);
        recomp::mem_u8(kit::rdram(), t + 5 + i % 6) = 0;
        kit::w32(0x80E30000u + 4 * i, t);
    }
    const uint8_t ends[] = {0, 13, 26, 29, 42, 55, 68, 81, 94, 107, 132};
    for (uint32_t k = 0; k < 33; k++) kit::w8(0x800CF060u + k, k < sizeof ends ? ends[k] : 0);
}

uint32_t rect(uint16_t l, uint16_t t, uint16_t r, uint16_t b) {
    const uint32_t p = kit::alloc(8, 8);
    kit::w16(p, l), kit::w16(p + 2, t), kit::w16(p + 4, r), kit::w16(p + 6, b);
    return p;
}
uint32_t colour(uint32_t rgba) {
    const uint32_t p = kit::alloc(4, 4);
    kit::w32(p, rgba);
    return p;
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
        plant_classes();
        t.list = kit::call(game::TextListInit, kit::call(game::operator_new, 0xB20).u32(), 0x80E2F000u, kRows, kEntries,
                           rect(20, 20, 300, 230), rect(20, 4, 300, 16), colour(0xFFFFFFFF), colour(0xC8C8C8FF),
                           colour(0x402000FF), colour(0xFFE080FF))
                     .u32();
        list_frame(t.list);
        {
            widgetbench::DrawCapture capture(t.list_draws);
            list_frame(t.list);
        }
        t.list_end = list_frame(t.list);

        // The credits while they scroll: three faded sections above, the fourth the current
        // one near the bottom edge, holding back the six below the screen.
        kit::wf32(0x800D8094u, 1.0f);
        t.credits = kit::call(game::CreditsScreenInit, kit::call(game::operator_new, 160).u32()).u32();
        uint32_t k = 0;
        for (uint32_t c = kit::r32(t.credits + game::mem::widget::first_child); c != 0; c = kit::r32(c + game::mem::widget::next), k++) {
            if (k <= 3) kit::call(game::WidgetMoveBy, c, 0, static_cast<uint32_t>(k < 3 ? -230 + 50 * static_cast<int32_t>(k) : -40));
            kit::call(game::WidgetSetAlphaTree, c, 255);
            if (k == 3) t.moving = c;
        }
        kit::w8(t.credits + 0x7C, 2);
        kit::w32(t.credits + 0x80, t.moving);
        credits_frame(t);
        {
            widgetbench::DrawCapture capture(t.credits_draws);
            credits_frame(t);
        }
        t.credits_end = credits_frame(t);
        return t;
    }();
    return s;
}

void BM_TextListFrame(benchmark::State& state) {
    const Setup& s = setup();
    for (auto _ : state)
        if (list_frame(s.list) != s.list_end) state.SkipWithError("display list end differs");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.list_draws.size()));
}
BENCHMARK(BM_TextListFrame);

void BM_TextListBareDraws(benchmark::State& state) {
    const Setup& s = setup();
    widgetbench::run_bare_draws(state, s.list_draws, kGfx, s.list_end);
}
BENCHMARK(BM_TextListBareDraws);

void BM_CreditsFrame(benchmark::State& state) {
    const Setup& s = setup();
    for (auto _ : state)
        if (credits_frame(s) != s.credits_end) state.SkipWithError("display list end differs");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.credits_draws.size()));
}
BENCHMARK(BM_CreditsFrame);

void BM_CreditsBareDraws(benchmark::State& state) {
    const Setup& s = setup();
    widgetbench::run_bare_draws(state, s.credits_draws, kGfx, s.credits_end);
}
BENCHMARK(BM_CreditsBareDraws);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    const Setup& s = setup();
    std::printf("glyph draws: text list %zu, credits %zu\n", s.list_draws.size(), s.credits_draws.size());
    reporter.ratio("20-row text list frame with a glide and a refill, game / bare glyph draws:", "BM_TextListFrame",
                   "BM_TextListBareDraws");
    reporter.ratio("ten-section credits frame, game / bare glyph draws:", "BM_CreditsFrame", "BM_CreditsBareDraws");
    benchmark::Shutdown();
    return 0;
}
