// Rows of the item, spell and skill lists: tabs, groups, stat and count texts, the skills'
// names and values, headings, and every unusable link on the way.
#include "characters/characters.h"
#include "combat/combat.h"
#include "menus_fixture.h"

namespace mhtest {
namespace {

// Plants item tables, records, entries and lists in game memory, has the menu code turn them into
// rows, and checks each row's tab, group, name, texts and links. Some tests compare the table
// searches with each other and with the game's own routines, and others break one pointer at a
// time to see whether the row is dropped or merely loses a text. The last ones work on bare rows
// without game memory, for the choice of sort, the tab filter and the headings. Rows keep game
// addresses sign-extended to 64 bits, so this helper turns 0x80400000 into 0xFFFFFFFF80400000
// before a comparison.
uint64_t sx(uint32_t p) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p))); }

TEST_F(MenusTest, ItemTypesGiveTabsAndGroups) {
    struct Case { uint32_t type; int tab, category; };
    const std::vector<Case> cases = {{7, 1, 0},   {5, 2, 1},   {6, 2, 2},   {9, 2, 3},  {10, 2, 4}, {11, 2, 5},
                                     {14, 2, 6},  {15, 2, 7},  {12, 3, 8},  {19, 3, 9}, {13, 4, 10}, {17, 4, 12},
                                     {16, 5, 11}, {1, 6, 13},  {18, 6, 14}, {8, 6, 15}, {3, 6, 15}, {20, 6, 15}};
    std::vector<uint32_t> entries;
    // An item's type is the high byte of its id, so type 7 becomes id 0x0701.
    for (const Case& c : cases) entries.push_back(entry(record(static_cast<uint16_t>(c.type << 8 | 1), "x")));
    const mh::MenuRows rows = build(list(entries), mh::mode_items);
    ASSERT_EQ(rows.rows.size(), cases.size());
    std::array<int, mh::max_tabs> count{};
    for (std::size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].type);
        EXPECT_EQ(rows.rows[i].tab, cases[i].tab);
        EXPECT_EQ(rows.rows[i].category, cases[i].category);
        EXPECT_EQ(rows.rows[i].list_index, static_cast<int>(i));
        EXPECT_EQ(rows.rows[i].entry, sx(entries[i]));
        count[static_cast<std::size_t>(cases[i].tab)]++;
    }
    // Tab 0 counts the whole list, whatever tab each row belongs to.
    EXPECT_EQ(rows.count[0], static_cast<int>(cases.size()));
    for (int t = 1; t < mh::max_tabs; t++) EXPECT_EQ(rows.count[static_cast<std::size_t>(t)], count[static_cast<std::size_t>(t)]) << t;
    // first holds the list position of a tab's first row: type 16, the first one on tab 5, stands
    // at position 12.
    EXPECT_EQ(rows.first[1], 0);
    EXPECT_EQ(rows.first[2], 1);
    EXPECT_EQ(rows.first[5], 12);
}

TEST_F(MenusTest, ItemStatAndCountTexts) {
    table(true, {{0x0702, 4}, {0x0701, 9}, {0x0701, 99}});  // the first match counts
    table(false, {{0x0501, 3}, {0x0601, 2}});
    const uint32_t sword = record(0x0701, "Sword"), held_sword = record(0x0701, "Sword");
    // The held copies have a number of their own in the record, and the row shows that one: 17 for
    // the sword, where the table says 9.
    kit::w8(held_sword + 0x26, 17);
    const uint32_t mail = record(0x0501, "Mail"), held_mail = record(0x0501, "Mail");
    kit::w8(held_mail + 0x25, 6);
    // The axe's id has no row in the weapon table and a potion is neither weapon nor armour, so
    // both end up without a stat text.
    const uint32_t shield = record(0x0601, "Shield"), axe = record(0x0709, "Axe"), potion = record(0x1001, "Potion");
    const mh::MenuRows rows = build(list({entry(sword, 1), entry(held_sword, 1, 0), entry(mail, 2), entry(held_mail, 1, 2),
                                          entry(shield, 0), entry(axe), entry(potion, 12)}),
                                     mh::mode_items);
    ASSERT_EQ(rows.rows.size(), 7u);
    // A count shows from 2 upwards; 1 and 0 both leave the text empty.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Dmg 9", ""}, {"Dmg 17", ""}, {"Prot 3", "2"}, {"Prot 6", ""}, {"Prot 2", ""}, {"", ""}, {"", "12"}};
    for (std::size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(rows.rows[i].stat_text, want[i].first) << i;
        EXPECT_EQ(rows.rows[i].count_text, want[i].second) << i;
    }
    EXPECT_EQ(rows.rows[0].name, "Sword");
    EXPECT_EQ(rows.rows[0].name_lower, "sword");
}

