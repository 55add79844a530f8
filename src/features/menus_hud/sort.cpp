#include <algorithm>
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
    std::stable_sort(order.begin(), order.end(),
                     [&rows, mode](uint32_t a, uint32_t b) { return menu_row_precedes(rows[a], rows[b], mode); });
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
