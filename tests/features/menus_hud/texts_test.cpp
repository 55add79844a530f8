// Item pictures and their release, the game's text blocks and the description keys.
#include "drawn_fixture.h"
#include "memory/memory.h"

namespace mhtest {
namespace {

// Text and pictures that the game loads on request are read here through recorded doubles of its
// loading and freeing functions. Counting those calls shows what is kept: a picture, or the lack
// of one, until enough idle frames pass, and a description block after its first good read. Each
// text table that loads is freed again after its strings are copied out, while a failed load is
// neither freed nor remembered.
TEST_F(DrawnMenusTest, ItemPicturesAreAskedOnceAndReleasedWhenIdle) {
    const uint32_t image = put(0x20);
    rec->at(0x80044F10, "GetItemImage", 2, [](uint8_t*, recomp_context* ctx) {
        // Item 5 has picture 77; every other item has none.
        if (kit::arg_u32(ctx, 0) == 5) kit::w32(kit::arg_u32(ctx, 1), 77);
        return 1u;
    });
    rec->at(0x8009A7E8, "LoadBundleImage", 1, [image](uint8_t*, recomp_context*) { return image; });
    rec->at(0x8009A754, "FreeBundleImage", 1);
    // The scratch word starts as rubbish. The double writes nothing for item 9 yet returns 1, so
    // the answer is 0 only if the word is cleared before the call.
    kit::w32(game::mem::picture_scratch, 0xDEAD);
    EXPECT_EQ(mh::item_picture(rdram(), ctx(), 9), 0u);
    EXPECT_EQ(mh::item_picture(rdram(), ctx(), 9), 0u);
    EXPECT_EQ(mh::item_picture(rdram(), ctx(), 5), image);
    EXPECT_EQ(mh::item_picture(rdram(), ctx(), 5), image);
    // Four requests for two items ask the game twice, so the answer "no picture" is kept as well.
    EXPECT_EQ(rec->calls_of("GetItemImage").size(), 2u);
    ASSERT_EQ(rec->calls_of("LoadBundleImage").size(), 1u);
    EXPECT_EQ(rec->calls_of("LoadBundleImage")[0].args[0], 77u);

    // A menu that claims the buttons keeps them; then seven idle frames free them.
    for (int f = 0; f < 10; f++) mh::item_pictures_frame(rdram(), ctx(), true);
    EXPECT_EQ(mh::item_picture_cache().size(), 2u);
    // Asking for a picture counts as use. Six unclaimed frames after it leave both entries in
    // place, and the seventh empties the cache.
    mh::item_picture(rdram(), ctx(), 5);
    for (int f = 0; f < 6; f++) mh::item_pictures_frame(rdram(), ctx(), false);
    EXPECT_EQ(mh::item_picture_cache().size(), 2u);
    mh::item_pictures_frame(rdram(), ctx(), false);
    EXPECT_TRUE(mh::item_picture_cache().empty());
    ASSERT_EQ(rec->calls_of("FreeBundleImage").size(), 1u);  // the 0 of item 9 is not freed
    EXPECT_EQ(rec->calls_of("FreeBundleImage")[0].args[0], image);
    // Shown again: loaded anew.
    mh::item_picture(rdram(), ctx(), 5);
    // The old address was freed with the cache, so a second load is needed; handing out the kept
    // address would point at released memory.
    EXPECT_EQ(rec->calls_of("LoadBundleImage").size(), 2u);
}

TEST_F(DrawnMenusTest, TextBlockReading) {
    const uint32_t array = text_block({"first", "second!", "third"}, {3, 8, 200});
    // This overwrites the second of the array's 4-byte pointers. That text must come back empty
    // without shifting "third" from its place.
    kit::w32(array + 4, 0x7F000000);  // an entry outside game memory
    serve_blocks({{0xB0000000, array}});
    // A count above the block's own stops at its three texts; lengths cut, zeros stop.
    const std::vector<std::string> texts = mh::read_text_table(rdram(), ctx(), 0xB0000000, 0x100, 200);
    EXPECT_EQ(texts, (std::vector<std::string>{"fir", "", "third"}));
    ASSERT_EQ(rec->calls_of("LoadTextTable").size(), 1u);
    EXPECT_EQ(rec->calls_of("LoadTextTable")[0].args[1], 0x100u);
    ASSERT_EQ(rec->calls_of("FreeTextTable").size(), 1u);
    EXPECT_EQ(rec->calls_of("FreeTextTable")[0].args[0], array);
    // A count below the block's own is kept to: two of the three texts are returned. This read
    // also loads and frees once more, which makes the two frees expected at the end.
    EXPECT_EQ(mh::read_text_table(rdram(), ctx(), 0xB0000000, 0x100, 2).size(), 2u);
    // A failed load: nothing, nothing freed.
    EXPECT_TRUE(mh::read_text_table(rdram(), ctx(), 0xB0001000, 0x100, 2).empty());
    EXPECT_EQ(rec->calls_of("FreeTextTable").size(), 2u);
}

TEST_F(DrawnMenusTest, DescriptionKeys) {
    std::vector<std::string> spells, potions, skills;
    for (int i = 0; i < 55; i++) spells.push_back("spell " + std::to_string(i));
    for (int i = 0; i < 15; i++) potions.push_back("potion " + std::to_string(i));
    for (int i = 0; i < 18; i++) skills.push_back("skill " + std::to_string(i));
    // The text is cut where its sentence beginning "Creating" starts, and the space before it goes
    // too. Potion 1 consists of nothing else and becomes empty.
    potions[0] = "Heals. Creating one takes herbs.";
    potions[1] = " Creating it is hard.";
    serve_blocks({{mh::spell_description_block.address, text_block(spells)},
                  {mh::potion_description_block.address, text_block(potions)},
                  {mh::skill_description_block.address, text_block(skills)}});
    // The upper half of a key picks the block and the lower half the number in it. Spell numbers
    // 768 to 831 are 64 keys for 55 texts: 775 has none, so 776 gives text 776 - 768 - 1 = 7.
    // Potions skip 11 and 12, so 13 gives text 13 - 2 = 11. Two skill keys may share one text.
    const std::vector<std::pair<uint32_t, std::string>> cases = {
        {0x10000 + 768, "spell 0"}, {0x10000 + 776, "spell 7"},  {0x30000 + 831, "spell 54"}, {0x10000 + 775, ""},
        {0x10000 + 767, ""},        {0x10000 + 832, ""},         {0x20000 + 0, "Heals."},     {0x20000 + 1, ""},
        {0x20000 + 10, "potion 10"}, {0x20000 + 11, ""},         {0x20000 + 12, ""},          {0x20000 + 13, "potion 11"},
        {0x20000 + 16, "potion 14"}, {0x20000 + 17, ""},         {0x40000, "skill 2"},        {0x40001, "skill 2"},
        {0x40002, "skill 9"},        {0xFFFF, ""}};
    for (const auto& [key, want] : cases) EXPECT_EQ(mh::game_description_text(rdram(), ctx(), key), want) << std::hex << key;
    // Each block was read once.
    EXPECT_EQ(rec->calls_of("LoadTextTable").size(), 3u);
    EXPECT_EQ(mh::game_description_text(rdram(), ctx(), 0x50000), "");
    // An unknown kind is turned away before anything is loaded.
    EXPECT_EQ(rec->calls_of("LoadTextTable").size(), 3u);
}

TEST_F(DrawnMenusTest, FailedBlockLoadIsTriedAgain) {
    serve_blocks({});
    EXPECT_EQ(mh::game_description_text(rdram(), ctx(), 0x40002), "");
    EXPECT_EQ(rec->calls_of("LoadTextTable").size(), 1u);
    std::vector<std::string> skills(18, "s");
    skills[9] = "nine";
    // The block appears only after the first attempt failed, so a remembered failure would keep
    // the text empty here.
    g_blocks[mh::skill_description_block.address] = text_block(skills);
    EXPECT_EQ(mh::game_description_text(rdram(), ctx(), 0x40002), "nine");
    EXPECT_EQ(rec->calls_of("LoadTextTable").size(), 2u);
}

}  // namespace
}  // namespace mhtest
