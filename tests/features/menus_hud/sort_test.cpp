// The three sort orders with their tie-breaks, and selecting a sorted row for the game.
#include "menus_fixture.h"

namespace mhtest {
namespace {

std::vector<int> order(std::vector<mh::MenuRow> rows, int mode) {
    mh::sort_menu_rows(rows, mode);
    std::vector<int> out;
    for (const auto& r : rows) out.push_back(r.list_index);
    return out;
}

TEST(MenuSort, Orders) {
    const std::string high = "\xC4rger";
    struct Case { const char* what; std::vector<mh::MenuRow> rows; int mode; std::vector<int> want; };
    const std::vector<Case> cases = {
        {"list order", {row(2, "b"), row(0, "c"), row(1, "a")}, mh::sort_list, {0, 1, 2}},
        {"equal names keep list order", {row(3, "sword"), row(1, "sword"), row(2, "axe")}, mh::sort_name, {2, 1, 3}},
        {"a prefix first", {row(0, "axes"), row(1, "axe")}, mh::sort_name, {1, 0}},
        {"high bytes after ascii", {row(0, high), row(1, "zz"), row(2, "a")}, mh::sort_name, {2, 1, 0}},
        {"high bytes after ascii by kind", {row(0, high, 4), row(1, "zz", 4)}, mh::sort_kind, {1, 0}},
        {"group before name", {row(0, "aaa", 15), row(1, "zzz", 0), row(2, "bbb", 0)}, mh::sort_kind, {2, 1, 0}},
        {"signed groups", {row(0, "a", 1), row(1, "a", -1)}, mh::sort_kind, {1, 0}},
        {"empty names", {row(1, ""), row(0, "")}, mh::sort_name, {0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(order(c.rows, c.mode), c.want) << c.what;
}

TEST_F(MenusTest, SwordAndSwordKeepListOrder) {
    const uint32_t a = record(0x0701, "Sword"), b = record(0x0701, "sword");
    mh::MenuRows rows = build(list({entry(b), entry(a), entry(b)}), mh::mode_items);
    for (int mode : {0, 1, 2}) EXPECT_EQ(order(rows.rows, mode), (std::vector<int>{0, 1, 2})) << mode;
}

TEST_F(MenusTest, SelectRow) {
    std::vector<mh::MenuRow> visible;
    visible.push_back(row(0, "Weapons"));
    visible[0].heading = 1;
    visible.push_back(row(7, "axe"));
    visible.push_back(row(3, "bow"));
    const uint32_t data = list({});
    kit::w16(data + game::mem::list_data::highlight, 9);
    int selected = -5;
    uint64_t entry_cell = 1;
    for (int index : {-1, 0, 3, 100}) {
        mh::select_menu_row(visible, rdram_, data, selected, entry_cell, index);
        EXPECT_EQ(kit::r16(data + game::mem::list_data::highlight), 9) << index;
        EXPECT_EQ(selected, -5);
        EXPECT_EQ(entry_cell, 1u);
    }
    mh::select_menu_row(visible, rdram_, 0x80000001, selected, entry_cell, 2);
    EXPECT_EQ(selected, -5);
    mh::select_menu_row(visible, rdram_, data, selected, entry_cell, 2);
    EXPECT_EQ(kit::r16(data + game::mem::list_data::highlight), 3);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(entry_cell, visible[2].entry);
}

}  // namespace
}  // namespace mhtest
