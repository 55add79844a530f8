// The character pages and widgets: skill rows and training, the spell page, the attributes
// page, the party selector and summary, the character screen's buttons, the equipment icon
// panel and the timed effects' base.
#include <gtest/gtest.h>

#include "character_pages_fixture.h"
#include "screens/screens.h"
#include "screens/hooks.h"

namespace kittest {
namespace {

using Pages = CharacterPagesTest;

// The argument order is record, index, group, with the index before the group. The 148 bytes reach
// just past the row's last field, the half-word at +0x92.
uint32_t skill_row(uint32_t record, uint32_t index, uint32_t group) {
    return kit::call(game::func_80036E10, kit::call(game::operator_new, 148).u32(), record, index, group).u32();
}

// The hook double: what it saw, and a picture of its own for the row.
struct Probe {
    // A test sets picture before the row is built; the other fields are filled by the hook from
    // the registers in which the game holds the row, the index and the group.
    uint32_t s3, s4, s6, picture;
    int calls;
} g_probe;
void probe_hook(uint8_t*, recomp_context* ctx) {
    // The right side is evaluated before the assignment, so the picture the test supplied and the
    // running count survive the overwrite.
    g_probe = {static_cast<uint32_t>(ctx->gpr[reg::s3]), static_cast<uint32_t>(ctx->gpr[reg::s4]),
               static_cast<uint32_t>(ctx->gpr[reg::s6]), g_probe.picture, g_probe.calls + 1};
    // The hook stores a picture only if the test gave one and the row has none yet, so a picture
    // from the game's own table would be kept.
    if (g_probe.picture != 0 && kit::r32(g_probe.s3 + 0x80) == 0) kit::w32(g_probe.s3 + 0x80, g_probe.picture);
}

// Each row is built straight from the doubles and read back by its fields: picture +0x80, rank
// +0x84, difference +0x88 and name +0x8C. No layout runs, so positions are not looked at.
TEST_F(Pages, SkillRowsShowNameRankAndDifference) {
    struct Case {
        uint32_t group, index;
        int32_t rank, level;
        std::string name, rank_text, difference;  // "" for none
        std::vector<uint8_t> difference_colour;
        uint16_t tag;
        bool picture;
    };
    // The difference is level minus rank: 4 - 2 shows +2 in green, 2 - 5 shows -3 in red, and 3 -
    // 3 makes no text box at all. First group names start at text 271, so index 1 is T272. The
    // last case passes index 7, yet shows the third group's one name and the tag 0x0200.
    const Case cases[] = {
        {0, 1, 3, 3, "T272", "r3", "", {}, 0x0001, true},
        {0, 5, 2, 4, "T276", "r2", "+2", {0, 128, 0, 255}, 0x0005, false},  // no picture in the table
        {1, 3, 5, 2, "T286", "r5", "-3", {128, 0, 0, 255}, 0x0103, false},
        {2, 7, 1, 2, "Shield", "r1", "+1", {0, 128, 0, 255}, 0x0200, false},
    };
    // One entry covers both outcomes: skill 1 has a picture and skill 5, of the same group, must
    // end with a null field.
    skill_pictures_ = {{1, 401}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rank and level are set before the row exists because its constructor reads them to
        // choose texts and colours.
        rank_[code_of(c.group, c.index)] = c.rank;
        level_[code_of(c.group, c.index)] = c.level;
        const uint32_t row = skill_row(kit::alloc(16, 8), c.index, c.group);
        EXPECT_EQ(kit::r32(row + game::mem::widget::vtable), pg::skill_row);
        EXPECT_EQ(kit::r16(row + game::mem::widget::half_5e), c.tag);
        EXPECT_EQ(text_of(kit::r32(row + 0x8C)), c.name);
        const uint32_t rank = kit::r32(row + 0x84);
        EXPECT_EQ(text_of(rank), c.rank_text);
        // The rank is also kept as a number beside the text, so it can be read back without
        // parsing the formatted string.
        EXPECT_EQ(kit::r16(rank + game::mem::widget::half_5e), static_cast<uint16_t>(c.rank));
        EXPECT_EQ(colour(rank), (std::vector<uint8_t>{130, 80, 80, 255}));
        const uint32_t diff = kit::r32(row + 0x88);
        if (c.difference.empty()) {
            EXPECT_EQ(diff, 0u);
        } else {
            ASSERT_NE(diff, 0u);
            EXPECT_EQ(text_of(diff), c.difference);
            EXPECT_EQ(colour(diff), c.difference_colour);
            EXPECT_TRUE(has_child(row, diff));
        }
        const uint32_t picture = kit::r32(row + 0x80);
        EXPECT_EQ(picture != 0, c.picture);
        if (c.picture) {
            EXPECT_EQ(id_of(kit::r32(picture + game::mem::widget::image)), 401);
            EXPECT_TRUE(has_child(row, picture));
        }
        EXPECT_EQ(kit::r16(row + 0x90), 0);
        EXPECT_EQ(kit::r16(row + 0x92), 0);
    }
}

TEST_F(Pages, SkillIconHookGetsTheRowIndexAndGroupAndItsPictureIsKept) {
    g_probe = {};
    // The picture is made beforehand because the hook runs inside the row's constructor and can
    // only hand over a finished widget.
    g_probe.picture = kit::call(game::ImageWidgetInit, new_widget(), picture(13803)).u32();
    game::hooks::set(game::hooks::screens::morva_skill_icon, probe_hook);
    const uint32_t row = skill_row(kit::alloc(16, 8), 0, 2);
    EXPECT_EQ(g_probe.calls, 1);
    EXPECT_EQ(g_probe.s3, row);
    EXPECT_EQ(g_probe.s4, 0u);
    EXPECT_EQ(g_probe.s6, 2u);
    EXPECT_EQ(kit::r32(row + 0x80), g_probe.picture);
    // The hook does no more than store the pointer, so finding the picture among the children
    // proves that the constructor looked at the field again afterwards and added it.
    EXPECT_TRUE(has_child(row, g_probe.picture));
}

TEST_F(Pages, OnlySkillsZeroTwoAndFourOfTheFirstGroupGetAnAction) {
    // The word at +0x18 of a text is its action. Skills 0, 2 and 4 each have a function of their
    // own, and the odd ones and those of the second group stay at zero.
    const std::pair<uint32_t, uint32_t> expected[] = {{0, 0x8003749C}, {1, 0}, {2, 0x800374C4}, {3, 0}, {4, 0x800374EC}, {5, 0}};
    for (const auto& [index, action] : expected) {
        // A fresh text for each index, since an action left from the round before would hide one
        // that was not set.
        const uint32_t text = text_box("r1");
        kit::call(game::func_8003742C, text, index, 0);
        EXPECT_EQ(kit::r32(text + 0x18), action) << index;
    }
    const uint32_t text = text_box("r1");
    kit::call(game::func_8003742C, text, 0, 1);
    EXPECT_EQ(kit::r32(text + 0x18), 0u);
    kit::call(game::func_8003742C, 0, 0, 0);  // no text: nothing
}

TEST_F(Pages, SkillPriceByGroup) {
    const auto m = members(2);
    const uint32_t page = new_widget(144);
    // Byte +0x88 of the page is the number of the member it belongs to. With 1 here, the last
    // check can tell that the second member's skill record was passed on.
    kit::w8(page + 0x88, 1);
    // The high byte of the id picks the group and the low byte the index: 0x0104 asks the second
    // group's function and costs 1000 + 260. There is no group 3, so 0x0300 costs 0.
    const std::pair<uint32_t, uint32_t> cases[] = {{0x0003, 1003}, {0x0104, 1260}, {0x0200, 1512}, {0x0300, 0}};
    for (const auto& [id, price] : cases) EXPECT_EQ(kit::call(game::func_80037A2C, page, id).u32(), price) << id;
    EXPECT_EQ(rec().calls_of("SkillPrice")[0].args[0], kit::r32(m[1] + 0x1C));
}

// Builds just enough of a screen for one training step: the current window leads to the screen
// record, and that to the summary, its gold text and the panels to refresh. The step itself runs
// as game code; what it refreshes is recorded.
class TrainingStep : public CharacterPagesTest {
protected:
    void SetUp() override {
        CharacterPagesTest::SetUp();
        m_ = members(2);
        // The current window's class data points at the screen record: summary +0x80 (with
        // its gold text at +0x80), main panel +0x88, second panel +0x8C.
        const uint32_t window = new_widget(), data = kit::alloc(16, 8);
        // The record reaches up to the field at +0x90, so 0x94 bytes cover the summary and all
        // panel slots.
        screen_ = kit::alloc(0x94, 8);
        kit::w32(window + game::mem::widget::class_data, data);
        kit::w32(data + 4, screen_);
        kit::w32(pg::window, window);
        summary_ = new_widget(164);
        // Ten characters make a box of 11 bytes, which the test of a long purse relies on.
        gold_text_ = text_box("0000000000");
        kit::w32(summary_ + 0x80, gold_text_);
        kit::w32(screen_ + 0x80, summary_);
        // A bare address will do because the doubles merely record it. A training step that read
        // through it would not be covered by this setup.
        kit::w32(screen_ + 0x88, 0x80F92000);
        page_ = new_widget(144);
        // The step works for member 1, so the tests read the balance and set up items on m_[1];
        // charging the first member would show as an unchanged balance.
        kit::w8(page_ + 0x88, 1);
        rec().clear();
    }
    void train(uint32_t id) { kit::call(game::func_80037CCC, page_, id); }
    uint32_t spend() const { return kit::r32(kit::r32(m_[1] + 0x14) + 8); }
    uint32_t gold() const { return kit::r32(kit::r32(kParty) + 0x14); }
    std::vector<uint32_t> m_;
    uint32_t screen_ = 0, summary_ = 0, gold_text_ = 0, page_ = 0;
};

// Both rounds raise rank 2 to 3 and take 30 experience. Kind 5 leaves the gold at 500, while kind
// 7 also takes 7 and leaves 493.
TEST_F(TrainingStep, TrainingScreenChargesExperienceOnlyElsewhereGoldToo) {
    const std::tuple<uint8_t, uint32_t, uint32_t> cases[] = {{5, 70, 500}, {7, 70, 493}};
    for (const auto& [kind, xp, g] : cases) {
        SCOPED_TRACE(kind);
        kit::w8(pg::kind, kind);
        // Both balances are put back in each round, so the second round's expected values do not
        // depend on the first.
        kit::w32(kit::r32(m_[1] + 0x14) + 8, 100);
        kit::w32(kit::r32(kParty) + 0x14, 500);
        rank_[0x0101] = 2;
        train(0x0101);
        EXPECT_EQ(rank_[0x0101], 3);
        EXPECT_EQ(spend(), xp);
        EXPECT_EQ(gold(), g);
        // The gold text is written again even when the gold did not change: it started as ten
        // zeros and must read g500 after the first round.
        EXPECT_EQ(text_of(gold_text_), "g" + std::to_string(g));
    }
    const auto names = rec().names();
    EXPECT_EQ(rec().calls_of("UpdateChildPanels")[0].args, (std::vector<uint32_t>{0x80F92000, 1}));
    // One refresh of the main panel per training step, two rounds in all. The second panel's
    // functions must stay silent because its slot is empty.
    EXPECT_EQ(rec().calls_of("RefreshCharacterScreen").size(), 2u);
    EXPECT_TRUE(rec().calls_of("ScreenValueText").empty());
    EXPECT_EQ(rec().calls_of("RefreshCharacterPanel")[0].args, (std::vector<uint32_t>{summary_, m_[1]}));
}

// A purse of ten digits is cut to the gold text's own room; the bytes after it stay.
TEST_F(TrainingStep, LongGoldTextStaysInsideItsBox) {
    kit::w8(pg::kind, 7);
    kit::w32(kit::r32(m_[1] + 0x14) + 8, 100);
    // Above the signed 32-bit range, so the amount must be handled as unsigned throughout. After
    // the charge the full text would need 11 characters and a terminator, one byte more than the
    // box has.
    kit::w32(kit::r32(kParty) + 0x14, 4000000000u);
    const uint32_t buffer = kit::call(game::WidgetGetText, gold_text_).u32();
    kit::w8(buffer + 11, 0xAA);  // the byte after the box's 11
    rank_[0x0101] = 2;
    train(0x0101);
    EXPECT_EQ(text_of(gold_text_), "g399999999");  // 3,999,999,993 cut to ten bytes
    EXPECT_EQ(kit::r8(buffer + 11), 0xAA);
}

// A panel at +0x8C takes over the refresh: both of its functions get that address and the main
// panel's is not called. The rank was never set, so it goes from 0 to 1.
TEST_F(TrainingStep, SecondPanelIsSyncedInsteadOfTheMainOne) {
    kit::w32(screen_ + 0x8C, 0x80F93000);
    train(0x0200);
    EXPECT_EQ(rank_[0x0200], 1);
    EXPECT_EQ(rec().calls_of("TrainingScreenSyncOwner")[0].args[0], 0x80F93000u);
    EXPECT_EQ(rec().calls_of("ScreenValueText")[0].args[0], 0x80F93000u);
    EXPECT_TRUE(rec().calls_of("RefreshCharacterScreen").empty());
}

// Two ways to gain nothing: a skill at its limit is stopped before the change is tried, while a
// refused change is tried and then noticed because the rank is the same. Neither may cost anything
// or refresh the panels.
TEST_F(TrainingStep, TopRankOrUnchangedRankChargesNothing) {
    kit::w8(pg::kind, 7);
    maxed_[0x0002] = true;
    train(0x0002);
    stuck_ = true;
    train(0x0003);
    EXPECT_EQ(spend(), 100u);
    EXPECT_EQ(gold(), 500u);
    EXPECT_TRUE(rec().calls_of("RefreshCharacterPanel").empty());
    EXPECT_TRUE(rec().calls_of("ChangeSkill").size() == 1u);  // the maxed one never changes
}

TEST_F(TrainingStep, FirstRankOfAFirstGroupSkillAppliesCarriedBonusesOnce) {
    // A bonus record is two bytes, the skill and a signed amount, and the item points to it at
    // +0x18; an item with null there gives no bonus.
    const auto item_with_bonus = [](uint8_t skill, int8_t bonus) {
        const uint32_t it = item(1), b = kit::alloc(4, 8);
        kit::w8(b, skill);
        kit::w8(b + 1, static_cast<uint8_t>(bonus));
        kit::w32(it + 0x18, b);
        return it;
    };
    // The matching items sit in the three places a member keeps them: held at +0x24, second of the
    // carried pair, and last of the twelve equipment words. The expected calls follow that order,
    // so a changed search order fails here as well.
    const uint32_t c = m_[1];
    kit::w32(c + 0x24, item_with_bonus(4, 2));
    kit::w32(kit::r32(c + 0x20) + 4, item_with_bonus(4, -1));
    const uint32_t listed = kit::r32(kit::r32(c + 0x28));
    kit::w32(listed + 4 * 11, item_with_bonus(4, 3));
    kit::w32(listed + 4 * 3, item_with_bonus(5, 9));  // another skill
    kit::w32(listed + 4 * 5, item(2));                // no bonus record
    train(0x0004);
    const auto adjust = rec().calls_of("AdjustSkillLevel");
    ASSERT_EQ(adjust.size(), 3u);
    const uint32_t record = kit::r32(c + 0x1C);
    EXPECT_EQ(adjust[0].args, (std::vector<uint32_t>{record, 4, 2}));
    // The bonus byte must be sign-extended: -1 arrives as 0xFFFFFFFF, where an unsigned read would
    // add 255.
    EXPECT_EQ(adjust[1].args, (std::vector<uint32_t>{record, 4, 0xFFFFFFFFu}));
    EXPECT_EQ(adjust[2].args, (std::vector<uint32_t>{record, 4, 3}));
    rec().clear();
    train(0x0004);  // rank 1 to 2: no bonuses again
    EXPECT_TRUE(rec().calls_of("AdjustSkillLevel").empty());
    // The rank is put to 0 so this is a first rank too, and the group is the one thing that can
    // hold the bonuses back.
    rank_[0x0104] = 0;
    train(0x0104);  // the second group never applies them
    EXPECT_TRUE(rec().calls_of("AdjustSkillLevel").empty());
}

// Spells.
TEST_F(Pages, SpellPriceIs200UnknownOrAtRankZeroElseByRank) {
    const auto m = members(1);
    kit::w32(m[0] + 0x2C, spell_list({spell(7, 0), spell(9, 3)}));
    const uint32_t page = new_widget(144);
    kit::w8(page + 0x88, 0);
    // Id 7 is known at rank 0, 9 at rank 3, and 11 is not in the list, so a failed search must
    // lead to the same price as rank 0 and not read a missing record.
    const std::pair<uint32_t, uint32_t> cases[] = {{7, 200}, {9, 160}, {11, 200}};
    for (const auto& [id, price] : cases) EXPECT_EQ(kit::call(game::func_80038FA0, page, id).u32(), price) << id;
}

class SpellPage : public CharacterPagesTest {
protected:
    void SetUp() override {
        CharacterPagesTest::SetUp();
        m_ = members(1);
        kit::w8(kShown, 0);
    }
    // With trainer 0 the page lists the shown member's spells; otherwise it lists those at
    // pg::trainer_spells, which must be set before the call.
    uint32_t make(uint32_t trainer = 0) { return kit::call(game::func_80038AE0, new_widget(144), trainer).u32(); }
    // Highlight and scroll live in the class data of the list widget at +0x80. A rebuild replaces
    // that widget, so the address has to be fetched again afterwards.
    static uint32_t data_of(uint32_t page) { return kit::r32(kit::r32(page + 0x80) + game::mem::widget::class_data); }
    std::vector<uint32_t> m_;
};

// A row's number must lead back to its slot in the spell list and not to its place on the page:
// with slots 1 and 3 empty, the second row carries 2 and the third 4.
TEST_F(SpellPage, NullSlotsMakeNoRowsAndRowsKeepTheirSlotNumbers) {
    kit::w32(m_[0] + 0x2C, spell_list({spell(1, 2), 0, spell(6, 0), 0, spell(3, 4)}));
    const uint32_t page = make();
    const auto rows = rows_of(page);
    ASSERT_EQ(rows.size(), 3u);
    const uint8_t slots[3] = {0, 2, 4};
    const uint16_t ids[3] = {1, 6, 3};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(kit::r8(rows[i] + game::mem::widget::byte_5c), slots[i]);
        EXPECT_EQ(kit::r16(rows[i] + game::mem::widget::half_5e), ids[i]);
        EXPECT_EQ(kit::r32(rows[i] + game::mem::widget::vtable), pg::spell_row);
    }
    // The list is made for all five slots, empty ones included, although it holds three rows.
    EXPECT_EQ(capacity_of(page), 5u);
    EXPECT_EQ(text_of(kit::r32(rows[0] + 0x90)), "S1");
    EXPECT_EQ(text_of(kit::r32(rows[0] + 0x8C)), "s2");
    EXPECT_EQ(kit::r16(kit::r32(rows[2] + 0x8C) + game::mem::widget::half_5e), 4);
    // Spell id % 4 pictures: ids 1, 6 and 3 get 1, 2 and 3.
    const uint32_t counts[3] = {1, 2, 3};
    for (size_t i = 0; i < 3; i++)
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(kit::r32(rows[i] + 0x80 + 4 * k) != 0, k < counts[i]) << i << k;
    // The second row is spell 6, and its second picture is 600 + 10 * 6 + 1 = 661.
    EXPECT_EQ(id_of(kit::r32(kit::r32(rows[1] + 0x84) + game::mem::widget::image)), 600 + 60 + 1);
    // The member's page shows picture 237 at (158, 81); the trainer's none.
    const uint32_t picture = kit::r32(page + 0x7C);
    EXPECT_EQ(id_of(kit::r32(picture + game::mem::widget::image)), 237);
    EXPECT_EQ(kit::r16(picture + game::mem::widget::y), 81);
    kit::w32(pg::trainer_spells, spell_list({spell(2, 1)}));
    const uint32_t trainer = make(1);
    EXPECT_EQ(kit::r32(trainer + 0x7C), 0u);
    EXPECT_EQ(rows_of(trainer).size(), 1u);
}

TEST_F(SpellPage, RebuildKeepsAHighlightInsideElseResetsItAndTheScroll) {
    std::vector<uint32_t> spells;
    for (uint16_t i = 0; i < 6; i++) spells.push_back(spell(static_cast<uint16_t>(10 + i), 1));
    kit::w32(m_[0] + 0x2C, spell_list(spells));
    const uint32_t page = make();
    struct Case {
        uint32_t spells;
        uint16_t highlight, want;
        bool reset;
    };
    // A highlight is kept while it is below the row count: 4 is still the last of five rows, but
    // lies outside four and goes back to 0 together with the scroll. The last case has highlight 0
    // from the start and must keep its scroll, so the reset cannot hang on the value 0.
    const Case cases[] = {{6, 4, 4, false}, {5, 4, 4, false}, {4, 4, 0, true}, {4, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spells * 100 + c.highlight);
        // Only the length byte shrinks; the array keeps its six pointers, so reading past the
        // length would show up as extra rows.
        kit::w8(kit::r32(m_[0] + 0x2C) + 4, static_cast<uint8_t>(c.spells));
        rec().at(0x80028F20, "PanelLayoutEntries", 1);  // the layout would scroll the highlight into view
        const uint32_t old = kit::r32(page + 0x80), data = data_of(page);
        kit::w16(data + game::mem::list_data::highlight, c.highlight);
        kit::w16(data + 0x10, 3);
        // 0xFFF0 is -16 as a signed half-word, a list scrolled upward, and it must be carried over
        // bit for bit.
        kit::w16(data + game::mem::list_data::scroll, 0xFFF0);
        kit::w16(data + game::mem::list_data::field_16, 9);
        // The old list is queued for freeing, not freed at once, so the queue's count grows by
        // one. Its block is still taken during the rebuild, which is why the new list is sure to
        // have another address.
        const uint32_t queued = kit::r16(kFreeQueue + 0x800);
        kit::call(game::func_80038BD0, page);
        EXPECT_NE(kit::r32(page + 0x80), old);
        EXPECT_FALSE(has_child(page, old));
        EXPECT_EQ(kit::r16(kFreeQueue + 0x800), queued + 1);
        const uint32_t now = data_of(page);
        EXPECT_EQ(kit::r16(now + game::mem::list_data::highlight), c.want);
        // The half-word at +0x10 is carried over in each case, whether or not highlight and scroll
        // are reset.
        EXPECT_EQ(kit::r16(now + 0x10), 3);
        EXPECT_EQ(kit::r16(now + game::mem::list_data::scroll), c.reset ? 0 : 0xFFF0);
        if (c.reset) { EXPECT_EQ(kit::r16(now + game::mem::list_data::field_16), 0); }
        // Empties the queue before the next round, so each round starts without the list it
        // replaced.
        drain();
    }
}

// A null list pointer must give a list widget without rows, both when the page is built and when
// it is rebuilt, since later code reads through +0x80.
TEST_F(SpellPage, MissingSpellListGivesAnEmptyPanel) {
    kit::w32(m_[0] + 0x2C, 0);
    const uint32_t page = make();
    ASSERT_NE(kit::r32(page + 0x80), 0u);
    EXPECT_TRUE(rows_of(page).empty());
    kit::call(game::func_80038BD0, page);
    EXPECT_TRUE(rows_of(page).empty());
}

// The width is clip_right minus clip_left, 150 - 10 = 140, and does not depend on the name's own
// length. Clearing the name pointer at +0x90 turns it into 0.
TEST_F(SpellPage, RowWidthIsTheClipWidthWithANameElseZero) {
    const uint32_t row = kit::call(game::func_80038660, new_widget(152), spell(1, 1)).u32();
    kit::w16(row + game::mem::widget::clip_left, 10);
    kit::w16(row + game::mem::widget::clip_right, 150);
    EXPECT_EQ(kit::call(game::func_80038A9C, row).u32(), 140u);
    kit::w32(row + 0x90, 0);
    EXPECT_EQ(kit::call(game::func_80038A9C, row).u32(), 0u);
}

// With the byte at 3 the expected half-word is 0x203, which answers 0; 0x204 differs and answers
// 1.
TEST_F(Pages, GoldRuleDiffersFromTheIdItExpects) {
    kit::w8(0x800E28D0, 3);
    kit::w16(0x800D8166, 0x203);
    EXPECT_EQ(kit::call(game::func_800391C0).u32(), 0u);
    kit::w16(0x800D8166, 0x204);
    EXPECT_EQ(kit::call(game::func_800391C0).u32(), 1u);
}

// Attributes.
class AttributesPage : public CharacterPagesTest {
protected:
    void SetUp() override {
        CharacterPagesTest::SetUp();
        m_ = members(1);
        kit::w8(kShown, 0);
        set_text(509, "top");
        kit::write_string(0x800D0370, "v");
        kit::write_string(0x800D0380, "w");
        // Built last, after the member and the texts. The tests then call func_8003A200 to fill
        // the six rows, and call it again after each change to the doubles.
        page_ = kit::call(game::AttributesPanelInit, new_widget(164)).u32();
    }
    std::vector<uint32_t> m_;
    uint32_t page_ = 0;
};

TEST_F(AttributesPage, SixRowsAndTheThreeFigures) {
    // Statistics left out of the map have modifier 0, so exactly rows 1 and 4 may have a
    // difference box at +0x88.
    modifier_ = {{1, -2}, {4, 3}};
    raw_ = {{0, 11}, {1, 12}};
    kit::call(game::func_8003A200, page_);
    const auto rows = rows_of(page_);
    ASSERT_EQ(rows.size(), 6u);
    for (uint32_t i = 0; i < 6; i++) {
        EXPECT_EQ(kit::r8(rows[i] + game::mem::widget::byte_5c), i);
        EXPECT_EQ(text_of(kit::r32(rows[i] + 0x8C)), "T" + std::to_string(303 + i));
        EXPECT_EQ(kit::r32(rows[i] + 0x88) != 0, i == 1 || i == 4) << i;
    }
    EXPECT_EQ(text_of(kit::r32(rows[1] + 0x84)), "v12");
    EXPECT_EQ(text_of(kit::r32(rows[1] + 0x88)), "-2");
    EXPECT_EQ(colour(kit::r32(rows[1] + 0x88)), (std::vector<uint8_t>{128, 0, 0, 255}));
    EXPECT_EQ(text_of(kit::r32(rows[4] + 0x88)), "+3");
    EXPECT_EQ(text_of(kit::r32(page_ + 0x90)), "100");
    EXPECT_EQ(text_of(kit::r32(page_ + 0x98)), "2000");
    // The third figure is the threshold minus the total experience: 3000 - 2000.
    EXPECT_EQ(text_of(kit::r32(page_ + 0x9C)), "1000");
    // All bits set means there is no next level. The page must test for it before subtracting, and
    // shows text 509 in place of a number.
    next_level_ = 0xFFFFFFFFu;  // level 40: no further level
    kit::call(game::func_8003A200, page_);
    EXPECT_EQ(text_of(kit::r32(page_ + 0x9C)), "top");
}

TEST_F(AttributesPage, AHighlightPastTheRowsIsPulledToTheLast) {
    kit::call(game::func_8003A200, page_);
    // Six rows allow highlights 0 to 5, so 9 becomes 5, while 3 and 0 stay. Unlike on the spell
    // page, a highlight that is too large goes to the last row and not to the first.
    const std::pair<uint16_t, uint16_t> cases[] = {{9, 5}, {3, 3}, {0, 0}};
    for (const auto& [h, want] : cases) {
        kit::w16(kit::r32(kit::r32(page_ + 0x80) + game::mem::widget::class_data) + game::mem::list_data::highlight, h);
        kit::call(game::func_8003A200, page_);
        EXPECT_EQ(highlight_of(page_), want) << h;
    }
}

// The cost is asked for the highlighted row: the double gives 50 + 2 = 52 for row 2. At the cap
// the answer is -1, which a caller must tell apart from the 0 of a page without rows.
TEST_F(AttributesPage, RaiseCostIsMinusOneAtTheCapAndZeroWithoutARow) {
    kit::call(game::func_8003A200, page_);
    kit::w16(kit::r32(kit::r32(page_ + 0x80) + game::mem::widget::class_data) + game::mem::list_data::highlight, 2);
    EXPECT_EQ(kit::call(game::func_8003A874, page_).u32(), 52u);
    cap_[2] = true;
    EXPECT_EQ(kit::call(game::func_8003A874, page_).u32(), 0xFFFFFFFFu);
    const uint32_t empty = kit::call(game::ListPanelInit, new_widget(164)).u32();
    // A list without rows is put in so the function finds a valid widget and then no highlighted
    // row.
    kit::w32(empty + 0x80, kit::call(game::NewPanelWidget, new_widget(), 7).u32());
    EXPECT_EQ(kit::call(game::func_8003A874, empty).u32(), 0u);
}

TEST_F(AttributesPage, ARowWithoutARecordStopsInTheCrashCheck) {
    // The null record is the second argument. The crash comes back as a value, so the test can go
    // on after it.
    EXPECT_TRUE(kit::crashed([&] { kit::call(game::func_80039B60, new_widget(148), 0, 1); }).has_value());
}

TEST_F(AttributesPage, LayoutPlacesDifferenceValueAndNameSpan) {
    // A modifier other than zero is needed here, as the row would otherwise have no difference box
    // to place.
    modifier_ = {{0, 1}};
    const uint32_t row = kit::call(game::func_80039B60, new_widget(148), kit::alloc(16, 8), 0).u32();
    kit::call(game::WidgetSetPosition, row, 30, 50);
    kit::call(game::WidgetSetColour, row, 1, 2, 3, 4);
    kit::call(game::func_80039E28, row);
    // Places are counted from the row's x of 30: the difference 100 to the right, the value 79,
    // the name at the row itself. The span at +0x90 and +0x92 runs from 30 to 170, 140 wide.
    EXPECT_EQ(pos(kit::r32(row + 0x88)), (std::pair<int16_t, int16_t>{130, 50}));
    EXPECT_EQ(pos(kit::r32(row + 0x84)), (std::pair<int16_t, int16_t>{109, 50}));
    EXPECT_EQ(pos(kit::r32(row + 0x8C)), (std::pair<int16_t, int16_t>{30, 50}));
    EXPECT_EQ(kit::r16(row + 0x90), 30);
    EXPECT_EQ(kit::r16(row + 0x92), 170);
    // The layout hands the row's colour down to the name, so a colour set on the row shows after
    // the next layout.
    EXPECT_EQ(colour(kit::r32(row + 0x8C)), (std::vector<uint8_t>{1, 2, 3, 4}));
}

// Selector and summary.
class Selector : public CharacterPagesTest {
protected:
    // The party is made first because the constructor reads its members through kParty. The index
    // given to portrait() and name() is the party number, not the place on screen.
    uint32_t make(uint32_t n, uint32_t shown) {
        members(n);
        return kit::call(game::func_8003AD50, new_widget(200), kit::r32(kParty), n, shown).u32();
    }
    static uint32_t portrait(uint32_t s, uint32_t i) { return kit::r32(s + 0x80 + 4 * i); }
    static uint32_t name(uint32_t s, uint32_t i) { return kit::r32(s + 0x90 + 4 * i); }
};

// The slots of absent members must be null, since other code tells by them which portraits exist.
TEST_F(Selector, OneMemberHasOnlyTheLargePortrait) {
    const uint32_t s = make(1, 0);
    EXPECT_EQ(pos(portrait(s, 0)), (std::pair<int16_t, int16_t>{22, 26}));
    EXPECT_EQ(kit::r16(portrait(s, 0) + game::mem::widget::width), 40);
    for (uint32_t i = 1; i < 4; i++) EXPECT_EQ(portrait(s, i), 0u);
}

TEST_F(Selector, FourMembersFollowTheShownOneInPartyOrderWrapping) {
    hands_pictures_ = {{1, 50}};
    school_pictures_ = {{0, 60}};
    const uint32_t s = make(4, 2);
    // Counting starts at the shown member 2 and wraps: 3, then 0 and 1. The first place is large,
    // the others are 29 apart from x 67 on.
    const std::pair<uint32_t, std::pair<int16_t, int16_t>> places[] = {
        {2, {22, 26}}, {3, {67, 39}}, {0, {96, 39}}, {1, {125, 39}}};
    for (const auto& [i, p] : places) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pos(portrait(s, i)), p);
        EXPECT_EQ(kit::r16(portrait(s, i) + game::mem::widget::width), i == 2 ? 40 : 24);
        EXPECT_EQ(kit::r16(s + 0xA0 + 2 * i), i == 2 ? 40 : 24);
        EXPECT_EQ(kit::r8(portrait(s, i) + game::mem::widget::byte_5c), i);
        // The portrait's picture is 300 plus the member's id; ids start at 0x100, so member 0 has
        // picture 556.
        EXPECT_EQ(id_of(kit::r32(portrait(s, i) + game::mem::widget::image)), 300 + 0x100 + i);
        // All names share one place and differ only in alpha, which lets a switch cross-fade them
        // without moving anything.
        EXPECT_EQ(pos(name(s, i)), (std::pair<int16_t, int16_t>{69, 28}));
        EXPECT_EQ(text_of(name(s, i)), "M" + std::to_string(i));
        EXPECT_EQ(kit::r8(name(s, i) + game::mem::widget::alpha), i == 2 ? 255 : 0);
    }
    // The badges under the large portrait, the second after the first.
    const uint32_t first = kit::r32(s + 0xB0), second = kit::r32(s + 0xB4);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(pos(first), (std::pair<int16_t, int16_t>{22, 70}));
    // The second badge stands after the first one's width of 8 and a gap of 2: 22 + 8 + 2 = 32.
    EXPECT_EQ(pos(second), (std::pair<int16_t, int16_t>{32, 70}));
    EXPECT_EQ(id_of(kit::r32(second + game::mem::widget::image)), 60);
    // No effects are queued after construction, so a first switch request will be accepted.
    EXPECT_EQ(kit::call(game::func_8003B3C4, s).u32(), 0u);
}

