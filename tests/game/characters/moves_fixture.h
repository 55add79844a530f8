#pragma once
// Fixture for moving items between party members and the party inventory: the inventory
// fixture with a real party inventory, the equipment code's own add and remove functions,
// members with the skills to wield, the game's handler table over the six equip handlers and
// a refusal table, a fight record with combatants, the texts of learning from a scroll (each
// names its offset), the console's printf tables, and recording doubles for the combat code
// and the text box.
//
// Items: armour 0x0500..0x0503, shields 0x0600..0x0603, weapons 0x0700..0x0703 (all plain
// rows); other items by position in the other-item table (0 answers a miss): rings 0x0C01..
// 0x0C03, a cloak 0x0A01, scrolls 0x1101 and 0x1102, a wand 0x0D01.
#include <string>

#include "inventory_fixture.h"
#include "memory/memory.h"
#include "memory/records/text.h"

namespace chartest {

inline constexpr uint32_t kMoveFight = 0x800E0BF0;
inline constexpr uint32_t kMoveWidget = 0x80E10000;
inline constexpr uint32_t kRebuildModels = 0x80066AEC, kResetAction = 0x800610C0, kSelectItem = 0x8006670C;
inline constexpr uint32_t kEquipArmourAt = 0x8007561C, kEquipShieldAt = 0x80075774, kEquipWeaponAt = 0x800758CC,
                          kEquipWornAt = 0x80075B44, kEquipTwoAt = 0x80075B18, kEquipSpellAt = 0x80075A58;
inline constexpr uint16_t kRing = 0x0C01, kRing2 = 0x0C02, kRing3 = 0x0C03, kCloak = 0x0A01, kScroll = 0x1101,
                          kScroll2 = 0x1102, kWand = 0x0D01;
// Positions of the other items in their table.
inline constexpr uint32_t kRingRow = 1, kCloakRow = 4, kScrollRow = 5, kScroll2Row = 6, kWandRow = 7;

class MovesTest : public InventoryTest {
protected:
    MovesTest() { real_equipment_ = true; }
    void SetUp() override {
        InventoryTest::SetUp();
        set_all_caps(255);
        plain_rows(plant(kArmour, {0, 1, 2, 3}), 5, 52, {0x24, 0x26, 0x28, 0x2B});
        plain_rows(plant(kWeapon, {0, 1, 2, 3}), 5, 52, {0x24, 0x26, 0x28, 0x2B});
        misc_ = plant_misc({0x0C00, kRing, kRing2, kRing3, kCloak, kScroll, kScroll2, kWand});
        plain_rows(misc_, 9, 48, {0x21, 0x23, 0x25, 0x28});
        kit::w8(game::mem::lone_weapon, 0x0F);  // the fixed weapon 0x070F, which no test holds unless it says
        inv_ = new_inventory();
        kit::w32(party_ + game::mem::party::inventory, inv_);
        // The handler table by kind, and the refusal table {0 -> 0, 1 -> 4, 2 -> 5, 3 -> 3}.
        const std::pair<uint8_t, uint32_t> handlers[] = {{5, kEquipArmourAt},  {6, kEquipShieldAt},
                                                         {7, kEquipWeaponAt},  {12, kEquipWornAt},
                                                         {10, kEquipTwoAt},    {17, kEquipSpellAt}};
        uint32_t row = game::mem::equip_handlers;
        for (auto [kind, handler] : handlers) {
            kit::w8(row, kind);
            kit::w32(row + 4, 0x1000u + kind);
            kit::w32(row + 8, handler);
            row += 12;
        }
        kit::w8(row, 0xFF);
        kit::write_bytes(game::mem::refusal_pairs, "\x00\x00\x01\x04\x02\x05\x03\x03\xff", 9);
        fight_ = kit::alloc(0x5400);
        kit::w32(kMoveFight, fight_);
        rec().at(kRebuildModels, "RebuildCombatantModels", 1);
        rec().at(kResetAction, "ResetCombatantAction", 1);
        rec().at(kSelectItem, "SelectCombatItem", 3);
        rec().at(game::fn::NewTextWidget, "NewTextWidget", 5, [this](uint8_t*, recomp_context* ctx) {
            shown_.push_back(kit::read_string(kit::arg_u32(ctx, 0)));
            return kMoveWidget;
        });
        kit::plant_printf_tables();
        const uint32_t texts = kit::alloc(0x800);
        for (uint32_t at : {game::mem::main_texts::not_wizard, game::mem::main_texts::known, game::mem::main_texts::rank_low, game::mem::main_texts::wrong_school, game::mem::main_texts::learned}) {
            char name[32];
            std::snprintf(name, sizeof name, at == game::mem::main_texts::known ? "T%X %%s" : at == game::mem::main_texts::learned ? "T%X %%s %%s" : "T%X",
                          at);
            kit::w32(texts + at, kit::alloc_string(name));
        }
        kit::w32(game::mem::text_table, texts);
        kit::write_string(game::mem::no_spell_text, "no spell");
    }