// The per-frame id index finds what the plain search of the table finds: the first row of an id.
TEST_F(MenusTest, TableIndexMatchesThePlainSearch) {
    std::vector<std::pair<uint16_t, uint8_t>> rows;
    // 37 and 50 share no factor, so the first 50 rows get 50 different ids in mixed order and the
    // other 32 repeat them. Row 50 has id 0x0700 again, for which row 0 must be found.
    for (uint8_t i = 0; i < 82; i++) rows.push_back({static_cast<uint16_t>(0x0700 | (i * 37) % 50), i});
    table(true, rows);
    const mh::ItemTable t = mh::weapon_table(rdram_);
    ASSERT_EQ(t.count, 82u);
    mh::ItemTableIndex index;
    index.build(rdram_, t);
    // The ids planted run from 0x0700 to 0x0731, so the range also asks for 16 absent ids below
    // them and 14 above.
    for (uint32_t id = 0x06F0; id < 0x0740; id++)
        EXPECT_EQ(index.find(static_cast<uint16_t>(id)), mh::find_item_row(rdram_, t, static_cast<uint16_t>(id))) << id;
    EXPECT_EQ(mh::armour_table(rdram_).count, 0u);  // none planted
}

// The menus find an item's row where the game's own lookup, price and item set-up find it,
// on one table planted as the game loads it.
TEST_F(MenusTest, TablesReadAsTheGameReadsThem) {
    struct Case {
        bool weapon;
        std::vector<uint16_t> ids;
        uint32_t price_at;
    };
    // Id 0x0701 stands in two weapon rows, so the game's lookup and the menu's search must agree
    // on which one counts. The last number is the offset of the price, which differs between the
    // two kinds of row.
    const Case cases[] = {{true, {0x0703, 0x0701, 0x0709, 0x0701, 0x0702}, 0x1C}, {false, {0x0502, 0x0601, 0x0503, 0x0604}, 0x20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon ? "weapons" : "armour");
        const uint32_t array = plant_item_table([this](uint32_t size) { return put(size); }, c.weapon, c.ids);
        // Every row gets its own price, so reading the wrong row shows: weapon 0x0701 has to cost
        // 101, from row 1, and not 103 from row 3.
        for (uint32_t i = 0; i < c.ids.size(); i++) kit::w16(array + i * 52 + c.price_at, static_cast<uint16_t>(100 + i));
        const mh::ItemTable t = c.weapon ? mh::weapon_table(rdram_) : mh::armour_table(rdram_);
        EXPECT_EQ(t.rows, array);
        ASSERT_EQ(t.count, c.ids.size());
        mh::ItemTableIndex index;
        index.build(rdram_, t);
        for (const uint16_t id : c.ids) {
            SCOPED_TRACE(id);
            const uint32_t row = mh::find_item_row(rdram_, t, id);
            // The game's lookup gives a row number and the menu's search an address, so the number
            // is multiplied by the 52-byte row size. The check is fatal because the lines after it
            // read through the row.
            ASSERT_EQ(row, array + 52 * kit::call(game::LookupDatabaseIndex, id).u32());
            EXPECT_EQ(index.find(id), row);
            const uint32_t item = put(0x30);
            // Set-up must run before the price is asked for, since it fills the blank item from
            // the id.
            kit::call(game::ItemKindSetup, item, id);
            EXPECT_EQ(kit::r32(item + 4), row + 2);  // the item's name is its row's
            EXPECT_EQ(kit::call(game::GetItemPrice, item).u32(), kit::r16(row + c.price_at));
        }
        // Neither id was planted. Address 0 is the answer for not found, from the search and the
        // index alike.
        const uint16_t absent = c.weapon ? 0x0704 : 0x0505;
        EXPECT_EQ(mh::find_item_row(rdram_, t, absent), 0u);
        EXPECT_EQ(index.find(absent), 0u);
    }
}

