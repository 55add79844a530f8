// Item pictures: school tints of scrolls and wands, kind-15 tints, per-item markers on shared
// pictures, and the category icons of item rows.
#include "fixes_fixture.h"
#include "hud/hooks.h"

namespace {

using namespace fixtest;

constexpr uint32_t kLoad = 0x8009A7E8;

// Packs five-bit channels, 0 to 31, with the low bit set: rgb5(29, 5, 5) is 0xE94B. Nothing is
// masked, so a larger channel would spill into the next one.
uint16_t rgb5(uint32_t r, uint32_t g, uint32_t b) { return static_cast<uint16_t>(r << 11 | g << 6 | b << 1 | 1); }

// The order matters: note() tells the hooks the item, then icon() asks for its picture. A picture
// returned was loaded through the replaced loader and changed in place; 0 leaves the load to the
// game. loaded_ keeps the loads in order, reached through s_loaded because the loader's lambda
// captures nothing.
class ItemsTest : public FixesTest {
protected:
    static inline std::vector<uint32_t>* s_loaded = nullptr;
    std::vector<uint32_t> loaded_;
    kit::Recorder rec_;

    void SetUp() override {
        FixesTest::SetUp();
        s_loaded = &loaded_;
        // Every load makes a fresh private copy: 4 x 4 pixels of indices 0..3, palette blue,
        // grey, white, dark red.
        rec_.at(kLoad, "LoadBundleImage", 1, [](uint8_t*, recomp_context*) {
            // Palette and pixels are separate blocks hung off the header at +0x10 and +0x14, so a
            // tint written into one load's palette cannot show in another's.
            const uint32_t p = game_alloc(0x20), pal = game_alloc(512), px = game_alloc(16);
            kit::w32(p, 0xFFFFFFFF);
            kit::w16(p + 8, 4);
            kit::w16(p + 0x0A, 4);
            kit::w16(p + 0x0C, 4);
            kit::w32(p + 0x10, pal);
            kit::w32(p + 0x14, px);
            kit::w16(pal + 0, rgb5(0, 0, 31));
            kit::w16(pal + 2, rgb5(16, 16, 16));
            kit::w16(pal + 4, rgb5(31, 31, 31));
            kit::w16(pal + 6, rgb5(20, 6, 4));
            // Each row reads 0 1 2 3, which leaves the palette entries from 4 up unused by the
            // pixels; the variant test counts on that.
            for (uint32_t i = 0; i < 16; i++) kit::w8(px + i, static_cast<uint8_t>(i % 4));
            s_loaded->push_back(p);
            return p;
        });
    }
    void note(uint32_t item) {
        ctx_.gpr[reg::a0] = item;
        game::hooks::hud::morva_note_item_picture(kit::rdram(), &ctx_);
    }
    uint32_t icon(uint32_t picture) { return game::hooks::gfx::item_icon(kit::rdram(), &ctx_, picture); }
    uint16_t colour(uint32_t p, uint32_t i) { return kit::r16(kit::r32(p + 0x10) + 2 * i); }
    // A scroll whose spell has the school given.
    void plant_scroll(uint16_t id, uint8_t school) {
        // Both tables have two rows, the second in use: the item row at byte 48 holds the id and,
        // at +0x25, the spell's row number 1; that spell, at byte 38, has the school at +0x1A. A
        // later call replaces both tables, so the scroll planted last is the one found.
        const uint32_t items = game_alloc(0x20), array = game_alloc(96), spells = game_alloc(0x20), sarray = game_alloc(80);
        kit::w32(0x800E2980, items);
        kit::w8(items, 2);
        kit::w32(items + 0x18, array);
        kit::w16(array + 48, id);
        kit::w8(array + 48 + 0x25, 1);
        kit::w32(0x800E2B30, spells);
        kit::w8(spells, 2);
        kit::w32(spells + 0x10, sarray);
        kit::w8(sarray + 38 + 0x1A, school);
    }
};

TEST_F(ItemsTest, TheCartridgeTableHas175Rows) {
    EXPECT_EQ(morva::item_picture_variants().size(), 175u);
}

TEST_F(ItemsTest, AFireScrollTurnsItsBluesRedAndKeepsItsGreys) {
    plant_scroll(0x0D05, 0);
    testing::internal::CaptureStderr();
    note(0x0D05);
    const uint32_t p = icon(0x35E9);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded_.size(), 1u);
    EXPECT_EQ(p, loaded_[0]);
    // Fire (235, 45, 45): five-bit 29, 5, 5; full blue w = 31.
    EXPECT_EQ(colour(p, 0), rgb5(29, 5, 5));
    // Grey and white have equal channels and the dark red has blue as its lowest, so none of the
    // three counts as a blue to recolour.
    EXPECT_EQ(colour(p, 1), rgb5(16, 16, 16));
    EXPECT_EQ(colour(p, 2), rgb5(31, 31, 31));
    EXPECT_EQ(colour(p, 3), rgb5(20, 6, 4));
    // School 4 has no tint: the game loads the picture itself.
    plant_scroll(0x0D06, 4);
    note(0x0D06);
    EXPECT_EQ(icon(0x35E9), 0u);
}

