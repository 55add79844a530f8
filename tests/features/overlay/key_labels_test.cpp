// Key labels from bindings and control tokens, their drawing as key caps, the button glyph
// widths of the game font, and the conversation prompts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "features/overlay/overlay_fixture.h"
#include "memory/memory.h"

namespace {

using overlaytest::OverlayTest;

// Binding words by action and slot. A pair that is not in the map reads as 0, which stands for
// unbound.
std::map<std::pair<int, int>, uint32_t> g_bind;
std::map<uint32_t, std::string> g_names;
bool g_mouse_look = false, g_skipping = false;

// A key binding word: kind 1, the code in the upper half.
uint32_t key(const std::string& name) {
    // Codes count up from 1 in the order of the calls, so the first name gives the word
    // 0x00010001. Clear g_bind together with g_names: numbering restarts when the names go, and an
    // old word would then show a new key's name.
    const uint32_t code = static_cast<uint32_t>(g_names.size() + 1);
    g_names[code] = name;
    return code << 16 | 1u;
}

struct Drawn {
    std::string name;
    float x, y, x2, y2;
};
// The pictures drawn between two cursors, by their texture address.
std::vector<Drawn> drawn(uint32_t from, uint32_t to) {
    std::vector<Drawn> out;
    for (uint32_t a = from; a + 8 <= to; a += 8) {
        if (kit::r32(a) >> 20 != 0xFD1) continue;  // a texture's load, not the alignment words
        const uint32_t address = kit::r32(a + 4);
        // A texture that is not overlay art keeps the "?", so it turns up in a comparison of names
        // and is not silently dropped.
        std::string name = "?";
        for (int i = 0; i < morva::ui_art_count; i++)
            if (morva::ui_art_address(i) == address) name = morva::ui_art(i).name;
        // Looks ahead for the first rectangle after the load and stops there, so a load yields at
        // most one picture, and none if no rectangle follows. A texture drawn several times from
        // one load would count once.
        for (uint32_t b = a; b < to; b += 8)
            if (kit::r32(b) >> 24 == 0xE4) {
                const uint32_t w0 = kit::r32(b), w1 = kit::r32(b + 4);
                out.push_back({name, (w1 >> 12 & 0xFFF) / 4.0f, (w1 & 0xFFF) / 4.0f, (w0 >> 12 & 0xFFF) / 4.0f,
                               (w0 & 0xFFF) / 4.0f});
                break;
            }
    }
    return out;
}

class KeyLabelTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        g_bind.clear();
        g_names.clear();
        g_mouse_look = g_skipping = false;
        // The doubles look the maps up on each call, so a test can rebind keys between two draws
        // without setting the services again.
        services_.controls.binding = [](int action, int slot) {
            const auto it = g_bind.find({action, slot});
            return it == g_bind.end() ? 0u : it->second;
        };
        services_.controls.binding_name = [](uint32_t word) {
            const auto it = g_names.find(word >> 16);
            return it == g_names.end() ? std::string() : it->second;
        };
        services_.controls.mouse_look = [] { return g_mouse_look; };
        services_.input.conversation_skipping = [] { return g_skipping; };
        morva::set_overlay_services(services_);
        morva::overlay_state().game_context = &ctx_;
        kit::w32(game::mem::game_font_pointer, 0x80400000);
        morva::reset_fixes();
    }
    void TearDown() override {
        morva::reset_fixes();
        OverlayTest::TearDown();
    }
    void bind(int action, const std::string& name, int slot = 0) { g_bind[{action, slot}] = key(name); }
};

