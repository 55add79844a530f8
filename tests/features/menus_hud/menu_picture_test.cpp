// A field pop-up's frame and a shop frame with its item card drawn through the real renderer
// to RAM with the built-in pictures, compared with a model of the frame, tabs, chips, bars,
// title and card at their page positions (texts are left out: no font is planted).
#include <vector>

#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "menus_picture_fixture.h"
#include "overlay/overlay.h"
#include "recorder.h"

namespace menu_picture {

using namespace mhtest;

struct Box {
    float x0, y0, x1, y1;
};

class MenuPicture : public MenusPictureTest {
protected:
    void SetUp() override {
        MenusPictureTest::SetUp();
        morva::reset_fixes();
        morva::front_end::reset_front_end();
        mh::menu_page() = {0, 0, 1, 1, 255};
        morva::upload_ui_art(kit::rdram());
        morva::front_end::set_ui_art_table(morva::overlay_ui_art_table());
    }
    void TearDown() override {
        morva::reset_fixes();
        morva::front_end::reset_front_end();
        morva::front_end::set_ui_art_table({});
        MenusPictureTest::TearDown();
    }
    // Pixels drawn outside the model (one pixel of rounding allowed at each edge), and the
    // model boxes in which nothing shows.
    static void compare(const testkit::RamPicture& picture, const std::vector<Box>& model, std::size_t must_show) {
        auto drawn = [&](uint32_t x, uint32_t y) { return MenusPictureTest::drawn(picture, x, y); };
        int outside = 0;
        for (uint32_t y = 0; y < 240; y++)
            for (uint32_t x = 0; x < 320; x++) {
                if (!drawn(x, y)) continue;
                bool in = false;
                for (const Box& b : model) in = in || (x + 1 >= b.x0 && x < b.x1 + 1 && y + 1 >= b.y0 && y < b.y1 + 1);
                if (!in) outside++;
            }
        EXPECT_EQ(outside, 0);
        for (std::size_t k = 0; k < must_show && k < model.size(); k++) {
            bool any = false;
            for (uint32_t y = static_cast<uint32_t>(model[k].y0); y < model[k].y1 && !any; y++)
                for (uint32_t x = static_cast<uint32_t>(model[k].x0); x < model[k].x1 && !any; x++) any = drawn(x, y);
            EXPECT_TRUE(any) << "box " << k;
        }
    }
};

TEST_F(MenuPicture, PopupFrameAroundASmallBox) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    kit::Recorder rec;
    rec.at(0x8009A814, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* c) { return kit::arg_u32(c, 0); });
    const uint32_t menu = put(0x80), popup = put(0x80);
    kit::w32(0x800D9558, menu);
    for (uint32_t w : {menu, popup}) {
        recomp::set_gpr32(&ctx_, reg::s0, w);
        morva::morva_field_popups(kit::rdram(), &ctx_);
    }
    const uint32_t box = put(0x80), image = put(16);
    kit::w16(image + 0x0A, 1);
    kit::w16(image + 0x0C, 1);
    kit::w32(box + 0x6C, image);
    kit::w16(box + 0x60, 100);
    kit::w16(box + 0x62, 100);
    kit::w16(box + 0x74, 20);
    kit::w16(box + 0x72, 10);
    kit::w32(box + 0x58, 0xFFFFFFFF);
    recomp::set_gpr32(&ctx_, reg::a0, box);
    recomp::set_gpr32(&ctx_, reg::a1, kList);
    ASSERT_EQ(game::morva_image_widget_draw(kit::rdram(), &ctx_), 1u);
    const auto picture = render(static_cast<uint32_t>(ctx_.gpr[reg::v0]), 1);
    ASSERT_EQ(picture.width, 320u);
    // The 34 by 34 frame centred on (110, 105): its four corner cells show.
    compare(picture, {{93, 88, 109, 104}, {111, 88, 127, 104}, {93, 106, 109, 122}, {111, 106, 127, 122}, {93, 88, 127, 122}},
            4);
}

TEST_F(MenuPicture, ShopFrameWithDetails) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    kit::Recorder rec;
    rec.at(0x8009A814, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* c) { return kit::arg_u32(c, 0); });
    rec.at(0x80044F10, "GetItemImage", 2);
    rec.at(0x80083450, "LoadTextTable", 2);
    mh::MenuDrawState s;
    s.shop = true;
    s.tab_count = 3;
    s.details_on = true;
    s.selected_row = 0;
    for (int i = 0; i < 3; i++) {
        mh::MenuRow r;
        r.name = "x";
        r.item_id = 0x0C01 + i;
        s.rows.push_back(std::move(r));
    }
    uint32_t extra = 0;
    uint32_t c = mh::draw_menu(kit::rdram(), &ctx_, kList, s, extra);
    // The card for a ring in the pack.
    const uint32_t screen = put(0x90), widget = put(0x80), data = put(0x40), array = put(8), entry = put(0x90), ring = put(0x30);
    kit::w16(ring, 0x0C01);
    kit::w32(entry + 0x7C, ring);
    kit::w8(entry + 0x81, 0xFF);
    kit::w32(array, entry);
    kit::w32(data + 0x18, array);
    kit::w16(data + 0x20, 1);
    kit::w32(widget + 0x40, data);
    kit::w32(screen + 0x80, widget);
    c = mh::draw_item_details(kit::rdram(), &ctx_, c, screen);
    const auto picture = render(c, 2);
    ASSERT_EQ(picture.width, 320u);
    std::vector<Box> model;
    const float x0 = (7 - 3) * 7.8f + 172;
    for (int i = 0; i < 3; i++) model.push_back({x0 + 15.6f * i, 99, x0 + 15.6f * i + 14.8f, i == 0 ? 113.0f : 112.0f});
    model.push_back({161, 115.5f, 197, 123.5f});     // the left chip
    model.push_back({244, 115.5f, 296, 123.5f});     // the right chip
    model.push_back({160, 124.5f, 296, 133.5f});     // the selection bar
    model.push_back({206.5f, 77, 250.5f, 102});      // the title pair
    model.push_back({20, 72, 152, 210});             // the card
    model.push_back({24, 86, 52, 114});              // the picture plate
    model.push_back({162, 112, 296, 113.6f});        // the rule
    const float prb = x0 + 3 * 14.8f + 2 * 0.8f + 1.5f;
    model.push_back({160.5f, 102, 160.5f + 8.8f, 108.4f});  // the shoulder prompts at 0.8
    model.push_back({prb, 102, prb + 8.8f, 108.4f});
    compare(picture, model, 10);
}