    // A member in party slot n: Strength 10, Intelligence 10, the Bite and Shield skills at 1,
    // an empty worn list of 12, an empty spell list.
    uint32_t member(uint32_t n, uint16_t id = 0x0201) {
        Stats v;
        v.base = v.current = v.trained = v.persistent = {10, 10, 10, 10, 10, 10, 10};
        const uint32_t c = new_character(v);
        kit::w16(c, id);
        kit::w32(c + game::mem::character::name, kit::alloc_string("Aldis"));
        const uint32_t skills = kit::alloc(48);
        kit::w8(skills + 0x24, 1);
        kit::w8(skills + 0x2F, 1);
        kit::w32(c + game::mem::character::skills, skills);
        kit::w32(c + game::mem::character::armour, kit::alloc(8));
        kit::w32(c + game::mem::character::experience, kit::alloc(16));
        const uint32_t list = kit::alloc(8);
        kit::call(game::ItemListInit, list, 12);
        kit::w32(c + game::mem::character::worn, list);
        const uint32_t spells = kit::alloc(8);
        kit::w32(c + game::mem::character::spells, spells);
        kit::w32(party_ + 4 * n, c);
        return c;
    }
    // n of an id into the inventory, with the stack's modifier set to {code, amount} when
    // code >= 0. Gives the stack.
    uint32_t give(uint16_t id, int32_t n = 1, int code = -1, int8_t amount = 0) {
        EXPECT_EQ(vcall(inv_, ch::slot::add, id, n).u32(), 1u) << std::hex << id;
        const uint32_t s = stack(id);
        if (code >= 0) {
            if (kit::r32(s + game::mem::item_base::modifier) == 0) kit::w32(s + game::mem::item_base::modifier, heap_.make(2, game::mem::item_base_tag));
            kit::w8(kit::r32(s + game::mem::item_base::modifier), static_cast<uint8_t>(code));
            kit::w8(kit::r32(s + game::mem::item_base::modifier) + 1, static_cast<uint8_t>(amount));
        }
        return s;
    }
    uint32_t stack(uint16_t id) const {
        const int32_t i = vcall(inv_, ch::slot::find, id).s32();
        return i < 0 ? 0 : vcall(inv_, ch::slot::entry, i).u32();
    }
    int32_t held(uint16_t id) const {
        const uint32_t s = stack(id);
        return s == 0 ? 0 : kit::rs32(s + 0x14);
    }
    int32_t index_of(uint16_t id) const { return vcall(inv_, ch::slot::find, id).s32(); }
    static std::pair<int, int> modifier(uint32_t item) {
        const uint32_t m = kit::r32(item + game::mem::item_base::modifier);
        return m == 0 ? std::pair{-1, 0} : std::pair{int(kit::r8(m)), int(kit::rs8(m + 1))};
    }
    static int charges(uint32_t item) {
        const uint32_t charge = kit::r32(item + game::mem::item_base::charge);
        return charge == 0 ? -1 : kit::r8(charge + 4);
    }
    static uint32_t weapon(uint32_t c) { return kit::r32(c + game::mem::character::weapon); }
    static uint32_t armour(uint32_t c) { return kit::r32(kit::r32(c + game::mem::character::armour)); }
    static uint32_t shield(uint32_t c) { return kit::r32(kit::r32(c + game::mem::character::armour) + 4); }
    static uint32_t worn(uint32_t c, uint32_t j) { return kit::r32(kit::r32(kit::r32(c + game::mem::character::worn)) + 4 * j); }
    static uint32_t worn_count(uint32_t c) { return kit::r8(kit::r32(c + game::mem::character::worn) + 4); }
    static uint16_t id_of(uint32_t item) { return item == 0 ? 0 : kit::r16(item); }
    // Puts an item on a member through the equipment code.
    static void put_on(uint32_t c, uint16_t id) {
        switch (id >> 8) {
        case 5: kit::call(game::CharacterAddArmour, c, id, 0); break;
        case 6: kit::call(game::CharacterAddShield, c, id, 0); break;
        case 7: kit::call(game::CharacterAddWeapon, c, id, 0); break;
        default: kit::call(game::CharacterAddWornItem, c, id, 0); break;
        }
    }
    // Every item the party has: inventory quantities plus what the members have on.
    uint32_t items() const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < game::mem::item_container::inventory_capacity; i++) n += static_cast<uint32_t>(quantity(inv_, i));
        for (uint32_t s = 0; s < 4; s++) {
            const uint32_t c = kit::r32(party_ + 4 * s);
            if (c == 0) continue;
            n += (weapon(c) != 0) + (armour(c) != 0) + (shield(c) != 0);
            for (uint32_t j = 0; j < 12; j++) n += worn(c, j) != 0;
        }
        return n;
    }
    // The heap in use: blocks and bytes.
    std::pair<size_t, uint32_t> heap_use() const {
        uint32_t bytes = 0;
        for (const auto& [block, b] : heap_.live()) bytes += b.size;
        return {heap_.live().size(), bytes};
    }
    uint32_t combatant(uint32_t slot) {
        const uint32_t k = kit::alloc(0x48);
        kit::w8(k + 0x25, 3);
        kit::w32(fight_ + game::mem::combat_state::combatants + 4 * slot, k);
        return k;
    }
    void set_mode(uint8_t mode) { kit::w8(game::mem::fight_state, mode); }

    uint32_t inv_ = 0, fight_ = 0;
    std::vector<std::string> shown_;
};

}  // namespace chartest
