// Armour items built from their rows and released, containers filled from their loot records
// by scripted dice, and the fixed model and picture-key tables.
#include "game/characters/pending_doubles.h"
#include "game/combat/combat_fixture.h"

namespace combattest {
namespace {

// Plants small database tables in the game's memory, calls the item, loot and model lookup
// functions through the kit, and checks the bytes and recorded calls they leave behind. Set-up
// installs the effect doubles and the scripted dice on the recorder, so a test queues its dice
// results before the call and reads the arguments back afterwards. The loot tests build on the
// same fixture, adding one record and one container that each test fills after setting its
// chances. Target memory is first painted with 0xCC, so a field that was not written can be told
// from one set to zero.
class ItemsTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        pending::install_effect_records(rec());
        dice_.install(rec());
    }
    Dice dice_;
};

TEST_F(ItemsTest, ArmourItemFromItsRowAndItsRelease) {
    // Rows of numbers 4, 9, 6: the shield 0x0609 is row 1.
    const uint32_t rows = plant(kArmour, {4, 9, 6});
    const uint32_t row = rows + 52;
    // Each byte holds 0x40 plus its own offset, so a value found in the item names the row byte it
    // came from: 0x5E at item + 0x17 can only be row byte 0x1E. The writes below replace the bytes
    // that need a meaning of their own.
    for (uint32_t i = 0; i < 52; i++) kit::w8(row + i, static_cast<uint8_t>(0x40 + i));
    kit::w8(row + 0x1D, 0xFD);  // -3 to statistic 2
    kit::w8(row + 0x24, 0xFF);  // no modifier
    kit::w8(row + 0x26, 0xFF);  // no second modifier
    kit::w8(row + 0x28, 0xFF);  // no spell charge
    kit::w8(row + 0x2B, 7);     // a worn effect
    kit::w8(row + 0x2D, 0);     // no factor
    const uint32_t item = kit::alloc(40);
    for (uint32_t i = 0; i < 40; i++) kit::w8(item + i, 0xCC);
    const uint32_t used = heap_used(), blocks = heap_blocks_used();

    // The upper half 0xABCD must be ignored: the lookup still finds row 1 and the item stores
    // 0x0609.
    kit::call(game::InitArmourItem, item, 0xABCD0609u);
    // The character code's item set-up: the row's worn effect is the item's one block.
    EXPECT_EQ(rec().names(), (std::vector<std::string>{"InitStatusEffect"}));
    EXPECT_EQ(rec().calls_of("InitStatusEffect")[0].args,
              (std::vector<uint32_t>{kit::r32(item + 0x1C), 7, 0x40 + 0x2C, 0xFFFFFFFF, 0x40 + 0x2C, 0}));
    EXPECT_EQ(kit::r16(item), 0x0609u);
    // The item keeps a pointer into the planted row, not a copy, so the table must outlive the
    // item.
    EXPECT_EQ(kit::r32(item + 0x04), row + 2);
    EXPECT_EQ(kit::r8(item + 0x17), 0x40 + 0x1E);
    EXPECT_EQ(kit::r8(item + 0x24), 0x40 + 0x1B);
    EXPECT_EQ(kit::r8(item + 0x25), 0x40 + 0x1C);
    EXPECT_EQ(kit::rs8(item + 0x26), -3);
    EXPECT_EQ(kit::r8(item + 0x27), 0x40 + 0x1F);
    EXPECT_EQ(kit::r32(item + 0x18), 0u);
    EXPECT_EQ(kit::r8(kit::r32(item + 0x1C)), 7);
    EXPECT_EQ(heap_blocks_used(), blocks + 1);

    // Both addresses release through the character code's item release.
    const uint32_t effect = kit::r32(item + 0x1C);
    kit::call(0x8007B714u, item);
    EXPECT_EQ(rec().calls_of("ReleaseStatusVisual").at(0).args, (std::vector<uint32_t>{effect}));
    // The release clears the effect pointer as well as freeing the block, which brings the heap
    // back to its level before the item was built.
    EXPECT_EQ(kit::r32(item + 0x1C), 0u);
    EXPECT_EQ(heap_used(), used);
    kit::call(game::InitArmourItem, item, 0x0609u);
    kit::call(0x8006E0F0u, item);
    // The recorder was not cleared in between, so the count covers both releases.
    EXPECT_EQ(rec().calls_of("ReleaseStatusVisual").size(), 2u);
    EXPECT_EQ(heap_used(), used);
}

