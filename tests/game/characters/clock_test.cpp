// The world clock: the date read from the tick count, the day and cycle phases with the flag
// mirrors, advancing with its wrap after six periods, the sky override, region changes, the
// drift vector at set-up, the weather roll, snapshots, the time of day with its glide, and a
// damaged save's clock.
#include <cmath>
#include <random>

#include "effects_fixture.h"
#include "memory/memory.h"

namespace chartest {
namespace {

// Calls the game's clock functions on the record at clock_ and checks the fields they leave in
// game memory, the values they return and the arguments they pass to recorded functions. The
// fixture plants the constants those functions read and replaces the random sources, so each test
// fixes its rolls before the call that uses them. Time is a 32-bit count at 60 ticks a second: an
// hour is 216000, a day 24 hours, a week 7 days, a period 8 weeks and a year 6 periods. The tests
// go from reading and advancing that count to the phases, weather and time offset that depend on
// it.
constexpr uint32_t kDay = 5184000, kHour = 216000, kWeek = 36288000, kPeriod = 290304000, kYear = 1741824000;

// Adds to EffectsTest the time-of-day constants, recorders for the two flag writers, and a queue
// of scripted floats to go with the scripted dice.
class ClockTest : public EffectsTest {
protected:
    // The base set-up has to run first, since the lines after it use the recorder and clock_. The
    // wrap constants are planted as doubles and the divisor and day length as floats, the widths
    // that the host arithmetic in the last test repeats.
    void SetUp() override {
        EffectsTest::SetUp();
        rec().at(kWriteFlagGroups, "WriteFlagGroups", 4);
        rec().at(kSetFlags2319, "SetFlags2319To2320", 1);
        kit::wf32(game::mem::tod_divisor, 216000.0f);  // hours
        kit::wf32(game::mem::tod_day, 24.0f);
        kit::wf64(game::mem::tod_wrap_up, 24.0);
        kit::wf64(game::mem::tod_wrap_down, 24.0);
        kit::wf32(game::mem::drift_chance, 0.0f);
        kit::wf32(clock_ + game::mem::world_clock::drift, 1.0f);
    }
    // RandomFloatBetween answers these in order (recording its bounds); RandomUnitFloat `unit`.
    void script_floats(std::initializer_list<float> values, float unit = 0.5f) {
        // Naming the vector type here selects the other overload; passing the braced values
        // straight on would call this one again.
        script_floats(std::vector<float>(values), unit);
    }
    void script_floats(const std::vector<float>& values, float unit = 0.5f) {
        floats_ = values;
        unit_ = unit;
        // The handlers are installed once and read floats_ and unit_ through this, so a later call
        // only swaps the values they will answer with.
        if (floats_installed_) return;
        floats_installed_ = true;
        rec().at(kRandomFloatBetween, "RandomFloatBetween", 3, [this](uint8_t*, recomp_context* ctx) {
            // An exhausted queue answers 0 instead of failing, so a surplus draw shows up only in
            // the recorded bounds or in the resulting field.
            const float v = floats_.empty() ? 0.0f : floats_.front();
            if (!floats_.empty()) floats_.erase(floats_.begin());
            // A float result goes back in floating-point register 0 as raw bits; the handler's own
            // return value of 0 does not carry it.
            ctx->fpr[0].u32.lo = game::abi::float_bits(v);
            return 0u;
        });
        rec().at(kRandomUnitFloat, "RandomUnitFloat", 1, [this](uint8_t*, recomp_context* ctx) {
            ctx->fpr[0].u32.lo = game::abi::float_bits(unit_);
            return 0u;
        });
    }
    // Has the game write the date into a fresh buffer and widens its six bytes, in the order
    // period, week, day, hour, minute, second, so a whole date compares in one expectation.
    std::array<uint32_t, 6> date() {
        const uint32_t d = kit::alloc(8);
        kit::call(game::GetClockDate, clock_, d);
        std::array<uint32_t, 6> out{};
        for (uint32_t i = 0; i < 6; i++) out[i] = kit::r8(d + i);
        return out;
    }
    uint32_t ticks() const { return kit::r32(clock_ + game::mem::world_clock::ticks); }
    std::vector<float> floats_;
    float unit_ = 0.5f;
    bool floats_installed_ = false;
};

TEST_F(ClockTest, DatePartsDayPhaseAndTheFlagsEachRefreshWrites) {
    struct Case {
        uint32_t t;
        std::array<uint32_t, 6> date;
        uint32_t phase;
    };
    // The phases start at 6:00 (0), 9:00 (1), 12:00 (2), 18:00 (3) and 21:00 (4), and phase 4 runs
    // on past midnight until 6:00. The cases sit on these edges or just before them. Leftover
    // ticks are dropped: in the period 2 case, 7 × 60 + 59 ticks are still second 7.
    const Case cases[] = {
        {7 * kDay + 8 * kHour, {0, 1, 0, 8, 0, 0}, 0},
        {0, {0, 0, 0, 0, 0, 0}, 4},
        {6 * kHour - 1, {0, 0, 0, 5, 59, 59}, 4},
        {6 * kHour, {0, 0, 0, 6, 0, 0}, 0},
        {9 * kHour, {0, 0, 0, 9, 0, 0}, 1},
        {12 * kHour, {0, 0, 0, 12, 0, 0}, 2},
        {18 * kHour - 60, {0, 0, 0, 17, 59, 59}, 2},
        {18 * kHour, {0, 0, 0, 18, 0, 0}, 3},
        {21 * kHour, {0, 0, 0, 21, 0, 0}, 4},
        {2 * kPeriod + 3 * kWeek + 4 * kDay + 13 * kHour + 25 * 3600 + 7 * 60 + 59, {2, 3, 4, 13, 25, 7}, 2},
        {kYear - 1, {5, 7, 6, 23, 59, 59}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // Forgets the previous case's calls, so the size check below proves that one refresh
        // writes the flag groups exactly once.
        rec_->clear();
        kit::w32(clock_ + game::mem::world_clock::ticks, c.t);
        kit::w8(clock_ + game::mem::world_clock::phase, static_cast<uint8_t>(c.phase));  // no change, no weather roll
        // Rain 1 is the value that must turn up as the argument of SetFlags2319To2320.
        kit::w8(clock_ + game::mem::world_clock::rain, 1);
        kit::call(game::RefreshWorldClock, clock_);
        EXPECT_EQ(date(), c.date);
        EXPECT_EQ(kit::call(game::GetClockPeriod, clock_).u32(), c.date[0]);
        EXPECT_EQ(kit::call(game::GetClockWeek, clock_).u32(), c.date[1]);
        EXPECT_EQ(kit::call(game::GetClockDay, clock_).u32(), c.date[2]);
        EXPECT_EQ(kit::call(game::GetClockHour, clock_).u32(), c.date[3]);
        EXPECT_EQ(kit::call(game::GetClockMinute, clock_).u32(), c.date[4]);
        EXPECT_EQ(kit::call(game::GetClockSecond, clock_).u32(), c.date[5]);
        EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::phase), c.phase);
        const auto flags = args_of("WriteFlagGroups");
        ASSERT_EQ(flags.size(), 1u);
        // The phase comes first, then the date from its smaller to its larger part: day, week,
        // period.
        EXPECT_EQ(flags[0], (std::vector<uint32_t>{c.phase, c.date[2], c.date[1], c.date[0]}));
        EXPECT_EQ(args_of("SetFlags2319To2320"), (std::vector<std::vector<uint32_t>>{{1}}));
    }
}

TEST_F(ClockTest, AdvancingWrapsOnceAfterSixPeriods) {
    script_dice({});
    kit::w8(clock_ + game::mem::world_clock::forced, 1);  // the phase stays: no weather rolls
    enum Step { turn, eight_hours, steps10, steps0 };
    struct Case {
        uint32_t from;
        Step step;
        uint32_t to;
    };
    // A turn is 600 ticks and eight hours are 8 × 216000 = 1728000; ten steps add 10 × 72 = 720.
    // The year comes off as soon as the sum reaches kYear: kYear − 600 plus a turn gives 0, while
    // kYear − 601 plus a turn stays at kYear − 1.
    const Case cases[] = {
        {kYear, turn, 600},
        {kYear - 600, turn, 0},
        {kYear - 601, turn, kYear - 1},
        {0, eight_hours, 1728000},
        {kYear - 1, eight_hours, 1727999},
        {100, steps10, 100 + 720},
        {0xFFFFFFFFu, turn, 599},                  // a damaged save's count wraps 32 bits
        {0xFFFFFFFFu, steps0, 0xFFFFFFFFu - kYear},  // and the year is taken off once only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // The count has to be stored as given, even beyond a year: if it were reduced here,
        // 0xFFFFFFFF plus a turn could not end at 599.
        kit::call(game::SetClockTicks, clock_, c.from);
        switch (c.step) {
        case turn: kit::call(game::AdvanceClockTurn, clock_); break;
        case eight_hours: kit::call(game::AdvanceClockEightHours, clock_); break;
        case steps10: kit::call(game::AdvanceClockSteps, clock_, 10); break;
        case steps0: kit::call(game::AdvanceClockSteps, clock_, 0); break;
        }
        EXPECT_EQ(kit::call(game::GetClockTicks, clock_).u32(), c.to);
    }
}

TEST_F(ClockTest, CyclePhaseOverTwentyEightDaysTurnsAtNoonOnDays8And22) {
    struct Case {
        uint8_t week, day, hour, phase;
    };
    // Weeks repeat every four, so the day of the cycle is (week mod 4) × 7 + day. Phase 3 covers
    // days 0 to 2, phase 2 starts on day 3, phase 1 at noon on day 8, phase 0 on day 14, phase 1
    // again on day 17 and phase 2 at noon on day 22. Week 7, day 1 is 3 × 7 + 1 = day 22, so at
    // 12:00 it gives 2.
    const Case cases[] = {
        {0, 0, 0, 3},  {0, 2, 23, 3}, {0, 3, 0, 2},  {1, 0, 0, 2},   {1, 1, 11, 2}, {1, 1, 12, 1},
        {1, 2, 0, 1},  {1, 6, 0, 1},  {2, 0, 0, 0},  {2, 2, 23, 0},  {2, 3, 0, 1},  {3, 0, 0, 1},
        {3, 1, 11, 1}, {3, 1, 12, 2}, {3, 2, 0, 2},  {3, 6, 23, 2},  {4, 0, 0, 3},  {7, 1, 12, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.week) << "/" << int(c.day) << " " << int(c.hour));
        const uint32_t d = kit::alloc(8);
        kit::w8(d + 1, c.week);
        kit::w8(d + 2, c.day);
        kit::w8(d + 3, c.hour);
        // 9 is no phase in the table, so a call that left the field alone would fail the check.
        kit::w8(clock_ + game::mem::world_clock::cycle, 9);
        kit::call(game::UpdateCyclePhase, clock_, d);
        EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::cycle), c.phase);
    }
}

