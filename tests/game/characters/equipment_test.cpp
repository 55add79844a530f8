// Equipment on a character: who may use a weapon or worn item (and in which order the tests
// run), the modifiers an item applies while on (statistic, skill, the armour's Dexterity and
// Stealth, the worn item's experience bytes and lasting effect) and gives back when taken
// off, and the lookups of the equipment screen.
#include "character_fixture.h"
#include "memory/memory.h"

namespace chartest {
namespace {

constexpr uint32_t kEqSingled = 0x800E28E2, kEqSingledWeapon = 0x800E2BD2;
constexpr uint32_t kEqStr = 4, kEqDex = 2, kEqEnd = 3, kEqStealth = 7, kEqDiplomat = 1;

class EquipmentTest : public CharacterTest {
protected:
    EquipmentTest() { real_equipment_ = true; }
    void SetUp() override {
        CharacterTest::SetUp();
        set_all_caps(255);
        // Armour 0x0501 (row 1), 0x0502 (row 2), shield 0x0603 (row 3); weapons 0x0701..0x0703
        // (rows 1..3); rings 0x0C01 (row 1), 0x0C02 (row 2).
        armour_ = plant(kArmour, {0, 1, 2, 3});
        weapons_ = plant(kWeapon, {0, 1, 2, 3});
        general_ = plant_misc({0x0C00, 0x0C01, 0x0C02});
        for (uint32_t r = 0; r < 4; r++) {
            plain_row(armour_ + 52 * r, 0x24, 0x26, 0x28, 0x2B, 0x2D);
            plain_row(weapons_ + 52 * r, 0x24, 0x26, 0x28, 0x2B, 0x2D);
        }
        for (uint32_t r = 0; r < 3; r++) plain_row(general_ + 48 * r, 0x21, 0x23, 0x25, 0x28, 0x2A);
        kit::w8(kEqSingled, 0x77);
        kit::w8(kEqSingledWeapon, 0x02);
    }
    // A row with no modifiers, spell, effect or factor.
    static void plain_row(uint32_t row, uint32_t modifier, uint32_t modifier2, uint32_t spell, uint32_t effect,
                          uint32_t factor) {
        for (uint32_t at : {modifier, modifier2, spell, effect}) kit::w8(row + at, 0xFF);
        kit::w8(row + factor, 0);
    }
    uint32_t armour_row(uint32_t r) const { return armour_ + 52 * r; }
    uint32_t weapon_row(uint32_t r) const { return weapons_ + 52 * r; }
    uint32_t general_row(uint32_t r) const { return general_ + 48 * r; }

    // A character (id 0x02xx) with these base and current statistics, skill ranks and levels
    // (all 0 unless given), empty hands, body and worn list.
    uint32_t character(uint16_t id, std::array<uint8_t, 7> stats) {
        Stats v;
        v.base = v.current = v.trained = v.persistent = stats;
        const uint32_t c = new_character(v);
        kit::w16(c, id);
        kit::w32(c + game::mem::character::skills, kit::alloc(48));
        kit::w32(c + game::mem::character::armour, kit::alloc(8));
        kit::w32(c + game::mem::character::experience, kit::alloc(16));
        const uint32_t list = kit::alloc(8);
        kit::call(game::ItemListInit, list, 12);
        kit::w32(c + game::mem::character::worn, list);
        return c;
    }
    static void skill(uint32_t c, uint32_t i, int8_t rank, int8_t level) {
        const uint32_t k = kit::r32(c + game::mem::character::skills);
        kit::w8(k + i, static_cast<uint8_t>(rank));
        kit::w8(k + 0x18 + i, static_cast<uint8_t>(level));
    }
    static int8_t level_of(uint32_t c, uint32_t i) { return kit::rs8(kit::r32(c + game::mem::character::skills) + 0x18 + i); }
    static uint8_t current_of(uint32_t c, uint32_t i) { return kit::r8(kit::r32(c + game::mem::character::stats) + 0x15 + i); }
    static uint8_t base_of(uint32_t c, uint32_t i) { return kit::r8(kit::r32(c + game::mem::character::stats) + 0x0E + i); }
    // A character with Strength 10, the Bite and Shield skills, weapon 0x0701, this armour and
    // shield 0x0603.
    uint32_t dressed(uint16_t armour) {
        const uint32_t c = character(0x0201, {0, 0, 0, 0, 10, 0, 0});
        kit::w8(kit::r32(c + game::mem::character::skills) + 0x24, 1);
        kit::w8(kit::r32(c + game::mem::character::skills) + 0x2F, 1);
        kit::call(game::CharacterAddWeapon, c, 0x0701, 0);
        kit::call(game::CharacterAddArmour, c, armour, 0);
        kit::call(game::CharacterAddShield, c, 0x0603, 0);
        return c;
    }
    // Gives back the worn list (the rest of the character is fixture memory).
    static void release(uint32_t c) {
        kit::call(game::CharacterRemoveAllItems, c);
        kit::call(game::ItemListFree, kit::r32(c + game::mem::character::worn));
    }

