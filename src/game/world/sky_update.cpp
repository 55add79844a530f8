// The sky's frame: the backdrop of its kind, the light colours from the time of day, the
// lightning of storms with their thunder, the rectangle that carries the lowest sky line's
// colour to the bottom of the screen, the end of a cross-fade and the dimming ramp.
#include <cmath>

#include "events/events.h"
#include "gfx/gfx.h"
#include "world/hooks.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "random/random.h"
#include "video/video.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::sky;
namespace ps = mem::sky_picture_slot;
namespace sr = mem::sky_record;

// Thunder: the sound a roll of 0 to 3 plays and the value passed with it.
constexpr uint32_t kThunderValue[4] = {240, 360, 420, 360};
// Light words hold red, green, blue and a fourth byte. The grey has 0x60 in that last byte too,
// where ComputeSkyLight stores 255.
constexpr uint32_t kWhite = 0xFFFFFFFFu, kGrey = 0x60606060u;

uint32_t rect(uint8_t* rdram, recomp_context* ctx, uint32_t dl, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return call_game(rdram, ctx, DrawTintedRect, {dl, 0, 0, space_w, space_h, r, g, b, a});
}

// The rectangle from `first` down to the bottom; the edition's hook sees its arguments first
// and may draw bands of its own, handing back the list, a lower first line and a colour.
uint32_t fill_below(uint8_t* rdram, recomp_context* ctx, uint32_t dl, uint32_t first, uint32_t rgba) {
    // The call takes nine arguments: four go in a0 to a3, the other five on the stack from 0x10,
    // after the 16 bytes kept for the first four. The colour is split from the top byte down, so
    // 0x10203000 gives 0x10, 0x20, 0x30 and alpha 0.
    StackFrame frame(ctx, 0x24);
    const uint32_t sp = frame.base();
    const uint32_t a = rgba & 0xFF;
    mem_u32(rdram, sp + 0x10) = space_h;
    mem_u32(rdram, sp + 0x14) = rgba >> 24;
    mem_u32(rdram, sp + 0x18) = (rgba >> 16) & 0xFF;
    mem_u32(rdram, sp + 0x1C) = (rgba >> 8) & 0xFF;
    mem_u32(rdram, sp + 0x20) = a;
    recomp::set_gpr32(ctx, reg::a0, dl);
    recomp::set_gpr32(ctx, reg::a1, 0);
    recomp::set_gpr32(ctx, reg::a2, first);
    recomp::set_gpr32(ctx, reg::a3, space_w);
    hooks::world::morva_sky_fill(rdram, ctx);
    // Both edges, the bottom and the alpha are set again in case the hook changed them. The list
    // in a0, the first line in a2 and the three colour words stay as the hook left them, which is
    // how its changes reach the rectangle.
    mem_u32(rdram, sp + 0x10) = space_h;
    mem_u32(rdram, sp + 0x20) = a;
    recomp::set_gpr32(ctx, reg::a1, 0);
    recomp::set_gpr32(ctx, reg::a3, space_w);
    DrawTintedRect(rdram, ctx);
    return abi::v0(ctx);
}

// The five light colours of SkyState, with the flash term of this kind of frame.
void sky_light(uint8_t* rdram, recomp_context* ctx, uint32_t time, uint32_t flash_factor) {
    // flash_factor is the address of a double, not its value. The flash is negated before scaling,
    // and ComputeSkyLight adds the product to its two ambient terms, so a flash of 0 changes
    // nothing. All five light words are overwritten.
    const float flash = ld(rdram, mem::sky_state + sr::flash);
    const float term = static_cast<float>(ld64(rdram, flash_factor) * static_cast<double>(-flash));
    call_game(rdram, ctx, ComputeSkyLight,
              {mem_u32(rdram, mem::sky_state + sr::current + ps::texels), mem_u32(rdram, mem::sky_state + sr::next + ps::texels), time,
               mem_u32(rdram, mem::sky_state + sr::fade_position), mem::sky_state + sr::light_a, mem::sky_state + sr::light_b, mem::sky_state + sr::light_c,
               mem::sky_state + sr::light_d, mem::sky_state + sr::light_e, float_word(term)});
}

// The result comes back in f0 and is kept as raw float bits, so it can be passed on as an argument
// word without conversion.
uint32_t time_of_day(uint8_t* rdram, recomp_context* ctx, uint32_t clock) {
    abi::call_at(rdram, ctx, fn::GetTimeOfDay, {clock});
    return recomp::fpr_word(ctx, 0);
}

