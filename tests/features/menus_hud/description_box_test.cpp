// The combat description box: placement beside or above the combat menu, the wrap and its
// cache, the summary lines, the pack count's checked calls, the icon's release and the words.
#include <bit>

#include "drawn_fixture.h"
#include "fixes/fixes.h"

namespace mhtest {
namespace {

// This outlives a single test, so SetUp clears it. box_settings hands out a copy at each call, and
// a changed value is seen without registering the services again.
morva::FixesSettings g_box_settings;
morva::FixesSettings box_settings() { return g_box_settings; }

// Cartridge addresses of the three text blocks. The LoadTextTable double serves a block only under
// its exact address.
constexpr uint32_t kSpellBlock = 0xB1FCFE30, kSkillBlock = 0xB1FD11D0, kPotionBlock = 0xB1FD1960;
// Made-up function addresses, reached only through the words SetUp plants in the inventory's
// operation table.
constexpr uint32_t kFindItem = 0x80500010, kCountAt = 0x80500020;

// Builds in console memory the chains of pointers that the box follows, one from the combat menu
// to its chosen entry and one from the fight record to the acting character. A test changes the
// planted values or the doubles' answers, then calls frame() and reads the glyphs and recorded
// calls.
class DescriptionBoxTest : public DrawnMenusTest {
protected:
    uint32_t menu = 0, list = 0, data = 0, entries = 0, entry = 0, character = 0, stats = 0, skills = 0, table = 0;
    // The answers of the game function doubles. They are read at each call, so a test can change
    // them between two frames.
    int32_t stamina = 12, skill_level = 2, rank = 0, carried = 3;
    // A test that changes an entry must call serve_texts() again, as the block in console memory
    // holds a copy.
    std::vector<std::string> skill_texts = std::vector<std::string>(18, "rest");

