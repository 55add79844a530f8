// The turn-order strip and the party roster drawn through the real renderer to RAM with the
// built-in pictures, compared with a model of the plates at their positions: nothing outside
// the strip's and the roster's areas, something inside every plate.
#include <cmath>
#include <vector>

#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "menus_picture_fixture.h"
#include "overlay/overlay.h"
#include "recorder.h"
#include "saves/saves.h"

namespace hudpicture {

using namespace mhtest;

struct PlateBox {
    float x0, y0, x1, y1;
};

morva::FixesSettings g_hud_settings;

class CombatHudPicture : public MenusPictureTest {
protected:
    void SetUp() override {
        MenusPictureTest::SetUp();
        g_hud_settings = {};
        g_hud_settings.aspect_mode = 0;
        morva::FixesServices f;
        f.settings = [] { return g_hud_settings; };
        morva::set_fixes_services(f);
        morva::MenusHudServices s;
        s.packs.redrawn_art_available = [] { return true; };
        morva::set_menus_hud_services(s);
    }
    void TearDown() override {
        morva::set_fixes_services({});
        morva::set_menus_hud_services({});
        MenusPictureTest::TearDown();
    }
};

TEST_F(CombatHudPicture, StripAndRosterPlatesWhereTheLayoutPutsThem) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    kit::Recorder rec;
    rec.at(0x8009A814, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* c) { return kit::arg_u32(c, 0); });
    for (uint32_t a : {0x8005F4D0u, 0x8005F024u, 0x8005F074u, 0x8006EA54u}) rec.at(a, "combatant", 1);
    // A fight in round 1 with three turns left; no next round (no combatant may act).
    const uint32_t record = put(0x5400), list = put(16);
    kit::w32(0x800E0BF0, record);
    kit::w32(record + 0x38, list);
    kit::w8(record + 0x01, 3);
    kit::w8(record + 0x30, 3);
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t c = put(0x60), ch = put(0x20);
        kit::w32(c + 0x40, ch);
        kit::w32(record + 0x52D0 + 4 * i, c);
        kit::w8(list + i, static_cast<uint8_t>(i));
    }
    kit::w8(0x800D9454, 1);
    mh::morva_combat_round(0);
    uint32_t c = mh::morva_turn_order(kit::rdram(), &ctx_, kList);
    ASSERT_GT(c, kList);
    // The roster at rest (184), no party.
    kit::w16(0x800DB180, 184);
    kit::wf32(0x800DA0C8, 1.0f);
    recomp::set_gpr32(&ctx_, reg::a0, c);
    recomp::set_gpr32(&ctx_, reg::a1, 2);
    ASSERT_EQ(mh::morva_party_roster(kit::rdram(), &ctx_), 1u);
    c = recomp::gpr32(&ctx_, reg::v0);
    const testkit::RamPicture picture = draw(c);
    ASSERT_EQ(picture.width, 320u);
    EXPECT_TRUE(testkit::writePicture("combat_hud.png", picture.rgba.data(), picture.width, picture.height, 3, true));

    // The model. Strip: 85 units wide centred on 160 (117.5 to 202.5) on the line y = 16:
    // marker 18 x 21 at 117.5, gold 21 x 27 at 135.5, plates 18 x 21 at 156.5 and 174.5, end
    // cap 10 x 21 at 192.5; 21-high pieces from y 5.46, the gold one from 0.914.
    std::vector<PlateBox> strip_plates = {{117.5f, 5.46f, 135.5f, 26.46f}, {135.5f, 0.914f, 156.5f, 27.914f},
                                           {156.5f, 5.46f, 174.5f, 26.46f}, {174.5f, 5.46f, 192.5f, 26.46f},
                                           {192.5f, 5.46f, 202.5f, 26.46f}};
    // Roster: slots 38 wide from x 86 + 38 i, 45 high from 205 - 22.625; end pieces 21 wide.
    std::vector<PlateBox> roster_plates = {{65, 182.375f, 86, 227.375f}, {238, 182.375f, 259, 227.375f}};
    for (int i = 0; i < 4; i++)
        roster_plates.push_back({86.0f + 38.0f * static_cast<float>(i), 182.375f, 124.0f + 38.0f * static_cast<float>(i), 227.375f});
    std::vector<PlateBox> areas;
    for (const auto* set : {&strip_plates, &roster_plates})
        for (const PlateBox& b : *set) areas.push_back({std::floor(b.x0) - 1, std::floor(b.y0) - 1, std::ceil(b.x1) + 1, std::ceil(b.y1) + 1});
    auto drawn = [&](uint32_t x, uint32_t y) { return MenusPictureTest::drawn(picture, x, y); };
    auto in_model = [&](uint32_t x, uint32_t y) {
        for (const PlateBox& b : areas)
            if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) return true;
        return false;
    };
    int outside = 0;
    for (uint32_t y = 0; y < 240; y++)
        for (uint32_t x = 0; x < 320; x++)
            if (drawn(x, y) && !in_model(x, y)) outside++;
    EXPECT_EQ(outside, 0) << "pixels drawn outside the strip's and the roster's plates";
    std::size_t k = 0;
    for (const auto* set : {&strip_plates, &roster_plates})
        for (const PlateBox& b : *set) {
            // The plate's middle third shows its picture.
            int seen = 0;
            const float w = b.x1 - b.x0, h = b.y1 - b.y0;
            for (uint32_t y = static_cast<uint32_t>(b.y0 + h / 3); y < static_cast<uint32_t>(b.y1 - h / 3); y++)
                for (uint32_t x = static_cast<uint32_t>(b.x0 + w / 3); x < static_cast<uint32_t>(b.x1 - w / 3); x++)
                    seen += drawn(x, y);
            EXPECT_GT(seen, 0) << "plate " << k;
            k++;
        }
    // The gold plate reaches above the others, the plain ones don't.
    bool gold_top = false, plain_top = false;
    for (uint32_t x = 137; x < 155; x++) gold_top = gold_top || drawn(x, 2);
    for (uint32_t x = 158; x < 173; x++) plain_top = plain_top || drawn(x, 2);
    EXPECT_TRUE(gold_top);
    EXPECT_FALSE(plain_top);
}

}  // namespace hudpicture