TEST_F(ClockTest, SkyOverrideHoldsThePhaseAndARegionChangeMovesItOn) {
    // Popping with nothing pushed returns −1 and leaves the count at 0; it must not wrap the byte,
    // which would hold the sky.
    EXPECT_EQ(kit::call(game::PopSkyOverride, clock_).s32(), -1);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::forced), 0);
    EXPECT_EQ(kit::call(game::PushSkyOverride, clock_).u32(), 1u);
    EXPECT_EQ(kit::call(game::PushSkyOverride, clock_).u32(), 2u);
    // Overrides nest: after two pushes and one pop the count is 1, so the phase is still held for
    // the steps that follow.
    EXPECT_EQ(kit::call(game::PopSkyOverride, clock_).u32(), 1u);
    // Held: the hour (8:00, phase 0) does not move the phase, and no weather is rolled.
    script_dice({});
    kit::w32(clock_ + game::mem::world_clock::ticks, 8 * kHour);
    kit::w8(clock_ + game::mem::world_clock::phase, 4);
    const uint32_t d = kit::alloc(8);
    kit::call(game::GetClockDate, clock_, d);
    // The return value tells whether the phase changed: 0 here while held, 1 further down once
    // released.
    EXPECT_EQ(kit::call(game::UpdateDayPhase, clock_, d).u32(), 0u);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::phase), 4);
    // A new region moves the held phase on by one, 4 wrapping to 0; the same region does not.
    kit::call(game::SetClockRegion, clock_, 3);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::phase), 0);
    EXPECT_EQ(kit::call(game::GetClockRegion, clock_).u32(), 3u);
    kit::call(game::SetClockRegion, clock_, 3);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::phase), 0);
    // The region is passed on at both calls, although the second one leaves the phase alone.
    EXPECT_EQ(args_of("func_8001FEC0"), (std::vector<std::vector<uint32_t>>{{3}, {3}}));
    kit::call(game::AdvanceSkyPhase, clock_);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::phase), 1);
    // Released: the hour rules again.
    kit::call(game::PopSkyOverride, clock_);
    // The phase change after release rolls the weather; a first roll of 1 is within the 75 that
    // keep the current weather, so a single die is enough.
    script_dice({1});
    EXPECT_EQ(kit::call(game::UpdateDayPhase, clock_, d).u32(), 1u);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::phase), 0);
}

