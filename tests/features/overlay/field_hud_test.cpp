// The field HUD pass: input modes, the controls card's placement, the art-off badge, the
// screens' hints and the conversation state it reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fixes/fixes.h"
#include "hd_text/hd_text.h"
#include "features/overlay/overlay_fixture.h"
#include "memory/memory.h"

namespace {

using overlaytest::OverlayTest;

// Shared by the service doubles and the tests: the doubles write here what the pass sets and read
// from here what the pass asks for. The setter fields start at -1, so a call that passed 0 can be
// told from no call.
struct Input {
    int play = -1, conversation = -1, claimed = -1;
    bool paging = false, start = false, art_on = true, prompts = true, tabbed = true, details = false;
    uint32_t presses = 0;
    // Kept in call order, so that a test can check the sequence of saves as well as the last
    // value.
    std::vector<std::pair<std::string, bool>> saved;
    int targets = 0;
};
// Global because the doubles are lambdas that capture nothing; SetUp resets it, as it outlives the
// fixture object.
Input g_in;
morva::FixesSettings g_fixes;

// One call of the game menu drawer: its arguments together with the page flags of the HUD state at
// that moment. The flags have to be copied during the call, since page_trade is back to false once
// the pass returns.
struct MenuCall {
    int kind;
    uint32_t list, presses, trade, trainer;
    bool paired, trade_page, other, blocked;
};
std::vector<MenuCall> g_menus;
std::vector<uint32_t> g_freed;

// One hint row as handed to a drawer, held as picture names so that a mismatch is readable.
struct Row {
    std::vector<std::string> names;
    float x, y;
    bool centred, plate;
};
std::vector<Row> g_rows;
// Negative indices are entries with no picture and are skipped, so a row with gaps compares equal
// to the same row without them.
std::vector<std::string> names_of(const int* p, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; i++)
        if (p[i] >= 0) out.push_back(morva::ui_art(p[i]).name);
    return out;
}

