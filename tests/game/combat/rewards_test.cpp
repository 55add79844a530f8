// The rewards of a won fight: experience, the loot tables' gold and items with their chances
// and quantities, the extra pick, the encounter's extra loot, who gets the experience.
#include <gtest/gtest.h>

#include "fight_fixture.h"

namespace combattest {
namespace {

using namespace fight;

// Runs game::GrantCombatRewards on hand-planted records and compares the gold, experience and
// items it yields with sums worked out by hand. SetUp puts recorders in place of the routines the
// grant calls and plants armour, weapon, misc and loot rows. A test then fills in creature rows
// and loot tables, lists the encounter's entities and queues the dice before it calls grant().
// Gold and experience are read back from the fight's record, items from the recorder's list. The
// dice queues must match the draws exactly, since grant() fails on leftovers.
inline constexpr uint32_t kOperatorNew = 0x8008EEDC, kNewGameObject = 0x80072E60, kAddExperience = 0x80071528;
inline constexpr uint32_t kAddItem = 0x80720000, kCategoryFilter = 0x800D26C8;

// Values of the planted items: armour 0x501 and 0x502/0x602 (records 0, 1), weapons 0x701
// (category 0), 0x702 (category 3, filtered out) and 0x703 (category 12); other items 0x900 | k
// (record k) worth 100 + k.
inline constexpr uint32_t kArmourValue[2] = {7, 11}, kWeaponValue[3] = {13, 17, 19};
// Record 31, for example, is item 0x91F and worth 131.
inline uint32_t misc_value(uint32_t k) { return 100 + k; }

// Host-side picture of one loot table, written out by loot(). A default one gives nothing, yet its
// gold range of 0 to 0 is still drawn, so tests using it queue one range value for gold.
struct Loot {
    uint16_t gold_least = 0, gold_most = 0;
    uint8_t armour_chance[2] = {0, 0}, weapon_chance[3] = {0, 0, 0};
    uint8_t extra_chance = 0, extra_least = 0, extra_most = 0;
    uint16_t listed[6] = {0, 0, 0, 0, 0, 0};
    uint8_t listed_chance[6] = {0, 0, 0, 0, 0, 0};
    // Quantities exist for listed items 0 and 1; the other four come singly.
    uint8_t listed_least[2] = {0, 0}, listed_most[2] = {0, 0};
};

class RewardTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        dice_.install(rec());
        rec().at(kOperatorNew, "operator_new", 1, [](uint8_t*, recomp_context* ctx) { return kit::alloc(kit::arg_u32(ctx, 0)); });
        // Stands in for the constructor: it gives the object a method table whose entry at 0x34 is
        // kAddItem, so the virtual call that adds an item lands in the recorder below.
        rec().at(kNewGameObject, "NewGameObject", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t vt = kit::alloc(64);
            kit::w32(vt + 0x34, kAddItem);
            kit::w32(kit::arg_u32(ctx, 0), vt);
            return kit::arg_u32(ctx, 0);
        });
        rec().at(kAddItem, "AddItem", 3, [this](uint8_t*, recomp_context* ctx) {
            // Items must go to the very object whose address the fight's record holds at 0x4FB4.
            EXPECT_EQ(kit::arg_u32(ctx, 0), kit::r32(record_ + 0x4FB4));
            items_.emplace_back(kit::arg_u32(ctx, 1), kit::arg_u32(ctx, 2));
            return 0u;
        });
        rec().at(kAddExperience, "AddExperience", 2);