TEST_F(Selector, MissingBadgeKeysMakeNoBadge) {
    school_pictures_ = {{0, 60}};
    const uint32_t s = make(2, 0);
    EXPECT_EQ(kit::r32(s + 0xB0), 0u);  // the hands key is not in the first table
    const uint32_t second = kit::r32(s + 0xB4);
    ASSERT_NE(second, 0u);
    // Without a first badge the second takes its place at x 22 and leaves no gap.
    EXPECT_EQ(pos(second), (std::pair<int16_t, int16_t>{22, 70}));
    hands_pictures_ = {{1, 50}};
    school_pictures_.clear();
    const uint32_t t = make(2, 0);
    EXPECT_NE(kit::r32(t + 0xB0), 0u);
    EXPECT_EQ(kit::r32(t + 0xB4), 0u);  // never the first badge's picture again
}

// Widths start at +0xA0 and heights at +0xA8, one half-word per member, so + 2 is member 1. The
// update copies them into the portraits, which is how a switch that animates the arrays changes
// sizes on screen.
TEST_F(Selector, UpdateAppliesTheSizeArrays) {
    const uint32_t s = make(3, 0);
    kit::w16(s + 0xA0 + 2, 31);
    kit::w16(s + 0xA8 + 2, 33);
    kit::call(game::func_8003BA60, s);
    EXPECT_EQ(kit::r16(portrait(s, 1) + game::mem::widget::width), 31);
    EXPECT_EQ(kit::r16(portrait(s, 1) + game::mem::widget::height), 33);
    EXPECT_EQ(kit::r16(portrait(s, 0) + game::mem::widget::width), 40);
}

