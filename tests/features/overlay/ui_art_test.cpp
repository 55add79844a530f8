// The built-in pictures: the table and its upload, the lookups, the used width, the textured
// rectangle's commands and its clipping, and the key labels of the keyboard variants.
#include <cstring>

#include "features/overlay/overlay_fixture.h"
#include "memory/memory.h"

namespace {
using namespace overlaytest;

// Checks the built-in pictures from their table to the commands that draw them. The drawing tests
// have the emitters write commands at kDl0 in console memory, compare the returned cursor with the
// expected length and read words back. Key labels go to record_label, which notes its arguments in
// g_labels and writes no command. The fixture's SetUp resets the upload state and empties
// g_labels, so a test that needs picture addresses must call upload_ui_art itself first.
struct Label {
    uint32_t cursor;
    std::string control;
    float x, y, sx, sy, slot_w, slot_h;
    bool wide, restore;
};
std::vector<Label> g_labels;
// Moves the cursor on by one 8-byte command without writing it, so the cursor that draw_ui_art
// returns also tells how many labels were asked for.
uint32_t record_label(uint8_t*, uint32_t cursor, const char* control, float x, float y, float sx, float sy, float slot_w,
                      float slot_h, bool wide, bool restore) {
    g_labels.push_back({cursor, control, x, y, sx, sy, slot_w, slot_h, wide, restore});
    return cursor + 8;
}

class UiArtTest : public OverlayTest {
protected:
    // Uploading happens once until it is reset; without this reset a later test's upload could
    // write nothing into its memory.
    void SetUp() override {
        OverlayTest::SetUp();
        morva::reset_ui_art_upload();
        g_labels.clear();
    }
};

TEST_F(UiArtTest, UploadPacksEveryPictureOnEightByteBoundariesOnce) {
    morva::upload_ui_art(kit::rdram());
    struct Case {
        int index;
        uint32_t address;
    };
    // The gaps give the packed sizes: picture 0 takes 0xC00 bytes, picture 1 0xF50 and picture 2
    // 0x690, padding included. Reordering or resizing an early picture moves these addresses.
    for (const Case c : {Case{0, 0x80F00000}, Case{1, 0x80F00C00}, Case{2, 0x80F01B50}, Case{3, 0x80F021E0}})
        EXPECT_EQ(morva::ui_art_address(c.index), c.address) << c.index;
    // The end of the previous picture. A start below it would mean that two pictures overlap.
    uint32_t end = 0;
    for (int i = 0; i < morva::ui_art_count; i++) {
        const morva::UiArt& art = morva::ui_art(i);
        const uint32_t a = morva::ui_art_address(i);
        ASSERT_EQ(a % 8, 0u) << art.name;
        ASSERT_GE(a, end) << art.name;
        end = a + 2u * art.width * art.height;
        // Pixels in the halfword placement the graphics pipeline reads.
        const uint32_t last = uint32_t{art.width} * art.height - 1;
        // The first and last pixels stand for the whole picture: they catch a wrong start, a wrong
        // length and swapped halfwords.
        ASSERT_EQ(kit::r16(a), art.pixels[0]) << art.name;
        ASSERT_EQ(kit::r16(a + 2 * last), art.pixels[last]) << art.name;
    }
    // The end rounded up to 8 bytes, so all the art takes 0x76758 bytes from 0x80F00000. Adding a
    // picture changes this number.
    EXPECT_EQ((end + 7) & ~7u, 0x80F76758u);
    // A second upload writes nothing.
    kit::w16(0x80F00000, 0x1234);
    morva::upload_ui_art(kit::rdram());
    EXPECT_EQ(kit::r16(0x80F00000), 0x1234);
}

TEST_F(UiArtTest, LookupsByNameWithAndWithoutAKeyboard) {
    EXPECT_EQ(morva::ui_art_index("velmaran"), 0);
    EXPECT_EQ(morva::ui_art_index("fast_forward"), 7);
    // Table positions are part of the check: this picture must stay last, as the two above must
    // stay at 0 and 7.
    EXPECT_EQ(morva::ui_art_index("ctl_hide_k"), morva::ui_art_count - 1);
    EXPECT_EQ(morva::ui_art_index("no_such_picture"), -1);
    // The start of a longer name is no match; names compare whole.
    EXPECT_EQ(morva::ui_art_index("hint_tak"), -1);
    const int take = morva::ui_art_index("hint_take"), take_k = morva::ui_art_index("hint_take_k");
    ASSERT_GE(take, 0);
    ASSERT_GT(take_k, take);
    // With a keyboard the lookup prefers the name with _k added and falls back to the plain
    // picture when there is no such variant, as for fast_forward.
    for (const bool keyboard : {false, true}) {
        g_keyboard = keyboard;
        EXPECT_EQ(morva::find_ui_art("fast_forward"), 7) << keyboard;
        EXPECT_EQ(morva::find_ui_art("hint_take"), keyboard ? take_k : take);
        EXPECT_EQ(morva::find_ui_art("nothing"), -1);
    }
}

TEST_F(UiArtTest, UsedWidthReachesTheLastOpaqueColumnOrTheKeyCapSlots) {
    // Every keyboard variant's slots are clear in the picture, and the used width covers them.
    const int change_k = morva::ui_art_index("rc_hint_change_k");
    EXPECT_GE(morva::ui_art_ink_width(change_k), 49u);
    for (int i = 0; i < morva::ui_art_count; i++) {
        const morva::UiArt& art = morva::ui_art(i);
        // One past the rightmost column with an alpha bit set, so a picture with no opaque pixel
        // counts as 0 wide.
        uint32_t opaque = 0;
        for (uint32_t y = 0; y < art.height; y++)
            for (uint32_t x = 0; x < art.width; x++)
                if (art.pixels[y * art.width + x] & 1) opaque = std::max(opaque, x + 1);
        uint32_t expected = opaque;
        if (const morva::KeyCapLayout* l = morva::key_cap_layout(art.name)) {
            // A slot counts up to its right edge even though its pixels are clear: the slot at 18,
            // 14 wide, in dlg_skip_k needs a width of at least 32.
            for (int s = 0; s < l->slot_count; s++) {
                expected = std::max<uint32_t>(expected, l->slots[s].x + l->slots[s].width);
                // The scan also stops at the picture's own width, since a slot reaching past it
                // would index into the next row.
                for (uint32_t y = 0; y < art.height; y++)
                    for (uint32_t x = l->slots[s].x; x < uint32_t{l->slots[s].x} + l->slots[s].width && x < art.width; x++)
                        ASSERT_EQ(art.pixels[y * art.width + x] & 1, 0) << art.name << " slot " << s;
            }
        }
        ASSERT_EQ(morva::ui_art_ink_width(i), expected) << art.name;
    }
    // An index outside the table answers 0.
    EXPECT_EQ(morva::ui_art_ink_width(-1), 0u);
}

TEST_F(UiArtTest, TexturedRectangleOfAPictureClippedAtTheLeftEdge) {
    const uint32_t c = kDl0;
    EXPECT_EQ(morva::emit_textured_rect(kit::rdram(), c, 0x80F12340, 20, 12, -5.0f, 10.0f, 2.0f, 2.0f), c + 88);
    // 64-bit words per row of 16-bit texels, rounded up: 20 texels take 5.
    const uint32_t line = (20 + 3) / 4;
    // At scale 2 the picture covers x -5 to 35 and y 10 to 34. The left edge is clipped to 0, so
    // the texture starts 5 / 2 = 2.5 texels in, 80 in units of 1/32. The step is half a texel per
    // pixel, 512 in units of 1/1024. Corners are in quarter pixels.
    EXPECT_EQ(commands(c, 11), (Commands{{0xE7000000, 0},
                                         {0xFD100000 | 19, 0x80F12340},
                                         {0xF5100000 | line << 9, 0x07080200},
                                         {0xE6000000, 0},
                                         {0xF4000000, 0x07000000 | 19u << 14 | 11u << 2},
                                         {0xE7000000, 0},
                                         {0xF5100000 | line << 9, 0x00080200},
                                         {0xF2000000, 19u << 14 | 11u << 2},
                                         {0xE4000000 | (35u * 4) << 12 | (34u * 4), (0u << 12) | (10u * 4)},
                                         {0xE1000000, 80u << 16 | 0u},
                                         {0xF1000000, 512u << 16 | 512u}}));
}

TEST_F(UiArtTest, TexturedRectangleAtTheFarEdges) {
    struct Case {
        float x, y;
        bool drawn;
        uint32_t right;  // in 10.2 when drawn
    };
    // The right edge is held at 1023: 1022.5 + 20 is cut to 1023, while 1000 + 20 stays 1020. A
    // rectangle that ends exactly at 0, such as -20 + 20, is not drawn.
    const Case cases[] = {
        {1023.0f, 0.0f, false, 0}, {0.0f, 1023.0f, false, 0}, {-20.0f, 0.0f, false, 0}, {0.0f, -12.0f, false, 0},
        {1022.5f, 0.0f, true, 1023 * 4}, {1000.0f, 0.0f, true, 1020 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Clears the ninth command's first word, which holds the right edge, so that a value left
        // by the previous case can't pass for this one's.
        kit::w32(kDl0 + 64, 0);
        const uint32_t end = morva::emit_textured_rect(kit::rdram(), kDl0, 0x80F00000, 20, 12, c.x, c.y, 1.0f, 1.0f);
        // A rectangle wholly outside leaves the cursor where it was.
        EXPECT_EQ(end, c.drawn ? kDl0 + 88 : kDl0);
        if (c.drawn) { EXPECT_EQ(kit::r32(kDl0 + 64) >> 12 & 0xFFF, c.right); }
    }
}

TEST_F(UiArtTest, SpriteModeAndEdgeSequences) {
    EXPECT_EQ(morva::emit_sprite_mode(kit::rdram(), kDl0, 0xFFFFFF80), kDl0 + 72);
    // The order matters beyond this test: the grid picture test overwrites the filter command, the
    // fifth, by counting 40 bytes back from the end. The colour argument goes unchanged into the
    // last word.
    EXPECT_EQ(commands(kDl0, 9), (Commands{{0xE7000000, 0},
                                          {0xE3000A01, 0},
                                          {0xE3000C00, 0},
                                          {0xE3001001, 0},
                                          {0xE3001201, 0x00002000},
                                          {0xE2001E01, 0},
                                          {0xE200001C, 0x00504240},
                                          {0xFC119623, 0xFF2FFFFF},
                                          {0xFA000000, 0xFFFFFF80}}));
    // The two sides differ only in the last two commands.
    for (const bool right : {true, false}) {
        EXPECT_EQ(morva::edge_prologue(kit::rdram(), kDl0, right), kDl0 + 40);
        EXPECT_EQ(commands(kDl0, 5), (Commands{{0xE0525464, 0x10000064},
                                              {0x64000005, 0x01000000},
                                              {0, 0x3C0},
                                              {0x64000006, right ? 0x00400400u : 0u},
                                              {right ? 0xFB000000u : 0u, right ? 0xFB000000u : 0u}}));
    }
    // The epilogue builds its scissor from the frame size in game memory. The width field keeps 10
    // bits, so 640 fits.
    kit::w16(game::mem::gfx_width, 640);
    kit::w16(game::mem::gfx_height, 480);
    EXPECT_EQ(morva::edge_epilogue(kit::rdram(), kDl0), kDl0 + 24);
    EXPECT_EQ(commands(kDl0, 3),
              (Commands{{0x64000006, 0x00800800}, {0, 0}, {0xED000000, (640u & 0x3FF) << 14 | 480u << 2}}));
}

TEST_F(UiArtTest, KeyboardVariantsDrawTheirKeyLabelsInTheirSlots) {
    morva::upload_ui_art(kit::rdram());
    morva::overlay_pieces().draw_key_label = record_label;
    const int skip = morva::ui_art_index("dlg_skip_k"), camera = morva::ui_art_index("ctl_camera_k");
    // 88 bytes for the picture, then 8 for each label: one slot here, two in the camera picture
    // below.
    EXPECT_EQ(morva::draw_ui_art(kit::rdram(), kDl0, skip, 10.0f, 20.0f, 2.0f, 3.0f), kDl0 + 88 + 8);
    // The low word of the second command is the texture address. It has to be read now, because
    // the next draw starts again at kDl0.
    EXPECT_EQ(kit::r32(kDl0 + 8 + 4), morva::ui_art_address(skip));
    EXPECT_EQ(morva::draw_ui_art(kit::rdram(), kDl0, camera, 0.0f, 0.0f, 1.0f, 1.0f), kDl0 + 88 + 16);
    ASSERT_EQ(g_labels.size(), 3u);
    // A reference into the vector, good only while no further label is recorded; the draws below
    // add none.
    const Label& l = g_labels[0];
    // Labels follow the picture's own commands, so they are drawn over it.
    EXPECT_EQ(l.cursor, kDl0 + 88);
    EXPECT_EQ(l.control, "START");
    // The slot's offset is scaled, 18 * 2 + 10 = 46, but the slot's size is passed unscaled beside
    // the scale.
    EXPECT_EQ(l.x, 10.0f + 18.0f * 2.0f);
    EXPECT_EQ(l.y, 20.0f);
    EXPECT_EQ(l.sx, 2.0f);
    EXPECT_EQ(l.sy, 3.0f);
    EXPECT_EQ(l.slot_w, 14.0f);
    EXPECT_EQ(l.slot_h, 11.0f);
    EXPECT_FALSE(l.wide || l.restore);
    EXPECT_EQ(g_labels[1].control, "RS");
    EXPECT_EQ(g_labels[2].control, "R3");
    EXPECT_EQ(g_labels[2].x, 36.0f);
    EXPECT_EQ(g_labels[2].slot_h, 7.0f);
    // A pad picture has no labels; an unknown index draws nothing.
    EXPECT_EQ(morva::draw_ui_art(kit::rdram(), kDl0, morva::ui_art_index("dlg_skip"), 0, 0, 1, 1), kDl0 + 88);
    // The cursor comes back unchanged, and the count below shows that no label was asked for
    // either.
    EXPECT_EQ(morva::draw_ui_art(kit::rdram(), kDl0, -1, 0, 0, 1, 1), kDl0);
    EXPECT_EQ(g_labels.size(), 3u);
}

}  // namespace