        armour_ = plant(kArmour, {1, 2});
        for (uint32_t i = 0; i < 2; i++) kit::w8(armour_ + 52 * i + 0x22, static_cast<uint8_t>(kArmourValue[i]));
        weapons_ = plant(kWeapon, {1, 2, 3});
        const uint8_t categories[3] = {0, 3, 12};
        for (uint32_t i = 0; i < 3; i++) {
            kit::w8(weapons_ + 52 * i + 0x18, categories[i]);
            kit::w8(weapons_ + 52 * i + 0x21, static_cast<uint8_t>(kWeaponValue[i]));
        }
        // The filter has entries for categories 0 to 10. Category 3 is switched off, and category
        // 12 of weapon 0x703 lies past the table's end.
        for (uint32_t i = 0; i < 11; i++) kit::w8(kCategoryFilter + i, i == 3 ? 0 : 1);
        std::vector<uint16_t> ids;
        // 33 records reach number 32, the top of the range the extra pick is drawn from.
        for (uint32_t k = 0; k < 33; k++) ids.push_back(static_cast<uint16_t>(0x900 | k));
        misc_ = plant_misc(ids);
        for (uint32_t k = 0; k < 33; k++) kit::w16(misc_ + 48 * k + 0x18, static_cast<uint16_t>(misc_value(k)));
        loot_ = plant(kLoot, {0, 1, 2});
        hero_ = member(0x201);
        party({hero_});
    }

    // Creature `index` (id 0x200 | index): its experience and loot table number, no items.
    void creature(uint32_t index, uint16_t experience, uint8_t table) {
        const uint32_t row = rows_ + 128 * index;
        // 0xFFFF marks an empty item slot. A test that wants the creature to carry something must
        // write its ids after this call.
        for (uint32_t at : {0x40u, 0x42u, 0x44u, 0x5Eu, 0x60u}) kit::w16(row + at, 0xFFFF);
        kit::w16(row + 0x7C, experience);
        // Table numbers count from 1 and 0 means none: number 1 is the record written by loot(0,
        // ...).
        kit::w8(row + 0x7E, table);
    }
    // Writes every field of the 58-byte record from 0x18 on, so nothing of an earlier case's table
    // survives.
    void loot(uint32_t index, const Loot& l) {
        const uint32_t r = loot_ + 58 * index;
        kit::w16(r + 0x18, l.gold_least);
        kit::w16(r + 0x1A, l.gold_most);
        for (uint32_t i = 0; i < 2; i++) kit::w8(r + 0x1C + i, l.armour_chance[i]);
        for (uint32_t i = 0; i < 3; i++) kit::w8(r + 0x1E + i, l.weapon_chance[i]);
        kit::w8(r + 0x21, l.extra_chance);
        kit::w8(r + 0x22, l.extra_least);
        kit::w8(r + 0x23, l.extra_most);
        for (uint32_t i = 0; i < 6; i++) {
            kit::w16(r + 0x24 + 2 * i, l.listed[i]);
            kit::w8(r + 0x30 + i, l.listed_chance[i]);
        }
        for (uint32_t i = 0; i < 2; i++) {
            kit::w8(r + 0x36 + i, l.listed_least[i]);
            kit::w8(r + 0x38 + i, l.listed_most[i]);
        }
    }
    // A value left in either queue means the code skipped a chance or range that the test expected
    // it to draw.
    void grant() {
        kit::call(game::GrantCombatRewards, record_);
        EXPECT_TRUE(dice_.rolls.empty()) << "dice left unrolled";
        EXPECT_TRUE(dice_.ranges.empty()) << "ranges left undrawn";
    }
    uint32_t gold() const { return kit::r32(record_ + 0x20); }
    uint32_t experience() const { return kit::r32(record_ + 0x24); }
    using Items = std::vector<std::pair<uint32_t, uint32_t>>;

    Dice dice_;
    Items items_;
    uint32_t armour_ = 0, weapons_ = 0, misc_ = 0, loot_ = 0, hero_ = 0;
};

TEST_F(RewardTest, WithoutALootTableACreatureGivesExperienceOnlyAndOnlyTheLivingGetIt) {
    creature(5, 40, 0);
    creature(6, 2, 0);
    // The zero entries between the two creatures must be stepped over: 40 + 2 = 42 needs both.
    encounter_ids({entity(5), 0, 0, 0, entity(6)});
    const uint32_t fallen = member(0x202), third = member(0x203);
    party({hero_, fallen, 0, third});
    kit::w32(fallen + 0x18, kit::alloc(28));
    fallen_.insert(fallen);
    grant();
    EXPECT_EQ(experience(), 42u);
    EXPECT_EQ(gold(), 0u);
    EXPECT_TRUE(items_.empty());
    std::vector<std::vector<uint32_t>> given;
    for (const auto& c : rec().calls_of("AddExperience")) given.push_back(c.args);
    // Each living member gets the full 42, not a share; the fallen member and the empty party slot
    // get no call.
    EXPECT_EQ(given, (std::vector<std::vector<uint32_t>>{{hero_, 42}, {third, 42}}));
    // The object that holds the items is made even when there are none to put in it.
    EXPECT_NE(kit::r32(record_ + 0x4FB4), 0u);
}

