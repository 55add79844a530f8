// Applying status effects: the dispatcher over every kind (record, hostile flag, slot, calls),
// kinds already present, the warded character, drains of a creature's pool and of a random
// statistic, shift wrap at high ranks, dispels by school, the forced day phase, stamina
// effects, item enchantments and rebuilding effects from equipment, and the Sense Aura text.
#include "effects_fixture.h"
#include "characters/hooks.h"
#include "memory/memory.h"

namespace chartest {
namespace {

// Each test plants a character, combatant and effect records in the game's memory, runs a game
// routine through kit::call, then reads back the records, statistics and flags it left. The hero
// in c_ is the shared subject, and tests that loop over cases replace it so one case's effects
// cannot block or shift the next. Dice, table index, cell occupancy and call recording are steered
// through fixture members, which have to be set before the call they influence. A lasting kind is
// checked by the slot returned and the record stored there, an immediate kind by 0xFFFF and its
// side effects. The Sense Aura fixture at the end builds on the same setup and adds text formats
// and element names.
class ApplyEffectsTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        c_ = hero(even(20));
        kit::w8(game::mem::fight_exit_byte, 1);
        // The length is passed explicitly because the third byte is zero, which would end a C
        // string early. A d4 roll of n picks entry n - 1, so a roll of 2 picks the value 2.
        kit::write_bytes(game::mem::drain_stats, "\x01\x02\x00\x04", 4);
    }
    // ApplyStatusEffect(c, kind, rank, duration, strength, combatant) -> slot or 0xFFFF.
    uint32_t apply(uint32_t c, uint32_t kind, uint32_t rank, uint32_t k, uint32_t strength = 9,
                   uint32_t duration = 3600) {
        // The combatant comes earlier in the helper than in the game routine, so that strength and
        // duration can be left to their defaults; the order is restored here.
        return kit::call(game::ApplyStatusEffect, c, kind, rank, duration, strength, k).u32();
    }
    // Address of the character under test in the game's memory, not a host pointer.
    uint32_t c_ = 0;
};

// Starts from a default expectation for every kind, overrides the exceptions, then applies each
// kind at rank 2 to a fresh hero whose first two slots are taken.
TEST_F(ApplyEffectsTest, EveryKindActsStoresAndMarksHostility) {
    struct Case {
        uint32_t kind;
        // False for a kind that acts at once: the routine returns 0xFFFF and the next free slot
        // stays empty.
        bool stores;
        // Expected value of the stored record's word field; it is not compared when nothing is
        // stored.
        uint32_t hostile;
        const char* call;  // a fight or interface routine it reaches, or ""
        // Dice results handed out in order; the case must use up all of them.
        std::vector<uint32_t> rolls;
    };
    std::vector<Case> cases;
    // The default row says stored, not hostile, no call and no dice, so a kind missing from the
    // overrides below is still tested against that.
    for (uint32_t kind = 0; kind <= 58; kind++) cases.push_back({kind, true, 0, "", {}});
    cases.push_back({255, true, 0, "", {}});
    // Replaces the whole row for a kind, so arguments left out fall back to the defaults here, and
    // a later call for the same kind would win.
    const auto set = [&](uint32_t kind, bool stores, uint32_t hostile, const char* call = "",
                         std::vector<uint32_t> rolls = {}) {
        for (Case& c : cases)
            if (c.kind == kind) c = {kind, stores, hostile, call, rolls};
    };
    for (uint32_t kind : {0u, 24u, 36u, 56u, 5u, 14u, 22u, 31u, 52u, 16u, 25u, 47u, 33u, 34u, 53u, 57u}) set(kind, true, 1);
    set(1, false, 0, "TakeCombatantOutOfFight");
    // These act on effects already present: kind 2 cures and the other four dispel, so they leave
    // no record of their own.
    for (uint32_t kind : {2u, 42u, 43u, 44u, 45u}) set(kind, false, 0);
    set(12, false, 0, "func_8006A5C4");
    set(21, false, 0, "NewTextWidget");
    set(26, true, 1, "", std::vector<uint32_t>{2, 7});
    set(49, true, 0, "SetHudShownB");
    set(50, true, 0, "SetHudShownA");
    fake_sprintf();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Recorded calls are dropped for each case, since the check at the end expects exactly one
        // call from this case alone.
        rec_->clear();
        c_ = hero(even(20));
        const uint32_t creature = kit::alloc(16);
        // The pool of 9 exceeds the rank of 2, so a drain that takes from the creature is not cut
        // short and still stores rank 2.
        kit::w8(creature + game::mem::ai_record::row_byte, 9);
        const uint32_t k = combatant(c_, 1, 0x02, creature);
        // Filler kinds 200 and 201 lie outside the tested kinds, so they cannot count as already
        // present, and they push a new record into slot 2.
        give_effect(c_, 0, 200, 1);
        give_effect(c_, 1, 201, 1);
        script_dice(c.rolls);
        const uint32_t slot = apply(c_, c.kind, 2, k);
        // Leftover dice would mean the kind rolled fewer times than expected.
        EXPECT_TRUE(rolls_.empty());
        if (!c.stores) {
            EXPECT_EQ(slot, 0xFFFFu);
            EXPECT_EQ(effect(c_, 2), 0u);
        } else {
            ASSERT_EQ(slot, 2u);
            const uint32_t e = effect(c_, 2);
            ASSERT_NE(e, 0u);
            // The record must be a live heap block of 24 bytes carrying the characters tag, not
            // merely a nonzero word in the slot.
            EXPECT_EQ(heap_.live().at(e).size, 24u);
            EXPECT_EQ(heap_.live().at(e).tag, game::mem::characters_tag);
            EXPECT_EQ(kit::r8(e + game::mem::status_effect::id), c.kind);
            EXPECT_EQ(kit::r32(e + game::mem::status_effect::word), c.hostile);
            // Kind 26 fills rank, strength and duration from its dice and its own rules instead of
            // the arguments, so these checks do not fit it.
            if (c.kind != 26) {
                EXPECT_EQ(kit::r8(e + game::mem::status_effect::rank), 2);
                EXPECT_EQ(kit::r8(e + game::mem::status_effect::strength), 9);
                EXPECT_EQ(kit::r32(e + game::mem::status_effect::duration), 3600u);
            }
        }
        // An empty name skips the check; it does not assert that no routine was called.
        if (*c.call) { EXPECT_EQ(calls(c.call), 1u) << c.call; }
    }
}

