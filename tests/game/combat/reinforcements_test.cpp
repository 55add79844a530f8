// Combatant actors, the reserves that refill the enemy side, and the fight's teardown.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "fight_fixture.h"

namespace combattest {
namespace {

using namespace fight;

inline constexpr uint32_t kChooseFreeCell = 0x8005D748, kSpawnCombatantActor = 0x8005C474;
// Not called by name: the teardown test puts this address in a hand-made function table, and the
// double registered there answers it.
inline constexpr uint32_t kContainerDestroy = 0x80710000;

class ActorTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        // Doubles that need no behaviour of their own; they log their arguments and keep the real
        // functions from running.
        for (auto [address, name, args] : std::vector<std::tuple<uint32_t, const char*, int>>{
                 {kTurnStep, "CombatantTurnStep", 1},
                 {kCopyFacing, "CopyFacingToActor", 1},
                 {kAimActor, "AimActorAtCombatant", 1},
                 {kDefaultMode, "SetDefaultAttackMode", 2}})
            rec().at(address, name, args);
        // The first two arguments are floats in registers f12 and f14, and the rest arrive as
        // plain words. All are logged as raw bits, which is why the tests compare them through
        // bits().
        rec().at(kSpawnActor, "SpawnActor", 5, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t a = kit::alloc(0x760);
            // A known starting value, so the test can tell that the caller multiplies it by the
            // creature's scale.
            kit::wf32(a + 0x64, 0.75f);
            spawned_.push_back({recomp::fpr_word(ctx, 12), recomp::fpr_word(ctx, 14), kit::arg_u32(ctx, 2),
                                kit::arg_u32(ctx, 3), kit::arg_u32(ctx, 4)});
            return a;
        });
        kit::w8(record_ + 0x03, 2);
    }
    std::vector<std::vector<uint32_t>> spawned_;
};

// Copies the bytes with memcpy, because reading a float through an integer pointer is undefined in
// C++.
static uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST_F(ActorTest, TheActorTakesTheCreaturesLooksAndItsSide) {
    struct Case {
        uint32_t slot, index;
        float radius, scale;
        uint8_t opacity;
    };
    for (const Case& k : {Case{0, 40, 0.5f, 2.0f, 255}, Case{2, 176, 1.5f, 0.5f, 127}, Case{3, 192, 0.25f, 4.0f, 127}}) {
        SCOPED_TRACE(testing::Message() << "slot " << k.slot << " index " << k.index);
        // spawned_ is a member that grows with each spawn, while the check below expects one entry
        // per case.
        spawned_.clear();
        visuals_ = 0;
        visual(k.index, k.radius, k.scale);
        const uint32_t c = heap_fighter(k.slot, entity(k.index), 0x0002, 4.0f, 7.0f);
        kit::call(game::SpawnCombatantActor, record_, k.slot);
        const uint32_t a = kit::r32(kActorTable + 4 * k.slot);
        ASSERT_NE(a, 0u);
        ASSERT_EQ(spawned_.size(), 1u);
        // The fighter's 4 and 7 go in as the second and fourth argument with a fixed 1.0 between
        // them. The fifth is left open by comparing it with itself. Reading entry 0 relies on the
        // size assertion just above.
        EXPECT_EQ(spawned_[0], (std::vector<uint32_t>{bits(k.radius), bits(4.0f), bits(1.0f), bits(7.0f), spawned_[0][4]}));
        EXPECT_EQ(kit::rf32(a + 0x30), k.scale);
        // The scale is used twice: stored as it is at +0x30 and multiplied into +0x34. For slot 0
        // this gives 0.75 * 2 = 1.5, for slot 2 0.75 * 0.5 = 0.375.
        EXPECT_EQ(kit::rf32(a + 0x34), 0.75f * k.scale);
        EXPECT_EQ(kit::r16(a + 0x756), entity(k.index));
        EXPECT_EQ(kit::r16(a + 0x758), k.index);
        EXPECT_EQ(kit::r8(a + 0x70C), k.opacity);
        // In these tests slots 0 and 1 are the party's side and slots from 2 up are the enemy's.
        const bool enemy = k.slot >= 2;
        EXPECT_EQ(kit::r8(a + 0x70A), enemy ? 0 : 1);
        EXPECT_EQ(kit::r16(a + 0x1E) & 0x200, enemy ? 0x200 : 0);
        ASSERT_EQ(rec().calls_of("RosterEnter").size(), 1u);
        EXPECT_EQ(rec().calls_of("RosterEnter")[0].args, (std::vector<uint32_t>{entity(k.index), k.slot, enemy ? 1u : 0u}));
        EXPECT_EQ(rec().calls_of("SetDefaultAttackMode")[0].args, (std::vector<uint32_t>{c, 0}));
        rec().clear();
    }
}

