// The name entry's buttons as event tables: keys typed, deleted, refused; the tenth place and
// the end key; Start; confirming with title case, empty, a code word, cancel; the name label
// of the party page refreshed; and a scripted edit through the window list's input.
#include "game/screens/code_word_fixture.h"

namespace kittest {
namespace {

class NameInputTest : public CodeWordTest {
protected:
    void SetUp() override {
        CodeWordTest::SetUp();
        kit::w32(kMainWindow, 0);
    }
    // The grid cursor brought onto key `c` the way the stick does: a move previews it.
    void pick(uint32_t w, char c) {
        const uint32_t index = static_cast<uint32_t>(std::string(kKeys).find(c));
        kit::w16(grid_data(w) + 0x06, static_cast<uint16_t>(index));
        kit::call(game::func_8002D9D0, 0, w);
        kit::call(game::func_8002D860, 0, w);
    }
    // Events: a character picks its key and presses A; '=' presses A where the grid cursor is,
    // '!' presses Start, '?' presses B.
    // Gives the last callback's answer.
    uint32_t play(uint32_t w, const std::string& events) {
        uint32_t answer = 0;
        for (char e : events) {
            if (e == '!')
                answer = kit::call(game::NameEntryOnStart, 0, w).u32();
            else if (e == '=')
                answer = kit::call(game::NameEntryOnA, 0, w).u32();
            else if (e == '?')
                answer = kit::call(game::func_8002DDD8, 0, w).u32();
            else {
                pick(w, e);
                answer = kit::call(game::NameEntryOnA, 0, w).u32();
            }
        }
        return answer;
    }
    static uint8_t result(uint32_t w) { return kit::r8(w + 0x5C); }
};

TEST_F(NameInputTest, EditingTable) {
    struct Case {
        std::string start, events;
        bool over;
        std::string bytes;
        int position, result;
        std::string caller;
    } cases[] = {
        // A space cannot start a name; later it can.
        {"", " ", false, " ..........", 0, 0, ""},
        {"", "A A", false, "A AA.......", 3, 0, ""},
        // Delete at place 0 and at place 3 previews the delete key where the cursor stands.
        {"", "~", false, "~..........", 0, 0, ""},
        {"", "ABC~", false, "AB~........", 2, 0, ""},
        // The tenth place keeps its key and jumps to the end key; A there confirms with 9.
        {"", "ABCDEFGHIJ", false, "ABCDEFGHIJ.", 9, 0, ""},
        {"", "ABCDEFGHIJ=", true, "Abcdefghij.", 9, 9, "Abcdefghij"},
        // Start moves to the end key and previews it; a second Start confirms in title case.
        {"", "BOB!", false, "BOB\\.......", 3, 0, ""},
        {"", "BOB JR!!", true, "Bob Jr.....", 6, 6, "Bob Jr"},
        // Confirming with nothing typed keeps editing.
        {"", "!!", false, "\\..........", 0, 0, ""},
        {"", "\\", false, "\\..........", 0, 0, ""},
        // B and the cancel key end the edit with result 0 and the buffer untouched.
        {"ANNA", "XY?", true, "ANNAXYY....", 6, 0, "ANNA"},
        {"ANNA", "X`", true, "ANNAX`.....", 5, 0, "ANNA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + " / " + c.events);
        const uint32_t buffer = name_buffer(c.start);
        const uint32_t w = make(buffer);
        const uint32_t answer = play(w, c.events);
        EXPECT_EQ(answer, c.over ? w : 0u);
        EXPECT_EQ(edit_bytes(w), c.bytes);
        EXPECT_EQ(position(w), c.position);
        EXPECT_EQ(result(w), c.result);
        EXPECT_EQ(kit::read_string(buffer), c.caller);
    }
}

TEST_F(NameInputTest, TenthPlaceSelectsTheEndKeyAndPlacesTheCursor) {
    const uint32_t w = make(name_buffer(""));
    play(w, "ABCDEFGHIJ");
    EXPECT_EQ(selected(w), key_count(w) - 1);
    const uint32_t k = key(w, selected(w)), p = kit::r32(data(w) + 0x0C);
    const int kw = kit::call(fn::text_box_width, k).u32() & 0xFFFF;
    EXPECT_EQ(kit::rs16(p + game::mem::widget::x), kit::rs16(k + game::mem::widget::x) + kw / 2 - 6);
}

// Left and right sound, up and down do not; each previews the key it lands on.
TEST_F(NameInputTest, MovesPreviewAndSound) {
    const uint32_t w = make(name_buffer("AB"));
    rec().clear();
    kit::call(game::func_8002D9D0, 0, w);
    EXPECT_EQ(edit_bytes(w), "ABB........");
    kit::call(game::func_8002DC8C, 0, w);
    EXPECT_EQ(edit_bytes(w), "ABO........");
    kit::call(game::func_8002DB40, 0, w);
    kit::call(game::func_8002D860, 0, w);
    EXPECT_EQ(edit_bytes(w), "ABA........");
    ASSERT_EQ(sounds(), (std::vector<uint32_t>{1853, 1853}));
}

// A code word runs and brings the old name back with the end key previewed after it (at place
// 9 for a name of 10); the caller's buffer stays; at most 10 characters are brought back.
TEST_F(NameInputTest, CodeWordRestoresTheOldName) {
    kit::w32(kMainWindow, main_window());
    struct Case {
        std::string start, bytes;
        int position;
    } cases[] = {
        {"ANNA", "ANNA\\......", 4},
        {"ABCDEFGHIJ", "ABCDEFGHI\\.", 9},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHI\\.", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const uint32_t buffer = name_buffer(c.start);
        const uint32_t w = make(buffer);
        kit::w32(kSwitchA, 0);
        // "SWA" typed: the edit stands at place 3 with the end key selected and previewed.
        for (uint32_t i = 0; i < 11; i++) kit::w8(edit(w) + i, 0);
        kit::write_string(edit(w), "SWA\\");
        kit::w8(data(w) + 0x10, 3);
        kit::w16(grid_data(w) + 0x06, static_cast<uint16_t>(key_count(w) - 1));
        EXPECT_EQ(play(w, "!"), 0u);
        EXPECT_EQ(kit::r32(kSwitchA), 1u);
        EXPECT_EQ(edit_bytes(w), c.bytes);
        EXPECT_EQ(position(w), c.position);
        EXPECT_EQ(result(w), 0);
        EXPECT_EQ(kit::read_string(buffer), c.start);
    }
}

// Without a caller's buffer a confirm writes nothing and ends as a cancel.
TEST_F(NameInputTest, NoCallerBufferEndsAsCancel) {
    for (const char* typed : {"BOB!!", "SWA!!"}) {
        const uint32_t w = make(name_buffer(""));
        kit::call(game::NameEntrySetName, w, 0);
        EXPECT_EQ(play(w, typed), w) << typed;
        EXPECT_EQ(result(w), 0) << typed;
    }
}

// An accepted name refreshes the party page's label of entry 153 in the main window.
TEST_F(NameInputTest, AcceptedNameRefreshesTheNameLabel) {
    kit::w32(kMainWindow, main_window());
    const uint32_t d = kit::alloc(0x80, 8), l = kit::alloc(0xC0, 8);
    kit::w32(record_ + 0x04, d);
    kit::w32(d + 0x7C, l);
    kit::w8(l + 0x7C, 3);
    const uint32_t labels[3] = {kit::call(game::TextLabelInit, new_widget(), kit::alloc_string("x"), 16).u32(),
                                kit::call(game::TextLabelInit, new_widget(), kit::alloc_string("old"), 16).u32(),
                                kit::call(game::TextLabelInit, new_widget(), kit::alloc_string("y"), 16).u32()};
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t entry = new_widget();
        kit::call(game::WidgetInit, entry);
        kit::w16(entry + game::mem::widget::half_5e, i == 0 ? 152 : 153);
        kit::w32(l + 0x80 + 4 * i, entry);
        kit::w32(l + 0x90 + 4 * i, labels[i]);
    }
    const uint32_t w = make(name_buffer(""));
    EXPECT_EQ(play(w, "KIM!!"), w);
    EXPECT_EQ(kit::read_string(kit::call(game::WidgetGetText, labels[1]).u32()), "Kim");
    EXPECT_EQ(kit::read_string(kit::call(game::WidgetGetText, labels[0]).u32()), "x");
    EXPECT_EQ(kit::read_string(kit::call(game::WidgetGetText, labels[2]).u32()), "y");
}

// The whole way a player goes: the window in the window list, moves and A typing LORD, Start,
// Start: the caller's buffer holds "Lord" and the result is 4.
TEST_F(NameInputTest, ScriptedThroughTheWindowList) {
    // The window's Start slot (20, where the dispatch sends Start) on the base Start handler.
    plant_vtable(kNameEntryVtable, {{20, fn::on_up + 0x34 * 6}});
    const uint32_t buffer = name_buffer("");
    const uint32_t w = make(buffer);
    kit::call(game::WidgetListAppend, window_list_, w);
    for (int i = 0; i < 4; i++) list_update();
    auto go = [&](uint32_t b, int n) {
        for (int i = 0; i < n; i++) press(b);
    };
    go(button::right, 11);
    press(button::a);  // L (11)
    go(button::down, 1);
    go(button::right, 3);  // 24, 25, then the row wraps: 13, 14
    press(button::a);  // O (14)
    go(button::right, 3);
    press(button::a);  // R (17)
    go(button::up, 1);
    go(button::left, 1);
    press(button::a);  // D (3)
    EXPECT_EQ(edit_bytes(w), "LORDD......");
    EXPECT_EQ(press(button::start), 0u);
    EXPECT_EQ(edit_bytes(w), "LORD\\......");
    EXPECT_EQ(press(button::start), w);
    EXPECT_EQ(kit::read_string(buffer), "Lord");
    EXPECT_EQ(result(w), 4);
}

}  // namespace
}  // namespace kittest
