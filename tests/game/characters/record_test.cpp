// The character record: NewCharacter with the set-up routine the game data names for each
// kind, the sub-records it makes (every heap call logged with its tag), the weapons each
// routine tries, and DeleteCharacter giving everything back, once.
#include "character_fixture.h"
#include "memory/memory.h"

namespace chartest {
namespace {

constexpr uint32_t kTag = 0x800D30F0, kListTag = 0x800D36B0;
constexpr uint32_t kPicture = 0x1234;
constexpr uint32_t kFreeQueue = 0x800D96B0;

class RecordTest : public CharacterTest {
protected:
    void SetUp() override {
        CharacterTest::SetUp();
        set_all_caps(255);
        // Set-up kinds 0..3.
        for (uint32_t k = 0; k < 4; k++) kit::w32(game::mem::setup_routines + 4 * k, kRoutines[k]);
        kit::w32(game::mem::level_thresholds + 4 * 4, 5000);
        kit::w32(game::mem::level_thresholds + 4 * 5, 7000);
        rows_ = plant_characters({0x30, 0x31});
        row_ = rows_ + 128;
        kit::write_string(row_ + 2, "Tessaly");
        kit::w8(row_ + 0x1C, 4);
        for (uint32_t i = 0; i < 6; i++) kit::w8(row_ + 0x39 + i, static_cast<uint8_t>(10 + i));
        for (uint32_t i = 0; i < 12; i++) kit::w8(row_ + 0x22 + i, static_cast<uint8_t>(kRanks[i]));
        for (uint32_t i = 0; i < 11; i++) kit::w8(row_ + 0x2E + i, static_cast<uint8_t>(i % 3 == 0 ? -1 : i));
        kit::w8(row_ + 0x62, 2);
        weapons(0x0701, 0x0702, 0x0703);
        const uint16_t spells[5] = {0x0311, 0x0312, 0xFFFF, 0xFFFF, 0xFFFF};
        for (uint32_t i = 0; i < 5; i++) {
            kit::w16(row_ + 0x46 + 2 * i, spells[i]);
            kit::w8(row_ + 0x50 + i, static_cast<uint8_t>(3 + i));
        }
        kit::w16(row_ + 0x5E, 0x0505);
        kit::w16(row_ + 0x60, 0x0606);
        // The character's picture: the entity visual record of index 1 (key 2).
        kit::w16(0x800E0D30, 2);
        kit::w32(0x800E0D30 + 8, kPicture);
    }
    void weapons(uint16_t a, uint16_t b, uint16_t c) {
        kit::w16(row_ + 0x40, a);
        kit::w16(row_ + 0x42, b);
        kit::w16(row_ + 0x44, c);
    }
    uint32_t make(uint32_t kind) {
        const uint32_t c = kit::alloc(game::mem::character::size);
        for (uint32_t i = 0; i < game::mem::character::size; i++) kit::w8(c + i, 0xCC);
        kit::call(game::NewCharacter, c, 0x0231u, kind);
        return c;
    }
    struct HeapCall {
        uint32_t size_or_block, tag;
        bool operator==(const HeapCall&) const = default;
    };
    std::vector<HeapCall> heap_calls(const std::string& name) const {
        std::vector<HeapCall> out;
        for (const auto& c : rec_->calls_of(name)) {
            EXPECT_EQ(c.args[2], 0u) << name << " line";
            out.push_back({c.args[0], c.args[1]});
        }
        return out;
    }
    std::vector<uint32_t> weapon_tries() const {
        std::vector<uint32_t> out;
        for (const auto& a : args_of("CharacterAddWeapon")) out.push_back(a[1]);
        return out;
    }
    std::vector<uint32_t> handed() const {
        std::vector<uint32_t> out;
        for (const auto& a : args_of("PartyInventoryAdd")) {
            EXPECT_EQ(a[0], inventory_);
            EXPECT_EQ(a[2], 1u);
            out.push_back(a[1]);
        }
        return out;
    }
    static constexpr uint32_t kRoutines[4] = {kSetupFull, kSetupWeapons, kSetupPotionSlots, kSetupFull};
    static constexpr int8_t kRanks[12] = {2, -1, 0, 5, 1, -1, 3, 4, 0, 7, 6, 1};
    uint32_t rows_ = 0, row_ = 0;
};

TEST_F(RecordTest, APartyMemberIsBuiltFromItsRow) {
    const uint32_t c = make(0);
    EXPECT_EQ(kit::r16(c), 0x0231u);
    EXPECT_EQ(kit::r32(c + 0x04), row_ + 2);
    EXPECT_EQ(kit::read_string(kit::r32(c + 0x04)), "Tessaly");
    EXPECT_EQ(kit::r8(c + 0x3C), 0xFF);
    EXPECT_EQ(kit::r8(c + 0x3D), 0);
    for (uint32_t at : {0x08u, 0x0Cu, 0x10u, 0x30u, 0x40u}) EXPECT_EQ(kit::r32(c + at), 0u) << at;

    // Statistics from the row, levels equal to the ranks (-1 at 0), the experience of level 4.
    const std::array<uint8_t, 7> stats = {10, 11, 12, 13, 14, 15, 4};
    EXPECT_EQ(read_stats(kit::r32(c + 0x18)), (Stats{stats, stats, stats, stats}));
    const uint32_t k = kit::r32(c + 0x1C);
    for (uint32_t i = 0; i < 12; i++) {
        EXPECT_EQ(kit::rs8(k + i), kRanks[i]) << i;
        EXPECT_EQ(kit::rs8(k + 0x18 + i), kRanks[i] < 0 ? 0 : kRanks[i]) << i;
    }
    const uint32_t x = kit::r32(c + 0x14);
    EXPECT_EQ(kit::r32(x + 4), 5000u);

    // Spells at row positions 0 and 1: five slots, those two set, a count of 2.
    const uint32_t spells = kit::r32(c + 0x2C), array = kit::r32(spells);
    EXPECT_EQ(args_of("AllocSpellList"), (std::vector<std::vector<uint32_t>>{{spells, 5}}));
    EXPECT_EQ(kit::r8(spells + 4), 2);
    EXPECT_EQ(args_of("InitSpell"),
              (std::vector<std::vector<uint32_t>>{{kit::r32(array), 0x0311, 3}, {kit::r32(array + 4), 0x0312, 4}}));
    for (uint32_t j = 2; j < 5; j++) EXPECT_EQ(kit::r32(array + 4 * j), 0u) << j;

    // Armour and shield (Shield rank 2), the worn-item list, empty effect and potion slots,
    // the portrait, and the first usable weapon with the next handed to the party.
    const uint32_t pair = kit::r32(c + 0x20);
    EXPECT_EQ(kit::r16(kit::r32(pair)), 0x0505u);
    EXPECT_EQ(kit::r16(kit::r32(pair + 4)), 0x0606u);
    EXPECT_EQ(args_of("CharacterAddArmour"), (std::vector<std::vector<uint32_t>>{{c, 0x0505, 0}}));
    const uint32_t worn = kit::r32(c + 0x28);
    EXPECT_EQ(kit::r8(worn + 4), 0);
    EXPECT_EQ(kit::r8(worn + 5), 12);
    EXPECT_EQ(kit::read_bytes(kit::r32(worn), 48), std::vector<uint8_t>(48, 0));
    EXPECT_EQ(kit::read_bytes(kit::r32(c + 0x34), 60), std::vector<uint8_t>(60, 0));
    EXPECT_EQ(kit::read_bytes(kit::r32(c + 0x38), 28), std::vector<uint8_t>(28, 0));
    EXPECT_EQ(args_of("LoadBundleImage"), (std::vector<std::vector<uint32_t>>{{kPicture}}));
    EXPECT_EQ(kit::r32(c + 0x44), kPortrait);
    EXPECT_EQ(kit::r16(kit::r32(c + 0x24)), 0x0701u);
    EXPECT_EQ(handed(), (std::vector<uint32_t>{0x0702, 0x0703}));

    // Every block the record's own code asks for carries the module's tag at line 0 (the worn
    // list's array is the list's, under its own tag).
    EXPECT_EQ(heap_calls("HeapAlloc"), (std::vector<HeapCall>{{28, kTag}, {16, kTag}, {48, kTag}, {8, kTag},
                                                               {8, kTag}, {48, kListTag}, {8, kTag}, {36, kTag},
                                                               {36, kTag}, {60, kTag}, {28, kTag}}));

    // Deleting gives every block back with the same tags; the portrait goes to the free queue.
    rec().clear();
    kit::call(game::DeleteCharacter, c);
    EXPECT_TRUE(heap_.live().empty()) << heap_.live().size() << " blocks left";
    std::vector<uint32_t> tags;
    for (const HeapCall& f : heap_calls("HeapFree")) tags.push_back(f.tag);
    EXPECT_EQ(tags,
              (std::vector<uint32_t>{kTag, kTag, kTag, kTag, kTag, kListTag, kTag, kTag, kTag, kTag, kTag, kTag}));
    EXPECT_EQ(kit::r16(kFreeQueue + 0x800), 1u);
    EXPECT_EQ(kit::r32(kFreeQueue), kPortrait);
    EXPECT_EQ(kit::r16(kFreeQueue + 4), 4u);
    EXPECT_EQ(kit::r16(kFreeQueue + 6), 0u);
    EXPECT_EQ(args_of("FreeAllEffects"), (std::vector<std::vector<uint32_t>>{{c}}));
    EXPECT_EQ(args_of("RemoveAllPotionEffects"), (std::vector<std::vector<uint32_t>>{{c}}));
    for (uint32_t at : {0x14u, 0x18u, 0x1Cu, 0x20u, 0x24u, 0x28u, 0x2Cu, 0x34u, 0x38u, 0x44u})
        EXPECT_EQ(kit::r32(c + at), 0u) << at;

    // A second delete finds nothing to release.
    rec().clear();
    kit::call(game::DeleteCharacter, c);
    EXPECT_TRUE(rec().calls().empty());
    EXPECT_EQ(kit::r16(kFreeQueue + 0x800), 1u);
}

// A row whose spells leave a position empty: the count reaches the last spell, so the list's
// lookups find it and deleting frees it.
TEST_F(RecordTest, ASpellAfterAnEmptyPositionIsCountedAndFreed) {
    const uint16_t spells[5] = {0x0311, 0xFFFF, 0x0313, 0xFFFF, 0xFFFF};
    for (uint32_t i = 0; i < 5; i++) kit::w16(row_ + 0x46 + 2 * i, spells[i]);
    const uint32_t c = make(1);
    const uint32_t list = kit::r32(c + 0x2C), array = kit::r32(list);
    EXPECT_EQ(kit::r8(list + 4), 3);
    EXPECT_NE(kit::r32(array), 0u);
    EXPECT_EQ(kit::r32(array + 4), 0u);
    EXPECT_NE(kit::r32(array + 8), 0u);
    kit::call(game::DeleteCharacter, c);
    EXPECT_TRUE(heap_.live().empty()) << heap_.live().size() << " blocks left";
}

TEST_F(RecordTest, EachSetUpRoutineTriesItsOwnWeapons) {
    struct Case {
        uint32_t kind;
        std::set<uint16_t> refused;
        std::vector<uint32_t> tried;
        uint32_t wielded;
        std::vector<uint32_t> handed;
        bool potions, portrait;
    };
    const Case cases[] = {
        {0, {}, {0x0701}, 0x0701, {0x0702, 0x0703}, true, true},
        {0, {0x0701}, {0x0701, 0x0702}, 0x0702, {0x0703}, true, true},
        {3, {0x0701, 0x0702, 0x0703}, {0x0701, 0x0702, 0x0703}, 0, {}, true, true},
        {1, {}, {0x0701}, 0x0701, {}, false, false},
        {1, {0x0701, 0x0702}, {0x0701, 0x0702, 0x0703}, 0x0703, {}, false, false},
        {2, {}, {0x0703}, 0x0703, {}, true, false},  // the third first, never the second
        {2, {0x0703}, {0x0703, 0x0701}, 0x0701, {}, true, false},
        {2, {0x0703, 0x0701}, {0x0703, 0x0701}, 0, {}, true, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << cs.kind << ", " << cs.refused.size() << " refused");
        rec().clear();
        equipment_.refusals.clear();
        for (uint16_t id : cs.refused) equipment_.refusals[id] = 3;
        const uint32_t c = make(cs.kind);
        EXPECT_EQ(weapon_tries(), cs.tried);
        const uint32_t w = kit::r32(c + 0x24);
        EXPECT_EQ(w == 0 ? 0u : kit::r16(w), cs.wielded);
        EXPECT_EQ(handed(), cs.handed);
        EXPECT_EQ(kit::r32(c + 0x38) != 0, cs.potions);
        EXPECT_EQ(kit::r32(c + 0x44), cs.portrait ? kPortrait : 0u);
        EXPECT_EQ(kit::r32(kit::r32(c + 0x14) + 4), cs.portrait ? 5000u : 0u);
        rec().clear();
        kit::call(game::DeleteCharacter, c);
        EXPECT_TRUE(heap_.live().empty());
        EXPECT_EQ(rec().calls_of("RemoveAllPotionEffects").size(), cs.potions ? 1u : 0u);
    }

    // The routine of a kind is the game data's: another table, another routine.
    rec().clear();
    equipment_.refusals.clear();
    kit::w32(game::mem::setup_routines, kSetupWeapons);
    const uint32_t c = make(0);
    EXPECT_EQ(kit::r32(c + 0x38), 0u);
    EXPECT_TRUE(handed().empty());

    // A row without weapons tries none.
    rec().clear();
    weapons(0xFFFF, 0xFFFF, 0xFFFF);
    for (uint32_t kind : {0u, 1u, 2u}) EXPECT_EQ(kit::r32(make(kind) + 0x24), 0u) << kind;
    EXPECT_TRUE(rec().calls_of("CharacterAddWeapon").empty());
}

TEST_F(RecordTest, NoShieldWithoutTheSkillNoArmourWithoutAnId) {
    kit::w8(row_ + 0x62, 0);   // Shield rank 0
    kit::w16(row_ + 0x5E, 0xFFFF);
    for (uint32_t i = 0; i < 5; i++) kit::w16(row_ + 0x46 + 2 * i, 0xFFFF);
    const uint32_t c = make(1);
    EXPECT_EQ(args_of("CharacterAddShield"), (std::vector<std::vector<uint32_t>>{{c, 0x0606, 0}}));
    EXPECT_TRUE(rec().calls_of("CharacterAddArmour").empty());
    const uint32_t pair = kit::r32(c + 0x20);
    EXPECT_EQ(kit::r32(pair), 0u);
    EXPECT_EQ(kit::r32(pair + 4), 0u);
    EXPECT_EQ(kit::r8(kit::r32(c + 0x2C) + 4), 0);
    EXPECT_TRUE(rec().calls_of("InitSpell").empty());

    // An id the table lacks builds from row 0.
    kit::write_string(rows_ + 2, "Row zero");
    const uint32_t d = kit::alloc(game::mem::character::size);
    kit::call(game::NewCharacter, d, 0x02EEu, 1u);
    EXPECT_EQ(kit::r16(d), 0x02EEu);
    EXPECT_EQ(kit::read_string(kit::r32(d + 4)), "Row zero");
}

TEST_F(RecordTest, FiveSingledOutCharacters) {
    std::vector<uint8_t> numbers(201);
    for (uint32_t i = 0; i < numbers.size(); i++) numbers[i] = static_cast<uint8_t>(i + 20);  // index i: number i + 20
    plant_characters(numbers);
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x0200 | (191 + 20), 1}, {0x0200 | (194 + 20), 1}, {0x0200 | (196 + 20), 1}, {0x0200 | (197 + 20), 1},
        {0x0200 | (199 + 20), 1}, {0x0200 | (190 + 20), 0}, {0x0200 | (192 + 20), 0}, {0x0200 | (200 + 20), 0},
        {0x0300 | (191 + 20), 0},  // not a character
        {0x0205, 0},               // not in the table: index 0
        {0xFF0200u | (197 + 20), 1},
    };
    for (const auto& [id, special] : cases)
        EXPECT_EQ(kit::call(game::IsSpecialCharacter, id).u32(), special) << std::hex << id;
}

}  // namespace
}  // namespace chartest