// Compares the state before and after one application, then ends the effect in slot 0 and expects
// the statistics as they were.
TEST_F(ApplyEffectsTest, WhatEachKindChangesAtOnce) {
    struct Case {
        uint32_t kind, rank;
        // Expected change of each current statistic, by its index in the record. A shift is twice
        // the rank: rank 2 of kind 10 adds 4 to Strength at index 4, and kind 5 takes 4 away.
        std::array<int32_t, 7> stats;
        // Experience is the whole byte expected at offset 2 of that record, bonus is what is added
        // to the combatant's absorb of 10, and stealth is the resulting skill level.
        int32_t experience, bonus, stealth;
        // Flags expected after a start of 0x02: kind 16 adds 0x10 to give 0x12, and kind 34 clears
        // 0x02.
        uint16_t flags;
    };
    const Case cases[] = {
        {3, 2, {0, 0, 0, 0, 0, 0, 0}, 4, 0, 0, 0x02},   {35, 2, {0, 0, 0, 0, 0, 0, 0}, 4, 0, 0, 0x02},
        {5, 2, {0, 0, 0, 0, -4, 0, 0}, 0, 0, 0, 0x02},  {10, 2, {0, 0, 0, 0, 4, 0, 0}, 0, 0, 0, 0x02},
        {13, 2, {4, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0x02},  {14, 2, {-4, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0x02},
        {19, 2, {0, 0, 0, 4, 0, 0, 0}, 0, 0, 0, 0x02},  {22, 2, {0, 0, 0, -4, 0, 0, 0}, 0, 0, 0, 0x02},
        {31, 2, {0, 0, 0, 0, 0, -4, 0}, 0, 0, 0, 0x02}, {32, 2, {0, 0, 0, 0, 0, 4, 0}, 0, 0, 0, 0x02},
        {51, 2, {0, 0, 4, 0, 0, 0, 0}, 0, 0, 0, 0x02},  {52, 2, {0, 0, -4, 0, 0, 0, 0}, 0, 0, 0, 0x02},
        {33, 2, {0, 0, 0, 0, 0, -4, 0}, 0, 0, 0, 0x02}, {37, 2, {0, 0, 0, 0, 0, 0, 0}, 0, 6, 0, 0x02},
        {55, 2, {0, 0, 0, 0, 0, 0, 0}, 0, 0, 12, 0x02}, {16, 2, {0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0x12},
        {17, 2, {0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0x02},  {34, 2, {0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0x00},
        // Rank 70: 2 x 70 = 140 wraps to -116 as a signed byte (Strength 120 here).
        {10, 70, {0, 0, 0, 0, -116, 0, 0}, 0, 0, 0, 0x02}, {5, 70, {0, 0, 0, 0, 116, 0, 0}, 0, 0, 0, 0x02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " rank " << c.rank);
        c_ = hero(even(20));
        // With 120 in place, kind 10 at rank 70 gives 120 - 116 = 4 and kind 5 gives 120 + 116 =
        // 236, so both cases run through byte arithmetic.
        if (c.rank == 70) kit::w8(kit::r32(c_ + game::mem::character::stats) + game::mem::stats_record::current + ch::strength, 120);
        const uint32_t x = kit::r32(c_ + game::mem::character::experience);
        const uint32_t k = combatant(c_, 1, 0x02);
        // A nonzero start shows that the bonus is added to absorb and does not replace it.
        kit::w8(k + game::mem::combatant::absorb, 10);
        // Taken after the rank 70 preparation, so the same snapshot serves for the change and for
        // the restored state.
        const auto before = read_stats(kit::r32(c_ + game::mem::character::stats)).current;
        apply(c_, c.kind, c.rank, k);
        const auto after = read_stats(kit::r32(c_ + game::mem::character::stats)).current;
        // The cast folds the difference back into a signed byte. For kind 5 at rank 70 the byte
        // reads as 236 or -20, and both 236 - 120 and -20 - 120 fold to 116.
        for (uint32_t i = 0; i < 7; i++)
            EXPECT_EQ(static_cast<int8_t>(after[i] - before[i]), c.stats[i]) << "stat " << i;
        EXPECT_EQ(kit::r8(x + 2), static_cast<uint32_t>(c.experience));
        EXPECT_EQ(kit::r8(k + game::mem::combatant::absorb), 10u + c.bonus);
        EXPECT_EQ(skill_level(c_, ch::stealth), static_cast<uint32_t>(c.stealth));
        EXPECT_EQ(kit::r16(k + game::mem::combatant::flags), c.flags);
        // Ending it gives the statistics back (kind 33's Stamina loss is not a shift).
        kit::call(game::func_800724B8, c_, 0, k);
        if (c.kind != 33) { EXPECT_EQ(read_stats(kit::r32(c_ + game::mem::character::stats)).current, before); }
    }
}

TEST_F(ApplyEffectsTest, PresentKindsAreNotStackedButImmediateKindsActAgain) {
    const uint32_t k = combatant(c_, 1);
    EXPECT_EQ(apply(c_, 10, 2, k), 0u);
    // The second application is refused before it acts: Strength stays at 20 + 4 = 24 instead of
    // reaching 28.
    EXPECT_EQ(apply(c_, 10, 2, k), 0xFFFFu);
    EXPECT_EQ(effect(c_, 1), 0u);
    EXPECT_EQ(cur(c_, ch::strength), 24u);
    // Kind 1 leaves no record, so there is nothing for the already-present check to find, and each
    // application reaches the fight routine again.
    EXPECT_EQ(apply(c_, 1, 2, k), 0xFFFFu);
    EXPECT_EQ(apply(c_, 1, 2, k), 0xFFFFu);
    EXPECT_EQ(calls("TakeCombatantOutOfFight"), 2u);
    // Without a free slot a lasting kind does nothing either.
    for (uint32_t j = 1; j < 15; j++) give_effect(c_, j, 200, 1);
    // All fifteen slots are now taken. Kind 5 would have lowered Strength to 20, so the 24 below
    // shows that a slot is needed before the statistic is shifted.
    EXPECT_EQ(apply(c_, 5, 2, k), 0xFFFFu);
    EXPECT_EQ(cur(c_, ch::strength), 24u);
}

TEST_F(ApplyEffectsTest, WardedCharacterIgnoresTheGuardKinds) {
    for (uint32_t kind : {34u, 53u, 57u}) {
        SCOPED_TRACE(kind);
        c_ = hero(even(20));
        const uint32_t k = combatant(c_, 1, 0x02);
        // The fixture's table index marks the character as warded. The same character and
        // combatant are tried again with index 0, so the index alone explains the difference.
        index_ = 172;
        EXPECT_EQ(apply(c_, kind, 2, k), 0xFFFFu);
        EXPECT_EQ(effect(c_, 0), 0u);
        EXPECT_EQ(kit::r16(k + game::mem::combatant::flags), 0x02);
        index_ = 0;
        EXPECT_EQ(apply(c_, kind, 2, k), 0u);
        // Once the ward is gone the kind takes effect, which shows as flag 0x02 being cleared.
        EXPECT_EQ(kit::r16(k + game::mem::combatant::flags), 0x00);
    }
    // The side toggles that single out table indexes.
    for (auto [kind, index] : {std::pair<uint32_t, uint32_t>{17, 170}, {27, 190}, {27, 182}}) {
        c_ = hero(even(20));
        const uint32_t k = combatant(c_, 1, 0);
        index_ = index;
        // In the earlier tests kinds 17 and 27 stored a word of 0. With these indexes the same
        // kinds store 1 and set flag 0x10.
        EXPECT_EQ(apply(c_, kind, 2, k), 0u);
        EXPECT_EQ(kit::r16(k + game::mem::combatant::flags), 0x10) << kind << " " << index;
        EXPECT_EQ(kit::r32(effect(c_, 0) + game::mem::status_effect::word), 1u);
    }
}

// A drain records what it really took, which can be less than the rank asked for.
TEST_F(ApplyEffectsTest, DrainsTakeWhatIsLeft) {
    const uint32_t creature = kit::alloc(16);
    kit::w8(creature + game::mem::ai_record::row_byte, 2);
    const uint32_t k = combatant(c_, 1, 0, creature);
    // Rank 5 against a pool of 2 takes 2: the record keeps rank 2, the pool drops to 0 and the
    // creature gets flag 0x02.
    EXPECT_EQ(apply(c_, 25, 5, k), 0u);
    EXPECT_EQ(kit::r8(effect(c_, 0) + game::mem::status_effect::rank), 2);
    EXPECT_EQ(kit::r8(creature + game::mem::ai_record::row_byte), 0);
    EXPECT_EQ(kit::r8(creature + game::mem::ai_record::flags), 0x02);
    // Without a combatant, or one without a creature, nothing is stored.
    EXPECT_EQ(apply(c_, 47, 5, 0), 0xFFFFu);
    EXPECT_EQ(apply(c_, 47, 5, combatant(c_, 2, 0, 0)), 0xFFFFu);
    EXPECT_EQ(effect(c_, 1), 0u);
    // A random statistic: d4 = 2 picks the table's second stat (2, Dexterity); 2d6 = 7.
    give_effect(c_, 1, 200, 1);
    // Slot 0 still holds the kind 25 drain and slots 1 and 2 hold fillers, so the next record
    // lands in slot 3.
    give_effect(c_, 2, 201, 1);
    script_dice({2, 7});
    EXPECT_EQ(apply(c_, 26, 5, k), 3u);
    const uint32_t e = effect(c_, 3);
    // Rank holds the amount rolled, not the 5 passed in, and strength holds the statistic's index.
    // Ending the effect is given just the slot, so both have to come from the record.
    EXPECT_EQ(kit::r8(e + game::mem::status_effect::rank), 7);
    EXPECT_EQ(kit::r8(e + game::mem::status_effect::strength), 2);
    EXPECT_EQ(kit::r32(e + game::mem::status_effect::duration), ch::lasting);
    EXPECT_EQ(kit::r32(e + game::mem::status_effect::word), 1u);
    // Current and base both fall by the rolled 7, from 20 to 13.
    EXPECT_EQ(cur(c_, ch::dexterity), 13u);
    EXPECT_EQ(base(c_, ch::dexterity), 13u);
    kit::call(game::func_800724B8, c_, 3, k);
    EXPECT_EQ(cur(c_, ch::dexterity), 20u);
}

// A dispel weighs the effects of one school together and ends all of them or none.
TEST_F(ApplyEffectsTest, DispelEndsASchoolWhenStrongEnough) {
    struct Case {
        uint32_t strength, result;
    };
    for (const Case& c : {Case{10, 1}, Case{9, 0}}) {
        SCOPED_TRACE(c.strength);
        c_ = hero(even(20));
        // Strengths 12 and 7 average 9.5, so 10 is enough although one effect is stronger than
        // that, while 9 fails. Kind 42 addresses school 1, which leaves slot 5 alone.
        give_effect(c_, 0, 10, 1, 12, ch::lasting, 1);
        give_effect(c_, 4, 13, 1, 7, ch::lasting, 1);
        give_effect(c_, 5, 14, 1, 1, ch::lasting, 2);  // another school
        EXPECT_EQ(kit::call(game::DispelEffectGroup, c_, 0, 42, c.strength).u32(), c.result);
        EXPECT_EQ(effect(c_, 0) == 0, c.result == 1);
        EXPECT_EQ(effect(c_, 4) == 0, c.result == 1);
        EXPECT_NE(effect(c_, 5), 0u);
    }
    // A negative strength byte lowers the sum; kinds outside 42-45 dispel Chaos (school 0).
    c_ = hero(even(20));
    // Read as signed, -20 and 25 add up to 5 and a dispel of strength 3 succeeds; read as
    // unsigned, -20 would be 236 and it would fail.
    give_effect(c_, 0, 10, 1, -20, ch::lasting, 0);
    give_effect(c_, 1, 10, 1, 25, ch::lasting, 0);
    EXPECT_EQ(kit::call(game::DispelEffectGroup, c_, 0, 7, 3).u32(), 1u);
    // Nothing of that school is left after the first call, so the same dispel now reports 0.
    EXPECT_EQ(kit::call(game::DispelEffectGroup, c_, 0, 7, 3).u32(), 0u);
    // The school comes from the spell table when the record is made.
    kit::w8(spells_ + 38 * 10 + 0x1A, 5);
    EXPECT_EQ(apply(c_, 10, 1, 0), 0u);
    EXPECT_EQ(kit::r8(effect(c_, 0) + game::mem::status_effect::school), 5);
    // Kind 45 addresses school 5. The record has the default strength 9, so equal strength is
    // enough when a single effect is present.
    EXPECT_EQ(kit::call(game::DispelEffectGroup, c_, 0, 45, 9).u32(), 1u);
}

// The cure has strength 9 and ends kind 36 records that are strictly weaker: 8 goes, 9 stays, and
// -3 goes because the byte is signed. Kind 35 stays despite its strength of 1.
TEST_F(ApplyEffectsTest, CurePoisonsEndsWeakerPoisons) {
    const uint32_t k = combatant(c_);
    give_effect(c_, 0, 36, 4, 8);
    give_effect(c_, 1, 36, 4, 9);
    give_effect(c_, 2, 36, 4, -3);
    give_effect(c_, 3, 35, 4, 1);
    EXPECT_EQ(apply(c_, 2, 0, k, 9, 0), 0xFFFFu);
    EXPECT_EQ(effect(c_, 0), 0u);
    EXPECT_NE(effect(c_, 1), 0u);
    EXPECT_EQ(effect(c_, 2), 0u);
    EXPECT_NE(effect(c_, 3), 0u);
}

TEST_F(ApplyEffectsTest, DayAndNightSpellsHoldTheSkyAndCancelEachOther) {
    const uint32_t other = hero(even(20));
    // Both heroes need a combatant, because the opposing effect is looked for through the fight's
    // combatants.
    const uint32_t k = combatant(c_, 0), k2 = combatant(other, 3);
    // The fight record's own phase, 2, is what the sky returns to when the spell ends.
    kit::w8(fight_ + game::mem::combat_state::sky, 2);
    give_effect(other, 4, 54, 1);
    give_effect(other, 6, 54, 1);
    EXPECT_EQ(apply(c_, 29, 2, k), 0u);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::phase), 4);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::forced), 1);
    EXPECT_EQ(effect(other, 4), 0u);  // one per combatant
    EXPECT_NE(effect(other, 6), 0u);
    (void)k2;
    // The clock's refresh keeps the forced phase.
    kit::w32(clock_ + game::mem::world_clock::ticks, 12 * 216000);
    // Hour 12 would normally decide the phase, at 216000 ticks to the hour; the forced byte makes
    // the refresh leave phase 4 alone.
    kit::call(game::RefreshWorldClock, clock_);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::phase), 4);
    kit::call(game::func_800724B8, c_, 0, k);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::forced), 0);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::phase), 2);
    EXPECT_EQ(apply(other, 54, 2, k2), 0xFFFFu);  // other still holds a 54
    // Slot 6 still holds kind 54, so applying it again was refused. Calling the routine directly
    // shows which phase that kind forces.
    kit::call(game::ForceSkyPhase, other, 54);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::phase), 1);
}

