// The world clock: game time in ticks, the six-part date read from it, advancing it, the day
// phase and the 28-day cycle phase, and the mirrors of all of them in the game flags.
#include "characters/local.h"
#include "flags/flags.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

// Reads the raw count as it stands; the date getters below are all computed from it on demand, so
// they need no refresh to be right.
uint32_t clock_ticks(uint8_t* rdram, uint32_t clock) { return mem_u32(rdram, clock + mem::world_clock::ticks); }

// The date parts; all but the period are cut to 8 bits.
uint32_t period_of(uint32_t t) { return t / t_period; }
// Each part takes the remainder of the next larger unit and divides by its own. A count of 2 *
// t_week + 3 * t_day + 5 * t_hour gives week 2, day 3, hour 5, with minute and second 0.
uint32_t week_of(uint32_t t) { return ((t % t_period) / t_week) & 0xFFu; }
uint32_t day_of(uint32_t t) { return ((t % t_week) / t_day) & 0xFFu; }
uint32_t hour_of(uint32_t t) { return ((t % t_day) / t_hour) & 0xFFu; }
uint32_t minute_of(uint32_t t) { return ((t % t_hour) / t_minute) & 0xFFu; }
uint32_t second_of(uint32_t t) { return ((t % t_minute) / t_second) & 0xFFu; }

// The next day phase, as a spell or a region change moves the sky on.
void next_phase(uint8_t* rdram, uint32_t clock) {
    uint8_t& phase = mem_u8(rdram, clock + mem::world_clock::phase);
    phase = static_cast<uint8_t>((phase + 1u) % day_phases);
}

// Time passed: the count moves on, wraps after six periods and everything is derived again.
void advance(uint8_t* rdram, recomp_context* ctx, uint32_t clock, uint32_t ticks) {
    mem_u32(rdram, clock + mem::world_clock::ticks) += ticks;
    // The wrap must come before the refresh, or the date, the phases and the flags would be
    // derived from a count past the end of the year.
    abi::call(WrapClockYear, rdram, ctx, clock);
    abi::call(RefreshWorldClock, rdram, ctx, clock);
}

}  // namespace

GAME_FUNC(InitWorldClock) {
    const uint32_t clock = abi::a0(ctx);
    // Clearing comes first because the step and the drift vector set below belong to the same
    // clock block.
    clear_words(rdram, clock, mem::world_clock::size);
    // AdvanceClockSteps multiplies by this field, so left at zero it would never move the time.
    mem_u16(rdram, clock + mem::world_clock::step) = ticks_per_step;
    const uint32_t v = clock + mem::world_clock::drift, x = mem_u32(rdram, mem::drift_start_x);
    mem_u32(rdram, v + 0) = x;
    mem_u32(rdram, v + 4) = mem_u32(rdram, mem::drift_start_y);
    // The first component serves again as the third. Normalizing and then scaling keeps only the
    // direction of the start values; the length comes from drift_length.
    mem_u32(rdram, v + 8) = x;
    call_game(rdram, ctx, Vec3Normalize, {v});
    call_game(rdram, ctx, Vec3Scale, {v, drift_length});
}

// A new region moves the sky one phase on; the refresh derives it from the hour again unless
// a spell holds it.
GAME_FUNC(SetClockRegion) {
    const uint32_t clock = abi::a0(ctx), region = abi::a1(ctx) & 0xFFu;
    // Setting the same region again leaves the phase alone. When the phase does move and no
    // override is held, the refresh finds it out of step with the hour, puts it back and counts
    // that as a change, which rolls the weather.
    if (region != mem_u8(rdram, clock + mem::world_clock::region)) next_phase(rdram, clock);
    mem_u8(rdram, clock + mem::world_clock::region) = static_cast<uint8_t>(region);
    abi::call(RefreshWorldClock, rdram, ctx, clock);
    abi::call_at(rdram, ctx, fn::SetFlags2321To2324, {region});
}

GAME_FUNC(GetClockRegion) { abi::ret(ctx, mem_u8(rdram, abi::a0(ctx) + mem::world_clock::region)); }

GAME_FUNC(AdvanceSkyPhase) {
    const uint32_t clock = abi::a0(ctx);
    next_phase(rdram, clock);
    // The step lasts only while the override count is above zero; otherwise UpdateDayPhase
    // replaces it with the phase for the current hour.
    abi::call(RefreshWorldClock, rdram, ctx, clock);
}

