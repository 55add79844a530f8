// The skills tab (rows by rank, the trainer's record, rebuilding with the highlight kept or
// reset, the row layout and A method), the spells and attributes tabs (the value column, the
// spell row layout, the details windows) and the text routine beside them.
#include <gtest/gtest.h>

#include "character_screens_fixture.h"

namespace kittest {
namespace {

// Shows the second of two members, so code that took member 0 instead of the shown one would find
// a record without ranks.
class SkillsTabTest : public CharacterScreensTest {
protected:
    void SetUp() override {
        CharacterScreensTest::SetUp();
        members_ = members(2);
        kit::w8(kShown, 1);
        // The address of the shown member's skill record, which is the key for its ranks in
        // skills_.
        record_ = kit::r32(members_[1] + 0x1C);
        heap_start_ = heap_used();
    }
    std::vector<uint32_t> members_;
    uint32_t record_ = 0;
};

TEST_F(SkillsTabTest, NoRanksLeavesTheListEmptyWithoutUpdateOrLayout) {
    const uint32_t p = skills_panel();
    EXPECT_TRUE(rows_of(p).empty());
    EXPECT_EQ(capacity_of(p), 24u);
    EXPECT_TRUE(rec().calls_of("SkillRowInit").empty());
    // The panel's update places the list at the panel; without rows it never ran.
    EXPECT_EQ(kit::rs16(kit::r32(p + 0x80) + game::mem::widget::x), 0);
    destroy(p);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

TEST_F(SkillsTabTest, RowsForEveryRankedSkillInGroupOrder) {
    // The unsorted entries do no harm, since the map orders its keys; the row order under test
    // comes from the panel walking the groups. Code 260 has rank -1 and must get no row, just like
    // a rank of 0.
    skills_[record_].rank = {{3, 2}, {0, 1}, {11, 4}, {256 + 0, 1}, {256 + 10, 2}, {256 + 4, -1}, {512, 5}};
    const uint32_t p = skills_panel();
    EXPECT_EQ(codes_of(p), (std::vector<uint32_t>{0, 3, 11, 256, 266, 512}));
    const auto rows = rows_of(p);
    EXPECT_EQ(kit::r8(rows.back() + game::mem::widget::byte_5c), 5) << "the third-group row's index argument is its rank";
    EXPECT_NE(kit::r32(rows[0] + 0x80), 0u) << "first group: an icon";
    EXPECT_EQ(kit::r32(rows[3] + 0x80), 0u);
    EXPECT_EQ(id_of(kit::r32(kit::r32(p + 0x7C) + game::mem::widget::image)), 236) << "the member's panel has the caption";
    destroy(p);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

TEST_F(SkillsTabTest, TheTrainerFlagListsTheTrainersRecordButDetailsShowTheMembers) {
    const uint32_t trainer = kit::alloc(16, 8);
    // The global holds a pointer to the record, and the panel follows it at init, so it is set
    // before skills_panel is called.
    kit::w32(kTrainerSkills, trainer);
    skills_[trainer].rank = {{5, 3}};
    skills_[record_].rank = {{1, 1}, {2, 1}};
    const uint32_t p = skills_panel(1);
    EXPECT_EQ(codes_of(p), (std::vector<uint32_t>{5}));
    EXPECT_EQ(kit::r32(p + 0x7C), 0u) << "no caption on a trainer's panel";
    // Stands in for the details window: it records the arguments and still sets up a real group,
    // because the panel goes on to open the object as a window.
    rec().at(0x800334EC, "SkillDetailsScreen", 3, [](uint8_t*, recomp_context* ctx) {
        return kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32();
    });
    EXPECT_EQ(kit::call(cfn::skills_details, p).u32(), 0u);
    const auto details = rec().calls_of("SkillDetailsScreen");
    ASSERT_EQ(details.size(), 1u);
    // The code comes from the trainer's highlighted row, but the record must be the member's,
    // although the member has no rank in skill 5.
    EXPECT_EQ(details[0].args[1], record_);
    EXPECT_EQ(details[0].args[2], 5u);
    EXPECT_EQ(windows().size(), 1u);
}

TEST_F(SkillsTabTest, ARebuildKeepsTheHighlightOrResetsItPastTheEnd) {
    // The limit is the new row count: highlight 3 is the last of four rows and stays, but with
    // three rows it is one past the end and goes back to 0.
    const struct {
        uint16_t highlight;
        size_t rows_after;
        uint16_t expect;
        bool scroll_kept;
    } cases[] = {{2, 4, 2, true}, {3, 4, 3, true}, {3, 3, 0, false}, {5, 2, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "highlight " << c.highlight << " rows " << c.rows_after);
        skills_[record_].rank.clear();
        for (uint32_t i = 0; i < 6; i++) skills_[record_].rank[i] = 1;
        const uint32_t p = skills_panel();
        uint32_t data = kit::r32(kit::r32(p + 0x80) + game::mem::widget::class_data);
        // Gives the old list values that a new one would not have by itself, so that the checks
        // can tell copied fields from fresh ones. The scroll of -28 is two rows of 14.
        kit::w16(data + game::mem::list_data::highlight, c.highlight);
        kit::w16(data + 0x10, 7);
        kit::w16(data + game::mem::list_data::scroll, static_cast<uint16_t>(-28));
        kit::w16(data + game::mem::list_data::field_16, 9);
        skills_[record_].rank.clear();
        for (uint32_t i = 0; i < c.rows_after; i++) skills_[record_].rank[i] = 1;
        kit::call(game::SkillsPanelBuild, p);
        // The rebuild puts a new list at +0x80, so its data has to be fetched again; the old
        // pointer belongs to the list that was replaced.
        data = kit::r32(kit::r32(p + 0x80) + game::mem::widget::class_data);
        EXPECT_EQ(rows_of(p).size(), c.rows_after);
        EXPECT_EQ(kit::r16(data + game::mem::list_data::highlight), c.expect);
        EXPECT_EQ(kit::r16(data + 0x10), 7) << "kept from the old list";
        if (!c.scroll_kept) { EXPECT_EQ(kit::r16(data + game::mem::list_data::field_16), 0); }
        destroy(p);
        EXPECT_EQ(leaked_after_drain(), 0u) << "the old list went through the free queue";
    }
}

TEST_F(SkillsTabTest, RowLayoutAndWidth) {
    skills_[record_].rank = {{2, 3}, {256 + 1, 2}};
    // Has to come before the panel, because the difference label is made in the row's init.
    difference_ = true;
    const uint32_t p = skills_panel();
    for (uint32_t r : rows_of(p)) {
        kit::call(game::WidgetSetPosition, r, 30, 110);
        kit::w16(r + game::mem::widget::clip_left, 20);
        kit::w16(r + game::mem::widget::clip_right, 170);
        kit::w16(r + game::mem::widget::clip_top, 100);
        kit::w16(r + game::mem::widget::clip_bottom, 200);
        // Four different values, so a mixed-up colour channel would show in the checks below.
        kit::call(game::WidgetSetColour, r, 1, 2, 3, 4);
        kit::call(cfn::skill_row_update, r);
        const uint32_t icon = kit::r32(r + 0x80), rank = kit::r32(r + 0x84), diff = kit::r32(r + 0x88),
                       name = kit::r32(r + 0x8C);
        // The second row, code 257, is not in the first group and has no icon to place.
        if (icon != 0) { EXPECT_EQ(kit::rs16(icon + game::mem::widget::x), 30); }
        EXPECT_EQ(kit::rs16(rank + game::mem::widget::x), 30 + 79);
        EXPECT_EQ(kit::rs16(diff + game::mem::widget::x), 30 + 95);
        EXPECT_EQ(kit::rs16(name + game::mem::widget::x), 30 + 12);
        // The row stores the left edge of its name here: x 30 + 12 = 42.
        EXPECT_EQ(kit::rs16(r + 0x90), 42);
        EXPECT_EQ(kit::rs16(r + 0x92), 170);
        EXPECT_EQ(kit::r8(rank + game::mem::widget::alpha), 4) << "the row's alpha";
        EXPECT_EQ(kit::rs16(rank + game::mem::widget::clip_bottom), 200) << "the row's clip";
        EXPECT_EQ(kit::r8(name + game::mem::widget::red), 1) << "the name takes the row's colour";
        EXPECT_EQ(kit::call(cfn::row_width, r).u32(), 150u);
        EXPECT_EQ(kit::call(cfn::skill_row_a, r).u32(), rank) << "A answers the rank label";
    }
    destroy(p);
}

TEST_F(SkillsTabTest, AInKindSevenPassesThePressOn) {
    skills_[record_].rank = {{2, 3}};
    const uint32_t p = skills_panel();
    const uint32_t row = rows_of(p)[0];
    // The kind changes while the panel stands, which shows that it is read at each press. In kind
    // 7 the panel and the row both answer 0, so neither offers a widget to go on with.
    kit::w8(kKind, 3);
    EXPECT_EQ(kit::call(cfn::skills_a, p).u32(), row);
    kit::w8(kKind, 7);
    EXPECT_EQ(kit::call(cfn::skills_a, p).u32(), 0u);
    EXPECT_EQ(kit::call(cfn::skill_row_a, row).u32(), 0u);
    destroy(p);
}

// Adds no set-up of its own: each test that needs a party makes one and picks the shown member
// itself.
class SpellsTabTest : public CharacterScreensTest {};

TEST_F(SpellsTabTest, TheThreeValuesLineUpUnderValueOne) {
    auto m = members(1);
    kit::w8(kShown, 0);
    // The three texts differ in length, so a value placed behind its own label could not match the
    // x of value 1 for all three.
    set_text(506, "Unspent");
    set_text(507, "Total");
    set_text(508, "Next level needs");
    // 164 is 0xA4, just enough for the last field at +0xA0.
    const uint32_t p = kit::call(game::AttributesPanelInit, new_widget(164)).u32();
    EXPECT_EQ(rows_of(p).size(), 3u);
    // Lays the same panel out twice, with the second position up and to the left, so offsets added
    // to the old places instead of the panel's would show.
    for (const auto& [x, y] : {std::pair<int16_t, int16_t>{160, 101}, {20, 60}}) {
        kit::call(game::WidgetSetPosition, p, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        kit::call(cfn::attributes_update, p);
        // Mind the order of the last pair: value 3 is at +0x9C and its label at +0xA0, the reverse
        // of the two pairs before.
        const uint32_t l1 = kit::r32(p + 0x8C), v1 = kit::r32(p + 0x90), l2 = kit::r32(p + 0x94), v2 = kit::r32(p + 0x98),
                       v3 = kit::r32(p + 0x9C), l3 = kit::r32(p + 0xA0);
        const int16_t list_h = static_cast<int16_t>(height_of(kit::r32(p + 0x80)));
        EXPECT_EQ(kit::rs16(l1 + game::mem::widget::y), y + list_h + 4);
        EXPECT_EQ(kit::rs16(v1 + game::mem::widget::x), x + width_of(l1) + 4);
        for (uint32_t v : {v2, v3}) EXPECT_EQ(kit::rs16(v + game::mem::widget::x), kit::rs16(v1 + game::mem::widget::x)) << "under value 1";
        for (uint32_t l : {l1, l2, l3}) EXPECT_EQ(kit::rs16(l + game::mem::widget::x), x);
        // The lines hang on one another: label 2 starts below value 1 and label 3 below value 2,
        // so a taller value pushes down what follows.
        EXPECT_EQ(kit::rs16(l2 + game::mem::widget::y), kit::rs16(v1 + game::mem::widget::y) + height_of(v1));
        EXPECT_EQ(kit::rs16(l3 + game::mem::widget::y), kit::rs16(v2 + game::mem::widget::y) + height_of(v2));
        EXPECT_EQ(kit::rs16(v3 + game::mem::widget::y), kit::rs16(l3 + game::mem::widget::y));
    }
    destroy(p);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

TEST_F(SpellsTabTest, ReplacingCharacters) {
    const struct {
        std::string text;
        char from, to;
        std::string expect;
    } cases[] = {{"", 'a', 'b', ""}, {"a_b_c", '_', ' ', "a b c"}, {"none", 'x', 'y', "none"}};
    for (const auto& c : cases) {
        const uint32_t t = kit::alloc_string(c.text);
        EXPECT_EQ(kit::call(game::func_80039B1C, t, static_cast<uint8_t>(c.from), static_cast<uint8_t>(c.to)).u32(), 0u);
        EXPECT_EQ(kit::read_string(t), c.expect);
    }
    // Replacement 0: every match becomes a terminator, also past the first one.
    const uint32_t t = kit::alloc_string("a,b,c");
    // The bytes are checked one by one because reading the text back would stop after "a". The
    // zero at offset 3 shows that the scan goes on behind the terminator it has just written at
    // offset 1.
    kit::call(game::func_80039B1C, t, ',', 0);
    EXPECT_EQ(kit::r8(t + 1), 0);
    EXPECT_EQ(kit::r8(t + 3), 0);
    EXPECT_EQ(kit::r8(t + 4), 'c');
    EXPECT_EQ(kit::r8(t + 5), 0);
}

TEST_F(SpellsTabTest, SpellRowLayoutAndDetails) {
    auto m = members(1);
    kit::w8(kShown, 0);
    give_spells(m[0], {spell(0x1203, 2), spell(0x1205, 4)});
    const uint32_t p = kit::call(cfn::spells_init, new_widget(144), 0).u32();
    const uint32_t r = rows_of(p)[1];
    // The double leaves the picture field null, so one is attached here to have its place checked.
    const uint32_t pic = child(r, text_box("p"));
    kit::w32(r + 0x84, pic);
    kit::call(game::WidgetSetPosition, r, 40, 120);
    kit::call(cfn::spell_row_update, r);
    // Offsets from the row's x of 40: picture 12, rank 36, name 50.
    EXPECT_EQ(kit::rs16(pic + game::mem::widget::x), 52);
    EXPECT_EQ(kit::rs16(kit::r32(r + 0x8C) + game::mem::widget::x), 76);
    EXPECT_EQ(kit::rs16(kit::r32(r + 0x90) + game::mem::widget::x), 90);
    // These two halfwords keep the name's left edge, 40 + 50 = 90, and a right edge of 40 + 140 =
    // 180.
    EXPECT_EQ(kit::rs16(r + 0x94), 90);
    EXPECT_EQ(kit::rs16(r + 0x96), 180);
    rec().at(0x80032E9C, "SpellDetailsScreen", 2, [](uint8_t*, recomp_context* ctx) {
        return kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32();
    });
    // Moves the highlight to the second row, so details that took the first spell would give
    // 0x1203.
    kit::w16(kit::r32(kit::r32(p + 0x80) + game::mem::widget::class_data) + game::mem::list_data::highlight, 1);
    kit::call(cfn::spells_details, p);
    const auto calls = rec().calls_of("SpellDetailsScreen");
    ASSERT_EQ(calls.size(), 1u);
    // The window is passed the spell record itself, whose first halfword is the id.
    EXPECT_EQ(kit::r16(calls[0].args[1]), 0x1205);
}

}  // namespace
}  // namespace kittest
