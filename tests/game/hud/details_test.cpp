// Details windows: the fades by 60, the close on C-down's release, values ending at x 149, the
// property lines as one table, the item windows by kind with the comparison rows, the spell,
// skill and attribute windows, the bounded searches with their empty description, and an id
// without a picture.
#include <gtest/gtest.h>

#include "game/screens/item_screens_fixture.h"

namespace kittest {
namespace {

// Fixture for tests that work on one details window at a time. begun() gives a bare window to add
// lines to, destroy() ends it and checks the heap, and item ids carry their kind in the high byte,
// so 0x1105 is kind 17.
class DetailsTest : public ItemScreensTest {
protected:
    void SetUp() override {
        ItemScreensTest::SetUp();
        // Each pair is an item id and its picture number. No kind 3 id is listed, which the header
        // test relies on for its item without a picture.
        item_pictures({{0x0105, 700}, {0x0505, 701}, {0x0605, 702}, {0x0705, 703}, {0x0C05, 704}, {0x1105, 705},
                       {0x0D05, 706}, {0x0107, 707}});
        size_of(700, 16, 16);
        // Pictures for the hands line, keyed by the number of hands. Key 3 is left out on purpose,
        // so that a line for 3 hands has to do without a picture.
        plant_pictures(0x800DEFB0, 0x800DEFBC, {{1, 410}, {2, 411}});
        // The size decides two expectations in PropertyLines: 20 wide puts the picture's left edge
        // at 149 - 20 = 129, and 10 high moves the cursor by 10 + 1.
        size_of(411, 20, 10);
        // Read last, so that whatever the setup above takes from the heap already counts as used.
        heap_start_ = heap_used();
    }
    // A details window begun (frame and cursor), empty, with the id.
    static uint32_t begun(uint16_t id = 0x0105) {
        // Builds by hand what the item screens build for themselves: group first, then the details
        // vtable, then the frame. The id is stored last and only labels the window; no line is
        // added for it.
        const uint32_t w = new_window();
        kit::call(game::WidgetGroupInit, w);
        kit::w32(w + game::mem::widget::vtable, kDetailsVtable);
        kit::call(game::DetailsWindowBegin, w);
        kit::w16(w + game::mem::widget::half_5e, id);
        return w;
    }
    // The cursor is the y of the line being filled. It starts at the window's own y, 70, so tests
    // subtract 70 to get the distance moved.
    static uint16_t cursor(uint32_t w) { return kit::r16(w + 0x7C); }
    // Destroys the window, lets the free queue run, then requires that nothing is left on the
    // heap. The tests end each window here before they build the next, so a leak shows up at the
    // window that caused it.
    void destroy(uint32_t w) {
        kit::call(ifn::details_destroy, w, 3);
        EXPECT_EQ(leaked_after_drain(), 0u);
    }
};

TEST_F(DetailsTest, FrameFadesAndTheCDownRelease) {
    const uint32_t w = begun();
    EXPECT_EQ(kit::rs16(w + game::mem::widget::x), 23);
    EXPECT_EQ(kit::rs16(w + game::mem::widget::y), 70);
    EXPECT_EQ(cursor(w), 70);
    // Beginning a window adds two children. Later tests count on this: the first widget a screen
    // adds itself is kids[2].
    const auto kids = kit::widget_children(w);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(id_of(kit::r32(kids[0] + game::mem::widget::image)), 228);
    EXPECT_EQ(kit::rs16(kids[1] + game::mem::widget::y), 58);
    ASSERT_EQ(rec().calls_of("PlaySoundEffect").size(), 1u);
    EXPECT_EQ(rec().calls_of("PlaySoundEffect")[0].args, (std::vector<uint32_t>{0x800D9380, 1869, 0, 0x3F800000, 60, 0}));
    // Each row is a fade step, the alpha to start from, the alpha after each call and the state at
    // the end. The second and fourth rows start off the multiples of 60 to show the clamp: 194 +
    // 60 = 254, then 314 is held at 255; 61 - 60 = 1, then the next step stops at 0 and does not
    // wrap round.
    const struct {
        uint32_t step;
        uint8_t from;
        std::vector<int> alphas;
        uint8_t end_state;
    } fades[] = {{0x80032840, 0, {60, 120, 180, 240, 255}, 2},
                 {0x80032840, 194, {254, 255}, 2},
                 {0x800328AC, 255, {195, 135, 75, 15, 0}, 6},
                 {0x800328AC, 61, {1, 0}, 6}};
    for (const auto& f : fades) {
        // One window serves all the rows, so the state left by the previous fade (2 or 6) has to
        // be put back to 1 first.
        kit::w8(w + game::mem::widget::state, 1);
        // Set through the whole tree, so that the children start from the same alpha as the
        // window.
        kit::call(game::WidgetSetAlphaTree, w, f.from);
        std::vector<int> seen;
        for (size_t i = 0; i < f.alphas.size(); i++) {
            kit::call(f.step, w);
            seen.push_back(kit::r8(w + game::mem::widget::alpha));
            if (i + 1 < f.alphas.size()) { EXPECT_EQ(kit::r8(w + game::mem::widget::state), 1) << "not before the last step"; }
        }
        EXPECT_EQ(seen, f.alphas);
        EXPECT_EQ(kit::r8(w + game::mem::widget::state), f.end_state);
        EXPECT_EQ(kit::r8(kids[0] + game::mem::widget::alpha), f.alphas.back()) << "every child";
    }
    const uint32_t pad = kit::alloc(52, 8);
    // State 3 is the one the input handler is tested in. The recorder is cleared next because
    // beginning the window has already played a sound.
    kit::w8(w + game::mem::widget::state, 3);
    rec().clear();
    // Bit 0x0004 is C-down. The 0x8000 bit is set in both calls, so it is the loss of C-down that
    // closes the window, not the pad becoming empty.
    kit::w32(pad + 0x0C, 0x0004 | 0x8000);
    kit::call(ifn::details_input, w, pad);
    EXPECT_EQ(kit::r8(w + game::mem::widget::state), 3) << "held";
    EXPECT_TRUE(rec().calls_of("PlaySoundEffect").empty());
    kit::w32(pad + 0x0C, 0x8000);
    kit::call(ifn::details_input, w, pad);
    EXPECT_EQ(kit::r8(w + game::mem::widget::state), 5);
    EXPECT_EQ(rec().calls_of("PlaySoundEffect").at(0).args[1], 1870u);
    destroy(w);
}

TEST_F(DetailsTest, ValuesEndAtX149AndAWideOneStartsLeftOfTheWindow) {
    const uint32_t w = begun();
    // From a short value to one wider than the window's 126 pixels (149 - 23). The right edge is
    // the fixed one: a box 8 wide starts at 141, and a box wider than 126 has to start left of 23.
    for (const std::string& s : std::vector<std::string>{"7", "123", std::string(40, 'w')}) {
        const uint32_t box = kit::call(game::DetailsAddValue, w, kit::alloc_string(s)).u32();
        EXPECT_EQ(kit::rs16(box + game::mem::widget::x) + width_of(box), 149) << s;
        EXPECT_EQ(kit::rs16(box + game::mem::widget::y), 70);
        if (width_of(box) > 126) { EXPECT_LT(kit::rs16(box + game::mem::widget::x), 23); }
    }
    EXPECT_EQ(cursor(w), 70) << "neither labels nor values move the cursor";
    destroy(w);
}

// Every line kind: what it adds (texts, in order) and how far the cursor moves, by the line
// heights of its boxes.
TEST_F(DetailsTest, PropertyLines) {
    // A spell table of four 38-byte rows, reached through the pointer at +0x10 of its header. A
    // row's name starts at +2, so row 2's name is at 38 * 2 + 2 = 78.
    const uint32_t db = kit::alloc(0x20, 8), rows = kit::alloc(38 * 4, 8);
    kit::w32(kSpellDb, db);
    kit::w32(db + 0x10, rows);
    kit::write_string(rows + 38 * 2 + 2, "Row2");
    const uint32_t spell = kit::alloc(8, 8);
    kit::w32(spell + 4, kit::alloc_string("Fire"));
    // The argument of the two signed lines: a byte that chooses the label and a signed amount. The
    // cast keeps -3 as the byte 0xFD, which the line must read back as negative.
    auto pair = [](uint8_t a, int8_t b) {
        const uint32_t p = kit::alloc(4, 4);
        kit::w8(p, a);
        kit::w8(p + 1, static_cast<uint8_t>(b));
        return p;
    };
    // Some lines take the address of a word, not the word itself. Memory is big-endian, so
    // 0x02000000 puts 2 in the first byte, and that selects spell row 2.
    auto holder = [](uint32_t v) { return kit::alloc_words({v}); };
    // An index byte at +0 and a float at +4. Index 0 means no line at all, whatever the float
    // holds.
    auto timed = [](uint8_t index, float v) {
        const uint32_t t = kit::alloc(8, 8);
        kit::w8(t, index);
        kit::wf32(t + 4, v);
        return t;
    };
    kit::wf32(0x800CFA00, 10.0f);
    kit::wf32(0x800CFA04, 0.5f);
    const uint16_t h = 8;  // one line of the fixture's font
    // The argument is a number for some functions and an address for others. That is why 0 adds
    // nothing in several rows but prints "0" for func_80033B20 and func_80033B9C, where it is a
    // plain amount. Signed amounts above 0 take the "+" format, while 0 and below take "=", so -3
    // reads "=-3". A distance of 2 * h means that the label and the name below it have a line
    // each.
    const struct {
        GameFunction f;
        uint32_t arg;
        std::vector<std::string> texts;
        int moved;
    } cases[] = {
        {game::func_80033960, kit::alloc_string("v"), {"T535", "v"}, h},
        {game::func_80033AA0, 0, {}, 0},
        {game::func_80033AA0, 9, {"T537", "9"}, h},
        {game::func_80033B20, 0, {"T538", "0"}, h},
        {game::func_80033B9C, 0, {"T539", "0"}, h},
        {game::func_800339C8, 0, {}, 0},
        {game::func_800339C8, 2, {"T536"}, 10 + 1},   // the hands picture, 10 high
        {game::func_800339C8, 3, {"T536"}, h},        // no picture for 3 hands: the label's line
        {game::func_80033C18, 0, {}, 0},
        {game::func_80033C18, pair(5, 0), {"T540", "=0"}, h},
        {game::func_80033C18, pair(2, 1), {"T305", "+1"}, h},
        {game::func_80033C18, pair(2, -3), {"T305", "=-3"}, h},
        {game::func_80033CF0, 0, {}, 0},
        {game::func_80033CF0, pair(4, 7), {"T275", "+7"}, h},
        {game::func_80033D98, 0, {}, 0},
        {game::func_80033D98, holder(0x02000000), {"T541", "Row2"}, 2 * h},
        {game::func_80033E70, 0, {}, 0},
        {game::func_80033E70, holder(spell), {"T542", "Fire"}, 2 * h},
        {game::func_80033F24, 0, {}, 0},
        {game::func_80033F24, timed(0, 3.0f), {}, 0},
        {game::func_80033F24, timed(3, 4.0f), {"T543", "T244", "3.0"}, 2 * h},
    };
    for (const auto& c : cases) {
        // A new window for each case, so that the cursor starts at 70 and the texts found belong
        // to this line alone.
        const uint32_t w = begun();
        kit::call(c.f, w, c.arg);
        EXPECT_EQ(texts_of(w), c.texts) << kit::dump_widget_tree(w);
        EXPECT_EQ(cursor(w) - 70, c.moved) << kit::dump_widget_tree(w);
        destroy(w);
    }
    // The picture of two hands stands at the right, 2 above the line; the indented name at +16.
    const uint32_t w = begun();
    kit::call(game::func_800339C8, w, 2);
    const auto kids = kit::widget_children(w);
    EXPECT_EQ(id_of(kit::r32(kids.back() + game::mem::widget::image)), 411);
    EXPECT_EQ(kit::rs16(kids.back() + game::mem::widget::x), 129);
    EXPECT_EQ(kit::rs16(kids.back() + game::mem::widget::y), 68);
    // Added to the same window, below the hands line. Its name is indented from the window's left
    // edge: 23 + 16 = 39.
    kit::call(game::func_80033E70, w, holder(spell));
    EXPECT_EQ(kit::rs16(child_with_text(w, "Fire") + game::mem::widget::x), 39);
    destroy(w);
}

class ItemWindowsTest : public DetailsTest {
protected:
    // Four different values, so that a text shows which byte it came from: +0x25 is printed under
    // T544, +0x24 under T545, +0x26 under T546 and +0x27 under T547.
    uint32_t equipment(uint16_t id) {
        const uint32_t it = item(id, "Mail");
        kit::w8(it + 0x24, 11);
        kit::w8(it + 0x25, 22);
        // Stored as 0xFE and read as signed, hence the "=-2" in the expected texts.
        kit::w8(it + 0x26, static_cast<uint8_t>(-2));
        kit::w8(it + 0x27, 5);
        return it;
    }
};

TEST_F(ItemWindowsTest, EquipmentLinesByKindAndTheComparisonRows) {
    // The two kinds differ by one line: kind 6 shows the byte at +0x24 under T545, kind 5 leaves
    // it out.
    for (const auto& [id, texts] : {std::pair<uint16_t, std::vector<std::string>>{
                                        0x0505, {"Mail", "T544", "22", "T546", "=-2", "T547", "+5"}},
                                    {0x0605, {"Mail", "T544", "22", "T545", "11", "T546", "=-2", "T547", "+5"}}}) {
        party(1);
        kit::w32(kit::r32(kParty), 0);  // no member at the shown index
        const uint32_t w = kit::call(game::EquipmentDetailsScreen, new_window(), equipment(id)).u32();
        EXPECT_EQ(texts_of(w), texts) << "no member: no comparison rows";
        EXPECT_EQ(kit::r32(w + game::mem::widget::vtable), kDetailsVtable);
        EXPECT_EQ(kit::r16(w + game::mem::widget::half_5e), id);
        destroy(w);
    }
    // Puts a member back at the shown index, since the loop above ended with a null one and the
    // comparison rows need somebody to compare with.
    party(1);
    // For each row: the value now, the value with the item, and the colour of the latter. A rise
    // is green (3 to 5), a fall is red (9 to 4), and no change keeps the text colour 130, 80, 80.
    // The second case's 0xFFFFFFFF shows that the comparison is signed: going from -1 to 1 is
    // green, where an unsigned comparison would see a fall.
    const struct {
        uint32_t shield_now, shield_with, armour_now, armour_with;
        int after_first[3], after_second[3];
    } cases[] = {{3, 5, 9, 4, {0, 128, 0}, {128, 0, 0}}, {4, 4, 0xFFFFFFFF, 1, {130, 80, 80}, {0, 128, 0}}};
    for (const auto& c : cases) {
        values_[0] = c.shield_now;
        values_[1] = c.shield_with;
        values_[2] = c.armour_now;
        values_[3] = c.armour_with;
        const uint32_t w = kit::call(game::EquipmentDetailsScreen, new_window(), equipment(0x0505)).u32();
        // The prefix tells the two values apart: "a" is with the item, "b" is now. Within a case
        // the two "a" values differ, so a search by text finds the right row even when now and
        // with are equal, as in 4 and 4.
        const uint32_t a1 = child_with_text(w, "a" + std::to_string(int32_t(c.shield_with)));
        const uint32_t b1 = child_with_text(w, "b" + std::to_string(int32_t(c.shield_now)));
        const uint32_t l1 = child_with_text(w, "T548"), l2 = child_with_text(w, "T549");
        ASSERT_NE(a1, 0u) << kit::dump_widget_tree(w);
        ASSERT_NE(l2, 0u);
        EXPECT_EQ(kit::rs16(a1 + game::mem::widget::y) + height_of(a1), 213) << "the first row ends at 213";
        EXPECT_EQ(kit::rs16(a1 + game::mem::widget::x) + width_of(a1), 149);
        // The row is built from the right: the new value ends at 149 and the present one ends
        // where the new one starts.
        EXPECT_EQ(kit::rs16(b1 + game::mem::widget::x) + width_of(b1), kit::rs16(a1 + game::mem::widget::x));
        EXPECT_EQ(kit::rs16(l1 + game::mem::widget::x), 23);
        EXPECT_EQ(kit::rs16(l2 + game::mem::widget::y) + height_of(l2), kit::rs16(l1 + game::mem::widget::y)) << "the second directly above";
        EXPECT_EQ((std::vector<int>{kit::r8(a1 + game::mem::widget::red), kit::r8(a1 + game::mem::widget::green), kit::r8(a1 + game::mem::widget::blue)}),
                  std::vector<int>(c.after_first, c.after_first + 3));
        const uint32_t a2 = child_with_text(w, "a" + std::to_string(int32_t(c.armour_with)));
        EXPECT_EQ((std::vector<int>{kit::r8(a2 + game::mem::widget::red), kit::r8(a2 + game::mem::widget::green), kit::r8(a2 + game::mem::widget::blue)}),
                  std::vector<int>(c.after_second, c.after_second + 3));
        EXPECT_EQ(kit::r8(b1 + game::mem::widget::green), 80) << "the value now in the text colour";
        destroy(w);
    }
}

TEST_F(ItemWindowsTest, DescriptionsAndTheKind17Line) {
    // Two separate description blocks. Kind 16 reads its text from the second, the other ids here
    // from the first.
    blocks_[0xB1FCEC70] = {"zero", "one", "two"};
    blocks_[0xB1FD1960] = {"potion"};
    // The search table is made of halfword pairs, an id and the index of its text: 0x0107 leads to
    // "one" and 0x1105 to "two". The pair at 0x800CF760 does the same for kind 16.
    kit::w16(0x800CF7A0, 0x0107);
    kit::w16(0x800CF7A2, 1);
    kit::w16(0x800CF7A4, 0x1105);
    kit::w16(0x800CF7A6, 2);
    kit::w16(0x800CF760, 0x1005);
    kit::w16(0x800CF762, 0);
    // The kind-17 line: row n of the other-id table names a spell row whose +0x20 is the rank.
    const uint32_t other = kit::alloc(0x20, 8), other_rows = kit::alloc(48 * 4, 8);
    kit::w32(kOtherDb, other);
    kit::w32(other + 0x18, other_rows);
    other_index_[0x1105] = 3;
    // Follows the chain for 0x1105: other_index_ gives row 3, its byte 37 gives spell row 1, and
    // that row's +0x20 holds 6, which the format turns into "rank 6".
    kit::w8(other_rows + 48 * 3 + 37, 1);
    const uint32_t db = kit::alloc(0x20, 8), rows = kit::alloc(38 * 4, 8);
    kit::w32(kSpellDb, db);
    kit::w32(db + 0x10, rows);
    kit::w8(rows + 38 + 0x20, 6);
    set_text(533, "rank %d");
    const struct {
        uint16_t id;
        std::vector<std::string> texts;
        bool loaded;
    } cases[] = {{0x0107, {"I", "one"}, true},
                 {0x1005, {"I", "potion"}, true},
                 {0x1105, {"I", "two", "rank 6"}, true},
                 {0x0199, {"I"}, false}};  // missing from its table: an empty description
    for (const auto& c : cases) {
        rec().clear();
        const uint32_t w = kit::call(game::ItemDetailsScreen, new_window(), item(c.id, "I")).u32();
        EXPECT_EQ(texts_of(w), c.texts) << std::hex << c.id;
        // The text block is loaded only once the id has been found, and is freed again before the
        // screen returns. For 0x0199 the search fails, so neither call happens.
        EXPECT_EQ(rec().calls_of("LoadTextTable").size(), c.loaded ? 1u : 0u);
        EXPECT_EQ(rec().calls_of("FreeTextTable").size(), c.loaded ? 1u : 0u);
        if (c.id == 0x1105) { EXPECT_EQ(kit::rs16(child_with_text(w, "rank 6") + game::mem::widget::y), 187); }
        destroy(w);
    }
}

// The other kinds' lines in order; +0x14 and +0x15 of 0 take the format of amounts of 0 or
// less; kind 13 shows its spell's count. Kind 7 starts with its class text.
TEST_F(ItemWindowsTest, OtherKindsAndKind7) {
    const uint32_t spell = kit::alloc(8, 8);
    kit::w32(spell + 4, kit::alloc_string("Heal"));
    // The bytes are not printed in memory order: +0x16 comes first under T550, then +0x14 under
    // T539 and +0x15 under T544. They are unsigned, so 255 reads "+255" and not -1. For kind 13 a
    // count of 0 drops the T551 line but keeps the spell's name.
    const struct {
        uint16_t id;
        uint8_t b14, b15, b16, count;
        std::vector<std::string> texts;
    } cases[] = {
        {0x0C05, 0, 1, 7, 0, {"N", "T550", "7", "T539", "=0", "T544", "+1"}},
        {0x0D05, 255, 0, 0, 4, {"N", "T550", "0", "T539", "+255", "T544", "=0", "T542", "Heal", "T551", "x4"}},
        {0x0D05, 1, 1, 1, 0, {"N", "T550", "1", "T539", "+1", "T544", "+1", "T542", "Heal"}},
    };
    for (const auto& c : cases) {
        const uint32_t it = item(c.id, "N");
        kit::w8(it + 0x14, c.b14);
        kit::w8(it + 0x15, c.b15);
        kit::w8(it + 0x16, c.b16);
        const uint32_t holder = kit::alloc(8, 8);
        kit::w32(holder, spell);
        kit::w8(holder + 4, c.count);
        // Only kind 13 gets the pointer to its spell and count; the kind 12 item is left without
        // one and shows no spell line.
        if (c.id >> 8 == 13) kit::w32(it + 0x10, holder);
        const uint32_t w = kit::call(game::func_80034830, new_window(), it).u32();
        EXPECT_EQ(texts_of(w), c.texts) << std::hex << c.id;
        destroy(w);
    }
    const uint32_t it = item(0x0705, "Sword");
    kit::w8(it + 0x24, 2);
    kit::w8(it + 0x25, 8);
    // For kind 7 this byte is unsigned and prints 200, whereas the equipment windows read the byte
    // at the same offset as signed.
    kit::w8(it + 0x26, 200);
    const uint32_t w = kit::call(game::func_8003402C, new_window(), it).u32();
    EXPECT_EQ(texts_of(w), (std::vector<std::string>{"Sword", "T535", "T285", "T538", "8", "T539", "200"}));
    destroy(w);
}

// The text window: the details frame with one coloured text wrapping at x 149; its buttons close
// it. The alternate-font render selects the alternate sheet around the children.
TEST_F(DetailsTest, TextWindowAndTheAlternateFontRender) {
    // The arguments after the text are the place, 23 and 70, then the colour as red, green, blue
    // and alpha.
    const uint32_t w = kit::call(game::TextWindowInit, kit::call(game::operator_new, 124).u32(),
                                 kit::alloc_string("Hello"), 23, 70, 1, 2, 3, 4).u32();
    EXPECT_EQ(kit::r32(w + game::mem::widget::vtable), kTextWindowVtable);
    const uint32_t box = child_with_text(w, "Hello");
    ASSERT_NE(box, 0u);
    EXPECT_EQ(kit::r8(box + game::mem::widget::blue), 3);
    // The same fade-in step that the first test runs by hand.
    EXPECT_EQ(kit::r32(w + game::mem::widget::open_callback), 0x80032840u);
    for (uint32_t button : {0x80034DB8u, 0x80034DD4u, 0x80034DF0u}) {
        // Put back for each button, since the one before left the window in state 5, the closing
        // state that C-down's release also sets.
        kit::w8(w + game::mem::widget::state, 3);
        EXPECT_EQ(kit::call(button, w).u32(), 0u);
        EXPECT_EQ(kit::r8(w + game::mem::widget::state), 5);
        EXPECT_EQ(kit::r8(box + game::mem::widget::state), 5) << "and every child";
    }
    kit::call(ifn::text_window_destroy, w, 3);
    EXPECT_EQ(leaked_after_drain(), 0u);
    rec().at(0x800AA5D4, "FontSelectSheet", 2);
    for (uint32_t address : {0x8003140Cu, 0x80032288u, 0x80034AF0u, 0x8003B9A0u, 0x8003D0D8u, 0x80055D50u}) {
        rec().clear();
        // An empty group draws nothing, so the display list pointer must come back unchanged and
        // the only font calls are those of the render itself.
        const uint32_t g = new_group();
        EXPECT_EQ(kit::call(address, g, kGfx, 0, 0, 320, 240).u32(), kGfx);
        const auto calls = rec().calls_of("FontSelectSheet");
        ASSERT_EQ(calls.size(), 2u);
        // The order matters: 0x5002 is selected before the children and 0x5001 after them. Without
        // the second call, text drawn later would still use the alternate sheet.
        EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{font_, 0x5002}));
        EXPECT_EQ(calls[1].args, (std::vector<uint32_t>{font_, 0x5001}));
        kit::call(fn::group_destroy, g, 3);
    }
}

