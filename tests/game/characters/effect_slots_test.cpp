// Status-effect slots: the limits of stat shifts, applying and taking them back, ending an
// effect with its undo in and out of a fight, and the per-turn update with its countdown,
// damage, drain, healing and the numbers shown.
#include "effects_fixture.h"
#include "characters/hooks.h"
#include "memory/memory.h"

namespace chartest {
namespace {

class EffectSlotsTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        c_ = hero(even(20));
    }
    // Writes the current byte alone; base and persistent stay at 20, so base tells how far a shift
    // was applied.
    void set_current(uint32_t i, uint8_t v) { kit::w8(kit::r32(c_ + game::mem::character::stats) + game::mem::stats_record::current + i, v); }
    uint32_t c_ = 0;
};

TEST_F(EffectSlotsTest, ShiftLimitsKeepHitPointStatisticsAtOne) {
    enum Fn { raise, lower };
    struct Case {
        Fn fn;
        uint32_t stat;
        uint8_t endurance, value;
        int8_t shift, want;
    };
    // Endurance 4 may fall by 3 at most, so -10 becomes -3 for the raise and taking off 5 becomes
    // 3 for the lower. The level gets that floor only at Endurance 0: the same -10 gives -4 there
    // and passes whole at Endurance 1. Shifts that add to the value pass unchanged. Rows for
    // Endurance repeat the number in both columns because both writes hit the same byte.
    const Case cases[] = {
        {raise, ch::endurance, 4, 4, -10, -3}, {raise, ch::endurance, 4, 4, -3, -3},
        {raise, ch::endurance, 4, 4, -4, -3},  {raise, ch::endurance, 4, 4, 5, 5},
        {raise, ch::level, 0, 5, -10, -4},     {raise, ch::level, 1, 5, -10, -10},
        {raise, ch::strength, 0, 4, -10, -10}, {raise, ch::stamina, 0, 4, -10, -10},
        {lower, ch::endurance, 1, 1, -10, -10}, {lower, ch::endurance, 4, 4, 5, 3},
        {lower, ch::endurance, 4, 4, 3, 3},    {lower, ch::level, 0, 4, 5, 3},
        {lower, ch::level, 2, 4, 5, 5},        {lower, ch::dexterity, 2, 4, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fn << " stat " << c.stat << " shift " << int(c.shift));
        set_current(ch::endurance, c.endurance);
        set_current(c.stat, c.value);
        const auto r = kit::call(c.fn == raise ? game::ClampRaiseDelta : game::ClampLowerDelta, c_, c.stat, c.shift);
        EXPECT_EQ(r.s32(), c.want);
    }
}

TEST_F(EffectSlotsTest, ShiftOnEnduranceFourStopsAtOneAndTheRevertTakesTheFullShift) {
    set_current(ch::endurance, 4);
    // The limit turns -10 into -3, so current goes from 4 to 1 and base from 20 to 17.
    kit::call(game::ApplyStatShift, c_, ch::endurance, -10);
    EXPECT_EQ(cur(c_, ch::endurance), 1u);
    EXPECT_EQ(base(c_, ch::endurance), 17u);
    // The revert adds the full 10 although only 3 were taken, which leaves both values 7 above
    // their start.
    kit::call(game::RevertStatShift, c_, ch::endurance, -10);
    EXPECT_EQ(cur(c_, ch::endurance), 11u);
    EXPECT_EQ(base(c_, ch::endurance), 27u);
    // A dead character is not shifted either way.
    for (uint32_t i : {ch::endurance, ch::stamina, ch::level}) set_current(i, 0);
    kit::call(game::ApplyStatShift, c_, ch::strength, 5);
    kit::call(game::RevertStatShift, c_, ch::strength, 5);
    EXPECT_EQ(cur(c_, ch::strength), 20u);
}