// Outside a fight there is no fight record (its word is 0): no combatants to cancel on, and
// no saved phase to go back to; the next refresh derives the phase from the hour.
TEST_F(ApplyEffectsTest, DayAndNightSpellsWithoutAFightRecord) {
    kit::w32(kFightRecord, 0);
    kit::w8(clock_ + game::mem::world_clock::phase, 2);
    EXPECT_EQ(apply(c_, 54, 2, 0), 0u);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::phase), 1);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::forced), 1);
    kit::call(game::func_800724B8, c_, 0, 0);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::forced), 0);
    // Ending the spell clears the forced byte but leaves phase 1 standing until the refresh below.
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::phase), 1);
    kit::w32(clock_ + game::mem::world_clock::ticks, 22 * 216000);
    script_dice({1});
    kit::call(game::RefreshWorldClock, clock_);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::phase), 4);
}

// The move target is the fight's look position, and the cell is tested for the combatant's
// footprint before anything is written.
TEST_F(ApplyEffectsTest, MoveGoesToAFreeCellOnly) {
    const uint32_t k = combatant(c_, 1);
    kit::w8(k + game::mem::combatant::footprint, 2);
    kit::wf32(fight_ + game::mem::combat_state::look_x, 7.9f);
    kit::wf32(fight_ + game::mem::combat_state::look_y, 3.2f);
    cell_taken_ = 1;
    apply(c_, 12, 0, k);
    // The cell test gets whole cell numbers, 7.9 and 3.2 cut down to 7 and 3, whereas a successful
    // move below stores the unrounded position.
    EXPECT_EQ(args_of("func_80067BEC"), (std::vector<std::vector<uint32_t>>{{fight_ + game::mem::combat_state::grid, 7, 3, 2}}));
    EXPECT_EQ(kit::rf32(k + 0), 0.0f);
    EXPECT_EQ(calls("func_8006A5C4"), 0u);
    cell_taken_ = 0;
    apply(c_, 12, 0, k);
    EXPECT_EQ(kit::rf32(k + 0), 7.9f);
    EXPECT_EQ(kit::rf32(k + 4), 3.2f);
    EXPECT_EQ(args_of("func_8006A5C4"), (std::vector<std::vector<uint32_t>>{{k}}));
    EXPECT_EQ(args_of("func_8005FE04"), (std::vector<std::vector<uint32_t>>{{k}}));
    apply(c_, 12, 0, 0);  // outside a fight nothing
    // Two calls in total, one for the taken cell and one for the free one; the application without
    // a combatant adds none.
    EXPECT_EQ(calls("func_80067BEC"), 2u);
}

