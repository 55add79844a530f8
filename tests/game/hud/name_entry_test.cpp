// The name-entry window: its build (banner, key grid of 13 columns, cursor picture, callbacks,
// children in drawing order), the starting name's cursor and preview by length, a restart with
// no buffer, the name line drawn in its case rule and centred with its colours, the colour
// pulse and the destructor's release.
#include "game/hud/name_entry_fixture.h"
#include "memory/memory.h"

namespace kittest {
namespace {

TEST_F(NameEntryTest, BuildsBannerGridAndCursor) {
    const uint32_t w = make(name_buffer("ANNA"));
    EXPECT_EQ(kit::r32(w + game::mem::widget::vtable), kNameEntryVtable);
    const uint32_t callbacks[7] = {0x8002DB40, 0x8002DC8C, 0x8002D860, 0x8002D9D0, 0x8002DDE4, 0x8002DDD8, 0x8002E15C};
    for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(kit::r32(w + 0x08 + 4 * i), callbacks[i]) << i;
    EXPECT_EQ((std::array<int, 4>{kit::r8(w + game::mem::widget::red), kit::r8(w + game::mem::widget::green), kit::r8(w + game::mem::widget::blue), kit::rs16(w + 0x7C)}),
              (std::array<int, 4>{150, 150, 150, 5}));
    // Children in drawing order: banner, cursor picture, grid.
    std::vector<uint32_t> children;
    for (uint32_t c = kit::r32(w + game::mem::widget::first_child); c != 0; c = kit::r32(c + game::mem::widget::next)) children.push_back(c);
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(id_of(kit::r32(children[0] + game::mem::widget::image)), 249);
    EXPECT_EQ((std::array<int, 2>{kit::rs16(children[0] + game::mem::widget::x), kit::rs16(children[0] + game::mem::widget::y)}),
              (std::array<int, 2>{100, 50}));
    EXPECT_EQ(children[1], kit::r32(data(w) + 0x0C));
    EXPECT_EQ(id_of(kit::r32(children[1] + game::mem::widget::image)), 248);
    EXPECT_EQ(children[2], grid(w));
    const uint32_t g = grid(w);
    EXPECT_EQ((std::array<int, 4>{kit::rs16(g + game::mem::widget::x), kit::rs16(g + game::mem::widget::y), kit::rs16(g + game::mem::widget::clip_left),
                                  kit::rs16(g + game::mem::widget::clip_right)}),
              (std::array<int, 4>{60, 110, 60, 260}));
    EXPECT_EQ(kit::r16(grid_data(w) + 0x0A), 13);
    ASSERT_EQ(key_count(w), std::string(kKeys).size());
    for (uint32_t i = 0; i < key_count(w); i++) {
        EXPECT_EQ(kit::r16(key(w, i) + game::mem::widget::half_5e), static_cast<uint8_t>(kKeys[i]));
        EXPECT_EQ(kit::read_string(kit::call(game::WidgetGetText, key(w, i)).u32()), std::string(1, kKeys[i]));
    }
    EXPECT_EQ(rec().calls_of("FlushControllerInput").size(), 1u);
}

// The starting name by length: the cursor, the selected key and the preview at the cursor;
// 9 and 10 characters select the end key and write no preview; a longer name is cut to 10.
TEST_F(NameEntryTest, StartingNameSetsCursorAndPreview) {
    struct Case {
        std::string name;
        int cursor;
        bool end_key;
        std::string bytes;
    } cases[] = {
        {"", 0, false, "A.........."},
        {"ANNA", 4, false, "ANNAA......"},
        {"ABCDEFGH", 8, false, "ABCDEFGHA.."},
        {"ABCDEFGHI", 9, true, "ABCDEFGHI.."},
        {"ABCDEFGHIJ", 9, true, "ABCDEFGHIJ."},
        {"ABCDEFGHIJKLMN", 9, true, "ABCDEFGHIJ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t buffer = name_buffer(c.name);
        const uint32_t w = make(buffer);
        EXPECT_EQ(position(w), c.cursor);
        EXPECT_EQ(selected(w), c.end_key ? key_count(w) - 1 : 0);
        EXPECT_EQ(edit_bytes(w), c.bytes);
        EXPECT_EQ(kit::r32(data(w) + 0x04), buffer);
        // The cursor picture centred on the selected key.
        const uint32_t k = key(w, selected(w)), p = kit::r32(data(w) + 0x0C);
        const int kw = kit::call(fn::text_box_width, k).u32() & 0xFFFF, kh = kit::call(fn::text_box_height, k).u32() & 0xFFFF;
        EXPECT_EQ(kit::rs16(p + game::mem::widget::x), kit::rs16(k + game::mem::widget::x) + kw / 2 - 6);
        EXPECT_EQ(kit::rs16(p + game::mem::widget::y), kit::rs16(k + game::mem::widget::y) + kh / 2 - 7);
    }
}

// A restart with no buffer: the cursor keeps its place, nothing is previewed, the grid is back
// on its first key and the caller's buffer is forgotten.
TEST_F(NameEntryTest, NullBufferKeepsTheCursor) {
    const uint32_t w = make(name_buffer("ANNA"));
    kit::w16(grid_data(w) + 0x06, 5);
    kit::call(game::NameEntrySetName, w, 0);
    EXPECT_EQ(position(w), 4);
    EXPECT_EQ(edit_bytes(w), "...........");
    EXPECT_EQ(selected(w), 0);
    EXPECT_EQ(kit::r32(data(w) + 0x04), 0u);
    // A window built with no buffer starts at 0.
    const uint32_t fresh = make(0);
    EXPECT_EQ(position(fresh), 0);
    EXPECT_EQ(edit_bytes(fresh), "...........");
}

// "ANNA MARIE" is drawn "Anna Marie": capitals only first and after a space; the line centred
// on window x + 160 at window y + 85; the character at the cursor in the window's colour, the
// others in the plain or framed constant, everything times the screen's brightness; the
// selected key turned black at the window's alpha; the children drawn after the line.
TEST_F(NameEntryTest, NameLineCaseCentringAndColours) {
    struct Case {
        std::string name;
        std::string drawn;
        uint32_t main_window;
        float bright;
    } cases[] = {
        {"ANNA MARIE", "Anna Marie", 0, 1.0f},
        {"ANNA MARIE", "Anna Marie", 1, 0.5f},
        {"BO", "Boa", 0, 1.0f},
        {"X Y Z", "X Y Za", 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " framed " + std::to_string(c.main_window));
        kit::w32(kMainWindow, c.main_window);
        kit::wf32(game::mem::fade, c.bright);
        const uint32_t w = make(name_buffer(c.name));
        kit::call(game::WidgetSetPosition, w, 7, 9);
        kit::w8(w + game::mem::widget::alpha, 200);
        kit::w8(w + game::mem::widget::red, 111);
        kit::w8(w + game::mem::widget::green, 112);
        kit::w8(w + game::mem::widget::blue, 113);
        glyphs_.clear();
        record_glyphs();
        rec().clear();
        kit::call(game::func_8002D464, w, kGfx, 0, 0, 320, 240);
        const int width = static_cast<int32_t>(kit::call(game::FontTextWidthDefault, font_, edit(w)).u32());
        int x = 7 + static_cast<int16_t>(160 - width / 2);
        std::vector<Glyph> expected;
        for (size_t i = 0; i < c.drawn.size(); i++) {
            const char g = c.drawn[i];
            const bool at_cursor = static_cast<int>(i) == position(w);
            auto byte = [&](float v) { return static_cast<int>(static_cast<uint8_t>(static_cast<int>(v * c.bright))); };
            const float plain_r = c.main_window ? 130.0f : 225.0f, plain_gb = c.main_window ? 80.0f : 225.0f;
            expected.push_back({g, x, 9 + 85, at_cursor ? byte(111) : byte(plain_r), at_cursor ? byte(112) : byte(plain_gb),
                                at_cursor ? byte(113) : byte(plain_gb), byte(200)});
            x += static_cast<int>(kit::call(game::FontGlyphWidth, font_, static_cast<uint8_t>(g)).u32());
        }
        EXPECT_EQ(glyphs_, expected);
        const uint32_t k = key(w, selected(w));
        EXPECT_EQ((std::array<int, 4>{kit::r8(k + game::mem::widget::red), kit::r8(k + game::mem::widget::green), kit::r8(k + game::mem::widget::blue), kit::r8(k + game::mem::widget::alpha)}),
                  (std::array<int, 4>{0, 0, 0, 200}));
    }
    kit::wf32(game::mem::fade, 1.0f);
}

// The line stays centred: its start moves left by half of every width added.
TEST_F(NameEntryTest, LineCentredForEveryLength) {
    record_glyphs();
    for (const std::string name : {"", "A", "ABCD", "ABCDEFGHIJ"}) {
        const uint32_t w = make(name_buffer(name));
        glyphs_.clear();
        kit::call(game::func_8002D464, w, kGfx, 0, 0, 320, 240);
        ASSERT_FALSE(glyphs_.empty());
        const int width = static_cast<int32_t>(kit::call(game::FontTextWidthDefault, font_, edit(w)).u32());
        EXPECT_GT(width, 0);
        EXPECT_EQ(glyphs_.front().x, 160 - width / 2) << name;
    }
}

// The pulse: red, green and blue together from 150 by 5 up to 230, down to 95, up again.
TEST_F(NameEntryTest, PulseTurnsAt230And95) {
    const uint32_t w = make(name_buffer("A"));
    std::vector<int> turns;
    int last = kit::r8(w + game::mem::widget::red), direction = 1;
    for (int frame = 0; frame < 80; frame++) {
        EXPECT_EQ(kit::call(game::func_8002D7E4, w).u32(), 0u);
        const int red = kit::r8(w + game::mem::widget::red);
        ASSERT_EQ(kit::r8(w + game::mem::widget::green), red);
        ASSERT_EQ(kit::r8(w + game::mem::widget::blue), red);
        const int now = red > last ? 1 : -1;
        if (now != direction) turns.push_back(last);
        direction = now;
        last = red;
    }
    EXPECT_EQ(turns, (std::vector<int>{230, 95, 230}));
}

// The destructor frees the edit buffer, the data record and the children with their keys.
TEST_F(NameEntryTest, DestructorReleasesEverything) {
    const uint32_t w = make(name_buffer("ANNA"));
    kit::call(game::func_8002CE5C, w, 1);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

}  // namespace
}  // namespace kittest
