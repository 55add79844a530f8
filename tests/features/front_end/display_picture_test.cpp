// The Display screen drawn to RAM by the test kit's renderer and written as a PNG: the rows'
// pictures (planted white, so each shows as its row's tint) and values at their places, the
// texts as glyph blocks of their colour, compared with a model of rows, values and texts at
// the screen's positions over a black frame.
#include <cmath>

#include "screen_picture_fixture.h"
#include "render_to_ram.h"
#include "settings.h"

namespace fetest {
namespace {

class DisplayPictureTest : public ScreenPictureTest {
protected:
    kit::TempDir dir;
    void SetUp() override {
        ScreenPictureTest::SetUp();
        morva::settings::reset_for_test();
        morva::settings::load(dir.path());
        morva::FrontEndServices s = script_services();
        morva::settings::fill_setting_services(s.settings, s.renderer);
        morva::set_front_end_services(s);
        fe::UiArtTable t = white_art_table();
        t.ink_width = [](int index) {
            for (const auto& [name, v] : g_art)
                if (std::get<0>(v) == index) return static_cast<uint32_t>(std::get<1>(v));
            return 0u;
        };
        fe::set_ui_art_table(t);
    }
    void TearDown() override {
        morva::settings::reset_for_test();
        ScreenPictureTest::TearDown();
    }
};

TEST_F(DisplayPictureTest, RowsAndValuesAtTheirPlaces) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const auto rows = fe::build_settings_rows(1);
    int index = 0;
    for (const auto& r : rows) g_art[r.label] = {index++, 40, 8};
    for (const char* v : {"rc_on", "rc_off", "rc_windowed", "rc_borderless", "rc_fr_240", "rc_dd_3", "rc_res_1080", "rc_x4"})
        g_art[v] = {index++, 16, 8};
    fe::display_screen().open = true;
    uint32_t end = kStart;
    for (int i = 0; i < 6; i++) end = fe::draw_display_screen(rdram(), ctx(), kStart);
    ASSERT_EQ(fe::display_screen().fade, 255);
    const testkit::RamPicture picture = picturetest::draw_to_ram(kStart, end, 0x00010001);

    picturetest::PictureModel model(320, 240, picturetest::kBlack);
    const picturetest::Colour text{{0xF2, 0xE6, 0xC8}};
    const picturetest::Colour highlight = colour_of(pulse(fe::display_screen().frame));
    for (int i = 0; i < 10; i++) {
        const float y = 58.0f + 12.5f * static_cast<float>(i);
        const int top = static_cast<int>(std::floor(y)), bottom = static_cast<int>(std::ceil(y)) + 8;
        const picturetest::Colour& c = i == 0 ? highlight : text;
        model.text(54, top, 54 + 40, bottom, c, 40 * 7);
        model.text(266 - 16, top, 266, bottom, c, 16 * 7);
    }
    // The title and the prompt: glyph blocks inside their lines, nothing asked of each pixel.
    model.text(100, 30, 220, 42, {{0xE8, 0xC0, 0x60}}, 0, 1.0f, false);
    model.text(40, 182, 280, 192, text, 0, 1.0f, false);
    model.compare(picture);
}

// The stand-alone controls page (layout 1): each shown row's label and two bindings as glyph
// blocks starting at their columns, the selected row in the pulse colour, an unbound slot dim.
TEST_F(DisplayPictureTest, ControlsPageColumns) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    morva::FrontEndServices s = morva::front_end_services();
    s.controls.binding = [](int action, int slot) { return slot == 0 ? 0x00040001u : 0u; };
    s.controls.binding_name = [](uint32_t w) { return w == 0 ? std::string("-") : std::string("Key"); };
    s.controls.action_label = [](int) { return "Label"; };
    morva::set_front_end_services(s);
    fe::ControlsPageHost host{1, 0, false, 0, 0};
    uint32_t end = kStart;
    for (int i = 0; i < 6; i++) {
        end = kStart;
        fe::draw_controls_page(rdram(), ctx(), end, host, fe::MenuInput{});
    }
    ASSERT_EQ(host.fade, 255);
    const testkit::RamPicture picture = picturetest::draw_to_ram(kStart, end, 0x00010001);

    picturetest::PictureModel model(320, 240, picturetest::kBlack);
    const picturetest::Colour normal{{0xF2, 0xE6, 0xC8}}, dim{{0x8C, 0x84, 0x70}};
    const picturetest::Colour highlight = colour_of(pulse(host.frame));
    for (int i = 0; i < 12; i++) {
        const float y = 56.0f + 9.6f * static_cast<float>(i);
        const int top = static_cast<int>(std::floor(y)) - 1, bottom = static_cast<int>(std::ceil(y)) + 7;
        model.text(54, top, 54 + 20, bottom, i == 0 ? highlight : normal, 20);
        model.text(152, top, 152 + 14, bottom, i == 0 ? highlight : normal, 20);
        model.text(212, top, 212 + 8, bottom, dim, 10);
    }
    model.text(120, 30, 200, 42, {{0xE8, 0xC0, 0x60}}, 0, 1.0f, false);  // the title
    model.text(220, 32, 270, 44, normal, 0, 1.0f, false);                // "1 / 28"
    model.text(40, 171, 280, 184, normal, 0, 1.0f, false);               // the prompt
    model.compare(picture);
}

}  // namespace
}  // namespace fetest