TEST_F(ClockTest, InitialisedClockDriftsAtTheStartingStrength) {
    // Fills the whole record with a non-zero pattern, so each zero checked below must have been
    // written by InitWorldClock and not left over from the allocation.
    for (uint32_t i = 0; i < game::mem::world_clock::size; i += 4) kit::w32(clock_ + i, 0xA5A5A5A5);
    kit::wf32(game::mem::drift_start_x, 3.0f);
    kit::wf32(game::mem::drift_start_y, -4.0f);
    kit::call(game::InitWorldClock, clock_);
    EXPECT_EQ(kit::r16(clock_ + game::mem::world_clock::step), 72);
    for (uint32_t at : {game::mem::world_clock::phase, game::mem::world_clock::cycle, game::mem::world_clock::weather, game::mem::world_clock::forced, game::mem::world_clock::rain, game::mem::world_clock::region})
        EXPECT_EQ(kit::r8(clock_ + at), 0) << at;
    EXPECT_EQ(kit::r32(clock_ + game::mem::world_clock::ticks), 0u);
    float length;
    // The expected length is held as float bits, so it is copied into a float, not converted as a
    // number.
    const uint32_t bits = ch::drift_length;
    std::memcpy(&length, &bits, 4);
    const float n = std::sqrt(34.0f);
    // The x start value serves for the third component too, which makes the vector (3, −4, 3) with
    // length √(9 + 16 + 9) = √34; it is scaled to the drift length with its direction kept.
    const float want[3] = {3.0f / n * length, -4.0f / n * length, 3.0f / n * length};
    for (uint32_t i = 0; i < 3; i++) EXPECT_NEAR(kit::rf32(clock_ + game::mem::world_clock::drift + 4 * i), want[i], 1e-7f) << i;
}