uint32_t open_sky(uint8_t* rdram, recomp_context* ctx, uint32_t dl, int16_t counter) {
    const uint32_t clock = mem_u32(rdram, mem::clock_record);
    const uint32_t t = time_of_day(rdram, ctx, clock);
    const float storm = ld(rdram, clock + mem::world_clock::lightning);
    float r = 0.0f;
    // The roll is made on each frame with a storm, even when the counter rules out a strike;
    // without a storm the random state is not advanced here.
    if (storm > 0.0f)
        r = call_f(rdram, ctx, RandomFloatBetween, {mem::random_state, float_word(0.0f), float_word(1.0f)});
    // The comparison is strict, so without lightning both sides are 0 and no strike follows. The
    // counter limits strikes to one frame in each lightning_cycle.
    const bool strike = ld64(rdram, mem::sky_chance_factor) * static_cast<double>(storm) > static_cast<double>(r) && counter == 0;

    if (strike) {
        dl = rect(rdram, ctx, dl, 255, 255, 255, 0);
        sky_light(rdram, ctx, t, mem::sky_flash_lightning);
        // These must follow sky_light, which writes all five lights: A and B turn white for the
        // strike while C to E keep their computed colours.
        mem_u32(rdram, mem::sky_state + sr::light_a) = kWhite;
        mem_u32(rdram, mem::sky_state + sr::light_b) = kWhite;
        // One roll picks both the sound and its value, so 2 plays thunder_first + 2 with 420. A
        // wider range needs a longer kThunderValue.
        const uint32_t n = call_game(rdram, ctx, RandomBetweenUnsigned, {mem::random_state, 0, 3});
        call_game(rdram, ctx, PlaySoundEffect,
                  {mem::sound_manager, thunder_first + n, float_word(0.0f), mem_u32(rdram, mem::effect_volume), kThunderValue[n], 0});
        return dl;
    }

    StackFrame frame(ctx, 16);
    const uint32_t dir = frame.base();
    call_game(rdram, ctx, Vec3Sub, {dir, mem::camera_rig, mem::sky_aim});
    call_game(rdram, ctx, Vec3Normalize, {dir});
    // This has to run before ComputeSkyRows, which mixes its haze from light C; until now that
    // word holds the white or the zero set by UpdateSky.
    sky_light(rdram, ctx, t, mem::sky_flash_open);
    const float height = static_cast<float>(static_cast<int32_t>(abi::call(GetScreenHeight, rdram, ctx)));
    // The sine is taken of the unit vector's y itself. With a height of 240 and y = 0.5, the shift
    // is about 115, and ComputeSkyRows makes 200 - 115 = 85 lines, subject to its cap.
    const float shift = height * call_float_fn(rdram, ctx, sinf, ld(rdram, dir + 4));
    const uint32_t rows = mem_u32(rdram, mem::sky_state + sr::rows);
    const uint32_t n = call_game(rdram, ctx, ComputeSkyRows,
                                 {mem_u32(rdram, mem::sky_state + sr::current + ps::texels), mem_u32(rdram, mem::sky_state + sr::next + ps::texels),
                                  float_word(shift), t, mem_u32(rdram, mem::sky_state + sr::fade_position), rows,
                                  mem_u32(rdram, mem::sky_state + sr::flash)});
    dl = call_game(rdram, ctx, DrawSkyRows, {dl, rows, n});
    // With no lines there is no last colour to read, and n - 1 would point before the buffer, so
    // the whole screen is filled with black.
    if (n == 0) return fill_below(rdram, ctx, dl, 0, 0);
    const uint32_t last = rows + 4 * (n - 1);
    const uint32_t rgba = static_cast<uint32_t>(mem_u8(rdram, last)) << 24 | static_cast<uint32_t>(mem_u8(rdram, last + 1)) << 16 |
                          static_cast<uint32_t>(mem_u8(rdram, last + 2)) << 8 | mem_u8(rdram, last + 3);
    // The fill starts on the last sky line, not below it: 85 lines occupy 0 to 84 and the
    // rectangle begins at 84, in the same colour.
    return fill_below(rdram, ctx, dl, (n - 1) & 0xFFFF, rgba);
}

}  // namespace