class FieldHudTest : public OverlayTest {
protected:
    // Where each test's command list begins. Every frame is written from this same address, so the
    // returned end minus c0_ is the bytes that frame emitted, and an end equal to c0_ means that
    // nothing was drawn.
    uint32_t c0_ = kDl0 + 0x100;
    void SetUp() override {
        OverlayTest::SetUp();
        g_in = {};
        g_rows.clear();
        g_menus.clear();
        g_freed.clear();
        g_fixes = {};
        // Set by hand so that the tests don't depend on the default in the settings struct.
        g_fixes.aspect_mode = 0;
        services_.input.set_play_mode = [](int m) { g_in.play = m; };
        services_.input.set_conversation_mode = [](int m) { g_in.conversation = m; };
        services_.input.set_menu_capture = [](uint16_t m) { g_in.claimed = m; };
        services_.input.set_stick_paging = [](bool on) { g_in.paging = on; };
        services_.input.start_held = [] { return g_in.start; };
        services_.settings.redrawn_art_on = [] { return g_in.art_on; };
        services_.input.take_menu_presses = [] { return g_in.presses; };
        services_.input.set_pointer_targets = [](const float*, int n) { g_in.targets = n; };
        // Any key other than the two named here gets the prompts switch as its answer, so a new
        // flag read by the pass would follow prompts until it is given a branch.
        services_.settings.graphics_flag = [](const char* k) {
            const std::string key = k;
            return key == "tabbed_lists" ? g_in.tabbed : key == "details" ? g_in.details : g_in.prompts;
        };
        // Besides recording the save, a new "details" value is what graphics_flag returns next, so
        // a second flip starts from the result of the first.
        services_.settings.save_graphics_flag = [](const char* k, bool v) {
            g_in.saved.emplace_back(k, v);
            if (std::string(k) == "details") g_in.details = v;
        };
        morva::set_overlay_services(services_);
        morva::FixesServices f;
        f.settings = [] { return g_fixes; };
        morva::set_fixes_services(f);
        morva::page_sightings() = {};
        // The three drawing doubles return the list pointer as they got it. They add no commands,
        // so the byte counts and end-relative reads in the tests cover just what the pass writes
        // itself.
        morva::hud_pieces().draw_hint_bar = [](uint8_t*, uint32_t c, const morva::PanelSighting&, const int* p, int n,
                                               float x, float y, bool centred, bool plate) {
            g_rows.push_back({names_of(p, n), x, y, centred, plate});
            return c;
        };
        // The pictures come as a pointer pair, a up to but not including b. This drawer receives
        // no x, centring or plate, so the row gets fixed values for them and a test should compare
        // names and y alone.
        morva::hud_pieces().draw_trade_hint_row = [](uint8_t*, uint32_t c, const int* a, const int* b, float y) {
            g_rows.push_back({names_of(a, static_cast<int>(b - a)), 0, y, true, false});
            return c;
        };
        morva::hud_pieces().draw_game_menu = [](uint8_t*, recomp_context*, uint32_t c, int kind, uint32_t list,
                                                uint32_t presses, uint32_t trade, uint32_t trainer) {
            const morva::FieldHudState& h = morva::field_hud_state();
            g_menus.push_back({kind, list, presses, trade, trainer, h.page_paired, h.page_trade, h.page_other_focused,
                               h.page_blocked});
            return c;
        };
        morva::overlay_state().game_context = &ctx_;
    }
    // Services and sightings live outside the fixture, so they are emptied here, before the base
    // class tears down, and the next test doesn't inherit them.
    void TearDown() override {
        morva::set_fixes_services({});
        morva::page_sightings() = {};
        OverlayTest::TearDown();
    }
    uint32_t hud() { return morva::draw_field_hud(kit::rdram(), &ctx_, c0_); }
    // Expected height of a card: the sum of its pictures' heights, with no gaps between them. A
    // name missing from the art adds nothing. The lists must match the rows the pass draws, or the
    // expected card positions shift.
    static float card_height(bool map) {
        const char* combat[] = {"ctl_move", "ctl_attack", "ctl_magic", "ctl_endturn", "ctl_combatcam", "ctl_ff", "ctl_hide"};
        const char* walk[] = {"ctl_walk", "ctl_camera", "ctl_talk", "ctl_party", "ctl_sneak", "ctl_ff", "ctl_quicksave", "ctl_menu"};
        float h = 0;
        for (const char* n : map ? std::vector<const char*>(std::begin(walk), std::end(walk))
                                 : std::vector<const char*>(std::begin(combat), std::end(combat)))
            if (const int i = morva::ui_art_index(n); i >= 0) h += morva::ui_art(i).height;
        return h;
    }
    // The first textured rectangle's top-left corner after `from`, framebuffer pixels.
    static std::pair<float, float> first_rect(uint32_t from, uint32_t to) {
        // Commands are 8 bytes long, and 0xE4 in the top byte is the RDP's texture rectangle. Its
        // second word holds the upper left corner, x in bits 12 to 23 and y in bits 0 to 11, in
        // quarter pixels: a stored 32 is pixel 8.
        for (uint32_t a = from; a < to; a += 8)
            if ((kit::r32(a) >> 24) == 0xE4) {
                const uint32_t w = kit::r32(a + 4);
                return {static_cast<float>(w >> 12 & 0xFFF) / 4.0f, static_cast<float>(w & 0xFFF) / 4.0f};
            }
        // No rectangle found; a negative corner can't be mistaken for a drawn one.
        return {-1, -1};
    }
};

TEST_F(FieldHudTest, QuietMenuFrameDrawsOnlyTheBadgeAndReleasesButtons) {
    kit::w8(game::mem::game_mode, 5);
    g_in.art_on = false;
    // A nonzero mask beforehand shows that the pass actively writes 0 on a quiet frame and doesn't
    // merely leave the claim alone.
    g_in.claimed = 0x55;
    const uint32_t end = hud();
    // An exact size, 224 bytes, so anything drawn besides the badge fails here.
    EXPECT_EQ(end - c0_, 40u + 72u + 88u + 24u);
    EXPECT_EQ(g_in.claimed, 0);
    EXPECT_EQ(g_in.play, 0);
    EXPECT_TRUE(g_in.paging);
    const int badge = morva::ui_art_index("art_off");
    // The badge's right edge is 8 pixels in from the right side of the 320 pixel frame.
    EXPECT_EQ(first_rect(c0_, end).first, 312.0f - morva::ui_art(badge).width);
    // With the redrawn art on, nothing at all.
    g_in.art_on = true;
    EXPECT_EQ(hud(), c0_);
}

