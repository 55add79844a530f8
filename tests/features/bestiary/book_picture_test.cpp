// The open bestiary book with five kinds drawn through the real overlay helpers and the menu
// kit's text onto the built renderer, rendered to RAM, written as a PNG and compared pixel by
// pixel with the layout: the panel inside its edges and nothing outside them, the selected
// row's highlight under its row alone, the selected kind's drawing tile by tile, or the
// placeholder's frame and paper where a kind has none. The game's font is a double: it places
// glyphs (recorded) and draws nothing, so the text rows leave the page as it is.
#include "game/screen_picture_model.h"
#include "bestiary_fixture.h"
#include "overlay/overlay.h"
#include "picture.h"
#include "render_to_ram.h"
#include "memory/memory.h"

namespace {

using namespace btest;
using picturetest::Colour;

constexpr uint32_t kWidth = 320, kHeight = 240, kList = 0x80400000, kFont = 0x80380000, kFontWord = 0x800D968C;
constexpr uint16_t kFill = 0x0843;  // a dark grey, opaque
// The drawing's three tiles, each a solid colour (RGBA 5551), 42 x 40 texels.
constexpr uint16_t kTile[3] = {0xF801, 0x07C1, 0x003F};
constexpr uint16_t kTileW = 42, kTileH = 40;

inline std::vector<uint8_t> g_file;
bool read_file(const std::string& pack, const std::string& name, std::vector<uint8_t>& bytes) {
    if (pack != "velmaran" || name != "bestiary.bin") return false;
    bytes = g_file;
    return true;
}

void put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int s = 8 * (bytes - 1); s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
// "bestiary.bin" with the three tiles of "Goblin" at its first stage.
std::vector<uint8_t> goblin_drawing() {
    std::vector<uint8_t> b = {'B', 'S', 'D', '1'};
    put(b, 3, 4);
    const uint32_t tile_bytes = 2u * kTileW * kTileH;
    for (uint32_t i = 0; i < 3; i++) {
        std::vector<uint8_t> name(48, 0);
        const std::string n = "bsd_goblin_1_" + std::to_string(i);
        std::copy(n.begin(), n.end(), name.begin());
        b.insert(b.end(), name.begin(), name.end());
        put(b, kTileW, 2);
        put(b, kTileH, 2);
        put(b, i * tile_bytes, 4);
    }
    for (uint32_t i = 0; i < 3; i++)
        for (uint32_t k = 0; k < uint32_t{kTileW} * kTileH; k++) put(b, kTile[i], 2);
    return b;
}

struct Glyph {
    char c;
    int32_t x, y;
};

class BookPictureTest : public BestiaryTest {
protected:
    std::vector<Glyph> glyphs;

    void SetUp() override {
        BestiaryTest::SetUp();
        b::reset_bestiary_drawings();
        g_file = goblin_drawing();
        morva::BestiaryServices s;
        s.input.set_game_input_blocked = record_block;
        s.packs.read_pack_file = read_file;
        morva::set_bestiary_services(s);
        kit::w32(0x800D8068, kWidth);
        kit::w32(0x800D806C, kHeight);
        morva::reset_ui_art_upload();
        morva::upload_ui_art(kit::rdram());
        // The game's font: a record the kit's text reads and hands back, every glyph 6 wide.
        kit::w32(kFontWord, kFont);
        for (uint32_t i = 0; i < 0x40; i += 4) kit::w32(kFont + i, 0);
        rec->at(0x800AA5D4, "FontSelectSheet", 2, [](uint8_t*, recomp_context*) { return 1u; });
        rec->at(0x800AB308, "FontTextWidth", 3, [](uint8_t*, recomp_context*) { return 6u; });
        rec->at(0x800AA6E8, "FontDrawText", 7, [this](uint8_t*, recomp_context* c) {
            glyphs.push_back({static_cast<char>(kit::r8(kit::arg_u32(c, 2))), static_cast<int32_t>(kit::arg_u32(c, 3)),
                              static_cast<int32_t>(kit::arg_u32(c, 4))});
            return 0u;
        });
        rec->at(0x8009A814, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* c) { return kit::arg_u32(c, 0); });
        rec->at(0x8004E150, "PlaySoundEffect", 6);
        rec->at(game::fn::LookupDatabaseIndex, "LookupDatabaseIndex", 4, [](uint8_t*, recomp_context*) { return 0u; });
        // Five kinds; sorted: Bat, Goblin (drawn), Orc, Slime, Wolf (no drawing).
        for (const char* name : {"Wolf", "Goblin", "Bat", "Slime", "Orc"}) morva::bestiary_kind_entry(name) = kind(1, 1, 0, 10, {});
    }
    void TearDown() override {
        b::reset_bestiary_drawings();
        BestiaryTest::TearDown();
    }

