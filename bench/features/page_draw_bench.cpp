// One replayed frame of the game's picture draws: 2,000 DrawImageRegion calls (1,600 cells of
// the font sheet, 300 icons, 100 full pages) with a keyboard as the active input, through the
// page-draw hook, against the same calls without the hook in the same run. The hook's look at
// every draw must stay within 1.3 times the game's own drawing.
#include <benchmark/benchmark.h>

#include "memory/prelude.h"
#include "console_context.h"
#include "gfx/gfx.h"
#include "gfx/hooks.h"
#include "hd_text/hd_text.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "saves/saves.h"
#include "memory/memory.h"

namespace {

constexpr uint32_t kList = 0x80300000, kStack = 0x80180000;

// One draw as replayed: the image's console address, its place on screen and the corners of the
// source rectangle, with x1 and y1 exclusive.
struct Call {
    uint32_t image;
    float x, y;
    uint32_t x0, y0, x1, y1;
};

bool keyboard() { return true; }

// Builds the images and the call list once; replay then only reads the calls. Images are allocated
// upwards from 0x80400000, above the display list.
struct Frame {
    std::vector<Call> calls;
    uint32_t next = 0x80400000;
    // Rounds each request up to 8 bytes, so the 276 bytes of widths take 280.
    uint32_t alloc(uint32_t n) {
        const uint32_t a = next;
        next += (n + 7) & ~7u;
        return a;
    }
    // Plants a header with its pixels and palette. Only the pixels get a pattern; the palette
    // keeps the zeros of the constructor's memset.
    uint32_t item(uint16_t format, uint16_t w, uint16_t h, uint32_t pixel_bytes) {
        const uint32_t a = alloc(0x18), pixels = alloc(pixel_bytes), palette = alloc(512);
        for (uint32_t i = 0; i < pixel_bytes; i++) kit::w8(pixels + i, static_cast<uint8_t>(i * 13 + w));
        kit::w16(a + 0x08, format);
        kit::w16(a + 0x0A, w);
        kit::w16(a + 0x0C, h);
        kit::w32(a + 0x10, palette);
        kit::w32(a + 0x14, pixels);
        return a;
    }
    Frame() {
        // Has to come before the allocations: it clears the first 8 MiB of console memory, where
        // the images, font tables and display list lie, and the palettes and widths are not
        // written afterwards.
        std::memset(kit::rdram(), 0, 0x00800000);
        kit::wf32(game::mem::gfx_image_scale_x, 2.0f);
        kit::wf32(game::mem::gfx_image_scale_y, 2.0f);
        kit::wf32(0x800D552C, 4.0f);
        kit::wf32(0x800D5530, 1024.0f);
        for (uint32_t a = 0x800D5568; a <= 0x800D55C8; a += 0x20) kit::wf32(a, 4.0f);
        // The game's font: one sheet of 12 x 9 cells, 46 to a column.
        const uint32_t font = alloc(0x10), table = alloc(24), widths = alloc(2 * 138);
        // Three columns of 12 by 46 rows of 9 make a sheet of 36 x 414 with 138 cells, at one byte
        // a pixel.
        const uint32_t sheet = item(5, 36, 414, 36 * 414);
        kit::w32(0x800D968C, font);
        kit::w32(font, table);
        kit::w8(font + 0x09, 1);
        kit::w32(table + 0x04, sheet);
        kit::w16(table + 0x08, 12);
        kit::w16(table + 0x0A, 9);
        kit::w32(table + 0x10, widths);
        kit::w8(table + 0x14, 46);
        std::vector<uint32_t> icons;
        for (int i = 0; i < 30; i++) icons.push_back(item(2, 32, 32, 32 * 32 * 2));
        std::vector<uint32_t> pages;
        for (int i = 0; i < 4; i++) pages.push_back(item(4, 320, 240, 76800));
        for (uint32_t i = 0; i < 2000; i++) {
            // Every run of 20 calls holds one page, six icons and thirteen font cells, so the
            // 2,000 calls come to 100, 600 and 1,300.
            if (i % 20 == 0) {
                calls.push_back({pages[i / 20 % 4], 0, 0, 0, 0, 320, 240});
            } else if (i % 20 < 7) {
                calls.push_back({icons[i % 30], float(i % 280), float(i % 200), 0, 0, 32, 32});
            } else {
                // Cells are numbered down the columns. Call 10 takes cell 70, which is column 1,
                // row 24, so its rectangle runs from (12, 216) to (24, 225).
                const uint32_t cell = (i * 7) % 138, column = cell / 46, row = cell % 46;
                calls.push_back({sheet, float(i % 300), float(i % 220), column * 12, row * 9, column * 12 + 12, row * 9 + 9});
            }
        }
    }
};

void replay(benchmark::State& state, bool hook) {
    // Static, so both benchmarks and all their repeats share one set of images. The constructor
    // does not run again, so anything that clears console memory between runs would leave the
    // calls pointing at empty images.
    static Frame frame;
    morva::HdTextServices services;
    services.input.keyboard_mode = keyboard;
    morva::set_hd_text_services(services);
    // Clears the hook first, so the plain run starts without one whatever ran before it.
    game::hooks::set(game::hooks::gfx::page_draw, nullptr);
    if (hook) morva::install_page_draw_hook();
    recomp_context ctx = bench::console_context();
    uint32_t words = 0;
    for (auto _ : state) {
        uint32_t cursor = kList;
        for (const Call& c : frame.calls) {
            ctx.gpr[reg::sp] = static_cast<int64_t>(static_cast<int32_t>(kStack));
            recomp::set_gpr32(&ctx, reg::a0, cursor);
            recomp::set_gpr32(&ctx, reg::a1, c.image);
            recomp::set_gpr32(&ctx, reg::a2, game::abi::float_bits(c.x));
            recomp::set_gpr32(&ctx, reg::a3, game::abi::float_bits(c.y));
            // The first four arguments travel in a0 to a3, the floats as raw bits; the other ten
            // go on the stack from sp + 0x10, one word each, so the first 1.0 lands at sp + 0x20.
            const uint32_t stack[10] = {c.x0, c.y0, c.x1, c.y1, game::abi::float_bits(1.0f), game::abi::float_bits(1.0f), 255, 255, 255, 255};
            for (uint32_t i = 0; i < 10; i++) kit::w32(kStack + 0x10 + 4 * i, stack[i]);
            game::DrawImageRegion(kit::rdram(), &ctx);
            // The routine returns the advanced cursor, which the next call takes as its start.
            cursor = static_cast<uint32_t>(ctx.gpr[reg::v0]);
            // The check follows the draw, so the list may run a little past 0x80380000; the gap up
            // to the images at 0x80400000 takes up that excess.
            if (cursor > kList + 0x80000) cursor = kList;  // the replay's list is reused from its start
        }
        words += cursor;
        // Emptied after every frame, or sightings recorded by the hook would pile up over the
        // iterations. Both variants do it, so its cost falls on each side.
        morva::page_sightings().prompt_sightings.clear();
    }
    benchmark::DoNotOptimize(words);
    // The hook and the services are global, so both are put back before the next benchmark runs.
    game::hooks::set(game::hooks::gfx::page_draw, nullptr);
    morva::set_hd_text_services({});
}

void BM_FrameWithPageDrawHook(benchmark::State& state) { replay(state, true); }
BENCHMARK(BM_FrameWithPageDrawHook)->Unit(benchmark::kMicrosecond);
void BM_FrameWithoutHook(benchmark::State& state) { replay(state, false); }
BENCHMARK(BM_FrameWithoutHook)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The limit of 1.3 applies to the first named benchmark's time over the second's; both names
    // must match the registered functions.
    return bench::run_with_ratios(argc, argv,
                                  {{"2,000 picture draws: hook / none", "BM_FrameWithPageDrawHook", "BM_FrameWithoutHook", 1.3}});
}