TEST_F(FieldHudTest, ControlsCardPlacementByModeAspectAndStart) {
    struct Case {
        uint8_t mode;
        int aspect_mode;
        bool edges, start;
        float want_y;  // design y of the card; < 0 for no card
        float card_top;
    };
    const float hm = card_height(true), hc = card_height(false);
    // The map's card hangs from y 6. The combat card is placed by its bottom: 4 pixels plus its
    // height above 175, or above 234 when the aspect mode is 1 and the HUD is at the edges. Aspect
    // mode 1 without the edges falls back to 175. Holding start removes either card.
    const Case cases[] = {
        {1, 0, true, false, 6, 240},
        {2, 0, true, false, 175 - hc - 4, 175 - hc - 4},
        {2, 1, true, false, 234 - hc - 4, 234 - hc - 4},
        {2, 1, false, false, 175 - hc - 4, 175 - hc - 4},
        {2, 0, true, true, -1, 240},
        {1, 0, true, true, -1, 240},
    };
    (void)hm;
    for (const Case& k : cases) {
        g_fixes.aspect_mode = k.aspect_mode;
        g_fixes.hud_at_edges = k.edges;
        g_in.start = k.start;
        kit::w8(game::mem::game_mode, k.mode);
        const uint32_t end = hud();
        SCOPED_TRACE(std::to_string(k.mode) + " " + std::to_string(k.aspect_mode) + " " + std::to_string(k.start));
        // card_top is the combat card's top and otherwise 240, the bottom of the screen. The map's
        // card leaves it at 240 too, although that card is drawn.
        EXPECT_EQ(morva::overlay_state().card_top, k.card_top);
        // The play mode is reported even while start hides the card; the combat overlay flag on
        // the next line does go off with it.
        EXPECT_EQ(g_in.play, k.mode);
        EXPECT_EQ(morva::overlay_state().combat_overlay_on, k.mode == 2 && !k.start);
        if (k.want_y < 0) {
            EXPECT_EQ(end, c0_);
        } else {
            const auto [x, y] = first_rect(c0_, end);
            EXPECT_EQ(x, 8.0f);
            // The first picture lies 2 pixels inside the card on both axes, hence x 8 for a card
            // at 6 and the + 2 here. The tolerance is one step of the quarter-pixel coordinates.
            EXPECT_NEAR(y, k.want_y + 2.0f, 0.25f);
        }
    }
}

TEST_F(FieldHudTest, PromptsOffKeepCardAndBadgeButDrawNoHints) {
    kit::w8(game::mem::game_mode, 1);
    g_in.art_on = false;
    g_in.prompts = false;
    morva::page_sightings().book_panel = {1, 0, 1, 1, 0, 0, 0xFF};
    const uint32_t end = hud();
    // Only a lower bound, since the card's size depends on its pictures: more than the badge's 224
    // bytes plus another 112 must have been written.
    EXPECT_GT(end - c0_, 40u + 72u + 88u + 24u + 40u + 72u);
    EXPECT_TRUE(g_rows.empty());
    // The sighting is used up although no hint was drawn for it, so it can't reappear as a stale
    // hint when prompts are turned on again.
    EXPECT_EQ(morva::page_sightings().book_panel.seen, 0);
}

TEST_F(FieldHudTest, ShopAndTradePanelHints) {
    constexpr uint32_t kTrade = 0x80500000;
    struct Case {
        uint8_t kind;
        bool merchant_focused;
        std::vector<std::vector<std::string>> rows;
        std::vector<float> ys;
    };
    const Case cases[] = {
        {1, true, {{"hint_buy", "hint_appraise"}, {"hint_switch", "hint_leave"}}, {184, 197}},
        {1, false, {{"hint_sell"}, {"hint_switch", "hint_leave"}}, {184, 197}},
        {0, true, {{"hint_take", "hint_leave", "hint_switch"}}, {192}},
        {0, false, {{"hint_drop", "hint_leave", "hint_switch"}}, {192}},
    };
    // The trade record has its two lists at +0x80 and +0x84 and the focused one at +0x88. Focus is
    // decided by comparing pointers: equal to the first gives buy or take, equal to the second
    // sell or drop.
    kit::w32(kTrade + 0x80, 0x80501000);
    kit::w32(kTrade + 0x84, 0x80502000);
    morva::field_hud_state().trade_screen = kTrade;
    for (const Case& k : cases) {
        g_rows.clear();
        kit::w32(kTrade + 0x88, k.merchant_focused ? 0x80501000 : 0x80502000);
        // Planted anew for each case because the pass clears the sighting once it has handled it.
        morva::page_sightings().trade_panel = {1, k.kind, 1, 1, 0, 0, 0xFF};
        hud();
        ASSERT_EQ(g_rows.size(), k.rows.size());
        for (std::size_t i = 0; i < k.rows.size(); i++) {
            EXPECT_EQ(g_rows[i].names, k.rows[i]);
            EXPECT_EQ(g_rows[i].y, k.ys[i]);
        }
        EXPECT_EQ(morva::page_sightings().trade_panel.seen, 0);
    }
}

