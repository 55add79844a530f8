// The combat HUD at its sixtieth frame drawn through the renderer (rendered to RAM on the test
// program's Vulkan device): the frames, portraits, radar and bars as the game's own drawing
// calls put them in the display list, every pixel of the hit-point bars against the bars'
// rules, and the picture written under the test's name.
#include <gtest/gtest.h>

#include "gfx/gfx.h"
#include "hud_fixture.h"
#include "picture.h"
#include "render_to_ram.h"
#include "memory/memory.h"

namespace hudtest {
namespace {

constexpr uint32_t kColourImage = 0x80700000, kFrameList = 0x80680000, kList = 0x80600000, kPixels = 0x80500000;
constexpr uint32_t kWidth = 320, kHeight = 240;

class HudPictureTest : public HudTest {
protected:
    HudPictureTest() { record_drawing_ = false; }
    void SetUp() override {
        HudTest::SetUp();
        // The image drawing's constants: a 320 x 240 screen, 10.2 corners, 1:1 steps.
        kit::wf32(0x800D5524, 320.0f);
        kit::wf32(0x800D5528, 240.0f);
        kit::wf32(0x800D552C, 4.0f);
        kit::wf32(0x800D5530, 1024.0f);
        kit::wf32(0x800D5588, 4.0f);
        kit::wf32(0x800D55DC, 1.0f);
        kit::wf32(0x800D55E0, 1024.0f);
        for (uint32_t i = 0; i < 4; i++) kit::wf32(game::mem::image_thresholds + 4 * i, 2147483648.0f);
        // The tint texture: 8 x 8 IA8, white and opaque.
        for (uint32_t i = 0; i < 64; i++) kit::w8(game::mem::gfx_tint_texture + i, 0xFF);
    }
    uint16_t picture_format() override { return 2; }  // 16-bit RGBA
    // Each picture a solid colour by kind, below 16 MiB where the renderer reads.
    uint32_t pixel_source(uint32_t id, uint16_t w, uint16_t h) override {
        const uint32_t at = next_pixels_;
        next_pixels_ += (2u * w * h + 15u) & ~15u;
        uint16_t colour = 0x4211;                       // portraits: grey-blue
        if (id == 454 || id == 455) colour = 0xC631;     // frames: light grey
        if (id == 27) colour = 0x0843;                   // radar background: dark
        if (id == 365) colour = 0x8001;                  // out overlay: dark red
        if (id == 223 || id == 451) colour = 0x2109;
        for (uint32_t i = 0; i < uint32_t(w) * h; i++) kit::w16(at + 2 * i, colour);
        return at;
    }
    uint32_t next_pixels_ = kPixels;
};

// A channel of a 16-bit pixel as 5 bits.
uint32_t channel(uint32_t word, int c) { return (word >> (11 - 5 * c)) & 31u; }

TEST_F(HudPictureTest, TheHudAtFrameSixty) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    make_party(4);
    make_foes(12);
    uint32_t combatants[16];
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t ch = i < 4 ? members_[i] : character(static_cast<uint16_t>(0x231 + i - 4));
        combatants[i] = combatant(static_cast<uint8_t>(i), ch);
        // Full hit points, except every third combatant, who has none left.
        hp_[ch] = i % 3 == 2 ? std::pair<uint32_t, uint32_t>{0, 25} : std::pair<uint32_t, uint32_t>{25, 25};
    }
    // Radar actors around the leader: the party, foes near and far.
    kit::w16(kActorCount, 12);
    for (uint32_t i = 0; i < 12; i++) {
        const uint32_t a = actors_ + kActorBytes * i;
        kit::w16(a + 2, 1);
        kit::wf32(a + 0x68, 20.0f * float(int(i % 5) - 2));
        kit::wf32(a + 0x70, 30.0f * float(int(i / 3) - 1) + (i > 9 ? 200.0f : 0.0f));
        kit::w8(a + 0x70A, i < 4);
    }
    open();
    for (uint32_t i = 0; i < 16; i++)
        enter(kit::r16(kit::r32(combatants[i] + 0x40)), static_cast<uint8_t>(i), i >= 4);
    kit::call(game::CombatHudBeaten, 0x232, 5);
    uint32_t end = 0;
    for (int f = 0; f < 60; f++) end = frame(1, kList);
    kit::w32(end, 0xDF000000);
    kit::w32(end + 4, 0);

    testkit::RamFrame ram;
    ram.colourAddress = kColourImage;
    ram.width = kWidth;
    ram.height = kHeight;
    ram.fillWord = 0x00010001;
    ram.frameListAddress = kFrameList;
    const testkit::RamPicture picture = testkit::drawListToRam(kit::rdram(), kList, ram);
    ASSERT_EQ(picture.words.size(), size_t(kWidth) * kHeight);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 2, true);

    // Every bar: black from its box's top, the health colour (green at full hit points, one
    // red row at none) from the filled height up. The bars are opaque (alpha 255), which the
    // blender weighs by its top five bits: what lies beneath may show through by one step.
    for (uint32_t e = 0; e < roster(); e++) {
        if (state(e) != 2 && state(e) != 3) continue;
        SCOPED_TRACE(e);
        const Box b = content_box(slot_of(e));
        const int32_t x = state(e) == 2 ? b.x + kPartyOffset : b.x - 5;
        const uint32_t i = kit::r8(entry(e) + kIndex);
        const bool none = i % 3 == 2;
        const int32_t bottom = b.y + b.h, top = none ? bottom - 1 : b.y;
        for (int32_t y = b.y; y < bottom; y++)
            for (int32_t px = x; px < x + 3; px++) {
                const uint32_t word = picture.word(uint32_t(px), uint32_t(y));
                const uint32_t r = channel(word, 0), g = channel(word, 1), bl = channel(word, 2);
                uint32_t lit = 3, want = 0;  // the channel that shows the health colour
                if (y >= top) lit = none ? 0 : 1, want = 31;
                for (int c = 0; c < 3; c++) {
                    const uint32_t v = c == 0 ? r : c == 1 ? g : bl;
                    if (uint32_t(c) == lit) {
                        ASSERT_GE(v, want - 1) << px << ", " << y << " channel " << c;
                    } else {
                        ASSERT_LE(v, 1u) << px << ", " << y << " channel " << c;
                    }
                }
            }
    }
    // The radar's centre holds the leader's dot; the middle of the screen nothing.
    EXPECT_NE(channel(picture.word(274, 199), 0) + channel(picture.word(274, 199), 1), 0u);
    EXPECT_EQ(picture.word(160, 60) & 0xFFFEu, 0u);
}

}  // namespace
}  // namespace hudtest
