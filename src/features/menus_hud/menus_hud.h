#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The in-game menus' data: the rows the item, spell and skill lists turn into, their tabs,
// sort and group headings.
//   memory.cpp   game strings and the weapon and armour tables, read through typed accessors
//   rows.cpp     building one row per list entry, the tab counts, the group headings
//   sort.cpp     the three sort orders and selecting a sorted row for the game

namespace morva::menus_hud {

// ---- Game memory ----

// A game string's characters: at most `most`, stopping at a zero byte or at the end of
// usable game memory. Empty when the address is not in game memory.
std::string game_string(uint8_t* rdram, uint32_t address, std::size_t most);

// The game's item tables: the weapon table (word 0x800E2B80) and the armour table (word
// 0x800E0C40), both of 52-byte rows matched by the item id at +0x02.
struct ItemTable {
    uint32_t rows = 0;   // the row array (0 when the table cannot be read)
    uint32_t count = 0;  // its row count
};
ItemTable weapon_table(uint8_t* rdram);
ItemTable armour_table(uint8_t* rdram);
// The first row of `table` with item id `id`, or 0.
uint32_t find_item_row(uint8_t* rdram, const ItemTable& table, uint16_t id);
inline constexpr uint32_t weapon_damage = 0x1B, armour_protection = 0x1C;

// ---- Rows ----

enum : int { mode_items = 0, mode_spells = 1, mode_skills = 2 };
enum : int { sort_list = 0, sort_kind = 1, sort_name = 2 };
inline constexpr int max_tabs = 7;
inline constexpr uint32_t max_list_entries = 220;  // a longer list gives no rows

// One row of a list: an entry of the game's list, or a group heading. Rows own their strings
// and are moved, never copied, through a frame.
struct MenuRow {
    uint64_t entry = 0;        // the list entry widget (sign-extended)
    uint64_t item_record = 0;  // the entry's word +0x7C
    int32_t list_index = 0;
    int32_t tab = 0;
    int32_t category = 0;
    uint8_t heading = 0;
    std::string name;
    std::string name_lower;
    int32_t item_id = 0;
    int32_t value = 0;
    int32_t modifier = 0;
    uint64_t aux_record = 0;
    uint64_t holder_picture = 0;
    uint64_t marker_widget = 0;
    std::string stat_text;
    std::string count_text;
    uint8_t usable = 0;
};

// Every row of a list with the number of rows per tab and the first row of each tab (its
// index in `rows`, -1 when the tab has none). count[0] counts all rows.
struct MenuRows {
    std::vector<MenuRow> rows;
    std::array<int, max_tabs> count{};
    std::array<int, max_tabs> first{};
};

// The list data's entry array (word +0x18) and count (u16 +0x20); the selected index (u16).
inline constexpr uint32_t list_entries = 0x18, list_selected = 0x1E, list_count = 0x20;

// Builds one row per usable entry of `list_data` in `mode`. A list data that cannot be read,
// an unusable entry array or a list of more than 220 entries gives no rows.
void build_menu_rows(uint8_t* rdram, uint32_t list_data, int mode, MenuRows& out);

// The tab and group of an item type (the high byte of its id).
int item_tab(uint32_t type);
int item_category(uint32_t type);
// The tab (and group) of a spell school.
int spell_tab(uint32_t school);
// The group label of a row in `mode`.
const char* group_label(int mode, const MenuRow& row);
extern const char* const item_category_labels[16];
extern const char* const skill_labels[12];

// The sort a list gets: by kind with a shop or a trainer, list order in the character skills
// list, else the player's setting (clamped to 0..2).
int choose_sort(bool shop_or_trainer, bool character_skills, int setting);

// The rows of `tab` (all with `all_tabs` or on tab 0), moved out of `all`, sorted and with
// their group headings: the visible rows.
std::vector<MenuRow> visible_menu_rows(std::vector<MenuRow>&& all, int tab, bool all_tabs, int mode, int sort);

// Puts a heading before the first row and before each change of group, when the rows are
// sorted by kind and hold more than one group.
void insert_menu_headings(std::vector<MenuRow>& rows, int mode, int sort);

// ---- Sort ----

// Sorts rows in place, stably, in `mode` (0 list order, 1 kind then name, 2 name).
void sort_menu_rows(std::vector<MenuRow>& rows, const int& mode);
// Whether row a comes before row b in `mode`.
bool menu_row_precedes(const MenuRow& a, const MenuRow& b, int mode);

// Makes visible row `index` the game's selection: its list index goes to the list data's
// selected index, `index` to `selected_row` and its entry to `selected_entry`. A heading, an
// index outside the rows or a list data that cannot be written changes nothing.
void select_menu_row(const std::vector<MenuRow>& visible, uint8_t* rdram, uint32_t list_data, int& selected_row,
                     uint64_t& selected_entry, int index);

}  // namespace morva::menus_hud