TEST_F(KeyLabelTest, LabelsOfBindingsAndTokens) {
    // A label comes in three forms: text for the game's font, the name of a key cap, and a picture
    // for mouse controls. An empty cap means the key has no cap name, and a null picture means
    // that the text is used.
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* token;
        std::string text, cap;
        const char* picture;
    };
    // The rows pair action numbers with control tokens, for example action 8 with "A" and 9 with
    // "B". The second slot counts when the first is unbound, a stick joins the names of its
    // directions, and a direction without a key adds "-", as in "J-".
    const Case cases[] = {
        {"keypad digit", [&] { bind(8, "Keypad 7"); }, "A", "N7", "Num7", nullptr},
        {"F key", [&] { bind(8, "F10"); }, "A", "F10", "F10", nullptr},
        {"short text", [&] { bind(9, "Right Ctrl"); }, "B", "Ctrl", "Ctrl", nullptr},
        {"lower-case letter", [&] { bind(11, "q"); }, "CU", "q", "Q", nullptr},
        {"keypad sign", [&] { bind(10, "Keypad +"); }, "CD", "Keypad +", "NumAdd", nullptr},
        {"UTF-8 name", [&] { bind(12, "\xC3\xA9"); }, "CL", "\xC3\xA9", "", nullptr},
        {"F13 has no cap picture width", [&] { bind(14, "F13"); }, "CR", "F13", "F13", nullptr},
        {"unbound", [] {}, "START", "-", "", nullptr},
        {"second slot", [&] { bind(13, "Tab", 1); }, "Z", "Tab", "Tab", nullptr},
        {"wheel down", [] { g_bind[{15, 0}] = 0x10003u; }, "L", "", "", "key_mouse_wheeldown"},
        {"wheel up", [] { g_bind[{16, 0}] = 0x00003u; }, "R", "", "", "key_mouse_wheelup"},
        {"right button", [] { g_bind[{23, 0}] = 0x30002u; }, "L3", "", "", "key_mouse_right"},
        {"other button", [] { g_bind[{22, 0}] = 0x90002u; }, "R3", "", "", "key_mouse_move"},
        {"WASD", [&] { bind(0, "W"); bind(2, "A"); bind(1, "S"); bind(3, "D"); }, "LS", "WASD", "WASD", nullptr},
        {"arrows", [&] { bind(0, "Up"); bind(2, "Left"); bind(1, "Down"); bind(3, "Right"); }, "LS", "UpLeftDownRight",
         "Arrows", nullptr},
        {"half bound stick", [&] { bind(20, "J"); }, "RSH", "J-", "", nullptr},
        {"mouse look", [] { g_mouse_look = true; }, "RS", "", "", "key_mouse_move"},
        {"unknown token", [] {}, "XYZ", "?", "", nullptr},
    };
    for (const Case& k : cases) {
        // Without this a binding from the row before would still answer, and the unbound row would
        // fail.
        g_bind.clear();
        g_names.clear();
        g_mouse_look = false;
        k.plant();
        const morva::KeyLabel l = morva::control_prompt_label(k.token);
        EXPECT_EQ(l.text, k.text) << k.what;
        EXPECT_EQ(l.cap, k.cap) << k.what;
        // EXPECT_STREQ takes two null pointers as equal, so the rows without a picture can use
        // nullptr.
        EXPECT_STREQ(l.picture, k.picture) << k.what;
    }
    EXPECT_EQ(morva::key_help_text(true, 0x85, "Menu"), "Menu");
    // The expected text is four characters, a backslash, x, 8 and 5, not the single byte 0x85:
    // away from the keyboard the game's own escape for the button glyph is kept.
    EXPECT_EQ(morva::key_help_text(false, 0x85, "Menu"), "\\x85");
}

TEST_F(KeyLabelTest, CtrlCapPictureOnlyInAWideEnoughBox) {
    bind(8, "Right Ctrl");
    // Cap height 12 at scale 1 on a 320 x 240 screen: H = 1; kc_Ctrl needs 0.85 * 28 = 23.8.
    for (const float width : {24.0f, 23.0f}) {
        const uint32_t c0 = kDl0 + 0x100;
        const uint32_t end = morva::draw_key_label(kit::rdram(), c0, "A", 100, 50, 1, 1, width, 12, false, false);
        const auto d = drawn(c0, end);
        ASSERT_FALSE(d.empty());
        if (width >= 23.8f) {
            ASSERT_EQ(d.size(), 1u);
            EXPECT_EQ(d[0].name, "kc_Ctrl");
            // Fitted to the room: 24 of the 28 units, so it fills the box.
            EXPECT_NEAR(d[0].x, 100.0f, 0.25f);
            // The picture is 30 units wide around a cap of 28. Shrunk so that the cap fits 24
            // pixels, it measures 30 * 24 / 28 = 25.7.
            EXPECT_NEAR(d[0].x2 - d[0].x, 30.0f * 24.0f / 28.0f, 0.5f);
        } else {
            std::vector<std::string> names;
            for (const Drawn& p : d) names.push_back(p.name);
            // The built cap is drawn first, left, middle and right, and the letters go on top. A
            // letter's picture is named by its character code in hex: 43, 74, 72 and 6c spell
            // "Ctrl".
            EXPECT_EQ(names, (std::vector<std::string>{"key_cap_l", "key_cap_m", "key_cap_r", "key_g_43", "key_g_74",
                                                       "key_g_72", "key_g_6c"}));
        }
    }
    // Nothing without the pass's context or the game font.
    morva::overlay_state().game_context = nullptr;
    EXPECT_EQ(morva::draw_key_label(kit::rdram(), kDl0, "A", 0, 0, 1, 1, 24, 12, false, false), kDl0);
}