// The last argument picks the mode: 0 raises current Stamina no further than base, 1 raises base
// and current together. Rank 4 is worth 8 points in both.
TEST_F(ApplyEffectsTest, StaminaEffectRisesToBaseOrShiftsBoth) {
    const uint32_t s = kit::r32(c_ + game::mem::character::stats);
    kit::w8(s + game::mem::stats_record::current + ch::stamina, 15);
    // 15 + 8 would be 23, so the cap at base leaves 20.
    kit::call(game::AddStaminaEffect, c_, 11, 4, 9, 3600, 0);  // +8 capped at base 20
    EXPECT_EQ(cur(c_, ch::stamina), 20u);
    EXPECT_EQ(base(c_, ch::stamina), 20u);
    kit::w8(s + game::mem::stats_record::current + ch::stamina, 10);
    kit::call(game::AddStaminaEffect, c_, 11, 4, 9, 3600, 0);  // +8 fits
    EXPECT_EQ(cur(c_, ch::stamina), 18u);
    // Current goes from 18 to 26 and base from 20 to 28.
    kit::call(game::AddStaminaEffect, c_, 11, 4, 9, 3600, 1);  // base and current +8
    EXPECT_EQ(cur(c_, ch::stamina), 26u);
    EXPECT_EQ(base(c_, ch::stamina), 28u);
    for (uint32_t j : {0u, 1u, 2u}) {  // stacked, not refused
        ASSERT_NE(effect(c_, j), 0u);
        // The full rank is kept even for the first effect, which gained 5 points because of the
        // cap.
        EXPECT_EQ(kit::r8(effect(c_, j) + game::mem::status_effect::rank), 4);
        EXPECT_EQ(kit::r32(effect(c_, j) + game::mem::status_effect::word), 0u);
    }
    for (uint32_t j = 3; j < 15; j++) give_effect(c_, j, 200, 1);
    kit::call(game::AddStaminaEffect, c_, 11, 4, 9, 3600, 1);  // no slot: nothing
    EXPECT_EQ(cur(c_, ch::stamina), 26u);
}

