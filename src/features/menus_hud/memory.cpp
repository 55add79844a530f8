#include "local.h"

namespace morva::menus_hud {

namespace {
constexpr uint32_t weapon_table_word = 0x800E2B80, armour_table_word = 0x800E0C40;
// The tables' counts and arrays, at their console offsets.
constexpr uint32_t weapon_count = 0x03, weapon_array = 0x18, armour_count = 0x01, armour_array = 0x04;
constexpr uint32_t row_size = 52, row_id = 0x02;

ItemTable read_table(uint8_t* rdram, uint32_t word, uint32_t count_at, uint32_t array_at) {
    const uint32_t table = recomp::mem_u32(rdram, word);
    if (!valid_game_pointer(table)) return {};
    const uint32_t rows = recomp::mem_u32(rdram, table + array_at);
    const uint32_t count = recomp::mem_u8(rdram, table + count_at);
    if (count == 0 || !valid_game_pointer(rows) || rows + count * row_size > game_end) return {};
    return {rows, count};
}
}  // namespace

std::string game_string(uint8_t* rdram, uint32_t address, std::size_t most) {
    std::string s;
    if (address < game_start || address >= game_end) return s;
    for (uint32_t a = address; a < game_end && s.size() < most; a++) {
        const uint8_t c = recomp::mem_u8(rdram, a);
        if (c == 0) break;
        s += static_cast<char>(c);
    }
    return s;
}

ItemTable weapon_table(uint8_t* rdram) { return read_table(rdram, weapon_table_word, weapon_count, weapon_array); }
ItemTable armour_table(uint8_t* rdram) { return read_table(rdram, armour_table_word, armour_count, armour_array); }

uint32_t find_item_row(uint8_t* rdram, const ItemTable& table, uint16_t id) {
    for (uint32_t i = 0; i < table.count; i++) {
        const uint32_t row = table.rows + i * row_size;
        if (recomp::mem_u16(rdram, row + row_id) == id) return row;
    }
    return 0;
}

}  // namespace morva::menus_hud
