// Treasure sparkles drawn through the real renderer: one chest straight ahead at depth 6 (a
// 16-unit sparkle at scale 1) and one far chest 4 units along x (the camera's right points to
// -x, so it lands left of centre), read back, written beside the test as a picture and
// compared with a model of the sparkle picture at its projected place.
#include <cmath>

#include "fixes/fixes.h"
#include "features/overlay/overlay_fixture.h"
#include "picture.h"
#include "recorder.h"
#include "render_to_ram.h"
#include "saves/saves.h"
#include "memory/memory.h"

namespace sparklepicture {
using namespace overlaytest;

constexpr uint32_t kColour = 0x80100000, kFrameList = 0x80400000, kList = 0x80410000;
constexpr uint32_t kMap = 0x80630000, kObjects = 0x80640000;
constexpr uint16_t kFill = 0x0843;

morva::FixesSettings g_settings;

class SparklePictureTest : public OverlayTest {};

TEST_F(SparklePictureTest, SparklesAtTheirProjectedPlaces) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    kit::ManualClock clock;  // t = 0: object i pulses at 0.8 + 0.2 sin(i)
    kit::ScopedClock scoped(clock);
    g_settings = {};
    g_settings.aspect_mode = 0;
    morva::FixesServices f;
    f.settings = [] { return g_settings; };
    morva::set_fixes_services(f);
    morva::reset_fixes();
    kit::Recorder rec;
    rec.at(0x800A42E8, "RayCastCollision", 4);
    morva::fair_play_rules().treasure_sparkle = true;
    morva::reset_ui_art_upload();
    kit::w8(game::mem::game_mode, 1);
    kit::w32(game::mem::map_record_word, kMap);
    kit::w32(kMap + 0x44, kObjects);
    kit::w16(kMap + 0x28, 2);
    // The camera 6 units behind the aim point, looking along +z at the chests' height.
    const float cam[6] = {0, 0.6f, -6, 0, 0.6f, 0};
    for (uint32_t i = 0; i < 3; i++) {
        kit::wf32(game::mem::camera_rig + 4 * i, cam[i]);
        kit::wf32(game::mem::sky_aim + 4 * i, cam[3 + i]);
    }
    const float chests[2][3] = {{0, 0, 0}, {4, 0, 14}};
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t o = kObjects + 108 * i;
        for (uint32_t k = 0; k < 3; k++) kit::wf32(o + 4 * k, chests[i][k]);
        kit::w16(o + 0x14, 0x8000);
        kit::w16(o + 0x16, 1);
        kit::w16(o + 0x3A, 4);
    }
    testing::internal::CaptureStdout();
    const uint32_t c = morva::draw_treasure_sparkle(kit::rdram(), &ctx_, kList);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sparkle: 2 shown (map 2 voxels)\n");
    testkit::pointSampleList(kit::rdram(), kList, c);
    const testkit::RamPicture picture =
        testkit::drawListToRam(kit::rdram(), kList, c, testkit::filledFrame(kColour, kFrameList, kFill));
    ASSERT_EQ(picture.width, 320u);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 2, true);

    const int index = morva::ui_art_index("sparkle");
    ASSERT_GE(index, 0);
    const morva::UiArt& art = morva::ui_art(index);
    // The model: the near sparkle 16 x 16 at (160 - 8, 120 - 8); the far one at
    // depth 20 (the chest is 20 units ahead of the camera),
    // 8 units wide times its pulse, centred on its projection.
    const float a = 4.0f / 3.0f;
    const float far_d = 20.0f, far_s = 8.0f * static_cast<float>(0.8 + 0.2 * std::sin(1.0));
    const float far_x = 160.0f + 120.0f * a * (-4.0f / (a * far_d * 0.41421357f)) - far_s / 2.0f;
    const float far_y = 120.0f - far_s / 2.0f;
    auto inside_far = [&](uint32_t x, uint32_t y) {
        return x + 1 >= far_x && x <= far_x + far_s + 1 && y + 1 >= far_y && y <= far_y + far_s + 1;
    };
    std::size_t near_lit = 0, near_wrong = 0, far_lit = 0, stray = 0;
    for (uint32_t y = 0; y < 240; y++)
        for (uint32_t x = 0; x < 320; x++) {
            const bool filled = picture.word(x, y) == kFill;
            if (x >= 152 && x < 168 && y >= 112 && y < 128) {
                const uint16_t texel = art.pixels[(y - 112) * art.width + (x - 152)];
                // A texel with its alpha bit set is blended over the fill; a clear one leaves it.
                if (texel & 1) {
                    near_lit += !filled;
                } else {
                    near_wrong += !filled;
                }
            } else if (inside_far(x, y)) {
                far_lit += !filled;
            } else {
                stray += !filled;
            }
        }
    std::size_t opaque = 0;
    for (uint32_t i = 0; i < 256u; i++) opaque += art.pixels[i] & 1;
    EXPECT_EQ(near_lit, opaque);
    EXPECT_EQ(near_wrong, 0u);
    EXPECT_GT(far_lit, 4u);
    EXPECT_EQ(stray, 0u);
    morva::fair_play_rules() = {};
    morva::set_fixes_services({});
    morva::reset_fixes();
}

}  // namespace sparklepicture
