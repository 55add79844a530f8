// Damage kinds: which factor entries cover a damage kind or an opponent's sort, the product of
// every entry that applies (innate pairs, the two worn items, the weapon, the item list), and
// the equipment bonus against a sort.
#include <iterator>

#include "attack_fixture.h"
#include "combat/combat.h"
#include "memory/memory.h"

namespace combattest {
namespace {

constexpr float kStart = 0.75f, kSlayStart = 0.25f;

class DamageKindsTest : public AttackTest {
protected:
    void SetUp() override {
        AttackTest::SetUp();
        std::vector<uint8_t> numbers(200);
        for (uint32_t i = 0; i < numbers.size(); i++) numbers[i] = static_cast<uint8_t>(i);
        plant(kEntity, numbers);
        kit::wf32(hostattack::kKindStart, kStart);
        kit::wf32(attack::kSlayingStart, kSlayStart);
        c_ = fighter_with(0, 2, 2, {});
        out_ = kit::alloc(4);
    }
    // DamageKindFactor of c_ for kind x: (found, product).
    std::pair<uint32_t, float> factor(uint32_t x) {
        kit::wf32(out_, -123.0f);
        const uint32_t found = kit::call(game::DamageKindFactor, c_, x, out_).u32();
        return {found, kit::rf32(out_)};
    }
    // An opponent record of entity number `n` with sort byte and flag bits.
    static uint32_t opponent(uint32_t n, uint8_t sort, uint8_t bits) {
        const uint32_t r = kit::alloc(0x24);
        kit::w16(r, static_cast<uint16_t>(0x0200 | n));
        kit::w8(r + 0x15, sort);
        kit::w8(r + 0x20, bits);
        return r;
    }
    uint32_t c_ = 0, out_ = 0;
};

TEST_F(DamageKindsTest, KindCoverage) {
    struct Case {
        uint32_t x, k, covers;
    };
    const Case cases[] = {{5, 9, 1},  {1, 9, 1},  {2, 9, 1},   {4, 9, 1},   {13, 9, 1},  {9, 9, 1},   {3, 9, 0},
                          {14, 9, 0}, {0, 9, 0},  {16, 9, 0},  {17, 9, 0},  {3, 3, 1},   {14, 3, 1},  {15, 3, 1},
                          {16, 3, 0}, {4, 3, 0},  {7, 7, 1},   {7, 8, 0},   {0, 0, 0},   {200, 200, 1}, {14, 15, 0},
                          {0x105, 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "damage kind " << c.x << ", entry kind " << c.k);
        EXPECT_EQ(kit::call(game::KindMatches, 0xDEAD, c.x, c.k).u32(), c.covers);
    }
    for (uint32_t x = 0; x < 20; x++) {
        const uint32_t general = x == 1 || x == 2 || (x >= 4 && x <= 13) ? 1 : 0;
        EXPECT_EQ(kit::call(game::IsGeneralKind, 0, x).u32(), general) << "kind " << x;
    }
}

// Every sort k against one set of opponents: which of them belong to it. Each opponent stands
// for a different way in (database index, sort byte, flag bits), so a sort that tests the wrong
// one, or none, answers for the wrong opponents.
TEST_F(DamageKindsTest, OpponentSorts) {
    struct Opponent {
        uint32_t number;
        uint8_t sort, bits;
    };
    const Opponent opponents[] = {{7, 0, 0x03}, {6, 1, 0x02}, {8, 2, 0x01}, {9, 3, 0x00},
                                  {53, 5, 0x00}, {11, 4, 0x00}, {12, 9, 0x00}, {10, 6, 0x00}};
    struct Case {
        uint32_t k;
        const char* has;  // one letter per opponent above: 'x' belongs to sort k
    };
    const Case cases[] = {{0, "........"},  {1, "x......."},  {2, "xx......"},  {3, "........"},   {4, "...x...."},
                          {5, ".xx....."},  {6, "x.x....."},  {7, "..x....."},  {8, "...xx..."},   {9, "xxxxxxxx"},
                          {10, ".....x.."}, {11, "....x..."}, {12, ".x......"}, {13, "x......."},  {14, "........"},
                          {15, "........"}, {16, "........"}, {17, "........"}, {255, "........"}, {0x109, "xxxxxxxx"}};
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < std::size(opponents); i++) {
            const Opponent& o = opponents[i];
            SCOPED_TRACE(::testing::Message() << "sort " << c.k << ", number " << o.number << ", sort byte " << int{o.sort}
                                              << ", bits " << int{o.bits});
            EXPECT_EQ(kit::call(game::RecordHasKind, 0, opponent(o.number, o.sort, o.bits), c.k).u32() != 0,
                      c.has[i] == 'x');
        }
    }
}

TEST_F(DamageKindsTest, NothingAppliesGivesTheStartValue) {
    innate(c_, 0, 0, 9.0f);
    innate(c_, 1, 0, 9.0f);
    EXPECT_EQ(factor(0), std::make_pair(0u, kStart));
    EXPECT_EQ(factor(5), std::make_pair(0u, kStart));
}

