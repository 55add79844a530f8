// The turn loop: the end test with a pending reserve, a dead leader, victory and defeat and
// their texts, the encounter flags, the start of a party turn and of an AI turn, the turn
// texts of a reinforcement and a stance holder, the refused reserve's line.
#include <gtest/gtest.h>

#include "combat/ai.h"
#include "fight_fixture.h"

namespace combattest {
namespace {

using namespace fight;

// Runs the turn loop with the routines it calls replaced by recorded doubles, so a test sees which
// calls were made, with which arguments, and what the loop itself wrote.
class TurnLoopTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (auto [address, name, args] : std::vector<std::tuple<uint32_t, const char*, int>>{
                 {kTurnStep, "CombatantTurnStep", 1},
                 {kInFightFlag, "UpdateInFightFlag", 1},
                 {kCellToActor, "MoveCombatantCellToActor", 1},
                 {kAimActor, "AimActorAtCombatant", 1},
                 {kComputeReach, "ComputeCombatantReach", 2},
                 {kMoraleCheck, "CombatantMoraleCheck", 2},
                 {kRewards, "GrantCombatRewards", 1}})
            rec().at(address, name, args);
        rec().at(kFleeing, "HasBit4AndReady", 1, [this](uint8_t*, recomp_context*) { return fleeing_; });
        // Puts next_round_ in place as the new list, back at index 0, and returns 0, the answer of
        // a round that was not held back. A test that runs off its list has to fill next_round_
        // first.
        rec().at(kNewRound, "StartNewRound", 1, [this](uint8_t*, recomp_context*) {
            set_turns(next_round_, 0);
            return 0u;
        });
        kit::w8(record_ + 0x03, 1);
    }

    // A fighter in `slot` with this flag word, named "Ayla" (party) or "Grub" (enemy side).
    uint32_t fighter_at(uint32_t slot, uint16_t flags, uint32_t actor = 0) {
        const uint32_t c = fighter(slot, 2.0f, 3.0f, 1, flags, actor, static_cast<uint16_t>(0x201 + slot));
        kit::w8(c + 0x20, static_cast<uint8_t>(slot));
        kit::w32(kit::r32(c + 0x40) + 0x04, kit::alloc_string((flags & 0x10) != 0 ? "Grub" : "Ayla"));
        return c;
    }
    // Lays out the turn list as the loop reads it: length at +0, current index at +1 and the
    // address of the slot bytes at +8. The extra byte keeps the allocation from being empty when
    // the list is.
    void set_turns(const std::vector<uint8_t>& list, uint8_t index) {
        const uint32_t at = kit::alloc(static_cast<uint32_t>(list.size()) + 1);
        for (std::size_t i = 0; i < list.size(); i++) kit::w8(at + static_cast<uint32_t>(i), list[i]);
        kit::w8(record_ + kTurns, static_cast<uint8_t>(list.size()));
        kit::w8(record_ + kTurns + 1, index);
        kit::w32(record_ + kTurns + 8, at);
    }
    // The party leader and one enemy: slot 0 on the party side, slot 1 hostile.
    std::pair<uint32_t, uint32_t> duel() {
        const uint32_t a = fighter_at(0, 0x0002), b = fighter_at(1, 0x0012);
        party({kit::r32(a + 0x40)});
        // The enemy in slot 1 holds the current entry, so one advance moves to index 1 and gives
        // the turn to slot 0.
        set_turns({1, 0}, 0);
        kit::w32(record_ + 0x2C, b);
        return {a, b};
    }
    void advance() { kit::call(game::AdvanceTurn, record_ + kTurns); }

    uint32_t fleeing_ = 0;
    std::vector<uint8_t> next_round_;
};

