// The book's model: the sorted list, what it tells of a kind at each level of knowledge, the
// label's pulse, and the open book's input.
#include "bestiary_fixture.h"
#include "overlay/overlay.h"
#include "memory/memory.h"

namespace {

using namespace btest;

// The fakes below hand these to the book. The serial marks an event as new, not the position: the
// click test later changes g_cy under an unchanged serial and expects no effect.
inline float g_px = 0, g_py = 0, g_cx = 0, g_cy = 0;
inline int g_move_serial = 0, g_click_serial = 0;
bool pointer(float* x, float* y, int* serial) {
    *x = g_px, *y = g_py, *serial = g_move_serial;
    return g_move_serial != 0;
}
bool click(float* x, float* y, int* serial) {
    *x = g_cx, *y = g_cy, *serial = g_click_serial;
    return g_click_serial != 0;
}
inline uint16_t g_buttons = 0;
inline float g_axis = 0;
// The horizontal axis stays at 0, so the tests drive the list through the button word and the
// vertical axis.
void sample(uint16_t* buttons, float* x, float* y) {
    *buttons = g_buttons;
    *x = 0;
    *y = g_axis;
}

class BookTest : public BestiaryTest {
protected:
    void SetUp() override {
        BestiaryTest::SetUp();
        g_buttons = 0;
        g_axis = 0;
        morva::BestiaryServices s;
        s.input.set_game_input_blocked = record_block;
        s.input.last_sample = sample;
        s.input.pointer_position = pointer;
        s.input.pointer_click = click;
        // These globals outlive a test. At serial 0 both fakes return false, so a position left by
        // an earlier test does not count as input.
        g_move_serial = g_click_serial = 0;
        morva::set_bestiary_services(s);
        rec->at(0x8004E150, "PlaySoundEffect", 6);
        // Entity id 0x200 becomes index 0 and 0x201 becomes index 1, in step with the order in
        // which a test plants its records.
        rec->at(game::fn::LookupDatabaseIndex, "LookupDatabaseIndex", 4,
                [](uint8_t*, recomp_context* c) { return static_cast<uint32_t>(c->gpr[reg::a0]) - 0x200u; });
    }
    // Takes the second recorded argument of each PlaySoundEffect call, in call order, so a test
    // can check which sounds were asked for and how many.
    std::vector<uint32_t> sounds() const {
        std::vector<uint32_t> out;
        for (const auto& c : rec->calls_of("PlaySoundEffect")) out.push_back(c.args[1]);
        return out;
    }
    // Runs one frame of the open book over a list of n entries. The result turns false in the
    // frame that closes the book. Two calls with the same button count as holding it; a call with
    // 0 between them is the release.
    bool step(int32_t n, uint16_t buttons, float axis = 0) {
        g_buttons = buttons;
        g_axis = axis;
        return b::book_open_step(kit::rdram(), &ctx, n, {}, 1.0f, 1.0f);
    }
    static morva::BestiaryBookState& book() { return morva::bestiary_book(); }
    // With previous_buttons at 0 no button counts as held from before, so the first press a test
    // makes acts at once.
    void open() {
        book() = {};
        book().open = true;
        book().previous_buttons = 0;
    }
};

TEST_F(BookTest, TheListIsSortedByShownNameWithPersonsFromTheData) {
    EXPECT_EQ(b::book_count_text(0), "None met yet");
    EXPECT_EQ(b::book_count_text(1), "1 creature met");
    EXPECT_EQ(b::book_count_text(16), "16 creatures met");
    plant_entities({{0x200, "Someone", 3}, {0x201, "Other", 3}});
    // Two pointers are followed: entity_table leads to the table, whose et_entities field leads to
    // the records. With no record offset added, this sets the category of the first one, id 0x200,
    // which makes "Someone" a person.
    kit::w8(kit::r32(kit::r32(game::mem::entity_table) + b::et_entities) + b::entity_category, 2);
    // Id 0x300 gives index 0x100, far past the two planted records, so this kind takes nothing
    // from them. Lizard Man King has no ids at all; its person flag comes from the description
    // table.
    morva::bestiary_kind_entry("Lizard Man Sgt").ids = {0x300};
    morva::bestiary_kind_entry("Lizard Man King");
    morva::bestiary_kind_entry("Someone").ids = {0x200};
    morva::bestiary_kind_entry("Other").ids = {0x201};
    morva::bestiary_kind_entry("Lizard");
    const auto entries = b::build_book_entries(kit::rdram(), &ctx);
    std::vector<std::pair<std::string, bool>> got;
    for (const auto& e : entries) got.emplace_back(e.shown_name(), e.person);
    // The order follows the shown name, not the order of insertion or the game's own name: "Lizard
    // Man Sgt" sorts as "Lizard Man Sergeant", and the bare "Lizard" comes before the longer names
    // it begins.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{{"Lizard", false},
                                                              {"Lizard Man King", true},
                                                              {"Lizard Man Sergeant", false},
                                                              {"Other", false},
                                                              {"Someone", true}}));
    EXPECT_EQ(b::book_group(entries[4]), "People");
}

