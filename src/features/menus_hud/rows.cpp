/*
 * Turns a game list in memory into menu rows, then filters, sorts and groups them. build_menu_rows
 * walks the entries, lets fill_item, fill_spell or fill_skill complete each row according to the
 * mode, and tallies rows per tab. visible_menu_rows takes the rows over, keeps one tab or all,
 * orders them through sort_menu_row_order and puts headings between categories;
 * insert_menu_headings does that last step alone for rows already in order. The tab and category
 * set while filling steer all the later steps.
 */
#include <cctype>
#include <utility>

#include "local.h"
#include "memory/memory.h"
#include "memory/records/databases.h"
#include "memory/records/widgets.h"

namespace morva::menus_hud {

const char* const item_category_labels[16] = {"Weapons", "Armour", "Shields", "Helmets", "Cloaks", "Gloves",
                                              "Belts", "Boots", "Rings", "Amulets", "Wands", "Potions",
                                              "Scrolls", "Items", "Key items", "Other"};
const char* const skill_labels[12] = {"Alchemist", "Diplomat", "Healer", "Loremaster", "Mechanic", "Merchant",
                                      "Ranger", "Stealth", "Thief", "Troubadour", "Warrior", "Wizard"};

namespace {
// Every read the rows are built from is noted while a record is open (the in-game menu keeps
// its rows while those reads give the same values).
uint32_t mem_u32(uint8_t* rdram, uint32_t a) { return read_u32(rdram, a); }
uint16_t mem_u16(uint8_t* rdram, uint32_t a) { return read_u16(rdram, a); }
uint8_t mem_u8(uint8_t* rdram, uint32_t a) { return read_u8(rdram, a); }

constexpr uint32_t skills_screen_kind = 7;
constexpr std::size_t name_most = 60;
constexpr uint8_t nobody = 0xFF;
// Indexed by the tab from spell_tab, not by the school number in the record; tabs start at 1, so
// entry 0 is empty.
constexpr const char* school_labels[6] = {"", "Elemental", "Chaos", "Naming", "Necromancy", "Star"};

// Widens by sign, so that 0x80001000 becomes 0xFFFFFFFF80001000.
uint64_t game_pointer(uint32_t p) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p))); }

int32_t number_field(uint8_t* rdram, uint32_t widget) {
    return game::mem::valid_game_pointer(widget) ? static_cast<int16_t>(mem_u16(rdram, widget + game::mem::widget::half_5e)) : 0;
}

// An image widget's picture, or 0.
uint64_t picture_of(uint8_t* rdram, uint32_t record) {
    const uint32_t p = read_word_at(rdram, record, game::mem::widget::image);
    return game::mem::valid_game_pointer(p) ? game_pointer(p) : 0;
}

// The weapon and armour tables' indexes, built when a frame's rows first need them.
struct TableIndexes {
    bool built = false;
    ItemTableIndex weapons, armour;
    // The first call builds both indexes, so a list without a weapon or armour piece that nobody
    // holds never builds them.
    const ItemTableIndex& get(uint8_t* rdram, bool weapon) {
        if (!built) {
            weapons.build(rdram, weapon_table(rdram));
            armour.build(rdram, armour_table(rdram));
            built = true;
        }
        return weapon ? weapons : armour;
    }
};

// Needs row.item_id set already, since the type is its high byte: 0x0703 is type 7, which gives
// tab 1 and category 0, "Weapons".
void fill_item(uint8_t* rdram, uint32_t entry, uint32_t record, MenuRow& row, TableIndexes& tables) {
    const uint32_t type = static_cast<uint32_t>(row.item_id) >> 8;
    row.tab = item_tab(type);
    row.category = item_category(type);
    const uint8_t holder = mem_u8(rdram, entry + mem::item_row::member);
    const uint8_t count = mem_u8(rdram, entry + mem::item_row::quantity);
    if (count > 1) row.count_text = std::to_string(count);
    const uint32_t marker = mem_u32(rdram, entry + mem::item_row::portrait);
    if (game::mem::valid_game_pointer(marker)) row.marker_widget = game_pointer(marker);
    if (holder != nobody) {
        row.holder_picture = picture_of(rdram, marker);
        // The marker widget's own picture comes first, then the portrait of the member in that
        // slot. The bound of 4 keeps the read inside the party's slots.
        if (row.holder_picture == 0 && holder < 4) {
            const uint32_t party = mem_u32(rdram, game::mem::party_record);
            const uint32_t member = read_word_at(rdram, party, mem::party::members + holder * 4u);
            const uint32_t portrait = read_word_at(rdram, member, game::mem::character::portrait);
            if (game::mem::valid_game_pointer(portrait)) row.holder_picture = game_pointer(portrait);
        }
    }
    const bool weapon = type == 7, armour = type == 5 || type == 6;
    if (!weapon && !armour) return;
    // -1 means that no number was found and leaves stat_text alone, while 0 is a real value and is
    // shown.
    int number = -1;
    // A held item gives the number from its own record; one that nobody holds is looked up by id
    // in the weapon or armour table.
    if (holder != nobody) {
        number = mem_u8(rdram, record + (weapon ? mem::weapon_record::dice : mem::armour_record::protection));
    } else {
        const uint32_t found = tables.get(rdram, weapon).find(static_cast<uint16_t>(row.item_id));
        if (found != 0) number = mem_u8(rdram, found + (weapon ? mem::weapon_row::dice : mem::armour_row::protection));
    }
    if (number >= 0) row.stat_text = (weapon ? "Dmg " : "Prot ") + std::to_string(number);
}

