// The party page drawn by the built renderer to RAM on the test program's Vulkan device
// (validation layers on), read back, written as a PNG and compared pixel by pixel with a model
// painted from what the widgets recorded: a kind-3 page (portraits, status panel, equipment
// doll, the character screen's panel and the page's own picture) and a kind-6 page with the
// merchant screen over a container. The carousel, status panel and doll are laid out as their
// constructors do, which are built elsewhere.
#include "gfx/gfx.h"
#include "hud/hud.h"
#include "screens/screens.h"
#include "party_page_fixture.h"
#include "drawn_item_screens.h"
#include "picture.h"
#include "render_to_ram.h"
#include "video/video.h"

namespace kittest {
namespace {

constexpr uint32_t kMerchantArgument = 0x800D957C, kPageVtable = 0x800CF3D0, kMerchantVtable = 0x800D0738;

class PartyPagePictureTest : public DrawnItemScreens<PartyPageTest> {
protected:
    void SetUp() override {
        DrawnItemScreens::SetUp();
        plant_base_slots(kPageVtable);
        plant_vtable(kPageVtable, {{1, 0x8003008C}, {2, fn::group_kind}, {5, 0x80030480}, {8, 0x80030430}});
        plant_base_slots(kMerchantVtable);
        plant_vtable(kMerchantVtable, {{1, 0x8003CAF0}, {2, fn::group_kind}});
        rec().at(0x8003CFD8, "PriceLineRefresh", 1);
        size_of(14165, 60, 12);
        size_of(228, 150, 20);
        size_of(226, 160, 22);
        size_of(240, 30, 20);
        rec().at(0x8003AD50, "CarouselInit", 4, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t c = kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32();
            const uint32_t n = kit::arg_u32(ctx, 2) & 0xFF, shown = kit::arg_u32(ctx, 3) & 0xFF;
            for (uint32_t i = 0; i < n; i++) {
                size_of(static_cast<uint16_t>(700 + i), 24, 30);
                const uint32_t p = kit::call(game::ImageWidgetInit, new_widget(), picture(static_cast<uint16_t>(700 + i))).u32();
                kit::call(game::WidgetSetPosition, p, 10 + 30 * i, 4);
                kit::call(game::WidgetAddChild, c, p);
            }
            const uint32_t name = text_box("member" + std::string(1, static_cast<char>('a' + shown)));
            kit::call(game::WidgetSetPosition, name, 10, 40);
            kit::call(game::WidgetAddChild, c, name);
            return c;
        });
        rec().at(0x8003BB20, "StatusPanelInit", 2, [this](uint8_t*, recomp_context* ctx) {
            kit::call(game::operator_delete, kit::arg_u32(ctx, 0));
            const uint32_t p = status_panel();
            kit::call(game::RefreshCharacterPanel, p, kit::arg_u32(ctx, 1));
            update_status(p, 17);  // the labels' fades done
            return p;
        });
        rec().at(0x8003E220, "DollInit", 2, [this](uint8_t*, recomp_context* ctx) {
            kit::call(game::operator_delete, kit::arg_u32(ctx, 0));
            const uint32_t d = doll();
            kit::call(game::WidgetSetPosition, d, 200, 100);
            kit::call(game::EquipDollRefresh, d, kit::arg_u32(ctx, 1));
            update_doll(d, 17);
            return d;
        });
        rec().at(0x8003B3C4, "CarouselBusy", 1);
        rec().at(0x80092C4C, "FlushControllerInput", 1);
        rec().clear();
    }

