// Game ids: the record index of an id in its type's table, the other items' whole-id list,
// spell ids by their loaded records, names, the per-type handlers and the id-keyed lists.
#include "game/combat/combat_fixture.h"

namespace combattest {
namespace {

class IdsTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Each list holds one number past its count, which no lookup may find.
        plant(kEntity, {10, 20, 30, 40, 30, 50}, 5);
        plant(kSpell, {7, 8, 9});
        plant(kArmour, {5, 7, 9, 11}, 3);
        plant(kWeapon, {1, 2, 3, 4});
        plant(kLoot, {60, 61});
        plant(kFigure, {4, 3, 2, 1});
        plant_misc({0x0901, 0x0A02, 0x0103, 0x0904, 0x1001, 0x1305, 0x1406, 0x1107}, 7);
    }
};

TEST_F(IdsTest, DatabaseIndexByTypeAndNumber) {
    struct Case {
        uint32_t id, index;
    } cases[] = {
        {0x1005, 5}, {0x1805, 5}, {0x15FF, 255}, {0x1905, 0}, {0x0905, 0}, {0x0105, 0}, {0x0005, 0},
        {0x0400, 0}, {0xFF05, 0},                    // no table
        {0x021E, 2}, {0x0214, 1}, {0x020A, 0},       // the third byte of the entity list gives 2
        {0x0299, 0}, {0x0232, 0},                    // absent; past the count
        {0x0509, 2}, {0x0609, 2}, {0x050B, 0},       // armour and shields share one list
        {0x0309, 2}, {0x0704, 3}, {0x083D, 1}, {0x1401, 3}, {0x1405, 0},
        {0x1234021E, 2},                             // only the low 16 bits count
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::call(game::LookupDatabaseIndex, c.id).u32(), c.index) << std::hex << c.id;
}