void fill_spell(uint8_t* rdram, uint32_t entry, uint32_t record, MenuRow& row) {
    row.tab = row.category = spell_tab(mem_u8(rdram, record + game::mem::spell_record::school));
    row.count_text = std::to_string(mem_u8(rdram, record + game::mem::spell_record::rank));
    row.stat_text = "ST " + std::to_string(mem_u8(rdram, record + game::mem::spell_record::cost));
    row.aux_record = picture_of(rdram, mem_u32(rdram, entry + mem::spells_panel::picture2));
}

// The skill id packs a kind in the high byte and an index in the low one: 0x0105 is kind 1, index
// 5. Kind 0 goes to tab 1 under "Skills", other kinds to tab 2 under "Arms".
void fill_skill(uint8_t* rdram, uint32_t entry, MenuRow& row) {
    const uint16_t skill = mem_u16(rdram, entry + mem::widget::half_5e);
    const uint32_t index = skill & 0xFFu, kind = skill >> 8;
    row.item_id = skill;
    row.tab = kind == 0 ? 1 : 2;
    row.category = kind == 0 ? 0 : 1;
    if (kind == 0) {
        row.name = index < 12 ? skill_labels[index] : "";
    } else if (kind == 1) {
        // build_menu_rows has already put the record's name in the row; it is cleared so that a
        // failed lookup shows an empty name instead.
        row.name.clear();
        const uint32_t names = mem_u32(rdram, game::mem::weapon_class_names);
        if (index < 32 && game::mem::valid_game_pointer(names)) row.name = game_string(rdram, mem_u32(rdram, names + index * 4), name_most);
    } else {
        row.name = "Shield";
    }
    const uint32_t value = mem_u32(rdram, entry + mem::skills_panel::rank);
    row.value = number_field(rdram, value);
    row.modifier = number_field(rdram, mem_u32(rdram, entry + mem::skills_panel::difference));
    row.usable = mem_u8(rdram, game::mem::screen_kind) == skills_screen_kind && game::mem::valid_game_pointer(value) &&
                 mem_u32(rdram, value + game::mem::widget::a_callback) != 0;
    row.aux_record = picture_of(rdram, mem_u32(rdram, entry + mem::skills_panel::icon));
}

// The C library's lower-casing of every byte, taken once.
struct LowerTable {
    char to[256];
    LowerTable() {
        for (int c = 0; c < 256; c++) to[c] = static_cast<char>(std::tolower(c));
    }
};

// The cast to unsigned char keeps bytes from 0x80 up from becoming negative indexes where char is
// signed.
void lower_into(const std::string& s, std::string& out) {
    static const LowerTable table;
    out.resize(s.size());
    for (std::size_t i = 0; i < s.size(); i++) out[i] = table.to[static_cast<unsigned char>(s[i])];
}
}  // namespace

// Tabs start at 1 because build_menu_rows keeps 0 for the whole list.
int item_tab(uint32_t type) {
    switch (type) {
    case 7: return 1;
    case 5: case 6: case 9: case 10: case 11: case 14: case 15: return 2;
    case 12: case 19: return 3;
    case 13: case 17: return 4;
    case 16: return 5;
    default: return 6;
    }
}

int item_category(uint32_t type) {
    // Index = item type; 15 is "Other".
    static constexpr int8_t by_type[20] = {15, 13, 15, 15, 15, 1, 2, 0, 15, 3, 4, 5, 8, 10, 6, 7, 11, 12, 14, 9};
    return type < 20 ? by_type[type] : 15;
}

// School 0 gives tab 2, "Chaos", and school 1 gives tab 1, "Elemental"; numbers past the table
// fall back to tab 1.
int spell_tab(uint32_t school) {
    static constexpr int8_t by_school[6] = {2, 1, 3, 4, 1, 5};
    return school < 6 ? by_school[school] : 1;
}

const char* group_label(int mode, const MenuRow& row) {
    if (mode == mode_items) return item_category_labels[row.category < 0 ? 0 : (row.category > 14 ? 15 : row.category)];
    if (mode == mode_spells) return row.tab >= 1 && row.tab <= 5 ? school_labels[row.tab] : "";
    return row.category == 0 ? "Skills" : "Arms";
}