TEST_F(FieldHudTest, DetailsFlipWithTabbedListsOffAndPartyArrows) {
    constexpr uint32_t kScreen = 0x80510000, kItems = 0x80511000, kParty = 0x80512000;
    kit::w8(0x800D9550, 3);
    kit::w32(kScreen + 0x7C, kItems);
    kit::w8(kScreen + 0x90, 0);
    kit::w32(kScreen + 0x94, kItems);
    kit::w32(0x800D9684, kParty);
    morva::field_hud_state().list_screen = kScreen;
    g_in.tabbed = false;
    g_in.presses = 0x0004;
    // The press is present in both frames, so details flips twice: on with one member, off again
    // with three. The member count itself matters just to the arrows, which need at least two.
    for (uint8_t members : {1, 3}) {
        kit::w8(kParty + 0x24, members);
        morva::page_sightings().list_panel = {1, 0, 1, 1, 0, 0, 0xFF};
        const uint32_t end = hud();
        EXPECT_EQ(g_in.claimed, 0x0004);
        // The arrows are two pictures of 88 bytes after the closing sprite mode.
        const bool arrows = end - c0_ >= 72u + 2u * 88u && (kit::r32(end - 88u) >> 24) == 0xE7;
        EXPECT_EQ(arrows, members >= 2) << int(members);
    }
    ASSERT_EQ(g_in.saved.size(), 2u);
    EXPECT_EQ(g_in.saved[0], std::make_pair(std::string("details"), true));
    EXPECT_EQ(g_in.saved[1], std::make_pair(std::string("details"), false));
}

TEST_F(FieldHudTest, DialogueStateFollowsTheMessageBoxChain) {
    constexpr uint32_t kBox = 0x80520000, kWindow = 0x80521000, kContent = 0x80522000, kList = 0x80523000,
                       kData = 0x80524000;
    // Builds the chain the state is read through: global word, box, window at +4, content at
    // +0x40, list at +0x28, data at +0x40, with the answer count at +0x20. The root word is a
    // parameter so that the same records can hang from different globals.
    auto plant = [&](uint32_t word) {
        kit::w32(word, kBox);
        kit::w32(kBox + 4, kWindow);
        kit::w32(kWindow + 0x40, kContent);
        kit::w32(kContent + 0x28, kList);
        kit::w32(kList + 0x40, kData);
    };
    // A complete chain with two answers under another global still gives 0, which stands for no
    // conversation; the message box word alone decides.
    plant(0x800D963C);
    kit::w16(kData + 0x20, 2);
    EXPECT_EQ(morva::dialogue_state(kit::rdram()), 0);
    plant(game::mem::message_box_word);
    EXPECT_EQ(morva::dialogue_state(kit::rdram()), 2);
    // Any answer at all lists them, a single one too; none is conversation text.
    for (const auto& [answers, state] : {std::pair{1, 2}, std::pair{0xFFFF, 2}, std::pair{0, 1}}) {
        kit::w16(kData + 0x20, static_cast<uint16_t>(answers));
        EXPECT_EQ(morva::dialogue_state(kit::rdram()), state) << answers << " answers";
    }
    kit::w32(kList + 0x40, 0x80000402);  // fails the pointer check: no answers
    // The data still holds three answers, so a result of 1 shows that the rejected pointer was not
    // followed to it.
    kit::w16(kData + 0x20, 3);
    EXPECT_EQ(morva::dialogue_state(kit::rdram()), 1);
    // The conversation mode stays 0 for 10 frames after a scroll screen.
    kit::w8(game::mem::game_mode, 12);
    morva::page_sightings().scroll_screen_seen = true;
    hud();
    EXPECT_EQ(g_in.conversation, 0);
    int frames = 1;
    // Frames 1 to 10 report 0 and the eleventh reports 1, the plain text state, because the list
    // pointer is still the broken one. The limit of 20 ends the loop if the mode never changes.
    while (g_in.conversation == 0 && frames < 20) {
        hud();
        frames++;
    }
    EXPECT_EQ(frames, 11);
    EXPECT_EQ(g_in.conversation, 1);
}