TEST_F(MenusTest, HolderPictureFromMarkerOrParty) {
    const uint32_t portrait = put(16), picture = put(16), marker = put(0x80);
    kit::w32(marker + 0x6C, picture);
    const uint32_t member = put(0x50), party = put(16);
    kit::w32(member + 0x44, portrait);
    // The member goes in the party's third place, which is holder number 2.
    kit::w32(party + 8, member);
    kit::w32(kPartyWord, party);
    const uint32_t rec = record(0x0101, "Rope");
    // Holder 2 with a marker shows the marker's picture, and without one the party member's
    // portrait. Holder 4 lies past the four party places and gets no picture.
    const uint32_t with_marker = entry(rec, 1, 2), plain = entry(rec, 1, 2), far = entry(rec, 1, 4), nobody = entry(rec);
    kit::w32(with_marker + 0x84, marker);
    // With no holder the marker's picture is not used, yet the row still carries the marker widget
    // itself.
    kit::w32(nobody + 0x84, marker);
    const mh::MenuRows rows = build(list({with_marker, plain, far, nobody}), mh::mode_items);
    ASSERT_EQ(rows.rows.size(), 4u);
    EXPECT_EQ(rows.rows[0].holder_picture, sx(picture));
    EXPECT_EQ(rows.rows[0].marker_widget, sx(marker));
    EXPECT_EQ(rows.rows[1].holder_picture, sx(portrait));
    EXPECT_EQ(rows.rows[2].holder_picture, 0u);
    EXPECT_EQ(rows.rows[3].holder_picture, 0u);
    EXPECT_EQ(rows.rows[3].marker_widget, sx(marker));
}

TEST_F(MenusTest, SpellSchoolsRankAndStamina) {
    // Indexed by school number: schools 1, 4 and 6 share tab 1, and the others have a tab each.
    const int want_tab[7] = {2, 1, 3, 4, 1, 5, 1};
    std::vector<uint32_t> entries;
    const uint32_t picture = put(16), holder = put(0x80);
    kit::w32(holder + 0x6C, picture);
    for (uint8_t school = 0; school < 7; school++) {
        const uint32_t r = record(static_cast<uint16_t>(0x300 + school), "Spell");
        kit::w8(r + 0x15, school);
        kit::w8(r + 0x14, static_cast<uint8_t>(school + 1));
        kit::w8(r + 0x17, static_cast<uint8_t>(10 + school));
        entries.push_back(entry(r));
        kit::w32(entries.back() + 0x88, holder);
    }
    const mh::MenuRows rows = build(list(entries), mh::mode_spells);
    ASSERT_EQ(rows.rows.size(), 7u);
    for (int s = 0; s < 7; s++) {
        const mh::MenuRow& r = rows.rows[static_cast<std::size_t>(s)];
        EXPECT_EQ(r.tab, want_tab[s]) << s;
        EXPECT_EQ(r.category, want_tab[s]) << s;
        // Unlike an item's count, the number here shows even when it is 1, as for school 0.
        EXPECT_EQ(r.count_text, std::to_string(s + 1));
        EXPECT_EQ(r.stat_text, "ST " + std::to_string(10 + s));
        EXPECT_EQ(r.item_id, 0x300 + s);
        EXPECT_EQ(r.aux_record, sx(picture));
    }
    EXPECT_STREQ(mh::group_label(mh::mode_spells, rows.rows[1]), "Elemental");
    EXPECT_STREQ(mh::group_label(mh::mode_spells, rows.rows[5]), "Star");
}