// The output is emptied first, so a bad list pointer or a count above max_list_entries leaves no
// rows, zero counts and first positions of -1.
void build_menu_rows(uint8_t* rdram, uint32_t list_data, int mode, MenuRows& out) {
    out.rows.clear();
    out.count.fill(0);
    out.first.fill(-1);
    if (!game::mem::valid_game_pointer(list_data)) return;
    const uint32_t entries = mem_u32(rdram, list_data + game::mem::list_data::entries);
    const uint32_t count = mem_u16(rdram, list_data + game::mem::list_data::count);
    if (!game::mem::valid_game_pointer(entries) || count > max_list_entries) return;
    out.rows.reserve(count);
    TableIndexes tables;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t entry = mem_u32(rdram, entries + i * 4);
        if (!game::mem::valid_game_pointer(entry)) continue;
        const uint32_t record = mem_u32(rdram, entry + e_record);
        if (!game::mem::valid_game_pointer(record)) continue;
        // The position in the output falls behind i once an entry is skipped: with entry 1 null,
        // entry 2 becomes row 1 but keeps list_index 2, the number select_menu_row writes back to
        // the game's list.
        const int index = static_cast<int>(out.rows.size());
        MenuRow& row = out.rows.emplace_back();  // filled in place: a row is never moved here
        row.entry = game_pointer(entry);
        row.item_record = game_pointer(record);
        row.list_index = static_cast<int32_t>(i);
        game_string_into(rdram, mem_u32(rdram, record + game::mem::item_base::name), name_most, row.name);
        row.item_id = mem_u16(rdram, record);
        if (mode == mode_items) fill_item(rdram, entry, record, row, tables);
        else if (mode == mode_spells) fill_spell(rdram, entry, record, row);
        else fill_skill(rdram, entry, row);
        // This has to follow the fill step, because fill_skill replaces the name and the sort
        // compares name_lower.
        lower_into(row.name, row.name_lower);
        // A tab outside 1 to max_tabs - 1 counts only towards slot 0, which covers the whole list.
        const int tab = row.tab >= 1 && row.tab < max_tabs ? row.tab : 0;
        out.count[0]++;
        if (out.first[0] < 0) out.first[0] = index;
        if (tab != 0) {
            out.count[static_cast<std::size_t>(tab)]++;
            if (out.first[static_cast<std::size_t>(tab)] < 0) out.first[static_cast<std::size_t>(tab)] = index;
        }
    }
}

// Shops, trainers and a character's skills override the setting; otherwise it is clamped to 0 to
// 2, so 5 becomes 2.
int choose_sort(bool shop_or_trainer, bool character_skills, int setting) {
    if (shop_or_trainer) return sort_kind;
    if (character_skills) return sort_list;
    return setting < 0 ? 0 : (setting > 2 ? 2 : setting);
}

// Expects rows already sorted by kind: a heading goes in wherever the category changes, so
// unsorted rows would repeat headings. A single category gets none.
void insert_menu_headings(std::vector<MenuRow>& rows, int mode, int sort) {
    if (sort != sort_kind || rows.empty()) return;
    bool several = false;
    for (const MenuRow& r : rows) several = several || r.category != rows.front().category;
    if (!several) return;
    std::vector<MenuRow> out;
    out.reserve(rows.size() + 16);
    for (std::size_t i = 0; i < rows.size(); i++) {
        // rows[i - 1] has been moved from by now; only its category is read, which must stay a
        // plain number that a move leaves intact.
        if (i == 0 || rows[i].category != rows[i - 1].category) {
            MenuRow heading;
            heading.heading = 1;
            heading.name = group_label(mode, rows[i]);
            out.push_back(std::move(heading));
        }
        out.push_back(std::move(rows[i]));
    }
    rows = std::move(out);
}

// Rows that pass the filter are moved out of all, so the caller must not rely on its contents
// afterwards. Tab 0 means the same as all_tabs.
std::vector<MenuRow> visible_menu_rows(std::vector<MenuRow>&& all, int tab, bool all_tabs, int mode, int sort) {
    // The order is found on indexes; each row then moves once, into its place.
    std::vector<uint32_t> order;
    order.reserve(all.size());
    for (uint32_t i = 0; i < all.size(); i++)
        if (all_tabs || tab == 0 || all[i].tab == tab) order.push_back(i);
    sort_menu_row_order(all, order, sort);
    // Judged on the filtered rows, so a tab whose rows share one category gets no headings. With
    // an empty order, order.front() is never reached.
    bool several = false;
    if (sort == sort_kind)
        for (uint32_t i : order) several = several || all[i].category != all[order.front()].category;
    std::vector<MenuRow> rows;
    rows.reserve(order.size() + (several ? 16 : 0));
    for (std::size_t k = 0; k < order.size(); k++) {
        MenuRow& r = all[order[k]];
        if (several && (k == 0 || r.category != all[order[k - 1]].category)) {
            MenuRow heading;
            heading.heading = 1;
            heading.name = group_label(mode, r);
            rows.push_back(std::move(heading));
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace morva::menus_hud
