// The paged menu mid-slide drawn by the built renderer to RAM on the test program's Vulkan
// device (validation layers on), read back, written as a PNG and compared pixel by pixel with a
// model painted from what the widgets recorded: R pressed on page 0, eight of the slide's 32
// frames run, so page 0's backdrop and page (the system menu's title, corner picture and
// entries) show moved 80 to the left, page 1's backdrop and page (the party page's picture and
// text) come in from the right, and the model's stand-in stands where the model has got to
// (160 + its x, a quarter of the way between the pages' places).
#include <algorithm>
#include <string>

#include "game/screen_picture_model.h"
#include "paged_menu_fixture.h"
#include "picture.h"
#include "render_to_ram.h"

namespace kittest::menuflow {
namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;
// The stand-in of the model: an 8 x 8 picture tinted red, its left edge at 160 + the model's x.
constexpr int kStandInY = 20, kStandInSize = 8;

class PagedMenuPictureTest : public MenuFlowTest {
protected:
    void SetUp() override {
        MenuFlowTest::SetUp();
        for (uint16_t id = 0x500; id < 0x503; id++) size_of(id, 320, 240);
        size_of(0x600, 60, 40);
        // Entry texts of letters the test font has glyphs for.
        const uint32_t table = kit::r32(kTextTable);
        kit::w32(table + 4 * 161, kit::alloc_string("bead"));
        kit::w32(table + 4 * 378, kit::alloc_string("ace"));
        size_of(0x601, kStandInSize, kStandInSize);
        // Backdrops in three greys, so that the two halves differ.
        backdrop_grey_ = {{0x500, 6}, {0x501, 12}, {0x502, 18}};
        stand_in_ = kit::call(game::ImageWidgetInit, new_widget(), picture(0x601)).u32();
        kit::call(game::WidgetSetColour, stand_in_, 255, 0, 0, 255);
        rec().at(kDrawModel, "DrawModel", 2, [this](uint8_t* rdram, recomp_context* ctx) {
            const int x = 160 + static_cast<int>(kit::rf32(data(kit::r32(kMain)) + 0x2C));
            kit::call(game::WidgetSetPosition, stand_in_, static_cast<uint32_t>(x), kStandInY);
            game::widgets::RenderCalls r(rdram, ctx, {0, 0, static_cast<int16_t>(kWidth), static_cast<int16_t>(kHeight)});
            return r.render(stand_in_, kit::arg_u32(ctx, 0));
        });
        // The party page: a picture and a text.
        rec().at(kPartyPageInit, "PartyPageInit", 3, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t p = kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32();
            const uint32_t pic = kit::call(game::ImageWidgetInit, new_widget(), picture(0x600)).u32();
            kit::call(game::WidgetSetPosition, pic, 10, 100);
            kit::call(game::WidgetSetColour, pic, 60, 200, 90, 255);
            kit::call(game::WidgetAddChild, p, pic);
            const uint32_t text = text_box("cafe");
            kit::call(game::WidgetSetPosition, text, 20, 160);
            kit::call(game::WidgetAddChild, p, text);
            return p;
        });
    }
    // Backdrop pictures grey, every other picture white.
    uint32_t picture(uint16_t id) override {
        const auto grey = backdrop_grey_.find(id);
        if (grey == backdrop_grey_.end()) return MenuFlowTest::picture(id);
        const uint32_t item = image_item(2, 320, 240, gfxtest::plant_pixels(next_pixels_, 320, 240, grey_texel(grey->second)));
        pictures_[item] = id;
        return item;
    }
    uint32_t text_box(const std::string& s) {
        const uint32_t t = kit::call(game::TextBoxInit, new_widget(), 0, 16).u32();
        kit::call(game::WidgetSetText, t, kit::alloc_string(s), 1);
        kit::call(game::WidgetSetColour, t, 250, 240, 200, 255);
        return t;
    }
    static std::string text_of(uint32_t w) {
        const uint32_t t = kit::call(game::WidgetGetText, w).u32();
        return t != 0 ? kit::read_string(t) : std::string();
    }