TEST_F(MenusTest, SkillNamesValuesAndUse) {
    // One character over the 60 that a row's name can hold.
    const std::string long_name(61, 'q');
    const uint32_t names = put(32 * 4);
    kit::w32(names + 2 * 4, put_string("Blades"));
    kit::w32(names + 3 * 4, put_string(long_name));
    kit::w32(kClassNamesWord, names);
    // All entries share this record; its name must not turn up in a skill row, where the name
    // comes from the code.
    const uint32_t rec = record(1, "Record name");
    // Code 0x000C is a plain skill without a name, and 0x0120 asks for slot 32, one past the 32
    // name pointers. Both rows stay in the list with an empty name.
    const uint16_t codes[] = {0x0003, 0x000C, 0x0102, 0x0103, 0x0120, 0x0200, 0x0305};
    std::vector<uint32_t> entries;
    for (uint16_t c : codes) {
        entries.push_back(entry(rec));
        kit::w16(entries.back() + 0x5E, c);
    }
    const uint32_t value = put(0x80), modifier = put(0x80);
    // The value is a signed 16-bit number, so reading it as unsigned would show 65534.
    kit::w16(value + 0x5E, 0xFFFE);  // -2
    kit::w32(value + 0x18, 1);
    kit::w16(modifier + 0x5E, 3);
    kit::w32(entries[0] + 0x84, value);
    kit::w32(entries[0] + 0x88, modifier);
    kit::w8(kScreenKind, 7);
    mh::MenuRows rows = build(list(entries), mh::mode_skills);
    ASSERT_EQ(rows.rows.size(), 7u);
    const std::vector<std::string> want = {"Loremaster", "", "Blades", long_name.substr(0, 60), "", "Shield", "Shield"};
    for (std::size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(rows.rows[i].name, want[i]) << i;
        EXPECT_EQ(rows.rows[i].item_id, codes[i]);
        EXPECT_EQ(rows.rows[i].tab, i < 2 ? 1 : 2);
        EXPECT_EQ(rows.rows[i].category, i < 2 ? 0 : 1);
    }
    EXPECT_EQ(rows.rows[0].value, -2);
    EXPECT_EQ(rows.rows[0].modifier, 3);
    EXPECT_EQ(rows.rows[0].usable, 1);
    // This entry has neither a value nor a modifier linked, which reads as 0 and not usable.
    EXPECT_EQ(rows.rows[1].usable, 0);
    EXPECT_EQ(rows.rows[1].value, 0);
    // Nothing but the screen kind changes, so the skill loses its usable mark although its value
    // record is as before.
    kit::w8(kScreenKind, 6);
    rows = build(list(entries), mh::mode_skills);
    EXPECT_EQ(rows.rows[0].usable, 0);
    EXPECT_STREQ(mh::group_label(mh::mode_skills, rows.rows[0]), "Skills");
    EXPECT_STREQ(mh::group_label(mh::mode_skills, rows.rows[2]), "Arms");
}

TEST_F(MenusTest, ListLengthLimit) {
    const uint32_t e = entry(record(0x0101, "Rope"));
    // One entry fills all the slots, as the limit concerns the length of the list and not what it
    // holds.
    EXPECT_EQ(build(list(std::vector<uint32_t>(220, e)), mh::mode_items).rows.size(), 220u);
    // A list over the limit is refused whole and not cut to 220 rows. Its tabs are left with a
    // count of 0 and a first position of -1, which stands for none.
    const mh::MenuRows none = build(list(std::vector<uint32_t>(221, e)), mh::mode_items);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.count[0], 0);
    EXPECT_EQ(none.first[0], -1);
}

