// BestiaryTable: a fight's enemies counted by kind once, on the first frame that lists them;
// the title's emptying of the table and its exception after a load; the book closed when it is
// no longer drawn; the developer test fill.
#include "bestiary_fixture.h"
#include "memory/memory.h"

namespace {

using namespace btest;

TEST_F(BestiaryTest, AFightCountsEachEnemyAndEachKindOnce) {
    const uint32_t hero = creature(0x0201, "Hero");
    const uint32_t g1 = creature(0x0301, "Goblin"), g2 = creature(0x0302, "Goblin"), g3 = creature(0x0301, "Goblin");
    const uint32_t wolf = creature(0x0310, "Wolf");
    max_hp = {{g1, 0x0112}, {g2, 30}, {g3, 7}, {wolf, 44}};
    plant_fight({combatant(hero), combatant(g1), combatant(g2), combatant(wolf), combatant(g3)}, 1);
    ctx.gpr[reg::a0] = 0x1234;
    ctx.gpr[reg::s3] = 0x5678;
    const recomp_context before = ctx;

    frame(2);
    morva::BestiaryTable expected;
    expected["Goblin"] = kind(3, 1, 0, 30, {0x0301, 0x0302});
    expected["Wolf"] = kind(1, 1, 0, 44, {0x0310});
    EXPECT_EQ(morva::bestiary_kinds(), expected) << "the party before the first enemy is not counted";
    const auto calls = rec->calls_of("GetMaxHP");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{g1, 0, 0, 0}));
    EXPECT_EQ(0, std::memcmp(&ctx, &before, sizeof ctx)) << "the step's registers are kept";

    frame(2, 5);
    frame(3, 5);
    EXPECT_EQ(morva::bestiary_kinds(), expected) << "one fight is counted once";

    // Back to the field and into the next fight: counted again, one more meeting each.
    frame(1);
    frame(2);
    EXPECT_EQ(morva::bestiary_kinds().at("Goblin").fought, 6);
    EXPECT_EQ(morva::bestiary_kinds().at("Goblin").meetings, 2);
    EXPECT_EQ(morva::bestiary_kinds().at("Wolf").meetings, 2);
}

TEST_F(BestiaryTest, AFightWithoutEnemiesYetIsCountedOnALaterFrameOnce) {
    const uint32_t rat = creature(7, "Giant Rat");
    const uint32_t record = plant_fight({combatant(creature(1, "Hero")), combatant(rat)}, 1, 1);
    frame(2, 3);
    EXPECT_TRUE(morva::bestiary_kinds().empty());
    kit::w8(record + game::mem::combat_state::slot_count, 2);
    frame(2, 3);
    EXPECT_EQ(morva::bestiary_kinds().at("Giant Rat"), kind(1, 1, 0, 0, {7}));
}

TEST_F(BestiaryTest, OnlyTheFirst32CombatantsAndOnlyNamedOnesCount) {
    std::vector<uint32_t> all;
    for (int i = 0; i < 40; i++) all.push_back(combatant(creature(static_cast<uint16_t>(i), "Bat")));
    all[3] = combatant(creature(99, ""));        // a character without a name
    all[4] = combatant(0);                       // no character record
    all[5] = 0x80000402;                         // no combatant
    plant_fight(all, 0);
    frame(2);
    EXPECT_EQ(morva::bestiary_kinds().size(), 1u);
    EXPECT_EQ(morva::bestiary_kinds().at("Bat").fought, 29);
    EXPECT_EQ(*morva::bestiary_kinds().at("Bat").ids.rbegin(), 31);
}

TEST_F(BestiaryTest, NoCombatRecordIsTriedAgain) {
    kit::w32(game::mem::combat_record, 0x80000401);
    frame(2, 2);
    EXPECT_TRUE(morva::bestiary_kinds().empty());
    plant_fight({combatant(creature(5, "Ogre"))}, 0);
    frame(2);
    EXPECT_EQ(morva::bestiary_kinds().at("Ogre").fought, 1);
}

TEST_F(BestiaryTest, TheTitleEmptiesTheTableExceptJustAfterALoad) {
    const uint32_t title = alloc(16, 8);
    morva::bestiary_kind_entry("Wolf").fought = 2;
    frame(1);
    kit::w32(game::mem::title_screen_word, title);
    frame(1);
    EXPECT_TRUE(morva::bestiary_kinds().empty());

    // A save's record loaded on the title screen: kept over the title's frames.
    morva::bestiary_load_for_save(1);
    morva::bestiary_kind_entry("Wolf").fought = 2;
    frame(1, 3);
    EXPECT_EQ(morva::bestiary_kinds().size(), 1u);
    // The first frame away from the title clears the mark; the next title empties it.
    kit::w32(game::mem::title_screen_word, 0);
    frame(1);
    EXPECT_EQ(morva::bestiary_kinds().size(), 1u);
    kit::w32(game::mem::title_screen_word, title);
    frame(1);
    EXPECT_TRUE(morva::bestiary_kinds().empty());
}

TEST_F(BestiaryTest, ABookNoLongerDrawnIsClosed) {
    struct Case {
        const char* what;
        bool highlighted, open, closing;
        std::vector<bool> blocks;
    };
    const Case cases[] = {
        {"open", false, true, false, {false}},
        {"closing", false, false, true, {false}},
        {"highlighted only: the input is left alone", true, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_blocks.clear();
        morva::BestiaryBookState& book = morva::bestiary_book();
        book = {};
        book.highlighted = c.highlighted;
        book.open = c.open;
        book.closing = c.closing;
        book.selection = 4;
        book.previous_buttons = 0x8000;
        frame(1, 30);
        EXPECT_EQ(book.selection, 4) << "30 frames undrawn: still as it was";
        EXPECT_TRUE(g_blocks.empty());
        frame(1);
        EXPECT_FALSE(book.open || book.closing || book.highlighted);
        EXPECT_EQ(book.selection, 0);
        EXPECT_EQ(book.previous_buttons, -1);
        EXPECT_EQ(g_blocks, c.blocks);
    }
    // A book drawn every frame (the book puts the count back to 0) stays open.
    morva::BestiaryBookState& book = morva::bestiary_book();
    book.open = true;
    for (int i = 0; i < 100; i++) {
        book.frames_since_drawn = 0;
        frame(1);
    }
    EXPECT_TRUE(book.open);
    // The title closes it at once.
    g_blocks.clear();
    kit::w32(game::mem::title_screen_word, alloc(16, 8));
    frame(1);
    EXPECT_FALSE(book.open);
    EXPECT_EQ(g_blocks, std::vector<bool>{false});
}

TEST_F(BestiaryTest, ALoadResetsTheBookWithoutTouchingTheInput) {
    morva::install_bestiary_hooks();
    morva::bestiary_book().open = true;
    morva::bestiary_book().selection = 3;
    morva::bestiary_load_for_save(5);
    EXPECT_FALSE(morva::bestiary_book().open);
    EXPECT_EQ(morva::bestiary_book().selection, 0);
    EXPECT_TRUE(g_blocks.empty());
}

}  // namespace
