// The options overlay (15 rows, scrolled to its end) and the versions window drawn through the
// real renderer, read back, written beside the tests as pictures and compared with a model of
// their items at the places the layout gives them: every lit pixel inside one of the items'
// boxes, every item lighting some of its box.
#include <cmath>
#include <vector>

#include "indicators_fixture.h"
#include "picture.h"
#include "render_to_ram.h"
#include "saves/pak.h"
#include "memory/memory.h"

namespace optionspicture {
using namespace indicators;
namespace fe = morva::front_end;

// Builds an overlay's command list, renders it into console memory over a plain background and
// checks the pixels against boxes worked out from the layout. Each test sets the overlay's state,
// draws from kList, passes the end to render() and gives the picture with its boxes to compare().
// The boxes are computed here from picture sizes and ink widths, so a layout change in the overlay
// has to be repeated in this arithmetic. Without a Vulkan device the tests skip.
constexpr uint32_t kColour = 0x80100000, kFrameList = 0x80480000;
constexpr uint32_t kRoot = 0x80600000, kData = 0x80600100, kMenu = 0x80600200, kEntry = 0x80600300,
                   kWindow = 0x80600400;
// The background value. compare() takes a pixel that still holds it as untouched, so drawing in
// exactly this colour would go unseen.
constexpr uint16_t kFill = 0x0843;

bool g_values[15];
std::vector<fe::SettingRow> rows(int) {
    static const char* const labels[] = {"rc_vsync", "rc_fps", "rc_widescreen"};
    std::vector<fe::SettingRow> out(15);
    for (int i = 0; i < 15; i++) {
        out[static_cast<std::size_t>(i)].label = labels[i % 3];
        out[static_cast<std::size_t>(i)].value = &g_values[i];
    }
    return out;
}

struct Box {
    const char* what;
    float x0, y0, x1, y1;
};

class OptionsPictureTest : public IndicatorTest {
protected:
    testkit::RamPicture render(uint32_t end) {
        testkit::pointSampleList(kit::rdram(), kList, end);
        return testkit::drawListToRam(kit::rdram(), kList, end, testkit::filledFrame(kColour, kFrameList, kFill));
    }
    // Every lit pixel in a box (one pixel of slack for filtering), every box lit somewhere.
    void compare(const testkit::RamPicture& p, const std::vector<Box>& boxes) {
        // Hits are counted per box and not per pixel: the scroll thumb lies inside the bar, so its
        // pixels must count for both.
        std::vector<std::size_t> lit(boxes.size());
        std::size_t stray = 0;
        for (uint32_t y = 0; y < p.height; y++)
            for (uint32_t x = 0; x < p.width; x++) {
                if (p.word(x, y) == kFill) continue;
                bool in = false;
                for (std::size_t i = 0; i < boxes.size(); i++) {
                    const Box& b = boxes[i];
                    // The slack applies on both sides: a box from 292 to 294 accepts columns 291
                    // to 295.
                    if (x + 1 >= b.x0 && x <= b.x1 + 1 && y + 1 >= b.y0 && y <= b.y1 + 1) {
                        lit[i]++;
                        in = true;
                    }
                }
                // Adds one for a pixel that no box accepted.
                stray += !in;
            }
        EXPECT_EQ(stray, 0u);
        for (std::size_t i = 0; i < boxes.size(); i++) EXPECT_GT(lit[i], 0u) << boxes[i].what;
    }
    // Covers the whole picture and not just its ink, so transparent margins lie inside the box.
    // The scale applies to the size only; x and y are the final top left corner.
    static Box art_box(const char* what, const char* name, float x, float y, float scale = 1.0f) {
        const morva::UiArt& a = morva::ui_art(morva::ui_art_index(name));
        return {what, x, y, x + a.width * scale, y + a.height * scale};
    }
};

TEST_F(OptionsPictureTest, FifteenRowsScrolledToTheEnd) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    morva::options_pieces().build_rows = rows;
    kit::w32(game::mem::smode_main_window, kRoot);
    kit::w32(kRoot + 0x40, kData);
    kit::w32(kData, kMenu);
    kit::w32(kEntry + 0x10, kWindow);
    // The state is written as if the overlay had been open for a while: fade at 255 and a previous
    // button word of 0 in place of -1. One draw then gives the finished picture without running
    // the fade.
    fe::InGameSettingsState& s = fe::ingame_settings();
    s.open = 1;
    s.menu_s2 = kMenu;
    s.menu_s0 = kEntry;
    s.menu_word = kWindow;
    s.previous = 0;
    s.fade = 255;
    morva::options_overlay().selected[0] = 14;
    // Alternating values put both the on and the off picture on screen.
    for (int i = 0; i < 15; i++) g_values[i] = i % 2;
    const uint32_t end = morva::draw_options_overlay(kit::rdram(), &ctx_, kList);
    ASSERT_GT(end, kList);
    // Ten rows fit, so selecting row 14 scrolls to 14 - 9 = 5 and rows 5 to 14 are shown.
    EXPECT_EQ(morva::options_overlay().scroll[0], 5);
    const testkit::RamPicture picture = render(end);
    ASSERT_EQ(picture.width, 320u);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 2, true);

    std::vector<Box> boxes;
    const morva::UiArt& l = morva::ui_art(morva::ui_art_index("rc_title_l"));
    // The title's two halves meet at x 181, so the left one starts its own width before that.
    boxes.push_back(art_box("title left", "rc_title_l", 181.0f - l.width, 23));
    boxes.push_back(art_box("title right", "rc_title_r", 181, 23));
    static const char* const labels[] = {"rc_vsync", "rc_fps", "rc_widescreen"};
    for (int i = 5; i < 15; i++) {
        // The first visible row, 5, is at 54 and the last, 14, at 54 + 9 * 14 = 180.
        const float y = 54.0f + 14.0f * static_cast<float>(i - 5);
        boxes.push_back(art_box("label", labels[i % 3], 76, y));
        const char* v = i % 2 ? "rc_on" : "rc_off";
        // Values are aligned on the right at 286 by their ink, since the picture may be wider than
        // what is visible in it.
        const float ink = static_cast<float>(morva::ui_art_ink_width(morva::ui_art_index(v)));
        boxes.push_back(art_box("value", v, 286.0f - ink, y));
    }
    boxes.push_back({"bar", 292, 55, 294, 191});
    const float t = morva::thumb_length(15);
    // At the end of the list the thumb touches the track's foot at 191 and, being 90.67 long,
    // starts at 100.33.
    boxes.push_back({"thumb", 292, 191 - t, 294, 191});
    const int change = morva::ui_art_index("rc_hint_change"), back = morva::ui_art_index("rc_hint_back");
    const float wc = static_cast<float>(morva::ui_art_ink_width(change)), wb = static_cast<float>(morva::ui_art_ink_width(back));
    // The two hints, at 0.85 of their size with a gap of 24, are centred on 181: half their widths
    // and half the gap go to the left. hints_top() gets 10, the rows on screen, and not the 15 in
    // the list.
    const float x0 = 181.0f - 0.85f * (wc + wb) / 2.0f - 12.0f, y0 = morva::hints_top(10);
    boxes.push_back(art_box("change hint", "rc_hint_change", std::round(x0), std::round(y0 + morva::ui_art(change).height * 0.075f), 0.85f));
    boxes.push_back(art_box("back hint", "rc_hint_back", std::round(x0 + 0.85f * wc + 24.0f),
                            std::round(y0 + morva::ui_art(back).height * 0.075f), 0.85f));
    compare(picture, boxes);
}

