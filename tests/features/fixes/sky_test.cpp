// The sky's fill below the horizon and the storm's lightning chances.
#include <algorithm>
#include <cstdlib>

#include "fixes_fixture.h"
#include "world/hooks.h"

namespace {

using namespace fixtest;

// fill() sets up the registers and stack words of a pending fill, runs the hook on them and lets
// the tests read back what it changed: the cursor in a0, the first row in a2 and the colour on the
// stack. Bands that the hook draws itself show up as calls of the stubbed DrawTintedRect.
class SkyTest : public FixesTest {
protected:
    kit::Recorder rec_;
    uint32_t sp_ = 0;

    void SetUp() override {
        FixesTest::SetUp();
        sp_ = static_cast<uint32_t>(ctx_.gpr[reg::sp]);
        // Returns the cursor moved on by 16, as if commands had been added. The hook must pass
        // this on, so the second band starts at 0x80500010.
        rec_.at(0x8009CBE8, "DrawTintedRect", 9, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 16; });
    }
    void TearDown() override {
        for (const char* n : {"MORVA_SKY_FILL", "MORVA_SKY_LOG", "MORVA_STORM_TEST", "MORVA_STORM_LOG"}) unsetenv(n);
        FixesTest::TearDown();
    }
    // Rows run from `row` up to but not including `end`. The first arguments go in registers and
    // the end row, colour and alpha in stack words from +0x10 on.
    void fill(uint32_t row, uint32_t end, uint32_t r = 200, uint32_t g = 100, uint32_t b = 41) {
        ctx_.gpr[reg::a0] = 0x80500000;
        ctx_.gpr[reg::a2] = row;
        ctx_.gpr[reg::a3] = 320;
        kit::w32(sp_ + 0x10, end);
        kit::w32(sp_ + 0x14, r);
        kit::w32(sp_ + 0x18, g);
        kit::w32(sp_ + 0x1C, b);
        kit::w32(sp_ + 0x20, 255);
        game::hooks::world::morva_sky_fill(kit::rdram(), &ctx_);
    }
    std::vector<uint32_t> colour() { return {kit::r32(sp_ + 0x14), kit::r32(sp_ + 0x18), kit::r32(sp_ + 0x1C)}; }
};

TEST_F(SkyTest, FadingBandsThenTheQuarterColour) {
    // Five rows make two bands of two rows, 100 to 102 and 102 to 104, which leaves row 104 for
    // the fill itself.
    fill(100, 105);
    const auto bands = rec_.calls_of("DrawTintedRect");
    ASSERT_EQ(bands.size(), 2u);
    // Each part of the colour is scaled and rounded to nearest, halves up: 200 x 0.9375 = 187.5
    // gives 188, 93.75 gives 94 and 38.4 gives 38.
    const std::vector<uint32_t> first = {0x80500000, 0, 100, 320, 102, 188, 94, 38, 255};  // 0.9375
    EXPECT_EQ(bands[0].args, first);
    const std::vector<uint32_t> second = {0x80500010, 0, 102, 320, 104, 163, 81, 33, 255};  // 0.8125
    EXPECT_EQ(bands[1].args, second);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::a0]), 0x80500020u);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::a2]), 104u);
    EXPECT_EQ(kit::r32(sp_ + 0x10), 105u);
    EXPECT_EQ(colour(), (std::vector<uint32_t>{50, 25, 10}));  // 10.25 rounds to 10
    EXPECT_EQ(morva::sky_horizon_row(), 100u);

    rec_.clear();
    // Two rows would be used up by a single band with nothing left for the fill, so no band is
    // drawn and the fill takes both rows.
    fill(100, 102);
    EXPECT_TRUE(rec_.calls_of("DrawTintedRect").empty());
    EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::a2]), 100u);
    EXPECT_EQ(colour(), (std::vector<uint32_t>{50, 25, 10}));

    // A long band: six bands at most.
    rec_.clear();
    fill(10, 200);
    EXPECT_EQ(rec_.calls_of("DrawTintedRect").size(), 6u);
    // Six bands of two rows take 12 rows, so the fill starts at 10 + 12 = 22 and covers the rest.
    EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::a2]), 22u);

    // Row 0 and black: nothing at all.
    rec_.clear();
    // The earlier calls have left a row behind. It is cleared first, so that the value below shows
    // that this call recorded none.
    morva::clear_sky_horizon_row();
    fill(0, 50, 0, 0, 0);
    EXPECT_TRUE(rec_.calls_of("DrawTintedRect").empty());
    EXPECT_EQ(morva::sky_horizon_row(), 0xFFFFFFFFu);
}

TEST_F(SkyTest, FillSwitch) {
    // Only the low 24 bits of the number count, so 12345678 reads as 345678. Text that is no hex
    // number and an empty text read as black, and "off" leaves the colour as it came.
    const struct {
        const char* text;
        std::vector<uint32_t> colour;
    } cases[] = {{"FF0000", {255, 0, 0}}, {"off", {200, 100, 41}}, {"12345678", {0x34, 0x56, 0x78}},
                 {"zz", {0, 0, 0}},       {"", {0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        setenv("MORVA_SKY_FILL", c.text, 1);
        morva::reset_fixes();
        rec_.clear();
        fill(100, 140);
        EXPECT_TRUE(rec_.calls_of("DrawTintedRect").empty());
        EXPECT_EQ(colour(), c.colour);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::a2]), 100u);
    }
}

TEST_F(SkyTest, SkyLogEverySixtiethCall) {
    setenv("MORVA_SKY_LOG", "1", 1);
    morva::reset_fixes();
    testing::internal::CaptureStderr();
    // 120 calls give two lines, one for 60 calls. They show the colour as it came in, C86429 for
    // 200, 100, 41, and not the quarter colour.
    for (int i = 0; i < 120; i++) fill(100, 101);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sky: horizon row 100 colour C86429\nsky: horizon row 100 colour C86429\n");
}

TEST_F(SkyTest, StormsLetOneChanceInThree) {
    const uint32_t record = game_alloc(0x20);
    kit::w32(0x800E303C, record);
    kit::wf32(record + 0x10, 0.5f);
    setenv("MORVA_STORM_LOG", "1", 1);
    morva::reset_fixes();
    testing::internal::CaptureStderr();
    int kept = 0;
    for (int i = 0; i < 60; i++) {
        // 19 is the value the storm code treats as a lightning chance. Of 60 chances 20 must come
        // back as 19.
        ctx_.gpr[reg::a2] = 19;
        game::hooks::world::morva_storm(kit::rdram(), &ctx_);
        if (static_cast<uint32_t>(ctx_.gpr[reg::a2]) == 19) kept++;
        ctx_.gpr[reg::a2] = 7;  // not a chance: left alone and not counted
        game::hooks::world::morva_storm(kit::rdram(), &ctx_);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::a2]), 7u);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(kept, 20);
    EXPECT_EQ(log.rfind("storm: a lightning chance, thunder 0.500\n", 0), 0u);
    // One line for each chance that was kept, so 20 and not 60.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 20);

    // The test switch forces the thunder value at every call; junk reads as 0.
    for (const auto& [text, value] : std::vector<std::pair<const char*, float>>{{"0.75", 0.75f}, {"junk", 0.0f}}) {
        setenv("MORVA_STORM_TEST", text, 1);
        morva::reset_fixes();
        // The value is not 19, yet the thunder is still written: the test switch does not wait for
        // a chance.
        ctx_.gpr[reg::a2] = 3;
        game::hooks::world::morva_storm(kit::rdram(), &ctx_);
        EXPECT_EQ(kit::rf32(record + 0x10), value);
    }
}

}  // namespace
