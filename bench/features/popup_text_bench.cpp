// A field pop-up's ten 240-character texts restyled by the text hook (each wrapped with the
// kit's memoised advances and drawn line by line with the game's font routines) against the
// game's own FontDrawWrappedText drawing the same texts with the same font, in the same run.
// The hook's goal: within 1.5x of the game's wrapped drawing.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "kit.h"
#include "menus_hud/menus_hud.h"
#include "overlay/overlay.h"
#include "frame_budget.h"
#include "gfx/gfx.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace {

namespace w = game::widgets;

// The display list may grow for 0x100000 bytes before it reaches the records, which alloc hands
// out from 0x80500000 upward.
constexpr uint32_t kOpenScreen = 0x800D9558, kList = 0x80400000;
constexpr int kTexts = 10;
constexpr float kScale = 0.9f;

// Records in the game's own memory, where the hooks accept pointers.
uint32_t g_next = 0x80500000;
// Hands out zeroed blocks by moving g_next, and nothing is given back. Sizes round up to 16, so 24
// bytes take 32, and as g_next starts on a multiple of 16 each block does too; the second argument
// is therefore ignored.
uint32_t alloc(uint32_t size, uint32_t = 8) {
    const uint32_t a = g_next;
    g_next += (size + 15u) & ~15u;
    for (uint32_t i = 0; i < size; i++) kit::w8(a + i, 0);
    return a;
}
uint32_t alloc_string(const std::string& s) {
    const uint32_t a = alloc(static_cast<uint32_t>(s.size()) + 1);
    kit::write_string(a, s);
    return a;
}

// State shared by both benchmarks: texts[i] is the string that widgets[i] shows, so both sides
// draw the same characters from the same font.
struct Setup {
    kit::Doubles game_functions;  // the game's own routines at their addresses, for the kit's calls
    recomp_context ctx{};
    uint32_t font = 0;
    std::vector<uint32_t> widgets, texts;
};

// A font of one sheet (id 28, the kit's text sheet) of 16 by 4 cells of 6 by 8 pixels.
uint32_t plant_font() {
    const uint32_t font = alloc(32, 8), sheet = alloc(24, 8), image = alloc(0x18, 8);
    kit::w16(image + 0x08, 1);
    kit::w16(image + 0x0A, 96);
    kit::w16(image + 0x0C, 32);
    // One halfword for each of the 64 cells (4 rows of 16), with widths cycling through 3, 4, 5
    // and 6 pixels. The sheet and the font both point to this table.
    const uint32_t widths = alloc(2 * 64, 8);
    for (uint32_t g = 0; g < 64; g++) kit::w16(widths + 2 * g, static_cast<uint16_t>(3 + g % 4));
    kit::w32(sheet + 0x00, morva::front_end::text_sheet);
    kit::w32(sheet + 0x04, image);
    kit::w16(sheet + 0x08, 6);
    kit::w16(sheet + 0x0A, 8);
    kit::w16(sheet + 0x0C, 96);
    kit::w16(sheet + 0x0E, 32);
    kit::w32(sheet + 0x10, widths);
    kit::w8(sheet + 0x14, 4);
    kit::w8(sheet + 0x15, 16);
    kit::w32(font + 0x00, sheet);
    kit::w32(font + 0x04, image);
    kit::w8(font + 0x09, 1);
    kit::w8(font + 0x0A, 1);
    kit::w16(font + 0x0C, 6);
    kit::w16(font + 0x0E, 8);
    kit::wf32(font + 0x14, 1.0f);
    kit::w32(font + 0x18, widths);
    kit::w32(font + 0x1C, 0xC8966EFF);
    // The map is taken to fill the space up to widget_font. Every character starts without a
    // glyph, then a to z get cells 0 to 25 and the space gets cell 30. So 'c' is cell 2, with
    // width 3 + 2 = 5, and the space is also 5 wide, as 30 % 4 is 2.
    for (uint32_t c = 0; c < game::mem::widget_font - game::mem::char_map; c++) kit::w8(game::mem::char_map + c, w::no_glyph);
    for (uint32_t c = 'a'; c <= 'z'; c++) kit::w8(game::mem::char_map + c, static_cast<uint8_t>(c - 'a'));
    kit::w8(game::mem::char_map + ' ', 30);
    return font;
}

