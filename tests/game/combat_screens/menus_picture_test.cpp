// The spell menu and the item menu over a field frame drawn through the renderer (rendered to
// RAM on the test program's Vulkan device): each row's picture at the list's position, rows
// 16 pixels high three apart, the names in the text column (the row icon's width + 5), the
// scroll arrow below a list longer than its clip, and the field's colour everywhere else. The
// expected picture is worked out from what was planted: the pictures' colours under their
// widgets' tints, blended by alpha over the field; the pictures are written under the tests'
// names.
#include <gtest/gtest.h>

#include "menus_fixture.h"
#include "game/gfx/image_data.h"
#include "game/screen_picture_model.h"
#include "picture.h"
#include "render_to_ram.h"
#include "video/video.h"
#include "memory/memory.h"

namespace menustest {
namespace {

constexpr uint32_t kList = 0x80600000, kPixels = 0x80500000;
constexpr uint32_t kWidth = 320, kHeight = 240;
// The list the screen double makes: at (100, 80), clipped 55 pixels below its top.
constexpr int32_t kListX = 100, kListY = 80, kClipBottom = 80 + 55, kRowHeight = 16, kGap = 3;
// The row class the entry-list double gives its rows: its update places each entry at its
// offset in the row, its width and height are the entries' extent, its colour is theirs.
constexpr uint32_t kRowUpdateFn = 0x80F81400, kRowWidthFn = 0x80F81410, kRowHeightFn = 0x80F81420,
                   kRowColourFn = 0x80F81430;

// 16-bit RGBA 5551 pixels.
constexpr uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>((r << 11) | (g << 6) | (b << 1) | 1);
}
constexpr uint16_t kField = rgba5551(2, 12, 4);  // the field's ground, dark green

// The colour each bundle picture is planted with.
uint16_t planted_colour(uint32_t id) {
    switch (id) {
        case 389: return rgba5551(4, 8, 28);                 // the Healer picture: blue
        case 396: return rgba5551(30, 28, 4);                // the Troubadour picture: yellow
        case 13797: return rgba5551(28, 4, 4);               // potions: red
        case 14543: case 14544: return rgba5551(31, 31, 31);  // the arrows: white
        case 700: return rgba5551(20, 4, 24);                // a school: purple
        case 701: return rgba5551(30, 16, 2);                // another school: orange
        default: return rgba5551(4, 26, 28);                 // item pictures: cyan
    }
}

using picturetest::Colour;
using picturetest::colour_of_texel;

// A rectangle of the expected picture: a texture colour under a tint, blended by alpha.
struct Quad {
    int32_t x0, y0, x1, y1;
    Colour colour;     // texel times tint
    float alpha;       // 0..1
    bool text = false;  // a name: each pixel either a glyph's or what lies beneath
};

class MenusPictureTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        gfxtest::plant_image_drawing_data();
        // The interface shown in full (no screen opening has set the fade here).
        kit::wf32(game::mem::fade, 1.0f);
        kit::w16(game::mem::gfx_width, kWidth);
        kit::w16(game::mem::gfx_height, kHeight);
        // The font's sheet: every cell white and opaque, so a glyph is a solid block.
        const uint32_t font = kit::r32(game::mem::widget_font), image = kit::r32(font + 0x04);
        kit::w16(image + 0x08, 2);
        kit::w32(image + 0x14, pixels(kit::r16(image + 0x0A), kit::r16(image + 0x0C), 0xFFFF));
        plant_row_class();
        school_pictures_ = {{1, 700}, {2, 701}};
    }

    uint32_t pixels(uint32_t w, uint32_t h, uint16_t colour) { return gfxtest::plant_pixels(next_pixels_, w, h, colour); }
    uint32_t bundle_image(uint32_t id) override {
        const uint16_t w = picture_width(id);
        const uint32_t item = image_item(2, w, kRowHeight, pixels(w, kRowHeight, planted_colour(id)));
        pictures_[item] = id;
        return item;
    }

    struct Placed {
        uint32_t entry;
        int16_t dx, dy;
    };
    uint32_t entry_list(uint32_t self) override {
        kit::call(game::WidgetGroupInit, self);
        kit::w32(self + game::mem::widget::vtable, row_class_);
        return self;
    }
    void add_to_row(uint32_t row, uint32_t entry, int16_t dx, int16_t dy) override {
        add(row, entry);
        placed_[row].push_back({entry, dx, dy});
    }
    void plant_row_class() {
        row_class_ = kit::alloc(8 * 32, 8);
        plant_base_slots(row_class_);
        plant_vtable(row_class_, {{1, widgettest::fn::group_destroy}, {2, widgettest::fn::group_kind},
                                  {3, kRowWidthFn}, {4, kRowHeightFn}, {5, kRowUpdateFn},
                                  {8, widgettest::fn::group_render}, {9, kRowColourFn}});
        rec().at(kRowUpdateFn, "RowUpdate", 1, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t row = kit::arg_u32(ctx, 0);
            for (const Placed& p : placed_[row]) {
                for (uint32_t f : {game::mem::widget::clip_left, game::mem::widget::clip_right, game::mem::widget::clip_top, game::mem::widget::clip_bottom})
                    kit::w16(p.entry + f, kit::r16(row + f));
                kit::call(game::WidgetSetPosition, p.entry, kit::rs16(row + game::mem::widget::x) + p.dx, kit::rs16(row + game::mem::widget::y) + p.dy);
            }
            kit::call(game::WidgetUpdateChildren, row);
            return 0u;
        });
        auto extent = [this](uint32_t slot, bool across) {
            return [this, slot, across](uint8_t* rdram, recomp_context* ctx) {
                const uint32_t row = kit::arg_u32(ctx, 0);
                int32_t most = 0;
                for (const Placed& p : placed_[row]) {
                    const int32_t size = static_cast<int32_t>(w::call_virtual(rdram, ctx, p.entry, slot) & 0xFFFF);
                    most = std::max(most, (across ? p.dx : p.dy) + size);
                }
                return static_cast<uint32_t>(most);
            };
        };
        rec().at(kRowWidthFn, "RowWidth", 1, extent(w::slot_get_width, true));
        rec().at(kRowHeightFn, "RowHeight", 1, extent(w::slot_get_height, false));
        rec().at(kRowColourFn, "RowColour", 5, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t row = kit::arg_u32(ctx, 0);
            std::vector<uint32_t> targets = {row};
            for (const Placed& p : placed_[row]) targets.push_back(p.entry);
            for (uint32_t t : targets)
                kit::call(game::WidgetSetColour, t, kit::arg_u32(ctx, 1), kit::arg_u32(ctx, 2), kit::arg_u32(ctx, 3),
                          kit::arg_u32(ctx, 4));
            return 0u;
        });
    }

    // Opens a menu by pressing and holding C-down (spells) or C-up (items) in free move, lets
    // `frames` frames of it pass and draws it over the field's cleared frame.
    testkit::RamPicture draw_menu(uint32_t button, uint32_t frames) {
        frame({event(button, button)});
        EXPECT_NE(open_widget(), 0u);
        kit::call(game::CombatMenuTick, frames);
        const uint32_t end = kit::call(game::CombatMenuDraw, kList).u32();
        return picturetest::draw_to_ram(kList, end, (uint32_t(kField) << 16) | kField);
    }

    // The rows as the rules place them: row i's top 19 pixels below row i - 1's, its picture
    // at the list's x, its name in the text column (icon + 5) at (icon / 2 - 8 / 2) below the
    // row's top; only the rows inside the clip are drawn. Colours are the widgets' tints.
    void add_rows(uint32_t screen, uint32_t icon, std::vector<Quad>& quads) {
        for (uint32_t i = 0; i < rows_in(screen); i++) {
            const uint32_t r = row(screen, i);
            const int32_t top = kListY + int32_t(i) * (kRowHeight + kGap);
            if (top + kRowHeight > kClipBottom) continue;
            ASSERT_EQ(placed_[r].size(), 2u);
            const uint32_t picture = placed_[r][0].entry, label = placed_[r][1].entry;
            const uint32_t id = pictures_.at(kit::r32(picture + game::mem::widget::image));
            quads.push_back(image_quad(picture, id, kListX, top));
            Quad text = tinted(label, 0xFFFF);
            text.x0 = kListX + int32_t(icon) + 5;
            text.y0 = top + int32_t(icon / 2) - 4;
            text.x1 = int32_t(kWidth);
            text.y1 = text.y0 + 8;
            text.text = true;
            quads.push_back(text);
        }
    }
    Quad tinted(uint32_t widget, uint16_t texel) const {
        Quad q{};
        q.colour = picturetest::tinted(colour_of_texel(texel), kit::r8(widget + game::mem::widget::red), kit::r8(widget + game::mem::widget::green),
                                       kit::r8(widget + game::mem::widget::blue));
        q.alpha = float(kit::r8(widget + game::mem::widget::alpha)) / 255.0f;
        return q;
    }
    Quad image_quad(uint32_t widget, uint32_t id, int32_t x, int32_t y) const {
        Quad q = tinted(widget, planted_colour(id));
        q.x0 = x;
        q.y0 = y;
        q.x1 = x + picture_width(id);
        q.y1 = y + kRowHeight;
        return q;
    }
    // The arrows where the screen put them: 8 left of the list, above it and 2 below its clip.
    void add_arrows(uint32_t screen, std::vector<Quad>& quads) {
        const uint32_t data = kit::r32(kit::r32(screen + 0xB0) + game::mem::widget::class_data);
        const uint32_t up = kit::r32(data), down = kit::r32(data + 4);
        if (kit::r8(up + game::mem::widget::alpha) != 0) quads.push_back(image_quad(up, 14544, kListX - 8, kListY - kRowHeight - 2));
        if (kit::r8(down + game::mem::widget::alpha) != 0) quads.push_back(image_quad(down, 14543, kListX - 8, kClipBottom + 2));
    }

    // Every pixel against the quads painted in order over the field; each name must show at
    // least one glyph of 5 x 8, starting in its text column. Channels may differ by the
    // blender's 5-bit alpha steps.
    void compare(const testkit::RamPicture& picture, const std::vector<Quad>& quads) {
        picturetest::PictureModel model(kWidth, kHeight, colour_of_texel(kField));
        for (const Quad& q : quads) {
            if (q.text)
                model.text(q.x0, q.y0, q.x1, q.y1, q.colour, 40, q.alpha);
            else
                model.paint(q.x0, q.y0, q.x1, q.y1, q.colour, q.alpha);
        }
        model.compare(picture);
    }

    // Draws the menu the button opens and checks it: `rows` rows of which the first three
    // show, names in the column `icon` + 5, and `arrows` arrows shown.
    void check_menu(uint32_t button, uint32_t icon, uint32_t rows, uint32_t arrows) {
        const testkit::RamPicture picture = draw_menu(button, 30);
        ASSERT_EQ(picture.words.size(), size_t(kWidth) * kHeight);
        const uint32_t screen = open_widget();
        ASSERT_EQ(rows_in(screen), rows);
        std::vector<Quad> quads;
        add_rows(screen, icon, quads);
        ASSERT_EQ(quads.size(), 6u);
        add_arrows(screen, quads);
        ASSERT_EQ(quads.size(), 6u + arrows);
        compare(picture, quads);
    }

    uint32_t row_class_ = 0, next_pixels_ = kPixels;
    std::map<uint32_t, uint32_t> pictures_;  // image item -> picture id
    std::map<uint32_t, std::vector<Placed>> placed_;
};

TEST_F(MenusPictureTest, TheSpellMenuOverTheField) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    // Healer and Troubadour rows, then three spells by name; two rows lie below the clip, so
    // the down arrow has come in (the up arrow stays out: nothing lies above the first row).
    healer_ = 1;
    troubadour_ = 1;
    set_spells(me(), {spell(1, "frost", 1), spell(2, "ember", 2), spell(3, "gale", 1)});
    check_menu(C_DOWN, 20, 5, 1);
}

TEST_F(MenusPictureTest, TheItemMenuOverTheField) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    // A potion, then the weapon's and a worn ring's charged spells: three rows, no arrow.
    drinkable_ = {6};
    hold(4, 0x1006);
    kit::w32(kPotionNameTable + 4 * 6, kit::alloc_string("tonic"));
    set_weapon(me(), item(0x0142, 3, spell(4, "gale")));
    set_worn(me(), 2, item(0x0155, 1, spell(5, "ember")));
    check_menu(C_UP, 14, 3, 0);
}

}  // namespace
}  // namespace menustest
