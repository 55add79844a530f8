#pragma once
// The game's font and image routines as light doubles for the front end's frame benches (one
// command a text call, appended at the list cell's cursor), and the anchor the frames are
// measured against: the same strings drawn with one FontDrawText call each.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "front_end/front_end.h"
#include "kit.h"
#include "memory/memory.h"

namespace fontbench {

inline constexpr uint32_t kFont = 0x80300000, kList = 0x80310000, kText = 0x80380000;
inline constexpr uint32_t kFontDrawText = 0x800AA6E8;

inline uint32_t g_glyph_width = 5;  // what FontTextWidth answers

static GAME_FUNC(select_sheet) { recomp::set_gpr32(ctx, reg::v0, 1); }
static GAME_FUNC(text_width) { recomp::set_gpr32(ctx, reg::v0, g_glyph_width); }
static GAME_FUNC(draw_text) {
    // The game's routine appends one command per call at the list cell's cursor.
    const uint32_t cell = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const uint32_t cursor = kit::r32(cell);
    kit::w32(cursor, 0xE4000000u | static_cast<uint32_t>(ctx->gpr[reg::a3]));
    kit::w32(cursor + 4, 0);
    kit::w32(cell, cursor + 8 < kList + 0x10000 ? cursor + 8 : kList);
    recomp::set_gpr32(ctx, reg::v0, 0);
}
static GAME_FUNC(begin_images) { recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a0]) + 8); }

// The font's and image drawing's doubles, the game font at kFont and a 320 x 240 screen.
inline void plant_font(kit::Doubles& doubles, uint32_t glyph_width) {
    g_glyph_width = glyph_width;
    doubles.at(0x800AA5D4, select_sheet);
    doubles.at(0x800AB308, text_width);
    doubles.at(kFontDrawText, draw_text);
    doubles.at(0x8009A814, begin_images);
    kit::w32(game::mem::game_font_pointer, kFont);
    kit::w32(0x800D8068, 320);
    kit::w32(0x800D806C, 240);
}

// The anchor: every string drawn with one FontDrawText call, into the list from kList.
inline void draw_one_call_per_string(benchmark::State& state, recomp_context* ctx, const std::vector<std::string>& strings) {
    for (auto _ : state) {
        kit::w32(0x80F81300, kList);
        for (const std::string& s : strings) {
            recomp::copy_to_rdram(kit::rdram(), kText, reinterpret_cast<const uint8_t*>(s.c_str()),
                                  static_cast<uint32_t>(s.size() + 1));
            morva::front_end::game_call_at(kit::rdram(), ctx, kFontDrawText, {kFont, 0x80F81300, kText, 54, 56, 0x3F19999A, 0});
        }
        benchmark::DoNotOptimize(kit::r32(0x80F81300));
    }
}

}  // namespace fontbench