TEST_F(FieldHudTest, TradePageClaimsItsButtonsUnlessBlockedOrTheOtherSideHasFocus) {
    constexpr uint32_t kTrade = 0x80500000, kScreen = 0x80510000, kOwner = 0x80530000, kWindow = 0x80531000;
    constexpr uint32_t kOther = 0x80501000, kPartyList = 0x80502000;
    kit::w8(0x800D9550, 6);
    kit::w32(kTrade + 0x80, kOther);
    kit::w32(kTrade + 0x84, kPartyList);
    // With 1 in this byte the page is a trade and claims 0x0C38. The shop case further down plants
    // 0 here and expects 0x0C30.
    kit::w8(kTrade + 0x8C, 1);
    kit::w32(kScreen + 0x94, kPartyList);
    kit::w32(game::mem::smode_main_window, kWindow);
    morva::field_hud_state().trade_screen = kTrade;
    morva::field_hud_state().list_screen = kScreen;
    struct Case {
        bool popup, other_focused;
        int mask;
        uint32_t presses;
        int targets;
    };
    // A free page claims its mask and passes the press on. A popup withdraws both and sets the
    // pointer target count to -1. Focus on the other side also withdraws both but leaves the count
    // at 0.
    const Case cases[] = {{false, false, 0x0C38, 0x0400, 0}, {true, false, 0, 0, -1}, {false, true, 0, 0, 0}};
    g_in.presses = 0x0400;
    for (const Case& k : cases) {
        g_menus.clear();
        g_in.targets = 0;
        kit::w32(kTrade + 0x88, k.other_focused ? kOther : kPartyList);
        // The popup counts through this global, which points to an owner with a window at +4. The
        // owner record stays planted in all three cases, so clearing the global is what removes
        // the popup.
        kit::w32(0x800D9690, k.popup ? kOwner : 0);
        kit::w32(kOwner + 4, 0x80532000);
        morva::page_sightings().trade_panel = {1, 0, 1, 1, 0, 0, 0xFF};
        morva::page_sightings().list_panel = {1, 0, 1, 1, 0, 0, 0xFF};
        hud();
        EXPECT_EQ(g_in.claimed, k.mask);
        // The menu is still drawn when blocked or unfocused; it just gets no presses and learns
        // the reason from the flags.
        ASSERT_EQ(g_menus.size(), 1u);
        const MenuCall& m = g_menus[0];
        EXPECT_EQ(m.kind, 0);
        EXPECT_EQ(m.list, kPartyList);
        EXPECT_EQ(m.presses, k.presses);
        EXPECT_EQ(m.trade, 0u);
        EXPECT_TRUE(m.paired && m.trade_page);
        EXPECT_EQ(m.blocked, k.popup);
        EXPECT_EQ(m.other, k.other_focused);
        EXPECT_EQ(g_in.targets, k.targets);
        EXPECT_FALSE(morva::field_hud_state().page_trade);  // cleared after the call
        EXPECT_EQ(morva::field_hud_state().list_page_hold, 3);
    }
}