TEST_F(RewardTest, ListedItemsByChanceWithQuantitiesForTheFirstTwoOnly) {
    creature(5, 0, 1);
    encounter_ids({entity(5)});
    Loot l;
    const uint16_t listed[6] = {0x901, 0x902, 0x501, 0x701, 0x903, 0x904};
    const uint8_t chances[6] = {100, 0, 100, 100, 60, 60};
    for (uint32_t i = 0; i < 6; i++) l.listed[i] = listed[i], l.listed_chance[i] = chances[i];
    // Item 1 has a quantity range but chance 0, so neither a roll nor a quantity is drawn for it.
    l.listed_least[0] = 3, l.listed_most[0] = 5, l.listed_least[1] = 1, l.listed_most[1] = 9;
    loot(0, l);
    dice_.ranges = {0, 4};              // gold, then listed item 0's quantity
    dice_.rolls = {100, 100, 1, 61, 60};  // items 0, 2, 3 pass; 4 misses at 61; 5 passes at 60
    grant();
    EXPECT_EQ(items_, (Items{{0x901, 4}, {0x501, 1}, {0x701, 1}, {0x904, 1}}));
    // Each unit of a listed item adds its value: 4 x 101 + 7 + 13 + 104 = 528.
    EXPECT_EQ(experience(), misc_value(1) * 4 + kArmourValue[0] + kWeaponValue[0] + misc_value(4));
    const auto ranges = rec().calls_of("RandomInRange");
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1].args, (std::vector<uint32_t>{3, 5}));
}

TEST_F(RewardTest, TheExtraPickCountsOnceWhateverItsQuantity) {
    creature(5, 10, 1);
    encounter_ids({entity(5)});
    Loot l;
    l.extra_chance = 30, l.extra_least = 2, l.extra_most = 6;
    loot(0, l);
    // In order: the gold, the record picked (31 gives item 0x91F), its quantity.
    dice_.ranges = {0, 31, 5};
    // A roll equal to the chance passes.
    dice_.rolls = {30};
    grant();
    EXPECT_EQ(items_, (Items{{0x91F, 5}}));
    // 10 + 131 = 141; five times the value would have made 665.
    EXPECT_EQ(experience(), 10 + misc_value(31));
    EXPECT_EQ(rec().calls_of("RandomInRange")[1].args, (std::vector<uint32_t>{30, 32}));
    EXPECT_EQ(rec().calls_of("RandomInRange")[2].args, (std::vector<uint32_t>{2, 6}));
}

TEST_F(RewardTest, TheCreaturesOwnItemsByChanceAndCategory) {
    creature(5, 0, 1);
    const uint32_t row = rows_ + 128 * 5;
    kit::w16(row + 0x5E, 0x501);
    kit::w16(row + 0x60, 0x602);
    kit::w16(row + 0x40, 0x701);
    kit::w16(row + 0x42, 0x702);
    kit::w16(row + 0x44, 0x703);
    encounter_ids({entity(5)});
    Loot l;
    l.armour_chance[0] = 100, l.armour_chance[1] = 50;
    // Weapons 1 and 2 have chance 100, yet their categories, 3 and 12, rule them out before any
    // roll, so the queue holds none for them.
    l.weapon_chance[0] = 1, l.weapon_chance[1] = 100, l.weapon_chance[2] = 100;
    loot(0, l);
    dice_.ranges = {0};
    dice_.rolls = {100, 51, 1};  // armour passes, the shield misses, weapon 0 passes
    grant();
    EXPECT_EQ(items_, (Items{{0x501, 1}, {0x701, 1}}));
    EXPECT_EQ(experience(), kArmourValue[0] + kWeaponValue[0]);
}

TEST_F(RewardTest, GoldIsDoubledAfterTheTablesAndTheEncountersExtraLoot) {
    struct Case {
        uint16_t extra;
        uint32_t gold;
        Items items;
    };
    // Creature gold is 10 + 5 = 15, doubled to 30. Id 0x0802 adds a drawn 7 before the doubling,
    // (15 + 7) x 2 = 44, while 0x0905 hands over one item and leaves the gold alone.
    for (const Case& k : {Case{0, 30, {}}, Case{0x0802, 44, {}}, Case{0x0905, 30, {{0x905, 1}}}}) {
        SCOPED_TRACE(testing::Message() << std::hex << k.extra);
        // The cases share one fixture, so the recorded items and calls must be emptied. The
        // record's gold is left as it was: each grant has to start its totals afresh.
        items_.clear();
        rec().clear();
        creature(5, 0, 1);
        creature(6, 0, 2);
        encounter_ids({entity(5), entity(6)});
        Loot a, b;
        a.gold_least = 9, a.gold_most = 12;
        b.gold_least = 20, b.gold_most = 3;  // reversed, as cartridge data may have it
        loot(0, a);
        loot(1, b);
        kit::w16(encounter_ + 0x18, k.extra);
        dice_.ranges = {10, 5};
        if (k.extra == 0x0802) dice_.ranges.push_back(7);
        grant();
        EXPECT_EQ(gold(), k.gold);
        EXPECT_EQ(items_, k.items);
        EXPECT_EQ(experience(), 0u) << "the extra loot id itself is worth nothing";
        // The reversed range is passed on as it stands, not swapped.
        EXPECT_EQ(rec().calls_of("RandomInRange")[1].args, (std::vector<uint32_t>{20, 3}));
    }
}

}  // namespace
}  // namespace combattest