TEST_F(ClockTest, WeatherRollHoldsOrRollsAgainstThePeriodAndRegionChance) {
    // Game data: chance bytes per period (0x800E3040) and region (0x800E3048, signed), the
    // intensity centre per region (0x800E3064) and its spread (0x800D3A54).
    kit::w8(0x800E3040 + 1, 30);
    kit::w8(0x800E3048 + 2, static_cast<uint8_t>(-5));  // chance 25 in period 1, region 2
    kit::w8(0x800E3048 + 5, static_cast<uint8_t>(-5));
    kit::wf32(0x800E3064 + 4 * 2, 0.5f);
    kit::wf32(0x800E3064 + 4 * 5, 0.5f);
    kit::wf32(0x800D3A54, 0.25f);
    // One roll: the region, the scripted dice and floats, then the fields and draw bounds expected
    // afterwards.
    struct Case {
        const char* what;
        uint8_t region;
        std::vector<uint32_t> rolls;
        std::vector<float> floats;
        uint8_t weather, rain;
        float intensity, fog, lightning;
        std::vector<std::vector<uint32_t>> bounds;  // RandomFloatBetween's, as float bits
    };
    const auto fb = [](float f) { return game::abi::float_bits(f); };
    // Up to three dice are used. The first keeps the weather at 75 or less; the second clears it
    // when above the chance of 30 − 5 = 25; the third brings rain or snow below 70 and dry weather
    // from 70. Intensity is drawn from 0.5 ± 0.25. In the rain case the unit draw is 0.5 and the
    // lightning comes out at half the intensity, 0.3.
    const Case cases[] = {
        {"75 holds", 2, {75}, {}, 9, 9, 7.0f, 7.0f, 7.0f, {}},
        {"roll above the chance clears", 2, {76, 26}, {}, 0, 0, 0.0f, 0.0f, 0.0f, {}},
        {"69 rains", 2, {76, 25, 69}, {0.6f, 0.2f}, 2, 1, 0.6f, 0.2f, 0.3f,
         {{0, fb(0.25f), fb(0.75f)}, {0, fb(0.1f), fb(0.35f)}}},
        {"region 5 snows, without lightning", 5, {100, 1, 1}, {0.6f, 0.2f}, 2, 2, 0.6f, 0.2f, 0.0f,
         {{0, fb(0.25f), fb(0.75f)}, {0, fb(0.1f), fb(0.35f)}}},
        {"negative intensity is 0", 2, {76, 25, 1}, {-0.1f, 0.2f}, 2, 1, 0.0f, 0.2f, 0.0f,
         {{0, fb(0.25f), fb(0.75f)}, {0, fb(0.1f), fb(0.35f)}}},
        {"70 is dry weather", 2, {76, 25, 70}, {0.5f}, 1, 0, 0.0f, 0.5f, 0.0f, {{0, fb(0.1f), fb(0.75f)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec_->clear();
        script_dice(c.rolls);
        script_floats(c.floats);
        kit::w8(clock_ + game::mem::world_clock::region, c.region);
        // Weather and rain at 9 and the floats at 7 are markers: the holding case must leave them,
        // and the clearing case must set all five to 0.
        kit::w8(clock_ + game::mem::world_clock::weather, 9);
        kit::w8(clock_ + game::mem::world_clock::rain, 9);
        for (uint32_t at : {game::mem::world_clock::intensity, game::mem::world_clock::fog, game::mem::world_clock::lightning}) kit::wf32(clock_ + at, 7.0f);
        const uint32_t d = kit::alloc(8);
        kit::w8(d + 0, 1);
        kit::call(game::RollWeather, clock_, d);
        // Proves that every scripted die was used, so a case that ends early has to list fewer of
        // them.
        EXPECT_TRUE(rolls_.empty());
        EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::weather), c.weather);
        EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::rain), c.rain);
        EXPECT_FLOAT_EQ(kit::rf32(clock_ + game::mem::world_clock::intensity), c.intensity);
        EXPECT_FLOAT_EQ(kit::rf32(clock_ + game::mem::world_clock::fog), c.fog);
        EXPECT_FLOAT_EQ(kit::rf32(clock_ + game::mem::world_clock::lightning), c.lightning);
        auto bounds = args_of("RandomFloatBetween");
        // Zeroes the first argument to match the 0 that starts each expected row, leaving only the
        // two bounds to compare.
        for (auto& b : bounds) b[0] = 0;  // the generator's address
        EXPECT_EQ(bounds, c.bounds);
    }
}

