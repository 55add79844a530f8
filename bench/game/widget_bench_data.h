#pragma once
// What the widget frame benchmarks plant in console memory: the widget classes' virtual
// tables and game data, the image drawing's constants, and a small 4-bit font whose glyphs
// 0 .. 25 are 'a' .. 'z'. Also the capture of a frame's drawing calls (their argument words)
// and their bare replay, the anchor those benchmarks measure against.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "gfx/hooks.h"
#include "heap/heap.h"
#include "kit.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace widgetbench {

namespace w = game::widgets;

inline void vtable_entry(uint32_t table, uint32_t slot, uint32_t f) {
    kit::w16(table + 8 * slot, 0);
    kit::w32(table + 8 * slot + 4, f);
}

// The virtual tables of the classes a frame meets: base slots everywhere, then each class's
// destructor, kind, update and render (and the text classes' measuring).
inline void plant_widget_classes() {
    struct Class {
        uint32_t table, destroy, kind, update, render, width, height;
    };
    const Class classes[] = {
        {0x800D5F10, 0x800AF090, 0x800AF564, 0x800AF488, 0x800AF108, 0x800AF3C4, 0x800AF434},  // text label
        {0x800D5D10, 0x800AE168, 0x800AE680, 0x800AE59C, 0x800AE1E0, 0x800AE4D0, 0x800AE548},  // text box
        {0x800D61A0, 0x800AFCC4, 0x800B046C, 0x800AFE88, 0x800AFDA8, 0x800AD630, 0x800AD640},  // list
        {0x800D6278, 0x800B0978, 0x800B0E44, 0x800B0B34, 0x800B0A54, 0x800AD630, 0x800AD640},  // grid
        {0x800D6358, 0x800B1144, 0x800B1630, 0x800B1308, 0x800B1228, 0x800AD630, 0x800AD640},  // scroll pane
        {0x800D6430, 0x800B178C, 0x800B1BEC, 0x800B1908, 0x800B1834, 0x800AD630, 0x800AD640},  // scroll arrows
        {0x800D6520, 0x800B33F4, 0x800B3728, 0x800B370C, 0x800B3418, 0x800AD630, 0x800AD640},  // rectangle
        {0x800D5FF0, 0x800AF61C, 0x800AFA68, 0x800AFA4C, 0x800AF674, 0x800AD630, 0x800AD640},  // image
        {0x800D60C0, 0x800AFAC0, 0x800AFB38, 0x800AFB1C, 0x800AFAE4, 0x800AD630, 0x800AD640},  // group
    };
    for (const Class& c : classes) {
        vtable_entry(c.table, 1, c.destroy);
        vtable_entry(c.table, 2, c.kind);
        vtable_entry(c.table, 3, c.width);
        vtable_entry(c.table, 4, c.height);
        vtable_entry(c.table, 5, c.update);
        vtable_entry(c.table, 6, 0x800ADC90);
        vtable_entry(c.table, 7, 0x800ADCDC);
        vtable_entry(c.table, 8, c.render);
        vtable_entry(c.table, 9, 0x800AD648);
    }
}

// Text scales 1, every conversion bound the game's own, the list's alpha divisor 255, and
// the image drawing's constants.
inline void plant_draw_data() {
    for (uint32_t scale : {0x800D5CF8u, 0x800D5EF8u}) kit::wf32(scale, 1.0f);
    for (uint32_t bounds : {0x800D5CFCu, 0x800D5EFCu, 0x800D6510u, 0x800D5FE0u})
        for (uint32_t i = 0; i < 4; i++) kit::wf32(bounds + 4 * i, 2147483648.0f);
    kit::wf32(0x800D6194, 255.0f);
    kit::wf32(0x800D6198, 2147483648.0f);
    kit::wf32(game::mem::gfx_image_scale_x, 1.0f);
    kit::wf32(game::mem::gfx_image_scale_y, 1.0f);
    kit::wf32(0x800D552C, 4.0f);
    kit::wf32(0x800D5530, 1024.0f);
    kit::wf32(0x800D55C8, 4.0f);
    kit::wf32(0x800D55DC, 1.0f);
    kit::wf32(0x800D55E0, 1024.0f);
}

// A 4-bit image item of width x height pixels.
inline uint32_t plant_image(uint16_t width, uint16_t height) {
    const uint32_t image = kit::alloc(0x18, 8);
    kit::w16(image + 0x08, 8);
    kit::w16(image + 0x0A, width);
    kit::w16(image + 0x0C, height);
    kit::w32(image + 0x14, kit::alloc(width * height / 2u, 8));
    return image;
}

// A font sheet of 16 x 4 cells of 6 x 4 pixels; 'a' .. 'z' are glyphs 0 .. 25, every other
// code has none.
inline uint32_t plant_font() {
    const uint32_t font = kit::alloc(32, 8), table = kit::alloc(24, 8), image = plant_image(96, 16);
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
    for (uint32_t c = 0; c < 0x8C; c++) kit::w8(game::mem::char_map + c, c >= 'a' && c <= 'z' ? c - 'a' : w::no_glyph);
    return font;
}

