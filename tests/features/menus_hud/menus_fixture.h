#pragma once
// The in-game menus on console memory: lists, entries, item, spell and skill records and the
// game's tables planted in game memory by each test (the cartridge's own are not here).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit.h"
#include "memory/records/databases.h"
#include "menus_hud/menus_hud.h"

namespace mhtest {

namespace mh = morva::menus_hud;

inline constexpr uint32_t kWeaponWord = 0x800E2B80, kArmourWord = 0x800E0C40, kClassNamesWord = 0x800E2FC4;
inline constexpr uint32_t kWeaponNumbers = 0x800E2B90, kArmourNumbers = 0x800E0C50;
inline constexpr uint32_t kScreenKind = 0x800D9550, kPartyWord = 0x800D9684;
inline constexpr uint32_t kGameEnd = 0x80E6A000;

// The weapon or armour table as the game's own lookups and item set-up read it: the header's
// row count (weapons +0x00; armour +0x02, after its two group counts), the row array (weapons
// +0x18, armour +0x04), 52-byte rows each with its u16 id at +0x00 and its name from +0x02
// ("Row <index>"), and the id-number list (each row's number). Nothing the game would take
// as a modifier or a spell. `put` gives zeroed game memory. Returns the row array.
template <typename Put>
uint32_t plant_item_table(Put put, bool weapon, const std::vector<uint16_t>& ids) {
    const auto n = static_cast<uint32_t>(ids.size());
    const uint32_t header = put(0x20), array = put(n * 52 + 4);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t row = array + i * 52;
        kit::w16(row, ids[i]);
        kit::write_string(row + 2, "Row " + std::to_string(i));
        for (const uint32_t none : {0x24u, 0x26u, 0x28u}) kit::w8(row + none, 0xFF);  // no modifiers, no spell
        kit::w8((weapon ? kWeaponNumbers : kArmourNumbers) + i, static_cast<uint8_t>(ids[i]));
    }
    if (weapon) {
        kit::w8(header, static_cast<uint8_t>(n));
        kit::w8(header + 1, static_cast<uint8_t>(n));  // one group holds them all
        kit::w32(header + 0x18, array);
    } else {
        kit::w8(header, static_cast<uint8_t>(n - n / 2));
        kit::w8(header + 1, static_cast<uint8_t>(n / 2));
        kit::w8(header + 2, static_cast<uint8_t>(n));
        kit::w32(header + 4, array);
    }
    kit::w32(weapon ? kWeaponWord : kArmourWord, header);
    return array;
}

class MenusTest : public kit::RdramTest {
protected:
    uint32_t next_ = 0x80400000;

    // Zeroed game memory for a fixture record.
    uint32_t put(uint32_t size) {
        const uint32_t a = next_;
        next_ += (size + 15u) & ~15u;
        return a;
    }
    uint32_t put_string(const std::string& s) {
        const uint32_t a = put(static_cast<uint32_t>(s.size()) + 1);
        kit::write_string(a, s);
        return a;
    }
    // An item, spell or skill record with its id and name.
    uint32_t record(uint16_t id, const std::string& name) {
        const uint32_t r = put(0x80);
        kit::w16(r, id);
        kit::w32(r + 4, put_string(name));
        return r;
    }
    // A list entry showing `rec`; for items the count and holder bytes.
    uint32_t entry(uint32_t rec, uint8_t count = 1, uint8_t holder = 0xFF) {
        const uint32_t e = put(0x90);
        kit::w32(e + 0x7C, rec);
        kit::w8(e + 0x80, count);
        kit::w8(e + 0x81, holder);
        return e;
    }
    // List data over these entries (count written as given).
    uint32_t list(const std::vector<uint32_t>& entries, int count = -1) {
        const uint32_t data = put(0x40);
        const uint32_t array = put(static_cast<uint32_t>(entries.size()) * 4 + 4);
        for (std::size_t i = 0; i < entries.size(); i++) kit::w32(array + static_cast<uint32_t>(i) * 4, entries[i]);
        kit::w32(data + game::mem::list_data::entries, array);
        kit::w16(data + game::mem::list_data::count, static_cast<uint16_t>(count < 0 ? entries.size() : count));
        return data;
    }
    // The weapon (or armour) table: rows of (id, number at the damage or protection byte).
    void table(bool weapon, const std::vector<std::pair<uint16_t, uint8_t>>& rows) {
        std::vector<uint16_t> ids;
        for (const auto& r : rows) ids.push_back(r.first);
        const uint32_t array = plant_item_table([this](uint32_t size) { return put(size); }, weapon, ids);
        for (std::size_t i = 0; i < rows.size(); i++)
            kit::w8(array + static_cast<uint32_t>(i) * 52 + (weapon ? game::mem::weapon_row::dice : game::mem::armour_row::protection),
                    rows[i].second);
    }
    mh::MenuRows build(uint32_t data, int mode) {
        mh::MenuRows rows;
        mh::build_menu_rows(rdram_, data, mode, rows);
        return rows;
    }
};

// A bare row for the sort and headings.
inline mh::MenuRow row(int index, const std::string& lower, int category = 0) {
    mh::MenuRow r;
    r.list_index = index;
    r.name = lower;
    r.name_lower = lower;
    r.category = category;
    r.entry = 0x80500000u + static_cast<uint32_t>(index) * 16;
    return r;
}

}  // namespace mhtest
