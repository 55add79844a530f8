// A training page (screen kind 4): the character screen showing the member's skills and the
// training screen with the trainer's skills, its frame pictures and its three lines, drawn by
// the built renderer to RAM on the test program's Vulkan device (validation layers on), read
// back, written as a PNG and compared pixel by pixel with a model painted from what the widgets
// recorded: every picture at its place and size cut to its clip, and the glyph cells of every
// text (each pixel there either the text's colour or what lies beneath, glyphs starting at the
// text's x).
#include <algorithm>
#include <cmath>

#include "../gfx/image_data.h"
#include "character_screens_fixture.h"
#include "gfx/gfx.h"
#include "picture.h"
#include "render_to_ram.h"
#include "video/video.h"

namespace kittest {
namespace {

constexpr uint32_t kColourImage = 0x80700000, kFrameList = 0x80680000, kPixels = 0x80500000;
constexpr uint32_t kWidth = 320, kHeight = 240;
constexpr uint16_t kWhite = 0xFFFF;

struct Colour {
    float c[3];
};

class CharacterPictureTest : public CharacterScreensTest {
protected:
    void SetUp() override {
        CharacterScreensTest::SetUp();
        gfxtest::plant_image_drawing_data();
        kit::w16(game::gfx::width, kWidth);
        kit::w16(game::gfx::height, kHeight);
        const uint32_t sheet = kit::r32(font_ + 0x04);
        kit::w16(sheet + 0x08, 2);
        kit::w32(sheet + 0x14, pixels(kit::r16(sheet + 0x0A), kit::r16(sheet + 0x0C)));
        // The frame pictures kept clear of the rows: the glyph check reads texts on black.
        size_of(228, 150, 20);
        size_of(226, 160, 22);
        size_of(239, 60, 12);
        size_of(236, 40, 10);
        heap_start_ = heap_used();
    }
    uint32_t pixels(uint32_t w, uint32_t h) { return gfxtest::plant_pixels(next_pixels_, w, h, kWhite); }
    uint32_t picture(uint16_t id) override {
        const auto it = sizes_.find(id);
        const auto [w, h] = it != sizes_.end() ? it->second : std::pair<uint16_t, uint16_t>{8, 8};
        const uint32_t item = image_item(2, w, h, pixels(w, h));
        pictures_[item] = id;
        return item;
    }

    struct Text {
        int x0, y0, x1, y1;
        Colour colour;
        bool letters;  // the fixture's font has glyphs for letters only
        uint32_t glyph_pixels = 0;
        int first_x = 1 << 30;
    };
    // Pictures painted and texts noted in drawing order, each cut to its clip.
    void model(uint32_t root) {
        for (const kit::WidgetNode& n : kit::widget_tree(root)) {
            const int l = std::max<int>({n.clip_left, 0, n.x}), t = std::max<int>({n.clip_top, 0, n.y});
            if (n.image != 0) {
                const int r = std::min<int>({n.clip_right, int(kWidth), n.x + n.width});
                const int b = std::min<int>({n.clip_bottom, int(kHeight), n.y + n.height});
                const float a = n.alpha / 255.0f;
                const uint8_t rgb[3] = {n.red, n.green, n.blue};
                for (int py = t; py < b; py++)
                    for (int px = l; px < r; px++)
                        for (int c = 0; c < 3; c++) {
                            float& m = model_[size_t(py) * kWidth + px].c[c];
                            m = 255.0f * rgb[c] / 255.0f * a + m * (1.0f - a);
                        }
            } else if (!text_of(n.address).empty()) {
                const std::string t = text_of(n.address);
                texts_.push_back({n.x, n.y, n.x + width_of(n.address), n.y + 8,
                                  {{float(n.red), float(n.green), float(n.blue)}},
                                  std::any_of(t.begin(), t.end(), [](char c) { return c >= 'a' && c <= 'z'; })});
            }
        }
    }
    void compare(const testkit::RamPicture& picture) {
        uint32_t bad = 0;
        auto near = [](uint32_t got, const Colour& e) {
            for (int c = 0; c < 3; c++)
                if (std::abs(float((got >> (8 * c)) & 0xFF) - e.c[c]) > 12.0f) return false;
            return true;
        };
        for (uint32_t y = 0; y < kHeight; y++)
            for (uint32_t x = 0; x < kWidth; x++) {
                const uint32_t got = picture.rgba[size_t(y) * kWidth + x];
                const Colour& want = model_[size_t(y) * kWidth + x];
                Text* in = nullptr;
                for (Text& t : texts_)
                    if (int(x) >= t.x0 && int(x) < t.x1 && int(y) >= t.y0 && int(y) < t.y1) in = &t;
                if (in != nullptr && near(got, in->colour) && !near(got, want)) {
                    in->glyph_pixels++;
                    in->first_x = std::min(in->first_x, int(x));
                } else if (!near(got, want) && bad++ < 10) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got << std::dec
                                  << ", want about " << want.c[0] << " " << want.c[1] << " " << want.c[2];
                }
            }
        EXPECT_EQ(bad, 0u) << "pixels off the model";
        for (const Text& t : texts_) {
            if (!t.letters) continue;
            EXPECT_GE(t.glyph_pixels, 20u) << "text at (" << t.x0 << ", " << t.y0 << ") shows its glyphs";
            EXPECT_EQ(t.first_x, t.x0) << "text at (" << t.x0 << ", " << t.y0 << ") starts at its x";
        }
    }