TEST_F(EffectSlotsTest, SlotsFillInOrderAndAFullSetHasNoFreeSlot) {
    EXPECT_EQ(kit::call(game::FindFreeEffectSlot, c_).s32(), 0);
    give_effect(c_, 0, 7, 1);
    give_effect(c_, 2, 9, 1);
    EXPECT_EQ(kit::call(game::FindFreeEffectSlot, c_).s32(), 1);
    EXPECT_EQ(kit::call(game::HasEffect, c_, 9).u32(), 1u);
    EXPECT_EQ(kit::call(game::HasEffect, c_, 0).u32(), 0u);  // an empty slot is no kind 0
    for (uint32_t j = 0; j < 15; j++)
        if (effect(c_, j) == 0) give_effect(c_, j, 8, 1);
    EXPECT_EQ(kit::call(game::FindFreeEffectSlot, c_).s32(), -1);
    // Frees the records of all fifteen slots; the empty heap below shows that none is left behind,
    // and Strength stays at 20.
    kit::call(game::FreeAllEffects, c_);
    EXPECT_EQ(kit::call(game::FindFreeEffectSlot, c_).s32(), 0);
    EXPECT_TRUE(heap_.live().empty());
    EXPECT_EQ(cur(c_, ch::strength), 20u);
}

// Ending an effect undoes it by kind; a fight's reversals only with a combatant.
TEST_F(EffectSlotsTest, EndingUndoesByKind) {
    kit::w8(fight_ + game::mem::combat_state::sky, 3);
    struct Case {
        uint8_t kind, rank;
        int8_t strength;
        std::array<int32_t, 7> stats;  // change of the current values
        int32_t experience, stealth;
    };
    // A statistic moves by twice the rank, 6 at rank 3, except for kind 26, where strength 1 names
    // the statistic and rank 5 counts once. Rank 2 takes 4 experience for kinds 3 and 48 and 12
    // from Stealth for kind 55. Kinds 7 and 255 undo nothing, the latter even at rank 9 and
    // strength 9.
    const Case cases[] = {
        {3, 2, 0, {0, 0, 0, 0, 0, 0, 0}, -4, 0},  {48, 2, 0, {0, 0, 0, 0, 0, 0, 0}, -4, 0},
        {5, 3, 0, {0, 0, 0, 0, 6, 0, 0}, 0, 0},   {10, 3, 0, {0, 0, 0, 0, -6, 0, 0}, 0, 0},
        {13, 3, 0, {-6, 0, 0, 0, 0, 0, 0}, 0, 0}, {14, 3, 0, {6, 0, 0, 0, 0, 0, 0}, 0, 0},
        {19, 3, 0, {0, 0, 0, -6, 0, 0, 0}, 0, 0}, {22, 3, 0, {0, 0, 0, 6, 0, 0, 0}, 0, 0},
        {26, 5, 1, {0, 5, 0, 0, 0, 0, 0}, 0, 0},  {31, 3, 0, {0, 0, 0, 0, 0, 6, 0}, 0, 0},
        {32, 3, 0, {0, 0, 0, 0, 0, -6, 0}, 0, 0}, {51, 3, 0, {0, 0, -6, 0, 0, 0, 0}, 0, 0},
        {52, 3, 0, {0, 0, 6, 0, 0, 0, 0}, 0, 0},  {55, 2, 0, {0, 0, 0, 0, 0, 0, 0}, 0, -12},
        {7, 3, 0, {0, 0, 0, 0, 0, 0, 0}, 0, 0},   {255, 9, 9, {0, 0, 0, 0, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // A new character for each row, so no undone shift carries over into the next.
        c_ = hero(even(20));
        const uint32_t x = kit::r32(c_ + game::mem::character::experience), k = kit::r32(c_ + game::mem::character::skills);
        kit::w8(x + 2, 50);
        kit::w8(k + game::mem::skill_record::levels + ch::stealth, 50);
        // The address is kept because the slot gets cleared, and the heap is asked whether the
        // record itself was released.
        const uint32_t e = give_effect(c_, 6, c.kind, c.rank, c.strength);
        kit::call(game::func_800724B8, c_, 6, 0);
        EXPECT_EQ(effect(c_, 6), 0u);
        EXPECT_FALSE(heap_.holds(e));
        for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(static_cast<int32_t>(cur(c_, i)), 20 + c.stats[i]) << i;
        EXPECT_EQ(static_cast<int32_t>(kit::r8(x + 2)), 50 + c.experience);
        EXPECT_EQ(static_cast<int32_t>(skill_level(c_, ch::stealth)), 50 + c.stealth);
    }
    // Kind 11 sets the weather kind to 1; 29 and 54 release the sky to the fight's saved phase.
    give_effect(c_, 0, 11, 1);
    kit::call(game::func_800724B8, c_, 0, 0);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::weather), 1);
    // Both fields start away from what the ending must leave: forced goes from 1 to 0, and the
    // phase from 4 to the 3 stored in the fight state at the top.
    kit::w8(clock_ + game::mem::world_clock::forced, 1);
    kit::w8(clock_ + game::mem::world_clock::phase, 4);
    give_effect(c_, 0, 29, 1);
    kit::call(game::func_800724B8, c_, 0, 0);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::forced), 0);
    EXPECT_EQ(kit::r8(clock_ + game::mem::world_clock::phase), 3);
    // An empty slot is left alone.
    kit::call(game::func_800724B8, c_, 0, 0);
    kit::call(game::UndoEffect, c_, 0, 0);
}