TEST_F(ActorTest, MarkedCreaturesStoreTheirSlotAndAnOldActorIsLetGo) {
    // Both bytes are filled with 0xEE before each spawn, so the test sees that index 172 writes
    // only the first and 153 only the second.
    for (auto [index, at] : {std::pair<uint32_t, uint32_t>{172, kMarkedA}, {153, kMarkedB}}) {
        kit::w8(kMarkedA, 0xEE);
        kit::w8(kMarkedB, 0xEE);
        const uint32_t old = kit::alloc(0x760);
        heap_fighter(3, entity(index), 0x0002);
        // Slot 3's entry, 4 * 3 = 12 bytes into the table. A spawn that finds an actor there has
        // to detach and despawn it before the pointer is lost.
        kit::w32(kActorTable + 12, old);
        rec().clear();
        kit::call(game::SpawnCombatantActor, record_, 3);
        EXPECT_EQ(kit::r8(at), 3) << index;
        EXPECT_EQ(kit::r8(at == kMarkedA ? kMarkedB : kMarkedA), 0xEE);
        EXPECT_EQ(rec().calls_of("DetachAgain")[0].args, (std::vector<uint32_t>{old, 3}));
        EXPECT_EQ(rec().calls_of("Detach")[0].args[0], old);
        EXPECT_EQ(rec().calls_of("DespawnActor")[0].args[0], old);
        EXPECT_NE(kit::r32(kActorTable + 12), old);
    }
}

TEST_F(ActorTest, AnEmptySlotGetsNoFigure) {
    // Slot 3 lies below this number, but its pointer holds no combatant, and that must be enough
    // to end the call before anything else is called.
    kit::w8(record_ + 0x01, 4);
    kit::call(game::SpawnCombatantActor, record_, 3);
    EXPECT_TRUE(rec().calls().empty());
    EXPECT_EQ(kit::r32(kActorTable + 12), 0u);
}

class ReserveTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        // Answers by creature, not by call order: an id in refusing_ fails the test each time it
        // is asked, until a test changes the set.
        rec().at(kMoraleFails, "CreatureMoraleFails", 1, [this](uint8_t*, recomp_context* ctx) {
            return refusing_.count(static_cast<uint16_t>(kit::arg_u32(ctx, 0))) != 0 ? 1u : 0u;
        });
        rec().at(kSpawnCombatantActor, "SpawnCombatantActor", 2);
        // Writes its answer through the three addresses it is given. The 5 and 6 must turn up
        // later as the new combatant's position.
        rec().at(kChooseFreeCell, "ChooseFreeStartCell", 10, [](uint8_t*, recomp_context* ctx) {
            kit::w8(kit::arg_u32(ctx, 1), 5);
            kit::w8(kit::arg_u32(ctx, 2), 6);
            kit::w8(kit::arg_u32(ctx, 3), 2);
            return 0u;
        });
        kit::w8(record_ + 0x03, 2);
        heap_fighter(0, 0x201, 0x0002);
        heap_fighter(1, 0x202, 0x0002);
        enemies_[0] = heap_fighter(2, entity(5), 0x0032);
        enemies_[1] = heap_fighter(3, entity(6), 0x0032);
        // Entries 0 and 1 are the enemies already standing, 2 and 3 are empty, and 4 and 5 are the
        // reserves.
        encounter_ids({entity(5), entity(6), 0, 0, entity(7), entity(8)});
        // Index of the next reserve to try. It moves past an entry once that one is taken or
        // refuses, and reads 12 when no reserve is left.
        kit::w8(record_ + 0x07, 4);
        // The leader's slot. Refilling it sets the word at +0x0C.
        kit::w8(record_ + 0x10, 2);
    }
    void reinforce() { kit::call(game::BringInReinforcements, record_); }
    uint32_t slot(uint32_t s) const { return kit::r32(record_ + kSlots + 4 * s); }

    std::set<uint16_t> refusing_;
    uint32_t enemies_[2] = {};
};