    void model_panel(uint32_t panel);

    std::vector<Colour> model_ = std::vector<Colour>(size_t(kWidth) * kHeight, Colour{{0, 0, 0}});
    std::vector<Text> texts_;
    uint32_t next_pixels_ = kPixels;
};

// A panel's own pictures, then its rows (drawn from the row array), then the arrow pair's two.
void CharacterPictureTest::model_panel(uint32_t panel) {
    model(panel);
    for (uint32_t r : rows_of(panel)) model(r);
    const uint32_t pair = kit::r32(panel + 0x84);
    if (pair == 0) return;
    const uint32_t arrows = kit::r32(pair + wf::class_data);
    model(kit::r32(arrows + 0));
    model(kit::r32(arrows + 4));
}

TEST_F(CharacterPictureTest, TrainingPageOfSkills) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const auto m = members(1, 900, 500);
    kit::w8(kShown, 0);
    kit::w8(kKind, 4);
    const uint32_t trainer = kit::call(game::operator_new, 16).u32();
    kit::w32(kTrainerSkills, trainer);
    skills_[trainer].rank = {{2, 5}, {7, 3}, {256 + 1, 4}};
    skills_[kit::r32(m[0] + 0x1C)].rank = {{2, 1}, {7, 2}};
    skills_[kit::r32(m[0] + 0x1C)].experience = {{2, 100}, {7, 200}};
    kit::wf32(0x800CFF00, 1.0f);
    kit::w32(kTrainerSpells, 0);
    set_text(494, "cost %d");
    set_text(495, "left %d");
    set_text(520, "gold %d");
    const uint32_t owner = character_screen(4, 1);
    const uint32_t training = kit::call(game::TrainingScreenInit, new_widget(184), owner, 1).u32();
    kit::call(game::TrainingScreenSyncOwner, training);
    for (uint32_t root : {owner, training}) kit::call(kit::r32(kit::r32(root + wf::vtable) + 8 * 5 + 4), root);

    const uint32_t start = 0x80400000;
    uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kWidth, kHeight).u32();
    end = kit::call(cfn::alt_render, owner, end, 0, 0, kWidth, kHeight).u32();
    end = kit::call(cfn::alt_render, training, end, 0, 0, kWidth, kHeight).u32();
    kit::w32(end, 0xDF000000);
    kit::w32(end + 4, 0);
    testkit::RamFrame ram;
    ram.colourAddress = kColourImage;
    ram.fillWord = 0x00010001;
    ram.frameListAddress = kFrameList;
    const testkit::RamPicture picture = testkit::drawListToRam(kit::rdram(), start, ram);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 2, true);

    model_panel(kit::r32(owner + 0x7C + 4));
    for (uint32_t c : kit::widget_children(training)) {
        if (c == kit::r32(training + 0x88) || c == kit::r32(training + 0x8C)) {
            model_panel(c);
        } else {
            model(c);
        }
    }
    EXPECT_EQ(text_of(kit::r32(training + 0xA8)), "cost 100");
    EXPECT_EQ(text_of(kit::r32(training + 0xB0)), "left 900");
    compare(picture);
    kit::call(cfn::tr_destroy, training, 3);
    destroy(owner);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

}  // namespace
}  // namespace kittest