    uint32_t armour_ = 0, weapons_ = 0, general_ = 0;
};

TEST_F(EquipmentTest, WhoMayWieldAWeapon) {
    // Weapon 1 needs Strength 12 and the Sword skill (8); weapon 2 is the singled-out one's.
    for (uint32_t r : {1u, 2u, 3u}) {
        kit::w8(weapon_row(r) + 0x18, 8);
        kit::w8(weapon_row(r) + 0x19, 12);
    }
    struct Case {
        uint16_t character, weapon;
        uint8_t strength;
        int8_t sword;
        uint32_t result;
    };
    const Case cases[] = {
        {0x0201, 0x0701, 12, 1, 0},
        {0x0201, 0x0701, 11, 1, 3},
        {0x0201, 0x0701, 11, 0, 3},  // Strength before the skill
        {0x0201, 0x0701, 12, 0, 1},
        {0x0277, 0x0701, 20, 5, 1},  // the singled-out character: only its own weapon
        {0x0277, 0x0703, 20, 5, 1},
        {0x0277, 0x0702, 20, 5, 0},
        {0x0277, 0x0702, 20, 0, 1},
        {0x0201, 0x0702, 20, 5, 0},
    };
    for (const Case& c : cases) {
        const uint32_t ch = character(c.character, {0, 0, 0, 0, c.strength, 0, 0});
        kit::w8(kit::r32(ch + game::mem::character::skills) + 0x24 + 8, static_cast<uint8_t>(c.sword));
        EXPECT_EQ(kit::call(game::CheckWeaponUse, ch, c.weapon).u32(), c.result)
            << std::hex << c.character << " " << c.weapon << std::dec << " str " << int(c.strength);
        release(ch);
    }
    EXPECT_TRUE(heap_.live().empty());
}

TEST_F(EquipmentTest, WhoMayWearARing) {
    kit::w8(general_row(1) + 0x1C, 12);  // Strength
    kit::w8(general_row(1) + 0x1D, 14);  // Intelligence
    struct Case {
        uint8_t strength, intelligence;
        uint32_t worn, result;
    };
    for (const Case& c : {Case{10, 20, 0, 3}, Case{12, 10, 0, 2}, Case{12, 14, 0, 0}, Case{12, 14, 11, 0},
                          Case{10, 10, 12, 1}}) {
        const uint32_t ch = character(0x0201, {c.intelligence, 0, 0, 0, c.strength, 0, 0});
        for (uint32_t j = 0; j < c.worn; j++) kit::call(game::ItemListAdd, kit::r32(ch + game::mem::character::worn), 0x0C02);
        EXPECT_EQ(kit::call(game::CheckWornItemUse, ch, 0x0C01).u32(), c.result)
            << int(c.strength) << "/" << int(c.intelligence) << " with " << c.worn << " worn";
        release(ch);
    }
    EXPECT_TRUE(heap_.live().empty());
}

// Armour's Dexterity and Stealth modifiers while it is on, given back when it comes off; a
// skill the character cannot have (rank -1) stays at level 0.
TEST_F(EquipmentTest, ArmourModifiersComeAndGo) {
    kit::w8(armour_row(1) + 0x1D, static_cast<uint8_t>(-2));
    kit::w8(armour_row(1) + 0x1F, static_cast<uint8_t>(-1));
    for (int8_t rank : {int8_t{3}, int8_t{-1}}) {
        SCOPED_TRACE(int(rank));
        const uint32_t c = character(0x0201, {0, 0, 10, 0, 0, 0, 0});
        skill(c, kEqStealth, rank, rank < 0 ? 0 : 4);
        kit::call(game::CharacterAddArmour, c, 0x0501, 0);
        const uint32_t a = kit::r32(kit::r32(c + game::mem::character::armour));
        ASSERT_NE(a, 0u);
        EXPECT_EQ(heap_.live().at(a).size, 40u);
        EXPECT_EQ(kit::r16(a), 0x0501);
        EXPECT_EQ(current_of(c, kEqDex), 8);
        EXPECT_EQ(level_of(c, kEqStealth), rank < 0 ? 0 : 3);
        kit::call(game::CharacterRemoveArmour, c);
        EXPECT_EQ(kit::r32(kit::r32(c + game::mem::character::armour)), 0u);
        EXPECT_EQ(current_of(c, kEqDex), 10);
        EXPECT_EQ(level_of(c, kEqStealth), rank < 0 ? 0 : 4);
        release(c);
    }
    EXPECT_TRUE(heap_.live().empty());
}

TEST_F(EquipmentTest, AShieldNeedsTheShieldSkill) {
    const uint32_t c = character(0x0201, {});
    EXPECT_EQ(kit::call(game::LacksShieldSkill, c).u32(), 1u);
    EXPECT_EQ(kit::call(game::CharacterAddShield, c, 0x0603, 0).u32(), 1u);
    EXPECT_EQ(kit::r32(kit::r32(c + game::mem::character::armour) + 4), 0u);
    kit::w8(kit::r32(c + game::mem::character::skills) + 0x2F, 1);
    EXPECT_EQ(kit::call(game::LacksShieldSkill, c).u32(), 0u);
    EXPECT_EQ(kit::call(game::CharacterAddShield, c, 0x0603, 0).u32(), 0u);
    EXPECT_EQ(kit::r16(kit::r32(kit::r32(c + game::mem::character::armour) + 4)), 0x0603);
    release(c);
    EXPECT_TRUE(heap_.live().empty());
}

// Statistic and skill modifiers of an item: Stamina is never applied, an untrained skill is
// not raised, Endurance raises maximum and current hit points; a given modifier replaces the
// item's own.
TEST_F(EquipmentTest, ItemModifiersWhileWorn) {
    struct Case {
        const char* what;
        uint8_t stat, amount, skill, skill_amount;
        int8_t rank;
        std::array<uint8_t, 7> current_after;
        int8_t level_after;
    };
    const std::array<uint8_t, 7> start{10, 10, 10, 10, 10, 10, 10};
    const Case cases[] = {
        {"Strength +2, Diplomat +1", 4, 2, kEqDiplomat, 1, 2, {10, 10, 10, 10, 12, 10, 10}, 4},
        {"Stamina +3", 5, 3, 0xFF, 0, 0, start, 3},
        {"a rank-0 skill", 0xFF, 0, kEqDiplomat, 2, 0, start, 3},
        {"Intelligence -4", 0, static_cast<uint8_t>(-4), 0xFF, 0, 0, {6, 10, 10, 10, 10, 10, 10}, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        kit::w8(general_row(1) + 0x21, k.stat);
        kit::w8(general_row(1) + 0x22, k.amount);
        kit::w8(general_row(1) + 0x23, k.skill);
        kit::w8(general_row(1) + 0x24, k.skill_amount);
        const uint32_t c = character(0x0201, start);
        skill(c, kEqDiplomat, k.rank, 3);
        const uint32_t hp = kit::call(game::GetHP, c).u32(), max = kit::call(game::GetMaxHP, c).u32();
        ASSERT_EQ(kit::call(game::CharacterAddWornItem, c, 0x0C01, 0).u32(), 0u);
        std::array<uint8_t, 7> now;
        for (uint32_t i = 0; i < 7; i++) now[i] = current_of(c, i);
        EXPECT_EQ(now, k.current_after);
        EXPECT_EQ(level_of(c, kEqDiplomat), k.level_after);
        EXPECT_EQ(kit::call(game::GetHP, c).u32(), hp);
        EXPECT_EQ(kit::call(game::GetMaxHP, c).u32(), max);
        kit::call(game::CharacterRemoveWornItem, c, 0);
        for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(current_of(c, i), start[i]) << "statistic " << i;
        EXPECT_EQ(level_of(c, kEqDiplomat), 3);
        release(c);
    }

    // Endurance +2 given as the modifier (the item's own is freed): base and current.
    kit::w8(general_row(1) + 0x21, kEqStr);
    kit::w8(general_row(1) + 0x22, 1);
    const uint32_t c = character(0x0201, start);
    const uint32_t hp = kit::call(game::GetHP, c).u32(), max = kit::call(game::GetMaxHP, c).u32();
    const uint32_t given = heap_.make(2, game::mem::item_base_tag);
    kit::w8(given, kEqEnd);
    kit::w8(given + 1, 2);
    ASSERT_EQ(kit::call(game::CharacterAddWornItem, c, 0x0C01, given).u32(), 0u);
    const uint32_t item = kit::r32(kit::r32(kit::r32(c + game::mem::character::worn)));
    EXPECT_EQ(kit::r32(item + 0x0C), given);
    EXPECT_EQ(kit::call(game::GetMaxHP, c).u32(), max + 2);
    EXPECT_EQ(kit::call(game::GetHP, c).u32(), hp + 2);
    EXPECT_EQ(base_of(c, kEqEnd), 12);
    EXPECT_EQ(current_of(c, kEqStr), 10) << "the item's own modifier is replaced";
    kit::call(game::CharacterRemoveWornItem, c, 0);
    EXPECT_EQ(kit::call(game::GetMaxHP, c).u32(), max);
    release(c);
    EXPECT_TRUE(heap_.live().empty());
}

// A worn item adds its two bytes to the experience record and gives its lasting effect; off
// again, the bytes go back and the first lasting effect of that id ends.
TEST_F(EquipmentTest, WornItemBytesAndEffect) {
    kit::w8(general_row(1) + 0x1A, 5);  // -> +0x14, added to experience byte 3
    kit::w8(general_row(1) + 0x1B, 7);  // -> +0x15, added to experience byte 2
    kit::w8(general_row(1) + 0x28, 9);  // worn effect: id 9
    kit::w8(general_row(1) + 0x29, 1);
    const uint32_t c = character(0x0201, {});
    const uint32_t x = kit::r32(c + game::mem::character::experience);
    kit::w8(x + 2, 250);
    kit::w8(x + 3, 1);
    ASSERT_EQ(kit::call(game::CharacterAddWornItem, c, 0x0C01, 0).u32(), 0u);
    EXPECT_EQ(kit::r8(x + 2), 1) << "a byte addition";
    EXPECT_EQ(kit::r8(x + 3), 6);
    const uint32_t item = kit::r32(kit::r32(kit::r32(c + game::mem::character::worn)));
    ASSERT_EQ(args_of("ApplyItemEnchantment"), (std::vector<std::vector<uint32_t>>{{c, item}}));

    // Effects in slots: 1 and 5 are other lasting ones, 2 is id 9 for a while, 4 and 6 are id 9
    // lasting.
    const uint32_t slots = kit::r32(c + game::mem::character::effects);
    const auto effect = [&](uint32_t j, uint8_t id, uint32_t duration) {
        const uint32_t e = heap_.make(24, game::mem::characters_tag);
        kit::w8(e, id);
        kit::w32(e + 8, duration);
        kit::w32(e + 0x14, 0xFFFF);
        kit::w32(slots + 4 * j, e);
    };
    effect(1, 8, 0xFFFFFFFF);
    effect(2, 9, 600);
    effect(4, 9, 0xFFFFFFFF);
    effect(5, 8, 0xFFFFFFFF);
    effect(6, 9, 0xFFFFFFFF);
    kit::call(game::CharacterRemoveWornItem, c, 0);
    EXPECT_EQ(args_of("func_800724B8"), (std::vector<std::vector<uint32_t>>{{c, 4, 0}}));
    EXPECT_EQ(kit::r8(x + 2), 250);
    EXPECT_EQ(kit::r8(x + 3), 1);
    EXPECT_EQ(kit::r8(kit::r32(c + game::mem::character::worn) + 4), 0);
    for (uint32_t j : {1u, 2u, 5u, 6u}) kit::call(game::fn::func_800724B8, c, j, 0);
    release(c);
    EXPECT_TRUE(heap_.live().empty());
}

TEST_F(EquipmentTest, WeaponsGiveNoWornEffect) {
    kit::w8(weapon_row(1) + 0x24, kEqStr);
    kit::w8(weapon_row(1) + 0x25, 3);
    const uint32_t c = character(0x0201, {0, 0, 0, 0, 10, 0, 0});
    kit::w8(kit::r32(c + game::mem::character::skills) + 0x24, 1);
    ASSERT_EQ(kit::call(game::CharacterAddWeapon, c, 0x0701, 0).u32(), 0u);
    const uint32_t w = kit::r32(c + game::mem::character::weapon);
    EXPECT_EQ(heap_.live().at(w).size, 44u);
    EXPECT_EQ(current_of(c, kEqStr), 13);
    EXPECT_TRUE(args_of("ApplyItemEnchantment").empty());
    kit::call(game::CharacterRemoveWeapon, c);
    EXPECT_EQ(kit::r32(c + game::mem::character::weapon), 0u);
    EXPECT_EQ(current_of(c, kEqStr), 10);
    kit::w8(weapon_row(1) + 0x19, 11);
    EXPECT_EQ(kit::call(game::CharacterAddWeapon, c, 0x0701, 0).u32(), 3u);
    EXPECT_EQ(kit::r32(c + game::mem::character::weapon), 0u);
    release(c);
    EXPECT_TRUE(heap_.live().empty());
}

TEST_F(EquipmentTest, RemoveAllItemsEmptiesEverySlot) {
    const uint32_t c = dressed(0x0501);
    for (uint32_t j = 0; j < 3; j++) kit::call(game::CharacterAddWornItem, c, 0x0C01 + (j & 1), 0);
    const uint32_t list = kit::r32(c + game::mem::character::worn);
    ASSERT_EQ(kit::r8(list + 4), 3);
    kit::call(game::CharacterRemoveAllItems, c);
    EXPECT_EQ(kit::r8(list + 4), 0);
    for (uint32_t j = 0; j < 12; j++) EXPECT_EQ(kit::r32(kit::r32(list) + 4 * j), 0u);
    EXPECT_EQ(kit::r32(c + game::mem::character::weapon), 0u);
    EXPECT_EQ(kit::r32(kit::r32(c + game::mem::character::armour)), 0u);
    EXPECT_EQ(kit::r32(kit::r32(c + game::mem::character::armour) + 4), 0u);
    release(c);
    EXPECT_TRUE(heap_.live().empty());
}

// Lookups: an equipped item by id (a ring only in the worn list), and the shield value and
// protection total with a candidate piece.
TEST_F(EquipmentTest, EquippedItemsById) {
    const uint32_t c = dressed(0x0501);
    const uint32_t list = kit::r32(c + game::mem::character::worn);
    kit::call(game::ItemListAdd, list, 0x0C02);
    kit::call(game::ItemListAdd, list, 0x0C01);
    const uint32_t pair = kit::r32(c + game::mem::character::armour);
    const uint32_t weapon = kit::r32(c + game::mem::character::weapon), armour = kit::r32(pair), shield = kit::r32(pair + 4);
    const uint32_t ring = kit::r32(kit::r32(list) + 4);
    // The shield carries a ring's id: a ring is sought among worn items only.
    kit::w16(shield, 0x0C03);
    struct Case {
        uint16_t id;
        uint32_t found;
    };
    for (const Case& k : {Case{0x0701, weapon}, Case{0x0702, 0}, Case{0x0501, armour}, Case{0x0502, 0},
                          Case{0x0603, 0}, Case{0x0C01, ring}, Case{0x0C03, 0}}) {
        EXPECT_EQ(kit::call(game::FindEquippedItem, c, k.id).u32(), k.found) << std::hex << k.id;
    }
    kit::w16(shield, 0x0603);
    EXPECT_EQ(kit::call(game::FindEquippedItem, c, 0x0603).u32(), shield);
    release(c);
    EXPECT_TRUE(heap_.live().empty());
}

TEST_F(EquipmentTest, CandidateShieldAndArmourValues) {
    // Shield value (row +0x1B), protection (row +0x1C).
    const std::pair<uint8_t, uint8_t> rows[] = {{0, 0}, {0, 5}, {0, 9}, {4, 3}};
    for (uint32_t r = 1; r < 4; r++) {
        kit::w8(armour_row(r) + 0x1B, rows[r].first);
        kit::w8(armour_row(r) + 0x1C, rows[r].second);
    }
    kit::w8(armour_row(0) + 0x1B, 6);  // the row of an id the table lacks
    kit::w8(armour_row(0) + 0x1C, 2);
    const uint32_t bare = character(0x0201, {});
    // No shield, no skill.
    EXPECT_EQ(kit::call(game::GetShieldValueWith, bare, 0x0603).u32(), 0u);
    EXPECT_EQ(kit::call(game::GetArmourTotalWith, bare, 0x0501).u32(), 5u);
    EXPECT_EQ(kit::call(game::GetArmourTotalWith, bare, 0x0603).u32(), 0u) << "no skill: the shield does not count";
    release(bare);
    const uint32_t c = dressed(0x0502);
    struct Case {
        uint16_t candidate;
        uint32_t shield, total;
    };
    for (const Case& k : {Case{0, 4, 12}, Case{0x0501, 4, 8}, Case{0x0502, 4, 12}, Case{0x0603, 4, 12},
                          Case{0x0C01, 4, 12}, Case{0x0701, 4, 12}, Case{0x0600, 6, 11}}) {
        EXPECT_EQ(kit::call(game::GetShieldValueWith, c, k.candidate).u32(), k.shield) << std::hex << k.candidate;
        EXPECT_EQ(kit::call(game::GetArmourTotalWith, c, k.candidate).u32(), k.total) << std::hex << k.candidate;
    }
    kit::w8(kit::r32(c + game::mem::character::skills) + 0x2F, 0);
    EXPECT_EQ(kit::call(game::GetShieldValueWith, c, 0x0600).u32(), 4u) << "without skill: the held shield's";
    EXPECT_EQ(kit::call(game::GetArmourTotalWith, c, 0x0600).u32(), 12u);
    release(c);
    EXPECT_TRUE(heap_.live().empty());
}

TEST_F(EquipmentTest, WeaponRecordsAndRowTests) {
    for (uint32_t i = 0x18; i < 0x24; i++) kit::w8(weapon_row(2) + i, static_cast<uint8_t>(0x80 + i));
    const uint32_t w = kit::alloc(44);
    kit::call(game::NewItemFromDatabase, w, 0x0702);
    EXPECT_EQ(kit::r16(w), 0x0702);
    const std::pair<uint32_t, uint32_t> bytes[] = {{0x17, 0x19}, {0x24, 0x18}, {0x25, 0x1A}, {0x26, 0x1B},
                                                   {0x27, 0x1F}, {0x28, 0x20}, {0x29, 0x22}};
    for (const auto& [to, from] : bytes) EXPECT_EQ(kit::r8(w + to), 0x80 + from) << "record +" << to;
    kit::call(game::DestroyItem, w);

    // CheckItemRow: 0 only with +0x27 set, a skill other than 1 and 6, an index other than 100.
    std::vector<uint8_t> numbers(101);
    for (uint32_t n = 0; n <= 100; n++) numbers[n] = static_cast<uint8_t>(n);
    plant(kWeapon, numbers);
    struct Row {
        uint8_t flag, skill;
        uint16_t id;
        uint32_t result;
    };
    for (const Row& r : {Row{0, 3, 0x0705, 1}, Row{1, 3, 0x0705, 0}, Row{1, 1, 0x0705, 1}, Row{1, 6, 0x0705, 1},
                         Row{1, 3, 0x0764, 1}, Row{1, 3, 0x0763, 0}}) {
        kit::w8(w + 0x27, r.flag);
        kit::w8(w + 0x24, r.skill);
        kit::w16(w, r.id);
        EXPECT_EQ(kit::call(game::CheckItemRow, w).u32(), r.result) << int(r.flag) << " " << int(r.skill) << " "
                                                                     << std::hex << r.id;
    }

    // IsIdInRowRange: first at header + offset + 0x0C, n at header + offset + 1.
    const uint32_t header = kit::r32(0x800E2B80);
    struct Range {
        uint8_t first, n;
        uint16_t id;
        uint32_t result;
    };
    for (const Range& r : {Range{10, 5, 0x070A, 1}, Range{10, 5, 0x070E, 1}, Range{10, 5, 0x070F, 0},
                           Range{10, 5, 0x0709, 0}, Range{10, 0, 0x070A, 0}, Range{10, 0, 0x0709, 0},
                           Range{0, 0, 0x0764, 1}, Range{0, 0, 0x0700, 1}, Range{250, 10, 0x0764, 0}}) {
        kit::w8(header + 4 + 0x0C, r.first);
        kit::w8(header + 4 + 0x01, r.n);
        EXPECT_EQ(kit::call(game::IsIdInRowRange, r.id, 4).u32(), r.result)
            << int(r.first) << "+" << int(r.n) << " " << std::hex << r.id;
    }
}

}  // namespace
}  // namespace chartest