TEST_F(Pages, SummaryBarFollowsHitPoints) {
    const auto m = members(1, 321);
    kit::wf32(pg::bar_scale, 80.0f);
    // The bar is the scale times hit points over maximum, cut to a whole number: 80 * 1 / 3 =
    // 26.67 gives 26. A maximum of 0 gives 0 and must not reach the division.
    const std::tuple<uint32_t, uint32_t, uint16_t> cases[] = {{10, 10, 80}, {0, 10, 0}, {5, 10, 40}, {1, 3, 26}, {4, 0, 0}};
    for (const auto& [hp, most, bar] : cases) {
        // Set before the summary is built, because the constructor itself works out the bar's
        // width.
        hp_ = hp;
        max_hp_ = most;
        const uint32_t s = kit::call(game::func_8003BB20, new_widget(164), m[0]).u32();
        EXPECT_EQ(kit::r16(s + 0xA0), bar) << hp << "/" << most;
        EXPECT_EQ(text_of(kit::r32(s + 0x80)), "G321");
        EXPECT_EQ(text_of(kit::r32(s + 0x7C)), "L12");
        EXPECT_EQ(pos(kit::r32(s + 0x88)), (std::pair<int16_t, int16_t>{255, 41}));
        EXPECT_EQ(pos(kit::r32(s + 0x8C)), (std::pair<int16_t, int16_t>{220, 27}));
        EXPECT_EQ(kit::r16(kit::r32(s + 0x8C) + game::mem::widget::width), 80);
        // Each summary is destroyed in its own round, so the leak check after the loop covers all
        // five.
        kit::call(game::func_8003BE0C, s, 3);
    }
    EXPECT_EQ(leaked_after_drain(), 0u);
}