TEST_F(BookTest, WhatTheBookTellsGrowsWithFightsAndSenseAura) {
    struct Case {
        int32_t meetings, aura;
        bool person;
        int knowledge, stage;
        const char* footer;
    };
    // Knowledge is the better of two ladders: 3, 6 and 10 meetings, or aura ranks 3, 7 and 9, give
    // levels 1, 2 and 3. The drawing's stage follows meetings alone until knowledge reaches 3,
    // which shows stage 3 even with no meeting. A person is fully known after one meeting, but
    // aura rank 1 without a meeting still gives 0.
    const Case cases[] = {
        {1, 0, false, 0, 1, "Fight more of them, or cast Sense Aura."},
        {3, 0, false, 1, 2, "Fight more of them, or cast Sense Aura."},
        {1, 3, false, 1, 1, "Sense Aura rank 3: rank 7 tells more."},
        {2, 5, false, 1, 1, "Sense Aura rank 5: rank 7 tells more."},
        {6, 0, false, 2, 3, "Fight more of them, or cast Sense Aura."},
        {1, 7, false, 2, 1, "Sense Aura rank 7: rank 9 tells more."},
        {10, 0, false, 3, 3, ""},
        {0, 9, false, 3, 3, ""},
        {1, 0, true, 3, 3, ""},
        {0, 1, true, 0, 1, "Sense Aura rank 1: rank 3 tells more."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.meetings << " " << c.aura << " " << c.person);
        morva::BestiaryKind k = kind(c.meetings, c.meetings, c.aura, 40, {});
        const b::BookEntry e{"X", nullptr, &k, c.person};
        EXPECT_EQ(b::knowledge_level(e), c.knowledge);
        EXPECT_EQ(b::drawing_stage(e), c.stage);
        EXPECT_EQ(b::book_footer(e), c.footer);
    }

    b::KindFacts f;
    f.valid = true;
    f.level_min = 5;
    f.level_max = 9;
    for (int i = 0; i < 6; i++) f.attributes[i] = 10 + i;
    f.attacks = {"Bite", "Claw"};
    f.weaknesses = {{"Weak to", "Fire (takes 150%)"}, {"Resists", "Holy (takes 50%)"}};
    morva::BestiaryKind k = kind(10, 10, 0, 40, {});
    // The entry points at k, so lowering k.meetings further down changes what this same entry
    // tells.
    const b::BookEntry all{"X", nullptr, &k, false};
    // At full knowledge the six attributes fill two rows of three, the second with an empty label.
    // The weakness row has a colour of its own; a resistance keeps the normal one.
    EXPECT_EQ(b::book_fact_rows(all, f),
              (std::vector<b::StatRow>{{"Level", "5 to 9", 0x40386a},
                                       {"Hit points", "40", 0x40386a},
                                       {"Fights with", "Bite, Claw", 0x40386a},
                                       {"Weak to", "Fire (takes 150%)", 0x8e2323},
                                       {"Resists", "Holy (takes 50%)", 0x40386a},
                                       {"Attributes", "Int 10   Wil 11   Dex 12", 0x40386a},
                                       {"", "End 13   Str 14   Sta 15", 0x40386a}}));
    // Three meetings mean knowledge 1: level and hit points stay, while the rest shrinks to "?"
    // rows in a third colour. Equal bounds print as the single number "9", not as a range.
    k.meetings = 3;
    f.level_min = 9;
    EXPECT_EQ(b::book_fact_rows(all, f), (std::vector<b::StatRow>{{"Level", "9", 0x40386a},
                                                                   {"Hit points", "40", 0x40386a},
                                                                   {"Resistances, weapons", "?", 0x9a7a80},
                                                                   {"Attributes", "?", 0x9a7a80}}));
    f.valid = false;
    EXPECT_EQ(b::book_fact_rows(all, f).front(), (b::StatRow{"Level, hit points", "?", 0x9a7a80}));
}