// On the skills list of screen kind 7 the use hint follows the highlighted row of the panel's
// list (panel +0x80, its list data at +0x40) to the row's rank label.
TEST_F(FieldHudTest, SkillsListUseHintFollowsTheHighlightedRow) {
    constexpr uint32_t kScreen = 0x80510000, kSkills = 0x80511000, kList = 0x80512000, kData = 0x80513000,
                       kEntries = 0x80514000, kRow0 = 0x80515000, kRow1 = 0x80516000, kLabel = 0x80517000;
    kit::w8(0x800D9550, 7);
    kit::w32(kScreen + 0x7C, kSkills);
    kit::w8(kScreen + 0x90, 0);
    kit::w32(kScreen + 0x9C, kSkills);
    kit::w32(kSkills + 0x80, kList);
    kit::w32(kList + 0x40, kData);
    kit::w32(kData + 0x18, kEntries);
    kit::w16(kData + 0x20, 2);
    kit::w32(kEntries, kRow0);
    kit::w32(kEntries + 4, kRow1);
    // Row 1 alone gets a rank label, so highlighting row 0 must yield no use hint even though the
    // panel and its list are valid.
    kit::w32(kRow1 + 0x84, kLabel);
    kit::w32(kLabel + 0x18, 0x80037400);
    morva::field_hud_state().list_screen = kScreen;
    for (const uint16_t highlight : {0, 1}) {
        g_rows.clear();
        // The highlight indexes the table of 4-byte row pointers at kEntries: 1 selects the word
        // at kEntries + 4, which is kRow1.
        kit::w16(kData + 0x1E, highlight);
        morva::page_sightings().list_panel = {1, 0, 1, 1, 0, 0, 0xFF};
        hud();
        const bool use = !g_rows.empty() && g_rows[0].names == std::vector<std::string>{"hint_use"};
        EXPECT_EQ(use, highlight == 1) << highlight;
    }
}

TEST_F(FieldHudTest, TrainerSideShopRowAndListScissor) {
    constexpr uint32_t kScreen = 0x80510000, kWindow = 0x80531000, kR1 = 0x80533000, kR2 = 0x80534000,
                       kTrainer = 0x80535000, kClip = 0x80536000;
    kit::w8(0x800D9550, 4);
    kit::w32(game::mem::smode_main_window, kWindow);
    // The trainer record is reached from the main window through +0x40, then +4, then +0x8C. Its
    // two lists are at +0x7C and +0x80, and the byte at +0x84 says which is shown.
    kit::w32(kWindow + 0x40, kR1);
    kit::w32(kR1 + 4, kR2);
    kit::w32(kR2 + 0x8C, kTrainer);
    kit::w32(kTrainer + 0x7C, 0x80537000);
    kit::w32(kTrainer + 0x80, 0x80538000);
    morva::field_hud_state().list_screen = kScreen;
    morva::field_hud_state().list_clip_record = kClip;
    kit::w16(kClip + 0x18, 40);
    kit::w16(kClip + 0x1A, 300);
    for (const uint8_t side : {0, 1}) {
        g_menus.clear();
        g_rows.clear();
        // The shown-panel byte; the byte three past it is padding the hint must not follow.
        kit::w8(kTrainer + 0x84, side);
        kit::w8(kTrainer + 0x87, 0);
        // The panel's origin is 10 pixels to the right here, yet the scissor expected below stays
        // at the clip record's own 40 to 300, so those bounds are already screen pixels.
        morva::page_sightings().list_panel = {1, 0, 1, 1, 10, 0, 0xFF};
        const uint32_t end = hud();
        ASSERT_EQ(g_menus.size(), 1u);
        // Side 0 is menu kind 1 with the first list, side 1 is kind 2 with the second.
        EXPECT_EQ(g_menus[0].kind, side + 1);
        EXPECT_EQ(g_menus[0].list, side ? 0x80538000u : 0x80537000u);
        EXPECT_EQ(g_menus[0].trainer, kTrainer);
        EXPECT_EQ(g_in.claimed, 0x0C30);
        ASSERT_EQ(g_rows.size(), 1u);
        EXPECT_EQ(g_rows[0].names, (std::vector<std::string>{"hint_train", "hint_leave"}));
        EXPECT_TRUE(g_rows[0].plate);
        // The list's scissor first, the whole screen's at the end.
        EXPECT_EQ(kit::r32(c0_), 0xED000000u | 160u << 12);
        EXPECT_EQ(kit::r32(c0_ + 4), 1200u << 12 | 960u);
        EXPECT_EQ(kit::r32(end - 8), 0xED000000u);
        EXPECT_EQ(kit::r32(end - 4), 1280u << 12 | 960u);
    }
}