// The world a screen's frames run in: the game's functions, a 1 MiB heap, the widget classes,
// the draw data and the font (upper-case codes mapped to its glyphs too) as the widgets' and
// the screens' font, the interface fully faded in. Returns the font.
inline uint32_t plant_screen_world() {
    kit::reset();
    kit::install_throwing_crash_check();
    kit::load_game_functions();
    kit::call(game::HeapInit, 0x80300000u, 0x100000u);
    plant_widget_classes();
    plant_draw_data();
    const uint32_t font = plant_font();
    for (uint32_t c = 'A'; c <= 'Z'; c++) kit::w8(game::mem::char_map + c, static_cast<uint8_t>(c - 'A'));
    kit::w32(game::mem::widget_font, font);
    kit::w32(0x800D968C, font);
    kit::wf32(game::mem::fade, 1.0f);
    return font;
}

// A window class's base slots 1 .. 9 (its own destructor, update and render planted after).
inline void plant_window_table(uint32_t table) {
    const uint32_t base[] = {0, 0x800AFAC0, 0x800AFB38, 0x800AD630, 0x800AD640, 0x800AFB1C, 0x800ADC90,
                             0x800ADCDC, 0x800AFAE4, 0x800AD648};
    for (uint32_t slot = 1; slot < 10; slot++) vtable_entry(table, slot, base[slot]);
}

// One drawing call of a frame: DrawImageRegion (14 argument words) or DrawTintedRect (9).
struct DrawCall {
    bool rect;
    std::array<uint32_t, 14> words;
};

namespace detail {
inline std::vector<DrawCall>* capture_out = nullptr;
inline uint32_t rect_bytes = 0;
inline std::array<uint32_t, 14> words_of(uint8_t* rdram, recomp_context* ctx, int n) {
    std::array<uint32_t, 14> words{};
    for (int i = 0; i < n; i++) words[i] = game::abi::arg(rdram, ctx, i);
    return words;
}
inline bool capture_image(uint8_t* rdram, recomp_context* ctx, uint32_t*) {
    capture_out->push_back({false, words_of(rdram, ctx, 14)});
    return false;  // and draws it
}
// In DrawTintedRect's place while capturing: records and advances the list as it would.
inline void capture_rect(uint8_t* rdram, recomp_context* ctx) {
    capture_out->push_back({true, words_of(rdram, ctx, 9)});
    game::abi::ret(ctx, game::abi::a0(ctx) + rect_bytes);
}
}  // namespace detail

// Records the drawing calls of whatever runs while it lives (images are still drawn; the
// rectangles are only recorded).
class DrawCapture {
public:
    explicit DrawCapture(std::vector<DrawCall>& out) {
        detail::capture_out = &out;
        // The bytes one rectangle takes, measured on the real function before it is replaced.
        const uint32_t scratch = kit::alloc(256, 8);
        detail::rect_bytes = kit::call(game::DrawTintedRect, scratch, 0, 0, 1, 1, 0, 0, 0, 0).u32() - scratch;
        game::hooks::set(game::hooks::gfx::page_draw, detail::capture_image);
        rects_.replace(game::DrawTintedRect, detail::capture_rect);
    }
    ~DrawCapture() {
        rects_.restore();
        game::hooks::set(game::hooks::gfx::page_draw, nullptr);
        detail::capture_out = nullptr;
    }
    DrawCapture(const DrawCapture&) = delete;
    DrawCapture& operator=(const DrawCapture&) = delete;

private:
    kit::Doubles rects_;
};

// The calls replayed straight into the drawing functions, one display list after the other
// from `gfx`, on a context whose stack pointer is `sp`; gives the end.
inline uint32_t replay(const std::vector<DrawCall>& calls, uint32_t gfx, uint8_t* rdram, recomp_context& ctx) {
    const uint32_t sp = static_cast<uint32_t>(ctx.gpr[reg::sp]);
    for (const DrawCall& c : calls) {
        recomp::set_gpr32(&ctx, reg::a0, gfx);
        for (int i = 1; i < 4; i++) recomp::set_gpr32(&ctx, reg::a0 + i, c.words[i]);
        const uint32_t n = c.rect ? 9 : 14;
        for (uint32_t i = 4; i < n; i++) recomp::mem_u32(rdram, sp + 4 * i) = c.words[i];
        if (c.rect)
            game::DrawTintedRect(rdram, &ctx);
        else
            game::DrawImageRegion(rdram, &ctx);
        gfx = static_cast<uint32_t>(ctx.gpr[reg::v0]);
    }
    return gfx;
}

// The anchor benchmark: the captured calls replayed from `gfx` every iteration, which must end
// where the frame did.
inline void run_bare_draws(benchmark::State& state, const std::vector<DrawCall>& calls, uint32_t gfx, uint32_t end) {
    recomp_context ctx{};
    recomp::set_gpr32(&ctx, reg::sp, kit::alloc(0x100, 16) + 0x80);
    for (auto _ : state) {
        if (replay(calls, gfx, kit::rdram(), ctx) != end) state.SkipWithError("display list end differs");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * calls.size()));
}

// The same, for calls captured over several frames: one replay first gives the end every
// iteration must meet (the sum of the frames' lengths).
inline void run_bare_draws(benchmark::State& state, const std::vector<DrawCall>& calls, uint32_t gfx) {
    recomp_context ctx{};
    recomp::set_gpr32(&ctx, reg::sp, kit::alloc(0x100, 16) + 0x80);
    run_bare_draws(state, calls, gfx, replay(calls, gfx, kit::rdram(), ctx));
}

}  // namespace widgetbench