// A loot record (number 0x21, index 1) and a container that asks for it.
class LootTest : public ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        records_ = plant(kLoot, {0x20, 0x21});
        // Loot rows are 58 bytes, so this is the row of index 1.
        rec_at_ = records_ + 58;
        kit::w16(rec_at_ + 0x18, 40);   // amount between 40
        kit::w16(rec_at_ + 0x1A, 300);  // and 300
        kit::w8(rec_at_ + 0x22, 2);     // the extra pick: 2..5 of it
        kit::w8(rec_at_ + 0x23, 5);
        for (uint32_t j = 0; j < 6; j++) kit::w16(rec_at_ + 0x24 + 2 * j, static_cast<uint16_t>(0x0B00 + j));
        kit::w8(rec_at_ + 0x36, 3), kit::w8(rec_at_ + 0x38, 9);  // entry 0: 3..9
        kit::w8(rec_at_ + 0x37, 1), kit::w8(rec_at_ + 0x39, 2);  // entry 1: 1..2
        // Forty items, 0x0900 to 0x0927, give the extra pick something to land on: a pick of 31
        // becomes id 0x0900 + 31 = 0x091F.
        std::vector<uint16_t> others(40);
        for (uint32_t i = 0; i < others.size(); i++) others[i] = static_cast<uint16_t>(0x0900 + i);
        plant_misc(others);
        container_ = kit::alloc(0x40);
        for (uint32_t i = 0; i < 0x40; i++) kit::w8(container_ + i, 0xCC);
        // The low byte 0x21 selects the record planted at index 1.
        kit::w16(container_ + 0x10, 0x0821);
    }
    // Sets the percent chance of the extra pick and of the six entries; a test calls it before
    // fill() because set-up writes no chances.
    void chances(uint8_t extra, std::array<uint8_t, 6> entries) {
        kit::w8(rec_at_ + 0x21, extra);
        for (uint32_t j = 0; j < 6; j++) kit::w8(rec_at_ + 0x30 + j, entries[j]);
    }
    uint32_t fill() { return kit::call(game::FillContainerLoot, kit::r32(kLoot.global), container_).u32(); }
    struct Entry {
        uint16_t id, count;
        bool operator==(const Entry&) const = default;
    };
    // Reads n slots whatever fill() returned, so a test can look past the last written entry and
    // expect the 0xCC paint. The container's 0x40 bytes leave room for nine slots of four bytes
    // from 0x1C.
    std::vector<Entry> entries(uint32_t n) const {
        std::vector<Entry> out;
        for (uint32_t k = 0; k < n; k++) out.push_back({kit::r16(container_ + 0x1C + 4 * k), kit::r16(container_ + 0x1E + 4 * k)});
        return out;
    }
    std::vector<std::vector<uint32_t>> args_of(const std::string& name) const {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& c : rec_->calls_of(name)) out.push_back(c.args);
        return out;
    }
    uint32_t records_ = 0, rec_at_ = 0, container_ = 0;
};

TEST_F(LootTest, ExtraPickFirstThenTheEntries) {
    chances(100, {100, 0, 0, 0, 0, 0});
    dice_.ranges = {77, 31, 4, 2};  // amount, the pick, its count, entry 0's count
    dice_.rolls = {100, 100};
    EXPECT_EQ(fill(), 2u);
    // The stored amount is twice the drawn one: 2 * 77 = 154.
    EXPECT_EQ(kit::r16(container_ + 0x16), 154u);
    EXPECT_EQ(entries(3), (std::vector<Entry>{{0x091F, 4}, {0x0B00, 2}, {0xCCCC, 0xCCCC}}));
    EXPECT_EQ(args_of("RandomInRange"),
              (std::vector<std::vector<uint32_t>>{{40, 300}, {30, 32}, {2, 5}, {3, 9}}));
    // Seven chances but two rolls: the five entries at chance 0 do not roll.
    EXPECT_EQ(args_of("RollDice"), (std::vector<std::vector<uint32_t>>{{1, 100}, {1, 100}}));
}

TEST_F(LootTest, NoChanceWritesNoEntry) {
    chances(0, {0, 0, 0, 0, 0, 0});
    // The second value feeds the extra pick, which is drawn even when its chance is 0.
    dice_.ranges = {5, 30};
    EXPECT_EQ(fill(), 0u);
    EXPECT_EQ(kit::r16(container_ + 0x16), 10u);
    // Seven slots cover the extra pick and the six entries together.
    EXPECT_EQ(entries(7), std::vector<Entry>(7, Entry{0xCCCC, 0xCCCC}));
    EXPECT_TRUE(rec().calls_of("RollDice").empty());
    // The halfwords on either side of the amount at 0x16 must stay untouched.
    EXPECT_EQ(kit::r16(container_ + 0x14), 0xCCCCu);
    EXPECT_EQ(kit::r16(container_ + 0x18), 0xCCCCu);
}

