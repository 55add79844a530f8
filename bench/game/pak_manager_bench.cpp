// One frame of the Controller Pak manager resting on a Pak of 16 notes (its update, with the
// Pak watch, and its drawing: the page pictures, the column heads, the hint and free-pages
// lines and the 16 note rows), against the bare drawing calls of the same frame (captured once
// and replayed) in the same run. After the run the ratio (frame time / bare drawing time) is
// printed (the goal is 1.5x), and the frame against the screens' per-frame budget.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "heap/heap.h"
#include "kit.h"
#include "pak_screens/pak_screens.h"
#include "frame_budget.h"
#include "recorder.h"
#include "widget_bench_data.h"
#include "widgets/widget_call.h"
#include "memory/memory.h"

namespace {

namespace w = game::widgets;
using widgetbench::DrawCall;

constexpr uint32_t kGfx = 0x80400000u;
constexpr uint32_t kManagerTable = 0x800D3F90u;

struct Scene {
    uint32_t manager = 0, frame_end = 0;
    std::vector<DrawCall> draws;
};

std::map<uint32_t, uint32_t> g_pictures;
GAME_FUNC(Picture) {
    const uint32_t id = game::abi::a0(ctx);
    auto it = g_pictures.find(id);
    if (it == g_pictures.end())
        it = g_pictures.emplace(id, widgetbench::plant_image(id == 227 ? 210 : 60, id == 227 ? 200 : 10)).first;
    game::abi::ret(ctx, it->second);
}
GAME_FUNC(PakOk) { game::abi::ret(ctx, 0); }
GAME_FUNC(FreePages) {
    recomp::mem_u8(rdram, game::abi::a0(ctx)) = 100;
    game::abi::ret(ctx, 0);
}
GAME_FUNC(PakIn) {
    recomp::mem_u8(rdram, game::abi::a1(ctx)) = 1;
    game::abi::ret(ctx, 1);
}
GAME_FUNC(NoteState) {
    const uint32_t out = game::abi::a0(ctx), n = game::abi::a2(ctx);
    for (uint32_t k = 0; k < 32; k++) recomp::mem_u8(rdram, out + k) = 0;
    recomp::mem_u16(rdram, out) = 7168;
    const std::string name = "NOTE " + std::string(1, static_cast<char>('A' + n));
    for (uint32_t k = 0; k < name.size(); k++) recomp::mem_u8(rdram, out + 8 + k) = static_cast<uint8_t>(name[k]);
    recomp::mem_u8(rdram, out + 0x19) = 'B';
    game::abi::ret(ctx, 0);
}

uint32_t frame(uint32_t m) {
    kit::call(game::func_8007F9CC, m);
    return kit::call(game::func_8007FAE0, m, kGfx, 0, 0, 320, 240).u32();
}

const Scene& setup() {
    static Scene s = [] {
        Scene t;
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        kit::call(game::HeapInit, 0x80300000u, 0x100000u);
        widgetbench::plant_widget_classes();
        widgetbench::plant_draw_data();
        const uint32_t font = widgetbench::plant_font();
        for (uint32_t c = 'A'; c <= 'Z'; c++) kit::w8(game::mem::char_map + c, static_cast<uint8_t>(c - 'A'));
        // The rows' note numbers and page counts are printed with "%d": the digits get glyphs of
        // their own past the letters', and the formatted output its tables.
        for (uint32_t c = '0'; c <= '9'; c++) kit::w8(game::mem::char_map + c, static_cast<uint8_t>(26 + c - '0'));
        kit::plant_printf_tables();
        kit::w32(game::mem::widget_font, font);
        kit::w32(0x800D968C, font);
        kit::wf32(game::mem::fade, 1.0f);
        // The manager's table: the group's methods under its own.
        const uint32_t base[] = {0, 0x800AFAC0, 0x800AFB38, 0x800AD630, 0x800AD640, 0x800AFB1C, 0x800ADC90,
                                 0x800ADCDC, 0x8003F6E0, 0x800AD648, 0x800AD708};
        for (uint32_t slot = 1; slot < 11; slot++) widgetbench::vtable_entry(kManagerTable, slot, base[slot]);
        const std::pair<uint32_t, uint32_t> own[] = {{1, 0x8007F88C}, {5, 0x8007F9CC}, {8, 0x8007FAE0},
                                                     {10, 0x8007FBB8}, {11, 0x8007F954}, {12, 0x8007F990},
                                                     {15, 0x8007F91C}};
        for (auto [slot, f] : own) widgetbench::vtable_entry(kManagerTable, slot, f);
        // The note rows' class (an entry list): the group's methods under its own.
        for (uint32_t slot = 1; slot < 11; slot++) widgetbench::vtable_entry(0x800CEDC8u, slot, base[slot]);
        const std::pair<uint32_t, uint32_t> rows[] = {{1, 0x8002B1AC}, {2, 0x8002B2BC}, {3, 0x8002B4DC},
                                                      {4, 0x8002B588}, {5, 0x8002B2C4}, {8, 0x8002B3CC}};
        for (auto [slot, f] : rows) widgetbench::vtable_entry(0x800CEDC8u, slot, f);
        static kit::Doubles doubles;  // the frames run with them too
        doubles.at(0x8009A7E8, Picture);    // LoadBundleImage
        doubles.at(0x8009202C, PakOk);      // OpenControllerPak
        doubles.at(0x80092474, NoteState);  // PakGetFileState
        doubles.at(0x800921BC, FreePages);  // PakGetFreePages
        doubles.at(0x80092800, PakIn);      // GetControllerPakStatus
        const uint32_t table = kit::alloc(4 * 500, 8);
        kit::w32(0x800DA0D8, table);
        for (uint32_t k = 0; k < 500; k++) kit::w32(table + 4 * k, kit::alloc_string("TEXT " + std::to_string(k)));
        kit::write_string(0x800D3F88, "%d");
        kit::write_string(0x800D3F8C, "--");
        for (uint32_t a : {0x800D3F70u, 0x800D3F74u, 0x800D3F7Cu, 0x800D3F80u}) kit::write_string(a, "HINT");
        kit::w32(0x800E30F0, kit::alloc_string("   "));
        const uint32_t list = kit::alloc(8, 8);
        kit::w32(0x800D9690, list);
        kit::call(game::WidgetListInit, list, font);
        // The bench's font holds its glyphs as its current sheet only: the two sheet ids the
        // manager switches between name none, so the switches leave it as it is.
        kit::w32(0x800DA308, 0xFFFF);
        kit::w32(0x800DA310, 0xFFFF);
        kit::call(game::func_8007F598, 3, 2, 57, 23, 0);
        t.manager = kit::r32(0x800E3100);
        kit::w8(t.manager + game::mem::widget::alpha, 255);
        for (int i = 0; i < 24; i++) frame(t.manager);
        kit::call(game::WidgetSetAlphaTree, t.manager, 255);
        frame(t.manager);
        {
            widgetbench::DrawCapture capture(t.draws);
            frame(t.manager);
        }
        t.frame_end = frame(t.manager);
        return t;
    }();
    return s;
}

void BM_PakManagerFrame(benchmark::State& state) {
    const Scene& s = setup();
    if (recomp::mem_u8(kit::rdram(), s.manager + 0x84) != 4) state.SkipWithError("the manager is not resting");
    for (auto _ : state) {
        if (frame(s.manager) != s.frame_end) state.SkipWithError("display list end differs");
    }
    state.counters["draws"] = static_cast<double>(s.draws.size());
}
BENCHMARK(BM_PakManagerFrame);

void BM_BarePakManagerDraws(benchmark::State& state) {
    const Scene& s = setup();
    widgetbench::run_bare_draws(state, s.draws, kGfx);
}
BENCHMARK(BM_BarePakManagerDraws);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_budgets(argc, argv, {{"Pak manager, frame:", "BM_PakManagerFrame"}},
                                   {{"Pak manager frame, game / bare draws:", "BM_PakManagerFrame", "BM_BarePakManagerDraws", 1.5}});
}