// Overrides nest: after two pushes it takes two pops before the hour decides the phase again. The
// new count is returned.
GAME_FUNC(PushSkyOverride) {
    uint8_t& count = mem_u8(rdram, abi::a0(ctx) + mem::world_clock::forced);
    count = static_cast<uint8_t>(count + 1);
    abi::ret(ctx, count);
}

GAME_FUNC(PopSkyOverride) {
    uint8_t& count = mem_u8(rdram, abi::a0(ctx) + mem::world_clock::forced);
    // With nothing to pop the result is -1 and the count stays 0. Decrementing here would wrap it
    // to 255 and hold the phase.
    if (count == 0) return abi::ret(ctx, 0xFFFFFFFFu);
    count = static_cast<uint8_t>(count - 1);
    abi::ret(ctx, count);
}

GAME_FUNC(SetClockFromDate) {
    const uint32_t clock = abi::a0(ctx), date = abi::a1(ctx);
    namespace cd = mem::clock_date;
    const uint32_t t = mem_u8(rdram, date + cd::period) * t_period + mem_u8(rdram, date + cd::week) * t_week +
                       mem_u8(rdram, date + cd::day) * t_day + mem_u8(rdram, date + cd::hour) * t_hour +
                       mem_u8(rdram, date + cd::minute) * t_minute + mem_u8(rdram, date + cd::second) * t_second;
    mem_u32(rdram, clock + mem::world_clock::ticks) = t;
    abi::call(RefreshWorldClock, rdram, ctx, clock);
    // The refresh has already written these groups from the parts it derived from the count; this
    // call writes them again from the caller's own bytes. The phase is read from the clock after
    // the refresh, so it matches the new time.
    abi::call(WriteFlagGroups, rdram, ctx, mem_u8(rdram, clock + mem::world_clock::phase), mem_u8(rdram, date + mem::clock_date::day),
              mem_u8(rdram, date + mem::clock_date::week), mem_u8(rdram, date + mem::clock_date::period));
}

GAME_FUNC(GetClockDate) {
    const uint32_t t = clock_ticks(rdram, abi::a0(ctx)), date = abi::a1(ctx);
    const uint32_t parts[6] = {period_of(t), week_of(t), day_of(t), hour_of(t), minute_of(t), second_of(t)};
    // Writes six consecutive bytes in the order period, week, day, hour, minute, second, so the
    // caller must provide room for them.
    for (uint32_t i = 0; i < 6; i++) mem_u8(rdram, date + i) = static_cast<uint8_t>(parts[i]);
}

GAME_FUNC(GetClockPeriod) { abi::ret(ctx, period_of(clock_ticks(rdram, abi::a0(ctx)))); }
GAME_FUNC(GetClockWeek) { abi::ret(ctx, week_of(clock_ticks(rdram, abi::a0(ctx)))); }
GAME_FUNC(GetClockDay) { abi::ret(ctx, day_of(clock_ticks(rdram, abi::a0(ctx)))); }
GAME_FUNC(GetClockHour) { abi::ret(ctx, hour_of(clock_ticks(rdram, abi::a0(ctx)))); }
GAME_FUNC(GetClockMinute) { abi::ret(ctx, minute_of(clock_ticks(rdram, abi::a0(ctx)))); }
GAME_FUNC(GetClockSecond) { abi::ret(ctx, second_of(clock_ticks(rdram, abi::a0(ctx)))); }

GAME_FUNC(RefreshWorldClock) {
    const uint32_t clock = abi::a0(ctx);
    // Eight bytes of guest stack hold the six-byte date that the calls below share.
    StackFrame frame(ctx, 8);
    const uint32_t date = frame.base();
    abi::call(GetClockDate, rdram, ctx, clock, date);
    abi::call(UpdateCyclePhase, rdram, ctx, clock, date);
    // Weather is rolled only when the phase changed, so refreshing repeatedly within one phase
    // does not reroll it.
    if (abi::call(UpdateDayPhase, rdram, ctx, clock, date) == 1) abi::call(RollWeather, rdram, ctx, clock, date);
    const uint32_t p = mem_u32(rdram, mem::drift_chance);
    abi::call(DriftWindVector, rdram, ctx, clock, clock + mem::world_clock::drift, p, p);
    // The phase is read back from the clock because UpdateDayPhase may just have changed it, or
    // left it alone under an override.
    abi::call(WriteFlagGroups, rdram, ctx, mem_u8(rdram, clock + mem::world_clock::phase), mem_u8(rdram, date + mem::clock_date::day),
              mem_u8(rdram, date + mem::clock_date::week), mem_u8(rdram, date + mem::clock_date::period));
    abi::call(SetFlags2319To2320, rdram, ctx, mem_u8(rdram, clock + mem::world_clock::rain));
    abi::call(StepTimeOffset, rdram, ctx, clock);
}