// The header: the picture at the line's left with the name beside it, its foot on the new line;
// an id without a picture has none, its name on its own line.
TEST_F(ItemWindowsTest, HeaderWithAndWithoutAPicture) {
    blocks_[0xB1FCEC70] = {"d"};
    const uint32_t w = kit::call(game::ItemDetailsScreen, new_window(), item(0x0105, "Nm")).u32();
    const auto kids = kit::widget_children(w);
    ASSERT_GE(kids.size(), 4u);
    EXPECT_EQ(id_of(kit::r32(kids[2] + game::mem::widget::image)), 700);
    EXPECT_EQ(kit::rs16(kids[2] + game::mem::widget::y), 70);
    const uint32_t name = child_with_text(w, "Nm");
    EXPECT_EQ(kit::rs16(name + game::mem::widget::x), 23 + 16 + 2);
    // The name is aligned by its foot, not its top: the picture's 16 plus 2 puts the new line at
    // 88, so a name 8 high starts at 80.
    EXPECT_EQ(kit::rs16(name + game::mem::widget::y) + height_of(name), 70 + 16 + 2);
    destroy(w);
    // Kind 3 has no item picture: the word stays 0.
    const uint32_t bare = kit::call(game::ItemDetailsScreen, new_window(), item(0x0305, "Nm")).u32();
    // The first 2 are the children that each window begins with; the other 2 are the name and the
    // description.
    EXPECT_EQ(kit::widget_children(bare).size(), 2u + 2u) << "frame, name, description: no picture widget";
    EXPECT_EQ(kit::rs16(child_with_text(bare, "Nm") + game::mem::widget::x), 23);
    destroy(bare);
}