// Buttons.
TEST_F(Pages, ButtonsGoToThePopUpAloneWhenOneIsOpen) {
    // Each slot gets a stub address of its own, 0x10 apart, with the pop-up's 0x400 higher, so a
    // recorded name tells both which widget was asked and through which slot.
    for (uint32_t slot : {13u, 14u, 16u, 21u, 22u})
        plant_vtable(0x80F94000, {{slot, 0x80F95000 + slot * 0x10}});
    plant_vtable(0x80F94400, {{13, 0x80F95000 + 0x400 + 13 * 0x10}, {14, 0x80F95000 + 0x400 + 14 * 0x10}, {22, 0x80F95000 + 0x400 + 22 * 0x10}});
    for (uint32_t slot : {13u, 14u, 16u, 21u, 22u}) {
        // A panel answers 0x100 plus the slot and a pop-up 0x200 plus the slot, so the returned
        // value shows whether an answer was passed on: slot 22 gives 0x116 or 0x216.
        rec().at(0x80F95000 + slot * 0x10, "Panel" + std::to_string(slot), 1, [slot](uint8_t*, recomp_context*) { return 0x100 + slot; });
        if (slot != 16 && slot != 21)
            rec().at(0x80F95400 + slot * 0x10, "Popup" + std::to_string(slot), 1, [slot](uint8_t*, recomp_context*) { return 0x200 + slot; });
    }
    rec().at(0x80F95400 + 16 * 0x10, "Popup16", 1, [](uint8_t*, recomp_context*) { return 0x210u; });
    rec().at(0x80F95400 + 21 * 0x10, "Popup21", 1, [](uint8_t*, recomp_context*) { return 0x215u; });
    plant_vtable(0x80F94400, {{16, 0x80F95400 + 16 * 0x10}, {21, 0x80F95400 + 21 * 0x10}});
    const uint32_t screen = new_widget(148), main_panel = new_widget(), second = new_widget(), popup = new_widget();
    // Both panels share one table, so their calls have the same name and are told apart by their
    // number.
    for (uint32_t w : {main_panel, second}) kit::w32(w + game::mem::widget::vtable, 0x80F94000);
    kit::w32(popup + game::mem::widget::vtable, 0x80F94400);
    kit::w32(screen + 0x88, main_panel);
    kit::w32(screen + 0x8C, 0);
    kit::w32(screen + 0x90, 0);
    // Without a second panel or a pop-up: left and right reach the main panel only.
    EXPECT_EQ(kit::call(game::func_8003DFB0, screen).u32(), 0u);
    // The stubs answer 0x10D and 0x10E, so the 0 shows that left and right drop the panel's
    // answer.
    EXPECT_EQ(kit::call(game::func_8003E030, screen).u32(), 0u);
    EXPECT_EQ(rec().names(), (std::vector<std::string>{"Panel13", "Panel14"}));
    EXPECT_EQ(kit::call(game::func_8003E0F0, screen).u32(), screen);  // B ends the screen
    // The main panel's stub would answer 0x115 here; 0 means that this button is not passed on
    // without a pop-up.
    EXPECT_EQ(kit::call(game::func_8003E128, screen).u32(), 0u);
    EXPECT_EQ(kit::call(game::func_8003E160, screen).u32(), 0x116u);
    kit::call(game::func_8003E1C8, screen);
    EXPECT_EQ(rec().calls_of("PartyPageChangeMember")[0].args, (std::vector<uint32_t>{screen, 0}));
    kit::w32(screen + 0x8C, second);
    rec().clear();
    kit::call(game::func_8003DFB0, screen);
    // With a second panel both get the button, hence two calls from a single press.
    EXPECT_EQ(rec().calls_of("Panel13").size(), 2u);
    // With a pop-up: it alone.
    kit::w32(screen + 0x90, popup);
    rec().clear();
    kit::call(game::func_8003DFB0, screen);
    kit::call(game::func_8003E030, screen);
    kit::call(game::func_8003E1C8, screen);
    EXPECT_EQ(kit::call(game::func_8003E0F0, screen).u32(), 0x210u);
    EXPECT_EQ(kit::call(game::func_8003E128, screen).u32(), 0x215u);
    EXPECT_EQ(kit::call(game::func_8003E160, screen).u32(), 0x216u);
    // The whole record is compared, so it also shows what must not happen under a pop-up: no panel
    // is called, and func_8003E1C8 does not change the member.
    EXPECT_EQ(rec().names(), (std::vector<std::string>{"Popup13", "Popup14", "Popup16", "Popup21", "Popup22"}));
}