TEST_F(KeyLabelTest, BuiltCapMiddleStaysInsideTheCap) {
    // The box is the width asked for, and letters is how many characters of the name have a
    // picture.
    struct Case {
        std::string name;
        float box;
        size_t letters;
    };
    // Characters without a picture are skipped: "Keypad 5x!" has ten, and without the space and
    // the "!" eight are left. The UTF-8 name and the empty one give a blank cap. "F13" comes
    // twice, once with room to spare and once in a box of 14.
    const Case cases[] = {{"F13", 60, 3}, {"F13", 14, 3}, {"Keypad 5x!", 40, 8}, {"\xC3\xA9!", 30, 0}, {"", 20, 0}};
    for (const Case& k : cases) {
        g_bind.clear();
        g_names.clear();
        bind(8, k.name);
        const uint32_t c0 = kDl0 + 0x100;
        const auto d = drawn(c0, morva::draw_key_label(kit::rdram(), c0, "A", 40, 40, 1, 1, k.box, 12, false, false));
        // Three pieces of the cap plus the letters. The checks below index into d, so a wrong
        // count has to stop the test here.
        ASSERT_EQ(d.size(), 3 + k.letters) << k.name;
        const Drawn &l = d[0], &m = d[1], &r = d[2];
        EXPECT_EQ(m.name, "key_cap_m");
        const float q = r.x2 - l.x - 1.0f;  // the cap's width: the right piece ends at x0 + Q + S / 2 - 1
        EXPECT_GE(q, k.box) << k.name;
        EXPECT_LE(m.x2, r.x2) << k.name;
        // The middle fills the cap less 8 pixels for its ends, plus 2 of overlap: a cap 60 wide
        // has a middle of 54. The max keeps the middle of a cap narrower than 8 from going
        // negative, so it never falls under 2.
        EXPECT_NEAR(m.x2 - m.x, std::max(0.0f, q - 8.0f) + 2.0f, 0.5f) << k.name;
        for (size_t i = 3; i < d.size(); i++) EXPECT_LE(d[i].x, r.x2) << k.name;
    }
}

