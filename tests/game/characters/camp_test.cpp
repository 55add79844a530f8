// Rest and camp: the fair-play rest hook first, the rest length from the clock's ticks per
// step, the living resting and every inventory entry recharged, the ambush roll (a roll equal
// to the chance interrupts), Stamina stores refilled from their database rows, the cyclic
// timers and the size of a fight group.
#include "checks_fixture.h"
#include "characters/hooks.h"

namespace chartest {
namespace {

constexpr uint32_t kCapacity = 0x80F80050, kEntry = 0x80F80060, kRestCharacter = 0x80071124;
constexpr uint32_t kRegionFight = 0x800096DC, kRandomInRange = 0x800085B0;

class CampTest : public ChecksTest {
protected:
    void SetUp() override {
        ChecksTest::SetUp();
        const uint32_t vtable = kit::r32(inventory_);
        kit::w32(vtable + 8 * 9 + 4, kCapacity);
        kit::w32(vtable + 8 * 11 + 4, kEntry);
        rec().at(kCapacity, "InventoryCapacity", 1, [this](uint8_t*, recomp_context*) { return static_cast<uint32_t>(entries_.size()); });
        rec().at(kEntry, "InventoryEntry", 2, [this](uint8_t*, recomp_context* ctx) { return entries_.at(kit::arg_u32(ctx, 1)); });
        rec().at(kRestCharacter, "RestCharacter", 3);
        rec().at(kRegionFight, "StartRegionFight", 1, [](uint8_t*, recomp_context*) { return 0x77u; });
        clock_ = kit::alloc(game::mem::world_clock::size);
        kit::w32(0x800E303C, clock_);
        kit::w16(clock_, 72);
        // The two rest factors lie side by side: index 0 picks 0.25 and index 1 picks 0.5.
        kit::wf32(0x800D386C, 0.25f);
        kit::wf32(0x800D3870, 0.5f);
        // Item tables: armour 0x0501 (row 0), weapon 0x0701 (row 0), ring 0x0C01 (row 0).
        armour_ = plant(kArmour, {0x01});
        weapon_ = plant(kWeapon, {0x01});
        misc_ = plant_misc({0x0C01});
    }
    // An item with a Stamina store {code, amount}.
    static uint32_t store_item(uint16_t id, uint8_t code, int8_t amount) {
        const uint32_t item = kit::alloc(game::mem::item_record::size), modifier = kit::alloc(2);
        kit::w16(item, id);
        kit::w32(item + game::mem::item_base::modifier, modifier);
        kit::w8(modifier, code);
        kit::w8(modifier + 1, static_cast<uint8_t>(amount));
        return item;
    }
    // The amount is read as signed, since a store can start below zero, as the -5 case in
    // RechargeItem does.
    static int8_t amount(uint32_t item) { return kit::rs8(kit::r32(item + game::mem::item_base::modifier) + 1); }