// Each link of the chain unusable in turn: the row goes, or its text is empty, and game
// memory is left as it was.
TEST_F(MenusTest, UnusableLinks) {
    table(true, {{0x0701, 5}});
    const uint32_t rec = record(0x0701, "Sword"), good = entry(rec);
    // Each of these is bad in its own way: a record address that is odd, a name that will point
    // below game memory, and an entry two bytes off its word boundary.
    const uint32_t no_record = entry(0x80000001), no_name = entry(record(0x0701, "")), odd_entry = good + 2;
    kit::w32(kit::r32(no_name + 0x7C) + 4, 0x7FFFFFF0);
    const uint32_t data = list({good, 0, 0x70000000, odd_entry, no_record, no_name});
    // The copy is taken after the last record is planted, so any difference later comes from
    // building the rows.
    const std::vector<uint8_t> before = kit::read_bytes(0x80400000, next_ - 0x80400000);
    const mh::MenuRows rows = build(data, mh::mode_items);
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0].list_index, 0);
    // Dropped entries do not renumber the others: the second row keeps its list position, 5. Its
    // record can be read, so the row stays and only the name is empty.
    EXPECT_EQ(rows.rows[1].list_index, 5);
    EXPECT_EQ(rows.rows[1].name, "");
    EXPECT_EQ(kit::read_bytes(0x80400000, next_ - 0x80400000), before);

    EXPECT_TRUE(build(0, mh::mode_items).rows.empty());
    EXPECT_TRUE(build(0x80000002, mh::mode_items).rows.empty());
    // This spoils the first list for good, so the checks below use a fresh one.
    kit::w32(data + game::mem::list_data::entries, 0x12345678);
    EXPECT_TRUE(build(data, mh::mode_items).rows.empty());

    // Tables that cannot be read leave the stat text empty.
    const uint32_t one = list({good});
    // Null and a misaligned address are both tried. The row itself must survive, which at(0)
    // checks by throwing when there is none.
    for (uint32_t table_word : {0u, 0x80000003u}) {
        kit::w32(kWeaponWord, table_word);
        EXPECT_EQ(build(one, mh::mode_items).rows.at(0).stat_text, "");
    }
    // The weapon-class name array unusable: an empty name.
    kit::w16(good + 0x5E, 0x0102);
    kit::w32(kClassNamesWord, 0x80000005);
    EXPECT_EQ(build(one, mh::mode_skills).rows.at(0).name, "");
}

TEST_F(MenusTest, NameWithoutZeroStopsAtEndOfGameMemory) {
    const uint32_t rec = record(0x0101, "x");
    kit::w32(rec + 4, kGameEnd - 5);
    // The filling goes on for 8 bytes past the end of game memory, so a read that crosses the end
    // would return more than five letters.
    for (uint32_t a = kGameEnd - 5; a < kGameEnd + 8; a++) kit::w8(a, 'A');
    EXPECT_EQ(build(list({entry(rec)}), mh::mode_items).rows.at(0).name, "AAAAA");
}

// A name is read whole words at a time where it can be: whatever the name's first byte's place
// in its word, its length, where its zero falls and where the 60-character limit cuts it, the
// row's name is the bytes before the zero or the limit. The bytes after the zero are not
// zeros, so a word read past the end shows.
TEST_F(MenusTest, NamesAtEveryPlaceInTheirWordsAndEveryLength) {
    const uint32_t area = put(96), rec = record(0x0101, "x");
    const uint32_t data = list({entry(rec)});
    // The area starts on a word boundary, so offset is the first byte's place in its word. At
    // offset 3 and length 5 the name is one byte, then a whole word, and its zero is the first
    // byte of the next word.
    for (uint32_t offset = 0; offset < 4; offset++)
        for (uint32_t length : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 13u, 58u, 59u, 60u, 61u, 70u}) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", length " << length);
            std::string name;
            // Every third byte is 0xC4, outside ASCII with its top bit set; it must neither be
            // taken for the end of the name nor be changed.
            for (uint32_t i = 0; i < length; i++) name += static_cast<char>(i % 3 == 0 ? 0xC4 : 'a' + i % 26);
            // Filling the area afresh each time removes the zero of the previous pass, which could
            // otherwise end a name too soon.
            for (uint32_t i = 0; i < 96; i++) kit::w8(area + i, 'Q');
            for (uint32_t i = 0; i < length; i++) kit::w8(area + offset + i, static_cast<uint8_t>(name[i]));
            kit::w8(area + offset + length, 0);
            kit::w32(rec + 4, area + offset);
            // Lengths 61 and 70 are cut to 60, while a name of exactly 60 comes through whole.
            EXPECT_EQ(build(data, mh::mode_items).rows.at(0).name, name.substr(0, 60));
        }
}