TEST_F(ReserveTest, WithEveryEnemyStandingOnlyTheRefusalMarkIsCleared) {
    kit::w32(record_ + 0x543C, 1);
    const std::vector<uint8_t> before = kit::read_bytes(record_, kRecordSize);
    const uint32_t blocks = heap_blocks_used();
    reinforce();
    std::vector<uint8_t> after = kit::read_bytes(record_, kRecordSize);
    EXPECT_EQ(kit::r32(record_ + 0x543C), 0u);
    // The refusal mark is the one allowed change, so its old bytes are put back and the rest of
    // the record can be compared whole.
    for (uint32_t i = 0; i < 4; i++) after[0x543C + i] = before[0x543C + i];
    EXPECT_EQ(after, before);
    EXPECT_EQ(heap_blocks_used(), blocks);
    EXPECT_TRUE(rec().calls_of("CreatureMoraleFails").empty());
}

TEST_F(ReserveTest, AReserveThatRefusesLeavesTheFallenAndTheNextRoundTriesTheNext) {
    fall(enemies_[0]);
    // The first reserve refuses and the second is willing. Even so the fallen enemy keeps its slot
    // for this round; only the index and the refusal mark move on.
    refusing_ = {entity(7)};
    const uint32_t blocks = heap_blocks_used();
    reinforce();
    EXPECT_EQ(slot(2), enemies_[0]);
    EXPECT_EQ(kit::r8(record_ + 0x07), 5);
    EXPECT_EQ(kit::r32(record_ + 0x543C), 1u);
    ASSERT_EQ(rec().calls_of("RosterSkip").size(), 1u);
    EXPECT_EQ(rec().calls_of("RosterSkip")[0].args[0], entity(7));
    EXPECT_EQ(heap_blocks_used(), blocks);

    reinforce();
    // The heap may hand the freed blocks straight back: the reserve is told by its character.
    const uint32_t fresh = slot(2);
    EXPECT_EQ(kit::r16(kit::r32(fresh + 0x40)), entity(8));
    // The new combatant carries bit 0x400 in its flags at +0x2C.
    EXPECT_EQ(kit::r16(fresh + 0x2C) & 0x400, 0x400);
    EXPECT_EQ(kit::r8(record_ + 0x07), 12);
    EXPECT_EQ(kit::r32(record_ + 0x543C), 0u);
    const auto chosen = rec().calls_of("ChooseFreeStartCell");
    ASSERT_EQ(chosen.size(), 1u);
    // Arguments 1 to 3 are the addresses the cell is written to, so only the values from argument
    // 4 on are compared. The last is the reserve's creature id.
    EXPECT_EQ((std::vector<uint32_t>(chosen[0].args.begin() + 4, chosen[0].args.end())),
              (std::vector<uint32_t>{1, 0, 0, 1, 0, entity(8)}));
    EXPECT_EQ(kit::rf32(fresh), 5.0f);
    EXPECT_EQ(kit::rf32(fresh + 4), 6.0f);
    EXPECT_EQ(rec().calls_of("SpawnCombatantActor")[0].args, (std::vector<uint32_t>{record_, 2}));
    // The fallen combatant and its character went back to the heap; the reserve came with an
    // AI record of its own and the record's natural weapon.
    EXPECT_EQ(heap_blocks_used(), blocks + 2);
    EXPECT_EQ(rec().calls_of("DeleteCharacter").size(), 1u);
}

