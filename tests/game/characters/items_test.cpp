// Item headers and records by kind from their rows, with exactly the blocks each row asks for
// under the tags of the header and the record, their release (the spell record of a charge
// included), prices, charges and modifiers, the experience record, and item lists.
#include "character_fixture.h"
#include "memory/memory.h"

namespace chartest {
namespace {

constexpr uint32_t kBaseTag = 0x800D34C0, kRecordTag = 0x800D36B0, kSpellTag = 0x800D3A18;
constexpr uint32_t kCopyTag = 0x800D36C0;

class ItemsTest : public CharacterTest {
protected:
    void SetUp() override {
        CharacterTest::SetUp();
        // Armour 0x0503 (row 1), weapon 0x0708 (row 1); the other items: 0x0C01 (row 1),
        // 0x0C02 (row 2), and row 0 for the ids the other-item lookup does not search (kind 8).
        armour_ = plant(kArmour, {2, 3}) + 52;
        weapon_ = plant(kWeapon, {7, 8}) + 52;
        const uint32_t general = plant_misc({0x0801, 0x0C01, 0x0C02});
        item_ = general, ring_ = general + 48, ring2_ = general + 96;
        for (uint32_t row : {armour_, weapon_, item_, ring_, ring2_}) fill_row(row, 52);
        kit::w8(0x800E2B40 + 5, 0x2A);  // the spell of table position 5

        // Armour: every block. Requirement 2, price 1234.
        set(armour_, {{0x23, 2}, {0x24, 2}, {0x25, 0xFD}, {0x26, 7}, {0x27, 4},
                      {0x28, 5}, {0x29, 6}, {0x2A, 3}, {0x2B, 12}, {0x2C, 2}, {0x2D, 9}});
        kit::wf32(armour_ + 0x30, 1.5f);
        kit::w16(armour_ + 0x20, 1234);
        // Weapon: no first modifier, a spell whose rank is the byte after the price, no effect,
        // no factor.
        set(weapon_, {{0x1E, 8}, {0x23, 0}, {0x24, 0xFF}, {0x26, 1}, {0x27, 2},
                      {0x28, 5}, {0x29, 1}, {0x2A, 99}, {0x2B, 0xFF}, {0x2D, 0}});
        kit::w16(weapon_ + 0x1C, 300);
        // Item (kind 8): a first modifier and an effect only, four bytes of its own.
        set(item_, {{0x1A, 0x11}, {0x1B, 0x22}, {0x1C, 0x44}, {0x1D, 0x33}, {0x20, 1}, {0x21, 3}, {0x22, 0x80},
                    {0x23, 0xFF}, {0x25, 0xFF}, {0x28, 4}, {0x29, 1}, {0x2A, 0}});
        kit::w16(item_ + 0x1E, 0x10);
        // Rings: nothing but a price.
        for (uint32_t row : {ring_, ring2_}) {
            set(row, {{0x21, 0xFF}, {0x23, 0xFF}, {0x25, 0xFF}, {0x28, 0xFF}, {0x2A, 0}});
            kit::w16(row + 0x1E, 50);
        }
        // Potion number 5: price 75 and its name in the name table.
        kit::w16(game::mem::potion_prices + 2 * 5, 75);
        names_ = kit::alloc(4 * 8);
        kit::w32(game::mem::potion_names, names_);
        potion_name_ = kit::alloc_string("Draught");
        kit::w32(names_ + 4 * 5, potion_name_);
    }
    // Row byte i is 0x40 + i (never -1, never 0), until set.
    static void fill_row(uint32_t row, uint32_t size) {
        for (uint32_t i = 0; i < size; i++) kit::w8(row + i, static_cast<uint8_t>(0x40 + i));
    }
    static void set(uint32_t row, std::initializer_list<std::pair<uint32_t, uint8_t>> bytes) {
        for (const auto& [at, v] : bytes) kit::w8(row + at, v);
    }
    // A record full of other bytes.
    static uint32_t dirty(uint32_t size) {
        const uint32_t r = kit::alloc(size);
        for (uint32_t i = 0; i < size; i++) kit::w8(r + i, 0xCC);
        return r;
    }
    struct Made {
        uint32_t size, tag;
        bool operator==(const Made&) const = default;
    };
    // The heap calls of the code under test: allocations (size, tag) and frees (tag); all at
    // line 0.
    std::vector<Made> allocations() const {
        std::vector<Made> out;
        for (const auto& c : rec_->calls_of("HeapAlloc")) {
            EXPECT_EQ(c.args[2], 0u);
            out.push_back({c.args[0], c.args[1]});
        }
        return out;
    }
    std::vector<uint32_t> free_tags() const {
        std::vector<uint32_t> out;
        for (const auto& c : rec_->calls_of("HeapFree")) {
            EXPECT_EQ(c.args[2], 0u);
            out.push_back(c.args[1]);
        }
        return out;
    }
    static std::vector<Made> sorted(std::vector<Made> v) {
        std::sort(v.begin(), v.end(),
                  [](const Made& a, const Made& b) { return std::tie(a.size, a.tag) < std::tie(b.size, b.tag); });
        return v;
    }
    std::vector<Made> live() const {
        std::vector<Made> out;
        for (const auto& [block, b] : heap_.live()) out.push_back({b.size, b.tag});
        return out;
    }
    uint32_t armour_ = 0, weapon_ = 0, item_ = 0, ring_ = 0, ring2_ = 0, names_ = 0, potion_name_ = 0;
};

TEST_F(ItemsTest, EachKindMakesTheBlocksItsRowAsksFor) {
    struct Case {
        uint32_t id;
        uint16_t price;
        uint8_t requirement;
        std::vector<Made> made;  // by the code under test, in order
        std::vector<Made> held;  // every block the record holds, the spell record included
    };
    const Case cases[] = {
        {0x0503, 1234, 2,
         {{2, kBaseTag}, {8, kBaseTag}, {2, kRecordTag}, {24, kRecordTag}, {8, kRecordTag}},
         {{2, kBaseTag}, {8, kBaseTag}, {36, kSpellTag}, {2, kRecordTag}, {24, kRecordTag}, {8, kRecordTag}}},
        {0x0603, 1234, 2,  // a shield shares the armour rows
         {{2, kBaseTag}, {8, kBaseTag}, {2, kRecordTag}, {24, kRecordTag}, {8, kRecordTag}},
         {{2, kBaseTag}, {8, kBaseTag}, {36, kSpellTag}, {2, kRecordTag}, {24, kRecordTag}, {8, kRecordTag}}},
        {0x0708, 300, 0, {{8, kBaseTag}, {2, kRecordTag}}, {{8, kBaseTag}, {36, kSpellTag}, {2, kRecordTag}}},
        {0x0811, 0x10, 1, {{2, kBaseTag}, {24, kRecordTag}}, {{2, kBaseTag}, {24, kRecordTag}}},
        {0x1005, 75, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        rec().clear();
        const uint32_t r = dirty(36);
        kit::call(game::InitItem, r, 0xAB0000u | c.id);
        EXPECT_EQ(allocations(), c.made);
        EXPECT_EQ(sorted(live()), sorted(c.held));
        EXPECT_EQ(kit::r16(r), c.id);
        EXPECT_EQ(kit::r16(r + 0x0A), c.price);
        EXPECT_EQ(kit::r8(r + 0x08), c.requirement);
        EXPECT_EQ(kit::call(game::GetItemPrice, r).u32(), c.price);
        if (c.id == 0x1005) {
            EXPECT_EQ(kit::r32(r + 0x04), potion_name_);
            for (uint32_t at = 0x0C; at < 36; at += 4) EXPECT_EQ(kit::r32(at + r), 0u) << at;
        }
        kit::call(game::DestroyItem, r);
        EXPECT_TRUE(heap_.live().empty());
        for (uint32_t at : {0x0Cu, 0x10u, 0x18u, 0x1Cu, 0x20u}) EXPECT_EQ(kit::r32(r + at), 0u) << at;
    }
}

TEST_F(ItemsTest, RecordFieldsFromTheRows) {
    const uint32_t r = dirty(36);
    kit::call(game::InitItem, r, 0x0503u);
    EXPECT_EQ(kit::r32(r + 0x04), armour_ + 2);
    const uint32_t m = kit::r32(r + 0x0C), h = kit::r32(r + 0x10), m2 = kit::r32(r + 0x18);
    const uint32_t e = kit::r32(r + 0x1C), f = kit::r32(r + 0x20);
    EXPECT_EQ(kit::read_bytes(m, 2), (std::vector<uint8_t>{2, 0xFD}));
    EXPECT_EQ(kit::read_bytes(m2, 2), (std::vector<uint8_t>{7, 4}));
    EXPECT_EQ(args_of("NewItemSpellCharge"), (std::vector<std::vector<uint32_t>>{{h, 5, 6, 3}}));
    EXPECT_EQ(args_of("InitSpell"), (std::vector<std::vector<uint32_t>>{{kit::r32(h), 0x32A, 3}}));
    EXPECT_EQ(kit::r8(h + 4), 6);
    EXPECT_EQ(args_of("InitStatusEffect"), (std::vector<std::vector<uint32_t>>{{e, 12, 2, 0xFFFFFFFF, 2, 0}}));
    EXPECT_EQ(kit::r8(f), 9);
    EXPECT_EQ(kit::rf32(f + 4), 1.5f);
    EXPECT_EQ(kit::r32(r + 0x14), 0u);  // the four bytes are the general items'
    rec().clear();
    kit::call(game::DestroyItem, r);
    EXPECT_EQ(args_of("FreeItemSpellCharge"), (std::vector<std::vector<uint32_t>>{{h}}));
    EXPECT_EQ(args_of("ReleaseStatusVisual"), (std::vector<std::vector<uint32_t>>{{e}}));
    EXPECT_EQ(free_tags(), (std::vector<uint32_t>{kBaseTag, kBaseTag, kRecordTag, kRecordTag, kRecordTag}));

    // The weapon's spell takes its rank from the byte after the price.
    rec().clear();
    kit::call(game::InitItem, r, 0x0708u);
    EXPECT_EQ(args_of("NewItemSpellCharge").at(0), (std::vector<uint32_t>{kit::r32(r + 0x10), 5, 1, 8}));
    EXPECT_EQ(kit::r32(r + 0x0C), 0u);
    EXPECT_EQ(kit::read_bytes(kit::r32(r + 0x18), 2), (std::vector<uint8_t>{1, 2}));  // its skill pair
    kit::call(game::DestroyItem, r);

    // A general item keeps four bytes of its row, in the row's order 1A, 1B, 1D, 1C.
    kit::call(game::InitItem, r, 0x0811u);
    EXPECT_EQ(kit::read_bytes(r + 0x14, 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(kit::read_bytes(kit::r32(r + 0x0C), 2), (std::vector<uint8_t>{3, 0x80}));
    kit::call(game::DestroyItem, r);
    // Ids of kinds the other-item list does not hold take its first row too.
    kit::call(game::InitItem, r, 0x0201u);
    EXPECT_EQ(kit::r32(r + 0x04), item_ + 2);
    kit::call(game::DestroyItem, r);
    EXPECT_TRUE(heap_.live().empty());
}

TEST_F(ItemsTest, HeadersByKindChargesAndModifiers) {
    struct Case {
        uint32_t id, name;
        uint16_t price;
        bool modifier, charge;
    };
    const Case cases[] = {{0x0503, armour_ + 2, 1234, true, true}, {0x0708, weapon_ + 2, 300, false, true},
                          {0x0C02, ring2_ + 2, 50, false, false}, {0x0811, item_ + 2, 0x10, true, false},
                          {0x1005, potion_name_, 75, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        rec().clear();
        const uint32_t b = dirty(24);
        kit::call(game::ItemKindSetup, b, c.id);
        EXPECT_EQ(kit::r16(b), c.id);
        EXPECT_EQ(kit::r32(b + 4), c.name);
        EXPECT_EQ(kit::r16(b + 0x0A), c.price);
        EXPECT_EQ(kit::r32(b + 0x0C) != 0, c.modifier);
        EXPECT_EQ(kit::r32(b + 0x10) != 0, c.charge);
        EXPECT_EQ(kit::r32(b + 0x14), 0xCCCCCCCCu);  // a header is 20 bytes
        EXPECT_TRUE(rec().calls_of("InitStatusEffect").empty());
        // Charges: 0xFF keeps them; an item without a charge block takes none.
        kit::call(game::SetItemCharges, b, 0xFFu);
        if (c.charge) {
            EXPECT_EQ(kit::r8(kit::r32(b + 0x10) + 4), c.id == 0x0503 ? 6 : 1);
        }
        kit::call(game::SetItemCharges, b, 0x102u);
        if (c.charge) {
            EXPECT_EQ(kit::r8(kit::r32(b + 0x10) + 4), 2);
        }
        kit::call(game::FreeItemBuffers, b);
        EXPECT_EQ(kit::r32(b + 0x0C), 0u);
        EXPECT_EQ(kit::r32(b + 0x10), 0u);
        EXPECT_TRUE(heap_.live().empty());
    }

    // Modifiers: a copy under its own tag, none of none; the setter at both its addresses.
    const uint32_t m = kit::alloc(2);
    kit::call(game::SetItemModifier, m, 0x105u, 0xFFFFFFF6u);
    EXPECT_EQ(kit::read_bytes(m, 2), (std::vector<uint8_t>{5, 0xF6}));
    kit::call(0x8007B010u, m, 6u, 7u);
    EXPECT_EQ(kit::read_bytes(m, 2), (std::vector<uint8_t>{6, 7}));
    rec().clear();
    const uint32_t copy = kit::call(game::CloneItemModifier, m).u32();
    EXPECT_EQ(kit::read_bytes(copy, 2), (std::vector<uint8_t>{6, 7}));
    EXPECT_EQ(allocations(), (std::vector<Made>{{2, kCopyTag}}));
    EXPECT_EQ(kit::call(game::CloneItemModifier, 0u).u32(), 0u);
    EXPECT_EQ(rec().calls_of("HeapAlloc").size(), 1u);
}

// Destroying a charged item gives its spell record back: a thousand charged items made and
// destroyed, as records and as container headers, leave nothing behind.
TEST_F(ItemsTest, ChargedItemsGiveTheirSpellRecordsBack) {
    const uint32_t r = kit::alloc(36), b = kit::alloc(20);
    for (int i = 0; i < 1000; i++) {
        kit::call(game::InitItem, r, i % 2 ? 0x0708u : 0x0503u);
        kit::call(game::DestroyItem, r);
        kit::call(game::ItemKindSetup, b, 0x0708u);
        kit::call(game::FreeItemBuffers, b);
    }
    EXPECT_TRUE(heap_.live().empty()) << heap_.live().size() << " blocks left";
    EXPECT_EQ(rec().calls_of("FreeItemSpellCharge").size(), 2000u);
    EXPECT_EQ(rec().calls_of("NewItemSpellCharge").size(), 2000u);
}

TEST_F(ItemsTest, ExperienceRecordFromTheRow) {
    std::vector<uint8_t> numbers(160);
    for (uint32_t i = 0; i < numbers.size(); i++) numbers[i] = static_cast<uint8_t>(i);
    const uint32_t rows = plant_characters(numbers);
    for (uint32_t index : {152u, 153u}) {
        const uint32_t row = rows + 128 * index;
        set(row, {{0x18, 0x10}, {0x19, 1}, {0x1A, 2}, {0x1D, 4}, {0x1E, 5}, {0x1F, 6}});
    }
    kit::w8(rows + 128 * 152 + 0x1A, 1);  // one hand
    struct Case {
        uint32_t index;
        bool flag;
        uint8_t flags;
        uint32_t hands;
    };
    const Case cases[] = {{153, true, 0x15, 2}, {153, false, 0x14, 2}, {152, true, 0x10, 1}};
    for (const Case& c : cases) {
        rec().clear();
        flags_.clear();
        if (c.flag) flags_.insert(590);
        const uint32_t x = dirty(16);
        kit::call(game::InitExperienceRecord, x, 0x200u | c.index);
        EXPECT_EQ(kit::read_bytes(x, 4), (std::vector<uint8_t>{1, 5, 6, 4})) << c.index;
        EXPECT_EQ(kit::r32(x + 4), 0u);
        EXPECT_EQ(kit::r32(x + 8), 0u);
        EXPECT_EQ(kit::r8(x + 0x0C), c.flags) << c.index << " flag " << c.flag;
        EXPECT_EQ(kit::call(game::GetHandsNeeded, x).u32(), c.hands);
        EXPECT_EQ(args_of("GetGameFlag"),
                  c.index == 153 ? std::vector<std::vector<uint32_t>>{{590}} : std::vector<std::vector<uint32_t>>{});
    }
}

TEST_F(ItemsTest, ListsOfRecords) {
    const uint32_t list = dirty(8);
    kit::call(game::ItemListInit, list, 3u);
    EXPECT_EQ(allocations(), (std::vector<Made>{{12, kRecordTag}}));
    EXPECT_EQ(kit::r8(list + 4), 0);
    EXPECT_EQ(kit::r8(list + 5), 3);
    EXPECT_EQ(kit::read_bytes(kit::r32(list), 12), std::vector<uint8_t>(12, 0));
    EXPECT_EQ(kit::call(game::ItemListNthOfKind, list, 12u, 1u).u32(), 0u);  // empty
    for (uint32_t id : {0x0C01u, 0x0811u, 0x0C02u})
        EXPECT_EQ(kit::call(game::ItemListAdd, list, id).u32(), 1u) << std::hex << id;
    EXPECT_EQ(kit::r8(list + 4), 3);
    EXPECT_EQ(kit::call(game::ItemListHasRoom, list).u32(), 0u);
    EXPECT_EQ(kit::call(game::ItemListAdd, list, 0x0C01u).u32(), 0u);
    const std::tuple<uint32_t, uint32_t, uint32_t> nth[] = {
        {12, 1, 0x0C01}, {12, 2, 0x0C02}, {12, 3, 0}, {12, 0, 0}, {8, 1, 0x0811}, {5, 1, 0}};
    for (const auto& [kind, n, id] : nth)
        EXPECT_EQ(kit::call(game::ItemListNthOfKind, list, kind, n).u32(), id) << kind << " " << n;
    EXPECT_EQ(kit::call(game::ItemListIndexOf, list, 0x0C02u).u32(), 2u);
    EXPECT_EQ(kit::call(game::ItemListIndexOf, list, 0x0503u).u32(), 0xFFFFu);

    // Removing slot 0 frees its record; the next add takes that slot.
    rec().clear();
    kit::call(game::ItemListRemoveAt, list, 0u);
    EXPECT_EQ(kit::r8(list + 4), 2);
    EXPECT_EQ(kit::call(game::ItemListFirstFree, list).s32(), 0);
    EXPECT_EQ(free_tags().back(), kRecordTag);
    kit::call(game::ItemListRemoveAt, list, 0u);  // an empty slot: nothing
    EXPECT_EQ(kit::r8(list + 4), 2);
    EXPECT_EQ(kit::call(game::ItemListAdd, list, 0x0503u).u32(), 1u);
    EXPECT_EQ(kit::call(game::ItemListIndexOf, list, 0x0503u).u32(), 0u);
    EXPECT_EQ(kit::call(game::ItemListNthOfKind, list, 12u, 1u).u32(), 0x0C02u);

    kit::call(game::ItemListFree, list);
    EXPECT_EQ(kit::r32(list), 0u);
    EXPECT_TRUE(heap_.live().empty());
    EXPECT_EQ(kit::call(game::ItemListHasRoom, list).u32(), 0u);
    EXPECT_EQ(kit::call(game::ItemListIndexOf, list, 0x0503u).u32(), 0xFFFFu);

    // A list of capacity 0 has no room and finds nothing.
    const uint32_t none = kit::alloc(8);
    kit::call(game::ItemListInit, none, 0u);
    EXPECT_EQ(kit::call(game::ItemListFirstFree, none).s32(), -1);
    EXPECT_EQ(kit::call(game::ItemListIndexOf, none, 0x0503u).u32(), 0xFFFFu);
    EXPECT_EQ(kit::call(game::ItemListAdd, none, 0x0503u).u32(), 0u);
}

}  // namespace
}  // namespace chartest