TEST_F(MenusTest, SortChoice) {
    // The first flag wins over the second, and the second over the number. With neither set the
    // number decides: 7, out of range, gives name order as 2 does, and -1 gives list order.
    EXPECT_EQ(mh::choose_sort(true, false, 0), mh::sort_kind);
    EXPECT_EQ(mh::choose_sort(true, true, 2), mh::sort_kind);
    EXPECT_EQ(mh::choose_sort(false, true, 2), mh::sort_list);
    EXPECT_EQ(mh::choose_sort(false, false, 2), mh::sort_name);
    EXPECT_EQ(mh::choose_sort(false, false, 7), mh::sort_name);
    EXPECT_EQ(mh::choose_sort(false, false, -1), mh::sort_list);
}

TEST_F(MenusTest, HeadingsOnlyForSeveralGroupsSortedByKind) {
    auto rows = [] {
        std::vector<mh::MenuRow> r;
        r.push_back(row(0, "bow", 0));
        r.push_back(row(1, "ring", 8));
        r.push_back(row(2, "axe", 0));
        // Group 40 is beyond the known item groups, so its row must come under the heading Other.
        r.push_back(row(3, "odd", 40));
        return r;
    };
    std::vector<mh::MenuRow> v = mh::visible_menu_rows(rows(), 0, false, mh::mode_items, mh::sort_kind);
    std::vector<std::string> names;
    for (const auto& r : v) names.push_back((r.heading ? "#" : "") + r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"#Weapons", "axe", "bow", "#Rings", "ring", "#Other", "odd"}));
    // A heading has no entry behind it, and its index is not that of the row below: axe is at list
    // position 2. Check the heading flag before using either.
    EXPECT_EQ(v[0].list_index, 0);
    EXPECT_EQ(v[0].entry, 0u);

    // One group: no heading; another sort: no heading.
    std::vector<mh::MenuRow> one = mh::visible_menu_rows(rows(), 1, false, mh::mode_items, mh::sort_kind);
    EXPECT_EQ(one.size(), 0u);  // the bare rows belong to no tab
    std::vector<mh::MenuRow> same;
    same.push_back(row(0, "b", 3));
    same.push_back(row(1, "a", 3));
    // Called directly because these rows have no tab to filter by; both are in group 3, so nothing
    // is inserted.
    mh::insert_menu_headings(same, mh::mode_items, mh::sort_kind);
    EXPECT_EQ(same.size(), 2u);
    EXPECT_EQ(mh::visible_menu_rows(rows(), 0, false, mh::mode_items, mh::sort_name).size(), 4u);
}

TEST_F(MenusTest, TabFilterKeepsTheTabsRows) {
    std::vector<mh::MenuRow> all;
    for (int i = 0; i < 6; i++) {
        // Names run backwards from f to a, so a sort by name would show in the list-order check
        // below.
        all.push_back(row(i, std::string(1, static_cast<char>('f' - i)), i % 2));
        all.back().tab = 1 + i % 2;
    }
    // The filter is given a copy, as the trainer check needs all six rows again and moves them
    // away.
    const std::vector<mh::MenuRow> tab2 = mh::visible_menu_rows(std::vector<mh::MenuRow>(all), 2, false, mh::mode_skills, mh::sort_list);
    ASSERT_EQ(tab2.size(), 3u);
    EXPECT_EQ(tab2[0].list_index, 1);
    EXPECT_EQ(tab2[2].list_index, 5);
    // At a trainer every row shows, grouped.
    const std::vector<mh::MenuRow> trainer = mh::visible_menu_rows(std::move(all), 2, true, mh::mode_skills, mh::sort_kind);
    // Six rows and two headings: Skills at 0 with three rows under it, then Arms at 4. Tab 2 is
    // still asked for, but a trainer's list ignores it.
    ASSERT_EQ(trainer.size(), 8u);
    EXPECT_EQ(trainer[0].name, "Skills");
    EXPECT_EQ(trainer[4].name, "Arms");
}

}  // namespace
}  // namespace mhtest