TEST_F(BookTest, TheLabelPulsesOver80Frames) {
    // Without the highlight the frame number has no effect. With it the colour runs from its
    // darkest at 0 to its brightest at 40 and back by 80, so frames 20 and 60 match.
    EXPECT_EQ(b::label_colour(false, 40), 0x825050u);
    EXPECT_EQ(b::label_colour(true, 0), 0x5A3F4Au);
    EXPECT_EQ(b::label_colour(true, 40), 0x978DBFu);
    EXPECT_EQ(b::label_colour(true, 80), 0x5A3F4Au);
    EXPECT_EQ(b::label_colour(true, 20), b::label_colour(true, 60));
}

TEST_F(BookTest, HeldDownMovesOnceThenEvery5FramesFromThe25th) {
    open();
    std::vector<int> moved_at;
    for (int frame = 1; frame <= 40; frame++) {
        const int32_t before = book().selection;
        step(100, 0x0400);
        if (book().selection != before) moved_at.push_back(frame);
    }
    // Five moves leave the selection at 5, each with one sound. The list does not scroll yet,
    // since row 5 is still in view.
    EXPECT_EQ(moved_at, (std::vector<int>{1, 25, 30, 35, 40}));
    EXPECT_EQ(sounds(), std::vector<uint32_t>(5, 1851));
    EXPECT_EQ(book().top_row, 0);

    // This empty step releases Down, so the next press is a new one. Right then goes from 5 to 20,
    // and the top row becomes 6: 15 rows show, with the selection on the last of them.
    step(100, 0);
    step(100, 0x0100);  // right: 15 on
    EXPECT_EQ(book().selection, 20);
    EXPECT_EQ(book().top_row, 6);
    step(100, 0);
    step(20, 0x0100);  // stops at the last
    EXPECT_EQ(book().selection, 19);
    step(20, 0, 0.75f);  // the analogue axis up
    EXPECT_EQ(book().selection, 18);
    // A tilt of 0.25 is too weak to move. Had it counted as up, the selection would be 17 and the
    // next step down would end at 18 instead of 19.
    step(20, 0, 0.25f);
    step(20, 0, -0.75f);
    EXPECT_EQ(book().selection, 19);
    // The list shrinks to nothing while the selection is 19, so both the selection and the top row
    // must fall back to 0.
    step(0, 0);
    step(0, 0x0400);
    EXPECT_EQ(book().selection, 0) << "an empty list keeps 0";
    EXPECT_EQ(book().top_row, 0);
}

TEST_F(BookTest, TheOpeningPressWaitsForReleaseAndBClosesUnseen) {
    open();
    // The value -1 makes the book ignore input until a step sees no button held. Letting go of
    // 0x8000 while 0x0400 stays down is not enough.
    book().previous_buttons = -1;
    EXPECT_TRUE(step(10, 0x8400));
    EXPECT_TRUE(step(10, 0x0400));
    EXPECT_EQ(book().selection, 0) << "ignored until released";
    step(10, 0);
    step(10, 0x0400);
    EXPECT_EQ(book().selection, 1);

    step(10, 0);
    EXPECT_FALSE(step(10, 0x4000)) << "nothing drawn in the frame it closes";
    EXPECT_FALSE(book().open);
    EXPECT_TRUE(book().closing);
    EXPECT_EQ(sounds().back(), 1857u);
    // The block must outlast the closing frame, or the game would receive the B press that closed
    // the book.
    EXPECT_TRUE(g_blocks.empty()) << "input still blocked while B is held";

    // Closed: waits for the release, at most 90 frames.
    g_buttons = 0x4000;
    // B is never released here, so this runs into the limit: 90 steps keep waiting, and the 91st
    // gives up and unblocks the game's input with a single call.
    for (int i = 0; i < 90; i++) b::book_closed_step();
    EXPECT_TRUE(book().closing);
    b::book_closed_step();
    EXPECT_FALSE(book().closing);
    EXPECT_EQ(g_blocks, std::vector<bool>{false});
}