    void SetUp() override {
        DrawnMenusTest::SetUp();
        g_box_settings = {};
        g_box_settings.aspect_mode = 0;
        morva::FixesServices fs;
        fs.settings = box_settings;
        morva::set_fixes_services(fs);
        morva::reset_fixes();
        menu = put(0x100), list = put(0x100), data = put(0x40), entries = put(0x40), entry = put(0x80);
        // The menu chain: global word, menu, list, data, entry array, and the single entry as the
        // array's first word.
        kit::w32(0x800E3170, menu);
        kit::w32(menu + 0x7C, list);
        kit::w32(list + 0x40, data);
        kit::w32(data + 0x18, entries);
        kit::w16(data + 0x20, 1);
        kit::w32(entries, entry);
        place_menu(20, 150, 100, 60);
        const uint32_t record = put(0x5400), combatant = put(0x60);
        character = put(0x40), stats = put(0x20), skills = put(0x20);
        // The fight chain: record, combatant, character, then the character's stats and skills.
        kit::w32(0x800E0BF0, record);
        kit::w32(record + 0x2C, combatant);
        kit::w32(combatant + 0x40, character);
        kit::w32(character + 0x18, stats);
        kit::w32(character + 0x1C, skills);
        // The party's inventory, whose operations 10 and 13 find an item and count it.
        const uint32_t party = put(0x20), inventory = put(0x20);
        table = put(0x100);
        kit::w32(0x800D9684, party);
        kit::w32(party + 0x10, inventory);
        kit::w32(inventory, table);
        // An operation's function word lies at 8 * n + 4 in the table: 84 for operation 10 and 108
        // for operation 13.
        kit::w32(table + 8 * 10 + 4, kFindItem);
        kit::w32(table + 8 * 13 + 4, kCountAt);
        // Item 999 stands for one the pack lacks and gives -1. Any other item is found in slot 4.
        rec->at(kFindItem, "FindItem", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) == 999 ? 0xFFFFFFFFu : 4u; });
        rec->at(kCountAt, "CountAt", 2, [this](uint8_t*, recomp_context*) { return static_cast<uint32_t>(carried); });
        rec->at(0x8007B4FC, "GetStat", 2, [this](uint8_t*, recomp_context*) { return static_cast<uint32_t>(stamina); });
        rec->at(0x8007A85C, "GetSkillLevel", 2, [this](uint8_t*, recomp_context*) { return static_cast<uint32_t>(skill_level); });
        rec->at(0x80070E68, "GetEffectiveRank", 2, [this](uint8_t*, recomp_context*) { return static_cast<uint32_t>(rank); });
        // The image number goes out through the second argument, and the return value 1 reports
        // success.
        rec->at(0x80044F10, "GetItemImage", 2, [](uint8_t*, recomp_context* ctx) {
            kit::w32(kit::arg_u32(ctx, 1), 40 + kit::arg_u32(ctx, 0));
            return 1u;
        });
        // Each load returns a new address, so a later release can be matched with its load. The
        // image is 18 wide by the halfword at +0xA, with 9 at +0xC.
        rec->at(0x8009A7E8, "LoadBundleImage", 1, [this](uint8_t*, recomp_context*) {
            const uint32_t image = put(0x20);
            kit::w16(image + 0xA, 18);
            kit::w16(image + 0xC, 9);
            return image;
        });
        rec->at(0x8009A754, "FreeBundleImage", 1);
        // Returns the cursor eight bytes further on, as if one command had been written.
        rec->at(0x8009AA80, "DrawImageRegion", 14, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        serve_texts();
    }
    // The fixes are reset and their services removed before the base fixture is taken down.
    void TearDown() override {
        morva::reset_fixes();
        morva::set_fixes_services({});
        DrawnMenusTest::TearDown();
    }
    // Copies the texts into fresh console memory and replaces all the blocks served before.
    void serve_texts() {
        std::vector<std::string> spells(55, "spell text");
        spells[0] = "ab ab ab";
        serve_blocks({{kSpellBlock, text_block(spells)}, {kSkillBlock, text_block(skill_texts)},
                      {kPotionBlock, text_block(std::vector<std::string>(15, "potion"))}});
    }
    // The height comes before the width in memory: +0x72 holds h and +0x74 holds w.
    void place_menu(int16_t x, int16_t y, uint16_t w, uint16_t h) {
        kit::w16(list + 0x60, static_cast<uint16_t>(x));
        kit::w16(list + 0x62, static_cast<uint16_t>(y));
        kit::w16(list + 0x74, w);
        kit::w16(list + 0x72, h);
    }
    // The action, a game function's address, tells the box what kind of entry is chosen. The word
    // carries its argument, such as the potion's item or the spell's place in the list.
    void choose(uint32_t action, uint32_t word) {
        kit::w32(entry + 0x18, action);
        kit::w32(entry + 0x5C, word);
    }
    // One frame: the game draws (and so measures) its menu when `drawn`, then the overlay pass.
    uint32_t frame(bool drawn = true) {
        // Without this, runs() would mix the texts of earlier frames with this one's.
        glyphs.clear();
        // Skipping both calls leaves the overlay pass with a menu that was not measured in this
        // frame.
        if (drawn) {
            morva::morva_note_combat_menu(kit::rdram(), menu, 0);
            morva::morva_combat_menu_hint(kit::rdram(), &ctx_);
        }
        return mh::draw_combat_description(kit::rdram(), &ctx_, kCursor);
    }
    // Each text is drawn twice, so the shadow pass is left out by its colour and each text counts
    // once.
    std::vector<std::string> main_texts() const {
        std::vector<std::string> out;
        for (const Drawn& r : runs())
            if (r.colour != 0x000000E0u) out.push_back(r.text);
        return out;
    }
};

TEST_F(DescriptionBoxTest, BesideTheMenuAt4To3AboveItOtherwiseAndOnlyInFramesThatDrawIt) {
    choose(0x800889E8, 0);  // rest: key 0x40000, cost 3
    // The rest action shows skill text 2. The short text keeps the box at one line, on which the
    // heights below depend.
    skill_texts[2] = "ab ab";
    serve_texts();
    struct Case {
        int16_t x, y;
        uint16_t w, h;
        int32_t left, top;
    };
    // Beside: 20 + 100 + 3 = 123 leaves 193 units; 1 line + B (11) = 19 high, centred on 60.
    // Above: 100 + 150 + 3 leaves 63: 200 wide, x = max(175 - 100, 4) = 75, y = max(28, 150 - 3 - 19).
    // Above near the top: y held at 28.
    for (const Case& c : {Case{20, 150, 100, 60, 123, 150 + 20}, Case{100, 150, 150, 60, 75, 128},
                          Case{100, 40, 150, 60, 75, 28}}) {
        // In the first case the box starts (60 - 19) / 2 = 20.5 below the menu's top, expected as
        // 20. In the last, 40 - 3 - 19 = 18 lies above the limit, so 28 is used.
        place_menu(c.x, c.y, c.w, c.h);
        // An unchanged cursor would mean that nothing was drawn.
        ASSERT_NE(frame(), kCursor);
        // The shadow and the main pass at the same points (the shadow's offset is the renderer's).
        std::vector<Drawn> lines;
        for (const Drawn& r : runs())
            if (r.text == "ab ab") lines.push_back(r);
        ASSERT_EQ(lines.size(), 2u) << c.x;
        EXPECT_EQ(lines[0].colour, 0x000000E0u);
        EXPECT_EQ(lines[1].colour, 0xF2E6C8FFu);
        for (const Drawn& line : lines) {
            EXPECT_EQ(line.x, c.left) << c.x;
            EXPECT_EQ(line.y, c.top) << c.x;
            EXPECT_EQ(line.scale, 0.72f);
        }
    }
    EXPECT_EQ(main_texts(), (std::vector<std::string>{"ab ab", "Stamina   3 / 12"}));
    // The shadow pass first, all in 0x000000E0.
    ASSERT_FALSE(glyphs.empty());
    EXPECT_EQ(glyphs.front().colour, 0x000000E0u);
    // A frame in which the game did not draw its menu: nothing, though the menu is still noted.
    EXPECT_EQ(frame(false), kCursor);
    EXPECT_TRUE(glyphs.empty());
}

TEST_F(DescriptionBoxTest, TheWrapKeepsNoEmptyLineAndIsMadeOncePerChoiceAndWidth) {
    // The doubled newline would give an empty middle line if the wrap kept it.
    skill_texts[2] = "ab ab\n\nab";
    skill_texts[9] = "xx xx xx";
    serve_texts();
    choose(0x800889E8, 0);
    // The fixture's counter keeps running, so each frame's measuring is taken as a difference.
    int calls = width_calls;
    frame();
    const int first = width_calls - calls;
    EXPECT_EQ(mh::combat_description_lines(), (std::vector<std::string>{"ab ab", "ab"}));
    calls = width_calls;
    frame();
    // Other texts may still be measured in a repeated frame, so the test asks for fewer calls and
    // not for none.
    EXPECT_LT(width_calls - calls, first) << "the same choice is not wrapped again";
    choose(0x800889B0, 0);  // another entry
    frame();
    EXPECT_EQ(mh::combat_description_lines(), (std::vector<std::string>{"xx xx xx"}));
    EXPECT_EQ(main_texts().back(), "Stamina   1 a round / 12");
    // Width 140 -> 200 rewraps: a long text wraps differently.
    std::string longer;
    for (int i = 0; i < 12; i++) longer += "abab ";
    skill_texts[9] = longer;
    // The choice and the width are the same as before, so without the reset the lines already
    // wrapped would be kept and the longer text not seen.
    mh::reset_menus_hud();
    serve_texts();
    frame();
    const std::size_t narrow = mh::combat_description_lines().size();
    // The menu now ends at 250, which leaves too little room beside it. The box moves above and
    // gets wider, so the same text needs fewer lines.
    place_menu(100, 150, 150, 60);
    frame();
    EXPECT_LT(mh::combat_description_lines().size(), narrow);
}

TEST_F(DescriptionBoxTest, HerbsSpellsAndPotionsShowCountsIconsAndCosts) {
    // skill and rank feed the doubles, summary is the expected end of the box's text, and
    // icon_item is the item whose image should be looked up.
    struct Case {
        const char* what;
        uint32_t action, word;
        int32_t skill, rank;
        std::vector<std::string> summary;
        uint32_t icon_item;
    };
    const uint32_t spell_list = put(0x10), spells = put(0x10), spell = put(0x20), second_spell = put(0x20);
    // The character's spell list holds the array's address and, at +4, the number of spells.
    kit::w32(character + 0x2C, spell_list);
    kit::w32(spell_list, spells);
    kit::w8(spell_list + 4, 2);
    kit::w32(spells, spell);
    kit::w16(spell, 768);
    // The byte at +0x17 is the stamina cost before the rank is applied: 4 is shown as 4 at rank 0,
    // while 2 is shown as 1 at rank 5.
    kit::w8(spell + 0x17, 2);
    kit::w32(spells + 4, second_spell);
    kit::w16(second_spell, 769);
    kit::w8(second_spell + 0x17, 4);
    // The spell table's header holds the row count and, at +0x10, the word that points to the rows.
    const uint32_t spell_table = put(0x14), spell_rows = put(2 * 38);
    kit::w32(0x800E2B30, spell_table);
    kit::w8(spell_table, 2);
    kit::w32(spell_table + 0x10, spell_rows);
    kit::w16(spell_rows, 768);
    // Rows are 38 bytes long and start with the spell's id. The byte at +0x23 picks the
    // ingredient: 1 gives Spice, item 273, and 3 gives Gemstone, item 275.
    kit::w8(spell_rows + 0x23, 1);
    kit::w16(spell_rows + 38, 769);
    kit::w8(spell_rows + 38 + 0x23, 3);
    for (const Case& c : {Case{"herbs", 0x80088A58, 0, 2, 0, {"Herb   1 / 3", "Stamina   3 / 12"}, 274},
                          Case{"herbs, skilled", 0x80088A58, 0, 7, 0, {"Herb   1 / 3", "Stamina   1 / 12"}, 274},
                          Case{"cheap spell", 0x80088958, 0, 0, 5, {"Spice   1 / 3", "Stamina   1 / 12"}, 273},
                          Case{"spell of the second row", 0x80088958, 0x01000000, 0, 0, {"Gemstone   1 / 3", "Stamina   4 / 12"}, 275},
                          Case{"potion", 0x80089114, 0x1003, 0, 0, {"In your pack: 3"}, 0x1003}}) {
        // For a spell, the word's top byte is the index in the list: 0x01000000 picks entry 1,
        // spell 769, and so the table's second row.
        choose(c.action, c.word);
        // The skill lowers the herbs' stamina cost: 3 at level 2, but 1 at level 7.
        skill_level = c.skill;
        rank = c.rank;
        // Drops the calls of the case before, so the single icon draw counted below belongs to
        // this frame.
        rec->clear();
        frame();
        std::vector<std::string> texts = main_texts();
        // The erase below counts back from the end and would start before the first text if there
        // were fewer texts than summary lines.
        ASSERT_GE(texts.size(), c.summary.size()) << c.what;
        // Removes the wrapped description, which comes first, and keeps the summary lines.
        texts.erase(texts.begin(), texts.end() - static_cast<std::ptrdiff_t>(c.summary.size()));
        EXPECT_EQ(texts, c.summary) << c.what;
        const auto draws = rec->calls_of("DrawImageRegion");
        ASSERT_EQ(draws.size(), 1u) << c.what;
        // The recorder keeps arguments as raw words, so the float is recovered from its bits. The
        // scale 9 / 18 = 0.5 brings the 18-wide image down to 9.
        EXPECT_EQ(std::bit_cast<float>(draws[0].args[8]), 9.0f / 18) << c.what;
        EXPECT_EQ(draws[0].args[6], 18u);
        // The second herbs case needs the same icon as the first, so a kept icon may leave no
        // lookup to check.
        if (!rec->calls_of("GetItemImage").empty()) { EXPECT_EQ(rec->calls_of("GetItemImage")[0].args[0], c.icon_item) << c.what; }
    }
}

TEST_F(DescriptionBoxTest, PackCountsGoThroughCheckedOperationsAndTheIconIsReleasedAfterSevenFrames) {
    EXPECT_EQ(mh::pack_item_count(kit::rdram(), &ctx_, 274), 3);
    // The find operation gives -1 here. The count double would still answer 3 for any slot, so 0
    // shows that its answer isn't used.
    EXPECT_EQ(mh::pack_item_count(kit::rdram(), &ctx_, 999), 0) << "not found";
    kit::w32(table + 8 * 13 + 4, 0x80577770);  // a word that names no function
    EXPECT_EQ(mh::pack_item_count(kit::rdram(), &ctx_, 274), 0);
    kit::w32(table + 8 * 13 + 4, kCountAt);
    choose(0x80088A58, 0);
    frame();
    const uint32_t icon = mh::combat_icon_cached();
    ASSERT_NE(icon, 0u);
    // Six frames without the menu keep the icon, and the seventh releases it.
    for (int f = 0; f < 6; f++) frame(false);
    EXPECT_EQ(mh::combat_icon_cached(), icon);
    EXPECT_TRUE(rec->calls_of("FreeBundleImage").empty());
    frame(false);
    EXPECT_EQ(mh::combat_icon_cached(), 0u);
    // One release, with the address that was loaded: a second one would free the same image twice.
    ASSERT_EQ(rec->calls_of("FreeBundleImage").size(), 1u);
    EXPECT_EQ(rec->calls_of("FreeBundleImage")[0].args[0], icon);
}

TEST_F(DescriptionBoxTest, ThePrologueAndEpilogueWords) {
    choose(0x800889E8, 0);
    skill_texts[2] = "ab";
    serve_texts();
    const uint32_t end = frame();
    // These ten words fill 40 bytes from the cursor, so the checks after them start at +40.
    const std::vector<uint32_t> prologue{0xE0525464, 0x10000064, 0x64000005, 0x01000000, 0x00000000,
                                         0x000003C0, 0x64000006, 0,          0,          0};
    for (std::size_t i = 0; i < prologue.size(); i++) EXPECT_EQ(kit::r32(kCursor + 4 * static_cast<uint32_t>(i)), prologue[i]) << i;
    // Then the image mode, the shadow's alignment words.
    EXPECT_EQ(kit::r32(kCursor + 40), 0xBEBEBEBEu);
    EXPECT_EQ(kit::r32(kCursor + 48), 0x64000006u);
    EXPECT_EQ(kit::r32(kCursor + 56), 0x00020002u);
    // The six epilogue words take 24 bytes and are followed by eight more before the returned
    // cursor.
    const uint32_t epi = end - 8 - 24;
    // The last word packs the 320 x 240 screen in quarter pixels: 1280 from bit 12 and 960 from
    // bit 0.
    const std::vector<uint32_t> epilogue{0x64000006, 0x00800800, 0, 0, 0xED000000, (320u << 14) | (240u << 2)};
    for (std::size_t i = 0; i < epilogue.size(); i++) EXPECT_EQ(kit::r32(epi + 4 * static_cast<uint32_t>(i)), epilogue[i]) << i;
}

}  // namespace
}  // namespace mhtest
