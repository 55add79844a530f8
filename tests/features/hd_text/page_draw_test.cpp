// The page-draw hook: the font's button glyphs drawn as key labels for keyboard players, and
// the sightings of scroll markers, trade panels and full pages (hash tables planted).
#include "gfx/hooks.h"
#include "hd_fixture.h"

namespace {
using namespace hdtest;

struct Label {
    uint32_t cursor;
    std::string control;
    float x, y, sx, sy, slot_w, slot_h;
    bool wide, restore;
};
std::vector<Label> g_labels;
uint32_t record_label(uint8_t*, uint32_t cursor, const char* control, float x, float y, float sx, float sy, float slot_w,
                      float slot_h, bool wide, bool restore) {
    g_labels.push_back({cursor, control, x, y, sx, sy, slot_w, slot_h, wide, restore});
    return cursor + 0x40;
}

class GlyphTest : public HdTest {
protected:
    uint32_t sheet_ = 0, widths_ = 0;
    void SetUp() override {
        HdTest::SetUp();
        g_labels.clear();
        morva::overlay_pieces().draw_key_label = record_label;
        // The font: one other sheet first, then the 36 x 414 sheet of 12 x 9 cells, 46 a column.
        const uint32_t font = game_alloc(0x10), table = game_alloc(3 * 24);
        widths_ = game_alloc(2 * 138);
        for (uint32_t i = 0; i < 138; i++) kit::w16(widths_ + 2 * i, static_cast<uint16_t>(i % 13));
        kit::w32(0x800D968C, font);
        kit::w32(font, table);
        kit::w8(font + 0x09, 2);
        kit::w32(table + 0x04, item(5, 36, 200, bytes(36 * 200, 1)));
        sheet_ = item(5, 36, 414, bytes(36 * 414, 2));
        kit::w32(table + 24 + 0x04, sheet_);
        kit::w16(table + 24 + 0x08, 12);
        kit::w16(table + 24 + 0x0A, 9);
        kit::w32(table + 24 + 0x10, widths_);
        kit::w8(table + 24 + 0x14, 46);
    }
};

TEST_F(GlyphTest, ButtonCellsOfTheFontSheetBecomeKeyLabelsForKeyboardPlayers) {
    struct Case {
        const char* what;
        uint32_t x0, y0, x1, y1;
        bool keyboard;
        const char* control;  // nullptr: the game draws
    };
    const Case cases[] = {
        {"cell 92", 24, 0, 36, 9, true, "A"},
        {"cell 102", 24, 90, 36, 99, true, "R"},
        {"cell 98, four columns narrower", 24, 54, 32, 63, true, "START"},
        {"cell 91", 12, 405, 24, 414, true, nullptr},
        {"cell 103", 24, 99, 36, 108, true, nullptr},
        {"one pixel right of the grid", 25, 0, 37, 9, true, nullptr},
        {"one pixel below the grid", 24, 1, 36, 10, true, nullptr},
        {"a row short", 24, 0, 36, 8, true, nullptr},
        {"five columns narrower", 24, 0, 31, 9, true, nullptr},
        {"a pad", 24, 0, 36, 9, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_labels.clear();
        g_keyboard = c.keyboard;
        Draw d;
        d.image = sheet_;
        d.x = 10.0f;
        d.y = 20.0f;
        d.x0 = c.x0, d.y0 = c.y0, d.x1 = c.x1, d.y1 = c.y1;
        d.sx = 0.5f;
        d.sy = 0.75f;
        const int drawn = run(d);
        if (!c.control) {
            EXPECT_EQ(drawn, 0);
            EXPECT_TRUE(g_labels.empty());
            continue;
        }
        ASSERT_EQ(drawn, 1);
        ASSERT_EQ(g_labels.size(), 1u);
        const Label& l = g_labels[0];
        const uint32_t cell = (c.x0 / 12) * 46 + c.y0 / 9;
        EXPECT_EQ(l.control, c.control);
        EXPECT_EQ(l.cursor, d.cursor);
        EXPECT_EQ(v0(), d.cursor + 0x40);
        EXPECT_EQ(l.x, 20.0f);
        EXPECT_EQ(l.y, 60.0f);
        EXPECT_EQ(l.sx, 1.0f);
        EXPECT_EQ(l.sy, 2.25f);
        EXPECT_EQ(l.slot_w, static_cast<float>(cell % 13));
        EXPECT_EQ(l.slot_h, 9.0f);
        EXPECT_FALSE(l.wide);
        EXPECT_TRUE(l.restore);
    }
}

TEST_F(GlyphTest, InstalledHookAnswersForDrawImageRegion) {
    morva::install_page_draw_hook();
    g_keyboard = true;
    Draw d;
    d.image = sheet_;
    d.x0 = 24, d.y0 = 0, d.x1 = 36, d.y1 = 9;
    run(d);  // lays the stack words out
    uint32_t result = 0;
    ASSERT_TRUE(game::hooks::gfx::page_draw(kit::rdram(), &ctx_, &result));
    EXPECT_EQ(result, d.cursor + 0x40);
}

class SightingTest : public HdTest {
protected:
    morva::PageSightings& s() { return morva::page_sightings(); }
    uint32_t page(uint32_t seed) { return item(4, 320, 240, bytes(76800, seed), bytes(512, 9)); }
    uint64_t patch(uint32_t pixels, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        uint64_t hash = morva::fnv_offset_basis;
        for (uint32_t r = 0; r < h; r++) hash = morva::game_bytes_hash(kit::rdram(), pixels + (y + r) * 320 + x, w, hash);
        return hash;
    }
    static Draw whole(uint32_t image, float x = 0, float y = 0) {
        Draw d;
        d.image = image;
        d.x = x, d.y = y;
        d.x1 = 320, d.y1 = 240;
        return d;
    }
};

TEST_F(SightingTest, ScrollMarkersAreHeldAtMostEightAFrameAndOnlyLowOnTheScreen) {
    const uint32_t pixels = bytes(47 * 8, 3);
    const uint32_t marker = item(5, 47, 8, pixels);
    morva::page_hashes().marker_right = morva::game_bytes_hash(kit::rdram(), pixels, 47 * 8);
    Draw d;
    d.image = marker;
    d.x = 30.0f;
    d.x1 = 40, d.y1 = 8;
    d.sx = 2.0f;
    d.alpha = 200;
    struct Case {
        float y;
        uint32_t alpha;
        std::size_t held;
    };
    const Case cases[] = {{179.5f, 200, 0}, {180.0f, 0, 0}, {180.0f, 200, 1}, {200.0f, 7, 2}};
    for (const Case& c : cases) {
        d.y = c.y;
        d.alpha = c.alpha;
        EXPECT_EQ(run(d), 0);
        EXPECT_EQ(s().prompt_sightings.size(), c.held) << c.y << " " << c.alpha;
    }
    for (int i = 0; i < 7; i++) run(d);
    ASSERT_EQ(s().prompt_sightings.size(), 8u);
    const morva::PromptSighting& p = s().prompt_sightings[0];
    EXPECT_FALSE(p.left);
    EXPECT_TRUE(p.right);
    EXPECT_EQ(p.x, 60.0f);
    EXPECT_EQ(p.y, 540.0f);
    EXPECT_EQ(p.w, 40.0f * 2.0f * 2.0f);
    EXPECT_EQ(p.h, 8.0f * 1.0f * 3.0f);
    EXPECT_EQ(p.scale, 4.0f);
    EXPECT_EQ(p.alpha, 200);
    // A marker whose pixels differ is nobody's.
    s().prompt_sightings.clear();
    run(Draw{item(5, 47, 8, bytes(47 * 8, 4)), 0, 200, 0, 0, 47, 8});
    EXPECT_TRUE(s().prompt_sightings.empty());
}

TEST_F(SightingTest, ShopAndTradePanels) {
    const uint32_t shop_pixels = bytes(561, 5), trade_pixels = bytes(1428, 6);
    morva::page_hashes().shop_panel = morva::game_bytes_hash(kit::rdram(), shop_pixels, 561);
    morva::page_hashes().trade_panel = morva::game_bytes_hash(kit::rdram(), trade_pixels, 1428);
    Draw d;
    d.image = item(4, 33, 17, shop_pixels);
    d.x = 100.0f, d.y = 50.0f, d.sx = 1.5f, d.sy = 1.0f, d.alpha = 90;
    run(d);
    const morva::PanelSighting shop = s().trade_panel;
    EXPECT_EQ(shop.seen, 1);
    EXPECT_EQ(shop.kind, 1);
    EXPECT_EQ(shop.scale_x, 3.0f);
    EXPECT_EQ(shop.origin_x, 200.0f - 25.5f * 3.0f);
    EXPECT_EQ(shop.origin_y, 150.0f);
    EXPECT_EQ(shop.alpha, 90);
    d.image = item(4, 84, 17, trade_pixels);
    run(d);
    EXPECT_EQ(s().trade_panel.kind, 0);
    EXPECT_EQ(s().trade_panel.origin_x, 200.0f);
    // The same size in another format is not a panel.
    s().trade_panel = {};
    d.image = item(5, 84, 17, trade_pixels);
    run(d);
    EXPECT_EQ(s().trade_panel.seen, 0);
}

TEST_F(SightingTest, BookPageGivesAPromptAndItsPanel) {
    const uint32_t image = page(7);
    const uint32_t pixels = kit::r32(image + 0x14);
    morva::page_hashes().book_patch = patch(pixels, 142, 196, 36, 8);
    Draw d = whole(image, 4.0f, 2.0f);
    d.x0 = 10;
    d.sx = 1.0f, d.sy = 1.0f;
    run(d);
    ASSERT_EQ(s().prompt_sightings.size(), 1u);
    EXPECT_TRUE(s().prompt_sightings[0].left);
    EXPECT_EQ(s().prompt_sightings[0].x, ((142.0f - 10.0f) + 4.0f) * 2.0f);
    EXPECT_EQ(s().prompt_sightings[0].y, (196.0f + 2.0f) * 3.0f);
    EXPECT_EQ(s().book_panel.seen, 1);
    EXPECT_EQ(s().book_panel.origin_x, (4.0f - 10.0f) * 2.0f);
    // A rectangle that misses the patch gives neither.
    s() = {};
    d.x0 = 143;
    run(d);
    EXPECT_TRUE(s().prompt_sightings.empty());
    EXPECT_EQ(s().book_panel.seen, 0);
}

TEST_F(SightingTest, ListPageIsFollowedAcrossPartialRedrawsAtTheSameAddress) {
    const uint32_t image = page(8);
    const uint32_t pixels = kit::r32(image + 0x14);
    morva::page_hashes().list_patch = patch(pixels, 242, 211, 33, 7);
    run(whole(image));
    EXPECT_EQ(s().list_panel.seen, 1);
    EXPECT_EQ(s().list_page_pixels, pixels);
    // Later frames redraw only the top of the page: still the list page.
    s().list_panel = {};
    Draw top = whole(image, 0, 0);
    top.y1 = 100;
    top.alpha = 33;
    run(top);
    EXPECT_EQ(s().list_panel.seen, 1);
    EXPECT_EQ(s().list_panel.alpha, 33);
    // New pixels at that address whose patch differs clear the memory.
    kit::w8(pixels + 212 * 320 + 250, kit::r8(pixels + 212 * 320 + 250) ^ 0xFF);
    s().list_panel = {};
    run(whole(image));
    EXPECT_EQ(s().list_panel.seen, 0);
    EXPECT_EQ(s().list_page_pixels, 0u);
    run(top);
    EXPECT_EQ(s().list_panel.seen, 0);
}

TEST_F(SightingTest, ScrollPageSeenTwiceKeepsItsFirstPosition) {
    const uint32_t image = page(10);
    morva::page_hashes().scroll_rows = morva::game_bytes_hash(kit::rdram(), kit::r32(image + 0x14) + 32000, 1280);
    run(whole(image, 5.0f, 0));
    run(whole(image, 50.0f, 0));
    EXPECT_TRUE(s().scroll_screen_seen);
    EXPECT_EQ(s().scroll_panel.origin_x, 10.0f);
    // Another page is none of these.
    s() = {};
    run(whole(page(11)));
    EXPECT_FALSE(s().scroll_screen_seen);
    EXPECT_EQ(s().list_panel.seen, 0);
    EXPECT_EQ(s().book_panel.seen, 0);
}

TEST_F(SightingTest, LaterStepsRunInOrderWithThePictureTheGameWillDraw) {
    static std::vector<std::string> order;
    order.clear();
    static uint32_t replacement = 0;
    replacement = item(4, 33, 17, bytes(561, 12));
    morva::page_hashes().shop_panel = morva::game_bytes_hash(kit::rdram(), kit::r32(replacement + 0x14), 561);
    morva::PageDrawSteps& steps = morva::page_draw_steps();
    steps.fix_redrawn_art_draw = [](uint8_t*, recomp_context* ctx) {
        order.push_back("fix");
        recomp::set_gpr32(ctx, reg::a1, replacement);
    };
    steps.note_save_thumbnail = [](uint8_t*, uint32_t image) { order.push_back("thumbnail " + std::to_string(image == replacement)); };
    steps.prepare_page_canvas = [](uint8_t*, uint32_t image) { order.push_back("canvas " + std::to_string(image == replacement)); };
    steps.align_picture_strips = [](uint8_t*, recomp_context*) { order.push_back("strips"); };
    Draw d;
    d.image = item(4, 10, 10, bytes(100, 13));
    EXPECT_EQ(run(d), 0);
    EXPECT_EQ(order, (std::vector<std::string>{"fix", "thumbnail 1", "canvas 1", "strips"}));
    EXPECT_EQ(s().trade_panel.kind, 1);
}

}  // namespace