TEST_F(ClockTest, DamagedSaveClockReadsDefinedPartsAndTablesOfGameData) {
    kit::w32(clock_ + game::mem::world_clock::ticks, 0xFFFFFFFFu);
    kit::w8(clock_ + game::mem::world_clock::region, 255);
    // 4294967295 = 14 periods + 6 weeks + 2 days + 12 h + 6 min + 28 s (+ 15 ticks).
    EXPECT_EQ(date(), (std::array<uint32_t, 6>{14, 6, 2, 12, 6, 28}));
    // The weather roll reads the period's and the region's bytes where those indexes land.
    kit::w8(0x800E3040 + 14, 10);
    kit::w8(0x800E3048 + 255, 5);
    kit::wf32(0x800E3064 + 4 * 255, 0.5f);
    const uint32_t d = kit::alloc(8);
    kit::call(game::GetClockDate, clock_, d);
    script_floats({0.4f, 0.2f});
    // The chance is 10 + 5 = 15: 80 does not hold, 15 just meets the chance and 10 brings rain. In
    // the second script 16 is one too many, and the weather clears.
    script_dice({80, 15, 10});
    kit::call(game::RollWeather, clock_, d);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::weather), 2);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::rain), 1);
    script_dice({80, 16});
    kit::call(game::RollWeather, clock_, d);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::weather), 0);
}