TEST_F(TurnLoopTest, KillingTheLastEnemyEndsTheFightOnlyWhenNoReserveIsListed) {
    struct Case {
        uint8_t next_reserve;
        uint16_t entry;
        bool ends;
    };
    // The entry at the reserve index decides. Entry 4 holds 0x206, so index 4 keeps the fight
    // going, while indexes 5 and 12 miss it and the fight ends. An entry of 0 at index 4 also ends
    // it.
    for (const Case& k : {Case{4, 0x206, false}, Case{12, 0x206, true}, Case{4, 0, true}, Case{5, 0x206, true}}) {
        SCOPED_TRACE(testing::Message() << "reserve index " << int{k.next_reserve} << " entry " << k.entry);
        rec().clear();
        // A case that ended the fight leaves 12 here, and the next advance would then be ignored.
        kit::w8(kCombatState, 0);
        kit::w16(kVictoryMark, 0);
        const auto [a, b] = duel();
        fall(b);
        encounter_ids({0x205, 0, 0, 0, k.entry});
        kit::w8(record_ + 0x07, k.next_reserve);
        advance();
        EXPECT_EQ(rec().calls_of("GrantCombatRewards").size(), k.ends ? 1u : 0u);
        if (k.ends) {
            EXPECT_EQ(kit::r8(kCombatState), 12);
            EXPECT_EQ(kit::r16(kVictoryMark), 1);
            EXPECT_EQ(message(), "won");
            EXPECT_TRUE(rec().calls_of("CombatantTurnStep").empty());
        } else {
            // The raise for the pending reserve is undone once the test is passed.
            EXPECT_EQ(kit::r8(record_ + 0x06), 0);
            EXPECT_EQ(kit::r8(record_ + 0x04), 1);
            EXPECT_EQ(kit::r8(record_ + 0x02), 1);
            EXPECT_EQ(kit::r32(record_ + 0x2C), a);
            EXPECT_EQ(kit::r8(kCombatState), 1);
            EXPECT_EQ(message(), "turn Ayla");
        }
    }
}

// The call stops before it moves on: the index stays 0, the enemy stays current and no turn step
// runs.
TEST_F(TurnLoopTest, ADeadLeaderEndsTheCallWithTheFieldMessage) {
    const auto [a, b] = duel();
    fall(a);
    advance();
    EXPECT_EQ(rec().calls_of("ShowFieldMessage").size(), 1u);
    EXPECT_TRUE(rec().calls_of("CombatantTurnStep").empty());
    EXPECT_EQ(kit::r8(record_ + kTurns + 1), 0);
    EXPECT_EQ(kit::r32(record_ + 0x2C), b);
}

TEST_F(TurnLoopTest, AnEndedFightIgnoresFurtherCalls) {
    for (uint8_t state : {12, 13}) {
        duel();
        kit::w8(kCombatState, state);
        advance();
        EXPECT_EQ(kit::r8(record_ + kTurns + 1), 0);
        // The record is not cleared between the two passes, so one ClearPair for each ignored call
        // adds up to 1 and then 2.
        EXPECT_EQ(rec().calls_of("ClearPair").size(), state == 12 ? 1u : 2u);
    }
}

TEST_F(TurnLoopTest, SkippedEntriesAndANewRoundLeadToTheNextFighter) {
    // Two of these cannot act: slot 1 carries 0x40, off the field, and slot 2 lacks 0x2, not in
    // the fight.
    const uint32_t a = fighter_at(0, 0x0002), gone = fighter_at(1, 0x0052), out = fighter_at(2, 0x0010),
                   b = fighter_at(3, 0x0012);
    (void)gone, (void)out;
    party({kit::r32(a + 0x40)});
    set_turns({0, 1, 2}, 0);
    // From index 0 the loop passes slots 1 and 2, runs off the list and takes this one. It passes
    // slot 2 again at index 0 and stops at slot 3, index 1. That makes four entries looked at.
    next_round_ = {2, 3, 0};
    advance();
    EXPECT_EQ(rec().calls_of("StartNewRound").size(), 1u);
    EXPECT_EQ(kit::r32(record_ + 0x2C), b);
    EXPECT_EQ(kit::r8(record_ + kTurns + 1), 1);
    // Every entry looked at had its turn step; only the fighter's turn began.
    EXPECT_EQ(rec().calls_of("CombatantTurnStep").size(), 4u);
    EXPECT_EQ(rec().calls_of("MoveRing").size(), 1u);
    // The record takes over the place of the fighter whose turn began, the 2 and 3 that fighter_at
    // gives.
    EXPECT_EQ(kit::rf32(record_ + 0x18), 2.0f);
    EXPECT_EQ(kit::rf32(record_ + 0x1C), 3.0f);
    // The clock moves once for the turn that began, not once for each entry passed over.
    EXPECT_EQ(rec().calls_of("AdvanceClockTurn").size(), 1u);
}