// The character skills list with the attribute panel open and a hint bar under it: the stat
// boxes (the chosen one lit), the rule, the title pair, the selection bar, the skill bars and
// the backed hints, each at its page position.
TEST_F(MenuPicture, SkillsListWithThePanelAndHints) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    kit::Recorder rec;
    rec.at(0x8009A814, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* c) { return kit::arg_u32(c, 0); });
    rec.at(0x8007B528, "GetStatRaiseCost", 2);
    rec.at(0x8007B5A4, "IsStatAtCap", 2);
    rec.at(0x8004E150, "PlaySoundEffect", 6);
    // A character screen with six attributes and a skills list of three skills.
    auto list_over = [&](const std::vector<uint32_t>& entries, uint32_t& data) {
        const uint32_t widget = put(0x90), record = put(0x50), array = put(32);
        data = put(0x30);
        for (std::size_t i = 0; i < entries.size(); i++) kit::w32(array + 4 * static_cast<uint32_t>(i), entries[i]);
        kit::w32(widget + 0x80, record);
        kit::w32(record + 0x40, data);
        kit::w32(data + 0x18, array);
        kit::w16(data + 0x20, static_cast<uint16_t>(entries.size()));
        return widget;
    };
    auto entry = [&](uint16_t skill, int16_t value) {
        const uint32_t e = put(0x90), rec_ = put(0x20), name = put(8), number = put(0x60);
        kit::write_string(name, "x");
        kit::w32(rec_ + 4, name);
        kit::w32(e + 0x7C, rec_);
        kit::w16(e + 0x5E, skill);
        kit::w16(number + 0x5E, static_cast<uint16_t>(value));
        kit::w32(e + 0x84, number);
        return e;
    };
    std::vector<uint32_t> stats;
    for (int i = 0; i < 6; i++) stats.push_back(entry(0, static_cast<int16_t>(10 + i)));
    uint32_t stats_data = 0, skills_data = 0;
    const uint32_t stats_list = list_over(stats, stats_data);
    const uint32_t screen = put(0xB0), panel = put(0xA0), shown = put(0x50);
    kit::w32(shown + 0x40, stats_data);
    kit::w32(panel + 0x80, shown);
    kit::w32(screen + 0xA0, panel);
    (void)stats_list;
    recomp::set_gpr32(&ctx_, reg::s3, screen);
    morva::morva_note_panel_screen(kit::rdram(), &ctx_);
    const uint32_t skills = list_over({entry(1, 3), entry(2, 10), entry(0x0100, 6)}, skills_data);
    mh::stat_table().active = true;
    mh::stat_table().row = 2;
    uint32_t c = mh::draw_game_menu(kit::rdram(), &ctx_, kList, 2, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(skills))), 0, 0, 0);
    const int32_t hints[] = {morva::find_ui_art("hint_use"), morva::find_ui_art("hint_leave")};
    const mh::HintPlacement place{0, 0, 1, 1, 255};
    c = mh::draw_hint_bar(kit::rdram(), c, place, hints, 2, 228, 210, true, true);
    const auto picture = render(c, 3);
    ASSERT_EQ(picture.width, 320u);
    EXPECT_TRUE(testkit::writePicture("menu_skills.png", picture.rgba.data(), picture.width, picture.height, 3, true));

    std::vector<Box> model;
    model.push_back({161.25f + 22.5f * 2, 98.6f, 161.25f + 22.5f * 2 + 22, 119.6f});  // the lit box
    for (int i = 0; i < 6; i++) model.push_back({161.25f + 22.5f * i, 98.6f, 161.25f + 22.5f * i + 22, 119.6f});
    model.push_back({162, 129.8f, 296, 131.4f});  // the rule
    const float tw = morva::ui_art(morva::find_ui_art("chr_title_l")).width,
                th = morva::ui_art(morva::find_ui_art("chr_title_l")).height;
    model.push_back({228.5f - tw, 77, 228.5f + tw, 77 + th});  // the title pair
    model.push_back({160, 132.5f, 296, 141.5f});               // the selection bar on the first row
    float w = 0;
    for (int h : hints) w += mh::hint_slot_width(h);
    const float x = 228 - (w - 6) / 2;
    model.push_back({x - 5, 208.5f, x + w - 1, 220.5f});  // the backed hint bar
    for (int i = 0; i < 3; i++) model.push_back({273, 133 + 8.8f * i + 2.7f, 294, 133 + 8.8f * i + 5.7f});  // skill bars
    compare(picture, model, 5);
}

}  // namespace menu_picture