TEST_F(FieldHudTest, ScrollHintsFollowTheConversation) {
    constexpr uint32_t kBox = 0x80520000, kWindow = 0x80521000, kContent = 0x80522000, kList = 0x80523000,
                       kData = 0x80524000;
    kit::w32(game::mem::message_box_word, kBox);
    kit::w32(kBox + 4, kWindow);
    kit::w32(kWindow + 0x40, kContent);
    kit::w32(kContent + 0x28, kList);
    kit::w32(kList + 0x40, kData);
    struct Case {
        uint8_t mode;
        uint16_t answers;
        std::vector<std::string> row;
    };
    // In mode 12 the second action depends on the answers: with some it is choose, with none the
    // row is a lone return hint. Outside that mode the scroll offers close, even with the same two
    // answers planted.
    const Case cases[] = {{12, 2, {"hint_scroll", "hint_choose"}},
                          {12, 0, {"hint_return"}},
                          {1, 2, {"hint_scroll", "hint_close"}}};
    for (const Case& k : cases) {
        g_rows.clear();
        kit::w8(game::mem::game_mode, k.mode);
        kit::w16(kData + 0x20, k.answers);
        morva::page_sightings().scroll_screen_seen = true;
        morva::page_sightings().scroll_panel = {1, 0, 1, 1, 0, 0, 0xFF};
        morva::page_sightings().book_panel = {1, 0, 1, 1, 0, 0, 0xFF};  // no book hint over a scroll
        morva::page_sightings().prompt_sightings.push_back({true, false, 10, 10, 8, 8, 1, 0xFF});
        hud();
        ASSERT_EQ(g_rows.size(), 1u);
        EXPECT_EQ(g_rows[0].names, k.row);
        EXPECT_EQ(g_rows[0].x, 153.0f);
        EXPECT_EQ(g_rows[0].y, 222.0f);
        // Button prompts seen during a scroll are dropped, not kept for a later frame.
        EXPECT_TRUE(morva::page_sightings().prompt_sightings.empty());
    }
}

TEST_F(FieldHudTest, CombatMenuHintsUnderTheBox) {
    for (const bool items : {false, true}) {
        g_rows.clear();
        auto& h = morva::field_hud_state();
        // The row is centred on the box and sits 3 pixels below it: x is 100 + 120 / 2 = 160 and y
        // is 60 + 80 + 3 = 143.
        h.combat_menu_box = {true, 100, 60, 120, 80};
        h.combat_menu_lists_items = items;
        hud();
        ASSERT_EQ(g_rows.size(), 1u);
        EXPECT_EQ(g_rows[0].names,
                  (std::vector<std::string>{"chint_choose", items ? "chint_use_items" : "chint_use_spells"}));
        EXPECT_EQ(g_rows[0].x, 160.0f);
        EXPECT_EQ(g_rows[0].y, 143.0f);
        EXPECT_TRUE(g_rows[0].centred);
        EXPECT_FALSE(h.combat_menu_box.seen);  // read once: cleared for the next frame
    }
}

