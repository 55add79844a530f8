#include <algorithm>
#include <cstring>

#include "combat/combat.h"
#include "local.h"
#include "memory/memory.h"

namespace morva::menus_hud {

namespace {
constexpr uint32_t row_size = game::combat::weapon_size;
static_assert(game::combat::armour_size == row_size, "both item tables have rows of one size");

// A table as the game's own lookups read it: the header the table word points to, its count
// byte and its record array.
ItemTable read_table(uint8_t* rdram, uint32_t word, uint32_t count_at, uint32_t array_at) {
    const uint32_t table = read_u32(rdram, word);
    if (!game::mem::valid_game_pointer(table)) return {};
    const uint32_t rows = read_u32(rdram, table + array_at);
    const uint32_t count = read_u8(rdram, table + count_at);
    if (count == 0 || !game::mem::valid_game_pointer(rows) || rows + count * row_size > game::mem::game_end) return {};
    return {rows, count};
}
}  // namespace

std::string game_string(uint8_t* rdram, uint32_t address, std::size_t most) {
    std::string s;
    game_string_into(rdram, address, most, s);
    return s;
}

void game_string_into(uint8_t* rdram, uint32_t address, std::size_t most, std::string& out) {
    out.clear();
    if (address < game::mem::game_code_start || address >= game::mem::game_end) return;
    const uint64_t room = game::mem::game_end - address;
    const std::size_t limit = most < room ? most : static_cast<std::size_t>(room);
    // While no reads are being noted, the characters are read once, into a buffer on the stack.
    char buffer[256];
    // Whole aligned words are taken four characters at a time (the first character in the
    // word's top byte) until one holds a zero; the bytes before and after go one by one.
    if (!open_memory_reads && limit <= sizeof buffer) {
        std::size_t n = 0;
        const auto byte_at = [&](std::size_t i) { return static_cast<char>(recomp::mem_u8(rdram, address + static_cast<uint32_t>(i))); };
        for (char c; n < limit && ((address + n) & 3u) != 0;) {
            if ((c = byte_at(n)) == '\0') {
                out.assign(buffer, n);
                return;
            }
            buffer[n++] = c;
        }
        for (; n + 4 <= limit; n += 4) {
            const uint32_t w = recomp::mem_u32(rdram, address + static_cast<uint32_t>(n));
            if (((w - 0x01010101u) & ~w & 0x80808080u) != 0) break;  // a zero byte in it
            const uint32_t in_order = __builtin_bswap32(w);
            std::memcpy(buffer + n, &in_order, 4);
        }
        for (char c; n < limit && (c = byte_at(n)) != '\0';) buffer[n++] = c;
        out.assign(buffer, n);
        return;
    }
    std::size_t n = 0;
    while (n < limit && read_u8(rdram, address + static_cast<uint32_t>(n)) != 0) n++;
    out.resize(n);
    for (std::size_t i = 0; i < n; i++) out[i] = static_cast<char>(recomp::mem_u8(rdram, address + static_cast<uint32_t>(i)));
}

void note_read(uint32_t address, uint32_t size, uint32_t value) { open_memory_reads->note(address, size, value); }

bool MemoryReads::unchanged(uint8_t* rdram) const {
    for (const Read& r : reads_) {
        const uint32_t v = r.size == 4   ? recomp::mem_u32(rdram, r.address)
                           : r.size == 2 ? recomp::mem_u16(rdram, r.address)
                                         : recomp::mem_u8(rdram, r.address);
        if (v != r.value) return false;
    }
    return true;
}

ItemTable weapon_table(uint8_t* rdram) {
    return read_table(rdram, game::mem::weapon_table, game::mem::weapon_header::count, game::mem::weapon_header::rows);
}
ItemTable armour_table(uint8_t* rdram) {
    return read_table(rdram, game::mem::armour_table, game::mem::armour_header::count, game::mem::armour_header::rows);
}

uint32_t find_item_row(uint8_t* rdram, const ItemTable& table, uint16_t id) {
    for (uint32_t i = 0; i < table.count; i++) {
        const uint32_t row = table.rows + i * row_size;
        if (recomp::mem_u16(rdram, row + game::mem::database_row::id) == id) return row;
    }
    return 0;
}

void ItemTableIndex::build(uint8_t* rdram, const ItemTable& table) {
    by_id_.clear();
    by_id_.reserve(table.count);
    for (uint32_t i = 0; i < table.count; i++) {
        const uint32_t row = table.rows + i * row_size;
        by_id_.emplace_back(read_u16(rdram, row + game::mem::database_row::id), row);
    }
    // Stable, so that the first of equal ids stays first, as the game's own search finds it.
    std::stable_sort(by_id_.begin(), by_id_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

uint32_t ItemTableIndex::find(uint16_t id) const {
    const auto it = std::lower_bound(by_id_.begin(), by_id_.end(), id, [](const auto& e, uint16_t v) { return e.first < v; });
    return it != by_id_.end() && it->first == id ? it->second : 0;
}

}  // namespace morva::menus_hud