TEST_F(OptionsPictureTest, VersionsWindowWithOnlyTheOriginalStored) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    // With a null font pointer the credit line isn't drawn, so it needs no box below.
    kit::w32(game::mem::game_font_pointer, 0);  // the credit line needs the cartridge's font
    morva::open_versions_window(0, morva::pak::now_ns());
    uint32_t end = kList;
    // Five steps bring the window to full alpha, which is checked before rendering. Each draw
    // starts again at kList, so only the last list is rendered.
    for (int i = 0; i < 5; i++) {
        step();
        end = morva::draw_versions_window(kit::rdram(), kList);
    }
    ASSERT_EQ(morva::versions_window().alpha, 255);
    const testkit::RamPicture picture = render(end);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 2, true);

    std::vector<Box> boxes;
    boxes.push_back({"panel", 60, 52, 260, 170});  // the framed panel with its caps
    for (int j = 0; j < 4; j++) {
        static const char* const captions[] = {"rc_dd_1", "vw_patch", "vw_plus", "vw_vantor"};
        // Captions are 13.5 apart, at 90, 103.5, 117 and 130.5.
        boxes.push_back(art_box("caption", captions[j], 92, 90.0f + 13.5f * static_cast<float>(j)));
    }
    const int choose = morva::ui_art_index("dlg_choose");
    const float wc = static_cast<float>(morva::ui_art_ink_width(choose));
    const float wb = static_cast<float>(morva::ui_art_ink_width(morva::ui_art_index("dlg_back")));
    // Centred on 160 with a gap of 12 between the hints. Unlike in the options overlay, these
    // places are not rounded.
    const float x0 = 160.0f - (0.85f * (wc + wb) + 12.0f) / 2.0f;
    boxes.push_back(art_box("choose hint", "dlg_choose", x0, 158.325f, 0.85f));
    boxes.push_back(art_box("back hint", "dlg_back", x0 + 0.85f * wc + 12.0f, 158.325f, 0.85f));
    compare(picture, boxes);
}

TEST_F(OptionsPictureTest, ToastCentredAtTheTop) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    // Stand-ins for the game's drawing: its 2-D state set-up is the sprite mode, and a text
    // run is one box of the panel body picture as wide as the measured text and 8 high.
    kit::Recorder game;
    game.at(0x8009A814, "BeginImageDrawing", 4, [](uint8_t* rdram, recomp_context* c) {
        return morva::emit_sprite_mode(rdram, kit::arg_u32(c, 0), 0xFFFFFFFFu);
    });
    game.at(0x800AA6E8, "FontDrawText", 7, [this](uint8_t* rdram, recomp_context* c) {
        const uint32_t cell = kit::arg_u32(c, 1);
        const int box = morva::ui_art_index("tp_body");
        const morva::UiArt& a = morva::ui_art(box);
        // Dividing by the picture's own size turns the wanted width and height into scales: 120
        // wide and 8 high whatever the picture measures.
        kit::w32(cell, morva::draw_ui_art(rdram, kit::r32(cell), box, static_cast<float>(kit::arg_u32(c, 3)),
                                          static_cast<float>(kit::arg_u32(c, 4)), text_width_ / float(a.width),
                                          8.0f / float(a.height)));
        return 0u;
    });
    morva::upload_ui_art(kit::rdram());
    text_width_ = 120;
    morva::show_toast("Saved", 2500);
    const uint32_t end = morva::draw_notices(kit::rdram(), &ctx_, kList);
    ASSERT_GT(end, kList);
    const testkit::RamPicture picture = render(end);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 2, true);
    // A text 120 wide centred on 160 runs from 100 to 220, and 8 high from 9 to 17; the box allows
    // half a pixel more on the right and at the bottom.
    compare(picture, {{"toast", 100, 9, 220.5f, 17.5f}});
}

}  // namespace optionspicture