TEST_F(ReserveTest, RefillingTheLeadersSlotMarksTheLeaderGoneForGood) {
    struct Case {
        uint8_t leader;
        uint32_t gone_after_first;
    };
    // The enemy in slot 2 falls first in both cases, so the word at +0x0C may be set only where
    // slot 2 is also the leader's.
    for (const Case& k : {Case{2, 1}, Case{3, 0}}) {
        fallen_.clear();
        enemies_[0] = heap_fighter(2, entity(5), 0x0032);
        enemies_[1] = heap_fighter(3, entity(6), 0x0032);
        kit::w8(record_ + 0x07, 4);
        kit::w32(record_ + 0x0C, 0);
        kit::w8(record_ + 0x10, k.leader);
        fall(enemies_[0]);
        reinforce();
        EXPECT_EQ(kit::r32(record_ + 0x0C), k.gone_after_first) << int{k.leader};
        // The reserve may live in the fallen one's blocks: only the next one is fallen now.
        fallen_.clear();
        fall(enemies_[1]);
        // The second refill is in slot 3 while the leader's slot is 2, so it must neither set the
        // word nor clear one that is already set.
        kit::w8(record_ + 0x10, 2);
        reinforce();
        EXPECT_EQ(kit::r32(record_ + 0x0C), k.gone_after_first) << "a later refill changes nothing";
        EXPECT_EQ(kit::r8(record_ + 0x07), 12);
    }
}

TEST_F(ReserveTest, AnEmptySlotTakesAReserveWithoutAMoraleTest) {
    kit::w32(record_ + kSlots + 12, 0);
    // This creature would refuse if asked. That it still joins shows that the morale test belongs
    // to replacing a fallen enemy, not to filling an empty slot.
    refusing_ = {entity(7)};
    reinforce();
    EXPECT_TRUE(rec().calls_of("CreatureMoraleFails").empty());
    ASSERT_NE(slot(3), 0u);
    EXPECT_EQ(kit::r16(kit::r32(slot(3) + 0x40)), entity(7));
    EXPECT_EQ(kit::r8(record_ + 0x07), 5);
}

TEST_F(ReserveTest, NextWillingReserveAndRemoveFallenCombatant) {
    refusing_ = {entity(7)};
    // The result says whether a reserve is left to come, not that nobody refused: here entity(7)
    // refuses, the index moves to 5 and the answer is still 1.
    EXPECT_EQ(kit::call(game::NextWillingReserve, record_).u32(), 1u);
    EXPECT_EQ(kit::r8(record_ + 0x07), 5);
    EXPECT_EQ(kit::r32(record_ + 0x543C), 1u);
    refusing_.insert(entity(8));
    // Now entity(8) refuses as well, the list is used up and the answer turns to 0.
    EXPECT_EQ(kit::call(game::NextWillingReserve, record_).u32(), 0u);
    EXPECT_EQ(kit::r8(record_ + 0x07), 12);

    // A combatant still standing is not removed, and the 0 says that the slot is taken.
    EXPECT_EQ(kit::call(game::RemoveFallenCombatant, record_, 2).u32(), 0u);
    fall(enemies_[0]);
    const uint32_t blocks = heap_blocks_used();
    EXPECT_EQ(kit::call(game::RemoveFallenCombatant, record_, 2).u32(), 1u);
    EXPECT_EQ(slot(2), 0u);
    EXPECT_EQ(kit::r32(record_ + 0x0C), 1u);
    EXPECT_EQ(heap_blocks_used(), blocks - 2);
    // An empty slot also answers 1, so the result means that the slot is free, whether or not this
    // call freed it.
    EXPECT_EQ(kit::call(game::RemoveFallenCombatant, record_, 2).u32(), 1u);
}

using TeardownTest = FightTest;