TEST_F(ItemsTest, VariantItemsShareALookButNotADigest) {
    // Rows of item, picture and variant number; the number picks which unused index marks the
    // copy.
    morva::set_item_picture_variants({{0x0500, 0x35C3, 0}, {0x0501, 0x35C3, 1}});
    note(0x0500);
    const uint32_t a = icon(0x35C3);
    note(0x0501);
    const uint32_t b = icon(0x35C3);
    ASSERT_EQ(loaded_.size(), 2u);
    const uint32_t pa = kit::r32(a + 0x14), pb = kit::r32(b + 0x14);
    // Pixel 10, column 2 of row 2, was loaded with index 10 % 4 = 2. It now points at entry 4 plus
    // the variant number, which must hold the same colour in both copies for the loop below to
    // pass.
    EXPECT_EQ(kit::r8(pa + 4 * 2 + 2), 4);  // the first unused index
    EXPECT_EQ(kit::r8(pb + 4 * 2 + 2), 5);  // the second
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(colour(a, kit::r8(pa + i)), colour(b, kit::r8(pb + i))) << i;
    // FNV-1a over the pixel bytes alone, without the palette, so one changed index is enough to
    // tell two pictures of equal look apart.
    const auto digest = [](uint32_t px) {
        uint64_t h = 0xCBF29CE484222325ull;
        for (uint32_t i = 0; i < 16; i++) h = (h ^ kit::r8(px + i)) * 0x100000001B3ull;
        return h;
    };
    EXPECT_NE(digest(pa), digest(pb));
    // A variant item whose picture is another: untouched, the game loads it.
    note(0x0500);
    EXPECT_EQ(icon(0x35C4), 0u);
}

TEST_F(ItemsTest, KindFifteenTintsByTheLowByte) {
    const struct {
        uint32_t low;
        bool tinted;
    } cases[] = {{0, true}, {3, true}, {4, false}, {5, true}, {16, true}, {17, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.low);
        note(0x1000 | c.low);
        ctx_.gpr[reg::a2] = c.low;
        game::hooks::hud::morva_note_item_tint(kit::rdram(), &ctx_);
        const uint32_t p = icon(0x35E5);
        EXPECT_EQ(p != 0, c.tinted);
        if (p != 0) {
            // The reverse of the fire scroll: here the blue stays and the dark red changes. The
            // exact result is worked out after the loop, for tint 0.
            EXPECT_EQ(colour(p, 1), rgb5(16, 16, 16));
            EXPECT_EQ(colour(p, 0), rgb5(0, 0, 31));
            EXPECT_NE(colour(p, 3), rgb5(20, 6, 4));
        }
    }
    // Tint 0 (255, 140, 30) on the dark red: w = 16 over min 4: r 4 + (31 x 16 + 15) / 31 = 20,
    // g 6 + (17 x 16 + 15) / 31 = 15, b 4 + (3 x 16 + 15) / 31 = 6.
    {
        // The tint's five-bit channels are its bytes divided by 8, rounded down: 31, 17 and 3.
        note(0x1000);
        ctx_.gpr[reg::a2] = 0;
        game::hooks::hud::morva_note_item_tint(kit::rdram(), &ctx_);
        EXPECT_EQ(colour(icon(0x35E5), 3), rgb5(20, 15, 6));
    }
    // The notes went with the load: the next picture loads as the game's.
    EXPECT_EQ(icon(0x35E5), 0u);
    EXPECT_EQ(icon(0x35E9), 0u);
}

TEST_F(ItemsTest, RowIconsByModeAndCategory) {
    // A picture of 0 means no icon: category 3 has one in mode 1 but none in modes 0 and 3.
    const struct {
        uint32_t mode, category, picture;
    } cases[] = {{2, 0, 0x35EB}, {1, 3, 0x35C5}, {1, 4, 0x35CA}, {1, 5, 0x35E3}, {1, 8, 0x35EE},
                 {1, 9, 0x35F0}, {1, 7, 0},      {0, 3, 0},      {3, 3, 0}};
    rec_.at(0x8008EEDC, "operator_new", 1, [](uint8_t*, recomp_context*) { return game_alloc(124); });
    rec_.at(0x800AF570, "ImageWidgetInit", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0); });
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.category);
        // Drops the loads of earlier cases, so the counts below are this case's own.
        rec_.clear();
        const uint32_t row = game_alloc(0x90);
        ctx_.gpr[reg::s3] = row;
        ctx_.gpr[reg::s4] = c.category;
        ctx_.gpr[reg::s6] = c.mode;
        morva::morva_item_row_icon(kit::rdram(), &ctx_);
        const auto loads = rec_.calls_of("LoadBundleImage");
        if (c.picture == 0) {
            EXPECT_TRUE(loads.empty());
            // The icon's widget is kept at +0x80 of the row. The word stays 0 without an icon, and
            // once filled it keeps the second call below from loading again.
            EXPECT_EQ(kit::r32(row + 0x80), 0u);
            continue;
        }
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].args[0], c.picture);
        const uint32_t widget = kit::r32(row + 0x80);
        ASSERT_NE(widget, 0u);
        EXPECT_EQ(kit::r16(widget + 0x74), 10);
        EXPECT_EQ(kit::r16(widget + 0x72), 10);
        // A row that has its icon gets no second one.
        morva::morva_item_row_icon(kit::rdram(), &ctx_);
        EXPECT_EQ(rec_.calls_of("LoadBundleImage").size(), 1u);
    }
}

}  // namespace
