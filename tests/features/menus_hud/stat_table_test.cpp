// The training stat table: boxes, values and changes, the base line, the raise prompt, the
// refusal message, and every unusable link on the way.
#include "drawn_fixture.h"
#include "fixes/fixes.h"

namespace mhtest {
namespace {

// A chain of structures is built in game memory for the table to follow: screen, panel, list,
// data, then an array of entries with a value and a change each. SetUp also hangs a party member's
// statistics and experience from a global address and hands the screen over through the register
// hook. Tests then break or alter one link, draw, and read back the recorded glyphs and art. The
// table's state is shared between draws, so the order of steps inside a test matters.
class StatTableTest : public DrawnMenusTest {
protected:
    uint32_t screen_ = 0, panel_ = 0, data_ = 0, statistics_ = 0, experience_ = 0;
    std::vector<uint32_t> entries_;

    void SetUp() override {
        DrawnMenusTest::SetUp();
        screen_ = put(0xB0);
        panel_ = put(0xA0);
        const uint32_t list = put(0x50);
        data_ = put(0x30);
        kit::w32(screen_ + 0xA0, panel_);
        kit::w32(panel_ + 0x80, list);
        kit::w32(list + 0x40, data_);
        const uint32_t array = put(9 * 4);
        kit::w32(data_ + 0x18, array);
        // Nine real entries exist although the count written below is 6, so the test that raises
        // the count to 9 is refused for the count and not for a missing entry. Values run from 10,
        // which makes Int 10, Wil 11 and Dex 12.
        for (int i = 0; i < 9; i++) {
            const uint32_t e = put(0x90), value = put(0x60), change = put(0x60);
            kit::w32(e + 0x84, value);
            kit::w32(e + 0x88, change);
            kit::w16(value + 0x5E, static_cast<uint16_t>(10 + i));
            kit::w32(array + 4 * static_cast<uint32_t>(i), e);
            entries_.push_back(e);
        }
        kit::w16(data_ + 0x20, 6);
        // Member 1 of the party, with 40 experience to spend.
        const uint32_t party = put(16), member = put(0x50);
        statistics_ = put(0x40);
        experience_ = put(0x10);
        kit::w32(party + 4, member);
        kit::w32(member + 0x18, statistics_);
        kit::w32(member + 0x14, experience_);
        kit::w32(experience_ + 8, 40);
        kit::w32(0x800D9684, party);
        // This byte is the member's index in the party: 1 leads to the pointer stored at party +
        // 4.
        kit::w8(screen_ + 0x91, 1);
        note_screen(screen_);
        // The cost is 10 plus the second argument, so the prompt for row 2 shows 12 and a wrong
        // row would show in the text.
        rec->at(0x8007B528, "GetStatRaiseCost", 2, [](uint8_t*, recomp_context* ctx) { return 10 + kit::arg_u32(ctx, 1); });
    }
    void TearDown() override {
        // The noted screen is cleared before the base fixture is torn down, because the hook still
        // needs this test's game memory.
        note_screen(0);
        DrawnMenusTest::TearDown();
    }
    void note_screen(uint32_t s) {
        recomp_context c{};
        // A 32-bit address is sign-extended in a 64-bit MIPS register, so 0x80001000 becomes
        // 0xFFFFFFFF80001000.
        c.gpr[19] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(s)));
        morva::morva_note_panel_screen(rdram(), &c);
    }
    // A negative change is stored as its 16-bit pattern, -1 as 0xFFFF, and has to be read back
    // signed.
    void change(int i, int16_t v) { kit::w16(kit::r32(entries_[static_cast<std::size_t>(i)] + 0x88) + 0x5E, static_cast<uint16_t>(v)); }
    // The text lies two links behind the widget: widget + 0x40 leads to a data block whose first
    // word is the string's address. Calling this again for the same offset points the panel at a
    // new widget.
    void text_widget(uint32_t offset, const std::string& text) {
        const uint32_t w = put(0x50), d = put(8);
        kit::w32(w + 0x40, d);
        kit::w32(d, put_string(text));
        kit::w32(panel_ + offset, w);
    }
    std::string line() {
        glyphs.clear();
        mh::draw_stat_table(rdram(), ctx(), kCursor, 255);
        const std::vector<Drawn> r = runs();
        // The last run counts as the line under the table only from y 120 down; a higher one
        // belongs to the boxes, and the answer is then empty.
        return r.empty() || r.back().y < 120 ? "" : r.back().text;
    }
};