GAME_FUNC(UpdateSky) {
    uint32_t dl = abi::a0(ctx);
    const int16_t frames = static_cast<int16_t>(abi::a1(ctx));

    // The edition's storm hook may change the counter before it is counted on.
    recomp::set_gpr32(ctx, reg::a2, s16_word(mem_s16(rdram, mem::sky_lightning_counter)));
    hooks::world::morva_storm(rdram, ctx);
    // The counter advances once per call, whatever the number of elapsed frames, and returns to 0
    // after lightning_cycle - 1. The value the hook left in a2 is the one counted on.
    const int16_t counter = static_cast<int16_t>((static_cast<int16_t>(abi::a2(ctx)) + 1) % lightning_cycle);
    mem_s16(rdram, mem::sky_lightning_counter) = counter;

    const uint32_t width = abi::call(GetScreenWidth, rdram, ctx);
    const uint32_t height = abi::call(GetScreenHeight, rdram, ctx);
    dl = abi::call(BeginImageDrawing, rdram, ctx, dl, 5, width, height);
    // White is the default for a kind that sets no lights of its own. D and E are not touched here
    // and keep their last values unless sky_light runs.
    mem_u32(rdram, mem::sky_state + sr::light_a) = kWhite;
    mem_u32(rdram, mem::sky_state + sr::light_b) = kWhite;
    mem_u32(rdram, mem::sky_state + sr::light_c) = kWhite;

    const int16_t kind = mem_s16(rdram, mem::sky_state + sr::kind);
    // The request survives frames of other kinds and is dropped on the first open or covered one.
    // Clearing comes before the switch, so the lights a case writes replace the zeros.
    if (mem_u32(rdram, mem::sky_reset_request) != 0) {
        if (kind == kind_open || kind == kind_covered) mem_u32(rdram, mem::sky_reset_request) = 0;
        abi::call(ClearSkyColours, rdram, ctx);
    }
    switch (kind) {
        case kind_black:
            dl = rect(rdram, ctx, dl, 0, 0, 0, 0);
            mem_u32(rdram, mem::sky_state + sr::light_a) = kGrey;
            mem_u32(rdram, mem::sky_state + sr::light_b) = kGrey;
            mem_u32(rdram, mem::sky_state + sr::light_c) = 0;
            break;
        case kind_covered:
            sky_light(rdram, ctx, time_of_day(rdram, ctx, mem_u32(rdram, mem::clock_record)), mem::sky_flash_covered);
            // A covered sky draws no picture lines: its picture only supplies the lights, and the
            // backdrop is a black fill that still passes through the hook.
            dl = fill_below(rdram, ctx, dl, 0, 0);
            break;
        case kind_open: dl = open_sky(rdram, ctx, dl, counter); break;
        default: break;
    }

    const float f = static_cast<float>(frames);
    // Both ramps advance after drawing, so this frame was drawn with the previous position.
    // SetUpSky divided the step by the fade's length, so scaling by elapsed frames keeps the
    // duration when frames are skipped.
    st(rdram, mem::sky_state + sr::fade_position, ld(rdram, mem::sky_state + sr::fade_position) + ld(rdram, mem::sky_state + sr::fade_step) * f);
    if (ld(rdram, mem::sky_state + sr::fade_position) >= ld(rdram, mem::sky_fade_end)) {
        // The index must be read before the frees, because FreeSkyPicture clears the slot to 0.
        // The picture is then loaded anew into the current slot; the next slot's image is not
        // handed over.
        const int16_t picture = mem_s16(rdram, mem::sky_state + sr::next + ps::index);
        st(rdram, mem::sky_state + sr::fade_position, 0.0f);
        st(rdram, mem::sky_state + sr::fade_step, 0.0f);
        abi::call(FreeSkyPicture, rdram, ctx, mem::sky_state + sr::current);
        abi::call(FreeSkyPicture, rdram, ctx, mem::sky_state + sr::next);
        abi::call(SetSkyPicture, rdram, ctx, mem::sky_state + sr::current, s16_word(picture));
    }

    const float step = ld(rdram, mem::sky_state + sr::blend_step);
    if (step != 0.0f) {
        const float s = step * f;
        const float target = ld(rdram, mem::sky_state + sr::blend_target), blend = ld(rdram, mem::sky_state + sr::blend);
        // Comparing magnitudes serves ramps in both directions and prevents overshoot. With target
        // 1, step 0.0625 and 2 frames, a blend of 0.9 lands on 1 and the ramp stops, while 0.5
        // moves to 0.625.
        if (std::fabs(s) >= std::fabs(target - blend)) {
            st(rdram, mem::sky_state + sr::blend, target);
            st(rdram, mem::sky_state + sr::blend_step, 0.0f);
        } else {
            st(rdram, mem::sky_state + sr::blend, blend + s);
        }
    }
    abi::ret(ctx, dl);
}

}  // namespace game
