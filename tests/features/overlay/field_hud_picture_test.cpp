// The field HUD drawn through the real renderer with a keyboard as the active input: the map's
// controls card with the bound keys' caps over its slots and a hint row, read back, written
// beside the test as a picture and compared with a model of where each piece lies.
#include <map>
#include <string>

#include "hd_text/hd_text.h"
#include "features/overlay/overlay_fixture.h"
#include "picture.h"
#include "render_to_ram.h"
#include "memory/memory.h"

namespace hudpicture {
using namespace overlaytest;

constexpr uint32_t kColour = 0x80100000, kFrameList = 0x80400000, kList = 0x80410000;
constexpr uint16_t kFill = 0x0843;

std::map<int, std::string> g_keys;  // action -> key name, all keys of kind 1

uint32_t hint_row(uint8_t* rdram, uint32_t c, const morva::PanelSighting& panel, const int* p, int n, float x, float y,
                  bool, bool) {
    for (int i = 0; i < n; i++)
        if (p[i] >= 0) {
            c = morva::draw_ui_art(rdram, c, p[i], panel.origin_x + x * panel.scale_x, panel.origin_y + y * panel.scale_y,
                                   panel.scale_x, panel.scale_y);
            x += static_cast<float>(morva::ui_art_ink_width(p[i])) + 6.0f;
        }
    return c;
}

class FieldHudPictureTest : public OverlayTest {};

TEST_F(FieldHudPictureTest, CardCapsAndHintRowAtTheirPlaces) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    // The scripted input: a keyboard, W A S D to walk, E to act, Q for the party.
    g_keys = {{0, "W"}, {2, "A"}, {1, "S"}, {3, "D"}, {8, "E"}, {9, "Q"}, {17, "Esc"}, {12, "Tab"}};
    g_keyboard = true;
    services_.controls.binding = [](int action, int slot) {
        return slot == 0 && g_keys.count(action) ? static_cast<uint32_t>(action + 1) << 16 | 1u : 0u;
    };
    services_.controls.binding_name = [](uint32_t word) {
        const auto it = g_keys.find(static_cast<int>(word >> 16) - 1);
        return it == g_keys.end() ? std::string() : it->second;
    };
    morva::set_overlay_services(services_);
    morva::overlay_pieces().draw_key_label = morva::draw_key_label;
    morva::hud_pieces().draw_hint_bar = hint_row;
    morva::overlay_state().game_context = &ctx_;
    kit::w32(game::mem::game_font_pointer, 0x80500000);
    kit::w8(game::mem::game_mode, 1);
    morva::reset_ui_art_upload();
    morva::page_sightings() = {};
    // The book's panel half a pixel up, so that the row at design y 154.5 lies on whole pixels.
    morva::page_sightings().book_panel = {1, 0, 1, 1, 0, -0.5f, 0xFF};

    const uint32_t c = morva::draw_field_hud(kit::rdram(), &ctx_, kList);
    testkit::pointSampleList(kit::rdram(), kList, c);
    const testkit::RamPicture picture =
        testkit::drawListToRam(kit::rdram(), kList, c, testkit::filledFrame(kColour, kFrameList, kFill));
    ASSERT_EQ(picture.width, 320u);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 1, true);

    auto same = [](uint32_t got, uint32_t want) { return testkit::near5551(got, want); };
    // A picture at (px, py): its own texels outside its key-cap slots, and in each slot the cap
    // drawn over it (pixels that are neither the fill nor the picture's own).
    auto check = [&](const char* name, uint32_t px, uint32_t py) {
        SCOPED_TRACE(name);
        const int index = morva::ui_art_index(name);
        ASSERT_GE(index, 0);
        const morva::UiArt& art = morva::ui_art(index);
        const morva::KeyCapLayout* layout = morva::key_cap_layout(name);
        auto in_slot = [&](uint32_t x, uint32_t y) {
            if (!layout) return -1;
            for (int s = 0; s < layout->slot_count; s++)
                // A cap may be up to 2 pixels wider than its slot (a fitted picture, a minimum width).
                if (x + 2 >= layout->slots[s].x && x < uint32_t{layout->slots[s].x} + layout->slots[s].width + 2u &&
                    y < layout->cap_height)
                    return s;
            return -1;
        };
        std::size_t wrong = 0;
        int cap_pixels[4] = {};
        for (uint32_t y = 0; y < art.height; y++)
            for (uint32_t x = 0; x < art.width; x++) {
                const uint16_t texel = art.pixels[y * art.width + x];
                const uint32_t got = picture.word(px + x, py + y);
                const int s = in_slot(x, y);
                if (s >= 0) {
                    if (!same(got, kFill) && !((texel & 1) && same(got, texel))) cap_pixels[s]++;
                } else if ((texel & 1) && !same(got, texel)) {
                    wrong++;
                }
            }
        EXPECT_EQ(wrong, 0u);
        if (layout) {
            for (int s = 0; s < layout->slot_count; s++) EXPECT_GT(cap_pixels[s], 4) << "slot " << s;
        }
    };
    // The card at design (6, 6): its pictures from (8, 8), one under the other.
    uint32_t y = 8;
    for (const char* name : {"ctl_walk_k", "ctl_camera_k", "ctl_talk_k", "ctl_party_k", "ctl_sneak_k", "ctl_ff_k",
                             "ctl_quicksave_k", "ctl_menu_k"}) {
        check(name, 8, y);
        y += morva::ui_art(morva::ui_art_index(name)).height;
    }
    // The book's hint row at design (190, 154.5) of its panel.
    check("hint_open_k", 190, 154);
    // Nothing right of the card's width and above the hint row but the fill.
    uint32_t card_w = 0;
    for (const char* name : {"ctl_walk_k", "ctl_camera_k", "ctl_talk_k", "ctl_party_k", "ctl_sneak_k", "ctl_ff_k",
                             "ctl_quicksave_k", "ctl_menu_k"})
        card_w = std::max(card_w, morva::ui_art_ink_width(morva::ui_art_index(name)));
    std::size_t stray = 0;
    for (uint32_t yy = 0; yy < 150; yy++)
        for (uint32_t xx = 8 + card_w + 40; xx < 320; xx++) stray += !same(picture.word(xx, yy), kFill);
    EXPECT_EQ(stray, 0u);
}

}  // namespace hudpicture
