// The HUD panel at the lower left of the field view: its frame, the moon-phase icon, the
// time-of-day dial and two markers running round the dial that cross-fade with the hour.
// Every colour is scaled by the world's brightness; the constants are the game's.
#include "characters/characters.h"
#include "gfx/gfx.h"
#include "hud/hooks.h"
#include "hud/local.h"
#include "libs/math/math.h"
#include "video/video.h"
#include "memory/memory.h"

namespace game {

namespace hud {

uint32_t draw_picture(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t image, float x, float y,
                      float scale, Tint tint) {
    const uint32_t s = abi::float_bits(scale);
    return call_game(rdram, ctx, DrawImage,
                     {cursor, image, abi::float_bits(x), abi::float_bits(y), s, s, tint.r, tint.g, tint.b, tint.a});
}

uint32_t begin_pictures(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    const uint32_t width = abi::call(GetScreenWidth, rdram, ctx), height = abi::call(GetScreenHeight, rdram, ctx);
    return abi::call(BeginImageDrawing, rdram, ctx, cursor, 6, width, height);
}

uint32_t begin_hud_element(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t edge_flag) {
    return begin_pictures(rdram, ctx, hooks::hud::morva_hud_edges_begin(rdram, ctx, cursor, edge_flag));
}

}  // namespace hud

namespace hud_panel {
namespace {

using namespace hud;

// The f32 constant at 0x800CE494 + offset.
float k(uint8_t* rdram, uint32_t address) { return f32_at(rdram, address); }

// The moon-phase icon's slot: phases 1 and 2 have two pictures, the second in weeks whose bit 1
// is set. A phase above 3 has none.
bool moon_slot(uint32_t phase, uint32_t week, uint32_t& slot) {
    const uint32_t variant = (week >> 1) & 1u;
    switch (phase) {
        case 0: slot = 0x08; return true;
        case 1: slot = variant ? 0x10 : 0x0C; return true;
        case 2: slot = variant ? 0x18 : 0x14; return true;
        case 3: slot = 0x1C; return true;
        default: return false;
    }
}

}  // namespace
}  // namespace hud_panel

using namespace hud;
using namespace hud_panel;

GAME_FUNC(DrawHudPanel) {
    uint32_t cursor = begin_hud_element(rdram, ctx, abi::a0(ctx), 0);
    const uint32_t object = mem_u32(rdram, mem::hud_object);
    const float bright = f32_at(rdram, mem::fade_level);

    // Frame; its colour is the running colour until the icon or the hour changes it.
    const Tint first = scaled_colour(rdram, mem::hud_panel_constants, bright);
    cursor = draw_picture(rdram, ctx, cursor, mem_u32(rdram, object + ho_frame), 19.0f, 169.0f, k(rdram, 0x800CE4B4), first);
    Tint running = first;

    const uint32_t clock = mem_u32(rdram, mem::clock_record);
    if (mem_u8(rdram, object + ho_hide_moon) == 0) {
        const Tint second = scaled_colour(rdram, 0x800CE4B8, bright);
        running = second;
        StackFrame date(ctx, 8);
        abi::call(GetClockDate, rdram, ctx, clock, date.base());
        uint32_t slot = 0;
        if (moon_slot(mem_u8(rdram, clock + clock_moon_phase), mem_u8(rdram, date.base() + 1), slot))
            cursor = draw_picture(rdram, ctx, cursor, mem_u32(rdram, object + slot), 39.0f, 189.0f, k(rdram, 0x800CE4D8),
                                  second);
    }

    // The hour: minutes of the day folded into 12 hours (720 minutes), the markers' angle.
    abi::call(GetTimeOfDay, rdram, ctx, clock);
    const float t = abi::f0(ctx);
    const int32_t m = recomp::trunc_w_s(t * k(rdram, 0x800CE4DC));
    const int32_t r = m % 720;
    const float h = static_cast<float>(r) / k(rdram, 0x800CE4E0);
    const float angle = k(rdram, 0x800CE4E4) * static_cast<float>(r);
    const float s = call_float_fn(rdram, ctx, sinf, angle), c = call_float_fn(rdram, ctx, cosf, angle);

    float wa = 0.0f, wb = 0.0f;
    if (k(rdram, 0x800CE4E8) < h && h < k(rdram, 0x800CE4EC)) {
        running = scaled_rgb(rdram, 0x800CE4F0, bright, running.a);
        wa = k(rdram, 0x800CE508);
    } else if (h > k(rdram, 0x800CE50C) || h < k(rdram, 0x800CE510)) {
        running = scaled_rgb(rdram, 0x800CE514, bright, running.a);
        wb = k(rdram, 0x800CE52C);
    } else if (k(rdram, 0x800CE510) <= h && h <= k(rdram, 0x800CE530)) {
        // Dawn: the day marker fades in; the dial's colour moves without the brightness.
        running.r = colour_byte(k(rdram, 0x800CE538) + k(rdram, 0x800CE534) * (h - k(rdram, 0x800CE510)));
        running.g = colour_byte(k(rdram, 0x800CE548) + k(rdram, 0x800CE544) * (h - k(rdram, 0x800CE540)));
        running.b = colour_byte(k(rdram, 0x800CE558) - k(rdram, 0x800CE554) * (h - k(rdram, 0x800CE550)));
        wa = k(rdram, 0x800CE564) * (h - k(rdram, 0x800CE560));
        wb = k(rdram, 0x800CE568) - wa;
    } else if (k(rdram, 0x800CE56C) <= h && h <= k(rdram, 0x800CE570)) {
        // Dusk: the night marker fades in.
        running.r = colour_byte(k(rdram, 0x800CE578) - k(rdram, 0x800CE574) * (h - k(rdram, 0x800CE56C)));
        running.g = colour_byte(k(rdram, 0x800CE588) - k(rdram, 0x800CE584) * (h - k(rdram, 0x800CE580)));
        running.b = colour_byte(k(rdram, 0x800CE598) + k(rdram, 0x800CE594) * (h - k(rdram, 0x800CE590)));
        wb = k(rdram, 0x800CE5A4) * (h - k(rdram, 0x800CE5A0));
        wa = k(rdram, 0x800CE5A8) - wb;
    }

    Tint dial = running;
    dial.a = colour_byte(bright * k(rdram, 0x800CE5AC));
    cursor = draw_picture(rdram, ctx, cursor, mem_u32(rdram, object + ho_dial), 24.0f, 174.0f, k(rdram, 0x800CE5B4), dial);

    if (mem_u8(rdram, object + ho_hide_markers) == 0) {
        const float radius = k(rdram, 0x800CE5B8);
        const float x = k(rdram, 0x800CE5BC) + radius * s - k(rdram, 0x800CE5C4);
        const float y = k(rdram, 0x800CE5C0) - radius * c - k(rdram, 0x800CE5C4);
        Tint marker = running;
        marker.a = colour_byte(bright * wa);
        if (marker.a != 0)
            cursor = draw_picture(rdram, ctx, cursor, mem_u32(rdram, object + ho_marker_a), x, y, k(rdram, 0x800CE5CC), marker);
        marker.a = colour_byte(wb * bright);
        if (marker.a != 0)
            cursor = draw_picture(rdram, ctx, cursor, mem_u32(rdram, object + ho_marker_b), x, y, k(rdram, 0x800CE5D4), marker);
    }
    abi::ret(ctx, hooks::hud::morva_hud_edges_end(rdram, ctx, cursor));
}

}  // namespace game