TEST_F(BookTest, APointerRowSelectsOnceAndAClickSelectsSilently) {
    open();
    // Design units at placement (0, 0, 1, 1) on a 320 x 240 screen: rows from y 61, 9.4 apart.
    g_px = 60, g_py = 61 + 9.4f * 3 + 1, g_move_serial = 1;
    // The y of 90.2 lies 29.2 below the list's top; divided by 9.4 that is 3.1, so row 3.
    step(20, 0);
    EXPECT_EQ(book().selection, 3);
    g_px = 100, g_py = 61 + 9.4f * 3 + 5, g_move_serial = 2;  // moved within the same row
    step(20, 0);
    g_px = 20, g_py = 61 + 9.4f * 6, g_move_serial = 3;       // left of the list
    step(20, 0);
    EXPECT_EQ(book().selection, 3);
    EXPECT_EQ(sounds(), std::vector<uint32_t>{1851});
    g_cx = 60, g_cy = 61 + 9.4f * 8 + 1, g_click_serial = 1;
    step(20, 0);
    EXPECT_EQ(book().selection, 8);
    EXPECT_EQ(sounds().size(), 1u) << "a click selects without a sound";
    // The position now points at row 12, but the serial is still 1, so the book must not treat it
    // as another click.
    g_cx = 60, g_cy = 61 + 9.4f * 12 + 1;
    step(20, 0);
    EXPECT_EQ(book().selection, 8) << "the same click acts once";
    // A new serial makes the click count, yet row 12 does not exist in a list of 10.
    g_click_serial = 2;
    step(10, 0);
    EXPECT_EQ(book().selection, 8) << "a row past the list is not selected";
}

TEST_F(BookTest, TheClosedBookDrawsTheLabelAndTheClosingFrameNothing) {
    const b::BookPlacement place{10.0f, 20.0f, 2.0f, 2.0f, 200};
    const int label = morva::find_ui_art("bst_label");
    ASSERT_GE(label, 0);
    struct Case {
        bool highlighted;
        uint32_t frame, rgb;
    };
    for (const Case& c : {Case{false, 40, 0x825050}, Case{true, 40, 0x978DBF}, Case{true, 0, 0x5A3F4A}}) {
        book() = {};
        book().highlighted = c.highlighted;
        // Starts away from 0 so that the reset by drawing can be seen.
        book().frames_since_drawn = 12;
        const uint32_t list = 0x80400000, ref = 0x80500000;
        const uint32_t end = b::draw_bestiary_book(kit::rdram(), &ctx, list, place, c.frame);
        // The colour fills the upper three bytes and the placement's alpha of 200 the lowest, as
        // in 0x825050C8. The label's corner at 393, 407 is 191.5, 193.5 in design units, doubled
        // and moved by 10, 20.
        uint32_t r = morva::emit_sprite_mode(kit::rdram(), ref, c.rgb << 8 | 200);
        r = morva::draw_ui_art(kit::rdram(), r, label, 393.0f, 407.0f, 2.0f, 2.0f);
        EXPECT_EQ(kit::read_bytes(list, end - list), kit::read_bytes(ref, r - ref));
        EXPECT_EQ(book().frames_since_drawn, 0);
    }
    // B pressed in the open book: closed, and nothing drawn that frame.
    open();
    // Drawing samples the input itself, so B is set here without step(). Getting the list address
    // back unchanged proves that no command was written.
    g_buttons = 0x4000;
    EXPECT_EQ(b::draw_bestiary_book(kit::rdram(), &ctx, 0x80400000, place, 0), 0x80400000u);
    EXPECT_TRUE(book().closing);
}

}  // namespace