TEST_F(LootTest, ChanceAgainstTheRollAndCountsOfTheLaterEntries) {
    // Entry 1 at 40 percent: a roll of 41 misses, 40 hits. Entries 2..5 always count 1.
    chances(0, {0, 40, 100, 100, 100, 100});
    dice_.ranges = {1, 32, 2};
    // The extra pick at chance 0 takes no roll, so 41 goes to entry 1 and the four 1s to entries 2
    // to 5.
    dice_.rolls = {41, 1, 1, 1, 1};
    EXPECT_EQ(fill(), 4u);
    // A miss leaves no gap: entry 2 moves up into the first slot.
    EXPECT_EQ(entries(5), (std::vector<Entry>{{0x0B02, 1}, {0x0B03, 1}, {0x0B04, 1}, {0x0B05, 1}, {0xCCCC, 0xCCCC}}));
    rec().clear();
    dice_.ranges = {1, 32, 2};
    dice_.rolls = {40, 100, 100, 100, 100};
    EXPECT_EQ(fill(), 5u);
    EXPECT_EQ(entries(5), (std::vector<Entry>{{0x0B01, 2}, {0x0B02, 1}, {0x0B03, 1}, {0x0B04, 1}, {0x0B05, 1}}));
    EXPECT_EQ(args_of("RandomInRange").back(), (std::vector<uint32_t>{1, 2}));
    // Empty queues show that the second fill used exactly three range draws and five rolls.
    EXPECT_TRUE(dice_.ranges.empty());
    EXPECT_TRUE(dice_.rolls.empty());
}

TEST_F(ItemsTest, ArmourAndWeaponModelsAndSpellPictureKeys) {
    std::vector<uint8_t> numbers(70);
    // Numbers run from 100 to 169, so index = low id byte - 100; 0x97 is 151, index 51.
    for (uint32_t i = 0; i < numbers.size(); i++) numbers[i] = static_cast<uint8_t>(i + 100);
    plant(kArmour, numbers);
    // The cases sit on both edges of the range 51 to 67. Outside it, or with no row, one function
    // falls back to model 14585 while the other answers -1.
    struct ArmourCase {
        uint32_t id, model;
        int32_t or_none;
    } armour[] = {{0x0596, 14585, -1}, {0x0597, 13595, 13595}, {0x06A7, 13603, 13603},
                  {0x05A8, 14585, -1}, {0x0505, 14585, -1}};  // indexes 50, 51, 67, 68, absent
    for (const ArmourCase& c : armour) {
        EXPECT_EQ(kit::call(game::GetArmourTableModel, 0u, c.id).u32(), c.model) << std::hex << c.id;
        EXPECT_EQ(kit::call(game::GetArmourTableModelOrNone, c.id).s32(), c.or_none) << std::hex << c.id;
    }

    // Weapon keys 10, 20, 30, 40, 50 (0xFF ends) paired with models 500 + key.
    const uint8_t keys[] = {10, 20, 30, 40, 50, 0xFF, 60};
    for (uint32_t j = 0; j < 7; j++) {
        kit::w8(0x800E2920 + j, keys[j]);
        kit::w16(0x800D2F14 + 2 * j, static_cast<uint16_t>(500 + keys[j]));
    }
    plant(kWeapon, {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,
                    57});  // index = number - 7
    struct WeaponCase {
        uint32_t index;
        // Index 0x132 is cut to its low byte 0x32 = 50 and so finds model 550.
        int32_t model;
    } weapons[] = {{50, 550}, {10, 510}, {30, 530}, {60, -1}, {0, -1}, {0x132, 550}};
    for (const WeaponCase& c : weapons) {
        EXPECT_EQ(kit::call(game::GetWeaponModelByIndex, c.index).s32(), c.model) << c.index;
        // Below 50 the same index is also reached through an item id, number = index + 7. Indexes
        // 60 and 0x132 have no planted row, and 50 is checked after the loop.
        if (c.index < 50) {
            EXPECT_EQ(kit::call(game::GetWeaponModel, 0x0700u + c.index + 7).s32(), c.model) << c.index;
        }
    }
    EXPECT_EQ(kit::call(game::GetWeaponModel, 0x0739).s32(), 550);  // number 57: index 50
    // With the end mark in front the table is empty, and key 20, found before through its
    // neighbours, is no longer reached.
    kit::w8(0x800E2920, 0xFF);
    EXPECT_EQ(kit::call(game::GetWeaponModelByIndex, 20u).s32(), -1);

    // Spell picture keys: pairs (index 3 -> 9), (index 5 -> 11), then the end.
    plant(kSpell, {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17});
    // The pair for index 6 follows the end mark, so id 0x0317 (0x17 - 0x11 = 6) must get key 0. Id
    // 0x0316 is index 5 and gets 11.
    const uint8_t pairs[] = {3, 9, 5, 11, 0xFF, 0, 6, 13};
    for (uint32_t i = 0; i < 8; i++) kit::w8(0x800D3058 + i, pairs[i]);
    struct SpellCase {
        // The last two ids return 0 for different reasons: 0x0312 has a row, index 1, but no pair,
        // while 0x0399 has no row.
        uint32_t id, key;
    } spells[] = {{0x0316, 11}, {0x0314, 9}, {0x0317, 0}, {0x0312, 0}, {0x0399, 0}};
    for (const SpellCase& c : spells)
        EXPECT_EQ(kit::call(game::GetSpellPictureKey, 0u, c.id).u32(), c.key) << std::hex << c.id;
    kit::w8(0x800D3058, 0xFF);
    EXPECT_EQ(kit::call(game::GetSpellPictureKey, 0u, 0x0316u).u32(), 0u);
}

}  // namespace
}  // namespace combattest