TEST_F(TeardownTest, TeardownKeepsThePartyAndReleasesEverythingElse) {
    // The party member's character is the party's; the fight's own blocks come from the heap.
    const uint32_t member_ch = member(0x201);
    party({member_ch});
    kit::w8(record_ + 0x03, 2);
    // Measured before the fighters are made, so equal totals after the teardown mean that every
    // heap block made below was given back.
    const uint32_t blocks = heap_blocks_used(), bytes = heap_used();
    const uint32_t hero = heap_fighter(0, 0x201, 0x0002);
    // The helper gave the hero a heap character of its own. It is freed and replaced by the
    // party's, otherwise the block would stay in the totals for good.
    kit::call(game::HeapFree, kit::r32(hero + 0x40), kTag, 0);
    kit::w32(hero + 0x40, member_ch);
    const uint32_t guest = heap_fighter(1, entity(164), 0x0022);
    const uint32_t beast = heap_fighter(2, entity(5), 0x0032);
    // One block hung on the enemy and, below, one on the turn data. The teardown has to find and
    // free both for the totals to match.
    kit::w32(beast + 0x44, kit::call(game::HeapAlloc, 28, 0x800D2760, 0).u32());
    const uint32_t guest_ch = kit::r32(guest + 0x40), beast_ch = kit::r32(beast + 0x40);
    kit::w32(record_ + kTurns + 8, kit::call(game::HeapAlloc, 6, 0x800D2BE0, 0).u32());
    kit::w8(record_ + 0x01, 4);
    const uint32_t loot = kit::alloc(16), vt = kit::alloc(16);
    // A minimal object with a function table: its first word points to the table, where +8 holds
    // an amount to add to the object's address and +12 the function to call.
    kit::w32(loot, vt);
    kit::w16(vt + 8, 4);
    kit::w32(vt + 12, kContainerDestroy);
    rec().at(kContainerDestroy, "ContainerDestroy", 2);
    kit::w32(record_ + 0x4FB4, loot);

    kit::call(game::TeardownCombat, record_);
    EXPECT_EQ(heap_blocks_used(), blocks);
    EXPECT_EQ(heap_used(), bytes);
    for (uint32_t s = 0; s < 4; s++) EXPECT_EQ(kit::r32(record_ + kSlots + 4 * s), 0u) << s;
    EXPECT_EQ(kit::r32(record_ + kTurns + 8), 0u);
    // Collects each call's first argument in call order, so the comparisons below also check that
    // the guest in slot 1 is handled before the enemy in slot 2.
    const auto names_of = [&](const std::string& n) {
        std::vector<uint32_t> out;
        for (const auto& c : rec().calls_of(n)) out.push_back(c.args[0]);
        return out;
    };
    // The party's character gets only this call. It must be missing from the three lists below,
    // since the party goes on using it after the fight.
    EXPECT_EQ(names_of("EquipSlotsApply"), std::vector<uint32_t>{member_ch});
    EXPECT_EQ(names_of("DeleteCharacter"), (std::vector<uint32_t>{guest_ch, beast_ch}));
    EXPECT_EQ(names_of("ForEachStatUpdate"), (std::vector<uint32_t>{guest_ch, beast_ch}));
    EXPECT_EQ(names_of("FreeAllEffects"), (std::vector<uint32_t>{guest_ch, beast_ch}));
    ASSERT_EQ(rec().calls_of("ContainerDestroy").size(), 1u);
    // The object is passed as loot + 4 because the table's halfword at +8 is 4. The call goes to a
    // double, so the loot plays no part in the heap totals.
    EXPECT_EQ(rec().calls_of("ContainerDestroy")[0].args, (std::vector<uint32_t>{loot + 4, 3}));
    EXPECT_EQ(kit::r32(record_ + 0x4FB4), 0u);
    EXPECT_EQ(names_of("FreeTextTable"), std::vector<uint32_t>{texts_});
    EXPECT_EQ(kit::r32(record_ + 0x4FC0), 0u);
    EXPECT_EQ(kit::r32(member_ch + 0x18) != 0, true) << "the party member's character is left whole";
}

}  // namespace
}  // namespace combattest
