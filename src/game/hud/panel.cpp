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

// Floats go to DrawImage as their raw bit words, and the one scale is passed twice. The cursor
// DrawImage returns must replace the caller's, so that the next picture continues after this one.
uint32_t draw_picture(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t image, float x, float y,
                      float scale, Tint tint) {
    const uint32_t s = abi::float_bits(scale);
    return call_game(rdram, ctx, DrawImage,
                     {cursor, image, abi::float_bits(x), abi::float_bits(y), s, s, tint.r, tint.g, tint.b, tint.a});
}

// The screen's width and height are asked for first because BeginImageDrawing takes them as
// arguments. The roster bar and the sky call this directly, without the edge hook.
uint32_t begin_pictures(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    const uint32_t width = abi::call(GetScreenWidth, rdram, ctx), height = abi::call(GetScreenHeight, rdram, ctx);
    return abi::call(BeginImageDrawing, rdram, ctx, cursor, 6, width, height);
}

// The edge hook runs before picture drawing begins, and its cursor is the one carried on.
// DrawHudPanel pairs this with morva_hud_edges_end on its way out.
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
    // Bit 1 changes every two weeks: weeks 0 and 1 give 0, 2 and 3 give 1, 4 and 5 give 0 again.
    const uint32_t variant = (week >> 1) & 1u;
    // The slots are byte offsets into the HUD object, whose picture words CreateHudObject fills at
    // 4 * i. Thus 0x08 is entry 2 and 0x1C is entry 7, and reordering that picture list would
    // change the icons here.
    switch (phase) {
        case 0: slot = 0x08; return true;
        case 1: slot = variant ? 0x10 : 0x0C; return true;
        case 2: slot = variant ? 0x18 : 0x14; return true;
        case 3: slot = 0x1C; return true;
        // The slot keeps the caller's value here, so the result has to be tested before the slot
        // is used.
        default: return false;
    }
}

}  // namespace
}  // namespace hud_panel

using namespace hud;
using namespace hud_panel;