// Equipment icons.
TEST_F(Pages, IconPanelPlacesTheFifteenSlotsFromTheTable) {
    // Each slot gets its own empty picture, so a slot that read its neighbour's table entry would
    // show the wrong id.
    for (uint32_t p = 0; p < 15; p++) kit::w32(pg::empty_pictures + 4 * p, 900 + p);
    const auto m = members(1);
    const uint32_t panel = kit::call(game::func_8003E220, new_widget(236), m[0]).u32();
    const int16_t xs[15] = {28, 28, 28, 58, 58, 48, 68, 58, 58, 88, 88, 88, 108, 108, 108};
    const int16_t ys[15] = {119, 138, 157, 74, 96, 115, 115, 134, 192, 119, 138, 157, 119, 138, 157};
    for (uint32_t p = 0; p < 15; p++) {
        const uint32_t w = kit::r32(panel + 0x90 + 4 * p);
        EXPECT_EQ(pos(w), (std::pair<int16_t, int16_t>{xs[p], ys[p]})) << p;
        EXPECT_EQ(kit::r16(w + game::mem::widget::width), 16);
        EXPECT_EQ(id_of(kit::r32(w + game::mem::widget::image)), 900 + p);
        EXPECT_TRUE(has_child(panel, w));
    }
    // The refresh is a double, so the panel still shows the empty pictures checked above and not
    // the member's items.
    EXPECT_EQ(rec().calls_of("EquipDollRefresh")[0].args, (std::vector<uint32_t>{panel, m[0]}));
    const uint32_t loose = kit::call(game::ImageWidgetInit, new_widget(), picture(5)).u32();
    kit::call(game::WidgetSetPosition, loose, 3, 4);
    // The table has places for slots 0 to 14. Slot 15 is the first past its end, and for it and
    // 200 the widget must keep both its place and its width of 8.
    for (uint32_t slot : {15u, 200u}) kit::call(game::func_8003E7E0, panel, slot, loose);
    EXPECT_EQ(pos(loose), (std::pair<int16_t, int16_t>{3, 4}));
    EXPECT_EQ(kit::r16(loose + game::mem::widget::width), 8);
    kit::call(game::func_8003E904, panel);
    kit::call(game::func_8003E324, panel, 3);
    // The loose picture was never made a child of the panel, so destroying the panel does not free
    // it.
    destroy_widget(loose);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

// Timed effects.
uint32_t effect(float elapsed, float duration) {
    // An effect holds elapsed time at +0, duration at +4 and its virtual table at +8, not at the
    // start. The 20 bytes leave room for the target and child that a removing effect keeps at
    // +0x0C and +0x10.
    const uint32_t e = kit::call(game::operator_new, 20).u32();
    kit::wf32(e, elapsed);
    kit::wf32(e + 4, duration);
    kit::w32(e + 8, pg::effect_base);
    return e;
}

// The first step gives 3 + 1 = 4 of 5, a fraction of 0.8. The second would reach 11 and is cut to
// 5, so Apply gets exactly 1.0 and the target value is met without overshoot.
TEST_F(Pages, BaseUpdateEndsExactlyOnTheDurationAndIgnoresDoneEffects) {
    const uint32_t e = effect(3.0f, 5.0f);
    kit::call(game::func_8003F378, e, 1);
    EXPECT_EQ(kit::rf32(e), 4.0f);
    kit::call(game::func_8003F378, e, 7);
    EXPECT_EQ(kit::rf32(e), 5.0f);
    const auto applied = rec().calls_of("Apply");
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0].args[1], float_bits(0.8f));
    EXPECT_EQ(applied[1].args[1], float_bits(1.0f));
    // Elapsed equals duration, so a further update must neither call Apply again nor move the time
    // on.
    kit::call(game::func_8003F378, e, 1);  // done: nothing
    EXPECT_EQ(rec().calls_of("Apply").size(), 2u);
    EXPECT_EQ(kit::rf32(e), 5.0f);
    kit::call(game::func_8003F348, e, 1);
}