TEST_F(FieldHudTest, RecordsFailingThePointerCheckLeaveTheirBranchOut) {
    constexpr uint32_t kTrade = 0x80500000, kScreen = 0x80510000, kWindow = 0x80531000, kR1 = 0x80533000,
                       kR2 = 0x80534000, kTrainer = 0x80535000, kClip = 0x80536000;
    struct Case {
        const char* what;
        uint8_t kind;
        // Address 0 breaks nothing. Address 1 is a marker for the clip record, whose pointer lives
        // in the HUD state and not in game memory, so it can't be broken by a memory write.
        uint32_t address, bad;  // the word broken before the frame
        bool menu, scissor;
    };
    // The bad words fail in different ways: 0x80000402 is not a multiple of 4, 0x7FFFFFF0 lies
    // below the 0x80000000 segment, and 0x80E6A000 lies beyond 8 MB of memory.
    const Case cases[] = {
        {"shop as planted", 6, 0, 0, true, true},
        {"shop's focused list", 6, kTrade + 0x88, 0x80000402, false, true},
        {"shop's merchant list", 6, kTrade + 0x80, 0x7FFFFFF0, false, true},
        {"trainer as planted", 4, 0, 0, true, true},
        {"trainer's second list", 4, kTrainer + 0x80, 0x80E6A000, false, true},
        {"window's record", 4, kWindow + 0x40, 1, false, true},
        {"clip record", 6, 0x1, 0, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        g_menus.clear();
        kit::w8(0x800D9550, k.kind);
        // Every word is planted again per case, since a word broken by one case would otherwise
        // stay broken in the next.
        kit::w32(kTrade + 0x80, 0x80501000);
        kit::w32(kTrade + 0x84, 0x80502000);
        kit::w32(kTrade + 0x88, 0x80501000);
        kit::w8(kTrade + 0x8C, 0);
        kit::w32(game::mem::smode_main_window, kWindow);
        kit::w32(kWindow + 0x40, kR1);
        kit::w32(kR1 + 4, kR2);
        kit::w32(kR2 + 0x8C, kTrainer);
        kit::w32(kTrainer + 0x7C, 0x80537000);
        kit::w32(kTrainer + 0x80, 0x80538000);
        morva::FieldHudState& h = morva::field_hud_state();
        h.trade_screen = kTrade;
        h.list_screen = kScreen;
        h.list_clip_record = k.address == 0x1 ? 0x80536001 : kClip;
        if (k.address > 0x1) kit::w32(k.address, k.bad);
        morva::page_sightings().list_panel = {1, 0, 1, 1, 0, 0, 0xFF};
        const uint32_t end = hud();
        EXPECT_EQ(g_menus.size(), k.menu ? 1u : 0u);
        // When the menu is left out its buttons must not be claimed either, or they would do
        // nothing in the game as well.
        EXPECT_EQ(g_in.claimed, k.menu ? 0x0C30 : 0);
        // The list was written from the same address in earlier cases, so an old scissor may still
        // lie at c0_. Checking that the end has moved keeps it from being counted.
        EXPECT_EQ(end > c0_ && kit::r32(c0_) >> 24 == 0xED, k.scissor);
    }
    // A list screen record that fails the check: no list branch at all.
    g_menus.clear();
    morva::field_hud_state().list_screen = 0x80510002;
    morva::page_sightings().list_panel = {1, 0, 1, 1, 0, 0, 0xFF};
    EXPECT_EQ(hud(), c0_);
    EXPECT_TRUE(g_menus.empty());
}

// Stands in for the game's free routine: it records the address in a0 and then spoils a1, so that
// the test can tell whether the pass restores the registers around the call.
GameFunction g_free_double = [](uint8_t*, recomp_context* ctx) {
    g_freed.push_back(static_cast<uint32_t>(ctx->gpr[reg::a0]));
    ctx->gpr[reg::a1] = 0x1234;  // what the game's code leaves in registers is not seen after
};

TEST_F(FieldHudTest, IdleItemPicturesGoBackAfterSevenFrames) {
    kit::Doubles doubles;
    doubles.at(0x8009A754, g_free_double);
    // Two idle pictures, the second at an address that is not a multiple of 4. Both must leave the
    // cache, but just the first may be handed to the free routine.
    morva::item_picture_cache() = {{1, 0x80540000}, {2, 0x80540002}};
    kit::w8(game::mem::game_mode, 1);
    // Compared byte for byte after the free, which proves that the spoiled a1 didn't leak into the
    // game's context.
    const recomp_context before = ctx_;
    for (int frame = 1; frame <= 6; frame++) hud();
    EXPECT_TRUE(g_freed.empty());
    hud();
    EXPECT_EQ(g_freed, std::vector<uint32_t>{0x80540000});  // the misaligned one fails the check
    EXPECT_TRUE(morva::item_picture_cache().empty());
    EXPECT_EQ(std::memcmp(&before, &ctx_, sizeof ctx_), 0);
}

TEST_F(FieldHudTest, CardOnTheRightWhenAskedOnAWidePicture) {
    morva::FieldHudState& h = morva::field_hud_state();
    h.switches_read = true;
    h.card_right = true;
    h.mode_log = true;
    g_fixes.aspect_mode = 1;
    kit::w8(game::mem::game_mode, 2);
    testing::internal::CaptureStderr();
    hud();
    hud();
    // Two frames in the same mode give one line, so the log follows changes of mode and not
    // frames.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "game state 2\n");
    EXPECT_EQ(morva::overlay_state().card_top, 240.0f);  // the bottom-left rule is not used
    // The right-hand form of the edge prologue starts the card.
    const uint32_t end = hud();
    const auto [x, y] = first_rect(c0_, end);
    // On the right the card's bottom is measured from 177, not from the 234 used on the left with
    // this aspect mode; the 4 and the 2 are the same margins as there.
    EXPECT_NEAR(y, 177.0f - card_height(false) - 4.0f + 2.0f, 0.25f);
    EXPECT_LT(x, 314.0f);
}

}  // namespace
