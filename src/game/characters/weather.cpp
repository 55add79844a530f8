// The clock's weather: the roll at each change of the day phase, the slowly wandering drift
// vector, weather snapshots, the time of day and the offset that spell visuals glide.
#include <cmath>

#include "characters/local.h"
#include "flags/flags.h"
#include "objects/objects.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

// Keeps the weather and the displayed time in one clock record. The roll writes the weather
// fields, and the snapshot pair copies most of them out and back, the store also publishing them
// to globals and flags. Time of day is worked out from the tick count plus a stored offset;
// setting or resetting the target fixes a rate, and StepTimeOffset must then be called repeatedly
// to move the offset there. Both float draws share one random state, so an added or reordered draw
// changes the results that follow.
float draw_between(uint8_t* rdram, recomp_context* ctx, float a, float b) {
    return call_f(rdram, ctx, RandomFloatBetween, {mem::random_state, float_word(a), float_word(b)});
}
float draw_unit(uint8_t* rdram, recomp_context* ctx) { return call_f(rdram, ctx, RandomUnitFloat, {mem::random_state}); }
uint32_t d100(uint8_t* rdram, recomp_context* ctx) { return abi::call(RollDice, rdram, ctx, 1, 100) & 0xFFFFu; }

// Values wrapped into a range with double-precision steps, each stored back as a float.
float wrap_up(uint8_t* rdram, float v, uint32_t step) {
    while (v < 0.0f) v = static_cast<float>(static_cast<double>(v) + recomp::load_f64(rdram, step));
    return v;
}
// The limit itself is out of range: with limit and step both 10, 10 becomes 0 and 23 becomes 3.
// The step must be positive for the loop to end.
float wrap_down(uint8_t* rdram, float v, float limit, uint32_t step) {
    while (v >= limit) v = static_cast<float>(static_cast<double>(v) - recomp::load_f64(rdram, step));
    return v;
}

float time_of_day(uint8_t* rdram, uint32_t clock, float offset) {
    // The remainder is taken on integers, before the conversion to float, so a large tick count
    // does not cost precision within the day.
    const float u = static_cast<float>(mem_u32(rdram, clock + mem::world_clock::ticks) % t_day);
    float time = u / ld(rdram, mem::tod_divisor) + offset;
    // The offset can push the time out at either end, so it is wrapped up from below zero first
    // and then down below the day's length.
    time = wrap_up(rdram, time, mem::tod_wrap_up);
    return wrap_down(rdram, time, ld(rdram, mem::tod_day), mem::tod_wrap_down);
}

}  // namespace

// Rolled only when the day phase changed: three weather rolls in four leave it as it is.
GAME_FUNC(RollWeather) {
    const uint32_t clock = abi::a0(ctx), date = abi::a1(ctx);
    if (d100(rdram, ctx) < 76) return;
    // Everything is cleared first, so failing the next roll leaves clear weather without further
    // writes.
    mem_u8(rdram, clock + mem::world_clock::weather) = 0;
    mem_u8(rdram, clock + mem::world_clock::rain) = 0;
    st(rdram, clock + mem::world_clock::intensity, 0.0f);
    st(rdram, clock + mem::world_clock::fog, 0.0f);
    const uint32_t region = mem_u8(rdram, clock + mem::world_clock::region);
    // The region's part is signed and may lower the chance: 30 and -10 give 20, so a roll of 20
    // still brings weather and 21 does not. A sum of 0 or less never does.
    const int32_t chance = mem_u8(rdram, mem::period_chance + mem_u8(rdram, date + 0)) + mem_s8(rdram, mem::region_chance + region);
    if (static_cast<int16_t>(d100(rdram, ctx)) <= chance) {
        // Rolls of 1 to 69 bring rain or snow with light fog; 70 to 100 bring fog alone, drawn
        // from a range that reaches higher.
        if (d100(rdram, ctx) < 70) {
            mem_u8(rdram, clock + mem::world_clock::rain) = region == snow_region ? 2 : 1;
            mem_u8(rdram, clock + mem::world_clock::weather) = 2;
            const float c = ld(rdram, mem::region_intensity + 4 * region), w = ld(rdram, mem::intensity_spread);
            const float intensity = draw_between(rdram, ctx, c - w, c + w);
            // The spread can reach below zero around a small centre: 0.2 with a spread of 0.3
            // draws from -0.1 to 0.5, and the negative part becomes 0.
            st(rdram, clock + mem::world_clock::intensity, intensity < 0.0f ? 0.0f : intensity);
            st(rdram, clock + mem::world_clock::fog, draw_between(rdram, ctx, 0.1f, 0.35f));
        } else {
            mem_u8(rdram, clock + mem::world_clock::weather) = 1;
            mem_u8(rdram, clock + mem::world_clock::rain) = 0;
            st(rdram, clock + mem::world_clock::intensity, 0.0f);
            st(rdram, clock + mem::world_clock::fog, draw_between(rdram, ctx, 0.1f, 0.75f));
        }
    }
    st(rdram, clock + mem::world_clock::lightning, 0.0f);
    // Uses the intensity stored above, so it has to come after it. Kind 2, the snow region's,
    // keeps lightning at 0, and a unit draw keeps it from exceeding the intensity.
    if (mem_u8(rdram, clock + mem::world_clock::rain) == 1)
        st(rdram, clock + mem::world_clock::lightning, ld(rdram, clock + mem::world_clock::intensity) * draw_unit(rdram, ctx));
}