// The phase of a 28-day cycle: days 8 and 22 turn at noon.
GAME_FUNC(UpdateCyclePhase) {
    const uint32_t clock = abi::a0(ctx), date = abi::a1(ctx);
    // The low two bits of the week pick one of four weeks. Week 5, day 1 gives 1 * 7 + 1 = 8, a
    // turning day: phase 2 at hour 11 and phase 1 from hour 12.
    const uint32_t d = ((mem_u8(rdram, date + mem::clock_date::week) & 3u) * 7u + mem_u8(rdram, date + mem::clock_date::day)) & 0xFFu;
    const bool afternoon = mem_u8(rdram, date + mem::clock_date::hour) >= 12;
    uint8_t phase;
    // Over the cycle the value falls from 3 to 0, reached on days 14 to 16, then climbs back to 2
    // until day 0 starts again at 3.
    if (d <= 2)
        phase = 3;
    else if (d <= 7)
        phase = 2;
    else if (d == 8)
        phase = afternoon ? 1 : 2;
    else if (d <= 13)
        phase = 1;
    else if (d <= 16)
        phase = 0;
    else if (d <= 21)
        phase = 1;
    else if (d == 22)
        phase = afternoon ? 2 : 1;
    else
        phase = 2;
    mem_u8(rdram, clock + mem::world_clock::cycle) = phase;
}

GAME_FUNC(UpdateDayPhase) {
    const uint32_t clock = abi::a0(ctx), date = abi::a1(ctx);
    // A held override keeps the stored phase and reports no change, so the refresh does not roll
    // the weather either.
    if (mem_u8(rdram, clock + mem::world_clock::forced) != 0) return abi::ret(ctx, 0);
    const uint32_t h = mem_u8(rdram, date + mem::clock_date::hour);
    // This start value also covers hours 21 and later, which no branch below matches.
    uint8_t phase = night;
    if (h < 6)
        phase = night;
    else if (h < 9)
        phase = 0;
    else if (h < 12)
        phase = 1;
    else if (h < 18)
        phase = 2;
    else if (h < 21)
        phase = 3;
    uint8_t& stored = mem_u8(rdram, clock + mem::world_clock::phase);
    // Compared before the store, since the reference would otherwise already hold the new value.
    // Going from hour 7 to hour 15 skips phase 1 but still counts as a single change.
    const bool changed = stored != phase;
    stored = phase;
    abi::ret(ctx, changed ? 1 : 0);
}

GAME_FUNC(WrapClockYear) {
    uint32_t& t = mem_u32(rdram, abi::a0(ctx) + mem::world_clock::ticks);
    // One subtraction is enough as long as the count was below t_year and no more than t_year was
    // added. The remainder is kept, so t_year + 5 becomes 5.
    if (t >= t_year) t -= t_year;
}

GAME_FUNC(AdvanceClockTurn) { advance(rdram, ctx, abi::a0(ctx), ticks_per_turn); }

GAME_FUNC(AdvanceClockSteps) {
    const uint32_t clock = abi::a0(ctx);
    // The step length is read from the clock itself, so each clock moves by its own step times the
    // count passed in.
    advance(rdram, ctx, clock, mem_u16(rdram, clock + mem::world_clock::step) * abi::a1(ctx));
}

GAME_FUNC(AdvanceClockEightHours) { advance(rdram, ctx, abi::a0(ctx), t_eight_hours); }

// This counter is separate from the ticks; adding to it changes neither the date nor the phases.
GAME_FUNC(AddClockCounter) { mem_u32(rdram, abi::a0(ctx) + mem::world_clock::counter) += abi::a1(ctx); }
GAME_FUNC(GetClockTicks) { abi::ret(ctx, clock_ticks(rdram, abi::a0(ctx))); }
// Stores the count without wrapping or refreshing. The getters follow at once, but the stored
// phases and the flags stay as they were until the next refresh.
GAME_FUNC(SetClockTicks) { mem_u32(rdram, abi::a0(ctx) + mem::world_clock::ticks) = abi::a1(ctx); }

}  // namespace game