TEST_F(ClockTest, SnapshotsCarryTheWeatherBothWays) {
    // The record holds intensity, fog and lightning as floats at 0, 4 and 8 and the rain byte at
    // 12, 13 bytes in all; the comparison at the end stops there.
    const uint32_t w = kit::alloc(16);
    kit::wf32(w + 0, 0.7f);
    kit::wf32(w + 4, 0.3f);
    kit::wf32(w + 8, 0.1f);
    kit::w8(w + 12, 2);
    // Storing copies the record into the clock, and also refreshes the two global copies and the
    // rain flags, which would otherwise keep showing the old weather.
    kit::call(game::StoreClockRecord, clock_, w);
    EXPECT_FLOAT_EQ(kit::rf32(clock_ + game::mem::world_clock::intensity), 0.7f);
    EXPECT_FLOAT_EQ(kit::rf32(clock_ + game::mem::world_clock::fog), 0.3f);
    EXPECT_FLOAT_EQ(kit::rf32(clock_ + game::mem::world_clock::lightning), 0.1f);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::rain), 2);
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::hud_daylight), 0.3f);
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::weather_intensity_copy), 0.7f);
    EXPECT_EQ(args_of("SetFlags2319To2320"), (std::vector<std::vector<uint32_t>>{{2}}));
    const uint32_t out = kit::alloc(16);
    kit::call(game::FetchClockRecord, clock_, out);
    EXPECT_EQ(kit::read_bytes(out, 13), kit::read_bytes(w, 13));
}