    std::vector<uint32_t> entries_;
    uint32_t clock_ = 0, armour_ = 0, weapon_ = 0, misc_ = 0;
};

TEST_F(CampTest, RestLengthAndWhoRests) {
    // The hook lambda captures nothing, so it reaches this test's local list through a static
    // pointer.
    static std::vector<std::string>* order;
    std::vector<std::string> seen;
    order = &seen;
    game::hooks::set(game::hooks::characters::morva_fair_rest, [](uint8_t*, recomp_context*) { order->push_back("morva_fair_rest"); });
    const uint32_t a = member(0, {10, 0, 10, 10, 5, 5, 5});
    member(1, {10, 0, 10, 0, 5, 0, 0});  // dead: skipped
    // Slot 3 is filled and slot 2 is not, so the party walk must pass over a gap as well as the
    // dead member.
    const uint32_t c = member(3, {10, 0, 10, 10, 5, 5, 5});
    kit::w8(0x800D9456, 9);
    struct Case {
        uint16_t ticks_per_step;
        uint32_t index, time;
        float factor;
    };
    // The time is 1728000 divided by the ticks per step, rounded down: 1728000 / 72 = 24000 and
    // 1728000 / 7 = 246857. Zero ticks counts as 1, which avoids a division by zero and gives the
    // full 1728000.
    for (const Case& k : {Case{72, 1, 24000, 0.5f}, Case{0, 0, 1728000, 0.25f}, Case{1, 1, 1728000, 0.5f},
                          Case{7, 0, 246857, 0.25f}}) {
        rec().clear();
        seen.clear();
        kit::w16(clock_, k.ticks_per_step);
        rec().at(kRestCharacter, "RestCharacter", 3, [&](uint8_t*, recomp_context*) {
            seen.push_back("RestCharacter");
            return 0u;
        });
        kit::call(game::RestParty, party_, k.index);
        // Floats reach the game functions as raw bits in an integer argument, so the expected
        // factor is compared by its bits too.
        const uint32_t f = std::bit_cast<uint32_t>(k.factor);
        EXPECT_EQ(args_of("RestCharacter"), (std::vector<std::vector<uint32_t>>{{a, f, k.time}, {c, f, k.time}}));
        EXPECT_EQ(seen, (std::vector<std::string>{"morva_fair_rest", "RestCharacter", "RestCharacter"}));
    }
    // The byte was set to 9 before the first rest, so reading 0 shows that RestParty clears it.
    EXPECT_EQ(kit::r8(0x800D9456), 0u);
}

TEST_F(CampTest, RestRechargesTheInventoryWhoeverIsAlive) {
    member(0, {10, 0, 10, 0, 5, 0, 0});  // the only member is dead
    kit::w8(weapon_ + 0x24, 5);
    kit::w8(weapon_ + 0x25, 10);
    const uint32_t w = store_item(0x0701, 5, 2);
    const uint32_t other = store_item(0x0701, 4, 2);  // not a Stamina store
    // The leading 0 is an empty slot: it must be passed over without ending the walk, which is why
    // three entry reads are expected below.
    entries_ = {0, w, other};
    kit::call(game::RestParty, party_, 1);  // factor 0.5: 2 + 5
    EXPECT_EQ(amount(w), 7);
    EXPECT_EQ(amount(other), 2);
    EXPECT_TRUE(args_of("RestCharacter").empty());
    EXPECT_EQ(args_of("InventoryEntry").size(), 3u);
}

TEST_F(CampTest, RechargeItem) {
    kit::w8(armour_ + 0x24, 5);
    kit::w8(armour_ + 0x25, 12);
    kit::w8(misc_ + 0x21, 5);
    kit::w8(misc_ + 0x22, 20);
    kit::w8(weapon_ + 0x24, 3);  // the weapon's row keeps no store
    kit::w8(weapon_ + 0x25, 30);
    struct Case {
        uint16_t id;
        int8_t before;
        float factor;
        int8_t after;
    };
    // The new amount is the old one plus factor × the database amount, held to that amount: 2 +
    // 0.5 × 12 = 8, while 10 + 6 = 16 stops at 12. A database amount of 0 therefore empties the
    // store, as the weapon's 4 becoming 0 shows.
    for (const Case& c : {Case{0x0501, 2, 0.5f, 8}, Case{0x0501, 10, 0.5f, 12}, Case{0x0501, 12, 1.0f, 12},
                          Case{0x0601 - 0x100 + 0x100, 0, 0.25f, 3}, Case{0x0C01, -5, 0.5f, 5},
                          Case{0x0701, 4, 1.0f, 0}, Case{0x1001, 4, 1.0f, 0}, Case{0x0801, 4, 1.0f, 0}}) {
        SCOPED_TRACE(c.id);
        const uint32_t item = store_item(c.id, 5, c.before);
        kit::call(game::RechargeItem, item, std::bit_cast<uint32_t>(c.factor));
        EXPECT_EQ(amount(item), c.after);
    }
    // No item, no modifier, another modifier: nothing.
    kit::call(game::RechargeItem, 0, std::bit_cast<uint32_t>(1.0f));
    const uint32_t bare = kit::alloc(game::mem::item_record::size);
    kit::w16(bare, 0x0501);
    kit::call(game::RechargeItem, bare, std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(kit::r32(bare + game::mem::item_base::modifier), 0u);
    const uint32_t strength = store_item(0x0501, 4, 1);
    kit::call(game::RechargeItem, strength, std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(amount(strength), 1);
    // The database amounts by kind.
    EXPECT_EQ(kit::call(game::func_80078A10, 0x0501).u32(), 12u);
    EXPECT_EQ(kit::call(game::func_80078A10, 0x0601).u32(), 12u);
    EXPECT_EQ(kit::call(game::func_80078A10, 0x0C01).u32(), 20u);
    // With store code 5 in place of 3 the same weapon row now yields its 30, so the code decides
    // whether the amount counts.
    kit::w8(weapon_ + 0x24, 5);
    EXPECT_EQ(kit::call(game::func_80078A10, 0x0701).u32(), 30u);
    for (uint32_t id : {0x0001u, 0x0201u, 0x0301u, 0x0401u, 0x0801u, 0x1001u, 0x1401u, 0xFF01u})
        EXPECT_EQ(kit::call(game::func_80078A10, id).u32(), 0u) << std::hex << id;
}

TEST_F(CampTest, CampAndAmbush) {
    kit::wf32(0x800D3810, 20.0f);
    kit::wf32(0x800D3814, 2.0f);
    // This clock byte indexes the float table at 0x800E2F38, so 3 selects the 1.5 multiplier
    // planted next. The chance is 2 × (20 - Ranger level) × 1.5.
    kit::w8(clock_ + 0x24, 3);
    kit::wf32(0x800E2F38 + 4 * 3, 1.5f);
    member(1, {10, 0, 10, 10, 5, 5, 5}, {{6, 5}});  // Ranger 5: 2 × 15 × 1.5 = 45
    // Flag 5004 clear: always rests, no roll.
    EXPECT_EQ(kit::call(game::TryCamp, party_).u32(), 0u);
    EXPECT_EQ(args_of("RestCharacter").size(), 1u);
    EXPECT_EQ(args_of("RestCharacter")[0][1], std::bit_cast<uint32_t>(0.5f));
    EXPECT_EQ(rolls_made(), 0u);
    // With the flag set TryCamp rolls first. The two scripted rolls serve two calls in turn: 45
    // meets the chance and starts a fight, 46 exceeds it and the party rests.
    flags_.insert(5004);
    script_rolls({45, 46});
    rec().clear();
    EXPECT_EQ(kit::call(game::TryCamp, party_).u32(), 1u);  // equal to the chance: a fight
    EXPECT_EQ(args_of("StartRegionFight"), (std::vector<std::vector<uint32_t>>{{party_}}));
    EXPECT_TRUE(args_of("RestCharacter").empty());
    EXPECT_EQ(kit::call(game::TryCamp, party_).u32(), 0u);
    EXPECT_EQ(args_of("RestCharacter").size(), 1u);
    // StartAmbushFight hands back the region fight's own result, whereas TryCamp reported 1 for
    // the same fight.
    EXPECT_EQ(kit::call(game::StartAmbushFight, party_).u32(), 0x77u);
    // Ranger levels above 10 count as 10 (2 × 10 × 1.5 = 30); no Ranger: 2 × 20 × 1.5 = 60.
    member(1, {10, 0, 10, 10, 5, 5, 5}, {{6, 14}});
    script_rolls({30, 31});
    EXPECT_EQ(kit::call(game::AmbushRoll, party_).u32(), 1u);
    EXPECT_EQ(kit::call(game::AmbushRoll, party_).u32(), 0u);
    member(1, {10, 0, 10, 10, 5, 5, 5});
    script_rolls({60, 61});
    EXPECT_EQ(kit::call(game::AmbushRoll, party_).u32(), 1u);
    EXPECT_EQ(kit::call(game::AmbushRoll, party_).u32(), 0u);
    // Party slots are 4-byte pointers from the start of the record, so +4 empties slot 1. The
    // chance is then 60, as without a Ranger.
    kit::w32(party_ + 4, 0);  // nobody
    script_rolls({60});
    EXPECT_EQ(kit::call(game::AmbushRoll, party_).u32(), 1u);
}

TEST_F(CampTest, CycleTimersWrap) {
    const uint32_t place = kit::alloc(0x20);
    kit::w32(0x800D8130, place);
    struct Case {
        int16_t kind;
        uint32_t steps, at, before, after;
    };
    // 72 ticks per step.
    for (const Case& c : {Case{2, 10, 0x1C, 107500, (107500 + 720) % 108000}, Case{3, 1, 0x20, 17950, 22},
                          Case{25, 500, 0x18, 0, 0}, Case{25, 501, 0x18, 35000, (35000 + 36072) % 36000},
                          Case{7, 100, 0x18, 5, 5}}) {
        kit::w16(place + 0x14, static_cast<uint16_t>(c.kind));
        // The other timers start at 1, so a write to the wrong one shows up in the loop below.
        for (uint32_t at : {0x18u, 0x1Cu, 0x20u}) kit::w32(party_ + at, at == c.at ? c.before : 1);
        kit::call(game::AdvanceCycleTimers, party_, c.steps);
        EXPECT_EQ(kit::r32(party_ + c.at), c.after) << c.kind;
        for (uint32_t at : {0x18u, 0x1Cu, 0x20u})
            if (at != c.at) { EXPECT_EQ(kit::r32(party_ + at), 1u) << c.kind; }
    }
}

TEST_F(CampTest, EncounterGroupSize) {
    // The table t becomes 0.5, 1.0, 1.5, 2.0. The size is base + base × t × m with the fraction
    // dropped, cut to 8 bits and then held to 1..12; cutting before the limits is why 256 ends as
    // 1 and not 12.
    for (uint32_t k = 0; k < 4; k++) kit::wf32(0x800D38A8 + 4 * k, 0.5f * static_cast<float>(k + 1));
    kit::wf32(0x800D38B8, 1.0f);  // even x
    kit::wf32(0x800D38BC, 0.2f);  // odd x
    static std::deque<uint32_t> draws;
    rec().at(kRandomInRange, "RandomInRange", 2, [](uint8_t*, recomp_context*) {
        const uint32_t x = draws.front();
        draws.pop_front();
        return x;
    });
    // The Ranger (Int 10, Ranger 2, Sta 5: chance 55) acts.
    member(2, {10, 0, 10, 10, 5, 5, 5}, {{6, 2}});
    struct Case {
        uint32_t base, roll, x, expected;
    };
    // A roll equal to the chance of 55 fails here, unlike the ambush roll, where equality brings
    // the fight.
    const Case cases[] = {
        {5, 55, 4, 5 + 2},        // failed: r 0, t 0.5, m 1: 5 + 2.5
        {5, 54, 3, 5 + 1},        // r 1 (margin 1): t 1.0, m 0.2: 5 + 1
        {10, 1, 0, 12},           // r 11 → k 3: t 2.0, m 1: 30 → at most 12
        {0, 1, 0, 1},             // base 0: 0 → 1
        {171, 55, 4, 1},          // 171 + 85 = 256: wraps to 0 → 1
        {172, 55, 4, 2},          // 172 + 86 = 258 → 2
        {250, 55, 2, 12},         // 250 + 125 = 375 → 119 → 12
    };
    for (const Case& c : cases) {
        // One x is queued per call, so each call is expected to draw once.
        draws = {c.x};
        script_rolls({static_cast<int32_t>(c.roll)});
        EXPECT_EQ(kit::call(game::EncounterGroupSize, party_, c.base).u32(), c.expected) << c.base << " " << c.roll;
    }
    EXPECT_EQ(args_of("RandomInRange").at(0), (std::vector<uint32_t>{0, 10}));
    // A member without Ranger levels still makes the Ranger check (any occupied slot is the
    // best): chance 30 + 0 + 5 = 35, roll 34 gives r 1 (t 1.0): 4 + 4.
    member(2, {10, 0, 10, 10, 5, 5, 5}, {{10, 3}});
    // Earlier calls are dropped from the record so that the RollDice count covers the next call
    // alone.
    rec().clear();
    draws = {0};
    script_rolls({34});
    EXPECT_EQ(kit::call(game::EncounterGroupSize, party_, 4).u32(), 8u);
    EXPECT_EQ(args_of("RollDice").size(), 1u);
    // Nobody: no check, r 0.
    kit::w32(party_ + 8, 0);
    draws = {0};
    EXPECT_EQ(kit::call(game::EncounterGroupSize, party_, 4).u32(), 6u);  // 4 + 0.5 × 4
}

}  // namespace
}  // namespace chartest
