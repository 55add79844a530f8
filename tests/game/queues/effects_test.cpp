// Timed effects: ramps and curves driven by a list, with the game's class tables planted at
// their addresses. An effect gets its last apply in the update that reaches its duration and
// is destroyed in the next; a destroyed curve leaves its target at the end value.
#include <cmath>

#include "heap/heap.h"
#include "kit.h"
#include "libs/math/math.h"
#include "queues/queues.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace Q = game::queues;

constexpr double kTwo31 = 2147483648.0, kTwo32 = 4294967296.0;
constexpr double kPi = 3.14159265358979323846;

void host_sin(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, std::sin(recomp::fpr_float(ctx, 12))); }

class EffectsTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        doubles_.replace(game::sinf, host_sin);
        kit::call(game::HeapInit, 0x80200000u, 0x100000u);
        // Class tables: destroy, step, apply, value at +0x08, +0x10, +0x18, +0x20.
        const uint32_t tables[][5] = {
            {game::mem::class_byte_ramp, 0x800CC6E4, 0x800CC648, 0x800CC7D4, 0x800CC5EC},
            {game::mem::class_short_ramp, 0x800CC714, 0x800CC648, 0x800CC810, 0x800CC5C0},
            {game::mem::class_short_curve, 0x800CC900, 0x800CCD70, 0x800CCE48, 0x800CC944},
            {game::mem::class_ushort_curve, 0x800CCA50, 0x800CCD70, 0x800CCE84, 0x800CCAD0},
            {game::mem::class_byte_curve, 0x800CCC08, 0x800CCD70, 0x800CCE0C, 0x800CCC88},
        };
        for (const auto& t : tables)
            for (uint32_t i = 0; i < 4; i++) kit::w32(t[0] + 8 * (i + 1) + 4, t[1 + i]);
        kit::wf32(game::mem::byte_ramp_threshold, static_cast<float>(kTwo31));
        for (uint32_t a : {game::mem::ushort_curve_threshold, game::mem::byte_curve_end_threshold, game::mem::byte_curve_threshold})
            kit::wf64(a, kTwo31);
        kit::wf64(game::mem::ticks_wrap, kTwo32);
        kit::wf64(game::mem::curve_ticks_wrap, kTwo32);
        start_ = in_use();
        list_ = kit::alloc(16);
        target_ = kit::alloc(8);
        end_ = kit::alloc(8);
        curve_ = kit::alloc(48);
    }
    static uint32_t in_use() { return kit::r32(game::mem::bytes_used); }
    static uint32_t make(uint32_t size = 0x50) { return kit::call(game::operator_new, size).u32(); }
    void new_list(uint32_t slots) { kit::call(game::InitTimedEffectList, list_, slots); }
    uint32_t slot(uint32_t i) const { return kit::r32(kit::r32(list_ + game::mem::timed_effect_list::slots) + 4 * i); }
    int32_t held() const { return kit::rs32(list_ + game::mem::timed_effect_list::count); }
    void update(uint32_t ticks = 1) { kit::call(game::UpdateTimedEffects, list_, ticks); }
    // A byte ramp from the byte at target_ to `end` over `duration` ticks.
    uint32_t byte_ramp(uint8_t from, uint8_t to, int32_t duration) {
        kit::w8(target_, from);
        kit::w8(end_, to);
        return kit::call(game::InitByteRampEffect, make(), target_, end_, duration).u32();
    }
    // Curve c0..c5 = (amplitude 0.5, frequency 1, phase 0, offset 0, u from 0 to pi/2): the
    // curve ends half way from start to end.
    void half_sine_curve() {
        const double c[6] = {0.5, 1.0, 0.0, 0.0, 0.0, kPi / 2};
        for (uint32_t i = 0; i < 6; i++) kit::wf64(curve_ + 8 * i, c[i]);
    }
    uint32_t start_ = 0, list_ = 0, target_ = 0, end_ = 0, curve_ = 0;
};

TEST_F(EffectsTest, ByteRampWritesEachStepAndGoesInTheUpdateAfterItsEnd) {
    new_list(3);
    const uint32_t e = byte_ramp(0, 200, 4);
    EXPECT_EQ(kit::r32(e + game::mem::timed_effect::class_table), game::mem::class_byte_ramp);
    EXPECT_EQ(kit::rf32(e + game::mem::timed_effect::duration), 4.0f);
    EXPECT_EQ(kit::rf32(e + game::mem::timed_effect::ramp_end), 200.0f);
    kit::call(game::AddTimedEffect, list_, e);
    EXPECT_EQ(held(), 1);
    std::vector<int> seen;
    for (int i = 0; i < 4; i++) {
        update();
        seen.push_back(kit::r8(target_));
        EXPECT_EQ(slot(0), e);
    }
    EXPECT_EQ(seen, (std::vector<int>{50, 100, 150, 200}));
    update();
    EXPECT_EQ(slot(0), 0u);
    EXPECT_EQ(held(), 0);
    EXPECT_EQ(kit::r8(target_), 200);
    kit::call(game::DestroyTimedEffectList, list_, 0);
    EXPECT_EQ(kit::r32(list_ + game::mem::timed_effect_list::slots), 0u);
    EXPECT_EQ(in_use(), start_) << "the effect and the slot array are freed";
}