TEST_F(KeyLabelTest, ButtonGlyphWidthsFollowTheKeysAndComeBackExactly) {
    constexpr uint32_t kFont = 0x80400000, kSheets = 0x80401000, kPicture = 0x80402000, kTable = 0x80403000,
                       kTable2 = 0x80404000;
    // Plants the chain that leads from the font record through its sheets to the width table. The
    // eleven button widths are halfwords starting at 0xB8 in that table.
    kit::w32(kFont, kSheets);
    kit::w8(kFont + 9, 1);
    kit::w32(kSheets + 4, kPicture);
    kit::w32(kSheets + 0x10, kTable);
    kit::w16(kPicture + 0xA, 36);
    kit::w16(kPicture + 0xC, 414);
    // The widths run from 5 to 15, all different, so one given back to the wrong button shows.
    for (uint32_t k = 0; k < 11; k++) kit::w16(kTable + 0xB8 + 2 * k, static_cast<uint16_t>(5 + k));
    bind(8, "A");             // "A": cap 12 wide
    bind(9, "Backspace");     // "B": cap 52 wide
    bind(11, "F13");          // "CU": text "F13" 8.5 wide
    g_bind[{17, 0}] = 0x10003u;  // "START": the wheel picture
    overlaytest::g_keyboard = true;
    morva::fit_button_glyphs(kit::rdram(), &ctx_);
    // A, B, CR, CL, CU, CD, START, DPAD ("--"), Z, L, R
    const uint16_t want[11] = {9, 39, 9, 9, 12, 9, 9, 10, 9, 9, 9};
    for (uint32_t k = 0; k < 11; k++) EXPECT_EQ(kit::r16(kTable + 0xB8 + 2 * k), want[k]) << k;
    // Leaving the keyboard must restore the exact widths that were kept, not compute them back,
    // since the fitted ones no longer tell what they were.
    overlaytest::g_keyboard = false;
    morva::fit_button_glyphs(kit::rdram(), &ctx_);
    for (uint32_t k = 0; k < 11; k++) EXPECT_EQ(kit::r16(kTable + 0xB8 + 2 * k), 5 + k) << k;

    // Another font's table in the slot: its own widths are kept and given back.
    kit::w32(kSheets + 0x10, kTable2);
    // These run from 20 to 30, clear of the first table's 5 to 15, so widths restored from the
    // wrong table cannot pass.
    for (uint32_t k = 0; k < 11; k++) kit::w16(kTable2 + 0xB8 + 2 * k, static_cast<uint16_t>(20 + k));
    overlaytest::g_keyboard = true;
    morva::fit_button_glyphs(kit::rdram(), &ctx_);
    overlaytest::g_keyboard = false;
    morva::fit_button_glyphs(kit::rdram(), &ctx_);
    for (uint32_t k = 0; k < 11; k++) EXPECT_EQ(kit::r16(kTable2 + 0xB8 + 2 * k), 20 + k) << k;
    // A sheet loaded again at the same table address: the new widths are taken.
    overlaytest::g_keyboard = true;
    morva::fit_button_glyphs(kit::rdram(), &ctx_);
    for (uint32_t k = 0; k < 11; k++) kit::w16(kTable2 + 0xB8 + 2 * k, static_cast<uint16_t>(40 + k));
    // The table's address has not changed, so this call is what tells the fit that the widths it
    // kept, 20 to 30, are out of date. It has to come after the new widths are in place and before
    // the next fit, which then keeps 40 to 50.
    morva::forget_button_glyph_widths(kit::rdram(), 1, kSheets);
    morva::fit_button_glyphs(kit::rdram(), &ctx_);
    overlaytest::g_keyboard = false;
    morva::fit_button_glyphs(kit::rdram(), &ctx_);
    for (uint32_t k = 0; k < 11; k++) EXPECT_EQ(kit::r16(kTable2 + 0xB8 + 2 * k), 40 + k) << k;
}

// Plants a message box fully faded in, with no choice to make, so a test starts from the plain
// prompts and changes one value at a time.
class ConversationTest : public KeyLabelTest {
protected:
    static constexpr uint32_t kBox = 0x80520000, kWindow = 0x80521000, kContent = 0x80522000, kBack = 0x80523000,
                              kList = 0x80524000, kData = 0x80525000;
    void SetUp() override {
        KeyLabelTest::SetUp();
        morva::front_end::set_ui_art_table(morva::overlay_ui_art_table());
        kit::w8(game::mem::game_mode, 12);
        // Links the box, its window, the content, and from there the back panel and the list with
        // its data. The prompts are drawn only if the whole chain can be followed.
        kit::w32(game::mem::message_box_word, kBox);
        kit::w32(kBox + 4, kWindow);
        kit::w32(kWindow + 0x40, kContent);
        kit::w32(kContent + 0xC, kBack);
        kit::w32(kContent + 0x28, kList);
        kit::w32(kList + 0x40, kData);
        // The back panel's left and top, then its height and width. They give a right edge of 20 +
        // 280 = 300 and a bottom of 160 + 60 = 220, the values the test expects in the dialogue
        // band.
        kit::w16(kBack + 0x60, 20);
        kit::w16(kBack + 0x62, 160);
        kit::w16(kBack + 0x72, 60);
        kit::w16(kBack + 0x74, 280);
        kit::w8(kBack + 0x5B, 0xFF);
        // Twice 320 x 240, which is where the factor of 2 in the expected prompt positions comes
        // from.
        kit::w16(game::mem::gfx_width, 640);
        kit::w16(game::mem::gfx_height, 480);
    }
    void TearDown() override {
        morva::front_end::set_ui_art_table({});
        KeyLabelTest::TearDown();
    }
    // Each call is one pass: it writes over the same list, but the frame counter, the band and the
    // notice carry on from the call before.
    std::vector<Drawn> prompts() {
        const uint32_t c0 = kDl0 + 0x100;
        return drawn(c0, morva::draw_conversation_prompts(kit::rdram(), &ctx_, c0));
    }
};