    testkit::RamPicture draw_open_book(int32_t selection) {
        morva::BestiaryBookState& book = morva::bestiary_book();
        book = {};
        book.open = true;
        book.previous_buttons = 0;
        book.selection = selection;
        const uint32_t end = b::draw_bestiary_book(kit::rdram(), &ctx, kList, b::BookPlacement{}, 0);
        EXPECT_GT(end, kList);
        EXPECT_EQ(book.selection, selection);
        // The pictures and the drawing's tile buffers lie in the upper half of the 16 MiB.
        testkit::RamPicture picture =
            testkit::drawListToRam(kit::rdram(), kList, end, testkit::filledFrame(0x80700000, 0x80680000, kFill));
        testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 3, true);
        return picture;
    }

    // A pixel's colour as read back, and whether it is within 12 a channel of `want`.
    static bool near(const testkit::RamPicture& p, uint32_t x, uint32_t y, const Colour& want) {
        const uint32_t got = p.rgba[size_t(y) * kWidth + x];
        for (int c = 0; c < 3; c++)
            if (std::abs(float((got >> (8 * c)) & 0xFF) - want.c[c]) > 12.0f) return false;
        return true;
    }
    static Colour rgb(uint32_t v) { return {{float(v >> 16 & 0xFF), float(v >> 8 & 0xFF), float(v & 0xFF)}}; }

    // The panel's outer edges: every pixel just outside is the fill, and the panel covers each
    // side's middle just inside.
    void check_panel(const testkit::RamPicture& p) {
        const Colour fill = picturetest::colour_of_texel(kFill);
        for (uint32_t y = 0; y < kHeight; y++) {
            EXPECT_TRUE(near(p, 21, y, fill)) << "left of the panel, row " << y;
            EXPECT_TRUE(near(p, 286, y, fill)) << "right of the panel, row " << y;
        }
        for (uint32_t x = 0; x < kWidth; x++) {
            EXPECT_TRUE(near(p, x, 19, fill)) << "above the panel, column " << x;
            EXPECT_TRUE(near(p, x, 208, fill)) << "below the panel, column " << x;
        }
        for (const auto& [x, y] : std::vector<std::pair<uint32_t, uint32_t>>{{22, 114}, {285, 114}, {154, 20}, {154, 207}})
            EXPECT_FALSE(near(p, x, y, fill)) << "the panel's edge at (" << x << ", " << y << ")";
    }
    // The highlight lies under the selected row alone: its middle differs from a plain row's
    // page, and an unselected row (1 or 4) shows the page as a row nobody selects (row 7).
    static void check_highlight(const testkit::RamPicture& p, uint32_t selected_row, uint32_t other_row) {
        const auto middle = [&](uint32_t row) { return p.rgba[size_t(62 + 9.4f * row + 4) * kWidth + 85]; };
        EXPECT_NE(middle(selected_row), middle(7));
        EXPECT_EQ(middle(other_row), middle(7));
    }
};

TEST_F(BookPictureTest, TheSelectedKindsDrawingTileByTile) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const testkit::RamPicture p = draw_open_book(1);
    ASSERT_EQ(p.width, kWidth);
    check_panel(p);
    check_highlight(p, 1, 4);
    // Each tile fills its 42 x 40 box at (154 + 42 i, 52), its edge rows and columns included;
    // the pixels just outside the drawing are the page's, not a tile's.
    for (uint32_t i = 0; i < 3; i++) {
        const Colour tile = picturetest::colour_of_texel(kTile[i]);
        const uint32_t x0 = 154 + 42 * i, x1 = x0 + 42;
        for (uint32_t y = 52; y < 92; y++) {
            EXPECT_TRUE(near(p, x0, y, tile) && near(p, x1 - 1, y, tile)) << "tile " << i << " row " << y;
        }
        for (uint32_t x = x0; x < x1; x++) {
            EXPECT_TRUE(near(p, x, 52, tile) && near(p, x, 91, tile)) << "tile " << i << " column " << x;
            EXPECT_FALSE(near(p, x, 51, tile) || near(p, x, 92, tile)) << "outside tile " << i << " column " << x;
        }
    }
    for (uint32_t y = 52; y < 92; y++) {
        EXPECT_FALSE(near(p, 153, y, picturetest::colour_of_texel(kTile[0]))) << "left of the drawing, row " << y;
        EXPECT_FALSE(near(p, 280, y, picturetest::colour_of_texel(kTile[2]))) << "right of the drawing, row " << y;
    }
    // No placeholder paper where the drawing is.
    EXPECT_FALSE(near(p, 217, 72, rgb(0xf8e8c8)));
}

TEST_F(BookPictureTest, AKindWithoutDrawingShowsThePlaceholder) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const testkit::RamPicture p = draw_open_book(4);
    ASSERT_EQ(p.width, kWidth);
    check_panel(p);
    check_highlight(p, 4, 1);
    const Colour frame = rgb(0x8a6070), paper = rgb(0xf8e8c8);
    // The frame: one pixel all round (154..279 x 52..91); the paper inside it. The placeholder's
    // text draws no pixel with the test font, so the paper is whole.
    for (uint32_t x = 154; x < 280; x++) {
        EXPECT_TRUE(near(p, x, 52, frame) && near(p, x, 91, frame)) << "frame, column " << x;
        EXPECT_FALSE(near(p, x, 51, frame) || near(p, x, 92, frame)) << "outside the frame, column " << x;
    }
    for (uint32_t y = 52; y < 92; y++) {
        EXPECT_TRUE(near(p, 154, y, frame) && near(p, 279, y, frame)) << "frame, row " << y;
        EXPECT_FALSE(near(p, 153, y, frame) || near(p, 280, y, frame)) << "outside the frame, row " << y;
    }
    for (uint32_t y = 53; y < 91; y++)
        for (uint32_t x = 155; x < 279; x++) ASSERT_TRUE(near(p, x, y, paper)) << "paper at (" << x << ", " << y << ")";
    // The placeholder's words went to the font centred on the page's right half.
    const std::string words = b::book_placeholder_text();
    bool placed = false;
    for (const Glyph& g : glyphs)
        if (g.c == words[0] && g.y == 69) placed = true;
    EXPECT_TRUE(placed);
}

}  // namespace