    // Each list holds one row: the rows' height is the cartridge's, the fixture's rows overlap.
    // The lists' rows given a height, then two of each list's updates and the page's: the rows
    // laid out one under the other.
    void settle(uint32_t page) {
        const uint32_t character = kit::r32(page + 0x88), merchant = kit::r32(page + 0x90);
        std::vector<uint32_t> panels{kit::r32(character + 0x7C + 4 * kit::r8(character + 0x90))};
        if (merchant != 0) panels.push_back(kit::r32(merchant + 0x80));
        for (uint32_t p : panels) {
            for (uint32_t r : rows_of(p)) kit::call(game::WidgetSetHeight, r, 12);
            for (int i = 0; i < 2; i++) kit::call(kit::r32(kit::r32(p + game::mem::widget::vtable) + 8 * 5 + 4), p);
        }
        kit::call(game::func_80030480, page);
    }
    // The page drawn from a fresh display list and read back.
    testkit::RamPicture draw(uint32_t page) {
        const uint32_t start = 0x80400000;
        uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kWidth, kHeight).u32();
        end = kit::call(game::func_80030430, page, end, 0, 0, kWidth, kHeight).u32();
        return picturetest::draw_to_ram(start, end, 0x00010001);
    }

    // A list panel's own pictures, then its rows (drawn from the row array), then its arrows.
    void model_panel(uint32_t panel) {
        model(panel);
        for (uint32_t r : rows_of(panel)) model(r);
        const uint32_t pair = kit::r32(panel + 0x84);
        if (pair == 0) return;
        const uint32_t arrows = kit::r32(pair + game::mem::widget::class_data);
        model(kit::r32(arrows + 0));
        model(kit::r32(arrows + 4));
    }
    // The page's children in drawing order; the character screen shows its current panel, the
    // merchant screen its pictures, its goods panel and the price line.
    void model_page(uint32_t page) {
        const uint32_t character = kit::r32(page + 0x88), merchant = kit::r32(page + 0x90);
        for (uint32_t c : kit::widget_children(page)) {
            if (c == character) {
                model_panel(kit::r32(character + 0x7C + 4 * kit::r8(character + 0x90)));
            } else if (c == merchant) {
                for (uint32_t m : kit::widget_children(merchant)) {
                    if (m == kit::r32(merchant + 0x80))
                        model_panel(m);
                    else
                        model(m);
                }
            } else {
                model(c);
            }
        }
    }

};

TEST_F(PartyPagePictureTest, KindThreePage) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const auto m = members(3, 900, 500);
    hp_[m[1]] = 30;
    max_hp_[m[1]] = 60;
    kit::w32(m[1] + 0x24, item(0x0501));
    carried_[{kit::r32(m[1] + 0x28), 11, 1}] = item(0x0B01);
    carried_[{kit::r32(m[1] + 0x28), 17, 2}] = item(0x1102);
    item_pictures({{0x0501, 31}, {0x0B01, 41}, {0x1102, 52}});
    kit::w8(kShown, 1);
    kit::w8(kKind, 3);
    kit::w32(kCombatRecord, 0);
    kit::w32(kit::r32(kParty) + 0x10, kit::r32(container({})));
    const uint32_t page = kit::call(game::PartyPageInit, new_widget(148), 0, 0).u32();
    ASSERT_NE(kit::r32(page + 0x84), 0u);
    settle(page);
    const testkit::RamPicture picture = draw(page);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);
    model_page(page);
    // The page's own picture, tinted, at (126, 207).
    bool shown = false;
    for (uint32_t c : kit::widget_children(page))
        if (kit::r16(c + game::mem::widget::x) == 126 && kit::r16(c + game::mem::widget::y) == 207) shown = id_of(kit::r32(c + game::mem::widget::image)) == 14165;
    EXPECT_TRUE(shown);
    model_.compare(picture);
}

TEST_F(PartyPagePictureTest, KindSixPageWithTheMerchantScreen) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    members(2, 900, 500);
    kit::w8(kShown, 0);
    kit::w8(kKind, 6);
    kit::w16(kMerchantArgument, 0xFFFF);  // a container's goods
    kit::w32(kit::r32(kParty) + 0x10, kit::r32(container({{item(0x0701, "sword"), 1}})));
    kit::w32(kStock, container({{item(0x0801, "apple"), 3}}));
    const uint32_t page = kit::call(game::PartyPageInit, new_widget(148), 0, 0).u32();
    ASSERT_NE(kit::r32(page + 0x90), 0u);
    EXPECT_EQ(kit::r32(page + 0x84), 0u);
    settle(page);
    const testkit::RamPicture picture = draw(page);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);
    model_page(page);
    model_.compare(picture);
}

}  // namespace
}  // namespace kittest