TEST_F(ConversationTest, PromptChoiceSkipToastAndBand) {
    auto names = [](const std::vector<Drawn>& d) {
        std::vector<std::string> n;
        for (const Drawn& p : d) n.push_back(p.name);
        return n;
    };
    auto d = prompts();
    ASSERT_EQ(names(d), (std::vector<std::string>{"dlg_continue", "dlg_skip"}));
    const float w = static_cast<float>(morva::ui_art_ink_width(morva::ui_art_index("dlg_continue")));
    // The row ends 8 units inside the band's right edge and is drawn at 0.85 size, then doubled
    // for the 640 wide screen.
    EXPECT_EQ(d[0].x, std::round(2.0f * (300.0f - 8.0f - 0.85f * w)));
    // The row's top is 13 units above the band's bottom: (220 - 13) * 2 = 414. The 0.075 is half
    // of what the 0.85 scale takes off, so it centres the picture in its 11 units: 414 + 1.65
    // rounds to 416.
    EXPECT_EQ(d[0].y, std::round((220.0f - 13.0f) * 2.0f + 0.075f * 2.0f * 11.0f));
    EXPECT_TRUE(morva::dialogue_band().seen);
    EXPECT_EQ(morva::dialogue_band().right, 300.0f);
    EXPECT_EQ(morva::dialogue_band().bottom, 220.0f);

    // A value of 2 makes the box a choice, and its prompt replaces both the continue and the skip
    // prompt.
    kit::w16(kData + 0x20, 2);
    EXPECT_EQ(names(prompts()), (std::vector<std::string>{"dlg_choose"}));

    // The choice is still planted, so this also shows that skipping goes before choosing.
    g_skipping = true;
    EXPECT_EQ(names(prompts()), (std::vector<std::string>{"dlg_stop"}));
    ASSERT_TRUE(morva::current_notice().has_value());
    EXPECT_EQ(morva::current_notice()->text, "Skipping the conversation: Start stops");
    // Overwrites the notice so that showing it a second time would be visible.
    morva::show_toast("other", 1000);
    prompts();
    EXPECT_EQ(morva::current_notice()->text, "other");  // not shown again while skipping goes on
    // One pass without skipping arms the notice again, so the next start of a skip shows it.
    g_skipping = false;
    prompts();
    g_skipping = true;
    prompts();
    EXPECT_EQ(morva::current_notice()->text, "Skipping the conversation: Start stops");
    g_skipping = false;

    // Fading in: no prompt, the band recorded all the same.
    kit::w8(kBack + 0x5B, 0x7F);
    // Moves the top so that the check can tell a band recorded now from the one left by earlier
    // passes.
    kit::w16(kBack + 0x62, 150);
    const uint32_t before = morva::dialogue_band().frame;
    EXPECT_TRUE(prompts().empty());
    EXPECT_EQ(morva::dialogue_band().top, 150.0f);
    // The band is stamped with the frame number before the pass moves the counter on, so
    // afterwards band_frame is one behind frame.
    EXPECT_EQ(morva::dialogue_band().band_frame, before);
    EXPECT_EQ(morva::dialogue_band().frame, before + 1);
    kit::w8(kBack + 0x5B, 0xFF);

    // Held off while the scroll screen's hold runs.
    morva::field_hud_state().scroll_hold = 3;
    EXPECT_TRUE(prompts().empty());
    morva::field_hud_state().scroll_hold = 0;
    // No title screen, only maps and conversations, the chain whole.
    kit::w8(game::mem::game_mode, 5);
    EXPECT_TRUE(prompts().empty());
    kit::w8(game::mem::game_mode, 1);
    // An odd address cannot be the back panel's, so the chain breaks at that link and nothing is
    // drawn.
    kit::w32(kContent + 0xC, 0x80000401);
    EXPECT_TRUE(prompts().empty());
}

}  // namespace