    // A text as glyph cells, checked where it lies wholly in the frame and has letters the test
    // font draws (a to h).
    void model_text(uint32_t w) {
        const std::string s = text_of(w);
        const int x = kit::rs16(w + game::mem::widget::x), y = kit::rs16(w + game::mem::widget::y);
        const int width = static_cast<int>(
            game::widgets::call_virtual(kit::rdram(), &kit::last_context(), w, game::widgets::slot_get_width) & 0xFFFF);
        const bool inside = x >= 0 && x + width <= static_cast<int>(kWidth);
        const auto letters =
            static_cast<uint32_t>(std::count_if(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'h'; }));
        const bool checked = inside && letters > 0;
        model_.text(x, y, x + width, y + 8, {{float(kit::r8(w + game::mem::widget::red)), float(kit::r8(w + game::mem::widget::green)), float(kit::r8(w + game::mem::widget::blue))}},
                    20 * letters, kit::r8(w + game::mem::widget::alpha) / 255.0f, checked);
        texts_ += checked ? 1 : 0;
    }
    // The menu's tree in drawing order, then the model: pictures as the read-back shows their
    // texels under the tint, cut to their clip; a list's entries where the list is met (its
    // pictures lie apart from them); texts as glyph cells.
    void model_menu(uint32_t m) {
        for (const kit::WidgetNode& n : kit::widget_tree(m)) {
            if (n.depth == 0) continue;
            if (n.image != 0) {
                const auto grey = backdrop_grey_.find(id_of(n.image));
                const uint16_t texel = grey == backdrop_grey_.end() ? kWhite : grey_texel(grey->second);
                const int l = std::max<int>(n.clip_left, n.x), t = std::max<int>(n.clip_top, n.y);
                const int r = std::min<int>(n.clip_right, n.x + n.width), b = std::min<int>(n.clip_bottom, n.y + n.height);
                model_.paint(l, t, r, b, picturetest::tinted(picturetest::colour_of_texel(texel), n.red, n.green, n.blue),
                             n.alpha / 255.0f);
            } else if (n.vtable == list_vtable) {
                const uint32_t d = kit::r32(n.address + game::mem::widget::class_data);
                for (uint32_t i = 0; i < kit::r16(d + game::mem::list_data::count); i++) model_text(kit::r32(kit::r32(d + game::mem::list_data::entries) + 4 * i));
            } else if (!text_of(n.address).empty()) {
                model_text(n.address);
            }
        }
        const int x = kit::rs16(stand_in_ + game::mem::widget::x);
        model_.paint(x, kStandInY, x + kStandInSize, kStandInY + kStandInSize, {{255, 0, 0}}, 1.0f);
    }
    static uint16_t grey_texel(uint16_t g) { return static_cast<uint16_t>(g << 11 | g << 6 | g << 1 | 1); }

    std::map<uint16_t, uint16_t> backdrop_grey_;
    uint32_t stand_in_ = 0;
    int texts_ = 0;
    picturetest::PictureModel model_{kWidth, kHeight, picturetest::kBlack};
};

TEST_F(PagedMenuPictureTest, PagesZeroAndOneMidSlide) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    kit::w8(kMode, 3);
    kit::w8(kKind, 3);
    kit::w8(0x800D9481, 1);
    kit::w8(0x800D9454, 14);  // the fight's exit entry too
    const uint32_t m = kit::call(game::PagedMenuInit, kit::call(game::operator_new, 132).u32(), window_list_, 0).u32();
    kit::w32(kMain, m);
    for (int i = 0; i < 60 && kit::r8(m + game::mem::widget::state) != 3; i++) list_update();
    ASSERT_EQ(kit::r8(m + game::mem::widget::state), 3);
    ASSERT_NE(press(button::r), 0xFFFFFFFFu);
    ASSERT_EQ(shown(m), 1);
    for (int i = 0; i < 8; i++) list_update();
    ASSERT_EQ(static_cast<int16_t>(kit::r16(data(m) + 0x22)), -80);
    EXPECT_EQ(kit::rs16(kit::r32(data(m) + 0x0C) + game::mem::widget::x), -80);
    EXPECT_EQ(kit::rs16(kit::r32(data(m) + 0x10) + game::mem::widget::x), 240);
    EXPECT_FLOAT_EQ(kit::rf32(data(m) + 0x2C), -30.0f);  // a quarter of the way from -40 to page 1's 0

    const uint32_t start = 0x80400000;
    uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kWidth, kHeight).u32();
    end = kit::call(game::func_8002EDB4, m, end, 0, 0, kWidth, kHeight).u32();
    const testkit::RamPicture picture = picturetest::draw_to_ram(start, end, 0);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);
    model_menu(m);
    EXPECT_GE(texts_, 3);  // two entries of page 0 and the party page's text in the frame
    EXPECT_EQ(kit::rs16(stand_in_ + game::mem::widget::x), 130);
    model_.compare(picture);
}

}  // namespace
}  // namespace kittest::menuflow
