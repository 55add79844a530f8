// The item details card on planted items, tables, party and text blocks.
#include "drawn_fixture.h"

namespace mhtest {
namespace item_details {

// Checks the text, values and pictures on the item details card. A test plants an item record, and
// card() wraps it in a new list screen, draws it and leaves the glyph runs and art draws for the
// assertions. The holder byte decides where the numbers come from: a held item shows the bytes of
// its own record, while one in the pack is looked up by id in the weapon or armour table. The
// fixture's member and equipment records supply the worn items that changes are measured against.
constexpr uint32_t kShown = 0x800DE9F0;

class ItemDetailsTest : public DrawnMenusTest {
protected:
    uint32_t screen_ = 0, data_ = 0, member_ = 0, equipment_ = 0;

    void SetUp() override {
        DrawnMenusTest::SetUp();
        fetest::g_art["mc_wear"] = {50, 10.f, 10.f};
        fetest::g_art["mc_iconplate"] = {51, 10.f, 10.f};
        rec->at(0x80044F10, "GetItemImage", 2);
        rec->at(0x8009AA80, "DrawImageRegion", 14, [](uint8_t*, recomp_context* c) { return kit::arg_u32(c, 0) + 8; });
        serve_blocks({});
        labels({});
        // The shown member 0 with an equipment record.
        member_ = put(0x40);
        // The member record leads to the equipment record at +0x20, and the party's first slot
        // leads to the member. Tests put worn items into these two records.
        equipment_ = put(0x10);
        kit::w32(member_ + 0x20, equipment_);
        const uint32_t party = put(0x10);
        kit::w32(party, member_);
        kit::w32(kPartyWord, party);
        kit::w8(kShown, 0);
        // Weapon class 3 is "Sword".
        const uint32_t names = put(32 * 4);
        // The table holds 32 name pointers of 4 bytes, so offset 12 is entry 3.
        kit::w32(names + 12, put_string("Sword"));
        kit::w32(kClassNamesWord, names);
    }
    uint32_t instance(uint16_t id, const std::string& name) {
        const uint32_t i = put(0x30);
        kit::w16(i, id);
        kit::w32(i + 4, put_string(name));
        // Both modifier words are cleared so that a plain item has no bonus rows; a test that
        // wants them writes its own pointers here.
        kit::w32(i + 0x0C, 0);  // no statistic modifier
        kit::w32(i + 0x18, 0);  // no skill modifier
        return i;
    }
    // The list screen with one highlighted entry showing `item`.
    uint32_t show(uint32_t item, uint8_t holder = 0xFF) {
        // The card follows screen +0x80 to the widget, +0x40 to the list data, +0x18 to the entry
        // array, and the entry's +0x7C to the item. Count 1 goes in at +0x20, and screen_ and
        // data_ are kept so that a test can break single links.
        const uint32_t widget = put(0x80), entry = put(0x90), array = put(8);
        screen_ = put(0x90);
        data_ = put(0x40);
        kit::w32(entry + 0x7C, item);
        kit::w8(entry + 0x81, holder);
        kit::w32(array, entry);
        kit::w32(data_ + 0x18, array);
        kit::w16(data_ + 0x20, 1);
        kit::w32(widget + 0x40, data_);
        kit::w32(screen_ + 0x80, widget);
        return screen_;
    }
    uint32_t card(uint32_t item, uint8_t holder = 0xFF) {
        // Earlier output is dropped first, so a search after card() finds runs and pictures of
        // this one card.
        glyphs.clear();
        fetest::g_art_draws.clear();
        rec->clear();
        return mh::draw_item_details(rdram(), ctx(), kCursor, show(item, holder));
    }
    // The weapon (or armour) table with one row per id.
    void table(bool weapon, const std::vector<uint16_t>& ids) {
        plant_item_table([this](uint32_t size) { return put(size); }, weapon, ids);
    }
    std::string label_value(const std::string& label) {
        const auto r = runs();
        for (std::size_t i = 0; i + 1 < r.size(); i++)
            if (r[i].text == label) return r[i + 1].text;
        return "<none>";
    }
    std::size_t art_count(int index) const {
        std::size_t n = 0;
        for (const auto& d : fetest::g_art_draws) n += d.index == index;
        return n;
    }
};

TEST_F(ItemDetailsTest, SwordFromItsInstanceWhenWornAndFromTheTableInThePack) {
    const uint32_t sword = instance(0x0701, "Blade");
    kit::w8(sword + 0x24, 3);
    kit::w8(sword + 0x25, 6);
    kit::w8(sword + 0x26, 9);
    table(true, {0x0701});
    // The table row: class 3, strength 12, hit 4, damage 7.
    const uint32_t rows = kit::r32(kit::r32(kWeaponWord) + 0x18);
    // These numbers differ from the 6 and 9 in the sword's own record, so the results show which
    // source was read. The strength needed appears just for the sword in the pack.
    kit::w8(rows + 0x18, 3);
    kit::w8(rows + 0x19, 12);
    kit::w8(rows + 0x1A, 4);
    kit::w8(rows + 0x1B, 7);
    card(sword, 0);
    EXPECT_NE(find_run("Sword, worn"), nullptr);
    EXPECT_EQ(label_value("Base hit"), "6");
    EXPECT_EQ(label_value("Damage"), "9");
    EXPECT_EQ(label_value("Strength needed"), "<none>");
    card(sword);
    EXPECT_NE(find_run("Sword"), nullptr);
    EXPECT_EQ(label_value("Strength needed"), "12");
    EXPECT_EQ(label_value("Base hit"), "4");
    EXPECT_EQ(label_value("Damage"), "7");
    // Not in the table: the kind word, no value rows.
    table(true, {0x0702});
    // The table now lacks id 0x0701, so the row lookup fails and there is no class to name.
    card(sword);
    EXPECT_NE(find_run("Weapon"), nullptr);
    EXPECT_EQ(label_value("Base hit"), "<none>");
}

TEST_F(ItemDetailsTest, ChangesAgainstTheWornWeaponButNotItself) {
    const uint32_t worn = instance(0x0701, "Old"), other = instance(0x0702, "New");
    kit::w8(worn + 0x25, 5);
    kit::w8(other + 0x25, 8);
    // The member's +0x24 is the worn weapon. Against its base hit of 5 the other sword's 8 gives a
    // change of +3.
    kit::w32(member_ + 0x24, worn);
    card(other, 1);
    EXPECT_NE(find_run("(+3)"), nullptr);
    EXPECT_NE(find_run("Replaces"), nullptr);
    EXPECT_NE(find_run("Old"), nullptr);
    // The item is now compared with itself, so neither a bracketed change nor a "Replaces" line
    // may appear.
    card(worn, 0);
    for (const Drawn& r : runs()) EXPECT_EQ(r.text.find('('), std::string::npos) << r.text;
    EXPECT_EQ(find_run("Replaces"), nullptr);
}

TEST_F(ItemDetailsTest, ShieldStealthZeroAgainstWornMinusTwo) {
    const uint32_t worn = instance(0x0601, "Heavy"), shield = instance(0x0602, "Light");
    // Stealth is a signed byte: 0xFE is -2, so a shield with 0 is 0 - (-2) = 2 better and shows
    // (+2).
    kit::w8(worn + 0x27, 0xFE);
    kit::w32(equipment_ + 4, worn);
    card(shield, 0);
    EXPECT_EQ(label_value("Stealth"), "(+2)");
    const Drawn* change = find_run("(+2)");
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->colour, 0x2F6B3AFFu);
    // The change is drawn between the label and the value, so using it as the label finds the 0
    // that follows it.
    EXPECT_EQ(label_value("(+2)"), "0");  // the value left of its change
    const auto r = runs();
    for (std::size_t i = 0; i + 1 < r.size(); i++)
        if (r[i].text == "(+2)") {
            // The shift drops the alpha byte: the value must share the green of its change,
            // whatever its opacity.
            EXPECT_EQ(r[i + 1].colour >> 8, 0x2F6B3Au);
        }
    // Without a worn shield a stealth of 0 is left out.
    kit::w32(equipment_ + 4, 0);
    // With nothing to compare against, a value of 0 tells the player nothing, so the row goes.
    card(shield, 0);
    EXPECT_EQ(find_run("Stealth"), nullptr);
}

// A shield in the pack: every value from its row of the armour table, none from the instance.
TEST_F(ItemDetailsTest, ShieldInThePackFromTheArmourTable) {
    const uint32_t shield = instance(0x0602, "Buckler");
    // Filling the record's own value bytes with 1 makes a wrong source visible, as no expected
    // value below is 1.
    for (uint32_t at = 0x24; at < 0x28; at++) kit::w8(shield + at, 1);
    table(false, {0x0501, 0x0602, 0x0603});
    // Rows are 52 bytes long, so this is the second one, for id 0x0602. Having other ids on both
    // sides checks that the lookup goes by id.
    const uint32_t row = kit::r32(kit::r32(kArmourWord) + 4) + 52;
    kit::w8(row + 0x1B, 5);     // defence
    kit::w8(row + 0x1C, 4);     // protection
    kit::w8(row + 0x1D, 0xFF);  // dexterity -1
    kit::w8(row + 0x1F, 0xFE);  // stealth -2
    kit::w8(row + 0x26, 2);     // Healer
    kit::w8(row + 0x27, 3);
    card(shield);
    EXPECT_NE(find_run("Shield"), nullptr);
    EXPECT_EQ(label_value("Protection"), "4");
    EXPECT_EQ(label_value("Defence"), "5");
    EXPECT_EQ(label_value("Dexterity"), "-1");
    EXPECT_EQ(label_value("Stealth"), "-2");
    EXPECT_EQ(label_value("Healer"), "+3");
}

TEST_F(ItemDetailsTest, RowsPastSixAreDroppedAndPushTheDescriptionOut) {
    std::vector<std::string> texts(82, "");
    texts[15] = "Words";  // 0x1100
    serve_blocks({{mh::item_description_block.address, text_block(texts)}});
    const uint32_t shield = instance(0x0602, "Tower");
    kit::w8(shield + 0x25, 3);
    kit::w8(shield + 0x26, 0xFF);
    kit::w8(shield + 0x27, 0xFF);
    const uint32_t statistic = put(4), skill = put(4);
    // Each word packs an index and an amount, high byte first: 0x0402 is index 4 with +2, and
    // 0x0701 is index 7 with +1.
    kit::w16(statistic, 0x0402);
    kit::w16(skill, 0x0701);
    kit::w32(shield + 0x0C, statistic);
    kit::w32(shield + 0x18, skill);
    // The spell's name lies two pointers away, at +4 of its definition. The four shield values and
    // two bonuses already fill six rows, which leaves this one out.
    const uint32_t spell = put(8), def = put(8);
    kit::w32(def + 4, put_string("Fire"));
    kit::w32(spell, def);
    kit::w32(shield + 0x10, spell);
    card(shield, 0);
    for (const char* l : {"Protection", "Defence", "Dexterity", "Stealth", "Strength", "Stealth"})
        EXPECT_NE(find_run(l), nullptr) << l;
    EXPECT_EQ(find_run("Casts"), nullptr);  // the seventh row
    // The scroll's description shows when rows leave room; a sword has none.
    card(instance(0x1100, "Scroll"));
    EXPECT_NE(find_run("Words"), nullptr);
    card(instance(0x0701, "Blade"), 0);
    EXPECT_EQ(find_run("Words"), nullptr);
}

// The bonus rows follow the item's two modifier words to their {index, amount} pairs.
TEST_F(ItemDetailsTest, BonusRowsFollowTheModifierWords) {
    const uint32_t ring = instance(0x0C01, "Band");
    const uint32_t statistic = put(4), skill = put(4);
    kit::w8(statistic + 0, 4);     // Strength
    kit::w8(statistic + 1, 2);
    kit::w8(skill + 0, 2);         // Healer
    kit::w8(skill + 1, 0xFF);      // -1
    kit::w32(ring + 0x0C, statistic);
    kit::w32(ring + 0x18, skill);
    card(ring);
    EXPECT_EQ(label_value("Strength"), "+2");
    EXPECT_EQ(label_value("Healer"), "-1");
    // A worn sword shows its statistic bonus and its skill bonus the same way.
    const uint32_t sword = instance(0x0701, "Blade");
    kit::w32(sword + 0x0C, statistic);
    kit::w32(sword + 0x18, skill);
    card(sword, 0);
    EXPECT_EQ(label_value("Strength"), "+2");
    EXPECT_EQ(label_value("Healer"), "-1");
    // No modifier words: no bonus rows.
    card(instance(0x0C02, "Plain"));
    EXPECT_EQ(find_run("Strength"), nullptr);
    EXPECT_EQ(find_run("Healer"), nullptr);
}

TEST_F(ItemDetailsTest, PotionDescriptionComesFromThePotionTexts) {
    // The low byte of the id picks the text: 0x1003 reads entry 3 of the potion block.
    std::vector<std::string> potions(15, "p");
    potions[3] = "Drink";
    serve_blocks({{mh::potion_description_block.address, text_block(potions)}});
    card(instance(0x1003, "Tonic"));
    EXPECT_NE(find_run("Drink"), nullptr);
    EXPECT_EQ(mh::item_description_index(0x0100), 0);
    EXPECT_EQ(mh::item_description_index(0x1150), 57);
    EXPECT_EQ(mh::item_description_index(0x1307), 73);
    EXPECT_EQ(mh::item_description_index(0x1309), 81);
    // Having a neighbour with a text on either side is not enough: 0x1308 has none and must give
    // -1, not a nearby index.
    EXPECT_EQ(mh::item_description_index(0x1308), -1);
}

TEST_F(ItemDetailsTest, WorthAndShopPrices) {
    const uint32_t ring = instance(0x0C01, "Band");
    kit::w16(ring + 0x0A, 30);
    card(ring);
    EXPECT_NE(find_run("Worth 30 g"), nullptr);
    struct Case {
        int32_t value;
        bool buying;
        std::string label, shown;
        bool coin;
    };
    // The limits differ by direction. When selling, a value of 1 already counts as nothing and 2
    // is paid; when buying, 1 is a real price and just 0 shows "nothing". The coin goes with a
    // number.
    for (const Case& c : {Case{1, false, "Keeper pays", "nothing", false}, Case{2, false, "Keeper pays", "2", true},
                          Case{1, true, "Price", "1", true}, Case{0, true, "Price", "nothing", false}}) {
        mh::item_shop_state() = {c.value, c.buying};
        card(ring);
        EXPECT_EQ(label_value(c.label), c.shown) << c.value << c.buying;
        EXPECT_EQ(art_count(31), c.coin ? 1u : 0u) << c.value << c.buying;
        EXPECT_EQ(find_run("Worth 30 g"), nullptr);
    }
}

TEST_F(ItemDetailsTest, NinePlatesOfElevenWornItems) {
    const uint32_t more = put(0x40), holder = put(8);
    kit::w32(equipment_, instance(0x0501, "a"));
    kit::w32(equipment_ + 4, instance(0x0601, "b"));
    kit::w32(member_ + 0x24, instance(0x0701, "c"));
    // Eight more items hang off the member's +0x28 through a holder record. With armour, shield
    // and weapon that makes 11, two more than the card has plates for.
    for (uint32_t i = 0; i < 8; i++) kit::w32(more + 4 * i, instance(static_cast<uint16_t>(0x0900 + i), "d"));
    kit::w32(holder, more);
    kit::w32(member_ + 0x28, holder);
    // The picture's address comes back through the second argument, so the double must write it
    // there; the return value is 0.
    rec->at(0x80044F10, "GetItemImage", 2, [](uint8_t*, recomp_context* c) {
        kit::w32(kit::arg_u32(c, 1), 0x80700000);
        return 0u;
    });
    const uint32_t image = 0x80700100;
    kit::w16(image + 0x0A, 16);
    kit::w16(image + 0x0C, 16);
    rec->at(0x8009A7E8, "LoadBundleImage", 1, [image](uint8_t*, recomp_context*) { return image; });
    card(instance(0x0C01, "Band"));
    EXPECT_NE(find_run("Wearing"), nullptr);
    EXPECT_EQ(art_count(50), 9u);
    EXPECT_EQ(rec->calls_of("DrawImageRegion").size(), 10u);  // the item's own picture and nine
}

TEST_F(ItemDetailsTest, BrokenChainsDrawNothing) {
    const uint32_t ring = instance(0x0C01, "Band");
    show(ring);
    // One link at a time is replaced by an odd address and then restored, so each failure can be
    // traced to a single pointer. An unchanged cursor means nothing was added.
    for (uint32_t at : {screen_ + 0x80, kit::r32(screen_ + 0x80) + 0x40, data_ + 0x18, kit::r32(data_ + 0x18)}) {
        const uint32_t keep = kit::r32(at);
        kit::w32(at, 0x80000001);
        EXPECT_EQ(mh::draw_item_details(rdram(), ctx(), kCursor, screen_), kCursor) << std::hex << at;
        kit::w32(at, keep);
    }
    // Highlight 1 lies past the end for both counts. The loop leaves the count at 1, which the
    // steps below rely on once the highlight is back at 0.
    for (uint16_t count : {0, 1}) {
        kit::w16(data_ + 0x20, count);
        kit::w16(data_ + 0x1E, 1);
        EXPECT_EQ(mh::draw_item_details(rdram(), ctx(), kCursor, screen_), kCursor);
    }
    kit::w16(data_ + 0x1E, 0);
    mh::menu_page().alpha = 0;
    EXPECT_EQ(mh::draw_item_details(rdram(), ctx(), kCursor, screen_), kCursor);
    mh::menu_page().alpha = 255;
    // Party, member, equipment and names unusable: the card still draws.
    kit::w32(kPartyWord, 0x80000002);
    // With its name unreadable the item is still drawn, and "?" stands in for the name.
    kit::w32(ring + 4, 0x80000002);
    EXPECT_GT(mh::draw_item_details(rdram(), ctx(), kCursor, screen_), kCursor);
    EXPECT_NE(find_run("?"), nullptr);
}

}  // namespace item_details
}  // namespace mhtest