TEST_F(ClockTest, TimeOffsetGlidesToItsTargetAndBack) {
    kit::wf32(game::mem::ticks, 1.0f);
    kit::wf64(game::mem::target_wrap_up, 24.0);
    kit::wf32(game::mem::target_limit, 30.0f);
    kit::wf64(game::mem::target_wrap_down, 24.0);
    kit::wf64(game::mem::target_mode2, 12.0);
    kit::w32(clock_ + game::mem::world_clock::ticks, 20 * kHour);  // 20:00
    struct Case {
        float time;
        uint32_t mode;
        float target;
    };
    // Mode 0 keeps a negative target; modes 1 and 2 wrap it (up by 24 below 0, down by 24
    // from 30), 2 then takes 12 off; a target of exactly 0 stays.
    const Case cases[] = {{6.0f, 0, -14.0f}, {6.0f, 1, 10.0f}, {6.0f, 2, -2.0f},
                          {-22.0f, 1, 2.0f}, {20.0f, 1, 0.0f}, {-27.0f, 1, 7.0f}};
    for (const Case& c : cases) {
        // Each case starts from offset 0, so the whole target is still to be covered and the rate
        // is the target divided by the 4 steps.
        kit::wf32(clock_ + game::mem::world_clock::offset, 0.0f);
        kit::call(game::SetTimeOffsetTarget, clock_, c.time, 4.0f, c.mode);
        EXPECT_FLOAT_EQ(kit::rf32(clock_ + game::mem::world_clock::target), c.target) << c.mode;
        EXPECT_FLOAT_EQ(kit::rf32(clock_ + game::mem::world_clock::rate), c.target / 4.0f) << c.mode;
    }
    // Target 10 over 4 steps: 2.5 an hour, reached on the fourth step, then at rest.
    kit::call(game::SetTimeOffsetTarget, clock_, 6.0f, 4.0f, 1);
    // The repeated 10 checks that a step after arrival does not overshoot.
    for (float want : {2.5f, 5.0f, 7.5f, 10.0f, 10.0f}) {
        kit::call(game::StepTimeOffset, clock_);
        EXPECT_FLOAT_EQ(kit::rf32(clock_ + game::mem::world_clock::offset), want);
    }
    EXPECT_EQ(kit::rf32(clock_ + game::mem::world_clock::rate), 0.0f);
    EXPECT_FLOAT_EQ(kit::call(game::GetTimeOfDay, clock_).f0, 6.0f);  // 20 + 10 wraps past 24
    kit::wf32(game::mem::glide_default, 5.0f);
    // A glide time of 0 falls back to glide_default: from offset 10 back to 0 over 5 gives a rate
    // of (0 − 10) / 5 = −2.
    kit::call(game::ResetTimeOffset, clock_, 0.0f);
    EXPECT_EQ(kit::rf32(clock_ + game::mem::world_clock::target), 0.0f);
    EXPECT_FLOAT_EQ(kit::rf32(clock_ + game::mem::world_clock::rate), -2.0f);
    kit::call(game::AddClockCounter, clock_, 5u);
    // The sum keeps 32 bits, so adding 0xFFFFFFFF takes one off: 5 becomes 4.
    kit::call(game::AddClockCounter, clock_, 0xFFFFFFFFu);
    EXPECT_EQ(kit::r32(clock_ + game::mem::world_clock::counter), 4u);
}

// Date parts and the time of day against host arithmetic over seeded tick counts.
TEST_F(ClockTest, DatePartsAndTimeOfDayMatchHostArithmetic) {
    // The fixed seed gives the same counts and offsets on every run, so a failure can be repeated.
    std::mt19937 rng(66);
    std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFFFFu);
    std::uniform_real_distribution<float> offsets(-30.0f, 30.0f);
    for (int n = 0; n < 3000; n++) {
        // Every third count spans all 32 bits and so may exceed a year; the others stay within
        // one. The period is not reduced, so it can reach 14.
        const uint32_t t = n % 3 == 0 ? any(rng) : any(rng) % kYear;
        const float offset = offsets(rng);
        kit::w32(clock_ + game::mem::world_clock::ticks, t);
        kit::wf32(clock_ + game::mem::world_clock::offset, offset);
        // Each unit divides the next larger one exactly, so every part needs just one remainder
        // and one division.
        const std::array<uint32_t, 6> want = {t / kPeriod,
                                              (t % kPeriod) / kWeek,
                                              (t % kWeek) / kDay,
                                              (t % kDay) / kHour,
                                              (t % kHour) / 3600,
                                              (t % 3600) / 60};
        ASSERT_EQ(date(), want) << t;
        ASSERT_EQ(kit::call(game::GetClockPeriod, clock_).u32(), want[0]) << t;
        // Compared for exact equality, so the host has to round as the game does: divide as
        // floats, then add or subtract 24 in double and round back to float each time. Offsets of
        // up to 30 either way can need two wraps: at midnight, −30 becomes −6 and then 18.
        float tod = static_cast<float>(t % kDay) / 216000.0f + offset;
        while (tod < 0.0f) tod = static_cast<float>(static_cast<double>(tod) + 24.0);
        while (tod >= 24.0f) tod = static_cast<float>(static_cast<double>(tod) - 24.0);
        ASSERT_EQ(kit::call(game::GetTimeOfDay, clock_).f0, tod) << t << " " << offset;
    }
}

}  // namespace
}  // namespace chartest