TEST_F(IdsTest, FindIdNumberGivesTheFirstEqualByteOrMinusOne) {
    const uint32_t list = kit::alloc(8);
    for (uint32_t i = 0; i < 6; i++) kit::w8(list + i, static_cast<uint8_t>(i % 3 + 1));  // 1 2 3 1 2 3
    struct Case {
        uint32_t count, number;
        int32_t found;
    } cases[] = {{6, 3, 2}, {6, 1, 0}, {2, 3, -1}, {0, 1, -1}, {6, 9, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(kit::call(game::FindIdNumber, list, c.count, c.number).s32(), c.found) << c.count << " " << c.number;
}

TEST_F(IdsTest, OtherItemsResolveByTheirWholeIds) {
    struct Case {
        uint32_t id, index;
    } cases[] = {
        {0x0904, 3},  // the fourth helmet
        {0x0103, 2}, {0x1305, 5}, {0x0A02, 1},
        {0x1001, 0},  // potions have no entry, even when listed
        {0x1406, 0},  // figures neither
        {0x1107, 0},  // past the count
        {0x0905, 0}, {0x0B02, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::call(game::LookupOtherIdIndex, c.id).u32(), c.index) << std::hex << c.id;
    // By number: the first id within the count with that low byte.
    EXPECT_EQ(kit::call(game::FindOtherIdByNumber, 0x04).u32(), 0x0904u);
    EXPECT_EQ(kit::call(game::FindOtherIdByNumber, 0x01).u32(), 0x0901u);
    EXPECT_EQ(kit::call(game::FindOtherIdByNumber, 0x07).u32(), 0u);
}

TEST_F(IdsTest, SpellIndexSearchesTheLoadedRecords) {
    plant_spells({0x0000, 0x0311, 0x0312, 0x0311});
    EXPECT_EQ(kit::call(game::FindSpellIndex, 0).s32(), -1);  // even with a record of id 0
    EXPECT_EQ(kit::call(game::FindSpellIndex, 0x0311).s32(), 1);
    EXPECT_EQ(kit::call(game::FindSpellIndex, 0x0312).s32(), 2);
    EXPECT_EQ(kit::call(game::FindSpellIndex, 0x0313).s32(), -1);
    EXPECT_EQ(kit::call(game::FindSpellIndex, 0x0411).s32(), -1);  // whole ids compared

    // The index is a signed byte.
    std::vector<uint16_t> many(200, 0x0301);
    many[150] = 0x03AA;
    plant_spells(many);
    EXPECT_EQ(kit::call(game::FindSpellIndex, 0x03AA).s32(), -106);
    plant_spells({});
    EXPECT_EQ(kit::call(game::FindSpellIndex, 0x0301).s32(), -1);
}

TEST_F(IdsTest, NamesOfEntitiesAndFiguresOnly) {
    const uint32_t figures = kit::r32(kit::r32(kFigure.global) + 4);
    const uint32_t entities = kit::alloc(kEntity.header_size), records = kit::alloc(3 * 128);
    kit::w32(entities + 0x10, records);
    EXPECT_EQ(kit::call(game::GetIdName, entities, 0x021E).u32(), records + 2 * 128 + 2);
    EXPECT_EQ(kit::call(game::GetIdName, entities, 0x1402).u32(), figures + 2 * 26 + 2);
    EXPECT_EQ(kit::crashed([&] { kit::call(game::GetIdName, entities, 0x0501); }), 0x8006C4A4u);
    EXPECT_EQ(kit::crashed([&] { kit::call(game::GetIdName, entities, 0x0105); }), 0x8006C4A4u);
}

TEST_F(IdsTest, TypeHandlersAreCalledWithTheTableCopy) {
    constexpr uint32_t kTable = 0x800D2FAC, kHandler = 0x80F10000, kFloats = 0x80F10010;
    std::vector<uint32_t> table(21, 0);
    table[3] = kHandler;
    table[0] = kFloats;
    table[20] = 0x12345678;  // the last entry, a value handed to every handler
    for (uint32_t i = 0; i < 21; i++) kit::w32(kTable + 4 * i, table[i]);
    std::vector<uint32_t> copy;
    rec().at(kHandler, "Handler", 4, [&](uint8_t*, recomp_context* ctx) {
        for (uint32_t i = 0; i < 21; i++) copy.push_back(kit::r32(kit::arg_u32(ctx, 3) + 4 * i));
        return 77u;
    });
    float f12 = 0, f14 = 0;
    rec().at(kFloats, "Floats", 4, [&](uint8_t*, recomp_context* ctx) {
        f12 = ctx->fpr[12].fl;
        f14 = ctx->fpr[14].fl;
        return 5u;
    });

    EXPECT_EQ(kit::call(game::CallIdTypeHandler, 0x1500).s32(), -1);
    EXPECT_EQ(kit::call(game::CallIdTypeHandler, 0x0501).s32(), -1);  // no handler for type 5
    EXPECT_TRUE(rec().calls().empty());

    EXPECT_EQ(kit::call(game::CallIdTypeHandler, 0x0342).s32(), 77);
    ASSERT_EQ(rec().calls_of("Handler").size(), 1u);
    const auto args = rec().calls_of("Handler")[0].args;
    EXPECT_EQ(args[0], 0x0342u);
    EXPECT_EQ(args[1], 12u);
    EXPECT_EQ(args[2], 0x12345678u);
    EXPECT_EQ(copy, table);
    EXPECT_NE(args[3], kTable);  // a copy, not the game data itself

    // Id 0 (a0 clear: both arguments are floats) reaches type 0 with the floats untouched.
    EXPECT_EQ(kit::call(game::CallIdTypeHandler, 1.5f, -2.25f).s32(), 5);
    EXPECT_EQ(f12, 1.5f);
    EXPECT_EQ(f14, -2.25f);
}

TEST_F(IdsTest, IdKeyedLists) {
    // Type-one numbers: up to the first 0 entry.
    const uint16_t numbers[] = {5, 9, 0, 7};
    for (uint32_t i = 0; i < 4; i++) kit::w16(0x800D2E40 + 2 * i, numbers[i]);
    struct Case {
        uint32_t id, listed;
    } cases[] = {{0x0105, 1}, {0x0109, 1}, {0x0107, 0}, {0x0100, 0}, {0x0205, 0}, {0x0905, 0}};
    for (const Case& c : cases) EXPECT_EQ(kit::call(game::IsListedTypeOneId, c.id).u32(), c.listed) << std::hex << c.id;
    // All 18 entries used: the last one still counts.
    for (uint32_t i = 0; i < 18; i++) kit::w16(0x800D2E40 + 2 * i, static_cast<uint16_t>(20 + i));
    EXPECT_EQ(kit::call(game::IsListedTypeOneId, 0x0125).u32(), 1u);
    EXPECT_EQ(kit::call(game::IsListedTypeOneId, 0x0126).u32(), 0u);

    // Values of other-item indexes: keys 3, 1, 5 (0xFFFF ends), values 100, 200, 300.
    const uint16_t keys[] = {3, 1, 5, 0xFFFF, 4};
    for (uint32_t i = 0; i < 5; i++) kit::w16(0x800E2964 + 2 * i, keys[i]);
    for (uint32_t i = 0; i < 7; i++) kit::w16(0x800D2F9C + 2 * i, static_cast<uint16_t>(100 * (i + 1)));
    struct ValueCase {
        uint32_t id;
        int32_t value;
    } values[] = {{0x0904, 100},  // index 3
                  {0x0A02, 200},  // index 1
                  {0x1305, 300},  // index 5
                  {0x0103, -1},   // index 2: no key
                  {0x0901, -1},   // index 0
                  {0x1001, -1}};  // a potion: index 0
    for (const ValueCase& c : values)
        EXPECT_EQ(kit::call(game::GetOtherIdListValue, c.id).s32(), c.value) << std::hex << c.id;
    kit::w16(0x800E2964, 0xFFFF);
    EXPECT_EQ(kit::call(game::GetOtherIdListValue, 0x0904).s32(), -1);
}

}  // namespace
}  // namespace combattest
