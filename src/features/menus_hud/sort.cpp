#include <algorithm>
#include <cstdint>
#include <cstring>

#include "local.h"

namespace morva::menus_hud {

namespace {
// Byte-wise over the shorter length as unsigned bytes; the shorter first when one starts the
// other. Negative, zero or positive.
int compare_names(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);  // memcmp compares unsigned bytes
    if (c != 0) return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// A row's place in the sort, gathered once so that a comparison reads one small record: the
// group, the first eight bytes of the lower-cased name as a big-endian word (zeros past its
// end) and the list position. Where two words differ, the first byte that differs is the one
// compare_names would stop at, or a name ended there and is the shorter; where they are equal
// the whole names decide.
struct SortKey {
    int32_t category;
    int32_t list_index;
    uint64_t prefix;
    const std::string* name;
    uint32_t row;
};

uint64_t name_prefix(const std::string& s) {
    uint64_t w = 0;
    const std::size_t n = std::min<std::size_t>(s.size(), 8);
    for (std::size_t i = 0; i < n; i++) w |= static_cast<uint64_t>(static_cast<unsigned char>(s[i])) << (56 - 8 * i);
    return w;
}

// menu_row_precedes on keys.
bool key_precedes(const SortKey& a, const SortKey& b, int mode) {
    if (mode == sort_kind && a.category != b.category) return a.category < b.category;
    if (mode != sort_list) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const int c = compare_names(*a.name, *b.name);
        if (c != 0) return c < 0;
    }
    return a.list_index < b.list_index;
}
}  // namespace

bool menu_row_precedes(const MenuRow& a, const MenuRow& b, int mode) {
    if (mode == sort_kind && a.category != b.category) return a.category < b.category;
    if (mode != sort_list) {
        const int c = compare_names(a.name_lower, b.name_lower);
        if (c != 0) return c < 0;
    }
    return a.list_index < b.list_index;
}

void sort_menu_row_order(const std::vector<MenuRow>& rows, std::vector<uint32_t>& order, int mode) {
    std::vector<SortKey> keys;
    keys.reserve(order.size());
    for (uint32_t i : order) {
        const MenuRow& r = rows[i];
        keys.push_back({r.category, r.list_index, mode != sort_list ? name_prefix(r.name_lower) : 0, &r.name_lower, i});
    }
    std::stable_sort(keys.begin(), keys.end(), [mode](const SortKey& a, const SortKey& b) { return key_precedes(a, b, mode); });
    for (std::size_t k = 0; k < keys.size(); k++) order[k] = keys[k].row;
}

void sort_menu_rows(std::vector<MenuRow>& rows, const int& mode) {
    std::vector<uint32_t> order(rows.size());
    for (uint32_t i = 0; i < order.size(); i++) order[i] = i;
    sort_menu_row_order(rows, order, mode);
    std::vector<MenuRow> sorted;
    sorted.reserve(rows.size());
    for (uint32_t i : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

void select_menu_row(const std::vector<MenuRow>& visible, uint8_t* rdram, uint32_t list_data, int& selected_row,
                     uint64_t& selected_entry, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= visible.size()) return;
    const MenuRow& row = visible[static_cast<std::size_t>(index)];
    if (row.heading != 0 || !game::mem::valid_game_pointer(list_data)) return;
    recomp::mem_u16(rdram, list_data + game::mem::list_data::highlight) = static_cast<uint16_t>(row.list_index);
    selected_row = index;
    selected_entry = row.entry;
}

}  // namespace morva::menus_hud
