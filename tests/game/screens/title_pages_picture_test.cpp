// The title screen mid cross-fade from the start prompt to the main menu, and the system page
// on its options window (sliders and the pulsing cursor), each drawn by the built renderer to
// RAM, written as a PNG and compared with a model painted in the drawing order from what the
// widgets hold: pictures white under their tint at their alpha, texts as glyph cells.
#include "game/gfx/image_data.h"
#include "game/screen_picture_model.h"
#include "gfx/gfx.h"
#include "hooks/hooks.h"
#include "picture.h"
#include "render_to_ram.h"
#include "game/screens/screens_kit_fixture.h"
#include "video/video.h"
#include "memory/memory.h"

namespace kittest {
namespace {

constexpr uint32_t kPix = 0x80500000;
constexpr uint32_t kW = 320, kH = 240;
constexpr uint16_t kWhiteTexel = 0xFFFF;
constexpr uint16_t kGreyTexel = (7 << 11) | (7 << 6) | (7 << 1) | 1;
constexpr uint32_t kTitleVtab = 0x800D0DB8, kOptionsVtab = 0x800D0CB8, kPanelVtab = 0x800D0A48;

class TitlePagesPictureTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        game::hooks::reset();
        gfxtest::plant_image_drawing_data();
        kit::w16(game::mem::gfx_width, kW);
        kit::w16(game::mem::gfx_height, kH);
        const uint32_t sheet = kit::r32(font_ + 0x04);
        kit::w16(sheet + 0x08, 2);
        kit::w32(sheet + 0x14, gfxtest::plant_pixels(next_, kit::r16(sheet + 0x0A), kit::r16(sheet + 0x0C), kWhiteTexel));
        plant_text_data();
        plant_base_slots(kTitleVtab);
        plant_vtable(kTitleVtab, {{1, 0x800427EC}, {2, fn::group_kind}, {5, 0x80042D0C}, {8, 0x80042AA8}});
        plant_base_slots(kOptionsVtab);
        plant_vtable(kOptionsVtab, {{1, 0x8004119C}, {2, fn::group_kind}, {5, 0x80041F00}, {8, 0x800419C8}});
        plant_base_slots(kPanelVtab);
        plant_vtable(kPanelVtab, {{1, 0x8003F454}, {2, fn::group_kind}, {5, 0x8003F81C}, {8, 0x8003F6E0}});
        const uint32_t table = kit::alloc(4 * 200, 8);
        kit::w32(0x800DA0D8, table);
        const char* texts[] = {"new", "load", "options", "", "music", "sounds", "effects", "display"};
        const uint32_t ids[] = {159, 160, 161, 0, 163, 164, 165, 166};
        for (uint32_t i = 0; i < 8; i++)
            if (ids[i] != 0) kit::w32(table + 4 * ids[i], kit::alloc_string(texts[i]));
        kit::w32(table + 4 * 170, kit::alloc_string("party"));
        kit::w32(table + 4 * 171, kit::alloc_string("names"));
        kit::w32(0x800D7EB0, kit::alloc_string("normal"));
        kit::w16(0x800D7EA4, 1);
        kit::w32(0x800D968C, font_);
        size_of(0x104, 100, 40);
        size_of(0x103, 80, 30);
        size_of(0x102, 50, 10);
        size_of(242, 60, 20);
        size_of(253, 80, 16);
        size_of(215, 100, 6);
        rec().at(0x80092C4C, "FlushControllerInput", 1);
        rec().clear();
    }
    uint32_t picture(uint16_t id) override {
        const auto it = sizes_.find(id);
        const auto [w, h] = it != sizes_.end() ? it->second : std::pair<uint16_t, uint16_t>{8, 8};
        const uint32_t item = image_item(2, w, h, gfxtest::plant_pixels(next_, w, h, kWhiteTexel));
        pictures_[item] = id;
        return item;
    }
    testkit::RamPicture draw(uint32_t widget, uint32_t render) {
        const uint32_t start = 0x80400000;
        uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kW, kH).u32();
        end = kit::call(render, widget, end, 0, 0, kW, kH).u32();
        return picturetest::draw_to_ram(start, end, (uint32_t(kGreyTexel) << 16) | kGreyTexel);
    }
    // A tree as drawn: pictures at their alpha; texts as glyph cells, checked when opaque.
    void paint_tree(uint32_t root) {
        for (const kit::WidgetNode& n : kit::widget_tree(root)) {
            if (n.image != 0) {
                model_.paint(n, picturetest::colour_of_texel(kWhiteTexel));
                continue;
            }
            const uint32_t text = kit::call(game::WidgetGetText, n.address).u32();
            if (text == 0) continue;
            const std::string s = kit::read_string(text);
            if (s.empty()) continue;
            const int width =
                static_cast<int>(w::call_virtual(kit::rdram(), &kit::last_context(), n.address, w::slot_get_width) & 0xFFFF);
            const int x = n.x;
            model_.text(x, n.y, x + width, n.y + 8, {{float(n.red), float(n.green), float(n.blue)}},
                        8u * static_cast<uint32_t>(s.size()), n.alpha / 255.0f, n.alpha == 255);
        }
    }
    picturetest::PictureModel model_{kW, kH, picturetest::colour_of_texel(kGreyTexel)};
    uint32_t next_ = kPix;
};

