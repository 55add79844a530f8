#pragma once
// Fixture for the item containers: the character fixture with the four container tables built
// over the real functions where the game data has them, the party inventory's three id lists
// and flag numbers (counted ids 0x0D00 + p, flagged ids 0x0E00 + p with flags A 1000 + p and
// B 2000 + p, unique ids 0x0F00 + p), the bag's refused weapon 0x0742, and item tables whose
// rows make no blocks (armour, weapons, other items, potion names), except the other-item rows
// a test sets.
#include "character_fixture.h"
#include "memory/memory.h"

namespace chartest {

inline constexpr uint16_t kCounted = 0x0D00, kFlagged = 0x0E00, kUnique = 0x0F00;
inline constexpr uint16_t kFlagEver = 1000, kFlagHeld = 2000;
inline constexpr uint8_t kRefusedWeapon = 0x42;
inline constexpr uint32_t kInventoryBits = 5612;

class InventoryTest : public CharacterTest {
protected:
    void SetUp() override {
        CharacterTest::SetUp();
        plant_container_vtables();
        for (uint16_t p = 0; p < 80; p++) kit::w16(game::mem::counted_ids + 2 * p, static_cast<uint16_t>(kCounted + p));
        for (uint16_t p = 0; p < 31; p++) {
            kit::w16(game::mem::flagged_ids + 2 * p, static_cast<uint16_t>(kFlagged + p));
            kit::w16(game::mem::flag_ever + 2 * p, static_cast<uint16_t>(kFlagEver + p));
            kit::w16(game::mem::flag_held + 2 * p, static_cast<uint16_t>(kFlagHeld + p));
        }
        for (uint16_t p = 0; p < 13; p++) kit::w16(game::mem::unique_ids + 2 * p, static_cast<uint16_t>(kUnique + p));
        kit::w8(game::mem::bag_refused, kRefusedWeapon);
        plain_rows(plant(kArmour, {0, 1}), 3, 52, {0x24, 0x26, 0x28, 0x2B});
        plain_rows(plant(kWeapon, {0, 1}), 3, 52, {0x24, 0x26, 0x28, 0x2B});
        misc_ = plant_misc({0x0C00, 0x0C01, 0x0C02, 0x0C03});
        plain_rows(misc_, 5, 48, {0x21, 0x23, 0x25, 0x28});
        kit::w32(game::mem::potion_names, kit::alloc(4 * 256));
    }
    // Rows whose modifier and spell bytes say none.
    static void plain_rows(uint32_t rows, uint32_t n, uint32_t size, std::initializer_list<uint32_t> none) {
        for (uint32_t r = 0; r < n; r++)
            for (uint32_t at : none) kit::w8(rows + size * r + at, 0xFF);
    }
    // The other-item row of 0x0C0n: a spell charge (charges c) and/or a modifier {code, amount}.
    void misc_row(uint32_t n, int spell_charges, int code = -1, int8_t amount = 0) {
        const uint32_t row = misc_ + 48 * n;
        kit::w8(row + 0x25, spell_charges < 0 ? 0xFF : 0);
        kit::w8(row + 0x26, static_cast<uint8_t>(spell_charges));
        kit::w8(row + 0x21, code < 0 ? 0xFF : static_cast<uint8_t>(code));
        kit::w8(row + 0x22, static_cast<uint8_t>(amount));
    }

    // A new container in fixture memory.
    static uint32_t new_inventory() {
        return kit::call(game::NewPartyInventory, kit::alloc(game::mem::item_container::inventory_size)).u32();
    }
    static uint32_t new_bag() { return kit::call(game::NewGameObject, kit::alloc(game::mem::item_container::bag_size)).u32(); }

    static uint32_t entry(uint32_t container, uint32_t i) { return container + 4 + 24 * i; }
    static int32_t quantity(uint32_t container, uint32_t i) { return kit::rs32(entry(container, i) + 0x14); }
    static uint16_t id_at(uint32_t container, uint32_t i) { return kit::r16(entry(container, i)); }
    static int32_t inventory_count(uint32_t inventory) { return kit::rs32(inventory + game::mem::item_container::inventory_count); }
    static int32_t bag_count(uint32_t bag) { return kit::rs32(bag + game::mem::item_container::bag_count); }

    bool flag(uint32_t n) const { return flags_.count(n) != 0; }

    uint32_t misc_ = 0;
};

}  // namespace chartest