// A step past the duration clamps to it (progress 1.0); ticks from 0x80000000 count as
// unsigned through each step copy's own wrap constant; a finished effect answers 1.
TEST_F(EffectsTest, StepClampsAtTheDurationAndTakesTicksAsUnsigned) {
    const struct {
        const char* what;
        GameFunction step;
        uint32_t ticks;
        uint32_t wrap_zeroed;  // the wrap constant planted as 0, or none
        float elapsed;
        int target;
    } cases[] = {
        {"10 ticks on 4", game::StepTimedEffect, 10, 0, 4.0f, 200},
        {"unsigned", game::StepTimedEffect, 0x80000000u, game::mem::curve_ticks_wrap, 4.0f, 200},
        {"without its wrap", game::StepTimedEffect, 0x80000000u, game::mem::ticks_wrap, -2147483648.0f, 0},
        {"curve copy, unsigned", game::func_800CCD70, 0x80000000u, game::mem::ticks_wrap, 4.0f, 200},
        {"curve copy without its wrap", game::func_800CCD70, 0x80000000u, game::mem::curve_ticks_wrap, -2147483648.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::wf64(game::mem::ticks_wrap, kTwo32);
        kit::wf64(game::mem::curve_ticks_wrap, kTwo32);
        if (c.wrap_zeroed) kit::wf64(c.wrap_zeroed, 0.0);
        const uint32_t e = byte_ramp(0, 200, 4);
        EXPECT_EQ(kit::call(c.step, e, c.ticks).u32(), 0u);
        EXPECT_EQ(kit::rf32(e + game::mem::timed_effect::elapsed), c.elapsed);
        EXPECT_EQ(kit::r8(target_), c.target);
        if (c.elapsed == 4.0f) {
            kit::w8(target_, 7);
            EXPECT_EQ(kit::call(c.step, e, 1).u32(), 1u);
            EXPECT_EQ(kit::r8(target_), 7) << "a finished effect applies nothing";
        }
    }
}

TEST_F(EffectsTest, RampValuesAreLinearInTheirWidth) {
    kit::w16(target_, 10);
    kit::w16(end_, 20);
    const uint32_t e = kit::call(game::func_800CC744, make(), target_, end_, 8).u32();
    EXPECT_EQ(kit::r32(e + game::mem::timed_effect::class_table), game::mem::class_short_ramp);
    for (auto [p, want] : std::vector<std::pair<float, int>>{{0.0f, 10}, {0.5f, 15}, {1.0f, 20}, {0.26f, 12}}) {
        EXPECT_EQ(kit::call(game::func_800CC5C0, e, p).s32(), want) << p;
    }
    kit::call(game::func_800CC810, e, 0.5f);
    EXPECT_EQ(kit::rs16(target_), 15);
    kit::w16(target_, static_cast<uint16_t>(-100));
    kit::w16(end_, 100);
    const uint32_t n = kit::call(game::func_800CC744, make(), target_, end_, 8).u32();
    EXPECT_EQ(kit::call(game::func_800CC5C0, n, 0.25f).s32(), -50) << "signed halfwords";

    // The byte ramp's unsigned conversion takes the threshold off values at or above it.
    const uint32_t b = byte_ramp(100, 200, 4);
    kit::wf32(game::mem::byte_ramp_threshold, 128.0f);
    EXPECT_EQ(kit::call(game::func_800CC5EC, b, 1.0f).u32(), 72u);
    EXPECT_EQ(kit::call(game::func_800CC5EC, b, 0.0f).u32(), 100u);
}

// Each curve class: the value after each update, then the end value once destroyed, although
// the curve itself stops half way.
TEST_F(EffectsTest, CurvesLeaveTheirTargetAtTheEndValue) {
    half_sine_curve();
    const struct {
        const char* what;
        GameFunction init;
        uint32_t table;
        int width;  // bytes of the target
        int32_t start, end;
        int32_t half, last;  // at progress 0.5 and 1.0
    } cases[] = {
        {"s16", game::InitTimedEffectA, game::mem::class_short_curve, 2, -100, 100, -29, 0},
        {"u16", game::func_800CC9D0, game::mem::class_ushort_curve, 2, 0, 60000, 21213, 30000},
        {"u8", game::InitTimedEffectB, game::mem::class_byte_curve, 1, 0, 200, 70, 100},
    };
    auto read = [&](int width) { return width == 1 ? int32_t{kit::r8(target_)} : int32_t{kit::r16(target_)}; };
    auto as_width = [](int width, int32_t v) { return width == 1 ? v & 0xFF : v & 0xFFFF; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        new_list(2);
        if (c.width == 1) {
            kit::w8(target_, static_cast<uint8_t>(c.start));
            kit::w8(end_, static_cast<uint8_t>(c.end));
        } else {
            kit::w16(target_, static_cast<uint16_t>(c.start));
            kit::w16(end_, static_cast<uint16_t>(c.end));
        }
        const uint32_t e = kit::call(c.init, make(), target_, end_, 2, curve_).u32();
        EXPECT_EQ(kit::r32(e + game::mem::timed_effect::class_table), c.table);
        EXPECT_EQ(kit::rf64(e + game::mem::timed_effect::curve_start), c.start);
        EXPECT_EQ(kit::rf64(e + game::mem::timed_effect::curve_end), c.end);
        EXPECT_EQ(kit::rf64(e + game::mem::timed_effect::curve + 40), kPi / 2);
        kit::call(game::AddTimedEffect, list_, e);
        update();
        EXPECT_EQ(read(c.width), as_width(c.width, c.half));
        update();
        EXPECT_EQ(read(c.width), as_width(c.width, c.last));
        update();
        EXPECT_EQ(read(c.width), as_width(c.width, c.end));
        EXPECT_EQ(held(), 0);
        kit::call(game::DestroyTimedEffectList, list_, 0);
        EXPECT_EQ(in_use(), start_);
    }
}

// Duration 0: the first update destroys the effect without an apply; a ramp leaves its target
// alone, a curve sets it to its end value.
TEST_F(EffectsTest, ZeroDurationGoesAtTheFirstUpdate) {
    half_sine_curve();
    new_list(2);
    kit::call(game::AddTimedEffect, list_, byte_ramp(9, 200, 0));
    const uint32_t curve_target = kit::alloc(4), curve_end = kit::alloc(4);
    kit::w16(curve_target, 5);
    kit::w16(curve_end, 300);
    kit::call(game::AddTimedEffect, list_, kit::call(game::InitTimedEffectA, make(), curve_target, curve_end, 0, curve_).u32());
    update(3);
    EXPECT_EQ(kit::r8(target_), 9);
    EXPECT_EQ(kit::rs16(curve_target), 300);
    EXPECT_EQ(held(), 0);
    EXPECT_EQ(slot(0) | slot(1), 0u);
}

// Effects go to the lowest free slot; clearing destroys only what the slots hold, with flags
// 3, and leaves the count 0. A list with no free slot destroys the effect it cannot hold.
TEST_F(EffectsTest, SlotsFillFromTheLowestAndClearingDestroysOnlyEffects) {
    kit::Recorder rec;
    constexpr uint32_t kDestroy = 0x80123460;
    rec.at(kDestroy, "destroy", 2);
    const uint32_t table = kit::alloc(0x28);
    kit::w32(table + 0x0C, kDestroy);
    auto effect = [&] {
        const uint32_t e = kit::alloc(0x20);
        kit::w32(e + game::mem::timed_effect::class_table, table);
        return e;
    };
    new_list(4);
    const uint32_t a = effect(), b = effect(), c = effect(), d = effect(), extra = effect();
    for (uint32_t e : {a, b, c}) kit::call(game::AddTimedEffect, list_, e);
    kit::w32(kit::r32(list_ + game::mem::timed_effect_list::slots), 0);  // slot 0 freed by its owner
    kit::w32(list_ + game::mem::timed_effect_list::count, 2);
    kit::call(game::AddTimedEffect, list_, d);
    EXPECT_EQ(slot(0), d) << "the lowest free slot, though slot 3 is free too";
    EXPECT_EQ(held(), 3);
    kit::w32(kit::r32(list_ + game::mem::timed_effect_list::slots) + 4, 0);  // a gap at slot 1
    kit::call(game::ClearTimedEffects, list_);
    std::vector<uint32_t> destroyed;
    for (const auto& call : rec.calls()) {
        destroyed.push_back(call.args[0]);
        EXPECT_EQ(call.args[1], 3u);
    }
    EXPECT_EQ(destroyed, (std::vector<uint32_t>{d, c}));
    EXPECT_EQ(held(), 0);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(slot(i), 0u);

    rec.clear();
    for (uint32_t e : {a, b, c, d}) kit::call(game::AddTimedEffect, list_, e);
    kit::call(game::AddTimedEffect, list_, extra);
    EXPECT_EQ(held(), 4);
    ASSERT_EQ(rec.calls().size(), 1u);
    EXPECT_EQ(rec.calls()[0].args, (std::vector<uint32_t>{extra, 3}));
}

TEST_F(EffectsTest, DestroyingAListWithFlagOneFreesTheListToo) {
    const uint32_t list = kit::call(game::operator_new, 16).u32();
    EXPECT_EQ(kit::call(game::InitTimedEffectList, list, 5).u32(), list);
    EXPECT_EQ(kit::rs32(list + game::mem::timed_effect_list::capacity), 5);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(kit::r32(kit::r32(list + game::mem::timed_effect_list::slots) + 4 * i), 0u);
    kit::call(game::AddTimedEffect, list, byte_ramp(0, 10, 3));
    kit::call(game::DestroyTimedEffectList, list, 1);
    EXPECT_EQ(in_use(), start_);
}

}  // namespace