// One matching entry in each place the walk visits.
TEST_F(DamageKindsTest, EveryPlaceOfAnEntryCounts) {
    struct Case {
        const char* where;
        std::function<void(uint32_t c)> put;
    };
    const Case cases[] = {
        {"innate pair 0", [](uint32_t c) { innate(c, 0, 9, 0.5f); }},
        {"innate pair 1", [](uint32_t c) { innate(c, 1, 9, 0.5f); }},
        {"body item", [](uint32_t c) { item_effect(wear(c, 0, 0, 0), 9, 0.5f); }},
        {"hand item", [](uint32_t c) { item_effect(wear(c, 1, 0, 0), 9, 0.5f); }},
        {"weapon", [](uint32_t c) { item_effect(weapon(c, 0, 0, 0), 9, 0.5f); }},
        {"item list, after a null entry",
         [](uint32_t c) {
             const uint32_t list = kit::alloc(8), entries = kit::alloc(12), item = kit::alloc(44);
             kit::w32(list, entries);
             kit::w8(list + 4, 3);
             kit::w32(entries + 4, kit::alloc(44));  // an item without an effect record
             kit::w32(entries + 8, item);
             item_effect(item, 9, 0.5f);
             kit::w32(kit::r32(c + 0x40) + 0x28, list);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        c_ = fighter_with(0, 2, 2, {});
        c.put(c_);
        EXPECT_EQ(factor(5), std::make_pair(1u, kStart * 0.5f));
        EXPECT_EQ(factor(3).first, 0u);
        EXPECT_EQ(factor(14).first, 0u);
    }
}

TEST_F(DamageKindsTest, EntriesMultiply) {
    innate(c_, 0, 3, 2.0f);
    item_effect(wear(c_, 0, 0, 0), 15, 0.5f);
    item_effect(weapon(c_, 0, 0, 0), 3, 0.5f);
    EXPECT_EQ(factor(3), std::make_pair(1u, kStart * 2.0f * 0.5f));  // innate and weapon
    EXPECT_EQ(factor(14), std::make_pair(1u, kStart * 1.0f));        // the same two
    EXPECT_EQ(factor(15), std::make_pair(1u, kStart * 0.5f));        // all three
    EXPECT_EQ(factor(16).first, 0u);
}

TEST_F(DamageKindsTest, SlayingFactorTestsTheOpponentsSort) {
    innate(c_, 0, 4, 3.0f);
    item_effect(wear(c_, 1, 0, 0), 12, 0.5f);
    const uint32_t out = kit::alloc(4);
    const uint32_t sort3 = opponent(1, 3, 0), sort1 = opponent(1, 1, 0), sort2 = opponent(1, 2, 0);
    EXPECT_EQ(kit::call(game::SlayingFactor, c_, sort3, out).u32(), 1u);
    EXPECT_EQ(kit::rf32(out), kSlayStart * 3.0f);
    EXPECT_EQ(kit::call(game::SlayingFactor, c_, sort1, out).u32(), 1u);
    EXPECT_EQ(kit::rf32(out), kSlayStart * 0.5f);
    EXPECT_EQ(kit::call(game::SlayingFactor, c_, sort2, out).u32(), 0u);
    EXPECT_EQ(kit::rf32(out), kSlayStart);
}

// An entry of kind 9 slays every opponent: its factor scales the damage a spell's effect does.
TEST_F(DamageKindsTest, KindNineEntriesScaleTheSlayingDamage) {
    kit::wf32(attack::kSlayingStart, 1.0f);
    kit::wf32(game::mem::slaying_threshold, 1000.0f);  // the weakness mark stays off
    struct Case {
        float factor;
        int16_t dmg, expect;
    };
    const Case cases[] = {{0.5f, 20, 10}, {2.0f, 7, 14}, {0.0f, 30, 0}};
    for (const bool on_item : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(::testing::Message() << k.dmg << " x " << k.factor << (on_item ? " on the weapon" : " innate"));
            c_ = fighter_with(0, 2, 2, {});
            if (on_item)
                item_effect(weapon(c_, 0, 0, 0), 9, k.factor);
            else
                innate(c_, 1, 9, k.factor);
            for (const uint32_t r : {opponent(12, 9, 0), opponent(7, 0, 0x03)})
                EXPECT_EQ(kit::call(game::ApplySlayingFactor, 0, c_, k.dmg, r).s32(), k.expect);
        }
    }
}

TEST_F(DamageKindsTest, SlotBonusTakesTheFirstMatchInSlotOrder) {
    const auto pairs = [](std::vector<uint8_t> bytes) {
        for (uint32_t i = 0; i < bytes.size(); i++) kit::w8(attack::kSortPairs + i, bytes[i]);
    };
    // Slot 1: kind 20 value 43 (6 x 43 = 258, a byte 2); slot 2: kind 21 value 10 (60).
    slot_entries(c_, {{0xFFFF, 0}, {20, 43}, {21, 10}});
    const uint32_t sort3 = opponent(1, 3, 0), sort4 = opponent(1, 4, 0);
    pairs({21, 3, 20, 3, 0xFF});
    EXPECT_EQ(kit::call(game::SlotBonusAgainst, c_, sort3).u32(), 2u);
    EXPECT_EQ(kit::call(game::SlotBonusAgainst, c_, sort4).u32(), 0u);
    pairs({20, 4, 21, 3, 0xFF});
    EXPECT_EQ(kit::call(game::SlotBonusAgainst, c_, sort3).u32(), 60u);
    pairs({21, 4, 0xFF, 3, 21, 3});  // the end key stops the scan
    EXPECT_EQ(kit::call(game::SlotBonusAgainst, c_, sort3).u32(), 0u);
    pairs({0xFF, 3, 20, 3});
    EXPECT_EQ(kit::call(game::SlotBonusAgainst, c_, sort3).u32(), 0u);
    pairs({1, 1, 2, 2, 3, 3, 4, 4, 21, 3, 20, 3});  // five pairs, no end key: the sixth is not read
    EXPECT_EQ(kit::call(game::SlotBonusAgainst, c_, sort3).u32(), 60u);
    EXPECT_EQ(kit::call(game::SlotBonusAgainst, c_, sort4).u32(), 0u);
}

}  // namespace
}  // namespace combattest