TEST_F(TurnLoopTest, VictoryShowsItsTextOutsideTheSpecialEncounter) {
    // Key 978 holds back the text alone; the state byte and the victory mark are set for both
    // keys.
    for (uint16_t key : {977, 978}) {
        duel();
        kit::w16(encounter_ + 0x1A, key);
        kit::w8(record_ + 0x4FC4, 0);
        kit::call(game::CombatVictory);
        EXPECT_EQ(kit::r8(kCombatState), 12);
        EXPECT_EQ(kit::r16(kVictoryMark), 1);
        EXPECT_EQ(message(), key == 978 ? "" : "won") << key;
    }
}

TEST_F(TurnLoopTest, DefeatShowsItsTextAndThePanelWhenTheFieldMessageIsUp) {
    // The field message is asked for in both passes. The byte at kFieldShown decides whether the
    // panel and its speaker follow.
    for (uint8_t shown : {0, 1}) {
        rec().clear();
        shown_.clear();
        duel();
        kit::w8(kFieldShown, shown);
        kit::w8(0x800E28D9, 0x33);
        kit::call(game::CombatDefeat);
        EXPECT_EQ(kit::r8(kCombatState), 13);
        EXPECT_EQ(message(), "lost");
        EXPECT_EQ(rec().calls_of("ShowFieldMessage").size(), 1u);
        if (shown != 0) {
            EXPECT_EQ(shown_, (std::vector<std::string>{"lost", "lost panel"}));
            ASSERT_EQ(rec().calls_of("ShowSpeaker").size(), 1u);
            // The speaker is the byte 0x33 written above with 0x200 added.
            EXPECT_EQ(rec().calls_of("ShowSpeaker")[0].args[0], 0x233u);
        } else {
            EXPECT_EQ(shown_, std::vector<std::string>{"lost"});
        }
    }
}

TEST_F(TurnLoopTest, EncounterFlagsOfTheSpecialCreatures) {
    // Pairs of creature index and the flag it sets. Each creature is tried alone, in the second
    // entry, and has to set its own flag to 1 and no other.
    const std::pair<uint32_t, uint32_t> table[] = {{168, 154},  {171, 3204}, {173, 458},  {175, 3738},
                                                   {176, 3737}, {177, 3736}, {178, 3735}, {179, 3734},
                                                   {180, 3733}, {181, 3739}, {186, 533}};
    for (auto [index, flag] : table) {
        flags_.clear();
        encounter_ids({0, entity(index), 0, 0});
        kit::call(game::SetEncounterFlags, 0);
        EXPECT_EQ(flags_, (std::vector<std::pair<uint32_t, uint32_t>>{{flag, 1}})) << index;
    }
    // Empty entries, other indexes and the reserves set nothing.
    flags_.clear();
    // Index 168 sets flag 154 when it stands among the first four entries. Here it is the fifth, a
    // reserve, and has to be passed over.
    encounter_ids({0, entity(169), entity(100), 0, entity(168)});
    kit::call(game::SetEncounterFlags, 0);
    EXPECT_TRUE(flags_.empty());
}

