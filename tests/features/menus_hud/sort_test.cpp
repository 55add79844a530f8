// The three sort orders with their tie-breaks, and selecting a sorted row for the game.
#include <algorithm>
#include <iterator>

#include "menus_fixture.h"

namespace mhtest {
namespace {

// Sorted rows are checked here by their positions in the game's list. The helper takes its rows by
// value, sorts that copy and returns the list_index sequence, so a case can name its result as
// plain integers. A second test sorts generated rows twice, once through menu_row_precedes, and
// compares row identities. The last two tests use the fixture's game memory, where selecting a row
// writes the highlight, the selected index and the entry cell together or leaves all three alone.
std::vector<int> order(std::vector<mh::MenuRow> rows, int mode) {
    mh::sort_menu_rows(rows, mode);
    std::vector<int> out;
    for (const auto& r : rows) out.push_back(r.list_index);
    return out;
}

TEST(MenuSort, Orders) {
    const std::string high = "\xC4rger";
    struct Case { const char* what; std::vector<mh::MenuRow> rows; int mode; std::vector<int> want; };
    // In "group before name", rows 1 and 2 share group 0 and sort as bbb, zzz, and group 15 comes
    // last although its name is aaa, which gives 2, 1, 0. Group -1 must come before 1, so groups
    // compare as signed numbers; bytes from 0x80 up must compare as unsigned.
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

// The sort takes its comparisons from a key of each row (the group, the name's first eight
// bytes as one word); its order is the order menu_row_precedes gives, on names that share
// their first eight bytes or fewer, end inside or after them, hold high bytes or a zero byte,
// and on repeated list positions.
TEST(MenuSort, KeyedOrderIsTheRowComparisonsOrder) {
    // The explicit lengths keep the zero byte in the two names built with std::string; a plain
    // literal would end at "ab".
    const std::string stems[] = {"", "a", "ab", std::string("ab\0", 3), std::string("ab\0c", 4), "abcdefg", "abcdefgh",
                                 "abcdefghi", "abcdefgha", "abcdefgh\xC4", "\xC4rger", "longsword", "longswords", "zz"};
    uint32_t lcg = 7;
    const auto next = [&](uint32_t n) {
        // The fixed seed repeats the same draws in each run. The low eight bits are dropped
        // because they cycle quickly in such a generator. The first state is 1025555898; shifted
        // it is 4006077, and modulo 14 that picks stem 5, "abcdefg".
        lcg = lcg * 1664525u + 1013904223u;
        return (lcg >> 8) % n;
    };
    std::vector<mh::MenuRow> rows;
    for (int i = 0; i < 120; i++) {
        std::string name = stems[next(std::size(stems))];
        if (next(3) == 0) name += static_cast<char>('a' + next(3));
        rows.push_back(row(static_cast<int>(next(40)), name, static_cast<int>(next(4)) - 1));
        rows.back().entry = 0x80600000u + 16u * static_cast<uint32_t>(i);  // which row this is
    }
    for (int mode : {mh::sort_list, mh::sort_kind, mh::sort_name}) {
        SCOPED_TRACE(mode);
        std::vector<mh::MenuRow> plain = rows;
        // A stable sort keeps fully equal rows in the order they were built, so comparing entries
        // below also demands that of sort_menu_rows.
        std::stable_sort(plain.begin(), plain.end(),
                         [mode](const mh::MenuRow& a, const mh::MenuRow& b) { return mh::menu_row_precedes(a, b, mode); });
        std::vector<mh::MenuRow> keyed = rows;
        mh::sort_menu_rows(keyed, mode);
        ASSERT_EQ(keyed.size(), plain.size());
        for (std::size_t k = 0; k < keyed.size(); k++) {
            EXPECT_EQ(keyed[k].entry, plain[k].entry) << "row " << k;
            EXPECT_EQ(keyed[k].name_lower, plain[k].name_lower) << "row " << k;
        }
    }
}

TEST_F(MenusTest, SwordAndSwordKeepListOrder) {
    const uint32_t a = record(0x0701, "Sword"), b = record(0x0701, "sword");
    // If case counted, "Sword" would sort before "sword" and the name order would be 1, 0, 2.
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
    // None of these may select: -1 is below the range, 0 is the heading, and 3 and 100 are past
    // the last row.
    for (int index : {-1, 0, 3, 100}) {
        mh::select_menu_row(visible, rdram_, data, selected, entry_cell, index);
        EXPECT_EQ(kit::r16(data + game::mem::list_data::highlight), 9) << index;
        EXPECT_EQ(selected, -5);
        EXPECT_EQ(entry_cell, 1u);
    }
    mh::select_menu_row(visible, rdram_, 0x80000001, selected, entry_cell, 2);
    EXPECT_EQ(selected, -5);
    mh::select_menu_row(visible, rdram_, data, selected, entry_cell, 2);
    // The highlight takes the row's list_index, 3, while selected takes its place among the
    // visible rows, 2.
    EXPECT_EQ(kit::r16(data + game::mem::list_data::highlight), 3);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(entry_cell, visible[2].entry);
}

}  // namespace
}  // namespace mhtest