// Planting the kind 5 record does not lower Strength, yet removing it during the rebuild gives 2
// back. That is why Strength ends at 24 and not 22.
TEST_F(ApplyEffectsTest, RebuildKeepsKind16PotionAndReappliesPermanentEnchantments) {
    kit::w8(kit::r32(c_ + game::mem::character::skills) + game::mem::skill_record::ranks + 7, 1);
    kit::call(game::AddPotionEffect, c_, 16, 0, 648000);
    kit::call(game::AddPotionEffect, c_, 9, 0, 648000);
    give_effect(c_, 0, 5, 1);
    // Armour with a permanent kind-10 record, a worn ring with a timed one, a shield without.
    const auto item = [&](uint32_t kind, uint32_t duration) {
        // The item points at its own effect record, which has the same 24-byte layout as a
        // character's.
        const uint32_t it = kit::alloc(game::mem::item_record::size), e = kit::alloc(24);
        kit::w8(e + game::mem::status_effect::id, static_cast<uint8_t>(kind));
        kit::w8(e + game::mem::status_effect::rank, 1);
        kit::w8(e + game::mem::status_effect::strength, 4);
        kit::w32(e + game::mem::status_effect::duration, duration);
        kit::w32(it + game::mem::item_record::effect, e);
        return it;
    };
    kit::w32(kit::r32(c_ + game::mem::character::armour) + 0, item(10, ch::lasting));
    kit::w32(kit::r32(c_ + game::mem::character::armour) + 4, kit::alloc(game::mem::item_record::size));
    // The worn list is reached through one more pointer than the armour list. Entry 11 carries a
    // lasting effect and is reapplied; entry 3 lasts 600 and is not.
    kit::w32(kit::r32(kit::r32(c_ + game::mem::character::worn)) + 4 * 11, item(13, ch::lasting));
    kit::w32(kit::r32(kit::r32(c_ + game::mem::character::worn)) + 4 * 3, item(19, 600));
    // A word past the fifteen slots is not a slot.
    const uint32_t past = kit::r32(c_ + game::mem::character::effects) + 4 * 15, stray = give_effect(c_, 1, 7, 1);
    // The helper placed the record in slot 1, so that slot is emptied before the pointer is moved
    // to the word after the last slot. A loop running one slot too far would free or clear it.
    kit::w32(kit::r32(c_ + game::mem::character::effects) + 4, 0);
    kit::w32(past, stray);
    kit::call(game::RebuildEquipmentEffects, c_);
    EXPECT_EQ(kit::r32(past), stray);
    EXPECT_TRUE(heap_.holds(stray));
    EXPECT_NE(potion(c_, 0), 0u);
    EXPECT_EQ(kit::r8(potion(c_, 0)), 16);
    EXPECT_EQ(potion(c_, 1), 0u);
    EXPECT_EQ(skill_level(c_, ch::stealth), 3u);
    // The old kind 5 record has gone from slot 0, and the lasting enchantments fill the slots from
    // the start, armour before worn items.
    EXPECT_EQ(kit::r8(effect(c_, 0) + game::mem::status_effect::id), 10);
    EXPECT_EQ(kit::r32(effect(c_, 0) + game::mem::status_effect::duration), ch::lasting);
    EXPECT_EQ(kit::r8(effect(c_, 0) + game::mem::status_effect::strength), 4);
    EXPECT_EQ(kit::r8(effect(c_, 1) + game::mem::status_effect::id), 13);
    EXPECT_EQ(effect(c_, 2), 0u);
    // Strength 20: +10 potion, then rebuilt: -10 potion removed, +2 kind 5 undone, +2 kind 10
    // applied; Intelligence +2.
    EXPECT_EQ(cur(c_, ch::strength), 24u);
    EXPECT_EQ(cur(c_, ch::intelligence), 22u);
}