// Builds everything on the first call and returns the same object afterwards, so whichever
// benchmark runs first pays for it, before its timed loop.
Setup& setup() {
    static Setup s;
    static bool ready = false;
    if (ready) return s;
    ready = true;
    {
        Setup& t = s;
        kit::reset();
        t.game_functions.at(0x8009A814, game::BeginImageDrawing);
        t.game_functions.at(0x800AA5D4, game::FontSelectSheet);
        t.game_functions.at(0x800AA6E8, game::FontDrawText);
        t.game_functions.at(0x800AB308, game::FontTextWidth);
        recomp::init_context(&t.ctx);
        recomp::set_gpr32(&t.ctx, reg::sp, kit::stack_top - 0x1000);
        kit::w32(0x800D8068, 320);
        kit::w32(0x800D806C, 240);
        t.font = plant_font();
        kit::w32(game::mem::game_font_pointer, t.font);
        // A fixed seed gives the same ten texts in every run, so the lines wrap alike and timings
        // can be compared between runs.
        std::mt19937 rng(11);
        for (int i = 0; i < kTexts; i++) {
            std::string text;
            // Adds words of 2 to 9 letters, each followed by a space, until 240 characters are
            // reached. The last word can overshoot, to 249 at most, so the resize below cuts the
            // text to exactly 240.
            while (text.size() < 240) {
                const int n = 2 + static_cast<int>(rng() % 8);
                for (int k = 0; k < n; k++) text += static_cast<char>('a' + rng() % 26);
                text += ' ';
            }
            text.resize(240);
            const uint32_t chars = alloc_string(text), data = alloc(16, 8), widget = alloc(0x80, 8);
            kit::w32(data, chars);
            kit::w32(widget + 0x40, data);
            kit::w32(widget + 0x58, 0xFFFFFFFF);
            kit::w16(widget + 0x60, 40);
            // Texts sit 20 apart, from y 20 to y 200. BM_GameWrappedTexts passes the same x of 40
            // and the same 20 + 20 * i, so the two must change together.
            kit::w16(widget + 0x62, static_cast<uint16_t>(20 + 20 * i));
            t.widgets.push_back(widget);
            t.texts.push_back(chars);
        }
        // The game draws a pop-up over its menu, and its solid box was redrawn this frame.
        const uint32_t menu = alloc(0x80, 8), popup = alloc(0x80, 8), box = alloc(0x80, 8);
        const uint32_t image = alloc(16, 8);
        kit::w32(kOpenScreen, menu);
        // The hook takes its widget in s0. The menu, already stored as the open screen, is passed
        // first and the pop-up second, following the order in which the game draws them.
        for (uint32_t wd : {menu, popup}) {
            recomp::set_gpr32(&t.ctx, reg::s0, wd);
            morva::morva_field_popups(kit::rdram(), &t.ctx);
        }
        kit::w16(image + 0x0A, 1);
        kit::w16(image + 0x0C, 1);
        kit::w32(box + 0x6C, image);
        // The box's corner at 30, 10 lies above and to the left of all ten texts, which start at x
        // 40 and y 20 or lower.
        kit::w16(box + 0x60, 30);
        kit::w16(box + 0x62, 10);
        kit::w16(box + 0x74, 260);
        kit::w16(box + 0x72, 220);
        kit::w32(box + 0x58, 0xFFFFFFFF);
        recomp::set_gpr32(&t.ctx, reg::a0, box);
        recomp::set_gpr32(&t.ctx, reg::a1, kList);
        game::morva_image_widget_draw(kit::rdram(), &t.ctx);
    }
    return s;
}

void BM_RestyledPopupTexts(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        // Starting from kList in each iteration overwrites the previous list instead of letting it
        // grow towards the records.
        uint32_t cursor = kList;
        for (uint32_t wd : s.widgets) {
            recomp::set_gpr32(&s.ctx, reg::a0, wd);
            recomp::set_gpr32(&s.ctx, reg::a1, cursor);
            recomp::set_gpr32(&s.ctx, reg::a2, 0);
            // A return of 0 means the hook did not restyle the text, so the run is marked as
            // failed instead of reporting a time for work not done.
            if (game::morva_list_highlight(kit::rdram(), &s.ctx) == 0) state.SkipWithError("the hook left the text");
            // The hook leaves the next free list position in v0, and it becomes a1 for the next
            // text, so the ten texts follow one another in a single list.
            cursor = static_cast<uint32_t>(s.ctx.gpr[reg::v0]);
        }
        benchmark::DoNotOptimize(cursor);
    }
}
BENCHMARK(BM_RestyledPopupTexts);

void BM_GameWrappedTexts(benchmark::State& state) {
    Setup& s = setup();
    uint32_t scale;
    // The call takes its arguments as words, so the scale goes in as its bit pattern, 0x3F666666
    // for 0.9f; a plain conversion to an integer would give 0.
    std::memcpy(&scale, &kScale, 4);
    // The game's routine receives the list position by address. The ten calls share this cell, and
    // refilling it in each iteration starts the list at kList again.
    const uint32_t cell = alloc(8, 8);
    for (auto _ : state) {
        kit::w32(cell, kList);
        for (int i = 0; i < kTexts; i++) {
            const uint32_t h = kit::call(game::FontDrawWrappedText, s.font, cell, s.texts[static_cast<std::size_t>(i)], 40u,
                                         static_cast<uint32_t>(20 + 20 * i), 40u, 261u, 0u, 0u, 320u, 240u, scale, scale)
                                   .u32();
            benchmark::DoNotOptimize(h);
        }
    }
}
BENCHMARK(BM_GameWrappedTexts);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_budgets(argc, argv, {{"restyled pop-up of ten 240-character texts:", "BM_RestyledPopupTexts"},
                                     {"the game's own wrapped drawing of them:", "BM_GameWrappedTexts"}},
                                  {{"restyled pop-up texts / game FontDrawWrappedText", "BM_RestyledPopupTexts",
                                    "BM_GameWrappedTexts"}});
}
