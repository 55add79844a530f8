// The HUD panel's draw list: the frame, the moon-phase icon by phase and week, the dial in the
// colour of the hour's range and the two markers weighted by it, the hide bytes, the
// brightness, the edition's edge hooks around it.
#include <gtest/gtest.h>

#include <cmath>

#include "game/hud/field_hud_fixture.h"
#include "hud/hooks.h"
#include "hud/hud.h"
#include "memory/memory.h"

namespace fieldhud {
namespace {

using namespace game::hud;

// The panel's constants as the tests plant them. The hour h runs over 0-12 (720 minutes):
// day 3 < h < 9, night h > 11 or h < 1, dawn 1-3, dusk 9.5-11, nothing for 9 to 9.5.
constexpr float kPi = 3.14159265358979f;
const std::pair<uint32_t, float> kPanel[] = {
    {0x800CE494, 200}, {0x800CE49C, 180}, {0x800CE4A4, 160}, {0x800CE4AC, 255},  // colour 1
    {0x800CE4B4, 1.0f},                                                          // frame scale
    {0x800CE4B8, 100}, {0x800CE4C0, 110}, {0x800CE4C8, 120}, {0x800CE4D0, 230},  // colour 2
    {0x800CE4D8, 0.5f},                                                          // icon scale
    {0x800CE4DC, 60.0f}, {0x800CE4E0, 60.0f}, {0x800CE4E4, kPi / 360.0f},       // minutes, hours, angle
    {0x800CE4E8, 3}, {0x800CE4EC, 9},                                            // day
    {0x800CE4F0, 250}, {0x800CE4F8, 240}, {0x800CE500, 230}, {0x800CE508, 255},
    {0x800CE50C, 11}, {0x800CE510, 1},                                           // night
    {0x800CE514, 40}, {0x800CE51C, 50}, {0x800CE524, 90}, {0x800CE52C, 255},
    {0x800CE530, 3},                                                             // dawn
    {0x800CE534, 10}, {0x800CE538, 100}, {0x800CE540, 1}, {0x800CE544, 20}, {0x800CE548, 50},
    {0x800CE550, 1}, {0x800CE554, 5}, {0x800CE558, 200}, {0x800CE560, 1}, {0x800CE564, 127.5f}, {0x800CE568, 255},
    {0x800CE56C, 9.5f}, {0x800CE570, 11},                                        // dusk
    {0x800CE574, 10}, {0x800CE578, 250}, {0x800CE580, 9.5f}, {0x800CE584, 20}, {0x800CE588, 240},
    {0x800CE590, 9.5f}, {0x800CE594, 10}, {0x800CE598, 100}, {0x800CE5A0, 9.5f}, {0x800CE5A4, 170},
    {0x800CE5A8, 255},
    {0x800CE5AC, 200}, {0x800CE5B4, 1.0f},                                       // dial alpha, scale
    {0x800CE5B8, 20}, {0x800CE5BC, 40}, {0x800CE5C0, 190}, {0x800CE5C4, 4},      // marker circle
    {0x800CE5CC, 0.75f}, {0x800CE5D4, 0.8f},                                     // marker scales
};
constexpr uint32_t kTicksPerWeek = 36288000;

class HudPanelTest : public FieldHudTest {
protected:
    void SetUp() override {
        FieldHudTest::SetUp();
        for (const auto& [a, v] : kPanel) kit::wf32(a, v);
        kit::call(game::CreateHudObject);
        o_ = kit::r32(game::mem::hud_object_record);
    }
    uint32_t slot(uint32_t offset) const { return kit::r32(o_ + offset); }
    void clock(uint8_t phase, uint32_t week, float hours) {
        kit::w8(kClock + 3, phase);
        kit::w32(kClock + 0x20, week * kTicksPerWeek + 5);
        time_ = hours;
    }
    uint32_t draw(uint32_t cursor = widgettest::kGfx) {
        rec().clear();
        return kit::call(game::DrawHudPanel, cursor).u32();
    }
    // The markers' place for minute r of the 12-hour dial.
    static std::pair<float, float> marker_at(int r) {
        const float angle = kPi / 360.0f * static_cast<float>(r);
        return {40.0f + 20.0f * std::sin(angle) - 4.0f, 190.0f - 20.0f * std::cos(angle) - 4.0f};
    }
    Want frame(uint32_t alpha = 255) const { return {slot(0x00), 19, 169, 1.0f, 200, 180, 160, alpha}; }
    Want moon(uint32_t offset) const { return {slot(offset), 39, 189, 0.5f, 100, 110, 120, 230}; }
    Want dial(uint32_t r, uint32_t g, uint32_t b) const { return {slot(0x04), 24, 174, 1.0f, r, g, b, 200}; }
    Want marker(uint32_t offset, int minute, uint32_t r, uint32_t g, uint32_t b, uint32_t a) const {
        const auto [x, y] = marker_at(minute);
        return {slot(offset), x, y, offset == 0x20 ? 0.75f : 0.8f, r, g, b, a};
    }
    uint32_t o_ = 0;
};

TEST_F(HudPanelTest, EachHourRangeGivesItsDialColourAndMarkers) {
    struct Case {
        const char* what;
        float hours;
        int minute;                 // of the 12-hour dial
        uint32_t r, g, b, wa, wb;   // dial colour, marker alphas (0: not drawn)
    } cases[] = {
        {"day", 6.0f, 360, 250, 240, 230, 255, 0},
        {"day, second half of the clock", 18.0f, 360, 250, 240, 230, 255, 0},
        {"night, late", 11.5f, 690, 40, 50, 90, 0, 255},
        {"night, early", 0.5f, 30, 40, 50, 90, 0, 255},
        // Dawn at h = 2: red 100 + 10, green 50 + 20, blue 200 - 5; weights 127.5 each.
        {"dawn", 2.0f, 120, 110, 70, 195, 127, 127},
        {"dawn's first hour", 1.0f, 60, 100, 50, 200, 0, 255},
        // Dusk at h = 10: red 250 - 5, green 240 - 10, blue 100 + 5; wB 85, wA 170.
        {"dusk", 10.0f, 600, 245, 230, 105, 170, 85},
        // Between the ranges the running colour stays the moon's and both weights 0.
        {"no range", 9.25f, 555, 100, 110, 120, 0, 0},
        // The bounds: day is open at both ends, dawn and dusk closed, night open.
        {"dawn's last hour", 3.0f, 180, 120, 90, 190, 255, 0},
        {"the end of the day", 9.0f, 540, 100, 110, 120, 0, 0},
        {"dusk's first hour", 9.5f, 570, 250, 240, 100, 255, 0},
        {"dusk's last hour", 11.0f, 660, 235, 210, 115, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock(0, 0, c.hours);
        const uint32_t end = draw();
        std::vector<Want> want = {frame(), moon(0x08), dial(c.r, c.g, c.b)};
        if (c.wa) want.push_back(marker(0x20, c.minute, c.r, c.g, c.b, c.wa));
        if (c.wb) want.push_back(marker(0x24, c.minute, c.r, c.g, c.b, c.wb));
        expect_draws(images(), want);
        EXPECT_EQ(end, widgettest::kGfx + 8 * (1 + want.size()));
        ASSERT_EQ(rec().calls_of("BeginImageDrawing").size(), 1u);
        EXPECT_EQ(rec().calls_of("BeginImageDrawing")[0].args, (std::vector<uint32_t>{widgettest::kGfx, 6, 320, 240}));
    }
}

TEST_F(HudPanelTest, TheMoonPictureFollowsThePhaseAndTheWeek) {
    struct Case {
        uint8_t phase;
        uint32_t week, offset;
    } cases[] = {
        {0, 2, 0x08}, {1, 0, 0x0C}, {1, 1, 0x0C}, {1, 2, 0x10}, {1, 3, 0x10}, {1, 4, 0x0C},
        {1, 6, 0x10}, {1, 7, 0x10}, {2, 5, 0x14}, {2, 2, 0x18}, {2, 3, 0x18}, {2, 6, 0x18},
        {2, 7, 0x18}, {3, 7, 0x1C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.phase) + " week " + std::to_string(c.week));
        clock(c.phase, c.week, 6.0f);
        draw();
        const auto got = images();
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[1].image, slot(c.offset));
    }
}

TEST_F(HudPanelTest, APhaseAboveThreeDrawsNoIconButKeepsTheMoonColour) {
    for (uint8_t phase : {4, 9, 255}) {
        SCOPED_TRACE(phase);
        clock(phase, 2, 9.25f);  // no range: the dial takes the moon's colour
        draw();
        expect_draws(images(), {frame(), dial(100, 110, 120)});
    }
}

TEST_F(HudPanelTest, HideBytesLeaveOutTheIconAndTheMarkers) {
    clock(1, 0, 2.0f);
    kit::w8(o_ + 0x29, 1);
    draw();
    // Without the icon the running colour is still the frame's, which stays outside the ranges.
    expect_draws(images(), {frame(), dial(110, 70, 195), marker(0x20, 120, 110, 70, 195, 127),
                            marker(0x24, 120, 110, 70, 195, 127)});
    clock(1, 0, 9.25f);
    draw();
    expect_draws(images(), {frame(), dial(200, 180, 160)});
    kit::w8(o_ + 0x29, 0);
    kit::w8(o_ + 0x28, 1);
    clock(1, 0, 2.0f);
    draw();
    expect_draws(images(), {frame(), moon(0x0C), dial(110, 70, 195)});
}

TEST_F(HudPanelTest, BrightnessScalesColoursAndZeroHidesTheMarkers) {
    kit::wf32(game::mem::fade_level, 0.5f);
    clock(0, 0, 6.0f);
    draw();
    expect_draws(images(), {{slot(0x00), 19, 169, 1.0f, 100, 90, 80, 127},
                            {slot(0x08), 39, 189, 0.5f, 50, 55, 60, 115},
                            {slot(0x04), 24, 174, 1.0f, 125, 120, 115, 100},
                            marker(0x20, 360, 125, 120, 115, 127)});
    kit::wf32(game::mem::fade_level, 0.0f);
    draw();
    expect_draws(images(), {{slot(0x00), 19, 169, 1.0f, 0, 0, 0, 0},
                            {slot(0x08), 39, 189, 0.5f, 0, 0, 0, 0},
                            {slot(0x04), 24, 174, 1.0f, 0, 0, 0, 0}});
}

TEST_F(HudPanelTest, MinutesAreTruncatedThenFoldedIntoTwelveHours) {
    // 1441.7 minutes: m 1441, r 1, h 1/60: night, the marker one minute past the top.
    clock(0, 0, 1441.7f / 60.0f);
    draw();
    expect_draws(images(), {frame(), moon(0x08), dial(40, 50, 90), marker(0x24, 1, 40, 50, 90, 255)});
    // A time before the clock's start folds by the remainder's sign: -30 minutes is r -30,
    // below 1 hour: night as well.
    clock(0, 0, -0.5f);
    draw();
    expect_draws(images(), {frame(), moon(0x08), dial(40, 50, 90), marker(0x24, -30, 40, 50, 90, 255)});
}

TEST_F(HudPanelTest, TheEdgeHooksWrapTheDrawing) {
    edge_flag() = 99;
    game::hooks::set(game::hooks::hud::morva_hud_edges_begin, edges_begin);
    game::hooks::set(game::hooks::hud::morva_hud_edges_end, edges_end);
    clock(0, 0, 9.25f);
    const uint32_t end = draw();
    EXPECT_EQ(edge_flag(), 0u);
    EXPECT_EQ(rec().calls_of("BeginImageDrawing")[0].args[0], widgettest::kGfx + 40);
    EXPECT_EQ(images()[0].gfx, widgettest::kGfx + 48);
    // Begin, three pictures, then the 24 bytes of the end hook.
    EXPECT_EQ(end, widgettest::kGfx + 40 + 8 * 4 + 24);
    EXPECT_EQ(kit::r32(widgettest::kGfx + 40 + 32), 0xED000000u);
}

}  // namespace
}  // namespace fieldhud