// Supplies the formats, element names and one combatant with two resistances that the aura text is
// built from. The bar in the formats stands in for a line end, so the tests can see where each
// line stops.
class SenseAuraTest : public ApplyEffectsTest {
protected:
    void SetUp() override {
        // The base setup creates the hero whose name, level and combatant are filled in below.
        ApplyEffectsTest::SetUp();
        fake_sprintf();
        kit::write_string(0x800CD488, "%s|");  // the label line format
        kit::write_string(game::mem::aura_name_format, "%s|");
        kit::write_string(game::mem::aura_line, "Waiting");
        kit::write_string(game::mem::aura_turn_line, "Acting");
        kit::write_string(game::mem::aura_hp_format, "HP %d");
        kit::write_string(game::mem::aura_level_format, "Level %d");
        kit::write_string(game::mem::aura_protection_format, "Protection %d");
        // The three resistance formats and the factor threshold (game data).
        kit::write_string(0x800D3214, "Weak to %s");
        kit::write_string(0x800D3224, "Resists %s");
        kit::write_string(0x800D3234, "Immune to %s");
        kit::wf32(0x800D3248, 1.0f);
        const uint32_t names = kit::alloc(16);
        // Names are found by element number times 4, so fire is element 1 and frost and ice is
        // element 2.
        kit::w32(names + 4, kit::alloc_string("fire"));
        kit::w32(names + 8, kit::alloc_string("frost and ice"));
        kit::w32(game::mem::element_names, names);
        kit::w32(c_ + game::mem::character::name, kit::alloc_string("Grub"));
        const uint32_t s = kit::r32(c_ + game::mem::character::stats);
        kit::w8(s + game::mem::stats_record::base + ch::level, 6);
        k_ = combatant(c_, 3);
        kit::w8(k_ + game::mem::combatant::kind_a, 2);
        // Each factor is a float four bytes after its kind. A factor of 1.0 reaches the threshold
        // and reads as immune, while -0.5 reads as weak.
        kit::wf32(k_ + game::mem::combatant::kind_a + 4, 1.0f);
        kit::w8(k_ + game::mem::combatant::kind_b, 1);
        kit::wf32(k_ + game::mem::combatant::kind_b + 4, -0.5f);
    }
    uint32_t k_ = 0;
};

