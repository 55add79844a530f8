// Damaged spell lists (from a damaged save): 0 to 255 slots with empty entries. The openers'
// 59 spell flags are never written past, positions past them are never offered, and opening
// and closing the spell menu touches nothing outside the screens' own records.
#include <gtest/gtest.h>

#include "menus_fixture.h"
#include "memory/memory.h"

namespace menustest {
namespace {

class MenusBadInputTest : public MenusTest {};

TEST_F(MenusBadInputTest, SpellListsOfAnyLengthWithEmptyEntries) {
    for (uint32_t slots : {0u, 1u, 3u, 58u, 59u, 60u, 64u, 100u, 200u, 255u}) {
        SCOPED_TRACE(slots);
        std::vector<uint32_t> spells;
        uint32_t offered = 0;
        for (uint32_t i = 0; i < slots; i++) {
            const bool empty = i % 3 == 1;
            spells.push_back(empty ? 0 : spell(static_cast<uint8_t>(i), "s" + std::to_string(i), static_cast<uint8_t>(i % 7)));
            if (!empty && i < 59) offered++;
        }
        set_spells(me(), spells);
        // The flags with guard words on both sides.
        const uint32_t block = kit::alloc(8 + 59 + 13);
        const uint32_t flags = block + 8;
        for (uint32_t g = 0; g < 8; g++) kit::w8(block + g, 0xA5);
        for (uint32_t g = 0; g < 13; g++) kit::w8(flags + 59 + g, 0xA5);
        EXPECT_EQ(kit::call(game::FindCastableSpells, flags).u32(), offered != 0 ? 1u : 0u);
        for (uint32_t g = 0; g < 8; g++) EXPECT_EQ(kit::r8(block + g), 0xA5u);
        for (uint32_t g = 0; g < 13; g++) EXPECT_EQ(kit::r8(flags + 59 + g), 0xA5u);
        // Pairs collected from a list longer than the flags stop at them.
        for (uint32_t i = 0; i < 59; i++) kit::w8(flags + i, 1);
        const uint32_t pairs = kit::alloc(8 * 59 + 16);
        for (uint32_t g = 0; g < 16; g++) kit::w8(pairs + 8 * 59 + g, 0xA5);
        EXPECT_EQ(kit::call(game::CollectMenuSpells, flags, pairs, me()).u32(), offered);
        for (uint32_t g = 0; g < 16; g++) EXPECT_EQ(kit::r8(pairs + 8 * 59 + g), 0xA5u);

        // The whole menu: the rows offered, the remembered rows beside untouched.
        kit::w8(game::mem::menus_last_spell_row - 1, 0x5A);
        kit::w8(game::mem::menus_last_spell_row + 4, 0x5B);
        kit::w8(game::mem::fight_state, 1);
        kit::w32(game::mem::menus_open_widget, 0);
        kit::call(game::can_Combat_C_vert, event(C_DOWN, C_DOWN));
        const uint32_t screen = open_widget();
        if (offered == 0) {
            EXPECT_EQ(count("NewTextWidget"), 1u);
        } else {
            ASSERT_NE(screen, 0u);
            EXPECT_EQ(rows_in(screen), offered);
        }
        kit::call(game::CloseCombatMenu);
        EXPECT_EQ(kit::r8(game::mem::menus_last_spell_row - 1), 0x5Au);
        EXPECT_EQ(kit::r8(game::mem::menus_last_spell_row + 4), 0x5Bu);
        rec().clear();
    }
}

TEST_F(MenusBadInputTest, PotionKindsAboveSixteenNeverWritePastTheTable) {
    for (uint32_t kind = 0; kind < 256; kind += 17) drinkable_.insert(kind);
    for (uint32_t i = 0; i < 252; i++) hold(i, static_cast<uint16_t>(0x1000 + i));
    const uint32_t table = kit::alloc(4 * 17 + 32);
    for (uint32_t g = 0; g < 8; g++) kit::w32(table + 68 + 4 * g, 0xA5A5A5A5);
    kit::call(game::FindUsablePotions, table);
    for (uint32_t g = 0; g < 8; g++) EXPECT_EQ(kit::r32(table + 68 + 4 * g), 0xA5A5A5A5u);
    for (uint32_t k = 0; k < 17; k++) EXPECT_EQ(kit::rs32(table + 4 * k), -1) << k;  // 0 and 17+ only
}

}  // namespace
}  // namespace menustest