TEST_F(TurnLoopTest, APartyTurnSetsBothStateBytesToOneAndRebuildsBothMaps) {
    const auto [a, b] = duel();
    (void)b;
    kit::call(game::BeginCombatantTurn, record_ + kTurns, a, 0);
    EXPECT_EQ(kit::r8(kCombatState), 1);
    EXPECT_EQ(kit::r8(kTurnPhase), 1);
    // Two maps are built for the same fighter, at +0x4E64 and then at +0x4F0C, and the order is
    // checked too.
    const auto maps = rec().calls_of("ComputeCombatantReach");
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].args, (std::vector<uint32_t>{record_ + 0x4E64, a}));
    EXPECT_EQ(maps[1].args, (std::vector<uint32_t>{record_ + 0x4F0C, a}));
    EXPECT_TRUE(rec().calls_of("CombatantMoraleCheck").empty());
}

// The item is asked for through a method table on the party's object. Any answer goes to +0x26 as
// a byte; 0xFFFFFFFF means the item is gone, which also resets +0x25 to 0, applies an item effect
// and refreshes the held models.
TEST_F(TurnLoopTest, ACompanionAsksThePartyForItsItemAndGoesBackToItsWeaponWhenItIsGone) {
    constexpr uint32_t kAskItem = 0x80730000, kFindInFour = 0x80074D3C, kApplyItem = 0x800763B0,
                       kHeldModels = 0x80066AEC;
    rec().at(kFindInFour, "FindInFourSlots", 2, [](uint8_t*, recomp_context*) { return 2u; });
    rec().at(kApplyItem, "ApplyItemEffect", 2);
    rec().at(kHeldModels, "RefreshCombatantHeldModels", 1);
    uint32_t answer = 0;
    rec().at(kAskItem, "AskItem", 3, [&answer](uint8_t*, recomp_context*) { return answer; });
    for (uint32_t a_ : {5u, 0xFFFFFFFFu}) {
        answer = a_;
        SCOPED_TRACE(answer);
        const auto [a, b] = duel();
        (void)b;
        const uint32_t object = kit::alloc(16), vt = kit::alloc(96);
        // The halfword at +80 is added to the object's address before the call, and the word at
        // +84 is the routine. That is why AskItem is expected to receive object + 4.
        kit::w16(vt + 80, 4);
        kit::w32(vt + 84, kAskItem);
        kit::w32(object, vt);
        kit::w32(party_ + 0x10, object);
        kit::w8(a + 0x25, 3);
        // Differs from both answers, so the check on +0x26 fails if the byte is not rewritten: it
        // becomes 5 or 0xFF.
        kit::w8(a + 0x26, 9);
        kit::w8(a + 0x27, 2);
        kit::call(game::BeginCombatantTurn, record_ + kTurns, a, 0);
        const auto asked = rec().calls_of("AskItem");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].args, (std::vector<uint32_t>{object + 4, 0x1002, object}));
        EXPECT_EQ(kit::r8(a + 0x26), answer & 0xFF);
        const bool gone = answer == 0xFFFFFFFFu;
        EXPECT_EQ(kit::r8(a + 0x25), gone ? 0 : 3);
        EXPECT_EQ(rec().calls_of("ApplyItemEffect").size(), gone ? 1u : 0u);
        if (gone) { EXPECT_EQ(rec().calls_of("ApplyItemEffect")[0].args, (std::vector<uint32_t>{party_, 2})); }
        EXPECT_EQ(rec().calls_of("RefreshCombatantHeldModels").size(), gone ? 1u : 0u);
        EXPECT_EQ(rec().calls_of("ComputeCombatantReach").size(), 2u);
        // Each pass expects exactly one AskItem, so the calls of this one must not carry over.
        rec().clear();
    }
}

