// The combat log lines drawn through the real renderer, with a stand-in for the game's text
// drawing that puts each character down as a 4 x 4 block tinted by the font's colour word: the
// blocks read back at the pen positions of a model, the newest line in its full colour, the
// oldest faded, and their black shadows beside them; a picture beside the test.
#include <cmath>
#include <vector>

#include "fixes/fixes.h"
#include "features/overlay/overlay_fixture.h"
#include "picture.h"
#include "recorder.h"
#include "render_to_ram.h"
#include "memory/memory.h"

namespace logpicture {
using namespace overlaytest;

constexpr uint32_t kColour = 0x80100000, kFrameList = 0x80400000, kList = 0x80410000;
constexpr uint32_t kFont = 0x80660000, kBlock = 0x80670000;
constexpr uint16_t kFill = 0x0843;

morva::FixesSettings g_settings;
std::vector<morva::CombatLogLine> g_lines;

class CombatLogPictureTest : public OverlayTest {};

TEST_F(CombatLogPictureTest, LinesAndShadowsAtTheirPenPositions) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    g_settings = {};
    g_settings.aspect_mode = 0;
    morva::FixesServices f;
    f.settings = [] { return g_settings; };
    morva::set_fixes_services(f);
    // Five lines of three characters: the oldest green, the others red.
    g_lines.clear();
    for (int i = 0; i < 5; i++) g_lines.push_back({{"abc", i == 0 ? 0x00FF00u : 0xFF0000u}});
    morva::CombatLogServices& s = morva::combat_log_services();
    s.line_count = [] { return g_lines.size(); };
    s.line = [](std::size_t i) -> const morva::CombatLogLine* { return &g_lines[i]; };
    kit::w32(game::mem::game_font_pointer, kFont);
    for (uint32_t i = 0; i < 16; i++) kit::w16(kBlock + 2 * i, 0xFFFF);  // white, opaque
    kit::Recorder rec;
    rec.at(0x8009A814, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* c) { return kit::arg_u32(c, 0); });
    rec.at(0x800AA5D4, "FontSelectSheet", 2);
    rec.at(0x800AB308, "FontTextWidth", 4, [](uint8_t*, recomp_context*) { return 10u; });  // pen steps 7
    rec.at(0x800AA6E8, "FontDrawText", 7, [](uint8_t* rdram, recomp_context* c) {
        const uint32_t cell = kit::arg_u32(c, 1);
        uint32_t at = kit::r32(cell);
        const float x = static_cast<float>(static_cast<int32_t>(kit::arg_u32(c, 3)));
        const float y = static_cast<float>(static_cast<int32_t>(kit::arg_u32(c, 4)));
        at = morva::emit_sprite_mode(rdram, at, kit::r32(kFont + 0x1C));
        at = morva::emit_textured_rect(rdram, at, kBlock, 4, 4, x, y - 4.0f, 1.0f, 1.0f);
        kit::w32(cell, at);
        return 0u;
    });

    const uint32_t c = morva::draw_combat_log_lines(kit::rdram(), &ctx_, kList, 240.0f, false);
    const testkit::RamPicture picture =
        testkit::drawListToRam(kit::rdram(), kList, c, testkit::filledFrame(kColour, kFrameList, kFill));
    ASSERT_EQ(picture.width, 320u);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 3, true);
    morva::set_fixes_services({});

    auto channel = [](uint32_t word, int shift) { return static_cast<int>(word >> shift & 31); };
    // The model: x0 = 55.5 (pen 56, steps of 7), bottom 175, baselines 138, 144, 152, 158,
    // 166 (137.5 + 7k to the nearest even integer), each block the 4 rows above its baseline.
    const int baselines[] = {138, 144, 152, 158, 166};
    std::vector<bool> glyph(320 * 240, false);
    for (int line = 0; line < 5; line++)
        for (int k = 0; k < 3; k++) {
            const int x = 56 + 7 * k, y = baselines[line] - 4;
            for (int dy = 1; dy < 3; dy++)
                for (int dx = 1; dx < 3; dx++) {
                    SCOPED_TRACE(testing::Message() << "line " << line << " char " << k);
                    const uint32_t got = picture.word(x + dx, y + dy);
                    glyph[(y + dy) * 320 + x + dx] = true;
                    if (line == 0) {
                        // Green at alpha 205 over the shadow: about 0.8 of full green.
                        EXPECT_LE(channel(got, 11), 2);
                        EXPECT_GE(channel(got, 6), 22);
                        EXPECT_LE(channel(got, 6), 27);
                    } else {
                        EXPECT_GE(channel(got, 11), 30);  // full red
                        EXPECT_LE(channel(got, 6), 1);
                    }
                }
        }
    // Shadows: dark pixels (below the fill) next to the blocks; nothing away from the lines.
    std::size_t shadow = 0, stray = 0;
    for (uint32_t y = 0; y < 240; y++)
        for (uint32_t x = 0; x < 320; x++) {
            const uint32_t got = picture.word(x, y);
            if (got == kFill || glyph[y * 320 + x]) continue;
            const bool near_lines = x >= 55 && x <= 56 + 7 * 2 + 6 && y >= 133 && y <= 168;
            if (!near_lines) {
                stray++;
            } else if (channel(got, 11) == 0 && channel(got, 6) <= 1 && channel(got, 1) == 0) {
                shadow++;
            }
        }
    EXPECT_EQ(stray, 0u);
    EXPECT_GT(shadow, 15u * 3u);
}

}  // namespace logpicture
