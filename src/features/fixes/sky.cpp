// The sky's fill below the horizon (fading bands, a fixed colour, or the game's own) and the
// storm's lightning chances.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fixes/fixes.h"
#include "fixes/local.h"
#include "memory/memory.h"
#include "memory/records/clock.h"

namespace morva {
namespace fixes {
namespace {

// Darkens the area below the horizon in steps and thins out the storm's lightning chances, both by
// changing the registers and stack words of the game code that called. morva_sky_fill draws up to
// six bands itself, then leaves the game's own fill to finish the rest in the darkest colour. It
// also notes the horizon row for sky_horizon_row, with 0xFFFFFFFF meaning none. morva_storm lets
// one chance in three through, using a count kept in g_sky.
struct SkyState {
    uint32_t horizon_row = 0xFFFFFFFFu;
    uint64_t sky_calls = 0, chances = 0;
    LazySwitch fill{"MORVA_SKY_FILL"}, sky_log{"MORVA_SKY_LOG"}, storm_test{"MORVA_STORM_TEST"},
        storm_log{"MORVA_STORM_LOG"};
};
SkyState g_sky;

// Rounds to the nearest whole number: 0.25 of 255 is 63.75 and gives 64.
uint32_t round_colour(float f, uint32_t c) { return static_cast<uint32_t>(std::floor(f * static_cast<float>(c) + 0.5f)); }

}  // namespace

void reset_sky() { g_sky = {}; }

}  // namespace fixes

using namespace fixes;

uint32_t sky_horizon_row() { return g_sky.horizon_row; }
void clear_sky_horizon_row() { g_sky.horizon_row = 0xFFFFFFFFu; }

void morva_sky_fill(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t sp = recomp::gpr32(ctx, reg::sp);
    if (!words_at(sp + 0x10, 16)) return;
    const uint32_t r = game::mem_u32(rdram, sp + 0x14) & 0xFF, g = game::mem_u32(rdram, sp + 0x18) & 0xFF, b = game::mem_u32(rdram, sp + 0x1C) & 0xFF;
    const uint32_t row = recomp::gpr32(ctx, reg::a2);
    // A black fill from row 0 is no horizon: it is left alone and its row is not noted.
    if (row == 0 && r == 0 && g == 0 && b == 0) return;
    g_sky.horizon_row = row;
    if (g_sky.sky_log.set() && ++g_sky.sky_calls % 60 == 0)
        std::fprintf(stderr, "sky: horizon row %u colour %02X%02X%02X\n", row, r, g, b);
    if (const char* text = g_sky.fill.get()) {
        if (std::string(text) == "off") return;
        // Junk parses as far as it is hexadecimal (nothing: black), as strtoul reads it.
        const uint32_t v = static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
        // The text is read as RRGGBB and replaces the colour for the whole fill, with no bands.
        game::mem_u32(rdram, sp + 0x14) = (v >> 16) & 0xFF;
        game::mem_u32(rdram, sp + 0x18) = (v >> 8) & 0xFF;
        game::mem_u32(rdram, sp + 0x1C) = v & 0xFF;
        return;
    }
    uint32_t y = row, cursor = recomp::gpr32(ctx, reg::a0);
    const uint32_t end = game::mem_u32(rdram, sp + 0x10), a3 = recomp::gpr32(ctx, reg::a3);
    {
        GameCalls calls(rdram, ctx);
        // Each band is two rows high. The strict comparison leaves at least one row for the game's
        // fill: from row 100 to 105, two bands reach 104 and the fill takes the last row.
        for (int i = 0; i < 6 && static_cast<int32_t>(y + 2) < static_cast<int32_t>(end); i++) {
            // Takes the brightness at the middle of each band, from 0.9375 for the first to 0.3125
            // for the sixth, leading down to the 0.25 used below.
            const float f = 1.0f - 0.75f * (static_cast<float>(i) + 0.5f) / 6.0f;
            // The bands' bottom and colour are the draw's own stack words, as the game's fill has them.
            game::mem_u32(rdram, sp + 0x10) = y + 2;
            game::mem_u32(rdram, sp + 0x14) = round_colour(f, r);
            game::mem_u32(rdram, sp + 0x18) = round_colour(f, g);
            game::mem_u32(rdram, sp + 0x1C) = round_colour(f, b);
            const uint32_t alpha = game::mem_u32(rdram, sp + 0x20);
            cursor = calls(game::fn::DrawTintedRect, {cursor, 0, y, a3, y + 2, game::mem_u32(rdram, sp + 0x14), game::mem_u32(rdram, sp + 0x18),
                                                 game::mem_u32(rdram, sp + 0x1C), alpha});
            y += 2;
        }
    }
    // The bands overwrote the bottom and colour, so the real bottom goes back. The new cursor and
    // row make the game continue after the bands.
    game::mem_u32(rdram, sp + 0x10) = end;
    game::mem_u32(rdram, sp + 0x14) = round_colour(0.25f, r);
    game::mem_u32(rdram, sp + 0x18) = round_colour(0.25f, g);
    game::mem_u32(rdram, sp + 0x1C) = round_colour(0.25f, b);
    recomp::set_gpr32(ctx, reg::a0, cursor);
    recomp::set_gpr32(ctx, reg::a2, y);
}

void morva_storm(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t record = game::mem_u32(rdram, game::mem::clock_record);
    const bool record_ok = record != 0 && game::mem::valid_game_pointer(record);
    // Written on each call, not just on a chance, so the test value holds against changes by the
    // game.
    if (const char* text = g_sky.storm_test.get(); text && record_ok)
        game::st(rdram, record + game::mem::world_clock::lightning, static_cast<float>(std::strtod(text, nullptr)));
    const uint32_t counter = recomp::gpr32(ctx, reg::a2);
    // Counters such as 19 and 39 are chances; other values pass through unchanged.
    if ((static_cast<int32_t>(counter) + 1) % 20 != 0) return;
    // Of three chances, the first two have their counter set to 0 and the third keeps it.
    if (++g_sky.chances % 3 != 0) {
        recomp::set_gpr32(ctx, reg::a2, 0);
        return;
    }
    if (g_sky.storm_log.set())
        std::fprintf(stderr, "storm: a lightning chance, thunder %.3f\n",
                     record_ok ? static_cast<double>(game::ld(rdram, record + game::mem::world_clock::lightning)) : 0.0);
}

}  // namespace morva