TEST_F(TurnLoopTest, AnAiTurnChecksMoraleByTheLeaderRuleAndSkipsTheMapsWhileFleeing) {
    struct Case {
        uint32_t leader_gone;
        uint8_t leader, slot;
        uint32_t fleeing, flag;
    };
    // The flag is 1 when the leader is gone or the acting slot is not the leader's: leader 2 with
    // slot 1 gives 1, leader 1 with slot 1 gives 0. Fleeing does not change it.
    for (const Case& k : {Case{1, 1, 1, 0, 1}, Case{0, 1, 1, 0, 0}, Case{0, 2, 1, 0, 1}, Case{0, 1, 1, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << "gone " << k.leader_gone << " leader " << int{k.leader} << " slot "
                                        << int{k.slot} << " fleeing " << k.fleeing);
        rec().clear();
        const auto [a, b] = duel();
        (void)a;
        const uint32_t ai = kit::alloc(28);
        kit::w8(ai + 0x09, 0x08);
        kit::w32(b + 0x44, ai);
        kit::w32(record_ + 0x0C, k.leader_gone);
        kit::w8(record_ + 0x10, k.leader);
        fleeing_ = k.fleeing;
        kit::call(game::BeginCombatantTurn, record_ + kTurns, b, k.slot);
        EXPECT_EQ(kit::r8(kCombatState), 8);
        EXPECT_EQ(kit::r8(kTurnPhase), 8);
        const auto morale = rec().calls_of("CombatantMoraleCheck");
        ASSERT_EQ(morale.size(), 1u);
        EXPECT_EQ(morale[0].args, (std::vector<uint32_t>{b, k.flag}));
        // A fleeing fighter still has its morale checked, but neither reach map is built.
        EXPECT_EQ(rec().calls_of("ComputeCombatantReach").size(), k.fleeing != 0 ? 0u : 2u);
    }
}

TEST_F(TurnLoopTest, TurnTextsOfAReinforcementAndAStanceHolder) {
    struct Case {
        uint16_t flags;
        const char* text;
    };
    // Flag 0x400 picks the joining text and 0x4 the holding text. With both set, as in 0x0406, the
    // holding text wins.
    for (const Case& k : {Case{0x0002, "turn Ayla"}, Case{0x0402, "joins Ayla"}, Case{0x0006, "holds Ayla"},
                          Case{0x0406, "holds Ayla"}}) {
        const uint32_t actor = FieldTest::actor(4.0f, 0.0f, 5.0f, 0.5f);
        const uint32_t a = fighter_at(0, k.flags, actor);
        // Drops what the set-up recorded, so the single SetCurrentActor expected below comes from
        // the turn itself.
        rec().clear();
        kit::call(game::BeginCombatantTurn, record_ + kTurns, a, 0);
        EXPECT_EQ(message(), k.text) << std::hex << k.flags;
        // The mark 0x400 goes even when the holding text took the place of the joining one: 0x0406
        // becomes 0x0006, and the stance flag stays.
        EXPECT_EQ(kit::r16(a + 0x2C), k.flags & ~0x400) << "the reinforcement's mark goes with its first turn";
        ASSERT_EQ(rec().calls_of("SetCurrentActor").size(), 1u);
        EXPECT_EQ(rec().calls_of("SetCurrentActor")[0].args[0], actor);
    }
}

TEST_F(TurnLoopTest, ARefusedReserveIsToldAtTheNextTurn) {
    for (uint32_t refused : {0u, 1u}) {
        // The whole list of texts is compared, so those of the first pass have to go.
        shown_.clear();
        duel();
        kit::w8(record_ + 0x07, 12);
        // A nonzero word here adds the refusal line; with zero the turn text stands alone.
        kit::w32(record_ + 0x543C, refused);
        advance();
        // The message line shows the turn text first; the refusal follows it.
        const std::vector<std::string> lines = refused != 0 ? std::vector<std::string>{"turn Ayla", "refused"}
                                                            : std::vector<std::string>{"turn Ayla"};
        EXPECT_EQ(shown_, lines);
    }
}

}  // namespace
}  // namespace combattest
