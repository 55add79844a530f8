// The better shops' stock built into the program: one entry per shop of the game's stock
// table, in the same order. Only the entries below are known here; the rest of the stock
// (and where in the shops' order these three lie) exists only on the Vantor Edition's
// cartridge. Every entry not held is marked missing, so the table is never applied (the step
// refuses a table whose shops do not match the game's) until the full stock is filled in.
#include <array>
#include <cstring>
#include <vector>

#include "saves_local.h"

namespace morva {
namespace {

struct StockSlot {
    uint16_t item;
    uint8_t bytes[3];
};
struct StockRow {
    uint16_t shop;
    bool complete;  // false: a placeholder of a row only partly known, treated as missing
    std::array<StockSlot, 10> slots;  // the first slots; the others are empty
};

constexpr StockSlot empty_slot = {0, {50, 2, 1}};

// PLACEHOLDER ROWS: the shop ids and stock of the Vantor Edition that are known without its
// cartridge. The row of shop 0x02A4 names only its first and last item (ten in all); its other
// eight are missing, so the row counts as missing.
constexpr StockRow known_rows[] = {
    {0x0202, true, {{{0x0112, {100, 0, 60}}}}},
    {0x0232, true, {{{0x0111, {100, 0, 2}}, {0x0112, {100, 0, 5}}}}},
    {0x02A4, false, {{{0x0D1D, {50, 6, 1}}, {}, {}, {}, {}, {}, {}, {}, {}, {0x072B, {50, 2, 1}}}}},
};

struct BuiltIn {
    std::array<uint8_t, better_shops_count * better_shops_entry_size> packed{};
    std::array<bool, better_shops_count> present{};
    BuiltIn() {
        for (uint32_t i = 0; i < better_shops_count; i++) {
            uint8_t* p = packed.data() + i * better_shops_entry_size;
            const StockRow* row = i < std::size(known_rows) ? &known_rows[i] : nullptr;
            present[i] = row != nullptr && row->complete;
            const uint16_t shop = row ? row->shop : 0;
            p[0] = static_cast<uint8_t>(shop);
            p[1] = static_cast<uint8_t>(shop >> 8);
            p += 2;
            for (uint32_t k = 0; k < 20; k++, p += 5) {
                const StockSlot s = row && k < row->slots.size() && row->slots[k].item != 0 ? row->slots[k] : empty_slot;
                p[0] = static_cast<uint8_t>(s.item);
                p[1] = static_cast<uint8_t>(s.item >> 8);
                std::memcpy(p + 2, s.bytes, 3);
            }
            // Slots 20 to 22 stay item 0.
        }
    }
};

const BuiltIn& built_in() {
    static const BuiltIn table;
    return table;
}

BetterShopsTable g_planted;
// The whole stock as the table would leave it in the game's memory, built once per table.
std::vector<uint8_t> g_image;

}  // namespace

BetterShopsTable better_shops_table() {
    if (g_planted.packed != nullptr) return g_planted;
    return {built_in().packed.data(), built_in().present.data()};
}

void set_better_shops_table(const BetterShopsTable& table) {
    g_planted = table;
    g_image.clear();
}

namespace saves {
// Each entry in the game's layout: the shop id, the 23 item ids, then the first 20 slots'
// first, second and third bytes (big-endian, as the game reads them). Only applied over a
// table with the same shop ids, so the image is the whole stock after the rewrite.
const std::vector<uint8_t>& better_shops_image() {
    if (!g_image.empty()) return g_image;
    const BetterShopsTable table = better_shops_table();
    g_image.assign(better_shops_count * better_shops_entry_size, 0);
    for (uint32_t i = 0; i < better_shops_count; i++) {
        const uint8_t* row = table.packed + i * better_shops_entry_size;
        uint8_t* e = g_image.data() + i * better_shops_entry_size;
        const auto put16 = [](uint8_t* at, const uint8_t* le) {
            at[0] = le[1];
            at[1] = le[0];
        };
        put16(e, row);
        for (uint32_t k = 0; k < 20; k++) {
            const uint8_t* slot = row + 2 + 5 * k;
            put16(e + 2 + 2 * k, slot);
            e[48 + k] = slot[2];
            e[68 + k] = slot[3];
            e[88 + k] = slot[4];
        }
        for (uint32_t k = 20; k < 23; k++) put16(e + 2 + 2 * k, row + 102 + 2 * (k - 20));
    }
    return g_image;
}
}  // namespace saves

}  // namespace morva