TEST_F(Pages, FinishedRemoveWhenDoneEffectFreesItsTargetAndChild) {
    const uint32_t parent = kit::call(game::WidgetGroupInit, new_widget()).u32();
    const uint32_t target = kit::call(game::ImageWidgetInit, new_widget(), picture(3)).u32();
    kit::call(game::WidgetAddChild, parent, target);
    // The round with a target comes first and takes it out of the parent; the second round shows
    // that a null target is skipped while the child effect is still freed.
    for (bool with_target : {true, false}) {
        SCOPED_TRACE(with_target);
        const uint32_t e = kit::call(game::operator_new, 20).u32(), child = effect(0.0f, 2.0f);
        // The effect takes over the child and, if given, the target. Nothing in the test frees
        // either of them, so the leak check at the end proves that the effect did.
        kit::call(game::RemoveAfterEffectInit, e, child, with_target ? target : 0);
        kit::wf32(e + 4, 9.0f);
        const uint32_t queued = kit::r16(kFreeQueue + 0x800);
        // A crash is caught as a value, so the test can stop with its address and not take the
        // whole run down.
        const auto crash = kit::crashed([&] { kit::call(game::func_8003F254, e); });
        ASSERT_FALSE(crash.has_value()) << std::hex << *crash;
        // Both pointers must be cleared once they are let go, as the effect's destructor runs a
        // few lines later and would free them a second time.
        EXPECT_EQ(kit::r32(e + 0x0C), 0u);
        EXPECT_EQ(kit::r32(e + 0x10), 0u);
        // Finishing sets the elapsed time to the duration, here 9, so the effect counts as done
        // for whoever updates it next.
        EXPECT_EQ(kit::rf32(e), 9.0f);
        // The target goes through the free queue and not straight to the heap, so it shows as one
        // more entry; without a target the count stays.
        EXPECT_EQ(kit::r16(kFreeQueue + 0x800), queued + (with_target ? 1u : 0u));
        kit::call(game::func_8003F1DC, e, 1);
    }
    EXPECT_FALSE(has_child(parent, target));
    destroy_widget(parent);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

}  // namespace
}  // namespace kittest