// Splits the vector into direction and length, changes each by its own chance, p1 for direction
// and p2 for length, and joins them again in place.
GAME_FUNC(DriftWindVector) {
    const uint32_t v = abi::a1(ctx);
    const float p1 = abi::arg_float_word(abi::a2(ctx)), p2 = abi::arg_float_word(abi::a3(ctx));
    // Normalizing returns the former length, the strength that the final scaling puts back.
    float s = call_f(rdram, ctx, Vec3Normalize, {v});
    if (draw_unit(rdram, ctx) <= p1) {
        const float low = ld(rdram, mem::drift_side_low), high = ld(rdram, mem::drift_side_high);
        st(rdram, v + 0, ld(rdram, v + 0) + draw_between(rdram, ctx, low, high));
        // The vertical range leans negative, so repeated changes tend to pull the direction
        // downward.
        st(rdram, v + 4, ld(rdram, v + 4) + draw_between(rdram, ctx, -0.004f, 0.001f));
        st(rdram, v + 8, ld(rdram, v + 8) + draw_between(rdram, ctx, low, high));
        // The nudges change the length; without a second normalizing the scaling below would give
        // a wrong strength.
        call_game(rdram, ctx, Vec3Normalize, {v});
    }
    if (draw_unit(rdram, ctx) <= p2) {
        s = s + draw_between(rdram, ctx, -0.0023148148f, 0.0023148148f);
        const float most = ld(rdram, mem::drift_strength_max);
        if (s > most) s = most;
        if (s < 0.0f) s = 0.0f;
    }
    // Runs even when neither draw succeeded, because the vector has been unit length since the
    // first normalizing.
    call_game(rdram, ctx, Vec3Scale, {v, float_word(s)});
}

// The floats are moved as raw words, so a stored snapshot comes back bit for bit. The clock's
// weather byte is not part of the snapshot and keeps its value.
GAME_FUNC(StoreClockRecord) {
    const uint32_t clock = abi::a0(ctx), w = abi::a1(ctx);
    mem_u8(rdram, clock + mem::world_clock::rain) = mem_u8(rdram, w + mem::weather_record::kind);
    mem_u32(rdram, clock + mem::world_clock::intensity) = mem_u32(rdram, w + mem::weather_record::intensity);
    mem_u32(rdram, clock + mem::world_clock::fog) = mem_u32(rdram, w + mem::weather_record::fog);
    mem_u32(rdram, clock + mem::world_clock::lightning) = mem_u32(rdram, w + mem::weather_record::lightning);
    // The globals and flags are set from the clock after the copy, so they match the restored
    // weather.
    mem_u32(rdram, mem::hud_daylight) = mem_u32(rdram, clock + mem::world_clock::fog);
    mem_u32(rdram, mem::weather_intensity_copy) = mem_u32(rdram, clock + mem::world_clock::intensity);
    abi::call(SetFlags2319To2320, rdram, ctx, mem_u8(rdram, clock + mem::world_clock::rain));
}

