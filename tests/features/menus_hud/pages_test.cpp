// The spells and skills pages: the card's texts and rows from the highlighted entry.
#include "drawn_fixture.h"

namespace mhtest {
namespace {

// Builds by hand the chain of records that a spell or skill page follows, from the screen through
// its widget, list data and entry array to the highlighted entry, and compares the text runs drawn
// with the words expected. A spell card reads the record linked to the entry, while a skill card
// goes by a code stored in the entry itself. The tests edit these records between draws, and each
// page helper clears the collected glyphs first, so a result holds one card only.
class PagesTest : public DrawnMenusTest {
protected:
    uint32_t screen_ = 0, data_ = 0, entry_ = 0, spell_ = 0;

    void SetUp() override {
        DrawnMenusTest::SetUp();
        screen_ = put(0x90);
        const uint32_t widget = put(0x50);
        data_ = put(0x30);
        entry_ = put(0x90);
        spell_ = put(0x40);
        const uint32_t array = put(8);
        kit::w32(screen_ + 0x80, widget);
        kit::w32(widget + 0x40, data_);
        kit::w32(data_ + 0x18, array);
        kit::w32(array + 4, entry_);
        // The highlight is 1 and the count 2, so the entry sits in the array's second word and
        // slot 0 stays null.
        kit::w16(data_ + 0x1E, 1);
        kit::w16(data_ + 0x20, 2);
        kit::w32(entry_ + 0x7C, spell_);
        kit::w16(spell_, 768);
        kit::w32(spell_ + 4, put_string("Fireball"));
        kit::w8(spell_ + 0x15, 1);
        kit::w8(spell_ + 0x17, 6);
        std::vector<std::string> spells(55, "s"), skills;
        spells[0] = "Burns.";
        for (int i = 0; i < 18; i++) skills.push_back("d" + std::to_string(i));
        serve_blocks({{mh::spell_description_block.address, text_block(spells)},
                      {mh::skill_description_block.address, text_block(skills)}});
        // Slot 5 alone of the 32 name pointers is filled, so weapon skill 0x0105 finds a name and
        // 0x0101 meets a null pointer.
        const uint32_t names = put(32 * 4);
        kit::w32(names + 5 * 4, put_string("Axes"));
        kit::w32(0x800E2FC4, names);
    }
    std::vector<std::string> spell_page() {
        glyphs.clear();
        mh::draw_spell_details(rdram(), ctx(), kCursor, screen_);
        return run_texts();
    }
    std::vector<std::string> skill_page(uint16_t code) {
        glyphs.clear();
        kit::w16(entry_ + 0x5E, code);
        mh::draw_skill_details(rdram(), ctx(), kCursor, screen_);
        return run_texts();
    }
};

TEST_F(PagesTest, SpellCard) {
    EXPECT_EQ(spell_page(), (std::vector<std::string>{"Fireball", "Elemental spell, level 0", "Burns.", "Stamina", "6"}));
    // School 4 adds no adjective to the subtitle. The rank and ingredient lines appear now because
    // their bytes, zero for the first card, are set.
    kit::w8(spell_ + 0x15, 4);
    kit::w8(spell_ + 0x14, 3);
    kit::w8(spell_ + 0x1A, 4);
    kit::w8(spell_ + 0x1D, 2);
    EXPECT_EQ(spell_page(), (std::vector<std::string>{"Fireball", "Spell, level 3", "Burns.", "Stamina", "6",
                                                      "Min. Wizard Rank: 4", "Ingredient", "Herb"}));
    // A label holding %d takes the rank into its own text; the one without it, further down,
    // leaves the 4 as a separate run.
    labels({{533, "Rank %d needed"}, {534, "Needs"}});
    EXPECT_EQ(spell_page(), (std::vector<std::string>{"Fireball", "Spell, level 3", "Burns.", "Stamina", "6",
                                                      "Rank 4 needed", "Needs", "Herb"}));
    labels({{533, "Wizard rank"}});
    // Ingredient number 4 yields no ingredient lines, where 2 gave Herb.
    kit::w8(spell_ + 0x1D, 4);
    EXPECT_EQ(spell_page(), (std::vector<std::string>{"Fireball", "Spell, level 3", "Burns.", "Stamina", "6",
                                                      "Wizard rank", "4"}));
    kit::w32(spell_ + 4, 0);
    EXPECT_EQ(spell_page().front(), "Spell, level 3");  // an empty title draws nothing
}

TEST_F(PagesTest, SkillCard) {
    struct Case { uint16_t code; std::vector<std::string> want; };
    // The code's high byte picks the kind and the low byte the skill within it: 0x0105 is weapon
    // skill 5, named from slot 5 and described by text 14. A skill without a name shows a question
    // mark but keeps its description, and kind 3 draws nothing.
    const std::vector<Case> cases = {
        {0x0003, {"Loremaster", "Skill", "d3"}},
        {0x0105, {"Axes", "Weapon skill", "d14"}},
        {0x0101, {"?", "Weapon skill", "d0"}},
        {0x0200, {"Shield", "Shield skill", "d17"}},
        {0x000C, {"?", "Skill", "d12"}},
        {0x0300, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(skill_page(c.code), c.want) << std::hex << c.code;
    // Six cards were asked for and the table was loaded once, so the later cards must reuse the
    // loaded text.
    EXPECT_EQ(rec->calls_of("LoadTextTable").size(), 1u);
}

TEST_F(PagesTest, NothingDrawnOnBadLinks) {
    const auto nothing = [&](const char* what) {
        glyphs.clear();
        fetest::g_art_draws.clear();
        EXPECT_EQ(mh::draw_spell_details(rdram(), ctx(), kCursor, screen_), kCursor) << what;
        EXPECT_EQ(mh::draw_skill_details(rdram(), ctx(), kCursor, screen_), kCursor) << what;
        EXPECT_TRUE(glyphs.empty() && fetest::g_art_draws.empty()) << what;
    };
    mh::menu_page().alpha = 0;
    nothing("hidden page");
    mh::menu_page().alpha = 255;
    // Highlights count from 0, so with two entries 2 is the first value out of range.
    kit::w16(data_ + 0x1E, 2);
    nothing("highlight past the end");
    kit::w16(data_ + 0x1E, 1);
    // The four pointer words are located while the chain is whole, because finding the second and
    // fourth means following a link that the loop breaks.
    const uint32_t links[] = {screen_ + 0x80, kit::r32(screen_ + 0x80) + 0x40, data_ + 0x18, kit::r32(data_ + 0x18) + 4};
    for (uint32_t at : links) {
        const uint32_t keep = kit::r32(at);
        // This value lies in the console's address range but is not a multiple of four, so a null
        // check alone would let it through. The word is restored afterwards to keep one link
        // broken at a time.
        kit::w32(at, 0x80000006);
        nothing("unusable link");
        kit::w32(at, keep);
    }
    // The spell card alone is tried without a record, since a skill card goes by the code in the
    // entry.
    kit::w32(entry_ + 0x7C, 0);
    glyphs.clear();
    EXPECT_EQ(mh::draw_spell_details(rdram(), ctx(), kCursor, screen_), kCursor);
}

}  // namespace
}  // namespace mhtest