// The hook lambda captures nothing, so it reaches the test's local vector through this pointer.
std::vector<uint32_t>* g_aura_seen = nullptr;

TEST_F(SenseAuraTest, RankAddsLinesAndTheBoxFitsTheLongest) {
    std::vector<uint32_t> seen;
    g_aura_seen = &seen;
    game::hooks::set(game::hooks::characters::morva_bestiary_sense_aura, [](uint8_t*, recomp_context* ctx) {
        g_aura_seen->push_back(static_cast<uint32_t>(ctx->gpr[reg::a0]));
        g_aura_seen->push_back(static_cast<uint32_t>(ctx->gpr[reg::a1]));
    });
    struct Case {
        uint32_t rank;
        const char* text;
        // Length of the longest line in characters. The name counts with its bar, so "Grub|" is 5;
        // the other lines count without it, so "Waiting" is 7.
        uint32_t width;
    };
    // Max HP 20 + 20 + 6 = 46.
    const Case cases[] = {
        {0, "Grub|", 5},
        {1, "Grub|Waiting|", 7},
        {3, "Grub|Waiting|HP 46|", 7},
        {5, "Grub|Waiting|HP 46|Level 6|", 7},
        {7, "Grub|Waiting|HP 46|Level 6|Immune to frost and ice|Weak to fire|", 23},
        {9, "Grub|Waiting|HP 46|Level 6|Immune to frost and ice|Weak to fire|Protection 17|", 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rank);
        rec_->clear();
        seen.clear();
        kit::call(game::BuildSenseAuraText, k_, c.rank);
        // The hook runs once per build and receives the combatant and the rank.
        EXPECT_EQ(seen, (std::vector<uint32_t>{k_, c.rank}));
        EXPECT_EQ(widget_text_, c.text);
        const auto widget = args_of("NewTextWidget");
        ASSERT_EQ(widget.size(), 1u);
        // Seven units per character: the 23 of "Immune to frost and ice" give a width of 161.
        EXPECT_EQ(widget[0][1], 7 * c.width);
        const uint32_t text = widget[0][2], box = widget[0][3];
        EXPECT_EQ(kit::read_bytes(text, 4), (std::vector<uint8_t>{225, 225, 225, 255}));
        EXPECT_EQ(kit::read_bytes(box, 4), (std::vector<uint8_t>{50, 50, 50, 150}));
        EXPECT_EQ(widget[0][4], 1u);
        EXPECT_EQ(kit::r32(fight_ + game::mem::combat_state::notice), kWidget);
    }
    // Its own turn, with the fight's word clear; a factor of 0 is a weakness, one above 0 and
    // below the threshold a resistance.
    kit::w8(fight_ + game::mem::combat_state::leader, 3);
    kit::wf32(k_ + game::mem::combatant::kind_a + 4, 0.0f);
    kit::wf32(k_ + game::mem::combatant::kind_b + 4, 0.5f);
    kit::call(game::BuildSenseAuraText, k_, 7);
    EXPECT_EQ(widget_text_, "Grub|Acting|HP 46|Level 6|Weak to frost and ice|Resists fire|");
    // The leader still matches this combatant's place, but with this word set the text goes back
    // to the waiting line.
    kit::w32(fight_ + game::mem::combat_state::leader_gone, 1);
    kit::call(game::BuildSenseAuraText, k_, 1);
    EXPECT_EQ(widget_text_, "Grub|Waiting|");
    // Applied as kind 21 in a fight: the hook and the box, no record.
    seen.clear();
    EXPECT_EQ(apply(c_, 21, 9, k_), 0xFFFFu);
    EXPECT_EQ(seen, (std::vector<uint32_t>{k_, 9}));
    EXPECT_EQ(apply(c_, 21, 9, 0), 0xFFFFu);
    // Without a combatant the hook does not run, so the two values from the previous call are all
    // there is.
    EXPECT_EQ(seen.size(), 2u);
    // The vector is local to this test, so the pointer must not outlive it.
    g_aura_seen = nullptr;
}

}  // namespace
}  // namespace chartest