GAME_FUNC(FetchClockRecord) {
    const uint32_t clock = abi::a0(ctx), w = abi::a1(ctx);
    mem_u32(rdram, w + mem::weather_record::intensity) = mem_u32(rdram, clock + mem::world_clock::intensity);
    mem_u32(rdram, w + mem::weather_record::fog) = mem_u32(rdram, clock + mem::world_clock::fog);
    mem_u32(rdram, w + mem::weather_record::lightning) = mem_u32(rdram, clock + mem::world_clock::lightning);
    mem_u8(rdram, w + mem::weather_record::kind) = mem_u8(rdram, clock + mem::world_clock::rain);
}

GAME_FUNC(GetTimeOfDay) {
    const uint32_t clock = abi::a0(ctx);
    abi::ret_float(ctx, time_of_day(rdram, clock, ld(rdram, clock + mem::world_clock::offset)));
}

GAME_FUNC(StepTimeOffset) {
    const uint32_t clock = abi::a0(ctx);
    const float rate = ld(rdram, clock + mem::world_clock::rate), k = ld(rdram, mem::ticks);
    // A rate of 0 means no glide is running.
    if (rate == 0.0f) return;
    const float offset = ld(rdram, clock + mem::world_clock::offset), target = ld(rdram, clock + mem::world_clock::target);
    // Magnitudes are compared, so glides in both directions work. The last step lands exactly on
    // the target instead of passing it: from 1 toward 2 at 0.3 a step, the offset goes 1.3, 1.6,
    // 1.9, 2, and the rate is then cleared.
    if (std::fabs(rate * k) < std::fabs(target - offset)) {
        st(rdram, clock + mem::world_clock::offset, offset + k * rate);
    } else {
        st(rdram, clock + mem::world_clock::offset, target);
        st(rdram, clock + mem::world_clock::rate, 0.0f);
    }
}

GAME_FUNC(SetTimeOffsetTarget) {
    const uint32_t clock = abi::a0(ctx), mode = abi::a3(ctx) & 0xFFFFu;
    const float time = abi::arg_float_word(abi::a1(ctx)), steps = abi::arg_float_word(abi::a2(ctx));
    // Measured from the clock's time without its offset, so the target is the whole offset needed,
    // not an addition to the present one. The sign of the requested time is ignored.
    float target = std::fabs(time) - time_of_day(rdram, clock, 0.0f);
    // Mode 0 keeps the signed difference, so the glide may run backward. Other modes wrap it into
    // a forward distance, and mode 2 then shifts that by a constant.
    if (mode != 0) {
        target = wrap_up(rdram, target, mem::target_wrap_up);
        target = wrap_down(rdram, target, ld(rdram, mem::target_limit), mem::target_wrap_down);
        if (mode == 2) target = static_cast<float>(static_cast<double>(target) - recomp::load_f64(rdram, mem::target_mode2));
    }
    st(rdram, clock + mem::world_clock::target, target);
    // The rate spreads the remaining distance over steps, which must be above zero for the glide
    // to head for the target.
    st(rdram, clock + mem::world_clock::rate, (target - ld(rdram, clock + mem::world_clock::offset)) / steps);
}

GAME_FUNC(ResetTimeOffset) {
    const uint32_t clock = abi::a0(ctx);
    float steps = abi::arg_float_word(abi::a1(ctx));
    // Zero or negative steps select the default length. An offset of 3 over 6 steps gives a rate
    // of -0.5; an offset already at 0 gives rate 0 and no glide.
    if (steps <= 0.0f) steps = ld(rdram, mem::glide_default);
    st(rdram, clock + mem::world_clock::target, 0.0f);
    st(rdram, clock + mem::world_clock::rate, (0.0f - ld(rdram, clock + mem::world_clock::offset)) / steps);
}

}  // namespace game