TEST_F(StatTableTest, BoxesValuesAndChanges) {
    kit::w16(data_ + 0x20, 3);
    change(0, 2);
    change(1, -1);
    mh::stat_table().row = 1;  // not active: no highlight
    const uint32_t end = mh::draw_stat_table(rdram(), ctx(), kCursor, 200);
    EXPECT_GT(end, kCursor);
    // Six boxes are drawn although the count is 3; columns past the count have no text.
    ASSERT_EQ(fetest::g_art_draws.size(), 6u);
    for (std::size_t i = 0; i < 6; i++) {
        EXPECT_EQ(fetest::g_art_draws[i].index, 40);
        EXPECT_FLOAT_EQ(fetest::g_art_draws[i].y, 99.f);
    }
    EXPECT_FLOAT_EQ(fetest::g_art_draws[1].x, 184.f);  // 183.75 rounded
    // Dex has a change of 0 and so gets no third text.
    EXPECT_EQ(run_texts(), (std::vector<std::string>{"Int", "10", "(+2)", "Wil", "11", "(-1)", "Dex", "12"}));
    const std::vector<Drawn> r = runs();
    // The last byte of the colour is the alpha handed to the draw: 0xC8 is 200, and 0xFF further
    // down is 255.
    EXPECT_EQ(r[1].colour, 0x825050C8u);
    EXPECT_EQ(r[2].colour, 0x2F6B3AC8u);
    EXPECT_EQ(r[5].colour, 0x8E2323C8u);
    EXPECT_EQ(r[4].colour, 0x825050C8u);

    // Active on box 1: the highlighted box and value.
    glyphs.clear();
    fetest::g_art_draws.clear();
    mh::stat_table().active = true;
    mh::draw_stat_table(rdram(), ctx(), kCursor, 255);
    EXPECT_EQ(fetest::g_art_draws[1].index, 41);
    EXPECT_EQ(fetest::g_art_draws[0].index, 40);
    EXPECT_EQ(runs()[4].colour, 0x4B3174FFu);
}

TEST_F(StatTableTest, NothingDrawnOnBadLinks) {
    const auto nothing = [&](const char* what) {
        glyphs.clear();
        fetest::g_art_draws.clear();
        // Getting the cursor back unchanged means that no display-list words were added.
        EXPECT_EQ(mh::draw_stat_table(rdram(), ctx(), kCursor, 255), kCursor) << what;
        EXPECT_TRUE(glyphs.empty() && fetest::g_art_draws.empty()) << what;
    };
    kit::w16(data_ + 0x20, 9);
    nothing("nine entries");
    kit::w16(data_ + 0x20, 0);
    nothing("no entries");
    kit::w16(data_ + 0x20, 6);
    for (uint32_t offset : {0u, 1u}) {
        const uint32_t at[] = {screen_ + 0xA0, panel_ + 0x80};
        const uint32_t keep = kit::r32(at[offset]);
        kit::w32(at[offset], 0x80000002);
        nothing("unusable link");
        kit::w32(at[offset], keep);
    }
    note_screen(0x7FFFFFF0);
    nothing("no screen");
    note_screen(screen_);
    // An unusable entry leaves its column empty.
    kit::w32(kit::r32(data_ + 0x18), 0);
    mh::draw_stat_table(rdram(), ctx(), kCursor, 255);
    EXPECT_EQ(run_texts().front(), "Wil");
}

TEST_F(StatTableTest, BaseLine) {
    EXPECT_EQ(line(), "");
    text_widget(0x9C, "123");
    EXPECT_EQ(line(), "Next level 123");
    text_widget(0x98, "4567");
    // 14 characters, three spaces and 10 more make 27, which still fits. One more digit makes 28,
    // and the total is then dropped whole, not cut.
    EXPECT_EQ(line(), "Next level 123   Total 4567");  // 27 characters
    text_widget(0x98, "45678");
    EXPECT_EQ(line(), "Next level 123");
}

TEST_F(StatTableTest, PromptsAndMessage) {
    text_widget(0x9C, "5");
    mh::StatTableState& s = mh::stat_table();
    s.active = true;
    s.row = 2;
    // An active table replaces the base line with the prompt for the selected row.
    EXPECT_EQ(line(), "A: train for 12 XP   (you have 40)");
    s.confirm_row = 2;
    EXPECT_EQ(line(), "Train Dexterity for 12 XP?  A: yes  B: no");
    EXPECT_EQ(runs().back().colour, 0x4B3174FFu);
    fetest::g_script.keyboard = true;
    fetest::g_script.bindings[16] = 0x0501;
    fetest::g_script.bindings[18] = 0x0601;
    EXPECT_EQ(line(), "Train Dexterity for 12 XP?  key5: yes  key6: no");

    // An unusable member drops the prompt.
    kit::w8(screen_ + 0x91, 4);
    // Index 4 leads to no usable member, so there is neither a cost nor an experience figure to
    // show and the base line returns, even with a confirmation open.
    EXPECT_EQ(line(), "Next level 5");
    kit::w8(screen_ + 0x91, 1);

    mh::show_stat_table_message(rdram(), ctx(), "Not enough experience");
    EXPECT_EQ(s.confirm_row, -1);
    EXPECT_EQ(sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{1857, 60}}));
    // The counter is lowered here after each draw. The message has to stand for 150 draws, and the
    // next one shows the plain prompt, not the question, since the refusal reset confirm_row.
    for (int f = 0; f < 150; f++) {
        ASSERT_EQ(line(), "Not enough experience") << f;
        s.message_frames--;
    }
    EXPECT_EQ(line(), "key5: train for 12 XP   (you have 40)");
}

TEST_F(StatTableTest, WidgetText) {
    EXPECT_EQ(mh::game_widget_text(rdram(), 0), "");
    text_widget(0x9C, std::string(70, 'w'));
    // 70 characters are cut to 60, which bounds the read of a string in game memory.
    EXPECT_EQ(mh::game_widget_text(rdram(), kit::r32(panel_ + 0x9C)), std::string(60, 'w'));
    kit::w32(kit::r32(panel_ + 0x9C) + 0x40, 0x80000001);
    EXPECT_EQ(mh::game_widget_text(rdram(), kit::r32(panel_ + 0x9C)), "");
}

}  // namespace
}  // namespace mhtest