// One cursor runs through the frame, moon, dial and markers, in that order, so later pictures are
// drawn after the ones they overlap. The HUD object must already be in its word, as the pictures
// and both hide flags are read through it.
GAME_FUNC(DrawHudPanel) {
    uint32_t cursor = begin_hud_element(rdram, ctx, abi::a0(ctx), 0);
    const uint32_t object = mem_u32(rdram, mem::hud_object_record);
    const float bright = f32_at(rdram, mem::fade_level);

    // Frame; its colour is the running colour until the icon or the hour changes it.
    const Tint first = scaled_colour(rdram, mem::hud_panel_constants, bright);
    cursor = draw_picture(rdram, ctx, cursor, mem_u32(rdram, object + mem::hud_object::frame), 19.0f, 169.0f,
                          k(rdram, mem::panel_frame_scale), first);
    Tint running = first;

    const uint32_t clock = mem_u32(rdram, mem::clock_record);
    // The flag is stored inverted: SetHudShownA writes its argument XOR 1, so an argument of 1
    // leaves 0 here and shows the icon.
    if (mem_u8(rdram, object + mem::hud_object::hide_moon) == 0) {
        const Tint second = scaled_colour(rdram, mem::panel_moon_colour, bright);
        running = second;
        StackFrame date(ctx, 8);
        // GetClockDate must run before the week is read, since it fills the buffer at date.base().
        // The phase comes straight from the clock record.
        abi::call(GetClockDate, rdram, ctx, clock, date.base());
        uint32_t slot = 0;
        if (moon_slot(mem_u8(rdram, clock + mem::world_clock::cycle), mem_u8(rdram, date.base() + mem::clock_date::week), slot))
            cursor = draw_picture(rdram, ctx, cursor, mem_u32(rdram, object + slot), 39.0f, 189.0f,
                                  k(rdram, mem::panel_moon_scale), second);
    }

    // The hour: minutes of the day folded into 12 hours (720 minutes), the markers' angle.
    abi::call(GetTimeOfDay, rdram, ctx, clock);
    const float t = abi::f0(ctx);
    // Truncation drops the part minute, so the markers move in whole-minute steps.
    const int32_t m = recomp::trunc_w_s(t * k(rdram, mem::panel_minutes_per_unit));
    // Values 720 apart become equal: 810 and 90 both give 90, and so the same colours and marker
    // positions.
    const int32_t r = m % 720;
    const float h = static_cast<float>(r) / k(rdram, mem::panel_minutes_per_hour);
    const float angle = k(rdram, mem::panel_marker_angle_step) * static_cast<float>(r);
    const float s = call_float_fn(rdram, ctx, sinf, angle), c = call_float_fn(rdram, ctx, cosf, angle);

    // An hour that matches no branch below leaves both weights 0, which draws no marker and keeps
    // the running colour.
    float wa = 0.0f, wb = 0.0f;
    // Day and night use strict bounds while dawn and dusk include theirs, so an hour equal to
    // panel_dawn_start is not below it and can reach the dawn ramp. Night joins its two tests with
    // "or" because it spans the point where the hour wraps to 0.
    if (k(rdram, mem::panel_day_start) < h && h < k(rdram, mem::panel_day_end)) {
        running = scaled_rgb(rdram, mem::panel_day_colour, bright, running.a);
        wa = k(rdram, mem::panel_day_weight);
    } else if (h > k(rdram, mem::panel_night_start) || h < k(rdram, mem::panel_dawn_start)) {
        running = scaled_rgb(rdram, mem::panel_night_colour, bright, running.a);
        wb = k(rdram, mem::panel_night_weight);
    } else if (k(rdram, mem::panel_dawn_start) <= h && h <= k(rdram, mem::panel_dawn_end)) {
        // Dawn: the day marker fades in; the dial's colour moves without the brightness.
        running.r = colour_byte(k(rdram, mem::panel_dawn_red_base) +
                                k(rdram, mem::panel_dawn_red_rate) * (h - k(rdram, mem::panel_dawn_start)));
        // Each channel has its own base, rate and starting hour, so the three need not begin
        // changing together.
        running.g = colour_byte(k(rdram, mem::panel_dawn_green_base) +
                                k(rdram, mem::panel_dawn_green_rate) * (h - k(rdram, mem::panel_dawn_green_from)));
        running.b = colour_byte(k(rdram, mem::panel_dawn_blue_base) -
                                k(rdram, mem::panel_dawn_blue_rate) * (h - k(rdram, mem::panel_dawn_blue_from)));
        wa = k(rdram, mem::panel_dawn_weight_rate) * (h - k(rdram, mem::panel_dawn_weight_from));
        // The second weight is the remainder, so the two add up to a fixed total throughout the
        // fade: with a total of 100, a day weight of 30 leaves 70 for night.
        wb = k(rdram, mem::panel_dawn_weight_total) - wa;
    } else if (k(rdram, mem::panel_dusk_start) <= h && h <= k(rdram, mem::panel_dusk_end)) {
        // Dusk: the night marker fades in.
        running.r = colour_byte(k(rdram, mem::panel_dusk_red_base) -
                                k(rdram, mem::panel_dusk_red_rate) * (h - k(rdram, mem::panel_dusk_start)));
        running.g = colour_byte(k(rdram, mem::panel_dusk_green_base) -
                                k(rdram, mem::panel_dusk_green_rate) * (h - k(rdram, mem::panel_dusk_green_from)));
        running.b = colour_byte(k(rdram, mem::panel_dusk_blue_base) +
                                k(rdram, mem::panel_dusk_blue_rate) * (h - k(rdram, mem::panel_dusk_blue_from)));
        // The roles swap from dawn: the night weight is computed from the hour and the day weight
        // is what remains.
        wb = k(rdram, mem::panel_dusk_weight_rate) * (h - k(rdram, mem::panel_dusk_weight_from));
        wa = k(rdram, mem::panel_dusk_weight_total) - wb;
    }

    // The dial works on a copy, so its alpha does not reach the running colour that the markers
    // start from.
    Tint dial = running;
    dial.a = colour_byte(bright * k(rdram, mem::panel_dial_alpha));
    cursor = draw_picture(rdram, ctx, cursor, mem_u32(rdram, object + mem::hud_object::dial), 24.0f, 174.0f,
                          k(rdram, mem::panel_dial_scale), dial);

    if (mem_u8(rdram, object + mem::hud_object::hide_markers) == 0) {
        const float radius = k(rdram, mem::panel_marker_radius);
        // At angle 0 the sine is 0 and the cosine 1, which puts the marker straight above the
        // centre; a quarter turn puts it to the right. Subtracting the half size turns the
        // marker's centre into the picture's corner.
        const float x = k(rdram, mem::panel_marker_centre_x) + radius * s - k(rdram, mem::panel_marker_half);
        const float y = k(rdram, mem::panel_marker_centre_y) - radius * c - k(rdram, mem::panel_marker_half);
        Tint marker = running;
        // Both markers share one position and colour and differ in alpha, so the fade happens in
        // place. A zero alpha skips the draw, as for the night marker by day, when its weight is
        // 0.
        marker.a = colour_byte(bright * wa);
        if (marker.a != 0)
            cursor = draw_picture(rdram, ctx, cursor, mem_u32(rdram, object + mem::hud_object::marker_a), x, y,
                                  k(rdram, mem::panel_day_marker_scale), marker);
        marker.a = colour_byte(wb * bright);
        if (marker.a != 0)
            cursor = draw_picture(rdram, ctx, cursor, mem_u32(rdram, object + mem::hud_object::marker_b), x, y,
                                  k(rdram, mem::panel_night_marker_scale), marker);
    }
    abi::ret(ctx, hooks::hud::morva_hud_edges_end(rdram, ctx, cursor));
}

}  // namespace game