TEST_F(DetailsTest, SpellSkillAndAttributeWindows) {
    blocks_[0xB1FCFE30] = {"s0", "s1"};
    blocks_[0xB1FD11D0] = std::vector<std::string>(20, "");
    // Each text carries its own index, so the skill cases below show exactly which entry was
    // chosen.
    for (int i = 0; i < 20; i++) blocks_[0xB1FD11D0][i] = "k" + std::to_string(i);
    blocks_[0xB1FCFB40] = {"a0", "a1", "a2"};
    kit::w16(0x800CF8EC, 0x0302);
    kit::w16(0x800CF8EE, 1);
    // Entry 4 of a halfword table that redirects skill 0x0104: the window shows text 9, not text
    // 4.
    kit::w16(0x800CF9CC + 2 * 4, 9);
    // The spell's pictures: school 1, its own key 2; the associated id 0x0107 (selector 2).
    const uint32_t db = kit::alloc(0x20, 8), rows = kit::alloc(38 * 4, 8);
    kit::w32(kSpellDb, db);
    kit::w32(db + 0x10, rows);
    kit::w8(rows + 38 * 2 + 0x1A, 1);
    plant_pictures(0x800DEFC0, 0x800DEFD8, {{1, 31}});
    plant_pictures(0x800DEFDC, 0x800DF000, {{2, 92}});
    size_of(92, 12, 12);
    kit::w16(0x800E29CE, 0x0107);
    const uint32_t other = kit::alloc(0x20, 8), other_rows = kit::alloc(48 * 8, 8);
    kit::w32(kOtherDb, other);
    kit::w32(other + 0x18, other_rows);
    // Gives the associated id row 5 of the 48-byte rows, whose name at +2 is the "Wand" expected
    // after the label.
    other_index_[0x0107] = 5;
    kit::write_string(other_rows + 48 * 5 + 2, "Wand");
    const uint32_t spell = kit::alloc(38, 8);
    kit::w16(spell, 0x0302);
    kit::w32(spell + 4, kit::alloc_string("Bolt"));
    kit::w8(spell + 0x1A, 0);
    kit::w8(spell + 0x1D, 2);
    const uint32_t w = kit::call(game::SpellDetailsScreen, new_window(), spell).u32();
    EXPECT_EQ(texts_of(w), (std::vector<std::string>{"Bolt", "s1", "T534", "Wand"})) << kit::dump_widget_tree(w);
    const uint32_t label = child_with_text(w, "T534");
    const int h = height_of(label);
    // The line at 187 stays reserved even when it is empty, so the label goes one line lower.
    EXPECT_EQ(kit::rs16(label + game::mem::widget::y), 187 + h) << "nothing at 187: the associated line below it";
    const auto kids = kit::widget_children(w);
    uint32_t small = 0;
    for (uint32_t k : kids)
        if (id_of(kit::r32(k + game::mem::widget::image)) == 707) small = k;
    ASSERT_NE(small, 0u);
    // The picture is scaled to a square 2 smaller than the label's line, so it fits beside the
    // text whatever its own size.
    EXPECT_EQ(kit::r16(small + game::mem::widget::width), h - 2);
    EXPECT_EQ(kit::r16(small + game::mem::widget::height), h - 2);
    EXPECT_EQ(kit::rs16(small + game::mem::widget::x), 23 + width_of(label));
    EXPECT_EQ(id_of(kit::r32(kids[2] + game::mem::widget::image)), 92) << "the spell's own picture first";
    destroy(w);

    // The high byte selects how the low byte becomes a text index: 0 uses it as it is, 1 goes
    // through the table (4 gives 9), and under 2 the low byte 11 gives 17. 0x010B leads to no
    // text, and the window then opens with only its frame.
    const struct {
        uint16_t id;
        std::vector<std::string> texts;
    } skills[] = {{0x0003, {"k3"}}, {0x0104, {"k9"}}, {0x020B, {"k17"}}, {0x0307, {"k0"}}, {0x010B, {}}};
    for (const auto& s : skills) {
        const uint32_t sw = kit::call(game::SkillDetailsScreen, new_window(), 0, s.id).u32();
        EXPECT_EQ(texts_of(sw), s.texts) << std::hex << s.id;
        EXPECT_EQ(kit::r16(sw + game::mem::widget::half_5e), s.id);
        destroy(sw);
    }
    // An attribute's number is used directly as the text index, so 2 gives "a2".
    const uint32_t aw = kit::call(game::AttributeDetailsScreen, new_window(), 0, 2).u32();
    EXPECT_EQ(texts_of(aw), (std::vector<std::string>{"a2"}));
    destroy(aw);
}

}  // namespace
}  // namespace kittest