// Mid cross-fade: after six updates the prompt page is at 135 and the main menu at 120; the
// render draws the fading prompt page, the menu's frame and then the menu over it.
TEST_F(TitlePagesPictureTest, TitleMidCrossFade) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const uint32_t s = kit::call(game::func_800427B0, kit::call(game::operator_new, 0x90).u32()).u32();
    kit::w32(0x800D9590, s);
    kit::call(game::func_80043598, s);
    for (int i = 0; i < 6; i++) kit::call(game::func_80042D0C, s);
    ASSERT_EQ(kit::r8(s + 0x7E), 120);
    ASSERT_EQ(kit::r8(s + 0x7F), 135);
    const uint32_t rec = kit::r32(s + game::mem::widget::class_data);
    const testkit::RamPicture pic = draw(s, 0x80042AA8);
    paint_tree(kit::r32(rec + 0x20));
    const uint32_t frame = kit::r32(s + 0x84);
    ASSERT_NE(frame, 0u);
    if (kit::r8(frame + game::mem::widget::alpha) != 0) paint_tree(frame);
    const uint32_t list = kit::r32(rec + 0x00);
    paint_tree(list);
    // The list's entries are no children: its render lays them out and draws them.
    const uint32_t ldata = kit::r32(list + game::mem::widget::class_data);
    for (uint32_t i = 0; i < kit::r16(ldata + game::mem::list_data::count); i++)
        paint_tree(kit::r32(kit::r32(ldata + game::mem::list_data::entries) + 4 * i));
    model_.compare(pic);
}

// The system page on the options window in play: header, headings, entries, both sliders
// (grey track at a quarter alpha, fill in colour A to the value's share) and the cursor's
// entry in the pulse's colour.
TEST_F(TitlePagesPictureTest, SystemPageOnItsOptions) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    kit::wf32(0x800DA0E0, 0.5f);
    kit::wf32(0x800DA0E4, 1.0f);
    const uint32_t p = kit::call(game::SystemMenuInit, kit::call(game::operator_new, 0x80).u32()).u32();
    kit::call(game::func_8003F594, p, 1);
    kit::call(game::WidgetSetAlphaTree, p, 255);
    const uint32_t window = kit::r32(kit::r32(p + game::mem::widget::class_data) + 0x10);
    const uint32_t data = kit::r32(window + game::mem::widget::class_data);
    const testkit::RamPicture pic = draw(p, 0x8003F6E0);
    // The sliders first (the window's render draws them before its children), each twice.
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t slider = kit::r32(window + 0x7C + 4 * i);
        const int x = kit::rs16(slider + game::mem::widget::x), y = kit::rs16(slider + game::mem::widget::y);
        model_.paint(x, y, x + 100, y + 6, {{100, 100, 100}}, (255 / 4) / 255.0f);
        const int fill = i == 0 ? 50 : 100;
        model_.paint(x, y, x + fill, y + 6, {{130, 80, 80}}, 1.0f);
    }
    paint_tree(window);
    EXPECT_EQ(kit::r8(kit::r32(data + 0x0C) + game::mem::widget::red), 130) << "the cursor's entry at step 0 of the pulse";
    model_.compare(pic);
}

}  // namespace
}  // namespace kittest