TEST_F(EffectSlotsTest, FightReversalsNeedTheCombatant) {
    const uint32_t creature = kit::alloc(16);
    kit::w8(creature + game::mem::ai_record::row_byte, 1);
    struct Case {
        uint8_t kind;
        uint16_t flags_before, flags_after;
        uint8_t pool_after;
    };
    // Side flag 0x10 back to the starting side 0x20; guard flag 0x02 set again; pool refilled.
    const Case cases[] = {
        {4, 0x20, 0x30, 1},  {16, 0x10, 0x00, 1}, {17, 0x20, 0x30, 1}, {27, 0x30, 0x30, 1},
        {34, 0x00, 0x02, 1}, {53, 0x00, 0x02, 1}, {57, 0x00, 0x02, 1}, {25, 0x00, 0x00, 4},
        {47, 0x00, 0x00, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        for (bool in_fight : {false, true}) {
            // Set again for both passes, since a refill to 4 would otherwise carry over from the
            // pass before.
            kit::w8(creature + game::mem::ai_record::row_byte, 1);
            const uint32_t k = combatant(c_, 1, c.flags_before, creature);
            give_effect(c_, 0, c.kind, 3);
            kit::call(game::func_800724B8, c_, 0, in_fight ? k : 0);
            // The side bit 0x10 is made to match 0x20: 0x20 becomes 0x30, 0x10 becomes 0, and 0x30
            // stays. Without the combatant argument the flags must not change, though k belongs to
            // the same character.
            EXPECT_EQ(kit::r16(k + game::mem::combatant::flags), in_fight ? c.flags_after : c.flags_before) << in_fight;
            EXPECT_EQ(kit::r8(creature + game::mem::ai_record::row_byte), in_fight ? c.pool_after : 1) << in_fight;
        }
    }
    // A combatant without a creature record has no pool to refill.
    const uint32_t k = combatant(c_, 1, 0, 0);
    // Kind 25 refilled a pool in the table above; with a creature address of 0 it has nothing to
    // write to and must still end.
    give_effect(c_, 0, 25, 3);
    kit::call(game::func_800724B8, c_, 0, k);
    EXPECT_EQ(effect(c_, 0), 0u);
}

TEST_F(EffectSlotsTest, CountdownActsOnceMoreAtZeroThenEnds) {
    const uint32_t k = combatant(c_);
    // A step in a fight takes 600 ticks, so this reaches 0 in the first update, still rolls 3 and
    // takes the level from 20 to 17.
    give_effect(c_, 0, 0, 1, 0, 600);
    script_dice({3});
    kit::call(game::UpdateStatusEffects, c_, k, 1);
    EXPECT_EQ(kit::r32(effect(c_, 0) + game::mem::status_effect::duration), 0u);
    EXPECT_EQ(cur(c_, ch::level), 17u);
    kit::call(game::UpdateStatusEffects, c_, k, 1);  // ends: no roll
    EXPECT_EQ(effect(c_, 0), 0u);
    EXPECT_TRUE(rolls_.empty());
    // The update that ends the effect still shows a number, with damage 0.
    EXPECT_EQ(args_of("ShowDamageNumbers"),
              (std::vector<std::vector<uint32_t>>{{kActor, 3, 0}, {kActor, 0, 0}}));
}

TEST_F(EffectSlotsTest, PerTurnDamageDrainAndHealing) {
    struct Case {
        const char* what;
        uint8_t kind, rank;
        int8_t strength;
        std::array<uint8_t, 3> pool;  // Endurance, Stamina, level before
        uint8_t phase;
        std::vector<uint32_t> rolls;
        std::array<uint32_t, 3> after;
        uint32_t dealt;
        bool ends;
        std::vector<std::vector<uint32_t>> dice;  // (count, sides) of each roll
    };
    const std::vector<std::vector<uint32_t>> d6 = {{1, 6}}, none;
    // Pools of 2, 1 and 1 make 4 hit points, the line between a roll of 4, which kills, and 6,
    // which is dropped whole. Drain is rank / 2 rounded down, 3 for rank 7, and the 10 for rank 20
    // is cut to the 4 points of Endurance. With Strength 20 the saving roll has to be below 40: 39
    // ends kind 57 without damage, 40 leads to two more dice.
    const Case cases[] = {
        {"kind 0 rolls 3", 0, 1, 0, {2, 1, 1}, 2, {3}, {1, 0, 0}, 3, false, d6},
        {"kind 0 rolling 6 against 4 deals nothing", 0, 1, 0, {2, 1, 1}, 2, {6}, {2, 1, 1}, 0, false, d6},
        {"kind 24 rolls 4 against 4: the death ends its effects", 24, 1, 0, {2, 1, 1}, 2, {4}, {0, 0, 0}, 4, true, d6},
        {"kind 36 drains rank/2 from Endurance", 36, 7, 0, {10, 5, 5}, 2, {}, {7, 5, 5}, 3, false, none},
        {"kind 36 drains at most Endurance", 36, 20, 0, {4, 5, 5}, 2, {}, {0, 5, 5}, 4, false, none},
        {"kind 46 heals by day", 46, 1, 5, {15, 20, 20}, 2, {}, {20, 20, 20}, 0, false, none},
        {"kind 46 heals nothing at night", 46, 1, 5, {15, 20, 20}, 4, {}, {15, 20, 20}, 0, false, none},
        {"kind 57 saved below twice Strength", 57, 1, 0, {20, 20, 20}, 2, {39}, {20, 20, 20}, 0, true, {{1, 100}}},
        {"kind 57 failed at twice Strength", 57, 1, 0, {20, 20, 20}, 2, {40, 7}, {20, 20, 13}, 7, false, {{1, 100}, {2, 6}}},
        {"kind 255 counts down and does nothing", 255, 9, 9, {20, 20, 20}, 2, {}, {20, 20, 20}, 0, false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec_->clear();
        c_ = hero(even(20));
        set_current(ch::endurance, c.pool[0]);
        set_current(ch::stamina, c.pool[1]);
        set_current(ch::level, c.pool[2]);
        kit::w8(clock_ + game::mem::world_clock::phase, c.phase);
        const uint32_t k = combatant(c_);
        give_effect(c_, 3, c.kind, c.rank, c.strength, 6000);
        script_dice(c.rolls);
        kit::call(game::UpdateStatusEffects, c_, k, 1);
        EXPECT_TRUE(rolls_.empty());
        EXPECT_EQ(args_of("RollDice"), c.dice);
        EXPECT_EQ(pool(c_), c.after);
        EXPECT_EQ(effect(c_, 3) == 0, c.ends);
        if (!c.ends) { EXPECT_EQ(kit::r32(effect(c_, 3) + game::mem::status_effect::duration), 5400u); }
        const auto shown = args_of("ShowDamageNumbers");
        ASSERT_FALSE(shown.empty());
        // The last number shown carries the damage dealt in the turn. Healing adds one before it,
        // (actor, 0, 5), so only the daytime row of kind 46 has more than one.
        EXPECT_EQ(shown.back(), (std::vector<uint32_t>{kActor, c.dealt, 0}));
        if (c.kind == 46 && c.phase != 4)
            EXPECT_EQ(shown.front(), (std::vector<uint32_t>{kActor, 0, 5}));
        else
            EXPECT_EQ(shown.size(), 1u);
    }
}

// Kinds without a damage roll never reach TakeDamage (whose first step tells the edition that
// a party member was hurt).
int g_hurt_calls = 0;
TEST_F(EffectSlotsTest, OnlyDamageRollsReachTakeDamage) {
    // The lambda captures nothing, so the count sits at file scope and has to be zeroed before it
    // is used.
    game::hooks::set(game::hooks::characters::morva_ach_party_hit, [](uint8_t*, recomp_context*) { g_hurt_calls++; });
    // Kind % 15 spreads these over separate slots, 7, 6, 1, 0 and 3, leaving 14 free for the kind
    // that rolls.
    for (uint8_t kind : {7, 36, 46, 255, 3}) give_effect(c_, kind % 15, kind, 1, 0, 6000);
    g_hurt_calls = 0;
    kit::call(game::UpdateStatusEffects, c_, 0, 1);
    EXPECT_EQ(g_hurt_calls, 0);
    script_dice({2});
    give_effect(c_, 14, 0, 1, 0, 6000);
    kit::call(game::UpdateStatusEffects, c_, 0, 1);
    EXPECT_EQ(g_hurt_calls, 1);
}

TEST_F(EffectSlotsTest, OutsideAFightTimeCountsInClockSteps) {
    // Without a combatant a step is 72 ticks, not the 600 of a fight: 10000 - 7200 leaves 2800. A
    // lasting effect keeps its duration unchanged.
    give_effect(c_, 0, 7, 1, 0, 10000);
    give_effect(c_, 1, 7, 1, 0, ch::lasting);
    kit::call(game::UpdateStatusEffects, c_, 0, 100);  // 72 x 100
    EXPECT_EQ(kit::r32(effect(c_, 0) + game::mem::status_effect::duration), 2800u);
    EXPECT_EQ(kit::r32(effect(c_, 1) + game::mem::status_effect::duration), ch::lasting);
    EXPECT_EQ(calls("ShowDamageNumbers"), 0u);
}

TEST_F(EffectSlotsTest, ADeathShownInAFightTakesTheActorOff) {
    const uint32_t k = combatant(c_, 2);
    // One hit point, all of it in Endurance, so the roll of 1 kills; a larger roll would exceed
    // the hit points and deal nothing.
    set_current(ch::endurance, 1);
    set_current(ch::stamina, 0);
    set_current(ch::level, 0);
    give_effect(c_, 0, 0, 1, 0, 6000);
    script_dice({1});
    kit::call(game::UpdateStatusEffects, c_, k, 1);
    EXPECT_EQ(args_of("func_80062080"), (std::vector<std::vector<uint32_t>>{{k}}));
    EXPECT_EQ(args_of("RemoveFallenActor"), (std::vector<std::vector<uint32_t>>{{kActor, 2, k}}));
    // No actor in the slot: nothing is shown.
    rec_->clear();
    // Offset 8 is entry 2 of a table of 4-byte addresses, the slot the combatant was made with.
    kit::w32(game::mem::combat_actor_table + 8, 0);
    kit::call(game::ShowHitPointChange, c_, 5, 0, k);
    EXPECT_EQ(calls("ShowDamageNumbers"), 0u);
}

}  // namespace
}  // namespace chartest
